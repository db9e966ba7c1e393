// Helpers of the kit's tests: message boxes caught instead of shown, the queue drained, forms
// made and closed, input sent the way Win32 sends it.
#pragma once
#include <string>
#include <vector>

#include "bridge/kit/kitcore.h"
#include "platform/base/codepage.h"
#include "platform/ui/dialogs.h"

namespace zorv::kit::test {

struct ShownBox {
  std::string caption, text;  // Windows-1251
};

// Every box shown from now on is answered with its first button and kept here.
inline std::vector<ShownBox>& shownBoxes() {
  static std::vector<ShownBox> boxes;
  return boxes;
}

inline void catchMessageBoxes() {
  ui::setMessageBoxHook([](const ui::MessageBoxParams& p) -> std::optional<int> {
    shownBoxes().push_back({p.caption, p.text});
    return p.buttons.empty() ? ui::mrOk : p.buttons.front().result;
  });
}

// Dispatches everything queued so far, then the paints that wait (they come after posted
// messages). A quit stays in the queue.
inline void drain() {
  constexpr UINT kEnd = WM_USER + 0x77;
  PostThreadMessage(GetCurrentThreadId(), kEnd, 0, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == kEnd && !msg.hwnd) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  while (PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&msg);
}

// A top-level form of the given client size, not yet made.
inline xsControl* newForm(const char* name, int width, int height) {
  xsControl* form = xsFormInit(name);
  form->width = width;
  form->height = height;
  form->visible = 1;
  return form;
}

inline std::string cp(const char* utf8) { return base::utf8ToCp1251(utf8); }

inline LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace zorv::kit::test
