// The news HTML editor and its tag buttons' rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include "HtmlEditor.h"
#include "HtmlTags.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

// Types the text as key presses that carry it, one character (a surrogate pair as one) at a time.
void TypeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype size = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, size), Qt::NoModifier);
    i += size - 1;
  }
}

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
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitMs));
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

// An active window holding the editor bound to the Text of a source, and a plain edit beside it.
class BoundEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    source.SetDBData(&data);
    source.DBFields().Add("Text");
    source.Loaded();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(editor);
    layout->addWidget(other);
    editor->SetDBField("Text");
    editor->SetDBSource(&source);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitMs));
  }

  void AddRecords(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) data.SetValueAt("Text", data.AppendRecord(), text);
    source.Last();
  }

  TlxDBData data;
  TlxDBSource source;
  QWidget window;
  THTMLEditor* editor = new THTMLEditor(&window);
  QWidget* other = new QWidget(&window);
};

// The editor shows the record whether or not it is shown; neither showing it nor a click or a caret
// move writes anything, and only what the user typed reaches the record.
TEST_F(BoundEditor, AHiddenEditorLoadsAndOnlyTypingWritesBack) {
  editor->hide();
  AddRecords({"older\r\n", "The boat house opens.\r\nBring your own oars.\r\n"});
  EXPECT_EQ(editor->LinesText(), "The boat house opens.\r\nBring your own oars.\r\n");
  editor->show();
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  editor->setCursorPosition(1, 4);
  EXPECT_EQ(source.GetValue("Text"), "The boat house opens.\r\nBring your own oars.\r\n");
  QTest::keyClicks(editor, "X");
  EXPECT_EQ(source.GetValue("Text"), "The boat house opens.\r\nBrinXg your own oars.\r\n");
}

// Each line of the editor is followed by CR LF, an empty last line included.
TEST_F(BoundEditor, AnEmptyLastLineIsKeptWhenTheUserTypes) {
  AddRecords({"\r\nabc\r\n\r\n"});
  editor->setFocus();
  editor->setCursorPosition(1, 3);
  QTest::keyClick(editor, 'X');
  EXPECT_EQ(source.GetValue("Text"), "\r\nabcX\r\n\r\n");
  editor->setCursorPosition(3, 0);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(source.GetValue("Text"), "\r\nabcX\r\n\r\n\r\n");
}

// Another record shows from its first column with the caret at its start, and a load leaves
// nothing to undo: Ctrl+Z cannot bring the previous record's text into this one.
TEST_F(BoundEditor, ALoadShowsTheItemFromItsStartAndCannotBeUndone) {
  AddRecords({"short\r\n", std::string(400, 'w') + "\r\n"});
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_End);
  ASSERT_GT(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
  source.Prior();
  EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
  EXPECT_EQ(editor->CaretLine(), 0);
  EXPECT_EQ(editor->CaretColumn(), 1);
  QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->LinesText(), "short\r\n");
  EXPECT_EQ(source.GetValue("Text"), "short\r\n");
}

// Ctrl+Shift+I and Ctrl+Shift+U indent and unindent the lines of the selection or the caret's line.
TEST_F(BoundEditor, IndentAndUnindentWorkOnLinesAndKeepTheText) {
  AddRecords({"one\r\ntwo\r\nthree\r\n"});
  editor->setFocus();
  editor->setSelection(0, 1, 1, 2);
  QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(source.GetValue("Text"), "  one\r\n  two\r\nthree\r\n");
  editor->setSelection(0, 3, 0, 5);  // within one line: the line moves, the text stays
  QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(source.GetValue("Text"), "    one\r\n  two\r\nthree\r\n");
  editor->setCursorPosition(1, 0);
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(source.GetValue("Text"), "    one\r\ntwo\r\nthree\r\n");
}

