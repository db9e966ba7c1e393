// The UI-thread side of the form callbacks that other shell parts share: the modal-form list, the
// label edit's display format, and the click of a menu item a script added.
#pragma once
#include <string>
#include <vector>

class QWidget;

namespace zorv::ui {
class Component;
}

namespace zorv::hostcb {

// The forms shown modally by scripts, in the order they were shown; freed ones are dropped.
std::vector<QWidget*> ModalForms();
void ClearModalForms();

// A script's number format for a label edit: "#" becomes "0", padded on the left with "#" to 17.
std::string LabelEditDisplayFormat(const std::string& format);

// The click of a menu item a script added: the method "Exec" of the first popup menu among its
// owners, with the item's tag.
void MenuItemClicked(ui::Component* item);

// The class or one of its bases has this name (any letter case).
bool IsClass(const ui::Component* c, const char* className);

}  // namespace zorv::hostcb
