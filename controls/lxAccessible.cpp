/*
 * Tells screen readers the name, description, state and actions of the program's own buttons and
 * check boxes, of tab pages and of menu commands. Qt calls the factory AccessibleControl with a
 * class name and an object, and gets back a matching interface or null, which leaves the object to
 * Qt's own. The interfaces keep no copy of captions or states but ask the control each time, so a
 * change shows at the next query. InstallAccessibleControls has to run before Qt can use any of
 * this.
 */
#include "lxAccessible.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

#include "lxButton.h"
#include "lxRadChk.h"

namespace {

// A doubled ampersand stands for a real one, so it is parked as a control character while the
// single ones are removed: "Save && &Close" becomes "Save & Close".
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

// A control with neither name nor caption is given its hint both as name and as description.
QString SpokenDescription(const QWidget* control) {
  return control->accessibleDescription().isEmpty() ? control->toolTip() : control->accessibleDescription();
}

// The factory creates this only for a TlxCustomButton, on which the cast in Button() relies.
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
    // A button held down by the space bar counts as pressed just like one held by the mouse.
    state.pressed = Button()->SpaceDown() || Button()->MouseHeld();
    state.defaultButton = Button()->Default();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // A screen reader can ask for the action at any time, so a disabled button has to be turned
    // away here.
    if (action == pressAction() && widget()->isEnabled()) Button()->Click();
  }

 private:
  TlxCustomButton* Button() const { return static_cast<TlxCustomButton*>(widget()); }
};

// A control with group index 0 is a check box, and one with any other index, say 3, is a radio
// button.
class AccessibleRadioCheck : public QAccessibleWidget {
 public:
  explicit AccessibleRadioCheck(TlxCustomRadioCheck* control)
      : QAccessibleWidget(control, control->GroupIndex() == 0 ? QAccessible::CheckBox : QAccessible::RadioButton) {}

  // The base class keeps the role it was built with, so the group index is read again here in case
  // it was set later.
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
    // sendEvent delivers the event before it returns, so events on the stack are enough. Press and
    // release are both sent, as a real key stroke would do.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(widget(), &press);
    QCoreApplication::sendEvent(widget(), &release);
  }

 private:
  TlxCustomRadioCheck* Control() const { return static_cast<TlxCustomRadioCheck*>(widget()); }
};

// QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is two parents up from
// a page. Any other widget gives null.
QTabWidget* PagesOf(QWidget* page) {
  QWidget* stack = page->parentWidget();
  if (!stack || !qobject_cast<QStackedWidget*>(stack)) return nullptr;
  return qobject_cast<QTabWidget*>(stack->parentWidget());
}

// Speaks a tab page by the label and the hint of its tab, unless the form gave the page a name or
// description of its own.
class AccessiblePage : public QAccessibleWidget {
 public:
  explicit AccessiblePage(QWidget* page) : QAccessibleWidget(page, QAccessible::PropertyPage) {}

  QString text(QAccessible::Text kind) const override {
    QTabWidget* pages = PagesOf(widget());
    // The index is looked up at each call, because pages can be moved or removed. At -1 the text
    // falls through to Qt's.
    const int index = pages ? pages->indexOf(widget()) : -1;
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty() && index >= 0)
      return WithoutAccelerator(pages->tabText(index));
    if (kind == QAccessible::Description && widget()->accessibleDescription().isEmpty() && index >= 0)
      return pages->tabToolTip(index);
    return QAccessibleWidget::text(kind);
  }
};

