// The test FTP servers as the publishing tests rely on them, checked with lftp as an independent client.
#include "FtpServers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

namespace {

// Status stays -1 for a client that crashed or was killed, so it can't be mistaken for a normal
// exit code.
struct ClientRun {
  int Status = -1;
  QByteArray Out, Err;
};

// Waits up to a minute, then records a test failure but still returns. The killed process is
// waited for again, so that its exit status and whatever it printed can be read for the caller's
// messages.
ClientRun Finish(QProcess& process) {
  if (!process.waitForFinished(60000)) {
    ADD_FAILURE() << process.program().toStdString() << " did not finish: " << process.errorString().toStdString();
    process.kill();
    process.waitForFinished();
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

// One lftp session that gives up quickly; its status is that of the last command. Its debug output
// (on stderr) shows every command and reply.
void StartLftp(QProcess& lftp, const TestFtpServer& server, const QString& commands) {
  lftp.setStandardInputFile(QProcess::nullDevice());  // lftp waits on an open input for more
  // The four values go in through one arg call, which substitutes in a single pass, so a percent
  // sign inside the password or the commands is not expanded again. One retry and five-second
  // timeouts let a failing session end well before Finish gives up.
  lftp.start(
      QStringLiteral("lftp"),
      {QStringLiteral("-c"), QStringLiteral("set ftp:passive-mode on; set net:max-retries 1; set net:timeout 5; "
                                            "set net:reconnect-interval-base 0; debug 5; "
                                            "open -u '%1,%2' -p %3 127.0.0.1; %4")
                                 .arg(server.User(), server.Password(), QString::number(server.Port()), commands)});
}

// Blocks until the session is over. A test that needs two sessions at once calls StartLftp and
// Finish itself.
ClientRun Lftp(const TestFtpServer& server, const QString& commands) {
  QProcess lftp;
  StartLftp(lftp, server, commands);
  return Finish(lftp);
}

// The reply code to the first COMMAND in lftp's debug output, "" when none came.
QByteArray Reply(const QByteArray& debug, const QByteArray& command) {
  // The command is matched as a prefix, so "RETR" also finds "RETR index.html". The reply search
  // starts at that point, which skips the greeting and the login replies before it.
  const qsizetype sent = debug.indexOf("---> " + command);
  const qsizetype reply = sent < 0 ? -1 : debug.indexOf("<--- ", sent);
  // Skips the five characters of the arrow and its space, then takes three: "<--- 227 Entering"
  // gives "227".
  return reply < 0 ? QByteArray() : debug.mid(reply + 5, 3);
}

// The file closes on return, which flushes the bytes before a client opens the path. The directory
// must outlive the client run, since its destructor deletes the file, and a second call with the
// same directory overwrites the first upload.
QString WriteLocal(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("upload.html"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
  return path;
}

// A server that does not start is recorded as a failure here, but the null pointer is still
// returned, so callers must assert on it before use.
std::unique_ptr<TestFtpServer> StartPyftpdlib() {
  QString why;
  auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  EXPECT_TRUE(server) << why.toStdString();
  return server;
}

// Thirteen bytes ending in CR LF, so a transfer that converted line ends would show; the cut-retr
// case also works from this length.
const QByteArray kPage("<p>page</p>\r\n");

}  // namespace

class FtpServerKinds : public testing::TestWithParam<TestFtpServer::Kind> {};

// Runs one long client session against each server kind, then judges it by the bytes printed, the
// reply codes and the files left behind.
TEST_P(FtpServerKinds, ServesEveryOperationVerbatimInEveryDataMode) {
  QString why;
  const auto server = TestFtpServer::Start(GetParam(), &why);
  // Only vsftpd may be absent from the machine. For pyftpdlib the same condition falls through to
  // the assertion and fails the test.
  if (!server && GetParam() == TestFtpServer::Vsftpd) GTEST_SKIP() << why.toStdString();
  ASSERT_TRUE(server) << why.toStdString();
  // The length is given because the text holds a zero byte, at which the constructor would
  // otherwise stop. The lone 0xE9 byte, the CR LF and the bare line feed would each expose a text
  // conversion on the way.
  const QByteArray page("<p>caf\xe9</p>\r\n\0\n", 15);
  const QByteArray upload("new\r\npage\n");
  server->PutFile(QStringLiteral("index.html"), page);
  server->PutFile(QStringLiteral("old.html"), "old");
  server->PutFile(QStringLiteral("gone.html"), "gone");
  QTemporaryDir local;
  const auto path = [&](const char* name) { return server->PagePath(QString::fromLatin1(name)); };

  // The page is read three times, over PASV, EPSV and PORT, before anything changes it. Then the
  // upload is stored under a new name, over old.html, and as tmp.html, which is renamed onto
  // index.html; gone.html is deleted last.
  const ClientRun run = Lftp(*server, QStringLiteral("cat %1; set ftp:prefer-epsv yes; cat %1; "
                                                     "set ftp:passive-mode off; cat %1; set ftp:passive-mode on; "
                                                     "put %2 -o %3; put %2 -o %4; put %2 -o %5; mv %5 %1; rm %6")
                                          .arg(path("index.html"), WriteLocal(local, upload), path("new.html"),
                                               path("old.html"), path("tmp.html"), path("gone.html")));

  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, page + page + page);
  // Equal bytes would not show which data mode carried them, so the replies confirm that each mode
  // was really used.
  EXPECT_EQ(Reply(run.Err, "PASV"), "227");
  EXPECT_EQ(Reply(run.Err, "EPSV"), "229");
  EXPECT_EQ(Reply(run.Err, "PORT"), "200");
  EXPECT_EQ(Reply(run.Err, "RNTO"), "250");  // onto an existing page
  // The rename took tmp.html away and the delete took gone.html. The three names left were written
  // by a new store, an overwrite and a rename, so all must hold the upload.
  EXPECT_EQ(server->FileNames(), QStringList({"index.html", "new.html", "old.html"}));
  for (const char* name : {"index.html", "new.html", "old.html"})
    EXPECT_EQ(server->FileBytes(QString::fromLatin1(name)), upload) << name;
}

INSTANTIATE_TEST_SUITE_P(, FtpServerKinds, testing::Values(TestFtpServer::Pyftpdlib, TestFtpServer::Vsftpd),
                         [](const testing::TestParamInfo<TestFtpServer::Kind>& info) {
                           // This becomes part of the test name, where gtest accepts only letters,
                           // digits and underscores.
                           return info.param == TestFtpServer::Pyftpdlib ? "Pyftpdlib" : "Vsftpd";
                         });

// One row of the fault table: the fault to switch on, the client commands to run under it, and
// what must be seen afterwards.
struct FaultCase {
  const char* Fault;
  const char* Commands;       // %1 stands for a local file to upload
  std::optional<bool> Fails;  // none: either, as the client's retries allow
  const char* Says;           // in lftp's messages; "" when not checked
  // Runs while the fault is still set, with the bytes that were offered for upload.
  std::function<void(const TestFtpServer&, const ClientRun&, const QByteArray& upload)> Check;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FaultCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.Fault; }

class FtpServerFaults : public testing::TestWithParam<FaultCase> {};

// Sets one fault, runs the row's commands, checks the result, then clears the fault and reads
// index.html again from the same server. No row may therefore change that page.
TEST_P(FtpServerFaults, ChangeWhatTheClientSeesUntilCleared) {
  const FaultCase& fault = GetParam();
  const auto server = StartPyftpdlib();
  ASSERT_TRUE(server);
  server->PutFile(QStringLiteral("index.html"), kPage);
  server->PutFile(QStringLiteral("spare.html"), "spare");
  const QByteArray upload(200000, 'u');  // larger than one network read, so a cut upload is partial
  QTemporaryDir local;
  server->SetFault(QString::fromLatin1(fault.Fault));

  // A plain replace is used because some rows have no %1, for which arg would print a warning.
  const ClientRun run =
      Lftp(*server, QString::fromLatin1(fault.Commands).replace(QStringLiteral("%1"), WriteLocal(local, upload)));

  // Asks whether the row states an outcome at all; the outcome itself is the dereferenced value
  // below.
  if (fault.Fails) {
    EXPECT_EQ(run.Status != 0, *fault.Fails) << run.Err.toStdString();
  }
  // An empty Says is contained in any output, so such rows pass here.
  EXPECT_TRUE(run.Err.contains(fault.Says)) << run.Err.toStdString();
  fault.Check(*server, run, upload);
  server->SetFault(QString());
  const ClientRun after = Lftp(*server, QStringLiteral("cat index.html"));
  EXPECT_EQ(after.Status, 0) << after.Err.toStdString();
  EXPECT_EQ(after.Out, kPage);
}

INSTANTIATE_TEST_SUITE_P(
    , FtpServerFaults,
    testing::Values(FaultCase{"login", "cat index.html", true, "530 Login incorrect.",
                              [](const TestFtpServer& server, const ClientRun& run, const QByteArray&) {
                                EXPECT_TRUE(run.Out.isEmpty());
                                // The command log masks the password, and the next check looks for
                                // the real one across all logged lines.
                                EXPECT_TRUE(server.Commands().contains("PASS ***"));
                                EXPECT_FALSE(server.Commands().join('\n').contains(server.Password()));
                              }},
                    FaultCase{"missing", "cat index.html", true, "550 No such file or directory.",
                              [](const TestFtpServer&, const ClientRun& run, const QByteArray&) {
                                EXPECT_TRUE(run.Out.isEmpty());
                              }},
                    FaultCase{"stor-refuse", "put %1 -o new.html", true, "553 Upload refused.",
                              [](const TestFtpServer& server, const ClientRun&, const QByteArray&) {
                                // The refused upload must not leave an empty new.html behind.
                                EXPECT_EQ(server.FileNames(), QStringList({"index.html", "spare.html"}));
                              }},
                    // Deleting and renaming onto a new name still work; only replacing a page is refused.
                    FaultCase{"rename-refuse",
                              "rm spare.html; put %1 -o fresh.html; mv fresh.html spare.html; mv spare.html index.html",
                              true, "550 Rename destination exists.",
                              [](const TestFtpServer& server, const ClientRun&, const QByteArray& upload) {
                                // The delete frees the name spare.html, so the upload can be
                                // renamed to it; the last rename, onto index.html, is refused and
                                // sets the exit status. Hence spare.html holds the upload and
                                // index.html its old page.
                                EXPECT_EQ(server.FileNames(), QStringList({"index.html", "spare.html"}));
                                EXPECT_EQ(server.FileBytes(QStringLiteral("index.html")), kPage);
                                EXPECT_EQ(server.FileBytes(QStringLiteral("spare.html")), upload);
                              }},
                    // lftp resumes after each cut; where it resumes shows how much the first session delivered.
                    // lftp resumes after each cut and gives up after its last retry, whichever comes first.
                    FaultCase{"cut-retr", "cat index.html", std::nullopt, "",
                              [](const TestFtpServer& server, const ClientRun& run, const QByteArray&) {
                                const QStringList commands = server.Commands();
                                // The page has 13 bytes and 13 / 2 is 6, so "REST 6" shows that
                                // the first session delivered exactly the first half.
                                EXPECT_TRUE(commands.contains(QStringLiteral("REST %1").arg(kPage.size() / 2)))
                                    << commands.join(' ').toStdString();
                                // A second login shows that the client really had to reconnect.
                                EXPECT_GT(commands.count(QStringLiteral("USER webmaster")), 1);
                                // What it got is always the page's bytes in order.
                                EXPECT_TRUE(kPage.startsWith(run.Out)) << run.Out.toStdString();
                              }},
                    FaultCase{"cut-stor", "put %1 -o up.html", true, "",
                              [](const TestFtpServer& server, const ClientRun&, const QByteArray& upload) {
                                // The stored file must be a true beginning of the upload: not
                                // empty, shorter than 200000 bytes, and the same from the first
                                // byte.
                                const QByteArray stored = server.FileBytes(QStringLiteral("up.html"));
                                EXPECT_FALSE(stored.isEmpty());
                                EXPECT_LT(stored.size(), upload.size());
                                EXPECT_TRUE(upload.startsWith(stored));
                              }}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // Hyphens are not allowed in gtest names, so "cut-retr" becomes "cutretr".
      return QString::fromLatin1(info.param.Fault).remove('-').toStdString();
    });

// Keeps one session hanging on its download while a second one lists the folder, with the fault
// set throughout.
TEST(FtpServerFault, StallSilencesOnlyTheStalledSession) {
  const auto server = StartPyftpdlib();
  ASSERT_TRUE(server);
  server->PutFile(QStringLiteral("index.html"), kPage);
  server->SetFault(QStringLiteral("stall"));
  QProcess stalled;
  StartLftp(stalled, *server, QStringLiteral("cat index.html"));
  // Waits until the server has logged the download request. Listing earlier could succeed before
  // the stall had begun and would prove nothing.
  const QDeadlineTimer deadline(20000);
  while (!server->Commands().contains(QStringLiteral("RETR index.html")) && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_TRUE(server->Commands().contains(QStringLiteral("RETR index.html")));

  const ClientRun other = Lftp(*server, QStringLiteral("ls"));
  EXPECT_EQ(other.Status, 0) << other.Err.toStdString();
  EXPECT_TRUE(other.Out.contains("index.html"));

  // The stalled client ends through its own timeout and retry limit, which Finish outwaits.
  const ClientRun run = Finish(stalled);
  EXPECT_NE(run.Status, 0);
  EXPECT_TRUE(run.Out.isEmpty());
  // Reply also returns nothing for a command that was never sent, but the log check above has
  // ruled that out.
  EXPECT_EQ(Reply(run.Err, "RETR"), "") << run.Err.toStdString();
}

// lftp retries a QUIT that the server hung up on, so curl sends this one, after a download.
TEST(FtpServerFault, QuitFailRefusesTheQuit) {
  const auto server = StartPyftpdlib();
  ASSERT_TRUE(server);
  server->PutFile(QStringLiteral("index.html"), kPage);
  server->SetFault(QStringLiteral("quit-fail"));
  QProcess curl;
  // The dash in "-QUIT" makes curl send the command after the transfer rather than before it, and
  // -v prints the replies on stderr with a "< " prefix.
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("-sSv"), QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-u"),
              server->User() + ':' + server->Password(), QStringLiteral("-Q"), QStringLiteral("-QUIT"),
              QStringLiteral("ftp://%1/index.html").arg(server->Host())});
  const ClientRun run = Finish(curl);
  EXPECT_EQ(run.Out, kPage);
  EXPECT_TRUE(run.Err.contains("< 500 Quit refused.")) << run.Err.toStdString();
  const QStringList commands = server->Commands();
  // Calling last on an empty list is invalid, so this has to stop the test.
  ASSERT_FALSE(commands.isEmpty());
  EXPECT_EQ(commands.last(), "QUIT");
}

// The servers over TLS and SFTP, checked with the curl program: a page goes down and up, the
// server proves the identity it reports, and a new identity is a different one on the same port.
struct SecureCase {
  // Used as the suffix of the test name, so letters and digits only.
  const char* Name;
  TestFtpServer::Kind Kind;
  TestFtpServer::Security Security;
};

class SecureServers : public testing::TestWithParam<SecureCase> {};

TEST_P(SecureServers, TransferOverTheSecuredConnectionAndChangeIdentity) {
  const SecureCase& c = GetParam();
  QString why;
  auto server = TestFtpServer::Start(c.Kind, c.Security, &why);
  // Unlike the plain FTP tests there is no skip here: any kind that can't start fails, vsftpd
  // included.
  ASSERT_TRUE(server) << why.toStdString();
  server->PutFile(QStringLiteral("page.html"), kPage);
  QTemporaryDir local;
  const QString upload = WriteLocal(local, "<p>new</p>\r\n");
  // Asks the server for its fingerprint or certificate path on every call, so the same lambda
  // checks the new identity after a replacement. Extra arguments go before the address; "-T" with
  // a file turns the download into an upload to the same page.
  const auto curl = [&](const QStringList& extra) {
    const bool sftp = c.Kind == TestFtpServer::Sshd;
    // Implicit TLS encrypts from the first byte and has its own scheme, while explicit TLS starts
    // as ordinary ftp and is upgraded.
    const QString scheme = sftp                                       ? QStringLiteral("sftp")
                           : c.Security == TestFtpServer::ImplicitTls ? QStringLiteral("ftps")
                                                                      : QStringLiteral("ftp");
    // curl takes SFTP paths from the root of the file system, so "~/" is needed to start at the
    // user's home directory.
    const QString base = QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(server->Port()).arg(sftp ? "~/" : "");
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("20"),
                          QStringLiteral("--user"), server->User() + QLatin1Char(':') + server->Password()};
    // The SFTP option wants the bare hash, so the first seven characters of the reported
    // fingerprint are cut off. For TLS, --ssl-reqd makes curl fail rather than continue
    // unencrypted, and --cacert has it verify against the server's own certificate.
    if (sftp)
      arguments << QStringLiteral("--hostpubsha256") << server->HostKeyFingerprint().mid(7);
    else
      arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << server->CertificatePath();
    QProcess process;
    process.start(QStringLiteral("curl"),
                  arguments + extra + QStringList{base + server->PagePath(QStringLiteral("page.html"))});
    return Finish(process);
  };
  ClientRun down = curl({});
  EXPECT_EQ(down.Status, 0) << down.Err.toStdString();
  EXPECT_EQ(down.Out, kPage);
  ClientRun up = curl({QStringLiteral("-T"), upload});
  EXPECT_EQ(up.Status, 0) << up.Err.toStdString();
  EXPECT_EQ(server->FileBytes(QStringLiteral("page.html")), QByteArray("<p>new</p>\r\n"));

