// Text controls keep their selection without the focus but paint it only while they have it, as
// desktop edits do, so a form full of freshly loaded controls does not show every text highlighted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

inline void TlxPaintSelection(QWidget& control, bool shown);

// The selection colours are taken from the application's palette when they are set: when the
// palette changes (a dark one, say), they are set again, or a hidden selection would keep the old
// text colour and paint the text black on a dark field.
class TlxSelectionColours : public QObject {
 public:
  static constexpr const char* Name = "lxSelectionColours";

  explicit TlxSelectionColours(QWidget& control) : QObject(&control) {
    setObjectName(QLatin1String(Name));
    control.installEventFilter(this);
  }
  bool Shown = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange && watched == parent())
      TlxPaintSelection(static_cast<QWidget&>(*watched), Shown);
    return false;
  }
};

inline void TlxPaintSelection(QWidget& control, bool shown) {
  auto* follower = static_cast<TlxSelectionColours*>(
      control.findChild<QObject*>(QLatin1String(TlxSelectionColours::Name), Qt::FindDirectChildrenOnly));
  if (!follower) follower = new TlxSelectionColours(control);
  follower->Shown = shown;
  const QPalette system = QApplication::palette(&control);
  QPalette colours = control.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setBrush(group, QPalette::Highlight,
                     shown ? system.brush(group, QPalette::Highlight) : QBrush(Qt::transparent));
    colours.setBrush(group, QPalette::HighlightedText,
                     system.brush(group, shown ? QPalette::HighlightedText : QPalette::Text));
  }
  // Setting the same colours again would only report another change of the palette.
  if (colours == control.palette() && colours.resolveMask() == control.palette().resolveMask()) return;
  control.setPalette(colours);
}
