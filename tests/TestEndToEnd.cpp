// The real main window driven as a user drives it, from the first thing a user does: clicks
// and keys on the real widgets, menu shortcuts and toolbar buttons, and the pages that end up
// on a loopback FTP server compared byte for byte with what the user changed.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "Clock.h"
#include "HtmlEditor.h"
#include "LinksForm.h"
#include "LogPage.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "lxEdit97.h"
#include "lxLstb97.h"
#include "lxLsVw97.h"
#include "lxMemo97.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

enum class Mode { Plain, Html };

const char* ModeName(Mode mode) { return mode == Mode::Html ? "Html" : "Plain"; }

// The sample's newest item: its second text line, and the item as the page holds it.
constexpr const char* kNewestSecondLine = "Bring your own oars.";
constexpr const char* kNewestItem =
    "<!-- TEXT --><A NAME=\"202612151214\"></A>The boat house opens again on <B>Saturday</B>.\r\n"
    "Bring your own oars.\r\n"
    "<!-- SUBLINE --><I>- Anna</I>\r\n";

// The sample news page with one substring (that occurs exactly once) replaced.
QByteArray NewsPageWith(const QByteArray& from, const QByteArray& to, QByteArray page = Sample("index.html")) {
  EXPECT_EQ(page.count(from), 1) << from.toStdString();
  return page.replace(from, to);
}

class EndToEnd : public MainFormServerTest {
 protected:
  // The configuration for the test server with these settings, and the window as the program
  // starts: shown, and active once the desktop has given it the keyboard.
  TfmMain& Start(Mode mode, Settings more = {}) {
    more["Host"] = server->Host().toStdString();
    more.emplace("Protocol", "FTP");
    more["Username"] = server->User().toStdString();
    if (mode == Mode::Html) more["SyntaxHighlight"] = "TRUE";
    WriteConfig(more);
    mode_ = mode;
    now = &clock;
    TfmMain& main = Open();
    WaitActive();
    return main;
  }

  // Waits, as a user does, until the window is back in front with the keyboard: its caret
  // shows and keys reach its controls.
  void WaitActive() const {
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs)) << "the window did not come to the front";
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }))
        << "the window is in front but does not have the keyboard";
  }

  // Waits until the window is in front again after a dialog, the tray or a helper window; what
  // follows is clicks only. The offscreen platform has no window manager to hand the window back,
  // so there the user's click on it does; so it does where a window manager on a busy machine
  // hands the keyboard to no window at all.
  void WaitInFront() const {
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !window->windowHandle()->isActive())
      window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get(), 5000)) window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs)) << "the window did not come to the front";
  }

  TNewsPage& News() const { return *window->NewsPage; }
  TLinksPage& Links() const { return *window->LinksPage; }

  // Where the user's keys go: the focused control, or the window when none has the focus.
  QWidget* Focused() const {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : window.get();
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(Focused(), key, modifiers);
  }
  void Type(const QString& text) const { QTest::keyClicks(Focused(), text); }

  static void Click(QWidget* widget, QPoint at = {}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
  void ClickTab(QWidget* page) const {
    QTabBar* tabs = window->PageControl->tabBar();
    Click(tabs, tabs->tabRect(window->PageControl->indexOf(page)).center());
  }
  // A click on the page list at the row, or beside the rows for -1.
  void ClickPage(int row) const {
    TlxListView97& list = *Links().lvFileItems;
    const QPoint at =
        row >= 0 ? list.visualItemRect(list.topLevelItem(row)).center() : QPoint(20, list.viewport()->height() - 5);
    Click(list.viewport(), at);
  }

  // The Text box of the mode: the plain memo or the HTML editor.
  QWidget* TextBox() const {
    return mode_ == Mode::Html ? static_cast<QWidget*>(News().meHTMLEditor) : static_cast<QWidget*>(News().meText);
  }
  QString TextShown() const { return mode_ == Mode::Html ? News().meHTMLEditor->text() : News().meText->toPlainText(); }
  // A click into the Text box just right of the start of that column of that line, where the
  // caret lands before the column's character; into the middle of the box when the line is not shown.
  void ClickText(int line, int column) const {
    if (mode_ == Mode::Html) {
      THTMLEditor& editor = *News().meHTMLEditor;
      QPoint at = editor.viewport()->rect().center();
      if (line < editor.lines()) {
        const long position = editor.positionFromLineIndex(line, column);
        const int x = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position));
        const int y = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
        const int height = static_cast<int>(editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
        at = QPoint(x + 1, y + height / 2);
      }
      Click(editor.viewport(), at);
    } else {
      QPlainTextEdit& memo = *News().meText;
      QPoint at = memo.viewport()->rect().center();
      const QTextBlock block = memo.document()->findBlockByNumber(line);
      if (block.isValid()) {
        QTextCursor place(block);
        place.setPosition(block.position() + std::min(column, block.length() - 1));
        const QRect caret = memo.cursorRect(place);
        at = QPoint(caret.left() + 1, caret.center().y());
      }
      Click(memo.viewport(), at);
    }
    EXPECT_EQ(QApplication::focusWidget(), TextBox()) << "the click did not put the caret into the Text box";
  }

  int Uploads() const { return static_cast<int>(server->Commands().filter(QRegularExpression("^STOR ")).size()); }

  // Post as the mode allows: Ctrl+M from the memo, the Post button from the HTML editor, where
  // Ctrl+M breaks the line.
  void PostNews() const {
    const int before = Uploads();
    if (mode_ == Mode::Html || Focused() == window.get())
      Click(window->btPost);
    else
      Press(Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(window->newsConnected()) << "the news were not posted";
    EXPECT_EQ(Uploads(), before + 1) << "the news page was not uploaded";
  }

  Mode mode_ = Mode::Plain;
  FixedClock clock{QDateTime(QDate(2027, 1, 20), QTime(10, 5, 30))};
};

