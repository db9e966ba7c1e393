// The console record of a session: its making and ending, the two cursors, the one rule by which a
// cell is stored, the printer position of the print output, and the constant answers.
#include <algorithm>
#include <cstring>
#include <utility>
#include <unordered_map>

#include "bridge/console/Console.h"
#include "bridge/console/Renderer.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"

namespace zorv::bridge {
namespace {

// Consoles by address: other threads reach a session's console only through here, so a console
// that its session ends stays alive while a paint or a key still holds it.
std::mutex registryMutex;
std::unordered_map<BlueConsole*, std::shared_ptr<BlueConsole>>& ConsoleRegistry() {
  static auto* registry = new std::unordered_map<BlueConsole*, std::shared_ptr<BlueConsole>>;
  return *registry;
}

BlueConsole* LoadConsole(DynVMSession* vm) {
  return vm ? static_cast<BlueConsole*>(__atomic_load_n(&vm->console, __ATOMIC_ACQUIRE)) : nullptr;
}

void StoreConsole(DynVMSession* vm, BlueConsole* console) {
  __atomic_store_n(&vm->console, static_cast<void*>(console), __ATOMIC_RELEASE);
}

bool InScreen(int row, int col) { return row >= 0 && row < kConsoleRows && col >= 0 && col < kConsoleCols; }

// A number of the session's SET values written to the printer: one run of a byte.
void PrinterRepeat(DynVMSession* vm, char byte, int count) {
  if (count <= 0) return;
  std::string run(size_t(count), byte);
  PrinterWrite(vm, run.data(), run.size());
}

// A session that ends without CONSOLE_TERM leaves no console behind: the VM tells before the
// session's memory goes, on the thread that ends it. Nothing of the session is called: its grips
// go with it. A paint or a key still holding the console keeps it until it is done.
void DropEndedConsole(DynVMSession* vm, void*) {
  BlueConsole* c = LoadConsole(vm);
  if (!c && !vm->setKeys) return;
  std::shared_ptr<BlueConsole> holder;
  vmAdminLock();
  SetKeyExit(vm, false);
  if (c) {
    {
      std::lock_guard lock(registryMutex);
      auto it = ConsoleRegistry().find(c);
      if (it != ConsoleRegistry().end()) {
        holder = std::move(it->second);
        ConsoleRegistry().erase(it);
      }
    }
    KeyboardState& k = c->keyboard;
    {
      std::lock_guard lock(k.lock);
      k.beforeBlock = k.afterBlock = nullptr;
      k.blocks.clear();
    }
    c->ready = 0;
    StoreConsole(vm, nullptr);
    vm->keyboard = nullptr;
  }
  vmAdminUnlock();
}

// Listens while the bridge is loaded.
struct SessionEndListener {
  SessionEndListener() { vmAddSessionEndListener(&DropEndedConsole, nullptr); }
  ~SessionEndListener() { vmRemoveSessionEndListener(&DropEndedConsole, nullptr); }
} sessionEndListener;

}  // namespace

BlueConsole::BlueConsole() : screen(std::make_unique<BlueScreen>()) {}

BlueConsole::~BlueConsole() { ReleaseConsoleDrawing(*this); }

BlueConsole* ConsoleOf(DynVMSession* vm) { return LoadConsole(vm); }

std::shared_ptr<BlueConsole> AcquireConsole(DynVMSession* vm) {
  BlueConsole* c = LoadConsole(vm);
  if (!c) return nullptr;
  std::lock_guard lock(registryMutex);
  auto it = ConsoleRegistry().find(c);
  return it == ConsoleRegistry().end() ? nullptr : it->second;
}

void SetScreenCursor(DynVMSession* vm, int row, int col) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !InScreen(row, col)) return;
  std::lock_guard lock(c->screen->lock);
  c->screen->cursorRow = row;
  c->screen->cursorCol = col;
}

void SetCursor(DynVMSession* vm, int row, int col) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  SetScreenCursor(vm, row, col);
  c->cursorRow = int16_t(row);
  c->cursorCol = int16_t(col);
}

void GetCursor(DynVMSession* vm, int* row, int* col) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) {
    *row = *col = 0;
    return;
  }
  if (c->cols < 1 || (c->cursorRow >= 0 && c->cursorRow < c->rows && c->cursorCol >= 0 && c->cursorCol < c->cols)) {
    std::lock_guard lock(c->screen->lock);
    c->cursorRow = int16_t(c->screen->cursorRow);
    c->cursorCol = int16_t(c->screen->cursorCol);
  }
  *row = c->cursorRow;
  *col = c->cursorCol;
}

bool DeviceIsPrinter(DynVMSession* vm) {
  return vm->sets && vm->sets->printerHandle != -1 &&
         base::equalNoCase1251(std::string_view(vm->sets->device, strnlen(vm->sets->device, sizeof vm->sets->device)),
                               "PRINTER");
}

