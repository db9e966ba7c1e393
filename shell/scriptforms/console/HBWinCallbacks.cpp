// The shell's exports that serve the bridge's console side: the script window made, shown and
// ended, its cell size, and its buttons, menus, list view and memo driven from the script's thread.
// Window requests go to the script window itself (0x4CF); making, ending, detaching and the F10
// flag go to the main window. The window argument is the window's id, which the VM keeps as its
// client; an id that names no live script window does nothing.
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/ui/dispatcher.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "platform/vm/zorvvm.h"
#include "shell/core/Neighbours.h"
#include "shell/core/Z5ConstTyp.h"
#include "platform/vm/hostcatalogue.h"
#include "shell/scriptforms/callbacks/CallbackNeighbours.h"
#include "shell/scriptforms/console/fHBGraBoxMenu.h"
#include "shell/scriptforms/console/ConsoleLinks.h"
#include "shell/scriptforms/console/ScriptConsoleHooks.h"
#include "shell/scriptforms/console/fHBWin.h"

// C calls from the bridge are turned into window requests here. Most exports fill a TTHVar and
// hand it to Request, which finds the script window by id on the UI thread and waits for the
// handler's answer, so the record can live on the caller's stack. Requests about a window's life
// and the F10 flag go to the main window instead. In the other direction,
// InstallScriptConsoleHooks gives the main window functions that act on a TfrmHBWin. The only
// state kept here is the memo length last reported for each window, guarded by a mutex.
#define ZORV_CONSOLE_HOST_EXPORT extern "C" __attribute__((visibility("default")))

using zorv::dsfunc::ObjectId;
using zorv::dsfunc::WindowHandle;

namespace zorv {
namespace {

// A null text becomes an empty one, because building a std::string from a null pointer is
// undefined.
std::string In(const char* text) { return text ? std::string(text) : std::string(); }

// Runs `fn` with the live script window of `id` on the UI thread; `fallback` without one.
template <class R, class F>
R WithWindow(ObjectId id, R fallback, F&& fn) {
  if (!id) return fallback;
  // The window is looked up inside the call, once it runs on the UI thread. A window closed while
  // the call was waiting then gives the fallback and not a dangling pointer. `fn` is held by
  // reference, which needs the caller to wait.
  auto run = [id, fallback, &fn]() -> R {
    TfrmHBWin* w = ScriptWindowOf(id);
    return w ? fn(*w) : fallback;
  };
  // On the UI thread, or when there is none, there is no other thread to hand the call to, so it
  // runs in place.
  if (ui::isUiThread() || !ui::hasUiThread()) return run();
  return ui::sendFor(run, fallback);
}

// A request to the window itself, answered as its handler answers.
intptr_t Request(ObjectId id, TTHVar& r) {
  // 0 is also the answer when no live window has this id, so callers can't tell that from a
  // handler that answered 0.
  return WithWindow<intptr_t>(id, 0, [&](TfrmHBWin& w) {
    return ui::sendMessage(w.handle(), ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&r), 0);
  });
}

// For requests that need nothing but their kind; the other fields keep the record's defaults.
intptr_t Request(ObjectId id, uint32_t kind) {
  TTHVar r;
  r.Kind = kind;
  return Request(id, r);
}

// The length DGetMemoTextLength last answered for each window: the room its caller made.
std::mutex memoRoomMutex;
// Written by DGetMemoTextLength and read by DGetMemoText; take memoRoomMutex for any access, as
// exports may run on different script threads.
std::unordered_map<ObjectId, uint32_t> memoRooms;

// Negative lengths are stored as 0: cast directly, -1 would become 4294967295 and lift the limit
// on the copy.
void RememberMemoRoom(ObjectId window, int32_t length) {
  std::lock_guard lock(memoRoomMutex);
  memoRooms[window] = uint32_t(std::max(length, 0));
}

// An unknown window has room 0, which makes DGetMemoText copy nothing.
uint32_t MemoRoom(ObjectId window) {
  std::lock_guard lock(memoRoomMutex);
  auto it = memoRooms.find(window);
  return it == memoRooms.end() ? 0 : it->second;
}

// The main window's id, read as every thread reads it.
ui::WindowId MainWindow() { return Shared(ActiveConfig.MainWnd).load(); }

// A request to the main window (message 0x4CF with the record); 0 without one.
intptr_t MainWindowRequest(TTHVar& r) {
  if (!MainWindow()) return 0;
  // The main window's id is read again when this runs, so the message goes to the id current at
  // that moment.
  auto send = [&r] {
    return ui::sendMessage(MainWindow(), ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&r), 0);
  };
  if (ui::isUiThread() || !ui::hasUiThread()) return send();
  return ui::sendFor(send, intptr_t(0));
}

