// Drafts and the check before a post, driven through the real main window against a loopback
// FTP server: a program killed after typing loses nothing, and a page that changed on the server
// since Connect is merged into rather than overwritten.
#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include "ConflictDialog.h"
#include "Draft.h"
#include "SmallDisk.h"
#include "TrustStore.h"
#include "LinksForm.h"
#include "LogPage.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

// These two variables hand the parent's configuration folder and server password to a child
// process. The folder variable also tells the two roles apart: a child case skips itself when it
// is empty, and a case that kills children skips itself when it is set. Without both checks an
// ordinary run would sit in a child's long wait, or a child could start children of its own.
constexpr const char* kChildFolder = "BREVILO_DRAFT_CHILD";
constexpr const char* kChildPassword = "BREVILO_DRAFT_PASSWORD";
// The markers go to the child's standard output and KillChildAt searches for them there, so
// neither may turn up in anything else the child prints, such as the name of its test case.
constexpr const char* kTyped = "DRAFT-CHILD-TYPED";
constexpr const char* kAsked = "DRAFT-CHILD-ASKED";

// The sample news page with one substring (that occurs exactly once) replaced.
QByteArray PageWith(QByteArray page, const QByteArray& from, const QByteArray& to) {
  // QByteArray::replace changes every occurrence, so the count is checked first; a text found
  // twice would otherwise change the expected page in two places. It is EXPECT and not ASSERT
  // because an ASSERT can only return from a void function.
  EXPECT_EQ(page.count(from), 1) << from.toStdString();
  return page.replace(from, to);
}

// The dialogs of the user, who keeps one side of every conflict, or cancels.
class Answers : public FakeDialogs {
 public:
  // One answer serves every conflict until a test sets another. A test that provokes a conflict
  // without setting it therefore cancels.
  ConflictChoice Choice = ConflictChoice::Cancel;
  // Every conflict is recorded before it is answered, so a test can check how often the user was
  // asked as well as the texts shown.
  QList<ConflictVersions> Conflicts;
  ConflictChoice Conflict(QWidget*, const ConflictVersions& versions) override {
    Conflicts << versions;
    return Choice;
  }
};

// The window as a user drives it: clicks and keys on its real widgets.
struct User {
  TfmMain& Window;

  // With the default null point QTest clicks the middle of the widget. Points that are passed in
  // are relative to that widget, which is why lists and text fields are clicked through their
  // viewport.
  static void Click(QWidget* widget, QPoint at = {}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
  // Qt has no focus widget while none of the program's windows is active. Keys then go to the main
  // window instead of a null pointer, so a test that loses focus fails on its text and does not
  // crash.
  QWidget* Focused() const {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : &Window;
  }
  void Type(const QString& text) const { QTest::keyClicks(Focused(), text); }
  void Press(Qt::Key key) const { QTest::keyClick(Focused(), key); }
  // Keys follow the focus, and the focus needs an active window, so this runs before clicks and
  // typing that depend on it. On the offscreen platform the window is activated by hand before the
  // wait.
  void WaitActive() const {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) Window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window, kWindowWaitMs));
  }
  TNewsPage& News() const { return *Window.NewsPage; }
  // A click into the news text just before that column of that line.
  void ClickText(int line, int column) const {
    // Lines and columns count from 0. The caret rectangle of the wanted position is in viewport
    // coordinates, and a click one pixel right of its left edge puts the caret there. For "Bring
    // your own oars.", column 15 is the place just before "oars", as "Bring your own " is 15
    // characters long.
    QPlainTextEdit& memo = *News().meText;
    const QTextBlock block = memo.document()->findBlockByNumber(line);
    QTextCursor place(block);
    place.setPosition(block.position() + column);
    const QRect caret = memo.cursorRect(place);
    Click(memo.viewport(), QPoint(caret.left() + 1, caret.center().y()));
    // Type sends its keys to whatever has the focus, so a click that missed the memo is reported
    // here and not later as a puzzling difference in the page.
    EXPECT_EQ(QApplication::focusWidget(), &memo);
  }
  // Appends a word to the short text of the first link of the page in that row of the page list.
  void EditLink(int row, const QString& word) const {
    // The order matters: the tab brings up the links page, the row picks the page to edit, and
    // only then is the short text clicked. That click lands in the middle of the field, so End
    // moves the caret behind the text; otherwise the word would be typed inside it.
    QTabBar* tabs = Window.PageControl->tabBar();
    Click(tabs, tabs->tabRect(Window.PageControl->indexOf(Window.tsLinks)).center());
    TlxListView97& list = *Window.LinksPage->lvFileItems;
    Click(list.viewport(), list.visualItemRect(list.topLevelItem(row)).center());
    Click(Window.LinksPage->edShortText);
    Press(Qt::Key_End);
    Type(word);
  }
  QString Log() const { return Window.lbLogfile->LinesText(); }
};

