// The FTP client over TLS and SFTP against real servers: nothing goes to a server whose
// certificate or host key the user has not trusted, and the transfers and the safe replace work
// over every protocol once it is.
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "FtpClient.h"
#include "FtpServers.h"
#include "PublishTestSite.h"
#include "QtPrinters.h"
#include "TrustStore.h"

namespace {

// One way to reach a server: which server program, how it is secured, the protocol the client
// speaks and how it logs in. Rows that leave out the last entry log in by password. Name becomes
// the end of the test's name, so it must be unique and made of letters and digits.
struct Route {
  const char* Name;
  TestFtpServer::Kind Kind;
  TestFtpServer::Security Security;
  FtpClient::Protocol Protocol;
  enum Login { Password, Key, KeyWithPassphrase } How = Password;
};

const QByteArray kPage = "<HTML>\r\n<!-- DATA -->\r\nold\r\n<!-- /DATA -->\r\n</HTML>\r\n";
// Same length as kPage, with "old" and "new" both three bytes, so a size alone cannot show which
// page is on the server; the tests compare the bytes.
const QByteArray kNewPage = "<HTML>\r\n<!-- DATA -->\r\nnew\r\n<!-- /DATA -->\r\n</HTML>\r\n";

// Starts a server with the old page on it for each test, together with a client whose trust folder
// is still empty.
class SecureClient : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    const Route& setup = GetParam();
    QString why;
    server = TestFtpServer::Start(setup.Kind, setup.Security, &why);
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use the server
    // without checking it.
    ASSERT_TRUE(server) << why.toStdString();
    server->PutFile(QStringLiteral("index.html"), kPage);
    client.Transport = setup.Protocol;
    client.HostName = server->Host().toStdString();
    client.UserName = server->User().toStdString();
    client.PassWord = server->Password().toStdString();
    if (setup.How != Route::Password) {
      client.PassWord = "not-the-password";  // the key alone must log in
      client.KeyPassphrase = setup.How == Route::KeyWithPassphrase ? "key-Phrase-9" : "";
      // The key is made with the same passphrase the client is given, which is empty for a plain
      // key.
      client.KeyFile = server->ClientKey(QString::fromStdString(client.KeyPassphrase));
    }
    // A new temporary folder for each test, so trust given in one test cannot reach another.
    // TrustAndConnect opens its TrustStore on this same folder, and that is how the client learns
    // of the user's answer.
    client.TrustFolder = folder.path();
    client.Timeout = 10;
    client.HostFileName = server->PagePath(QStringLiteral("index.html")).toStdString();
    client.LocalFileName = folder.filePath(QStringLiteral("datafile.brv"));
    client.OnDisplay = [this](QObject*, const QString& line) { log << line; };
  }
  void WriteLocal(const QByteArray& bytes) const {
    // The file closes as the function returns, so the bytes are written out before a transfer
    // reads them.
    QFile file(client.LocalFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
  }
  QByteArray LocalBytes() const {
    QFile file(client.LocalFileName);
    // A file that cannot be opened gives the same empty result as an empty one, so compare only
    // against content that is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QString ServerFingerprint() const {
    // An SSH server is known by its host key, the TLS servers by their certificate. The value is
    // asked of the server on each call, because a test may replace the identity in between.
    return GetParam().Kind == TestFtpServer::Sshd ? server->HostKeyFingerprint() : server->CertificateFingerprint();
  }
  // Connects as the user would the first time: refused, shown the identity, trusted, connected.
  void TrustAndConnect() {
    // The ASSERT lines here leave only this helper, not the test that called it; after a failure
    // the test goes on and its own checks fail too.
    ASSERT_FALSE(client.Connect());
    ASSERT_TRUE(client.PeerRefused()) << client.LastFailure().toStdString();
    EXPECT_EQ(client.Peer().Fingerprint, ServerFingerprint());
    // Nothing was stored for this server before, so it counts as unknown and not as changed.
    EXPECT_FALSE(client.Peer().Changed);
    QString reason;
    ASSERT_TRUE(TrustStore(folder.path()).Trust(client.Peer(), reason)) << reason.toStdString();
    ASSERT_TRUE(client.Connect()) << client.LastFailure().toStdString();
    EXPECT_FALSE(client.PeerRefused());
  }

  // Declared before the client so that it is destroyed after it: the client never outlives its
  // server.
  std::unique_ptr<TestFtpServer> server;
  QTemporaryDir folder;
  FtpClient client;
  QStringList log;
};

