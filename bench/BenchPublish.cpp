// Both publishing cycles against one pyftpdlib on 127.0.0.1, with lftp doing the same transfers
// over one connection in the same run as the baseline. Each iteration runs both, in turns, so
// that a busy moment of the machine falls on either side alike. Every run is made twice: with
// the files in memory (tmpfs) and on a real disk folder, where a user's working copy lies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Configuration.h"
#include "FtpClient.h"
#include "FtpServers.h"
#include "LinkPages.h"
#include "LinksCycle.h"
#include "NewsCycle.h"
#include "NewsPage.h"
#include "PageGenerator.h"
#include "PageHistory.h"
#include "PublishWindow.h"
#include "SiteSettings.h"
#include "TrustStore.h"
#include "lxDBData.h"

#ifndef BREVILO_FTP_SERVER_SCRIPT
#error "BREVILO_FTP_SERVER_SCRIPT must name the test FTP server's script"
#endif

namespace {

// The links connect runs over the first 100, 500 and 1,000 pages, each with an index of its own,
// so that its growth with the pages shows.
constexpr int kLinkPageCounts[] = {100, 500, 1000};
constexpr int kMostLinkPages = 1000;
constexpr int kLinksPerPage = 50;
constexpr qint64 kNewsBytes = 20'000'000;
constexpr int kStartMs = 10'000;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-Pw1");
const QString kNewsPage = QStringLiteral("news.html");
const QString kNewsGetPut = QStringLiteral("get %1; put %1").arg(kNewsPage);

QString LinkPageName(int page) { return QStringLiteral("page%1.html").arg(page, 3, 10, QLatin1Char('0')); }
QString LinkIndexName(int pages) { return QStringLiteral("linkdata%1.html").arg(pages); }
// lftp's pattern for the first pages (a multiple of 100, at most 1,000): "page[0-4][0-9][0-9].html" for 500.
QString LinkPagePattern(int pages) { return QStringLiteral("page[0-%1][0-9][0-9].html").arg(pages / 100 - 1); }

bool WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// Where the bench's files lie: in memory, or in a folder on a disk.
enum class Storage { Memory, Disk };
// How the site is reached: plain FTP on the bench's own server, or the tests' servers over TLS and SSH.
enum class Route { Ftp, Ftpes, Sftp };

bool OnTmpfs(const QString& folder) { return QStorageInfo(folder).fileSystemType() == "tmpfs"; }

// /dev/shm for the files in memory; the temporary folder for the disk, or the build tree where
// that is a tmpfs too.
QString BaseFolder(Storage storage) {
  if (storage == Storage::Memory)
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  return OnTmpfs(QDir::tempPath()) ? QCoreApplication::applicationDirPath() : QDir::tempPath();
}

// The log is kept as the main window keeps it, so that its cost counts in the figures.
class BenchWindow : public PublishWindow {
 public:
  QStringList Log;
  void BeginTransfer() override { Log.clear(); }
  void EndTransfer() override {}
  void UpdateMenus() override {}
  void AddLog(const QString& line) override { Log << line; }
  bool AskPassword(QString&) override { return false; }
  void ShowWait() override {}
  void HideWait() override {}
  void ReportFailure(const QString&) override {}
  void ShowTransfer(const QString&) override {}
  void ReportCancelled(const QString&) override {}
  std::string Tail() const {
    return Log.mid(std::max<qsizetype>(0, Log.size() - 4)).join(QStringLiteral(" | ")).toStdString();
  }
};

// The pyftpdlib server of the tests, without faults, serving the site folder.
class FtpServer {
 public:
  bool Start(const QString& root, const QString& control, QString& why) {
    Process_.setStandardErrorFile(control + QStringLiteral(".stderr"));
    Process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(BREVILO_FTP_SERVER_SCRIPT), QStringLiteral("--root"), root, QStringLiteral("--user"),
                    kUser, QStringLiteral("--password"), kPassword, QStringLiteral("--control"), control});
    QByteArray out;
    while (!out.endsWith('\n')) {
      if (!Process_.waitForReadyRead(kStartMs)) {
        why = QStringLiteral("the FTP server did not report its port: %1")
                  .arg(QString::fromUtf8(ReadFile(control + QStringLiteral(".stderr"))));
        return false;
      }
      out += Process_.readAllStandardOutput();
    }
    Port_ = out.startsWith("PORT ") ? out.mid(5).trimmed().toInt() : 0;
    if (Port_ <= 0)
      why = QStringLiteral("the FTP server printed \"%1\" instead of its port").arg(QString::fromUtf8(out.trimmed()));
    return Port_ > 0;
  }
  ~FtpServer() {
    if (Process_.state() == QProcess::NotRunning) return;
    Process_.terminate();
    if (!Process_.waitForFinished(3000)) {
      Process_.kill();
      Process_.waitForFinished(3000);
    }
  }
  int Port() const { return Port_; }

 private:
  QProcess Process_;
  int Port_ = 0;
};

