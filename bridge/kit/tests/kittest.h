// Helpers of the kit's tests: message boxes caught instead of shown, the queue drained, forms
// made and closed, input sent the way Win32 sends it.
#pragma once
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>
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

// A key pressed and released on the window as the keyboard gives it (the modifiers are noted
// as held while it is down and as let go after it); `utf8` is the text the key types, if any.
inline void key(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const char* utf8 = nullptr) {
  QWidget* widget = widgetOf(hwnd);
  QKeyEvent down(QEvent::KeyPress, qtKey, modifiers, utf8 ? QString::fromUtf8(utf8) : QString());
  QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &down);
  drain();  // the modifiers are read while the key is down
  QCoreApplication::sendEvent(widget, &up);
  drain();
}

// Keys that have no virtual-key code but type a Windows-1251 character: "№" (Shift+3 on the
// Russian layout), "«", "»", "—".
inline void keysWithoutKeyCode(HWND hwnd) {
  key(hwnd, 0x2116, Qt::ShiftModifier, "№");
  key(hwnd, Qt::Key_guillemotleft, Qt::NoModifier, "«");
  key(hwnd, Qt::Key_guillemotright, Qt::NoModifier, "»");
  key(hwnd, 0x2014, Qt::NoModifier, "—");
}

// Characters as WM_CHAR messages (Windows-1251 from UTF-8 source text).
inline void type(HWND hwnd, const char* utf8) {
  for (char ch : cp(utf8)) SendMessage(hwnd, WM_CHAR, static_cast<unsigned char>(ch), 0);
}

// The golden file's text; ZORV_UPDATE_GOLDEN=1 writes the actual text in its place first.
inline std::string golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(ZORV_KIT_GOLDEN_DIR) + "/" + name;
  if (std::getenv("ZORV_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What `draw` does to a control's back buffer, recorded on a context put in its place.
template <class Draw>
std::string recordBackBuffer(xsControl* control, Draw draw) {
  xsBackBuffer* buffer = control->backBuffer;
  HDC kept = buffer->memoryDc;
  buffer->memoryDc = CreateRecordingDC(control->width, control->height);
  draw();
  std::string log = logText(*recordingLog(buffer->memoryDc));
  DeleteDC(buffer->memoryDc);
  buffer->memoryDc = kept;
  return log;
}

}  // namespace zorv::kit::test
