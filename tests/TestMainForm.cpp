/*
 * Drives the main window the way a user does, through its actions, buttons, tabs, tray icon and
 * keys, and checks what comes of it in the widgets, the configuration file, the credential store
 * and the files on an FTP server. A test writes its settings before it opens the window, because
 * they are read on opening, and reads the file back after closing. The dialogs object answers
 * questions and collects warnings, so its answer must be set before the action that asks.
 * Transfers run inside a click or trigger and keep the event loop turning, so whatever must happen
 * during one is queued beforehand.
 */
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "FtpClient.h"
#include "HtmlEditor.h"
#include "MainWindowFixture.h"
#include "LinksForm.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxEdit97.h"
#include "LogPage.h"
#include "lxLsVw97.h"
#include "lxLstb97.h"
#include "lxMemo97.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

// No configuration is written before opening, so both connect commands are disabled and only the
// properties are open to the user. The height of 402 belongs to this case alone: a file whose
// width and height are -1 gives 497 x 426 instead.
TEST_F(MainFormTest, FirstRunStartsWithoutSettingsAndLeavesAFileThatGetsDefaults) {
  TfmMain& main = Open();
  EXPECT_FALSE(main.miConnect->isEnabled());
  EXPECT_FALSE(main.miConnectLink->isEnabled());
  EXPECT_TRUE(main.miWebProperties->isEnabled());
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
  EXPECT_EQ(main.pos(), QPoint(0, 0));
  EXPECT_EQ(main.size(), QSize(497, 402));
  EXPECT_EQ(main.Ftp->Timeout, 60);
  EXPECT_TRUE(main.close());
  ASSERT_TRUE(QFile::exists(ConfigPath()));

  // The second start finds the file that closing the first window left behind. Its presence is
  // enough to enable both connect commands, and settings never entered by anyone now read as their
  // defaults.
  TfmMain& again = Open();
  EXPECT_TRUE(again.miConnect->isEnabled());
  EXPECT_TRUE(again.miConnectLink->isEnabled());
  EXPECT_EQ(Setting("Username"), "user");
  EXPECT_EQ(Setting("Datafile"), "/index.html");
  EXPECT_EQ(Setting("LinkDataFile"), "/linkdata.html");
  EXPECT_TRUE(dialogs.Warnings.isEmpty());
}

TEST_F(MainFormTest, AFileThatIsNotAConfigurationIsKeptAsideAndTheUserTold) {
  {
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are not settings");
  }
  // Unlike a first run, a damaged file leads to a usable window with the default settings. The old
  // content has to survive byte for byte under the added suffix, since the defaults take over the
  // original name.
  TfmMain& main = Open();
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].contains(QStringLiteral("Brevilo.dbd")));
  QFile kept(ConfigPath() + QStringLiteral(".unreadable"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "these are not settings");
  EXPECT_TRUE(main.miConnect->isEnabled());
  EXPECT_EQ(main.Ftp->Timeout, 60);
  EXPECT_EQ(Setting("Username"), "user");
}

TEST_F(MainFormTest, TheTimeOutIsSixtySecondsUnlessAWholeNumberAboveZero) {
  // Each pass writes a new file and opens a new window. Empty text, zero, a negative number and a
  // word all fall back to 60; only "15" is taken as it stands.
  for (const auto& [text, seconds] :
       std::map<std::string, int>{{"", 60}, {"0", 60}, {"-5", 60}, {"soon", 60}, {"15", 15}}) {
    SCOPED_TRACE(text);
    WriteConfig({{"FTPTimeout", text}});
    EXPECT_EQ(Open().Ftp->Timeout, seconds);
  }
}

TEST_F(MainFormTest, ThePageSizeLimitIs256MegabytesUnlessAWholeNumberAboveZero) {
  for (const auto& [text, megabytes] :
       std::map<std::string, qint64>{{"", 256}, {"0", 256}, {"big", 256}, {"1024", 1024}}) {
    SCOPED_TRACE(text);
    WriteConfig({{"MaxPageSize", text}});
    // The setting counts megabytes and the client counts bytes, so the value is shifted by 20
    // bits: 256 becomes 268435456 and 1024 becomes 1073741824. The map holds qint64 so that a
    // larger entry, such as 2048, would not overflow an int in the shift.
    EXPECT_EQ(Open().Ftp->MaxPageSize, megabytes << 20);
  }
}

