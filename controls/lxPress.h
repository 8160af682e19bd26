// How a self-painted control is held down, the same for the push button and the check control:
// by the space bar until it comes up, or by the left mouse button, which clicks only when it
// comes up with the pointer inside. A space that comes up after the focus left clicks nothing.
#pragma once

class TlxPressState {
 public:
  bool SpaceDown() const { return SpaceDown_; }
  bool MouseHeld() const { return MouseHeld_; }
  bool MouseInside() const { return MouseInside_; }
  // The pressed look.
  bool Pressed() const { return SpaceDown_ || (MouseInside_ && MouseHeld_); }

  // True when the space was not down yet, so the look changes.
  bool PressSpace() {
    if (SpaceDown_) return false;
    SpaceDown_ = true;
    return true;
  }
  // True when the release of the space is a click.
  bool ReleaseSpace() {
    if (!SpaceDown_) return false;
    SpaceDown_ = false;
    return true;
  }
  void LoseFocus() { SpaceDown_ = false; }

  void PressMouse() { MouseHeld_ = MouseInside_ = true; }
  // True when the look changes: the held pointer went out or came back.
  bool MoveMouse(bool inside) {
    if (!MouseHeld_ || inside == MouseInside_) return false;
    MouseInside_ = inside;
    return true;
  }
  // True when the release is a click: the button was held and comes up inside.
  bool ReleaseMouse(bool inside) {
    const bool click = MouseHeld_ && inside;
    MouseHeld_ = MouseInside_ = false;
    return click;
  }

 private:
  bool SpaceDown_ = false;
  bool MouseHeld_ = false;
  bool MouseInside_ = false;
};
