// The News page of the main window: the bound edits and memo, browsing, new and delete, the two
// editing modes and the tag buttons, and the bytes of records the user did not change.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextCursor>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "HtmlEditor.h"
#include "NewsForm.h"
#include "NewsPage.h"
#include "PageEncoding.h"
#include "QtPrinters.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

using namespace std::string_literals;

// Types the text as key presses that carry it, one character (a surrogate pair as one) at a time.
void TypeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high surrogate with a unit after it goes out as a two-unit string, so a character beyond
    // U+FFFF arrives in one event, just as é does. A high surrogate at the very end goes alone
    // instead of running past the text.
    const qsizetype size = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    // The event's text is what the editors insert, so characters such as é and € need no key code
    // of their own.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, size), Qt::NoModifier);
    // The loop adds one itself, so only the second unit of a pair is left to skip.
    i += size - 1;
  }
}

// The page lists its items newest first, while the records run the other way, so the third record
// is Newest. An item's Text is everything between its TEXT and SUBLINE markers, line ends
// included, which is why the top item reads "\r\nthird\r\n" and shows an empty line before the
// word.
const std::string kPage =
    "<HTML><BODY>\r\n<!-- DATA -->\r\n"
    "<!-- DATE:2026/12/15(14:07) --><B>Newest</B>\r\n<!-- TEXT -->\r\nthird\r\n<!-- SUBLINE -->- c\r\n\r\n"
    "<!-- DATE:2026/12/10(09:30) --><B>Middle</B>\r\n<!-- TEXT -->\r\nsecond line\r\n<!-- SUBLINE -->- b\r\n\r\n"
    "<!-- DATE:2026/12/01(08:00) --><B>Oldest</B>\r\n<!-- TEXT -->\r\nfirst\r\n<!-- SUBLINE -->- a\r\n"
    "<!-- /DATA -->\r\n</BODY></HTML>\r\n";

// Sets up a shown, active page on top of empty record sources. Tests call Read to load a page into
// the sources, then act through the widgets and check either what these show or what the news
// source holds. Until Read has run, the page is told that nothing is connected.
class NewsFormTest : public ::testing::Test {
 protected:
  NewsFormTest() {
    page = std::make_unique<TNewsPage>(
        news, nullptr, [this] { return connected; }, [this] { news.Append(); });
    // Set only after the page exists, because the handler goes through the page pointer. The
    // changes the source reports reach the widgets this way.
    news.OnChange = [this](QObject*) { page->NewsSourceChange(); };
    page->resize(600, 400);
    page->show();
    page->activateWindow();
    // A widget has the focus only while its window is active, so the focus checks depend on this
    // wait. The check is not fatal, since a fatal assertion cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowActive(page.get(), kWindowWaitMs));
  }
  // Can be called again within one test to start from the page's own records. A failed ASSERT
  // leaves only this function, and the calling test runs on.
  void Read(const std::string& bytes = kPage) {
    ASSERT_TRUE(ReadNewsPageData(bytes, index, news).Editable());
    connected = true;
    news.Last();
  }
  // Gives the editor the focus as well, because the tag buttons do nothing while it is not active.
  // Pending events are handled here so that the new layout is in place before a test measures or
  // types.
  void HtmlMode() {
    page->SetSyntaxHighlight(true);
    page->meHTMLEditor->setFocus();
    QApplication::processEvents();
  }
  QString Counter() const { return page->labNo->text(); }

  NewsPageSources sources;
  TlxDBData &indexData = sources.IndexData, &newsData = sources.NewsData;
  TlxDBSource &index = sources.Index, &news = sources.News;
  bool connected = false;
  // Declared last so that it is destroyed first, while the sources and the flag its callbacks
  // refer to still exist.
  std::unique_ptr<TNewsPage> page;
};

