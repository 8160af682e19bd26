#include <memory>

#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTimeZone>

#include "FtpClient.h"
#include "FtpServers.h"
#include "TrustStore.h"
#include "QtPrinters.h"

namespace {

QByteArray EveryByte() {
  QByteArray bytes = "<HTML>\r\nCR LF line\r\nLF line\nlone CR\r";
  for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));
  return bytes;
}

class FtpClientTest : public ::testing::TestWithParam<TestFtpServer::Kind> {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(GetParam(), &why);
    ASSERT_TRUE(server) << why.toStdString();
    client.HostName = server->Host().toStdString();
    client.UserName = server->User().toStdString();
    client.PassWord = server->Password().toStdString();
    client.Timeout = 10;
    client.LocalFileName = local.filePath(QStringLiteral("datafile.brv"));
    client.OnDisplay = [this](QObject*, const QString& line) { log << line; };
  }

  void UseFile(const QString& name) { client.HostFileName = server->PagePath(name).toStdString(); }
  QByteArray LocalBytes() const {
    QFile file(client.LocalFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void SetLocalBytes(const QByteArray& bytes) const {
    QFile file(client.LocalFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  bool Logged(const QString& part) const {
    for (const QString& line : log)
      if (line.contains(part)) return true;
    return false;
  }
  bool IsPyftpdlib() const { return GetParam() == TestFtpServer::Pyftpdlib; }

  std::unique_ptr<TestFtpServer> server;
  QTemporaryDir local;
  FtpClient client;
  QStringList log;
};

TEST_P(FtpClientTest, TransfersKeepEveryByteOverOneLoggedInConnection) {
  server->PutFile(QStringLiteral("index.html"), EveryByte());
  ASSERT_TRUE(client.Connect());
  UseFile(QStringLiteral("index.html"));
  // A working copy the user kept private stays so when a download replaces it.
  SetLocalBytes("previous working copy\r\n");
  ASSERT_TRUE(QFile::setPermissions(client.LocalFileName, QFile::ReadOwner | QFile::WriteOwner));
  const QFile::Permissions before = QFile::permissions(client.LocalFileName);
  QByteArray kept;
  ASSERT_TRUE(client.Get(&kept));
  EXPECT_EQ(LocalBytes(), EveryByte());
  EXPECT_EQ(kept, EveryByte());
  EXPECT_EQ(QFile::permissions(client.LocalFileName), before);

  const QByteArray changed = EveryByte() + "\r\n<!-- new -->\r\n";
  SetLocalBytes(changed);
  ASSERT_TRUE(client.Put());  // over the existing page
  UseFile(QStringLiteral("new.html"));
  ASSERT_TRUE(client.Put());  // a page that did not exist
  EXPECT_TRUE(client.Quit());

  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), changed);
  EXPECT_EQ(server->FileBytes(QStringLiteral("new.html")), changed);
  EXPECT_EQ(server->FileNames(), QStringList({QStringLiteral("index.html"), QStringLiteral("new.html")}));
  EXPECT_EQ(log.filter(QStringLiteral("> USER ")).size(), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("> TYPE I")));
  EXPECT_FALSE(Logged(QStringLiteral("> CWD")));
  EXPECT_TRUE(Logged(QStringLiteral("> QUIT")));
  EXPECT_TRUE(Logged(QStringLiteral("< 221")));
  if (IsPyftpdlib()) {
    EXPECT_TRUE(log.contains(QStringLiteral("> PASS ***")));
    for (const QString& line : log) EXPECT_FALSE(line.contains(server->Password())) << line.toStdString();
    EXPECT_EQ(server->Commands().filter(QStringLiteral("USER")).size(), 1);
    EXPECT_EQ(server->Commands().filter(QStringLiteral("TYPE ")).size(), 1) << "binary mode is set once per connection";
  }
}