// --- The first view of the news after a connect, in both editing modes.

class NewsEditing : public EndToEnd, public ::testing::WithParamInterface<Mode> {
 protected:
  TfmMain& Connected(Settings more = {}) {
    TfmMain& main = Start(GetParam(), std::move(more));
    Click(main.btConnect);
    EXPECT_TRUE(main.newsConnected());
    WaitActive();
    return main;
  }
};

TEST_P(NewsEditing, AClickIntoTheTextRightAfterConnectChangesNothing) {
  Connected();
  ClickText(1, 15);
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
}

TEST_P(NewsEditing, AWordTypedWhereTheFirstClickPutTheCaretIsAllThatChanges) {
  Connected();
  ClickText(1, 15);  // before "oars"
  Type("spare ");
  EXPECT_TRUE(TextShown().contains("Bring your own spare oars.")) << TextShown().toStdString();
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestSecondLine, "Bring your own spare oars."));
}

TEST_P(NewsEditing, UndoTakesBackOnlyWhatWasTypedIntoTheItemShown) {
  Connected();
  ClickText(1, 15);
  Press(Qt::Key_Z, Qt::ControlModifier);  // a load is nothing to take back
  Type("spare ");
  Click(News().btPrev);
  ClickText(0, 0);
  Press(Qt::Key_Z, Qt::ControlModifier);  // nor is the other item's text
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(TextShown().startsWith("Training starts at 9:00 sharp.")) << TextShown().toStdString();
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestSecondLine, "Bring your own spare oars."));
}

TEST_P(NewsEditing, ANewItemGoesOnTopWithTheTitleAndTextTypedAndTheTemplatesValues) {
  TfmMain& main = Connected();
  Click(News().btNewPost);
  EXPECT_EQ(News().labNo->text(), QStringLiteral("4/4"));
  EXPECT_EQ(QApplication::focusWidget(), TextBox()) << "the caret is not in the new item's text";
  Type("Races on Sunday.");
  Click(News().edTitle);
  Press(Qt::Key_End);
  Type(" - Regatta");
  Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"),
            NewsPageWith("<!-- DATA -->\r\n",
                         "<!-- DATA -->\r\n"
                         "<!-- DATE:2027/01/20(10:05) -->2027/01/20 - Regatta\r\n"
                         "<!-- TEXT --><A NAME=\"202701200110\"></A>Races on Sunday.\r\n"
                         "<!-- SUBLINE -->- user\r\n"
                         "\r\n"));
}

TEST_P(NewsEditing, DeletingTheNewestItemTakesExactlyThatItemOffThePage) {
  TfmMain& main = Connected();
  Click(News().btDelete);
  EXPECT_EQ(News().labNo->text(), QStringLiteral("2/2"));
  EXPECT_TRUE(TextShown().startsWith("Training starts at 9:00 sharp.")) << TextShown().toStdString();
  Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  // The item below it was second in the same group and now opens it with the group's date line.
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestItem, ""));
}

TEST_P(NewsEditing, TheTrailingEmptyLineOfAnItemSurvivesAnEditOfTheLineAboveIt) {
  const QByteArray page = NewsPageWith("oars.\r\n<!-- SUBLINE -->", "oars.\r\n\r\n<!-- SUBLINE -->");
  server->PutFile("index.html", page);
  Connected();
  ClickText(1, 0);
  Press(Qt::Key_End);
  Type("X");
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith("oars.\r\n\r\n", "oars.X\r\n\r\n", page));
}

