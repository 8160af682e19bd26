// The News page bound and shown (offscreen unless QT_QPA_PLATFORM says otherwise): reading a page
// into its source beside the headless read, switching from item to item of 1 MB each in both modes,
// and typing into the HTML editor on such an item. Each prints its median, its worst and, where
// the program has a goal for it, the median's ratio to that goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "HtmlEditor.h"
#include "NewsForm.h"
#include "NewsPage.h"
#include "PageGenerator.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxMemo97.h"

namespace {

struct Shown {
  NewsPageSources Sources;
  TlxDBSource &Index = Sources.Index, &News = Sources.News;
  std::unique_ptr<TNewsPage> Page;
  explicit Shown(bool bound, bool html = true) {
    if (!bound) return;
    Page = std::make_unique<TNewsPage>(
        News, nullptr, [] { return true; }, [this] { News.Append(); });
    News.OnChange = [this](QObject*) { Page->NewsSourceChange(); };
    Page->SetSyntaxHighlight(html);
    Page->resize(640, 480);
    Page->show();
    QApplication::processEvents();
  }
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Median, worst and, for a goal in milliseconds, the median's ratio to it.
void Report(benchmark::State& state, const std::vector<double>& ms, double goalMs) {
  state.counters["median_ms"] = Median(ms);
  state.counters["worst_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  if (goalMs > 0) state.counters["ratio_to_goal"] = Median(ms) / goalMs;
}

// The bound read and the headless read in turns, each first in every other round, so that neither
// always gets the memory the other has just warmed.
void ReadIntoPage(benchmark::State& state) {
  const QString path = WriteTempPage("news-form-" + QString::number(state.range(0)) + ".html",
                                     GenerateNewsPage(static_cast<int>(state.range(0))));
  std::vector<double> bound, headless;
  bool boundFirst = false;
  for (auto _ : state) {
    boundFirst = !boundFirst;
    for (const bool withPage : {boundFirst, !boundFirst}) {
      auto parts = std::make_unique<Shown>(withPage);
      QElapsedTimer timer;
      timer.start();
      if (!ReadNewsPage(path, parts->Index, parts->News).Editable()) state.SkipWithError("page not read");
      parts->News.Last();
      QApplication::processEvents();
      (withPage ? bound : headless).push_back(timer.nsecsElapsed() / 1e9);
      const int count = parts->News.RecordCount();
      if (withPage && parts->Page->labNo->text() != QStringLiteral("%1/%1").arg(count))
        state.SkipWithError("the page does not show the newest item");
    }
    state.SetIterationTime(bound.back());
  }
  state.counters["bound_median_s"] = Median(bound);
  state.counters["headless_median_s"] = Median(headless);
  state.counters["ratio"] = Median(bound) / Median(headless);
}

constexpr int kBigItems = 10;

// The first line of a big item's text, as the page reader gives it to the memo.
std::string BigItemHead(int item) { return "Item " + std::to_string(item) + " of the big page"; }

// A page of ten items whose texts are 1 MB each, every line of every item different.
std::string BigItemsPage() {
  std::string page = "<HTML><BODY>\r\n<!-- DATA -->\r\n";
  for (int i = 0; i < kBigItems; ++i) {
    page += "<!-- DATE:2026/12/" + std::to_string(10 + i) + "(10:00) --><B>Big " + std::to_string(i) +
            "</B>\r\n<!-- TEXT -->\r\n" + BigItemHead(i) + "\r\n";
    const std::size_t start = page.size();
    for (int line = 0; page.size() - start < 1024 * 1024; ++line)
      page += "Item " + std::to_string(i) + " line " + std::to_string(line) +
              ": some text with <B>tags</B> and <A HREF=\"page" + std::to_string(line % 97) +
              ".html\">a link</A> &amp; more words to fill it\r\n";
    page += "<!-- SUBLINE -->- x\r\n\r\n";
  }
  page += "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
  return page;
}

// What a user sees of the memo after a switch: the item's text from its first line, scrolled to
// the top, with every line of the record.
bool MemoShowsItem(const TlxMemo97& memo, const TlxDBSource& news) {
  const std::string record = news.GetValue("Text");
  const std::string head = BigItemHead(kBigItems - 1 - news.RecNo());
  const QTextDocument& document = *memo.document();
  return document.firstBlock().next().text() == QString::fromStdString(head) &&
         document.blockCount() == static_cast<int>(std::count(record.begin(), record.end(), '\n')) + 1 &&
         memo.verticalScrollBar()->value() == 0 && memo.horizontalScrollBar()->value() == 0 &&
         memo.Text() == QString::fromStdString(record);
}

// The paints of an editor's text area, and the second line it showed at the last one.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget& area, std::function<QString()> line) : Line_(std::move(line)) { area.installEventFilter(this); }
  int Count = 0;
  QString Line;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Count;
      Line = Line_();
    }
    return false;
  }

