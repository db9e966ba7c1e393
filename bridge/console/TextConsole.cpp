#include "bridge/console/TextConsole.h"

#include <atomic>

#include "platform/ui/windowids.h"

namespace zorv::bridge {
namespace {

// Without the text console no session has a console record: nothing to refresh, show or caption.
class NoConsole final : public TextConsole {
 public:
  bool HasConsole(DynVMSession* vm) override { return vm && vm->console; }
  void Refresh(DynVMSession*) override {}
  bool FormShown(DynVMSession*) override { return true; }
  void MarkFormShown(DynVMSession*) override {}
  std::string WindowText(DynVMSession*) override { return {}; }
  void SetCaption(DynVMSession*, std::string_view) override {}
  bool IsWindow(dsfunc::WindowHandle window) override { return ui::isWindow(window); }
};

NoConsole standIn;
std::atomic<TextConsole*> installed{nullptr};

}  // namespace

TextConsole& Console() {
  TextConsole* c = installed.load(std::memory_order_acquire);
  return c ? *c : standIn;
}

void SetConsole(TextConsole* console) { installed.store(console, std::memory_order_release); }

}  // namespace zorv::bridge
