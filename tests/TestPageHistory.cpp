// The page history against a real server: the commits a Connect and a Post leave, their messages,
// paths and bytes, that no password ever reaches the repository, that a history that cannot be
// written stops no post, that a page Git cannot keep is left out alone, that the history packs
// itself and that its folder is private.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "FtpServers.h"
#include "PageHistory.h"
#include "PublishTestSite.h"
#include "SmallDisk.h"

#ifndef BREVILO_SAMPLES
#error "BREVILO_SAMPLES must name the sample site's folder"
#endif

namespace {

QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// What Git itself makes of the repository.
QByteArray Git(const QString& folder, QStringList arguments, const QByteArray& input = {}) {
  QProcess git;
  git.start(QStringLiteral("git"), QStringList{QStringLiteral("--git-dir=") + folder} + arguments);
  git.write(input);
  git.closeWriteChannel();
  EXPECT_TRUE(git.waitForFinished(30000));
  EXPECT_EQ(git.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << git.readAllStandardError().toStdString();
  return git.readAllStandardOutput();
}
QStringList GitLines(const QString& folder, const QStringList& arguments) {
  return QString::fromUtf8(Git(folder, arguments)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A pyftpdlib server holding the sample site's pages.
std::unique_ptr<TestFtpServer> SampleServer() {
  QString why;
  std::unique_ptr<TestFtpServer> server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  if (!server) ADD_FAILURE() << why.toStdString();
  for (const char* page : {"index.html", "linkdata.html", "clubs.html", "gear.html"})
    if (server) server->PutFile(QLatin1String(page), Sample(page));
  return server;
}

class HistoryCycles : public ::testing::Test {
 protected:
  void SetUp() override {
    server = SampleServer();
    ASSERT_TRUE(server);
    site = std::make_unique<PublishTestSite>(*server);
    site->news.SetHistory(&history);
    site->links.SetHistory(&history);
  }
  // What Git shows once the versions handed over are written.
  QStringList Messages() const {
    history.Wait();
    return GitLines(folder, {QStringLiteral("log"), QStringLiteral("--format=%s")});
  }
  QStringList Paths(const char* commit = "HEAD") const {
    history.Wait();
    return GitLines(folder, {QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("--name-only"),
                             QLatin1String(commit)});
  }
  QByteArray Shown(const char* what) const {
    history.Wait();
    return Git(folder, {QStringLiteral("show"), QLatin1String(what)});
  }
  // The top news item's text with a word changed, as the editor changes it.
  void ChangeTopItem() {
    site->newsSource.SetRecNo(2);
    const QByteArray text = QByteArray::fromStdString(site->newsSource.GetValue("Text"));
    site->newsSource.SetValue("Text", QByteArray(text).replace("own oars", "own oars and a friend").toStdString());
  }
  // Every object of the repository, uncompressed, and every file of its folder as it lies on disk.
  QByteArray Everything() const {
    history.Wait();
    QByteArray all =
        Git(folder, {QStringLiteral("cat-file"), QStringLiteral("--batch-all-objects"), QStringLiteral("--batch")});
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) all += FileBytes(files.next());
    return all;
  }
  static QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir home;
  QString folder = home.filePath(QStringLiteral("history"));
  PageHistory history{folder};
  std::unique_ptr<TestFtpServer> server;
  std::unique_ptr<PublishTestSite> site;
};

TEST_F(HistoryCycles, NewsConnectAndPostAreOneCommitEachWithTheServersBytes) {
  site->news.Connect();
  ASSERT_TRUE(site->news.newsConnected());
  ChangeTopItem();
  site->news.Post();
  ASSERT_FALSE(site->news.newsConnected());
  EXPECT_EQ(Messages(), QStringList({"Post news: 1 item changed", "Connect news: 3 items"}));
  EXPECT_EQ(Paths(), QStringList{"index.html"});
  EXPECT_EQ(Shown("HEAD~1:index.html"), Sample("index.html"));
  EXPECT_EQ(Shown("HEAD:index.html"), server->FileBytes("index.html"));
  EXPECT_NE(Shown("HEAD:index.html"), Sample("index.html"));

  // Connecting to the page as it was posted downloads nothing new: no commit.
  site->news.Connect();
  site->news.Disconnect();
  EXPECT_EQ(Messages().size(), 2);
  const std::vector<PageHistory::Version> versions = history.Versions("index.html");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].Transfer, PageHistory::Post);
  EXPECT_EQ(versions[0].Size, server->FileBytes("index.html").size());
  EXPECT_EQ(versions[1].Transfer, PageHistory::Connect);
  EXPECT_EQ(history.Bytes(versions[1].Commit, "index.html"), Sample("index.html"));

  // Nothing of the account reaches the repository, in any object or any file of its folder.
  const QByteArray all = Everything();
  EXPECT_TRUE(all.contains("own oars and a friend"));  // the search does see the objects' content
  EXPECT_FALSE(all.contains(server->Password().toUtf8()));
  EXPECT_FALSE(all.contains(server->User().toUtf8()));
}

TEST_F(HistoryCycles, TheLinksCycleCommitsAllPagesOfAConnectAndThePostedOnesOfAPost) {
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected());
  EXPECT_EQ(Messages(), QStringList{"Connect links: 3 pages"});
  EXPECT_EQ(Paths(), QStringList({"clubs.html", "gear.html", "linkdata.html"}));
  site->ChangeFirstLink("Lakeside");
  site->links.Post();
  ASSERT_FALSE(site->links.linksConnected());
  EXPECT_EQ(Messages(), QStringList({"Post links: 1 page changed (clubs.html)", "Connect links: 3 pages"}));
  history.Wait();
  EXPECT_EQ(GitLines(folder, {"diff", "--name-only", "HEAD~1", "HEAD"}), QStringList{"clubs.html"});
  for (const char* page : {"clubs.html", "gear.html", "linkdata.html"})
    EXPECT_EQ(Shown(qPrintable(QStringLiteral("HEAD:") + QLatin1String(page))), server->FileBytes(QLatin1String(page)))
        << page;
  EXPECT_FALSE(Everything().contains(server->Password().toUtf8()));
}

