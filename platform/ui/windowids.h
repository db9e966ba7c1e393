// Window ids: numbers by which scripts and other threads refer to windows. An id is checked
// on every use (live, of the expected kind); it never carries an address. A window may have a
// message procedure, reached by number from any thread through the UI-thread dispatcher.
#pragma once
#include <cstdint>
#include <functional>

class QWidget;

namespace zorv::ui {

using WindowId = uint32_t;
using MessageProc = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// Registers a window (UI thread). The id is dropped when the widget is destroyed.
WindowId registerWindow(QWidget* widget, int kind = 0, MessageProc proc = {});
void unregisterWindow(WindowId id);
// Replaces the window's message procedure (UI thread).
void setMessageProc(WindowId id, MessageProc proc);

// The live window of that id and kind (kind < 0: any); nullptr otherwise. Use the result
// on the UI thread only.
QWidget* findWindow(WindowId id, int kind = -1);
// The id of a registered widget, 0 when it has none.
WindowId windowIdOf(const QWidget* widget);
bool isWindow(WindowId id);

// Runs the window's procedure on the UI thread and returns its answer; 0 when the id names
// no live window with a procedure or no UI thread serves requests.
intptr_t sendMessage(WindowId id, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues the message for the window's procedure; false when the id is not live.
bool postMessage(WindowId id, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

}  // namespace zorv::ui
