// The frame: debugRun and debugStop, the kit's MDI main window with its tool strip, indicator
// timer and five panes, the source windows, the commands and the stop's display.
#include "bridge/debugger/dbgframe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtCore/qresource.h>
#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/debugger/codewindow.h"
#include "bridge/debugger/dbgdialogs.h"
#include "bridge/debugger/dbgmenu.h"
#include "bridge/debugger/dbgvartree.h"
#include "bridge/debugger/dbgvalues.h"
#include "bridge/debugger/debugger.h"
#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"
#include "utility/trimbo.h"

// The tool strip's pictures live in the library's resources.
static void registerDebuggerPictures() { Q_INIT_RESOURCE(debugger); }

namespace zorv {

using namespace zorv::gdi;

namespace {

constexpr const char* kMessageClass = "dbgMDIMainWindowClass";
constexpr const char* kSourceClass = "dbgEditFileWindowClass";
constexpr UINT kIndicatorTimer = 7070;
constexpr int VK_RETURN = 0x0D, VK_INSERT = 0x2D, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F8 = 0x77,
              VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A;

std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

struct FrameState final : dbgFrameSink {
  dbgFrameParts parts;
  HWND messages = 0;
  xsControl* bar = nullptr;
  std::vector<std::unique_ptr<dbgSourceWindow>> sources;
  int varsPage = 1, waPage = 1;
  dbgVmState* shown = nullptr;
  int shownDepth = 0;
  dbgVariableTrees trees;  // the variables pane's models, kept across stops
  // Results of members the debugger evaluated, shown in the tree until the next stop.
  std::vector<std::pair<DynVMSession*, VMItem*>> evaluated;
  void releaseEvaluated() {
    for (auto& [vm, item] : evaluated) xItemRelease(vm, item);
    evaluated.clear();
  }
  int nextMenuId = 50000;
  bool closeAllowed = false;
  bool openingWindows = false;  // the debugger itself sizes and focuses source windows
  bool closing = false;  // nothing opens while the frame closes
  bool indicatorStopped = false;
  bool viewsStopped = false;  // whether the code views last drew the held line
  // The frame takes the keyboard at a stop (the user steps from it).
  void bringForward() {
    if (GetForegroundWindow() != parts.main->hwnd) SetForegroundWindow(parts.main->hwnd);
  }
  void showStop(dbgVmState& rec, int line) override;
  void vmGone(dbgVmState& rec) override;
  void postMortem(dbgVmState& rec) override;
};

FrameState* g_frame = nullptr;
std::atomic<HWND> g_messages{0};

dbgSettings& settings() { return dbgState().settings; }

long deliverToFrame(unsigned message, void* w, intptr_t l) {
  HWND h = g_messages.load();
  return h ? long(SendMessage(h, message, WPARAM(w), LPARAM(l))) : 0;
}

LRESULT messageProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m >= 0x8400 && m <= 0x8470 && g_frame)
    return dbgHandleFrameMessage(g_frame, m, reinterpret_cast<void*>(w), intptr_t(l));
  return DefWindowProc(hwnd, m, w, l);
}

// ---- panes ----

struct Held {
  dbgVmState* rec = nullptr;
  DynVMSession* vm = nullptr;
  int depth = 0;
  bool stopped = false;
  bool extended = false;
};

Held held() {
  Held h;
  std::lock_guard g(dbgState().lock);
  h.stopped = dbgState().stopped != 0 || (g_frame && g_frame->shown && g_frame->shown->postMortem);
  h.rec = g_frame ? g_frame->shown : nullptr;
  h.vm = h.rec ? h.rec->vm : nullptr;
  h.depth = dbgState().currentDepth;
  h.extended = settings().extendedInfo != 0;
  return h;
}

void setRow(arsSet* set, int record, std::initializer_list<std::string> values) {
  int field = 1;
  for (const auto& v : values) arsSetFieldValue(set, record, field++, v.c_str());
}

void showGrid(arsGrid* g) {
  if (!g) return;
  arsGridReset(g);
  arsGridShow(g);
}

std::string functionPart(const std::string& proc) {
  size_t c = proc.rfind(':');
  return c == std::string::npos ? proc : proc.substr(c + 1);
}

// Depth of the call-stack grid's current row (row 1 is the innermost frame).
int selectedDepth() {
  Held h = held();
  if (!g_frame || !g_frame->parts.grStack) return h.depth;
  arsSet* set = g_frame->parts.grStack->set;
  int row = set ? arsSkip(set, 0) : 1;
  if (row < 1) row = 1;
  return std::max(1, h.depth - row + 1);
}

// Sends a member's message to a held object with the script's error handling left alone; null
// when it raised an error (the member then shows no value).
VMItem* evaluateMember(VMItem* object, const std::string& name) {
  Held h = held();
  if (!g_frame || !h.vm) return nullptr;
  {
    std::lock_guard g(dbgState().lock);
    dbgState().evaluating = 1;
  }
  VMItem* r = dbgEvalBlock(h.vm, object, name.c_str(), 0, nullptr);
  {
    std::lock_guard g(dbgState().lock);
    dbgState().evaluating = 0;
    dbgState().evalError = r ? 0 : 1;
  }
  if (r) g_frame->evaluated.emplace_back(h.vm, r);
  return r;
}

dbgVariableTrees::Reader readerOf(const Held& h) {
  dbgVariableTrees::Reader r;
  r.vm = h.vm;
  r.extended = h.extended;
  {
    std::lock_guard g(dbgState().lock);
    r.options = settings();
  }
  r.evaluate = evaluateMember;
  return r;
}

// A frame chosen in the call stack shows where it stands: its module's window at its line, the
// focus back on the stack (a frame without debugging information or source opens nothing).
void showFrameSource(xsControl* grid, int depth) {
  Held h = held();
  if (!g_frame || !h.stopped || !h.vm || !h.rec || depth < 1 || depth >= kDbgMaxDepth) return;
  const int line = dbgProcLine(h.vm, depth);
  if (line < 1 || !*dbgProcName(h.vm, depth)) return;
  dbgModule* module;
  {
    std::lock_guard g(dbgState().lock);
    module = h.rec->frames[depth].module;
  }
  if (!module || !module->exists || !dbgOpenSource(module, line)) return;
  SetFocus(grid->hwnd);
}

int onExpand(xsControl* view, void*, xsTreeNode* node) {
  Held h = held();
  if (!h.stopped || !node || !g_frame) return 1;
  g_frame->trees.fillMembers(view, node, readerOf(h));
  return 1;
}

int onSelect(xsControl*, void*, xsTreeNode* node) {
  if (g_frame && node && node->texts) xsEditBoxSetText(g_frame->parts.editVar, node->texts[1] ? node->texts[1] : "");
  return 1;
}

}  // namespace

void dbgShowFrameVars(int depth) {
  Held h = held();
  if (!g_frame || !g_frame->parts.trvVars) return;
  xsControl* view = g_frame->parts.trvVars;
  if (!h.stopped || !h.rec || depth < 1 || depth >= kDbgMaxDepth) {
    xsTreeViewSetTree(view, nullptr, 0);
    xsTreeViewRefresh(view);
    return;
  }
  std::vector<dbgVariableTrees::Variable> vars;
  const dbgFrame& f = h.rec->frames[depth];
  const int page = g_frame->varsPage;
  dbgVariableTrees::Key key{h.rec, page, 0, nullptr};
  switch (page) {
    case 1:
      key.depth = depth, key.scope = f.procName;
      for (const auto& v : f.vars) vars.push_back({v.name, dbgVarItem(h.vm, depth, v)});
      break;
    case 4:
      key.scope = f.module;
      if (f.module)
        for (const auto& v : f.module->statics) vars.push_back({v.name, dbgVarItem(h.vm, depth, v)});
      break;
    default: {
      const int wanted = page == 2 ? 2 : 1;
      for (int i = 1; i <= dbgMemvarCount(h.vm); ++i) {
        int kind = 0;
        std::string name = dbgMemvarName(h.vm, i, &kind);
        if (kind == wanted) vars.push_back({name, dbgMemvar(h.vm, name.c_str(), &kind)});
      }
    }
  }
  g_frame->trees.show(view, key, vars, readerOf(h));
  // The edit box shows the selected node's value as this stop and this model have it, not the
  // one of the last stop or of another script's variables.
  const xsTree* model = kit::as<xsTreeView>(view)->tree;
  const xsTreeNode* selected = model ? model->current : nullptr;
  xsEditBoxSetText(g_frame->parts.editVar, selected && selected->texts && selected->texts[1] ? selected->texts[1] : "");
}

namespace {
// The order a header click chose holds for the rows a stop writes again.
void sortAgain(arsSet* set) {
  if (set->sortState[1]) arsOrderBy(set, set->sortState[1], set->sortState[0]);
}

// A header click while a script is held sorts the list: its sorted column steps ascending,
// descending, unsorted; another column starts ascending.
int sortByHeader(xsControl* grid, void*, int column) {
  if (!g_frame || !held().stopped) return 1;
  arsSet* set = nullptr;
  for (arsGrid* g : {g_frame->parts.grSets, g_frame->parts.grWAList})
    if (g && g->grid == grid) set = g->set;
  if (!set) return 1;
  const int direction = set->sortState[1] == column ? (set->sortState[0] + 1) % 3 : 1;
  arsOrderBy(set, column, direction);
  xsGridSync(grid);
  xsGridSetObyInfo(grid, column, direction);
  return 1;
}
}  // namespace

