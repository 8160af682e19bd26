// The page history against a real server: the commits a Connect and a Post leave, their messages,
// paths and bytes, that no password ever reaches the repository, that a history that cannot be
// written stops no post and that its folder is private.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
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
    return GitLines(folder, {QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("--name-only"), QLatin1String(commit)});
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
    QByteArray all = Git(folder, {QStringLiteral("cat-file"), QStringLiteral("--batch-all-objects"), QStringLiteral("--batch")});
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
    EXPECT_EQ(Shown(qPrintable(QStringLiteral("HEAD:") + QLatin1String(page))), server->FileBytes(QLatin1String(page))) << page;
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

// A history that cannot be written is logged in one line; the post goes on as ever.
TEST(HistoryFailure, ThePostSucceedsAndTheLogSaysWhy) {
  struct Case {
    const char* Name;
    std::function<QString(QTemporaryDir& home, std::unique_ptr<SmallDisk>& disk)> Folder;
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
       [](QTemporaryDir&, std::unique_ptr<SmallDisk>& disk) {
         disk = std::make_unique<SmallDisk>(256);
         if (!disk->Mounted()) return QString();
         const QString path = disk->Path(QStringLiteral("history"));
         EXPECT_TRUE(PageHistory(path).Record(PageHistory::Connect, {{"other.html", "an earlier page"}}, QStringLiteral("earlier")));
         disk->Fill();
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
    site.news.Connect();
    ASSERT_TRUE(site.news.newsConnected());
    // The line comes from the history's thread, through the event loop.
    for (QDeadlineTimer limit(30000); site.window.Log.filter(QStringLiteral("page history")).isEmpty() && !limit.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList failures = site.window.Log.filter(QStringLiteral("page history"));
    ASSERT_EQ(failures.size(), 1) << site.window.Log.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QLatin1String("- the page history could not be written: "))) << failures[0].toStdString();
    site.newsSource.SetRecNo(2);
    site.newsSource.SetValue("Text", "Rewritten.");
    site.news.Post();
    EXPECT_FALSE(site.news.newsConnected()) << site.window.Log.join('\n').toStdString();
    EXPECT_TRUE(site.window.Failures.isEmpty());
    EXPECT_TRUE(server->FileBytes("index.html").contains("Rewritten."));
    history.Wait();
    EXPECT_EQ(site.window.Log.filter(QStringLiteral("page history could not be written")).size(), 1);
  }
}

// The versions are written by the history's own thread: in the order they were handed over, all
// of them before the history ends, each seen by a reader that asks right after handing it over.
TEST(HistoryQueue, VersionsAreWrittenInTurnAndNoneIsLostAtTheEnd) {
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("history"));
  const auto says = [](const QString& summary) {
    return [summary](const PageHistory::Pages&, const std::vector<std::string>& changed, const PageHistory::Latest& latest) {
      return summary + QStringLiteral(" (%1, after %2)").arg(changed.size()).arg(QString::fromUtf8(latest("a.html").value_or("none")));
    };
  };
  QStringList failures;
  const auto failed = [&failures](const QString& why) { failures << why; };
  {
    PageHistory history(folder);
    for (int i = 0; i < 20; ++i)
      history.Add(PageHistory::Post, {{"a.html", QByteArray::number(i)}, {"b.html", "the same"}}, says(QString::number(i)), failed);
    history.Add(PageHistory::Post, {{"a.html", "19"}, {"b.html", "the same"}}, says(QStringLiteral("unchanged")), failed);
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
  ASSERT_TRUE(write(copy + QStringLiteral(".new"), "the next one") && std::rename(qPrintable(copy + QStringLiteral(".new")), qPrintable(copy)) == 0);
  EXPECT_EQ(history.Bytes({}, "c.html"), QByteArray("posted"));

  // A failure is told once, on the thread that handed the version over, by its event loop.
  QFile blocker(home.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  PageHistory broken(blocker.fileName());
  std::vector<QThread*> threads;
  broken.Add(PageHistory::Post, {{"a.html", "x"}}, says({}), [&threads](const QString&) { threads.push_back(QThread::currentThread()); });
  for (QDeadlineTimer limit(30000); threads.empty() && !limit.hasExpired();) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
      {NewsPage(a + b + c), NewsPage(a + Item("2027/01/02", "2", "Second, edited.") + Item("2027/01/04", "4", "Fourth.") + c),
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
      {"/", "index.html", "index.html"},        {"/news/", "index.html", "news/index.html"},
      {"news/", "index.html", "news/index.html"}, {"/a//./b/", "x.html", "a/b/x.html"},
      {"/news/", "/top.html", "top.html"},      {"/../", "index.html", ""},
      {"/.git/", "config", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryPath({c.Directory, c.File}), c.Path) << c.Directory << c.File;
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
