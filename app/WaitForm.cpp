#include "WaitForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

TfmWait::TfmWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), pnWait(new QFrame(this)) {
  setObjectName(QStringLiteral("fmWait"));
  setAttribute(Qt::WA_ShowWithoutActivating);  // the main window keeps the keyboard
  setFixedSize(104, 33);
  pnWait->setObjectName(QStringLiteral("pnWait"));
  pnWait->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnWait->setLineWidth(1);
  pnWait->setAutoFillBackground(true);
  auto* caption = new QLabel(tr("Please wait..."), pnWait);
  caption->setAlignment(Qt::AlignCenter);
  auto* inner = new QHBoxLayout(pnWait);
  inner->setContentsMargins(2, 2, 2, 2);
  inner->addWidget(caption);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(pnWait);
}

void TfmWait::ShowCentred(const QWidget* over) {
  if (over) {
    const QRect frame = over->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}