class DraftTest : public MainFormServerTest {
 protected:
  // The window on the test's configuration folder, or on another.
  TfmMain& Start(const QString& configFolder = {}) {
    // The services take this fixture's answers object, so a test steers the dialogs through
    // `answers` even after the window was made. A case that needs other dialogs has to build its
    // window itself.
    window = std::make_unique<TfmMain>(
        MainServices{&store, &answers, configFolder.isEmpty() ? Folder() : configFolder, [] { return true; }, nullptr});
    wait = std::make_unique<TfmWait>();
    window->SetWaitWindow(wait.get());
    window->show();
    // User holds a reference to the window, so it is made anew with each one. After window.reset()
    // it must not be used until the next Start.
    user.emplace(User{*window});
    user->WaitActive();
    return *window;
  }
  // Another editor's upload of the page, a few seconds after this program downloaded it: the
  // server's time of change (MDTM) counts whole seconds.
  void UploadedByAnother(const QString& name, const QByteArray& bytes) const {
    server->PutFile(name, bytes);
    QFile file(server->LocalPath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Setting the time 5 seconds ahead takes the place of a real wait. Qt sets file times only on
    // an open file, and it is opened ReadWrite because WriteOnly alone would cut the bytes just
    // put there.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  // Lists every file in the folder, whether a current draft, one set aside or an unreadable one.
  // An empty list therefore means that nothing of any kind is left, which is what the tests expect
  // after a post.
  QStringList Drafts() const { return QDir(Folder() + QStringLiteral("drafts")).entryList(QDir::Files); }
  // Counts over all the commands the server has logged, so 0 means that no page has gone up since
  // the test began.
  int Uploads() const { return static_cast<int>(server->Commands().filter(QStringLiteral("STOR ")).size()); }
  // The user's edit of the newest news item: "Bring your own spare oars."
  void EditNewsText() {
    user->Click(window->btConnect);
    ASSERT_TRUE(window->newsConnected());
    user->WaitActive();
    user->ClickText(1, 15);
    user->Type(QStringLiteral("spare "));
  }

  // Runs one of the child cases below as a program of its own, and kills it (SIGKILL) a second
  // after it printed `moment`.
  void KillChildAt(const QString& child, const char* moment) {
    // The child is this same test program with a filter for a single case. It works on the
    // parent's folder and logs in to the parent's server, so whatever it leaves on the disk is
    // there for the parent to check after the kill.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildFolder), Folder());
    environment.insert(QLatin1String(kChildPassword), server->Password());
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + child});
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // The loop ends when the marker is seen, when the child has ended, or after 30 seconds; each
    // read waits 100 ms at most, so all three are checked often. The output is collected and not
    // examined piece by piece, since a marker may arrive split over two reads.
    while (!output.contains(moment) && program.state() != QProcess::NotRunning && waited.elapsed() < 30000) {
      program.waitForReadyRead(100);
      output += program.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains(moment)) << output.toStdString();
    QTest::qWait(1000 + 300);  // a second, and a margin for a loaded machine
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    // CrashExit shows that the signal ended the child. A child that reached its own FAIL would
    // have exited normally, and the test would have proved nothing about a kill.
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
  }
  QString DraftsFolder() const { return Folder() + QStringLiteral("drafts/"); }
  // The pattern must match the whole name, so "*.draft" finds current drafts only, while
  // "*.draft.aside-*" finds those set aside.
  QStringList Named(const QString& pattern) const {
    return QDir(DraftsFolder()).entryList({pattern}, QDir::Files | QDir::System);
  }
  // A file that cannot be opened gives the same empty bytes as an empty file, so a comparison
  // proves something only against bytes known not to be empty.
  static QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  Answers answers;
  std::optional<User> user;
};

// The user, who is asked whether to restore and thinks about it until the program is killed.
class Pondering : public Answers {
 public:
  bool Question(QWidget*, const QString&, const QString& text) override {
    // Standard output is a pipe here and so is buffered in full. Without the flush the marker
    // would stay in the child, and the parent would give up after 30 seconds.
    std::printf("%s\n", kAsked);
    std::fflush(stdout);
    // The wait runs the event loop, so a draft write or removal that falls due while the question
    // is open does take place, which is what the parent checks for. It is far longer than the 1.3
    // seconds the parent leaves between the marker and the kill.
    QTest::qWait(60000);  // the question stays open; the window's timers go on meanwhile
    ADD_FAILURE() << "the program was not killed while asked: " << text.toStdString();
    return false;
  }
};

// The program the second kill starts: it connects, finds the draft, and is killed while it asks.
TEST_F(DraftTest, ChildConnectsAndIsAskedToRestore) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by AKillWhileTheRestoreQuestionIsOpenLosesNothing";
  // The configuration comes from the parent's folder, so the password has to be that of the
  // parent's server and not of anything this process's own fixture set up.
  store.Entry = qEnvironmentVariable(kChildPassword).toStdString();
  Pondering pondering;
  // The window is built here and not by Start, which would pass the fixture's `answers` and have
  // the question answered at once. The click below returns only if no question was asked or the
  // long wait ran out, and both are failures.
  window = std::make_unique<TfmMain>(MainServices{&store, &pondering, folder, [] { return true; }, nullptr});
  window->show();
  user.emplace(User{*window});
  user->WaitActive();
  user->Click(window->btConnect);
  FAIL() << "the draft was not offered";
}