void dbgListSets() {
  Held h = held();
  if (!g_frame || !g_frame->parts.grSets || !h.vm) return;
  arsSet* set = g_frame->parts.grSets->set;
  for (int row = 1; row <= 60; ++row) {
    const char *name = "", *value = "";
    char type = 'U';
    dbgSetInfo(h.vm, row, &name, &value, &type);
    if (arsRecCount(set) < row) arsAddRecord(set);
    setRow(set, row, {name, value, std::string(1, type)});
  }
  sortAgain(set);
  showGrid(g_frame->parts.grSets);
}

namespace {

void showWorkArea() {
  Held h = held();
  auto& p = g_frame->parts;
  arsGrid* pages[3] = {p.grWAStruct, p.grWAIndex, p.grWAProperty};
  for (arsGrid* g : pages)
    if (g) arsClear(g->set);
  if (h.stopped && h.vm && p.grWAList && arsRecCount(p.grWAList->set) > 0) {
    char number[16] = {};
    arsGetData(p.grWAList->set, std::max(1, arsSkip(p.grWAList->set, 0)), 1, number, sizeof number);
    const int area = std::atoi(number);
    if (g_frame->waPage == 1) {
      const VMFieldText* fields = nullptr;
      int n = dbfReadRecord(h.vm, area, &fields);
      for (int i = 0; i < n; ++i) {
        const char t = fields[i].type;
        const char letter = t == 'D' ? 'D' : t == 'L' ? 'L' : t == 'C' ? 'C' : t == 'M' ? 'M'
                          : std::strchr("NFIBY", t) ? 'N' : 'U';
        int r = arsAddRecord(p.grWAStruct->set);
        setRow(p.grWAStruct->set, r, {fields[i].name, letter == 'M' || letter == 'U' ? "" : fields[i].value,
                                      std::string(1, letter), std::to_string(fields[i].len), std::to_string(fields[i].dec)});
      }
    } else if (g_frame->waPage == 2) {
      const VMOrderText* orders = nullptr;
      int n = dbfAreaOrders(h.vm, area, &orders);
      for (int i = 0; i < n; ++i)
        setRow(p.grWAIndex->set, arsAddRecord(p.grWAIndex->set),
               {orders[i].name, orders[i].keyExpr, orders[i].forExpr, orders[i].topScope, orders[i].bottomScope});
    } else {
      const VMPropText* props = nullptr;
      int n = dbfAreaProperties(h.vm, area, &props);
      for (int i = 0; i < n; ++i)
        setRow(p.grWAProperty->set, arsAddRecord(p.grWAProperty->set), {props[i].name, props[i].value, std::string(1, props[i].type)});
    }
  }
  // One page shows, in the place the three share; the others stay hidden.
  for (int i = 0; i < 3; ++i) {
    if (!pages[i]) continue;
    arsGridReset(pages[i]);
    if (i + 1 == g_frame->waPage) {
      arsGridShow(pages[i]);
    } else {
      pages[i]->grid->visible = 0;
      ShowWindow(pages[i]->grid->hwnd, SW_HIDE);
    }
  }
}

void refreshWorkAreas() {
  Held h = held();
  auto& p = g_frame->parts;
  if (!p.grWAList) return;
  arsSet* set = p.grWAList->set;
  char alias[256] = {};
  if (arsRecCount(set) > 0) arsGetData(set, std::max(1, arsSkip(set, 0)), 2, alias, sizeof alias);
  arsClear(set);
  int keep = 1;
  if (h.stopped && h.vm) {
    const VMAreaText* areas = nullptr;
    int n = dbfAreaList(h.vm, &areas);
    char number[16];
    for (int i = 0; i < n; ++i) {
      std::snprintf(number, sizeof number, "%4d", areas[i].number);
      int r = arsAddRecord(set);
      setRow(set, r, {number, areas[i].alias, areas[i].file});
    }
    sortAgain(set);
    for (int r = 1; r <= arsRecCount(set); ++r)
      if (strcasecmp(alias, arsGetDataPtr(set, r, 2)) == 0) keep = r;
  }
  showGrid(p.grWAList);
  if (arsRecCount(set) > 0) arsGoTo(set, keep);
  showWorkArea();
}

}  // namespace

void dbgRefreshCallStack() {
  Held h = held();
  if (!g_frame || !g_frame->parts.grStack) return;
  arsSet* set = g_frame->parts.grStack->set;
  arsClear(set);
  if (h.stopped && h.vm) {
    for (int d = h.depth, row = 1; d >= 1; --d, ++row) {
      std::string proc = dbgProcName(h.vm, d);
      int line = dbgProcLine(h.vm, d);
      char lineText[32], depthText[32];
      std::snprintf(lineText, sizeof lineText, "%d:%d", line, dbgParamCount(h.vm, d));
      std::snprintf(depthText, sizeof depthText, "%d:%d", 0, d);
      size_t colon = proc.rfind(':');
      std::string module = line != 0 && colon != std::string::npos ? proc.substr(0, colon + 1)
                                                                  : cp("...нет отладочной информации...");
      int r = arsAddRecord(set);
      setRow(set, r, {proc.empty() ? "???" : functionPart(proc), lineText, module, depthText});
    }
  }
  showGrid(g_frame->parts.grStack);
  if (arsRecCount(set) > 0) arsGoTop(set);
  dbgShowFrameVars(h.depth);
  refreshWorkAreas();
}

