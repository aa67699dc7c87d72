/*
 * Gives screen readers a named page-tab list with one selectable child per tab, and has the
 * passport form report itself as a window. It does this through a factory that Qt asks whenever it
 * needs an interface for an object. Factory returns nullptr for every other object, so Qt falls
 * back to its own interfaces for them. PageTabListAccessible creates a PageTabAccessible for each
 * index only when child() asks for it, registers it with QAccessible, keeps the returned id, and
 * deletes all of them in its destructor. Each tab holds its bar through a QPointer plus an index,
 * so every call reads the bar's current state.
 */
#include "gui/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "gui/passport_window.h"

namespace chanspect {

namespace {

// One tab of a tab list: a page tab that a screen reader can select.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  // Only the action interface is offered, so a screen reader can press a tab; every other
  // interface type gets nullptr.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  // Tabs are created by index and never renumbered, so a bar that loses tabs can leave an
  // interface whose index is past count(); it then reports invalid, empty text and an empty rect.
  bool isValid() const override { return bar_ != nullptr && index_ < bar_->count(); }
  // No QObject stands behind a single tab, which is why the list registers these interfaces by
  // hand instead of Qt finding them through an object.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    // The parent is whatever interface Qt gives the bar, which is the PageTabListAccessible
    // whenever the factory made one for it.
    return QAccessible::queryAccessibleInterface(bar_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name: {
        // An accessible tab name set on the bar wins; when it is empty, the visible tab text is
        // read instead.
        const QString name = bar_->accessibleTabName(index_);
        return name.isEmpty() ? bar_->tabText(index_) : name;
      }
      case QAccessible::Description:
        return bar_->tabToolTip(index_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = bar_->tabRect(index_);
    // tabRect is in bar coordinates, but accessibility expects screen coordinates, so the top-left
    // corner is mapped to global and the size is kept.
    return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = bar_->currentIndex() == index_;
    // Focus belongs to the bar as a whole, so only the current tab counts as focused, and only
    // while the bar holds focus.
    state.focused = state.selected && bar_->hasFocus();
    state.disabled = !bar_->isEnabled() || !bar_->isTabEnabled(index_);
    state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    return state;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // Pressing a disabled or stale tab does nothing, as a click on it would.
    if (action == pressAction() && isValid() && bar_->isTabEnabled(index_)) {
      bar_->setCurrentIndex(index_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> bar_;
  int index_;
};

// A tab list named for what it is, whose children are its tabs.
class PageTabListAccessible final : public QAccessibleWidget {
 public:
  explicit PageTabListAccessible(QTabBar* bar)
      : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~PageTabListAccessible() override {
    // The tab interfaces were registered with QAccessible and are known to this list only by id,
    // so they are deleted through it when the list goes.
    for (const QAccessible::Id id : tabs_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= bar()->count()) return nullptr;
    // Interfaces are created for every index up to the one asked for, so tabs_[i] always belongs
    // to index i; asking for child 3 with an empty cache creates indices 0 to 3.
    while (static_cast<int>(tabs_.size()) <= index) {
      auto* tab = new PageTabAccessible(bar(), static_cast<int>(tabs_.size()));
      tabs_.push_back(QAccessible::registerAccessibleInterface(tab));
    }
    return QAccessible::accessibleInterface(tabs_[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i) {
      // Pointer comparison works because child() returns the same registered interface for an
      // index each time; the search creates interfaces for the indices it passes.
      if (this->child(i) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Qt passes screen coordinates, but tabAt needs bar coordinates; tabAt returns -1 when no tab
    // is under the point.
    const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    // Qt's own list takes its current tab's text for a name; ours is named.
    if (kind == QAccessible::Name && !bar()->accessibleName().isEmpty()) {
      return bar()->accessibleName();
    }
    return QAccessibleWidget::text(kind);
  }

 private:
  QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
  // Mutable because child() is const in the interface yet fills this cache.
  mutable std::vector<QAccessible::Id> tabs_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Objects that are not widgets are left to Qt's own interfaces.
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // The passport form gets the generic widget interface with the Window role instead of a client
  // area.
  if (className == QLatin1String(PassportWindow::staticMetaObject.className())) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  // Only a tab bar that has been given an accessible name gets the list interface; unnamed bars
  // keep Qt's.
  if (className == QLatin1String(QTabBar::staticMetaObject.className()) &&
      !widget->accessibleName().isEmpty()) {
    return new PageTabListAccessible(static_cast<QTabBar*>(widget));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
  // A function-local static runs the lambda only once, so creating several windows, each of which
  // calls this, installs the factory a single time.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace chanspect