TEST_P(SecureClient, AnUntrustedServerGetsNothingThenTheCyclesWorkOnceTrusted) {
  WriteLocal(kNewPage);
  ASSERT_FALSE(client.Put());  // Post before anything was trusted
  EXPECT_TRUE(client.PeerRefused());
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), kPage);
  // The exact list also rules out a temporary upload left beside the page.
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  if (GetParam().Kind == TestFtpServer::Pyftpdlib) {
    EXPECT_TRUE(server->Commands().filter(QStringLiteral("PASS")).isEmpty())
        << "the password went to an unchecked server";
  }

  TrustAndConnect();
  // The local file still holds the new page at this point, so finding the old page in it
  // afterwards proves that Get really wrote it.
  ASSERT_TRUE(client.Get()) << client.LastFailure().toStdString();
  EXPECT_EQ(LocalBytes(), kPage);
  // Get has just overwritten the local file, so the new page must be written again before it is
  // sent.
  WriteLocal(kNewPage);
  ASSERT_TRUE(client.Put()) << client.LastFailure().toStdString();  // over the existing page
  client.HostFileName = server->PagePath(QStringLiteral("new.html")).toStdString();
  ASSERT_TRUE(client.Put()) << client.LastFailure().toStdString()
                            << log.join(QLatin1Char(10)).toStdString();  // a new page
  client.Quit();
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), kNewPage);
  EXPECT_EQ(server->FileBytes(QStringLiteral("new.html")), kNewPage);
  // Neither the upload name nor a page moved aside may remain after replacing one page and
  // creating another.
  EXPECT_EQ(server->FileNames(), QStringList({QStringLiteral("index.html"), QStringLiteral("new.html")}));

  const QString protocol = QString::fromLatin1(FtpClient::ProtocolName(GetParam().Protocol));
  // The two filters run one after the other, so a single line has to hold both the protocol's name
  // and the fingerprint.
  EXPECT_FALSE(log.filter(protocol + QStringLiteral(": ")).filter(ServerFingerprint()).isEmpty())
      << log.join(QLatin1Char(10)).toStdString();
  for (const QString& line : log) {
    // Every string contains the empty one, so without this check an empty password would make each
    // log line fail. The passphrase below is guarded for the same reason.
    if (!server->Password().isEmpty()) {
      EXPECT_FALSE(line.contains(server->Password())) << line.toStdString();
    }
    if (!client.KeyPassphrase.empty()) {
      EXPECT_FALSE(line.contains(QString::fromStdString(client.KeyPassphrase)));
    }
  }
  // The log shows which way was taken: over SFTP the page is put in place by a rename, while over
  // TLS the client must have asked with PROT P for encrypted data connections, not just an
  // encrypted control connection.
  if (GetParam().Protocol == FtpClient::Sftp) {
    EXPECT_FALSE(log.filter(QRegularExpression(QStringLiteral("^> rename "))).isEmpty())
        << log.join('\n').toStdString();
  } else {
    EXPECT_TRUE(log.contains(QStringLiteral("> PROT P"))) << log.join('\n').toStdString();
  }
}

TEST_P(SecureClient, AChangedIdentityIsRefusedAndSaysSo) {
  TrustAndConnect();
  // Ends the trusted connection, so that Put has to connect again and meets the new identity.
  client.Quit();
  QString why;
  ASSERT_TRUE(server->ReplaceIdentity(&why)) << why.toStdString();
  WriteLocal(kNewPage);
  EXPECT_FALSE(client.Put());
  EXPECT_TRUE(client.PeerRefused());
  // Changed sets this apart from a first meeting: an identity was stored by TrustAndConnect and
  // the one now shown differs from it.
  EXPECT_TRUE(client.Peer().Changed);
  EXPECT_EQ(client.Peer().Fingerprint, ServerFingerprint());
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), kPage);
  EXPECT_EQ(server->FileNames(), QStringList{QStringLiteral("index.html")});
  // A new certificate can be trusted in place of the old; a changed host key never is here.
  QString reason;
  // The result depends on the kind of server: true for the certificates of the TLS servers, false
  // for the host key of Sshd.
  const bool trusted = TrustStore(folder.path()).Trust(client.Peer(), reason);
  EXPECT_EQ(trusted, GetParam().Kind != TestFtpServer::Sshd);
}

