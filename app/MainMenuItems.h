// The main window's menus as tables of entries: a top menu of the bar, and an item with its
// hint, keys and picture that runs one of the window's handlers.
#pragma once

#include <QKeySequence>

class QAction;
class QMenu;
class QMenuBar;
class TfmMain;

struct MenuItem {
  const char* Name;
  const char* Caption;
  const char* Hint;
  QKeySequence Shortcut;
  int Picture;  // -1: none
  bool Enabled;
  void (TfmMain::*Handler)();
};

// item: the bar's entry that opens the menu.
QMenu* AddMainMenu(QMenuBar* bar, QAction*& item, const char* name, const char* caption, const char* hint);
QAction* AddMainMenuItem(TfmMain& window, QMenu* submenu, const MenuItem& entry);
