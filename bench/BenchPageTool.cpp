// The brevilo-pages tool as a site owner runs it, whole process from start to exit, on a
// generated 100,000-item news page (23.5 MB; long:1 has items of six body lines, 65.6 MB),
// against `wc -l` on the same file in the same iteration (the two alternate which goes first).
// Reported: medians with the fastest and slowest runs, the
// ratio to wc and how far each figure is from its goal (to_goal <= 1 meets it).
//   rewrite news PAGE OUT: at most 10x wc; OUT must be the page byte for byte.
//   news PAGE (the JSON read from a pipe): at least 300 MB/s of page, and a peak resident size
//   of at most twice the page; the JSON must parse and hold every item.
// The page lies either in /dev/shm (the program's own work) or in a folder on the disk (what a
// user feels, the rewrite's flush of its output included).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageGenerator.h"

#ifndef BREVILO_PAGES_TOOL
#error "BREVILO_PAGES_TOOL must name the brevilo-pages executable"
#endif

namespace {

constexpr int kItems = 100'000;
constexpr int kRounds = 11;
constexpr double kRewriteGoal = 10.0;    // times wc -l
constexpr double kNewsGoalMBps = 300.0;  // page bytes per second
constexpr double kNewsPeakGoal = 2.0;    // peak resident size, times the page

enum Folder { kShm = 0, kDisk = 1 };

// The tool built with the benchmark, or another build of it named by BREVILO_PAGES, so that two
// builds can be measured in turns on the same machine.
std::string Tool() {
  const char* other = std::getenv("BREVILO_PAGES");
  return other && *other ? other : BREVILO_PAGES_TOOL;
}

struct Child {
  double Seconds = 0;
  double PeakBytes = 0;      // the child's peak resident size, -1 when it cannot be told
  double OwnBytes = 0;       // this process's resident size when the child started
  int Status = -1;           // exit status, -1 when it did not exit normally
  std::uint64_t Digest = 0;  // of standard output
  std::size_t OutBytes = 0;
};

// Takes a child's standard output as a fast consumer of it would: a block at a time, into a digest
// and, when asked for, into a string of all of it.
class OutputReader {
 public:
  explicit OutputReader(std::string* keep) : Keep_(keep) {}
  void Read(int fd, Child& child) {
    for (bool more = true; more;) {
      // Whole blocks, however the pipe hands the bytes over, so that the digest is the same for
      // the same output.
      std::size_t used = 0;
      while (used < Block_.size()) {
        const ssize_t got = read(fd, Block_.data() + used, Block_.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          more = false;
          break;
        }
        used += static_cast<std::size_t>(got);
      }
      const std::string_view block(Block_.data(), used);
      if (Keep_) Keep_->append(block);
      Digest(block, child.Digest);
      child.OutBytes += block.size();
    }
  }

 private:
  // Eight bytes at a time, so that reading keeps up with any writer.
  static void Digest(std::string_view block, std::uint64_t& digest) {
    std::size_t i = 0;
    for (; i + 8 <= block.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, block.data() + i, 8);
      digest = (digest ^ word) * 0x100000001b3ULL;
    }
    for (; i < block.size(); ++i) digest = (digest ^ static_cast<unsigned char>(block[i])) * 0x100000001b3ULL;
  }

  std::string* Keep_;
  std::vector<char> Block_ = std::vector<char>(std::size_t{1} << 20);
};

// A child started by posix_spawn shares this process's memory until it runs the program, and its
// peak resident size starts from this process's: the peak is set back to what this process holds
// now, which the benchmark keeps small, so that the figure is the tool's own.
bool ResetPeakResidentSize() {
  malloc_trim(0);
  const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && write(fd, "5", 1) == 1;
  if (fd >= 0) close(fd);
  return ok;
}

// This process's resident size now, which bounds from below every peak it reports.
double ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  const bool read = statm && std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
  if (statm) std::fclose(statm);
  return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// Runs a program without a shell and waits for it; its standard output is read through a pipe,
