// The bound list box and the bound check control on real widgets: what they show, how their keys
// and clicks edit the items or the state, and what they write back into the record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "QtPrinters.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxLstb97.h"
#include "lxLstbox.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

QStringList Items(const QListWidget& list) {
  QStringList items;
  for (int row = 0; row < list.count(); ++row) items << list.item(row)->text();
  return items;
}

void TypeAndPress(QWidget* widget, const QString& text, Qt::Key key) {
  QTest::keyClicks(widget, text);
  QTest::keyClick(widget, key);
}

// A shown, active form with a list box and two plain controls around it, over a source whose
// records have a Lines and a Choice field.
class ListForm : public ::testing::Test {
 protected:
  void SetUp() override {
    source.SetDBData(&data);
    source.DBFields().Add("Lines");
    source.DBFields().Add("Choice");
    source.Loaded();
    form.resize(300, 300);
    before->setGeometry(0, 0, 100, 20);
    list->setGeometry(0, 30, 200, 200);
    after->setGeometry(0, 240, 100, 20);
    list->setObjectName("lbLines");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
  }

  // Binds the list box as text to Lines of a record holding `lines`, editable, focused.
  void BindEditable(const std::string& lines) {
    const int row = data.AppendRecord();
    data.SetValueAt("Lines", row, lines);
    source.First();
    list->SetDBField("Lines");
    list->SetDBSource(&source);
    list->SetEditable(true);
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
  }

  QWidget* FocusWidget() const { return QApplication::focusWidget(); }

  TlxDBData data;
  TlxDBSource source;
  QWidget form;
  QWidget* before = new TlxCustomEdit(&form);
  TlxListbox* list = new TlxListbox(&form);
  QWidget* after = new TlxCustomEdit(&form);
};

// The log list: unbound and not editable, it answers every key as a plain list does.
TEST_F(ListForm, AnUnboundListAnswersTheEditingKeysAsAPlainList) {
  auto* log = new TlxListbox97(&form);
  log->setGeometry(0, 30, 140, 200);
  log->show();
  QListWidget plain(&form);
  plain.setFrameStyle(log->frameStyle());
  plain.setLineWidth(log->lineWidth());
  plain.setGeometry(150, 30, 140, 200);
  plain.show();
  for (QListWidget* each : {static_cast<QListWidget*>(log), &plain}) {
    for (int line = 0; line < 30; ++line) each->addItem(QString("line %1").arg(line));
    each->setCurrentRow(5);
  }
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& press : std::vector<Case>{{Qt::Key_PageDown, {}},
                                             {Qt::Key_PageUp, {}},
                                             {Qt::Key_PageDown, Qt::ControlModifier},
                                             {Qt::Key_Down, {}},
                                             {Qt::Key_Up, {}},
                                             {Qt::Key_Return, {}},
                                             {Qt::Key_Insert, {}},
                                             {Qt::Key_Insert, Qt::ShiftModifier},
                                             {Qt::Key_Delete, {}},
                                             {Qt::Key_Up, Qt::ShiftModifier}}) {
    log->setFocus();
    QTest::keyClick(log, press.key, press.modifiers);
    plain.setFocus();
    QTest::keyClick(&plain, press.key, press.modifiers);
    EXPECT_EQ(Items(*log), Items(plain)) << press.key;
    EXPECT_EQ(log->currentRow(), plain.currentRow()) << press.key;
  }
  EXPECT_FALSE(log->InplaceEdit());
}

