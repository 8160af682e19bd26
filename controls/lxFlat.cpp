/*
 * Colours, sizes and painting for the flat border, shared by the controls that take the look.
 * SetFlatFrame reserves a ring of FlatBorderWidth pixels inside the widget and PaintFlatBorder
 * later fills it, so the two must agree on its width. Colours come from the parent's palette
 * through SystemPalette, and nothing is kept between calls.
 */
#include "lxFlat.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QWidget>

QPalette SystemPalette(const QWidget* control) {
  // Reading the parent keeps a Base colour already applied to the control from feeding back into
  // the rule that computes it.
  const QWidget* parent = control->parentWidget();
  return parent ? parent->palette() : QApplication::palette(control);
}

QColor FlatColor(const QWidget* control, bool enabled) {
  return SystemPalette(control).color(QPalette::Active, enabled ? QPalette::Base : QPalette::Window);
}

int FlatEditHeight(const QFont& font) { return QFontMetrics(font).height() + 2 * FlatBorderWidth; }

QRegion FlatBorderRegion(const QWidget* control) {
  const QRect bounds = control->rect();
  const int inset = FlatBorderWidth;
  // A control at most 6 pixels wide or high has no inside left, so all of it counts as border.
  return QRegion(bounds) - QRegion(bounds.adjusted(inset, inset, -inset, -inset));
}

void DrawEdge(QPainter& painter, const QRect& bounds, const QColor& topLeft, const QColor& bottomRight) {
  if (bounds.isEmpty()) return;
  painter.fillRect(bounds.left(), bounds.top(), bounds.width() - 1, 1, topLeft);
  painter.fillRect(bounds.left(), bounds.top(), 1, bounds.height() - 1, topLeft);
  painter.fillRect(bounds.right(), bounds.top(), 1, bounds.height(), bottomRight);
  painter.fillRect(bounds.left(), bounds.bottom(), bounds.width(), 1, bottomRight);
}

void PaintFlatBorder(QPainter& painter, const QWidget* window, bool focused, bool hot) {
  const QPalette system = SystemPalette(window);
  const auto color = [&system](QPalette::ColorRole role) { return system.color(QPalette::Active, role); };
  const QColor face = color(QPalette::Window);
  QRect ring = window->rect();
  if (focused || hot)
    DrawEdge(painter, ring, color(QPalette::Dark), color(QPalette::Light));
  else
    DrawEdge(painter, ring, face, face);
  // Three one-pixel rings fill FlatBorderWidth; a larger constant needs another ring here, or the
  // extra pixels stay unpainted.
  ring.adjust(1, 1, -1, -1);
  DrawEdge(painter, ring, face, face);
  ring.adjust(1, 1, -1, -1);
  DrawEdge(painter, ring, color(QPalette::Base), color(QPalette::Base));
}

void SetFlatFrame(QLineEdit* edit, TlxBorderStyle97 style) {
  edit->setFrame(style == lxbsSingle);
  // Leaving the flat style must clear the margins, or the text would stay inset by 3 pixels.
  const int margin = style == lxbsWin97 ? FlatBorderWidth : 0;
  edit->setTextMargins(margin, margin, margin, margin);
}

void SetFlatFrame(QFrame* frame, TlxBorderStyle97 style) {
  switch (style) {
    case lxbsNone:
      frame->setFrameStyle(QFrame::NoFrame);
      break;
    case lxbsSingle:
      frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      frame->setLineWidth(1);
      break;
    case lxbsWin97:
      // A plain frame as wide as the flat border keeps the scroll bars and the text inside it.
      frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      frame->setLineWidth(FlatBorderWidth);
      break;
  }
}