// What the drafts compare at the next post: the size and time a stamped download saw, the same
// as the server reports on asking; a page the server lacks gives neither.
TEST_P(FtpClientTest, AStampedDownloadGivesTheSizeAndTimeTheServerReports) {
  const QDateTime changed(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
  for (const QByteArray& page : {EveryByte(), QByteArray()}) {
    SCOPED_TRACE(page.size());
    server->PutFile(QStringLiteral("index.html"), page);
    QFile file(server->LocalPath(QStringLiteral("index.html")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    UseFile(QStringLiteral("index.html"));
    ASSERT_TRUE(client.Connect());
    FtpClient::FileStamp stamp;
    QByteArray kept;
    ASSERT_TRUE(client.Get(&kept, &stamp));
    EXPECT_EQ(kept, page);
    EXPECT_EQ(stamp.Size, page.size());
    EXPECT_EQ(stamp.Modified, "20260304050607");
    qint64 size = -1;
    QByteArray modified;
    ASSERT_TRUE(client.Stamp(size, modified));
    EXPECT_EQ(size, stamp.Size);
    EXPECT_EQ(modified, stamp.Modified);
    EXPECT_TRUE(client.Quit());
  }
  UseFile(QStringLiteral("missing.html"));
  FtpClient::FileStamp stamp{7, "earlier"};
  EXPECT_FALSE(client.Get(nullptr, &stamp));
  EXPECT_EQ(stamp.Size, -1);
  EXPECT_TRUE(stamp.Modified.isEmpty());
}

TEST_P(FtpClientTest, ActiveModeOpensTheDataConnectionFromTheServer) {
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  client.ActiveMode = true;
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.Get());
  EXPECT_TRUE(client.Quit());
  EXPECT_EQ(LocalBytes(), "page\r\n");
  EXPECT_TRUE(Logged(QStringLiteral("> EPRT")) || Logged(QStringLiteral("> PORT")));
  EXPECT_FALSE(Logged(QStringLiteral("> EPSV")));
  EXPECT_FALSE(Logged(QStringLiteral("failed"))) << "a successful transfer logs no error-looking line";
}

// The links connect lists the pages' folder once and asks for no page's size or time again: each
// download must bring the listed size, or the size the server reports after it, when the page
// changed since the listing. A server without MLSD lists nothing and its pages are asked one by one.
TEST_P(FtpClientTest, AListedDownloadTakesTheListingsSizeAndTimeAndChecksTheBytesAgainstThem) {
  const QDateTime changed(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
  const QStringList names{QStringLiteral("index.html"), QStringLiteral("empty.html"), QStringLiteral("grown.html")};
  for (const QString& name : names) {
    server->PutFile(name, name == QLatin1String("empty.html") ? QByteArray() : EveryByte());
    QFile file(server->LocalPath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
  }
  client.HostDirName = server->PagePath({}).toStdString();
  ASSERT_TRUE(client.Connect());
  FtpClient::FolderStamps listed;
  ASSERT_TRUE(client.ListFolder(listed)) << client.LastFailure().toStdString();
  if (!IsPyftpdlib()) {
    EXPECT_TRUE(listed.empty()) << "vsftpd offers no MLSD";
  } else {
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed["index.html"].Size, EveryByte().size());
    EXPECT_EQ(listed["index.html"].Modified, "20260304050607");
    EXPECT_EQ(listed["empty.html"].Size, 0);
  }
  const QByteArray grown = EveryByte() + "<!-- another editor's line -->\r\n";
  server->PutFile(QStringLiteral("grown.html"), grown);  // after the listing, before its download
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    client.HostFileName = name.toStdString();
    const auto listing = listed.find(name.toStdString());
    FtpClient::FileStamp stamp;
    QByteArray kept;
    ASSERT_TRUE(client.Get(&kept, &stamp, listing == listed.end() ? nullptr : &listing->second))
        << client.LastFailure().toStdString();
    EXPECT_EQ(kept, server->FileBytes(name));
    EXPECT_EQ(LocalBytes(), kept);
    EXPECT_EQ(stamp.Size, kept.size());
    // The page that changed since the listing has a time the listing does not know; asked page by
    // page, it has its new time.
    if (name == QLatin1String("grown.html"))
      EXPECT_EQ(stamp.Modified.isEmpty(), IsPyftpdlib()) << stamp.Modified.toStdString();
    else
      EXPECT_EQ(stamp.Modified, "20260304050607");
  }
  if (IsPyftpdlib()) {
    const QStringList commands = server->Commands();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^MLSD"))).size(), 1);
    EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^(SIZE|MDTM) (index|empty)"))).isEmpty())
        << commands.join(' ').toStdString();
    // A download cut short fails, and leaves the working copy as it was.
    client.HostFileName = "index.html";
    SetLocalBytes("previous working copy");
    server->SetFault(QStringLiteral("cut-retr"));
    QByteArray kept = "stale";
    EXPECT_FALSE(client.Get(&kept, nullptr, &listed["index.html"]));
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(LocalBytes(), "previous working copy");
    EXPECT_FALSE(client.LastFailure().isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientTest, ::testing::Values(TestFtpServer::Pyftpdlib, TestFtpServer::Vsftpd),
                         [](const auto& info) {
                           return info.param == TestFtpServer::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

class FtpClientFaultTest : public FtpClientTest {};

TEST_P(FtpClientFaultTest, AHostWithoutPortUsesThePortSetting) {
  client.HostName = "127.0.0.1";
  client.Port = server->Port();
  EXPECT_TRUE(client.Connect());
}

// Each failure leaves the local file and the server page as they were and says why.
TEST_P(FtpClientFaultTest, AFailedOperationKeepsBothCopiesWhole) {
  struct Case {
    const char* fault;
    enum { Login, Download, Upload } operation;
    const char* reason;
  };
  const Case cases[] = {
      {"login", Case::Login, "could not connect and log in"},
      {"missing", Case::Download, "download of \"index.html\" failed"},
      {"cut-retr", Case::Download, "download of \"index.html\" failed"},
      {"stall", Case::Download, "download of \"index.html\" failed"},
      {"stor-refuse", Case::Upload, "upload of \"index.html\" failed"},
      {"cut-stor", Case::Upload, "upload of \"index.html\" failed"},
      {"stall", Case::Upload, "upload of \"index.html\" failed"},
  };
  const QByteArray page = QByteArray("<HTML>\r\n").repeated(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    log.clear();
    server->SetFault({});
    server->PutFile(QStringLiteral("index.html"), page);
    SetLocalBytes("previous working copy\r\n");
    client.Timeout = 2;
    UseFile(QStringLiteral("index.html"));
    server->SetFault(QString::fromLatin1(c.fault));
    bool ok = client.Connect();
    QByteArray kept = "from an earlier download";
    if (c.operation == Case::Login) {
      EXPECT_FALSE(ok);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_FALSE(c.operation == Case::Download ? client.Get(&kept) : client.Put());
    }
    if (c.operation == Case::Download) {
      EXPECT_TRUE(kept.isEmpty()) << "a part of the page was handed on";
    }
    client.Abort();
    server->SetFault({});
    EXPECT_TRUE(Logged(QString::fromLatin1(c.reason))) << log.join('\n').toStdString();
    EXPECT_EQ(LocalBytes(), "previous working copy\r\n");
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), page);
    EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  }
}

TEST_P(FtpClientFaultTest, ARefusedUploadLeavesNoTemporaryFile) {
  server->PutFile(QStringLiteral("index.html"), "old\r\n");
  SetLocalBytes("new\r\n");
  server->SetFault(QStringLiteral("stor-refuse"));
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect());
  EXPECT_FALSE(client.Put());
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
}

// A server that will not rename onto an existing name gets the old page moved aside, never deleted
// before the new one is in place.
TEST_P(FtpClientFaultTest, AServerThatWillNotRenameOntoAPageGetsItMovedAsideFirst) {
  server->PutFile(QStringLiteral("index.html"), "old\r\n");
  SetLocalBytes("new\r\n");
  server->SetFault(QStringLiteral("rename-refuse"));
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect());
  EXPECT_TRUE(client.Put()) << log.join('\n').toStdString();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "new\r\n");
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  EXPECT_TRUE(Logged(QStringLiteral("moving \"index.html\" aside first")));
  const QStringList commands = server->Commands();
  const qsizetype aside = commands.indexOf(QRegularExpression(QStringLiteral("^RNTO index\\.html\\.brevilo-old-.*")));
  const qsizetype deleted = commands.indexOf(QRegularExpression(QStringLiteral("^DELE index\\.html\\.brevilo-old-.*")));
  EXPECT_TRUE(aside >= 0 && deleted > aside) << commands.join('\n').toStdString();
  EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^DELE index\\.html$"))).isEmpty());
}

// Whatever the server refuses, one whole page is on it afterwards: the old one or the new one,
// and no file of the program's is left beside it.
TEST_P(FtpClientFaultTest, EveryReplaceLeavesOneWholePageAndNoLeftovers) {
  struct Case {
    const char* fault;
    bool posted;
    const char* logged;
  };
  const Case cases[] = {
      {"rnto-refuse", true, "- the server renames no files: the page was written in place"},
      {"rnfr-refuse", true, "- the server renames no files: the page was written in place"},
      {"temp-refuse", true, "- the folder allows no temporary file: the page was written in place"},
      {"stor-short", false, "\"index.html.brevilo-upload-"},
      {"temp-refuse,cut-page", false, "the old page \"index.html\" was written back"},
  };
  const QByteArray old = QByteArray("<P>old page</P>\r\n").repeated(500);
  const QByteArray fresh = QByteArray("<P>new page</P>\r\n").repeated(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    log.clear();
    server->SetFault({});
    server->PutFile(QStringLiteral("index.html"), old);
    SetLocalBytes(fresh);
    UseFile(QStringLiteral("index.html"));
    ASSERT_TRUE(client.Connect());
    server->SetFault(QString::fromLatin1(c.fault));
    EXPECT_EQ(client.Put(), c.posted) << log.join('\n').toStdString();
    client.Abort();
    server->SetFault({});
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), c.posted ? fresh : old);
    EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
    EXPECT_TRUE(Logged(QString::fromLatin1(c.logged))) << log.join('\n').toStdString();
    EXPECT_TRUE(server->Commands().filter(QRegularExpression(QStringLiteral("^DELE index\\.html$"))).isEmpty());
  }
}

