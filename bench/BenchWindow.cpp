// The main window as a user has it (offscreen unless QT_QPA_PLATFORM names a platform):
// - the links connect given with the Links page's Connect button, against lftp fetching the same
//   files over one connection and against the same cycle without a window, in turns;
// - a link index read into the window's page list, against the same reader without a window.
// Every folder lies on a real disk, as a user's configuration folder does: a tmpfs would hide
// what the disk costs.
#include <benchmark/benchmark.h>
#include <sys/vfs.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigTestParts.h"
#include "Figures.h"
#include "FtpServers.h"
#include "LinkPages.h"
#include "LinksForm.h"
#include "LogPage.h"
#include "MainForm.h"
#include "PageGenerator.h"
#include "PublishTestSite.h"
#include "WaitForm.h"
#include "lxLsVw97.h"
#include "WindowWait.h"

namespace {

constexpr int kLinksPerPage = 50;
constexpr long kTmpfsMagic = 0x01021994;

QString PageName(int page) { return QStringLiteral("page%1.html").arg(page, 4, 10, QLatin1Char('0')); }
QString IndexTitle(int page) { return QStringLiteral("Links %1").arg(page); }

std::string LinkIndex(int pages) {
  std::string index = "<HTML><HEAD><TITLE>Links</TITLE></HEAD><BODY>\r\n<H1>Links</H1>\r\n<!-- DATA -->\r\n";
  for (int page = 0; page < pages; ++page)
    index += "<A HREF=\"" + PageName(page).toStdString() + "\">" + IndexTitle(page).toStdString() + "</A><BR>\r\n";
  return index + "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
}

// One side of a comparison: its name, its run (false with the reason when its check failed), what
// puts things back for the next run and what comes before a run (neither timed), and the seconds
// of each run.
struct Side {
  const char* Name;
  std::function<bool(std::string& error)> Run;
  std::function<void()> Tidy = {};
  std::function<void()> Prepare = {};
  std::vector<double> Seconds = {};
};

// Runs every side once per iteration, each iteration starting with the next side, so that a busy
// moment of the machine and a warm cache fall on every side alike; reports medians and worst runs.
void Compare(benchmark::State& state, std::vector<Side>& sides) {
  std::string error;
  for (auto _ : state) {
    const std::size_t first = sides.front().Seconds.size() % sides.size();
    for (std::size_t turn = 0; turn < sides.size() && error.empty(); ++turn) {
      Side& side = sides[(first + turn) % sides.size()];
      if (side.Prepare) side.Prepare();
      QElapsedTimer timer;
      timer.start();
      if (!side.Run(error)) error = std::string(side.Name) + ": " + error;
      side.Seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
      if (qEnvironmentVariableIsSet("BREVILO_BENCH_RUNS"))
        std::fprintf(stderr, "%s %.3f s\n", side.Name, side.Seconds.back());
      if (side.Tidy) side.Tidy();
      // The heap merges what the tidying freed at its next large allocation: now, not in the
      // next run.
      void* volatile block = std::malloc(4096);
      std::free(block);
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(sides.front().Seconds.back());
  }
  for (const Side& side : sides) {
    state.counters[std::string(side.Name) + "_s"] = Median(side.Seconds);
    state.counters[std::string(side.Name) + "_max_s"] = Worst(side.Seconds);
    state.counters[std::string(side.Name) + "_min_s"] = *std::min_element(side.Seconds.begin(), side.Seconds.end());
  }
}

double MedianOf(const std::vector<Side>& sides, const char* name) {
  for (const Side& side : sides)
    if (std::string_view(side.Name) == name) return Median(side.Seconds);
  return 0;
}

// The main window on a configuration folder of its own, shown on the Links page.
struct Window {
  QTemporaryDir Config;
  FakeStore Store;
  FakeDialogs Dialogs;
  std::unique_ptr<TfmMain> Main;
  TfmWait Wait;

  explicit Window(const Settings& settings, const std::string& password = {}) {
    Store.Entry = password;
    if (!settings.empty()) WriteConfigAt(ConfigFilePath(Folder()), settings);
    Main = std::make_unique<TfmMain>(MainServices{&Store, &Dialogs, Folder(), [] { return false; }, nullptr});
    Main->SetWaitWindow(&Wait);
    Main->PageControl->setCurrentWidget(Main->tsLinks);
    Main->show();
    if (!QTest::qWaitForWindowExposed(Main.get(), kWindowWaitMs))
      std::fprintf(stderr, "bench_window: the window was not shown\n");
    QApplication::processEvents();
  }
  QString Folder() const { return Config.path() + QLatin1Char('/'); }
  TlxListView97& PageList() const { return *Main->LinksPage->lvFileItems; }

  // What the page list shows: as many rows as pages, the last with the last page's title.
  bool ShowsPages(int pages, std::string& error) const {
    const TlxListView97& list = PageList();
    const QTreeWidgetItem* last = list.topLevelItem(list.topLevelItemCount() - 1);
    if (list.topLevelItemCount() == pages && last && last->text(0) == IndexTitle(pages - 1)) return true;
    error = "the page list shows " + std::to_string(list.topLevelItemCount()) + " rows, the last \"" +
            (last ? last->text(0).toStdString() : std::string()) + "\"";
    return false;
  }
};

// The site of the links connect: the index and its pages on a loopback pyftpdlib.
struct LinkSite {
  std::unique_ptr<TestFtpServer> Server;
  QTemporaryDir LftpFolder;
  int Pages = 0;

  bool Start(int pages, std::string& error) {
    Pages = pages;
    QString why;
    Server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    if (!Server) {
      error = why.toStdString();
      return false;
    }
    const QByteArray page = QByteArray::fromStdString(GenerateLinkPage(kLinksPerPage));
    for (int i = 0; i < pages; ++i) Server->PutFile(PageName(i), page);
    Server->PutFile(QStringLiteral("linkdata.html"), QByteArray::fromStdString(LinkIndex(pages)));
    return Server->FileNames().size() == pages + 1 || (error = "the site's pages could not be written", false);
  }

  Settings Configuration() const {
    return {{"Host", Server->Host().toStdString()},
            {"Protocol", "FTP"},
            {"Username", Server->User().toStdString()},
            {"LinkDataFile", "/" + Server->PagePath(QStringLiteral("linkdata.html")).toStdString()}};
  }

  // lftp on one connection, one file after the other, into a folder of its own.
  bool Lftp(std::string& error) const {
    const QString script = QStringLiteral(
                               "set ftp:passive-mode on; set xfer:clobber on; set cmd:parallel 1; "
                               "open -u %1,%2 -p %3 127.0.0.1; lcd %4; mget linkdata.html page*.html")
                               .arg(Server->User(), Server->Password())
                               .arg(Server->Port())
                               .arg(LftpFolder.path());
    QProcess lftp;
    lftp.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
    const bool ran = lftp.waitForFinished(600'000) && lftp.exitStatus() == QProcess::NormalExit && lftp.exitCode() == 0;
    if (!ran) error = "lftp failed: " + lftp.readAllStandardError().trimmed().toStdString();
    const bool all = ran && QDir(LftpFolder.path()).entryList(QDir::Files).size() == Pages + 1;
    if (ran && !all) error = "lftp did not fetch every page";
    return all;
  }
};

std::string LastLines(const QStringList& lines) {
  return lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(" | ").toStdString();
}

// The links connect: the Connect button of the Links page in the main window, until the window
// shows the connected pages; the same cycle without a window; lftp fetching the same files.
void LinksConnect(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  LinkSite site;
  std::string error;
  if (!site.Start(pages, error)) return state.SkipWithError(error.c_str());
  Window window(site.Configuration(), site.Server->Password().toStdString());
  TfmMain& main = *window.Main;
  PublishTestSite headless(*site.Server);
  headless.client.Timeout = 60;
  // BREVILO_BENCH_GAPS: where either dialogue stood still, to tell the server's stalls from the window's.
  if (qEnvironmentVariableIsSet("BREVILO_BENCH_GAPS")) {
    for (const auto& dialogue : {std::pair{main.Ftp, "window"}, std::pair{&headless.client, "headless"}}) {
      FtpClient* client = dialogue.first;
      const char* name = dialogue.second;
      client->OnDisplay = [shown = client->OnDisplay, name, since = std::make_shared<QElapsedTimer>(),
                           last = std::make_shared<QString>()](QObject* sender, const QString& line) {
        if (since->isValid() && since->elapsed() > 300)
          std::fprintf(stderr, "%s: %lld ms between \"%s\" and \"%s\"\n", name,
                       static_cast<long long>(since->elapsed()), qPrintable(*last), qPrintable(line));
        since->start();
        if (line.startsWith(QLatin1String("< 221"))) since->invalidate();  // the next run starts afresh
        *last = line;
        shown(sender, line);
      };
    }
  }
  // The log lines of the headless cycle's last connect: the window's log must end the same way.
  QStringList headlessLog;

  std::vector<Side> sides = {
      {"window",
       [&](std::string& why) {
         main.btConnectLink->click();
         QApplication::processEvents();
         const TlxDBData* last = LinkPageData(*main.LFSource, pages - 1);
         const QStringList log = main.lbLogfile->LinesText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
         bool ok = main.linksConnected() && main.PageControl->currentWidget() == main.tsLinks &&
                   window.ShowsPages(pages, why) && last && last->RecordCount() == kLinksPerPage;
         if (ok && !headlessLog.isEmpty() && (log.size() != headlessLog.size() || log.last() != headlessLog.last())) {
           why = "the log holds " + std::to_string(log.size()) + " lines ending \"" + LastLines(log) + "\", not " +
                 std::to_string(headlessLog.size()) + " ending \"" + LastLines(headlessLog) + "\"";
           if (qEnvironmentVariableIsSet("BREVILO_BENCH_LOGS")) {
             for (const auto& [name, lines] : {std::pair{"window", log}, std::pair{"headless", headlessLog}}) {
               QFile file(qEnvironmentVariable("BREVILO_BENCH_LOGS") + QLatin1Char('/') + QLatin1String(name) +
                          QStringLiteral(".log"));
               if (file.open(QIODevice::WriteOnly)) file.write(lines.join(QLatin1Char('\n')).toUtf8());
             }
           }
           ok = false;
         } else if (!ok && why.empty()) {
           why = "not connected: " + LastLines(log) + " / " + main.labFailure->text().toStdString();
         }
         return ok;
       },
       [&] {
         main.btDisconnectLink->click();
         QApplication::processEvents();
       }},
      {"headless",
       [&](std::string& why) {
         headless.links.Connect();
         const TlxDBData* last = headless.Page(pages - 1);
         const bool ok = headless.links.linksConnected() && headless.lfSource.RecordCount() == pages && last &&
                         last->RecordCount() == kLinksPerPage;
         headlessLog = headless.window.Log;
         if (!ok) why = "not connected: " + LastLines(headless.window.Log);
         return ok;
       },
       [&] { headless.links.Disconnect(); }},
      {"lftp", [&](std::string& why) { return site.Lftp(why); }},
  };
  Compare(state, sides);
  if (state.error_occurred()) return;
  const double ours = MedianOf(sides, "window"), lftp = MedianOf(sides, "lftp"), alone = MedianOf(sides, "headless");
  state.counters["ratio"] = ours / lftp;
  state.counters["ratio_to_goal"] = ours / lftp / 1.0;
  state.counters["headless_ratio"] = alone / lftp;
  state.counters["window_vs_headless"] = ours / alone;
  state.counters["window_own_ms_per_page"] = (ours - alone) * 1000 / pages;
}

// A link index read into the page list of the shown window, against the same reader into a
// source without controls. Both start from an empty list, as a connect does, and the window reads
// it under its transfer lock, as a connect does.
void ReadIndex(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string page = LinkIndex(entries);
  Window window({});
  TfmMain& main = *window.Main;
  const auto discard = [](TlxDBSource& pages) {
    for (int row = 0; row < pages.RecordCount(); ++row) delete LinkPageData(pages, row);
    pages.Clear();
  };
  const auto read = [entries, &page](TlxDBSource& pages, QObject* owner, std::string& why) {
    const PageResult result = ReadLinkIndexData(page, pages, owner);
    QApplication::processEvents();
    const bool ok = result.Problems.empty() && pages.RecordCount() == entries &&
                    pages.GetValueAt(entries - 1, "Title") == IndexTitle(entries - 1).toStdString();
    if (!ok) why = "the index read into " + std::to_string(pages.RecordCount()) + " records";
    return ok;
  };
  struct Headless {
    TlxDBData Data;
    TlxDBSource Pages;
    QObject Owner;
  };
  std::unique_ptr<Headless> headless;
  std::vector<Side> sides = {
      {"window",
       [&](std::string& why) {
         const bool ok = read(*main.LFSource, main.LinkPageOwner, why);
         main.EndTransfer();
         QApplication::processEvents();
         return ok && window.ShowsPages(entries, why);
       },
       [&] {
         discard(*main.LFSource);
         QApplication::processEvents();
       },
       // As a connect reads it: while the window is locked for the transfer.
       [&] {
         main.BeginTransfer();
         QApplication::processEvents();
       }},
      {"headless",
       [&](std::string& why) {
         headless = std::make_unique<Headless>();
         headless->Pages.SetDBData(&headless->Data);
         DefineLinkFileFields(headless->Pages);
         return read(headless->Pages, &headless->Owner, why);
       },
       [&] { headless.reset(); }},
  };
  Compare(state, sides);
  if (state.error_occurred()) return;
  const double ratio = MedianOf(sides, "window") / MedianOf(sides, "headless");
  state.counters["ratio"] = ratio;
  state.counters["ratio_to_goal"] = ratio / 2.0;
}

// The offscreen platform says on every raise that it cannot raise a window.
QtMessageHandler StandardMessages = nullptr;
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!message.startsWith(QLatin1String("This plugin does not support"))) StandardMessages(type, context, message);
}

}  // namespace

BENCHMARK(LinksConnect)->Arg(100)->Arg(500)->Arg(1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadIndex)->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadIndex)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The temporary folders (the server's site, the working copies, lftp's folder) go to a disk: on
  // a tmpfs temporary folder, the folder of the benchmark is taken instead.
  struct statfs where {};
  if (statfs(QFile::encodeName(QDir::tempPath()).constData(), &where) == 0 && where.f_type == kTmpfsMagic)
    qputenv("TMPDIR", QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath()));
  StandardMessages = qInstallMessageHandler(QuietPlatform);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
