// How a command's failure is told to the user: the page, what went wrong in plain words and what to do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "FailureText.h"
#include "FtpClient.h"
#include "HistoryForm.h"
#include "LinksForm.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"

namespace {

TEST(FailureSentences, NameThePageWhatWentWrongAndWhatToDo) {
  const QString properties = QStringLiteral("Web \u203A Properties");
  struct Case {
    StepFailure Failure;
    QString Sentence;
  };
  const Case cases[] = {
      {{FailedStep::Upload, "index.html", FailureCause::Refused, 553, "553 Upload refused."},
       "The server refused to store index.html (553 Upload refused). Check that the user may write in that folder."},
      {{FailedStep::Upload, "index.html", FailureCause::Refused, 452, "452 Insufficient storage"},
       "The server has no room to store index.html (452 Insufficient storage). Free some space on the server, or ask its host for more."},
      {{FailedStep::Download, "clubs.html", FailureCause::Refused, 550, "550 No such file or directory."},
       "clubs.html was not found on the server (550 No such file or directory). Check the page's path in " + properties + "."},
      {{FailedStep::Download, "clubs.html", FailureCause::NotFound, 0, "Remote file not found"},
       "clubs.html was not found on the server (Remote file not found). Check the page's path in " + properties + "."},
      {{FailedStep::Check, "index.html", FailureCause::Refused, 550, "550 No such file"},
       "index.html could not be found on the server to check that it is unchanged (550 No such file). Check that it is still "
       "there; File \u203A History can put a version back."},
      {{FailedStep::Connect, "index.html", FailureCause::LoginRefused, 530, "530 Login incorrect."},
       "The server refused the login for index.html (530 Login incorrect). Check the user name and the password in " + properties + "."},
      {{FailedStep::Connect, "index.html", FailureCause::Unreachable, 0, "Couldn't connect to server"},
       "The server could not be reached for index.html (Couldn't connect to server). Check the host name and port in " + properties +
           ", and that this computer is online."},
      {{FailedStep::Download, "gear.html", FailureCause::TimedOut, 0, "nothing moved for 60 seconds, the time-out"},
       "The server stopped answering while downloading gear.html (nothing moved for 60 seconds, the time-out). Try again later, or "
       "raise the FTP time-out in " + properties + "."},
      {{FailedStep::Download, "index.html", FailureCause::LocalFile, 0, "\"/home/u/datafile.brv\" could not be written: No space left on device"},
       "The disk of this computer has no room for index.html (\"/home/u/datafile.brv\" could not be written: No space left on "
       "device). Free some space on it, then try again."},
      {{FailedStep::Download, "index.html", FailureCause::NotEditable, 0, "end marker \"<!-- /DATA -->\" is missing"},
       "index.html cannot be edited (end marker \"<!-- /DATA -->\" is missing). Correct the page on the server, or put a good "
       "version back with File \u203A History, then connect again."},
      {{FailedStep::Quit, "index.html", FailureCause::Unknown, 0, "no 221 reply"},
       "index.html was stored, but the server did not end the session cleanly (no 221 reply). Disconnect and connect again to go "
       "on from what the server holds."},
      {{FailedStep::Upload, "gear.html", FailureCause::Unknown, 0, ""},
       "Storing gear.html failed. Try again; the log shows the server's dialogue."},
      {{FailedStep::Version, "", FailureCause::LocalFile, 0, "object not found"},
       "The version of the page could not be read from the history (object not found). Choose another version, or check the "
       "history folder beside the configuration."},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.Failure), c.Sentence);
}

// What the client meets on a real server comes out as a sentence that says what went wrong.
TEST(ClientFailures, AreToldInPlainWordsWithTheServersOwn) {
  QString why;
  const std::unique_ptr<TestFtpServer> server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  ASSERT_TRUE(server) << why.toStdString();
  server->PutFile(QStringLiteral("index.html"), "<HTML>a page</HTML>\r\n");
  QTemporaryDir local;
  struct Case {
    const char* Name;
    const char* Fault;
    std::function<void(FtpClient&)> Set;
    FailedStep Step;
    QString Expected;  // the start of the sentence
  };
  const auto get = [](FtpClient& client) { return client.Get(); };
  const auto put = [](FtpClient& client) { return client.Put(); };
  const Case cases[] = {
      {"login refused", "login", {}, FailedStep::Connect, "The server refused the login for index.html (530 "},
      {"no such page", "", [](FtpClient& c) { c.HostFileName = "nothere.html"; }, FailedStep::Download,
       "nothere.html was not found on the server (550 "},
      {"upload refused", "stor-refuse", {}, FailedStep::Upload, "The server refused to store index.html (553 Upload refused)."},
      {"nobody listening", "", [](FtpClient& c) { c.HostName = "127.0.0.1:1"; }, FailedStep::Connect,
       "The server could not be reached for index.html ("},
      {"no TLS offered", "", [](FtpClient& c) { c.Transport = FtpClient::Ftpes; }, FailedStep::Connect,
       "The server offers no secure connection, so nothing was sent for index.html ("},
      {"unknown protocol", "", [](FtpClient& c) { c.SettingError = QStringLiteral("the protocol \"FTPX\" is none of FTP"); },
       FailedStep::Connect, "The settings cannot be used for index.html, so nothing was sent (the protocol \"FTPX\""},
      {"too large", "", [](FtpClient& c) { c.MaxPageSize = 4; }, FailedStep::Download, "index.html is larger than a page may be ("},
      {"stalled", "stall", [](FtpClient& c) { c.Timeout = 2; }, FailedStep::Download,
       "The server stopped answering while downloading index.html (nothing moved for 2 seconds, the time-out)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FtpClient client;
    client.HostName = server->Host().toStdString();
    client.UserName = server->User().toStdString();
    client.PassWord = server->Password().toStdString();
    client.Timeout = 10;
    client.HostFileName = "index.html";
    client.LocalFileName = local.filePath(QStringLiteral("datafile.brv"));
    QFile copy(client.LocalFileName);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("<HTML>the new page</HTML>\r\n");
    copy.close();
    if (c.Set) c.Set(client);
    server->SetFault(QLatin1String(c.Fault));
    bool done = client.Connect();
    if (done && c.Step == FailedStep::Download) done = get(client);
    if (done && c.Step == FailedStep::Upload) done = put(client);
    server->SetFault({});
    ASSERT_FALSE(done);
    const QString page = QString::fromStdString(client.HostFileName);
    const QString sentence = FailureText(ClientFailure(c.Step, page, client));
    EXPECT_TRUE(sentence.startsWith(c.Expected)) << sentence.toStdString();
    client.Abort();
  }
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "<HTML>a page</HTML>\r\n");
}

}  // namespace