TEST_F(MainFormTest, WindowBoundsComeBackAsTheyWereLeft) {
  WriteConfig({{"Left", "100"}, {"Top", "50"}, {"Width", "600"}, {"Height", "500"}});
  TfmMain& main = Open();
  EXPECT_EQ(main.pos(), QPoint(100, 50));
  EXPECT_EQ(main.size(), QSize(600, 500));
  // Both position and size differ from the values in the file, so the numbers read back can only
  // come from what the window saved on closing.
  main.move(120, 70);
  main.resize(640, 480);
  main.close();
  const Settings saved = ReadConfig();
  EXPECT_EQ(saved.at("Left"), "120");
  EXPECT_EQ(saved.at("Width"), "640");

  TfmMain& again = Open();
  EXPECT_EQ(again.pos(), QPoint(120, 70));
  EXPECT_EQ(again.size(), QSize(640, 480));

  // A width and height of -1 mean that no size was stored, and the window takes its designed one
  // rather than clamping to some minimum.
  WriteConfig({{"Width", "-1"}, {"Height", "-1"}});
  EXPECT_EQ(Open().size(), QSize(497, 426));  // as designed
}

// Bounds from another screen or a damaged file never put the window off the screen or make it
// larger than the screen.
TEST_F(MainFormTest, TheWindowOpensOnTheScreenWhateverTheFileSays) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  // The three cases keep the corrections apart: a position off the screen with no size given, a
  // size too large with no position given, and both at once, where shrinking alone or moving alone
  // would not be enough.
  for (const Settings& bounds :
       {Settings{{"Left", "3000"}, {"Top", "2000"}}, Settings{{"Width", "32767"}, {"Height", "32767"}},
        Settings{{"Left", "5000"}, {"Top", "5000"}, {"Width", "40000"}, {"Height", "40000"}}}) {
    WriteConfig(bounds);
    TfmMain& main = Open();
    // The window system may add its frame around the bounds the window asked for.
    EXPECT_TRUE(room.adjusted(-16, -40, 16, 40).contains(main.geometry()))
        << main.geometry().x() << "," << main.geometry().y() << " " << main.width() << "x" << main.height();
    main.close();
    // Closing must store the width that was fitted to the screen. If the 32767 or 40000 from the
    // file were written back, the damaged value would survive every run.
    EXPECT_LE(std::stoi(ReadConfig().at("Width")), room.width());
  }
}

TEST_F(MainFormTest, ThePasswordLivesInTheCredentialStoreNotInTheFile) {
  // Each byte is the bitwise complement of a character: 'a' is 0x61 and becomes 0x9E, 'b' 0x62
  // becomes 0x9D, 'c' 0x63 becomes 0x9C. Opening must turn them back into plain text and move the
  // password to the store.
  WriteConfig({{"Password", "\x9E\x9D\x9C"}});  // an older configuration's complemented "abc"
  Open();
  EXPECT_EQ(Setting("Password"), "abc");
  EXPECT_EQ(store.Entry, "abc");
  window->ConfigSource->SetValueAt(1, "Password", "n3w secret");
  window->close();
  EXPECT_EQ(ReadConfig().at("Password"), "");
  EXPECT_EQ(store.Entry, "n3w secret");

  // The file's password field is blank by now, so the value read here can only have come from the
  // store.
  Open();
  EXPECT_EQ(Setting("Password"), "n3w secret");
  window->ConfigSource->SetValueAt(1, "Password", "");
  window->close();
  EXPECT_EQ(store.Entry, "");  // an empty password removes the entry
}

TEST_F(MainFormTest, AnUnreachableStoreIsReportedOnceAndThePasswordKeptForTheRunOnly) {
  WriteConfig({{"Password", "\x9E\x9D\x9C"}});
  // The store must be out of reach before the window opens, because opening is when the old
  // password would be moved out of the file.
  store.Reachable = false;
  TfmMain& main = Open();
  EXPECT_EQ(Setting("Password"), "abc");
  main.LoadConfiguration();  // as after the properties dialog: the file no longer holds it
  EXPECT_EQ(Setting("Password"), "abc");
  main.close();
  // Opening, reloading and closing each had reason to use the store, yet the user is told only
  // once. The file stays without the password even though nothing else keeps it after this run.
  EXPECT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].contains(QStringLiteral("credential store")));
  EXPECT_EQ(ReadConfig().at("Password"), "");
}

TEST_F(MainFormTest, TheTransferLockShowsTheLogAndKeepsTheUserOut) {
  WriteConfig({});
  TfmMain& main = Open();
  // The Links page and an old log line are set up first so that the lock has something to change:
  // the switch to the log, the cleared lines and the later return to Links would otherwise prove
  // nothing.
  main.PageControl->setCurrentWidget(main.tsLinks);
  main.AddLog(QStringLiteral("an earlier line"));
  main.BeginTransfer();
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsLogfile);
  EXPECT_EQ(main.lbLogfile->Count(), 0);
  EXPECT_TRUE(main.transferBusy);
  for (QAction* menu : {main.miFile, main.miWeb, main.miHelp}) EXPECT_FALSE(menu->isEnabled());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(wait->isVisible());
  EXPECT_FALSE(main.HideIcon->isVisible());

  // A click on the first tab must have no effect while the window is locked. The same click after
  // EndTransfer does switch to News, which shows that the position was right and that the lock
  // stopped it.
  QTabBar* tabs = main.PageControl->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsLogfile);

  main.EndTransfer();
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsLinks);
  EXPECT_FALSE(main.transferBusy);
  for (QAction* menu : {main.miFile, main.miWeb, main.miHelp}) EXPECT_TRUE(menu->isEnabled());
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(wait->isVisible());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
}

