// The small picture buttons of the News and Links pages' toolbars.
#pragma once

#include <QString>

class QIcon;
class QToolBar;
class QToolButton;
class QWidget;

QToolBar* PageToolBar(QWidget* parent, const QString& name);
// A flat button with its hint as tool tip and status tip. It takes no focus, so the edit the user
// types in stays the active control.
QToolButton* AddPageButton(QToolBar* bar, const QString& name, const QIcon& picture, const QString& hint);