// A code block the window keeps: gripped here, on the script's thread.
int64_t Grip(DynVMSession* vm, VMItem* block) {
  // The grip keeps the block alive after the script's call returns. It travels as a number in
  // Value64, with 0 for no block, and must later be given back through DReleaseBlock.
  return vm && block ? int64_t(reinterpret_cast<intptr_t>(gcGripGet(vm, block))) : 0;
}

}  // namespace

// ---- the hooks the main window calls ----

QWidget* CreateConsoleWindow(DynVMSession* vm, const std::string& nodeId, const std::string& subsystemId,
                             const std::string& dateText) {
  return new TfrmHBWin(vm, nodeId, subsystemId, dateText);
}
// The cast gives null both for a null pointer and for a widget of another class, so this hook and
// those below accept any window: the actions do nothing and the questions answer false.
void ConsoleClosedByScript(QWidget* window) {
  if (auto* w = dynamic_cast<TfrmHBWin*>(window)) w->CloseByScript();
}
void ConsoleForgetVM(QWidget* window) {
  if (auto* w = dynamic_cast<TfrmHBWin*>(window)) w->ForgetVM();
}
void ConsoleSetSaveFlag(QWidget* window, bool save) {
  if (auto* w = dynamic_cast<TfrmHBWin*>(window)) w->setF10Shown(save);
}
bool ConsoleSaveFlag(QWidget* window) {
  auto* w = dynamic_cast<TfrmHBWin*>(window);
  return w && w->f10Shown();
}
void ConsoleRefit(QWidget* window) {
  if (auto* w = dynamic_cast<TfrmHBWin*>(window)) w->FitConsoleWindow();
}
// Another kind of window gets the point (0, 0), which looks the same as a real top left corner.
QPoint ConsoleCellToClient(QWidget* window, int column, int row) {
  auto* w = dynamic_cast<TfrmHBWin*>(window);
  return w ? w->CellToPoint(column, row) : QPoint();
}
bool ConsoleShortCut(QWidget* window, uint16_t shortCut) {
  auto* w = dynamic_cast<TfrmHBWin*>(window);
  return w && w->ProcessShortCut(shortCut);
}
void ConsoleDoCommand(QWidget* window, int tag, const std::string& shortCutText) {
  if (auto* w = dynamic_cast<TfrmHBWin*>(window)) w->DoCommand(tag, shortCutText);
}

// Fills the hook table through which the main window reaches console windows, so it must run
// before the main window relies on those hooks.
void InstallScriptConsoleHooks() {
  ScriptWindowHooks& s = Neighbours().Scripts;
  s.CreateConsoleWindow = CreateConsoleWindow;
  s.ClosedByScript = ConsoleClosedByScript;
  s.ForgetVM = ConsoleForgetVM;
  s.SetSaveFlag = ConsoleSetSaveFlag;
  s.SaveFlag = ConsoleSaveFlag;
  s.Refit = ConsoleRefit;
  s.CellToClient = ConsoleCellToClient;
  // The window hears its own key releases; the main window's hook must not send them twice.
  s.KeyUp = [](QWidget* window, int, int) { return dynamic_cast<TfrmHBWin*>(window) != nullptr; };
  // The key code and the shift bits are joined into one 16-bit shortcut. Whether the window
  // handled it is not passed back.
  s.Key = [](QWidget* window, int key, int shift) {
    ConsoleShortCut(window, uint16_t(uint16_t(key) | ui::shiftStateToShortCut(shift)));
  };
  // The session travels as a number; -1 names none.
  auto choiceMenu = [](const std::string& items, intptr_t session, bool treeLines) {
    // Any number but -1 is cast straight back to a pointer, so it must come from a session that is
    // still alive.
    return ExecGraBoxMenu(items, session == -1 ? nullptr : reinterpret_cast<DynVMSession*>(session), treeLines);
  };
  s.ChoiceMenu = choiceMenu;
  // ShowGraBoxMenu can reach its menu through this second table, so both tables get the same
  // function.
  hostcb::CallbackServices().ExecGraBoxMenu = choiceMenu;
}

}  // namespace zorv

using namespace zorv;

