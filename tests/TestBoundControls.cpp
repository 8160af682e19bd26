// The bound edit and memo on real widgets: what they show, what they write back into the record,
// and how their keys move the focus and the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include "QtPrinters.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxEdit.h"
#include "lxEdit97.h"
#include "lxMemo.h"
#include "lxText.h"
#include "WindowWait.h"

namespace {

// A form that sees every key its controls leave unhandled (apart from the modifier keys
// themselves, which the test's key clicks press first).
class Form : public QWidget {
 public:
  std::vector<int> KeysReachingForm;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift) KeysReachingForm.push_back(event->key());
  }
};

// A shown, active form with two edits and a memo bound to one source over Title, Name and Text.
class BoundForm : public ::testing::Test {
 protected:
  void SetUp() override {
    source.SetDBData(&data);
    source.DBFields().Add("Title", "untitled");
    source.DBFields().Add("Name");
    source.DBFields().Add("Text");
    source.Loaded();
    auto* layout = new QVBoxLayout(&form);
    for (auto* edit : {title, name, other}) layout->addWidget(edit);
    layout->addWidget(memo);
    title->SetDBField("Title");
    name->SetDBField("Name");
    memo->SetDBField("Text");
    for (auto* edit : {title, name}) edit->SetDBSource(&source);
    memo->SetDBSource(&source);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
  }

  // Appends records whose fields hold the given bytes and makes the first one current.
  void AddRecords(const std::vector<std::vector<std::string>>& records) {
    for (const auto& values : records) {
      const int row = data.AppendRecord();
      data.SetValueAt("Title", row, values[0]);
      data.SetValueAt("Name", row, values[1]);
      data.SetValueAt("Text", row, values[2]);
    }
    data.SetModified(false);
    source.First();
  }

  TlxDBData data;
  TlxDBSource source;
  Form form;
  TlxCustomEdit* title = new TlxCustomEdit(&form);
  TlxCustomEdit* name = new TlxCustomEdit(&form);
  TlxCustomEdit* other = new TlxCustomEdit(&form);  // unbound
  TlxCustomMemo* memo = new TlxCustomMemo(&form);
};

// Whether the control paints a caret: a column about as tall as the rectangle where the control
// says its caret stands (a glyph's stem lacks the part below the baseline), in a colour that is
// neither the background nor the selection's, as Qt inverts what lies under the caret.
bool ShowsCaret(QWidget* control) {
  QWidget* canvas = control;
  QRect at = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    canvas = memo->viewport();
    at = memo->cursorRect();
  }
  const QImage image = canvas->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  at = QRect((QPointF(at.topLeft()) * ratio).toPoint(), (QSizeF(at.size()) * ratio).toSize()) & image.rect();
  const QColor base = control->palette().color(QPalette::Base);
  const QColor selection = QApplication::palette(control).color(QPalette::Highlight);
  const auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 128;
  };
  for (int x = at.left(); x <= at.right(); ++x) {
    int rows = 0;
    for (int y = at.top(); y <= at.bottom(); ++y) {
      const QColor pixel = image.pixelColor(x, y);
      rows += !near(pixel, base) && !near(pixel, selection);
    }
    if (rows >= at.height() - 2 * ratio) return true;
  }
  return false;
}

bool AllSelected(const TlxCustomMemo& memo) {
  const QTextCursor cursor = memo.textCursor();
  return cursor.selectionStart() == 0 && cursor.selectionEnd() == memo.document()->characterCount() - 1;
}

