// The preview pane's dock beside the pages: one command opens and closes it, the first opening
// grows the window for it, and it comes back where the user left it at the last exit.
#pragma once

#include <QObject>
#include <QString>

class QDockWidget;
class QMainWindow;
class PreviewPane;
class TlxDBSource;
class TWindowFit;

class TPreviewDock : public QObject {
  Q_OBJECT
 public:
  // The pane asks the configuration for the site's address and whose scripts may run.
  TPreviewDock(QMainWindow& window, TlxDBSource& config);

  QDockWidget* Dock() const { return Dock_; }
  PreviewPane* Pane() const { return Pane_; }
  // Closes the open pane; else opens it, the first time with room of its own, and shows the page anew.
  void Toggle();
  // After the window grew for the pane, the pane takes what the editor got beyond its width.
  void GiveRoom();
  // Bounds from the file may come from another screen or be damaged, and a scaled screen may be
  // smaller than the window's smallest size: the whole window, frame and status bar included, is
  // made to lie on the screen it opens on, with room for the pane where it docks.
  void Fit();
  // "right|left|top|bottom floating open x y width height": where the pane is now.
  QString Place() const;
  void Restore(const QString& place);

 private:
  QMainWindow& Window_;
  QDockWidget* Dock_;
  PreviewPane* Pane_;
  TWindowFit* WindowFit_;  // keeps the window on its screen, with room for the pane
  bool Placed_ = false;    // the pane has a place of the user's, not the first one
  int PaneEditor_ = 0;     // the editor's width to keep while the window grows for the pane
};
