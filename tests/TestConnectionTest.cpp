// Test connection in the properties dialog against real servers: a line per check with a tick or a
// cross, whether the user may write beside the news page, and nothing left on the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ConfigTestParts.h"
#include "FtpServers.h"
#include "QtPrinters.h"
#include "UserDialogs.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "WindowWait.h"

namespace {

// Reads one of the sample site's pages. EXPECT stands here because ASSERT's bare return does not
// compile in a function that gives a value; a page that cannot be opened fails the test and comes
// back empty.
QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(BREVILO_SAMPLES "/site/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// A page's size in the report's wording, so 1234 bytes of content give "1234 bytes", with no
// grouping of the digits.
QString Bytes(const QByteArray& page) { return QString::number(page.size()) + QStringLiteral(" bytes"); }

// The name the write check gives its file beside the page: that of an upload.
const QString kTestFile = QStringLiteral("\\.brevilo-upload-[0-9a-f]{8}");

// A server with the sample pages, and the dialog over a configuration of its own that names it.
class TestConnection : public ::testing::Test {
 protected:
  // Starts a server, puts both pages on it and writes a configuration for it. The folder must be
  // empty or end in a slash: "news/" makes the page "news/index.html", while the link index stays
  // at the top. When the server cannot start, server is null and the skip returns from Serve
  // alone, so a test that loops over servers has to look at the pointer before it goes on.
  void Serve(TestFtpServer::Kind kind, const QString& folder = {},
             TestFtpServer::Security security = TestFtpServer::Plain) {
    QString why;
    server = TestFtpServer::Start(kind, security, &why);
    if (!server) GTEST_SKIP() << why.toStdString();
    newsPage = folder + QStringLiteral("index.html");
    server->PutFile(newsPage, news);
    server->PutFile(QStringLiteral("linkdata.html"), links);
    // The kind is asked first, so an sshd server gives SFTP whatever the security; for the others
    // the security picks the protocol.
    const char* protocol = kind == TestFtpServer::Sshd              ? "SFTP"
                           : security == TestFtpServer::ExplicitTls ? "FTPES"
                           : security == TestFtpServer::ImplicitTls ? "FTPS"
                                                                    : "FTP";
    // The file carries just the protocol and the timeout. Host, user, password and paths are typed
    // into the dialog by OpenAndType.
    WriteConfigAt(ConfigPath(), {{"Protocol", protocol}, {"FTPTimeout", "20"}});
    // The user trusts the test's certificate or host key when asked.
    dialogs.TrustAnswer = true;
  }

  QString ConfigPath() const { return config.filePath(QStringLiteral("Brevilo.dbd")); }
  // Lies in the folder that OpenAndType passes as PendingUploadsFolder. The tests look here to see
  // whether a test file left on the server was noted for the next login.
  QString Pending() const { return config.filePath(QStringLiteral("uploads-pending")); }

  // Opens the dialog, types the server's settings in as a user does and leaves it on the Server page.
  std::unique_ptr<TfmWebProperties> OpenAndType(UserDialogs& answers) {
    // The password and passphrase functions give nothing and keep nothing, so the desktop's
    // credential store plays no part. The answers are held by pointer and must outlive the dialog.
    WebPropertiesServices services;
    services.ConfigFile = ConfigPath();
    services.FetchPassword = [] { return std::string(); };
    services.StorePassword = [](const std::string&) {};
    services.FetchPassphrase = [] { return std::string(); };
    services.StorePassphrase = [](const std::string&) {};
    // Trust and pending uploads share the fixture's folder, which lasts for the whole test. A
    // second dialog in the same test therefore finds what the first one left there.
    services.TrustFolder = config.path();
    services.PendingUploadsFolder = config.path();
    services.Dialogs = &answers;
    auto dialog = std::make_unique<TfmWebProperties>(std::move(services));
    dialog->show();
    dialog->activateWindow();
    // Typed keys need a window that has the focus, so nothing is clicked or typed before the
    // window is active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get(), kWindowWaitMs));
    // Each field with its text, in typing order. The server's page paths have no leading slash, so
    // one is put before them.
    const std::vector<std::pair<TlxEdit97*, QString>> typed = {
        {dialog->edHost, server->Host()},
        {dialog->edUsername, server->User()},
        {dialog->edPassword, server->Password()},
        {dialog->edDatafile, QLatin1Char('/') + server->PagePath(newsPage)},
        {dialog->lxEdit973, QLatin1Char('/') + server->PagePath(QStringLiteral("linkdata.html"))},
    };
    QTabBar* tabs = dialog->PageControl->tabBar();
    // The tab comes first, as a field on a hidden page cannot take the click. The field's parent
    // widget must be the tab page itself, or indexOf would not find it.
    for (const auto& [edit, text] : typed) {
      QTest::mouseClick(tabs, Qt::LeftButton, {},
                        tabs->tabRect(dialog->PageControl->indexOf(edit->parentWidget())).center());
      QTest::mouseClick(edit, Qt::LeftButton);
      // Selects what the field already holds, so that the typing replaces it. An empty text sends
      // no keys at all, hence the Delete key in that case.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
      else
        QTest::keyClicks(edit, text);
      // Catches a field that dropped or changed keys here, before it could show up as a puzzling
      // failure of the connection.
      EXPECT_EQ(edit->text(), text) << edit->objectName().toStdString();
    }
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    return dialog;
  }

  // Clicks Test connection and gives the one message it showed, under which icon.
  QString Report(bool& information) {
    // The lists are emptied after the dialog has opened and been filled in, so that what is
    // counted below comes from the click on the button.
    auto dialog = OpenAndType(dialogs);
    dialogs.Informations.clear();
    dialogs.Warnings.clear();
    QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
    // The click is expected to return when the checks are over, so the message can be read
    // straight away.
    EXPECT_FALSE(dialog->Testing());
    // One message over both lists together: a report shown twice, or as a warning and an
    // information, fails here.
    EXPECT_EQ(dialogs.Informations.size() + dialogs.Warnings.size(), 1)
        << (dialogs.Informations + dialogs.Warnings).join("\n---\n").toStdString();
    information = !dialogs.Informations.isEmpty();
    dialog->btCancelClick();
    // One of the two lists is empty, so their sum is the message itself. With no message at all,
    // value(0) gives an empty string instead of reading past the end.
    return (dialogs.Informations + dialogs.Warnings).value(0);
  }

  // The server holds the pages as they were and nothing beside them.
  void ExpectServerAsItWas() {
    EXPECT_EQ(server->FileBytes(newsPage), news) << "the news page, byte for byte";
    EXPECT_EQ(server->FileBytes(QStringLiteral("linkdata.html")), links);
    // Any name with ".brevilo-" in it counts as a leftover, wherever the server lists it.
    const QStringList files = server->FileNames();
    EXPECT_EQ(files.filter(QStringLiteral(".brevilo-")), QStringList()) << files.join(' ').toStdString();
    // A page in a folder has that folder read from the disk as well. Hidden is needed in the
    // filter because the test file's suffix shows that dot names matter here, and QDir leaves them
    // out otherwise; index.html must be the one file there.
    if (newsPage.contains('/')) {
      EXPECT_EQ(QDir(QFileInfo(server->LocalPath(newsPage)).path()).entryList(QDir::Files | QDir::Hidden),
                QStringList{"index.html"});
    }
  }

  // Each line of the report matches its pattern.
  static void ExpectLines(const QString& report, const QStringList& patterns) {
    const QStringList lines = report.split('\n');
    // The counts must agree before the loop, which uses one index for both lists. ASSERT leaves
    // this helper, not the test that called it.
    ASSERT_EQ(lines.size(), patterns.size()) << report.toStdString();
    // The pattern has to cover the whole line, so words added at either end fail. Fixed text must
    // be escaped by the caller, since its dots and brackets would otherwise act as pattern signs.
    for (qsizetype i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(patterns[i])).match(lines[i]).hasMatch())
          << "line " << i + 1 << ": " << lines[i].toStdString() << "\n  expected: " << patterns[i].toStdString();
  }

  // The pattern for the report's first line. Host and user go in through one call of arg, so a
  // percent sign in the host is not taken for the next place to fill.
  QString Logged() const {
    return QRegularExpression::escape(QStringLiteral("✓ Logged in to %1 as %2.").arg(server->Host(), server->User()));
  }
  // Two patterns joined by a line break, news page first. Callers take them apart with
  // section('\n', 0, 0) and section('\n', 1, 1), because ExpectLines wants one pattern for each
  // line.
  QString PagesRead() const {
    return QRegularExpression::escape(
               QStringLiteral("✓ The news page /%1 can be read (%2).").arg(server->PagePath(newsPage), Bytes(news))) +
           QLatin1Char('\n') +
           QRegularExpression::escape(QStringLiteral("✓ The link index /%1 can be read (%2).")
                                          .arg(server->PagePath(QStringLiteral("linkdata.html")), Bytes(links)));
  }
  // The page's path up to and with its last slash: "/news/index.html" gives "/news/" and
  // "/index.html" gives "/".
  QString Folder() const {
    const QString page = QLatin1Char('/') + server->PagePath(newsPage);
    return page.left(page.lastIndexOf('/') + 1);
  }

  // Declared first and so destroyed last, after the server and the dialogs' answers.
  QTemporaryDir config;
  FakeDialogs dialogs;
  // Each call of Serve puts a new server here; the old one goes once the new one has started.
  std::unique_ptr<TestFtpServer> server;
  QString newsPage;
  const QByteArray news = Sample("index.html");
  const QByteArray links = Sample("linkdata.html");
};

// One server to run the same checks against. Security has a default, so the plain routes leave it
// out.
struct Route {
  const char* Name;
  TestFtpServer::Kind Kind;
  const char* Folder;  // of the news page
  TestFtpServer::Security Security = TestFtpServer::Plain;
};

// The same five lines are expected over each protocol, in the order login, news page, link index,
// test file stored, test file removed.
TEST_F(TestConnection, AWritableFolderGetsATickForEveryCheckUnderTheInformationIcon) {
  for (const Route& route :
       {Route{"FTP", TestFtpServer::Pyftpdlib, ""}, Route{"FTP, page in a folder", TestFtpServer::Pyftpdlib, "news/"},
        Route{"SFTP", TestFtpServer::Sshd, "news/"}, Route{"vsftpd", TestFtpServer::Vsftpd, ""},
        Route{"FTPES, vsftpd", TestFtpServer::Vsftpd, "", TestFtpServer::ExplicitTls}}) {
    SCOPED_TRACE(route.Name);
    Serve(route.Kind, QLatin1String(route.Folder), route.Security);
    // A server that could not start leaves nothing to test on this route; the loop goes on to the
    // next one.
    if (!server) continue;
    bool information = false;
    const QString report = Report(information);
    EXPECT_TRUE(information) << "all is well";
    // The test file's name is the page's whole path with a suffix, such as
    // "/news/index.html.brevilo-upload-0a1b2c3d". The path is escaped, while kTestFile is already
    // a pattern and must stay as it is.
    const QString file = QRegularExpression::escape(QLatin1Char('/') + server->PagePath(newsPage)) + kTestFile;
    ExpectLines(
        report,
        {Logged(), PagesRead().section('\n', 0, 0), PagesRead().section('\n', 1, 1),
         QRegularExpression::escape(QStringLiteral("✓ The user may write in the news page's folder %1: a test file was "
                                                   "stored with all its bytes.")
                                        .arg(Folder())),
         QStringLiteral("✓ The test file %1 was removed again\\.").arg(file)});
    ExpectServerAsItWas();
    // The commands the server received are looked at on the pyftpdlib routes. They show what the
    // file list cannot: that a file was really sent and deleted again.
    if (route.Kind == TestFtpServer::Pyftpdlib) {
      // The file went up beside the page, and came down again.
      const QStringList sent = server->Commands();
      EXPECT_EQ(sent.filter(QRegularExpression("^STOR " + QRegularExpression::escape(server->PagePath(newsPage)) +
                                               kTestFile + "$"))
                    .size(),
                1)
          << sent.join('\n').toStdString();
      EXPECT_EQ(sent.filter(QRegularExpression("^DELE " + QRegularExpression::escape(server->PagePath(newsPage)) +
                                               kTestFile + "$"))
                    .size(),
                1);
      // The check must not send the news page itself. The closing $ matters, as without it the
      // test file's own STOR, which begins with the same path, would be counted too.
      EXPECT_EQ(sent.filter(QRegularExpression("^STOR " + QRegularExpression::escape(server->PagePath(newsPage)) + "$"))
                    .size(),
                0);
    }
    EXPECT_FALSE(QFile::exists(Pending())) << "nothing is left for the next login";
  }
}

TEST_F(TestConnection, AFolderThatTakesNoFileIsACrossThatSaysWhatTheServerSaidAndWhatToDo) {
  // One way for a server to refuse or spoil the test file. A null Fault means that the pages'
  // folder is made read-only instead.
  struct Case {
    const char* Name;
    TestFtpServer::Kind Kind;
    const char* Fault;  // pyftpdlib's; for sshd the folder is made read-only
    QString WriteLine;  // a pattern
  };
  // The advice that ends the line when the server refuses the file. It is plain text, escaped
  // together with the words before it.
  const QString refused =
      QStringLiteral(". Check that the user may write in that folder, or ask the host to allow it.");
  // Where the server's words or numbers can vary, a piece of pattern stands between escaped
  // pieces: the byte counts of the short upload, and the wording of the SFTP refusal.
  const std::vector<Case> cases = {
      {"FTP refuses the upload", TestFtpServer::Pyftpdlib, "stor-refuse",
       QRegularExpression::escape(
           "✗ A test file could not be stored in the news page's folder /: the server refused to store it "
           "(553 Upload refused.)" +
           refused)},
      {"FTP keeps less than it was sent", TestFtpServer::Pyftpdlib, "stor-short",
       QRegularExpression::escape("✗ A test file could not be stored in the news page's folder /: the server kept ") +
           "\\d+ of the \\d+ bytes sent\\. Posts would arrive cut: ask the host whether the space on the server is "
           "used up\\."},
      {"SFTP into a read-only folder", TestFtpServer::Sshd, nullptr,
       QRegularExpression::escape(
           "✗ A test file could not be stored in the news page's folder /: the server refused to store it (") +
           ".*[Pp]ermission denied.*" + QRegularExpression::escape(")" + refused)},
      {"vsftpd into a read-only folder", TestFtpServer::Vsftpd, nullptr,
       QRegularExpression::escape(
           "✗ A test file could not be stored in the news page's folder /pub/: the server refused to store it "
           "(553 Could not create file.)" +
           refused)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    Serve(test.Kind);
    if (!server) continue;
    // The folder on this machine's disk that holds the news page, whose mode decides what the SFTP
    // and vsftpd users may do.
    const QString pages = QFileInfo(server->LocalPath(newsPage)).path();
    if (test.Fault)
      server->SetFault(QLatin1String(test.Fault));
    else
      ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0555), 0);  // the SFTP user is no root
    // Mode 0555 still lets the folder be listed and its pages read, so the lines about the pages
    // keep their ticks and the write alone fails.
    bool information = true;
    const QString report = Report(information);
    // Write permission comes back as soon as the report is in, before the next case.
    if (!test.Fault) ::chmod(QFile::encodeName(pages).constData(), 0777);
    EXPECT_FALSE(information) << "a warning when any check fails";
    // The last line has a tick although the write failed: nothing remains to be removed, even
    // where the server had kept part of the file.
    ExpectLines(report, {Logged(), PagesRead().section('\n', 0, 0), PagesRead().section('\n', 1, 1), test.WriteLine,
                         QStringLiteral("✓ No test file was left on the server\\.")});
    ExpectServerAsItWas();
    EXPECT_FALSE(QFile::exists(Pending()));
  }
}

