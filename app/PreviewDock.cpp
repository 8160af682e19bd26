/*
 * Builds the dock with its preview pane and manages its width, place and visibility. The first
 * docked opening through Toggle widens the window, and GiveRoom then corrects the split while
 * PaneEditor_ is set. Place writes the dock's state as one line of text, which Restore reads back;
 * a restored place sets Placed_, so Toggle no longer widens the window.
 */
#include "PreviewDock.h"

#include <algorithm>

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include "PreviewPane.h"
#include "WindowFit.h"
#include "lxDBSour.h"

TPreviewDock::TPreviewDock(QMainWindow& window, TlxDBSource& config) : Window_(window) {
  Dock_ = new QDockWidget(tr("Preview"), &window);
  Dock_->setObjectName(QStringLiteral("dkPreview"));
  Dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                     QDockWidget::DockWidgetFloatable);
  Pane_ = new PreviewPane(Dock_);
  Dock_->setWidget(Pane_);
  window.addDockWidget(Qt::RightDockWidgetArea, Dock_);
  Dock_->hide();
  WindowFit_ = new TWindowFit(window, *Dock_, window.minimumSize());
  // The three callbacks hold config by reference, so it must outlive the pane's use of them.
  Pane_->SiteUrl = [&config] { return QString::fromStdString(config.GetValueAt(1, "SiteURL")); };
  Pane_->ScriptsAllowedFor = [&config] { return QString::fromStdString(config.GetValueAt(1, "PreviewScripts")); };
  Pane_->AllowScriptsFor = [&config](const QString& site) {
    config.AddField("PreviewScripts");
    config.SetValueAt(1, "PreviewScripts", site.toStdString());
  };
}

void TPreviewDock::Toggle() {
  // The key and the menu item close the pane as they opened it.
  if (Dock_->isVisible()) {
    Dock_->hide();
    return;
  }
  // The first time, the window grows by the pane, as far as the screen allows, so that the editor
  // keeps its width; the pane takes at least a third of the window.
  if (!Dock_->isFloating() && !Placed_) {
    Placed_ = true;
    QWidget* central = Window_.centralWidget();
    const int editor = std::max(central->width(), central->minimumSizeHint().width());
    // An editor of 900 gives a pane of 600; one of 500 would give 333, so the floor of 400
    // applies.
    const int pane = std::max(editor * 2 / 3, 400);
    if (!Window_.isMaximized() && !Window_.isFullScreen()) {
      const QRect room = Window_.screen()->availableGeometry();
      // The last term is what the window needs beside its central widget. With a window of 920
      // around an editor of 900, wanted is 900 + 600 + 20 = 1520.
      const int wanted = editor + pane + (Window_.width() - central->width());
      // The window never shrinks to less than it had unless the screen demands it. The limit
      // leaves out the frame: on a screen 1366 wide with 10 of frame, 1520 becomes 1356.
      Window_.resize(
          std::min(std::max(Window_.width(), wanted), room.width() - Window_.frameGeometry().width() + Window_.width()),
          Window_.height());
      // Growth goes to the right, so a window now past the screen's edge moves left, but not
      // beyond the left edge.
      if (Window_.frameGeometry().right() > room.right())
        Window_.move(std::max(room.left(), room.right() - Window_.frameGeometry().width()), Window_.y());
    }
    Dock_->show();
    // With a window of 1356 and an editor of 900 the pane gets 456, just above the third, 452.
    Window_.resizeDocks({Dock_}, {std::max(Window_.width() - editor, std::max(Window_.width() / 3, 320))},
                        Qt::Horizontal);
    PaneEditor_ = editor;  // the window manager may grow the window later: the pane takes what it adds
    // Runs once control is back in the event loop, when pending layout work has had a chance to
    // settle.
    QTimer::singleShot(0, this, [this] { GiveRoom(); });
    QTimer::singleShot(1000, this, [this] { PaneEditor_ = 0; });  // later sizes are the user's
  }
  Dock_->show();
  Dock_->raise();
  // Must follow show(), because Refresh does nothing while the pane is hidden.
  Pane_->Refresh();
}

void TPreviewDock::GiveRoom() {
  // Zero means that the settling time is over or never began, so the user's own split is left
  // alone.
  if (PaneEditor_ == 0 || !Dock_->isVisible() || Dock_->isFloating()) return;
  // If the editor was to keep 900 and now has 960, the pane grows by 60.
  const int extra = Window_.centralWidget()->width() - PaneEditor_;
  if (extra > 0) Window_.resizeDocks({Dock_}, {Dock_->width() + extra}, Qt::Horizontal);
}

void TPreviewDock::Fit() { WindowFit_->Fit(); }

QString TPreviewDock::Place() const {
  const Qt::DockWidgetArea area = Window_.dockWidgetArea(Dock_);
  const char* name = area == Qt::LeftDockWidgetArea     ? "left"
                     : area == Qt::TopDockWidgetArea    ? "top"
                     : area == Qt::BottomDockWidgetArea ? "bottom"
                                                        : "right";
  // Relative to the window while docked, in screen coordinates while floating.
  const QRect at = Dock_->geometry();
  return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
      .arg(QLatin1String(name))
      .arg(int(Dock_->isFloating()))
      .arg(int(Dock_->isVisible()))
      .arg(at.x())
      .arg(at.y())
      .arg(at.width())
      .arg(at.height());
}

void TPreviewDock::Restore(const QString& place) {
  const QStringList parts = place.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 7) return;  // none yet, or not one this program wrote: the pane opens at the right
  // In order: floating, open, x, y, width, height. All are parsed before the dock is touched, so a
  // bad number leaves it as it was.
  int numbers[6];
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    numbers[i] = parts[i + 1].toInt(&ok);
    if (!ok) return;
  }
  const QString& name = parts[0];
  const Qt::DockWidgetArea area = name == QLatin1String("left")     ? Qt::LeftDockWidgetArea
                                  : name == QLatin1String("top")    ? Qt::TopDockWidgetArea
                                  : name == QLatin1String("bottom") ? Qt::BottomDockWidgetArea
                                                                    : Qt::RightDockWidgetArea;
  Window_.addDockWidget(area, Dock_);
  Placed_ = true;
  const QRect at(numbers[2], numbers[3], std::max(numbers[4], 100), std::max(numbers[5], 100));
  Dock_->setFloating(numbers[0] != 0);
  if (Dock_->isFloating()) {
    // A floating pane whose centre lies on no present screen keeps its size but moves to 100, 100,
    // where the user can reach it.
    const QScreen* screen = QGuiApplication::screenAt(at.center());
    Dock_->setGeometry(screen ? at : QRect(QPoint(100, 100), at.size()));
  } else {
    // A docked pane has only one size of its own: "bottom 0 1 0 500 1200 250" restores the height
    // 250 and ignores the position and the width.
    const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    Window_.resizeDocks({Dock_}, {across ? at.height() : at.width()}, across ? Qt::Vertical : Qt::Horizontal);
    WindowFit_->SetPaneWanted(across ? at.height() : at.width());  // the window makes room for it
  }
  Dock_->setVisible(numbers[1] != 0);
}
