// What a screen reader gets from every window: a name, a description and a role for each control
// the user can reach, fields named as their labels, the log's lines, and word of every focus move.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "AboutForm.h"
#include "ConflictDialog.h"
#include "HistoryForm.h"
#include "HtmlEditor.h"
#include "LinksForm.h"
#include "LogPage.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "PeerCheck.h"
#include "PublishWindow.h"
#include "QtPrinters.h"
#include "TrustDialog.h"
#include "WaitForm.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

// Brings label texts and accessible names to one form: "&Host:" and "<b>Host</b> :" both become
// "Host". The second trim is for the space that can stand before the colon.
QString Plain(QString text) {
  if (Qt::mightBeRichText(text)) text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

// Controls with content to read or choose from. They must be spoken even when Tab does not reach
// them; IsInput below picks out those that also need a label.
bool IsField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const QsciScintilla*>(widget);
}

// A field the user types into or picks from, which a label names.
bool IsInput(const QWidget* widget) {
  // Each of these three answers for its own class, read-only or not. A read-only text is thus free
  // of the label rule in Unspoken, though it still needs a name, a description and a role.
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* editor = qobject_cast<const QsciScintilla*>(widget)) return !editor->isReadOnly();
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget);
}

// The Tlx classes are asked for by name beside Qt's own button class, so that the program's own
// buttons and check boxes are covered too.
bool IsButton(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const TlxCustomButton*>(widget) ||
         qobject_cast<const TlxCustomRadioCheck*>(widget);
}

bool IsPage(const QWidget* widget) {
  // QTabWidget keeps its pages in a QStackedWidget of its own, so a page's parent is the stack and
  // its grandparent the tab widget. A page of a stack standing alone does not count.
  const QWidget* stack = widget->parentWidget();
  return stack && qobject_cast<const QStackedWidget*>(stack) && qobject_cast<const QTabWidget*>(stack->parentWidget());
}

// Parts of Qt's own composite widgets, which speak through the widget they belong to.
bool IsInnerPart(const QWidget* widget, const QWidget* window) {
  // Starts at the parent, so a combo box is not an inner part itself, while the line edit inside
  // it is. The window is left out of the walk.
  for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QTabBar*>(up) || qobject_cast<const QScrollBar*>(up) ||
        qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QsciScintilla*>(up))
      return true;
  }
  // Scroll bars are left out wherever they stand. The other two are private classes of Qt without
  // a public header, so they can only be recognised by class name.
  return qobject_cast<const QScrollBar*>(widget) || widget->inherits("QToolBarExtension") ||
         widget->inherits("QDockWidgetTitleButton");
}

// The name a problem is reported under; a widget without an object name goes by its class.
std::string Who(const QWidget* widget) {
  const QString name = widget->objectName();
  return (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name).toStdString();
}

// Every visible control of the window that a screen reader must be able to speak, with what it lacks.
std::vector<std::string> Unspoken(QWidget* window) {
  // Every text that may name a field, with case folded so that a field named "host" matches a
  // label "&Host:".
  QStringList labels;
  for (const QLabel* label : window->findChildren<QLabel*>())
    if (!Plain(label->text()).isEmpty()) labels << Plain(label->text()).toCaseFolded();
  // Tab titles count as labels too, so a field may be named after its page.
  for (const QTabBar* tabs : window->findChildren<QTabBar*>())
    for (int tab = 0; tab < tabs->count(); ++tab) labels << Plain(tabs->tabText(tab)).toCaseFolded();
  std::vector<std::string> problems;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    // findChildren also finds what lies in other windows owned by this one; window() sorts those
    // out. isVisibleTo asks whether a widget would show if the window did, so the window need not
    // be on screen, but pages not in front are skipped. UnspokenOnEveryPage brings those forward.
    if (widget->window() != window || !widget->isVisibleTo(window) || IsInnerPart(widget, window)) continue;
    // A widget that hands its focus on is heard through the one it hands it to.
    if (widget->focusProxy()) continue;
    const bool field = IsField(widget), button = IsButton(widget), page = IsPage(widget);
    // Whatever else Tab can reach must speak as well, of whatever class it is; only what is
    // neither of a listed kind nor on the Tab path is left out.
    if (!field && !button && !page && !(widget->focusPolicy() & Qt::TabFocus)) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // Nothing further can be asked without the object. The checks after this one do not exclude
    // each other, so one widget may be listed with several problems.
    if (!accessible) {
      problems.push_back(Who(widget) + ": no accessible object");
      continue;
    }
    const QString name = accessible->text(QAccessible::Name);
    if (name.trimmed().isEmpty()) problems.push_back(Who(widget) + ": no name");
    // Qt's tab bar speaks the name of the tab shown; the page itself carries the description.
    if (!qobject_cast<QTabBar*>(widget) && accessible->text(QAccessible::Description).trimmed().isEmpty())
      problems.push_back(Who(widget) + ": no description");
    // Client is the role Qt's plain widget interface falls back on, so it means that nobody chose
    // one.
    if (accessible->role() == QAccessible::Client || accessible->role() == QAccessible::NoRole)
      problems.push_back(Who(widget) + ": no role");
    // A QLabel whose buddy is the field gives this relation and is enough by itself. Without it
    // the accessible name must equal one of the collected texts, so that what is heard agrees with
    // what is seen.
    const bool labelled = !accessible->relations(QAccessible::Label).isEmpty();
    if (IsInput(widget) && !labelled && !labels.contains(Plain(name).toCaseFolded()))
      problems.push_back(Who(widget) + ": named \"" + name.toStdString() + "\", which no label says");
  }
  return problems;
}