// Each attempt stores under a name of its own, so that a retry never meets an earlier attempt's file.
TEST_P(FtpClientFaultTest, EachUploadAttemptUsesATemporaryNameOfItsOwn) {
  server->PutFile(QStringLiteral("index.html"), "old\r\n");
  SetLocalBytes("new\r\n");
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect());
  EXPECT_TRUE(client.Put());
  EXPECT_TRUE(client.Put());
  const QStringList stores = server->Commands().filter(QStringLiteral("STOR "));
  ASSERT_EQ(stores.size(), 2);
  EXPECT_NE(stores[0], stores[1]);
  EXPECT_TRUE(stores[0].startsWith(QStringLiteral("STOR index.html.brevilo-upload-")));
}

// A server that stops answering, on the control or the data connection, is given up once nothing
// has moved for the time-out, not several seconds later, and the log says after how long.
TEST_P(FtpClientFaultTest, AStalledServerIsGivenUpAtTheTimeOut) {
  struct Case {
    const char* fault;
    enum { Download, Upload, Command } operation;
  };
  const Case cases[] = {{"stall", Case::Download},
                        {"stall", Case::Upload},
                        {"stall-reply", Case::Command},
                        {"stall-data", Case::Download},
                        {"stall-data", Case::Upload}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    log.clear();
    server->SetFault({});
    server->PutFile(QStringLiteral("index.html"), "page\r\n");
    // More than the connection's buffers hold, so that an upload that is no longer read stops.
    SetLocalBytes(QByteArray(32 << 20, 'x'));
    UseFile(QStringLiteral("index.html"));
    client.Timeout = 2;
    ASSERT_TRUE(client.Connect());
    server->SetFault(QString::fromLatin1(c.fault));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.operation == Case::Download ? client.Get() : client.Put());
    const qint64 took = clock.elapsed();
    RecordProperty(std::string("given_up_ms_") + c.fault + (c.operation == Case::Download ? "_get" : "_put"),
                   std::to_string(took));
    client.Abort();
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 3000) << "given up " << took << " ms after the last progress";
    EXPECT_TRUE(Logged(QStringLiteral("nothing moved for 2 seconds"))) << log.join('\n').toStdString();
  }
}

