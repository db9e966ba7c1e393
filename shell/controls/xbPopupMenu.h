// The pop-up menu of script forms (xbPopupMenu) and its items (TMenuItem): a menu that opens only
// on request (AutoPopup false), at a point with its first item selected and that item's submenu
// open; its items call the script object's "Exec" with their tag.
#pragma once
#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "platform/ui/components.h"

class QAction;

namespace zorv {

class xbPopupMenu : public ui::Component {
  ZORV_UI_PUBLISHED(xbPopupMenu)
public:
  explicit xbPopupMenu(ui::Component* owner = nullptr);
  ~xbPopupMenu() override;

  QMenu* Menu() const { return menu_.get(); }
  // Opens at (PopupX, PopupY) on the screen, or at the mouse when neither was given (the point
  // is used once): the first item selected and, when it has one, its submenu open.
  void Popup();

  bool AutoPopup = false;  // a right click on the owner does not open it
  int64_t ScriptObject = 0;
  int64_t PopupX = -1, PopupY = -1;
  ui::EventHandler OnPopup;

private:
  std::unique_ptr<QMenu> menu_;
};

class TMenuItem : public ui::Component {
  ZORV_UI_PUBLISHED(TMenuItem)
public:
  explicit TMenuItem(ui::Component* owner = nullptr);
  ~TMenuItem() override;

  void setParentComponent(ui::Component* parent) override;
  QAction* Action() const { return action_.get(); }
  // The item's own items open from it; made on first use.
  QMenu* SubMenu();
  // Runs the item: the menu's script object's "Exec" with the tag.
  void Click();

  int64_t HelpContext = 0;
  ui::EventHandler OnClick;

private:
  std::unique_ptr<QMenu> submenu_;  // outlives the action that shows it
  std::unique_ptr<QAction> action_;
};

// The Qt menu a pop-up menu or an item shows (an item's submenu, made on first use).
QMenu* MenuOf(ui::Component* menuOrItem);

}  // namespace zorv
