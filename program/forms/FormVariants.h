// The desktop program's smaller ways in shared windows: the script console window's system menu, new records and the caption-height allowance of script
// windows, ReplaceConnection, and the export DSetDSAfterAppendEvent.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace zorv {
namespace ui {
class Component;
}
class TZ5Form;
class TfrmUnit;
class xbGrid;
}  // namespace zorv

namespace zorv::forms {

// Installs these in the shell's windows.
void InstallFormVariants();

// The script console window's system menu: the close item (with `closeFlag`) is captioned
// "Закрыть"; without it a "Следующее окно" item and, after a separator, "Выбрать шрифт..." (1234).
void AdjustSystemMenu(TZ5Form& form, QMenu& menu, bool closeFlag);

// The control and every parent up to its window are visible and enabled (with `focus`, the
// control has the focus as well).
bool IsControlAvailable(const QWidget* control, bool focus);
// The new-record command: the window's one writable open data set, else the available grid
// (the focused one, else the first, when there are several).
void AddNewRecord(ui::Component& form);
// A record appended to the grid's data set when it takes new records, the grid on its first column.
void AppendGridRecord(xbGrid& grid);
// Every data set of the window closed and every business object deactivated.
void ReplaceConnection(ui::Component& form);

// The layout of the window's controls (alignment and anchors) remembered and set to none and top
// left, and put back.
class AnchorsHold {
public:
  explicit AnchorsHold(ui::Component& form);  // DisableAnchors
  ~AnchorsHold();                        // EnableAnchors
  AnchorsHold(const AnchorsHold&) = delete;
  AnchorsHold& operator=(const AnchorsHold&) = delete;

private:
  ui::Component& form_;
  std::vector<std::pair<int64_t, int64_t>> saved_;
};
// The caption height the stored forms were laid out for.
constexpr int kDesignCaptionHeight = 19;
// Grows the window by the difference between `captionHeight` and the designed caption while its
// controls hold their places.
void AllowForCaption(ui::Component& form, int captionHeight);
// The caption height a script window loses from its stored height here: its frame's title is
// outside the form, so none beyond what the forms were laid out for.
int ScriptWindowCaptionHeight();

}  // namespace zorv::forms

// For every script data set of the form (a window id), its script container's
// "SetAfterAppendEvent"(form, on). Nothing for 0 or a window that is not a form.
extern "C" __attribute__((visibility("default"))) void DSetDSAfterAppendEvent(uint32_t form, int32_t on);