TEST_F(DraftTest, AKillWhileTheRestoreQuestionIsOpenLosesNothing) {
  if (!qEnvironmentVariableIsEmpty(kChildFolder)) GTEST_SKIP();
  KillChildAt(QStringLiteral("DraftTest.ChildTypesIntoTheNewsAndWaitsToBeKilled"), kTyped);
  ASSERT_EQ(Drafts().size(), 1);
  const QByteArray draft = Bytes(DraftsFolder() + Drafts()[0]);
  // The first child leaves a draft and the second is killed while it asks about it. In that time
  // its records are still those downloaded, and a store that took this for "no changes" would
  // delete the draft; hence the comparison byte for byte.
  KillChildAt(QStringLiteral("DraftTest.ChildConnectsAndIsAskedToRestore"), kAsked);
  ASSERT_EQ(Drafts().size(), 1) << "the draft went while the question was open";
  EXPECT_EQ(Bytes(DraftsFolder() + Drafts()[0]), draft);
  TfmMain& main = Start();
  user->Click(main.btConnect);
  ASSERT_EQ(answers.Questions.filter(QStringLiteral("Restore them?")).size(), 1);
  EXPECT_TRUE(user->News().meText->toPlainText().contains("Bring your own spare oars."));
  user->Click(main.btPost);
  EXPECT_EQ(server->FileBytes("index.html"),
            PageWith(Sample("index.html"), "Bring your own oars.", "Bring your own spare oars."));
  EXPECT_TRUE(Drafts().isEmpty());
}

// No to "Restore them?" is a slip away from losing the work: the draft is set aside, offered no
// more, and goes only with the page's next post.
TEST_F(DraftTest, UnpostedChangesTurnedDownAreSetAsideUntilThePageIsPosted) {
  TfmMain& main = Start();
  EditNewsText();
  user->Click(main.btDisconnect);
  ASSERT_EQ(Named(QStringLiteral("*.draft")).size(), 1);
  const QByteArray draft = Bytes(DraftsFolder() + Named(QStringLiteral("*.draft"))[0]);
  // The answer stays No for the rest of the test. The count of questions at the second Connect
  // must therefore stay at 1 because nothing is offered, not because the answer changed.
  answers.Answer = false;
  user->Click(main.btConnect);
  ASSERT_EQ(answers.Questions.size(), 1);
  EXPECT_TRUE(Named(QStringLiteral("*.draft")).isEmpty());
  const QStringList aside = Named(QStringLiteral("*.draft.aside-*"));
  ASSERT_EQ(aside.size(), 1) << Drafts().join(' ').toStdString();
  EXPECT_EQ(Bytes(DraftsFolder() + aside[0]), draft);
  EXPECT_TRUE(user->Log().contains(QStringLiteral("were not restored; they are kept as"))) << user->Log().toStdString();
  EXPECT_TRUE(user->Log().contains(aside[0])) << user->Log().toStdString();
  user->Click(main.btDisconnect);
  user->Click(main.btConnect);
  EXPECT_EQ(answers.Questions.size(), 1) << "a draft turned down was offered again";
  user->WaitActive();
  // The page shown is the server's, without the "spare " that was turned down. The new edit is
  // there so that a post takes place, and that post must clear away the draft set aside as well as
  // the current one.
  user->ClickText(1, 15);
  user->Type(QStringLiteral("new "));
  user->Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_TRUE(Drafts().isEmpty()) << Drafts().join(' ').toStdString();
}

// A draft that cannot be read says so in one line and is kept aside; Connect goes on with the
// server's page.
TEST_F(DraftTest, ADamagedDraftIsKeptAsideAndTheServersPageIsShown) {
  TfmMain& main = Start();
  EditNewsText();
  user->Click(main.btDisconnect);
  ASSERT_EQ(Drafts().size(), 1);
  const QString file = DraftsFolder() + Drafts()[0];
  // The file is overwritten while the window is disconnected, so the next Connect is what meets
  // the damage. The name is kept because the unreadable copy is expected under that name with
  // ".unreadable" added.
  QFile damaged(file);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("\xDB\xDB garbage");
  damaged.close();
  user->Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  EXPECT_TRUE(answers.Questions.isEmpty());
  EXPECT_EQ(user->Log().count(QStringLiteral("- the draft of unposted changes cannot be read: ")), 1)
      << user->Log().toStdString();
  EXPECT_TRUE(user->Log().contains(QStringLiteral("is damaged; it is kept as \"") + QFileInfo(file).fileName() +
                                   QStringLiteral(".unreadable\"")))
      << user->Log().toStdString();
  EXPECT_EQ(Bytes(file + QStringLiteral(".unreadable")), "\xDB\xDB garbage");
  EXPECT_TRUE(user->News().meText->toPlainText().contains("Bring your own oars.")) << "the server's page is not shown";
}