// Runs each SecureClient test once per route. The function at the end takes the route's Name, so a
// failure reads like Servers/SecureClient.AChangedIdentityIsRefusedAndSaysSo/VsftpdFtps.
INSTANTIATE_TEST_SUITE_P(
    Servers, SecureClient,
    ::testing::Values(Route{"PyftpdlibFtpes", TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, FtpClient::Ftpes},
                      Route{"VsftpdFtpes", TestFtpServer::Vsftpd, TestFtpServer::ExplicitTls, FtpClient::Ftpes},
                      Route{"VsftpdFtps", TestFtpServer::Vsftpd, TestFtpServer::ImplicitTls, FtpClient::Ftps},
                      Route{"SftpPassword", TestFtpServer::Sshd, TestFtpServer::Plain, FtpClient::Sftp},
                      Route{"SftpKey", TestFtpServer::Sshd, TestFtpServer::Plain, FtpClient::Sftp, Route::Key},
                      Route{"SftpKeyWithPassphrase", TestFtpServer::Sshd, TestFtpServer::Plain, FtpClient::Sftp,
                            Route::KeyWithPassphrase}),
    [](const auto& info) { return std::string(info.param.Name); });

// A client for the server over FTPES that trusts nothing yet, its files in `folder`.
void UseFtpes(FtpClient& client, const TestFtpServer& server, const QTemporaryDir& folder) {
  client.Transport = FtpClient::Ftpes;
  client.HostName = server.Host().toStdString();
  client.UserName = server.User().toStdString();
  client.PassWord = server.Password().toStdString();
  // The caller passes an empty folder to begin with no trusted server. AuthorityFile is left alone
  // here; a test that relies on an authority sets it itself.
  client.TrustFolder = folder.path();
  client.Timeout = 10;
  client.HostFileName = "index.html";
  client.LocalFileName = folder.filePath(QStringLiteral("datafile.brv"));
}

// A certificate an authority vouches for needs no question; one for another name is refused.
TEST(SecureClientRefusals, AnIssuedCertificateIsTakenOnlyForTheNameItCarries) {
  QString why;
  auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, &why);
  ASSERT_TRUE(server) << why.toStdString();
  server->PutFile(QStringLiteral("index.html"), kPage);
  QTemporaryDir folder;
  FtpClient client;
  UseFtpes(client, *server, folder);
  // The good name comes first and the wrong one second, on the same server and client. Nothing is
  // ever put in the trust store, so the first round can succeed only through the authority.
  for (const auto& [name, accepted] :
       {std::pair{QStringLiteral("127.0.0.1"), true}, std::pair{QStringLiteral("www.example.org"), false}}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(server->UseIssuedCertificate(name, &why)) << why.toStdString();
    client.AuthorityFile = server->AuthorityPath();
    // The accepted round has already sent a password, so the refused round cannot expect none at
    // all; it checks that the count has not grown since this point.
    const qsizetype logins = server->Commands().filter(QStringLiteral("PASS")).size();
    EXPECT_EQ(client.Connect(), accepted) << client.LastFailure().toStdString();
    EXPECT_EQ(client.PeerRefused(), !accepted);
    if (accepted) {
      EXPECT_TRUE(client.Get());
      // Without this the second round could not show anything about the new certificate, as it is
      // checked when a connection is made.
      client.Quit();
    } else {
      EXPECT_TRUE(client.Peer().Problem.contains(QStringLiteral("mismatch"))) << client.Peer().Problem.toStdString();
      EXPECT_EQ(server->Commands().filter(QStringLiteral("PASS")).size(), logins);
    }
  }
}

TEST(SecureClientRefusals, FtpesToAServerWithoutTlsSendsNoPassword) {
  QString why;
  // Started without a security argument, so the server offers no TLS while the client insists on
  // it.
  auto server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  ASSERT_TRUE(server) << why.toStdString();
  QTemporaryDir folder;
  FtpClient client;
  UseFtpes(client, *server, folder);
  QStringList log;
  client.OnDisplay = [&log](QObject*, const QString& line) { log << line; };
  EXPECT_FALSE(client.Connect());
  // No identity was shown, so there is nothing the user could be asked to trust; this is an
  // ordinary failure and not a refused peer.
  EXPECT_FALSE(client.PeerRefused());
  EXPECT_TRUE(client.LastFailure().contains(QStringLiteral("TLS")))
      << client.LastFailure().toStdString() << log.join("\n").toStdString();
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("PASS")).isEmpty());
  // Not even the user name may go out, which means the client has to settle TLS before it starts
  // to log in.
  EXPECT_TRUE(server->Commands().filter(QStringLiteral("USER")).isEmpty());
}

