// The console control of the bridge's own console windows: a kit control of kind 24 that paints its
// form's console through the renderer, keeps its cells at a 80th of its width and a 25th of its
// height, shows the caret at the screen cursor, and remembers the last click for the mouse cell.
// The form builders put its keys, characters, wheel turns and clicks into the form session's
// type-ahead buffer through the events below.
#include "bridge/console/ConsoleControl.h"

#include <cmath>
#include <utility>

#include "bridge/console/BlueForms.h"
#include "bridge/console/Renderer.h"
#include "bridge/kit/kitcore.h"

using namespace zorv;
using namespace zorv::kit;
using zorv::bridge::AcquireConsole;
using zorv::bridge::FormConsole;
using zorv::bridge::UseSession;

namespace {

constexpr const char* kConsoleClass = "XS_BLUE_CLASS";
constexpr int kConsoleFontKind = 2;
constexpr int kVkShift = 16, kVkControl = 17, kVkMenu = 18;

bool Modifier(int key) { return key == kVkShift || key == kVkControl || key == kVkMenu; }

int ConsoleLeftDown(xsControl* c, int x, int y) {
  if (auto console = FormConsole(c)) {
    std::lock_guard lock(console->screen->lock);
    console->screen->mouseX = x;
    console->screen->mouseY = y;
  }
  if (c->onLeftDown) c->onLeftDown(c, x, y);
  if (c->hwnd) SetFocus(c->hwnd);
  return 1;
}

int ConsoleKeyDown(xsControl* c, int key) { return c->onKeyDown ? c->onKeyDown(c, key) : 1; }
int ConsoleKeyUp(xsControl* c, int key) { return c->onKeyUp ? c->onKeyUp(c, key) : 1; }
int ConsoleCharacter(xsControl* c, int character) { return c->onCharacter ? c->onCharacter(c, character) : 1; }
// A wheel turn is Up or Down whatever modifiers the last key left on the control.
int ConsoleWheel(xsControl* c, int key) {
  if (!c->onKeyDown) return 1;
  const int32_t ctrl = std::exchange(c->ctrlDown, 0), alt = std::exchange(c->altDown, 0),
                shift = std::exchange(c->shiftDown, 0);
  c->onKeyDown(c, key);
  c->ctrlDown = ctrl, c->altDown = alt, c->shiftDown = shift;
  return 1;
}

int Destroy(xsControl** address) { return xsBlueDestroy(address); }

// The console control's own record; null for a record xsBlueInit did not make.
xsBlue* ConsoleRecordOf(xsControl* c) { return c->create == xsBlueCreate ? reinterpret_cast<xsBlue*>(c) : nullptr; }

void PutConsoleKey(xsControl* c, int32_t key) {
  if (key) UseSession(c, [&](DynVMSession* vm) { zorv::bridge::InkeyPut(vm, key); });
}

}  // namespace