// Drafts that cannot be written are told where the user looks, once, and again once they are written.
TEST_F(DraftTest, DraftsThatCannotBeWrittenAreToldInTheStatusBarOnceAndAgainWhenTheyAre) {
  TfmMain& main = Start();
  EditNewsText();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Drafts().size() == 1; }, 3000));
  const QString aside = Folder() + QStringLiteral("drafts-aside");
  // A plain file where the folder should be makes every write fail, even for a superuser, whom
  // permission bits would not stop. The real folder is only renamed, so that it can be put back
  // later.
  ASSERT_TRUE(QDir().rename(DraftsFolder(), aside));
  QFile blocker(Folder() + QStringLiteral("drafts"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const int log = main.PageControl->indexOf(main.tsLogfile);
  for (const char* word : {"more ", "and more "}) {
    // The first word causes a failure that must be told, the second one that must not be told
    // again. In the second round the label already has its text and the wait for it ends at once,
    // so the extra wait of twice the delay gives the second write time to fail before the log is
    // counted.
    user->Type(QLatin1String(word));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.labDrafts->text().isEmpty(); }, 3000));
    QTest::qWait(DraftStore::kDelayMs * 2);
  }
  EXPECT_TRUE(main.labDrafts->text().contains(QStringLiteral("Unposted changes are not saved as drafts")))
      << main.labDrafts->text().toStdString();
  EXPECT_TRUE(main.labDrafts->toolTip().contains(QStringLiteral("is a file, not a folder")))
      << main.labDrafts->toolTip().toStdString();
  EXPECT_FALSE(main.PageControl->tabIcon(log).isNull()) << "the Log tab is not marked";
  EXPECT_EQ(user->Log().count(QStringLiteral("could not be written")), 1) << user->Log().toStdString();
  QDir().mkpath(QStringLiteral(BREVILO_SCREENSHOTS));
  main.grab().save(QStringLiteral(BREVILO_SCREENSHOTS "/drafts-failing.png"));
  // The blocking file has to go before the folder can take its name back. The text typed next is a
  // new change, and so a new write, which is what lets the program notice that drafts can be
  // written again.
  ASSERT_TRUE(QFile::remove(Folder() + QStringLiteral("drafts")));
  ASSERT_TRUE(QDir().rename(aside, DraftsFolder()));
  user->Type(QStringLiteral("again "));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return main.labDrafts->text().contains(QStringLiteral("saved as drafts again")); }, 3000))
      << main.labDrafts->text().toStdString();
  EXPECT_TRUE(main.PageControl->tabIcon(log).isNull());
  EXPECT_TRUE(user->Log().contains(QStringLiteral("- the drafts of unposted changes are written again")));
}

// The disk fills while the user types: the draft written before stays whole, and the user is told.
TEST_F(DraftTest, ADiskThatFillsWhileTheUserTypesKeepsTheDraftBeforeWhole) {
  SmallDisk disk(1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why().toStdString();
  const QString folder = disk.Path(QString()) + QLatin1Char('/');
  // The window reads its configuration from the folder it is given, so a copy has to be on the
  // small disk before it starts. The drafts then land on that disk too.
  ASSERT_TRUE(QFile::copy(ConfigPath(), ConfigFilePath(folder)));
  Start(folder);
  EditNewsText();
  const QDir drafts(folder + QStringLiteral("drafts"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return drafts.entryList(QDir::Files).size() == 1; }, 3000));
  QTest::qWait(DraftStore::kDelayMs * 2);  // no later write of these keys is due
  const QString file = drafts.filePath(drafts.entryList(QDir::Files)[0]);
  const QByteArray before = Bytes(file);
  ASSERT_FALSE(before.isEmpty());
  // The draft is read before the disk is filled, and its bytes are the measure for what must
  // survive. The keys typed next make a write due that finds no room.
  disk.Fill();
  user->Type(QStringLiteral("and dry "));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->labDrafts->text().isEmpty(); }, 3000)) << "the user was not told";
  EXPECT_EQ(Bytes(file), before) << "the draft before was cut";
  EXPECT_TRUE(user->Log().contains(QStringLiteral("- the draft of the unposted changes could not be written: ") +
                                   QString::fromLocal8Bit(std::strerror(ENOSPC))))
      << user->Log().toStdString();
  // The window belongs to the fixture and would outlive the disk, which is a local of this test
  // and goes at its closing brace.
  window.reset();  // before the disk goes
}