TEST_F(TestConnection, ATestFileThatCannotBeRemovedIsNamedAndTheNextLoginRemovesIt) {
  Serve(TestFtpServer::Pyftpdlib);
  // The upload works and the deletion is refused, so the write line keeps its tick and the removal
  // line alone gets a cross.
  server->SetFault(QStringLiteral("dele-refuse"));
  bool information = true;
  const QString report = Report(information);
  EXPECT_FALSE(information);
  // The name has random digits, so it is read from the server and then looked for in the report
  // and in the pending file.
  const QStringList left = server->FileNames().filter(QStringLiteral(".brevilo-upload-"));
  ASSERT_EQ(left.size(), 1) << server->FileNames().join(' ').toStdString();
  ExpectLines(report, {Logged(), PagesRead().section('\n', 0, 0), PagesRead().section('\n', 1, 1),
                       QRegularExpression::escape(
                           QStringLiteral("✓ The user may write in the news page's folder /: a test file was stored "
                                          "with all its bytes.")),
                       QRegularExpression::escape(
                           QStringLiteral("✗ The test file /%1 could not be removed: 550 Deleting is not allowed "
                                          "here. Delete it with another FTP program; Brevilo also removes it at "
                                          "its next connection to this server.")
                               .arg(left[0]))});
  EXPECT_TRUE(FileBytes(Pending()).contains(left[0].toUtf8())) << "kept among the unfinished uploads";
  EXPECT_EQ(server->FileBytes(newsPage), news);

  // Once the server lets it, the next test's login takes the leftover away, and all is well.
  server->SetFault(QString());
  // This run makes a test file of its own too. A clean server afterwards shows that both the old
  // one and the new one are gone.
  const QString again = Report(information);
  EXPECT_TRUE(information) << again.toStdString();
  ExpectServerAsItWas();
  EXPECT_FALSE(QFile::exists(Pending()));
}