TEST_F(ListForm, BoundAsTextItShowsOneItemPerLineAndKeepsTheSelectionOnRefresh) {
  data.SetValueAt("Lines", data.AppendRecord(), "one\r\ntwo\r\n");
  list->SetDBField("Lines");
  list->SetDBSource(&source);
  EXPECT_FALSE(list->isEnabled());  // no current record yet
  EXPECT_TRUE(list->Enabled());
  source.First();
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(Items(*list), (QStringList{"one", "two"}));
  EXPECT_EQ(list->ItemIndex(), 0);

  list->SetItemIndex(1);
  source.SetValue("Lines", "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(Items(*list), (QStringList{"one", "two", "three"}));
  EXPECT_EQ(list->ItemIndex(), 1);

  // A line ends at CR LF, CR or LF alike; a selection past the end falls back to the first item.
  list->SetItemIndex(2);
  source.SetValue("Lines", "a\rb\nc");
  EXPECT_EQ(Items(*list), (QStringList{"a", "b", "c"}));
  source.SetValue("Lines", "x\r\n\r\n");
  EXPECT_EQ(Items(*list), (QStringList{"x", ""}));
  EXPECT_EQ(list->ItemIndex(), 0);

  // A refresh of another field does not reach the list, and no record empties it.
  list->SetItemIndex(1);
  source.SetValue("Choice", "b");
  EXPECT_EQ(list->ItemIndex(), 1);
  source.Clear();
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(list->isEnabled());
}

TEST_F(ListForm, InsertAddsAnItemAndTheInPlaceEditStoresTheTypedWord) {
  BindEditable("one\r\ntwo\r\n");
  std::vector<QObject*> beforeEdit;
  int afterEdit = 0;
  list->OnBeforeEdit = [&](QObject* sender) { beforeEdit.push_back(sender); };
  list->OnAfterEdit = [&](QObject*) { ++afterEdit; };

  QTest::keyClick(list, Qt::Key_Insert);
  TlxEdit97* edit = list->InplaceEdit();
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->objectName(), "InplaceEditinglbLines");
  EXPECT_EQ(edit->parentWidget(), &form);
  EXPECT_EQ(Items(*list), (QStringList{"one", "two", ""}));
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(FocusWidget(), edit);
  EXPECT_EQ(beforeEdit, (std::vector<QObject*>{list, edit}));
  EXPECT_EQ(edit->BorderStyle(), lxbsSingle);

  TypeAndPress(edit, "word", Qt::Key_Return);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(FocusWidget(), list);
  EXPECT_EQ(Items(*list), (QStringList{"one", "two", "word"}));
  EXPECT_EQ(source.GetValue("Lines"), "one\r\ntwo\r\nword\r\n");
  EXPECT_EQ(afterEdit, 1);

  // Enter on an item edits it, with the same edit laid over that item.
  list->SetItemIndex(0);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(list->InplaceEdit(), edit);
  EXPECT_EQ(edit->text(), "one");
  EXPECT_EQ(edit->y(), list->viewport()->mapTo(&form, list->visualItemRect(list->item(0)).topLeft()).y());
  TypeAndPress(edit, "first", Qt::Key_Down);  // Down ends the edit too
  EXPECT_EQ(source.GetValue("Lines"), "first\r\ntwo\r\nword\r\n");

  // The owner sees each typed character in the edit and may change it; turned into Esc, it cancels.
  QString seen;
  list->OnEditKeyPress = [&](QObject* sender, QChar& key) {
    EXPECT_EQ(sender, edit);
    seen += key;
    if (key == u'!') key = QChar(27);
    if (key == u'a') key = u'A';
  };
  QTest::keyClick(list, Qt::Key_Return);
  TypeAndPress(edit, "ab", Qt::Key_Return);
  EXPECT_EQ(list->item(0)->text(), "Ab");
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClicks(edit, "xy!");
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(seen, "abxy!");
  EXPECT_EQ(list->item(0)->text(), "Ab");

  // A click elsewhere ends the edit as well, keeping the typed text.
  list->OnEditKeyPress = nullptr;
  QTest::keyClick(list, Qt::Key_Return);
  QTest::keyClicks(edit, "last");
  after->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(source.GetValue("Lines"), "last\r\ntwo\r\nword\r\n");
}