// What the program keeps beside the configuration is the user's alone, whatever the umask; and it
// is never written through a link planted in its place.
TEST_F(DraftTest, TheFilesKeptForTheUserArePrivate) {
  // With a umask of 022, files and folders made with ordinary modes would be readable by others,
  // 0644 and 0755. The expected 0600 and 0700 can then come only from modes the program sets
  // itself.
  const mode_t umask = ::umask(022);
  TfmMain& main = Start();
  EditNewsText();
  // The results are kept in variables and asserted only after the umask is put back. The umask
  // holds for the whole process, and an ASSERT that returned earlier would leave it changed for
  // the tests that follow.
  const bool written = QTest::qWaitFor([&] { return Drafts().size() == 1; }, 3000);
  QString reason;
  PeerIdentity identity;
  identity.Type = PeerIdentity::Certificate;
  identity.Host = QStringLiteral("127.0.0.1:21");
  identity.Fingerprint = QStringLiteral("AB:CD");
  const bool trusted = TrustStore(Folder()).Trust(identity, reason);
  ::umask(umask);
  ASSERT_TRUE(written);
  ASSERT_TRUE(trusted) << reason.toStdString();
  // Qt's permission flags are hexadecimal digits for owner, user, group and others. The mask
  // 0x0777 drops the owner digit, which repeats the user's: a file of mode 0600 reads as 0x6600
  // and becomes 0x0600, equal to ReadUser | WriteUser.
  const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x0777; };
  const QFile::Permissions file = QFile::ReadUser | QFile::WriteUser;
  EXPECT_EQ(mode(DraftsFolder()), file | QFile::ExeUser);
  EXPECT_EQ(mode(DraftsFolder() + Drafts()[0]), file);
  EXPECT_EQ(mode(main.localDataFile), file);
  EXPECT_EQ(mode(Folder() + QStringLiteral("trusted-certificates")), file);
}

TEST_F(DraftTest, AWorkingCopyThatIsALinkIsRefusedAndWhatItNamesIsUntouched) {
  for (const char* copy : {"datafile.brv", "linkdata.brv"}) {
    SCOPED_TRACE(copy);
    // The two working copies are reached by different commands: datafile.brv by the news page's
    // Connect, linkdata.brv by Ctrl+L for the links.
    const bool news = QLatin1String(copy) == QLatin1String("datafile.brv");
    const QString elsewhere = Folder() + QStringLiteral("elsewhere.html");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("the user's own\n");
    target.close();
    // QFile::link does not replace an existing file, so whatever stands under that name is removed
    // first. The link must be in place before the window starts.
    QFile::remove(Folder() + QLatin1String(copy));
    ASSERT_TRUE(QFile::link(elsewhere, Folder() + QLatin1String(copy)));
    TfmMain& main = Start();
    if (news)
      user->Click(main.btConnect);
    else
      QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(news ? main.newsConnected() : main.linksConnected());
    EXPECT_TRUE(main.labFailure->text().contains(QStringLiteral("is a symbolic link")))
        << main.labFailure->text().toStdString();
    EXPECT_EQ(Bytes(elsewhere), "the user's own\n");
    // The link itself must still be there as well. Replacing it with a real file would leave the
    // target untouched but would not be the refusal this test asks for.
    EXPECT_TRUE(QFileInfo(Folder() + QLatin1String(copy)).isSymLink());
    // The window goes before the next round changes the folder and starts another one on it.
    window.reset();
  }
}

// The program the kill test starts: it connects, types, says so, and waits to be killed.
TEST_F(DraftTest, ChildTypesIntoTheNewsAndWaitsToBeKilled) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by AKilledProgramLosesNothingTypedASecondBefore";
  store.Entry = qEnvironmentVariable(kChildPassword).toStdString();
  Start(folder);
  EditNewsText();
  std::printf("%s\n", kTyped);
  std::fflush(stdout);
  // The wait has to run the event loop, because the draft is written after a delay. A plain sleep
  // would hold up the timer, and the kill would find no draft.
  QTest::qWait(60000);
  FAIL() << "the program was not killed";
}

TEST_F(DraftTest, AKilledProgramLosesNothingTypedASecondBefore) {
  if (!qEnvironmentVariableIsEmpty(kChildFolder)) GTEST_SKIP();
  KillChildAt(QStringLiteral("DraftTest.ChildTypesIntoTheNewsAndWaitsToBeKilled"), kTyped);
  ASSERT_EQ(Drafts().size(), 1) << Drafts().join(' ').toStdString();
  EXPECT_TRUE(Drafts()[0].startsWith(QStringLiteral("index.html-")) && Drafts()[0].endsWith(QStringLiteral(".draft")));

  // The program again: Connect finds the draft and the user restores it.
  TfmMain& main = Start();
  user->Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  ASSERT_EQ(answers.Questions.size(), 1);
  EXPECT_TRUE(answers.Questions[0].contains(
      QRegularExpression("Unposted changes from \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "
                         "were found\\. Restore them\\?")))
      << answers.Questions[0].toStdString();
  EXPECT_TRUE(user->News().meText->toPlainText().contains("Bring your own spare oars."));
  user->Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"),
            PageWith(Sample("index.html"), "Bring your own oars.", "Bring your own spare oars."));
  EXPECT_TRUE(Drafts().isEmpty()) << "the posted draft is still there";
}