// The exit question asked during a transfer is not hidden under the wait window, which stays on
// top; the wait window comes back for the rest of the transfer.
TEST_F(MainFormTest, TheExitQuestionDuringATransferIsNotUnderTheWaitWindow) {
  WriteConfig({});
  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWindowWaitMs));
  main.BeginTransfer();
  ASSERT_TRUE(wait->isVisible());
  // Both flags start with the value the test rejects, so it also fails when the question is never
  // asked and the callback below does not run.
  bool waitShown = true;
  bool windowLocked = true;
  dialogs.Answer = false;
  // The state is captured while the question is open, because afterwards the wait window is back
  // and the main window is locked again. During the question the window has to be enabled, or its
  // dialog could not be answered.
  dialogs.WhileQuestionAsked = [&] {
    waitShown = wait->isVisible();
    windowLocked = !main.isEnabled();
  };
  main.close();
  ASSERT_EQ(dialogs.Questions.size(), 1);
  EXPECT_FALSE(waitShown);
  EXPECT_FALSE(windowLocked);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(wait->isVisible());
  EXPECT_FALSE(main.isEnabled());
  main.EndTransfer();
  EXPECT_FALSE(wait->isVisible());
}

// With the window hidden in the tray during a transfer, Esc in the tray icon's menu cancels.
TEST_F(MainFormTest, EscInTheTrayMenuOfAHiddenTransferCancels) {
  WriteConfig({{"HideInTray", "TRUE"}});
  TfmMain& main = Open();
  main.BeginTransfer();
  ASSERT_TRUE(main.HideIcon->isVisible());
  ASSERT_TRUE(main.miHideCancel->isEnabled());
  // Esc in an open menu normally just closes it. Here it must also interrupt the transfer, and the
  // cancel item is then disabled because the request has already been made.
  main.HidePopupMenu->popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.HidePopupMenu, kWindowWaitMs));
  QTest::keyClick(main.HidePopupMenu, Qt::Key_Escape);
  EXPECT_TRUE(main.Ftp->Interrupted());
  EXPECT_FALSE(main.miHideCancel->isEnabled());
  EXPECT_FALSE(main.HidePopupMenu->isVisible());
  main.EndTransfer();
}

TEST_F(MainFormTest, HideInTrayHidesTheWindowOnlyWhenExactlyTrue) {
  // During a transfer the user sees either the window with the wait window or the tray icon alone,
  // never both. The comparison is case sensitive, so "true" leaves the window on the screen.
  for (const auto& [value, hides] : std::map<std::string, bool>{{"TRUE", true}, {"true", false}, {"", false}}) {
    SCOPED_TRACE(value);
    WriteConfig({{"HideInTray", value}});
    TfmMain& main = Open();
    main.BeginTransfer();
    EXPECT_EQ(main.isVisible(), !hides);
    EXPECT_EQ(main.HideIcon->isVisible(), hides);
    EXPECT_EQ(wait->isVisible(), !hides);
    main.EndTransfer();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(main.HideIcon->isVisible());
  }
  // The map runs in key order, "", "TRUE", "true", so the last window opened is one that did not
  // hide. Its icon carries the tool tip all the same, without ever having been shown.
  EXPECT_EQ(window->HideIcon->toolTip(), QStringLiteral("Brevilo during download/upload..."));
}

TEST_F(MainFormTest, EscapeMinimizesToTheTrayAndADoubleClickRestores) {
  TfmMain& main = Open();
  main.activateWindow();
  // Esc reaches the window as the shortcut of the minimize command, and Qt runs shortcuts only in
  // an active window. Without this wait the key could be lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(main.TrayIcon->isVisible());
  EXPECT_EQ(main.TrayIcon->toolTip(), QStringLiteral("Brevilo v1.0"));
  // The signal is emitted by hand because a test cannot double-click an icon that the desktop's
  // tray draws.
  emit main.TrayIcon->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(main.TrayIcon->isVisible());

  trayAvailable = false;  // without a tray the window only minimizes, so it can come back
  main.miMinimizeToTray->trigger();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isMinimized());
}

// Exit from the tray menu ends the program although no window is shown: the settings are written,
// the icon goes and the window says it has closed.
TEST_F(MainFormTest, ExitFromTheTrayMenuEndsTheProgram) {
  WriteConfig({});
  TfmMain& main = Open();
  // A QSignalSpy counts only what is emitted after its creation, so it has to exist before the
  // exit command is triggered.
  QSignalSpy closed(&main, &TfmMain::Closed);
  main.miMinimizeToTray->trigger();
  ASSERT_FALSE(main.isVisible());
  main.miTrExit->trigger();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(main.TrayIcon->isVisible());
  EXPECT_EQ(ReadConfig().at("Width"), std::to_string(main.width()));
}