namespace {

// ---- source windows ----

// A source window sized by the user: its restored or maximised state is kept for the next ones.
void noteSourceWindowState(WPARAM kind) {
  if (!g_frame || g_frame->openingWindows) return;
  if (kind == SIZE_RESTORED) settings().sourceMaximised = 0;
  else if (kind == SIZE_MAXIMIZED) settings().sourceMaximised = 1;
}

constexpr int kSourceBar = 16;  // the scroll bars' breadth and the status strip's height

// The vertical bar at the right above the horizontal one, that one above the status strip, the
// view in the rest; the square between the bars stays the window's own (painted grey).
void layoutSource(dbgSourceWindow& w) {
  RECT r;
  GetClientRect(w.hwnd, &r);
  const int status = std::max(0, int(r.bottom) - kSourceBar);
  const int textWidth = std::max(0, int(r.right) - kSourceBar), textHeight = std::max(0, status - kSourceBar);
  if (w.view) ResizeCodeView(*w.view, 0, 0, textWidth, textHeight);
  if (w.vScroll) MoveWindow(w.vScroll->ctl.hwnd, textWidth, 0, kSourceBar, textHeight, TRUE);
  if (w.hScroll) MoveWindow(w.hScroll->ctl.hwnd, 0, textHeight, textWidth, kSourceBar, TRUE);
  if (w.status) MoveWindow(w.status->ctl.hwnd, 0, status, r.right, kSourceBar, TRUE);
  if (w.vScroll && w.view) w.vScroll->pageStep = std::max(1, w.view->visibleLines);
  RECT corner{textWidth, textHeight, r.right, status};
  InvalidateRect(w.hwnd, &corner, FALSE);
}

dbgSourceWindow* sourceOfHwnd(HWND hwnd) {
  if (!g_frame) return nullptr;
  for (auto& s : g_frame->sources)
    if (s->hwnd == hwnd) return s.get();
  return nullptr;
}

dbgSourceWindow* sourceOfView(const dbgCodeView& v) {
  if (!g_frame) return nullptr;
  for (auto& s : g_frame->sources)
    if (s->view == &v) return s.get();
  return nullptr;
}

// The bars follow the view: the vertical one its lines and first visible line, the horizontal
// one its offset.
void syncSourceBars(dbgSourceWindow& w) {
  if (!w.view) return;
  if (xsScroll* s = w.vScroll) {
    const int lines = int(w.view->lines.size());
    if (s->maximum != lines) {
      xsScrollSetRange(s, 0, lines);
      xsScrollDraw(s);
    }
    kit::scrollMoveTo(s, w.view->firstVisible);
  }
  if (w.hScroll) kit::scrollMoveTo(w.hScroll, w.view->hOffset);
}

void followView(dbgCodeView& v) {
  if (dbgSourceWindow* s = sourceOfView(v)) syncSourceBars(*s);
}

// A bar the user moved: the view shows what it points at.
int sourceScrolled(xsScroll* bar) {
  if (!g_frame) return 0;
  for (auto& w : g_frame->sources) {
    if (!w->view || (bar != w->vScroll && bar != w->hScroll)) continue;
    if (bar == w->vScroll) w->view->firstVisible = bar->position;
    else w->view->hOffset = bar->position;
    DrawCodeView(*w->view);
    return 1;
  }
  return 0;
}

xsScroll* makeSourceBar(dbgSourceWindow& w, bool vertical) {
  auto* s = kit::make<xsScroll>();
  s->vertical = vertical ? 1 : 0;
  s->arrowSize = kSourceBar;
  s->ctl.visible = 1;
  s->notify = sourceScrolled;
  if (vertical) {
    s->pageStep = std::max(1, w.view->visibleLines);
    xsScrollSetRange(s, 0, int(w.view->lines.size()));
  } else {
    s->pageStep = 3 * w.view->charWidth;
    xsScrollSetRange(s, 0, CodeViewBufferWidth(*w.view));
  }
  if (!xsScrollCreate(s, &w.ctl)) {
    kit::release(s);
    return nullptr;
  }
  return s;
}

void freeSourceBars(dbgSourceWindow& w) {
  for (xsScroll** s : {&w.vScroll, &w.hScroll}) {
    if (!*s) continue;
    xsScrollDestroy(*s);
    kit::release(*s);
    *s = nullptr;
  }
}

// The breakpoints of a window's file as they are now: every session that loaded the file stops
// by them (not by what it read earlier), and the file's other windows show them.
void fileBreakpoints(dbgSourceWindow& w, const std::vector<int>& lines) {
  auto sameFile = [&](const std::string& name) { return strcasecmp(name.c_str(), w.source.c_str()) == 0; };
  {
    std::lock_guard g(dbgState().lock);
    if (w.module) dbgSetBreakpoints(*w.module, lines);
    for (auto& rec : dbgState().vms)
      for (auto& m : rec->modules)
        if (m.get() != w.module && sameFile(m->fileName)) dbgSetBreakpoints(*m, lines);
  }
  for (auto& other : g_frame->sources)
    if (other.get() != &w && other->view && sameFile(other->source)) {
      CodeViewApplyBreakpoints(*other->view, lines);
      other->view->breakpointTime = w.view ? w.view->breakpointTime : 0;
      DrawCodeView(*other->view);
    }
}

void reloadIfChanged(dbgSourceWindow& w) {
  if (!w.view) return;
  // Loading the text takes the marks file's time too: what it was decides whether the marks
  // changed as well.
  const int64_t marksTime = w.view->breakpointTime;
  if (dbgFileTime(w.source) != w.view->sourceTime) {
    editLoadFile2(*w.view, w.source, w.breakpointFile);
    if (w.module) CodeViewApplyBreakpoints(*w.view, w.module->breakpoints);
  }
  if (dbgFileTime(w.breakpointFile) != marksTime) {
    std::vector<int> lines = dbgReadBreakpoints(w.breakpointFile);
    CodeViewApplyBreakpoints(*w.view, lines);
    w.view->breakpointTime = dbgFileTime(w.breakpointFile);
    fileBreakpoints(w, lines);
  }
  DrawCodeView(*w.view);
  syncSourceBars(w);
}

void closeSource(dbgSourceWindow* w) {
  if (!g_frame || !w) return;
  {
    std::lock_guard g(dbgState().lock);
    if (w->module && w->module->sourceWindow == w) w->module->sourceWindow = nullptr;
  }
  if (w->status) xsTabStripFree(w->status);
  w->status = nullptr;
  freeSourceBars(*w);
  DestroyCodeView(w->view);
  w->view = nullptr;
  for (size_t i = 0; i < g_frame->sources.size(); ++i)
    if (g_frame->sources[i].get() == w) {
      auto keep = std::move(g_frame->sources[i]);
      g_frame->sources.erase(g_frame->sources.begin() + long(i));
      HWND h = keep->hwnd;
      keep.reset();
      if (IsWindow(h)) DestroyWindow(h);
      break;
    }
}

LRESULT sourceProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  dbgSourceWindow* s = sourceOfHwnd(hwnd);
  switch (m) {
    case WM_SIZE:
      noteSourceWindowState(w);
      if (s) layoutSource(*s);
      break;
    case WM_SETFOCUS:
      if (s) {
        reloadIfChanged(*s);
        if (s->view) SetFocus(s->view->hwnd);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      RECT corner{r.right - kSourceBar, r.bottom - 2 * kSourceBar, r.right, r.bottom - kSourceBar};
      FillRect(dc, &corner, HBRUSH(GetStockObject(GRAY_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE:
      if (s) {
        closeSource(s);
        return 0;
      }
      break;
    default: break;
  }
  return DefMDIChildProc(hwnd, m, w, l);
}

void toggleAt(dbgCodeView& v, int index) {
  dbgSourceWindow* s = sourceOfView(v);
  if (!s) return;
  dbgToggleBreakpoint(v, index, s->breakpointFile);
  std::vector<int> lines;
  for (const auto& line : v.lines)
    if (line.breakpoint) lines.push_back(line.number);
  fileBreakpoints(*s, lines);
  DrawCodeView(v);
}

bool paneKey(int key) {
  switch (key) {
    case VK_F2 + kShift: ToolStackShowHide(g_frame->parts.panes[PANE_STACK]); return true;
    case VK_F3 + kShift: ToolStackShowHide(g_frame->parts.panes[PANE_VARS]); return true;
    case VK_F4 + kShift: ToolStackShowHide(g_frame->parts.panes[PANE_WA]); return true;
    case VK_F5 + kShift: ToolStackShowHide(g_frame->parts.panes[PANE_SETS]); return true;
    case VK_F6 + kShift: ToolStackShowHide(g_frame->parts.panes[PANE_IMMEDIATE]); return true;
    default: return false;
  }
}

void codeKeys(dbgCodeView& v, int key) {
  if (paneKey(key)) return;
  switch (key) {
    case VK_F5: dbgContinue(); break;
    case VK_F8: dbgStopNow(); break;
    case VK_F9: toggleAt(v, v.firstVisible + v.caretRow); break;
    case VK_F10: dbgStepOver(); break;
    case VK_F11: dbgStepInto(); break;
    case VK_F11 + kShift: dbgStepOut(); break;
    case 'F' + kCtrl:
      if (dbgFindDialog(settings())) dbgFindInView(v, settings());
      break;
    case VK_F3:
      if (settings().findText[0] || dbgFindDialog(settings())) dbgFindInView(v, settings());
      break;
    case 'G' + kCtrl:
      if (dbgGotoLineDialog(settings())) CodeViewGoto(v, settings().gotoLine);
      break;
    default: break;
  }
}

// The key with the modifiers the control's window procedure read when it came.
int withModifiers(const xsControl* c, int key) {
  if (!c) return key;
  return key + (c->shiftDown ? kShift : 0) + (c->ctrlDown ? kCtrl : 0);
}

int paneKeys(int key) {
  if (paneKey(key)) return 1;
  switch (key) {
    case VK_F2:
    case VK_F3:
    case VK_F4:
    case VK_F5: dbgContinue(); return 1;
    case VK_F6:
    case VK_F10: dbgStepOver(); return 1;
    case VK_F8: dbgStopNow(); return 1;
    case VK_F11: dbgStepInto(); return 1;
    default: return 0;
  }
}

int gridKey(void*, xsControl* c, int record, int key) {
  key = withModifiers(c, key);
  if (key == VK_INSERT + kCtrl) {  // the current cell's text to the clipboard
    auto* g = kit::as<xsGrid>(c);
    for (arsGrid* grid : {g_frame->parts.grStack, g_frame->parts.grSets, g_frame->parts.grWAList, g_frame->parts.grWAStruct,
                          g_frame->parts.grWAIndex, g_frame->parts.grWAProperty})
      if (grid && grid->grid == c && record > 0) {
        char text[1024] = {};
        arsGetData(grid->set, record, std::max(1, int(g->currentColumn)), text, sizeof text);
        ClipboardSetText(text);
      }
    return 1;
  }
  return paneKeys(key);
}

int treeKey(xsControl* view, void*, xsTreeNode* node, int key) {
  key = withModifiers(view, key);
  if (key == VK_INSERT + kCtrl) {  // the node's name to the clipboard
    if (node && node->texts && node->texts[0]) ClipboardSetText(node->texts[0]);
    return 1;
  }
  if (key == VK_RETURN && node && node->userData) {
    Held h = held();
    const char* module = nullptr;
    int line = 0;
    if (h.stopped && dbgBlockSource(h.vm, static_cast<VMItem*>(node->userData), &module, &line) && module) {
      dbgModule* m;
      {
        std::lock_guard g(dbgState().lock);
        m = dbgModuleByName(*h.rec, module);
      }
      dbgOpenSource(m, line);
      return 1;
    }
  }
  return paneKeys(key);
}

}  // namespace

dbgSourceWindow* dbgSourceOf(const dbgModule* module) {
  if (!g_frame || !module) return nullptr;
  for (auto& s : g_frame->sources)
    if (s->module == module) return s.get();
  return nullptr;
}

dbgSourceWindow* dbgOpenSource(dbgModule* module, int line) {
  if (!g_frame || !module || g_frame->closing) return nullptr;
  struct Opening {
    Opening() { g_frame->openingWindows = true; }
    ~Opening() {
      if (g_frame) g_frame->openingWindows = false;
    }
  } opening;
  dbgSourceWindow* w = dbgSourceOf(module);
  if (!w) {
    auto made = std::make_unique<dbgSourceWindow>();
    made->module = module;
    made->source = module->fileName;
    made->breakpointFile = module->breakpointFile;
    made->menuId = g_frame->nextMenuId++;
    HWND client = kit::as<xsForm>(g_frame->parts.main)->mdiClient;
    w = made.get();
    g_frame->sources.push_back(std::move(made));
    w->hwnd = CreateMDIWindow(kSourceClass, module->fileName.c_str(), WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0,
                              600, 400, client, 0, 0);
    if (!w->hwnd) {
      g_frame->sources.pop_back();
      return nullptr;
    }
    if (settings().sourceMaximised) ShowWindow(w->hwnd, SW_MAXIMIZE);
    RECT r;
    GetClientRect(w->hwnd, &r);
    w->view = CreateCodeView(w->hwnd, 0, 0, r.right, std::max(1L, long(r.bottom) - 16), true);
    if (w->view) {
      w->view->owner = module;
      w->view->beforeKey = codeKeys;
      w->view->afterKey = [](dbgCodeView& v, int) { followView(v); };
      w->view->onLineAdded = followView;
      // A click into the text (the window itself already active) also shows what another
      // editor or session changed on the disk meanwhile.
      w->view->onFocus = [](dbgCodeView& v) {
        if (dbgSourceWindow* s = sourceOfView(v)) reloadIfChanged(*s);
      };
      w->view->onGutter = [](dbgCodeView& v, int, int y) { toggleAt(v, y / v.lineHeight + v.firstVisible); };
      editLoadFile2(*w->view, w->source, w->breakpointFile);
      CodeViewApplyBreakpoints(*w->view, module->breakpoints);
      w->ctl.hwnd = w->hwnd;
      w->vScroll = makeSourceBar(*w, true);
      w->hScroll = makeSourceBar(*w, false);
    }
    w->status = xsStatusBarCreate(w->hwnd, 0, std::max(0L, long(r.bottom) - 16), r.right, 16, 1);
    if (w->status)
      for (const char* t : {"F5 - Выполнение", "F10 - Шаг", "F11 - Шаг в", "Shift+F11 - Шаг из"})
        xsTabStripAddItem(w->status, 0, XS_STRIP_BUTTON, 4, nullptr, 1, cp(t).c_str(), nullptr);
    if (w->status) xsTabStripRedraw(w->status, 1);
    layoutSource(*w);
    std::lock_guard g(dbgState().lock);
    module->sourceWindow = w;
  }
  if (w->view) {
    SetFocus(w->view->hwnd);
    SetLinePosition(*w->view, line, settings().centreLine != 0);
    DrawCodeView(*w->view);
    syncSourceBars(*w);
  }
  return w;
}

const dbgFrameParts* dbgFrameWindow() { return g_frame ? &g_frame->parts : nullptr; }


void FrameState::showStop(dbgVmState& rec, int line) {
  if (closing) return;
  releaseEvaluated();
  shown = &rec;
  viewsStopped = true;  // the views draw the held line now; the indicator takes it away
  int depth;
  bool error;
  dbgModule* module;
  {
    std::lock_guard g(dbgState().lock);
    depth = dbgState().currentDepth;
    error = dbgState().errorStop != 0;
    module = depth > 0 && depth < kDbgMaxDepth ? rec.frames[depth].module : nullptr;
  }
  dbgOpenSource(module, line);
  dbgRefreshCallStack();
  dbgListSets();
  dbgTimingReport(false);
  // A run-time error shows where the stack stands.
  if (error && parts.panes[PANE_STACK] && !IsWindowVisible(parts.panes[PANE_STACK]->hwnd))
    ToolStackShowHide(parts.panes[PANE_STACK]);
  ShowWindow(parts.main->hwnd, SW_SHOW);
  bringForward();
}

void FrameState::vmGone(dbgVmState& rec) {
  // Source windows outlive the VM whose modules they show: they forget them first.
  for (auto& s : sources) {
    std::lock_guard g(dbgState().lock);
    for (auto& m : rec.modules)
      if (s->module == m.get()) s->module = nullptr, m->sourceWindow = nullptr;
  }
  trees.forget(parts.trvVars, &rec);
  if (shown != &rec) return;
  releaseEvaluated();
  shown = nullptr;
  xsTreeViewSetTree(parts.trvVars, nullptr, 0);
  for (arsGrid* grid : {parts.grStack, parts.grSets, parts.grWAList})
    if (grid) arsClear(grid->set), showGrid(grid);
  showWorkArea();  // the pages empty, the chosen one alone shown
}

void FrameState::postMortem(dbgVmState& rec) {
  shown = &rec;
  dbgRefreshCallStack();
  dbgListSets();
  if (parts.panes[PANE_STACK] && !IsWindowVisible(parts.panes[PANE_STACK]->hwnd)) ToolStackShowHide(parts.panes[PANE_STACK]);
}

std::string dbgTimingReport(bool show) {
  unsigned last = 0, minimum = 0, maximum = 0;
  int steps = 0;
  {
    std::lock_guard g(dbgState().lock);
    if (dbgVmState* r = dbgState().current) last = r->stepCount ? r->stepTime : 0, minimum = r->minimum, maximum = r->maximum, steps = r->stepCount;
  }
  auto report = [&](const char* afterLast) {
    char text[512];
    std::snprintf(text, sizeof text,
                  (cp("Время выполнения шага:\n... последнего:") + afterLast +
                   cp(" %.2f с\n... мимнимальное:\t %.2f с\n... максимальное:\t %.2f с\nВсего шагов:\t %d"))
                      .c_str(),
                  last * 0.001, minimum * 0.001, maximum * 0.001, steps);
    return std::string(text);
  };
  const std::string text = report("\t");
  if (g_frame && g_frame->parts.strip && g_frame->parts.strip->count == 14) {
    char item[64];
    std::snprintf(item, sizeof item, cp("Время выполнения: %.2f c").c_str(), steps < 2 ? 0.0 : last * 0.001);
    xsTabStripItem* timing = g_frame->parts.strip->items[13];
    kit::release(timing->text);
    timing->text = kit::copyText(item);
    timing->textLength = int(std::strlen(item));
    const std::string hint = report("\t\t");
    kit::release(timing->hint);
    timing->hint = kit::copyText(hint.c_str());
    timing->hintLength = int(hint.size());
    if (show) timing->pressed = 0;
    xsTabStripRedraw(g_frame->parts.strip, 1);
  }
  if (show) dbgMessageBox(text, cp("Информация..."), 0x40);
  return text;
}

namespace {
void addTimingItem();

// The timing item follows the option: added at the end of the strip, or removed.
void syncTimingItem() {
  xsTabStrip* strip = g_frame ? g_frame->parts.strip : nullptr;
  if (!strip) return;
  if (settings().showTiming && strip->count == 13) addTimingItem();
  else if (!settings().showTiming && strip->count == 14) xsTabStripRemoveItem(strip, 13);
  xsTabStripRedraw(strip, 1);
}
}  // namespace

void dbgImmediateEnter() {
  if (!g_frame || !g_frame->parts.imEdit) return;
  Held h = held();
  auto* edit = kit::as<xsEditBox>(g_frame->parts.imEdit);
  std::string text = edit->text && edit->text->text ? edit->text->text : "";
  if (!h.stopped || !h.rec || text.find_first_not_of(' ') == std::string::npos) return;
  std::string result;
  {
    std::lock_guard g(dbgState().lock);
    dbgState().evaluating = 1;
  }
  bool done = DebugEvalExpression(h.vm, *h.rec, selectedDepth(), text, result);
  {
    std::lock_guard g(dbgState().lock);
    dbgState().evaluating = 0;
  }
  if (done) xsMemoInsTextHome(g_frame->parts.imMemo, (result + "\n").c_str());
}

int dbgCommand(int index) {
  if (!g_frame) return 0;
  auto& p = g_frame->parts;
  switch (index) {
    case 0: dbgContinue(); break;
    case 1: dbgStepOver(); break;
    case 2: dbgStepInto(); break;
    case 3: dbgStepOut(); break;
    case 5: ui::post(dbgCloseFrame); break;
    case 7: ToolStackShowHide(p.panes[PANE_STACK]); break;
    case 8: ToolStackShowHide(p.panes[PANE_VARS]); break;
    case 9: ToolStackShowHide(p.panes[PANE_WA]); break;
    case 10: ToolStackShowHide(p.panes[PANE_SETS]); break;
    case 11: ToolStackShowHide(p.panes[PANE_IMMEDIATE]); break;
    case 12:
      dbgSetStopMode(2);
      dbgStopNow();
      break;
    case 13: dbgTimingReport(true); break;
    default: return 0;
  }
  return 1;
}

int dbgMenuCommand(int id) {
  if (!g_frame) return 0;
  auto& p = g_frame->parts;
  switch (id) {
    case 40001: ui::post(dbgCloseFrame); return 1;
    case 40002: {
      std::string file = dbgChooseSourceFile();
      dbgVmState* rec;
      {
        std::lock_guard g(dbgState().lock);
        rec = dbgState().current;
      }
      if (file.empty()) return 1;
      // A chosen file that shows nothing says why instead of leaving an empty window or none.
      if (!rec) {
        dbgMessageBox(cp("Файл открывается в выполняемой программе, а ни одна программа ещё не выполняется."),
                      cp("Выбор файла для отладки."), 0x30);
        return 1;
      }
      dbgModule* m;
      bool readable;
      {
        std::lock_guard g(dbgState().lock);
        m = dbgModuleByName(*rec, file);
        if (!m->exists)  // unreadable when first seen: it may be readable now
          if (char* text = LoadFile(m->fileName.c_str())) m->exists = true, xAppFree(text);
        readable = m->exists;
      }
      if (!readable) {
        dbgMessageBox(cp("Не удалось открыть файл:\n") + file, cp("Выбор файла для отладки."), 0x10);
        return 1;
      }
      dbgOpenSource(m, 1);
      return 1;
    }
    case 40004: dbgStepOver(); return 1;
    case 40005: dbgStepInto(); return 1;
    case 40006: dbgStepOut(); return 1;
    case 40007: dbgContinue(); return 1;
    case 40008: dbgMessageBox(cp("Данная функция ещё не реализована."), cp("Предупреждение"), 0x10); return 1;
    case 40009:
      // Asked first; then the application ends the normal way.
      if (dbgMessageBox(cp("Завершить работу приложения?"), cp("Предупреждение"), 0x24) == 6) {
        ui::post(dbgCloseFrame);
        ui::post([] {
          if (auto* app = QCoreApplication::instance()) app->quit();
        });
      }
      return 1;
    case 40021:
      if (dbgOptionsDialog(settings())) {
        g_frame->trees.dropMembers();  // members are filled again with the new options
        dbgShowFrameVars(selectedDepth());
        syncTimingItem();
      }
      return 1;
    case 40022: dbgStopNow(); return 1;
    case 40023: ToolStackShowHide(p.panes[PANE_STACK]); return 1;
    case 40024: ToolStackShowHide(p.panes[PANE_VARS]); return 1;
    case 40025: ToolStackShowHide(p.panes[PANE_WA]); return 1;
    case 40026: ToolStackShowHide(p.panes[PANE_SETS]); return 1;
    case 40027: ToolStackShowHide(p.panes[PANE_IMMEDIATE]); return 1;
    case 40028: dbgShowHelp(); return 1;
    case 40029: dbgMessageBox(cp("Отладчик системы ЗОРВ 5."), cp("О программе..."), 0x40); return 1;
    default:
      for (auto& s : g_frame->sources)
        if (s->menuId == id) {
          if (s->view) SetFocus(s->view->hwnd);
          return 1;
        }
      return 0;
  }
}

namespace {

// ---- building and closing ----

int onCloseQuery(xsControl*, int, int* cancel);

xsControl* makePane(int which, const char* caption) {
  const dbgPanePlacement& pl = settings().panes[which];
  // Made floating (a window of its own above the frame) and hidden; docked and shown from its
  // placement once all are made.
  xsControl* pane = xsToolWndInit(0, 0, cp(caption).c_str(), g_frame->parts.main);
  xsControlMove(pane, pl.left, pl.top, std::max(120, pl.right - pl.left), std::max(80, pl.bottom - pl.top), 0);
  pane->visible = 0;
  return pane;
}

arsGrid* makeGrid(xsControl* parent, const char* name, int x, int y, int w, int h,
                  std::initializer_list<std::pair<const char*, int>> columns, const int32_t* widths) {
  const int32_t rect[4] = {x, y, w, h};
  arsGrid* g = arsGridCreate(parent, rect, name, 1);
  xsGridBeginUpdate(g->grid);
  int i = 0;
  for (auto& [title, dataWidth] : columns) arsGridAddColumn(g, 1, dataWidth, std::max(20, int(widths[i++]) * w / 100), cp(title).c_str(), nullptr, nullptr);
  xsGridEndUpdate(g->grid);
  g->grid->anchor = 15;
  kit::as<xsGrid>(g->grid)->OnKey = gridKey;
  return g;
}

bool buildPanes() {
  auto& p = g_frame->parts;
  auto& s = settings();
  // call stack
  p.panes[PANE_STACK] = makePane(PANE_STACK, "Стек вызовов");
  // variables
  p.panes[PANE_VARS] = makePane(PANE_VARS, "Переменные");
  xsControl* vars = p.panes[PANE_VARS];
  const int vw = vars->width, vh = vars->height;
  p.trvVars = xsTreeViewInit(vars, "trvVars");
  xsControlMove(p.trvVars, 0, 0, vw, std::max(20, vh - 48), 0);
  p.trvVars->anchor = 15;
  p.tabVars = xsTabSetInit(vars, "dbgTabSetVars");
  xsControlMove(p.tabVars, 0, std::max(20, vh - 48), vw, 18, 0);
  p.tabVars->anchor = 13;
  p.editVar = xsEditBoxInit(vars, "dbgEditBoxVar");
  xsControlMove(p.editVar, 0, std::max(38, vh - 20), vw, 20, 0);
  p.editVar->anchor = 13;
  // work areas
  p.panes[PANE_WA] = makePane(PANE_WA, "Рабочие области");
  xsControl* wa = p.panes[PANE_WA];
  const int half = wa->width / 2;
  p.panelWA = xsPanelInit(wa, "dbgPanelWA");
  xsControlMove(p.panelWA, 0, 0, wa->width, wa->height, 0);
  p.panelWA->anchor = 15;
  p.tabWA = xsTabSetInit(p.panelWA, "dbgTabSetWA");
  xsControlMove(p.tabWA, half + 2, wa->height - 18, half - 2, 18, 0);
  p.tabWA->anchor = 13;  // below the pages, whatever the pane's size
  // SETs
  p.panes[PANE_SETS] = makePane(PANE_SETS, "Переменные окружения");

  // immediate
  p.panes[PANE_IMMEDIATE] = makePane(PANE_IMMEDIATE, "Окно выполнения");
  xsControl* im = p.panes[PANE_IMMEDIATE];
  xsControl* label = xsLabelInit(im, "label1", ">");
  xsControlMove(label, 7, 0, 10, 17, 0);
  p.imEdit = xsEditBoxInit(im, "imEditBox");
  xsControlMove(p.imEdit, 18, 0, std::max(40, im->width - 22), 17, 0);
  p.imEdit->anchor = 7;
  kit::as<xsEditBox>(p.imEdit)->beforeKey = [](xsControl*, int* key, int) {
    if (key && *key == VK_RETURN) {
      dbgImmediateEnter();
      return 0;
    }
    return 1;
  };
  // Alt with a letter is a command key (a system character), not text of the expression;
  // Ctrl+Alt (AltGr) letters are typed.
  static xsValueHandler typeCharacter = nullptr;
  typeCharacter = p.imEdit->character;
  p.imEdit->character = [](xsControl* c, int ch) {
    if (c->altDown && !c->ctrlDown) return 1;
    return typeCharacter ? typeCharacter(c, ch) : 1;
  };
  p.imMemo = xsMemoInit(im, "imMemo");
  xsControlMove(p.imMemo, 0, 22, im->width, std::max(20, im->height - 26), 0);
  p.imMemo->anchor = 15;
  for (xsControl* pane : p.panes)
    if (xsToolWndCreate(pane) != 1) return false;
  // docking from the saved placements: bottom, left, right; rows 1..5, places 1..5
  auto* form = kit::as<xsForm>(p.main);
  xsControl* sites[5] = {nullptr, form->dockLeft, nullptr, form->dockRight, form->dockBottom};
  for (int side : {4, 1, 3})
    for (int row = 1; row <= 5; ++row)
      for (int place = 1; place <= 5; ++place)
        for (int i = 0; i < 5; ++i) {
          const dbgPanePlacement& pl = s.panes[i];
          if (pl.side != side || pl.row != row || pl.position != place || !sites[side]) continue;
          auto* site = reinterpret_cast<xsDockSite*>(sites[side]);
          // Its saved size: the thickness of a row it opens, its length in a row it joins.
          auto* pane = kit::as<xsToolWnd>(p.panes[i]);
          if (pl.width > 0 && pl.height > 0) pane->lastSide = side, pane->lastDocked = RECT{0, 0, pl.width, pl.height};
          // The first pane of a row opens it at the site's far edge; the others join it at its end.
          xsDockRow* last = site->firstRow;
          while (last && last->next) last = last->next;
          bool joins = false;
          for (int j = 0; j < 5; ++j)
            if (j != i && s.panes[j].side == side && s.panes[j].row == row && s.panes[j].position < place) joins = true;
          if (joins && last && last->first) {
            xsDockEntry* end = last->first;
            while (end->next) end = end->next;
            POINT at{(end->rect.left + end->rect.right) / 2, (end->rect.top + end->rect.bottom) / 2};
            if (side == 4) at.x = end->rect.right - 2;
            else at.y = end->rect.bottom - 2;
            ClientToScreen(site->ctl.hwnd, &at);
            xsDockInsertToolWnd(site, p.panes[i], &at, XS_DOCK_JOIN_ROW);
          } else {
            // A row of its own after those made so far (a row number none has yet opens it last).
            pane->rowNumber = -row;
            xsDockInsertToolWnd(site, p.panes[i], nullptr, XS_DOCK_NEW_ROW);
          }
        }
  // The splitters along each row go to the saved lengths, first pane first.
  for (int place = 1; place < 5; ++place)
    for (int i = 0; i < 5; ++i) {
      const dbgPanePlacement& pl = s.panes[i];
      const xsDockEntry* e = kit::as<xsToolWnd>(p.panes[i])->entry;
      if (pl.side && pl.position == place && e && e->next)  // the last takes what is left
        xsDockSetPaneLength(p.panes[i], pl.side == 4 ? pl.width : pl.height);
    }
  // The grids are made in the panes as they stand now, docked or floating.
  RECT area;
  xsControl* stack = p.panes[PANE_STACK];
  xsToolWndClientRect(stack, &area);
  p.grStack = makeGrid(stack, "grStack", area.left + 2, area.top + 2, area.right - area.left - 4, area.bottom - area.top - 4,
                       {{"Функция", 255}, {"Строка", 10}, {"Модуль", 255}, {"Вложенность", 10}}, s.widths[1]);
  for (int i = 0; i < 51; ++i) arsAddRecord(p.grStack->set);
  arsClear(p.grStack->set);
  kit::as<xsGrid>(p.grStack->grid)->OnRowChange = [](void*, xsControl* grid, int) {
    showFrameSource(grid, selectedDepth());
    dbgShowFrameVars(selectedDepth());
    return 1;
  };
  xsToolWndClientRect(wa, &area);
  const int waHalf = (area.right - area.left) / 2, waHeight = area.bottom - area.top;
  // The list and the pages lie in the panel, the user's bar between them.
  xsControlMove(p.panelWA, area.left, area.top, area.right - area.left, waHeight, 1);
  const int waLeft = 0, waTop = 0, waRight = waHalf + 2;
  p.grWAList = makeGrid(p.panelWA, "grWAList", waLeft, waTop, waHalf - 2, waHeight, {{"№ п/п", 10}, {"Имя", 255}, {"Файл", 255}},
                        s.widths[3]);
  p.grWAStruct = makeGrid(p.panelWA, "grWAStruct", waRight, waTop, waHalf - 2, waHeight - 18,
                          {{"Имя поля", 20}, {"Значение", 255}, {"Тип", 5}, {"Размер", 20}, {"Точность", 20}}, s.widths[4]);
  p.grWAIndex = makeGrid(p.panelWA, "grWAIndex", waRight, waTop, waHalf - 2, waHeight - 18,
                         {{"Имя", 20}, {"KeyExpr", 255}, {"ForExpr", 255}, {"TopScope", 255}, {"BottomScope", 255}}, s.widths[5]);
  p.grWAProperty = makeGrid(p.panelWA, "grWAProperty", waRight, waTop, waHalf - 2, waHeight - 18,
                            {{"Свойство", 50}, {"Значение", 255}, {"Тип", 10}}, s.widths[6]);
  xsControlMove(p.tabWA, waRight, waTop + waHeight - 18, waHalf - 2, 18, 1);
  xsPanelAddSplitter(p.panelWA, waHalf - 2, 0, 4, 0);
  // The list keeps its width; the pages take what the pane gains.
  p.grWAList->grid->anchor = 11;
  kit::as<xsGrid>(p.grWAList->grid)->OnRowChange = [](void*, xsControl*, int) {
    showWorkArea();
    return 1;
  };
  xsControl* sets = p.panes[PANE_SETS];
  xsToolWndClientRect(sets, &area);
  p.grSets = makeGrid(sets, "grSets", area.left + 2, area.top + 2, area.right - area.left - 4, area.bottom - area.top - 4,
                      {{"Параметр", 63}, {"Значение", 255}, {"Тип", 4}},
                      s.widths[2]);
  for (int i = 0; i < 59; ++i) arsAddRecord(p.grSets->set);
  kit::as<xsGrid>(p.grSets->grid)->OnHeaderClick = sortByHeader;
  kit::as<xsGrid>(p.grWAList->grid)->OnHeaderClick = sortByHeader;
  // after creation: the tabs, the tree's columns and looks, events
  auto* tv = kit::as<xsTabSet>(p.tabVars);
  for (auto [t, n] : {std::pair{"Locals", 1}, {"Privates", 2}, {"Publics", 3}, {"Statics", 4}}) tv->ops->AddTab(p.tabVars, t, n);
  tv->current = 1;
  tv->ops->Redraw(p.tabVars);
  tv->onTabClick = [](xsControl*, void*, int tab) {
    g_frame->varsPage = tab;
    xsEditBoxSetText(g_frame->parts.editVar, "");
    dbgShowFrameVars(selectedDepth());
    return 1;
  };
  auto* tw = kit::as<xsTabSet>(p.tabWA);
  for (auto [t, n] : {std::pair{"Поля", 1}, {"Индексы", 2}, {"Свойства", 3}}) tw->ops->AddTab(p.tabWA, cp(t).c_str(), n);
  tw->current = 1;
  tw->ops->Redraw(p.tabWA);
  tw->onTabClick = [](xsControl*, void*, int tab) {
    g_frame->waPage = tab;
    showWorkArea();
    return 1;
  };
  RECT tree;
  GetClientRect(p.trvVars->hwnd, &tree);  // as the pane stands now
  const int treeWidth = std::max(100, int(tree.right));
  xsTreeViewAddColumn(p.trvVars, 1, 64, std::max(40, s.widths[0][0] * treeWidth / 100), cp("Переменная").c_str(), nullptr, nullptr);
  xsTreeViewAddColumn(p.trvVars, 1, 256, std::max(40, s.widths[0][1] * treeWidth / 100), cp("Значение").c_str(), nullptr, nullptr);
  xsTreeViewAddColumn(p.trvVars, 1, 64, std::max(20, s.widths[0][2] * treeWidth / 100), cp("Тип").c_str(), nullptr, nullptr);
  xsTreeViewAddCellStyle(p.trvVars, "MS Sans Serif", 6, 14, 1, 0x000000, 0xFFFFFF, 0xFFFFFF);
  xsTreeViewAddCellStyle(p.trvVars, "MS Sans Serif", 5, 14, 0, 180, 0xF0F0, 0xF0F0);
  auto* view = kit::as<xsTreeView>(p.trvVars);
  view->OnExpand = onExpand;
  view->OnSelect = onSelect;
  view->OnKey = treeKey;
  // The grids show (empty) from the start; of the work-area pages only the first.
  for (arsGrid* grid : {p.grStack, p.grSets, p.grWAList, p.grWAStruct}) arsGridShow(grid);
  xsMemoSetReadOnly(p.imMemo, 1);
  // A pane kept hidden in its dock place leaves it once the frame shows (as hiding it does), so
  // that showing it again puts it back there.
  for (int i = 0; i < 5; ++i)
    ShowWindow(p.panes[i]->hwnd, s.panes[i].visible || kit::as<xsToolWnd>(p.panes[i])->entry ? SW_SHOW : SW_HIDE);
  return true;
}

void hideDockedPanesSavedHidden() {
  auto& p = g_frame->parts;
  for (int i = 0; i < 5; ++i) {
    auto* pane = kit::as<xsToolWnd>(p.panes[i]);
    const dbgPanePlacement& pl = settings().panes[i];
    if (pl.visible || !pane->entry) continue;
    ToolStackShowHide(p.panes[i]);
    // The rows are not laid out to the frame's size yet: the slot it comes back to takes the
    // saved size (its place among the others is kept by where the slot begins).
    if (pl.width > 0 && pl.height > 0) {
      pane->lastDocked.right = pane->lastDocked.left + pl.width;
      pane->lastDocked.bottom = pane->lastDocked.top + pl.height;
    }
  }
}

// The script goes on: the panes keep no stack or values of a stop that is over (a step that
// stops again within the timer's period never shows them empty); the next stop fills them.
void showRunning() {
  if (held().stopped) return;  // a post-mortem view stays
  auto& p = g_frame->parts;
  dbgRefreshCallStack();  // empties the stack and the areas, detaches the variables
  if (p.grSets) arsClear(p.grSets->set), showGrid(p.grSets);
  if (p.editVar) xsEditBoxSetText(p.editVar, "");
}

void indicator(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_frame || !g_frame->parts.strip || g_frame->parts.strip->count < 13) return;
  bool stopped, held;
  {
    std::lock_guard g(dbgState().lock);
    held = dbgState().stopped != 0;
    stopped = held || dbgState().currentDepth <= 0;
  }
  // The current line's background shows only while a script is held: gone once it goes on.
  if (held != g_frame->viewsStopped) {
    g_frame->viewsStopped = held;
    for (auto& w : g_frame->sources)
      if (w->view) DrawCodeView(*w->view);
    if (!held) showRunning();
  }
  if (stopped == g_frame->indicatorStopped) return;
  g_frame->indicatorStopped = stopped;
  xsTabStripSetPicture(g_frame->parts.strip, 12, stopped ? "RES:P_STOP" : "RES:P_RUN");
  xsTabStripRedraw(g_frame->parts.strip, 1);
}

void addTimingItem() {
  xsTabStripAddItem(g_frame->parts.strip, 250, XS_STRIP_BUTTON, 0, nullptr, 0, cp("Время выполнения: 0.00 c").c_str(),
                    dbgTimingReport(false).c_str());
}

// The menu bar sits above the tool strip, in the same bar at the top of the frame.
constexpr int kMenuHeight = 20;

// The menu and tool strips span the bar (never narrower than they were made).
int stripWidth() {
  RECT r;
  GetClientRect(g_frame->bar->hwnd, &r);
  return std::max(500, int(r.right));
}

// The bar follows the frame's width: its strips follow the bar.
int barResized(xsControl*) {
  if (!g_frame) return 1;
  const auto& p = g_frame->parts;
  const int width = stripWidth();
  if (p.menu) MoveWindow(p.menu->ctl.hwnd, 0, 0, width, kMenuHeight, TRUE);
  if (p.strip) MoveWindow(p.strip->ctl.hwnd, 0, kMenuHeight, width, 26, TRUE);
  return 1;
}

bool buildStrip() {
  auto& p = g_frame->parts;
  g_frame->bar = xsToolBarInit(p.main, "ToolBar", XS_BAR_TOP);
  g_frame->bar->height = kMenuHeight + 26;
  g_frame->bar->onResized = barResized;
  return true;
}

// A caption of the menu bar was clicked: its popup opens under it.
int menuEntry(xsTabStrip* menu, int index) {
  int x = 2;  // where the strip's first item starts
  for (int i = 0; i < index && i < menu->count; ++i) x += menu->items[i]->width + menu->items[i]->gap;
  std::vector<std::pair<int, std::string>> windows;
  for (const auto& w : g_frame->sources) windows.emplace_back(w->menuId, w->source);
  const int chosen = dbgTrackMenu(menu->ctl.hwnd, index, x, kMenuHeight, windows);
  return chosen ? dbgMenuCommand(chosen) : 0;
}

bool fillMenu() {
  auto& p = g_frame->parts;
  p.menu = xsToolStripCreate(g_frame->bar->hwnd, 0, 0, stripWidth(), kMenuHeight, 1);
  if (!p.menu) return false;
  for (const auto& entry : dbgMenuBar()) {
    const std::string caption = cp(entry.caption);
    xsTabStripAddItem(p.menu, 12 + 7 * int(caption.size()), XS_STRIP_BUTTON, 0, nullptr, 0, caption.c_str(), nullptr);
  }
  p.menu->command = menuEntry;
  xsTabStripRedraw(p.menu, 1);
  return true;
}

bool fillStrip() {
  auto& p = g_frame->parts;
  p.strip = xsToolStripCreate(g_frame->bar->hwnd, 0, kMenuHeight, stripWidth(), 26, 1);
  if (!p.strip) return false;
  const int square = 26 - 4;
  struct Item {
    const char* picture;
    const char* hint;
  } items[] = {{"RES:P_F5", "Продолжить выполнение программы F5"},
               {"RES:P_F10", "Продолжить выполнение программы без захода в функцию F10"},
               {"RES:P_F11", "Продолжить выполнение программы c заходом в функцию F11"},
               {"RES:P_SHF11", "Продолжить выполнение программы с выходом из функци Shift+F11"},
               {nullptr, nullptr},
               {"RES:P_EXIT", "Выход"},
               {nullptr, nullptr},
               {"RES:P_STACK", "Стек вызовов Shift+F2"},
               {"RES:P_VARS", "Переменные Shift+F3"},
               {"RES:P_WA", "Рабочие области Shift+F4"},
               {"RES:P_SETS", "Переменные окружения Shift+F5"},
               {"RES:P_IMMEDIATE", "Окно выполнения Shift+F6"},
               {"RES:P_RUN", "Остановиться сейчас F8"}};
  for (const auto& it : items) {
    if (!it.picture) xsTabStripAddItem(p.strip, 10, XS_STRIP_SEPARATOR, 0, nullptr, 0, nullptr, nullptr);
    else xsTabStripAddItem(p.strip, square, XS_STRIP_BUTTON, 0, it.picture, 0, nullptr, cp(it.hint).c_str());
  }
  if (settings().showTiming) addTimingItem();
  p.strip->command = [](xsTabStrip*, int index) { return dbgCommand(index); };
  xsTabStripRedraw(p.strip, 1);
  return true;
}

void destroyFrame() {
  if (!g_frame) return;
  g_messages = 0;
  g_frame->trees.clear(g_frame->parts.trvVars);
  g_frame->releaseEvaluated();
  for (auto& w : g_frame->sources) w->module = nullptr;  // the records are gone by now
  while (!g_frame->sources.empty()) closeSource(g_frame->sources.back().get());
  if (g_frame->messages && IsWindow(g_frame->messages)) DestroyWindow(g_frame->messages);
  if (g_frame->parts.strip) xsTabStripFree(g_frame->parts.strip);
  if (g_frame->parts.menu) xsTabStripFree(g_frame->parts.menu);
  for (arsGrid* g : {g_frame->parts.grStack, g_frame->parts.grSets, g_frame->parts.grWAList, g_frame->parts.grWAStruct,
                     g_frame->parts.grWAIndex, g_frame->parts.grWAProperty})
    if (g) arsClear(g->set);
  delete g_frame;
  g_frame = nullptr;
}

// A pane hidden from its dock keeps its side, row and place there, as the kit keeps them for its
// return: the row's number (negative when the row went with the pane: a row of its own before the
// row that has that number now) and its slot. Answers whether it had its row alone.
bool hiddenPlacement(const xsToolWnd* t, dbgPanePlacement& pl) {
  auto* form = kit::as<xsForm>(g_frame->parts.main);
  xsControl* site = t->side == 1 ? form->dockLeft : t->side == 3 ? form->dockRight : t->side == 4 ? form->dockBottom : nullptr;
  const RECT& slot = t->lastDocked;
  pl.width = slot.right - slot.left, pl.height = slot.bottom - slot.top;
  pl.row = std::abs(t->rowNumber);
  pl.position = 1;
  if (t->rowNumber < 0 || !site) return true;
  const bool across = t->side == 4;  // along a bottom row is x, along a side row y
  for (const xsDockRow* r = reinterpret_cast<xsDockSite*>(site)->firstRow; r; r = r->next)
    if (r->number == t->rowNumber)
      for (const xsDockEntry* e = r->first; e; e = e->next)
        if ((across ? e->rect.left < slot.left : e->rect.top < slot.top)) ++pl.position;
  return false;
}

void collectSettings() {
  auto& s = settings();
  auto& p = g_frame->parts;
  RECT r;
  GetWindowRect(p.main->hwnd, &r);
  s.placement[0] = 44;
  s.placement[7] = r.left, s.placement[8] = r.top, s.placement[9] = r.right, s.placement[10] = r.bottom;
  int ownRow[5] = {};  // hidden panes whose row went with them: the rows from theirs on move out
  for (int i = 0; i < 5; ++i) {
    auto* t = kit::as<xsToolWnd>(p.panes[i]);
    dbgPanePlacement& pl = s.panes[i];
    pl.visible = IsWindowVisible(p.panes[i]->hwnd) ? 1 : 0;
    pl.side = t->side;
    pl.left = t->floatX, pl.top = t->floatY, pl.right = t->floatX + t->floatWidth, pl.bottom = t->floatY + t->floatHeight;
    if (t->entry && t->entry->row) {
      pl.row = t->entry->row->number;
      pl.position = 1;
      for (xsDockEntry* e = t->entry->row->first; e && e != t->entry; e = e->next) ++pl.position;
      const RECT& er = t->entry->rect;
      pl.width = er.right - er.left, pl.height = er.bottom - er.top;
    } else if (t->side && t->rowNumber && !IsRectEmpty(&t->lastDocked)) {
      if (hiddenPlacement(t, pl)) ownRow[i] = pl.row;
    } else {
      pl.row = pl.position = 0;
      pl.width = t->floatWidth, pl.height = t->floatHeight;
    }
  }
  for (int i = 0; i < 5; ++i)
    if (ownRow[i])
      for (int j = 0; j < 5; ++j)
        if (j != i && s.panes[j].side == s.panes[i].side && s.panes[j].row >= ownRow[i]) ++s.panes[j].row;
}

int onCloseQuery(xsControl*, int, int* cancel) {
  if (!g_frame || !g_frame->closeAllowed) {
    *cancel = 1;  // the system's Close does nothing: the menu, the strip and debugStop close
    return 1;
  }
  g_frame->closing = true;
  collectSettings();
  dbgSaveSettingsFile(dbgState().settingsPath, settings());
  // The source windows go while the modules they show still exist.
  while (!g_frame->sources.empty()) closeSource(g_frame->sources.back().get());
  dbgSetFrame(nullptr);
  dbgShutdown();
  bool exitNow;
  {
    std::lock_guard g(dbgState().lock);
    exitNow = dbgState().exitOnStop != 0;
  }
  KillTimer(g_frame->parts.main->hwnd, kIndicatorTimer);
  destroyFrame();
  if (exitNow) std::exit(0);
  return 1;
}

// The MDI child of the debugger's own windows: the default procedure, and the maximised state
// kept as the source windows keep it.
LRESULT mdiChildProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE) noteSourceWindowState(w);
  return DefMDIChildProc(hwnd, m, w, l);
}

constexpr const char* kMdiChildClass = "dbgMdiChildWindowClass";
constexpr const char* kControlClass = "dbgControlWindowClass";

void unregisterDebuggerClasses() {
  for (const char* name : {kMessageClass, kSourceClass, kMdiChildClass, kControlClass}) UnregisterClass(name, 0);
  dbgUnregisterCodeViewClass();
}

// The kit's start-up registers the debugger's classes at their place among its own; one that
// cannot be registered fails the start-up.
int registerDebuggerClasses() {
  auto make = [](const char* name, WNDPROC proc, UINT style) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hIcon = LoadIcon(0, IDI_APPLICATION);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClass(&wc) != FALSE;
  };
  const bool made = make(kMessageClass, messageProc, 0) && dbgRegisterCodeViewClass() &&
                    make(kSourceClass, sourceProc, 0) && make(kMdiChildClass, mdiChildProc, 0) &&
                    make(kControlClass, DefWindowProc, 0);
  if (!made) unregisterDebuggerClasses();
  return made ? 1 : 0;
}