TEST_F(DraftTest, ADraftOfAPageThatChangedSinceIsMergedIntoTheNewPage) {
  TfmMain& main = Start();
  EditNewsText();
  user->Click(main.btDisconnect);  // the draft stays
  EXPECT_EQ(Drafts().size(), 1);
  // "9:00 sharp" stands in another news item than the one edited. Both changes can therefore be
  // kept without asking: 1 item merged, 0 conflicts.
  const QByteArray theirs = PageWith(Sample("index.html"), "9:00 sharp", "8:30 sharp");
  server->PutFile("index.html", theirs);
  user->Click(main.btConnect);
  EXPECT_EQ(answers.Warnings.filter("changed on the server since the unposted changes were made").size(), 1);
  EXPECT_TRUE(user->Log().contains(
      "- the page changed on the server since the unposted changes were made: 1 item merged, 0 conflicts"));
  user->Click(main.btPost);
  EXPECT_EQ(server->FileBytes("index.html"), PageWith(theirs, "Bring your own oars.", "Bring your own spare oars."));
  EXPECT_TRUE(Drafts().isEmpty());
}

TEST_F(DraftTest, ALinkPagesDraftIsOfferedAtTheNextConnectAndGoesUpWithThePost) {
  TfmMain& main = Start();
  QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(main.linksConnected());
  EXPECT_TRUE(answers.Questions.isEmpty()) << "a draft was offered where none was kept";
  user->WaitActive();
  user->EditLink(1, QStringLiteral(" Shop"));
  user->Click(main.btDisconnectLink);  // the draft stays
  ASSERT_EQ(Drafts().size(), 1);
  // Questions are collected for the whole test. They are cleared so that the count below covers
  // this Connect alone.
  answers.Questions.clear();
  QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(main.linksConnected());
  ASSERT_EQ(answers.Questions.filter(QStringLiteral("Restore them?")).size(), 1)
      << answers.Questions.join('\n').toStdString();
  EXPECT_TRUE(user->Log().contains("- the unposted changes of gear.html were restored")) << user->Log().toStdString();
  user->Click(main.btPostLink);
  EXPECT_FALSE(main.linksConnected());
  EXPECT_EQ(server->FileBytes("gear.html"), PageWith(Sample("gear.html"), ">Oars and more<", ">Oars and more Shop<"));
  // Only gear.html, the second row, was edited, so the other link page must come out of the post
  // as it was.
  EXPECT_EQ(server->FileBytes("clubs.html"), Sample("clubs.html"));
  EXPECT_TRUE(Drafts().isEmpty());
}

TEST_F(DraftTest, ARestoreCancelledOverAConflictKeepsTheDraftAndShowsTheServersPage) {
  TfmMain& main = Start();
  EditNewsText();
  user->Click(main.btDisconnect);
  // The other editor changes the very line the draft changes, so the restore itself runs into a
  // conflict. Its Restoring flag is what tells it from a conflict found during a post.
  const QByteArray theirs = PageWith(Sample("index.html"), "Bring your own oars.", "Bring your own boat.");
  server->PutFile("index.html", theirs);
  answers.Choice = ConflictChoice::Cancel;
  user->Click(main.btConnect);
  ASSERT_EQ(answers.Conflicts.size(), 1);
  EXPECT_TRUE(answers.Conflicts[0].Restoring);
  EXPECT_TRUE(user->News().meText->toPlainText().contains("Bring your own boat.")) << "the server's page is not shown";
  EXPECT_TRUE(user->Log().contains("- the unposted changes were not restored; their draft is kept"));
  EXPECT_EQ(Drafts().size(), 1);
  user->Click(main.btDisconnect);
  EXPECT_EQ(Drafts().size(), 1) << "a disconnect without changes dropped the kept draft";
  // Changes made after the restore was cancelled again do not replace that draft: both are kept
  // until the page is posted.
  const QByteArray kept = Bytes(DraftsFolder() + Drafts()[0]);
  user->Click(main.btConnect);
  ASSERT_EQ(answers.Conflicts.size(), 2);
  user->WaitActive();
  user->ClickText(1, 15);
  user->Type(QStringLiteral("big "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Named(QStringLiteral("*.draft.aside-*")).size() == 1; }, 3000))
      << Drafts().join(' ').toStdString();
  EXPECT_EQ(Bytes(DraftsFolder() + Named(QStringLiteral("*.draft.aside-*"))[0]), kept);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Named(QStringLiteral("*.draft")).size() == 1; }, 3000));
  EXPECT_NE(Bytes(DraftsFolder() + Named(QStringLiteral("*.draft"))[0]), kept);
  user->Click(main.btPost);
  EXPECT_EQ(server->FileBytes("index.html"), PageWith(theirs, "Bring your own boat.", "Bring your own big boat."));
  EXPECT_TRUE(Drafts().isEmpty()) << Drafts().join(' ').toStdString();
}

TEST_F(DraftTest, APlainPostChecksThePageWithoutDownloadingItAgain) {
  TfmMain& main = Start();
  EditNewsText();
  // Connect itself downloads pages, so the number of RETR commands is taken after it. The post
  // must leave that number as it is.
  const int reads = static_cast<int>(server->Commands().filter(QStringLiteral("RETR ")).size());
  user->Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->Commands().filter(QStringLiteral("RETR ")).size(), reads)
      << "the unchanged page was downloaded again";
  EXPECT_TRUE(answers.Questions.isEmpty());
  EXPECT_EQ(server->FileBytes("index.html"),
            PageWith(Sample("index.html"), "Bring your own oars.", "Bring your own spare oars."));
}