 private:
  std::function<QString()> Line_;
};

// A switch onto the next or previous item, back and forth over the ten items, timed until the
// editor has painted the new item. Arg 0: plain mode (the memo), 1: HTML mode (the editor). Arg 1:
// the pause in milliseconds between two switches in which the event loop runs as between a user's
// clicks; 0 switches again at once. Browsing starts once the page has been shown for a moment.
void SwitchBigItems(benchmark::State& state) {
  const bool html = state.range(0) != 0;
  const int pauseMs = static_cast<int>(state.range(1));
  Shown shown(true, html);
  ReadNewsPageData(BigItemsPage(), shown.Index, shown.News);
  shown.News.First();
  TlxMemo97& memo = *shown.Page->meText;
  THTMLEditor& editor = *shown.Page->meHTMLEditor;
  PaintWatch painted(html ? *editor.viewport() : *memo.viewport(),
                     [&] { return html ? editor.text(1).chopped(2) : memo.document()->firstBlock().next().text(); });
  QTest::qWait(300);
  std::vector<double> ms;
  bool forward = true;
  for (auto _ : state) {
    if (pauseMs > 0) QTest::qWait(pauseMs);
    const int paints = painted.Count;
    QElapsedTimer timer;
    timer.start();
    if (forward)
      shown.Page->btNextClick();
    else
      shown.Page->btPrevClick();
    QApplication::processEvents();
    while (painted.Count == paints && timer.elapsed() < 1000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double step = timer.nsecsElapsed() / 1e9;
    ms.push_back(step * 1000);
    state.SetIterationTime(step);
    if (painted.Count == paints) state.SkipWithError("the switch was not painted");
    if (painted.Line != QString::fromStdString(BigItemHead(kBigItems - 1 - shown.News.RecNo())))
      state.SkipWithError("the text painted is not the item's");
    if (!html && !MemoShowsItem(memo, shown.News)) state.SkipWithError("the memo does not show the item");
    if (html && shown.Page->meHTMLEditor->text(1) !=
                    QString::fromStdString(BigItemHead(kBigItems - 1 - shown.News.RecNo()) + "\r\n"))
      state.SkipWithError("the editor does not show the item");
    if (shown.News.RecNo() == shown.News.RecordCount() - 1) forward = false;
    if (shown.News.RecNo() == 0) forward = true;
  }
  Report(state, ms, html ? 0 : 16);
}

// One typed character in the HTML editor on a 1 MB item, its paint included; the caret stands on
// the line given as Arg. The typed characters must stand in the record at the caret, each line
// followed by CR LF, after every keystroke.
void TypeIntoBigItem(benchmark::State& state) {
  Shown shown(true);
  ReadNewsPageData(BigItemsPage(), shown.Index, shown.News);
  shown.News.Last();
  THTMLEditor* editor = shown.Page->meHTMLEditor;
  editor->setFocus();
  const int line = static_cast<int>(state.range(0));
  editor->setCursorPosition(line, 3);
  QApplication::processEvents();
  const std::string before = shown.News.GetValue("Text");
  std::size_t at = 0;  // the caret's place in the record: after `line` line breaks and 3 characters
  for (int i = 0; i < line; ++i) at = before.find("\r\n", at) + 2;
  at += 3;
  const std::string pattern = "Zq#7%";
  std::string typed;
  std::vector<double> ms;
  for (auto _ : state) {
    const char key = pattern[typed.size() % pattern.size()];
    QElapsedTimer timer;
    timer.start();
    QTest::keyClicks(editor, QString(QLatin1Char(key)));
    QApplication::processEvents();
    const double step = timer.nsecsElapsed() / 1e9;
    ms.push_back(step * 1000);
    state.SetIterationTime(step);
    typed += key;
    const std::string now = shown.News.GetValue("Text");
    if (now.size() != before.size() + typed.size() || now.compare(at, typed.size(), typed) != 0)
      state.SkipWithError("the typed text is not in the record at the caret");
  }
  if (shown.News.GetValue("Text") != before.substr(0, at) + typed + before.substr(at))
    state.SkipWithError("the record is not the text with the typed characters at the caret");
  if (shown.News.GetValue("Text") != editor->LinesText().toStdString())
    state.SkipWithError("the record is not the editor's text");
  Report(state, ms, 8);
}

}  // namespace

BENCHMARK(ReadIntoPage)->Arg(100000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchBigItems)
    ->ArgNames({"html", "pause_ms"})
    ->Args({0, 150})
    ->Args({0, 0})
    ->Args({1, 150})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TypeIntoBigItem)
    ->ArgName("line")
    ->Arg(4000)
    ->Arg(9000)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
