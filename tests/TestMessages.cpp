// How a command's end is shown to the user: the whole sentence in the strip above the status bar,
// at the smallest window too; a failure that names the page, says in plain words what went wrong
// and what to do; and a plain line when all went well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "FailureText.h"
#include "FtpClient.h"
#include "HistoryForm.h"
#include "LinksForm.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "SmallDisk.h"
#include "TrustStore.h"
#include "WindowWait.h"

namespace {

// Calls FailureText on failures built by hand, so neither a server nor a window is needed. The
// whole sentence is compared, so a change of wording in FailureText must be made in this table
// too.
TEST(FailureSentences, NameThePageWhatWentWrongAndWhatToDo) {
  const QString properties = QStringLiteral("Web \u203A Properties");
  // One failure and the full sentence expected for it. The values of a StepFailure are given in
  // order: the step, the page, the cause, the reply number (0 where the server sent none) and the
  // words that go between the parentheses.
  struct Case {
    StepFailure Failure;
    QString Sentence;
  };
  // The step, the cause and the number choose the sentence together. Upload with Refused gives the
  // advice on write rights for 553 but the advice on space for 452; 550 reads "was not found" on
  // Download, yet tells of the unchanged check on Check. Download with NotFound and 0 gives the
  // same advice as Refused with 550. A full stop that ends the server's words is dropped before
  // the closing parenthesis, empty words leave out the parentheses, and an empty page name becomes
  // "the page".
  const Case cases[] = {
      {{FailedStep::Upload, "index.html", FailureCause::Refused, 553, "553 Upload refused."},
       "The server refused to store index.html (553 Upload refused). Check that the user may write in that folder."},
      {{FailedStep::Upload, "index.html", FailureCause::Refused, 452, "452 Insufficient storage"},
       "The server has no room to store index.html (452 Insufficient storage). Free some space on the server, or ask "
       "its host for more."},
      {{FailedStep::Download, "clubs.html", FailureCause::Refused, 550, "550 No such file or directory."},
       "clubs.html was not found on the server (550 No such file or directory). Check the page's path in " +
           properties + "."},
      {{FailedStep::Download, "clubs.html", FailureCause::NotFound, 0, "Remote file not found"},
       "clubs.html was not found on the server (Remote file not found). Check the page's path in " + properties + "."},
      {{FailedStep::Check, "index.html", FailureCause::Refused, 550, "550 No such file"},
       "index.html could not be found on the server to check that it is unchanged (550 No such file). Check that it is "
       "still "
       "there; File \u203A History can put a version back."},
      {{FailedStep::Connect, "index.html", FailureCause::LoginRefused, 530, "530 Login incorrect."},
       "The server refused the login for index.html (530 Login incorrect). Check the user name and the password in " +
           properties + "."},
      {{FailedStep::Connect, "index.html", FailureCause::Unreachable, 0, "Couldn't connect to server"},
       "The server could not be reached for index.html (Couldn't connect to server). Check the host name and port in " +
           properties + ", and that this computer is online."},
      {{FailedStep::Download, "gear.html", FailureCause::TimedOut, 0, "nothing moved for 60 seconds, the time-out"},
       "The server stopped answering while downloading gear.html (nothing moved for 60 seconds, the time-out). Try "
       "again later, or "
       "raise the FTP time-out in " +
           properties + "."},
      {{FailedStep::Download, "index.html", FailureCause::LocalFile, 0,
        "\"/home/u/datafile.brv\" could not be written: No space left on device"},
       "The disk of this computer has no room for index.html (\"/home/u/datafile.brv\" could not be written: No space "
       "left on "
       "device). Free some space on it, then try again."},
      {{FailedStep::Download, "index.html", FailureCause::NotEditable, 0, "end marker \"<!-- /DATA -->\" is missing"},
       "index.html cannot be edited (end marker \"<!-- /DATA -->\" is missing). Correct the page on the server, or put "
       "a good "
       "version back with File \u203A History, then connect again."},
      {{FailedStep::Quit, "index.html", FailureCause::Unknown, 0, "no 221 reply"},
       "index.html was stored, but the server did not end the session cleanly (no 221 reply). Disconnect and connect "
       "again to go "
       "on from what the server holds."},
      {{FailedStep::Upload, "gear.html", FailureCause::Unknown, 0, ""},
       "Storing gear.html failed. Try again; the log shows the server's dialogue."},
      {{FailedStep::Version, "", FailureCause::LocalFile, 0, "object not found"},
       "The version of the page could not be read from the history (object not found). Choose another version, or "
       "check the "
       "history folder beside the configuration."},
  };
  // EXPECT rather than ASSERT, so one wrong sentence does not hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.Failure), c.Sentence);
}

// What the client meets on a real server comes out as a sentence that says what went wrong.
TEST(ClientFailures, AreToldInPlainWordsWithTheServersOwn) {
  QString why;
  const std::unique_ptr<TestFtpServer> server = TestFtpServer::Start(TestFtpServer::Pyftpdlib, &why);
  ASSERT_TRUE(server) << why.toStdString();
  // The page that the rows ask for or try to replace. Its bytes are compared again after the loop.
  server->PutFile(QStringLiteral("index.html"), "<HTML>a page</HTML>\r\n");
  QTemporaryDir local;
  // A disk filled up beforehand, for the row that needs a write to run out of room. Without the
  // mount that one row fails and the others still run.
  SmallDisk disk(64);
  if (disk.Mounted()) disk.Fill();
  // Fault is the name handed to the test server, empty for none. Set changes the client after the
  // common settings are made. Step decides which transfer is run after Connect and is also the
  // step told to ClientFailure.
  struct Case {
    const char* Name;
    const char* Fault;
    std::function<void(FtpClient&)> Set;
    FailedStep Step;
    // Just the start is compared, as what follows, such as the text after "(530 ", comes from the
    // server or a library.
    QString Expected;  // the start of the sentence
  };
  const auto get = [](FtpClient& client) { return client.Get(); };
  const auto put = [](FtpClient& client) { return client.Put(); };
  // A row either makes the server misbehave or spoils one setting of the client, and "stalled"
  // does both: its time-out of 2 replaces the usual 10, which shortens the wait and shows up in
  // the sentence as "2 seconds". In "too large" a limit of 4 meets a page of 21 bytes. The "full
  // disk" row asks for its path inside Set, so the path is not needed until the mount has been
  // checked.
  const Case cases[] = {
      {"login refused", "login", {}, FailedStep::Connect, "The server refused the login for index.html (530 "},
      {"no such page", "", [](FtpClient& c) { c.HostFileName = "nothere.html"; }, FailedStep::Download,
       "nothere.html was not found on the server (550 "},
      {"upload refused",
       "stor-refuse",
       {},
       FailedStep::Upload,
       "The server refused to store index.html (553 Upload refused)."},
      {"nobody listening", "", [](FtpClient& c) { c.HostName = "127.0.0.1:1"; }, FailedStep::Connect,
       "The server could not be reached for index.html ("},
      {"no TLS offered", "", [](FtpClient& c) { c.Transport = FtpClient::Ftpes; }, FailedStep::Connect,
       "The server offers no secure connection, so nothing was sent for index.html ("},
      {"unknown protocol", "",
       [](FtpClient& c) { c.SettingError = QStringLiteral("the protocol \"FTPX\" is none of FTP"); },
       FailedStep::Connect, "The settings cannot be used for index.html, so nothing was sent (the protocol \"FTPX\""},
      {"too large", "", [](FtpClient& c) { c.MaxPageSize = 4; }, FailedStep::Download,
       "index.html is larger than a page may be ("},
      {"stalled", "stall", [](FtpClient& c) { c.Timeout = 2; }, FailedStep::Download,
       "The server stopped answering while downloading index.html (nothing moved for 2 seconds, the time-out)."},
      {"full disk", "", [&disk](FtpClient& c) { c.LocalFileName = disk.Path(QStringLiteral("datafile.brv")); },
       FailedStep::Download, "The disk of this computer has no room for index.html ("},
  };
  // The settings that would work. They are applied before a row's Set, which then overrides one of
  // them; the other order would undo the row's change.
  const auto clientOf = [&local](const TestFtpServer& on, FtpClient& client) {
    client.HostName = on.Host().toStdString();
    client.UserName = on.User().toStdString();
    client.PassWord = on.Password().toStdString();
    client.Timeout = 10;
    client.HostFileName = "index.html";
    client.LocalFileName = local.filePath(QStringLiteral("datafile.brv"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A missing small disk counts as a failure, not as a silent skip, and continue lets any later
    // row run.
    if (QLatin1String(c.Name) == QLatin1String("full disk") && !disk.Mounted()) {
      ADD_FAILURE() << disk.Why().toStdString();
      continue;
    }
    // A new client for each row, so that no setting or failure of the row before carries over.
    FtpClient client;
    clientOf(*server, client);
    // Written before Set runs, so it lands in the temporary folder and not on the full disk. Its
    // text differs from the server's page, so an upload that got through would show in the
    // comparison after the loop.
    QFile copy(client.LocalFileName);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("<HTML>the new page</HTML>\r\n");
    copy.close();
    // Rows with {} hold an empty std::function, and calling that would throw.
    if (c.Set) c.Set(client);
    // Set before Connect, because the login fault has to act during it.
    server->SetFault(QLatin1String(c.Fault));
    // A transfer is tried only after a good Connect. In a row with FailedStep::Connect no transfer
    // follows, so Connect itself must have returned false. A transfer row whose Connect fails also
    // ends with done false; then it is the sentence that shows the difference.
    bool done = client.Connect();
    if (done && c.Step == FailedStep::Download) done = get(client);
    if (done && c.Step == FailedStep::Upload) done = put(client);
    // Cleared before the assertion, which may leave the test at once.
    server->SetFault({});
    ASSERT_FALSE(done);
    // Taken from the client and not written out, since "no such page" changes the name to
    // nothere.html.
    const QString page = QString::fromStdString(client.HostFileName);
    // Built before Abort, while the client is still as the failed step left it.
    const QString sentence = FailureText(ClientFailure(c.Step, page, client));
    EXPECT_TRUE(sentence.startsWith(c.Expected)) << sentence.toStdString();
    client.Abort();
  }
  // None of the failed commands, the refused upload included, may have touched the page.
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), "<HTML>a page</HTML>\r\n");

  // A certificate nobody vouches for, that the user was not asked to trust.
  const std::unique_ptr<TestFtpServer> secure =
      TestFtpServer::Start(TestFtpServer::Pyftpdlib, TestFtpServer::ExplicitTls, &why);
  ASSERT_TRUE(secure) << why.toStdString();
  FtpClient client;
  clientOf(*secure, client);
  client.Transport = FtpClient::Ftpes;
  // The host, user and password are right here, so what is left to refuse is the certificate.
  ASSERT_FALSE(client.Connect());
  const QString sentence = FailureText(ClientFailure(FailedStep::Connect, QStringLiteral("index.html"), client));
  EXPECT_TRUE(sentence.startsWith(
      QLatin1String("The server's identity was not accepted, so nothing was sent for index.html (the "
                    "server's certificate (")))
      << sentence.toStdString();
  // The end is checked apart from the start, because the details of the certificate stand between
  // them and are not fixed.
  EXPECT_TRUE(sentence.endsWith(QLatin1String("Connect again, and trust it only if its fingerprint is your server's.")))
      << sentence.toStdString();
}

// Over SFTP too: a host key nobody trusts yet, a refused login, a page that is not there.
TEST(ClientFailures, OverSftpTheHostKeyTheLoginAndAMissingPageAreNamed) {
  // One client passes three hurdles in turn: the host key, the login, then the page. The order
  // matters, as each stage removes the obstacle that would otherwise be reported in place of the
  // next.
  QString why;
  const std::unique_ptr<TestFtpServer> server = TestFtpServer::Start(TestFtpServer::Sshd, &why);
  ASSERT_TRUE(server) << why.toStdString();
  QTemporaryDir folder;
  FtpClient client;
  client.Transport = FtpClient::Sftp;
  client.HostName = server->Host().toStdString();
  client.UserName = server->User().toStdString();
  client.PassWord = server->Password().toStdString();
  // The same folder is opened as a TrustStore further down, which is how the client comes to know
  // the key on its next Connect.
  client.TrustFolder = folder.path();
  client.Timeout = 10;
  // The client gets the path on the server, while the sentences are given the bare name
  // nothere.html.
  client.HostFileName = server->PagePath(QStringLiteral("nothere.html")).toStdString();
  client.LocalFileName = folder.filePath(QStringLiteral("datafile.brv"));
  // Holds the client by reference, so each call tells of the latest failure.
  const auto told = [&client](FailedStep step) {
    return FailureText(ClientFailure(step, QStringLiteral("nothere.html"), client));
  };

  // The password is already the right one, so this refusal is due to the host key alone.
  ASSERT_FALSE(client.Connect());
  EXPECT_TRUE(told(FailedStep::Connect)
                  .startsWith(QLatin1String("The server's identity was not accepted, so nothing was sent for "
                                            "nothere.html (the server's host key (")))
      << told(FailedStep::Connect).toStdString();
  QString reason;
  // Peer() is what the refused Connect met, so it must be asked after that attempt and before the
  // next one.
  ASSERT_TRUE(TrustStore(folder.path()).Trust(client.Peer(), reason)) << reason.toStdString();

  // Tried after the key is trusted; before that, Connect would stop at the key and the login would
  // not be the thing reported.
  client.PassWord = "not-the-password";
  ASSERT_FALSE(client.Connect());
  EXPECT_TRUE(told(FailedStep::Connect).startsWith(QLatin1String("The server refused the login for nothere.html (")))
      << told(FailedStep::Connect).toStdString();

  client.PassWord = server->Password().toStdString();
  // Must succeed, or the Get below would fail for another reason than the missing page.
  ASSERT_TRUE(client.Connect()) << client.LastFailure().toStdString();
  ASSERT_FALSE(client.Get());
  EXPECT_TRUE(told(FailedStep::Download).startsWith(QLatin1String("nothere.html was not found on the server (")))
      << told(FailedStep::Download).toStdString();
  client.Abort();
}

// Drives the real main window with simulated mouse clicks and keys against a test server, then
// reads the strip as a user would see it.
class MessagesTest : public MainFormServerTest {
 protected:
  // The base class is set up before the window is opened. Key presses go by the focus, which needs
  // an active window, hence the wait. If the assertion fails, the test body is not run.
  void SetUp() override {
    MainFormServerTest::SetUp();
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs));
  }
  // With the default point QTest clicks the middle of the widget. A list needs a point of its own,
  // to hit one row.
  static void Click(QWidget* widget, QPoint at = {}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
  // The click may put the cursor in the middle of the text; End moves it, so that the new text is
  // added behind the old.
  static void TypeAtEnd(QWidget* edit, const QString& text) {
    Click(edit);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, text);
  }
  QWidget* Strip() const { return window->findChild<QWidget*>(QStringLiteral("MessageStrip")); }
  // What the strip shows: its look ("Failed", "Cancelled", "Done") and its sentence.
  QString Shown() const {
    // A missing strip and a hidden one give the same fixed words, so tests can compare one string
    // in every state.
    const QWidget* strip = Strip();
    if (!strip || !strip->isVisible()) return QStringLiteral("(nothing shown)");
    return strip->accessibleName() + QStringLiteral(": ") + window->labFailure->text();
  }
  // Every line of the sentence is on the screen: the label is as high as its wrapped text, lies
  // in the window above the status bar, and is not cut at its side.
  void ExpectShownWhole() const {
    // Lets a pending layout take place first; otherwise the sizes measured could be those from
    // before the sentence was set.
    QApplication::processEvents();
    const QLabel& label = *window->labFailure;
    ASSERT_TRUE(label.isVisible());
    const QRect inWindow(label.mapTo(window.get(), QPoint(0, 0)), label.size());
    EXPECT_TRUE(window->rect().contains(inWindow))
        << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
    // QRect's bottom is the last row inside it: a label at y 340 that is 40 high has bottom 379,
    // and fits above a status bar that starts at 380.
    EXPECT_LE(inWindow.bottom(), window->statusBar()->mapTo(window.get(), QPoint(0, 0)).y());
    const int width = label.contentsRect().width();
    // Wrapped text is cut when the label is too low, a single line when it is too narrow, so each
    // is measured its own way. heightForWidth counts the margin above and below, which is taken
    // off again: a label that asks for 40 with a margin of 4 must offer at least 32.
    if (label.wordWrap())
      EXPECT_GE(label.contentsRect().height(), label.heightForWidth(label.width()) - label.margin() * 2);
    else
      EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), width) << "the sentence runs out of its label";
  }
};

