// The menu bar's entries and their popups.
#include "bridge/debugger/dbgmenu.h"

#include "platform/base/codepage.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/windows.h"

namespace zorv {

// Holds the menu bar as a table and shows the popup of one entry at a time. dbgMenuBar builds the
// table on its first call and hands out the same object afterwards. dbgTrackMenu takes an entry's
// row from it, or the caller's window list for the entry numbered kDbgWindowsEntry, and returns
// the picked identifier without running the command. The order of the rows has to stay in step
// with that constant.
const std::vector<dbgMenuBarEntry>& dbgMenuBar() {
  static const std::vector<dbgMenuBarEntry> bar = {
      {"Файл",
       {{40002, "Открыть"}, {0, nullptr}, {40009, "Завершить работу приложения"}, {0, nullptr}, {40001, "Выход"}}},
      {"Вид",
       {{40023, "Стек вызовов\tShift+F2"},
        {40024, "Переменные\tShift+F3"},
        {40025, "Рабочие области\tShift+F4"},
        {40026, "Переменные окружения\tShift+F5"},
        {40027, "Окно выполнения\tShift+F6"}}},
      {"Настройки", {{40021, "Опции отладки"}}},
      {"Отладка",
       {{40007, "Продолжить выполнение программы\tF5"},
        {40004, "Продолжить выполнение программы без захода в функцию\tF10"},
        {40005, "Продолжить выполнение программы c заходом в функцию\tF11"},
        {40006, "Продолжить выполнение программы с выходом из функци\tShift+F11"},
        {0, nullptr},
        {40022, "Остановиться сейчас\tF8"},
        {40008, "Поставить/снять точку останова\tF9"}}},
      {"Окна", {}},  // the open source windows, filled as it opens
      {"Справка", {{40028, "Вызов справки"}, {0, nullptr}, {40029, "О программе..."}}},
  };
  return bar;
}

int dbgTrackMenu(gdi::HWND owner, int entry, int x, int y, const std::vector<std::pair<int, std::string>>& windows) {
  const auto& bar = dbgMenuBar();
  if (entry < 0 || entry >= int(bar.size())) return 0;
  gdi::HMENU menu = gdi::CreatePopupMenu();
  // Window captions go into the menu as they come, while the table's texts are converted from
  // UTF-8, so the caller has to pass captions already in Windows-1251.
  if (entry == kDbgWindowsEntry) {
    for (const auto& [id, caption] : windows) gdi::AppendMenu(menu, 0, gdi::UINT_PTR(id), caption.c_str());
  } else {
    for (const auto& item : bar[size_t(entry)].items) {
      if (item.id == 0)
        gdi::AppendMenu(menu, gdi::MF_SEPARATOR, 0, nullptr);
      else
        gdi::AppendMenu(menu, 0, gdi::UINT_PTR(item.id), base::utf8ToCp1251(item.text).c_str());
    }
  }
  gdi::POINT at{x, y};
  gdi::ClientToScreen(owner, &at);
  // TPM_RETURNCMD makes the call return the identifier itself, so the menu can be destroyed before
  // the caller acts on it.
  const int chosen = gdi::TrackPopupMenu(menu, gdi::TPM_RETURNCMD | gdi::TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr);
  gdi::DestroyMenu(menu);
  return chosen;
}

}  // namespace zorv