// Only the keys of the editor's table are its own: every other menu shortcut reaches the window.
TEST_F(BoundEditor, MenuShortcutsReachTheWindowExceptTheEditorsOwnKeys) {
  AddRecords({"abc\r\n"});
  struct Case {
    QKeySequence Shortcut;
    bool Editors;
  };
  const Case cases[] = {
      {QKeySequence(Qt::Key_Escape), false},           {QKeySequence(Qt::CTRL | Qt::Key_L), false},
      {QKeySequence(Qt::CTRL | Qt::Key_H), false},     {QKeySequence(Qt::CTRL | Qt::Key_J), false},
      {QKeySequence(Qt::CTRL | Qt::Key_K), false},     {QKeySequence(Qt::ALT | Qt::Key_X), false},
      {QKeySequence(Qt::ALT | Qt::Key_Return), false}, {QKeySequence(Qt::Key_F1), false},
      {QKeySequence(Qt::CTRL | Qt::Key_F1), false},    {QKeySequence(Qt::CTRL | Qt::Key_M), true},
      {QKeySequence(Qt::CTRL | Qt::Key_N), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shortcut.toString().toStdString());
    QAction action(&window);
    action.setShortcut(c.Shortcut);
    window.addAction(&action);
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&runs] { ++runs; });
    data.SetValueAt("Text", 0, "abc\r\n");
    source.RefreshControls();
    editor->setFocus();
    editor->setCursorPosition(0, 1);
    const QKeyCombination key = c.Shortcut[0];
    QTest::keyClick(editor, key.key(), key.keyboardModifiers());
    EXPECT_EQ(runs, c.Editors ? 0 : 1);
    EXPECT_EQ(source.GetValue("Text") != "abc\r\n", c.Editors);
    window.removeAction(&action);
  }
}

// Every kind of edit a key makes, one change or several, leaves the record holding exactly the
// editor's lines, each followed by CR LF.
TEST_F(BoundEditor, EveryEditByKeyLeavesTheRecordHoldingTheEditorsLines) {
  AddRecords({"one\r\ntwo\r\nthree\r\n"});
  editor->setFocus();
  QApplication::clipboard()->clear();
  const struct {
    const char* Name;
    std::function<void()> Edit;
    std::string Record;
  } steps[] = {
      {"typing over a selection",
       [&] {
         editor->setSelection(0, 0, 0, 3);
         QTest::keyClicks(editor, "1");
       },
       "1\r\ntwo\r\nthree\r\n"},
      {"Backspace joins two lines",
       [&] {
         editor->setCursorPosition(1, 0);
         QTest::keyClick(editor, Qt::Key_Backspace);
       },
       "1two\r\nthree\r\n"},
      {"Ctrl+Z", [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); }, "1\r\ntwo\r\nthree\r\n"},
      {"Ctrl+Shift+Z", [&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
       "1two\r\nthree\r\n"},
      {"Return",
       [&] {
         editor->setCursorPosition(0, 4);
         QTest::keyClick(editor, Qt::Key_Return);
       },
       "1two\r\n\r\nthree\r\n"},
      {"Ctrl+N", [&] { QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier); }, "1two\r\n\r\n\r\nthree\r\n"},
      {"characters beyond ASCII",
       [&] {
         editor->setCursorPosition(3, 5);
         TypeText(editor, QStringLiteral(u"é€"));
       },
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\r\n"},
      {"Ctrl+V of a character beyond the first plane",
       [&] {
         QApplication::clipboard()->setText(QStringLiteral(u"\U0001D11E"));
         QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
       },
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\n"},
      {"Ctrl+A, Ctrl+X",
       [&] {
         QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
       },
       "\r\n"},
      {"Ctrl+V twice",
       [&] {
         QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
         QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
       },
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\n"},
      {"Ctrl+Y deletes a line",
       [&] {
         editor->setCursorPosition(0, 0);
         QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
       },
       "\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\n"},
      {"Delete", [&] { QTest::keyClick(editor, Qt::Key_Delete); },
       "\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
       "1two\r\n\r\n\r\nthree\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\r\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Edit();
    EXPECT_EQ(source.GetValue("Text"), step.Record);
    EXPECT_EQ(editor->LinesText().toStdString(), step.Record);
  }
}

// The main window connected to the sample site's news, in HTML mode or with the plain memo.
class NewsWindow : public MainFormServerTest {
 protected:
  TfmMain& Connect(bool html) { return OpenConnectedNews(html); }
};

// Typing "ALPHA", Enter, "BETA" at the end of an item, then Ctrl+Z again and again: the text after
// each undo, the memo's and the HTML editor's alike.
TEST_F(NewsWindow, CtrlZUndoesTypingAWordOrALineAtATimeInBothEditors) {
  struct Editor {
    bool Html;
    std::function<QString(TNewsPage&)> Text;
    std::function<QWidget*(TNewsPage&)> Widget;
    std::function<void(TNewsPage&)> ToEnd;
  };
  const Editor editors[] = {
      {false, [](TNewsPage& page) { return page.meText->toPlainText(); },
       [](TNewsPage& page) -> QWidget* { return page.meText; },
       [](TNewsPage& page) { page.meText->moveCursor(QTextCursor::End); }},
      {true, [](TNewsPage& page) { return page.meHTMLEditor->text(); },
       [](TNewsPage& page) -> QWidget* { return page.meHTMLEditor; },
       [](TNewsPage& page) { page.meHTMLEditor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND); }},
  };
  std::vector<std::vector<QString>> steps;
  for (const Editor& e : editors) {
    SCOPED_TRACE(e.Html ? "HTML editor" : "memo");
    TfmMain& main = Connect(e.Html);
    TNewsPage& page = *main.NewsPage;
    QWidget* widget = e.Widget(page);
    ASSERT_TRUE(widget->isVisible());
    widget->setFocus();
    e.ToEnd(page);
    QString before = e.Text(page);
    before.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, QStringLiteral("ALPHA"));
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, QStringLiteral("BETA two"));
    std::vector<QString> undone;
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
      QString text = e.Text(page);
      text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      ASSERT_TRUE(text.startsWith(before));
      undone.push_back(text.mid(before.size()));
    }
    steps.push_back(undone);
    main.btDisconnect->click();
    window.reset();
  }
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0][0], QStringLiteral("\nALPHA\n"));  // the last line's typing alone
  EXPECT_EQ(steps[1], steps[0]);
}