double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);

// The site on the server, the working copies, and the records and cycles the main window holds.
class BenchSite {
 public:
  explicit BenchSite(Storage storage, Route route = Route::Ftp)
      : Folder(BaseFolder(storage) + QStringLiteral("/brevilo-bench-publish-XXXXXX")), Way(route) {}
  QTemporaryDir Folder;
  Route Way;
  std::unique_ptr<TestFtpServer> Secure;  // the server over TLS or SSH; none for plain FTP
  QString Root = Folder.filePath(QStringLiteral("site"));
  QString LftpFolder = Folder.filePath(QStringLiteral("lftp"));
  QString LocalDataFile = Folder.filePath(QStringLiteral("datafile.brv"));
  FtpServer Server;
  std::map<int, qint64> LinkBytes;  // the index and its link pages, by the number of pages
  qint64 NewsBytes = 0;
  QByteArray NewsHash;  // of the page as it lies on the server before any post

  BenchWindow window;
  FtpClient client;
  QObject pageOwner;
  NewsPageSources newsPage;
  TlxDBData &indexData = newsPage.IndexData, &newsData = newsPage.NewsData;
  TlxDBSource &indexSource = newsPage.Index, &newsSource = newsPage.News;
  TlxDBData configData, linkFileData;
  TlxDBSource configSource, lfSource, linkSource;
  NewsCycle news{window, client, configSource, indexSource, newsSource, LocalDataFile};
  LinksCycle links{window, client, configSource, lfSource, linkSource, &pageOwner, LocalDataFile};
  // The page history beside the configuration, as the main window keeps it.
  PageHistory history{Folder.filePath(QStringLiteral("history"))};
  std::vector<double> historyWaits;  // how long each run's versions took to be written after it
  // Waits, outside the timed part, for the run's versions, and keeps how long that took.
  bool HistoryWritten(std::string& error) {
    historyWaits.push_back(Seconds([this] { history.Wait(); }));
    const QStringList failed = window.Log.filter(QStringLiteral("page history could not be written"));
    if (!failed.isEmpty()) error = failed.first().toStdString();
    return failed.isEmpty();
  }
  // The waits of a run, reported with its figures.
  void ReportHistory(benchmark::State& state) {
    if (!historyWaits.empty()) {
      state.counters["history_wait_s"] = Median(historyWaits);
      state.counters["history_wait_max_s"] = *std::max_element(historyWaits.begin(), historyWaits.end());
    }
    historyWaits.clear();
  }

  bool Prepare(QString& why) {
    news.SetHistory(&history);
    links.SetHistory(&history);
    if (!Folder.isValid() || !QDir().mkpath(Root) || !QDir().mkpath(LftpFolder)) {
      why = QStringLiteral("cannot create the folders in %1").arg(Folder.path());
      return false;
    }
    if (!WriteSite()) {
      why = QStringLiteral("cannot write the pages into %1").arg(Root);
      return false;
    }
    if (Way != Route::Ftp) return PrepareSecure(why);
    const QString control = Folder.filePath(QStringLiteral("control"));
    if (!WriteFile(control, {}) || !Server.Start(Root, control, why)) return false;
    Configure();
    return true;
  }

  // The tests' server for the route, the site in its folder, and its identity trusted beforehand
  // as the user trusts it on the first Connect.
  bool PrepareSecure(QString& why) {
    Secure = Way == Route::Sftp ? TestFtpServer::Start(TestFtpServer::Sshd, TestFtpServer::Plain, &why)
                                : TestFtpServer::Start(TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, &why);
    if (!Secure) return false;
    for (const QString& name : QDir(Root).entryList(QDir::Files)) {
      Secure->PutFile(name, ReadFile(QDir(Root).filePath(name)));
    }
    Configure();
    client.TrustFolder = Folder.path();
    SetServer(client, configSource);
    client.Connect();
    QString reason;
    if (!client.PeerRefused() || !TrustStore(Folder.path()).Trust(client.Peer(), reason)) {
      why = QStringLiteral("the server's identity could not be trusted: %1 %2").arg(client.LastFailure(), reason);
      return false;
    }
    return client.Connect() && client.Quit();
  }

