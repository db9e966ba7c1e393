// Popup menus attached to controls: items with numbers, texts and values; only the top level is
// shown, a text starting with "-" is a separator.
#include "bridge/kit/kitcore.h"

using namespace zorv::kit;

namespace {

// Keeps a menu as a tree of heap records and builds a system menu from its top level for the time
// it is shown. Items are appended one at a time, and the number given to a top-level item leads
// from the user's choice back to its record. The handle kept while the menu is up tells
// destruction to leave the freeing to the show.
xsMenuItem* appendItem(xsMenuItem*** items, int32_t* count) {
  size_t old = size_t(*count) * sizeof(xsMenuItem*);
  *items = static_cast<xsMenuItem**>(reallocate(*items, old, old + sizeof(xsMenuItem*)));
  auto* item = make<xsMenuItem>();
  (*items)[(*count)++] = item;
  return item;
}

// Frees the subtree first. OnRelease is called for a nonzero value and runs before the item's text
// and record go, so it can still read them.
void popupFreeItem(xsPopupMenu* menu, xsMenuItem* item) {
  for (int i = 0; i < item->subCount; ++i) popupFreeItem(menu, item->subItems[i]);
  release(item->subItems);
  if (item->value && menu->OnRelease) menu->OnRelease(menu, item->number, item);
  release(item->text);
  release(item);
}

void freeMenu(xsPopupMenu* menu) {
  release(menu->name);
  for (int i = 0; i < menu->itemCount; ++i) popupFreeItem(menu, menu->items[i]);
  release(menu->items);
  release(menu);
}

}  // namespace

XSKIT_API xsPopupMenu* xsPopupMenuInit(const char* name) {
  auto* menu = make<xsPopupMenu>();
  menu->name = copyText(name ? name : "MenuPopUp1");
  return menu;
}

// A null menu makes a new one; a null name keeps the present name.
XSKIT_API xsPopupMenu* xsPopupMenuCreate(xsPopupMenu* menu, const char* name) {
  if (!menu) return xsPopupMenuInit(name);
  if (name) {
    release(menu->name);
    menu->name = copyText(name);
  }
  return menu;
}

XSKIT_API xsMenuItem* xsPopupMenuAddItem(xsPopupMenu* menu, xsMenuItem* parentItem, const char* text, int, int,
                                         intptr_t value) {
  if (!menu) return nullptr;
  xsMenuItem* item = parentItem ? appendItem(&parentItem->subItems, &parentItem->subCount)
                                : appendItem(&menu->items, &menu->itemCount);
  item->text = copyText(text ? text : "");
  item->flags = item->text[0] == '-' ? MF_SEPARATOR : 0;
  // Taken after the append, so top-level items count from 1 and 0 stays free to mean that nothing
  // was chosen.
  item->number = menu->itemCount;
  item->value = value;
  return item;
}

XSKIT_API int xsPopupMenuShow(xsPopupMenu* menu, xsControl* control, int x, int y) {
  if (!menu || !control) return 0;
  HMENU shown = CreatePopupMenu();
  for (int i = 0; i < menu->itemCount; ++i) {
    const xsMenuItem* item = menu->items[i];
    AppendMenu(shown, item->flags ? item->flags : MF_STRING, UINT_PTR(item->number), item->text);
  }
  // Marks the menu as up; xsPopupMenuDestroy tests this while TrackPopupMenu is handling messages.
  menu->menu = shown;
  HWND owner = control->hwnd ? control->hwnd : hostWindowOf(control);
  // TPM_RETURNCMD makes the call return the chosen number, or 0 on a cancel, instead of sending a
  // command message.
  int chosen = TrackPopupMenu(shown, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, owner, nullptr);
  DestroyMenu(shown);
  menu->menu = 0;
  if (menu->destroyPending) {
    // Its control went while it was up: nothing is left to tell the choice to.
    freeMenu(menu);
    return 0;
  }
  // Number 2 is items[1]. The upper check matters because the list may have changed while the menu
  // was up.
  if (chosen > 0 && chosen <= menu->itemCount && menu->OnCommand)
    menu->OnCommand(menu, chosen, menu->items[chosen - 1]);
  return chosen > 0 ? chosen : 0;
}

XSKIT_API int xsPopupMenuDestroy(xsPopupMenu** address) {
  if (!address || !*address) return 0;
  xsPopupMenu* menu = *address;
  // The control is unlinked if it still points to this menu, so a menu attached since then is left
  // alone.
  if (menu->owner && menu->owner->popupMenu == menu) menu->owner->popupMenu = nullptr;
  menu->owner = nullptr;
  *address = nullptr;
  // A menu still up is freed by its show once it is down.
  if (menu->menu) menu->destroyPending = 1;
  else freeMenu(menu);
  return 1;
}