// A command of a menu or of the menu bar. Qt's own item says nothing of the command's hint; this one
// gives it as the description, as the status bar shows it.
class AccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // An action is no widget and has no place on the screen, so the menu or bar that shows it
  // supplies the window, the parent and the rectangle.
  AccessibleMenuItem(QWidget* owner, QAction* action) : Owner_(owner), Action_(action) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The caller gets a bare pointer and treats it as the action interface. With two base classes
    // that part lies at another address than the object itself, so the cast must come first.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QObject* object() const override { return Action_; }
  bool isValid() const override { return Action_ && Owner_; }
  QWindow* window() const override { return Owner_ ? Owner_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Owner_.data()); }
  // The one child an item can have is its submenu; child and indexOfChild follow this count.
  int childCount() const override { return Action_ && Action_->menu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(Action_->menu()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && childCount() && child->object() == Action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (!Action_) return {};
    // The menu shows the keys after a tab; they are the item's accelerator, not part of its name.
    const QString shown = Action_->text();
    // For "Save\tCtrl+S" the tab is at 4, so the name is "Save" and the accelerator "Ctrl+S".
    // Without a tab the position is -1, and left(-1) returns the whole text.
    const qsizetype tab = shown.indexOf(QLatin1Char('\t'));
    if (kind == QAccessible::Name) return WithoutAccelerator(shown.left(tab));
    if (kind == QAccessible::Description) return Action_->statusTip();
    if (kind == QAccessible::Accelerator)
      return tab >= 0 ? shown.mid(tab + 1) : Action_->shortcut().toString(QKeySequence::NativeText);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override {
    return Action_ && Action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    // The lines below use Action_ directly, so an item whose action or menu is gone has to leave
    // here, marked invalid.
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.disabled = !Action_->isEnabled();
    state.invisible = !Action_->isVisible();
    state.focusable = !Action_->isSeparator();
    state.checkable = Action_->isCheckable();
    state.checked = Action_->isChecked();
    state.hasPopup = Action_->menu() != nullptr;
    state.focused = ActiveAction() == Action_;
    return state;
  }
  QRect rect() const override {
    // A new QRect is invalid and stays so when the owner is gone or has no place for the action,
    // and then Owner_ is not used below. Otherwise the geometry is relative to the menu and is
    // moved to screen coordinates.
    QRect place;
    if (const auto* menu = qobject_cast<const QMenu*>(Owner_.data())) place = menu->actionGeometry(Action_);
    if (const auto* bar = qobject_cast<const QMenuBar*>(Owner_.data())) place = bar->actionGeometry(Action_);
    return place.isValid() ? QRect(Owner_->mapToGlobal(place.topLeft()), place.size()) : QRect();
  }

  QStringList actionNames() const override {
    // A separator can do nothing. An item with a submenu offers to show it, and any other offers
    // to be pressed.
    if (!isValid() || Action_->isSeparator()) return {};
    return {Action_->menu() ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    if (!isValid() || !Action_->isEnabled()) return;
    // Items of the bar and items with a submenu are made the active one, whatever the action's
    // name; only a plain menu item is triggered.
    if (auto* bar = qobject_cast<QMenuBar*>(Owner_.data())) {
      bar->setActiveAction(Action_);
    } else if (auto* menu = qobject_cast<QMenu*>(Owner_.data()); menu && Action_->menu()) {
      menu->setActiveAction(Action_);
    } else if (name == pressAction()) {
      // The menu is closed first, because the command may open a dialog and not return until that
      // is closed. The variable is still in scope from the condition above.
      if (menu) menu->hide();
      Action_->trigger();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAction* ActiveAction() const {
    if (const auto* menu = qobject_cast<const QMenu*>(Owner_.data())) return menu->activeAction();
    if (const auto* bar = qobject_cast<const QMenuBar*>(Owner_.data())) return bar->activeAction();
    return nullptr;
  }

  // A screen reader may hold the item longer than the menu or the action lives. QPointer turns
  // null when its object is deleted, which isValid() tests.
  QPointer<QWidget> Owner_;
  QPointer<QAction> Action_;
};

// The menu or menu bar an action is an item of; the window that takes its shortcuts is none.
QWidget* MenuOf(QAction* action) {
  // The first menu or bar found is taken when the action stands in several. Both are widgets, so
  // the cast holds.
  for (QObject* holder : action->associatedObjects())
    if (qobject_cast<QMenu*>(holder) || qobject_cast<QMenuBar*>(holder)) return static_cast<QWidget*>(holder);
  return nullptr;
}

// Qt asks first with the object's own class name and then with those of its base classes, so
// classes derived from these controls are found too. The casts rest on that name.
QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
  if (className == QLatin1String("TlxCustomButton")) return new AccessibleButton(static_cast<TlxCustomButton*>(object));
  if (className == QLatin1String("TlxCustomRadioCheck"))
    return new AccessibleRadioCheck(static_cast<TlxCustomRadioCheck*>(object));
  if (className == QLatin1String("QAction")) {
    auto* action = static_cast<QAction*>(object);
    // An action that stands in no menu, such as one used only for its shortcut, gets no interface
    // here.
    QWidget* menu = MenuOf(action);
    return menu ? new AccessibleMenuItem(menu, action) : nullptr;
  }
  // Only a page itself: a form's plain widgets further down speak as Qt makes them.
  if (className == QLatin1String("QWidget") && object->isWidgetType() && PagesOf(static_cast<QWidget*>(object)))
    return new AccessiblePage(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

// The static variable is set up only once, so further calls do not install the factory again.
void InstallAccessibleControls() {
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleControl);
    return true;
  }();
  (void)installed;
}
