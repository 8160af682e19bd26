#include "lxRadChk.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "lxAccessible.h"
#include "lxEdit.h"

TlxCustomRadioCheck::TlxCustomRadioCheck(QWidget* parent)
    : QWidget(parent),
      Link_(
          *this, [this] { LoadValue(); }, [this] { setEnabled(true); }) {
  InstallAccessibleControls();
  resize(100, 15);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TlxCustomRadioCheck::SetAlignment(TlxAlignment value) {
  if (value == Alignment_) return;
  Alignment_ = value;
  update();
}

void TlxCustomRadioCheck::SetAutoSize(bool value) {
  if (value == AutoSize_) return;
  AutoSize_ = value;
  const QSizePolicy::Policy policy = value ? QSizePolicy::Fixed : QSizePolicy::Preferred;
  setSizePolicy(policy, policy);
  FitToCaption();
  update();
}

// Only the index and the look change here. Source, field and check state are not carried over to
// the new group, so set the index before the source and field if the group is to share them.
void TlxCustomRadioCheck::SetGroupIndex(std::int32_t value) {
  if (value == GroupIndex_) return;
  GroupIndex_ = value;
  update();
}

void TlxCustomRadioCheck::SetCaption(const QString& caption) {
  if (caption == Caption_) return;
  Caption_ = caption;
  FitToCaption();
  update();
}

void TlxCustomRadioCheck::SetChecked(bool value) {
  if (value == Checked_) return;
  Checked_ = value;
  update();
  // A group member reports only becoming checked; a check box reports every change.
  if (GroupIndex_ > 0 && !value) return;
  // The others are cleared first, so a handler sees one checked member. Their SetChecked(false)
  // returns above without reporting or going round the group again. LoadValue() comes through here
  // too, so showing a record can also call OnClick.
  if (GroupIndex_ > 0) UncheckGroup();
  if (OnClick) OnClick(this);
}

// Index 0 counts as an index like the others here: check boxes under one parent are siblings,
// though Group() leaves them out. Without a parent the result is empty.
std::vector<TlxCustomRadioCheck*> TlxCustomRadioCheck::Siblings() const {
  std::vector<TlxCustomRadioCheck*> siblings;
  if (!parentWidget()) return siblings;
  for (auto* control : parentWidget()->findChildren<TlxCustomRadioCheck*>(Qt::FindDirectChildrenOnly))
    if (control != this && control->GroupIndex_ == GroupIndex_) siblings.push_back(control);
  return siblings;
}

std::vector<TlxCustomRadioCheck*> TlxCustomRadioCheck::Group() const {
  return GroupIndex_ > 0 ? Siblings() : std::vector<TlxCustomRadioCheck*>{};
}

void TlxCustomRadioCheck::UncheckGroup() {
  for (auto* member : Group()) member->SetChecked(false);
}

void TlxCustomRadioCheck::SetDBSource(TlxDBSource* source) {
  if (!Link_.SetSource(source)) return;
  // Each member passes the source on in turn; the recursion ends at members whose link returns
  // false from SetSource.
  for (auto* member : Group()) member->SetDBSource(source);
}

void TlxCustomRadioCheck::SetDBField(std::string_view field) {
  if (!Link_.SetField(field)) return;
  for (auto* member : Group()) member->SetDBField(field);
}

// An empty value is refused because an empty field stands for "not checked". A value another
// member holds is refused too, as one field text would then check both.
void TlxCustomRadioCheck::SetDBValue(const QString& value) {
  if (value == DBValue_ || value.isEmpty()) return;
  for (const auto* member : Group())
    if (member->DBValue_ == value) return;
  DBValue_ = value;
  LoadValue();
}

// Setting true clears the sibling that was the default, so at most one stays. Setting false
// changes no sibling: those it reaches are false already and return at once.
void TlxCustomRadioCheck::SetDBDefault(bool value) {
  if (value == DBDefault_) return;
  for (auto* other : Siblings())
    if (other->DBDefault_ == value) other->SetDBDefault(false);
  DBDefault_ = value;
}

void TlxCustomRadioCheck::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      setEnabled(false);
      SetChecked(false);
      return;
    }
    setEnabled(true);
    const QString value = source.GetText(Link_.Field());
    // With DBValue_ "Y", a field holding "Y" checks the control; "N" or an empty field unchecks
    // it, and the field's text stays as it is.
    SetChecked(value == DBValue_);
    // The group's default member stands in for an empty field and writes its value there.
    if (DBDefault_ && value.isEmpty() && GroupIndex_ > 0) {
      SetChecked(true);
      source.SetText(Link_.Field(), DBValue_);
    }
  });
}

