// The debugger's frame "RUNTIME DEBUG v1.0" on the GUI thread: the kit's MDI main window with
// the tool strip, five panes in the dock sites, source windows, commands and keys.
#pragma once
#include <string>

#include "bridge/debugger/codeview.h"
#include "bridge/debugger/dbgcore.h"
#include "bridge/kit/xskit.h"

namespace zorv {

struct dbgSourceWindow {
  HWND hwnd = 0;
  xsControl ctl{};  // the owner record of the scroll bars (its window is hwnd)
  xsScroll* vScroll = nullptr;  // position: the view's first visible line
  xsScroll* hScroll = nullptr;  // position: the view's horizontal offset in pixels
  dbgCodeView* view = nullptr;
  xsTabStrip* status = nullptr;
  dbgModule* module = nullptr;
  std::string source, breakpointFile;
  int menuId = 0;
};

// The frame's parts the tests look at (GUI thread; null without a frame).
struct dbgFrameParts {
  xsControl* main = nullptr;
  xsTabStrip* menu = nullptr;  // the menu bar: one caption per entry
  xsTabStrip* strip = nullptr;
  xsControl* panes[5] = {};
  arsGrid* grStack = nullptr;
  arsGrid* grSets = nullptr;
  arsGrid* grWAList = nullptr;
  arsGrid* grWAStruct = nullptr;
  arsGrid* grWAIndex = nullptr;
  arsGrid* grWAProperty = nullptr;
  xsControl* trvVars = nullptr;
  xsControl* tabVars = nullptr;
  xsControl* editVar = nullptr;
  xsControl* tabWA = nullptr;
  xsControl* panelWA = nullptr;  // holds the list and the pages, with the bar between them
  xsControl* imEdit = nullptr;
  xsControl* imMemo = nullptr;
};
const dbgFrameParts* dbgFrameWindow();
// The source window of a module, made or brought forward, positioned at a 1-based line.
dbgSourceWindow* dbgOpenSource(dbgModule* module, int line);
dbgSourceWindow* dbgSourceOf(const dbgModule* module);
// Closes the frame as its own "Выход" does (held scripts go on); a run-time error may open it
// again. debugStop, the program's close, does the same and lets none.
void dbgCloseFrame();
// Menu commands by identifier (40001 ...); 1 when handled.
int dbgMenuCommand(int id);
// Tool-strip commands by item index.
int dbgCommand(int index);
// Fills the panes for the stopped thread.
void dbgRefreshCallStack();
void dbgListSets();
void dbgShowFrameVars(int depth);
// The timing report's text; with `show` it is shown in a box.
std::string dbgTimingReport(bool show);
// Immediate pane: evaluates the edit box's text at the selected frame.
void dbgImmediateEnter();

}  // namespace zorv

// Shows or hides a pane (docked back in its old row and place); 1 when visible afterwards. Also
// what a pane's close box runs.
extern "C" __attribute__((visibility("default"))) int ToolStackShowHide(xsControl* toolWnd);