  QString FileSystem() const { return QString::fromUtf8(QStorageInfo(Folder.path()).fileSystemType()); }

  QString Host() const { return Secure ? Secure->Host() : QStringLiteral("127.0.0.1:%1").arg(Server.Port()); }
  QString User() const { return Secure ? Secure->User() : kUser; }
  QString Password() const { return Secure ? Secure->Password() : kPassword; }

  // lftp on one connection, one file after the other, its errors kept for the message; over TLS
  // with the server's certificate as its authority, over SFTP taking the host key it meets.
  bool Lftp(const QString& commands, std::string& error) const {
    const QString secure =
        Way == Route::Ftpes
            ? QStringLiteral("set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file %1; ")
                  .arg(Secure->CertificatePath())
        : Way == Route::Sftp ? QStringLiteral("set sftp:auto-confirm yes; ")
                             : QString();
    const QString target = Way == Route::Sftp
                               ? QStringLiteral("sftp://127.0.0.1:%1").arg(Secure->Port())
                               : QStringLiteral("-p %1 127.0.0.1").arg(Secure ? Secure->Port() : Server.Port());
    const QString script = QStringLiteral(
                               "set ftp:passive-mode on; set xfer:clobber on; set cmd:parallel 1; "
                               "set mirror:parallel-transfer-count 1; %1open -u %2,%3 %4; lcd %5; %6")
                               .arg(secure, User(), Password(), target, LftpFolder, commands);
    const QString errors = Folder.filePath(QStringLiteral("lftp.stderr"));
    if (!Spawn({"lftp", "-c", script.toStdString()}, errors.toStdString())) {
      error = "lftp failed: " + ReadFile(errors).trimmed().toStdString();
      return false;
    }
    return true;
  }

 private:
  bool WriteSite() {
    const std::string page = GenerateLinkPage(kLinksPerPage);
    for (int i = 0; i < kMostLinkPages; ++i)
      if (!WriteFile(QDir(Root).filePath(LinkPageName(i)), page)) return false;
    for (const int pages : kLinkPageCounts) {
      std::string index = "<HTML><HEAD><TITLE>Links</TITLE></HEAD><BODY>\r\n<H1>Links</H1>\r\n<!-- DATA -->\r\n";
      for (int i = 0; i < pages; ++i)
        index += "<A HREF=\"" + LinkPageName(i).toStdString() + "\">Links " + std::to_string(i) + "</A><BR>\r\n";
      index += "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
      if (!WriteFile(QDir(Root).filePath(LinkIndexName(pages)), index)) return false;
      LinkBytes[pages] = static_cast<qint64>(index.size() + page.size() * static_cast<std::size_t>(pages));
    }

    const int sampleItems = 1000;
    const std::size_t perItem = GenerateNewsPage(sampleItems).size() / sampleItems;
    const std::string news = GenerateNewsPage(static_cast<int>(kNewsBytes / static_cast<qint64>(perItem)) + 1);
    NewsBytes = static_cast<qint64>(news.size());
    NewsHash = Hash(QByteArray::fromStdString(news));
    return WriteFile(QDir(Root).filePath(kNewsPage), news);
  }

  QElapsedTimer SinceLine;
  void Configure() {
    client.OnDisplay = [this](QObject*, const QString& line) {
      // BREVILO_BENCH_GAPS: where the dialogue stood still, to tell the server's stalls from ours.
      if (qEnvironmentVariableIsSet("BREVILO_BENCH_GAPS")) {
        if (SinceLine.isValid() && SinceLine.elapsed() > 300)
          std::fprintf(stderr, "%lld ms between \"%s\" and \"%s\"\n", static_cast<long long>(SinceLine.elapsed()),
                       qPrintable(window.Log.value(window.Log.size() - 1)), qPrintable(line));
        SinceLine.start();
        if (line.startsWith(QLatin1String("< 221"))) SinceLine.invalidate();  // the next run starts afresh
      }
      window.AddLog(line);
    };
    client.Timeout = 30;
    configSource.SetDBData(&configData);
    EnsureConfigRecord(configSource);
    const auto set = [this](const char* name, const QString& value) {
      configSource.SetValueAt(1, name, value.toStdString());
    };
    set("Host", Host());
    set("Protocol", Way == Route::Sftp    ? QStringLiteral("SFTP")
                    : Way == Route::Ftpes ? QStringLiteral("FTPES")
                                          : QStringLiteral("FTP"));
    set("Username", User());
    set("Password", Password());
    set("Datafile", kNewsPage);
    set("LinkDataFile", LinkIndexName(kMostLinkPages));
    lfSource.SetDBData(&linkFileData);
    DefineLinkFileFields(lfSource);
    DefineLinkFields(linkSource);
  }

