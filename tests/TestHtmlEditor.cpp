// The news HTML editor and its tag buttons' rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "HtmlEditor.h"
#include "HtmlTags.h"
#include "QtPrinters.h"

namespace {

TEST(ApplyTag, InsertsAtTheCaretOrWrapsTheSelection) {
  struct Case {
    HtmlTag tag;
    const char* line;
    int caret, from, to;
    const char* result;
    int caretAfter;
  };
  const Case cases[] = {
      {BoldTag(), "abc", 2, 0, 0, "a<B></B>bc", 5},
      {ItalicTag(), "abcd", 4, 2, 4, "a<I>bc</I>d", 5},  // selected left to right
      {ItalicTag(), "abcd", 2, 4, 2, "a<I>bc</I>d", 5},  // and right to left
      {UnderlineTag(), "", 1, 0, 0, "<U></U>", 4},
      {LinkTag(), "x", 2, 0, 0, "x<A HREF=\"\"></A>", 11},
      {LinkTag(), "see here", 5, 5, 9, "see <A HREF=\"\">here</A>", 14},
      {FontColorTag("FF8000"), "abcd", 2, 2, 4, "a<FONT COLOR=\"#FF8000\">bc</FONT>d", 16},
      {FontColorTag("000000"), "ab", 3, 0, 0, "ab<FONT COLOR=\"#000000\"></FONT>", 17},
      {BreakTag(), "abcd", 4, 2, 4, "abc<BR>d", 8},  // a selection is ignored
      {BoldTag(), "ab", 10, 0, 0, "ab<B></B>", 13},  // past the end of the line: at its end
  };
  for (const Case& c : cases) {
    const TaggedLine tagged = ApplyTag(c.tag, QString::fromUtf8(c.line), c.caret, c.from, c.to);
    EXPECT_EQ(tagged.Line, QString::fromUtf8(c.result)) << c.line;
    EXPECT_EQ(tagged.Caret, c.caretAfter) << c.line;
  }
}

TEST(THTMLEditor, HoldsTheRecordsLinesAndGivesTheCaretsColumn) {
  THTMLEditor editor;
  editor.SetLinesText(QStringLiteral("first\r\nsecond line\r\n"));
  EXPECT_EQ(editor.lines(), 2);
  EXPECT_EQ(editor.LinesText(), QStringLiteral("first\r\nsecond line\r\n"));
  editor.SetLinesText(QStringLiteral("\r\n"));  // one line break: one empty line
  EXPECT_EQ(editor.lines(), 1);
  EXPECT_EQ(editor.LinesText(), QStringLiteral("\r\n"));

  editor.SetLinesText(QStringLiteral("ab\r\ncd\u00e9f\r\n"));
  editor.setCursorPosition(1, 3);
  EXPECT_EQ(editor.CaretLine(), 1);
  EXPECT_EQ(editor.CaretColumn(), 4);
  EXPECT_EQ(editor.CaretLineText(), QStringLiteral("cd\u00e9f"));
  editor.ReplaceCaretLine(QStringLiteral("cd<B></B>\u00e9f"), 6);
  EXPECT_EQ(editor.LinesText(), QStringLiteral("ab\r\ncd<B></B>\u00e9f\r\n"));
  EXPECT_EQ(editor.CaretColumn(), 6);
}

TEST(THTMLEditor, TabMovesTheFocusAndTheKeyTableIsTheProgramsOwn) {
  QWidget window;
  auto* editor = new THTMLEditor(&window);
  auto* after = new QWidget(&window);
  after->setFocusPolicy(Qt::StrongFocus);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  editor->setFocus();
  editor->SetLinesText(QStringLiteral("one two\r\nthree\r\n"));
  editor->setCursorPosition(0, 0);
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(editor->LinesText(), QStringLiteral("one two\r\nthree\r\n"));

  editor->setFocus();
  editor->setCursorPosition(0, 0);
  QTest::keyClick(editor, Qt::Key_T, Qt::ControlModifier);  // deletes the word after the caret
  EXPECT_EQ(editor->LinesText(), QStringLiteral("two\r\nthree\r\n"));
  QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);  // deletes the line
  EXPECT_EQ(editor->LinesText(), QStringLiteral("three\r\n"));
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->LinesText(), QStringLiteral("one two\r\nthree\r\n"));
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // redo
  EXPECT_EQ(editor->LinesText(), QStringLiteral("two\r\nthree\r\n"));
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClick(editor, Qt::Key_Right);  // the caret may go past the end of the line
  QTest::keyClick(editor, Qt::Key_Right);
  EXPECT_EQ(editor->CaretColumn(), 6);
}

}  // namespace
