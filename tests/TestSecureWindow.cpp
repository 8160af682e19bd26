// The main window over the secure protocols: the first Connect shows the server's identity in
// the trust dialog, goes on once trusted, and never asks again; the dialogs as the user sees them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "TrustDialog.h"
#include "TrustStore.h"
#include "lxButton.h"
#include "lxEdit97.h"
#include "WindowWait.h"

namespace {

// Protocol goes into the configuration as text while Kind and Security start the server, so the
// three have to describe the same route.
struct WindowRoute {
  const char* Name;
  TestFtpServer::Kind Kind;
  TestFtpServer::Security Security;
  const char* Protocol;
};

class SecureWindow : public MainFormTest, public ::testing::WithParamInterface<WindowRoute> {
 protected:
  void SetUp() override {
    QString why;
    server = TestFtpServer::Start(GetParam().Kind, GetParam().Security, &why);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the test can use server
    // without a null check.
    ASSERT_TRUE(server) << why.toStdString();
    server->PutFile(QStringLiteral("index.html"), Sample("index.html"));
    // The entry is not left empty: a server without a password gets "guest".
    store.Entry = server->Password().isEmpty() ? "guest" : server->Password().toStdString();
    WriteConfig({{"Host", server->Host().toStdString()},
                 {"Protocol", GetParam().Protocol},
                 {"Username", server->User().toStdString()},
                 {"Datafile", "/" + server->PagePath(QStringLiteral("index.html")).toStdString()}});
  }
  std::unique_ptr<TestFtpServer> server;
};

// One window connects three times: refused, trusted, and again after the post. The running count
// of questions goes 1, 2, 2, which tells a remembered trust from a repeated question.
TEST_P(SecureWindow, TheFirstConnectAsksToTrustTheServerAndThePostGoesUpEncrypted) {
  TfmMain& main = Open();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  dialogs.TrustAnswer = false;
  // Both flags can only turn true, so one bad moment is kept. They would also stay false if no
  // question came, which the count of AskedToTrust below rules out.
  bool waitCovered = false;
  bool windowLocked = false;
  dialogs.WhileTrustAsked = [this, &main, &waitCovered, &windowLocked] {
    waitCovered = waitCovered || wait->isVisible();
    windowLocked = windowLocked || !main.isEnabled();
  };
  // The checks that follow do not wait, so they rely on the whole command, question included,
  // being over when click() returns.
  main.btConnect->click();
  EXPECT_FALSE(waitCovered) << "the wait window stood over the question";
  EXPECT_FALSE(windowLocked) << "the question was asked over a locked window";
  EXPECT_TRUE(main.isEnabled()) << "the window stayed locked after the command";
  EXPECT_FALSE(main.newsConnected());
  // This has to be an ASSERT, since the next check reads entry 0.
  ASSERT_EQ(dialogs.AskedToTrust.size(), 1);
  const bool sftp = GetParam().Kind == TestFtpServer::Sshd;
  EXPECT_EQ(dialogs.AskedToTrust[0].Fingerprint,
            sftp ? server->HostKeyFingerprint() : server->CertificateFingerprint());
  // A refusal must leave no trust file behind, whichever of the two names the route uses.
  EXPECT_FALSE(QFile::exists(Folder() + (sftp ? "known_hosts" : "trusted-certificates")));

  dialogs.TrustAnswer = true;
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  // One question from the refusal plus one from this connect; a count of 1 would mean the refused
  // server was let in unasked.
  EXPECT_EQ(dialogs.AskedToTrust.size(), 2);
  TNewsPage& page = *main.NewsPage;
  page.edTitle->setFocus();
  // With the old title selected, the first typed key replaces it instead of adding to it.
  page.edTitle->selectAll();
  QTest::keyClicks(page.edTitle, QStringLiteral("<H3>Over a secure line</H3>"));
  main.btPost->click();
  // Posting ends the connection, so the next click connects anew and has to check the server's
  // identity again.
  EXPECT_FALSE(main.newsConnected());
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("<H3>Over a secure line</H3>"));
  main.btConnect->click();
  EXPECT_TRUE(main.newsConnected());
  EXPECT_EQ(dialogs.AskedToTrust.size(), 2) << "a trusted server was asked about again";
}

