/*
 * Reads and writes the text of a session's console window, and its console record, behind an
 * interface that can be swapped. Console() hands out the installed object or, while none is
 * installed, the static one built on ConsoleOf. Window texts are handled on the UI thread: calls
 * from other threads are sent there when it exists. ConsoleWindowText and SetConsoleWindowText use
 * the session's own code directly, so an installed substitute does not see them.
 */
#include "bridge/console/TextConsole.h"

#include <QWidget>
#include <atomic>
#include <cstring>

#include "bridge/console/Console.h"
#include "bridge/console/Renderer.h"
#include "platform/base/qttext.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/windowids.h"

namespace zorv::bridge {
namespace {

// The shell's script window is the shell's widget under a handle of the kit: the title it shows is
// the widget's own, which the handle's text does not follow.
std::string TextOf(gdi::HWND window) {
  auto read = [window] {
    char buffer[512] = {};
    gdi::GetWindowText(window, buffer, sizeof buffer);
    std::string text(buffer);
    if (QWidget* widget = text.empty() ? ui::findWindow(window) : nullptr)
      text = base::fromQString(widget->windowTitle()).substr(0, sizeof buffer - 1);
    return text;
  };
  // Without a UI thread there is nobody to send to, so the read runs in place.
  if (ui::isUiThread() || !ui::hasUiThread()) return read();
  return ui::sendFor(read, std::string());
}

void SetTextOf(gdi::HWND window, const std::string& text) {
  // Captured by value, so the closure carries its own copy of the text to the other thread.
  auto write = [window, text] {
    gdi::SetWindowText(window, text.c_str());
    const QString title = base::toQString(text);
    QWidget* widget = ui::findWindow(window);
    if (widget && widget->windowTitle() != title) widget->setWindowTitle(title);
  };
  if (ui::isUiThread() || !ui::hasUiThread())
    write();
  else
    ui::send(write);
}

// The session's console record as the forwarders see it.
class SessionConsole final : public TextConsole {
 public:
  bool HasConsole(DynVMSession* vm) override { return ConsoleOf(vm) != nullptr; }
  void Refresh(DynVMSession* vm) override {
    if (ConsoleOf(vm)) BlueRefresh(vm, 0);
  }
  bool FormShown(DynVMSession* vm) override {
    BlueConsole* c = ConsoleOf(vm);
    // A session without a record counts as shown.
    return !c || c->formShown;
  }
  void MarkFormShown(DynVMSession* vm) override {
    if (BlueConsole* c = ConsoleOf(vm)) c->formShown = 1;
  }
  std::string WindowText(DynVMSession* vm) override {
    BlueConsole* c = ConsoleOf(vm);
    gdi::HWND window = c ? c->window.load() : 0;
    return window ? TextOf(window) : std::string();
  }
  void SetCaption(DynVMSession* vm, std::string_view caption) override {
    BlueConsole* c = ConsoleOf(vm);
    if (!c) return;
    // Room is kept for the closing zero: a caption of 300 characters keeps its first 254.
    size_t n = std::min(caption.size(), sizeof c->caption - 1);
    std::memcpy(c->caption, caption.data(), n);
    c->caption[n] = 0;
    // The window gets the shortened copy, so it and the record agree.
    if (gdi::HWND window = c->window.load()) SetTextOf(window, c->caption);
  }
  bool IsWindow(dsfunc::WindowHandle window) override { return ui::isWindow(window); }
};

SessionConsole sessionConsole;
std::atomic<TextConsole*> installed{nullptr};

}  // namespace

TextConsole& Console() {
  TextConsole* c = installed.load(std::memory_order_acquire);
  return c ? *c : sessionConsole;
}

// The release store pairs with the acquire load in Console(). The pointer is not owned and must
// outlive its use.
void SetConsole(TextConsole* console) { installed.store(console, std::memory_order_release); }

std::string ConsoleWindowText(DynVMSession* vm) { return sessionConsole.WindowText(vm); }
void SetConsoleWindowText(gdi::HWND window, const std::string& text) { SetTextOf(window, text); }

}  // namespace zorv::bridge
