#include "lxLstb97.h"

TlxListbox97::TlxListbox97(QWidget* parent) : TlxFlat97<TlxCustomListbox>(parent) {
  SetBorderStyle(lxbsWin97);
  // The colour rule gives every state of the palette one colour once it has applied. Applied from
  // the start, a list disabled only for lack of a record shows the window colour, not the
  // palette's own disabled colour.
  Priming_ = true;
  SyncFlatColor();
  Priming_ = false;
  SyncFlatColor();
}

void TlxListbox97::ApplyEnabled() {
  TlxCustomListbox::ApplyEnabled();
  // Either half may change while the form is disabled, when Qt reports no change.
  SyncFlatColor();
}