INSTANTIATE_TEST_SUITE_P(Modes, NewsEditing, ::testing::Values(Mode::Plain, Mode::Html),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// --- The same first view, reached in every way a connect can be given.

enum class Route { FromTheNewsPage, FromTheLinksPage, HiddenInTheTray, AfterADisconnect };
const char* const kRouteNames[] = {"FromTheNewsPage", "FromTheLinksPage", "HiddenInTheTray", "AfterADisconnect"};

void PrintTo(Mode mode, std::ostream* os) { *os << ModeName(mode); }
void PrintTo(Route route, std::ostream* os) { *os << kRouteNames[static_cast<int>(route)]; }

class FirstView : public EndToEnd, public ::testing::WithParamInterface<std::tuple<Mode, Route>> {};

TEST_P(FirstView, TheItemShownAfterConnectTakesTheWordTypedAndNothingElse) {
  const auto [mode, route] = GetParam();
  TfmMain& main = Start(mode, route == Route::HiddenInTheTray ? Settings{{"HideInTray", "TRUE"}} : Settings{});
  switch (route) {
    case Route::FromTheNewsPage:
      Press(Qt::Key_N, Qt::ControlModifier);
      break;
    case Route::FromTheLinksPage:
      ClickTab(main.tsLinks);
      Press(Qt::Key_N, Qt::ControlModifier);
      EXPECT_EQ(main.PageControl->currentWidget(), main.tsLinks) << "the window did not come back to the Links page";
      WaitActive();
      ClickTab(main.tsNews);
      break;
    case Route::HiddenInTheTray: {
      // The transfer keeps the event loop turning, so the watch sees the window while it runs.
      bool hidden = false;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout,
                       [&] { hidden = hidden || (!main.isVisible() && main.HideIcon->isVisible()); });
      watch.start(0);
      Press(Qt::Key_N, Qt::ControlModifier);
      watch.stop();
      EXPECT_TRUE(hidden) << "the window did not hide in the tray during the transfer";
      EXPECT_TRUE(main.isVisible());
      break;
    }
    case Route::AfterADisconnect:
      Click(main.btConnect);
      WaitActive();
      ClickText(1, 15);
      Type("dropped ");  // a disconnect keeps the edit as a draft, which the user does not restore
      Press(Qt::Key_H, Qt::ControlModifier);
      EXPECT_FALSE(main.newsConnected()) << "Ctrl+H did not disconnect";
      dialogs.Answer = false;
      Press(Qt::Key_N, Qt::ControlModifier);
      EXPECT_EQ(dialogs.Questions.filter("Unposted changes from").size(), 1)
          << dialogs.Questions.join('\n').toStdString();
      break;
  }
  ASSERT_TRUE(main.newsConnected());
  WaitActive();
  ClickText(1, 15);
  Type("spare ");
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestSecondLine, "Bring your own spare oars."));
}

std::string FirstViewName(const ::testing::TestParamInfo<FirstView::ParamType>& info) {
  return std::string(ModeName(std::get<0>(info.param))) + "_" + kRouteNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Routes, FirstView,
                         ::testing::Combine(::testing::Values(Mode::Plain, Mode::Html),
                                            ::testing::Values(Route::FromTheNewsPage, Route::FromTheLinksPage,
                                                              Route::HiddenInTheTray, Route::AfterADisconnect)),
                         FirstViewName);

// --- The HTML editor after browsing and after a hidden transfer.

TEST_F(EndToEnd, AfterALongLineTheOtherItemsShowFromTheirFirstColumn) {
  TfmMain& main = Start(Mode::Html);
  Click(main.btConnect);
  WaitActive();
  THTMLEditor& editor = *News().meHTMLEditor;
  ClickText(1, 0);
  Press(Qt::Key_End);
  const QString tail =
      QStringLiteral(" Rowing in the morning, rowing at noon, rowing until the sun goes down.").repeated(3);
  Type(tail);
  QTRY_VERIFY2(editor.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET) > 0, "the editor did not scroll sideways");

  const auto expectFirstColumn = [&](const char* shown, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(editor.text().startsWith(QLatin1String(shown))) << editor.text().toStdString();
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0);
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 0);
  };
  Click(News().btPrev);
  expectFirstColumn("Training starts at 9:00 sharp.", "the item before");
  Click(News().btNext);
  expectFirstColumn("The boat house opens again", "back on the edited item");
  Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"),
            NewsPageWith(kNewestSecondLine, QByteArray(kNewestSecondLine) + tail.toUtf8()));
}

TEST_F(EndToEnd, BoldAfterATransferHiddenInTheTrayInsertsTheTagsAtTheCaret) {
  TfmMain& main = Start(Mode::Html, {{"HideInTray", "TRUE"}});
  Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  WaitActive();
  ClickText(1, 0);
  Click(News().tbBOLD);
  EXPECT_TRUE(News().meHTMLEditor->text().contains("\r\n<B></B>Bring your own oars."))
      << News().meHTMLEditor->text().toStdString();
  int line = -1, index = -1;
  News().meHTMLEditor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(index, 3);  // between the tags
  Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestSecondLine, "<B></B>Bring your own oars."));
}