void PrinterWrite(DynVMSession* vm, const char* text, size_t length) {
  if (!vm->sets || vm->sets->printerHandle == -1 || !length) return;
  int saved = fsError();
  fsWriteLarge(vm->sets->printerHandle, text, length);
  fsSetError(saved);
}

const char* ParamText(DynVMSession* vm, int n, size_t* length) {
  VMItem* item = ParamItem(vm, n);
  if (length) *length = 0;
  if (!item) return nullptr;
  if (itemType(item) & VM_IT_ARRAY) {
    const char* text = arrayGetCPtr(item, 1);
    if (text && length) *length = arrayGetCLen(item, 1);
    return text;
  }
  if (!(itemType(item) & VM_IT_STRING)) return nullptr;
  if (length) *length = itemGetCLen(item);
  return itemGetCPtr(item);
}

double ParamDouble(DynVMSession* vm, int n) {
  VMItem* item = ParamItem(vm, n);
  if (!item) return 0;
  int type = itemType(item);
  if (type == VM_IT_INTEGER || type == VM_IT_LONG || type == VM_IT_DOUBLE) return itemGetND(item);
  if (type == VM_IT_LOGICAL) return itemGetL(item) ? 1 : 0;
  if ((type & VM_IT_STRING) && itemGetCLen(item) == 1) return static_cast<unsigned char>(itemGetCPtr(item)[0]);
  return 0;
}

bool ParamNumeric(DynVMSession* vm, int n) { return xsParam(vm, n, kParamNumeric) != nullptr; }

}  // namespace zorv::bridge

using namespace zorv::bridge;

ZORV_CONSOLE_EXPORT void console_init(DynVMSession* vm, int32_t /*flag*/) {
  if (!vm) return;
  if (BlueConsole* old = ConsoleOf(vm)) {
    std::lock_guard lock(registryMutex);
    ConsoleRegistry().erase(old);
  }
  auto holder = std::make_shared<BlueConsole>();
  BlueConsole* c = holder.get();
  BlueScreen& s = *c->screen;
  std::memset(s.chars, ' ', sizeof s.chars);
  std::memset(s.attrs, 0x0F, sizeof s.attrs);
  std::memset(s.kinds, kPlainKind, sizeof s.kinds);
  c->colours.assign(5, 0);
  {
    std::lock_guard lock(registryMutex);
    ConsoleRegistry()[c] = holder;
  }
  StoreConsole(vm, c);
  vm->keyboard = &c->keyboard;
  InkeyReset(vm, true);
  SetColorString(vm, vm->sets ? vm->sets->color : "");
  c->cursorShape = 1;
  c->ownsColours = 1;
  c->ready = 1;
}

ZORV_CONSOLE_EXPORT int32_t consoleTerm(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  std::shared_ptr<BlueConsole> holder;
  vmAdminLock();
  if (c->ready) {
    InkeyReset(vm, true);
    SetKeyExit(vm);
    // The blocks are grips of the session: given back while the session is still there.
    KeyboardState& k = c->keyboard;
    for (VMItem** block : {&k.beforeBlock, &k.afterBlock})
      if (*block) xItemRelease(vm, std::exchange(*block, nullptr));
    c->ready = 0;
  }
  {
    std::lock_guard lock(registryMutex);
    auto it = ConsoleRegistry().find(c);
    if (it != ConsoleRegistry().end()) {
      holder = std::move(it->second);
      ConsoleRegistry().erase(it);
    }
  }
  StoreConsole(vm, nullptr);
  vm->keyboard = nullptr;
  vmAdminUnlock();
  holder.reset();  // its drawing objects go with the last holder
  Shell(vm, &InternalFuncsTable::VM_TERM, vm);
  return 1;
}

ZORV_CONSOLE_EXPORT void gt_SetPos(DynVMSession* vm, int32_t row, int32_t col, int32_t /*flags*/) {
  SetScreenCursor(vm, row, col);
}

