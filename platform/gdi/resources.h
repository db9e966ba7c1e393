// Pictures, icons, popup menus and message boxes, as the kit asks for them.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/windefs.h"

namespace zorv::gdi {

// BMP and ICO files (LR_LOADFROMFILE; Windows paths in any letter case), or named resources of the
// program: "IDB_CHOICE" is the Qt resource ":/res/IDB_CHOICE" with ".bmp", ".png" or ".ico".
// LR_LOADTRANSPARENT turns the colour of the top-left pixel into the window colour.
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags);
HICON LoadIcon(HINSTANCE instance, int id);  // the system's application icon (instance 0)

struct MenuItem {
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED
  UINT id = 0;
  std::string text;  // Windows-1251
};

HMENU CreatePopupMenu();
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
// The previous state (MF_GRAYED / MF_DISABLED bits), -1 when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL DestroyMenu(HMENU menu);
// Shows the menu at a screen point. With TPM_RETURNCMD answers the chosen item's id (0 for
// none); otherwise posts WM_COMMAND with it to the window and answers whether one was chosen.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect);

// Chooses in place of the user (tests): an item id, 0 for none, or nothing to show the menu.
using PopupMenuHook = std::function<std::optional<UINT>(const std::vector<MenuItem>&)>;
PopupMenuHook setPopupMenuHook(PopupMenuHook hook);

// Through platform/ui's message box (whose hook answers it in tests). Text in Windows-1251.
int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type);

}  // namespace zorv::gdi
