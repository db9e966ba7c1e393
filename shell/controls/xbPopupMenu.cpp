/*
 * Wraps Qt's menu and action as components, so that a form can build a pop-up menu from published
 * properties. Giving an item a parent puts its action into the menu that MenuOf finds for that
 * parent, which makes a submenu when the parent is an item. A chosen action goes through Click to
 * the item's OnClick and then to the script object of the owning menu, with the item's tag.
 */
#include "shell/controls/xbPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>

#include "shell/controls/xbControl.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {

xbPopupMenu::xbPopupMenu(ui::Component* owner) : ui::Component(owner), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName("xbPopupMenu");
  QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
    if (!OnPopup.assigned()) return;
    ui::EventArgs a;
    a.sender = this;
    ui::fireEvent(OnPopup, a);
  });
}

// Owned items go first, while menu_ still exists, because their destructors take their actions out
// of it.
xbPopupMenu::~xbPopupMenu() { destroyComponents(); }

void xbPopupMenu::Popup() {
  // One coordinate of 0 or more is enough to use both; -1 in both means the mouse position. They
  // are reset at once, so a position serves for one opening only.
  QPoint at = PopupX >= 0 || PopupY >= 0 ? QPoint(int(PopupX), int(PopupY)) : QCursor::pos();
  PopupX = PopupY = -1;
  QApplication::processEvents();  // what was pending runs before the menu takes the input
  menu_->popup(at);
  // Read after popup(), which runs OnPopup before showing, so items the handler adds or removes
  // are taken into account. popup() does not wait for the menu to close.
  const QList<QAction*> items = menu_->actions();
  if (items.isEmpty()) return;
  // Through the menu itself, not by keys put into the input: the first item, and its submenu.
  menu_->setActiveAction(items.first());
  if (QMenu* sub = items.first()->menu(); sub && !sub->actions().isEmpty()) {
    sub->popup(menu_->mapToGlobal(menu_->actionGeometry(items.first()).topRight()));
    sub->setActiveAction(sub->actions().first());
  }
}

TMenuItem::TMenuItem(ui::Component* owner) : ui::Component(owner), action_(std::make_unique<QAction>()) {
  QObject::connect(action_.get(), &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
  if (QMenu* menu = MenuOf(parentComponent())) menu->removeAction(action_.get());
  destroyComponents();
}

void TMenuItem::setParentComponent(ui::Component* parent) {
  // The old menu must be found before the base call replaces the parent. The action is then added
  // at the end, so items appear in the order they are given their parent.
  if (QMenu* old = MenuOf(parentComponent())) old->removeAction(action_.get());
  ui::Component::setParentComponent(parent);
  if (QMenu* menu = MenuOf(parent)) menu->addAction(action_.get());
}

QMenu* TMenuItem::SubMenu() {
  // Made on first request, and its mere existence stops Click from doing anything, so ask for it
  // only when an item is to be put in.
  if (!submenu_) {
    submenu_ = std::make_unique<QMenu>();
    action_->setMenu(submenu_.get());
  }
  return submenu_.get();
}

void TMenuItem::Click() {
  if (submenu_) return;  // an item with items opens them
  try {
    if (OnClick.assigned()) {
      ui::EventArgs a;
      a.sender = this;
      ui::fireEvent(OnClick, a);
    }
    // Follows owners, not parents, so an item in a submenu also finds its menu; the nearest one
    // wins. If OnClick throws, the script is not called, and the error is logged instead of
    // escaping into Qt's signal delivery.
    for (ui::Component* c = owner(); c; c = c->owner())
      if (auto* menu = dynamic_cast<xbPopupMenu*>(c)) {
        xbsCall(int32_t(menu->ScriptObject), "Exec", {XbsArg::Int(int32_t(tag()))});
        return;
      }
  } catch (const std::exception& e) {
    LogError("UserMenusClick: " + std::string(e.what()));
  }
}

QMenu* MenuOf(ui::Component* menuOrItem) {
  if (auto* popup = dynamic_cast<xbPopupMenu*>(menuOrItem)) return popup->Menu();
  // Not a plain lookup: for an item without a submenu this creates one.
  if (auto* item = dynamic_cast<TMenuItem*>(menuOrItem)) return item->SubMenu();
  return nullptr;
}

const ui::ClassInfo& xbPopupMenu::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("xbPopupMenu", &ui::Component::staticClassInfo());
    ui::ClassBuilder<xbPopupMenu>(*ci)
        .creatable()
        .boolean("AutoPopup", &xbPopupMenu::AutoPopup)
        .integer("ScriptObject", &xbPopupMenu::ScriptObject)
        .notStored()
        .integer("PopupX", &xbPopupMenu::PopupX)
        .notStored()
        .integer("PopupY", &xbPopupMenu::PopupY)
        .notStored()
        .event("OnPopup", &xbPopupMenu::OnPopup)
        .method("Popup", [](xbPopupMenu& m, ui::EventArgs& args) {
          // xbPopupButton finds this by name and sets PopupX and PopupY just before calling it.
          m.Popup();
          args.result = 1;
        });
    return ci;
  }();
  return *info;
}

const ui::ClassInfo& TMenuItem::staticClassInfo() {
  static ui::ClassInfo* info = [] {
    auto* ci = new ui::ClassInfo("TMenuItem", &ui::Component::staticClassInfo());
    ui::ClassBuilder<TMenuItem>(*ci)
        .creatable()
        .text("Caption", [](const TMenuItem& i) { return TextOf(i.Action()->text()); },
              [](TMenuItem& i, std::string v) { i.Action()->setText(QtText(v)); })
        .boolean("Enabled", [](const TMenuItem& i) { return i.Action()->isEnabled(); },
                 [](TMenuItem& i, bool v) { i.Action()->setEnabled(v); })
        .boolean("Checked", [](const TMenuItem& i) { return i.Action()->isChecked(); },
                 [](TMenuItem& i, bool v) {
                   // An action shows a check only when checkable, so any write, even false, turns
                   // that on; from then on Qt also flips the check on a click, before Click runs.
                   i.Action()->setCheckable(true);
                   i.Action()->setChecked(v);
                 })
        .boolean("Visible", [](const TMenuItem& i) { return i.Action()->isVisible(); },
                 [](TMenuItem& i, bool v) { i.Action()->setVisible(v); })
        .integer("HelpContext", &TMenuItem::HelpContext)
        .event("OnClick", &TMenuItem::OnClick);
    return ci;
  }();
  return *info;
}

}  // namespace zorv