TEST_F(TestConnection, ClosingTheDialogWhileTheTestFileGoesUpLeavesItToTheNextLogin) {
  Serve(TestFtpServer::Pyftpdlib);
  // The server makes the file and then takes nothing more of it.
  server->SetFault(QStringLiteral("stall-data:.brevilo-upload-"));
  auto dialog = OpenAndType(dialogs);
  QTimer closer;
  // Runs while the click below is still waiting for the upload, since the dialog keeps handling
  // events during the checks.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Closing waits until the file exists on the server. Closed earlier, the dialog might still be
    // logging in or reading pages, and there would be no leftover to test.
    if (server->FileNames().filter(QStringLiteral(".brevilo-upload-")).isEmpty()) return;
    // Stopped before the close, so that a later tick cannot close the dialog a second time.
    closer.stop();
    dialog->close();
  });
  closer.start(50);
  QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
  // The click has returned, so the close ended the stalled check. The dialog object is still held
  // here and can be asked about its state.
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(dialog->Testing());
  EXPECT_TRUE(dialogs.Informations.isEmpty() && dialogs.Warnings.isEmpty()) << "nothing to show for a dialog that went";
  const QStringList left = server->FileNames().filter(QStringLiteral(".brevilo-upload-"));
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(FileBytes(Pending()).contains(left[0].toUtf8())) << "kept among the unfinished uploads";

  // With the stall lifted, a second dialog's login must clear the leftover before its own checks
  // can end in five ticks.
  server->SetFault(QString());
  bool information = false;
  const QString again = Report(information);
  EXPECT_TRUE(information) << again.toStdString();
  ExpectServerAsItWas();
  EXPECT_FALSE(QFile::exists(Pending()));
}