ZORV_CONSOLE_HOST_EXPORT WindowHandle dcreate_child_form(DynVMSession* vm, const char* nodeId,
                                                         const char* subsystemId, const char* dateText) {
  // A window serves a session: none, no window.
  if (!vm || !MainWindow()) return 0;
  // The texts ride in a record on this stack, which stays valid because the send waits for its
  // answer.
  TTHVar r;
  r.Str1 = In(nodeId);
  r.Str2 = In(subsystemId);
  r.Str3 = In(dateText);
  auto send = [vm, &r] {
    return ui::sendMessage(MainWindow(), ui::msg::CreateScriptWindow, reinterpret_cast<uintptr_t>(vm),
                           reinterpret_cast<intptr_t>(&r));
  };
  // || binds tighter than ?:, so either condition alone selects the direct call.
  intptr_t answer = ui::isUiThread() || !ui::hasUiThread() ? send() : ui::sendFor(send, intptr_t(0));
  return WindowHandle(answer);
}

ZORV_CONSOLE_HOST_EXPORT void dshow_child_form(DynVMSession*, ObjectId window) {
  // The request goes to the script window, yet nothing is sent once the main window is gone.
  if (MainWindow() && window) Request(window, 38);
}

ZORV_CONSOLE_HOST_EXPORT void ddestroy_child_form(DynVMSession*, ObjectId window) {
  if (!MainWindow() || !window) return;
  // The id is captured by value, so the closure refers to nothing on this stack.
  auto send = [window] { ui::sendMessage(MainWindow(), ui::msg::CloseScriptWindow, window, 0); };
  if (ui::isUiThread() || !ui::hasUiThread())
    send();
  else
    ui::send(send);
}

ZORV_CONSOLE_HOST_EXPORT int32_t dBlueInit(ObjectId window, int32_t* fontKind, double* cellWidth, double* cellHeight) {
  // The outputs are written on the UI thread while the caller waits, and each may be null. Without
  // a live window the answer is 0 and they stay untouched.
  return WithWindow<int32_t>(window, 0, [&](TfrmHBWin& w) {
    // The divisors lie just under 80 and 25, so a cell comes out slightly larger than an even
    // share: a width of 800 gives about 10.0125, not 10. The panel's height is taken off before
    // the rows are measured.
    const float cw = float(w.width()) / 79.9f, ch = float(w.height() - TfrmHBWin::kPanelHeight) / 24.9f;
    if (cellWidth) *cellWidth = cw;
    if (cellHeight) *cellHeight = ch;
    if (fontKind) *fontKind = ActiveConfig.ConsoleFontKind;
    return 1;
  });
}

ZORV_CONSOLE_HOST_EXPORT int32_t daddbutton(DynVMSession* vm, ObjectId window, const char* caption, int32_t dropDown,
                                            int32_t keyCode, VMItem* block, const char* hint, int32_t enabled) {
  TTHVar r;
  r.Kind = 1;
  r.Str1 = In(caption);
  r.Obj = dropDown;
  r.Int1 = keyCode;
  // A key code takes precedence: with one given, the block is neither gripped nor sent.
  r.Value64 = keyCode ? 0 : Grip(vm, block);
  r.Str2 = In(hint);
  r.Int3 = enabled;
  Request(window, r);
  return 0;
}

ZORV_CONSOLE_HOST_EXPORT ObjectId daddmenu(DynVMSession* vm, ObjectId window, const char* caption, int32_t identifier,
                                           VMItem* block, const char* hint, int32_t enabled) {
  // Checked before the block is gripped, since with id 0 no window would receive the grip.
  if (!window) return 0;
  TTHVar r;
  r.Kind = 2;
  r.Str1 = In(caption);
  r.Obj = identifier;
  // As with buttons, an identifier other than 0 replaces the block.
  r.Value64 = identifier ? 0 : Grip(vm, block);
  r.Str2 = In(hint);
  // The enabled flag goes in Int2 for a menu item but in Int3 for a button. The meaning of a field
  // depends on Kind, so keep each export in step with its handler.
  r.Int2 = enabled;
  // Unlike daddbutton, this passes on the handler's answer as an id; 0 means nothing was added or
  // no window was found.
  return ObjectId(Request(window, r));
}

ZORV_CONSOLE_HOST_EXPORT void dhidebuttons(DynVMSession*, ObjectId window) { Request(window, 3); }
// Nothing is left to do at the end, as each daddbutton call has already sent its own request.
ZORV_CONSOLE_HOST_EXPORT void DEndAddButtons(ObjectId) {}