// A page can be checked without a file being written: its size, or the server's reason.
TEST_P(FtpClientFaultTest, ReadableGivesTheSizeOrTheServersReason) {
  server->PutFile(QStringLiteral("index.html"), "twelve bytes");
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect());
  qint64 size = 0;
  EXPECT_TRUE(client.Readable(size));
  EXPECT_EQ(size, 12);
  UseFile(QStringLiteral("missing.html"));
  EXPECT_FALSE(client.Readable(size));
  EXPECT_TRUE(client.LastFailure().startsWith(QStringLiteral("550"))) << client.LastFailure().toStdString();
  EXPECT_FALSE(QFile::exists(client.LocalFileName));
}

// A server that sends a byte now and then moves less than a kilobyte in the time-out: it is
// given up as stalled, not waited for until the page has trickled in.
TEST_P(FtpClientFaultTest, ATricklingServerIsGivenUpAtTheTimeOut) {
  server->PutFile(QStringLiteral("index.html"), QByteArray(3000, 'x'));
  UseFile(QStringLiteral("index.html"));
  SetLocalBytes("previous working copy\r\n");
  client.Timeout = 2;
  ASSERT_TRUE(client.Connect());
  server->SetFault(QStringLiteral("trickle"));
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(client.Get());
  EXPECT_LT(clock.elapsed(), 5000);
  client.Abort();
  EXPECT_TRUE(Logged(QStringLiteral("nothing moved for 2 seconds"))) << log.join('\n').toStdString();
  EXPECT_EQ(LocalBytes(), "previous working copy\r\n");
}