TEST_F(MainFormTest, EveryCommandHasItsCaptionHintPictureAndShortcut) {
  TfmMain& main = Open();
  // One row of the table below: the live action and the texts and key it must have. The hint is
  // compared with both the status tip and the tool tip.
  struct Item {
    QAction* action;
    const char* caption;
    const char* hint;
    QKeySequence shortcut;
  };
  // The post caption carries its keys after a tab, which a menu draws in the shortcut column. That
  // way both combinations are visible, while shortcut() returns only the first, so Ctrl+Shift+M is
  // checked here as text alone.
  const Item items[] = {
      {main.miMinimizeToTray, "&Minimize to Tray", "Minimize the program to the tray", QKeySequence(Qt::Key_Escape)},
      {main.miExit, "E&xit", "Exit the program", QKeySequence(Qt::ALT | Qt::Key_X)},
      {main.miConnect, "&Connect for News-Update", "Download the news file and edit it",
       QKeySequence(Qt::CTRL | Qt::Key_N)},
      {main.miDisconnect, "&Disconnect", "Abort editing news", QKeySequence(Qt::CTRL | Qt::Key_H)},
      {main.miPost, "&Post\tCtrl+M, Ctrl+Shift+M", "Post the edited news to the server",
       QKeySequence(Qt::CTRL | Qt::Key_M)},
      {main.miConnectLink, "Connect for &Link-Update", "Download the link files and edit them",
       QKeySequence(Qt::CTRL | Qt::Key_L)},
      {main.miDisconnectLink, "D&isconnect", "Abort editing the link files", QKeySequence(Qt::CTRL | Qt::Key_J)},
      {main.miPostLink, "P&ost", "Post the edited link files to the server", QKeySequence(Qt::CTRL | Qt::Key_K)},
      {main.miWebProperties, "P&roperties", "Change the defaults", QKeySequence(Qt::ALT | Qt::Key_Return)},
      {main.miWhatsNew, "&What's new?", "Display a dialog with each modification since the first version",
       QKeySequence(Qt::CTRL | Qt::Key_F1)},
      {main.miInfo, "&Info...", "Display the about dialog", QKeySequence(Qt::Key_F1)},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.caption);
    EXPECT_EQ(item.action->text(), QLatin1String(item.caption));
    EXPECT_EQ(item.action->statusTip(), QLatin1String(item.hint));
    EXPECT_EQ(item.action->toolTip(), QLatin1String(item.hint));
    EXPECT_EQ(item.action->shortcut(), item.shortcut);
    // This command is the one in the table that is not required to have a picture.
    if (item.action != main.miWhatsNew) {
      EXPECT_FALSE(item.action->icon().isNull());
    }
  }
  for (QToolButton* button : {main.btExit, main.btConnect, main.btDisconnect, main.btPost, main.btConnectLink,
                              main.btDisconnectLink, main.btPostLink}) {
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
  }
  QStringList tabs;
  for (int i = 0; i < main.PageControl->count(); ++i) tabs << main.PageControl->tabText(i);
  EXPECT_EQ(tabs, (QStringList{QStringLiteral("News"), QStringLiteral("Links"), QStringLiteral("Log")}));
}

// With the HTML tools shown and counters of four-digit items, every button of both pages stays
// visible at the smallest window size, and the counter is shown whole.
TEST_F(MainFormTest, EveryButtonStaysVisibleAtTheMinimumSizeWithALargeCounter) {
  // The setting brings up the HTML tools, which makes both pages as crowded as they get. The
  // counters are set directly, so no thousands of items are needed.
  WriteConfig({{"SyntaxHighlight", "TRUE"}});
  TfmMain& main = Open();
  main.resize(main.minimumSize());
  main.NewsPage->labNo->setText(QStringLiteral("9999/9999"));
  main.LinksPage->labLinkNo->setText(QStringLiteral("9999/9999"));
  for (QWidget* tab : {main.tsNews, main.tsLinks}) {
    main.PageControl->setCurrentWidget(tab);
    // A page gets its layout only when it is shown, so the events must run before positions and
    // visibility are read.
    QApplication::processEvents();
    const QList<QToolButton*> buttons = tab->findChildren<QToolButton*>();
    // Guards the loop below: with no buttons found it would pass without having checked anything.
    ASSERT_GE(buttons.size(), 9);
    for (QToolButton* button : buttons) {
      // Qt gives every tool bar an extension button of its own and shows it when the tools do not
      // fit. It is therefore the one button that has to be hidden, and it is left out of the
      // visibility check.
      if (qobject_cast<QToolBar*>(button->parentWidget()) &&
          button->objectName() == QLatin1String("qt_toolbar_ext_button")) {
        EXPECT_FALSE(button->isVisible()) << "the tool row is cut off on " << tab->objectName().toStdString();
        continue;
      }
      EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
      // Maps the right edge of the button into the page: a button 24 wide that starts at 300 ends
      // at 324, which must not exceed the page's width. A button can count as visible and still be
      // cut off there.
      EXPECT_LE(button->mapTo(tab, QPoint(button->width(), 0)).x(), tab->width()) << button->objectName().toStdString();
    }
    QLabel* counter = tab == main.tsNews ? main.NewsPage->labNo : main.LinksPage->labLinkNo;
    EXPECT_GE(counter->width(), counter->sizeHint().width());
    EXPECT_LE(counter->mapTo(tab, QPoint(counter->width(), 0)).x(), tab->width());
  }
}