  // Runs a program without a shell; its output is dropped, its errors go to errorFile.
  static bool Spawn(const std::vector<std::string>& arguments, const std::string& errorFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ran;
  }
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs ours and the baseline once per iteration, alternating which goes first, and reports the
// medians: one slow moment of a shared machine then moves neither figure. The fastest and slowest
// runs are reported too, since a stall on one side only shows there. check looks at what ours left
// right after it ran, outside the timed part; goal is the ratio to lftp the run must stay under.
void Compare(benchmark::State& state, const BenchSite& site, double bytes, double goal,
             const std::function<bool(std::string&)>& ours, const std::function<bool(std::string&)>& check,
             const QString& lftpCommands) {
  std::vector<double> oursSeconds, lftpSeconds, ratios;
  std::string error;
  for (auto _ : state) {
    double oursTime = 0, lftpTime = 0;
    bool ok = true;
    const auto runOurs = [&] {
      oursTime = Seconds([&] { ok = ok && ours(error); });
      ok = ok && (!check || check(error));
    };
    const auto runLftp = [&] { lftpTime = Seconds([&] { ok = ok && site.Lftp(lftpCommands, error); }); };
    if (oursSeconds.size() % 2 == 0) {
      runOurs();
      runLftp();
    } else {
      runLftp();
      runOurs();
    }
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    oursSeconds.push_back(oursTime);
    lftpSeconds.push_back(lftpTime);
    ratios.push_back(oursTime / lftpTime);
    state.SetIterationTime(oursTime);
  }
  if (oursSeconds.empty()) return;
  const double oursMedian = Median(oursSeconds), lftpMedian = Median(lftpSeconds);
  const double ratio = oursMedian / lftpMedian;
  state.counters["ours_s"] = oursMedian;
  state.counters["lftp_s"] = lftpMedian;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  state.counters["of_goal"] = ratio / goal;  // at most 1 when the goal is met
  state.counters["ours_MBps"] = bytes / 1e6 / oursMedian;
  state.counters["lftp_MBps"] = bytes / 1e6 / lftpMedian;
  state.counters["MB"] = bytes / 1e6;
  state.counters["ours_min_s"] = *std::min_element(oursSeconds.begin(), oursSeconds.end());
  state.counters["ours_max_s"] = *std::max_element(oursSeconds.begin(), oursSeconds.end());
  state.counters["lftp_min_s"] = *std::min_element(lftpSeconds.begin(), lftpSeconds.end());
  state.counters["lftp_max_s"] = *std::max_element(lftpSeconds.begin(), lftpSeconds.end());
  // Each pair ran back to back: the median of their ratios moves least with the machine's load.
  state.counters["pair_ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.SetLabel(site.FileSystem().toStdString());
}

constexpr double kLinksGoal = 1.0;
constexpr double kNewsGoal = 1.3;

// A link index and its pages, downloaded and read into the page list.
void LinksConnect(benchmark::State& state, BenchSite& site, int pages) {
  site.configSource.SetValueAt(1, "LinkDataFile", LinkIndexName(pages).toStdString());
  const auto ours = [&site, pages](std::string& error) {
    site.links.Connect();
    const TlxDBData* last = LinkPageData(site.lfSource, pages - 1);
    const bool ok = site.links.linksConnected() && site.lfSource.RecordCount() == pages && last &&
                    last->RecordCount() == kLinksPerPage;
    if (!ok) error = "links connect failed: " + site.window.Tail();
    site.links.Disconnect();
    return ok;
  };
  Compare(
      state, site, static_cast<double>(site.LinkBytes[pages]), kLinksGoal, ours,
      [&site](std::string& error) { return site.HistoryWritten(error); },
      QStringLiteral("mget %1 %2").arg(LinkIndexName(pages), LinkPagePattern(pages)));
  site.ReportHistory(state);
  state.counters["files"] = pages + 1;
  // Steady when the cost grows linearly with the pages.
  if (state.counters.count("ours_s"))
    state.counters["ours_ms_per_file"] = state.counters["ours_s"].value * 1000 / (pages + 1);
}

// The file's identity on its disk: a page replaced by a rename is another file than before.
ino_t FileId(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The page on the server was replaced and holds exactly the bytes that were read: a post of an
// unchanged page gives the page back as it was.
bool NewsPageIntact(const BenchSite& site, ino_t before, const char* what, std::string& error) {
  const QString path = QDir(site.Root).filePath(kNewsPage);
  const QByteArray posted = ReadFile(path);
  if (FileId(path) == before) {
    error = std::string(what) + ": the page on the server was not replaced";
    return false;
  }
  if (posted.size() == site.NewsBytes && Hash(posted) == site.NewsHash) return true;
  error = std::string(what) + ": the page on the server is not the one read (" + std::to_string(posted.size()) +
          " of " + std::to_string(site.NewsBytes) + " bytes, or other bytes)";
  return false;
}

// Where a cycle's time goes, told by the moments the client's lines reach the window: the
// transfers, the server's rename, and the program's own work between the lines.
class CycleSplit {
 public:
  explicit CycleSplit(FtpClient& client) : Client_(client), Shown_(client.OnDisplay) {
    client.OnDisplay = [this](QObject* sender, const QString& line) {
      Lines_.emplace_back(Now(), line);
      if (Shown_) Shown_(sender, line);
    };
  }
  ~CycleSplit() { Client_.OnDisplay = Shown_; }
  CycleSplit(const CycleSplit&) = delete;
  CycleSplit& operator=(const CycleSplit&) = delete;

  double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count(); }
  void Begin() { Lines_.clear(); }
  // The moment of the first line at or after from that starts with start; from itself without one.
  double At(const char* start, double from) const {
    for (const auto& [when, line] : Lines_)
      if (when >= from && line.startsWith(QLatin1String(start))) return when;
    return from;
  }
  // The moment of the last line before until that starts with start.
  double LastBefore(const char* start, double until) const {
    double found = 0;
    for (const auto& [when, line] : Lines_)
      if (when < until && line.startsWith(QLatin1String(start))) found = when;
    return found;
  }
  // Adds a part's length to its figures.
  void Add(const char* part, double seconds) { Parts_[part].push_back(seconds); }
  void Report(benchmark::State& state) const {
    for (const auto& [part, seconds] : Parts_) state.counters[std::string("split_") + part + "_s"] = Median(seconds);
  }

 private:
  FtpClient& Client_;
  std::function<void(QObject*, const QString&)> Shown_;
  std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
  std::vector<std::pair<double, QString>> Lines_;
  std::map<std::string, std::vector<double>> Parts_;
};

// The news page downloaded and read, then written and uploaded in its place.
void NewsCycleRun(benchmark::State& state, BenchSite& site) {
  const QString onServer = QDir(site.Root).filePath(kNewsPage);
  std::vector<double> connectSeconds, postSeconds;
  CycleSplit split(site.client);
  ino_t before = 0;
  const auto ours = [&](std::string& error) {
    before = FileId(onServer);
    split.Begin();
    const double connecting = split.Now();
    connectSeconds.push_back(Seconds([&] { site.news.Connect(); }));
    const double connected = split.Now();
    if (!site.news.newsConnected()) {
      error = "news connect failed: " + site.window.Tail();
      return false;
    }
    const double posting = split.Now();
    postSeconds.push_back(Seconds([&] { site.news.Post(); }));
    const double posted = split.Now();
    // Connect: log in and the commands up to RETR, the download with the working copy written, the
    // goodbye, then the page read.
    const double retr = split.At("> RETR", connecting);
    split.Add("connect_login", retr - connecting);
    split.Add("connect_download", split.At("> QUIT", retr) - retr);
    split.Add("connect_read", connected - split.LastBefore("< 221", connected));
    // Post: the working copy written, log in, the page's check and the commands up to STOR, the upload,
    // the rename.
    const double login = split.At("> USER", posting), stor = split.At("> STOR", login);
    const double stored = split.At("< 226", stor), rnfr = split.At("> RNFR", stored),
                 renamed = split.At("< 250", split.At("> RNTO", rnfr));
    split.Add("post_write", login - posting);
    split.Add("post_login_check", stor - login);
    split.Add("post_upload", stored - stor);
    split.Add("post_rename", renamed - rnfr);
    split.Add("post_rest", (rnfr - stored) + (posted - renamed));  // the size checks, the goodbye
    if (site.news.newsConnected()) {
      error = "news post failed: " + site.window.Tail();
      site.news.Disconnect();
      return false;
    }
    return true;
  };
  const auto posted = [&](std::string& error) {
    return NewsPageIntact(site, before, "news post", error) && site.HistoryWritten(error);
  };
  Compare(state, site, 2.0 * static_cast<double>(site.NewsBytes), kNewsGoal, ours, posted, kNewsGetPut);
  site.ReportHistory(state);
  // Where our time goes: Connect downloads and reads the page, Post writes, uploads and drops it.
  state.counters["ours_connect_s"] = Median(connectSeconds);
  state.counters["ours_post_s"] = Median(postSeconds);
  split.Report(state);
}

// The same two transfers by the client alone, without the page work around them: shows how
// much of the cycle's time is the FTP client's.
void NewsTransfers(benchmark::State& state, BenchSite& site) {
  const QString copy = site.Folder.filePath(QStringLiteral("transfer.html"));
  const QString onServer = QDir(site.Root).filePath(kNewsPage);
  ino_t before = 0;
  const auto ours = [&](std::string& error) {
    before = FileId(onServer);
    FtpClient& client = site.client;
    site.window.BeginTransfer();
    SetServer(client, site.configSource);
    client.HostFileName = kNewsPage.toStdString();
    client.LocalFileName = copy;
    const bool ok = client.Connect() && client.Get() && client.Put() && client.Quit();
    if (!ok) {
      error = "news transfers failed: " + site.window.Tail();
      client.Abort();
    }
    return ok;
  };
  const auto posted = [&](std::string& error) { return NewsPageIntact(site, before, "news transfers", error); };
  Compare(state, site, 2.0 * static_cast<double>(site.NewsBytes), kNewsGoal, ours, posted, kNewsGetPut);
}

// The site of each storage, made when the first run on it starts.
class Sites {
 public:
  BenchSite* Get(Storage storage, std::string& why, Route route = Route::Ftp) {
    const auto key = std::pair{storage, route};
    std::unique_ptr<BenchSite>& site = Sites_[key];
    if (!site) {
      site = std::make_unique<BenchSite>(storage, route);
      QString reason;
      if (!site->Prepare(reason)) Failures_[key] = reason.toStdString();
    }
    why = Failures_[key];
    return why.empty() ? site.get() : nullptr;
  }

 private:
  std::map<std::pair<Storage, Route>, std::unique_ptr<BenchSite>> Sites_;
  std::map<std::pair<Storage, Route>, std::string> Failures_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Sites sites;
  using Run = std::function<void(benchmark::State&, BenchSite&)>;
  const auto links = [](int pages) {
    return [pages](benchmark::State& state, BenchSite& site) { LinksConnect(state, site, pages); };
  };
  // The 500 pages on both storages; the growth with the pages on the disk, where a user's files lie.
  const std::tuple<std::string, Storage, Run, Route> runs[] = {
      {"LinksConnect/tmpfs/500", Storage::Memory, links(500), Route::Ftp},
      {"NewsConnectPost/tmpfs", Storage::Memory, NewsCycleRun, Route::Ftp},
      {"NewsTransfers/tmpfs", Storage::Memory, NewsTransfers, Route::Ftp},
      {"LinksConnect/disk/100", Storage::Disk, links(100), Route::Ftp},
      {"LinksConnect/disk/500", Storage::Disk, links(500), Route::Ftp},
      {"LinksConnect/disk/1000", Storage::Disk, links(1000), Route::Ftp},
      {"NewsConnectPost/disk", Storage::Disk, NewsCycleRun, Route::Ftp},
      {"NewsTransfers/disk", Storage::Disk, NewsTransfers, Route::Ftp},
      // The same over TLS and over SSH, against lftp on the same servers.
      {"LinksConnect/disk/500/FTPES", Storage::Disk, links(500), Route::Ftpes},
      {"LinksConnect/disk/500/SFTP", Storage::Disk, links(500), Route::Sftp}};
  for (const auto& [name, storage, run, route] : runs)
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&sites, run = run, storage = storage, route = route](benchmark::State& state) {
                                   std::string why;
                                   if (BenchSite* site = sites.Get(storage, why, route))
                                     run(state, *site);
                                   else
                                     state.SkipWithError(("cannot prepare the site: " + why).c_str());
                                 })
        // The news runs are short: more of them give a steadier median.
        ->Iterations(name.rfind("News", 0) == 0 ? 15 : 7)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