// A page larger than the limit is refused before it arrives when the server gives its size, and
// while it arrives when it does not; the working copy stays as it was.
TEST_P(FtpClientFaultTest, APageLargerThanTheLimitIsRefused) {
  server->PutFile(QStringLiteral("index.html"), QByteArray(300000, 'x'));
  UseFile(QStringLiteral("index.html"));
  client.MaxPageSize = 100000;
  for (const char* fault : {"", "size-refuse"}) {
    SCOPED_TRACE(fault);
    log.clear();
    SetLocalBytes("previous working copy\r\n");
    server->SetFault(QLatin1String(fault));
    ASSERT_TRUE(client.Connect());
    EXPECT_FALSE(client.Get());
    client.Abort();
    EXPECT_TRUE(Logged(QStringLiteral("a page may have"))) << log.join('\n').toStdString();
    EXPECT_EQ(LocalBytes(), "previous working copy\r\n");
  }
}

// A large page arrives in many parts and goes to memory and to the working copy at once; without a
// size from the server, the memory grows while the file is written. Both copies hold every byte.
TEST_P(FtpClientFaultTest, ALargeDownloadKeptInMemoryIsWholeInBothCopies) {
  QByteArray page;
  for (int i = 0; page.size() < 6'000'000; ++i) page += "<P>item " + QByteArray::number(i) + "</P>\r\n" + EveryByte();
  server->PutFile(QStringLiteral("index.html"), page);
  UseFile(QStringLiteral("index.html"));
  for (const char* fault : {"", "size-refuse"}) {
    SCOPED_TRACE(fault);
    SetLocalBytes("previous working copy\r\n");
    server->SetFault(QLatin1String(fault));
    ASSERT_TRUE(client.Connect());
    QByteArray kept;
    ASSERT_TRUE(client.Get(&kept)) << log.join('\n').toStdString();
    EXPECT_TRUE(client.Quit());
    EXPECT_TRUE(kept == page) << kept.size() << " of " << page.size() << " bytes kept";
    EXPECT_TRUE(LocalBytes() == page) << LocalBytes().size() << " of " << page.size() << " bytes in the working copy";
  }
}

TEST_P(FtpClientFaultTest, QuitWithoutGoodbyeFails) {
  ASSERT_TRUE(client.Connect());
  server->SetFault(QStringLiteral("quit-fail"));
  EXPECT_FALSE(client.Quit());
}

TEST_P(FtpClientFaultTest, ALocalFileThatFailsIsNamedWithTheReason) {
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  UseFile(QStringLiteral("index.html"));
  client.LocalFileName = local.filePath(QStringLiteral("missing-folder/datafile.brv"));
  ASSERT_TRUE(client.Connect());
  EXPECT_FALSE(client.Get());
  EXPECT_TRUE(Logged(QStringLiteral("missing-folder/datafile.brv\" could not be written: ")));
  EXPECT_FALSE(client.Put());
  EXPECT_TRUE(Logged(QStringLiteral("missing-folder/datafile.brv\" could not be read: ")));
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "page\r\n");
}

// A link planted where the working copy belongs is not written through: the download is refused
// with the reason, and the file it names keeps its bytes.
TEST_P(FtpClientFaultTest, AWorkingCopyThatIsALinkIsNotWrittenThrough) {
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  UseFile(QStringLiteral("index.html"));
  const QString elsewhere = local.filePath(QStringLiteral("elsewhere.html"));
  QFile file(elsewhere);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("the user's own\n");
  file.close();
  ASSERT_TRUE(QFile::link(elsewhere, client.LocalFileName));
  ASSERT_TRUE(client.Connect());
  EXPECT_FALSE(client.Get());
  EXPECT_TRUE(Logged(QStringLiteral("datafile.brv\" could not be written: it is a symbolic link")));
  EXPECT_TRUE(QFileInfo(client.LocalFileName).isSymLink());
  QFile target(elsewhere);
  ASSERT_TRUE(target.open(QIODevice::ReadOnly));
  EXPECT_EQ(target.readAll(), "the user's own\n");
  EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

TEST_P(FtpClientFaultTest, ALineBreakInAFileNameSendsNothing) {
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  ASSERT_TRUE(client.Connect());
  client.HostFileName = "x.html\r\nDELE index.html";
  EXPECT_FALSE(client.Get());
  EXPECT_TRUE(Logged(QStringLiteral("the file name contains a control character")));
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "page\r\n");
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("DELE")).isEmpty());
}

TEST_P(FtpClientFaultTest, ClosingTheProgramEndsAWaitAtOnce) {
  server->PutFile(QStringLiteral("index.html"), "page\r\n");
  UseFile(QStringLiteral("index.html"));
  client.Timeout = 0;  // would wait for ever
  ASSERT_TRUE(client.Connect());
  server->SetFault(QStringLiteral("stall"));
  QTimer::singleShot(300, &client, [this] { client.Cancel(); });
  EXPECT_FALSE(client.Get());
  EXPECT_FALSE(client.Connect());
  EXPECT_TRUE(Logged(QStringLiteral("the program is closing")));
}

