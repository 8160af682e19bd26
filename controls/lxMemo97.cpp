/*
 * Applies the flat border and brings its colour up to date after each load.
 */
#include "lxMemo97.h"

TlxMemo97::TlxMemo97(QWidget* parent) : TlxFlat97<TlxCustomMemo>(parent) { SetBorderStyle(lxbsWin97); }

void TlxMemo97::LoadValue() {
  TlxCustomMemo::LoadValue();
  SyncFlatColor();
}