[[maybe_unused]] const bool classesHooked =
    KitSetStageHooks(KIT_STAGE_DEBUGGER_CLASSES, registerDebuggerClasses, unregisterDebuggerClasses) != 0;

// The program's modal windows (a script's choice menu, its boxes) share the GUI thread with the
// debugger and would block its windows too: no click or key (F8, F5) would reach the debugger
// while a script waits in one, or is held inside one. A debugger window such a window blocks
// becomes that window's transient, which Qt does not block, and gets its own transient parent
// back when that window hides. The debugger's own dialogs and boxes block it as usual.
class ModalPassage final : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowBlocked && o->isWindowType() && ownWindow(static_cast<QWindow*>(o))) {
      // Not from inside Qt's own update of the blocked state: once it is done.
      QPointer<QWindow> w(static_cast<QWindow*>(o));
      QMetaObject::invokeMethod(this, [this, w] { pass(w); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::Hide && !borrowed_.empty()) {
      QWindow* hidden = o->isWindowType() ? static_cast<QWindow*>(o) : nullptr;
      if (!hidden && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) hidden = static_cast<QWidget*>(o)->windowHandle();
      if (hidden) giveBack(hidden);
    }
    return false;
  }

private:
  struct Borrowed {
    QPointer<QWindow> window, own, modal;
  };
  static bool ownWindow(const QWindow* w) {
    if (!g_frame || !w) return false;
    auto top = [](const xsControl* c) -> QWindow* {
      QWidget* widget = c && c->hwnd ? widgetOf(c->hwnd) : nullptr;
      return widget ? widget->window()->windowHandle() : nullptr;
    };
    if (top(g_frame->parts.main) == w) return true;
    for (const xsControl* pane : g_frame->parts.panes)
      if (top(pane) == w) return true;
    return false;
  }
  void pass(const QPointer<QWindow>& w) {
    QWindow* modal = QGuiApplication::modalWindow();
    if (!w || !modal || modal == w || dbgOwnModalOpen() || !ownWindow(w)) return;
    auto it = std::find_if(borrowed_.begin(), borrowed_.end(), [&](const Borrowed& b) { return b.window == w; });
    if (it == borrowed_.end()) it = borrowed_.insert(borrowed_.end(), {w, w->transientParent(), nullptr});
    it->modal = modal;
    w->setTransientParent(modal);
  }
  void giveBack(QWindow* hidden) {
    std::vector<Borrowed> back;
    for (auto it = borrowed_.begin(); it != borrowed_.end();)
      if (!it->window || !it->modal || it->modal == hidden) back.push_back(*it), it = borrowed_.erase(it);
      else ++it;
    // A modal window still open under it blocks the window again, and lends itself in turn.
    for (const Borrowed& b : back)
      if (b.window) b.window->setTransientParent(b.own);
  }
  std::vector<Borrowed> borrowed_;
};