// The user's Cancel ends the running operation at once, removes the upload's temporary file over
// a fresh connection and leaves both copies whole; unlike the program's closing, the client then
// works again.
TEST_P(FtpClientFaultTest, AnInterruptEndsTheRunningOperationAndTheClientWorksAgainAfterResume) {
  struct Case {
    const char* fault;
    bool upload;
  };
  const QByteArray page = "old page\r\n";
  for (const Case& c : {Case{"stall", false}, Case{"stall-data", false}, Case{"stall", true}, Case{"stall-data", true},
                        Case{"stall-reply", true}}) {
    SCOPED_TRACE(std::string(c.fault) + (c.upload ? " put" : " get"));
    log.clear();
    server->SetFault({});
    server->PutFile(QStringLiteral("index.html"), page);
    SetLocalBytes(QByteArray(8 << 20, 'n'));  // more than the connection's buffers hold
    UseFile(QStringLiteral("index.html"));
    client.Timeout = 0;  // only the interrupt can end the wait
    client.Resume();
    ASSERT_TRUE(client.Connect());
    server->SetFault(QString::fromLatin1(c.fault));
    QElapsedTimer clock;
    QTimer::singleShot(400, &client, [&] {
      clock.start();
      client.Interrupt();
    });
    EXPECT_FALSE(c.upload ? client.Put() : client.Get());
    EXPECT_LT(clock.elapsed(), 2500) << "the operation went on after the interrupt";
    EXPECT_TRUE(client.Interrupted());
    EXPECT_TRUE(client.LastFailure().contains(QStringLiteral("cancelled by the user")))
        << client.LastFailure().toStdString();
    client.Abort();
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), page);
    EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")}) << log.join('\n').toStdString();
    if (!c.upload) {
      EXPECT_EQ(LocalBytes().size(), 8 << 20) << "the working copy was touched";
    }
    EXPECT_FALSE(client.Connect()) << "an interrupted client went on before Resume";
    server->SetFault({});
    client.Resume();
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(c.upload ? client.Put() : client.Get());
    client.Quit();
  }
}

// The window hears how far a transfer is, on its own thread, ending with the whole file's size.
TEST_P(FtpClientFaultTest, ProgressReportsTheBytesMovedOfTheFilesSize) {
  const QByteArray big(3 << 20, 'p');
  server->PutFile(QStringLiteral("index.html"), big);
  UseFile(QStringLiteral("index.html"));
  QList<std::pair<qint64, qint64>> reports;
  bool onThisThread = true;
  client.OnProgress = [&](qint64 done, qint64 total) {
    onThisThread = onThisThread && QThread::currentThread() == client.thread();
    reports.append({done, total});
  };
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.Get());
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_EQ(reports.last(), std::make_pair(qint64(big.size()), qint64(big.size())));
  reports.clear();
  SetLocalBytes(QByteArray(2 << 20, 'q'));
  ASSERT_TRUE(client.Put());
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_EQ(reports.last(), std::make_pair(qint64(2 << 20), qint64(2 << 20)));
  for (int i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
  EXPECT_TRUE(onThisThread);
}

