// The data-bound check control: a check box (GroupIndex 0) or a radio button (any other
// GroupIndex), painted with the style's check and radio images. Checked means the bound field
// holds DBValue; a click writes DBValue, or for a check box the empty text when it is cleared.
// Radio buttons with the same positive GroupIndex on one parent form an exclusive group that
// shares its source and field.
//
// Setting Checked from code fires OnClick and never writes to the source; only a user's click
// (mouse or space) writes. The binding switches the widget's own Enabled directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "lxDBLink.h"
#include "lxDBSour.h"
#include "lxPress.h"

enum TlxAlignment : std::uint8_t {
  taLeftJustify,   // caption at the left, box at the right edge
  taRightJustify,  // box at the left, caption to its right
};

class TlxCustomRadioCheck : public QWidget {
  Q_OBJECT
 public:
  explicit TlxCustomRadioCheck(QWidget* parent = nullptr);

  TlxAlignment Alignment() const { return Alignment_; }
  void SetAlignment(TlxAlignment value);
  // Sizes the control to its caption and font.
  bool AutoSize() const { return AutoSize_; }
  void SetAutoSize(bool value);
  bool Checked() const { return Checked_; }
  void SetChecked(bool value);
  std::int32_t GroupIndex() const { return GroupIndex_; }
  void SetGroupIndex(std::int32_t value);
  bool ReadOnly() const { return ReadOnly_; }
  void SetReadOnly(bool value) { ReadOnly_ = value; }
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& caption);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source);
  const std::string& DBField() const { return Link_.Field(); }
  void SetDBField(std::string_view field);
  const QString& DBValue() const { return DBValue_; }
  // Refused when empty or, in an exclusive group, already another member's value.
  void SetDBValue(const QString& value);
  bool DBDefault() const { return DBDefault_; }
  // At most one control per parent and GroupIndex has it.
  void SetDBDefault(bool value);

  TlxSenderEvent OnClick;

  // True only while the control copies its value from or to the source.
  bool Syncing() const { return Link_.Syncing(); }
  bool SpaceDown() const { return Press_.SpaceDown(); }
  bool MouseHeld() const { return Press_.MouseHeld(); }
  bool MouseInside() const { return Press_.MouseInside(); }

  // End of building the form: attaches to the source set before (registers once only).
  virtual void Loaded() { Link_.Attach(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Shows whether the field of the current record holds DBValue, or goes unchecked and disabled.
  virtual void LoadValue();
  // The user's click: toggles or checks (unless ReadOnly), writes back, fires OnClick.
  virtual void Click();
  // The change notice of a click: writes the shown state into the field.
  virtual void Changed();

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The controls on the same parent with the same GroupIndex, this one excluded.
  std::vector<TlxCustomRadioCheck*> Siblings() const;
  // The exclusive group: the siblings, when GroupIndex is above 0 and there is a parent.
  std::vector<TlxCustomRadioCheck*> Group() const;
  void UncheckGroup();
  void FitToCaption();

  TlxAlignment Alignment_ = taRightJustify;
  bool AutoSize_ = true;
  bool Checked_ = false;
  std::int32_t GroupIndex_ = 0;
  bool ReadOnly_ = false;
  QString Caption_;
  QString DBValue_;
  bool DBDefault_ = false;
  TlxPressState Press_;
  TlxFieldLink Link_;
};

class TlxRadioCheck : public TlxCustomRadioCheck {
  Q_OBJECT
 public:
  using TlxCustomRadioCheck::TlxCustomRadioCheck;
};