// The real message box: its icon says at a glance whether all is well.
TEST_F(TestConnection, TheMessageBoxShowsTheInformationIconOnlyWhenAllIsWell) {
  Serve(TestFtpServer::Pyftpdlib);
  QtDialogs real;
  for (const auto& [fault, icon] :
       {std::pair{"", QMessageBox::Information}, std::pair{"stor-refuse", QMessageBox::Warning}}) {
    SCOPED_TRACE(fault);
    // The empty name in the first round stands for no fault; the second round sets one on the same
    // server.
    server->SetFault(QLatin1String(fault));
    auto dialog = OpenAndType(real);
    // A name of its own: clang 14 lets no lambda take a structured binding.
    const QString shot = *fault ? QLatin1String(fault) : QStringLiteral("all-well");
    // Stays NoIcon if no box is ever seen, which then fails the comparison below.
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    QString text;
    QTimer answer;
    // The box is modal and holds up the click on Test connection until it is answered, so the
    // timer has to be running before that click.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      // Stopped before the picture and the click, so that no further tick handles the same box.
      // Icon and text are read while the box is still open.
      answer.stop();
      shown = box->icon();
      text = box->text();
      // To look at: the marks must be readable in the system's font.
      QDir().mkpath(QStringLiteral(BREVILO_SCREENSHOTS));
      box->grab().save(QStringLiteral(BREVILO_SCREENSHOTS "/connection-test-%1.png").arg(shot));
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(50);
    QTest::mouseClick(dialog->btTestConnection, Qt::LeftButton);
    EXPECT_EQ(shown, icon);
    // Five marks in both rounds: login, two pages, write and removal. A failed write changes a
    // tick to a cross but drops no line.
    EXPECT_EQ(text.count(QStringLiteral("✓")) + text.count(QStringLiteral("✗")), 5) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("✗")), icon == QMessageBox::Warning) << text.toStdString();
    // Answering the box must leave the properties dialog open, so that the user can correct the
    // settings.
    EXPECT_TRUE(dialog->isVisible());
    dialog->btCancelClick();
    ExpectServerAsItWas();
  }
}

}  // namespace