TEST_F(BoundForm, WithoutARecordTheControlsAreEmptyAndDisabledUntilOneIsAppended) {
  EXPECT_EQ(source.RecNo(), -1);
  for (QWidget* control : std::initializer_list<QWidget*>{title, name, memo}) EXPECT_FALSE(control->isEnabled());
  EXPECT_TRUE(title->text().isEmpty());
  EXPECT_TRUE(title->UserEnabled());
  EXPECT_FALSE(title->RecordEnabled());

  source.Append();
  EXPECT_TRUE(title->isEnabled());
  EXPECT_TRUE(memo->isEnabled());
  EXPECT_EQ(title->text(), "untitled");
  EXPECT_EQ(title->selectedText(), "untitled");

  source.SetValue("Text", "first\r\nsecond\r\n");
  EXPECT_EQ(memo->document()->blockCount(), 3);
  EXPECT_EQ(memo->document()->firstBlock().text(), "first");

  source.Clear();
  EXPECT_FALSE(title->isEnabled());
  EXPECT_FALSE(memo->isEnabled());
  EXPECT_TRUE(title->text().isEmpty());
  EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(BoundForm, AnEditDesignedDisabledStaysDisabledWhileRecordsComeAndGo) {
  name->setEnabled(false);
  source.Append();
  EXPECT_FALSE(name->isEnabled());
  source.Clear();
  source.Append();
  EXPECT_FALSE(name->isEnabled());
  EXPECT_FALSE(name->UserEnabled());
  EXPECT_TRUE(name->RecordEnabled());

  // Enabling it by program while there is no record takes effect with the next record.
  source.Clear();
  name->setEnabled(true);
  EXPECT_FALSE(name->isEnabled());
  source.Append();
  EXPECT_TRUE(name->isEnabled());
}

TEST_F(BoundForm, TypingWritesEachChangeBackBeforeTheFormHearsOfIt) {
  AddRecords({{"News", "", ""}});
  auto* sameField = new TlxCustomEdit(&form);
  sameField->SetDBField("Title");
  sameField->SetDBSource(&source);
  std::vector<std::string> storedWhenFormHears;
  QObject::connect(title, &QLineEdit::textChanged, [&] { storedWhenFormHears.push_back(source.GetValue("Title")); });

  title->setFocus();
  title->setCursorPosition(2);
  QTest::keyClick(title, 'w');
  EXPECT_EQ(source.GetValue("Title"), "Newws");
  EXPECT_EQ(sameField->text(), "Newws");
  EXPECT_EQ(title->cursorPosition(), 3);
  EXPECT_FALSE(title->hasSelectedText());
  EXPECT_EQ(storedWhenFormHears, std::vector<std::string>{"Newws"});

  QTest::keyClick(title, Qt::Key_Backspace);
  EXPECT_EQ(source.GetValue("Title"), "News");
  EXPECT_EQ(title->cursorPosition(), 2);
}

TEST_F(BoundForm, TextSetByProgramIsWrittenOnlyWhenItDiffers) {
  AddRecords({{"News", "Ann", ""}});
  int changes = 0;
  source.OnChange = [&](QObject*) { ++changes; };
  title->setText("News");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(data.GetModified());

  title->setText("Olds");
  EXPECT_EQ(source.GetValue("Title"), "Olds");
  EXPECT_TRUE(data.GetModified());
  EXPECT_GT(changes, 0);
}

TEST_F(BoundForm, RefreshesForOtherFieldsLeaveAnEditAloneAndReloadTheMemo) {
  AddRecords({{"News", "Ann", "body\r\n"}});
  title->setCursorPosition(1);
  memo->moveCursor(QTextCursor::Start);

  name->setFocus();
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClick(name, 'e');
  EXPECT_EQ(source.GetValue("Name"), "Anne");
  EXPECT_EQ(title->cursorPosition(), 1);
  EXPECT_FALSE(title->hasSelectedText());
  EXPECT_TRUE(AllSelected(*memo));
  EXPECT_EQ(source.GetValue("Text"), "body\r\n");
}

TEST_F(BoundForm, TypingInTheMemoWritesItsLinesWithCrLf) {
  AddRecords({{"News", "", "one\r\ntwo\r\n"}});
  memo->setFocus();
  memo->moveCursor(QTextCursor::Start);
  memo->moveCursor(QTextCursor::EndOfLine);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "new");
  EXPECT_EQ(source.GetValue("Text"), "one\r\nnew\r\ntwo\r\n");
  EXPECT_EQ(memo->textCursor().block().text(), "new");  // the memo ignores its own echo
  EXPECT_EQ(memo->Text(), "one\r\nnew\r\ntwo\r\n");
}