// Every command of every menu of the window, the tray's included: a name, the hint, the role.
std::vector<std::string> UnspokenCommands(QWidget* window) {
  std::vector<std::string> problems;
  QList<QWidget*> menus;
  // Menu bars and menus are gathered alike because both offer their entries as accessible
  // children. Submenus are found as menus in their own right, so the loop below need not descend.
  for (QMenuBar* bar : window->findChildren<QMenuBar*>()) menus << bar;
  for (QMenu* menu : window->findChildren<QMenu*>()) menus << menu;
  for (QWidget* menu : menus) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    if (!accessible) {
      problems.push_back(Who(menu) + ": no accessible object");
      continue;
    }
    for (int index = 0; index < accessible->childCount(); ++index) {
      QAccessibleInterface* item = accessible->child(index);
      // Separators carry nothing to say and need neither name nor hint.
      if (!item || item->role() == QAccessible::Separator) continue;
      const std::string who = Who(menu) + " item " + item->text(QAccessible::Name).toStdString();
      if (item->role() != QAccessible::MenuItem) problems.push_back(who + ": no item role");
      if (item->text(QAccessible::Name).trimmed().isEmpty()) problems.push_back(who + ": no name");
      if (item->text(QAccessible::Description).trimmed().isEmpty()) problems.push_back(who + ": no description");
    }
  }
  return problems;
}

// Every page of every page control in turn, then the window as it was.
std::vector<std::string> UnspokenOnEveryPage(QWidget* window) {
  // The window as it stands comes first, which also serves windows without pages. The page in
  // front is then checked again in its turn, so a problem there is listed twice, the second time
  // under the page's title.
  std::vector<std::string> problems = Unspoken(window);
  for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
    const int shown = pages->currentIndex();
    for (int index = 0; index < pages->count(); ++index) {
      pages->setCurrentIndex(index);
      for (const std::string& problem : Unspoken(window))
        problems.push_back(pages->tabText(index).toStdString() + " page: " + problem);
    }
    pages->setCurrentIndex(shown);
  }
  return problems;
}

// One problem to a line, each line started by its own break; an empty list gives an empty text.
std::string Listed(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += "\n  " + problem;
  return text;
}

// As a macro it reports a failure at the line of the test that uses it. The loop makes it a single
// statement that takes a semicolon, and the argument is evaluated once.
#define EXPECT_SPOKEN(window)                                                             \
  do {                                                                                    \
    const std::vector<std::string> problems = UnspokenOnEveryPage(window);                \
    EXPECT_TRUE(problems.empty()) << "a screen reader cannot speak:" << Listed(problems); \
  } while (false)

// Adds nothing to the fixture it inherits, which brings the server, the settings and the main
// window; it gives these tests a name of their own.
class Accessibility : public MainFormServerTest {};

// What the accessibility layer heard of focus moves, from the handler that stands in for the
// platform's bridge.
struct Heard {
  // Turns null when the object is destroyed, so an old record cannot match a new control that
  // happens to get the same address.
  QPointer<QObject> Object;
  int Child;  // the item of a menu or list, -1 for the control itself
};
// The one list that HearFocus fills and WasHeard searches. Whoever waits for an announcement has
// to clear it first, or an earlier one would count.
std::vector<Heard>& FocusHeard() {
  static std::vector<Heard> heard;
  return heard;
}