// Both cycles run from the menus and buttons against a real server, and the window follows them.

TEST_F(MainFormServerTest, ConnectEditPostAndDisconnectFromTheMenus) {
  TfmMain& main = Open();
  main.btPost->click();  // not connected: the item is disabled, so nothing happens
  EXPECT_EQ(main.lbLogfile->Count(), 0);

  main.btConnect->click();
  EXPECT_TRUE(main.newsConnected());
  EXPECT_FALSE(main.miConnect->isEnabled());
  EXPECT_TRUE(main.miPost->isEnabled() && main.miDisconnect->isEnabled());
  EXPECT_FALSE(main.miWebProperties->isEnabled());
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
  // The log shows its last lines once the event loop turns, the newest one current.
  EXPECT_TRUE(QTest::qWaitFor([&] { return main.lbLogfile->currentIndex().data() == QStringLiteral("- done..."); }))
      << main.lbLogfile->currentIndex().data().toString().toStdString();
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(wait->isVisible());

  main.miConnectLink->trigger();
  EXPECT_TRUE(main.linksConnected());
  EXPECT_TRUE(main.miPostLink->isEnabled() && main.miDisconnectLink->isEnabled());
  EXPECT_FALSE(main.miConnectLink->isEnabled());

  // The edit is made while the links are connected as well, so posting has to end the news cycle
  // alone and leave the other running.
  main.NewsSource->SetValue("Subline", "<I>- Ben</I>");
  main.miPost->trigger();
  EXPECT_FALSE(main.newsConnected());
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("<!-- SUBLINE --><I>- Ben</I>"));
  EXPECT_FALSE(main.miWebProperties->isEnabled());  // the links are still connected

  main.btDisconnectLink->click();
  EXPECT_FALSE(main.linksConnected());
  EXPECT_TRUE(main.miConnect->isEnabled() && main.miConnectLink->isEnabled());
  EXPECT_TRUE(main.miWebProperties->isEnabled());
  EXPECT_FALSE(main.miPost->isEnabled() || main.miPostLink->isEnabled());
  // Disconnecting gives up the links cycle without uploading, so the page on the server is still
  // the sample, byte for byte.
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), Sample("clubs.html"));
}

// During a transfer the keyboard is in the wait window: Cancel has the focus, and Space or Esc
// stops the post of a server that hangs; the page on the server stays as it was.
TEST_F(MainFormServerTest, TheWaitWindowsCancelIsReachedFromTheKeyboard) {
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
    SCOPED_TRACE(key == Qt::Key_Escape ? "Esc" : "Space");
    TfmMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    QTest::mouseClick(main.btConnect, Qt::LeftButton);
    ASSERT_TRUE(main.newsConnected());
    main.NewsSource->SetValue("Subline", "<I>- Ben</I>");
    // The server stops answering only after the download is complete, so it is the post that
    // hangs.
    server->Pause(true);
    bool focused = false;
    // Queued before the click on Post, because that click returns only when the transfer is over;
    // the timer fires in the event loop that runs meanwhile. The key goes to whatever has the
    // focus, or to the wait window if nothing has, so that a wrong focus still ends the transfer
    // and is reported afterwards.
    QTimer::singleShot(0, wait.get(), [&] {
      focused = QTest::qWaitFor(
          [&] { return wait->btCancel->isVisible() && QApplication::focusWidget() == wait->btCancel; }, 20000);
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : wait.get(), key);
      server->Pause(false);
    });
    QTest::mouseClick(main.btPost, Qt::LeftButton);
    // Releases the server even when the post ended before the timer's code got that far, so that
    // the next pass does not start against a paused one.
    server->Pause(false);
    EXPECT_TRUE(focused) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                         : "no focus");
    EXPECT_FALSE(main.transferBusy);
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), Sample("index.html"));
  }
}