struct PageKey {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int from, to;
};

TEST_F(BoundForm, PageKeysBrowseTheRecordsFromEditAndMemo) {
  AddRecords({{"r0", "", ""}, {"r1", "", ""}, {"r2", "", ""}, {"r3", "", ""}});
  const PageKey keys[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 1, 2},    {Qt::Key_PageDown, Qt::ControlModifier, 0, 3},
      {Qt::Key_PageUp, Qt::NoModifier, 2, 1},      {Qt::Key_PageUp, Qt::ControlModifier, 3, 0},
      {Qt::Key_PageDown, Qt::NoModifier, 3, 3},    {Qt::Key_PageUp, Qt::NoModifier, 0, 0},
      {Qt::Key_PageDown, Qt::ShiftModifier, 1, 2},
  };
  for (QWidget* control : std::initializer_list<QWidget*>{title, memo}) {
    for (const PageKey& k : keys) {
      source.SetRecNo(k.from);
      QTest::keyClick(control, k.key, k.modifiers);
      EXPECT_EQ(source.RecNo(), k.to) << control->metaObject()->className() << " key " << k.key << " from " << k.from;
      EXPECT_EQ(title->text(), QString("r%1").arg(k.to));
    }
  }
  EXPECT_TRUE(form.KeysReachingForm.empty());
  EXPECT_FALSE(data.GetModified());
}

TEST_F(BoundForm, UnboundControlsSwallowTheirKeysAndDoNothing) {
  QSignalSpy returns(other, &QLineEdit::returnPressed);
  other->setText("plain");
  other->setCursorPosition(2);
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Enter})
    QTest::keyClick(other, key);
  EXPECT_EQ(other->text(), "plain");
  EXPECT_EQ(other->cursorPosition(), 2);
  EXPECT_EQ(returns.count(), 0);

  TlxCustomMemo loose(&form);
  loose.resize(200, 60);
  loose.show();
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QString::number(i);
  loose.setPlainText(lines.join('\n'));
  loose.moveCursor(QTextCursor::Start);
  QTest::keyClick(&loose, Qt::Key_PageDown);
  QTest::keyClick(&loose, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(loose.verticalScrollBar()->value(), 0);
  EXPECT_EQ(loose.textCursor().position(), 0);
  // Enter keeps its normal meaning in a memo.
  QTest::keyClick(&loose, Qt::Key_Return);
  EXPECT_EQ(loose.document()->blockCount(), 201);

  EXPECT_TRUE(form.KeysReachingForm.empty());
}

TEST_F(BoundForm, EnterDownAndUpMoveTheFocusAlongTheRing) {
  AddRecords({{"News", "Ann", ""}});
  title->SetNextControl(name);
  title->SetPrevControl(memo);
  name->SetNextControl(title);
  const struct {
    Qt::Key key;
    QWidget* expected;
  } moves[] = {{Qt::Key_Return, name}, {Qt::Key_Enter, name}, {Qt::Key_Down, name}, {Qt::Key_Up, memo}};
  for (const auto& move : moves) {
    title->setFocus();
    name->deselect();
    QTest::keyClick(title, move.key);
    EXPECT_EQ(QApplication::focusWidget(), move.expected) << "key " << move.key;
    // Moving in by the keyboard selects the whole text, as tabbing does.
    if (move.expected == name) {
      EXPECT_EQ(name->selectedText(), "Ann");
    }
  }
  EXPECT_TRUE(form.KeysReachingForm.empty());
}