TEST_F(NewsFormTest, CounterAndBrowsingFollowTheRecords) {
  EXPECT_EQ(Counter(), QStringLiteral("0/0"));
  EXPECT_FALSE(page->btFirst->isEnabled());
  EXPECT_FALSE(page->edTitle->isEnabled());
  Read();
  // Read ends on the last record, hence 3/3 with the newest title; the first record is the oldest
  // item.
  EXPECT_EQ(Counter(), QStringLiteral("3/3"));
  EXPECT_EQ(page->edTitle->text(), QStringLiteral("<B>Newest</B>"));
  EXPECT_TRUE(page->btFirst->isEnabled());
  page->btFirst->click();
  EXPECT_EQ(Counter(), QStringLiteral("1/3"));
  EXPECT_EQ(page->edTitle->text(), QStringLiteral("<B>Oldest</B>"));
  page->btPrev->click();  // at the end: nothing
  EXPECT_EQ(Counter(), QStringLiteral("1/3"));
  page->btNext->click();
  EXPECT_EQ(page->edDate->text(), QStringLiteral("2026/12/10"));
  EXPECT_FALSE(page->edDate->isEnabled());  // designed disabled, whatever the record
  page->btLast->click();
  EXPECT_EQ(Counter(), QStringLiteral("3/3"));
}

TEST_F(NewsFormTest, DeletingTheOnlyItemLeavesEverythingEmptyButNewStillWorks) {
  Read(
      "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n<!-- TEXT -->\r\nx\r\n<!-- SUBLINE -->s\r\n<!-- /DATA "
      "-->\r\n");
  // Chosen before the delete so that New, further down, has to put the focus into the HTML editor
  // and not the memo.
  HtmlMode();
  page->btDelete->click();
  EXPECT_EQ(Counter(), QStringLiteral("0/0"));
  EXPECT_EQ(page->edTitle->text(), QString());
  EXPECT_FALSE(page->edTitle->isEnabled());
  EXPECT_FALSE(page->meHTMLEditor->isEnabled());
  // The fields are disabled without a record, but the page is still connected and both buttons
  // stay usable.
  EXPECT_TRUE(page->btNewPost->isEnabled() && page->btDelete->isEnabled());
  page->btNewPost->click();
  EXPECT_EQ(Counter(), QStringLiteral("1/1"));
  EXPECT_TRUE(page->meHTMLEditor->isEnabled());
  EXPECT_TRUE(page->meHTMLEditor->hasFocus());
}

TEST_F(NewsFormTest, TheTwoModesShowOneEditorAndTheFocusRingSkipsTheHiddenMemo) {
  Read();
  EXPECT_TRUE(page->meText->isVisible());
  EXPECT_FALSE(page->meHTMLEditor->isVisible() || page->tbHTMLTools->isVisible());
  page->edTitle->setFocus();
  QTest::keyClick(page->edTitle, Qt::Key_Return);
  EXPECT_TRUE(page->meText->hasFocus());

  HtmlMode();
  EXPECT_FALSE(page->meText->isVisible());
  EXPECT_TRUE(page->meHTMLEditor->isVisible() && page->tbHTMLTools->isVisible());
  EXPECT_EQ(page->meHTMLEditor->LinesText(), QStringLiteral("\r\nthird\r\n"));
  page->edTitle->setFocus();
  // The memo is hidden now, so Down from above and Up from below must not send the focus to it. It
  // stays in the field and does not go to the HTML editor either.
  QTest::keyClick(page->edTitle, Qt::Key_Down);
  EXPECT_TRUE(page->edTitle->hasFocus());
  page->edSubline->setFocus();
  QTest::keyClick(page->edSubline, Qt::Key_Up);
  EXPECT_TRUE(page->edSubline->hasFocus());
}