// How an in-place edit ends: the typed text, the key that ends it, and what the list holds then.
TEST_F(ListForm, EscapeKeepsTheOldTextAndAnItemLeftEmptyIsDeleted) {
  struct Case {
    const char* name;
    Qt::Key open;  // Return edits the second item, Insert adds a new one
    bool clear;    // clear the edit's text before typing
    const char* typed;
    Qt::Key close;
    QStringList items;
  };
  const std::vector<Case> cases = {
      {"Esc on a new item", Qt::Key_Insert, false, "", Qt::Key_Escape, {"one", "two"}},
      {"Esc on a new item after typing", Qt::Key_Insert, false, "new", Qt::Key_Escape, {"one", "two"}},
      {"Esc on an existing item", Qt::Key_Return, true, "changed", Qt::Key_Escape, {"one", "two"}},
      {"Esc on an existing item cleared", Qt::Key_Return, true, "", Qt::Key_Escape, {"one", "two"}},
      {"Enter on a new item left empty", Qt::Key_Insert, false, "", Qt::Key_Return, {"one", "two"}},
      {"Enter on an existing item cleared", Qt::Key_Return, true, "", Qt::Key_Return, {"one"}},
      {"Enter on an existing item", Qt::Key_Return, true, "2", Qt::Key_Return, {"one", "2"}},
  };
  BindEditable("one\r\ntwo\r\n");
  for (const Case& test : cases) {
    source.SetValue("Lines", "one\r\ntwo\r\n");
    list->SetItemIndex(1);
    QTest::keyClick(list, test.open);
    TlxEdit97* edit = list->InplaceEdit();
    ASSERT_TRUE(edit && edit->hasFocus()) << test.name;
    if (test.clear) edit->clear();
    TypeAndPress(edit, test.typed, test.close);
    EXPECT_FALSE(edit->isVisible()) << test.name;
    EXPECT_EQ(FocusWidget(), list) << test.name;
    EXPECT_EQ(Items(*list), test.items) << test.name;
    EXPECT_EQ(source.GetText("Lines"), test.items.join("\r\n") + "\r\n") << test.name;
  }
}