TEST_F(BoundForm, TheFocusStaysWhenTheTargetCannotOrMayNotTakeIt) {
  AddRecords({{"News", "Ann", ""}});
  title->SetNextControl(name);
  title->SetPrevControl(other);
  std::vector<QWidget*> asked;
  bool allow = true;
  title->OnActivateControl = [&](QObject* sender, QWidget* target, bool& canActivate) {
    EXPECT_EQ(sender, title);
    EXPECT_TRUE(canActivate);
    asked.push_back(target);
    canActivate = allow;
  };
  title->setFocus();

  name->hide();
  QTest::keyClick(title, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), title);
  name->show();

  other->setEnabled(false);
  QTest::keyClick(title, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), title);
  other->setEnabled(true);
  EXPECT_TRUE(asked.empty());  // skipped targets are not offered to the handler

  allow = false;
  QTest::keyClick(title, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), title);
  EXPECT_EQ(asked, std::vector<QWidget*>{name});

  allow = true;
  QTest::keyClick(title, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), name);
}

TEST_F(BoundForm, AnEditWithoutARecordIsNoFocusTarget) {
  memo->SetDBSource(nullptr);  // the memo stays enabled without a source
  other->SetNextControl(title);
  other->SetPrevControl(memo);
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), other);
  QTest::keyClick(other, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), memo);
}

TEST_F(BoundForm, ACarriageReturnIsNeverInserted) {
  AddRecords({{"News", "", ""}});
  title->setFocus();
  title->setCursorPosition(4);
  QTest::sendKeyEvent(QTest::Click, title, Qt::Key_M, QStringLiteral("\r"), Qt::ControlModifier);
  QTest::keyClick(title, Qt::Key_Return);
  EXPECT_EQ(title->text(), "News");
  EXPECT_EQ(source.GetValue("Title"), "News");
  EXPECT_FALSE(data.GetModified());
}

TEST_F(BoundForm, CompletionAppendsTheSuggestionSelectedWhileTypingAtTheEnd) {
  AddRecords({{"", "", ""}});
  int calls = 0;
  title->OnComplete = [&](QObject* sender, QString& result) {
    EXPECT_EQ(sender, title);
    EXPECT_TRUE(result.isEmpty());
    ++calls;
    result = "cd";
  };
  title->setFocus();
  QTest::keyClick(title, 'a');
  EXPECT_EQ(title->text(), "acd");
  EXPECT_EQ(title->selectedText(), "cd");
  EXPECT_EQ(source.GetValue("Title"), "acd");
  QTest::keyClick(title, 'b');
  EXPECT_EQ(title->text(), "abcd");
  EXPECT_EQ(title->selectedText(), "cd");
  EXPECT_EQ(title->selectionStart(), 2);
  EXPECT_EQ(source.GetValue("Title"), "abcd");
  EXPECT_EQ(calls, 2);

  // Typing inside the text, Backspace and Delete ask for nothing.
  title->setText("xyz");
  title->setCursorPosition(1);
  QTest::keyClick(title, 'q');
  title->setCursorPosition(4);
  QTest::keyClick(title, Qt::Key_Backspace);
  QTest::keyClick(title, Qt::Key_Delete);
  EXPECT_EQ(title->text(), "xqy");
  EXPECT_EQ(calls, 2);

  // An empty suggestion leaves the text as typed; a character above 127 asks too.
  title->OnComplete = [&](QObject*, QString&) { ++calls; };
  title->setCursorPosition(3);
  QTest::sendKeyEvent(QTest::Click, title, Qt::Key_Eacute, QString::fromUtf8("é"), Qt::NoModifier);
  EXPECT_EQ(title->text(), QString::fromUtf8("xqyé"));
  EXPECT_FALSE(title->hasSelectedText());
  EXPECT_EQ(calls, 3);
}

TEST_F(BoundForm, ChangingTheFieldShowsTheOtherField) {
  AddRecords({{"News", "Ann", ""}});
  title->SetDBField("Name");
  EXPECT_EQ(title->text(), "Ann");
  EXPECT_FALSE(data.GetModified());
}