TEST_F(DraftTest, ANewsPageChangedOnTheServerIsMergedShownAndPostedOnTheNextPost) {
  TfmMain& main = Start();
  EditNewsText();
  const QByteArray theirs = PageWith(Sample("index.html"), "9:00 sharp", "8:30 sharp");
  UploadedByAnother("index.html", theirs);
  // The first post only merges: it uploads nothing and stays connected, so the user can look at
  // the result before the second post sends it.
  user->Click(main.btPost);
  EXPECT_EQ(Uploads(), 0) << "the changed page was overwritten";
  EXPECT_TRUE(main.newsConnected());
  EXPECT_TRUE(user->Log().contains("- the page changed on the server since Connect: 1 item merged, 0 conflicts"))
      << user->Log().toStdString();
  EXPECT_TRUE(answers.Conflicts.isEmpty());
  // Their change lies in the item before the one being edited, so the test has to step back to see
  // that the merge reached the form.
  user->Click(user->News().btPrev);
  EXPECT_TRUE(user->News().meText->toPlainText().startsWith("Training starts at 8:30 sharp."))
      << "the merge is not shown";
  user->Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"), PageWith(theirs, "Bring your own oars.", "Bring your own spare oars."));
}

// The same item changed on both sides: the user keeps one version, or cancels the post.
struct ConflictCase {
  const char* Name;
  ConflictChoice Choice;
};

// The cases share one path up to the conflict and differ in the answer, which comes in through
// GetParam().
class NewsConflict : public DraftTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(NewsConflict, TheUsersChoiceIsWhatGoesUp) {
  TfmMain& main = Start();
  EditNewsText();
  const QByteArray theirs = PageWith(Sample("index.html"), "Bring your own oars.", "Bring your own boat.");
  UploadedByAnother("index.html", theirs);
  answers.Choice = GetParam().Choice;
  user->Click(main.btPost);
  ASSERT_EQ(answers.Conflicts.size(), 1);
  EXPECT_TRUE(answers.Conflicts[0].Mine.contains("Bring your own spare oars."))
      << answers.Conflicts[0].Mine.toStdString();
  EXPECT_TRUE(answers.Conflicts[0].Theirs.contains("Bring your own boat."))
      << answers.Conflicts[0].Theirs.toStdString();
  // Choosing a side uploads nothing yet, whatever the choice. The page goes up with the second
  // post further down.
  EXPECT_EQ(Uploads(), 0);
  EXPECT_TRUE(main.newsConnected());
  if (GetParam().Choice == ConflictChoice::Cancel) {
    EXPECT_TRUE(user->Log().contains("- cancelled by the user"));
    EXPECT_TRUE(user->News().meText->toPlainText().contains("Bring your own spare oars.")) << "the edit was lost";
    EXPECT_EQ(server->FileBytes("index.html"), theirs);
    // The cancelled post must leave the edit protected as before, with a draft on the disk, since
    // a kill at this point would otherwise lose it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Drafts().size() == 1; }, 1500)) << "the edit has no draft a second later";
    return;
  }
  EXPECT_TRUE(user->Log().contains("- the page changed on the server since Connect: 0 items merged, 1 conflict"));
  user->Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  const bool mine = GetParam().Choice == ConflictChoice::KeepMine;
  // Keeping mine puts the user's line in place of theirs in their page, so the rest of the page
  // stays as the server had it. Keeping theirs leaves nothing of the edit, and the page must equal
  // theirs byte for byte.
  EXPECT_EQ(server->FileBytes("index.html"),
            mine ? PageWith(theirs, "Bring your own boat.", "Bring your own spare oars.") : theirs);
}

INSTANTIATE_TEST_SUITE_P(Choices, NewsConflict,
                         ::testing::Values(ConflictCase{"KeepMine", ConflictChoice::KeepMine},
                                           ConflictCase{"KeepTheirs", ConflictChoice::KeepTheirs},
                                           ConflictCase{"Cancel", ConflictChoice::Cancel}),
                         [](const auto& info) { return std::string(info.param.Name); });

class LinksConflict : public DraftTest, public ::testing::WithParamInterface<ConflictCase> {};

