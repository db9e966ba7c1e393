// The shell's settings windows: the view settings "Настройка вида", the shortcuts "Настройка
// сочетания клавиш" with the one-key dialog "Изменить сочетание клавиш", and the console font
// choice "Выбор шрифта". What they change is kept in the user's settings at once.
#pragma once
#include <cstdint>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace zorv {

// True when the window was left with "Закрыть"; the state shown is saved either way.
bool StartViewSettings();
// PanelsSetting: "0" large icons / "1" small, the scale as a character code, "0", short names.
std::string PanelsSettingText(bool largeIcons, int scale, bool shortNames);
// The scale's label: "нет" for 10, else "x" and the scale in tenths ("x1.2").
std::string ScaleLabel(int scale);

void StartSettings();
// The one-key dialog over the selected leaf of the shortcut tree; its modal result.
int StartHotKey(QTreeWidget* tree);
// A key that types or edits text when pressed without Ctrl or Alt: refused as a command's shortcut,
// since the application's key hook would take it from every field.
bool TypesText(uint16_t shortCut);
// Another leaf of the tree holding this non-zero shortcut; null when none.
QTreeWidgetItem* ShortCutOwner(QTreeWidget* tree, QTreeWidgetItem* except, uint16_t shortCut);
// The shortcuts of the tree's leaves given to their actions and written to [HotKeys].
void ApplyHotKeys(QTreeWidget* tree);

// True when the user applied a change of the console font.
bool StartChangeFont();

}  // namespace zorv
