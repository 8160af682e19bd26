// The window's place in the tray while it is minimized there: the program's icon, whose menu
// restores the window or exits, and whose double click runs the menu's default item.
#pragma once

#include <functional>

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TTrayIcon : public QObject {
  Q_OBJECT
 public:
  // The icon and its menu are the window's children; restore and exit are the window's commands.
  TTrayIcon(QWidget& window, std::function<bool()> available, const std::function<void()>& restore,
            const std::function<void()>& exit);

  // Without a tray the window only minimizes: it could not be brought back.
  void Minimize();
  void Restore();

  QSystemTrayIcon* TrayIcon;
  QMenu* TrayPopupMenu;
  QAction* miTrRestore;
  QAction* miTrExit;

 private:
  QWidget& Window_;
  std::function<bool()> Available_;
};