namespace zorv::bridge {

// Keys are translated with the control's own Ctrl, Alt and Shift, which the kit takes from each key
// message: the form's state is refreshed only by messages the form itself receives, so Shift+F1 or
// Alt+X typed into the console would arrive as plain keys. A press that gave a code takes its
// character with it (Ctrl+A types 1, Shift+Tab a Tab), so the key reaches the script once.
int ConsoleKeyDownEvent(xsControl* c, int key) {
  if (Modifier(key)) return 1;
  int32_t code = xsBlueTranslateKey(c->ctrlDown, c->altDown, c->shiftDown, key, 0);
  // The character a press types follows its key at once (the kit hands it over with the key).
  if (xsBlue* b = ConsoleRecordOf(c)) b->keyTookCharacter = code && keyDownCharacter();
  PutConsoleKey(c, code);
  return 1;
}

int ConsoleCharacterEvent(xsControl* c, int character) {
  if (Modifier(character)) return 1;
  if (xsBlue* b = ConsoleRecordOf(c); b && std::exchange(b->keyTookCharacter, 0)) return 1;
  PutConsoleKey(c, xsBlueTranslateKey(c->ctrlDown, c->altDown, 0, character, 1));
  return 1;
}

// Only the release of a key that repeats through a list empties the buffer: a letter released after
// a fast second key would take that key with it.
int ConsoleKeyUpEvent(xsControl* c, int key) {
  if (key == 38 || key == 40 || key == 33 || key == 34) PutConsoleKey(c, kKeyFlush);
  return 1;
}

int ConsoleLeftDownEvent(xsControl* c, int, int) {
  PutConsoleKey(c, 1002);
  return 1;
}

int ConsoleMenuCommandEvent(xsControl* c, int command) {
  if (c->hwnd) SetFocus(c->hwnd);
  PutConsoleKey(c, command);
  return 1;
}

void SetConsoleEvents(xsControl* control) {
  control->onKeyDown = ConsoleKeyDownEvent;
  control->onCharacter = ConsoleCharacterEvent;
  control->onKeyUp = ConsoleKeyUpEvent;
  control->onLeftDown = ConsoleLeftDownEvent;
  control->onMenuCommand = ConsoleMenuCommandEvent;
  control->command = ConsoleMenuCommandEvent;
}

}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_CONSOLE_EXPORT xsControl* xsBlueInit(xsControl* parent, const char* name) {
  auto* b = make<xsBlue>();
  xsControl* c = &b->ctl;
  c->kind = XS_KIND_CONSOLE;
  c->anchor = 15;
  c->visible = c->enabled = c->tabStop = 1;
  c->name = copyText(name);
  b->caret = make<xsBlueCaretRecord>();
  c->create = xsBlueCreate;
  c->destroy = Destroy;
  c->paint = xsBlueDraw;
  c->size = xsBlueResize;
  c->leftDown = ConsoleLeftDown;
  c->setFocus = xsBlueSetFocus;
  c->killFocus = xsBlueKillFocus;
  c->keyDown = ConsoleKeyDown;
  c->keyUp = ConsoleKeyUp;
  c->character = ConsoleCharacter;
  c->wheel = ConsoleWheel;
  if (parent) {
    c->ownerForm = parent->ownerForm ? parent->ownerForm : parent;
    c->parent = parent;
    c->vm = c->ownerForm->vm;
  }
  ControlAddChild(parent, c, nullptr);
  return c;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueCreate(xsControl* control) {
  if (!control || !control->ownerForm || !control->ownerForm->hwnd) return 0;
  if (!createControlWindow(control, WS_EX_CONTROLPARENT, kConsoleClass, WS_CLIPCHILDREN | WS_TABSTOP)) return 0;
  if (auto console = FormConsole(control)) console->controlWindow = control->hwnd;
  if (control->onCreated) control->onCreated(control);
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueDestroy(xsControl** address) {
  if (!address || !*address) return 0;
  xsControl* c = *address;
  auto* b = reinterpret_cast<xsBlue*>(c);
  if (auto console = FormConsole(c)) {
    gdi::HWND mine = c->hwnd;
    console->controlWindow.compare_exchange_strong(mine, 0);
  }
  if (c->onDestroyed) c->onDestroyed(c);
  release(c->name);
  c->name = nullptr;
  release(b->caret);
  if (b->font) DeleteObject(b->font);
  DestroyCaret();
  if (c->ownerForm && c->ownerForm->hwnd) SendMessage(c->ownerForm->hwnd, WM_CLOSE, 1, 0);
  release(c);
  *address = nullptr;
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueDraw(xsControl* control, gdi::HDC dc) {
  if (!control) return 0;
  if (control->hwnd) HideCaret(control->hwnd);
  UseSession(control, [&](DynVMSession* vm) { BluePaint(vm, dc); });
  if (control->hwnd) ShowCaret(control->hwnd);
  xsBlueCaretDo(control);
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueResize(xsControl* control) {
  if (!control || !control->hwnd) return 0;
  bool resized = false;
  UseSession(control, [&](DynVMSession* vm) {
    if (!AcquireConsole(vm)) return;
    RECT client;
    GetClientRect(control->hwnd, &client);
    control->width = client.right;
    control->height = client.bottom;
    double cellWidth = client.right / double(kConsoleCols), cellHeight = client.bottom / double(kConsoleRows);
    BlueResize(vm, kConsoleFontKind, cellWidth, cellHeight);
    BlueRefresh(vm, 0);
    resized = true;
  });
  if (!resized) return 0;
  if (control->onResized) control->onResized(control);
  return 1;
}

// The cell of the last left click; 0 while the cells have no size.
ZORV_CONSOLE_EXPORT int32_t xsBlueRow(xsControl* control) {
  auto console = control ? FormConsole(control) : nullptr;
  if (!console) return 0;
  std::lock_guard lock(console->screen->lock);
  double h = console->screen->cellHeight;
  return h > 0 ? int32_t(console->screen->mouseY / h) : 0;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueCol(xsControl* control) {
  auto console = control ? FormConsole(control) : nullptr;
  if (!console) return 0;
  std::lock_guard lock(console->screen->lock);
  double w = console->screen->cellWidth;
  return w > 0 ? int32_t(console->screen->mouseX / w) : 0;
}

// Shapes 3 and 4 show a caret of half a cell at the cell's foot.
ZORV_CONSOLE_EXPORT int32_t xsBlueCaretDo(xsControl* control) {
  if (!control) return 0;
  auto console = FormConsole(control);
  if (!console) return 0;
  int shape, row, col;
  double cw, ch;
  {
    std::lock_guard lock(console->screen->lock);
    shape = console->cursorShape;
    row = console->screen->cursorRow, col = console->screen->cursorCol;
    cw = console->screen->cellWidth, ch = console->screen->cellHeight;
  }
  if (shape == 0 || !control->hwnd) {
    DestroyCaret();
    return 1;
  }
  int x = int(col * cw), y = int(row * ch), width = int(cw), height = int(ch);
  if (shape == 2) {
    y += int(ch) - 2;
    height = 2;
  } else if (shape >= 3) {
    height = int(ch * 0.5);
    y += int(ch) - height;
  }
  CreateCaret(control->hwnd, 0, width, height);
  ShowCaret(control->hwnd);
  SetCaretPos(x, y);
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueCaret(xsControl* control) {
  if (!control) return 0;
  auto* b = reinterpret_cast<xsBlue*>(control);
  xsBlueCaretRecord* caret = b->caret;
  if (!caret) return 0;
  auto console = FormConsole(control);
  double cw = 0, ch = 0;
  if (console) {
    std::lock_guard lock(console->screen->lock);
    cw = console->screen->cellWidth, ch = console->screen->cellHeight;
  }
  caret->shown = caret->shape != 0;
  if (!caret->shown) return 1;
  caret->height = caret->shape == 2 ? 2 : int32_t(ch * 0.5);
  caret->x = int32_t(caret->column * cw);
  caret->width = int32_t(cw);
  caret->y = int32_t((caret->row + 1) * ch - caret->height) - 2;
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueSetFocus(xsControl* control) {
  if (!control) return 0;
  xsBlueCaretDo(control);
  if (control->onGotFocus) control->onGotFocus(control);
  return 1;
}

ZORV_CONSOLE_EXPORT int32_t xsBlueKillFocus(xsControl* control) {
  if (!control) return 0;
  DestroyCaret();
  if (control->onLostFocus) control->onLostFocus(control);
  return 1;
}