// The sentence of a post that found the page changed on the server is the longest one there is: it
// is read in full, wrapped, in the smallest window.
TEST_F(MessagesTest, ALongSentenceIsReadInFullAtTheSmallestWindowSize) {
  TfmMain& main = *window;
  main.resize(main.minimumSize());
  // Fixes the size that the rest of the test relies on; a larger minimum would make the wrapping
  // easier and prove less.
  ASSERT_EQ(main.size(), QSize(497, 402));
  Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  // The item on show decides where the other person's change goes. If its text has "web site", the
  // server's page is changed at "opens again", otherwise at "a web site now". This keeps the
  // foreign change out of the text on show while the user edits that item's subline, so the two
  // can be merged.
  const bool launchShown = QString::fromStdString(main.NewsSource->GetValue("Text")).contains("web site");
  TypeAtEnd(main.NewsPage->edSubline, QStringLiteral(" and Ben"));
  const QByteArray theirs = launchShown
                                ? QByteArray(Sample("index.html")).replace("opens again", "opens at last")
                                : QByteArray(Sample("index.html")).replace("a web site now", "a new web site now");
  // Stored after Connect and before Post, so that Post finds another page than the one downloaded.
  server->PutFile(QStringLiteral("index.html"), theirs);
  Click(main.btPost);
  // The stopped post must leave the other person's page as it is, byte for byte.
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), theirs);
  EXPECT_EQ(Shown(),
            QStringLiteral("Cancelled: The page changed on the server since Connect: the changes are merged into it; "
                           "look them over and post again."));
  ExpectShownWhole();
  const QLabel& label = *main.labFailure;
  // ExpectShownWhole also accepts one line that fits, so the two lines are asked for here.
  EXPECT_GE(label.height(), 2 * label.fontMetrics().lineSpacing()) << "the sentence is not wrapped";
  // Gives a null image when the icon is missing or hidden. Images are compared by their pixels, so
  // two looks can be told apart without knowing the pictures.
  const auto icon = [&main] {
    const auto* shown = main.findChild<QLabel*>(QStringLiteral("MessageIcon"));
    return shown && shown->isVisible() ? shown->pixmap().toImage() : QImage();
  };
  // Kept now, because the next post puts another icon in its place.
  const QImage cancelledIcon = icon();
  EXPECT_FALSE(cancelledIcon.isNull());

  // A failure's sentence too, with the server's words and what to do.
  server->SetFault(QStringLiteral("stor-refuse"));
  // The changes are merged by now, so this post gets as far as the upload and meets the refusal
  // set on the server.
  Click(main.btPost);
  EXPECT_EQ(Shown(), QStringLiteral(
                         "Failed: The server refused to store index.html (553 Upload refused). Check that the user may "
                         "write in that folder."));
  ExpectShownWhole();
  EXPECT_FALSE(icon().isNull());
  EXPECT_NE(icon(), cancelledIcon) << "a failure looks like a cancel";
}