QByteArray Sample(const char* name) {
  // BREVILO_SAMPLES has to be a string literal, because it is joined to "/site/" at compile time.
  // A sample that cannot be opened comes back empty.
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both cycles as the window runs them, over each protocol: the first connect shows the server's
// identity and goes on once the user trusts it; later ones do not ask again.
class SecureCycles : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(GetParam().Kind, GetParam().Security, &why);
    ASSERT_TRUE(server) << why.toStdString();
    for (const char* page : {"index.html", "linkdata.html", "clubs.html", "gear.html"})
      server->PutFile(QLatin1String(page), Sample(page));
    // Built after the pages are on the server and declared after it, so the site is destroyed
    // while the server object still exists.
    site = std::make_unique<PublishTestSite>(*server);
    if (GetParam().How != Route::Password) {
      site->client.KeyPassphrase = GetParam().How == Route::KeyWithPassphrase ? "key-Phrase-9" : "";
      site->SetSetting("KeyFile", server->ClientKey(QString::fromStdString(site->client.KeyPassphrase)));
      // A wrong password on purpose, so that a login can succeed only by the key.
      site->SetSetting("Password", QStringLiteral("not-the-password"));
    }
  }
  std::unique_ptr<TestFtpServer> server;
  std::unique_ptr<PublishTestSite> site;
};

TEST_P(SecureCycles, BothCyclesPostOnceTheUserTrustsTheServer) {
  // The user says no first: the question is asked once, the connection fails, and the failure
  // reaches the window.
  site->window.TrustAnswer = false;
  site->news.Connect();
  EXPECT_FALSE(site->news.newsConnected());
  ASSERT_EQ(site->window.AskedToTrust.size(), 1);
  EXPECT_FALSE(site->window.Failures.isEmpty());

  site->window.TrustAnswer = true;
  site->news.Connect();
  ASSERT_TRUE(site->news.newsConnected()) << site->window.Log.join('\n').toStdString();
  // The count runs on from the refused attempt, so two means one more question: a refusal is not
  // remembered as an answer.
  EXPECT_EQ(site->window.AskedToTrust.size(), 2);
  site->newsSource.SetValue("Subline", "<I>- Ben</I>");
  site->news.Post();
  // A post that went through ends the connection, so still being connected here would mean that it
  // failed.
  EXPECT_FALSE(site->news.newsConnected()) << site->window.Log.join('\n').toStdString();
  QByteArray posted = Sample("index.html");
  const QByteArray subline = "<!-- SUBLINE --><I>- Anna</I>";
  // Replaced by position and length, so only the first match changes. The rest of the expected
  // page stays byte for byte as in the sample, and any other change made by the post would show.
  posted.replace(posted.indexOf(subline), subline.size(), "<!-- SUBLINE --><I>- Ben</I>");
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), posted);

  // The link cycle makes its own connection and must find the trust given during the news cycle.
  site->links.Connect();
  ASSERT_TRUE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  site->ChangeFirstLink("Lakeside Rowing Club");
  site->links.Post();
  EXPECT_FALSE(site->links.linksConnected()) << site->window.Log.join('\n').toStdString();
  EXPECT_TRUE(server->FileBytes(QStringLiteral("clubs.html")).contains("Lakeside Rowing Club"));
  // The changed link belongs to clubs.html, so the other page must keep its exact bytes.
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), Sample("gear.html"));
  EXPECT_EQ(server->FileNames(), QStringList({QStringLiteral("clubs.html"), QStringLiteral("gear.html"),
                                              QStringLiteral("index.html"), QStringLiteral("linkdata.html")}));
  EXPECT_EQ(site->window.AskedToTrust.size(), 2) << "a trusted server was asked about again";
}

// The same routes as for SecureClient except the key without a passphrase.
INSTANTIATE_TEST_SUITE_P(
    Servers, SecureCycles,
    ::testing::Values(Route{"PyftpdlibFtpes", TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, FtpClient::Ftpes},
                      Route{"VsftpdFtpes", TestFtpServer::Vsftpd, TestFtpServer::ExplicitTls, FtpClient::Ftpes},
                      Route{"VsftpdFtps", TestFtpServer::Vsftpd, TestFtpServer::ImplicitTls, FtpClient::Ftps},
                      Route{"SftpPassword", TestFtpServer::Sshd, TestFtpServer::Plain, FtpClient::Sftp},
                      Route{"SftpKeyWithPassphrase", TestFtpServer::Sshd, TestFtpServer::Plain, FtpClient::Sftp,
                            Route::KeyWithPassphrase}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