// Tab goes Name, Title, the editor shown, Subline; Shift+Tab comes back. The editors insert no tab
// characters: Tab leaves them as it leaves every field.
TEST_F(NewsFormTest, TabGoesFromTitleToTheTextShownAndOnToSubline) {
  Read();
  for (const bool html : {false, true}) {
    SCOPED_TRACE(html ? "HTML editor" : "memo");
    if (html) HtmlMode();
    // The cast gives both branches of the conditional a common type, as the two editors are of
    // different classes.
    QWidget* const text = html ? static_cast<QWidget*>(page->meHTMLEditor) : page->meText;
    page->edName->setFocus();
    QTest::keyClick(page->edName, Qt::Key_Tab);
    EXPECT_TRUE(page->edTitle->hasFocus());
    QTest::keyClick(page->edTitle, Qt::Key_Tab);
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(page->edSubline->hasFocus());
    // Shift+Tab reaches a Qt widget as Key_Backtab, so that is the key to send.
    QTest::keyClick(page->edSubline, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(page->edTitle->hasFocus());
    EXPECT_FALSE((html ? page->meHTMLEditor->LinesText() : page->meText->toPlainText()).contains(QLatin1Char('\t')));
  }
}

TEST_F(NewsFormTest, TypingInTheHtmlEditorReachesOnlyTheCurrentRecord) {
  Read();
  HtmlMode();
  page->meHTMLEditor->setCursorPosition(1, 5);
  QTest::keyClicks(page->meHTMLEditor, QStringLiteral("!"));
  EXPECT_EQ(news.GetValue("Text"), "\r\nthird!\r\n");
  // Moving on fills the editor with another record's text. That must not count as typing, or one
  // record's text would land in another, so all three records are checked; row 0 is the oldest.
  page->btFirst->click();
  EXPECT_EQ(page->meHTMLEditor->LinesText(), QStringLiteral("\r\nfirst\r\n"));
  EXPECT_EQ(news.GetValue("Text"), "\r\nfirst\r\n");
  EXPECT_EQ(news.GetValueAt(1, "Text"), "\r\nsecond line\r\n");
  EXPECT_EQ(news.GetValueAt(2, "Text"), "\r\nthird!\r\n");
}

TEST_F(NewsFormTest, TagButtonsWorkOnTheFocusedEditorsLine) {
  Read(
      "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n<!-- TEXT -->abcd\r\n<!-- SUBLINE -->s\r\n<!-- /DATA "
      "-->\r\n");
  THTMLEditor* editor = page->meHTMLEditor;
  ASSERT_EQ(news.GetValue("Text"), "abcd\r\n");
  page->tbBOLD->click();  // plain mode: the editor is not active, nothing happens
  EXPECT_EQ(news.GetValue("Text"), "abcd\r\n");

  HtmlMode();
  editor->setCursorPosition(0, 1);
  page->tbBOLD->click();
  EXPECT_EQ(editor->CaretLineText(), QStringLiteral("a<B></B>bcd"));
  // Counted from 1, column 5 lies just past the four characters of "a<B>", which is between the
  // two tags.
  EXPECT_EQ(editor->CaretColumn(), 5);
  EXPECT_EQ(news.GetValue("Text"), "a<B></B>bcd\r\n");

  editor->SetLinesText(QStringLiteral("abcd"));
  // The anchor is at 3 and the caret at 1. The opening tag must still go before b and the closing
  // one after c.
  editor->setSelection(0, 3, 0, 1);  // "bc", made from right to left
  page->tbKURSIV->click();
  EXPECT_EQ(editor->CaretLineText(), QStringLiteral("a<I>bc</I>d"));
  EXPECT_EQ(editor->CaretColumn(), 5);

  editor->SetLinesText(QStringLiteral("abcd"));
  editor->setSelection(0, 1, 0, 3);
  // Replacing the chooser keeps a dialog from opening and holding up the test. Choosing nothing
  // still puts the tag in, with black.
  page->ChooseColor = [](const QColor&) { return std::optional<QColor>(); };  // Cancel
  page->tbFontColor->click();
  EXPECT_EQ(editor->CaretLineText(), QStringLiteral("a<FONT COLOR=\"#000000\">bc</FONT>d"));
  QColor offered;
  page->ChooseColor = [&offered](const QColor& initial) {
    offered = initial;
    return std::optional<QColor>(QColor(255, 128, 0));
  };
  editor->SetLinesText(QStringLiteral("abcd"));
  editor->setSelection(0, 1, 0, 3);
  page->tbFontColor->click();
  // White is offered although the cancelled choice before it wrote black, so a cancel does not
  // change the colour offered next.
  EXPECT_EQ(offered, QColor(Qt::white));
  EXPECT_EQ(editor->CaretLineText(), QStringLiteral("a<FONT COLOR=\"#FF8000\">bc</FONT>d"));

  editor->SetLinesText(QStringLiteral("abcd"));
  editor->setSelection(0, 1, 0, 3);
  // A break has no closing tag: it goes in once, behind the selection, and "bc" is not wrapped.
  page->tbBREAK->click();
  EXPECT_EQ(editor->CaretLineText(), QStringLiteral("abc<BR>d"));
}

TEST_F(NewsFormTest, AnItemWhoseTextIsOneLineBreakShowsOneEmptyLine) {
  Read("<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n<!-- TEXT -->\r\n<!-- SUBLINE -->s\r\n<!-- /DATA -->\r\n");
  ASSERT_EQ(news.GetValue("Text"), "\r\n");
  HtmlMode();
  EXPECT_TRUE(page->meHTMLEditor->isEnabled());
  EXPECT_EQ(page->meHTMLEditor->lines(), 1);
  EXPECT_EQ(page->meHTMLEditor->text(), QString());
  // The editor's own text is empty here and must not be written back in place of the record's line
  // break.
  EXPECT_EQ(news.GetValue("Text"), "\r\n");
}

// Records the user did not change keep their bytes, whatever the page's encoding.
TEST_F(NewsFormTest, UnchangedRecordsKeepTheirExactBytesInBothModes) {
  // Not valid UTF-8: \xE9, \xEF and \xFC stand as single Western bytes, \xC3 is followed by a
  // bracket instead of a continuation byte, and \xFF and \xFE occur nowhere in UTF-8.
  const std::string latin =
      "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->Caf\xE9\r\n<!-- TEXT -->\r\nna\xEFve \x80\r\n"
      "<!-- SUBLINE -->- J\xFCrgen\r\n\r\n<!-- DATE:2026/12/14(10:00) -->Bad \xC3(\r\n<!-- TEXT -->\r\n"
      "\xFF\xFE\r\n<!-- SUBLINE -->x\r\n<!-- /DATA -->\r\n";
  // The title is valid UTF-8, then come two cut sequences: \xE2\x82 lacks the third byte of €, and
  // \xC3 stands alone. The title's literal is split after \x9F because the e that follows would be
  // read as another hex digit.
  const std::string invalidUtf8 =
      "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->Gr\xC3\xBC\xC3\x9F"
      "e\r\n<!-- TEXT -->\r\n"
      "cut \xE2\x82 here\r\n<!-- SUBLINE -->- \xC3\r\n<!-- /DATA -->\r\n";
  for (const std::string& bytes : {latin, invalidUtf8}) {
    for (bool html : {false, true}) {
      SCOPED_TRACE(html ? "HTML mode" : "plain mode");
      Read(bytes);
      page->SetSyntaxHighlight(html);
      // Built right after the read, so a later difference can come only from the visits below:
      // moving between records, giving fields the focus, and keys that just move the caret.
      const std::string before = BuildNewsPage(index, news);
      page->btFirst->click();
      page->edTitle->setFocus();
      QTest::keyClick(page->edTitle, Qt::Key_End);
      page->btLast->click();
      if (html)
        page->meHTMLEditor->setFocus();
      else
        page->meText->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
      page->btFirst->click();
      EXPECT_EQ(BuildNewsPage(index, news), before);
    }
  }
  Read(latin);
  EXPECT_EQ(page->edTitle->text(), QStringLiteral(u"Café"));  // declared nowhere, not UTF-8: Western
}

// The ruler's digits stand over the columns they number, in both editors.
TEST_F(NewsFormTest, TheRulerStartsAtTheTextsFirstColumn) {
  Read();
  const auto rulerStart = [this] {
    return page->Label6->mapTo(page.get(), page->Label6->contentsRect().topLeft()).x();
  };
  QApplication::processEvents();
  // A cursor made on a document stands at position 0. Its rectangle is in viewport coordinates, so
  // it is mapped to the page before it is compared with the ruler.
  const QTextCursor start(page->meText->document());
  EXPECT_EQ(rulerStart(), page->meText->viewport()->mapTo(page.get(), page->meText->cursorRect(start).topLeft()).x());
  HtmlMode();
  THTMLEditor& editor = *page->meHTMLEditor;
  // Scintilla answers with the x of position 0 inside its view; the first zero is an argument this
  // message does not use.
  const int firstColumn = static_cast<int>(editor.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0L, 0L));
  EXPECT_EQ(rulerStart(), editor.viewport()->mapTo(page.get(), QPoint(firstColumn, 0)).x());
}