ZORV_CONSOLE_EXPORT int32_t gtSetPos(DynVMSession* vm, int32_t row, int32_t col) {
  SetCursor(vm, row, col);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtGetPos(DynVMSession* vm, int32_t* row, int32_t* col) {
  int r = 0, c = 0;
  GetCursor(vm, &r, &c);
  if (row) *row = r;
  if (col) *col = c;
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtSetCursor(DynVMSession* vm, uint32_t shape) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  if (shape > 4) return 1;
  std::lock_guard lock(c->screen->lock);
  c->cursorShape = uint16_t(shape);
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtScrDim(DynVMSession* vm, int32_t* maxRow, int32_t* maxCol) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return 0;
  if (maxRow) *maxRow = c->rows - 1;
  if (maxCol) *maxCol = c->cols < 1 ? -1 : c->cols - 1;
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtGetBlink(DynVMSession* vm, int32_t* flag) {
  if (ConsoleOf(vm) && flag) *flag = 1;
  return 0;
}

ZORV_CONSOLE_EXPORT int32_t gtPutCell(BlueScreen* screen, uint32_t row, uint32_t col, uint32_t ch, uint32_t attribute,
                                      uint32_t kind) {
  if (!screen) return 0;
  std::lock_guard lock(screen->lock);
  return PutCellLocked(*screen, int(uint16_t(row)), int(uint16_t(col)), uint8_t(ch), uint8_t(attribute), uint8_t(kind))
             ? 1
             : 0;
}

ZORV_CONSOLE_EXPORT void devMove(DynVMSession* vm, int32_t rowIn, int32_t colIn) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  int row = uint16_t(rowIn), col = uint16_t(colIn);
  if (!DeviceIsPrinter(vm)) {
    SetCursor(vm, row, col);
    return;
  }
  col += vm->sets->margin;
  if (row < c->printerRow) {
    PrinterRepeat(vm, '\x0C', 1);
    c->printerRow = c->printerCol = 0;
  }
  for (; c->printerRow < row; ++c->printerRow) {
    PrinterWrite(vm, c->newline, 2);
    c->printerCol = 0;
  }
  if (col < c->printerCol) {
    PrinterRepeat(vm, '\r', 1);
    c->printerCol = 0;
  }
  if (col > c->printerCol) {
    PrinterRepeat(vm, ' ', col - c->printerCol);
    c->printerCol = uint16_t(col);
  }
}

// ---- VM-callable functions ----

ZORV_BRIDGE_EXPORT void CONSOLE_INIT(DynVMSession* vm) { console_init(vm, 1); }
ZORV_BRIDGE_EXPORT void CONSOLE_TERM(DynVMSession* vm) { consoleTerm(vm); }

// Without a console the answers are those of a console that is not there: no rows, no columns,
// no printer position.
ZORV_BRIDGE_EXPORT void MAXROW(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  itemPutNI(Result(vm), c ? c->rows - 1 : 0);
}

ZORV_BRIDGE_EXPORT void MAXCOL(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  itemPutNI(Result(vm), c && c->cols >= 1 ? c->cols - 1 : 0);
}

ZORV_BRIDGE_EXPORT void ISCOLOR(DynVMSession* vm) { itemPutL(Result(vm), 1); }

ZORV_BRIDGE_EXPORT void HB_OSNEWLINE(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  itemPutC(Result(vm), c ? c->newline : "\r\n");
}

ZORV_BRIDGE_EXPORT void PROW(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  itemPutNL(Result(vm), c ? c->printerRow : 0);
}

ZORV_BRIDGE_EXPORT void PCOL(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  itemPutNL(Result(vm), c ? c->printerCol : 0);
}

ZORV_BRIDGE_EXPORT void SETPRC(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c || !ParamNumeric(vm, 1) || !ParamNumeric(vm, 2)) return;
  c->printerRow = uint16_t(xsParNL(vm, 1));
  c->printerCol = uint16_t(xsParNL(vm, 2));
}

ZORV_BRIDGE_EXPORT void DEVPOS(DynVMSession* vm) {
  if (ParamNumeric(vm, 1) && ParamNumeric(vm, 2)) devMove(vm, int32_t(xsParNL(vm, 1)), int32_t(xsParNL(vm, 2)));
}

// The logical cursor for scripts: SETPOS moves it (it may lie off the screen), ROW and COL read it
// as gtGetPos brings it up to date with the writes made since.
ZORV_BRIDGE_EXPORT void SETPOS(DynVMSession* vm) {
  if (ParamNumeric(vm, 1) && ParamNumeric(vm, 2)) gtSetPos(vm, int32_t(xsParNL(vm, 1)), int32_t(xsParNL(vm, 2)));
}

ZORV_BRIDGE_EXPORT void ROW(DynVMSession* vm) {
  int32_t row = 0, col = 0;
  gtGetPos(vm, &row, &col);
  itemPutNI(Result(vm), row);
}

ZORV_BRIDGE_EXPORT void COL(DynVMSession* vm) {
  int32_t row = 0, col = 0;
  gtGetPos(vm, &row, &col);
  itemPutNI(Result(vm), col);
}

ZORV_BRIDGE_EXPORT void __EJECT(DynVMSession* vm) {
  BlueConsole* c = ConsoleOf(vm);
  if (!c) return;
  VMSets* sets = vm->sets;
  bool printing = sets && (DeviceIsPrinter(vm) || sets->printer);
  if (printing && sets->printerHandle != -1) PrinterWrite(vm, "\x0C", 1);
  c->printerRow = c->printerCol = 0;
}
