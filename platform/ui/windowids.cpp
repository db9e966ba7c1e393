/*
 * Keeps the table from window ids to widgets and their message procedures, with a second index
 * from widget address to id. Registration fills both, and drop() empties both when the widget is
 * destroyed or unregistered. Messages from other threads check the id, cross to the UI thread
 * through the dispatcher and end in deliver(), which looks the id up again.
 */
#include "platform/ui/windowids.h"

#include "platform/base/handles.h"
#include "platform/ui/dispatcher.h"

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <unordered_map>

namespace zorv::ui {
namespace {

struct WindowEntry {
  QPointer<QWidget> widget;  // read and written on the UI thread only
  const QWidget* address;    // for windowIdOf from any thread; never dereferenced
  MessageProc proc;
};

base::HandleTable<WindowEntry>& table() {
  // Never destroyed, so a widget that dies during program exit can still call drop().
  static auto* t = new base::HandleTable<WindowEntry>;
  return *t;
}

// Widget address -> id, for windowIdOf.
struct IdIndex {
  std::mutex mutex;
  std::unordered_map<const QWidget*, WindowId> ids;
};
IdIndex& index() {
  static auto* i = new IdIndex;
  return *i;
}

void drop(WindowId id) {
  auto entry = table().remove(id);
  // An id can be dropped twice, by unregisterWindow and later by the destroyed signal; the second
  // time finds nothing.
  if (!entry) return;
  std::lock_guard lock(index().mutex);
  auto it = index().ids.find(entry->address);
  // A widget registered again, or a new one at the same address, has a newer id here, which
  // dropping the old one must not erase.
  if (it != index().ids.end() && it->second == id) index().ids.erase(it);
}

// Runs the procedure of a live window; on the UI thread.
intptr_t deliver(WindowId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto entry = table().get(id);
  if (!entry || !entry->widget || !entry->proc) return 0;
  MessageProc proc = entry->proc;  // the procedure may replace itself
  return proc(message, wParam, lParam);
}

}  // namespace

WindowId registerWindow(QWidget* widget, int kind, MessageProc proc) {
  if (!widget) return 0;
  auto entry = std::make_shared<WindowEntry>(WindowEntry{widget, widget, std::move(proc)});
  WindowId id = table().add(entry, kind);
  {
    std::lock_guard lock(index().mutex);
    index().ids[widget] = id;
  }
  // Captures the id alone, because the widget is already being torn down when the signal comes.
  QObject::connect(widget, &QObject::destroyed, [id] { drop(id); });
  return id;
}

void unregisterWindow(WindowId id) { drop(id); }

void setMessageProc(WindowId id, MessageProc proc) {
  if (auto entry = table().get(id)) entry->proc = std::move(proc);
}

QWidget* findWindow(WindowId id, int kind) {
  auto entry = table().get(id, kind);
  return entry ? entry->widget.data() : nullptr;
}

WindowId windowIdOf(const QWidget* widget) {
  std::lock_guard lock(index().mutex);
  auto it = index().ids.find(widget);
  return it == index().ids.end() ? 0 : it->second;
}

bool isWindow(WindowId id) { return table().contains(id); }

intptr_t sendMessage(WindowId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!table().contains(id)) return 0;
  intptr_t result = 0;
  // Capturing by reference works because send() returns only when the call is over; if it never
  // ran, result is still 0.
  send([&] { result = deliver(id, message, wParam, lParam); });
  return result;
}

bool postMessage(WindowId id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!table().contains(id)) return false;
  // Captures by value, since this function returns before delivery. The procedure's answer is
  // lost, and a cancelled request also gives false.
  return !post([=] { deliver(id, message, wParam, lParam); })->cancelled();
}

}  // namespace zorv::ui