// Builds the frame on the GUI thread; false when it could not be made (nothing is left).
bool buildFrame() {
  // The frame is made of the kit's controls: the kit starts now when nothing started it yet.
  if (!KitStartup()) return false;
  registerDebuggerPictures();
  static ModalPassage* passage = nullptr;
  if (!passage && QCoreApplication::instance()) {
    passage = new ModalPassage;
    QCoreApplication::instance()->installEventFilter(passage);
  }
  auto& st = dbgState();
  {
    int32_t work[4] = {0, 0, 1024, 768};
    // Saved windows are brought onto the screens there are now.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
    const int32_t reach[4] = {all.left(), all.top(), all.right() + 1, all.bottom() + 1};
    std::lock_guard g(st.lock);
    if (st.settingsPath.empty()) st.settingsPath = dbgSettingsPath();
    dbgLoadSettings(st.settingsPath, st.settings, work, reach);
    st.mode = st.settings.stopMode;
  }
  g_frame = new FrameState;
  auto& p = g_frame->parts;
  p.main = xsMdiMainInit();
  kit::as<xsForm>(p.main)->caption = kit::copyText("RUNTIME DEBUG v1.0");
  const int32_t* pl = settings().placement;
  p.main->x = pl[7], p.main->y = pl[8];
  p.main->width = std::max(300, pl[9] - pl[7]), p.main->height = std::max(200, pl[10] - pl[8]);
  p.main->onCloseQuery = onCloseQuery;
  p.main->onMenuCommand = [](xsControl*, int id) { return dbgMenuCommand(id); };
  buildStrip();
  if (xsMdiMainCreate(0, p.main) != p.main) {
    delete g_frame;
    g_frame = nullptr;
    return false;
  }
  g_frame->messages = CreateWindowEx(0, kMessageClass, "", WS_CHILD, 0, 0, 0, 0, p.main->hwnd, 0, 0, nullptr);
  if (!g_frame->messages || !fillMenu() || !fillStrip() || !buildPanes()) {
    DestroyWindow(p.main->hwnd);
    destroyFrame();
    return false;
  }
  xsToolWndSetCloseHook(ToolStackShowHide);
  xsMdiMainSetTimer(p.main, kIndicatorTimer, 300, indicator);
  ShowWindow(p.main->hwnd, SW_SHOW);
  xsMdiMainResize(p.main);
  hideDockedPanesSavedHidden();
  g_messages = g_frame->messages;
  dbgSetFrame(deliverToFrame);
  return true;
}

}  // namespace

}  // namespace zorv

