#include "PageButtons.h"

#include <QIcon>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>

QToolBar* PageToolBar(QWidget* parent, const QString& name) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setIconSize(QSize(16, 16));
  // The page's tool row holds every button at the smallest window size: no room between them.
  bar->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setContentsMargins(0, 0, 0, 0);
  bar->layout()->setSpacing(0);
  return bar;
}

QToolButton* AddPageButton(QToolBar* bar, const QString& name, const QIcon& picture, const QString& hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setIcon(picture);
  button->setToolTip(hint);
  // A picture says nothing to a screen reader: the hint is the button's name.
  button->setAccessibleName(hint);
  button->setStatusTip(hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(button);
  return button;
}