// Qt takes a bare function pointer as handler, which can carry no state; that is why the records
// go into a shared list. Events other than focus moves are dropped.
void HearFocus(QAccessibleEvent* event) {
  if (event->type() == QAccessible::Focus) FocusHeard().push_back({event->object(), event->child()});
}

// Without `child` any focus event of the object counts. With it the item must agree too:
// WasHeard(menu, 2) is not satisfied by an event for item 1 of the same menu.
bool WasHeard(const QObject* object, std::optional<int> child = std::nullopt) {
  return std::any_of(FocusHeard().begin(), FocusHeard().end(),
                     [&](const Heard& heard) { return heard.Object == object && (!child || heard.Child == *child); });
}

// The layer is on only where a screen reader listens: on X, where the bus this program set up says
// one does. The offscreen platform has no such layer at all.
bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
// The layer is switched on by messages over the bus, which arrive while events are processed,
// hence a wait and not a single look.
bool ScreenReaderHeard() {
  return QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
}
constexpr const char* kNoLayer =
    "Qt's accessibility layer did not come on: the test's D-Bus session or its accessibility bus did not start "
    "(install dbus and at-spi2-core: bash scripts/install-deps.sh)";

// Gives `first` the focus and tabs on `moves` times: each control the focus reaches must be
// announced, as itself, with a name and a role.
std::vector<std::string> UnannouncedFocusMoves(QWidget* first, int moves) {
  std::vector<std::string> problems;
  // Kept to be put back at the end. Failures inside the loop leave it by `break`, not by
  // returning, so that the handler is restored on those paths too.
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(HearFocus);
  // A control that has the focus already would not take it anew.
  if (first->hasFocus()) {
    first->clearFocus();
    static_cast<void>(QTest::qWaitFor([&] { return !first->hasFocus(); }, 5000));
  }
  // What is heard from here on belongs to this walk: the list starts out empty, and each earlier
  // user cleared it when done.
  first->setFocus(Qt::MouseFocusReason);
  if (!QTest::qWaitFor([&] { return first->hasFocus(); }, 5000)) problems.push_back(Who(first) + ": took no focus");
  // Runs once more than `moves`, since the starting control is checked as well: 4 moves check 5
  // controls. The break further down keeps the last pass from pressing Tab again.
  for (int move = 0; move <= moves; ++move) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) {
      problems.push_back("no control has the focus after " + std::to_string(move) + " Tab presses");
      break;
    }
    // The announcement may come after the focus itself has moved, so it is given time.
    const bool heard = QTest::qWaitFor([&] { return WasHeard(focused); }, 5000);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused);
    if (!heard) problems.push_back(Who(focused) + ": its focus was not announced");
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      problems.push_back(Who(focused) + ": announced without a name");
    else if (accessible->role() == QAccessible::Client || accessible->role() == QAccessible::NoRole)
      problems.push_back(Who(focused) + ": announced without a role");
    if (move == moves) break;
    // Cleared before the key press, so that only what this Tab causes counts; a control reached a
    // second time must be announced a second time.
    FocusHeard().clear();
    QTest::keyClick(focused, Qt::Key_Tab);
    // Without this wait the next pass could look at the same control again and take it for the
    // next one.
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != focused; }, 5000)) {
      problems.push_back(Who(focused) + ": Tab left the focus there");
      break;
    }
  }
  QAccessible::installUpdateHandler(previous);
  FocusHeard().clear();
  return problems;
}

TEST_F(Accessibility, MainWindowSpeaksEveryControlOnEveryPageInBothEditorModes) {
  // The setting decides which editor the news text gets, so each value needs a window of its own,
  // opened after the settings are written.
  for (const char* highlight : {"", "TRUE"}) {
    SCOPED_TRACE(std::string("SyntaxHighlight=") + highlight);
    WriteConfig({{"Host", server->Host().toStdString()},
                 {"Protocol", "FTP"},
                 {"Username", server->User().toStdString()},
                 {"SyntaxHighlight", highlight}});
    TfmMain& main = Open();
    QTest::mouseClick(main.btConnect, Qt::LeftButton);
    // The next steps need the connection, so a failed one ends the test here and does not show up
    // as a string of unrelated problems.
    ASSERT_TRUE(main.newsConnected());
    QTest::mouseClick(main.btConnectLink, Qt::LeftButton);
    ASSERT_TRUE(main.linksConnected());
    EXPECT_SPOKEN(&main);
    const std::vector<std::string> commands = UnspokenCommands(&main);
    EXPECT_TRUE(commands.empty()) << "a screen reader cannot speak:" << Listed(commands);
    // Closes this pass's window before the next one is opened under the other setting; `main` must
    // not be used after it.
    window.reset();
  }
}