// The user appends " Club" to the first link of clubs.html; meanwhile the server's page changed
// another link (KeepTheirs: no conflict to answer), or the same one.
TEST_P(LinksConflict, ALinkPageChangedOnTheServerIsMergedBeforeItGoesUp) {
  TfmMain& main = Start();
  QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(main.linksConnected());
  user->WaitActive();
  user->EditLink(0, QStringLiteral(" Club"));
  user->EditLink(1, QStringLiteral(" Shop"));
  // KeepTheirs does not stand for an answer in this suite: it marks the case in which the server
  // changed another link. No conflict arises there, and the answer set below is never asked for.
  const bool same = GetParam().Choice != ConflictChoice::KeepTheirs;
  const QByteArray theirs = same ? PageWith(Sample("clubs.html"), ">Lakeside Rowing<", ">Lakeside Rowing Society<")
                                 : PageWith(Sample("clubs.html"), "- sea rowing", "- sea and river rowing");
  UploadedByAnother("clubs.html", theirs);
  answers.Choice = ConflictChoice::KeepMine;
  if (GetParam().Choice == ConflictChoice::Cancel) answers.Choice = ConflictChoice::Cancel;
  user->Click(main.btPostLink);
  EXPECT_EQ(answers.Conflicts.size(), same ? 1 : 0);
  EXPECT_EQ(server->FileBytes("clubs.html"), theirs) << "the changed page was overwritten";
  const QByteArray gear = PageWith(Sample("gear.html"), ">Oars and more<", ">Oars and more Shop<");
  // A cancel over clubs.html stops the whole post, so gear.html, edited but in no conflict, must
  // not have gone up either.
  if (GetParam().Choice == ConflictChoice::Cancel) {
    EXPECT_TRUE(main.linksConnected());
    EXPECT_EQ(server->FileBytes("gear.html"), Sample("gear.html")) << "the post went on after the cancel";
    return;
  }
  // Without a cancel the first post sends the unchanged gear.html at once and holds back only
  // clubs.html, which was merged. The window stays connected for the second post that sends it.
  EXPECT_EQ(server->FileBytes("gear.html"), gear) << "the unchanged page did not go up";
  EXPECT_TRUE(main.linksConnected());
  EXPECT_TRUE(main.labFailure->text().contains("clubs.html changed on the server"))
      << main.labFailure->text().toStdString();
  user->Click(main.btPostLink);
  EXPECT_FALSE(main.linksConnected());
  // In the same-link case the user's whole text wins, so "Lakeside Rowing Society" becomes
  // "Lakeside Rowing Club" and the two additions are not joined. In the other case their "sea and
  // river rowing" stays and " Club" is added to the untouched link.
  EXPECT_EQ(server->FileBytes("clubs.html"),
            same ? PageWith(theirs, ">Lakeside Rowing Society<", ">Lakeside Rowing Club<")
                 : PageWith(theirs, ">Lakeside Rowing<", ">Lakeside Rowing Club<"));
  EXPECT_EQ(server->FileBytes("gear.html"), gear);
  EXPECT_TRUE(Drafts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Choices, LinksConflict,
                         ::testing::Values(ConflictCase{"OtherLink", ConflictChoice::KeepTheirs},
                                           ConflictCase{"SameLinkKeepMine", ConflictChoice::KeepMine},
                                           ConflictCase{"SameLinkCancel", ConflictChoice::Cancel}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The dialog itself: both versions side by side, Enter cancels, and each button gives its choice.
TEST(ConflictDialogTest, ShowsBothVersionsAndGivesTheChoiceClicked) {
  const ConflictVersions versions{
      QStringLiteral("index.html"),
      QStringLiteral("news item"),
      QStringLiteral("Title: New season\nText: The boat house opens again on <B>Saturday</B>.\n"
                     "Bring your own spare oars.\nSubline: <I>- Anna</I>"),
      QStringLiteral("Title: New season\nText: The boat house opens again on <B>Saturday</B>.\n"
                     "Bring your own boat.\nSubline: <I>- Anna</I>"),
      1,
      2};
  const QString shots = QStringLiteral(BREVILO_SCREENSHOTS);
  QDir().mkpath(shots);
  for (const ConflictChoice choice : {ConflictChoice::KeepMine, ConflictChoice::KeepTheirs, ConflictChoice::Cancel}) {
    ConflictDialog dialog(versions);
    EXPECT_TRUE(dialog.MineText()->toPlainText().contains("spare oars"));
    EXPECT_TRUE(dialog.TheirsText()->toPlainText().contains("own boat"));
    EXPECT_TRUE(dialog.CancelButton()->isDefault()) << "Enter must not choose a side";
    // Ask does not return until a choice is made, so the click has to be queued before it is
    // called. The timer fires once the dialog's event loop runs, which is also when there is
    // something to take a picture of.
    QTimer::singleShot(0, &dialog, [&] {
      if (choice == ConflictChoice::KeepMine) dialog.grab().save(shots + QStringLiteral("/conflict-dialog.png"));
      QPushButton* button = choice == ConflictChoice::KeepMine     ? dialog.KeepMineButton()
                            : choice == ConflictChoice::KeepTheirs ? dialog.KeepTheirsButton()
                                                                   : dialog.CancelButton();
      button->click();
    });
    EXPECT_EQ(dialog.Ask(), choice);
  }
  // A version passed as a null string stands for an item deleted on that side. The dialog says so
  // in words, as an empty box could be taken for an item without text.
  ConflictDialog deleted(
      {QStringLiteral("clubs.html"), QStringLiteral("link"), QStringLiteral("Link: a.org"), QString(), 1, 1});
  EXPECT_EQ(deleted.TheirsText()->toPlainText(), QStringLiteral("(deleted)"));
}

}  // namespace
