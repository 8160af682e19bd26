#include "lxEdit.h"

#include <limits>

#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>

#include "lxDBSour.h"
#include "lxSelection.h"

namespace {

// The target's own Visible and Enabled; its parents are not consulted. A child never hidden
// counts as visible, since it shows with its parent.
bool TargetAccepts(const QWidget* target) {
  const bool hidden = target->isWindow() ? !target->isVisible()
                                         : target->testAttribute(Qt::WA_WState_Hidden) &&
                                               target->testAttribute(Qt::WA_WState_ExplicitShowHide);
  return !hidden && !target->testAttribute(Qt::WA_ForceDisabled);
}

// The edit's own style over the application's. Qt's line edit shows a steady caret beside selected
// text whether or not it has the focus, and a load selects the text of an edit that may not have
// it: the caret beside a selection is for the focused edit alone. Qt also takes the mask
// character from the style, so an edit with its own character gets a style that answers with it.
class EditStyle : public QProxyStyle {
 public:
  explicit EditStyle(QChar mask) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), Mask_(mask) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_BlinkCursorWhenTextSelected && widget && !widget->hasFocus()) return 0;
    if (hint == SH_LineEdit_PasswordCharacter && !Mask_.isNull()) return Mask_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  QChar Mask_;
};

// Edits without a mask character share one style, owned by the application: a style of each
// edit's own would polish and cache every edit's look anew.
QStyle* SharedEditStyle() {
  static QPointer<EditStyle> shared;
  if (!shared) {
    shared = new EditStyle(QChar());
    shared->setParent(QCoreApplication::instance());
  }
  return shared;
}

}  // namespace

bool TlxNavigationKey(QKeyEvent* event, TlxDBSource* source) {
  const int key = event->key();
  if (key != Qt::Key_PageUp && key != Qt::Key_PageDown) return false;
  if (source) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_PageUp)
      ctrl ? source->First() : source->Prior();
    else
      ctrl ? source->Last() : source->Next();
  }
  event->accept();
  return true;
}

TlxCustomEdit::TlxCustomEdit(QWidget* parent)
    : TlxSplitEnabled(parent),
      Link_(
          *this, [this] { LoadValue(); }, [this] { SetRecordEnabled(true); }) {
  // A record value may be longer than Qt's default limit; the edit must show it whole.
  setMaxLength(std::numeric_limits<int>::max());
  // Connected first, so the record holds the new text before any form's handler runs.
  connect(this, &QLineEdit::textChanged, this, &TlxCustomEdit::WriteBack);
  TlxPaintSelection(*this, false);
  UseStyle();
}

void TlxCustomEdit::focusInEvent(QFocusEvent* event) {
  TlxPaintSelection(*this, true);
  QLineEdit::focusInEvent(event);
}

void TlxCustomEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  TlxPaintSelection(*this, false);
}

void TlxCustomEdit::SetPasswordChar(QChar value) {
  if (value == PasswordChar_) return;
  PasswordChar_ = value;
  UseStyle();
  setEchoMode(value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

// A new style makes Qt ask it again for the mask character.
void TlxCustomEdit::UseStyle() {
  QStyle* const replaced = OwnStyle_;
  if (PasswordChar_.isNull()) {
    OwnStyle_ = nullptr;
    setStyle(SharedEditStyle());
  } else {
    OwnStyle_ = new EditStyle(PasswordChar_);
    OwnStyle_->setParent(this);
    setStyle(OwnStyle_);
  }
  delete replaced;
}

void TlxCustomEdit::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      SetRecordEnabled(false);
      setText(QString());
      setModified(false);
      return;
    }
    SetRecordEnabled(true);
    const QString value = source.GetText(Link_.Field());
    // An equal text stays untouched, so refreshes for other fields keep the caret and selection.
    if (value != text()) {
      setText(value);
      selectAll();
      setModified(false);
    }
  });
}

void TlxCustomEdit::WriteBack() {
  Link_.Write([this](TlxDBSource& source) {
    const QString current = text();
    if (isModified() || source.GetText(Link_.Field()) != current) source.SetText(Link_.Field(), current);
    setModified(false);
  });
}

bool TlxCustomEdit::event(QEvent* event) { return Link_.Refresh(event) || QLineEdit::event(event); }

void TlxCustomEdit::MoveFocusTo(QWidget* target, Qt::FocusReason reason) {
  if (!target || !TargetAccepts(target)) return;
  bool canActivate = true;
  if (OnActivateControl) OnActivateControl(this, target, canActivate);
  if (canActivate) target->setFocus(reason);
}

void TlxCustomEdit::keyPressEvent(QKeyEvent* event) {
  if (TlxNavigationKey(event, DBSource())) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      event->accept();
      MoveFocusTo(NextControl_, Qt::TabFocusReason);
      return;
    case Qt::Key_Up:
      event->accept();
      MoveFocusTo(PrevControl_, Qt::BacktabFocusReason);
      return;
    default:
      break;
  }
  const QString typed = event->text();
  // A carriage return typed any other way (Ctrl+M) is dropped as well.
  if (typed == QLatin1String("\r")) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  // Delete and Backspace carry control characters and complete nothing.
  if (!typed.isEmpty() && typed.front() >= QChar(32) && typed.front() != QChar(127)) Complete();
}

void TlxCustomEdit::Complete() {
  if (!OnComplete || hasSelectedText() || cursorPosition() != text().size()) return;
  QString result;
  OnComplete(this, result);
  if (result.isEmpty()) return;
  const int start = static_cast<int>(text().size());
  setText(text() + result);
  setSelection(start, static_cast<int>(result.size()));
}