// and kept whole in keep when that is given. Standard error goes to errors.
Child Run(const std::vector<std::string>& arguments, const std::string& errors, std::string* keep = nullptr) {
  Child child;
  int pipeFds[2] = {-1, -1};
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return child;
  OutputReader output(keep);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  if (!ResetPeakResidentSize()) child.PeakBytes = -1;
  child.OwnBytes = ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  close(pipeFds[1]);
  if (spawned) output.Read(pipeFds[0], child);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  const bool waited = spawned && wait4(pid, &status, 0, &usage) == pid;
  child.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (waited && WIFEXITED(status)) child.Status = WEXITSTATUS(status);
  if (child.PeakBytes == 0) child.PeakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return child;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares two files a block at a time, so that neither sits whole in this process's memory.
bool SameFiles(const QString& a, const QString& b) {
  QFile first(a), second(b);
  if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
    return false;
  constexpr qint64 kBlock = qint64{1} << 20;
  while (!first.atEnd()) {
    const QByteArray x = first.read(kBlock), y = second.read(kBlock);
    if (x.isEmpty() || x != y) return false;
  }
  return second.atEnd();
}

struct Figures {
  std::vector<double> Values;
  void Add(double value) { Values.push_back(value); }
  double Median() const {
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Min() const { return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end()); }
  double Max() const { return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end()); }
};

// The generated page in the folder, and wc's figures on it.
class BenchPage {
 public:
  BenchPage(Folder folder, bool longItems)
      : Dir_((folder == kShm && QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                   : QDir::tempPath()) +
             QStringLiteral("/brevilo-bench-pagetool-XXXXXX")) {
    const std::string bytes = GenerateNewsPage(kItems, longItems ? kLongNewsBody : kShortNewsBody);
    Path = Dir_.filePath(QStringLiteral("news.html"));
    QFile file(Path);
    Size = static_cast<qint64>(bytes.size());
    Ok = Dir_.isValid() && file.open(QIODevice::WriteOnly) && file.write(bytes.data(), Size) == Size;
    Lines = std::count(bytes.begin(), bytes.end(), '\n');
  }

  QString File(const char* name) const { return Dir_.filePath(QString::fromLatin1(name)); }
  std::string Errors() const { return File("stderr").toStdString(); }
  std::string ErrorText() const { return ReadFile(File("stderr")).trimmed().toStdString(); }

  // wc -l on the page; false when it fails or counts other than the page's lines.
  bool Wc(Figures& seconds, std::string& error) const {
    std::string out;
    const Child wc = Run({"wc", "-l", Path.toStdString()}, Errors(), &out);
    const std::string expected = std::to_string(Lines) + " ";
    if (wc.Status != 0 || out.rfind(expected, 0) != 0) {
      error = "wc -l failed or miscounted: " + out + ErrorText();
      return false;
    }
    seconds.Add(wc.Seconds);
    return true;
  }

  QString Path;
  qint64 Size = 0;
  std::ptrdiff_t Lines = 0;
  bool Ok = false;

 private:
  QTemporaryDir Dir_;
};

const char* FolderName(Folder folder) { return folder == kShm ? "/dev/shm" : "disk"; }

void Range(benchmark::State& state, const char* name, const Figures& figures, double scale) {
  state.counters[std::string(name)] = figures.Median() * scale;
  state.counters[std::string(name) + "_min"] = figures.Min() * scale;
  state.counters[std::string(name) + "_max"] = figures.Max() * scale;
}

// The figures of one benchmark: ours and wc once per iteration, in turns.
struct Paired {
  Figures Ours, Wc, Ratios, Peak, Own;

  void Add(const Child& run) {
    Ours.Add(run.Seconds);
    Peak.Add(run.PeakBytes);
    Own.Add(run.OwnBytes);
  }

