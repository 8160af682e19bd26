/*
 * Draws a push button and turns mouse, keyboard and window-level keys into one virtual Click,
 * which raises OnClick. Input handlers pass presses to Press_ and keep Hot_, then ask for a
 * repaint; paintEvent reads both to choose frame, offset and picture. Keys that the focused
 * control leaves over are caught by an event filter on the enclosing window, which has to be moved
 * whenever the button lands in another window. Pictures come from a separate list, which the
 * button refers to but does not own.
 */
#include "lxButton.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include "lxAccessible.h"
#include "lxFlat.h"

namespace {

// The character after the first "&" that does not stand for itself ("&&"), or none.
QChar Accelerator(const QString& caption) {
  // "A&&B&c" gives "c": the pair at 1 and 2 is skipped whole, so its second "&" is not taken for a
  // marker of "B". A lone "&" at the very end marks nothing, because the loop stops one character
  // short.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return caption[i + 1];
    ++i;
  }
  return {};
}

// The key that types the accelerator character, whatever its case.
int AcceleratorKey(QChar accelerator) { return accelerator.toUpper().unicode(); }

}  // namespace

TlxImageList::TlxImageList(QSize size, QObject* parent) : QObject(parent), Size_(size) {}

int TlxImageList::Add(const QIcon& picture) {
  Pictures_.append(picture);
  return Count() - 1;
}

// The range check lets callers pass -1 for no picture, or an index set while another list was in
// use.
void TlxImageList::Draw(QPainter& painter, QPoint topLeft, int index, QIcon::Mode mode) const {
  if (index < 0 || index >= Count()) return;
  Pictures_[index].paint(&painter, QRect(topLeft, Size_), Qt::AlignCenter, mode);
}

TlxCustomButton::TlxCustomButton(QWidget* parent) : QWidget(parent) {
  InstallAccessibleControls();
  // In a constructor the virtual call reaches this class's own 75 by 25, not a subclass's size.
  resize(sizeHint());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  // Hot follows every move over the button, not only its enter and leave.
  setMouseTracking(true);
  // Holds because paintEvent fills the whole rectangle first; SetTransparent withdraws it when
  // that fill is left out.
  setAttribute(Qt::WA_OpaquePaintEvent);
  WatchWindow();
}

void TlxCustomButton::SetCaption(const QString& caption) {
  if (caption == Caption_) return;
  Caption_ = caption;
  // The old shortcut must go before its id is overwritten, or the former Alt key would go on
  // clicking. An id of 0 means that none is held.
  if (AcceleratorShortcut_) releaseShortcut(AcceleratorShortcut_);
  const QChar accelerator = Accelerator(caption);
  AcceleratorShortcut_ =
      accelerator.isNull() ? 0 : grabShortcut(QKeySequence(int(Qt::ALT) | AcceleratorKey(accelerator)));
  update();
}

void TlxCustomButton::SetStyle(TlxButtonStyle value) {
  if (value == Style_) return;
  Style_ = value;
  if (value != bsSBFlat) SetTransparent(false);
  update();
}

void TlxCustomButton::SetLayout(TlxButtonLayout value) {
  if (value == Layout_) return;
  Layout_ = value;
  update();
}

void TlxCustomButton::SetImages(TlxImageList* images) {
  if (images == Images_) return;
  // Indexes already set are not clamped to the new list; Draw skips those beyond its end.
  Images_ = images;
  update();
}

// With 3 pictures 7 becomes 2, and with an empty list 0 becomes -1, no picture. Without a list the
// value stays as given, so an index may be set before the images.
int TlxCustomButton::ClampedIndex(int value) const {
  return Images_ && value >= Images_->Count() ? Images_->Count() - 1 : value;
}

void TlxCustomButton::SetImageIndex(int value) {
  if (value < -1) return;
  value = ClampedIndex(value);
  if (value == ImageIndex_) return;
  // Compared before ImageIndex_ changes, while the old value is still there. From -1 and -1,
  // setting 2 makes both 2; if the pressed picture was 3, it stays 3.
  if (ImageIndexDown_ == ImageIndex_) ImageIndexDown_ = value;
  ImageIndex_ = value;
  update();
}

void TlxCustomButton::SetImageIndexDown(int value) {
  if (value < -1) return;
  value = ClampedIndex(value);
  if (value == ImageIndexDown_) return;
  ImageIndexDown_ = value;
  update();
}

void TlxCustomButton::SetFocusRect(bool value) {
  if (value == FocusRect_) return;
  FocusRect_ = value;
  update();
}

