// How the main window shows a running transfer: the wait window over the locked window, or, with
// HideInTray, the transfer's tray icon in the window's place; both name what is moved and how far
// it is, and both can cancel it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class TfmWait;

class TTransferIndication : public QObject {
  Q_OBJECT
 public:
  // The tray icon and its menu are the window's children, beside its other tray icon.
  explicit TTransferIndication(QWidget& window);

  void SetWaitWindow(TfmWait* wait);
  // The window hides behind the tray icon, or stays, disabled, under the wait window.
  void Begin(bool hideInTray);
  void End();
  void ShowWait();
  void HideWait();
  // A question during a transfer: the wait window would cover it and the locked window lock it;
  // both come back for the rest of the transfer.
  void Aside(const std::function<void()>& ask);
  // A new page is named at once; only its bytes wait.
  void ShowTransfer(const QString& what);
  void ShowProgress(qint64 done, qint64 total);
  // Cancel was chosen: it cannot be chosen again while the transfer stops.
  void ShowCancelling();

  std::function<void()> OnCancel;  // Cancel of the wait window or of the tray icon's menu

  QSystemTrayIcon* HideIcon;
  QMenu* HidePopupMenu;  // the menu of HideIcon during a transfer hidden in the tray
  QAction* miHideCancel;

 private:
  // The wait window and the tray icon's hint show a page's bytes at most every few frames: a
  // progress bar repaints itself at once on every step it takes.
  void ShowTransferSoon();
  void ShowTransferNow();
  void ShowHideIconHint(const QString& bytes);
  void Cancel();

  QWidget& Window_;
  QPointer<TfmWait> Wait_;
  bool Running_ = false;
  bool Hidden_ = false;  // the window hid for this transfer
  QString What_;         // what the running transfer moves, for the tray icon's hint
  QTimer Timer_;
  QElapsedTimer SinceShown_;
  bool PageShown_ = true;                              // the wait window names What_
  std::optional<std::pair<qint64, qint64>> Progress_;  // the bytes of that page so far, and of all
};