TEST_F(BoundForm, AControlRegistersOnceAndLeavesWhenDestroyedOrRebound) {
  const int before = source.RegisteredCount();
  auto* edit = new TlxCustomEdit(&form);
  edit->SetDBSource(&source);
  edit->Loaded();
  auto* lines = new TlxCustomMemo(&form);
  lines->SetDBSource(&source);
  lines->Loaded();
  EXPECT_EQ(source.RegisteredCount(), before + 2);

  TlxDBData otherData;
  TlxDBSource otherSource;
  otherSource.SetDBData(&otherData);
  edit->SetDBSource(&otherSource);
  lines->SetDBSource(&otherSource);
  EXPECT_EQ(source.RegisteredCount(), before);
  EXPECT_EQ(otherSource.RegisteredCount(), 2);
  // Leaving a source with no record leaves the controls enabled.
  EXPECT_FALSE(edit->isEnabled());
  edit->SetDBSource(nullptr);
  lines->SetDBSource(nullptr);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(lines->isEnabled());
  EXPECT_EQ(otherSource.RegisteredCount(), 0);

  edit->SetDBSource(&source);
  lines->SetDBSource(&source);
  delete edit;
  delete lines;
  EXPECT_EQ(source.RegisteredCount(), before);
}

TEST(BoundControlRemoval, ControlsForgetASourceOrFocusTargetThatGoesAway) {
  QWidget form;
  TlxDBData data;
  auto source = std::make_unique<TlxDBSource>();
  source->SetDBData(&data);
  data.AddField("Title");
  auto* edit = new TlxCustomEdit(&form);
  auto* memo = new TlxCustomMemo(&form);
  auto* target = new QLineEdit(&form);
  edit->SetDBField("Title");
  memo->SetDBField("Title");
  edit->SetDBSource(source.get());
  memo->SetDBSource(source.get());
  edit->SetNextControl(target);
  source->Append();
  source->SetValue("Title", "kept");

  source.reset();
  delete target;
  EXPECT_EQ(edit->DBSource(), nullptr);
  EXPECT_EQ(memo->DBSource(), nullptr);
  EXPECT_EQ(edit->NextControl(), nullptr);
  EXPECT_EQ(edit->text(), "kept");
  EXPECT_EQ(memo->Text(), "kept");
  EXPECT_TRUE(edit->isEnabled());

  // Now plain controls: typing and the keys touch nothing that is gone.
  edit->end(false);
  QTest::keyClick(edit, 'x');
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_PageDown);
  QTest::keyClick(memo, 'y');
  EXPECT_EQ(edit->text(), "keptx");
  EXPECT_EQ(data.GetValueAt("Title", 0), "kept");
}

// Bytes that are not UTF-8, and line ends the memo must keep as they are.
TEST_F(BoundForm, AnUnchangedRecordKeepsItsExactBytesWhenShownBrowsedAndLeft) {
  const std::vector<std::vector<std::string>> records = {
      {"Caf\xE9 cr\xE8me", "\xFF\xFE\x80 broken \xC3",
       "Latin-1 \xE9t\xE9\r\nlone\nLF and lone\rCR\r\n\xA0 \xE2\x80\xA9\r\n"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\xA8", "\xEF\x9E\x80", "no final line end\r\n\r\n  spaced  "},
      {"plain", "", "\xE2\x80\xA9 and \xC2\xA0 and \xE2\x90\x8A"},
  };
  AddRecords(records);
  const char* const fields[] = {"Title", "Name", "Text"};
  const auto expectBytesKept = [&](int rows, const char* step) {
    for (int row = 0; row < rows; ++row)
      for (int field = 0; field < 3; ++field)
        EXPECT_EQ(data.GetValueAt(fields[field], row), records[row][field])
            << step << ", record " << row << ", field " << fields[field];
  };
  EXPECT_EQ(title->text(), source.GetText("Title"));
  EXPECT_EQ(memo->Text(), source.GetText("Text"));
  EXPECT_EQ(memo->document()->blockCount(), 5);  // three CR LF, one U+2029

  for (int row = 0; row < 3; ++row) {
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Home);
    QTest::keyClick(title, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(title, Qt::Key_Tab);
    QTest::keyClick(name, Qt::Key_Right);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_PageDown);
  }
  QTest::keyClick(name, Qt::Key_PageUp, Qt::ControlModifier);
  other->setFocus();
  expectBytesKept(3, "after browsing");
  EXPECT_FALSE(data.GetModified());

  // Typing a character and taking it back leaves the bytes as they came.
  title->setFocus();
  title->setCursorPosition(2);
  QTest::keyClick(title, 'x');
  QTest::keyClick(title, Qt::Key_Backspace);
  memo->setFocus();
  memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(memo, 'x');
  QTest::keyClick(memo, Qt::Key_Backspace);
  expectBytesKept(1, "after typing and taking it back");
}