// A failed command says in the status bar what failed and the server's reason, until the next
// command; the Log tab carries a sign until it is opened.
TEST_F(MainFormServerTest, AFailedCommandSaysWhyUntilTheNextCommand) {
  TfmMain& main = Open();
  const int logTab = main.PageControl->indexOf(main.tsLogfile);
  // The fault makes the server refuse the login. The message must then name the file, quote the
  // server's reply and say which settings to check.
  server->SetFault(QStringLiteral("login"));
  main.btConnect->click();
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
  EXPECT_EQ(main.labFailure->text(),
            QStringLiteral("The server refused the login for index.html (530 Login incorrect). Check the user "
                           "name and the password in Web \u203A Properties."));
  EXPECT_FALSE(main.PageControl->tabIcon(logTab).isNull());
  // Opening the log counts as having seen the failure, so the sign goes at once and not only with
  // the next command.
  main.PageControl->setCurrentWidget(main.tsLogfile);
  EXPECT_TRUE(main.PageControl->tabIcon(logTab).isNull());
  main.PageControl->setCurrentWidget(main.tsNews);

  server->SetFault({});
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  EXPECT_EQ(main.labFailure->text(), QStringLiteral("Downloaded index.html: 3 news items."));
  server->SetFault(QStringLiteral("stor-refuse"));
  main.btPost->click();
  // A refused upload keeps the cycle connected, unlike a refused login, so the edited news is
  // still there to be posted again.
  EXPECT_TRUE(main.newsConnected());
  EXPECT_EQ(main.labFailure->text(), QStringLiteral("The server refused to store index.html (553 Upload refused). "
                                                    "Check that the user may write in that folder."));
  // The clean-up's own failures are not the last word of the log.
  const QString last = main.lbLogfile->Line(main.lbLogfile->Count() - 1);
  EXPECT_EQ(last, QStringLiteral("- Put failed"));
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), Sample("index.html"));
}

// The log shows every line whole, scrolled sideways, and its lines can be copied and saved.
TEST_F(MainFormServerTest, TheLogShowsWholeLinesAndCopiesAndSavesThem) {
  TfmMain& main = Open();
  main.PageControl->setCurrentWidget(main.tsLogfile);
  const QString longLine =
      QStringLiteral("! ") + QStringLiteral("a very long line of the log ").repeated(12) + QStringLiteral("END");
  main.AddLog(QStringLiteral("- short"));
  main.AddLog(longLine);
  // AddLog does not fill the view at once; the rows appear when the event loop turns, and the
  // geometry below can be measured only then.
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.lbLogfile->model()->rowCount() == 2; }));
  const QModelIndex item = main.lbLogfile->model()->index(1, 0);
  EXPECT_GE(main.lbLogfile->visualRect(item).width(), main.lbLogfile->fontMetrics().horizontalAdvance(longLine));
  EXPECT_GT(main.lbLogfile->horizontalScrollBar()->maximum(), 0);

  EXPECT_EQ(main.lbLogfile->selectionModel()->selectedRows(), QModelIndexList{item});  // the newest line alone
  // With nothing selected, copying takes all lines. Otherwise only the newest, which the log
  // selects by itself, could be expected on the clipboard.
  main.lbLogfile->clearSelection();
  main.lbLogfile->CopyLines();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("- short\n") + longLine + QLatin1Char('\n'));

  dialogs.SavePath = Folder() + QStringLiteral("saved.log");
  main.lbLogfile->SaveLines();
  EXPECT_EQ(FileBytes(dialogs.SavePath), (QStringLiteral("- short\n") + longLine + QLatin1Char('\n')).toUtf8());
  // The folder does not exist, so the file cannot be opened. The user gets a warning with the path
  // instead of a silent loss.
  dialogs.SavePath = Folder() + QStringLiteral("no-such-folder/saved.log");
  main.lbLogfile->SaveLines();
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].contains(QStringLiteral("no-such-folder/saved.log")));
  QStringList actions;
  for (QAction* action : main.lbLogfile->actions()) actions << action->text();
  EXPECT_EQ(actions, (QStringList{QStringLiteral("&Copy"), QStringLiteral("&Save...")}));
}

// Lines that come together show together once the event loop turns: the newest alone selected
// and in view, whatever the user had selected. A new transfer clears the log, lines not yet shown too.
TEST_F(MainFormTest, TheLogShowsTheNewestLineOfABurstSelectedAndInView) {
  WriteConfig({});
  TfmMain& main = Open();
  main.PageControl->setCurrentWidget(main.tsLogfile);
  TLogLines& log = *main.lbLogfile;
  // Waits for the rows of the view, which lag behind Count(): right after the loop below Count()
  // is already 500, while the model catches up once events are processed.
  const auto shows = [&log](int rows) { return QTest::qWaitFor([&] { return log.model()->rowCount() == rows; }); };
  for (int line = 0; line < 500; ++line) main.AddLog(QStringLiteral("line %1").arg(line));
  EXPECT_EQ(log.Count(), 500);
  EXPECT_EQ(log.Line(499), QStringLiteral("line 499"));
  ASSERT_TRUE(shows(500));
  const QModelIndex newest = log.model()->index(499, 0);
  EXPECT_EQ(log.selectionModel()->selectedRows(), QModelIndexList{newest});
  EXPECT_EQ(log.currentIndex(), newest);
  EXPECT_TRUE(log.viewport()->rect().contains(log.visualRect(newest)));

  // Everything is selected first, so the check shows that a new line replaces the user's selection
  // and does not just add to it. The 501st line has index 500.
  log.selectAll();
  main.AddLog(QStringLiteral("one more"));
  ASSERT_TRUE(shows(501));
  EXPECT_EQ(log.selectionModel()->selectedRows(), QModelIndexList{log.model()->index(500, 0)});

  // This line is still waiting to be shown when the transfer clears the log. If it were not
  // dropped as well, it would turn up later and the view would have two rows instead of one.
  main.AddLog(QStringLiteral("not shown yet"));
  main.BeginTransfer();
  EXPECT_EQ(log.Count(), 0);
  main.AddLog(QStringLiteral("the transfer's first line"));
  ASSERT_TRUE(shows(1));
  EXPECT_EQ(log.model()->index(0, 0).data(), QStringLiteral("the transfer's first line"));
  main.EndTransfer();
}

