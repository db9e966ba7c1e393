// Script functions outside the console proper: Russian text escaped for form files, the clipboard,
// and the outside script compiler.
#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "bridge/console/Console.h"
#include "bridge/console/VmCall.h"
#include "platform/vm/compilefile.h"
#include "platform/base/codepage.h"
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
// A message of the compiler joins the log while the log and it stay below the limit; later ones
// are dropped.
void LogMessage(void* context, const char* text) {
  auto* log = static_cast<std::string*>(context);
  if (!log || !text || !*text) return;
  size_t n = std::strlen(text);
  if (log->size() + n < kLogLimit) log->append(text, n);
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

// The VM's own compiler checks the source file; its messages are the answer ("" when it compiled),
// none when the file cannot be read.
ZORV_BRIDGE_EXPORT void COMPILE_PRG(DynVMSession* vm) {
  std::string log;
  if (vmCompileFile(xsParC(vm, 1), LogMessage, &log) < 0) return;
  itemPutCL(Result(vm), log.data(), log.size());
}
