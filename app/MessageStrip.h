// How the last command ended, in full: a strip above the status bar whose sentence wraps over as
// many lines as it needs, beside an icon for a failure, a cancel or a success, and a close button
// that the keyboard reaches too. It stays until the next command, or until the user closes it.
#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

class MessageStrip : public QFrame {
  Q_OBJECT
 public:
  enum Kind { Failure, Cancelled, Success };

  explicit MessageStrip(QWidget* parent = nullptr);

  void Show(Kind kind, const QString& sentence);
  void Clear();
  Kind kind() const { return Kind_; }
  QLabel* Sentence() const { return Sentence_; }
  QToolButton* CloseButton() const { return Close_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Paint();

  QLabel* Icon_;
  QLabel* Sentence_;
  QToolButton* Close_;
  Kind Kind_ = Success;
};