  // Must be read before the replacement, because the server reports its current identity.
  const QString before =
      c.Kind == TestFtpServer::Sshd ? server->HostKeyFingerprint() : server->CertificateFingerprint();
  const int port = server->Port();
  ASSERT_TRUE(server->ReplaceIdentity(&why)) << why.toStdString();
  const QString after = c.Kind == TestFtpServer::Sshd ? server->HostKeyFingerprint() : server->CertificateFingerprint();
  // Without this an empty first fingerprint would pass as different from the second.
  EXPECT_FALSE(before.isEmpty());
  EXPECT_NE(before, after);
  EXPECT_EQ(server->Port(), port);
  // Succeeds only if the server now presents the identity it reports. The uploaded text coming
  // back shows that the files outlived the change.
  down = curl({});
  EXPECT_EQ(down.Status, 0) << down.Err.toStdString();
  EXPECT_EQ(down.Out, QByteArray("<p>new</p>\r\n"));
}

TEST(SecureServers, ExplicitTlsIsRequiredByTheServer) {
  QString why;
  auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, &why);
  ASSERT_TRUE(server) << why.toStdString();
  // With TLS switched off in the client, the listing must fail, and as the last command it sets
  // the exit status. Otherwise lftp could upgrade the connection by itself and hide a server that
  // accepts plain sessions.
  const ClientRun plain = Lftp(*server, QStringLiteral("set ftp:ssl-allow no; ls"));
  EXPECT_NE(plain.Status, 0);
}

// The prefix puts these cases under Servers/SecureServers, apart from the single test above, which
// is listed as SecureServers. Sshd is paired with Plain because SSH brings its own encryption and
// the TLS setting plays no part in its curl arguments.
INSTANTIATE_TEST_SUITE_P(
    Servers, SecureServers,
    testing::Values(SecureCase{"PyftpdlibExplicit", TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls},
                    SecureCase{"VsftpdExplicit", TestFtpServer::Vsftpd, TestFtpServer::ExplicitTls},
                    SecureCase{"VsftpdImplicit", TestFtpServer::Vsftpd, TestFtpServer::ImplicitTls},
                    SecureCase{"Sshd", TestFtpServer::Sshd, TestFtpServer::Plain}),
    [](const testing::TestParamInfo<SecureCase>& info) { return std::string(info.param.Name); });