// --- The keyboard between the edits and the memo.

TEST_F(EndToEnd, TabOutOfTheMemoAfterEnterFromTheTitleLeavesTheItemsText) {
  TfmMain& main = Start(Mode::Plain);
  Click(main.btConnect);
  WaitActive();
  Click(News().edTitle);
  Press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), News().meText) << "Enter in the title did not move on to the text";
  Press(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), News().meText) << "Tab did not move the focus on";
  EXPECT_EQ(News().meText->toPlainText(),
            QStringLiteral("The boat house opens again on <B>Saturday</B>.\nBring your own oars.\n"));
  Click(main.btPost);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
}

// --- The links, edited through the same path.

TEST_F(EndToEnd, ALinkTypedIntoChangesOnlyItsPage) {
  TfmMain& main = Start(Mode::Plain);
  Press(Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(main.linksConnected());
  WaitActive();
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
  ClickTab(main.tsLinks);
  ClickPage(0);
  EXPECT_EQ(Links().labLinkNo->text(), QStringLiteral("1/3"));
  Click(Links().edShortText);
  EXPECT_EQ(QApplication::focusWidget(), Links().edShortText);
  Press(Qt::Key_End);
  Type(" Club");
  Press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(main.linksConnected()) << "Ctrl+K did not post the links";
  const QByteArray clubs = Sample("clubs.html");
  EXPECT_EQ(clubs.count(">Lakeside Rowing</A>"), 1);
  EXPECT_EQ(server->FileBytes("clubs.html"),
            QByteArray(clubs).replace(">Lakeside Rowing</A>", ">Lakeside Rowing Club</A>"));
  for (const char* page : {"gear.html", "linkdata.html", "index.html"})
    EXPECT_EQ(server->FileBytes(page), Sample(page)) << page;
}

// --- Cancel, and closing the window, while a transfer runs.

class CancelTest : public EndToEnd {
 protected:
  // Gives the command and, once the transfer shows what `ready` waits for, clicks Cancel in the
  // wait window as the user does. Returns the milliseconds from the click to the command's end.
  qint64 CancelWhen(const std::function<void()>& command, const std::function<bool()>& ready,
                    const std::function<void()>& cancel = {}) {
    QElapsedTimer clock;
    bool clicked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (clicked || !window->transferBusy || !ready()) return;
      clicked = true;
      pageShown = wait->labPage->text();
      bytesShown = wait->labBytes->text();
      hintShown = window->HideIcon->toolTip();
      clock.start();
      if (cancel) {
        cancel();
      } else {
        EXPECT_TRUE(wait->isVisible() && wait->btCancel->isVisible()) << "no Cancel button to click";
        Click(wait->btCancel);
      }
    });
    watch.start(10);
    command();
    watch.stop();
    EXPECT_TRUE(clicked) << "the transfer never showed what the test waited for";
    EXPECT_FALSE(window->transferBusy);
    return clicked ? clock.elapsed() : -1;
  }
  // The command ended as a cancelled one: said so in the log, not reported as a failure.
  void ExpectCancelled(qint64 took) const {
    RecordProperty("cancel_to_end_ms", std::to_string(took));
    EXPECT_LT(took, 2500) << "the command went on for " << took << " ms after Cancel";
    EXPECT_TRUE(window->lbLogfile->LinesText().contains("- cancelled by the user"))
        << window->lbLogfile->LinesText().toStdString();
    EXPECT_TRUE(window->PageControl->tabIcon(window->PageControl->indexOf(window->tsLogfile)).isNull())
        << "a cancel was reported as a failure";
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(window->isEnabled() && window->isVisible());
  }
  QStringList ServerFiles() const { return server->FileNames(); }
  // Appends a word to the short text of the first link of the page in that row of the page list.
  void EditLink(int row, const QString& word) {
    ClickTab(window->tsLinks);
    ClickPage(row);
    Click(Links().edShortText);
    Press(Qt::Key_End);
    Type(word);
  }

  QString pageShown, bytesShown, hintShown;
};