TEST_F(Accessibility, EveryLogLineIsAChildWithItsText) {
  TfmMain& main = Open();
  QTest::mouseClick(main.btConnect, Qt::LeftButton);
  ASSERT_TRUE(main.newsConnected());
  main.PageControl->setCurrentWidget(main.tsLogfile);
  // Makes sure there is something to compare; two empty lists would be equal as well.
  ASSERT_GT(main.lbLogfile->Count(), 3);
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(main.lbLogfile);
  ASSERT_TRUE(log);
  // Asks the list afresh at every call, so it can be polled. Children with another role than a
  // list item are left out.
  const auto spoken = [log] {
    QStringList heard;
    for (int child = 0; child < log->childCount(); ++child) {
      QAccessibleInterface* line = log->child(child);
      if (line && line->role() == QAccessible::ListItem) heard << line->text(QAccessible::Name);
    }
    return heard;
  };
  QStringList lines;
  for (int row = 0; row < main.lbLogfile->Count(); ++row) lines << main.lbLogfile->Line(row);
  // The list shows the lines that arrive together a moment later, all at once.
  static_cast<void>(QTest::qWaitFor([&] { return spoken() == lines; }, 10000));
  // Compared once more after the wait, whose result is ignored: on a timeout this shows both
  // lists.
  EXPECT_EQ(spoken(), lines);
}

TEST_F(Accessibility, PropertiesSpeakEveryControlOnEveryTab) {
  TfmMain& main = Open();
  // The menu command at the end does not return while the dialog is open, so the check is queued
  // first and runs inside the dialog's event loop. Its reject() is what lets the command return.
  QTimer::singleShot(0, &main, [] {
    auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    EXPECT_SPOKEN(dialog);
    dialog->reject();
  });
  main.miWebProperties->trigger();
}

TEST_F(Accessibility, AboutAndWhatsNewSpeakEveryControl) {
  TfmMain& main = Open();
  // Shown with show() and not exec(), so the test goes on and can look at both windows without a
  // timer.
  TfmAbout about(&main);
  about.show();
  EXPECT_SPOKEN(&about);
  TfmWhatsNew whatsNew(&main);
  whatsNew.show();
  EXPECT_SPOKEN(&whatsNew);
}

TEST_F(Accessibility, WaitWindowSpeaksItsCancel) {
  TfmWait wait;
  // Puts the window in the middle of a transfer, 100 of 1000 done, so that it is checked in the
  // state in which its Cancel is of use.
  wait.StartTransfer();
  wait.SetPage(QStringLiteral("index.html"));
  wait.SetProgress(100, 1000);
  wait.show();
  EXPECT_SPOKEN(&wait);
}

TEST_F(Accessibility, ConflictAndTrustDialogsSpeakEveryControl) {
  ConflictVersions versions;
  versions.Page = QStringLiteral("index.html");
  versions.Item = QStringLiteral("news item");
  versions.Mine = QStringLiteral("mine");
  versions.Theirs = QStringLiteral("theirs");
  ConflictDialog conflict(versions);
  conflict.show();
  EXPECT_SPOKEN(&conflict);

  // Each kind of refusal has buttons of its own.
  PeerIdentity certificate;
  certificate.Type = PeerIdentity::Certificate;
  certificate.Host = QStringLiteral("ftp.example.org:21");
  certificate.Fingerprint = QStringLiteral("AB:CD:EF:01");
  certificate.Subject = QStringLiteral("CN=ftp.example.org");
  certificate.Problem = QStringLiteral("self-signed certificate");
  PeerIdentity unknownKey;
  unknownKey.Type = PeerIdentity::HostKey;
  unknownKey.Host = QStringLiteral("sftp.example.org:2222");
  unknownKey.KeyType = QStringLiteral("ssh-ed25519");
  unknownKey.Fingerprint = QStringLiteral("SHA256:s72Ap8ie0iRr3JibBAD/tQMAQYqDMU1xDsXVvrWXba0");
  unknownKey.Problem = QStringLiteral("the server's host key is not known yet");
  // Copies of the unknown key that differ in one field each, so the dialog's other face comes from
  // that field alone.
  PeerIdentity changedKey = unknownKey;
  changedKey.Changed = true;
  PeerIdentity revokedKey = unknownKey;
  revokedKey.RevokedLine = 3;
  for (const PeerIdentity* identity : {&certificate, &unknownKey, &changedKey, &revokedKey}) {
    // A new dialog for each identity, destroyed at the end of its pass. The known_hosts path lies
    // in the test's own folder.
    TrustDialog trust(*identity, Folder() + QStringLiteral("known_hosts"));
    SCOPED_TRACE(trust.windowTitle().toStdString());
    trust.show();
    EXPECT_SPOKEN(&trust);
  }
}

