// The preview's delay after a keystroke, in the main window as a user has it (run it on a display:
// tests/x/run-on-x.sh build/release/bench/bench_preview): from a key typed into the news text to
// the browser engine's page showing that text, on the sample news page and on a page whose newest
// item is 1 MB. Beside it, how long the key itself takes with the pane open and with it closed, in
// turns, since the preview must not slow typing. And how long a 20 MB page takes to show, against
// the same engine loading it from a web server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QDockWidget>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestParts.h"
#include "Figures.h"
#include "EventLoopWait.h"
#include "FtpServers.h"
#include "LocalWebServer.h"
#include "MainForm.h"
#include "NewsForm.h"
#include "PreviewPane.h"
#include "WaitForm.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

constexpr int kShowWaitMs = 10000;

QByteArray SamplePage() {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/index.html"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample with about 1 MB of text lines in its newest item, above the line the keys go to.
QByteArray PageWithLargeItem() {
  const QByteArray line =
      "The club house is open again from Monday to Friday, 9:00 to 18:00, and on Saturday mornings.\r\n";
  QByteArray filler;
  while (filler.size() < (1 << 20)) filler += line;
  return SamplePage().replace("Bring your own oars.", filler + "Bring your own oars.");
}

// The end of the text just before the newest item's subline, as the engine's page has it.
const QString kItemEnd = QStringLiteral(R"((function () {
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_COMMENT);
  for (var node = walker.nextNode(); node; node = walker.nextNode())
    if (node.data.trim() === 'SUBLINE') {
      var text = node.previousSibling ? node.previousSibling.textContent : '';
      return text.replace(/\s+$/, '').slice(-40);
    }
  return '';
})())");

struct Window {
  QTemporaryDir Config;
  FakeStore Store;
  FakeDialogs Dialogs;
  std::unique_ptr<TestFtpServer> Server;
  std::unique_ptr<TfmMain> Main;
  TfmWait Wait;

  bool Start(const QByteArray& page, std::string& error) {
    QString why;
    Server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    if (!Server) return error = why.toStdString(), false;
    Server->PutFile(QStringLiteral("index.html"), page);
    Store.Entry = Server->Password().toStdString();
    const QString folder = Config.path() + QLatin1Char('/');
    WriteConfigAt(
        ConfigFilePath(folder),
        {{"Host", Server->Host().toStdString()}, {"Protocol", "FTP"}, {"Username", Server->User().toStdString()}});
    Main = std::make_unique<TfmMain>(MainServices{&Store, &Dialogs, folder, [] { return false; }, nullptr});
    Main->SetWaitWindow(&Wait);
    Main->resize(1180, 720);
    Main->show();
    if (!QTest::qWaitForWindowExposed(Main.get(), kWindowWaitMs)) return error = "the window was not shown", false;
    QTest::mouseClick(Main->btConnect, Qt::LeftButton);
    if (!Main->newsConnected()) return error = "the news page did not connect", false;
    QPlainTextEdit* memo = Main->NewsPage->meText;
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Up);
    QTest::keyClick(memo, Qt::Key_End);
    QTest::mouseClick(Main->btPreview, Qt::LeftButton);
    if (!RunUntil([this] { return Main->Preview->Shown() > 0; }, kShowWaitMs))
      return error = "the preview did not show the page: " + Main->Preview->labNote->text().toStdString(), false;
    memo->setFocus();
    return true;
  }

  QString ItemEnd() const {
    QString result;
    bool done = false;
    Main->Preview->View()->page()->runJavaScript(kItemEnd, QWebEngineScript::ApplicationWorld,
                                                 [&](const QVariant& value) {
                                                   result = value.toString();
                                                   done = true;
                                                 });
    return RunUntil([&] { return done; }, kShowWaitMs) ? result : QString();
  }
  // Waits until the engine's page shows the item ending with typed; false after the wait.
  bool Shows(const QString& typed) const {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kShowWaitMs) {
      if (ItemEnd().endsWith(typed)) return true;
    }
    return false;
  }
};

