// An item changed both by the user and on the server since Connect: both versions side by side,
// and the choice of the one that is kept, of both in the one item, or to cancel the post.
#pragma once

#include <QDialog>

#include "PublishWindow.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class ConflictDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConflictDialog(const ConflictVersions& versions, QWidget* parent = nullptr);
  // Shows the dialog; Cancel when it was closed without a choice.
  ConflictChoice Ask();

  QPushButton* KeepMineButton() const { return KeepMine_; }
  QPushButton* KeepTheirsButton() const { return KeepTheirs_; }
  QPushButton* KeepBothButton() const { return KeepBoth_; }
  QPushButton* CancelButton() const { return Cancel_; }
  QPlainTextEdit* MineText() const { return Mine_; }
  QPlainTextEdit* TheirsText() const { return Theirs_; }

 private:
  QLabel* Intro(const ConflictVersions& versions);
  QGridLayout* Sides(const ConflictVersions& versions);
  QHBoxLayout* Buttons(const ConflictVersions& versions);

  QPushButton* KeepMine_;
  QPushButton* KeepTheirs_;
  QPushButton* KeepBoth_;
  QPushButton* Cancel_;
  QPlainTextEdit* Mine_;
  QPlainTextEdit* Theirs_;
  ConflictChoice Choice_ = ConflictChoice::Cancel;
};
