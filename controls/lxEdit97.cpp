#include "lxEdit97.h"

TlxEdit97::TlxEdit97(QWidget* parent)
    : TlxFlat97<TlxCustomEdit>(parent), SavedHeight_(TlxCustomEdit::sizeHint().height()) {
  SetBorderStyle(lxbsWin97);
}

void TlxEdit97::SetBorderStyle(TlxBorderStyle97 value) {
  if (value == BorderStyle()) return;
  TlxFlat97<TlxCustomEdit>::SetBorderStyle(value);
  FitHeight(value == lxbsWin97 ? FlatEditHeight(font()) : SavedHeight_);
}

void TlxEdit97::Loaded() {
  TlxCustomEdit::Loaded();
  if (BorderStyle() == lxbsWin97) FitHeight(FlatEditHeight(font()));
}

QSize TlxEdit97::sizeHint() const {
  QSize size = TlxCustomEdit::sizeHint();
  if (BorderStyle() == lxbsWin97) size.setHeight(FlatEditHeight(font()));
  return size;
}

QSize TlxEdit97::minimumSizeHint() const {
  QSize size = TlxCustomEdit::minimumSizeHint();
  if (BorderStyle() == lxbsWin97) size.setHeight(FlatEditHeight(font()));
  return size;
}

void TlxEdit97::ApplyEnabled() {
  TlxCustomEdit::ApplyEnabled();
  // Either half of the enabled state may change while the form is disabled, when Qt reports none.
  SyncFlatColor();
}

void TlxEdit97::changeEvent(QEvent* event) {
  TlxFlat97<TlxCustomEdit>::changeEvent(event);
  if (event->type() == QEvent::FontChange && BorderStyle() == lxbsWin97) FitHeight(FlatEditHeight(font()));
}

// Layouts take the height from sizeHint(); an edit placed by hand gets it here.
void TlxEdit97::FitHeight(int height) {
  updateGeometry();
  resize(width(), height);
}

TlxEdit97* NewBoundEdit(QWidget* parent, const char* name, TlxDBSource& source, std::string_view field) {
  auto* edit = new TlxEdit97(parent);
  edit->setObjectName(QLatin1String(name));
  edit->SetDBField(field);
  edit->SetDBSource(&source);
  edit->Loaded();
  return edit;
}