TEST_F(BoundForm, EditingOneLineOfTheMemoKeepsTheOthersLoneLineEndsAndBytes) {
  AddRecords({{"", "", "head\xE9\r\nlone\nLF\r\nlone\rCR\r\n"}});
  memo->setFocus();
  memo->moveCursor(QTextCursor::Start);
  QTest::keyClick(memo, 'X');
  EXPECT_EQ(source.GetValue("Text"), "Xhead\xE9\r\nlone\nLF\r\nlone\rCR\r\n");
}

// Characters that look like the memo's own line ends and markers come back as they were, on lines
// the user did not touch and on the one typed into alike.
TEST_F(BoundForm, EveryCharacterTheUserDidNotTypeComesBackAsItWas) {
  const std::vector<std::string> texts = {
      "line\xE2\x80\xA8separator\r\npara\xE2\x80\xA9graph\r\n",      // U+2028, U+2029
      "pictures \xE2\x90\x8D and \xE2\x90\x8A\r\nlone\rCR\nLF\r\n",  // the symbols for lone CR and LF
      "frame \xEF\xB7\x90\xEF\xB7\x91 marks\r\n\r\n",                // characters the document holds differently
      "\xE2\x80\xA9",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    source.Clear();
    AddRecords({{"", "", text}});
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    QTest::keyClick(memo, 'X');
    EXPECT_EQ(source.GetValue("Text"), "X" + text);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, 'Y');
    EXPECT_EQ(source.GetValue("Text"), "X" + text + "Y");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(source.GetValue("Text"), "X" + text + "Y\r\n");
  }
}

// Deleting what stands between a lone CR and a lone LF leaves a line break, and the memo shows one.
TEST_F(BoundForm, ALoneCrAndLfThatMeetBecomeOneLineBreak) {
  AddRecords({{"", "", "a\rX\nb"}});
  memo->setFocus();
  memo->moveCursor(QTextCursor::Start);
  memo->moveCursor(QTextCursor::Right, QTextCursor::MoveAnchor);
  memo->moveCursor(QTextCursor::Right, QTextCursor::MoveAnchor);
  QTest::keyClick(memo, Qt::Key_Delete);
  EXPECT_EQ(source.GetValue("Text"), "a\r\nb");
  EXPECT_EQ(memo->document()->blockCount(), 2);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, 'c');
  EXPECT_EQ(source.GetValue("Text"), "a\r\nbc");
}

// A loaded text is all selected; Tab moves the focus on instead of replacing it with a tab.
TEST_F(BoundForm, TabInTheMemoMovesTheFocusAndKeepsTheText) {
  AddRecords({{"", "", "keep me\r\n"}});
  memo->setFocus();
  ASSERT_TRUE(AllSelected(*memo));
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_FALSE(memo->hasFocus());
  EXPECT_EQ(source.GetValue("Text"), "keep me\r\n");
}

TEST_F(BoundForm, APasswordCharMasksEveryCharacterWhileTheRecordGetsTheText) {
  AddRecords({{"", "", ""}});
  name->SetPasswordChar(QLatin1Char('@'));
  name->setFocus();
  QTest::keyClicks(name, "pa$s");
  EXPECT_EQ(source.GetValue("Name"), "pa$s");
  EXPECT_EQ(name->displayText(), QStringLiteral("@@@@"));
  name->SetPasswordChar(QLatin1Char('*'));
  EXPECT_EQ(name->displayText(), QStringLiteral("****"));
  name->SetPasswordChar(QChar());
  EXPECT_EQ(name->displayText(), QStringLiteral("pa$s"));
}

