/*
 * Turns a layout text into grid column settings, and lets the user pick a sort order that is then
 * set on the grid's script data set. ApplyColumnSettings parses the whole text before it touches
 * the grid, then matches entries to columns by field name. ShowSort reads key and caption pairs,
 * finds or builds the order on the script object, and tells the owner window's script last.
 * InstallGridSettings puts ShowSort into the shared ControlVariants hooks.
 */
#include "program/forms/GridSettings.h"

#include <QListWidget>
#include <optional>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/numbers.h"
#include "shell/controls/ControlVariants.h"
#include "shell/controls/GridSearch.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/NewDataset.h"
#include "shell/core/ScriptCall.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/database/texts.h"

namespace zorv::forms {

namespace {

// parts[5] is the highest index read later, so shorter entries have to be dropped before they are
// stored.
constexpr size_t kLayoutParts = 6;


// The layout's alignment codes: "0" centre, "1" right, anything else leaves the value.
int64_t AlignmentOf(const std::string& code, int64_t current) {
  if (code == "0") return xbGridColumn::taCenter;
  if (code == "1") return xbGridColumn::taRightJustify;
  return current;
}

// A boolean text: "True"/"False" in any case or a number (not 0 is true); false otherwise.
bool BooleanOf(const std::string& text) {
  std::string upper = base::upper1251(base::trimmed(text));
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  auto number = ui::parseIntegerText(upper);
  return number && *number != 0;
}

// The grid's columns; a grid showing every field gets one column per field first.
void EnsureColumns(xbGrid& grid) {
  if (grid.Columns.count() > 0) return;
  data::DataSet* ds = grid.AnyDataSet();
  if (!ds) return;
  for (int i = 0; i < ds->FieldCount(); ++i)
    static_cast<xbGridColumn&>(grid.Columns.add()).FieldName = ds->Fields(i).FieldName();
}

}  // namespace

void ApplyColumnSettings(xbGrid& grid, const std::string* text) {
  if (!text) return;
  std::vector<std::vector<std::string>> entries;
  for (const std::string& piece : base::splitAt(*text, '|')) {
    size_t first = piece.find_first_not_of(' ');
    // A blank piece, such as the one after a closing '|', is passed over without a log entry.
    if (first == std::string::npos) continue;
    std::vector<std::string> parts = base::splitAt(piece.substr(first), ';');
    if (parts.size() < kLayoutParts) {
      LogError("xbGrid.ApplyColumnSettings: " + piece.substr(first));
      continue;
    }
    entries.push_back(std::move(parts));
  }
  // Has to run before the loop: a grid without columns of its own would otherwise have nothing to
  // match.
  EnsureColumns(grid);
  grid.SetUpdating(true);
  for (int i = 0; i < grid.Columns.count(); ++i) {
    auto& column = static_cast<xbGridColumn&>(grid.Columns.item(i));
    std::string field = base::upper1251(column.FieldName);
    const std::vector<std::string>* entry = nullptr;
    // Case does not matter, and with two entries for one field the first one wins.
    for (const auto& e : entries)
      if (base::upper1251(base::trimmed(e[0])) == field) {
        entry = &e;
        break;
      }
    if (!entry) {
      column.Visible = false;
      continue;
    }
    // For "NAME;0;80;True;1;Client" the NAME column is centred, 80 wide and read-only, under a
    // right-aligned title "Client".
    const std::vector<std::string>& parts = *entry;
    column.Visible = true;
    column.Alignment = AlignmentOf(parts[1], column.Alignment);
    column.Width = int32_t(ui::parseIntegerText(base::trimmed(parts[2])).value_or(0));
    column.ReadOnly = BooleanOf(parts[3]);
    column.Title.Alignment = AlignmentOf(parts[4], column.Title.Alignment);
    column.Title.Caption = parts[5];
    column.AutoFitColWidth = true;
  }
  grid.AutoFitColWidths = true;
  grid.SetUpdating(false);
  grid.ApplyColumns();
}

void ShowSort(xbGrid& grid) {
  try {
    TApolloTable* ds = grid.DataSet();
    if (!ds) return;
    std::string list = ds->Active() ? ds->SortList() : std::string();
    if (list.empty()) list = grid.SortList;
    std::vector<std::string> items = ParseSortList(list);
    if (items.size() < 2) return;
    TfrmSortList menu(&grid, W("Сортировать по"));
    // Items alternate key and caption, so a last item without a partner is left out: five items
    // give two entries.
    for (size_t i = 0; i + 1 < items.size(); i += 2) menu.AddEntry(items[i + 1], items[i]);
    int chosen = 0;
    if (menu.List()->count() > 1) {
      menu.PlaceUnder(grid);
      if (ui::runModal(menu) != ui::mrOk) return;
      chosen = menu.List()->currentRow();
      if (chosen < 0) return;
    }
    // Row n of the menu has its key at index 2n: row 2 takes items[4].
    std::string key = items[size_t(chosen) * 2];
    if (key.empty() || key == ds->IndexName()) return;
    // 0 means that no order has this key, so one is added before SetIndexName asks for it by name.
    if (xbsCall(ds->xbsClassPointer, "OrdNumber", {XbsArg::Text(key)}) == 0)
      xbsCall(ds->xbsClassPointer, "addTmpIndexForSearch", {XbsArg::Text(key)});
    ds->SetIndexName(key);
    if (int32_t form = grid.FormObject()) xbsCall(form, "SetScopeAfterSort", {XbsArg::Text(key)});
  } catch (const std::exception& e) {
    LogError("xbGrid.ShowSort: " + std::string(e.what()));
  }
}

void InstallGridSettings() { ControlVariants().ShowSort = ShowSort; }

}  // namespace zorv::forms
