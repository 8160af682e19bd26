// The rich edit with the flat border, as the what's-new window shows its history text.
#pragma once

#include "lxFlat.h"
#include "lxRichEd.h"

class TlxRichEdit97 : public TlxFlat97<TlxCustomRichEdit> {
  Q_OBJECT
 public:
  explicit TlxRichEdit97(QWidget* parent = nullptr);
};
