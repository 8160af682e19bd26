/*
 * Makes a dark palette and sets it for the whole application together with the Fusion style. The
 * palette is filled group by group, so that disabled widgets can differ from active and inactive
 * ones.
 */
#include "DarkLook.h"

#include <QApplication>
#include <QStyleFactory>

QPalette DarkPalette() {
  const QColor window(0x35, 0x35, 0x35), field(0x25, 0x25, 0x25), text(0xEE, 0xEE, 0xEE), faded(0x8C, 0x8C, 0x8C);
  // The constructor derives a full set of colours from the window colour, so a role not set below
  // still has a fitting one.
  QPalette palette(window);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::Button, window);
    // A disabled field takes the window's colour and so no longer stands out as a place to type.
    palette.setColor(group, QPalette::Base, disabled ? window : field);
    palette.setColor(group, QPalette::AlternateBase, QColor(0x2E, 0x2E, 0x2E));
    palette.setColor(group, QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::PlaceholderText, faded);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(group, role, disabled ? faded : text);
    palette.setColor(group, QPalette::BrightText, Qt::white);
    palette.setColor(group, QPalette::Light, QColor(0x55, 0x55, 0x55));
    palette.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    palette.setColor(group, QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(group, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    // Selected text stays white on a blue deep enough to keep the contrast of body text.
    palette.setColor(group, QPalette::Highlight, disabled ? QColor(0x50, 0x50, 0x50) : QColor(0x1F, 0x5F, 0xA8));
    // Disabled selections use the same faded grey as other disabled text, on a grey highlight
    // instead of the blue.
    palette.setColor(group, QPalette::HighlightedText, disabled ? faded : QColor(Qt::white));
    palette.setColor(group, QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
    palette.setColor(group, QPalette::LinkVisited, QColor(0xC0, 0x9C, 0xFF));
  }
  return palette;
}

void UseDarkLook() {
  // The application takes ownership of the style. The palette follows it, so that the dark colours
  // and not the style's own are in force at the end.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(DarkPalette());
}