TEST_F(BoundForm, TheLoadedTextIsSelectedButShowsHighlightedOnlyWhileTheControlHasTheFocus) {
  source.Append();
  source.SetValue("Text", "first line\r\nsecond\r\n");
  ASSERT_EQ(title->selectedText(), "untitled");
  ASSERT_TRUE(AllSelected(*memo));
  const auto look = [](QWidget* control) { return control->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  name->setFocus();
  const QImage editSelected = look(title), memoSelected = look(memo);
  title->deselect();
  QTextCursor caret = memo->textCursor();
  caret.clearSelection();
  memo->setTextCursor(caret);
  // Nothing shows the hidden selections.
  EXPECT_EQ(look(title), editSelected);
  EXPECT_EQ(look(memo), memoSelected);

  title->setFocus();
  title->selectAll();
  EXPECT_NE(look(title), editSelected);
  memo->setFocus();
  memo->selectAll();
  EXPECT_NE(look(memo), memoSelected);
}

// Only the focused control shows a caret, also after it had the focus once and a load selected its
// text while another control had it: as when Disconnect takes the records away from the focused
// edit and the next Connect brings them back.
TEST_F(BoundForm, OnlyTheFocusedControlShowsACaretAlsoAfterALoadWhileAnotherHasTheFocus) {
  AddRecords({{"News", "Ann", "body\r\n"}, {"Olds", "Bob", "more\r\n"}});
  TlxEdit97* flat = NewBoundEdit(&form, "flat", source, "Title");
  form.layout()->addWidget(flat);
  flat->show();
  for (QWidget* control : std::initializer_list<QWidget*>{title, flat, memo}) {
    SCOPED_TRACE(control->metaObject()->className());
    source.First();
    control->setFocus();
    ASSERT_TRUE(ShowsCaret(control)) << "no caret found in the focused control";
    source.Next();  // a load while focused keeps the caret
    EXPECT_TRUE(ShowsCaret(control));

    other->setFocus();
    EXPECT_FALSE(ShowsCaret(control));
    source.Prior();
    EXPECT_FALSE(ShowsCaret(control)) << "after a load while another control has the focus";

    control->setFocus();
    source.Clear();  // the record goes, the disabled control gives up the focus
    ASSERT_FALSE(control->hasFocus());
    AddRecords({{"News", "Ann", "body\r\n"}, {"Olds", "Bob", "more\r\n"}});
    EXPECT_FALSE(ShowsCaret(control)) << "after the records came back";
    EXPECT_TRUE(ShowsCaret(other));
  }
}

// A big text (the memo keeps documents for those and builds its neighbours' while idle), every
// line of it different, with lone line ends and a character beyond ASCII.
std::string BigText(int record) {
  std::string text;
  for (int line = 0; text.size() < 80 * 1024; ++line)
    text += "record " + std::to_string(record) + " line " + std::to_string(line) +
            (line % 100 == 7 ? " lone\nLF\rCR" : "") + " caf\xC3\xA9\r\n";
  return text;
}

// Browsing texts too big to lay out while the user waits: each shows from its start, all selected,
// in the memo's font, with nothing to undo, whether it was prepared while idle, kept from before,
// still being prepared, or changed since it was prepared; typing in one writes exactly what was
// typed.
TEST_F(BoundForm, BigTextsShowFromTheirStartAsTheyAreNowWithNothingToUndo) {
  memo->setFont(QFont(QStringLiteral("Monospace"), 13));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFocus();
  AddRecords({{"", "", BigText(0)}, {"", "", BigText(1)}, {"", "", BigText(2)}, {"", "", BigText(3)}});
  const auto expectShown = [&](const char* step) {
    SCOPED_TRACE(step);
    const QString text = source.GetText("Text");
    EXPECT_EQ(memo->Text(), text);
    EXPECT_EQ(memo->document()->firstBlock().text(), text.left(text.indexOf(QLatin1String("\r\n"))));
    EXPECT_EQ(memo->document()->blockCount(), text.count(QLatin1String("\r\n")) + 1);
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(AllSelected(*memo));
    EXPECT_EQ(memo->document()->defaultFont(), memo->font());
    EXPECT_FALSE(memo->document()->isUndoAvailable());
    const std::string bytes = source.GetValue("Text");
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(source.GetValue("Text"), bytes);
    // Away from the start, so that the next text must be shown from its own.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum());
  };
  const auto idle = [] { QTest::qWait(200); };
  expectShown("first");
  source.Next();  // not prepared yet
  expectShown("second, at once");
  idle();
  source.Next();  // prepared while idle
  expectShown("third, prepared");
  memo->moveCursor(QTextCursor::Start);
  QTest::keyClicks(memo, "Q");
  EXPECT_TRUE(memo->document()->isUndoAvailable());
  EXPECT_EQ(source.GetValue("Text"), "Q" + BigText(2));
  idle();
  data.SetValueAt("Text", 3, BigText(3) + "changed since\r\n");  // after its document was prepared
  source.Next();
  expectShown("fourth, changed since prepared");
  source.Prior();  // kept as the user left it
  expectShown("third again, as typed");
  EXPECT_EQ(source.GetValue("Text"), "Q" + BigText(2));
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "Z");
  EXPECT_EQ(source.GetValue("Text"), "Q" + BigText(2) + "Z");
  idle();
  data.SetValueAt("Text", 2, BigText(2));  // the kept document no longer shows the record
  source.Next();
  source.Prior();
  expectShown("third again, changed elsewhere");
  source.First();
  expectShown("back to the first");
  // Browsing on without a pause: the next documents are being filled when they are wanted.
  for (const char* step : {"second, its document being filled", "third, its document being filled"}) {
    QCoreApplication::processEvents();
    source.Next();
    expectShown(step);
  }
  source.First();
  memo->moveCursor(QTextCursor::Start);
  memo->moveCursor(QTextCursor::Down);
  memo->moveCursor(QTextCursor::EndOfLine);
  QTest::keyClicks(memo, "!");
  std::string typed = BigText(0);
  typed.insert(typed.find("\r\n", typed.find("\r\n") + 2), "!");
  EXPECT_EQ(source.GetValue("Text"), typed);
}

