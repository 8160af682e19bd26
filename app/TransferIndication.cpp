/*
 * Shows a transfer in one of two places, chosen in Begin: the wait window over a disabled main
 * window, or a tray icon while the main window is hidden. Between Begin and End, ShowTransfer sets
 * the name and ShowProgress the byte counts; both reach ShowTransferNow, which updates the wait
 * window and the tooltip together. The wait window's signal and the tray menu's action both lead
 * to Cancel, which only calls OnCancel; the display stays until End.
 */
#include "TransferIndication.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "Pictures.h"
#include "WaitForm.h"

namespace {

constexpr qint64 kTransferShownMs = 50;

// Esc in the tray's menu of a hidden transfer is the wait window's Esc: it cancels, then closes.
class EscapeTriggers : public QObject {
 public:
  EscapeTriggers(QMenu* menu, QAction* action) : QObject(menu), Menu_(menu), Action_(action) {
    menu->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    // After ShowCancelling the action is disabled, so Esc then only closes the menu.
    if (Action_->isEnabled()) Action_->trigger();
    Menu_->close();
    return true;
  }

 private:
  QMenu* Menu_;
  QAction* Action_;
};

}  // namespace

TTransferIndication::TTransferIndication(QWidget& window) : Window_(window) {
  HideIcon = new QSystemTrayIcon(TransferIcon(), &window);
  HideIcon->setObjectName(QStringLiteral("HideIcon"));
  HideIcon->setToolTip(tr("Brevilo during download/upload..."));
  HidePopupMenu = new QMenu(&window);
  HidePopupMenu->setObjectName(QStringLiteral("HidePopupMenu"));
  miHideCancel = HidePopupMenu->addAction(tr("&Cancel"), this, &TTransferIndication::Cancel);
  miHideCancel->setObjectName(QStringLiteral("miHideCancel"));
  miHideCancel->setStatusTip(tr("Stop the running transfer"));
  new EscapeTriggers(HidePopupMenu, miHideCancel);
  HideIcon->setContextMenu(HidePopupMenu);
  Timer_.setSingleShot(true);
  connect(&Timer_, &QTimer::timeout, this, &TTransferIndication::ShowTransferNow);
}

void TTransferIndication::SetWaitWindow(TfmWait* wait) {
  Wait_ = wait;
  if (Wait_) connect(Wait_, &TfmWait::CancelClicked, this, &TTransferIndication::Cancel);
}

void TTransferIndication::Cancel() {
  if (OnCancel) OnCancel();
}

void TTransferIndication::Begin(bool hideInTray) {
  Running_ = true;
  What_.clear();
  Timer_.stop();
  PageShown_ = true;
  Progress_.reset();
  if (Wait_) Wait_->StartTransfer();
  miHideCancel->setEnabled(true);
  ShowHideIconHint({});
  // Kept for the whole transfer, because End must undo the same branch that was taken here.
  Hidden_ = hideInTray;
  if (Hidden_) {
    Window_.hide();
    HideIcon->show();
  } else {
    ShowWait();
    Window_.setEnabled(false);
  }
}

void TTransferIndication::End() {
  Running_ = false;
  Timer_.stop();
  if (Hidden_) {
    Window_.show();
    HideIcon->hide();
  } else {
    Window_.setEnabled(true);
    HideWait();
  }
  if (Wait_) Wait_->EndTransfer();
  ShowHideIconHint({});
}

void TTransferIndication::ShowWait() {
  if (Wait_) Wait_->ShowCentred(&Window_);
}

void TTransferIndication::HideWait() {
  if (Wait_) Wait_->hide();
}

void TTransferIndication::Aside(const std::function<void()>& ask) {
  const bool waiting = Wait_ && Wait_->isVisible();
  const bool locked = !Window_.isEnabled();
  if (waiting) HideWait();
  Window_.setEnabled(true);
  ask();
  // End may be called while ask runs; locking the window again after that would leave it disabled
  // with no End to come.
  if (locked && Running_) Window_.setEnabled(false);
  if (waiting) ShowWait();
}

// A new name is shown at once, without waiting out the 50 ms, and the old counts are cleared so
// that they do not appear beside it.
void TTransferIndication::ShowTransfer(const QString& what) {
  What_ = what;
  PageShown_ = false;
  Progress_.reset();
  ShowTransferNow();
}

void TTransferIndication::ShowProgress(qint64 done, qint64 total) {
  if (!Running_) return;
  Progress_.emplace(done, total);
  ShowTransferSoon();
}

void TTransferIndication::ShowCancelling() {
  if (Wait_) Wait_->ShowCancelling();
  miHideCancel->setEnabled(false);
}

// Spaces out the updates: if the last was 20 ms ago, the timer is set for 30 ms, and further calls
// return until it fires, when the newest Progress_ is shown. Before any update the gap counts as
// already past.
void TTransferIndication::ShowTransferSoon() {
  if (Timer_.isActive()) return;
  const qint64 since = SinceShown_.isValid() ? SinceShown_.elapsed() : kTransferShownMs;
  if (since >= kTransferShownMs)
    ShowTransferNow();
  else
    Timer_.start(static_cast<int>(kTransferShownMs - since));
}

void TTransferIndication::ShowTransferNow() {
  SinceShown_.start();
  // PageShown_ passes each name to the wait window once, not again with every progress step.
  if (!PageShown_ && Wait_) Wait_->SetPage(What_);
  PageShown_ = true;
  if (Progress_ && Wait_) Wait_->SetProgress(Progress_->first, Progress_->second);
  ShowHideIconHint(Progress_ ? TfmWait::ProgressText(Progress_->first, Progress_->second) : QString());
}

// End clears Running_ before calling this, so the tooltip falls back to its first line although
// What_ still holds the last name.
void TTransferIndication::ShowHideIconHint(const QString& bytes) {
  QString hint = tr("Brevilo during download/upload...");
  if (Running_ && !What_.isEmpty()) hint += QLatin1Char('\n') + What_;
  if (Running_ && !bytes.isEmpty()) hint += QLatin1Char('\n') + bytes;
  HideIcon->setToolTip(hint);
}
