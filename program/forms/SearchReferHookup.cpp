/*
 * Connects the grid search and the reference lists to the shell by filling its hooks with lambdas.
 * The three hooks turn a std::exception into a log entry and a stop message, so it does not travel
 * on into the code that called the hook.
 */
#include "program/forms/SearchReferHookup.h"

#include "program/forms/fGridSearchVariant.h"
#include "program/forms/GridSettings.h"
#include "program/forms/fRefer.h"
#include "shell/controls/SearchReferHooks.h"
#include "shell/controls/xbGrid.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv {
namespace {

void Failed(const char* routine, const std::exception& e) {
  LogError(std::string(routine) + ": " + e.what());
  ShowMessage(e.what(), diStop);
}

}  // namespace

void InstallSearchAndReferForms() {
  SearchReferHooks& hooks = ProgramSearchReferHooks();
  hooks.scriptGridSearch = [](xbGrid& grid, int32_t formObject, int32_t menuObject) {
    try {
      ShowGridSearch(grid, formObject, menuObject);
    } catch (const std::exception& e) {
      Failed("ShowGridSearch", e);
    }
  };
  hooks.referEdit = [](xbLabelEditRefer& edit, bool typed, bool& cancel) {
    try {
      return RunReferEdit(edit, typed, cancel);
    } catch (const std::exception& e) {
      // Set here whatever RunReferEdit had put there, and before the message is shown, so the
      // caller learns of the failure.
      cancel = true;
      Failed("xbLabelEditRefer.DoButtonClick", e);
      return true;
    }
  };
  // A list lays out its columns from ColumnsTune and sorts by ReferSortParam through the
  // grid's own sort list.
  ReferGridLayout() = [](xbGrid& grid, const std::string& columnsTune, const std::string& sortParam) {
    // Nothing is caught here, so an exception from the column settings reaches the caller of the
    // layout function. An empty text leaves the grid's present columns or order alone.
    if (!columnsTune.empty()) forms::ApplyColumnSettings(grid, &columnsTune);
    if (!sortParam.empty()) grid.SortList = sortParam;
  };
  hooks.referCallerGrid = [](xbReferCaller& caller) {
    try {
      return RunReferCallerGrid(caller);
    } catch (const std::exception& e) {
      Failed("xbReferCaller.Execute", e);
      return false;
    }
  };
}

}  // namespace zorv
