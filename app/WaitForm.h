// The small "Please wait..." window shown over the main window while a transfer runs: what is
// being transferred, how far it is, and a Cancel button that stops it.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TfmWait : public QWidget {
  Q_OBJECT
 public:
  explicit TfmWait(QWidget* parent = nullptr);
  // Shows the window, not modally, centred on the given window; during a transfer Cancel takes the
  // keyboard, and Esc is Cancel.
  void ShowCentred(const QWidget* over);

  // A transfer begins: the page and the progress are shown, and Cancel can be clicked.
  void StartTransfer();
  // Back to the caption alone, as for a wait that transfers nothing.
  void EndTransfer();
  void SetPage(const QString& what);
  void SetProgress(qint64 done, qint64 total);
  // Cancel was clicked: the window says the transfer is stopping until it is over.
  void ShowCancelling();
  // "12.5 KB of 40.0 KB", or only what was moved when the size is not known.
  static QString ProgressText(qint64 done, qint64 total);

  QFrame* pnWait;
  QLabel* labCaption;
  QLabel* labPage;
  QProgressBar* pbBytes;
  QLabel* labBytes;
  QPushButton* btCancel;

 signals:
  void CancelClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FitSize();
};
