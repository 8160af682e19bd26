// The flat look of the editing controls: a 3-pixel border that lies flat in the form's colour at
// rest and sinks by one pixel while the mouse is over the control or it has the focus, and a
// background that turns to the form's colour while the control is disabled.
//
// A control takes the look by deriving from TlxFlat97<its base class> (a QLineEdit or a QFrame
// such as a scroll area) and calling SetBorderStyle(lxbsWin97) in its constructor. A control whose
// published Enabled is not the widget's own enabled flag overrides FlatEnabled() and calls
// SyncFlatColor() whenever that value changes.
#pragma once

#include <cstdint>

#include <QColor>
#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>

class QFont;
class QFrame;
class QLineEdit;
class QWidget;

enum TlxBorderStyle97 : std::uint8_t {
  lxbsNone,    // no border
  lxbsSingle,  // the widget's own single border with its 3D look
  lxbsWin97,   // the flat border
};

inline constexpr int FlatBorderWidth = 3;

// The system colours as the control sees them: its parent's palette (the application's for a
// window), untouched by any colour the control was given itself.
QPalette SystemPalette(const QWidget* control);
// The colour rule: the window colour while enabled, the button face while disabled. The button
// face is the form's own background here, so a disabled control lies flat on its form.
QColor FlatColor(const QWidget* control, bool enabled);
// The character height of the font on the screen plus the flat border above and below.
int FlatEditHeight(const QFont& font);
// The ring of FlatBorderWidth pixels along the control's edge.
QRegion FlatBorderRegion(const QWidget* control);
// A one-pixel edge along the inside of `bounds`: the top and left lines in one colour, the bottom
// and right lines (with the corners they share with the others) in the other.
void DrawEdge(QPainter& painter, const QRect& bounds, const QColor& topLeft, const QColor& bottomRight);
// Paints the flat border of `window` within the painter's clip. From outside in: a sunken edge
// (focused or hot) or the button face, the button face, and always the window colour.
void PaintFlatBorder(QPainter& painter, const QWidget* window, bool focused, bool hot);

// The widget's own frame for a border style; lxbsWin97 leaves room for the flat border.
void SetFlatFrame(QLineEdit* edit, TlxBorderStyle97 style);
void SetFlatFrame(QFrame* frame, TlxBorderStyle97 style);

template <class Base>
class TlxFlat97 : public Base {
 public:
  using Base::Base;

  TlxBorderStyle97 BorderStyle() const { return BorderStyle_; }
  virtual void SetBorderStyle(TlxBorderStyle97 value);
  // The mouse is over the control.
  bool Hot() const { return Hot_; }

 protected:
  // The enabled state the colour rule follows: the widget's own flag, whatever its parents'.
  virtual bool FlatEnabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
  // Applies the colour rule when FlatEnabled() changed since it last did.
  void SyncFlatColor();

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SetHot(bool value);
  // Repaints the ring alone; the client area stays as it is.
  void UpdateBorder();
  void ApplyFlatColor(bool enabled);

  // The base class comes with its own 3D border.
  TlxBorderStyle97 BorderStyle_ = lxbsSingle;
  bool Hot_ = false;
  // The state the colour rule last applied, and the colour it gave; until it first applies, the
  // control keeps the palette it inherits, which is the window colour.
  bool ColorEnabled_ = true;
  QColor AppliedColor_;
  bool ApplyingColor_ = false;
};

template <class Base>
void TlxFlat97<Base>::SetBorderStyle(TlxBorderStyle97 value) {
  if (value == BorderStyle_) return;
  BorderStyle_ = value;
  SetFlatFrame(this, value);
  this->updateGeometry();
  this->update();
}

template <class Base>
void TlxFlat97<Base>::SyncFlatColor() {
  if (BorderStyle_ != lxbsWin97) return;
  const bool enabled = FlatEnabled();
  if (enabled != ColorEnabled_) ApplyFlatColor(enabled);
}

template <class Base>
void TlxFlat97<Base>::ApplyFlatColor(bool enabled) {
  const QColor color = FlatColor(this, enabled);
  QPalette palette = this->palette();
  // One colour for every state, so a control disabled only with its form keeps its own colour.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, color);
  ColorEnabled_ = enabled;
  AppliedColor_ = color;
  ApplyingColor_ = true;
  this->setPalette(palette);
  ApplyingColor_ = false;
}

template <class Base>
bool TlxFlat97<Base>::event(QEvent* event) {
  const bool handled = Base::event(event);
  // Painted over the widget's own painting, which leaves the ring to us.
  if (event->type() == QEvent::Paint && BorderStyle_ == lxbsWin97) {
    QPainter painter(this);
    PaintFlatBorder(painter, this, this->hasFocus(), Hot_);
  }
  return handled;
}

template <class Base>
void TlxFlat97<Base>::changeEvent(QEvent* event) {
  Base::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    SyncFlatColor();
  } else if (event->type() == QEvent::PaletteChange && !ApplyingColor_ && BorderStyle_ == lxbsWin97) {
    // The surroundings changed their colours (a dark palette, say): a colour the rule gave follows
    // them, one the form gave the control since then stays.
    if (AppliedColor_.isValid() && this->palette().color(QPalette::Base) == AppliedColor_ &&
        FlatColor(this, ColorEnabled_) != AppliedColor_)
      ApplyFlatColor(ColorEnabled_);
  }
}

template <class Base>
void TlxFlat97<Base>::UpdateBorder() {
  if (BorderStyle_ == lxbsWin97) this->update(FlatBorderRegion(this));
}

template <class Base>
void TlxFlat97<Base>::SetHot(bool value) {
  Hot_ = value;
  UpdateBorder();
}

template <class Base>
void TlxFlat97<Base>::enterEvent(QEnterEvent* event) {
  Base::enterEvent(event);
  SetHot(true);
}

template <class Base>
void TlxFlat97<Base>::leaveEvent(QEvent* event) {
  Base::leaveEvent(event);
  SetHot(false);
}

template <class Base>
void TlxFlat97<Base>::focusInEvent(QFocusEvent* event) {
  Base::focusInEvent(event);
  UpdateBorder();
}

template <class Base>
void TlxFlat97<Base>::focusOutEvent(QFocusEvent* event) {
  Base::focusOutEvent(event);
  UpdateBorder();
}
