// The list box with the flat border, as the log page and the properties dialog's help list.
// Its colour follows the Enabled the form assigned, so a list disabled only for lack of a current
// record keeps the window colour.
#pragma once

#include "lxFlat.h"
#include "lxLstbox.h"

class TlxListbox97 : public TlxFlat97<TlxCustomListbox> {
  Q_OBJECT
 public:
  explicit TlxListbox97(QWidget* parent = nullptr);

 protected:
  bool FlatEnabled() const override { return !Priming_ && UserEnabled(); }
  void ApplyEnabled() override;

 private:
  bool Priming_ = false;
};
