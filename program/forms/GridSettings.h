// The desktop program's grid additions: the column layout text and the sort menu that sets the
// data set's order itself.
#pragma once
#include <string>

namespace zorv {
class xbGrid;
}

namespace zorv::forms {

// Installs the program's sort menu in the shell's grids.
void InstallGridSettings();

// Lays out the grid's columns from `text` ("FIELD;alignment;width;read-only;title alignment;
// title|..."): a column without an entry is hidden, one with an entry takes its settings. An
// entry is the column's when its first part is the field's name; an entry of fewer than six
// parts is skipped and logged. The columns with an entry then share the grid's width in the
// proportion of their widths (auto-fit). A null text changes nothing.
void ApplyColumnSettings(xbGrid& grid, const std::string* text);

// The program's sort menu over the grid's script data set: the data set's "SortList" (else the
// grid's own), one pair taken at once, the chosen order made when the data set has none by that
// key, then "SetScopeAfterSort" on the owner window's script object.
void ShowSort(xbGrid& grid);

}  // namespace zorv::forms
