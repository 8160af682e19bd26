/*
 * Shows a small frameless window that has two shapes: the caption alone, or the caption with page
 * name, progress bar, byte count and Cancel. StartTransfer and EndTransfer switch between them by
 * showing or hiding the parts, and whether btCancel is shown serves as the state that sizing,
 * focus and Escape go by. The window stops nothing itself: a click only emits CancelClicked, and
 * ShowCancelling then locks the button until the next StartTransfer.
 */
#include "WaitForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Decimal units, with one decimal from 10,000 bytes on: 9999 gives "9999 bytes", 12,500 gives
// "12.5 KB" and 2,500,000 gives "2.5 MB".
QString Bytes(qint64 count) {
  if (count < 10'000) return QStringLiteral("%1 bytes").arg(count);
  if (count < 1'000'000) return QStringLiteral("%1 KB").arg(static_cast<double>(count) / 1000.0, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(static_cast<double>(count) / 1'000'000.0, 0, 'f', 1);
}

}  // namespace

TfmWait::TfmWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), pnWait(new QFrame(this)) {
  setObjectName(QStringLiteral("fmWait"));
  setAttribute(Qt::WA_ShowWithoutActivating);  // a wait without a transfer leaves the keyboard where it is
  pnWait->setObjectName(QStringLiteral("pnWait"));
  pnWait->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnWait->setLineWidth(1);
  pnWait->setAutoFillBackground(true);
  labCaption = new QLabel(tr("Please wait..."), pnWait);
  labCaption->setObjectName(QStringLiteral("labCaption"));
  labCaption->setAlignment(Qt::AlignCenter);
  labPage = new QLabel(pnWait);
  labPage->setObjectName(QStringLiteral("labPage"));
  labPage->setAlignment(Qt::AlignCenter);
  pbBytes = new QProgressBar(pnWait);
  pbBytes->setObjectName(QStringLiteral("pbBytes"));
  pbBytes->setTextVisible(false);
  pbBytes->setMaximumHeight(12);
  labBytes = new QLabel(pnWait);
  labBytes->setObjectName(QStringLiteral("labBytes"));
  labBytes->setAlignment(Qt::AlignCenter);
  btCancel = new QPushButton(tr("Cancel"), pnWait);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setAccessibleDescription(tr("Stop the running transfer"));
  connect(btCancel, &QPushButton::clicked, this, [this] { emit CancelClicked(); });
  auto* inner = new QVBoxLayout(pnWait);
  inner->setContentsMargins(6, 4, 6, 6);
  inner->setSpacing(3);
  inner->addWidget(labCaption);
  inner->addWidget(labPage);
  inner->addWidget(pbBytes);
  inner->addWidget(labBytes);
  inner->addWidget(btCancel, 0, Qt::AlignHCenter);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(pnWait);
  // Starts in the caption-only shape, which also sets the first size.
  EndTransfer();
}

void TfmWait::FitSize() {
  // isVisibleTo asks whether the button would show along with this window, so the answer holds
  // while the window itself is still hidden; isVisible would be false then.
  const bool transfer = btCancel->isVisibleTo(this);
  if (transfer) {
    // Lifts the limits that the last setFixedSize left and has the layout work out the newly shown
    // parts before its size hint is read.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    setFixedSize(qMax(260, sizeHint().width()), sizeHint().height());
  } else {
    setFixedSize(104, 33);
  }
}

void TfmWait::StartTransfer() {
  labPage->clear();
  labBytes->clear();
  pbBytes->setRange(0, 1);
  pbBytes->setValue(0);
  btCancel->setText(tr("Cancel"));
  btCancel->setEnabled(true);
  for (QWidget* part : {static_cast<QWidget*>(labPage), static_cast<QWidget*>(pbBytes), static_cast<QWidget*>(labBytes),
                        static_cast<QWidget*>(btCancel)})
    part->show();
  FitSize();
}

void TfmWait::EndTransfer() {
  for (QWidget* part : {static_cast<QWidget*>(labPage), static_cast<QWidget*>(pbBytes), static_cast<QWidget*>(labBytes),
                        static_cast<QWidget*>(btCancel)})
    part->hide();
  FitSize();
}

void TfmWait::SetPage(const QString& what) {
  labPage->setText(what);
  labBytes->clear();
  // A range of 0 to 1 at 0 draws an empty bar. A range of 0 to 0 would make it move as for an
  // unknown size.
  pbBytes->setRange(0, 1);
  pbBytes->setValue(0);
}

QString TfmWait::ProgressText(qint64 done, qint64 total) {
  return total > 0 ? tr("%1 of %2").arg(Bytes(done), Bytes(total)) : Bytes(done);
}

void TfmWait::SetProgress(qint64 done, qint64 total) {
  labBytes->setText(ProgressText(done, total));
  if (total > 0) {
    // The bar counts in thousandths, so that sizes beyond an int fit.
    pbBytes->setRange(0, 1000);
    // 12,500 of 40,000 bytes gives 312. The bounds hold the bar at its end when more arrives than
    // was announced: 41,000 of 40,000 gives 1025, shown as 1000.
    pbBytes->setValue(static_cast<int>(qBound(qint64(0), done * 1000 / total, qint64(1000))));
  } else {
    pbBytes->setRange(0, 0);  // moving, size unknown
  }
}

void TfmWait::ShowCancelling() {
  btCancel->setEnabled(false);
  btCancel->setText(tr("Stopping..."));
}

void TfmWait::ShowCentred(const QWidget* over) {
  if (over) {
    const QRect frame = over->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  // The main window is locked during a transfer: the keyboard comes here, to Cancel.
  if (btCancel->isVisibleTo(this)) {
    activateWindow();
    btCancel->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void TfmWait::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && btCancel->isVisibleTo(this)) {
    // While the transfer is stopping the button is disabled: Escape is still swallowed, but does
    // not ask for a second cancel.
    if (btCancel->isEnabled()) btCancel->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}
