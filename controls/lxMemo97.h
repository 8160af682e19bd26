// The bound memo with the flat border, as the news editor shows an item's text.
#pragma once

#include "lxFlat.h"
#include "lxMemo.h"

class TlxMemo97 : public TlxFlat97<TlxCustomMemo> {
  Q_OBJECT
 public:
  explicit TlxMemo97(QWidget* parent = nullptr);

 protected:
  // The binding switches Enabled as records come and go, also while the form itself is disabled
  // and Qt reports no change; the colour follows it here.
  void LoadValue() override;
};
