/*
 * Builds Qt menus out of form components. A menu component owns a QMenu, an item component owns a
 * QAction, and giving an item a parent adds its action to whatever menu MenuOf finds for that
 * parent. A click goes to MenuItemClicked with the item, until the item is asked for a menu of its
 * own: then it makes a submenu and opens that instead. The class tables publish the properties and
 * the Popup method, and RegisterStandInMenus makes both classes known by name.
 */
#include "shell/scriptforms/callbacks/PopupMenus.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "platform/ui/components.h"
#include "shell/core/QtText.h"
#include "shell/scriptforms/callbacks/Forms.h"

namespace zorv::hostcb {
namespace {

std::string W1251(const QString& text) { return base::fromQString(text); }

class xbPopupMenu : public ui::Component {
  ZORV_UI_PUBLISHED(xbPopupMenu)
public:
  explicit xbPopupMenu(ui::Component* owner) : ui::Component(owner), menu(std::make_unique<QMenu>()) {
    menu->setObjectName("xbPopupMenu");
  }
  ~xbPopupMenu() override { destroyComponents(); }

  // At (PopupX, PopupY) on the screen, or at the mouse when neither was given; the first item
  // highlighted. The point is used once.
  void Popup() {
    // One coordinate is enough to fix the point: PopupX 100 with PopupY left at -1 opens at (100,
    // -1), and (-200, 300) is taken as given. The mouse decides when both are negative.
    QPoint at = PopupX >= 0 || PopupY >= 0 ? QPoint(int(PopupX), int(PopupY)) : QCursor::pos();
    PopupX = PopupY = -1;
    const QList<QAction*> items = menu->actions();
    // popup returns without waiting for a choice, unlike exec, so the highlight can follow here
    // and the click arrives later through the item's action.
    menu->popup(at);
    if (!items.isEmpty()) menu->setActiveAction(items.first());
  }

  // Shows the actions without owning them; each belongs to its TMenuItem.
  std::unique_ptr<QMenu> menu;
  bool AutoPopup = false;  // a right click on the owner does not open it
  int64_t ScriptObject = 0;
  int64_t PopupX = -1, PopupY = -1;
};

class TMenuItem : public ui::Component {
  ZORV_UI_PUBLISHED(TMenuItem)
public:
  explicit TMenuItem(ui::Component* owner) : ui::Component(owner), action(std::make_unique<QAction>()) {
    QObject::connect(action.get(), &QAction::triggered, [this] { MenuItemClicked(this); });
  }
  ~TMenuItem() override { destroyComponents(); }

  void setParentComponent(ui::Component* parent) override {
    // The old menu has to be looked up before the base class changes the parent, or the action
    // would stay in both menus.
    if (QMenu* old = MenuOf(parentComponent())) old->removeAction(action.get());
    ui::Component::setParentComponent(parent);
    if (QMenu* menu = MenuOf(parent)) menu->addAction(action.get());
  }

  // An item that gets items of its own opens them instead of being clicked.
  QMenu* SubMenu() {
    if (!submenu) {
      submenu = std::make_unique<QMenu>();
      // Happens once, with the first submenu. Nothing connects the click again, so the item
      // remains an opener even when its subitems are gone.
      QObject::disconnect(action.get(), &QAction::triggered, nullptr, nullptr);
      action->setMenu(submenu.get());
    }
    return submenu.get();
  }

  // The submenu outlives the action that shows it.
  std::unique_ptr<QMenu> submenu;
  std::unique_ptr<QAction> action;
  int64_t HelpContext = 0;
};

template <class T>
ui::ClassInfo& MakeClass(const char* name) {
  auto* ci = new ui::ClassInfo(name, &ui::Component::staticClassInfo());
  ui::ClassBuilder<T>(*ci).creatable();
  return *ci;
}

}  // namespace

const ui::ClassInfo& xbPopupMenu::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    ui::ClassInfo* ci = &MakeClass<xbPopupMenu>("xbPopupMenu");
    ui::ClassBuilder<xbPopupMenu>(*ci)
        .boolean("AutoPopup", &xbPopupMenu::AutoPopup)
        .integer("ScriptObject", &xbPopupMenu::ScriptObject)
        .integer("PopupX", &xbPopupMenu::PopupX)
        .integer("PopupY", &xbPopupMenu::PopupY)
        .method("Popup", [](xbPopupMenu& m, ui::EventArgs& args) {
          m.Popup();
          args.result = 1;
        });
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TMenuItem::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    ui::ClassInfo* ci = &MakeClass<TMenuItem>("TMenuItem");
    ui::ClassBuilder<TMenuItem>(*ci)
        .text("Caption", [](const TMenuItem& i) { return W1251(i.action->text()); },
              [](TMenuItem& i, std::string v) { i.action->setText(Q(v)); })
        .boolean("Enabled", [](const TMenuItem& i) { return i.action->isEnabled(); },
                 [](TMenuItem& i, bool v) { i.action->setEnabled(v); })
        .integer("HelpContext", &TMenuItem::HelpContext);
    return ci;
  }();
  return *info;
}

// Asking about an item turns it into an opener, so call this just where a menu is wanted. A null
// component fails both casts and gives null.
QMenu* MenuOf(ui::Component* menuOrItem) {
  if (auto* popup = dynamic_cast<xbPopupMenu*>(menuOrItem)) return popup->menu.get();
  if (auto* item = dynamic_cast<TMenuItem*>(menuOrItem)) return item->SubMenu();
  return nullptr;
}

void RegisterStandInMenus() {
  static const bool done = [] {
    // A class already found under the name wins, so a replacement has to be registered before the
    // first call; later calls do nothing.
    for (const ui::ClassInfo* c : {&xbPopupMenu::staticClassInfo(), &TMenuItem::staticClassInfo()})
      if (!ui::findClass(c->name())) ui::registerClass(*c);
    return true;
  }();
  (void)done;
}

}  // namespace zorv::hostcb