TEST_F(CancelTest, ACancelledNewsConnectConnectsNothingAndTheNextConnectWorks) {
  TfmMain& main = Start(Mode::Plain);
  server->SetFault("stall-data");  // half the page arrives, then nothing more
  const qint64 took = CancelWhen([&] { Click(main.btConnect); }, [&] { return !wait->labBytes->text().isEmpty(); });
  EXPECT_EQ(pageShown, QStringLiteral("index.html"));
  EXPECT_EQ(bytesShown, QStringLiteral("356 bytes of 712 bytes"));
  ExpectCancelled(took);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_TRUE(main.miConnect->isEnabled());
  EXPECT_FALSE(main.miPost->isEnabled());
  EXPECT_EQ(main.NewsSource->RecordCount(), 0);
  EXPECT_EQ(main.PageControl->currentWidget(), main.tsNews);
  server->SetFault({});
  Click(main.btConnect);
  EXPECT_TRUE(main.newsConnected());
  EXPECT_EQ(main.NewsSource->RecordCount(), 3);
}

TEST_F(CancelTest, ACancelledNewsPostKeepsTheEditAndTheServersPage) {
  TfmMain& main = Start(Mode::Plain);
  Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  WaitActive();
  ClickText(1, 15);
  Type("spare ");
  const QStringList files = ServerFiles();
  server->SetFault("stall-data");  // the server takes the upload's first bytes, then reads no more
  const qint64 took =
      CancelWhen([&] { Click(main.btPost); }, [&] { return server->Commands().filter("STOR ").size() == 1; });
  EXPECT_EQ(pageShown, QStringLiteral("index.html"));
  ExpectCancelled(took);
  EXPECT_TRUE(main.newsConnected()) << "a cancelled post dropped the edit";
  EXPECT_TRUE(main.miPost->isEnabled());
  EXPECT_TRUE(TextShown().contains("Bring your own spare oars.")) << TextShown().toStdString();
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  EXPECT_TRUE(main.lbLogfile->LinesText().contains("removing the unfinished upload")) << "no upload was under way";
  EXPECT_EQ(ServerFiles(), files) << "a temporary file was left on the server";
  server->SetFault({});
  PostNews();
  EXPECT_EQ(server->FileBytes("index.html"), NewsPageWith(kNewestSecondLine, "Bring your own spare oars."));
}

TEST_F(CancelTest, ACancelledLinksPostKeepsThePageAlreadyReplacedAndSaysWhich) {
  TfmMain& main = Start(Mode::Plain);
  Press(Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(main.linksConnected());
  WaitActive();
  EditLink(0, " Club");
  EditLink(1, " Shop");
  server->SetFault("stall:gear.html");  // the second page's upload is never answered
  const qint64 took = CancelWhen([&] { Click(main.btPostLink); },
                                 [&] { return server->Commands().filter("STOR gear.html").size() == 1; });
  EXPECT_EQ(pageShown, QStringLiteral("page 2 of 2: gear.html"));
  ExpectCancelled(took);
  const QString log = main.lbLogfile->LinesText();
  EXPECT_TRUE(log.contains("- already replaced on the server: clubs.html")) << log.toStdString();
  EXPECT_TRUE(main.labFailure->text().contains("clubs.html")) << main.labFailure->text().toStdString();
  EXPECT_TRUE(main.linksConnected());
  const QByteArray clubs =
      QByteArray(Sample("clubs.html")).replace(">Lakeside Rowing</A>", ">Lakeside Rowing Club</A>");
  EXPECT_EQ(server->FileBytes("clubs.html"), clubs);
  EXPECT_EQ(server->FileBytes("gear.html"), Sample("gear.html"));
  EXPECT_EQ(ServerFiles(), QStringList({"clubs.html", "gear.html", "index.html", "linkdata.html"}));
  server->SetFault({});
  Click(main.btPostLink);  // the edits are all kept
  EXPECT_FALSE(main.linksConnected());
  EXPECT_EQ(server->FileBytes("clubs.html"), clubs);
  EXPECT_EQ(server->FileBytes("gear.html"),
            QByteArray(Sample("gear.html")).replace(">Oars and more</A>", ">Oars and more Shop</A>"));
}

// The wait window, or the tray icon when the window hides in the tray, names the page and how far
// it is; Cancel of either ends a links connect with no page list.
class CancelFromTest : public CancelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CancelFromTest, ALinksConnectShowsThePageItsPlaceAndTheBytesAndCancelsFromThere) {
  const bool tray = GetParam();
  TfmMain& main = Start(Mode::Plain, tray ? Settings{{"HideInTray", "TRUE"}} : Settings{});
  server->SetFault("stall-data:gear.html");
  const auto cancel = [&] {
    EXPECT_FALSE(main.isVisible());
    QAction* item = main.HideIcon->contextMenu() ? main.HideIcon->contextMenu()->actions().value(0) : nullptr;
    ASSERT_TRUE(item && item->isEnabled() && item->text() == QStringLiteral("&Cancel")) << "no Cancel in the tray menu";
    item->trigger();
  };
  const qint64 took = CancelWhen([&] { Press(Qt::Key_L, Qt::ControlModifier); },
                                 [&] {
                                   return window->HideIcon->toolTip().contains("of 228 bytes") ||
                                          wait->labBytes->text().contains("of 228 bytes");
                                 },
                                 tray ? std::function<void()>(cancel) : std::function<void()>());
  if (tray) {
    EXPECT_EQ(hintShown,
              QStringLiteral("Brevilo during download/upload...\npage 2 of 2: gear.html\n114 bytes of 228 bytes"));
  } else {
    EXPECT_EQ(pageShown, QStringLiteral("page 2 of 2: gear.html"));
    EXPECT_EQ(bytesShown, QStringLiteral("114 bytes of 228 bytes"));
  }
  ExpectCancelled(took);
  EXPECT_FALSE(main.linksConnected());
  EXPECT_EQ(main.LFSource->RecordCount(), 0);
  EXPECT_TRUE(main.miConnectLink->isEnabled());
  EXPECT_EQ(main.HideIcon->toolTip(), QStringLiteral("Brevilo during download/upload..."));
}

