// Stand-ins of the controls' pop-up menu (`xbPopupMenu`) and its items (`TMenuItem`) under those
// class names, registered with ui's class registry until the controls' own classes take their
// place: what form texts and the menu callbacks need of them (items added by scripts, nested
// items, the pop-up at a point or at the mouse with its first item highlighted, the click that
// reaches the popup's script object).
#pragma once

class QMenu;

namespace zorv::ui {
class Component;
}

namespace zorv::hostcb {

// Registers both classes unless a class of that name is registered already. Any thread, once.
void RegisterStandInMenus();

// The Qt menu a popup or an item (its submenu, made on first use) shows; null for anything else.
QMenu* MenuOf(ui::Component* menuOrItem);

}  // namespace zorv::hostcb