TEST_F(HistoryCycles, PagesInFoldersKeepTheirServerPath) {
  QDir(server->LocalPath(QString())).mkpath(QStringLiteral("news/2027"));
  server->PutFile(QStringLiteral("news/2027/index.html"), Sample("index.html"));
  site->SetSetting("Datafile", QStringLiteral("/news//2027/./index.html"));
  site->news.Connect();
  ASSERT_TRUE(site->news.newsConnected());
  EXPECT_EQ(Paths(), QStringList{"news/2027/index.html"});
}

// A link index may name a page Git cannot keep under its path: that page alone is left out, with
// a line in the log, and the version holds the others.
TEST_F(HistoryCycles, APageGitCannotKeepIsLeftOutAloneWithALineInTheLog) {
  const QStringList odd = {QStringLiteral(".git/x.html"), QStringLiteral("GIT~1/x.html")};
  QByteArray index = Sample("linkdata.html");
  QByteArray links;
  for (const QString& page : odd) {
    QDir(server->LocalPath(QString())).mkpath(QFileInfo(page).path());
    server->PutFile(page, Sample("gear.html"));
    links += "<A HREF=\"" + page.toUtf8() + "\">Odd</A><BR>\r\n";
  }
  server->PutFile(QStringLiteral("linkdata.html"), index.replace("<!-- /DATA -->", links + "<!-- /DATA -->"));
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  EXPECT_EQ(Messages(), QStringList{"Connect links: 3 pages"});
  EXPECT_EQ(Paths(), QStringList({"clubs.html", "gear.html", "linkdata.html"}));
  const QStringList told = site->window.Log.filter(QStringLiteral("page history"));
  ASSERT_EQ(told.size(), odd.size()) << site->window.Log.join('\n').toStdString();
  for (int i = 0; i < odd.size(); ++i) {
    EXPECT_TRUE(told[i].contains(QLatin1Char('"') + odd[i] + QLatin1Char('"'))) << told[i].toStdString();
    EXPECT_TRUE(told[i].contains(QLatin1String("left out"))) << told[i].toStdString();
  }
  site->ChangeFirstLink("Lakeside");
  site->links.Post();
  ASSERT_FALSE(site->links.linksConnected());
  EXPECT_EQ(Messages(), QStringList({"Post links: 1 page changed (clubs.html)", "Connect links: 3 pages"}));
}

