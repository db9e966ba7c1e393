// What every host callback shares: texts in (null = empty), texts out (shell-heap blocks and sized
// buffers), the request to the main window's handler, the shell's object ids, the road to the UI
// thread and the exception guard.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/ui/dispatcher.h"
#include "shell/core/Z5ConstTyp.h"
#include "platform/vm/hostcatalogue.h"

#define ZORV_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace zorv::ui {
class Component;
}

namespace zorv::hostcb {

using dsfunc::ObjectId;

// A caller's text: null is the empty text; the bytes are copied.
inline std::string In(const char* text) { return text ? std::string(text) : std::string(); }

// A shell-heap block of n + 1 zero-filled bytes holding the text; null for the empty text.
char* StrToShellMemory(const std::string& text);
// A block of exactly `size` + 1 bytes (the last one 0) holding the bytes, even when empty.
char* BytesToShellMemory(const std::string& bytes);

// Copies text and NUL into the caller's buffer when they fit `capacity`; *length gets the text's
// length, or 0 when it did not fit (nothing is written then). A null length is left alone.
void CopyToBuffer(char* buffer, uint32_t capacity, int32_t* length, const std::string& text);
// The same for the report callbacks' in/out texts, whose callers size their buffers by contract
// (a GUID 39 bytes, a name or folder 256): false and nothing written when it does not fit.
bool CopyToCallerText(char* buffer, uint32_t capacity, const std::string& text);

// Sends the request to the main window's handler (message 0x4CF, lParam = subCode) and waits; on
// the UI thread it runs at once. 0 when there is no main window or no UI thread.
intptr_t SendRequest(TTHVar& request, intptr_t subCode = 0);

// Runs `fn` on the UI thread (at once there; other threads wait). False when no UI thread ran it.
// Exceptions of `fn` reach the caller.
bool OnUiThread(const std::function<void()>& fn);
template <class R, class F>
R OnUiThreadFor(F&& fn, R fallback) {
  return ui::sendFor(std::forward<F>(fn), std::move(fallback));
}

void LogContext(const std::string& context, const std::exception& e);

// Runs `fn`; a std::exception is logged as context + message (the context ends in ": " or a line
// break) and `fallback` is answered.
template <class R, class F>
R Logged(const std::string& context, F&& fn, R fallback) {
  try {
    return fn();
  } catch (const std::exception& e) {
    LogContext(context, e);
    return fallback;
  }
}

// Flags of the session record read and written across threads.
inline std::atomic_ref<bool> GlobalClose() { return Shared(ActiveConfig.GlobalClose); }
inline std::atomic_ref<bool> ChangesInstalling() { return Shared(ActiveConfig.ChangesInstalling); }

// ---- The shell's object ids ----
// A widget (a form, a control) is known by its window id; a component without a widget (a data set,
// a binder, a menu) by an id of the shell's object table, valid while the component is still
// owned by the live form it was found on. Every use checks the id; use the objects on the UI
// thread only.
ObjectId ObjectIdOf(ui::Component* component);
ui::Component* FindComponent(ObjectId id);
template <class T>
T* FindAs(ObjectId id) {
  return dynamic_cast<T*>(FindComponent(id));
}
// The widget of an id: a registered window, or the widget of a component.
QWidget* FindWidget(ObjectId id);

}  // namespace zorv::hostcb
