/*
 * Builds a tray icon with a menu of two commands and lets it trade places with the window:
 * Minimize hides the window and shows the icon, Restore does the reverse. The menu runs the
 * callbacks given to the constructor, not Restore itself, so the owner of the callbacks decides
 * when Restore is called.
 */
#include "TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "Pictures.h"

TTrayIcon::TTrayIcon(QWidget& window, std::function<bool()> available, const std::function<void()>& restore,
                     const std::function<void()>& exit)
    : Window_(window), Available_(std::move(available)) {
  TrayPopupMenu = new QMenu(&window);
  TrayPopupMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
  miTrRestore = TrayPopupMenu->addAction(ImageListPicture(7), tr("Restore"), this, restore);
  miTrRestore->setObjectName(QStringLiteral("miTrRestore"));
  miTrRestore->setStatusTip(tr("Show the window again"));
  TrayPopupMenu->setDefaultAction(miTrRestore);
  TrayPopupMenu->addSeparator();
  miTrExit = TrayPopupMenu->addAction(ImageListPicture(0), tr("E&xit"), this, exit);
  miTrExit->setObjectName(QStringLiteral("miTrExit"));
  miTrExit->setStatusTip(tr("Exit the program"));

  TrayIcon = new QSystemTrayIcon(window.windowIcon(), &window);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setToolTip(QStringLiteral("Brevilo v1.0"));
  TrayIcon->setContextMenu(TrayPopupMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    QAction* item = TrayPopupMenu->defaultAction();
    // The default item is looked up at each double click, so a default set later is the one that
    // runs.
    if (reason == QSystemTrayIcon::DoubleClick && item && item->isEnabled()) item->trigger();
  });
}

void TTrayIcon::Minimize() {
  // Asked on every call rather than once at the start, since a tray can come and go while the
  // program runs.
  if (!Available_()) {
    Window_.showMinimized();
    return;
  }
  Window_.hide();
  TrayIcon->show();
}

void TTrayIcon::Restore() {
  Window_.show();
  Window_.activateWindow();
  TrayIcon->hide();
}
