#include "WindowFit.h"

#include <algorithm>

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>

TWindowFit::TWindowFit(QMainWindow& window, QDockWidget& pane, QSize smallest)
    : QObject(&window), Window_(window), Pane_(pane), Smallest_(smallest) {
  Window_.setMinimumSize(Smallest_);
  Window_.installEventFilter(this);
  // Wherever the pane docks or shows, the window makes room for it; closed or floating, it gives
  // the window its smallest size back.
  connect(&Pane_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible && !Pane_.isHidden()) return;  // the window is hidden or minimized, not the pane
    if (!visible) PaneWanted_ = 0;              // from now on the pane's own size is the one to keep
    Fit();
  });
  connect(&Pane_, &QDockWidget::dockLocationChanged, this, [this] {
    PaneWanted_ = 0;
    Fit();
  });
  connect(&Pane_, &QDockWidget::topLevelChanged, this, &TWindowFit::Fit);
}

bool TWindowFit::eventFilter(QObject* watched, QEvent* event) {
  // The window manager frames the window some time after it shows: with its frame known, the
  // window is fitted again, frame included.
  const QEvent::Type type = event->type();
  if (watched == &Window_ && Unframed_ && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
      Window_.isVisible() && Window_.windowHandle() && !Window_.windowHandle()->frameMargins().isNull()) {
    Unframed_ = false;
    Framed_.start();
    Fit();
  } else if (watched == &Window_ && type == QEvent::Resize && Framed_.isValid() && !Framed_.hasExpired(kSettleMs) &&
             Refits_ < kMostRefits && PaneSqueezed()) {
    // A window manager may still apply a size asked for before the one that made room for the pane:
    // while the window settles, the room is made again.
    ++Refits_;
    QMetaObject::invokeMethod(this, &TWindowFit::Fit, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

bool TWindowFit::PaneSqueezed() const {
  const Qt::DockWidgetArea area = Window_.dockWidgetArea(&Pane_);
  if (PaneWanted_ <= 0 || Pane_.isHidden() || Pane_.isFloating() || area == Qt::NoDockWidgetArea) return false;
  const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
  return (across ? Pane_.height() : Pane_.width()) < PaneWanted_ - 8;
}

// The tool bars above and below the editor and the status bar.
QSize TWindowFit::Chrome() const {
  int height = Window_.statusBar() ? Window_.statusBar()->sizeHint().height() : 0;
  for (const QToolBar* bar : Window_.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    const Qt::ToolBarArea area = Window_.toolBarArea(bar);
    if (!bar->isHidden() && (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea))
      height += bar->sizeHint().height();
  }
  return {0, height};
}

void TWindowFit::Fit() {
  QScreen* screen = QGuiApplication::screenAt(Window_.geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // The frame is known once the window is shown; before, it counts as none.
  const QMargins frame = Window_.windowHandle() ? Window_.windowHandle()->frameMargins() : QMargins();
  const QSize most = room.size().shrunkBy(frame).expandedTo(QSize(1, 1));
  const QSize chrome = Chrome();
  const QSize editor = (Smallest_ - chrome).boundedTo(most - chrome).expandedTo(QSize(0, 0));
  Window_.centralWidget()->setMinimumSize(editor);
  // The dock takes its smallest size from what it holds: the pane's own, unless the screen is too
  // small for it.
  QWidget* content = Pane_.widget() ? Pane_.widget() : &Pane_;
  content->setMinimumSize(0, 0);

  const Qt::DockWidgetArea area = Window_.dockWidgetArea(&Pane_);
  const bool docked = !Pane_.isHidden() && !Pane_.isFloating() && area != Qt::NoDockWidgetArea;
  const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
  const auto along = [across](const QSize& size) { return across ? size.height() : size.width(); };
  Window_.layout()->invalidate();
  const QSize smallest = Window_.layout()->minimumSize();  // the editor, the pane at its smallest, bars and separators
  const int paneSmallest = docked ? along(Pane_.minimumSizeHint()) : 0;
  const int pane = docked ? std::max(PaneWanted_ > 0 ? PaneWanted_ : along(Pane_.size()), paneSmallest) : 0;
  QSize wanted = Window_.size().expandedTo(smallest);
  if (docked) {
    const int need = along(smallest) - paneSmallest + pane;
    if (across)
      wanted.setHeight(std::max(wanted.height(), need));
    else
      wanted.setWidth(std::max(wanted.width(), need));
  }
  Window_.setMinimumSize(smallest.boundedTo(most));
  if (!Window_.isMaximized() && !Window_.isFullScreen()) {
    Window_.resize(wanted.boundedTo(most).expandedTo(Window_.minimumSize()));
    // A window's position is that of its frame.
    const QSize framed = Window_.size().grownBy(frame);
    const int left = std::clamp(Window_.x(), room.left(), std::max(room.left(), room.right() + 1 - framed.width()));
    const int top = std::clamp(Window_.y(), room.top(), std::max(room.top(), room.bottom() + 1 - framed.height()));
    if (left != Window_.x() || top != Window_.y()) Window_.move(left, top);
  }
  if (docked) ShareWithPane(along(smallest) - paneSmallest, paneSmallest, pane, across);
}

// What the editor does not need at its smallest is the pane's, up to the size it was left with.
void TWindowFit::ShareWithPane(int editorSmallest, int paneSmallest, int pane, bool across) {
  const auto along = [across](const QSize& size) { return across ? size.height() : size.width(); };
  QWidget* content = Pane_.widget() ? Pane_.widget() : &Pane_;
  int left = along(Window_.size()) - editorSmallest;
  if (left < paneSmallest) {
    // The screen is too small for both: the pane gives way, not the editor, down to its title
    // with the close button and a line of the pane; only past that the editor gives the rest.
    const int around = paneSmallest - along(content->minimumSizeHint());  // the dock's title and frame
    const int least = around + 1;
    if (left < least) {
      QWidget* central = Window_.centralWidget();
      if (across)
        central->setMinimumHeight(std::max(central->minimumHeight() - (least - left), 0));
      else
        central->setMinimumWidth(std::max(central->minimumWidth() - (least - left), 0));
      left = least;
    }
    if (across)
      content->setMinimumHeight(left - around);
    else
      content->setMinimumWidth(left - around);
    Window_.setMinimumSize(Window_.minimumSize().boundedTo(Window_.size()));
  }
  Window_.resizeDocks({&Pane_}, {std::min(pane, left)}, across ? Qt::Vertical : Qt::Horizontal);
}
