// The data-bound single-line edit: shows one field of a data source's current record, writes every
// change of its text straight back, and moves the focus or the record on the navigation keys.
//
// For subclasses (the flat edit builds on this class):
// - The enabled state has the form's and the binding's halves (TlxSplitEnabled, lxEnabled.h).
// - Loaded, LoadValue, keyPressEvent and event are virtual; an override of keyPressEvent should
//   call this class's version for the keys it does not take itself.
// - The edit has a style of its own (the caret beside a selection only while focused, the mask
//   character); a subclass that sets another style gives both up.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QChar>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "lxDBLink.h"
#include "lxDBSour.h"
#include "lxEnabled.h"

class QStyle;

// Asked before a keyboard focus move to `control`; clearing `canActivate` stops the move.
using TlxOnActivateControl = std::function<void(QObject* sender, QWidget* control, bool& canActivate)>;
// Asked for the text to append while the user types at the end; `result` comes in empty.
using TlxCompleteEvent = std::function<void(QObject* sender, QString& result)>;

class TlxCustomEdit : public TlxSplitEnabled<QLineEdit> {
  Q_OBJECT
 public:
  explicit TlxCustomEdit(QWidget* parent = nullptr);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source) { Link_.SetSource(source); }
  const std::string& DBField() const { return Link_.Field(); }
  void SetDBField(std::string_view field) { Link_.SetField(field); }

  QWidget* NextControl() const { return NextControl_.data(); }
  void SetNextControl(QWidget* control) { NextControl_ = control; }
  QWidget* PrevControl() const { return PrevControl_.data(); }
  void SetPrevControl(QWidget* control) { PrevControl_ = control; }

  // The character shown in place of each character of the text, as for a password; the null
  // character shows the text itself.
  QChar PasswordChar() const { return PasswordChar_; }
  void SetPasswordChar(QChar value);

  TlxOnActivateControl OnActivateControl;
  TlxCompleteEvent OnComplete;

  // True only while the edit copies its value from or to the source.
  bool Syncing() const { return Link_.Syncing(); }

  // End of building the form: attaches to the source set before (registers once only).
  virtual void Loaded() { Link_.Attach(); }

 protected:
  // Reloads the field of the current record, or goes empty and disabled without one.
  virtual void LoadValue();

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void WriteBack();
  void MoveFocusTo(QWidget* target, Qt::FocusReason reason);
  void Complete();
  void UseStyle();

  TlxFieldLink Link_;
  QPointer<QWidget> NextControl_;
  QPointer<QWidget> PrevControl_;
  QChar PasswordChar_;
  // The style of an edit with a mask character, its own (EditStyle in lxEdit.cpp); other edits
  // share one.
  QPointer<QStyle> OwnStyle_;
};

// The record moves of Page Up and Page Down, shared by the edit and the memo: Ctrl goes to the
// first or last record.
bool TlxNavigationKey(QKeyEvent* event, TlxDBSource* source);
