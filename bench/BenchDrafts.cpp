// What the drafts cost while the user types (offscreen unless QT_QPA_PLATFORM names a platform):
// the real main window, connected to the test FTP server, with a 1 MB news item in the HTML
// editor and its configuration folder on a real disk.
// - TypeWithDrafts: one typed character, its paint included, in turns with the drafts written
//   (the draft's timer runs while the keys come) and held back (every key lands within the
//   draft's delay of the one before, after a draft was written): the difference is the draft.
// - DraftSnapshot: what a draft write does on the window's thread: the records copied and
//   compared with the downloaded ones; the stream and the disk are the writer thread's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "ConfigTestParts.h"
#include "Draft.h"
#include "FtpServers.h"
#include "HtmlEditor.h"
#include "MainForm.h"
#include "NewsForm.h"
#include "WaitForm.h"
#include "lxDBSour.h"

namespace {

std::string BigItemPage() {
  std::string page =
      "<HTML><BODY>\r\n<!-- DATA -->\r\n<!-- DATE:2026/12/10(10:00) --><B>Big</B>\r\n"
      "<!-- TEXT --><A NAME=\"202612101000\"></A>\r\n";
  const std::size_t start = page.size();
  for (int line = 0; page.size() - start < 1024 * 1024; ++line)
    page += "Line " + std::to_string(line) + ": some text with <B>tags</B> and <A HREF=\"page" +
            std::to_string(line % 97) + ".html\">a link</A> &amp; more words to fill it\r\n";
  return page + "<!-- SUBLINE -->- x\r\n\r\n<!-- /DATA -->\r\n</BODY></HTML>\r\n";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The window connected to the page, with the caret in the big item's text.
struct Connected {
  std::unique_ptr<TestFtpServer> Server;
  QTemporaryDir Folder{QDir::currentPath() + QStringLiteral("/bench-drafts-XXXXXX")};  // on the disk, not a tmpfs
  FakeStore Store;
  FakeDialogs Dialogs;
  std::unique_ptr<TfmWait> Wait;
  std::unique_ptr<TfmMain> Window;
  QString Error;

  Connected() {
    Server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &Error);
    if (!Server) return;
    Server->PutFile(QStringLiteral("index.html"), QByteArray::fromStdString(BigItemPage()));
    Store.Entry = Server->Password().toStdString();
    const QString folder = Folder.path() + QLatin1Char('/');
    WriteConfigAt(ConfigFilePath(folder), {{"Host", Server->Host().toStdString()},
                                           {"Protocol", "FTP"},
                                           {"Username", Server->User().toStdString()},
                                           {"SyntaxHighlight", "TRUE"}});
    Window = std::make_unique<TfmMain>(MainServices{&Store, &Dialogs, folder, [] { return false; }, nullptr});
    Wait = std::make_unique<TfmWait>();
    Window->SetWaitWindow(Wait.get());
    Window->show();
    QTest::mouseClick(Window->btConnect, Qt::LeftButton);
    if (!Window->newsConnected()) Error = QStringLiteral("the news did not connect");
    THTMLEditor* editor = Window->NewsPage->meHTMLEditor;
    editor->setFocus();
    editor->setCursorPosition(4000, 3);
    QApplication::processEvents();
  }
  QStringList Drafts() const { return QDir(Folder.path() + QStringLiteral("/drafts")).entryList(QDir::Files); }
};

Connected* Shared() {
  static Connected* connected = new Connected;
  return connected;
}

double TypeOne(THTMLEditor* editor, char key) {
  QElapsedTimer timer;
  timer.start();
  QTest::keyClicks(editor, QString(QLatin1Char(key)));
  QApplication::processEvents();
  return timer.nsecsElapsed() / 1e6;
}

void TypeWithDrafts(benchmark::State& state) {
  Connected& c = *Shared();
  if (!c.Error.isEmpty()) return state.SkipWithError(c.Error.toStdString().c_str());
  THTMLEditor* editor = c.Window->NewsPage->meHTMLEditor;
  const std::size_t before = c.Window->NewsSource->GetValue("Text").size();
  std::vector<double> written, held;
  std::size_t typed = 0;
  bool writtenFirst = false;
  for (auto _ : state) {
    writtenFirst = !writtenFirst;
    for (const bool drafts : {writtenFirst, !writtenFirst}) {
      // Written: a key starts the draft's delay, which passes without the event loop, so the due
      // write runs in the timed key. Held back: the draft is on the disk before the timed key.
      if (drafts) {
        TypeOne(editor, "Zq#7%"[typed++ % 5]);
        QThread::msleep(DraftStore::kDelayMs + 10);
      } else {
        QTest::qWait(DraftStore::kDelayMs + 300);
      }
      const double ms = TypeOne(editor, "Zq#7%"[typed++ % 5]);
      (drafts ? written : held).push_back(ms);
      state.SetIterationTime(ms / 1000);
    }
  }
  if (c.Window->NewsSource->GetValue("Text").size() != before + typed)
    state.SkipWithError("the typed text is not in the record");
  QTest::qWait(DraftStore::kDelayMs + 500);
  if (c.Drafts().size() != 1) state.SkipWithError("no draft was written");
  state.counters["written_median_ms"] = Median(written);
  state.counters["written_worst_ms"] = Worst(written);
  state.counters["held_median_ms"] = Median(held);
  state.counters["held_worst_ms"] = Worst(held);
}

void DraftSnapshot(benchmark::State& state) {
  Connected& c = *Shared();
  if (!c.Error.isEmpty()) return state.SkipWithError(c.Error.toStdString().c_str());
  const TlxCustomDBData& data = *c.Window->NewsSource->DBData();
  const std::vector<MergeRecord> base = RecordsOf(data);
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    std::vector<MergeRecord> records = RecordsOf(data);
    const bool same = records == base;
    std::vector<MergeRecord> copy = base;  // the draft carries the downloaded records too
    const double step = timer.nsecsElapsed() / 1e6;
    benchmark::DoNotOptimize(copy);
    if (!same || records.empty() || records[0].size() != base[0].size())
      state.SkipWithError("the records were not copied");
    ms.push_back(step);
    state.SetIterationTime(step / 1000);
  }
  state.counters["median_ms"] = Median(ms);
  state.counters["worst_ms"] = Worst(ms);
}

}  // namespace

BENCHMARK(TypeWithDrafts)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DraftSnapshot)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete Shared();
  return 0;
}