INSTANTIATE_TEST_SUITE_P(WaitWindowAndTray, CancelFromTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tray" : "WaitWindow"; });

// Closing the window while a transfer runs asks first; Yes stops it and closes with the usual
// question, No lets it run to its end.
TEST_F(CancelTest, ClosingDuringAConnectAsksAndYesStopsItAndCloses) {
  TfmMain& main = Start(Mode::Plain);
  QSignalSpy closed(&main, &TfmMain::Closed);
  server->SetFault("stall");
  const qint64 took = CancelWhen([&] { Click(main.btConnect); }, [] { return true; }, [&] { main.close(); });
  EXPECT_EQ(dialogs.Questions, QStringList{"Exit Brevilo?: A transfer is running. Stop it and exit?"});
  EXPECT_LT(took, 2500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; })) << "the window did not close after the transfer";
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(main.newsConnected());
  EXPECT_EQ(ReadConfig()["Host"], server->Host().toStdString()) << "the configuration was not written at close";
}

TEST_F(CancelTest, ClosingDuringAPostAsksBothQuestionsAndKeepsThePage) {
  TfmMain& main = Start(Mode::Plain);
  Click(main.btConnect);
  ASSERT_TRUE(main.newsConnected());
  WaitActive();
  QSignalSpy closed(&main, &TfmMain::Closed);
  server->SetFault("stall-data");
  CancelWhen([&] { Click(main.btPost); }, [&] { return server->Commands().filter("STOR ").size() == 1; },
             [&] { main.close(); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; })) << "the window did not close after the transfer";
  EXPECT_EQ(dialogs.Questions, QStringList({"Exit Brevilo?: A transfer is running. Stop it and exit?",
                                            "Exit Brevilo?: You are connected. Do want to exit?"}));
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  EXPECT_EQ(ServerFiles(), QStringList({"clubs.html", "gear.html", "index.html", "linkdata.html"}));
}

TEST_F(CancelTest, NoToClosingDuringATransferLetsItEndNormally) {
  TfmMain& main = Start(Mode::Plain);
  QSignalSpy closed(&main, &TfmMain::Closed);
  dialogs.Answer = false;
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (asked || !main.transferBusy) return;
    asked = true;
    main.close();
  });
  watch.start(0);
  Click(main.btConnect);
  watch.stop();
  ASSERT_TRUE(asked);
  EXPECT_EQ(dialogs.Questions, QStringList{"Exit Brevilo?: A transfer is running. Stop it and exit?"});
  EXPECT_TRUE(main.newsConnected());
  EXPECT_FALSE(main.lbLogfile->LinesText().contains("cancelled")) << main.lbLogfile->LinesText().toStdString();
  QTest::qWait(50);
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(main.isVisible());
}

// --- Every menu shortcut from every control.

enum class Command {
  MinimizeToTray,
  Exit,
  Connect,
  Disconnect,
  Post,
  ConnectLink,
  DisconnectLink,
  PostLink,
  Properties,
  WhatsNew,
  Info
};

struct Shortcut {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Command command;
};

const Shortcut kShortcuts[] = {
    {"Esc", Qt::Key_Escape, Qt::NoModifier, Command::MinimizeToTray},
    {"AltX", Qt::Key_X, Qt::AltModifier, Command::Exit},
    {"CtrlN", Qt::Key_N, Qt::ControlModifier, Command::Connect},
    {"CtrlH", Qt::Key_H, Qt::ControlModifier, Command::Disconnect},
    {"CtrlM", Qt::Key_M, Qt::ControlModifier, Command::Post},
    {"CtrlL", Qt::Key_L, Qt::ControlModifier, Command::ConnectLink},
    {"CtrlJ", Qt::Key_J, Qt::ControlModifier, Command::DisconnectLink},
    {"CtrlK", Qt::Key_K, Qt::ControlModifier, Command::PostLink},
    {"AltEnter", Qt::Key_Return, Qt::AltModifier, Command::Properties},
    {"F1", Qt::Key_F1, Qt::NoModifier, Command::Info},
    {"CtrlF1", Qt::Key_F1, Qt::ControlModifier, Command::WhatsNew},
};

