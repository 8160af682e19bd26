/*
 * Runs the news cycle and the links cycle of a page publisher from Connect through an edit to
 * Post, against a local FTP server started for the test. A fixture starts the server first, builds
 * a PublishTestSite on it and puts sample pages there. The tests then edit through the record
 * sources and compare three things: the page bytes on the server, the steps and calls the window
 * recorded, and the state the cycle is left in. The two parameterised fixtures repeat their tests
 * on pyftpdlib and vsftpd, while the rules, injected faults and command counts run on pyftpdlib
 * alone.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include "FtpServers.h"
#include "PageCheck.h"
#include "PublishTestSite.h"
#include "SiteSettings.h"

#ifndef BREVILO_SAMPLES
#error "BREVILO_SAMPLES must name the sample site's folder"
#endif

namespace {

// A file that will not open is reported with EXPECT_TRUE, since the fatal ASSERT macros cannot be
// used in a function that returns a value; the test then goes on with an empty array. With
// lineFeeds set, "a\r\nb" comes back as "a\nb", so one sample file serves both kinds of page.
QByteArray Sample(const char* name, bool lineFeeds = false) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  QByteArray bytes = file.readAll();
  if (lineFeeds) bytes.replace("\r\n", "\n");
  return bytes;
}

// Keeps the order of its arguments, so comparing a recorded list with the result checks the
// sequence as well as the contents.
QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list;
}

// The steps of a news page that was downloaded and read to its end. A test that expects trouble
// before the reading puts its own line in front of this list.
const QStringList kNewsRead =
    Lines({"- parsing data-header...", "- parsing data...", "- parsing footer...", "- done..."});

// A path without a slash belongs to "/", and one that ends in a slash, or is empty, gives an empty
// file name. That empty name is how a path naming a folder can be told from one naming a page.
TEST(SplitPagePath, CutsAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file;
  };
  const Case cases[] = {
      {"/index.html", "/", "index.html"},
      {"index.html", "/", "index.html"},
      {"/news/2026/index.html", "/news/2026/", "index.html"},
      {"/news/", "/news/", ""},
      {"", "/", ""},
  };
  for (const Case& c : cases) {
    const PagePath parts = SplitPagePath(c.path);
    EXPECT_EQ(parts.Directory, c.directory) << c.path;
    EXPECT_EQ(parts.File, c.file) << c.path;
  }
  // 300 characters go in and the first 255 are expected back: a longer file name is cut, not
  // refused.
  const std::string longName(300, 'x');
  EXPECT_EQ(SplitPagePath("/" + longName).File, longName.substr(0, 255));
}

// ---- both cycles end to end, on both servers, with CR LF and LF pages

struct EndToEnd {
  TestFtpServer::Kind Kind;
  // True turns the CR LF pairs of the samples into single line feeds before they go to the server.
  bool LineFeeds;
};

class CycleTest : public ::testing::TestWithParam<EndToEnd> {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(GetParam().Kind, &why);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // server and site without checking them for null.
    ASSERT_TRUE(server) << why.toStdString();
    site = std::make_unique<PublishTestSite>(*server);
  }
  QByteArray Page(const char* name) const { return Sample(name, GetParam().LineFeeds); }
  // Hidden files are listed too, so a temporary file with a leading dot would also show up as left
  // behind. Sorting by name gives a fixed order to compare with.
  QStringList LocalFiles() const { return QDir(site->local.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // Declared before site, so it is destroyed after it: the site was built on a reference to this
  // server.
  std::unique_ptr<TestFtpServer> server;
  std::unique_ptr<PublishTestSite> site;
};

TEST_P(CycleTest, NewsConnectEditAndPost) {
  const QByteArray original = Page("index.html");
  // The page has to be on the server before Connect, which downloads it.
  server->PutFile(QStringLiteral("index.html"), original);

  site->news.Connect();
  EXPECT_EQ(site->window.Steps(), kNewsRead);
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer", "UpdateMenus"}));
  ASSERT_TRUE(site->news.newsConnected());
  ASSERT_EQ(site->newsSource.RecordCount(), 3);
  // Records count from zero, so 2 is the last of the three. Connect leaves the cursor there, and
  // the edit below needs no SetRecNo.
  EXPECT_EQ(site->newsSource.RecNo(), 2);  // the top item of the page
  EXPECT_EQ(site->WorkingCopy(), original);

  const std::string text = site->newsSource.GetValue("Text");
  // Without this sentence in the record, both replace calls below would change nothing, and the
  // comparison after the post would pass without having tested an edit.
  ASSERT_NE(text.find("Bring your own oars."), std::string::npos);
  site->newsSource.SetValue("Text", QByteArray::fromStdString(text)
                                        .replace("Bring your own oars.", "Bring your own oars and a friend.")
                                        .toStdString());
  // Calls grows until a test clears it, so it is emptied here to leave just what Post does.
  // Steps() is not cleared, yet the list expected after Post holds none of Connect's steps.
  site->window.Calls.clear();
  site->news.Post();
  EXPECT_EQ(site->window.Steps(), Lines({"- creating datafile...", "- posting datafile..."}));
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer", "ShowWait", "UpdateMenus", "HideWait"}));
  // A post that went through ends the cycle: the records are gone too, and a further edit needs a
  // new Connect.
  EXPECT_FALSE(site->news.newsConnected());
  EXPECT_EQ(site->newsSource.RecordCount(), 0);
  // The whole page is compared, so text outside the edited item, and the line ends of either kind,
  // must come back byte for byte.
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")),
            QByteArray(original).replace("Bring your own oars.", "Bring your own oars and a friend."));
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  // The working copy holds the posted page, and nothing of its writes is left beside it.
  EXPECT_EQ(site->WorkingCopy(), server->FileBytes(QStringLiteral("index.html")));
  EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("datafile.brv")});
  // The check is skipped for an empty password because QString::contains finds an empty string in
  // every line, which would fail the loop below.
  if (!server->Password().isEmpty()) {
    EXPECT_TRUE(site->window.Log.contains(QStringLiteral("> PASS ***")));
    for (const QString& line : site->window.Log) EXPECT_FALSE(line.contains(server->Password()));
  }
}

// The index page linkdata.html names the two link pages. Connect reads the index first and then
// the pages, which is why "- analysing data file..." is expected twice, and Post has to tell which
// of the pages was edited.
TEST_P(CycleTest, LinksConnectEditAndPostOnlyTheChangedPage) {
  const QByteArray clubs = Page("clubs.html"), gear = Page("gear.html");
  server->PutFile(QStringLiteral("linkdata.html"), Page("linkdata.html"));
  server->PutFile(QStringLiteral("clubs.html"), clubs);
  server->PutFile(QStringLiteral("gear.html"), gear);

  site->links.Connect();
  EXPECT_EQ(site->window.Steps(), Lines({"- analysing file", "- downloading needed data files...",
                                         "- analysing data file...", "- analysing data file...", "- quitting FTP"}));
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer", "UpdateMenus"}));
  ASSERT_TRUE(site->links.linksConnected());
  ASSERT_EQ(site->lfSource.RecordCount(), 2);
  EXPECT_EQ(site->lfSource.GetValueAt(0, "Title"), "Other clubs");
  // Connect fills the page list but attaches no page to the link source. An editor has to call
  // SetDBData with a page first and pick a record with SetRecNo after that, as below.
  EXPECT_EQ(site->linkSource.DBData(), nullptr);

  // The editor picks the first page and changes a description.
  site->linkSource.SetDBData(site->Page(0));
  site->linkSource.SetRecNo(0);
  const std::string description = site->linkSource.GetValue("Description");
  ASSERT_NE(description.find("ten minutes up the river"), std::string::npos);
  site->linkSource.SetValue(
      "Description",
      QByteArray::fromStdString(description).replace("up the river", "up the river and back").toStdString());

  site->window.Calls.clear();
  site->links.Post();
  EXPECT_EQ(site->window.Steps(), Lines({"- creating data file", "- connecting FTP", "- uploading data file",
                                         "- quitting FTP", "- upload complete"}));
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer", "UpdateMenus"}));
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")),
            QByteArray(clubs).replace("ten minutes up the river", "ten minutes up the river and back"));
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), gear);
  // Both cycles write to the same local datafile.brv, so after a links post it holds the page that
  // was uploaded, not the index.
  EXPECT_EQ(site->WorkingCopy(), server->FileBytes(QStringLiteral("clubs.html")));
  EXPECT_EQ(LocalFiles(), QStringList{QStringLiteral("datafile.brv")});
  if (server->kind() == TestFtpServer::Pyftpdlib) {
    // One STOR for two listed pages: gear.html had no edit and was not sent. Its unchanged bytes
    // alone would not show that.
    EXPECT_EQ(server->Commands().filter(QStringLiteral("STOR")).size(), 1);
  }
  EXPECT_FALSE(site->links.linksConnected());
  EXPECT_EQ(site->lfSource.RecordCount(), 0);
  // A successful post detaches the link source as well as emptying the page list, and pageOwner
  // has no children left. A pointer taken from Page() before the post must therefore not be used
  // after it.
  EXPECT_EQ(site->linkSource.DBData(), nullptr);
  EXPECT_EQ(site->linkSource.RecNo(), -1);
  EXPECT_TRUE(site->pageOwner.children().isEmpty());
}

// Another editor changes a link page between Connect and Post, to as many bytes, a few seconds
// later: the post merges the change instead of overwriting it, whether Connect took the pages'
// sizes and times from one listing of their folder (pyftpdlib) or page by page (vsftpd, no MLSD).
TEST_P(CycleTest, ALinkPageChangedOnTheServerSinceConnectIsMergedNotOverwritten) {
  const QByteArray clubs = Page("clubs.html");
  server->PutFile(QStringLiteral("linkdata.html"), Page("linkdata.html"));
  server->PutFile(QStringLiteral("clubs.html"), clubs);
  server->PutFile(QStringLiteral("gear.html"), Page("gear.html"));
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected());
  if (server->kind() == TestFtpServer::Pyftpdlib) {
    const QStringList commands = server->Commands();
    // One folder listing supplies the sizes and times of both link pages, so no SIZE or MDTM may
    // be sent for either of them. The patterns are anchored at the start to match the command
    // itself and not a file name.
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^MLSD"))).size(), 1);
    EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^(SIZE|MDTM) (clubs|gear)"))).isEmpty())
        << commands.join(' ').toStdString();
  }
  site->linkSource.SetDBData(site->Page(0));
  site->linkSource.SetRecNo(0);
  site->linkSource.SetValue("Description", QByteArray::fromStdString(site->linkSource.GetValue("Description"))
                                               .replace("ten minutes", "twenty minutes")
                                               .toStdString());

  // Only the case of six letters changes, so the page keeps its length and its size cannot give
  // the change away.
  const QByteArray theirs = QByteArray(clubs).replace("- sea rowing", "- sea ROWING");
  server->PutFile(QStringLiteral("clubs.html"), theirs);
  QFile file(server->LocalPath(QStringLiteral("clubs.html")));
  // ReadWrite opens the file without emptying it, which WriteOnly alone would do. The file must be
  // open for setFileTime to work.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Five seconds ahead puts the new time in a different second from the one seen at Connect, even
  // if the test gets here within the same second.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  // The first Post finds the change, uploads nothing and stays connected with the edit merged into
  // the new page. The second Post sends that merge, which holds both "- sea ROWING" from the
  // server and "twenty minutes" from the editor.
  site->links.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), theirs) << "the changed page was overwritten";
  EXPECT_TRUE(site->window.Logged(QStringLiteral("- the page changed on the server since Connect")))
      << site->window.Log.join('\n').toStdString();
  EXPECT_TRUE(site->links.linksConnected());
  site->links.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")),
            QByteArray(theirs).replace("ten minutes up the river", "twenty minutes up the river"));
}

// Two servers times two kinds of line end give four runs of each CycleTest.
INSTANTIATE_TEST_SUITE_P(Servers, CycleTest,
                         ::testing::Values(EndToEnd{TestFtpServer::Pyftpdlib, false},
                                           EndToEnd{TestFtpServer::Pyftpdlib, true},
                                           EndToEnd{TestFtpServer::Vsftpd, false},
                                           EndToEnd{TestFtpServer::Vsftpd, true}),
                         [](const auto& info) {
                           // The std::string is needed for the + to join text, as two plain
                           // literals cannot be added. The results, such as "pyftpdlib_CRLF", have
                           // to differ from each other and may hold only letters, digits and
                           // underscores.
                           return std::string(info.param.Kind == TestFtpServer::Pyftpdlib ? "pyftpdlib" : "vsftpd") +
                                  (info.param.LineFeeds ? "_LF" : "_CRLF");
                         });

// A server that refuses every rename (vsftpd with RNTO denied, the fault server likewise): both
// cycles still leave each page whole on the server, the new one, and no file of theirs beside it.
class RefusedRenameTest : public ::testing::TestWithParam<TestFtpServer::Kind> {
 protected:
  void SetUp() override {
    QString why;
    // The extra line is a vsftpd setting, so that server refuses RNTO from its start. On pyftpdlib
    // the same refusal is switched on later by RefuseRenames.
    server = TestFtpServer::Start(GetParam(), &why, {QStringLiteral("cmds_denied=RNTO")});
    ASSERT_TRUE(server) << why.toStdString();
    site = std::make_unique<PublishTestSite>(*server);
    for (const char* page : {"index.html", "linkdata.html", "clubs.html", "gear.html"})
      server->PutFile(QLatin1String(page), Sample(page));
  }
  // Has to run before the first post of a test. On vsftpd it does nothing, since the refusal is
  // already in the settings given to Start.
  void RefuseRenames() const {
    if (server->kind() == TestFtpServer::Pyftpdlib) server->SetFault(QStringLiteral("rnto-refuse"));
  }
  std::unique_ptr<TestFtpServer> server;
  std::unique_ptr<PublishTestSite> site;
};

TEST_P(RefusedRenameTest, BothCyclesLeaveEveryPageWhole) {
  RefuseRenames();
  site->news.Connect();
  ASSERT_TRUE(site->news.newsConnected());
  site->newsSource.SetValue("Subline", "<I>- Ben</I>");
  site->news.Post();
  // A refused rename must not fail the post: the cycle still ends as after a normal one. The log
  // is printed if it did not.
  EXPECT_FALSE(site->news.newsConnected()) << site->window.Log.join('\n').toStdString();
  QByteArray posted = Sample("index.html");
  const QByteArray subline = "<!-- SUBLINE --><I>- Anna</I>";
  // Replaces by position, so only the first match on the page changes. A replace by text would
  // also change every other item with the same subline.
  posted.replace(posted.indexOf(subline), subline.size(), "<!-- SUBLINE --><I>- Ben</I>");  // the newest item's
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), posted);

  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected());
  site->ChangeFirstLink("Lakeside Rowing Club");
  site->links.Post();
  EXPECT_FALSE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  EXPECT_TRUE(server->FileBytes(QStringLiteral("clubs.html")).contains("Lakeside Rowing Club"));
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), Sample("gear.html"));
  QStringList names = server->FileNames();
  // The exact list, not just the presence of the pages, shows that no file under a temporary name
  // stayed on the server.
  EXPECT_EQ(names, (QStringList{QStringLiteral("clubs.html"), QStringLiteral("gear.html"), QStringLiteral("index.html"),
                                QStringLiteral("linkdata.html")}));
}

INSTANTIATE_TEST_SUITE_P(Servers, RefusedRenameTest, ::testing::Values(TestFtpServer::Pyftpdlib, TestFtpServer::Vsftpd),
                         [](const auto& info) {
                           return info.param == TestFtpServer::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

// ---- the rules and the faults, on the server that can inject them

// A page's time of change on the server's disk, as another client's upload leaves it.
QDateTime PageTime(const TestFtpServer& server, const char* name) {
  // A new QFileInfo for each call reads the time from the disk; one kept between calls could
  // answer with a cached time.
  return QFileInfo(server.LocalPath(QLatin1String(name))).fileTime(QFileDevice::FileModificationTime);
}
// A failed ASSERT in here ends this helper but not the test that called it.
void SetPageTime(const TestFtpServer& server, const char* name, const QDateTime& time) {
  QFile file(server.LocalPath(QLatin1String(name)));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Uses pyftpdlib alone because the tests set faults and count commands on it. The four pages are
// put there anew for each test, so their times of change are only moments old unless AgePages is
// called.
class PublishRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
    ASSERT_TRUE(server) << why.toStdString();
    site = std::make_unique<PublishTestSite>(*server);
    // The stall cases wait for the client to give up, so a short timeout keeps them quick.
    site->client.Timeout = 2;
    server->PutFile(QStringLiteral("index.html"), Sample("index.html"));
    server->PutFile(QStringLiteral("linkdata.html"), Sample("linkdata.html"));
    server->PutFile(QStringLiteral("clubs.html"), Sample("clubs.html"));
    server->PutFile(QStringLiteral("gear.html"), Sample("gear.html"));
  }
  // Leaves the news connected with one unsent change in the top item, and the call list empty so
  // that a test sees only what its Post does.
  void ConnectNewsAndEdit() {
    site->news.Connect();
    ASSERT_TRUE(site->news.newsConnected());
    site->newsSource.SetValue("Subline", "<I>- Ben</I>");
    site->window.Calls.clear();
  }
  void ConnectLinksAndEdit() {
    site->links.Connect();
    ASSERT_TRUE(site->links.linksConnected());
    site->ChangeFirstLink("Lakeside Rowing Club");
    site->window.Calls.clear();
  }
  // The pages as a site's pages mostly are, last changed long ago: a post checks them by size and time.
  void AgePages() const {
    // One hour is well past the minute that StampToTrust asks for. Call this before Connect, which
    // is when the size and time of a page are noted for the later check.
    for (const char* name : {"index.html", "linkdata.html", "clubs.html", "gear.html"})
      SetPageTime(*server, name, QDateTime::currentDateTime().addSecs(-3600));
  }

  std::unique_ptr<TestFtpServer> server;
  std::unique_ptr<PublishTestSite> site;
};

// The prompt comes before anything else: when it yields no password, the earlier log line is still
// there and BeginTransfer was never called, so there is no locked window to release.
TEST_F(PublishRulesTest, CancelledPasswordPromptDoesNothingAtAll) {
  site->SetSetting("Password", {});
  site->window.Log = QStringList{QStringLiteral("earlier line")};
  site->news.Connect();
  EXPECT_EQ(site->window.Calls, Lines({"AskPassword"}));
  EXPECT_EQ(site->window.Log, QStringList{QStringLiteral("earlier line")});
  EXPECT_FALSE(site->news.newsConnected());

  site->window.Calls.clear();
  site->window.Password = server->Password();
  site->news.Connect();
  EXPECT_EQ(site->window.Calls, Lines({"AskPassword", "BeginTransfer", "EndTransfer", "UpdateMenus"}));
  EXPECT_TRUE(site->news.newsConnected());
  // The password typed at the prompt is written to the settings, where the next command finds it.
  EXPECT_EQ(site->Setting("Password"), server->Password().toStdString());
}

// A page path that names a folder is never read as a page: the command fails and says why.
TEST_F(PublishRulesTest, APagePathThatEndsInAFolderConnectsNothing) {
  // Each of these paths splits into an empty file name. Both cycles have to stop on it, so both
  // settings are changed.
  for (const char* path : {"", "/", "/news/"}) {
    SCOPED_TRACE(path);
    site->window.Log.clear();
    site->SetSetting("Datafile", QLatin1String(path));
    site->SetSetting("LinkDataFile", QLatin1String(path));
    site->news.Connect();
    EXPECT_FALSE(site->news.newsConnected());
    EXPECT_TRUE(site->window.Logged(QStringLiteral("Get failed")));
    EXPECT_TRUE(site->window.Logged(QStringLiteral("names no file"))) << site->window.Log.join('\n').toStdString();
    site->links.Connect();
    EXPECT_FALSE(site->links.linksConnected());
    EXPECT_EQ(site->lfSource.RecordCount(), 0);
  }
  // A folder listing must never be taken for the text of a page, so neither a listing nor a read
  // may reach the server for any of the three paths.
  EXPECT_TRUE(server->Commands().filter(QRegularExpression(QStringLiteral("^(LIST|NLST|MLSD|RETR)"))).isEmpty());
}

// An index entry that names no page of the index's folder is listed but never followed, and one
// bad entry does not fail the connect.
TEST_F(PublishRulesTest, IndexEntriesOutsideTheFolderAreListedButNeverFollowed) {
  // The first five entries are a path through parent folders, an absolute path, a name with a
  // backslash, a full address and a name with a tab ("\t" followed by "here.html"). Only the
  // sixth, clubs.html, is a plain name in the folder.
  server->PutFile(
      QStringLiteral("linkdata.html"),
      "<!-- DATA -->\r\n<A HREF=\"../../outside.html\">Up</A><BR>\r\n<A HREF=\"/abs.html\">Root</A><BR>\r\n"
      "<A HREF=\"a\\b.html\">Back</A><BR>\r\n<A HREF=\"ftp://x.example/y.html\">Other</A><BR>\r\n"
      "<A HREF=\"tab\there.html\">Tab</A><BR>\r\n<A HREF=\"clubs.html\">Other clubs</A><BR>\r\n<!-- /DATA -->\r\n");
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  ASSERT_EQ(site->lfSource.RecordCount(), 6);
  // PageProblem gives the reason a row cannot be used, and an empty string for a usable page. Rows
  // 0 to 4 are the five bad entries and row 5 is clubs.html.
  for (int row = 0; row < 5; ++row) EXPECT_FALSE(site->links.PageProblem(row).isEmpty()) << row;
  EXPECT_TRUE(site->links.PageProblem(5).isEmpty());
  const QStringList reads = server->Commands().filter(QStringLiteral("RETR"));
  EXPECT_EQ(reads, (QStringList{QStringLiteral("RETR linkdata.html"), QStringLiteral("RETR clubs.html")}));
}

// A links post without an edit uploads nothing, also for a page that starts with no links.
TEST_F(PublishRulesTest, ALinksPostWithoutAnEditUploadsNoPage) {
  server->PutFile(QStringLiteral("gear.html"), "<!-- DATA -->\r\n<!-- TITLE -->Coming soon\r\n<!-- /DATA -->\r\n");
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected());
  // With nothing modified the post still counts as done and ends the cycle, although no page was
  // sent.
  site->links.Post();
  EXPECT_FALSE(site->links.linksConnected());
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("STOR")).isEmpty());
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")),
            "<!-- DATA -->\r\n<!-- TITLE -->Coming soon\r\n<!-- /DATA -->\r\n");
}

TEST_F(PublishRulesTest, AQuitWithoutGoodbyeAfterACompleteDownloadStillOpensTheNews) {
  server->SetFault(QStringLiteral("quit-fail"));
  site->news.Connect();
  // The session is closed before the page is read, so the failure is logged ahead of the reading
  // steps. The download was already whole, and the news opens all the same.
  EXPECT_EQ(site->window.Steps(), QStringList{QStringLiteral("Quit failed")} + kNewsRead);
  EXPECT_TRUE(site->news.newsConnected());
  EXPECT_EQ(site->newsSource.RecordCount(), 3);
}

TEST_F(PublishRulesTest, ANewsPageThatCannotBeEditedIsNotOpened) {
  QByteArray page = Sample("index.html");
  // Without the end marker there is no telling where the news data stops, so the page is refused
  // instead of being written back with a guessed end.
  page.replace("<!-- /DATA -->", "");
  server->PutFile(QStringLiteral("index.html"), page);
  site->news.Connect();
  EXPECT_EQ(site->window.Steps().last(),
            QStringLiteral("- the news page cannot be edited: end marker \"<!-- /DATA -->\" is missing"));
  // UpdateMenus is missing because the state did not change. The transfer calls still come as a
  // pair.
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer"}));
  EXPECT_FALSE(site->news.newsConnected());
  EXPECT_EQ(site->newsSource.RecordCount(), 0);
  // Post on a cycle that is not connected must leave the server alone.
  site->news.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), page);
}

// A failed news connect: the window is released, the state stays idle, the working copy as it was.
TEST_F(PublishRulesTest, AFailedNewsConnectChangesNothing) {
  struct Case {
    const char* fault;
    const char* step;
  };
  // The cases run from the login to the middle of the download. Setting a fault replaces the one
  // before it, so each round meets only its own.
  for (const Case& c : {Case{"login", "Connect failed"}, Case{"missing", "Get failed"}, Case{"cut-retr", "Get failed"},
                        Case{"stall", "Get failed"}}) {
    SCOPED_TRACE(c.fault);
    site->window.Calls.clear();
    site->SetWorkingCopy("previous working copy");
    server->SetFault(QLatin1String(c.fault));
    site->news.Connect();
    EXPECT_EQ(site->window.Steps(), QStringList{QLatin1String(c.step)});
    EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer"}));
    EXPECT_FALSE(site->news.newsConnected());
    EXPECT_EQ(site->newsSource.RecordCount(), 0);
    // With cut-retr and stall the download breaks off under way, so the old working copy may be
    // replaced only once a page has arrived whole.
    EXPECT_EQ(site->WorkingCopy(), "previous working copy");
  }
}

// A failed post keeps the edit and the page on the server; the next post goes through.
TEST_F(PublishRulesTest, AFailedNewsPostKeepsTheEditAndThePage) {
  struct Case {
    const char* fault;
    const char* step;
  };
  AgePages();  // a stall then hits the upload, not a download for the check
  ConnectNewsAndEdit();
  const QByteArray page = Sample("index.html");
  // All four rounds post the same edit without a new Connect between them. With cut-stor the
  // upload breaks off part way, and the page must still keep its old bytes, so a partial upload
  // may not land on the page itself.
  for (const Case& c : {Case{"login", "- Connect failed"}, Case{"stor-refuse", "- Put failed"},
                        Case{"cut-stor", "- Put failed"}, Case{"stall", "- Put failed"}}) {
    SCOPED_TRACE(c.fault);
    site->window.Calls.clear();
    server->SetFault(QLatin1String(c.fault));
    site->news.Post();
    EXPECT_EQ(site->window.Steps(), Lines({"- creating datafile...", "- posting datafile...", c.step}));
    // A failed upload calls HideWait before EndTransfer and never ShowWait; a post that goes
    // through calls ShowWait after EndTransfer.
    EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "HideWait", "EndTransfer"}));
    EXPECT_TRUE(site->news.newsConnected());
    EXPECT_EQ(site->newsSource.GetValue("Subline"), "<I>- Ben</I>");
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), page);
  }
  // An empty name switches the faults off. The edit that survived four failures then goes up as it
  // is.
  server->SetFault({});
  site->news.Post();
  EXPECT_FALSE(site->news.newsConnected());
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("<!-- SUBLINE --><I>- Ben</I>"));
  // Also shows that the broken uploads above left no partial file beside the page.
  EXPECT_EQ(server->FileNames().filter(QStringLiteral("index")), QStringList{QStringLiteral("index.html")});
}

TEST_F(PublishRulesTest, PostWritesAndUploadsTheLocalFileSetting) {
  ConnectNewsAndEdit();
  const QString output = site->local.filePath(QStringLiteral("generated.html"));
  // Changed after Connect, so Post has to read the setting when it runs and not keep the value
  // from the start of the cycle.
  site->SetSetting("LocalFile", output);
  site->news.Post();
  QFile generated(output);
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), generated.readAll());
  EXPECT_EQ(site->WorkingCopy(), Sample("index.html"));  // the download, untouched by the post
}

TEST_F(PublishRulesTest, AnOutputFileThatCannotBeWrittenEndsThePostWithItsReason) {
  ConnectNewsAndEdit();
  site->SetSetting("LocalFile", site->local.filePath(QStringLiteral("no-such-folder/out.html")));
  site->news.Post();
  const QStringList steps = site->window.Steps();
  ASSERT_EQ(steps.size(), 2);
  // Only the start, the file name and the fixed words are compared, because the reason after the
  // colon comes from the system and can differ.
  EXPECT_TRUE(steps[1].startsWith(QStringLiteral("- \"")) &&
              steps[1].contains(QStringLiteral("out.html\" could not be written: ")))
      << steps[1].toStdString();
  // No HideWait here, unlike after a failed upload: the post ends before it reaches the server.
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer"}));
  EXPECT_TRUE(site->news.newsConnected());
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), Sample("index.html"));
}

TEST_F(PublishRulesTest, AWorkingCopyThatCannotBeWrittenEndsTheConnectWithItsReason) {
  const QString unwritable = site->local.filePath(QStringLiteral("no-such-folder/datafile.brv"));
  // A second cycle shares the site's window, client and sources but gets its own working copy
  // path, in a folder that does not exist.
  NewsCycle news(site->window, site->client, site->configSource, site->indexSource, site->newsSource, unwritable);
  news.Connect();
  EXPECT_EQ(site->window.Steps(), QStringList{QStringLiteral("Get failed")});
  EXPECT_TRUE(site->window.Logged(QStringLiteral("no-such-folder/datafile.brv\" could not be written: ")));
  // The early end must still release the window that BeginTransfer locked.
  EXPECT_FALSE(site->window.Locked);
  EXPECT_FALSE(news.newsConnected());
}

TEST_F(PublishRulesTest, AnIndexWithoutPagesConnectsAndPostsNothing) {
  server->PutFile(QStringLiteral("linkdata.html"), "<!-- DATA -->\r\n<!-- /DATA -->\r\n");
  site->links.Connect();
  EXPECT_EQ(site->window.Steps(), Lines({"- analysing file", "- downloading needed data files...", "- quitting FTP"}));
  EXPECT_TRUE(site->links.linksConnected());
  site->window.Calls.clear();
  site->links.Post();
  // With no pages in the list, Post returns before BeginTransfer and the cycle stays connected, so
  // Disconnect is the way out. That differs from a list of unchanged pages, where the post runs
  // and ends the cycle.
  EXPECT_TRUE(site->window.Calls.isEmpty());
  EXPECT_TRUE(site->links.linksConnected());
  site->links.Disconnect();
  EXPECT_FALSE(site->links.linksConnected());
  EXPECT_EQ(site->window.Calls, Lines({"UpdateMenus"}));
}

TEST_F(PublishRulesTest, APostWithoutChangesUploadsNothing) {
  site->links.Connect();
  site->window.Calls.clear();
  site->links.Post();
  // No connecting step appears: with no page to send, the post is complete without a login.
  EXPECT_EQ(site->window.Steps(), Lines({"- upload complete"}));
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer", "UpdateMenus"}));
  EXPECT_FALSE(site->links.linksConnected());
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("STOR")).isEmpty());
}

TEST_F(PublishRulesTest, APageWhoseLinksWereAllDeletedIsUploaded) {
  site->links.Connect();
  site->linkSource.SetDBData(site->Page(1));
  // Deleting row 0 moves the next record up, so the loop ends when the page has no links left.
  while (site->linkSource.RecordCount() > 0) {
    site->linkSource.SetRecNo(0);
    site->linkSource.Delete();
  }
  site->links.Post();
  const QByteArray gear = server->FileBytes(QStringLiteral("gear.html"));
  // A page goes up because it was modified, not because it has records. The markers and the rest
  // of the page stay, and only the links are gone.
  EXPECT_NE(gear, Sample("gear.html"));
  EXPECT_FALSE(gear.contains("HREF=\"http"));
  EXPECT_TRUE(gear.contains("<!-- DATA -->") && gear.contains("<!-- /DATA -->") && gear.contains("</HTML>"));
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), Sample("clubs.html"));
}

TEST_F(PublishRulesTest, ALinkPageThatCannotBeEditedIsListedButNeverUploaded) {
  QByteArray gear = Sample("gear.html");
  gear.replace("<!-- /DATA -->", "");
  server->PutFile(QStringLiteral("gear.html"), gear);
  site->links.Connect();
  EXPECT_TRUE(site->links.linksConnected());
  EXPECT_TRUE(site->window.Steps().contains(
      QStringLiteral("- \"gear.html\" cannot be edited: end marker \"<!-- /DATA -->\" is missing")));
  // One page that cannot be edited does not spoil its neighbour: row 0 is usable while row 1
  // carries the reason.
  EXPECT_TRUE(site->links.PageProblem(0).isEmpty());
  EXPECT_FALSE(site->links.PageProblem(1).isEmpty());
  // Sets the flag by force, so that only the page's problem, and not a missing edit, can keep it
  // from being uploaded.
  site->Page(1)->SetModified(true);
  site->links.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), gear);
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("STOR")).isEmpty());
}

TEST_F(PublishRulesTest, ALinkPageThatFailsToDownloadLeavesThePageListPartlyRead) {
  QByteArray index = Sample("linkdata.html");
  // The index now names a page the server does not have, so its download fails after clubs.html
  // was read.
  index.replace("gear.html", "lost.html");
  server->PutFile(QStringLiteral("linkdata.html"), index);
  site->links.Connect();
  EXPECT_EQ(site->window.Steps(), Lines({"- analysing file", "- downloading needed data files...",
                                         "- analysing data file...", "- Get failed"}));
  EXPECT_EQ(site->window.Calls, Lines({"BeginTransfer", "EndTransfer"}));
  EXPECT_FALSE(site->links.linksConnected());
  // Both rows come from the index before any page is read. That leaves the second page in the list
  // with no records.
  ASSERT_EQ(site->lfSource.RecordCount(), 2);
  EXPECT_GT(site->Page(0)->RecordCount(), 0);
  EXPECT_EQ(site->Page(1)->RecordCount(), 0);

  site->links.Connect();  // the next connect starts afresh
  // This connect fails in the same place, but the count stays at 2 and does not grow to 4, so the
  // rows and page objects of the first try were removed.
  EXPECT_EQ(site->lfSource.RecordCount(), 2);
  EXPECT_EQ(site->pageOwner.children().size(), 2);
}

TEST_F(PublishRulesTest, AFailedLinksConnectSaysWhere) {
  for (const auto& [fault, step] : {std::pair{"login", "- Connect failed"}, std::pair{"missing", "- Get failed"}}) {
    SCOPED_TRACE(fault);
    server->SetFault(QLatin1String(fault));
    site->links.Connect();
    EXPECT_EQ(site->window.Steps(), QStringList{QLatin1String(step)});
    EXPECT_FALSE(site->links.linksConnected());
    EXPECT_FALSE(site->window.Locked);
  }
}

TEST_F(PublishRulesTest, AFailedLinksPostKeepsEveryChangeForTheNextPost) {
  ConnectLinksAndEdit();
  const QByteArray clubs = Sample("clubs.html");
  for (const auto& [fault, step] : {std::pair{"login", "- Connect failed"}, std::pair{"stor-refuse", "- Put failed"},
                                    std::pair{"cut-stor", "- Put failed"}}) {
    SCOPED_TRACE(fault);
    server->SetFault(QLatin1String(fault));
    site->links.Post();
    // Only the last step is compared, as the number of steps before it depends on how far the post
    // got.
    EXPECT_EQ(site->window.Steps().last(), QLatin1String(step));
    EXPECT_TRUE(site->links.linksConnected());
    // The modified flag may be cleared only after the upload succeeded; cleared earlier, the next
    // post would find nothing to send.
    EXPECT_TRUE(site->Page(0)->GetModified());
    EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), clubs);
    EXPECT_FALSE(site->window.Locked);
  }
  server->SetFault({});
  site->links.Post();
  EXPECT_TRUE(server->FileBytes(QStringLiteral("clubs.html")).contains(">Lakeside Rowing Club</A>"));
  EXPECT_EQ(server->FileNames().filter(QStringLiteral("clubs")), QStringList{QStringLiteral("clubs.html")});
}

// ---- the check before a post: by size and time only where they tell every change

TEST(StampToTrust, KeepsOnlyATimeWhoseSecondEndedWellBeforeTheDownload) {
  // A time is kept if the reported size equals the bytes downloaded, the text has the expected
  // form and its second ended about a minute or more before the download began. 11:58:58 ends at
  // 11:58:59, 61 seconds before noon, and is kept; 11:59:00 ends at 11:59:01, 59 seconds before,
  // and is dropped. The start is in UTC because MDTM reports UTC.
  const QDateTime started = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), QTimeZone::utc());
  struct Case {
    qint64 size;  // as the server reported it; the download brought 100 bytes
    const char* modified;
    bool trusted;
  };
  const Case cases[] = {
      {100, "20260301105900", true},      // an hour old
      {100, "20260301115858", true},      // its second ended a minute and a second before
      {100, "20260301115900", false},     // ended 59 seconds before: the server's clock may run behind
      {100, "20260301120000", false},     // the second of the download itself
      {100, "20260301120500", false},     // the server's clock runs ahead
      {100, "20260301105900.123", true},  // with a fraction of a second
      {99, "20260301105900", false},      // the page changed during the download
      {100, "", false},                   // a server without MDTM
      {100, "Mar  1 10:59", false},       // a time in another form
  };
  for (const Case& c : cases) {
    // A kept time comes back exactly as the server sent it, fraction included. An empty result
    // means the time cannot prove the page unchanged, and a post then has to compare the bytes.
    const QByteArray kept = StampToTrust({c.size, c.modified}, 100, started);
    EXPECT_EQ(kept, c.trusted ? QByteArray(c.modified) : QByteArray()) << c.modified;
  }
}

class ServerCheckTest : public PublishRulesTest {
 protected:
  // Counts every RETR since the server started, so a test takes the number before a post and
  // compares it afterwards.
  int Reads() const {
    return static_cast<int>(server->Commands().filter(QRegularExpression(QStringLiteral("^RETR "))).size());
  }
  int Stores() const {
    return static_cast<int>(server->Commands().filter(QRegularExpression(QStringLiteral("^STOR "))).size());
  }
};

// Another client's change to as many bytes, in the very second of the time seen at Connect (a
// reordered pair of letters): size and time are as they were, and only the bytes tell.
TEST_F(ServerCheckTest, ASameSizeChangeWithinTheSecondSeenAtConnectIsMergedNotOverwritten) {
  const QByteArray page = Sample("index.html");
  // The pages are not aged, so their times lie within the last minute and cannot be relied on.
  // That is what makes the post compare the bytes.
  ConnectNewsAndEdit();
  const QDateTime seen = PageTime(*server, "index.html");
  const QByteArray theirs = QByteArray(page).replace("9:00 sharp", "9:30 sharp");
  // With a different length the size would reveal the change, and the test would no longer reach
  // the byte comparison.
  ASSERT_EQ(theirs.size(), page.size());
  server->PutFile(QStringLiteral("index.html"), theirs);
  // Has to follow PutFile, since writing the file gives it a new time. Now size and time both
  // match what Connect saw.
  SetPageTime(*server, "index.html", seen);
  site->news.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), theirs) << "the changed page was overwritten";
  EXPECT_TRUE(site->window.Logged(QStringLiteral("- the page changed on the server since Connect")))
      << site->window.Log.join('\n').toStdString();
  ASSERT_TRUE(site->news.newsConnected());
  // After the merge the page on the server is the one the cycle knows, so this second Post finds
  // no further change and uploads.
  site->news.Post();
  EXPECT_FALSE(site->news.newsConnected());
  const QByteArray subline = "<!-- SUBLINE --><I>- Anna</I>";
  QByteArray merged = theirs;
  merged.replace(merged.indexOf(subline), subline.size(), "<!-- SUBLINE --><I>- Ben</I>");
  // The merged page has "9:30 sharp" from the other client and the new subline from this one.
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), merged);

  const QByteArray clubs = Sample("clubs.html");
  // The same check for the links cycle, which keeps its own record of sizes and times per page.
  ConnectLinksAndEdit();
  const QDateTime clubsSeen = PageTime(*server, "clubs.html");
  const QByteArray theirClubs = QByteArray(clubs).replace("- sea rowing", "- sea ROWING");
  server->PutFile(QStringLiteral("clubs.html"), theirClubs);
  SetPageTime(*server, "clubs.html", clubsSeen);
  site->links.Post();
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), theirClubs) << "the changed link page was overwritten";
  EXPECT_TRUE(site->links.linksConnected());
}

// The usual case, a page last changed long ago: its size and time are asked for, and it is not
// downloaded again before it goes up.
TEST_F(ServerCheckTest, AnOldPageIsCheckedBySizeAndTimeAlone) {
  // Before Connect, so that the hour-old times are the ones it notes and can keep.
  AgePages();
  ConnectNewsAndEdit();
  // Taken after Connect, whose own download must not count.
  int reads = Reads();
  site->news.Post();
  EXPECT_FALSE(site->news.newsConnected()) << site->window.Log.join('\n').toStdString();
  EXPECT_EQ(Reads(), reads) << "the unchanged news page was downloaded again";
  EXPECT_EQ(Stores(), 1);

  ConnectLinksAndEdit();
  reads = Reads();
  site->links.Post();
  EXPECT_FALSE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  EXPECT_EQ(Reads(), reads) << "the unchanged link page was downloaded again";
  // The count runs on from the news post: one upload there and one for clubs.html make two.
  EXPECT_EQ(Stores(), 2);
}

}  // namespace
