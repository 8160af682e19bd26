// The bound edit with the flat border, as every edit of the main window and the properties dialog.
// With the flat border its height follows its font: the text height plus the border above and
// below (19 pixels with the usual 8-point sans-serif font).
#pragma once

#include "lxEdit.h"
#include "lxFlat.h"

class TlxEdit97 : public TlxFlat97<TlxCustomEdit> {
  Q_OBJECT
 public:
  explicit TlxEdit97(QWidget* parent = nullptr);

  // The height the edit had with its own 3D border; it gets it back when it leaves the flat border.
  int SavedHeight() const { return SavedHeight_; }
  void SetBorderStyle(TlxBorderStyle97 value) override;
  void Loaded() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void ApplyEnabled() override;
  void changeEvent(QEvent* event) override;

 private:
  void FitHeight(int height);

  int SavedHeight_;
};

// A flat edit on `parent`, named for the form's lookups, that shows `field` of `source` at once.
TlxEdit97* NewBoundEdit(QWidget* parent, const char* name, TlxDBSource& source, std::string_view field);