// What a command visibly does when it runs.
std::string Effect(Command command) {
  switch (command) {
    case Command::MinimizeToTray:
      return "minimized to the tray";
    case Command::Exit:
      return "asked whether to exit";
    case Command::Connect:
      return "news connected";
    case Command::Disconnect:
      return "news disconnected";
    case Command::Post:
      return "news posted";
    case Command::ConnectLink:
      return "links connected";
    case Command::DisconnectLink:
      return "links disconnected";
    case Command::PostLink:
      return "links posted";
    case Command::Properties:
      return "opened TfmWebProperties";
    case Command::WhatsNew:
      return "opened TfmWhatsNew";
    case Command::Info:
      return "opened TfmAbout";
  }
  return {};
}

struct Place {
  const char* control;  // the control's name
  Mode mode;
  bool onLinksPage;
};

const Place kPlaces[] = {
    {"edName", Mode::Plain, false},       {"edTitle", Mode::Plain, false},      {"edSubline", Mode::Plain, false},
    {"meText", Mode::Plain, false},       {"edName", Mode::Html, false},        {"edTitle", Mode::Html, false},
    {"edSubline", Mode::Html, false},     {"meHTMLEditor", Mode::Html, false},  {"lvFileItems", Mode::Plain, true},
    {"edLinkTitle", Mode::Plain, true},   {"edShortText", Mode::Plain, true},   {"edLink", Mode::Plain, true},
    {"edDescription", Mode::Plain, true}, {"rcLinkEnabled", Mode::Plain, true},
};

// Closes every modal dialog a command opens, as the user would with Cancel, and notes which.
class DialogCloser {
 public:
  DialogCloser() {
    QObject::connect(&Timer_, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        Opened.push_back(dialog->metaObject()->className());
        dialog->reject();
      }
    });
    Timer_.start(1);
  }
  std::vector<std::string> Opened;

 private:
  QTimer Timer_;
};

void PrintTo(const Place& place, std::ostream* os) { *os << ModeName(place.mode) << " " << place.control; }
void PrintTo(const Shortcut& shortcut, std::ostream* os) { *os << shortcut.name; }

class MenuShortcuts : public EndToEnd, public ::testing::WithParamInterface<std::tuple<Place, Shortcut>> {
 protected:
  // What the control shows: its text, the chosen page, or the check.
  QString Shown(QWidget* control) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
    if (auto* editor = qobject_cast<QsciScintilla*>(control)) return editor->text();
    if (auto* list = qobject_cast<QTreeWidget*>(control)) {
      QStringList rows;
      for (const QTreeWidgetItem* item : list->selectedItems()) rows << item->text(0);
      return rows.join(QLatin1Char('|'));
    }
    if (auto* check = qobject_cast<TlxRadioCheck*>(control)) return check->Checked() ? "checked" : "unchecked";
    ADD_FAILURE() << "no way to read " << control->objectName().toStdString();
    return {};
  }

  // Puts the caret into the control with the mouse, as a user does; the check box is reached
  // with Tab from the description, since a click would change it.
  void FocusControl(const Place& place, QWidget* control) const {
    TfmMain& main = *window;
    const std::string name = place.control;
    if (place.onLinksPage) {
      ClickTab(main.tsLinks);
      if (name == "lvFileItems") {
        ClickPage(main.linksConnected() ? 0 : -1);
      } else {
        ClickPage(0);
        if (name == "rcLinkEnabled") {
          Click(Links().edDescription);
          Press(Qt::Key_Tab);
        } else {
          Click(control);
        }
      }
    } else {
      ClickTab(main.tsNews);
      if (name == "meText" || name == "meHTMLEditor")
        ClickText(1, 0);
      else
        Click(control);
    }
  }

  static bool Enabled(Command command, bool news, bool links) {
    switch (command) {
      case Command::Connect:
        return !news;
      case Command::Disconnect:
      case Command::Post:
        return news;
      case Command::ConnectLink:
        return !links;
      case Command::DisconnectLink:
      case Command::PostLink:
        return links;
      case Command::Properties:
        return !news && !links;
      default:
        return true;
    }
  }
};