void TlxCustomButton::SetTransparent(bool value) {
  // SetStyle relies on this too: it stores the new style before it clears the flag, so the two
  // never disagree.
  value = value && Style_ == bsSBFlat;
  if (value == Transparent_) return;
  Transparent_ = value;
  // Qt paints the parent beneath a button that does not promise to cover all of itself.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

void TlxCustomButton::SetDefault(bool value) {
  if (value == Default_) return;
  Default_ = value;
  if (value) Cancel_ = false;
  update();
}

void TlxCustomButton::SetCancel(bool value) {
  if (value == Cancel_) return;
  Cancel_ = value;
  if (value) Default_ = false;
  update();
}

void TlxCustomButton::SetAutoSize(bool value) {
  if (value) update();
}

void TlxCustomButton::Click() {
  update();
  if (OnClick) OnClick(this);
}

// Runs at construction, on each show and on a change of parent; the comparison makes repeated
// calls harmless. A button that is itself the window has nothing to watch. WatchedWindow_ turns
// null when the window is destroyed, so no filter is removed from a dead object.
void TlxCustomButton::WatchWindow() {
  QWidget* const shown = window() == this ? nullptr : window();
  if (shown == WatchedWindow_) return;
  if (WatchedWindow_) WatchedWindow_->removeEventFilter(this);
  WatchedWindow_ = shown;
  if (shown) shown->installEventFilter(this);
}

// Ctrl and Meta are refused so that Ctrl+S does not click "&Save"; Shift and Alt pass. Each button
// in the window has its own filter, and the first to return true keeps the key from the others; Qt
// asks the one installed last first.
bool TlxCustomButton::TakeWindowKey(const QKeyEvent& key) {
  if (!isEnabled() || !isVisible() || (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  const QChar accelerator = Accelerator(Caption_);
  const bool taken = (!accelerator.isNull() && key.key() == AcceleratorKey(accelerator)) ||
                     (Default_ && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) ||
                     (Cancel_ && key.key() == Qt::Key_Escape);
  if (taken) Click();
  return taken;
}

bool TlxCustomButton::eventFilter(QObject* watched, QEvent* event) {
  // A key press reaches the window only when every control from the focused one up left it.
  if (watched == WatchedWindow_ && event->type() == QEvent::KeyPress &&
      TakeWindowKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TlxCustomButton::event(QEvent* event) {
  switch (event->type()) {
    // Sent for the Alt key grabbed in SetCaption. Only one shortcut is held at a time, so its id
    // is not compared.
    case QEvent::Shortcut:
      if (isEnabled()) Click();
      return true;
    case QEvent::Show:
    case QEvent::ParentChange:
      // Show is needed besides ParentChange, since the button gets no ParentChange when one of its
      // ancestors moves to another window.
      WatchWindow();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// bsSBFlat is never framed here; paintEvent gives it a thin edge instead.
bool TlxCustomButton::Framed(bool focused) const {
  return Style_ == bsNormal || (Style_ == bsFlat && (Hot_ || focused)) || (Style_ == bsFlat2 && Hot_);
}

void TlxCustomButton::DrawCaption(QPainter& painter, const QRect& bounds) const {
  constexpr int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
  const QPalette& colors = palette();
  // Both branches ask for ButtonText, yet a disabled widget's palette answers with its disabled
  // colours, which gives the gray.
  if (isEnabled()) {
    painter.setPen(colors.color(QPalette::ButtonText));
    painter.drawText(bounds, flags, Caption_);
    return;
  }
  // Engraved: the gray text over its highlight one pixel down and to the right.
  painter.setPen(colors.color(QPalette::Light));
  painter.drawText(bounds.translated(1, 1), flags, Caption_);
  painter.setPen(colors.color(QPalette::ButtonText));
  painter.drawText(bounds, flags, Caption_);
}

void TlxCustomButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  const QPalette& colors = palette();
  const bool focused = hasFocus();
  const bool pressed = Press_.Pressed();
  const QRect client = rect();
  QRect bounds = client;
  // The button's face is its form's own background, so that a flat button at rest lies flat on it.
  if (!Transparent_) painter.fillRect(bounds, colors.brush(QPalette::Window));

  if (Framed(focused)) {
    if (focused) {
      qDrawPlainRect(&painter, bounds, colors.color(QPalette::WindowText));
      bounds.adjust(1, 1, -1, -1);
    }
    if (pressed) {
      qDrawPlainRect(&painter, bounds, colors.color(QPalette::Dark));
      bounds.adjust(1, 1, -1, -1);
    } else {
      qDrawWinButton(&painter, bounds, colors, false, nullptr);
      bounds.adjust(2, 2, -2, -2);
    }
    // The frame took 3 pixels a side when raised and 2 when pressed; a focused button goes back to
    // 1 for both, so its content area does not depend on the press.
    if (focused) bounds = client.adjusted(1, 1, -1, -1);
  }
  if (Style_ == bsSBFlat && (Hot_ || focused)) {
    if (pressed)
      DrawEdge(painter, bounds, colors.color(QPalette::Shadow), colors.color(QPalette::Midlight));
    else
      DrawEdge(painter, bounds, colors.color(QPalette::Light), colors.color(QPalette::Dark));
  }
  // Comes after the frame is drawn, so only the content moves with the press.
  if (pressed) bounds.translate(1, 1);

  // The picture at rest decides the layout even while pressed, so a pressed index of -1 leaves a
  // gap and the caption keeps its place.
  if (!Images_ || ImageIndex_ == -1) {
    DrawCaption(painter, bounds);
  } else {
    const int imageWidth = Images_->Width();
    const int captionWidth = painter.fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, Caption_).width();
    // Example: width 75, picture 16, caption 30, picture on the left. The picture starts at (75 -
    // 16 - 30) / 2 = 14 and ends before 30. Cutting 16 + 6 = 22 from one side moves the caption's
    // centre by 11, so it starts at 33, 3 pixels on. Change the 6 and the gap changes by half as
    // much.
    QRect captionBounds = bounds;
    if (Layout_ == blGlyphLeft)
      captionBounds.setLeft(bounds.left() + imageWidth + 6);
    else
      captionBounds.setRight(bounds.right() - imageWidth - 6);
    DrawCaption(painter, captionBounds);
    // Picture and caption stand centred together, 3 pixels apart.
    QPoint picture(
        Layout_ == blGlyphLeft ? (width() - imageWidth - captionWidth) / 2 : (width() - imageWidth + captionWidth) / 2,
        (height() - Images_->Height()) / 2);
    // The position comes from the widget's size, not from bounds, so it needs its own shift.
    if (pressed) picture += QPoint(1, 1);
    Images_->Draw(painter, picture, pressed ? ImageIndexDown_ : ImageIndex_,
                  isEnabled() ? QIcon::Normal : QIcon::Selected);
  }

  if (focused && FocusRect_) {
    // A focused raised frame covers 1 + 2 = 3 pixels, so 4 leaves one free; the one-pixel edge of
    // bsSBFlat needs only 2.
    const int inset = Style_ == bsSBFlat ? 2 : 4;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = client.adjusted(inset, inset, -inset, -inset);
    if (pressed && Style_ != bsSBFlat) option.rect.translate(1, 1);
    option.backgroundColor = colors.color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void TlxCustomButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  Hot_ = true;
  // bsNormal looks the same hot or not, so it is spared the repaint.
  if (Style_ != bsNormal) update();
}

void TlxCustomButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  Hot_ = false;
  if (Style_ != bsNormal) update();
}

void TlxCustomButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TlxCustomButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Press_.LoseFocus();
  update();
}

void TlxCustomButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (Press_.PressSpace()) update();
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Accepting keeps the key from climbing to the window, where a Default button would click as
      // well.
      event->accept();
      Click();
      return;
    default:
      // The base class ignores the key, so it climbs to the window, where the buttons' filters
      // look for their accelerators.
      QWidget::keyPressEvent(event);
  }
}

void TlxCustomButton::keyReleaseEvent(QKeyEvent* event) {
  // Qt repeats a held key as press and release pairs; only the real release clicks.
  if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  event->accept();
  // Without a press of space that still counts, the release clicks nothing.
  if (!Press_.ReleaseSpace()) return;
  update();
  Click();
}

void TlxCustomButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  Press_.PressMouse();
  update();
}

void TlxCustomButton::mouseMoveEvent(QMouseEvent* event) {
  if (!Hot_) {
    Hot_ = true;
    update();
  }
  // While a button is held Qt also sends moves from outside the widget, hence the test against the
  // rectangle.
  if (Press_.MoveMouse(rect().contains(event->position().toPoint()))) update();
}

void TlxCustomButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
  // the position is tested again here.
  const bool click = Press_.ReleaseMouse(rect().contains(event->position().toPoint()));
  update();
  // Last, since the click may close the window that holds the button.
  if (click) Click();
}
