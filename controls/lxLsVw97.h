// The bound list view with the flat border, flat header and flat scroll bars, as the links page
// lists its pages.
#pragma once

#include "lxFlat.h"
#include "lxListVw.h"

class TlxListView97 : public TlxFlat97<TlxCustomListView> {
  Q_OBJECT
 public:
  explicit TlxListView97(QWidget* parent = nullptr);

 protected:
  // The colour follows the Enabled the form assigned, so a list disabled only for lack of a
  // current record keeps the window colour.
  bool FlatEnabled() const override { return UserEnabled(); }
  void ApplyEnabled() override;
};
