#include "lxAccessible.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>

#include "lxButton.h"
#include "lxRadChk.h"

namespace {

QString WithoutAccelerator(QString text) {
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

// The text a control is spoken by: what the form set for it, else its caption, else its hint.
QString SpokenName(const QWidget* control, const QString& caption) {
  if (!control->accessibleName().isEmpty()) return control->accessibleName();
  if (!caption.isEmpty()) return WithoutAccelerator(caption);
  return control->toolTip();
}

QString SpokenDescription(const QWidget* control) {
  return control->accessibleDescription().isEmpty() ? control->toolTip() : control->accessibleDescription();
}

class AccessibleButton : public QAccessibleWidget {
 public:
  explicit AccessibleButton(TlxCustomButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return SpokenName(widget(), Button()->Caption());
    if (kind == QAccessible::Description) return SpokenDescription(widget());
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = Button()->SpaceDown() || Button()->MouseHeld();
    state.defaultButton = Button()->Default();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && widget()->isEnabled()) Button()->Click();
  }

 private:
  TlxCustomButton* Button() const { return static_cast<TlxCustomButton*>(widget()); }
};

class AccessibleRadioCheck : public QAccessibleWidget {
 public:
  explicit AccessibleRadioCheck(TlxCustomRadioCheck* control)
      : QAccessibleWidget(control, control->GroupIndex() == 0 ? QAccessible::CheckBox : QAccessible::RadioButton) {}

  QAccessible::Role role() const override {
    return Control()->GroupIndex() == 0 ? QAccessible::CheckBox : QAccessible::RadioButton;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return SpokenName(widget(), Control()->Caption());
    if (kind == QAccessible::Description) return SpokenDescription(widget());
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Control()->Checked();
    state.readOnly = Control()->ReadOnly();
    return state;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  // The space bar is the user's own way to click it, so the field is written as by a click.
  void doAction(const QString& action) override {
    if (action != toggleAction() || !widget()->isEnabled()) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(widget(), &press);
    QCoreApplication::sendEvent(widget(), &release);
  }

 private:
  TlxCustomRadioCheck* Control() const { return static_cast<TlxCustomRadioCheck*>(widget()); }
};

QTabWidget* PagesOf(QWidget* page) {
  QWidget* stack = page->parentWidget();
  if (!stack || !qobject_cast<QStackedWidget*>(stack)) return nullptr;
  return qobject_cast<QTabWidget*>(stack->parentWidget());
}

class AccessiblePage : public QAccessibleWidget {
 public:
  explicit AccessiblePage(QWidget* page) : QAccessibleWidget(page, QAccessible::PropertyPage) {}

  QString text(QAccessible::Text kind) const override {
    QTabWidget* pages = PagesOf(widget());
    const int index = pages ? pages->indexOf(widget()) : -1;
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty() && index >= 0)
      return WithoutAccelerator(pages->tabText(index));
    if (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty() && index >= 0)
      return pages->tabToolTip(index);
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
  if (className == QLatin1String("TlxCustomButton")) return new AccessibleButton(static_cast<TlxCustomButton*>(object));
  if (className == QLatin1String("TlxCustomRadioCheck"))
    return new AccessibleRadioCheck(static_cast<TlxCustomRadioCheck*>(object));
  // Only a page itself: a form's plain widgets further down speak as Qt makes them.
  if (className == QLatin1String("QWidget") && object->isWidgetType() && PagesOf(static_cast<QWidget*>(object)))
    return new AccessiblePage(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleControl);
    return true;
  }();
  (void)installed;
}