using namespace zorv;

DBG_API int32_t debugRun(void) {
  // The windows live on the GUI thread; without one there is no debugger (and no waiting).
  if (!ui::hasUiThread()) return 0;
  dbgArmPostMortem();
  int result = ui::sendFor(
      []() -> int {
        if (g_frame) {
          ShowWindow(g_frame->parts.main->hwnd, SW_SHOW);
          return 0;
        }
        dbgRegisterHooks();
        if (!buildFrame()) {
          dbgShutdown();
          xsMessageBox(cp("Ошибка создание окна отладчика!").c_str(), "Rintime Debug", 0x10);
          return 0;
        }
        return 1;
      },
      0);
  return result;
}

DBG_API int ToolStackShowHide(xsControl* pane) {
  if (!pane || !pane->hwnd) return 0;
  xsToolWndShowHide(pane);
  return IsWindowVisible(pane->hwnd) ? 1 : 0;
}

namespace zorv {
void dbgCloseFrame() {
  ui::send([] {
    if (!g_frame) return;
    g_frame->closeAllowed = true;
    HWND main = g_frame->parts.main->hwnd;
    SendMessage(main, WM_CLOSE, 0, 0);
  });
}
}  // namespace zorv

// The program's own close at its end: no run-time error opens the debugger after it.
DBG_API int32_t debugStop(void) {
  dbgDisarmPostMortem();
  dbgCloseFrame();
  return 1;
}

DBG_API int32_t debugRunErr(DynVMSession* vm) {
  if (debugRun() == 1) {
    // The post-mortem view: the failing script is held at its line with its stack whole, and
    // going on lets the error take its course.
    dbgHoldAtError(vm);
  } else {
    std::lock_guard g(dbgState().lock);
    dbgState().runFlag = 0;
    dbgState().stepTarget = 10000;
    dbgSyncLineEvents();
  }
  return 0;
}