// What is typed in either mode is the record's, in the page's own encoding, and the other mode
// shows it when switched on; bytes the encoding cannot show stay as they were.
TEST_F(NewsFormTest, EachModeWritesTheTypedTextInThePagesEncodingAndShowsTheOthers) {
  // The same typed characters come out differently. With UTF-8 declared, é is C3 A9 and € is E2 82
  // AC; in a declared Western page they are E9 and 80; without a charset they become numeric
  // references, 233 and 8364. In the last case the old ï and € of the edited text turn into
  // references too.
  const struct {
    const char* Name;
    std::string Page;
    std::string Before, After;  // the item's text before and after typing "é€!" at the end of its line
  } cases[] = {
      {"no charset declared", kPage, "\r\nthird\r\n", "\r\nthird&#233;&#8364;!\r\n"},
      {"UTF-8 declared, with bytes that are not",
       "<HTML><HEAD><META charset=\"utf-8\"></HEAD><BODY>\r\n<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->T\r\n"
       "<!-- TEXT -->\r\ncut \xE2\x82 here\r\n<!-- SUBLINE -->- \xC3\r\n<!-- /DATA -->\r\n</BODY></HTML>\r\n",
       "\r\ncut \xE2\x82 here\r\n", "\r\ncut \xE2\x82 here\xC3\xA9\xE2\x82\xAC!\r\n"},
      {"Western",
       "<META charset=windows-1252>\r\n<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->Caf\xE9\r\n<!-- TEXT "
       "-->\r\nna\xEFve \x80\r\n<!-- SUBLINE -->s\r\n<!-- /DATA -->\r\n",
       "\r\nna\xEFve \x80\r\n", "\r\nna\xEFve \x80\xE9\x80!\r\n"},
      {"Western bytes, no charset declared",
       "<!-- DATA -->\r\n<!-- DATE:2026/12/15(14:07) -->Caf\xE9\r\n<!-- TEXT -->\r\nna\xEFve \x80\r\n<!-- SUBLINE "
       "-->s\r\n<!-- /DATA -->\r\n",
       "\r\nna\xEFve \x80\r\n", "\r\nna&#239;ve &#8364;&#233;&#8364;!\r\n"},
  };
  for (const auto& c : cases) {
    for (const bool html : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (html ? ", typed in HTML mode" : ", typed in plain mode"));
      // Read again for each mode, so the second typing starts from Before and not from the first
      // one's result.
      Read(c.Page);
      ASSERT_EQ(news.GetValue("Text"), c.Before);
      page->SetSyntaxHighlight(html);
      QWidget* editor = html ? static_cast<QWidget*>(page->meHTMLEditor) : page->meText;
      editor->setFocus();
      if (html) {
        page->meHTMLEditor->setCursorPosition(1, 0);
        QTest::keyClick(editor, Qt::Key_End);
      } else {
        page->meText->moveCursor(QTextCursor::Start);
        page->meText->moveCursor(QTextCursor::Down);
        page->meText->moveCursor(QTextCursor::EndOfLine);
      }
      TypeText(editor, QStringLiteral(u"é€!"));
      EXPECT_EQ(news.GetValue("Text"), c.After);
      // Turning on the other mode must show the text without writing it, so the bytes are compared
      // with After once more at the end.
      page->SetSyntaxHighlight(!html);
      QApplication::processEvents();
      EXPECT_EQ(page->meHTMLEditor->LinesText(), news.GetText("Text"));
      EXPECT_EQ(page->meText->Text(), news.GetText("Text"));
      // The text has a line break at both ends. Dropping two characters on each side leaves the
      // edited line, which is block 1 because block 0 is the empty line before it.
      EXPECT_EQ(page->meText->document()->findBlockByNumber(1).text(), news.GetText("Text").mid(2).chopped(2));
      EXPECT_EQ(news.GetValue("Text"), c.After);
    }
  }
}

}  // namespace