// In HTML mode Ctrl+M breaks a line, and the first time the status bar says how to post; the Post
// entry lists its second key, which posts from the editor too.
TEST_F(NewsWindow, CtrlMBreaksALineInTheHtmlEditorAndCtrlShiftMPosts) {
  TfmMain& main = Connect(true);
  const QKeySequence second(Qt::CTRL | Qt::SHIFT | Qt::Key_M);
  EXPECT_TRUE(main.miPost->shortcuts().contains(second));
  EXPECT_TRUE(main.miPost->text().endsWith(second.toString(QKeySequence::NativeText)));
  EXPECT_TRUE(main.miPost->text().contains(QKeySequence(Qt::CTRL | Qt::Key_M).toString(QKeySequence::NativeText)));

  THTMLEditor* editor = main.NewsPage->meHTMLEditor;
  editor->setFocus();
  editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
  const int lines = editor->lines();
  QTest::keyClicks(editor, QStringLiteral("Oars"));
  QTest::keyClick(editor, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(main.newsConnected());
  EXPECT_EQ(editor->lines(), lines + 1);
  EXPECT_TRUE(main.statusBar()->currentMessage().contains(second.toString(QKeySequence::NativeText)))
      << main.statusBar()->currentMessage().toStdString();
  main.statusBar()->clearMessage();
  QTest::keyClicks(editor, QStringLiteral("ahoy"));
  QTest::keyClick(editor, Qt::Key_M, Qt::ControlModifier);  // said once is enough
  EXPECT_EQ(editor->lines(), lines + 2);
  EXPECT_TRUE(main.statusBar()->currentMessage().isEmpty());

  QTest::keyClick(editor, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(main.newsConnected());
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("Oars\r\nahoy\r\n"));
}

}  // namespace
