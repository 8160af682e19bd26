#include "lxLsVw97.h"

TlxListView97::TlxListView97(QWidget* parent) : TlxFlat97<TlxCustomListView>(parent) {
  SetBorderStyle(lxbsWin97);
  SetFlatScrollBars(true);
  SetFlatHeader(true);
  // Disabled for lack of a current record the list keeps the window colour, which the style
  // would grey out; disabling it on purpose turns it to the button face as for every flat control.
  QPalette colours = palette();
  colours.setColor(QPalette::Disabled, QPalette::Base, FlatColor(this, true));
  setPalette(colours);
}

void TlxListView97::ApplyEnabled() {
  TlxCustomListView::ApplyEnabled();
  SyncFlatColor();
}