TEST_F(ListForm, ShiftInsertInsertsAtTheSelectionOrFirst) {
  BindEditable("one\r\ntwo\r\nthree\r\n");
  int inserted = 0;
  list->OnInsertItem = [&](QObject*) { ++inserted; };
  list->SetItemIndex(1);
  QTest::keyClick(list, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Items(*list), (QStringList{"one", "", "two", "three"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  TypeAndPress(list->InplaceEdit(), "between", Qt::Key_Return);
  EXPECT_EQ(source.GetValue("Lines"), "one\r\nbetween\r\ntwo\r\nthree\r\n");

  list->SetItemIndex(-1);
  QTest::keyClick(list, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(list->ItemIndex(), 0);
  TypeAndPress(list->InplaceEdit(), "top", Qt::Key_Return);
  EXPECT_EQ(Items(*list).first(), "top");
  EXPECT_EQ(inserted, 2);

  // Only the exact modifiers count: Ctrl+Insert and Alt+Delete do nothing.
  QTest::keyClick(list, Qt::Key_Insert, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_EQ(list->count(), 5);
  EXPECT_FALSE(list->InplaceEdit()->isVisible());

  // Without the key in EditKeys, Insert is the list's own key.
  list->SetEditKeys(lbkeyAll & ~lbkeyInsert);
  QTest::keyClick(list, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(list->count(), 5);
}

TEST_F(ListForm, ShiftUpAndDownMoveTheSelectedItem) {
  BindEditable("one\r\ntwo\r\nthree\r\n");
  list->SetItemIndex(2);
  QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Items(*list), (QStringList{"one", "three", "two"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->item(list->ItemIndex())->text(), "three");

  QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);  // already first
  EXPECT_EQ(Items(*list), (QStringList{"three", "one", "two"}));
  EXPECT_EQ(list->ItemIndex(), 0);

  QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Items(*list), (QStringList{"one", "three", "two"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetItemIndex(2);
  QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);  // already last
  EXPECT_EQ(Items(*list), (QStringList{"one", "three", "two"}));

  // The new order reaches the field with the next write-back.
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(source.GetValue("Lines"), "one\r\nthree\r\n");
}

TEST_F(ListForm, DeleteAsksOnCanDeleteAndSelectsTheNextItem) {
  BindEditable("one\r\ntwo\r\nthree\r\n");
  bool allow = false;
  QString deleting;
  list->OnCanDelete = [&](QObject*, bool& value) { value = allow; };
  list->OnDeleteItem = [&](QObject*) { deleting = list->item(list->ItemIndex())->text(); };
  list->SetItemIndex(1);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(list->count(), 3);
  EXPECT_TRUE(deleting.isEmpty());

  allow = true;
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(deleting, "two");
  EXPECT_EQ(Items(*list), (QStringList{"one", "three"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(source.GetValue("Lines"), "one\r\nthree\r\n");
  QTest::keyClick(list, Qt::Key_Delete);  // the last item: the one before it is selected
  EXPECT_EQ(list->ItemIndex(), 0);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(source.GetValue("Lines"), "");

  // An empty editable list: Enter adds an item.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(list->count(), 1);
  EXPECT_TRUE(list->InplaceEdit()->hasFocus());
}

TEST_F(ListForm, UpAndDownAtTheEndsMoveTheFocusToAControlThatCanTakeIt) {
  for (const char* line : {"one", "two"}) list->addItem(line);
  list->SetNextControl(after);
  list->SetPrevControl(before);
  std::vector<QWidget*> asked;
  bool allow = true;
  list->OnActivateControl = [&](QObject*, QWidget* target, bool& canActivate) {
    asked.push_back(target);
    canActivate = allow;
  };

  list->setFocus();
  list->SetItemIndex(1);
  after->hide();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(FocusWidget(), list);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(asked.empty());

  after->show();
  allow = false;
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(FocusWidget(), list);
  EXPECT_EQ(list->ItemIndex(), 1);
  allow = true;
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(FocusWidget(), after);

  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);  // not yet at the top: the selection moves
  EXPECT_EQ(FocusWidget(), list);
  EXPECT_EQ(list->ItemIndex(), 0);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(FocusWidget(), before);
  EXPECT_EQ(asked, (std::vector<QWidget*>{after, after, before}));

  // An empty list is at both ends.
  list->clear();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(FocusWidget(), after);
}

TEST_F(ListForm, PageKeysBrowseTheRecordsOfTheSource) {
  for (const char* lines : {"r0", "r1", "r2", "r3"}) data.SetValueAt("Lines", data.AppendRecord(), lines);
  source.First();
  list->SetDBField("Lines");
  list->SetDBSource(&source);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_PageDown);
  EXPECT_EQ(source.RecNo(), 1);
  EXPECT_EQ(Items(*list), QStringList{"r1"});
  QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(source.RecNo(), 3);
  QTest::keyClick(list, Qt::Key_PageUp);
  EXPECT_EQ(source.RecNo(), 2);
  QTest::keyClick(list, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(source.RecNo(), 0);
  QTest::keyClick(list, Qt::Key_PageDown, Qt::ShiftModifier);  // not a browsing key
  EXPECT_EQ(source.RecNo(), 0);
}

TEST_F(ListForm, BoundAsATableItShowsOneItemPerNestedRecord) {
  const int row = data.AppendRecord();
  TlxTable& nested = data.FieldAt("Lines", row)->AsTable();
  nested.AddField("Title");
  for (const char* title : {"alpha", "beta", "gamma"}) nested.FieldAt("Title", nested.AppendRecord())->SetAsText(title);
  source.First();
  list->SetDBUsage(lbAsTable);
  list->SetDBFields({"Url", "title"});
  list->OnFillItems = [&](QObject*, std::int32_t index, std::string& text) {
    text = std::to_string(index) + ":" + nested.FieldAt("Title", index)->GetAsText();
  };
  list->SetDBField("Lines");
  list->SetDBSource(&source);
  EXPECT_EQ(Items(*list), (QStringList{"0:alpha", "1:beta", "2:gamma"}));
  EXPECT_EQ(list->ItemIndex(), 0);

  list->SetItemIndex(2);
  source.RefreshControls();
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(nested.FieldCount(), 2);  // Title, and Url once; "title" is already there
  EXPECT_EQ(nested.FieldName(1), "Url");

  // Deleting an item writes nothing into the table field.
  list->SetEditable(true);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(nested.RecordCount(), 3);
}

TEST_F(ListForm, AnOwnerEditorReplacesTheBuiltInEdit) {
  BindEditable("one\r\ntwo\r\n");
  QStringList shown;
  int hidden = 0;
  list->OnShowEditControl = [&](QObject*, QString& text) { shown << text; };
  list->OnHideEditControl = [&](QObject*) { ++hidden; };
  list->SetItemIndex(1);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(shown, QStringList{"two"});
  EXPECT_FALSE(list->InplaceEdit());
  EXPECT_EQ(FocusWidget(), list);
}

TEST(FlatListbox, KeepsTheWindowColourWhileDisabledOnlyForLackOfARecord) {
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  QWidget form;
  auto* list = new TlxListbox97(&form);
  EXPECT_EQ(list->BorderStyle(), lxbsWin97);
  list->SetDBField("Lines");
  list->SetDBSource(&source);
  EXPECT_FALSE(list->isEnabled());
  EXPECT_EQ(list->palette().color(QPalette::Base), FlatColor(list, true));
  list->SetEnabled(false);
  EXPECT_EQ(list->palette().color(QPalette::Base), FlatColor(list, false));

  // The flat list's in-place edit keeps its own flat border.
  list->SetEnabled(true);
  data.AppendRecord();
  source.First();
  list->SetEditable(true);
  list->AddItem();
  ASSERT_TRUE(list->InplaceEdit());
  EXPECT_EQ(list->InplaceEdit()->BorderStyle(), lxbsWin97);
}

// ----- the check control

class CheckForm : public ::testing::Test {
 protected:
  void SetUp() override {
    source.SetDBData(&data);
    for (const char* name : {"Flag", "Choice"}) source.DBFields().Add(name);
    source.Loaded();
    form.resize(300, 200);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
  }

  TlxRadioCheck* NewBox(const std::string& field, int top) {
    auto* box = new TlxRadioCheck(&form);
    box->SetCaption("Enabled");
    box->move(0, top);
    box->SetDBValue("TRUE");
    box->SetDBField(field);
    box->SetDBSource(&source);
    box->show();
    box->OnClick = [this, box](QObject*) { ++clicks[box]; };
    return box;
  }

  // The control's own mouse events, as the platform delivers a click and a double click.
  static void Send(QWidget* widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  TlxDBData data;
  TlxDBSource source;
  QWidget form;
  std::map<QObject*, int> clicks;
};

TEST_F(CheckForm, ACheckBoxIsCheckedOnlyWhenTheFieldHoldsItsValueExactly) {
  auto* box = NewBox("Flag", 0);
  EXPECT_FALSE(box->isEnabled());  // no record
  EXPECT_FALSE(box->Checked());
  for (const char* value : {"TRUE", "true", "1", "TRUE ", "", "TRUE"}) {
    source.Clear();
    data.SetValueAt("Flag", data.AppendRecord(), value);
    source.First();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->Checked(), std::string(value) == "TRUE") << value;
  }
  // A check box ignores DBDefault: an empty field shows unchecked and nothing is written.
  box->SetDBDefault(true);
  source.Append();
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(source.GetValue("Flag"), "");
}

TEST_F(CheckForm, ClicksToggleTheBoxAndWriteTrueOrTheEmptyText) {
  source.Append();
  auto* box = NewBox("Flag", 0);
  auto* twin = NewBox("Flag", 30);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(source.GetValue("Flag"), "TRUE");
  EXPECT_TRUE(twin->Checked());
  EXPECT_TRUE(box->hasFocus());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(source.GetValue("Flag"), "");
  EXPECT_FALSE(twin->Checked());
  EXPECT_EQ(clicks[box], 2);
  EXPECT_EQ(clicks[twin], 2);  // it followed the field twice

  // A double click is two clicks.
  const QPoint at(5, 5);
  for (auto type :
       {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
    Send(box, type, at);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks[box], 4);

  // Moving the record to a different state reports it once.
  source.SetValue("Flag", "TRUE");
  source.Append();
  EXPECT_EQ(clicks[twin], 6);
}

TEST_F(CheckForm, AReadOnlyBoxKeepsItsStateButStillReportsTheClick) {
  source.Append();
  source.SetValue("Flag", "TRUE");
  auto* box = NewBox("Flag", 0);
  box->SetReadOnly(true);
  const int before = clicks[box];
  QTest::mouseClick(box, Qt::LeftButton);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(source.GetValue("Flag"), "TRUE");
  EXPECT_EQ(clicks[box], before + 2);
}

TEST_F(CheckForm, OnlyAPressAndReleaseOnTheControlClicks) {
  source.Append();
  auto* box = NewBox("Flag", 0);
  auto* other = NewBox("Choice", 30);
  box->setFocus();

  QTest::keyPress(box, Qt::Key_Space);
  EXPECT_TRUE(box->SpaceDown());
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), other);
  QTest::keyRelease(box, Qt::Key_Space);
  EXPECT_FALSE(box->Checked());

  box->setFocus();
  QTest::keyPress(box, Qt::Key_Space);
  QTest::keyRelease(box, Qt::Key_Space);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(source.GetValue("Flag"), "TRUE");

  const QPoint inside(5, 5);
  const QPoint outside(5, box->height() + 10);
  QTest::mousePress(box, Qt::LeftButton, {}, inside);
  QTest::mouseMove(box, outside);
  EXPECT_FALSE(box->MouseInside());
  QTest::mouseRelease(box, Qt::LeftButton, {}, outside);
  EXPECT_TRUE(box->Checked());

  QTest::mousePress(box, Qt::LeftButton, {}, inside);
  QTest::mouseMove(box, outside);
  QTest::mouseMove(box, inside);
  QTest::mouseRelease(box, Qt::LeftButton, {}, inside);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(clicks[box], 2);
}

TEST_F(CheckForm, CheckedSetFromCodeReportsTheChangeAndWritesNothing) {
  source.Append();
  auto* box = NewBox("Flag", 0);
  box->SetChecked(true);
  box->SetChecked(true);
  box->SetChecked(false);
  EXPECT_EQ(clicks[box], 2);
  EXPECT_EQ(source.GetValue("Flag"), "");
}

class RadioGroup : public CheckForm {
 protected:
  // Three radio buttons of group 1 on Choice with the values a, b and c; the source and the
  // field are given to the first one only.
  void Build(bool defaultFirst) {
    for (const char* value : {"a", "b", "c"}) {
      auto* radio = new TlxRadioCheck(&form);
      radio->SetGroupIndex(1);
      radio->SetCaption(value);
      radio->SetDBValue(value);
      radio->move(0, 20 * static_cast<int>(radios.size()));
      radio->show();
      radio->OnClick = [this, radio](QObject*) { ++clicks[radio]; };
      radios.push_back(radio);
    }
    radios[0]->SetDBDefault(defaultFirst);
    radios[0]->SetDBField("Choice");
    radios[0]->SetDBSource(&source);
  }

  std::vector<bool> Checked() const {
    std::vector<bool> checked;
    for (auto* radio : radios) checked.push_back(radio->Checked());
    return checked;
  }

  std::vector<TlxRadioCheck*> radios;
};

TEST_F(RadioGroup, TheFieldChecksOneMemberAndAClickWritesItsValue) {
  source.Append();
  source.SetValue("Choice", "b");
  Build(false);
  for (auto* radio : radios) {
    EXPECT_EQ(radio->DBSource(), &source);
    EXPECT_EQ(radio->DBField(), "Choice");
  }
  EXPECT_EQ(Checked(), (std::vector<bool>{false, true, false}));

  QTest::mouseClick(radios[2], Qt::LeftButton);
  EXPECT_EQ(source.GetValue("Choice"), "c");
  EXPECT_EQ(Checked(), (std::vector<bool>{false, false, true}));
  QTest::mouseClick(radios[2], Qt::LeftButton);  // a checked radio button stays checked
  EXPECT_TRUE(radios[2]->Checked());

  // A value already in the group, or an empty one, is refused.
  radios[1]->SetDBValue("c");
  radios[1]->SetDBValue("");
  EXPECT_EQ(radios[1]->DBValue(), "b");

  // Checking one from code unchecks the others and reports only the checked one.
  clicks.clear();
  radios[0]->SetChecked(true);
  EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(clicks[radios[0]], 1);
  EXPECT_EQ(clicks[radios[2]], 0);
  EXPECT_EQ(source.GetValue("Choice"), "c");
}

TEST_F(RadioGroup, TheDefaultMemberStandsInForAnEmptyFieldAndWritesItsValue) {
  source.Append();
  Build(true);
  EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(source.GetValue("Choice"), "a");

  source.Append();
  EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(source.GetValue("Choice"), "a");

  // One default per parent and group: giving it to the third takes it from the first.
  radios[2]->SetDBDefault(true);
  EXPECT_FALSE(radios[0]->DBDefault());
  source.Append();
  EXPECT_EQ(Checked(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(source.GetValue("Choice"), "c");

  source.Clear();
  for (auto* radio : radios) {
    EXPECT_FALSE(radio->isEnabled());
    EXPECT_FALSE(radio->Checked());
  }
}

TEST_F(CheckForm, AutoSizeFitsTheCaptionAndTheFont) {
  auto* box = new TlxRadioCheck(&form);
  EXPECT_EQ(box->size(), QSize(100, 15));
  QFont font = box->font();
  font.setPointSize(8);
  box->setFont(font);
  box->SetCaption("Hide in Tray during download or upload");
  EXPECT_EQ(box->height(), 16);
  EXPECT_EQ(box->width(), QFontMetrics(font).horizontalAdvance(box->Caption()) + 20);
  box->SetAutoSize(false);
  box->resize(200, 30);
  box->SetCaption("Enabled");
  EXPECT_EQ(box->size(), QSize(200, 30));
}

}  // namespace
