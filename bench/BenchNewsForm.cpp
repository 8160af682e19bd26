// The News page bound and shown (offscreen): reading a page into its source beside the headless
// read, browsing from item to item, and typing into the HTML editor on an item of 1 MB.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "HtmlEditor.h"
#include "NewsForm.h"
#include "NewsPage.h"
#include "PageGenerator.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

struct Shown {
  TlxDBData IndexData, NewsData;
  TlxDBSource Index, News;
  std::unique_ptr<TNewsPage> Page;
  explicit Shown(bool bound, bool html = true) {
    Index.SetDBData(&IndexData);
    News.SetDBData(&NewsData);
    DefineNewsFields(Index, News);
    if (!bound) return;
    Page = std::make_unique<TNewsPage>(News, nullptr, [] { return true; }, [this] { News.Append(); });
    News.OnChange = [this](QObject*) { Page->NewsSourceChange(); };
    Page->SetSyntaxHighlight(html);
    Page->resize(640, 480);
    Page->show();
    QApplication::processEvents();
  }
};

void ReadIntoPage(benchmark::State& state) {
  const QString path = WriteTempPage("news-form-" + QString::number(state.range(0)) + ".html",
                                     GenerateNewsPage(static_cast<int>(state.range(0))));
  double bound = 0, headless = 0;
  for (auto _ : state) {
    for (const bool withPage : {false, true}) {
      auto parts = std::make_unique<Shown>(withPage);
      QElapsedTimer timer;
      timer.start();
      if (!ReadNewsPage(path, parts->Index, parts->News).Editable()) state.SkipWithError("page not read");
      parts->News.Last();
      QApplication::processEvents();
      (withPage ? bound : headless) += timer.nsecsElapsed() / 1e9;
    }
    state.SetIterationTime(bound);
  }
  state.counters["bound_s"] = bound / static_cast<double>(state.iterations());
  state.counters["headless_s"] = headless / static_cast<double>(state.iterations());
  state.counters["ratio"] = bound / headless;
}

// A page of ten items whose texts are 1 MB each.
std::string BigItemsPage() {
  std::string line = "Some text with <B>tags</B> and <A HREF=\"x.html\">a link</A> &amp; more words to fill it";
  std::string body;
  while (body.size() < 1024 * 1024) body += line + "\r\n";
  std::string page = "<HTML><BODY>\r\n<!-- DATA -->\r\n";
  for (int i = 0; i < 10; ++i)
    page += "<!-- DATE:2026/12/" + std::to_string(10 + i) + "(10:00) --><B>Big " + std::to_string(i) +
            "</B>\r\n<!-- TEXT -->\r\nItem " + std::to_string(i) + "\r\n" + body + "<!-- SUBLINE -->- x\r\n\r\n";
  page += "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
  return page;
}

void BrowseBigItems(benchmark::State& state) {
  Shown shown(true, state.range(0) != 0);
  ReadNewsPageData(BigItemsPage(), shown.Index, shown.News);
  shown.News.First();
  QApplication::processEvents();
  double worst = 0;
  bool forward = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (forward) shown.Page->btNextClick();
    else shown.Page->btPrevClick();
    QApplication::processEvents();
    const double step = timer.nsecsElapsed() / 1e9;
    worst = std::max(worst, step);
    state.SetIterationTime(step);
    if (shown.News.RecNo() == shown.News.RecordCount() - 1) forward = false;
    if (shown.News.RecNo() == 0) forward = true;
  }
  state.counters["worst_ms"] = worst * 1000;
}

void TypeIntoBigItem(benchmark::State& state) {
  Shown shown(true);
  ReadNewsPageData(BigItemsPage(), shown.Index, shown.News);
  shown.News.Last();
  THTMLEditor* editor = shown.Page->meHTMLEditor;
  editor->setFocus();
  editor->setCursorPosition(5000, 3);
  QApplication::processEvents();
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(editor, Qt::Key_X);
    QApplication::processEvents();
    const double step = timer.nsecsElapsed() / 1e9;
    worst = std::max(worst, step);
    state.SetIterationTime(step);
  }
  if (shown.News.GetValue("Text").find("fxill") == std::string::npos && shown.News.GetValue("Text").find('x') == std::string::npos)
    state.SkipWithError("typing did not reach the record");
  state.counters["worst_ms"] = worst * 1000;
}

}  // namespace

BENCHMARK(ReadIntoPage)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BrowseBigItems)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TypeIntoBigItem)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
