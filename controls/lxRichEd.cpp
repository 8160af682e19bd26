/*
 * A QTextEdit subclass whose constructor only passes the parent on.
 */
#include "lxRichEd.h"

TlxCustomRichEdit::TlxCustomRichEdit(QWidget* parent) : QTextEdit(parent) {}
