// The debugger's dialogs as Qt dialogs (the controls are named by their numbers: "1011" ...):
// options (118), find (121), go to line (124), the source file chooser and the help.
#pragma once
#include <string>

#include "bridge/debugger/codeview.h"
#include "bridge/debugger/dbgsettings.h"

class QDialog;

namespace zorv {

bool dbgOptionsDialog(dbgSettings& s);
bool dbgFindDialog(dbgSettings& s);
bool dbgGotoLineDialog(dbgSettings& s);
// Searches the view with the stored text and choices; a failed search says so in a box.
bool dbgFindInView(dbgCodeView& v, const dbgSettings& s);
std::string dbgChooseSourceFile();
void dbgShowHelp();
// Tests answer the dialogs: called with each dialog before it runs; its answer replaces the run
// (1 OK, 0 Cancel), -1 runs the dialog.
void dbgSetDialogHook(int (*hook)(QDialog* dialog, int id));
// Held while one of the debugger's own dialogs or boxes runs: those block the debugger's windows
// as modal windows do, the program's do not (dbgframe).
struct dbgOwnModal {
  dbgOwnModal();
  ~dbgOwnModal();
  dbgOwnModal(const dbgOwnModal&) = delete;
  dbgOwnModal& operator=(const dbgOwnModal&) = delete;
};
bool dbgOwnModalOpen();
// A message box of the debugger's own.
int dbgMessageBox(const std::string& text, const std::string& caption, int type);

}  // namespace zorv