// The strip's close button is reached with Tab and pressed with Space; the Log tab keeps its sign
// until the log is read, and the next command shows its own line.
TEST_F(MessagesTest, TheCloseButtonIsReachedFromTheKeyboardAndTheLogKeepsItsSign) {
  TfmMain& main = *window;
  const int logTab = main.PageControl->indexOf(main.tsLogfile);
  // The fault is there for one Connect and is cleared right after it, so the Connect at the end of
  // the test can succeed.
  server->SetFault(QStringLiteral("login"));
  Click(main.btConnect);
  server->SetFault({});
  ASSERT_TRUE(Shown().startsWith(QLatin1String("Failed: The server refused the login for index.html")))
      << Shown().toStdString();
  auto* close = main.findChild<QToolButton*>(QStringLiteral("btCloseMessage"));
  ASSERT_TRUE(close);
  EXPECT_FALSE(close->accessibleName().isEmpty());
  // The focus is followed from here on, and focusWidget() gives null while no window of the
  // program is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  // Tab is sent to whichever widget has the focus, or to the window if none has. The limit of 60
  // ends the loop when the button cannot be reached, and the assertion after it then reports that.
  for (int presses = 0; presses < 60 && QApplication::focusWidget() != close; ++presses)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), close);
  QTest::keyClick(close, Qt::Key_Space);
  EXPECT_EQ(Shown(), QStringLiteral("(nothing shown)"));
  EXPECT_FALSE(main.PageControl->tabIcon(logTab).isNull()) << "the Log tab lost its sign";

  // A Connect that succeeds replaces the closed message and also takes the sign off the Log tab,
  // without the log being opened.
  Click(main.btConnect);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Downloaded index.html: 3 news items."));
  EXPECT_TRUE(main.PageControl->tabIcon(logTab).isNull());
}

