// A main window of its own for the host callbacks' tests: a registered window whose request
// handler records every 0x4CF request and answers the kinds of the host callbacks as the shell's
// handler does, calling the callbacks' UI-thread routines; and a script thread whose requests the
// test's UI thread serves until it ends.
#pragma once
#include <QApplication>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/tests/scriptthread.h"
#include "platform/ui/windowids.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/database/texts.h"
#include "shell/scriptforms/callbacks/Messages.h"
#include "shell/scriptforms/callbacks/Services.h"

namespace zorv::testing {

class FakeMainWindow {
public:
  using Handler = std::function<intptr_t(const TTHVar& request, TTHVar& caller, intptr_t subCode)>;

  FakeMainWindow() {
    widget_ = new QWidget;
    id_ = ui::registerWindow(widget_, 0, [this](uint32_t m, uintptr_t w, intptr_t l) { return Proc(m, w, l); });
    ActiveConfig.MainWnd = id_;
  }
  ~FakeMainWindow() {
    ActiveConfig.MainWnd = 0;
    delete widget_;
  }

  std::atomic<int> requests{0};
  std::vector<TTHVar> seen;  // UI thread
  std::vector<intptr_t> subCodes;
  Handler handler;  // replaces the standard answers when set

  static intptr_t Standard(const TTHVar& r, TTHVar& caller, intptr_t subCode) {
    const int yesNo[] = {dbYes, dbNo, dbCancel}, okCancel[] = {dbOk, dbCancel};
    auto pick = [&](const int* table) { return r.Obj >= 0 && r.Obj <= 2 ? table[r.Obj] : table[0]; };
    switch (r.Kind) {
      case 1: return ShowDialog({dbYes, dbNo, dbCancel}, pick(yesNo), diQuestion, W("ВОПРОС"), r.Str1, r.Flag1);
      case 2: return ShowDialog({dbYes, dbNo}, pick(yesNo), diQuestion, W("ВОПРОС"), r.Str1, r.Flag1);
      case 3: return ShowDialog({dbOk, dbCancel}, r.Obj == 1 ? okCancel[1] : okCancel[0], diQuestion,
                                W("ПОДТВЕРЖДЕНИЕ"), r.Str1, r.Flag1);
      case 4: return ShowDialog({dbYes, dbNo}, pick(yesNo), diQuestion, W("ПОДТВЕРЖДЕНИЕ"), r.Str1, r.Flag1);
      case 41: return hostcb::MBox(r.Str1, r.Str2, int32_t(r.Obj));
      case 38: hostcb::ShowBusyPanel(dsfunc::ObjectId(r.Obj), r.Str1); return 0;
      case 39: hostcb::HideBusyPanel(dsfunc::ObjectId(r.Obj)); return 0;
      case 42: return hostcb::IsBusyPanel(dsfunc::ObjectId(r.Obj)) ? 1 : 0;
      case 101: {
        int32_t state = r.Int2;
        bool answer = hostcb::SetExclusiveMode(r.Obj, r.Str1, r.Int1, r.Flag1, &state, r.Opt1);
        caller.Int2 = state;
        return answer;
      }
      case 102: {
        int32_t state = r.Int2;
        bool answer = hostcb::IsLockedStr(r.Obj, r.Str1, &state);
        caller.Int2 = state;
        return answer;
      }
      case 20: hostcb::ChoiceMenuRequest(r, caller); return 0;
      default: (void)subCode; return 0;
    }
  }

  ui::WindowId id() const { return id_; }

private:
  intptr_t Proc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != ui::msg::HostRequest || !wParam) return 0;
    TTHVar& caller = *reinterpret_cast<TTHVar*>(wParam);
    TTHVar copy = caller;
    ++requests;
    seen.push_back(copy);
    subCodes.push_back(lParam);
    return handler ? handler(copy, caller, lParam) : Standard(copy, caller, lParam);
  }

  QWidget* widget_ = nullptr;
  ui::WindowId id_ = 0;
};

using ui::test::OnScriptThread;

}  // namespace zorv::testing
