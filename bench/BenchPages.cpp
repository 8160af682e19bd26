// Reading and writing news and link pages, against `wc -l` on the same file as the baseline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

#include <QFileInfo>
#include <QObject>

#include "LinkPages.h"
#include "NewsPage.h"
#include "PageGenerator.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

// Times the reading, building and writing of news and link pages, with wc as the yardstick. Each
// benchmark first generates its page into a temporary file, outside the timed loop. The read
// benchmarks then fill fresh records in every iteration, while the write and build ones read the
// page once and reuse those records. Throughput is worked out after the loop from the bytes of one
// page times the iterations.
struct NewsParts {
  NewsPageSources Sources;
  TlxDBData* IndexData = &Sources.IndexData;
  TlxDBData* NewsData = &Sources.NewsData;
  TlxDBSource* Index = &Sources.Index;
  TlxDBSource* News = &Sources.News;
};

QString NewsFile(int items) {
  // The count is part of the name, so 1000 items give news-1000.html and each size has its own
  // file.
  return WriteTempPage("news-" + QString::number(items) + ".html", GenerateNewsPage(items));
}

void ReadNews(benchmark::State& state) {
  const QString path = NewsFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Held on the heap so that reset() can free the records while the clock is paused; a plain
    // local would be freed inside the timed part.
    auto parts = std::make_unique<NewsParts>();
    const PageResult result = ReadNewsPage(path, *parts->Index, *parts->News);
    if (!result.Editable()) state.SkipWithError("page not read");
    state.PauseTiming();  // freeing the records is not part of reading the page
    parts.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
  state.counters["items"] = static_cast<double>(state.range(0));
}

void WriteNews(benchmark::State& state) {
  const QString path = NewsFile(static_cast<int>(state.range(0)));
  NewsParts parts;
  ReadNewsPage(path, *parts.Index, *parts.News);
  const QString out = path + ".out";
  for (auto _ : state) {
    if (!WriteNewsPage(out, *parts.Index, *parts.News).FileOk()) state.SkipWithError("page not written");
  }
  // Counts the bytes of the file written, not of the one read.
  state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}

// The baseline: counting the lines of the largest page with wc, started without a shell.
void WcBaseline(benchmark::State& state) {
  const std::string path = NewsFile(static_cast<int>(state.range(0))).toStdString();
  const int devNull = open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Applied in the child at every spawn, so devNull has to stay open until the loop is over.
  posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
  char wc[] = "wc", lines[] = "-l";
  // argv takes pointers to writable chars, so the path is copied; the range leaves out the
  // terminating zero, which is added next.
  std::vector<char> file(path.begin(), path.end());
  file.push_back('\0');
  char* argv[] = {wc, lines, file.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    // waitpid keeps the clock running until wc has ended and reaps the child. A raw status of 0
    // means a normal exit with code 0.
    if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        status != 0)
      state.SkipWithError("wc failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(devNull);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(QFileInfo(QString::fromStdString(path)).size()));
}

void BuildNews(benchmark::State& state) {
  NewsParts parts;
  ReadNewsPage(NewsFile(static_cast<int>(state.range(0))), *parts.Index, *parts.News);
  std::size_t size = 0;
  for (auto _ : state) size = BuildNewsPage(*parts.Index, *parts.News).size();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

struct LinkParts {
  QObject Owner;
  // Members are initialised in the order of declaration, so Owner must stay above the two objects
  // that take its address.
  TlxDBData* FilesData = new TlxDBData(&Owner);
  TlxDBSource* Files = new TlxDBSource(&Owner);
  int Row;
  LinkParts() {
    Files->SetDBData(FilesData);
    DefineLinkFileFields(*Files);
    // Row tells ReadLinkPage and WriteLinkPage which record to work on.
    Row = AppendLinkPageRow(*Files, &Owner, "Links", "links.html");
  }
};

void ReadLinks(benchmark::State& state) {
  const QString path = WriteTempPage("links.html", GenerateLinkPage(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Defining the fields and appending the row count in the time; only the freeing is left out.
    auto parts = std::make_unique<LinkParts>();
    if (!ReadLinkPage(path, *parts->Files, parts->Row).Editable()) state.SkipWithError("page not read");
    state.PauseTiming();
    parts.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void WriteLinks(benchmark::State& state) {
  const QString path = WriteTempPage("links.html", GenerateLinkPage(static_cast<int>(state.range(0))));
  LinkParts parts;
  ReadLinkPage(path, *parts.Files, parts.Row);
  const QString out = path + ".out";
  for (auto _ : state) {
    if (!WriteLinkPage(*parts.Files, parts.Row, out).FileOk()) state.SkipWithError("page not written");
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}

}  // namespace

BENCHMARK(ReadNews)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteNews)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildNews)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Same count as the largest ReadNews run, so both read equally large pages. Real time matters here
// because wc spends its CPU time in another process.
BENCHMARK(WcBaseline)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadLinks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteLinks)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
