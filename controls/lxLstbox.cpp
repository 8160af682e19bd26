/*
 * Shows one field of a source's current record as list items and writes edited items back as text.
 * A load goes through LoadValue, which fills the list from text lines or nested table rows and
 * restores the selection. Keys reach EditingKey first, which browses, hands on the focus or
 * changes items. ShowEditControl opens an edit over the selected row; when that edit loses the
 * focus, eventFilter leads to EndEdit, which stores the text and calls Changed. The edit does not
 * remember its row: EndEdit asks ItemIndex again, so the selection must stay put while an edit is
 * open.
 */
#include "lxLstbox.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "lxEdit97.h"

namespace {

// A field's text as items: a line ends at CR LF, CR or LF, and a last line end adds no empty item.
QStringList SplitLines(const QString& text) {
  // For "a\r\nb" the first pass stops at 1 and takes "a", steps over the LF to 2 and starts again
  // at 3 for "b". An empty line between two breaks stays as an empty item; empty text gives no
  // items.
  QStringList lines;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines.append(text.mid(start, end - start));
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return lines;
}

// The toolkit's focus test: the target and its parents up to the window are shown and enabled.
bool CanTakeFocus(const QWidget* target) { return target->isVisible() && target->isEnabled(); }

constexpr QChar kEscape(27);

}  // namespace

TlxCustomListbox::TlxCustomListbox(QWidget* parent)
    : TlxSplitEnabled(parent),
      Link_(
          *this, [this] { LoadValue(); }, [this] { SetRecordEnabled(true); }, TlxFieldLink::ForOwnField) {
  // Items change only through the in-place edit and the editing keys, never through Qt's editors.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TlxCustomListbox::ItemIndex() const {
  // Qt can keep a current item that is not selected; that counts as no selection here.
  const QListWidgetItem* current = currentItem();
  return current && current->isSelected() ? currentRow() : -1;
}

void TlxCustomListbox::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

QString TlxCustomListbox::ItemsText() const {
  QString text;
  for (int row = 0; row < count(); ++row) text += item(row)->text() + QLatin1String("\r\n");
  return text;
}

void TlxCustomListbox::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      // Only the binding's half of the enabled state changes, so the form's own setting survives
      // moving to a record and back.
      SetRecordEnabled(false);
      clear();
      return;
    }
    SetRecordEnabled(true);
    if (DBUsage_ == lbAsText)
      LoadText(source);
    else
      LoadTable(source);
  });
}

void TlxCustomListbox::LoadText(TlxDBSource& source) {
  const QString value = source.GetText(Link_.Field());
  // Equal lines stay untouched, so refreshes keep the selection and the scroll position.
  if (value == ItemsText()) return;
  // The row must be read before clear(), which drops the selection.
  const int index = ItemIndex();
  clear();
  addItems(SplitLines(value));
  Reselect(index);
}

void TlxCustomListbox::LoadTable(TlxDBSource& source) {
  const int index = ItemIndex();
  clear();
  TlxField* field = source.FieldByName(Link_.Field());
  // The list is already empty here, so a missing field leaves no items of the previous record.
  // Painting is still on, so this return cannot leave it switched off.
  if (!field) return;
  TlxTable& table = field->AsTable();
  // The fields are ensured before the first OnFillItems call, so a handler can rely on them even
  // in a table that came without them.
  for (const std::string& name : DBFields_) table.AddField(name);
  setUpdatesEnabled(false);
  if (OnFillItems) {
    for (int row = 0; row < table.RecordCount(); ++row) {
      std::string text;
      OnFillItems(this, row, text);
      addItem(source.TextCodec().ToText(text));
    }
  }
  Reselect(index);
  setUpdatesEnabled(true);
}

void TlxCustomListbox::Reselect(int index) {
  if (index < count()) SetItemIndex(index);
  // Clearing has left nothing selected, so with old row 4 and 3 new rows the first step is skipped
  // and row 0 is taken. An old index of -1 ends at row 0 too.
  if (ItemIndex() < 0 && count() > 0) SetItemIndex(0);
}

void TlxCustomListbox::Changed() {
  Link_.Write([this](TlxDBSource& source) {
    // In table use nothing is written; the owner has to store changes to the records itself.
    if (DBUsage_ == lbAsText) source.SetText(Link_.Field(), ItemsText());
  });
}

bool TlxCustomListbox::event(QEvent* event) { return Link_.Refresh(event) || QListWidget::event(event); }

bool TlxCustomListbox::MoveFocusTo(QWidget* target, Qt::FocusReason reason) {
  if (!target || !CanTakeFocus(target)) return false;
  bool canActivate = true;
  if (OnActivateControl) OnActivateControl(this, target, canActivate);
  if (canActivate) target->setFocus(reason);
  return true;
}