  // ours runs the tool, checks what it did and adds its run; false with error set when a check failed.
  template <typename Tool>
  bool Alternate(benchmark::State& state, const BenchPage& page, Tool&& ours, std::string& error) {
    int round = 0;
    for (auto _ : state) {
      const bool oursFirst = round++ % 2 == 0;
      const bool ok = oursFirst ? ours(error) && page.Wc(Wc, error) : page.Wc(Wc, error) && ours(error);
      if (!ok) return false;
      Ratios.Add(Ours.Values.back() / Wc.Values.back());
      state.SetIterationTime(Ours.Values.back());
    }
    return true;
  }

  double Ratio() const { return Ours.Median() / Wc.Median(); }
  double PeakTimes(const BenchPage& page) const { return Peak.Max() / static_cast<double>(page.Size); }

  void Report(benchmark::State& state, const BenchPage& page) const {
    Range(state, "ours_ms", Ours, 1e3);
    Range(state, "wc_ms", Wc, 1e3);
    state.counters["ratio"] = Ratio();
    state.counters["ratio_min"] = Ratios.Min();
    state.counters["ratio_max"] = Ratios.Max();
    state.counters["peak_x_page"] = PeakTimes(page);
    state.counters["bench_rss_MB"] = Own.Max() / 1e6;
  }
};

void Rewrite(benchmark::State& state) {
  const auto folder = static_cast<Folder>(state.range(0));
  const BenchPage page(folder, state.range(1) != 0);
  if (!page.Ok) return state.SkipWithError("the page could not be written");
  const QString out = page.File("out.html");
  Paired runs;
  const auto rewrite = [&](std::string& error) {
    QFile::remove(out);
    const Child run = Run({Tool(), "rewrite", "news", page.Path.toStdString(), out.toStdString()}, page.Errors());
    if (run.Status != 0) {
      error = "rewrite failed: " + page.ErrorText();
      return false;
    }
    if (!SameFiles(out, page.Path)) {
      error = "the rewritten page differs from the page read";
      return false;
    }
    runs.Add(run);
    return true;
  };
  std::string error;
  if (!runs.Alternate(state, page, rewrite, error)) return state.SkipWithError(error.c_str());
  runs.Report(state, page);
  const double ratio = runs.Ratio();
  state.counters["to_goal"] = ratio / kRewriteGoal;
  const Figures &ours = runs.Ours, &wc = runs.Wc;
  std::printf(
      "rewrite, %s, %.1f MB page: %.1f ms (%.1f-%.1f), wc -l %.1f ms (%.1f-%.1f): %.1fx wc (%.1f-%.1f "
      "per round), goal %.0fx: %.2f of it\n",
      FolderName(folder), static_cast<double>(page.Size) / 1e6, ours.Median() * 1e3, ours.Min() * 1e3, ours.Max() * 1e3,
      wc.Median() * 1e3, wc.Min() * 1e3, wc.Max() * 1e3, ratio, runs.Ratios.Min(), runs.Ratios.Max(), kRewriteGoal,
      ratio / kRewriteGoal);
  std::fflush(stdout);
}

// Whether the JSON is the page's: every item, the newest last, with its fields as the page has them.
bool NewsJsonHolds(const std::string& out, std::string& error) {
  QJsonParseError parse;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(out.data(), static_cast<qsizetype>(out.size())), &parse);
  if (parse.error != QJsonParseError::NoError) {
    error = "the JSON does not parse: " + parse.errorString().toStdString() + " at " + std::to_string(parse.offset);
    return false;
  }
  const QJsonObject page = document.object();
  const QJsonArray items = page[QStringLiteral("items")].toArray();
  const QJsonObject bottom = items.first().toObject(), top = items.last().toObject();
  const bool ok =
      page[QStringLiteral("editable")].toBool() && items.size() == kItems &&
      page[QStringLiteral("before")].toString().endsWith(QStringLiteral("<!-- DATA -->\r\n")) &&
      page[QStringLiteral("after")].toString().startsWith(QStringLiteral("<!-- /DATA -->\r\n")) &&
      bottom[QStringLiteral("Name")].toString() == QStringLiteral("item%1").arg(kItems - 1) &&
      bottom[QStringLiteral("Text")].toString().startsWith(QStringLiteral("Item %1\r\nThe club").arg(kItems - 1)) &&
      top[QStringLiteral("Title")].toString() == QStringLiteral("<H3>News of the week 0</H3>") &&
      top[QStringLiteral("Date")].toString() == QStringLiteral("2000/01/01") &&
      top[QStringLiteral("Time")].toString() == QStringLiteral("00:00") &&
      top[QStringLiteral("Subline")].toString() == QStringLiteral("<I>- the editor</I>");
  if (!ok) error = "the JSON holds " + std::to_string(items.size()) + " items or other values than the page";
  return ok;
}