// The last argument turns Name into the test's suffix, such as "/Ftpes"; GoogleTest needs these to
// be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Servers, SecureWindow,
                         ::testing::Values(WindowRoute{"Ftpes", TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls,
                                                       "FTPES"},
                                           WindowRoute{"Sftp", TestFtpServer::Sshd, TestFtpServer::Plain, "SFTP"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each kind of refusal shows what it is and why; only a changed host key offers no trust.
TEST(TrustDialogs, EachRefusalShowsTheIdentityAndOnlyAChangedHostKeyOffersNoTrust) {
  PeerIdentity certificate;
  certificate.Type = PeerIdentity::Certificate;
  certificate.Host = QStringLiteral("ftp.example.org:21");
  certificate.Fingerprint =
      QStringLiteral("AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89");
  certificate.Subject = QStringLiteral("CN=ftp.example.org,O=Example");
  certificate.Issuer = QStringLiteral("CN=ftp.example.org,O=Example");
  certificate.ValidFrom = QStringLiteral("Dec 20 10:00:00 2026 GMT");
  certificate.ValidUntil = QStringLiteral("Dec 22 10:00:00 2026 GMT");
  certificate.Problem = QStringLiteral("self-signed certificate");
  // Copied once all other fields are set, so the two cases differ in Changed alone.
  PeerIdentity changedCertificate = certificate;
  changedCertificate.Changed = true;
  PeerIdentity hostKey;
  hostKey.Type = PeerIdentity::HostKey;
  // The port is not 22, which is why the ssh-keygen line expected below has the host in brackets:
  // [sftp.example.org]:2222.
  hostKey.Host = QStringLiteral("sftp.example.org:2222");
  hostKey.KeyType = QStringLiteral("ssh-ed25519");
  hostKey.Fingerprint = QStringLiteral("SHA256:s72Ap8ie0iRr3JibBAD/tQMAQYqDMU1xDsXVvrWXba0");
  hostKey.Problem = QStringLiteral("the server's host key is not known yet");
  PeerIdentity changedKey = hostKey;
  changedKey.Changed = true;

  const struct {
    const char* Name;
    // A reference, so the identities above must outlive the table.
    const PeerIdentity& Identity;
    bool Trustable;
    QStringList Shown;
  } cases[] = {
      {"certificate",
       certificate,
       true,
       {certificate.Fingerprint, certificate.Subject, certificate.ValidUntil, "self-signed certificate"}},
      {"certificate-changed", changedCertificate, true, {certificate.Fingerprint, "not the one trusted for it before"}},
      {"hostkey", hostKey, true, {hostKey.Fingerprint, "ssh-ed25519"}},
      {"hostkey-changed", changedKey, false, {hostKey.Fingerprint, "ssh-keygen -R '[sftp.example.org]:2222'"}},
  };
  const QString shots = QStringLiteral(BREVILO_SCREENSHOTS);
  QDir().mkpath(shots);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TrustDialog dialog(c.Identity, QStringLiteral("/home/me/.config/Brevilo/known_hosts"));
    EXPECT_EQ(dialog.TrustButton() != nullptr, c.Trustable);
    // For the changed host key TrustButton() is null, so this also demands that a default button
    // exists, which the click below needs.
    EXPECT_NE(dialog.defaultButton(), dialog.TrustButton()) << "Enter must not trust";
    const QString text = dialog.text() + dialog.informativeText();
    // A part may stand in either text. Escaping would alter <, >, & and double quotes; the single
    // quotes of the ssh-keygen line stay as they are.
    for (const QString& part : c.Shown) EXPECT_TRUE(text.contains(part.toHtmlEscaped())) << part.toStdString();
    bool answered = false;
    // Queued before Ask() because that call blocks until an answer; the timer fires once its event
    // loop runs. The picture is taken before the click closes the dialog.
    QTimer::singleShot(0, &dialog, [&] {
      dialog.grab().save(shots + QStringLiteral("/trust-%1.png").arg(QLatin1String(c.Name)));
      if (dialog.TrustButton())
        dialog.TrustButton()->click();
      else
        dialog.defaultButton()->click();
      answered = true;
    });
    EXPECT_EQ(dialog.Ask(), c.Trustable);
    // Without this, an Ask() that returned false without showing anything would pass as the
    // changed host key case.
    EXPECT_TRUE(answered);
  }
}

}  // namespace