// Bytes shown as Latin-1: the same record's text differs from its UTF-8 one wherever it leaves ASCII.
class Latin1Codec : public TlxTextCodec {
 public:
  QString ToText(std::string_view bytes) const override {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  std::string FromText(const QString& text) const override { return text.toLatin1().toStdString(); }
};

// Documents are prepared from the records' bytes in the source's encoding; when the encoding
// changes, each big text shows as the new one reads it, whether its document was ready or still
// being filled, and its bytes stay as they were.
TEST_F(BoundForm, BigTextsShowAsTheSourcesEncodingReadsThemWhenShown) {
  static const Latin1Codec latin1;
  memo->setFocus();
  AddRecords({{"", "", BigText(0)}, {"", "", BigText(1)}, {"", "", BigText(2)}, {"", "", BigText(3)}});
  const auto expectShown = [&](const char* step, int record) {
    SCOPED_TRACE(step);
    const QString text = source.TextCodec().ToText(BigText(record));
    EXPECT_EQ(memo->document()->toRawText(), TlxMemoDisplayed(text));
    EXPECT_EQ(memo->Text(), text);
    EXPECT_EQ(source.GetValue("Text"), BigText(record));
  };
  source.SetTextCodec(&latin1);
  QCoreApplication::processEvents();  // the next documents start being filled as UTF-8
  source.Next();
  expectShown("being filled in the other encoding", 1);
  source.SetTextCodec(nullptr);
  QTest::qWait(200);
  source.Next();
  expectShown("ready", 2);
  QTest::qWait(200);
  source.SetTextCodec(&latin1);
  source.Next();
  expectShown("ready in the other encoding", 3);
  source.SetTextCodec(nullptr);
  for (const int record : {2, 1, 0}) {
    source.Prior();
    expectShown("back", record);
  }
}

}  // namespace