// Checked_ is set directly, because SetChecked() would call OnClick a second time and before the
// value is written. A read-only control keeps its state and writes nothing, but still calls
// OnClick.
void TlxCustomRadioCheck::Click() {
  if (!ReadOnly_) {
    if (GroupIndex_ != 0) {
      Checked_ = true;
      UncheckGroup();
    } else {
      Checked_ = !Checked_;
    }
  }
  update();
  Changed();
  if (OnClick) OnClick(this);
}

void TlxCustomRadioCheck::Changed() {
  Link_.Write([this](TlxDBSource& source) {
    // A radio button is always checked after a click.
    if (!ReadOnly_) source.SetText(Link_.Field(), GroupIndex_ != 0 || Checked_ ? DBValue_ : QString());
  });
}

// The link sees each event first; one it reports as handled does not reach QWidget.
bool TlxCustomRadioCheck::event(QEvent* event) { return Link_.Refresh(event) || QWidget::event(event); }

void TlxCustomRadioCheck::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitToCaption();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) update();
}

QSize TlxCustomRadioCheck::sizeHint() const {
  if (!AutoSize_) return QSize(100, 15);
  // QFontInfo gives a point size even for a font set in pixels, where QFont itself returns -1. A 9
  // point font makes the height 17 and the width the caption's plus 21.
  QFontInfo info(font());
  const int height = qRound(info.pointSizeF()) + 8;
  return QSize(QFontMetrics(font()).horizontalAdvance(Caption_) + height + 4, height);
}

void TlxCustomRadioCheck::FitToCaption() {
  if (!AutoSize_) return;
  updateGeometry();
  resize(sizeHint());
}

void TlxCustomRadioCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  const bool pressed = Press_.Pressed();

  QStyleOptionButton box;
  box.initFrom(this);
  box.state &= ~QStyle::State_HasFocus;
  box.state |= Checked_ ? QStyle::State_On : QStyle::State_Off;
  if (pressed && !ReadOnly_) box.state |= QStyle::State_Sunken;
  const bool boxLeft = Alignment_ == taRightJustify;
  // The style's image fills the rectangle it is given, so it gets its own size, centred in the
  // box's cell, and is never cut at the edge.
  const QRect cell = boxLeft ? QRect(-1, 2, h, h - 3) : QRect(w - h + 2, 2, h - 1, h - 3);
  const bool checkBox = GroupIndex_ == 0;
  const int side = std::min(
      {style()->pixelMetric(checkBox ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, &box, this),
       cell.height(), w});
  box.rect = QRect(0, 0, side, side);
  box.rect.moveCenter(cell.center());
  box.rect.moveLeft(std::clamp(box.rect.left(), 0, std::max(0, w - side)));
  style()->drawPrimitive(checkBox ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &box, &painter,
                         this);

  const QFontMetrics metrics(font());
  const int x = boxLeft ? h - 1 + 3 : 1;
  const int baseline = (h - metrics.height()) / 2 + metrics.ascent();
  if (isEnabled()) {
    painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
  } else {
    // Engraved: a light copy one pixel down and right under the grey caption.
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawText(x + 1, baseline + 1, Caption_);
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  }
  painter.drawText(x, baseline, Caption_);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect();
    if (boxLeft)
      focus.rect.setLeft(h + 1);
    else
      focus.rect.setRight(w - h - 2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void TlxCustomRadioCheck::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

// A space released after the focus went elsewhere clicks nothing.
void TlxCustomRadioCheck::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Press_.LoseFocus();
  update();
}

void TlxCustomRadioCheck::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // A held space repeats its press; only the first one changes the look and repaints.
    if (Press_.PressSpace()) update();
    event->accept();
    return;
  }
  if (DBSource() && TlxNavigationKey(event, DBSource())) return;
  QWidget::keyPressEvent(event);
}

void TlxCustomRadioCheck::keyReleaseEvent(QKeyEvent* event) {
  // Qt repeats the release with a held key; only the real release clicks.
  if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  event->accept();
  // False when the focus was lost while the space was down, so no click follows.
  if (Press_.ReleaseSpace()) Click();
}

void TlxCustomRadioCheck::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  Press_.PressMouse();
  update();
}

// Each press of a double click counts as a click of its own.
void TlxCustomRadioCheck::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TlxCustomRadioCheck::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // Tracked while the button is held: leaving the control lifts the pressed look and coming back
  // restores it.
  if (Press_.MoveMouse(rect().contains(event->position().toPoint()))) update();
}

void TlxCustomRadioCheck::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Whether the pointer is inside comes from the last press or move, read before ReleaseMouse()
  // resets it. The press is over before Click() runs, so an OnClick handler finds the control no
  // longer held.
  const bool click = Press_.ReleaseMouse(Press_.MouseInside());
  update();
  if (click) Click();
}