// The list of unfinished uploads in the configuration folder: the names it holds, "" when there is none.
class PendingUploadsTest : public FtpClientFaultTest {
 protected:
  QString ListPath() const { return config.filePath(QStringLiteral("uploads-pending")); }
  QByteArray ListText() const {
    QFile file(ListPath());
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromPercentEncoding(file.readAll()) : QByteArray();
  }
  int ListMode() const {
    struct stat found {};
    return ::lstat(QFile::encodeName(ListPath()).constData(), &found) == 0 ? int(found.st_mode & 07777) : -1;
  }
  QStringList Leftovers() const { return server->FileNames().filter(QStringLiteral(".brevilo-upload-")); }
  // Posts the local file in a program of its own, and kills it (SIGKILL) once `reached` holds.
  void KillUploadChildOnce(const std::function<bool()>& reached) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BREVILO_TEST_PASSWORD"), server->Password());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(BREVILO_UPLOAD_CHILD),
                {server->Host(), server->User(), server->PagePath(QStringLiteral("index.html")), client.LocalFileName,
                 config.path()});
    ASSERT_TRUE(child.waitForStarted());
    for (const QDeadlineTimer deadline(60000);
         !reached() && child.state() == QProcess::Running && !deadline.hasExpired();)
      QThread::msleep(20);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
  }
  // After a post that did not finish: its file is on the server and written down, privately, until
  // the next login to the server takes it away; the page is as it was, and the post then goes through.
  // A file that someone else removed meanwhile is forgotten all the same.
  void ExpectTheNextConnectRemovesTheLeftover(const QByteArray& old, const QByteArray& fresh,
                                              bool removedMeanwhile = false) {
    const QStringList left = Leftovers();
    ASSERT_EQ(left.size(), 1) << server->FileNames().join(' ').toStdString();
    EXPECT_TRUE(ListText().contains(left[0].toUtf8())) << ListText().toStdString();
    EXPECT_EQ(ListMode(), 0600);
    if (removedMeanwhile) {
      ASSERT_TRUE(QFile::remove(server->LocalPath(left[0])));
    }
    log.clear();
    client.KeepPendingUploadsIn(config.path());
    UseFile(QStringLiteral("index.html"));
    ASSERT_TRUE(client.Connect()) << log.join('\n').toStdString();
    EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")}) << log.join('\n').toStdString();
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), old);
    EXPECT_TRUE(Logged(QStringLiteral("left by an upload that did not finish"))) << log.join('\n').toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("could not be removed"))) << log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(ListPath())) << ListText().toStdString();
    SetLocalBytes(fresh);
    ASSERT_TRUE(client.Put()) << log.join('\n').toStdString();
    EXPECT_TRUE(client.Quit());
    EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")) == fresh);
    EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
    EXPECT_FALSE(QFileInfo::exists(ListPath())) << ListText().toStdString();
  }

  QTemporaryDir config;
};

// A server that dies mid-upload, or a data connection that stalls past the time-out, leaves the
// upload's file where no delete can reach it then; the next login removes it.
TEST_P(PendingUploadsTest, AnUploadCutOrStalledIsRemovedAtTheNextConnect) {
  const QByteArray old = "<P>old page</P>\r\n";
  const QByteArray fresh = QByteArray("<P>new page</P>\r\n").repeated(500000);
  for (const char* fault : {"stall-data", "die-stor"}) {
    SCOPED_TRACE(fault);
    log.clear();
    server->SetFault({});
    server->PutFile(QStringLiteral("index.html"), old);
    SetLocalBytes(fresh);
    UseFile(QStringLiteral("index.html"));
    client.KeepPendingUploadsIn(config.path());
    client.Timeout = 2;
    ASSERT_TRUE(client.Connect());
    server->SetFault(QString::fromLatin1(fault));
    EXPECT_FALSE(client.Put());
    client.Abort();
    server->SetFault({});
    QString why;
    if (QByteArray(fault) == "die-stor") {
      ASSERT_TRUE(server->StartAgain(&why)) << why.toStdString();
    }
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), old);
    client.Timeout = 10;
    ExpectTheNextConnectRemovesTheLeftover(old, fresh);
  }
}

// The program itself killed while it uploads: the file it was writing goes at the next login.
TEST_P(PendingUploadsTest, AProgramKilledDuringAnUploadLeavesNothingOnceItConnectsAgain) {
  const QByteArray old = "<P>old page</P>\r\n";
  server->PutFile(QStringLiteral("index.html"), old);
  SetLocalBytes(QByteArray(32 << 20, 'k'));
  server->SetFault(QStringLiteral("stall-data"));  // the upload stays under way until the kill
  ASSERT_NO_FATAL_FAILURE(KillUploadChildOnce([this] { return !Leftovers().isEmpty(); }));
  server->SetFault({});
  ExpectTheNextConnectRemovesTheLeftover(old, "<P>new page</P>\r\n");
}