void NewsJson(benchmark::State& state) {
  const auto folder = static_cast<Folder>(state.range(0));
  const BenchPage page(folder, state.range(1) != 0);
  if (!page.Ok) return state.SkipWithError("the page could not be written");
  const std::vector<std::string> arguments = {Tool(), "news", page.Path.toStdString()};
  // A first run, not timed, is checked in full; every timed run must give the same JSON.
  std::string error;
  Child check;
  {
    std::string json;
    check = Run(arguments, page.Errors(), &json);
    if (check.Status != 0) error = "news failed: " + page.ErrorText();
    if (check.Status != 0 || !NewsJsonHolds(json, error)) return state.SkipWithError(error.c_str());
  }
  Paired runs;
  const auto news = [&](std::string& failure) {
    const Child run = Run(arguments, page.Errors());
    if (run.Status != 0 || run.Digest != check.Digest || run.OutBytes != check.OutBytes) {
      failure = run.Status != 0 ? "news failed: " + page.ErrorText() : "the JSON differs from the checked run's";
      return false;
    }
    runs.Add(run);
    return true;
  };
  if (!runs.Alternate(state, page, news, error)) return state.SkipWithError(error.c_str());
  runs.Report(state, page);
  const Figures &ours = runs.Ours, &wc = runs.Wc;
  const double megabytes = static_cast<double>(page.Size) / 1e6;
  const double mbps = megabytes / ours.Median();
  const double peakTimes = runs.PeakTimes(page);
  state.counters["MBps"] = mbps;
  state.counters["MBps_min"] = megabytes / ours.Max();
  state.counters["MBps_max"] = megabytes / ours.Min();
  state.counters["speed_to_goal"] = kNewsGoalMBps / mbps;
  state.counters["peak_to_goal"] = peakTimes / kNewsPeakGoal;
  state.counters["json_MB"] = static_cast<double>(check.OutBytes) / 1e6;
  std::printf(
      "news, %s, %.1f MB page: %.1f ms (%.1f-%.1f) = %.0f MB/s (%.0f-%.0f), goal %.0f: %.2f of it; "
      "%.1fx wc -l (%.1f ms); peak %.1f MB = %.2fx the page, goal %.0fx: %.2f of it\n",
      FolderName(folder), megabytes, ours.Median() * 1e3, ours.Min() * 1e3, ours.Max() * 1e3, mbps,
      megabytes / ours.Max(), megabytes / ours.Min(), kNewsGoalMBps, kNewsGoalMBps / mbps, runs.Ratio(),
      wc.Median() * 1e3, runs.Peak.Max() / 1e6, peakTimes, kNewsPeakGoal, peakTimes / kNewsPeakGoal);
  std::fflush(stdout);
}

// Each in both folders, on the page of short items and on the one of long items.
void Runs(benchmark::internal::Benchmark* runs) {
  runs->ArgNames({"disk", "long"})
      ->ArgsProduct({{kShm, kDisk}, {0, 1}})
      ->Iterations(kRounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(Rewrite)->Apply(Runs);
BENCHMARK(NewsJson)->Apply(Runs);
BENCHMARK_MAIN();