// The page list lies behind the log during a transfer and shows the pages once it is over, a
// failed one too.
TEST_F(MainFormServerTest, ThePageListShowsTheIndexOnceTheConnectIsOverAFailedOneToo) {
  TfmMain& main = Open();
  main.PageControl->setCurrentWidget(main.tsLinks);
  const auto titles = [&main] {
    const TlxListView97& list = *main.LinksPage->lvFileItems;
    QStringList shown;
    for (int row = 0; row < list.topLevelItemCount(); ++row) shown << list.topLevelItem(row)->text(0);
    return shown;
  };
  const QStringList index = {QStringLiteral("Other clubs"), QStringLiteral("Boats and gear")};
  // The index can still be downloaded but one of its pages cannot, so the connect fails halfway.
  // The list must show both titles even so, since they come from the index.
  ASSERT_TRUE(QFile::remove(server->LocalPath(QStringLiteral("gear.html"))));
  main.btConnectLink->click();
  EXPECT_FALSE(main.linksConnected());
  EXPECT_FALSE(main.labFailure->text().isEmpty());
  EXPECT_EQ(titles(), index);

  server->PutFile(QStringLiteral("gear.html"), Sample("gear.html"));
  main.btConnectLink->click();
  ASSERT_TRUE(main.linksConnected());
  EXPECT_EQ(titles(), index);
  main.btDisconnectLink->click();
  // An ordinary disconnect empties the list, whereas the failed connect above left its titles
  // standing.
  EXPECT_EQ(titles(), QStringList());
}

// Each cycle downloads into a working copy of its own, so neither can read or upload the other's.
TEST_F(MainFormServerTest, TheNewsAndLinksCyclesKeepWorkingCopiesOfTheirOwn) {
  TfmMain& main = Open();
  main.miConnect->trigger();
  ASSERT_TRUE(main.newsConnected());
  main.miConnectLink->trigger();
  ASSERT_TRUE(main.linksConnected());
  EXPECT_NE(main.localDataFile, main.linksDataFile);
  EXPECT_EQ(FileBytes(main.localDataFile), Sample("index.html"));
  EXPECT_EQ(FileBytes(main.linksDataFile), Sample("gear.html"));
  // The links were downloaded after the news. Had both cycles shared one file, it would now hold
  // gear.html, and this post would upload that page as index.html.
  main.NewsSource->SetValue("Subline", "<I>- Ben</I>");
  main.miPost->trigger();
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("<!-- SUBLINE --><I>- Ben</I>"));
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("News"));
  // The links are still connected, so closing asks first; the answer has to be yes for the window
  // to close and remove both working copies.
  dialogs.Answer = true;
  EXPECT_TRUE(main.close());
  EXPECT_FALSE(QFile::exists(main.localDataFile));
  EXPECT_FALSE(QFile::exists(main.linksDataFile));
}

