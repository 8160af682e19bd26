// Keeps the main window on the screen it opens on, its frame included, and gives a docked pane
// room of its own beside the window's central editor rather than take it from the editor.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSize>

class QDockWidget;
class QMainWindow;

class TWindowFit : public QObject {
  Q_OBJECT
 public:
  // smallest: the window's smallest size as designed, at which the editor shows every field and
  // button; the editor keeps what it has there unless the screen is smaller still.
  TWindowFit(QMainWindow& window, QDockWidget& pane, QSize smallest);

  // Fits the window to its screen and to the pane as it is docked now.
  void Fit();
  // The extent (width beside the editor, height above or below it) the pane was left with; the
  // window makes room for it when the pane shows.
  void SetPaneWanted(int extent) { PaneWanted_ = extent; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShareWithPane(int editorSmallest, int paneSmallest, int pane, bool across);
  bool PaneSqueezed() const;  // docked with less room than it was left with
  QSize Chrome() const;

  QMainWindow& Window_;
  QDockWidget& Pane_;
  QSize Smallest_;
  int PaneWanted_ = 0;
  bool Unframed_ = true;                     // the window manager has not yet framed the window
  static constexpr qint64 kSettleMs = 3000;  // after the framing, how long the window may still be settling
  static constexpr int kMostRefits = 3;
  QElapsedTimer Framed_;
  int Refits_ = 0;
};
