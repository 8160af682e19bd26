// The small "Please wait..." window shown over the main window while a transfer runs.
#pragma once

#include <QWidget>

class QFrame;

class TfmWait : public QWidget {
  Q_OBJECT
 public:
  explicit TfmWait(QWidget* parent = nullptr);
  // Shows the window, not modally, centred on the given window.
  void ShowCentred(const QWidget* over);

  QFrame* pnWait;
};