ZORV_CONSOLE_HOST_EXPORT int32_t denablemenu(ObjectId window, int32_t identifier, int32_t enable) {
  TTHVar r;
  r.Kind = 13;
  r.Obj = identifier;
  r.Int1 = enable;
  Request(window, r);
  return 0;
}

// Buttons are addressed by position, while denablemenu addresses items by identifier. Both return
// 0 whatever the window answered.
ZORV_CONSOLE_HOST_EXPORT int32_t denablebutton(ObjectId window, int32_t position, int32_t enable) {
  TTHVar r;
  r.Kind = 14;
  r.Obj = position;
  r.Int1 = enable;
  Request(window, r);
  return 0;
}

ZORV_CONSOLE_HOST_EXPORT void DispClear(DynVMSession*, ObjectId window) { Request(window, 22); }

ZORV_CONSOLE_HOST_EXPORT int32_t DCreateListView(ObjectId window, int32_t topRow) {
  TTHVar r;
  r.Kind = 23;
  r.Obj = topRow;
  Request(window, r);
  return 0;
}
// The comma operator drops the window's answer, so the result is 0 even when there was no window.
ZORV_CONSOLE_HOST_EXPORT int32_t DHideListView(ObjectId window) { return Request(window, 24), 0; }
ZORV_CONSOLE_HOST_EXPORT int32_t DColsListView(ObjectId window, const char* columns) {
  TTHVar r;
  r.Kind = 25;
  r.Str1 = In(columns);
  Request(window, r);
  return 0;
}
ZORV_CONSOLE_HOST_EXPORT int32_t DFillListView(ObjectId window, const char* rows) {
  TTHVar r;
  r.Kind = 26;
  r.Str1 = In(rows);
  Request(window, r);
  return 0;
}
ZORV_CONSOLE_HOST_EXPORT int32_t DFocusListView(ObjectId window) { return Request(window, 27), 0; }
ZORV_CONSOLE_HOST_EXPORT int32_t DVisibleListView(ObjectId window) {
  return WithWindow<int32_t>(window, 0, [](TfrmHBWin& w) {
    // isVisibleTo ignores whether the script window itself is shown: a list view not hidden within
    // it counts as visible even while the window is hidden. True is -1, and a missing list view
    // gives 0.
    return w.listView() && w.listView()->isVisibleTo(&w) ? -1 : 0;
  });
}

// The corner arrives as top, left, bottom, right, and is stored in Obj, Int1, Int2, Int3 in that
// order; a null text gives an empty memo.
ZORV_CONSOLE_HOST_EXPORT int32_t DCreateMemo(ObjectId window, int32_t top, int32_t left, int32_t bottom, int32_t right,
                                             int32_t caretColumn, int32_t caretRow, const char* text) {
  TTHVar r;
  r.Kind = 33;
  r.Obj = top;
  r.Int1 = left;
  r.Int2 = bottom;
  r.Int3 = right;
  r.Int4 = caretColumn;
  r.Int5 = caretRow;
  r.Str1 = In(text);
  Request(window, r);
  return 0;
}
ZORV_CONSOLE_HOST_EXPORT int32_t DHideMemo(ObjectId window) { return Request(window, 34), 0; }

// The memo's text goes out only as far as the caller's buffer holds; the answer is what was copied.
ZORV_CONSOLE_HOST_EXPORT int32_t DGetMemoTextSized(ObjectId window, char* buffer, uint32_t capacity, int32_t* column,
                                                   int32_t* line) {
  TTHVar r;
  r.Kind = 35;
  // The handler writes the text and the caret position into this same record. The zeros are what
  // the caller gets when no window answers.
  r.Int1 = r.Int2 = 0;
  Request(window, r);
  // A text of 10 bytes with a capacity of 4 copies 4 and returns 4. No terminator is added, so the
  // caller must use the count. A null buffer copies nothing but still gets the column and line.
  const size_t n = buffer ? std::min<size_t>(r.Str1.size(), capacity) : 0;
  if (n) std::memcpy(buffer, r.Str1.data(), n);
  if (column) *column = r.Int1;
  if (line) *line = r.Int2;
  return int32_t(n);
}
ZORV_CONSOLE_HOST_EXPORT int32_t DGetMemoTextLength(ObjectId window) {
  const int32_t length = int32_t(Request(window, 36));
  RememberMemoRoom(window, length);
  return length;
}
// Callers size the buffer by the length they asked for just before: the copy keeps to it, and to
// nothing when they never asked.
ZORV_CONSOLE_HOST_EXPORT int32_t DGetMemoText(ObjectId window, char* buffer, int32_t* column, int32_t* line) {
  // If the text grew from 10 to 15 bytes since the length was asked for, only 10 are copied. The
  // count is dropped here, so the caller relies on the earlier length.
  DGetMemoTextSized(window, buffer, MemoRoom(window), column, line);
  return 0;
}
ZORV_CONSOLE_HOST_EXPORT int32_t DInsertMemoText(ObjectId window, const char* text) {
  TTHVar r;
  r.Kind = 37;
  r.Str1 = In(text);
  Request(window, r);
  return 0;
}