// A history that cannot be written is logged in one line in the run, however many commands
// follow; the posts go on as ever.
TEST(HistoryFailure, ThePostSucceedsAndTheLogSaysWhy) {
  struct Case {
    const char* Name;
    std::function<QString(QTemporaryDir& home, std::unique_ptr<SmallDisk>& disk)> Folder;
  };
  // A history with a version in it, on a small disk of its own.
  const auto onDisk = [](std::unique_ptr<SmallDisk>& disk) {
    disk = std::make_unique<SmallDisk>(256);
    if (!disk->Mounted()) return QString();
    const QString path = disk->Path(QStringLiteral("history"));
    EXPECT_TRUE(
        PageHistory(path).Record(PageHistory::Connect, {{"other.html", "an earlier page"}}, QStringLiteral("earlier")));
    return path;
  };
  const Case cases[] = {
      {"a file stands where the history's folder belongs",
       [](QTemporaryDir& home, std::unique_ptr<SmallDisk>&) {
         const QString path = home.filePath(QStringLiteral("history"));
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         return path;
       }},
      {"the history's disk is full",
       [onDisk](QTemporaryDir&, std::unique_ptr<SmallDisk>& disk) {
         const QString path = onDisk(disk);
         if (!path.isEmpty()) disk->Fill();
         return path;
       }},
      {"the history's disk is mounted read-only",
       [onDisk](QTemporaryDir&, std::unique_ptr<SmallDisk>& disk) {
         const QString path = onDisk(disk);
         if (!path.isEmpty()) {
           EXPECT_EQ(QProcess::execute(QStringLiteral("mount"),
                                       {QStringLiteral("-o"), QStringLiteral("remount,ro"), QFileInfo(path).path()}),
                     0);
         }
         return path;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TestFtpServer> server = SampleServer();
    ASSERT_TRUE(server);
    QTemporaryDir home;
    std::unique_ptr<SmallDisk> disk;
    const QString folder = c.Folder(home, disk);
    if (folder.isEmpty()) GTEST_SKIP() << disk->Why().toStdString();
    PageHistory history(folder);
    PublishTestSite site(*server);
    site.news.SetHistory(&history);
    site.links.SetHistory(&history);
    site.news.Connect();
    ASSERT_TRUE(site.news.newsConnected());
    // The line comes from the history's thread, through the event loop.
    for (QDeadlineTimer limit(30000);
         site.window.Log.filter(QStringLiteral("page history")).isEmpty() && !limit.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList failures = site.window.Log.filter(QStringLiteral("page history"));
    ASSERT_EQ(failures.size(), 1) << site.window.Log.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QLatin1String("- the page history could not be written: ")))
        << failures[0].toStdString();
    // Every command writes a version that fails as the first did: none says so again.
    QStringList later;
    const auto told = [&] {
      history.Wait();
      later << site.window.Log.filter(QStringLiteral("page history"));
    };
    site.newsSource.SetRecNo(2);
    site.newsSource.SetValue("Text", "Rewritten.");
    site.news.Post();
    EXPECT_FALSE(site.news.newsConnected()) << site.window.Log.join('\n').toStdString();
    told();
    site.links.Connect();
    ASSERT_TRUE(site.links.linksConnected()) << site.window.Log.join('\n').toStdString();
    told();
    site.ChangeFirstLink("Lakeside");
    site.links.Post();
    EXPECT_FALSE(site.links.linksConnected()) << site.window.Log.join('\n').toStdString();
    told();
    site.news.Connect();
    site.news.Disconnect();
    told();
    EXPECT_TRUE(later.isEmpty()) << later.join('\n').toStdString();
    EXPECT_TRUE(site.window.Failures.isEmpty());
    EXPECT_TRUE(server->FileBytes("index.html").contains("Rewritten."));
    EXPECT_TRUE(server->FileBytes("clubs.html").contains("Lakeside"));
  }
}

// The versions are written by the history's own thread: in the order they were handed over, all
// of them before the history ends, each seen by a reader that asks right after handing it over.
TEST(HistoryQueue, VersionsAreWrittenInTurnAndNoneIsLostAtTheEnd) {
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("history"));
  const auto says = [](const QString& summary) {
    return [summary](const PageHistory::Pages&, const std::vector<std::string>& changed,
                     const PageHistory::Latest& latest) {
      return summary + QStringLiteral(" (%1, after %2)")
                           .arg(changed.size())
                           .arg(QString::fromUtf8(latest("a.html").value_or("none")));
    };
  };
  QStringList failures;
  const auto failed = [&failures](const QString& why) { failures << why; };
  {
    PageHistory history(folder);
    for (int i = 0; i < 20; ++i)
      history.Add(PageHistory::Post, {{"a.html", QByteArray::number(i)}, {"b.html", "the same"}},
                  says(QString::number(i)), failed);
    history.Add(PageHistory::Post, {{"a.html", "19"}, {"b.html", "the same"}}, says(QStringLiteral("unchanged")),
                failed);
  }
  QStringList expected;
  for (int i = 19; i > 0; --i) expected << QStringLiteral("Post %1 (1, after %2)").arg(i).arg(i - 1);
  expected << QStringLiteral("Post 0 (2, after none)");
  EXPECT_EQ(GitLines(folder, {QStringLiteral("log"), QStringLiteral("--format=%s")}), expected);

  PageHistory history(folder);
  history.Add(PageHistory::Connect, {{"a.html", "20"}}, says(QStringLiteral("twenty")), failed);
  EXPECT_EQ(history.Versions("a.html").size(), 21u);
  EXPECT_EQ(history.Bytes({}, "a.html"), QByteArray("20"));
  EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();

  // A file handed over is read as it was then, also once another file of its name replaced it,
  // while the history was still busy with a big page that does not compress.
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const QString copy = home.filePath(QStringLiteral("copy.html"));
  ASSERT_TRUE(write(copy, "posted"));
  QByteArray noise(24 << 20, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  history.Add(PageHistory::Post, {{"big.html", noise}}, says(QStringLiteral("big")), failed);
  history.Add(PageHistory::Post, {}, says(QStringLiteral("copy")), failed,
              {{"c.html", std::make_shared<const PageHistory::OpenedFile>(copy)}});
  ASSERT_TRUE(write(copy + QStringLiteral(".new"), "the next one") &&
              std::rename(qPrintable(copy + QStringLiteral(".new")), qPrintable(copy)) == 0);
  EXPECT_EQ(history.Bytes({}, "c.html"), QByteArray("posted"));

  // A failure is told once, on the thread that handed the version over, by its event loop.
  QFile blocker(home.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  PageHistory broken(blocker.fileName());
  std::vector<QThread*> threads;
  broken.Add(PageHistory::Post, {{"a.html", "x"}}, says({}),
             [&threads](const QString&) { threads.push_back(QThread::currentThread()); });
  for (QDeadlineTimer limit(30000); threads.empty() && !limit.hasExpired();)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  broken.Wait();
  QCoreApplication::processEvents();
  EXPECT_EQ(threads, std::vector<QThread*>{QCoreApplication::instance()->thread()});
}

// ---- what the commit messages say of a news post

QByteArray NewsPage(const QByteArray& items) {
  return "<HTML><BODY>\r\n<!-- DATA -->\r\n" + items + "<!-- /DATA -->\r\n</BODY></HTML>\r\n";
}
QByteArray Item(const char* date, const char* name, const char* text) {
  QByteArray item = QByteArray("<!-- DATE:") + date + "(10:00) --><H3>" + date + " - Title</H3>\r\n<!-- TEXT -->";
  if (*name) item += QByteArray("<A NAME=\"") + name + "\"></A>";
  return item + text + "\r\n<!-- SUBLINE --><I>- Anna</I>\r\n\r\n";
}

TEST(NewsChanges, CountsItemsAddedChangedAndDeleted) {
  const QByteArray a = Item("2027/01/01", "1", "First."), b = Item("2027/01/02", "2", "Second."),
                   c = Item("2027/01/03", "", "Third, without an anchor.");
  struct Case {
    QByteArray Before, After;
    const char* Summary;
  };
  const Case cases[] = {
      {{}, NewsPage(a + b), "news: 2 items"},
      {NewsPage(a), NewsPage(a + b), "news: 1 item added"},
      {NewsPage(a + b), NewsPage(b), "news: 1 item deleted"},
      {NewsPage(a + b), NewsPage(Item("2027/01/01", "1", "First, edited.") + b), "news: 1 item changed"},
      // An edited item without an anchor is matched by its date line.
      {NewsPage(a + c), NewsPage(a + Item("2027/01/03", "", "Third, edited.")), "news: 1 item changed"},
      {NewsPage(a + b), NewsPage(Item("2027/01/01", "1", "New text.") + c), "news: 1 item added, 1 changed, 1 deleted"},
      {NewsPage(a + b), NewsPage(a + b).replace("<BODY>", "<BODY BGCOLOR=\"#FFFFFF\">"), "news: no item changed"},
      // Items that only moved are the same items.
      {NewsPage(a + b + c), NewsPage(c + b + a), "news: no item changed"},
      {NewsPage(a + b + c),
       NewsPage(a + Item("2027/01/02", "2", "Second, edited.") + Item("2027/01/04", "4", "Fourth.") + c),
       "news: 1 item added, 1 changed"},
  };
  for (const Case& c : cases) EXPECT_EQ(NewsChanges(c.Before, c.After), QLatin1String(c.Summary)) << c.Summary;
}

TEST(HistoryPath, IsThePathFromTheLoginFolderInPlainSteps) {
  struct Case {
    const char* Directory;
    const char* File;
    const char* Path;
  };
  const Case cases[] = {
      {"/", "index.html", "index.html"},
      {"/news/", "index.html", "news/index.html"},
      {"news/", "index.html", "news/index.html"},
      {"/a//./b/", "x.html", "a/b/x.html"},
      {"/news/", "/top.html", "top.html"},
      {"/../", "index.html", ""},
      {"/.git/", "config", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryPath({c.Directory, c.File}), c.Path) << c.Directory << c.File;
}

// Git keeps its own files under ".git" and takes its settings from ".gitmodules", and refuses, or
// warns of, the names Windows or macOS read as those: each such page is left out of its version
// alone, named in one sentence; names that only look alike are kept. git fsck finds nothing.
TEST(HistoryNames, APageGitCannotKeepIsLeftOutAndTheRestKept) {
  const char* refused[] = {
      ".git/x.html",    "GIT~1/x.html",      "news/.Git/x.html",  ".git. /x.html",
      "git~1 ./x.html", ".gitmodules",       "a/.GITMODULES .",   "gitmod~1",
      "gi7eba~1",       ".g\u200Cit/x.html", ".git\uFEFF/x.html", "a\\.git/x.html",
      "../x.html",      "a/../../x.html",    "a//x.html",         ".git::$INDEX_ALLOCATION/x.html"};
  const char* kept[] = {"git~10/x.html", ".gitx/y.html", "a.git/x.html", "gitmod~5",
                        ".gitmodulesx",  "-x.html",      "con/x.html"};
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("history"));
  QStringList told;
  {
    PageHistory history(folder);
    int version = 0;
    const auto add = [&](const char* page) {
      history.Add(
          PageHistory::Post, {{"good.html", QByteArray::number(++version)}, {page, "<p>a page</p>"}},
          [](const PageHistory::Pages& pages, const std::vector<std::string>&, const PageHistory::Latest&) {
            return QString::number(pages.size());
          },
          [&told](const QString& why) { told << why; });
    };
    for (const char* page : refused) add(page);
    for (const char* page : kept) add(page);
    history.Wait();
    ASSERT_EQ(told.size(), std::size(refused)) << told.join('\n').toStdString();
    for (std::size_t i = 0; i < std::size(refused); ++i) {
      EXPECT_TRUE(
          told[static_cast<int>(i)].contains(QLatin1Char('"') + QString::fromUtf8(refused[i]) + QLatin1Char('"')))
          << told[static_cast<int>(i)].toStdString();
      EXPECT_FALSE(PageHistory::Refusal(refused[i]).isEmpty()) << refused[i];
    }
    EXPECT_EQ(history.Versions("good.html").size(), std::size(refused) + std::size(kept));
    for (const char* page : kept) EXPECT_EQ(history.Bytes({}, page), QByteArray("<p>a page</p>")) << page;
  }
  const QStringList messages = GitLines(folder, {QStringLiteral("log"), QStringLiteral("--format=%s")});
  EXPECT_EQ(messages.filter(QStringLiteral("Post 1")).size(), std::size(refused));
  QProcess fsck;
  fsck.start(QStringLiteral("git"),
             {QStringLiteral("--git-dir=") + folder, QStringLiteral("fsck"), QStringLiteral("--strict")});
  ASSERT_TRUE(fsck.waitForFinished(60000));
  EXPECT_EQ(fsck.exitCode(), 0);
  EXPECT_EQ(fsck.readAllStandardError(), QByteArray());
}

// Every version of a page is written loose, compressed alone; the history's thread packs them with
// deltas, as Git would, once enough lie loose, and readers read on meanwhile and after.
TEST(HistoryPacking, AHundredVersionsOfABigPageTakeNoMoreThanTwiceWhatGitPacksThemTo) {
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("history"));
  // A page of 1 MB of words, changed by one letter in each version.
  QRandomGenerator random(11);
  const char* words[] = {"the",      "club",    "rows",   "on",   "Saturday", "<A HREF=\"lake.html\">",
                         "</A>",     "river",   "a",      "boat", "friend",   "<P>",
                         "</P>\r\n", "and",     "summer", "race", "team",     "oars",
                         "morning",  "training"};
  QByteArray page;
  while (page.size() < (1 << 20))
    page += QByteArray(words[random.bounded(20)]) + (random.bounded(7) == 0 ? "\r\n" : " ");
  page.resize(1 << 20);
  std::vector<QByteArray> hashes;  // of each version, the first first
  const auto says = [](const PageHistory::Pages&, const std::vector<std::string>&, const PageHistory::Latest&) {
    return QStringLiteral("news");
  };
  QStringList failures;
  const auto failed = [&failures](const QString& why) { failures << why; };
  PageHistory history(folder);
  const auto post = [&](int versions) {
    for (int i = 0; i < versions; ++i) {
      char& letter = page[random.bounded(page.size())];
      letter = letter == 'x' ? 'y' : 'x';
      hashes.push_back(QCryptographicHash::hash(page, QCryptographicHash::Sha256));
      history.Add(PageHistory::Post, {{"news.html", page}}, says, failed);
    }
  };
  const auto readsBack = [&](const std::vector<PageHistory::Version>& versions, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count && i < versions.size(); ++i) {
      const std::optional<QByteArray> bytes = history.Bytes(versions[i].Commit, "news.html");
      ASSERT_TRUE(bytes) << i;
      EXPECT_EQ(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256), hashes[versions.size() - 1 - i]) << i;
    }
  };
  post(50);
  history.WaitPacked();
  post(50);
  history.Wait();
  // Reads while the second pack is made.
  std::size_t read = 0;
  while (history.Packing()) {
    const std::vector<PageHistory::Version> versions = history.Versions("news.html");
    ASSERT_EQ(versions.size(), 100u);
    readsBack(versions, read % 100, 5);
    read += 5;
  }
  history.WaitPacked();
  EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();

  const auto size = [](const QString& path) {
    qint64 bytes = 0;
    for (QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
      bytes += QFileInfo(files.next()).size();
    return bytes;
  };
  const QString packedByGit = home.filePath(QStringLiteral("git"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder, packedByGit}), 0);
  Git(packedByGit,
      {QStringLiteral("gc"), QStringLiteral("--aggressive"), QStringLiteral("--prune=now"), QStringLiteral("--quiet")});
  EXPECT_LE(size(folder), 2 * size(packedByGit))
      << size(folder) << " bytes against " << size(packedByGit) << " packed by git";
  EXPECT_TRUE(Git(folder, {QStringLiteral("count-objects"), QStringLiteral("-v")}).startsWith("count: 0\n"));
  EXPECT_EQ(QDir(folder + QStringLiteral("/objects/pack")).entryList({QStringLiteral("*.pack")}).size(), 1);
  QProcess fsck;
  fsck.start(QStringLiteral("git"),
             {QStringLiteral("--git-dir=") + folder, QStringLiteral("fsck"), QStringLiteral("--strict")});
  ASSERT_TRUE(fsck.waitForFinished(120000));
  EXPECT_EQ(fsck.exitCode(), 0);
  EXPECT_EQ(fsck.readAllStandardError(), QByteArray());
  const std::vector<PageHistory::Version> versions = history.Versions("news.html");
  ASSERT_EQ(versions.size(), 100u);
  readsBack(versions, 0, 100);
  // The next version lands beside the pack, and is read with the ones in it.
  post(1);
  EXPECT_EQ(history.Versions("news.html").size(), 101u);
  EXPECT_EQ(QCryptographicHash::hash(history.Bytes({}, "news.html").value_or(QByteArray()), QCryptographicHash::Sha256),
            hashes.back());
}

// The history's folder is its owner's alone, whatever the umask, and one that is not is made so
// when the history opens it.
TEST(HistoryFolder, IsPrivateWhateverTheUmask) {
  const auto mode = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  for (const mode_t umask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    SCOPED_TRACE(umask);
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("history"));
    const mode_t was = ::umask(umask);
    const bool recorded = PageHistory(folder).Record(PageHistory::Connect, {{"a.html", "a page"}}, QStringLiteral("a"));
    ::umask(was);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(mode(folder), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(PageHistory(folder).Versions("a.html").size(), 1u);
    EXPECT_EQ(mode(folder), 0700u);
  }
}

}  // namespace
