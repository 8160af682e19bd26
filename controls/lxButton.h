// The self-painted push button of the properties, about and what's-new windows: a normal 3D
// button, or a flat one whose border shows only while the mouse is over it (or it has the focus),
// with an optional picture beside its caption.
//
// Clicks: a left press and release inside (a press moved out and released clicks nothing), space
// pressed and released, Enter while focused, Alt with the caption's accelerator character, or that
// character alone when the focused control leaves it to the window; Return clicks a Default
// button and Escape a Cancel button when the focused control leaves those keys to the window.
#pragma once

#include <cstdint>
#include <functional>

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "lxPress.h"

class QPainter;

enum TlxButtonStyle : std::uint8_t {
  bsNormal,  // always the 3D frame
  bsFlat,    // the 3D frame while hot or focused
  bsFlat2,   // the 3D frame while hot
  bsSBFlat,  // a one-pixel edge while hot or focused, raised or (pressed) sunken
};

enum TlxButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight };

// Pictures of one size, drawn by their index. The controls that show them keep a plain reference:
// the list must outlive them, as it does on forms that own both.
class TlxImageList : public QObject {
  Q_OBJECT
 public:
  explicit TlxImageList(QSize size = QSize(16, 16), QObject* parent = nullptr);

  int Width() const { return Size_.width(); }
  int Height() const { return Size_.height(); }
  int Count() const { return static_cast<int>(Pictures_.size()); }
  // Returns the new picture's index.
  int Add(const QIcon& picture);
  // Draws the picture at `index` (nothing for an index outside the list): Normal as it is,
  // Selected blended with the highlight colour.
  void Draw(QPainter& painter, QPoint topLeft, int index, QIcon::Mode mode) const;

 private:
  QSize Size_;
  QList<QIcon> Pictures_;
};

class TlxCustomButton : public QWidget {
  Q_OBJECT
 public:
  explicit TlxCustomButton(QWidget* parent = nullptr);

  // "&" marks the accelerator character, "&&" stands for "&".
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& caption);

  TlxButtonStyle Style() const { return Style_; }
  // A style other than bsSBFlat also clears Transparent.
  void SetStyle(TlxButtonStyle value);
  TlxButtonLayout Layout() const { return Layout_; }
  void SetLayout(TlxButtonLayout value);

  TlxImageList* Images() const { return Images_; }
  void SetImages(TlxImageList* images);
  // The picture at rest, -1 for none. Values below -1 are ignored; with an image list, one beyond
  // its last picture becomes the last. ImageIndexDown follows while it equals ImageIndex.
  int ImageIndex() const { return ImageIndex_; }
  void SetImageIndex(int value);
  // The picture while pressed, -1 for none; taken like ImageIndex.
  int ImageIndexDown() const { return ImageIndexDown_; }
  void SetImageIndexDown(int value);

  bool FocusRect() const { return FocusRect_; }
  void SetFocusRect(bool value);
  // Lets the parent show through; possible only with bsSBFlat, false otherwise.
  bool Transparent() const { return Transparent_; }
  void SetTransparent(bool value);
  // Return left to the window clicks the button; setting it clears Cancel.
  bool Default() const { return Default_; }
  void SetDefault(bool value);
  // Escape left to the window clicks the button; setting it clears Default.
  bool Cancel() const { return Cancel_; }
  void SetCancel(bool value);
  // The button never sizes itself: this always reads false.
  bool AutoSize() const { return false; }
  void SetAutoSize(bool value);

  // Input state: space held, the pointer inside while the left button is held, the left button
  // held since a press on the button, the pointer over the button.
  bool SpaceDown() const { return Press_.SpaceDown(); }
  bool MouseInside() const { return Press_.MouseInside(); }
  bool MouseHeld() const { return Press_.MouseHeld(); }
  bool Hot() const { return Hot_; }

  std::function<void(QObject* sender)> OnClick;
  // Repaints and raises OnClick, as every way of clicking does.
  virtual void Click();

  QSize sizeHint() const override { return QSize(75, 25); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Framed(bool focused) const;
  void DrawCaption(QPainter& painter, const QRect& bounds) const;
  // Keys reach the window when its focused control leaves them; the button watches for its own.
  void WatchWindow();
  bool TakeWindowKey(const QKeyEvent& key);
  int ClampedIndex(int value) const;

  QString Caption_;
  TlxButtonStyle Style_ = bsNormal;
  TlxButtonLayout Layout_ = blGlyphLeft;
  TlxImageList* Images_ = nullptr;
  int ImageIndex_ = -1;
  int ImageIndexDown_ = -1;
  bool FocusRect_ = true;
  bool Transparent_ = false;
  bool Default_ = false;
  bool Cancel_ = false;
  TlxPressState Press_;
  bool Hot_ = false;
  int AcceleratorShortcut_ = 0;
  QPointer<QWidget> WatchedWindow_;
};

class TlxButton : public TlxCustomButton {
  Q_OBJECT
 public:
  explicit TlxButton(QWidget* parent = nullptr) : TlxCustomButton(parent) {}
};
