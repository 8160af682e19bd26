/*
 * Gives the flat rich edit its lxbsWin97 border at construction.
 */
#include "lxRiEd97.h"

TlxRichEdit97::TlxRichEdit97(QWidget* parent) : TlxFlat97<TlxCustomRichEdit>(parent) { SetBorderStyle(lxbsWin97); }