TEST_F(MainFormServerTest, ClosingWhileConnectedAsksAndNoKeepsEverything) {
  TfmMain& main = Open();
  main.miConnect->trigger();
  ASSERT_TRUE(main.newsConnected());
  // The file is compared byte for byte with this copy after the refused exit, since answering no
  // must not write the settings either.
  const QByteArray before = [this] {
    QFile file(ConfigPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  dialogs.Answer = false;
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(dialogs.Questions, QStringList{QStringLiteral("Exit Brevilo?: You are connected. Do want to exit?")});
  QFile file(ConfigPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_TRUE(QFile::exists(main.localDataFile));

  dialogs.Answer = true;
  EXPECT_TRUE(main.close());
  EXPECT_FALSE(QFile::exists(main.localDataFile));  // the working copy goes at exit
}

TEST_F(MainFormServerTest, TheNewsPageEditsAndPostsFromTheWindow) {
  // Writes the connection settings again with SyntaxHighlight on, so that the page edits in
  // meHTMLEditor rather than in meText.
  WriteConfig({{"Host", server->Host().toStdString()},
               {"Protocol", "FTP"},
               {"Username", server->User().toStdString()},
               {"SyntaxHighlight", "TRUE"}});
  TfmMain& main = Open();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  ASSERT_TRUE(
      QTest::qWaitForWindowActive(&main, kWindowWaitMs));  // the window has the keyboard again after the transfer
  TNewsPage& page = *main.NewsPage;
  EXPECT_EQ(page.labNo->text(), QStringLiteral("3/3"));
  page.edTitle->setFocus();
  page.edTitle->selectAll();
  QTest::keyClicks(page.edTitle, QStringLiteral("<H3>Season opens</H3>"));
  page.meHTMLEditor->setFocus();
  // This position lies directly before "Bring your own oars.", as the posted text shows, so the
  // typed words join the existing line and do not replace it.
  page.meHTMLEditor->setCursorPosition(1, 0);
  QTest::keyClicks(page.meHTMLEditor, QStringLiteral("Welcome! "));
  page.btNewPost->click();
  EXPECT_EQ(page.labNo->text(), QStringLiteral("4/4"));
  EXPECT_TRUE(page.meHTMLEditor->hasFocus());
  // Typed without setting the focus first, because the new-item button has to hand it to the
  // editor.
  QTest::keyClicks(page.meHTMLEditor, QStringLiteral("A new item"));
  // Post is clicked straight from the editor, with the last words just typed. They must reach the
  // record before the file is built, or "A new item" would be missing on the server.
  main.btPost->click();
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(page.labNo->text(), QStringLiteral("0/0"));
  const QByteArray posted = server->FileBytes(QStringLiteral("index.html"));
  EXPECT_TRUE(posted.contains("<H3>Season opens</H3>"));
  EXPECT_TRUE(posted.contains("Welcome! Bring your own oars."));
  EXPECT_TRUE(posted.contains("A new item"));
  EXPECT_TRUE(posted.contains("<!-- DATE:2026/12/01(09:30) --><H3>2026/12/01 - Web site launched</H3>"));  // untouched
}

// Runs the Properties command; `answer` works the modal dialog while it is open.
void RunProperties(TfmMain& main, const std::function<void(TfmWebProperties&)>& answer) {
  // An ASSERT inside the lambda below leaves only the lambda, so this flag is what tells the
  // caller that the dialog was really reached.
  bool answered = false;
  // Queued before the command is triggered, because the modal dialog keeps trigger() from
  // returning until it is closed. For the same reason `answer` has to close the dialog, with OK or
  // Cancel, or the test would hang.
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answered = true;
    answer(*dialog);
  });
  main.miWebProperties->trigger();
  EXPECT_TRUE(answered);
}

TEST_F(MainFormTest, OkInThePropertiesAppliesTheSettingsAtOnceAndCancelChangesNothing) {
  WriteConfig({{"Host", "old.example"}});
  TfmMain& main = Open();
  ASSERT_FALSE(main.SyntaxHighlight());
  // Reads the raw bytes rather than the parsed settings, so that a cancelled dialog which merely
  // rewrote the same values differently would be noticed too.
  const auto configBytes = [this] {
    QFile file(ConfigPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray before = configBytes();

  // A new host is typed before cancelling, so there is a change that has to be thrown away, both
  // in the running settings and in the file.
  RunProperties(main, [](TfmWebProperties& dialog) {
    dialog.edHost->setFocus();
    dialog.edHost->selectAll();
    QTest::keyClicks(dialog.edHost, QStringLiteral("cancelled.example"));
    QTest::mouseClick(dialog.btCancel, Qt::LeftButton);
  });
  EXPECT_EQ(Setting("Host"), "old.example");
  EXPECT_EQ(configBytes(), before);

  RunProperties(main, [](TfmWebProperties& dialog) {
    dialog.PageControl->setCurrentWidget(dialog.tsServer);
    dialog.edHost->setFocus();
    dialog.edHost->selectAll();
    QTest::keyClicks(dialog.edHost, QStringLiteral("ftp.new.example:2121"));
    // This click turns on SyntaxHighlight, which was asserted to be off at the start, so the test
    // covers a setting that changes the window as well as one that is only stored.
    QTest::mouseClick(dialog.lxRadioCheck2, Qt::LeftButton);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
  });
  EXPECT_EQ(Setting("Host"), "ftp.new.example:2121");
  EXPECT_TRUE(main.SyntaxHighlight());
  // The running window swaps its plain editor for the HTML one without being reopened, and the
  // file already holds the setting while the window is still open.
  EXPECT_TRUE(main.NewsPage->meHTMLEditor->isVisible());
  EXPECT_FALSE(main.NewsPage->meText->isVisible());
  EXPECT_EQ(ReadConfig().at("SyntaxHighlight"), "TRUE");
}

}  // namespace