void PreviewDelay(benchmark::State& state, bool largeItem) {
  Window window;
  std::string error;
  if (!window.Start(largeItem ? PageWithLargeItem() : SamplePage(), error)) return state.SkipWithError(error.c_str());
  QPlainTextEdit* memo = window.Main->NewsPage->meText;
  QDockWidget* dock = window.Main->dkPreview;
  QString typed = QStringLiteral("Bring your own oars.");
  std::vector<double> delays, keyOpen, keyClosed;
  int turn = 0;
  for (auto _ : state) {
    // In turns: the key with the pane open, then the key with it closed, then the other way round.
    const bool openFirst = turn++ % 2 == 0;
    for (const bool open : {openFirst, !openFirst}) {
      dock->setVisible(open);
      QApplication::processEvents();
      if (open && !window.Shows(typed.right(12))) return state.SkipWithError("the preview lags behind the text");
      const char key = char('a' + typed.size() % 26);
      typed += QLatin1Char(key);
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(memo, key);
      (open ? keyOpen : keyClosed).push_back(double(timer.nsecsElapsed()) / 1e6);
      if (!open) continue;
      if (!window.Shows(typed.right(12))) return state.SkipWithError("the preview never showed the key typed");
      delays.push_back(double(timer.nsecsElapsed()) / 1e6);
      state.SetIterationTime(delays.back() / 1e3);
    }
  }
  if (!memo->toPlainText().endsWith(typed + QStringLiteral("\n")) && !memo->toPlainText().endsWith(typed))
    return state.SkipWithError("the text does not hold every key typed");
  state.counters["delay_ms"] = Median(delays);
  state.counters["delay_max_ms"] = Worst(delays);
  state.counters["key_open_ms"] = Median(keyOpen);
  state.counters["key_open_max_ms"] = Worst(keyOpen);
  state.counters["key_closed_ms"] = Median(keyClosed);
  state.counters["key_closed_max_ms"] = Worst(keyClosed);
}

// A news page of 20 MB in short items.
QByteArray LargePage() {
  QByteArray items;
  for (int i = 0; items.size() < (20 << 20); ++i)
    items +=
        "<!-- DATE:2026/12/15(14:07) --><H3>Item " + QByteArray::number(i) +
        "</H3>\r\n<!-- TEXT -->\r\nThe boat house opens again on <B>Saturday</B>. Bring your own oars, and a towel; "
        "the showers are open from nine.\r\n<!-- SUBLINE --><I>- Anna</I>\r\n\r\n";
  QByteArray page = SamplePage();
  const qsizetype start = page.indexOf("<!-- DATA -->\r\n") + 15;
  return page.insert(start, items);
}

// How long the pane takes to show a 20 MB page, against the same engine loading the pane's very
// bytes from a web server, in turns.
void LargePageShow(benchmark::State& state) {
  Window window;
  std::string error;
  if (!window.Start(LargePage(), error)) return state.SkipWithError(error.c_str());
  WebServer web;
  QFile served(web.Dir.filePath(QStringLiteral("index.html")));
  const QByteArray page = window.Main->Preview->PageBytes();
  if (!served.open(QIODevice::WriteOnly) || served.write(page) != page.size())
    return state.SkipWithError("the page was not written");
  served.close();
  if (!web.Start(web.Dir.path())) return state.SkipWithError("the web server did not start");
  QWebEngineProfile profile;
  QWebEngineView visitor;
  visitor.setPage(new QWebEnginePage(&profile, &visitor));
  visitor.resize(800, 600);
  visitor.show();
  bool loaded = false;
  QObject::connect(&visitor, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  std::vector<double> pane, server;
  int turn = 0;
  for (auto _ : state) {
    const bool paneFirst = turn++ % 2 == 0;
    for (const bool inPane : {paneFirst, !paneFirst}) {
      QElapsedTimer timer;
      timer.start();
      if (inPane) {
        const int shown = window.Main->Preview->Shown();
        window.Main->Preview->Refresh();
        if (!RunUntil([&] { return window.Main->Preview->Shown() > shown; }, 120000))
          return state.SkipWithError("the pane did not show the page");
        pane.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(pane.back() / 1e3);
      } else {
        loaded = false;
        visitor.load(QUrl(QStringLiteral("http://127.0.0.1:%1/index.html?%2").arg(web.Port).arg(turn)));
        if (!RunUntil([&] { return loaded; }, 120000)) return state.SkipWithError("the web server's page did not load");
        server.push_back(double(timer.nsecsElapsed()) / 1e6);
      }
    }
  }
  if (!window.Shows(QStringLiteral("the showers are open from nine.")))
    return state.SkipWithError("the pane does not show the page's items");
  state.counters["pane_ms"] = Median(pane);
  state.counters["web_server_ms"] = Median(server);
  state.counters["ratio"] = Median(pane) / Median(server);
}

void SamplePageDelay(benchmark::State& state) { PreviewDelay(state, false); }
void LargeItemDelay(benchmark::State& state) { PreviewDelay(state, true); }

}  // namespace

BENCHMARK(SamplePageDelay)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LargeItemDelay)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LargePageShow)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  PreparePreviewEngine();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