TEST_P(MenuShortcuts, RunTheirCommandAndLeaveTheControlsTextAlone) {
  const auto& [place, shortcut] = GetParam();
  const Command command = shortcut.command;
  const std::string name = place.control;
  const bool newsPlace = !place.onLinksPage;
  // The state in which the control can take the caret and, where it can, the command may run.
  const bool news = newsPlace || command == Command::Disconnect || command == Command::Post;
  const bool links = place.onLinksPage ? !(name == "lvFileItems" &&
                                           (command == Command::ConnectLink || command == Command::Properties))
                                       : command == Command::DisconnectLink || command == Command::PostLink;
  // Keys the HTML editor's own key table takes: Ctrl+M breaks the line, Ctrl+N inserts one.
  const bool editorsOwn = name == "meHTMLEditor" && (command == Command::Post || command == Command::Connect);
  const bool runs = Enabled(command, news, links) && !editorsOwn;

  TfmMain& main = Start(place.mode);
  dialogs.Answer = false;  // Exit asks while connected: the user stays
  if (news) {
    Click(main.btConnect);
    ASSERT_TRUE(main.newsConnected());
    WaitActive();
  }
  if (links) {
    ClickTab(main.tsLinks);
    Click(main.btConnectLink);
    ASSERT_TRUE(main.linksConnected());
    WaitActive();
  }
  QWidget* control = main.findChild<QWidget*>(QLatin1String(place.control));
  ASSERT_NE(control, nullptr);
  FocusControl(place, control);
  ASSERT_EQ(QApplication::focusWidget(), control) << "the control did not take the caret";
  const QString before = Shown(control);

  const int questions = static_cast<int>(dialogs.Questions.size());
  const int uploads = Uploads();
  bool minimized = false;
  std::vector<std::string> opened;
  {
    DialogCloser closer;
    Press(shortcut.key, shortcut.modifiers);
    opened = closer.Opened;
    minimized = !main.isVisible() && main.TrayIcon->isVisible();
  }
  if (minimized) emit main.TrayIcon->activated(QSystemTrayIcon::DoubleClick);  // the user brings it back
  ASSERT_TRUE(main.isVisible());
  WaitInFront();

  std::vector<std::string> happened;
  if (minimized) happened.push_back(Effect(Command::MinimizeToTray));
  if (static_cast<int>(dialogs.Questions.size()) > questions) happened.push_back(Effect(Command::Exit));
  if (!news && main.newsConnected()) happened.push_back(Effect(Command::Connect));
  if (news && !main.newsConnected())
    happened.push_back(Uploads() > uploads ? Effect(Command::Post) : Effect(Command::Disconnect));
  if (!links && main.linksConnected()) happened.push_back(Effect(Command::ConnectLink));
  if (links && !main.linksConnected()) {
    const bool posted = main.lbLogfile->Count() > 0 &&
                        main.lbLogfile->Line(main.lbLogfile->Count() - 1) == QStringLiteral("- upload complete");
    happened.push_back(posted ? Effect(Command::PostLink) : Effect(Command::DisconnectLink));
  }
  for (const std::string& dialog : opened) happened.push_back("opened " + dialog);
  std::string outcome;
  for (const std::string& what : happened) outcome += (outcome.empty() ? "" : ", ") + what;
  EXPECT_EQ(outcome.empty() ? "nothing" : outcome, runs ? Effect(command) : "nothing");

  // Disconnect and post empty the controls of their page; nothing else may change what they show.
  const bool emptiesControl = runs && (newsPlace ? command == Command::Disconnect || command == Command::Post
                                                 : command == Command::DisconnectLink || command == Command::PostLink);
  QString expected = before;
  if (editorsOwn) expected.insert(before.indexOf(QLatin1String("\r\n")) + 2, QLatin1String("\r\n"));
  if (!emptiesControl) {
    EXPECT_EQ(Shown(control), expected);
  }

  // What is still connected goes up as it stands: the pages must be the ones downloaded, but for
  // the line break the HTML editor's own keys put at the caret.
  if (main.newsConnected()) {
    ClickTab(main.tsNews);
    Click(main.btPost);
    EXPECT_FALSE(main.newsConnected());
  }
  if (main.linksConnected()) {
    ClickTab(main.tsLinks);
    Click(main.btPostLink);
    EXPECT_FALSE(main.linksConnected());
  }
  EXPECT_EQ(server->FileBytes("index.html"),
            editorsOwn ? NewsPageWith(".\r\nBring your", ".\r\n\r\nBring your") : Sample("index.html"));
  for (const char* page : {"clubs.html", "gear.html", "linkdata.html"})
    EXPECT_EQ(server->FileBytes(page), Sample(page)) << page;
}

std::string ShortcutCaseName(const ::testing::TestParamInfo<MenuShortcuts::ParamType>& info) {
  const Place& place = std::get<0>(info.param);
  return std::string(ModeName(place.mode)) + "_" + place.control + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryControl, MenuShortcuts,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kShortcuts)),
                         ShortcutCaseName);

}  // namespace