// Killed after a server that will not rename onto a page had the old page moved aside, and before
// the new one took its place: the next login puts the old page back and removes the new one's file.
TEST_P(PendingUploadsTest, AProgramKilledWhileThePageIsAsideGetsItBackAtTheNextConnect) {
  const QByteArray old = "<P>old page</P>\r\n";
  server->PutFile(QStringLiteral("index.html"), old);
  SetLocalBytes("<P>new page</P>\r\n");
  server->SetFault(QStringLiteral("rename-refuse,stall-after-aside"));
  const auto aside = [this] { return server->FileNames().filter(QStringLiteral(".brevilo-old-")); };
  ASSERT_NO_FATAL_FAILURE(KillUploadChildOnce([&] { return !aside().isEmpty(); }));
  server->SetFault(QStringLiteral("rename-refuse"));
  ASSERT_EQ(aside().size(), 1) << server->FileNames().join(' ').toStdString();
  EXPECT_FALSE(server->FileNames().contains(QStringLiteral("index.html")));
  EXPECT_TRUE(ListText().contains(aside()[0].toUtf8())) << ListText().toStdString();

  client.KeepPendingUploadsIn(config.path());
  UseFile(QStringLiteral("index.html"));
  ASSERT_TRUE(client.Connect()) << log.join('\n').toStdString();
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")}) << log.join('\n').toStdString();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), old);
  EXPECT_TRUE(Logged(QStringLiteral("the old page \"index.html\" was put back in place")))
      << log.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(ListPath())) << ListText().toStdString();
  // A post that goes through leaves neither name written down.
  ASSERT_TRUE(client.Put()) << log.join('\n').toStdString();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "<P>new page</P>\r\n");
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  EXPECT_FALSE(QFileInfo::exists(ListPath())) << ListText().toStdString();
}

// The list is never written through a link planted in its place; the post goes on and says why.
TEST_P(PendingUploadsTest, AListThatIsALinkIsNotWrittenThrough) {
  const QString elsewhere = config.filePath(QStringLiteral("elsewhere"));
  QFile file(elsewhere);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("the user's own\n");
  file.close();
  ASSERT_TRUE(QFile::link(elsewhere, ListPath()));
  server->PutFile(QStringLiteral("index.html"), "old\r\n");
  SetLocalBytes("new\r\n");
  UseFile(QStringLiteral("index.html"));
  client.KeepPendingUploadsIn(config.path());
  ASSERT_TRUE(client.Connect());
  EXPECT_TRUE(client.Put());
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "new\r\n");
  EXPECT_TRUE(Logged(QStringLiteral("uploads-pending\" could not be written: it is a symbolic link")))
      << log.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(ListPath()).isSymLink());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "the user's own\n");
}

// Production servers, over FTP and SFTP, that hang mid-upload: the test stops the server's processes
// once the upload's file is there.
class StalledServerTest : public PendingUploadsTest {
 protected:
  void SetUp() override {
    PendingUploadsTest::SetUp();
    if (HasFatalFailure() || GetParam() != TestFtpServer::Sshd) return;
    client.Transport = FtpClient::Sftp;
    client.TrustFolder = config.path();
    ASSERT_FALSE(client.Connect());
    QString reason;
    ASSERT_TRUE(TrustStore(config.path()).Trust(client.Peer(), reason)) << reason.toStdString();
  }
  void TearDown() override {
    if (server) server->Pause(false);
  }
};

TEST_P(StalledServerTest, AnUploadTheServerHungOnIsRemovedAtTheNextConnect) {
  const QByteArray old = "<P>old page</P>\r\n";
  const QByteArray fresh(64 << 20, 'n');
  UseFile(QStringLiteral("index.html"));
  client.KeepPendingUploadsIn(config.path());
  for (const bool removedMeanwhile : {false, true}) {
    SCOPED_TRACE(removedMeanwhile ? "removed meanwhile" : "still there");
    client.Timeout = 2;
    // The server may take the whole page before it is stopped: the post is then made again.
    for (int attempt = 1; attempt <= 5 && Leftovers().isEmpty(); ++attempt) {
      SCOPED_TRACE(attempt);
      server->PutFile(QStringLiteral("index.html"), old);
      SetLocalBytes(fresh);
      ASSERT_TRUE(client.Connect()) << log.join('\n').toStdString();
      bool paused = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &client, [&] {
        if (paused || Leftovers().isEmpty()) return;
        server->Pause(true);
        paused = true;
      });
      poll.start(2);
      const bool posted = client.Put();
      poll.stop();
      client.Abort();
      server->Pause(false);
      EXPECT_TRUE(paused || posted) << log.join('\n').toStdString();
    }
    client.Timeout = 10;
    ExpectTheNextConnectRemovesTheLeftover(old, "<P>new page</P>\r\n", removedMeanwhile);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, StalledServerTest, ::testing::Values(TestFtpServer::Vsftpd, TestFtpServer::Sshd),
                         [](const auto& info) { return info.param == TestFtpServer::Vsftpd ? "vsftpd" : "sshd"; });

INSTANTIATE_TEST_SUITE_P(Faults, PendingUploadsTest, ::testing::Values(TestFtpServer::Pyftpdlib),
                         [](const auto&) { return "pyftpdlib"; });

INSTANTIATE_TEST_SUITE_P(Faults, FtpClientFaultTest, ::testing::Values(TestFtpServer::Pyftpdlib),
                         [](const auto&) { return "pyftpdlib"; });

}  // namespace