bool TlxCustomListbox::EditingKey(QKeyEvent* event) {
  // Other modifier bits are masked out, so keypad keys, which Qt marks with a modifier of their
  // own, match the same cases as the main ones.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int index = ItemIndex();
  // In an empty list this is -1, equal to the index without a selection, so Down leaves an empty
  // list at once.
  const int last = count() - 1;
  const auto editing = [this](TlxLBEditKey key) { return Editable_ && (EditKeys_ & key); };
  const auto browse = [this](void (TlxDBSource::*move)()) {
    // Without a source the key is not consumed and pages the list as usual.
    if (!DBSource()) return false;
    (DBSource()->*move)();
    return true;
  };
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // With items present Enter is left alone here; keyPressEvent then opens the edit on the
        // selected one.
        if (count() != 0 || !editing(lbkeyAdd)) return false;
        AddItem();
        return true;
      case Qt::Key_PageUp:
        return browse(&TlxDBSource::Prior);
      case Qt::Key_PageDown:
        return browse(&TlxDBSource::Next);
      case Qt::Key_Up:
        return index <= 0 && MoveFocusTo(PrevControl_, Qt::BacktabFocusReason);
      case Qt::Key_Down:
        return index == last && MoveFocusTo(NextControl_, Qt::TabFocusReason);
      case Qt::Key_Insert:
        if (!editing(lbkeyAdd)) return false;
        AddItem();
        return true;
      case Qt::Key_Delete:
        if (index < 0 || !editing(lbkeyDelete)) return false;
        DeleteItem();
        return true;
      default:
        return false;
    }
  }
  if (modifiers == Qt::ShiftModifier) {
    // The moves leave the key to the list, which then follows the moved item with the selection.
    switch (event->key()) {
      case Qt::Key_Up:
        if (index > 0 && editing(lbkeyMove)) MoveItemUp();
        return false;
      case Qt::Key_Down:
        if (index >= 0 && index < last && editing(lbkeyMove)) MoveItemDown();
        return false;
      case Qt::Key_Insert:
        if (!editing(lbkeyInsert)) return false;
        InsertItem();
        return true;
      default:
        return false;
    }
  }
  if (modifiers == Qt::ControlModifier) {
    if (event->key() == Qt::Key_PageUp) return browse(&TlxDBSource::First);
    if (event->key() == Qt::Key_PageDown) return browse(&TlxDBSource::Last);
  }
  return false;
}

