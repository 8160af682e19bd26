// The data-bound list box: shows one field of a data source's current record either as text, one
// item per line, or as a nested table whose records the owner turns into item texts. With Editable
// on, keys add, insert, delete and move items, and an edit laid over the selected item changes its
// text; like the bound edit it hands the focus on at the ends and browses records with the page keys.
//
// For subclasses (the flat list box builds on this class):
// - The enabled state has the form's and the binding's halves (TlxSplitEnabled, lxEnabled.h).
// - The item and edit operations, Loaded, LoadValue, keyPressEvent and event are virtual.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QListWidget>
#include <QPointer>
#include <QString>

#include "lxDBLink.h"
#include "lxDBSour.h"
#include "lxEnabled.h"
#include "lxEdit.h"
#include "lxEdit97.h"

enum TlxLBDBUsage : std::uint8_t { lbAsText, lbAsTable };

enum TlxLBEditKey : std::uint8_t {
  lbkeyAdd = 1,
  lbkeyInsert = 2,
  lbkeyDelete = 4,
  lbkeyMove = 8,
};
// A set of TlxLBEditKey values.
using TlxLBEditKeys = std::uint8_t;
inline constexpr TlxLBEditKeys lbkeyAll = lbkeyAdd | lbkeyInsert | lbkeyDelete | lbkeyMove;

// Asked with a value that comes in true; clearing it stops the operation.
using TlxBooleanEvent = std::function<void(QObject* sender, bool& value)>;
// Given a text that the handler may change.
using TlxStringEvent = std::function<void(QObject* sender, QString& text)>;
// Asked for the text belonging to an index; `text` comes in empty.
using TlxIStringEvent = std::function<void(QObject* sender, std::int32_t index, std::string& text)>;
// One character typed; the handler may change it, and a null character drops it.
using TlxKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

class TlxCustomListbox : public TlxSplitEnabled<QListWidget> {
  Q_OBJECT
 public:
  explicit TlxCustomListbox(QWidget* parent = nullptr);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source) { Link_.SetSource(source); }
  const std::string& DBField() const { return Link_.Field(); }
  // The registration carries the field name, so a new name registers again.
  void SetDBField(std::string_view field) { Link_.SetField(field); }
  TlxLBDBUsage DBUsage() const { return DBUsage_; }
  // Takes effect at the next load.
  void SetDBUsage(TlxLBDBUsage value) { DBUsage_ = value; }
  // In table use: the fields the nested table must have.
  const std::vector<std::string>& DBFields() const { return DBFields_; }
  void SetDBFields(const std::vector<std::string>& names) { DBFields_ = names; }

  bool Editable() const { return Editable_; }
  void SetEditable(bool value) { Editable_ = value; }
  TlxLBEditKeys EditKeys() const { return EditKeys_; }
  void SetEditKeys(TlxLBEditKeys keys) { EditKeys_ = keys; }

  QWidget* NextControl() const { return NextControl_.data(); }
  void SetNextControl(QWidget* control) { NextControl_ = control; }
  QWidget* PrevControl() const { return PrevControl_.data(); }
  void SetPrevControl(QWidget* control) { PrevControl_ = control; }

  // The selected item's row, or -1 when no item is selected.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Every item followed by CR LF, as a text field holds the lines.
  QString ItemsText() const;

  TlxOnActivateControl OnActivateControl;
  TlxSenderEvent OnBeforeEdit;
  TlxSenderEvent OnAfterEdit;
  TlxKeyPressEvent OnEditKeyPress;
  TlxBooleanEvent OnCanDelete;
  TlxSenderEvent OnCreateEditControl;
  TlxStringEvent OnShowEditControl;
  TlxSenderEvent OnHideEditControl;
  TlxIStringEvent OnFillItems;
  TlxSenderEvent OnAddItem;
  TlxSenderEvent OnInsertItem;
  TlxSenderEvent OnDeleteItem;

  // True only while the list box copies its value from or to the source.
  bool Syncing() const { return Link_.Syncing(); }

  // The built-in in-place edit, once created.
  TlxEdit97* InplaceEdit() const { return InplaceEdit_.data(); }
  bool EditCancelled() const { return EditCancelled_; }

  // End of building the form: attaches to the source set before (registers once only).
  virtual void Loaded() { Link_.Attach(); }

  virtual void CreateEditControl();
  virtual void ShowEditControl();
  virtual void HideEditControl();
  virtual void EditItem();
  virtual void AddItem();
  virtual void InsertItem();
  virtual void DeleteItem();
  virtual void DoDeleteItem();
  virtual void MoveItemUp();
  virtual void MoveItemDown();

 protected:
  // Reloads the field of the current record, or goes empty and disabled without one.
  virtual void LoadValue();
  // The list's change notice: in text use it writes the items back into the field.
  virtual void Changed();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LoadText(TlxDBSource& source);
  void LoadTable(TlxDBSource& source);
  // Selects `index` when it is still a row, else the first row when there is one.
  void Reselect(int index);
  // Handles the keys of the editing and navigation table; true when the key is consumed.
  bool EditingKey(QKeyEvent* event);
  // True when a focus move was due (the key is then consumed), whether or not it took place.
  bool MoveFocusTo(QWidget* target, Qt::FocusReason reason);
  void ExchangeItems(int a, int b);
  bool OwnEditors() const { return OnShowEditControl && OnHideEditControl; }
  bool EditKeyPress(QKeyEvent* event);
  void EditExit();
  void EndEdit(bool cancelled, const QString& text);

  TlxFieldLink Link_;
  TlxLBDBUsage DBUsage_ = lbAsText;
  std::vector<std::string> DBFields_;
  bool Editable_ = false;
  TlxLBEditKeys EditKeys_ = lbkeyAll;
  QPointer<QWidget> NextControl_;
  QPointer<QWidget> PrevControl_;
  QPointer<TlxEdit97> InplaceEdit_;
  bool EditCancelled_ = false;
};

class TlxListbox : public TlxCustomListbox {
  Q_OBJECT
 public:
  using TlxCustomListbox::TlxCustomListbox;
};