TEST_F(Accessibility, HistoryWindowSpeaksEveryControl) {
  TfmMain& main = Open();
  QTest::mouseClick(main.btConnect, Qt::LeftButton);
  ASSERT_TRUE(main.newsConnected());
  main.miHistory->trigger();
  ASSERT_TRUE(main.fmHistory);
  // The window need not be on screen when the command returns, so its visibility is waited for
  // before its controls are looked at.
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.fmHistory->isVisible(); }, 10000));
  EXPECT_SPOKEN(main.fmHistory.data());
}

TEST_F(Accessibility, FocusMovesAreAnnouncedInTheMainWindowAndInProperties) {
  // Skipped and not failed: without the layer there is nothing to listen to, whatever the program
  // does.
  if (!OnX()) GTEST_SKIP() << "no accessibility layer listens on " << QGuiApplication::platformName().toStdString();
  ASSERT_TRUE(ScreenReaderHeard()) << kNoLayer;
  for (const char* highlight : {"", "TRUE"}) {
    SCOPED_TRACE(std::string("SyntaxHighlight=") + highlight);
    WriteConfig({{"Host", server->Host().toStdString()},
                 {"Protocol", "FTP"},
                 {"Username", server->User().toStdString()},
                 {"SyntaxHighlight", highlight}});
    TfmMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    QTest::mouseClick(main.btConnect, Qt::LeftButton);
    ASSERT_TRUE(main.newsConnected());
    // Asked again because connecting may have brought up other windows, and a control has the
    // focus only while its window is the active one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isActiveWindow(); }, 10000));
    // Name, Title, the text (the memo or the HTML editor), Subline, and on out of the page.
    const std::vector<std::string> problems = UnannouncedFocusMoves(main.NewsPage->edName, 4);
    EXPECT_TRUE(problems.empty()) << "a screen reader does not hear:" << Listed(problems);
    // True only in the pass with the empty setting, so the Links page is walked once.
    if (highlight[0] == 0) {
      QTest::mouseClick(main.btConnectLink, Qt::LeftButton);
      ASSERT_TRUE(main.linksConnected());
      ASSERT_TRUE(QTest::qWaitFor([&] { return main.isActiveWindow(); }, 10000));
      main.PageControl->setCurrentWidget(main.tsLinks);
      QTreeWidget* pages = main.LinksPage->lvFileItems;
      // Choosing the first page enables the link's fields, as the next line makes sure. Tab passes
      // over disabled controls, and the walk of 5 moves over 6 controls would come out elsewhere.
      QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->topLevelItem(0)).center());
      ASSERT_TRUE(main.LinksPage->edLinkTitle->isEnabled());
      // The page list, the link's four fields and its check box.
      const std::vector<std::string> links = UnannouncedFocusMoves(main.LinksPage->lvFileItems, 5);
      EXPECT_TRUE(links.empty()) << "a screen reader does not hear on the Links page:" << Listed(links);
    }
    window.reset();
  }

  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  // Starts as a failure: if the dialog never opens or never becomes active, nothing replaces this
  // entry and the check at the end fails.
  std::vector<std::string> problems{"the properties did not open"};
  std::vector<std::string> newsTab;
  // Capturing locals by reference is sound here because trigger() below returns only after the
  // dialog has closed, and this function with it.
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (QTest::qWaitForWindowActive(dialog, kWindowWaitMs)) {
      // Every control of the Server page, the two buttons below the pages, and the tabs.
      problems = UnannouncedFocusMoves(dialog->cbProtocol, 16);
      dialog->PageControl->setCurrentWidget(dialog->tsNews);
      // The news page's fields, the file button and the help list.
      newsTab = UnannouncedFocusMoves(dialog->edDatafile, 6);
    }
    // Reached whether or not the dialog became active; without it the modal loop, and the test,
    // would not end.
    dialog->reject();
  });
  main.miWebProperties->trigger();
  EXPECT_TRUE(problems.empty()) << "a screen reader does not hear on the Server page:" << Listed(problems);
  EXPECT_TRUE(newsTab.empty()) << "a screen reader does not hear on the News page:" << Listed(newsTab);
}