void TlxCustomListbox::keyPressEvent(QKeyEvent* event) {
  if (EditingKey(event)) {
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
  const bool carriageReturn =
      event->text() == QLatin1String("\r") || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (Editable_ && carriageReturn && ItemIndex() >= 0) {
    // Taken here, so that a dialog's default button does not see it.
    event->accept();
    EditItem();
  }
}

void TlxCustomListbox::AddItem() {
  addItem(QString());
  SetItemIndex(count() - 1);
  // Nothing is written to the source yet: the new item is still empty, and EndEdit either gives it
  // a text or deletes it.
  if (OnAddItem) OnAddItem(this);
  ShowEditControl();
}

void TlxCustomListbox::InsertItem() {
  const int index = ItemIndex() < 0 ? 0 : ItemIndex();
  insertItem(index, QString());
  SetItemIndex(index);
  if (OnInsertItem) OnInsertItem(this);
  ShowEditControl();
}

void TlxCustomListbox::DeleteItem() {
  bool canDelete = true;
  if (OnCanDelete) OnCanDelete(this, canDelete);
  if (canDelete) DoDeleteItem();
}

void TlxCustomListbox::DoDeleteItem() {
  int index = ItemIndex();
  if (index < 0) return;
  // The handler runs while the item is still in the list and selected, so it can still look up
  // what is about to go.
  if (OnDeleteItem) OnDeleteItem(this);
  // takeItem hands the item's ownership to the caller, so it has to be deleted here.
  delete takeItem(index);
  // Deleting row 2 of 3 leaves 2 rows and selects row 1; deleting row 0 keeps index 0, now the
  // following item.
  if (index >= count()) index = count() - 1;
  if (count() > 0) SetItemIndex(index);
  Changed();
}

void TlxCustomListbox::ExchangeItems(int a, int b) {
  QListWidgetItem* first = item(a);
  QListWidgetItem* second = item(b);
  // The text and the user data attached to it travel together; other roles, such as colours, stay
  // with the row.
  for (const int role : {Qt::DisplayRole, Qt::UserRole}) {
    const QVariant value = first->data(role);
    first->setData(role, second->data(role));
    second->setData(role, value);
  }
}

void TlxCustomListbox::MoveItemUp() {
  const int index = ItemIndex();
  if (index <= 0) return;
  ExchangeItems(index, index - 1);
  // The selection stays on the old row, because the list still handles the key. With A, B, C and
  // row 2 selected the items become A, C, B, and the key's own step to row 1 lands on C again.
  SetItemIndex(index);
}

void TlxCustomListbox::MoveItemDown() {
  const int index = ItemIndex();
  if (index < 0 || index >= count() - 1) return;
  ExchangeItems(index, index + 1);
  SetItemIndex(index);
}

void TlxCustomListbox::EditItem() { ShowEditControl(); }

void TlxCustomListbox::CreateEditControl() {
  // This runs before every edit, so the handler is called each time and must cope with an editor
  // it has already made.
  if (OnCreateEditControl) {
    OnCreateEditControl(this);
    return;
  }
  if (OwnEditors() || InplaceEdit_) return;
  // Laid over the list on the list's parent, so it may stand above the list's own frame.
  auto* edit = new TlxEdit97(parentWidget() ? parentWidget() : this);
  edit->setObjectName(QLatin1String("InplaceEditing") + objectName());
  edit->hide();
  // Both neighbours are this list, so focus handed on in either direction comes back here.
  edit->SetNextControl(this);
  edit->SetPrevControl(this);
  edit->installEventFilter(this);
  InplaceEdit_ = edit;
}

void TlxCustomListbox::ShowEditControl() {
  CreateEditControl();
  // Sent with the list as sender before the text is read, so a handler may still change the item.
  // The built-in edit gets a second call below with itself as sender, once it is placed and
  // filled.
  if (OnBeforeEdit) OnBeforeEdit(this);
  const int index = ItemIndex();
  QString text = index >= 0 ? item(index)->text() : QString();
  if (OwnEditors()) {
    OnShowEditControl(this, text);
    return;
  }
  TlxEdit97* edit = InplaceEdit_;
  if (!edit) return;
  // Reset for each edit, or an earlier Escape would make EndEdit discard this one's text.
  EditCancelled_ = false;
  if (qobject_cast<TlxListbox*>(this)) edit->SetBorderStyle(lxbsSingle);
  QWidget* on = edit->parentWidget();
  const int itemTop = index >= 0 ? visualItemRect(item(index)).top() : 0;
  const QPoint origin = mapTo(on, QPoint(0, 0));
  // The left edge and width are the list's, the top is the item's. With the list at y 40, its
  // viewport 1 below that and the item at 32, the edit stands at y 73.
  edit->setGeometry(origin.x(), viewport()->mapTo(on, QPoint(0, itemTop)).y(), width(), edit->height());
  edit->setText(text);
  edit->selectAll();
  if (OnBeforeEdit) OnBeforeEdit(edit);
  edit->show();
  edit->raise();
  edit->setFocus(Qt::OtherFocusReason);
}

void TlxCustomListbox::HideEditControl() {
  if (OwnEditors()) {
    OnHideEditControl(this);
    return;
  }
  if (InplaceEdit_) InplaceEdit_->hide();
  setFocus(Qt::OtherFocusReason);
}

bool TlxCustomListbox::eventFilter(QObject* watched, QEvent* event) {
  // Once HideEditControl has hidden the edit, its events pass through, so a later loss of focus
  // does not end the same edit twice.
  if (watched == InplaceEdit_ && InplaceEdit_->isVisible()) {
    if (event->type() == QEvent::KeyPress) return EditKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) {
      // Another window or the edit's own context menu taking the focus leaves the edit running.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EditExit();
    }
  }
  return QListWidget::eventFilter(watched, event);
}

bool TlxCustomListbox::EditKeyPress(QKeyEvent* event) {
  QString typed = event->key() == Qt::Key_Escape ? QString(kEscape) : event->text();
  // The edit drops the carriage return itself and takes the keys without a character.
  if (typed.isEmpty() || typed == QLatin1String("\r")) return false;
  const QChar original = typed.front();
  QChar key = original;
  if (OnEditKeyPress) OnEditKeyPress(InplaceEdit_, key);
  // Tested after the handler, which can therefore cancel the edit with any character by turning it
  // into Escape, or keep Escape from cancelling.
  if (key == kEscape) {
    EditCancelled_ = true;
    setFocus(Qt::OtherFocusReason);  // the edit loses the focus, which ends it
    return true;
  }
  if (key == original) return false;
  // If the handler turns "a" into "A", the "A" is inserted here and the original key is consumed,
  // so only one of them arrives.
  if (!key.isNull()) InplaceEdit_->insert(QString(key));
  return true;
}

void TlxCustomListbox::EditExit() { EndEdit(EditCancelled_, InplaceEdit_->text()); }

// A cancelled edit keeps the item's old text; an item left empty, new or cleared, is deleted.
void TlxCustomListbox::EndEdit(bool cancelled, const QString& text) {
  // The list takes the focus back before items change or OnAfterEdit runs; the edited text was
  // read beforehand and comes in as an argument.
  HideEditControl();
  const int index = ItemIndex();
  if (index >= 0) {
    const QString result = cancelled ? item(index)->text() : text;
    if (result.isEmpty())
      DoDeleteItem();
    else if (!cancelled)
      item(index)->setText(text);
  }
  Changed();
  if (OnAfterEdit) OnAfterEdit(this);
}
