/*
 * Builds the main window's menus from entries: one function hangs a top menu on the bar, the other
 * turns an entry into an action that calls the window's handler. The menu returned by the first is
 * what the second fills.
 */
#include "MainMenuItems.h"

#include <QMenu>
#include <QMenuBar>

#include "MainForm.h"
#include "Pictures.h"

QMenu* AddMainMenu(QMenuBar* bar, QAction*& item, const char* name, const char* caption, const char* hint) {
  QMenu* submenu = bar->addMenu(TfmMain::tr(caption));
  submenu->setToolTipsVisible(true);
  item = submenu->menuAction();
  item->setObjectName(QLatin1String(name));
  item->setToolTip(TfmMain::tr(hint));
  item->setStatusTip(TfmMain::tr(hint));
  return submenu;
}

QAction* AddMainMenuItem(TfmMain& window, QMenu* submenu, const MenuItem& entry) {
  QAction* action = submenu->addAction(TfmMain::tr(entry.Caption));
  action->setObjectName(QLatin1String(entry.Name));
  action->setToolTip(TfmMain::tr(entry.Hint));
  action->setStatusTip(TfmMain::tr(entry.Hint));
  if (!entry.Shortcut.isEmpty()) action->setShortcut(entry.Shortcut);
  // Zero is a picture like any other; only a negative index leaves the item without an icon.
  if (entry.Picture >= 0) action->setIcon(ImageListPicture(entry.Picture));
  action->setEnabled(entry.Enabled);
  QObject::connect(action, &QAction::triggered, &window, entry.Handler);
  window.addAction(action);  // shortcuts reach the window whether or not a menu is open
  return action;
}
