// Text controls keep their selection without the focus but paint it only while they have it, as
// desktop edits do, so a form full of freshly loaded controls does not show every text highlighted.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QWidget>

inline void TlxPaintSelection(QWidget& control, bool shown) {
  const QPalette system = QApplication::palette(&control);
  QPalette colours = control.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setBrush(group, QPalette::Highlight, shown ? system.brush(group, QPalette::Highlight) : QBrush(Qt::transparent));
    colours.setBrush(group, QPalette::HighlightedText,
                     system.brush(group, shown ? QPalette::HighlightedText : QPalette::Text));
  }
  control.setPalette(colours);
}
