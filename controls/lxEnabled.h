// The enabled state of a bound control in two halves: the form's (UserEnabled, which assigning
// Enabled sets) and the binding's (RecordEnabled, cleared while the source has no current record).
// The widget itself is enabled while both are; an override of ApplyEnabled sees every change of
// either half, and Qt's EnabledChange then reports the effective change.
#pragma once

template <class Base>
class TlxSplitEnabled : public Base {
 public:
  using Base::Base;

  bool UserEnabled() const { return UserEnabled_; }
  bool RecordEnabled() const { return RecordEnabled_; }
  bool Enabled() const { return UserEnabled_; }

  // Assigning Enabled sets the form's half; these hide QWidget's setters.
  virtual void SetEnabled(bool value) {
    if (value == UserEnabled_) return;
    UserEnabled_ = value;
    ApplyEnabled();
  }
  void setEnabled(bool value) { SetEnabled(value); }
  void setDisabled(bool value) { SetEnabled(!value); }

 protected:
  void SetRecordEnabled(bool value) {
    if (value == RecordEnabled_) return;
    RecordEnabled_ = value;
    ApplyEnabled();
  }
  // For a control that starts enabled although it has seen no record yet.
  void StartWithoutRecord() { RecordEnabled_ = false; }
  // Sets the widget's own enabled state to UserEnabled and RecordEnabled.
  virtual void ApplyEnabled() { Base::setEnabled(UserEnabled_ && RecordEnabled_); }

 private:
  bool RecordEnabled_ = true;
  bool UserEnabled_ = true;
};
