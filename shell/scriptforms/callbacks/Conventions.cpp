/*
 * Holds the common ground of the host callbacks: handing text to scripts, sending requests to the
 * main window and naming components by number. Text goes out either as a block the receiver must
 * free or into a buffer the caller owns. A component with a widget is known by its window id,
 * another one by an id from a table here, which FindComponent and FindWidget turn back into a
 * pointer. Table entries are checked against the living form before use, so an id that outlived
 * its component yields null.
 */
#include "shell/scriptforms/callbacks/Conventions.h"

#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/handles.h"
#include "platform/ui/components.h"
#include "platform/ui/messages.h"
#include "platform/ui/windowids.h"
#include "shell/core/Z5ErrorLog.h"

namespace zorv::hostcb {
namespace {

// Component ids lie above every window id, so one number never names two objects.
constexpr ObjectId kComponentIdBase = 0x40000000;

struct ComponentEntry {
  ui::Component* object = nullptr;  // compared, dereferenced only while the root still owns it
  ui::Component* root = nullptr;
  QPointer<QWidget> rootWidget;
};

struct ComponentTable {
  std::mutex mutex;
  base::HandleTable<ComponentEntry> entries;
  std::unordered_map<const ui::Component*, ObjectId> ids;
};

ComponentTable& Components() {
  // Never deleted, so the table can still be used by code that runs late in the process's exit.
  static auto* table = new ComponentTable;
  return *table;
}

// Searches the whole tree below owner. Only the address of object is compared, so it may point to
// something already destroyed.
bool Owns(const ui::Component* owner, const ui::Component* object) {
  for (const ui::Component* c : owner->components())
    if (c == object || Owns(c, object)) return true;
  return false;
}

// UI thread: the root form is alive and still owns the component.
bool Live(const ComponentEntry& e) {
  // Must come first: the QPointer turns null when the root's widget is destroyed, and from then on
  // root may not be dereferenced.
  if (!e.rootWidget) return false;
  return e.object == e.root || Owns(e.root, e.object);
}

}  // namespace

char* StrToShellMemory(const std::string& text) {
  // Empty text becomes a null pointer, whereas BytesToShellMemory gives a block holding just the
  // zero byte.
  if (text.empty()) return nullptr;
  return BytesToShellMemory(text);
}

char* BytesToShellMemory(const std::string& bytes) {
  // The extra byte, zeroed by calloc, terminates the text. The block has to be released with
  // DFreeShellMemory, which uses the matching free.
  char* block = static_cast<char*>(std::calloc(bytes.size() + 1, 1));
  if (!block) throw std::bad_alloc();
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

void CopyToBuffer(char* buffer, uint32_t capacity, int32_t* length, const std::string& text) {
  // Strictly less, to leave room for the terminating zero: a capacity of 5 takes at most 4 bytes.
  // Text that does not fit is not cut; the buffer stays untouched and the length is 0.
  bool fits = buffer && text.size() < capacity;
  if (length) *length = fits ? int32_t(text.size()) : 0;
  if (fits) std::memcpy(buffer, text.c_str(), text.size() + 1);
}

bool CopyToCallerText(char* buffer, uint32_t capacity, const std::string& text) {
  // The same limit as in CopyToBuffer, but the caller learns from the result whether the text was
  // copied.
  if (!buffer || text.size() >= capacity) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

intptr_t SendRequest(TTHVar& request, intptr_t subCode) {
  ui::WindowId main = Shared(ActiveConfig.MainWnd).load();
  if (!main) return 0;
  return ui::sendMessage(main, ui::msg::HostRequest, reinterpret_cast<uintptr_t>(&request), subCode);
}

bool OnUiThread(const std::function<void()>& fn) { return ui::send(fn); }

void LogContext(const std::string& context, const std::exception& e) { LogError(context + e.what()); }

ObjectId ObjectIdOf(ui::Component* component) {
  if (!component) return 0;
  if (QWidget* w = component->widget()) {
    ui::WindowId id = ui::windowIdOf(w);
    // A widget without a window id is registered on first request, so asking again gives the same
    // number.
    return id ? id : ui::registerWindow(w);
  }
  ui::Component* root = component;
  while (root->owner()) root = root->owner();
  ComponentTable& t = Components();
  std::lock_guard lock(t.mutex);
  auto it = t.ids.find(component);
  if (it != t.ids.end()) {
    auto entry = t.entries.get(it->second - kComponentIdBase);
    // The address alone proves nothing, since a new component may occupy the place of a destroyed
    // one; the old id is reused only while its entry is live and under the same root.
    if (entry && Live(*entry) && entry->root == root) return it->second;
    t.entries.remove(it->second - kComponentIdBase);
    t.ids.erase(it);
  }
  QWidget* rootWidget = root->widget();
  if (!rootWidget) return 0;  // nothing would tell when it goes
  auto entry = std::make_shared<ComponentEntry>(ComponentEntry{component, root, rootWidget});
  // Handle 5 of the table becomes id 0x40000005; lookups subtract the base again.
  ObjectId id = t.entries.add(entry) + kComponentIdBase;
  t.ids[component] = id;
  return id;
}

ui::Component* FindComponent(ObjectId id) {
  if (id == 0) return nullptr;
  // The cast gives null for a window that is not a component.
  if (id < kComponentIdBase) return dynamic_cast<ui::Component*>(ui::findWindow(id));
  ComponentTable& t = Components();
  std::lock_guard lock(t.mutex);
  auto entry = t.entries.get(id - kComponentIdBase);
  if (!entry) return nullptr;
  if (!Live(*entry)) {
    t.entries.remove(id - kComponentIdBase);
    auto it = t.ids.find(entry->object);
    // The address may meanwhile belong to a newer component with its own id, so the reverse entry
    // is erased only if it still names this one.
    if (it != t.ids.end() && it->second == id) t.ids.erase(it);
    return nullptr;
  }
  return entry->object;
}

QWidget* FindWidget(ObjectId id) {
  if (id == 0) return nullptr;
  if (id < kComponentIdBase) return ui::findWindow(id);
  ui::Component* c = FindComponent(id);
  return c ? c->widget() : nullptr;
}

}  // namespace zorv::hostcb

using namespace zorv;

ZORV_HOST_EXPORT int32_t DFreeShellMemory(void* block) {
  // Accepts null, which StrToShellMemory returns for empty text.
  std::free(block);
  return 0;
}
ZORV_DS_FUNC_CHECK(DFreeShellMemory);