// Each command that ends well says so in a plain line with the success look.
TEST_F(MessagesTest, EveryCommandThatEndsWellSaysWhatItDid) {
  TfmMain& main = *window;
  Click(main.btConnect);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Downloaded index.html: 3 news items."));
  // Posted with no edit made, which must still end as a success, with "no item changed" in place
  // of a count.
  Click(main.btPost);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Posted index.html: no item changed."));
  Click(main.btConnect);
  TypeAtEnd(main.NewsPage->edSubline, QStringLiteral(" and Ben"));
  Click(main.btPost);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Posted index.html: 1 item changed."));
  Click(main.btConnect);
  // Nothing was edited since this Connect, so the line can say that the page is unchanged.
  Click(main.btDisconnect);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Disconnected: index.html on the server is unchanged."));

  // The link buttons are on this tab, so it has to be in front before they can be clicked.
  main.PageControl->setCurrentWidget(main.tsLinks);
  Click(main.btConnectLink);
  ASSERT_TRUE(main.linksConnected());
  EXPECT_EQ(Shown(), QStringLiteral("Done: Downloaded linkdata.html and 2 link pages: 4 links."));
  TlxListView97& list = *main.LinksPage->lvFileItems;
  // visualItemRect counts from the list's viewport, so the click must go to the viewport and not
  // to the list. It selects the first link, whose text is edited next.
  Click(list.viewport(), list.visualItemRect(list.topLevelItem(0)).center());
  TypeAtEnd(main.LinksPage->edShortText, QStringLiteral(" Club"));
  Click(main.btPostLink);
  // The first link belongs to clubs.html, so that is the page posted, and the one put back below.
  EXPECT_EQ(Shown(), QStringLiteral("Done: Posted clubs.html: 1 link changed."));
  Click(main.btConnectLink);
  Click(main.btDisconnectLink);
  EXPECT_EQ(Shown(), QStringLiteral("Done: Disconnected: the link pages on the server are unchanged."));

  // Revert, from the History window: the page as it was before the post goes back.
  main.miHistory->trigger();
  // Read after the trigger, which is what opens the window.
  THistoryForm* form = main.fmHistory;
  ASSERT_TRUE(form && form->isVisible());
  form->cbPage->setCurrentIndex(form->cbPage->findText(QStringLiteral("clubs.html")));
  QTreeWidget& versions = *form->lvVersions;
  // The versions may appear some time after the page is chosen, so the test waits up to 20 seconds
  // for two of them: with one there would be no earlier version to go back to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return versions.topLevelItemCount() >= 2; }, 20000));
  // The last row is taken as the version from before the post; the comparison with the sample page
  // below confirms it.
  QTreeWidgetItem* connected = versions.topLevelItem(versions.topLevelItemCount() - 1);
  // Copied before the revert, so that the final check does not depend on the row still being
  // there.
  const QString time = connected->text(0);
  Click(versions.viewport(), versions.visualItemRect(connected).center());
  // Set before the click, so that the answer is ready when the revert asks.
  dialogs.Answer = true;
  Click(form->btRevert);
  // The server has the sample page again to the byte, without the " Club" typed above.
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), Sample("clubs.html"));
  EXPECT_EQ(Shown(), QStringLiteral("Done: Put back the version of %1 of clubs.html on the server.").arg(time));
  form->close();
}

}  // namespace