// The keyboard in a menu: each command it reaches is announced, and speaks its hint.
TEST_F(Accessibility, MenuCommandsAreAnnouncedWithTheirHintsAsTheKeysMoveThroughThem) {
  if (!OnX()) GTEST_SKIP() << "no accessibility layer listens on " << QGuiApplication::platformName().toStdString();
  ASSERT_TRUE(ScreenReaderHeard()) << kNoLayer;
  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  // Installed before the menu opens; each step then clears the list, so opening the menu cannot
  // pass for a move within it.
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(HearFocus);
  QTest::keyClick(&main, Qt::Key_W, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.mnWeb->isVisible(); }, 5000)) << "Alt+W did not open the Web menu";
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(main.mnWeb);
  ASSERT_TRUE(menu);
  QStringList spoken, hints;
  for (int step = 0; step < 4; ++step) {
    FocusHeard().clear();
    QTest::keyClick(main.mnWeb, Qt::Key_Down);
    QAction* active = main.mnWeb->activeAction();
    ASSERT_TRUE(active);
    // The accessible children of a Qt menu follow its actions() one for one, separators included,
    // so this index fits both the focus event and child() below.
    const int index = static_cast<int>(main.mnWeb->actions().indexOf(active));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WasHeard(main.mnWeb, index); }, 5000))
        << active->objectName().toStdString() << ": reached without being announced";
    QAccessibleInterface* item = menu->child(index);
    ASSERT_TRUE(item);
    spoken << item->text(QAccessible::Name) + QLatin1String(": ") + item->text(QAccessible::Description);
    // The expected speech is built from the action itself: "&Name\tShortcut" with the status tip
    // "Hint" gives "Name: Hint".
    hints << active->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) + QLatin1String(": ") +
                 active->statusTip();
  }
  // The menu and the handler are put away before the comparison, so neither outlasts the test if
  // the lists differ.
  main.mnWeb->hide();
  QAccessible::installUpdateHandler(previous);
  FocusHeard().clear();
  EXPECT_EQ(spoken, hints);
}

}  // namespace

// On X the program is told, as a screen reader tells it, that one listens: on a session bus of
// its own, so that no other program of the session is told so.
class ScreenReaderBus {
 public:
  ScreenReaderBus() {
    // On any other platform no daemon is started and Pid_ stays 0, which leaves the destructor
    // nothing to do.
    if (qgetenv("QT_QPA_PLATFORM") != "xcb") return;
    // With --fork the daemon goes to the background and the command ends, so pclose below does not
    // wait for the daemon's whole life. The address and then the process number arrive on the
    // pipe, a line each.
    FILE* daemon = popen("dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1", "r");
    if (!daemon) {
      std::fprintf(stderr, "No D-Bus session for the screen reader: dbus-daemon did not start; install dbus.\n");
      return;
    }
    char address[512] = {}, pid[32] = {};
    // The reads follow the order in which the daemon prints; `&&` keeps them so and stops at the
    // first that fails.
    const bool read = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    pclose(daemon);
    if (!read) return;
    Pid_ = std::atoi(pid);
    QByteArray bus(address);
    // fgets keeps the line's end, which is no part of the address. Set in the environment, the
    // address reaches both the dbus-send commands below and Qt in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.trimmed());
    // The accessibility bus starts on the first question, and then hears that a screen reader runs.
    const int started = std::system(
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null && "
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
        "string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null");
    // The two commands are joined by &&, so either failing lands here. It is only reported: tests
    // that need no screen reader can still run.
    if (started != 0)
      std::fprintf(stderr,
                   "The accessibility bus did not start (status %d): install at-spi2-core "
                   "(bash scripts/install-deps.sh).\n",
                   started);
  }
  ~ScreenReaderBus() {
    // The daemon has detached itself and would outlive the tests. The check matters because kill()
    // with 0 signals the caller's whole process group.
    if (Pid_ > 0) kill(Pid_, SIGTERM);
  }

 private:
  int Pid_ = 0;
};

int main(int argc, char** argv) {
  // Must come first, since the bus looks at this variable. A platform chosen by the caller stands.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Built before the application, so that Qt finds the bus address when it starts, and destroyed
  // after it, so that the bus lasts as long as Qt may use it.
  ScreenReaderBus bus;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
