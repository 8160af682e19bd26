/*
 * Reports a command's outcome in one frame that is built once and reused. Show stores the kind,
 * puts in the sentence and calls Paint, which picks icon and background from the stored kind;
 * Clear empties the sentence and hides the frame. The kind outlives both, so a change of palette
 * or style can repaint from it at any moment.
 */
#include "MessageStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "lxIconPalette.h"

namespace {

// The strip's background: the window's own, tinted towards the kind's colour, so that it reads in
// light and dark palettes alike.
QColor Tinted(const QColor& window, const QColor& towards) {
  // Each channel moves 18 percent of the way and is cut to a whole number. White towards (220, 40,
  // 40): red 255 - 6.3 gives 248, green and blue 255 - 38.7 give 216.
  constexpr double kShare = 0.18;
  const auto mix = [](int a, int b) { return static_cast<int>(a + (b - a) * kShare); };
  return QColor(mix(window.red(), towards.red()), mix(window.green(), towards.green()),
                mix(window.blue(), towards.blue()));
}

}  // namespace

MessageStrip::MessageStrip(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("MessageStrip"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 4, 4, 4);
  Icon_ = new QLabel(this);
  Icon_->setObjectName(QStringLiteral("MessageIcon"));
  Icon_->setAlignment(Qt::AlignTop);
  layout->addWidget(Icon_, 0, Qt::AlignTop);
  Sentence_ = new QLabel(this);
  Sentence_->setObjectName(QStringLiteral("MessageSentence"));
  Sentence_->setWordWrap(true);
  // Plain text, so that angle brackets in a message appear as typed instead of being read as
  // markup.
  Sentence_->setTextFormat(Qt::PlainText);
  // The user may copy the sentence into a mail to the host.
  Sentence_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Sentence_, 1);
  Close_ = new QToolButton(this);
  Close_->setObjectName(QStringLiteral("btCloseMessage"));
  Close_->setIcon(PaletteAwareIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
  Close_->setAutoRaise(true);
  Close_->setFocusPolicy(Qt::StrongFocus);
  Close_->setToolTip(tr("Close this message"));
  Close_->setAccessibleName(tr("Close the message"));
  layout->addWidget(Close_, 0, Qt::AlignTop);
  connect(Close_, &QToolButton::clicked, this, &MessageStrip::Clear);
  // Hidden explicitly, so that showing the parent does not bring up an empty strip.
  hide();
}

void MessageStrip::Show(Kind kind, const QString& sentence) {
  Kind_ = kind;
  Sentence_->setText(sentence);
  Paint();
  const QString what = kind == Failure ? tr("Failed") : kind == Cancelled ? tr("Cancelled") : tr("Done");
  setAccessibleName(what);
  setAccessibleDescription(sentence);
  show();
}

// The focus is asked for before hide(), because a hidden widget loses it and the answer would then
// be no.
void MessageStrip::Clear() {
  // The keyboard goes back to the window rather than nowhere.
  const bool focused = Close_->hasFocus();
  Sentence_->clear();
  hide();
  if (focused && parentWidget()) parentWidget()->window()->setFocus(Qt::OtherFocusReason);
}

void MessageStrip::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) Paint();
}

void MessageStrip::Paint() {
  const QStyle::StandardPixmap icon = Kind_ == Failure     ? QStyle::SP_MessageBoxCritical
                                      : Kind_ == Cancelled ? QStyle::SP_MessageBoxInformation
                                                           : QStyle::SP_DialogApplyButton;
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  Icon_->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(side, side));
  const QColor towards = Kind_ == Failure     ? QColor(220, 40, 40)
                         : Kind_ == Cancelled ? QColor(230, 170, 30)
                                              : QColor(40, 170, 70);
  QPalette shown = palette();
  // Only the background is the strip's own; the text keeps the palette's colour.
  const QColor window =
      parentWidget() ? parentWidget()->palette().color(QPalette::Window) : shown.color(QPalette::Window);
  // setPalette raises another PaletteChange, which leads through changeEvent back here. The second
  // pass finds the colour already set and stops. The tint starts from the parent's colour, as
  // starting from the strip's own would deepen it on every pass.
  if (shown.color(QPalette::Window) != Tinted(window, towards)) {
    shown.setColor(QPalette::Window, Tinted(window, towards));
    setPalette(shown);
  }
}