// Without a live window the row is 0, and dmousecol answers the same way.
ZORV_CONSOLE_HOST_EXPORT int32_t dmouserow(DynVMSession*, ObjectId window) {
  return WithWindow<int32_t>(window, 0, [](TfrmHBWin& w) { return w.MouseRow(); });
}
ZORV_CONSOLE_HOST_EXPORT int32_t dmousecol(DynVMSession*, ObjectId window) {
  return WithWindow<int32_t>(window, 0, [](TfrmHBWin& w) { return w.MouseColumn(); });
}

ZORV_CONSOLE_HOST_EXPORT uint8_t ShowHideF10(DynVMSession*, ObjectId window, int32_t show) {
  TTHVar r;
  r.Kind = 109;
  r.Obj = window;
  r.Int1 = show;
  MainWindowRequest(r);
  // The answer reflects only the argument, not what the main window did: 1 gives 1, any other
  // value gives 0.
  return show == 1;
}

// Only passes the id on to the main window; the script window is not looked up here.
ZORV_CONSOLE_HOST_EXPORT void vmstop(ObjectId window) {
  TTHVar r;
  r.Kind = 108;
  r.Obj = window;
  MainWindowRequest(r);
}

ZORV_CONSOLE_HOST_EXPORT void DStartFormState(int32_t started, ObjectId window) {
  // Busy is cleared first, whether or not the start succeeded, and through Shared because other
  // threads use the flag too. Only a failed start, with `started` 0, goes on to send kind 107.
  Shared(ActiveConfig.Busy).store(false);
  if (started) return;
  TTHVar r;
  r.Kind = 107;
  r.Obj = window;
  MainWindowRequest(r);
}

// The macro brings its own semicolon, so the lines below have none. A new export needs its own
// line here to be checked.
#define ZORV_CONSOLE_CHECK(name) ZORV_DS_FUNC_CHECK(name);
ZORV_CONSOLE_CHECK(dcreate_child_form)
ZORV_CONSOLE_CHECK(dshow_child_form)
ZORV_CONSOLE_CHECK(ddestroy_child_form)
ZORV_CONSOLE_CHECK(dBlueInit)
ZORV_CONSOLE_CHECK(daddbutton)
ZORV_CONSOLE_CHECK(daddmenu)
ZORV_CONSOLE_CHECK(dhidebuttons)
ZORV_CONSOLE_CHECK(DEndAddButtons)
ZORV_CONSOLE_CHECK(denablemenu)
ZORV_CONSOLE_CHECK(denablebutton)
ZORV_CONSOLE_CHECK(DispClear)
ZORV_CONSOLE_CHECK(DCreateListView)
ZORV_CONSOLE_CHECK(DHideListView)
ZORV_CONSOLE_CHECK(DColsListView)
ZORV_CONSOLE_CHECK(DFillListView)
ZORV_CONSOLE_CHECK(DFocusListView)
ZORV_CONSOLE_CHECK(DVisibleListView)
ZORV_CONSOLE_CHECK(DCreateMemo)
ZORV_CONSOLE_CHECK(DHideMemo)
ZORV_CONSOLE_CHECK(DGetMemoText)
ZORV_CONSOLE_CHECK(DGetMemoTextSized)
ZORV_CONSOLE_CHECK(DGetMemoTextLength)
ZORV_CONSOLE_CHECK(DInsertMemoText)
ZORV_CONSOLE_CHECK(dmouserow)
ZORV_CONSOLE_CHECK(dmousecol)
ZORV_CONSOLE_CHECK(ShowHideF10)
ZORV_CONSOLE_CHECK(vmstop)
ZORV_CONSOLE_CHECK(DStartFormState)
