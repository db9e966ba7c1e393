// Script functions outside the console proper: Russian text escaped for form files, the clipboard,
// and the outside script compiler.
#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "bridge/console/Console.h"
#include "bridge/console/VmCall.h"
#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/qttext.h"
#include "platform/ui/dispatcher.h"

using namespace zorv;
using namespace zorv::bridge;

namespace {

bool RussianLetter(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }

// The messages of the compilation running on this thread; the compiler reports on the caller's
// thread, so two compilations never mix their messages.
constexpr size_t kLogLimit = 1024;
thread_local std::string* compileLog = nullptr;

void LogMessage(const char* text) {
  if (!compileLog || !text || !*text) return;
  size_t n = std::strlen(text);
  if (compileLog->size() + n < kLogLimit) compileLog->append(text, n);
}

std::string ClipboardText() {
  auto read = [] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? base::fromQString(clipboard->text()) : std::string();
  };
  if (!qGuiApp) return {};
  if (ui::isUiThread()) return read();
  return ui::sendFor(read, std::string());
}

void SetClipboardText(const std::string& text) {
  auto write = [text] {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
      clipboard->setText(base::toQString(text));
  };
  if (!qGuiApp) return;
  if (ui::isUiThread())
    write();
  else
    ui::send(write);
}

}  // namespace

ZORV_BRIDGE_EXPORT void CONVERT2DFM(DynVMSession* vm) {
  size_t length = 0;
  const char* text = ParamText(vm, 1, &length);
  if (!text) return;
  std::string out;
  out.reserve(length * 5);
  for (size_t i = 0; i < length; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == ' ')
      out += "' '";
    else if (RussianLetter(b))
      out += "#" + std::to_string(uint32_t(base::cp1251ToUnicode(b)));
    else
      out += char(b);
  }
  itemPutCL(Result(vm), out.data(), out.size());
}

ZORV_BRIDGE_EXPORT void GETCLIPBOARD(DynVMSession* vm) {
  std::string text = ClipboardText();
  itemPutCL(Result(vm), text.data(), text.size());
}

ZORV_BRIDGE_EXPORT void SETCLIPBOARD(DynVMSession* vm) {
  size_t length = 0;
  const char* text = ParamText(vm, 1, &length);
  if (text && length) SetClipboardText(std::string(text, length));
}

// The compiler is a library beside the bridge, loaded by its absolute path for each call and let go
// afterwards; without it the call answers nothing.
ZORV_BRIDGE_EXPORT void COMPILE_PRG(DynVMSession* vm) {
  base::Module self = base::Module::ofAddress(reinterpret_cast<const void*>(&COMPILE_PRG));
  base::Module compiler = base::Module::load("compiler.dll", base::parentPath(self.path()));
  if (!compiler.loaded()) return;
  auto compile = compiler.function<void (*)(int32_t, const char*)>("cmdCompile");
  auto setLog = compiler.function<void (*)(void (*)(const char*))>("Set_PrintLog_Procedure");
  std::string log;
  if (compile && setLog) {
    compileLog = &log;
    setLog(LogMessage);
    compile(0, xsParC(vm, 1));
    setLog(nullptr);
    compileLog = nullptr;
  }
  itemPutCL(Result(vm), log.data(), log.size());
}
