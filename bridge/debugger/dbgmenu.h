// The frame's menu bar: its entries with their commands (the identifiers dbgMenuCommand knows),
// shown as a strip of captions whose popups answer the chosen command.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/windefs.h"

namespace zorv {

struct dbgMenuItem {
  int id;            // 0: a separator
  const char* text;  // UTF-8 as written here; the menus take Windows-1251
};
struct dbgMenuBarEntry {
  const char* caption;
  std::vector<dbgMenuItem> items;
};
// "Файл", "Вид", "Настройки", "Отладка", "Окна", "Справка".
const std::vector<dbgMenuBarEntry>& dbgMenuBar();
constexpr int kDbgWindowsEntry = 4;  // "Окна": one item per open source window

// Shows the popup of a bar entry under a point of `owner` (client coordinates) and answers the
// chosen command (0 for none). `windows` are the open source windows as (identifier, caption).
int dbgTrackMenu(gdi::HWND owner, int entry, int x, int y, const std::vector<std::pair<int, std::string>>& windows);

}  // namespace zorv
