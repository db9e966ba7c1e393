// Handle tables: numbers handed to scripts or other processes in place of addresses.
// Every use checks that the id is live and of the kind expected; ids are never reused soon.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zorv::base {

template <class T>
class HandleTable {
public:
  using Id = uint32_t;

  // Registers an object of `kind`; returns its id (never 0).
  Id add(std::shared_ptr<T> object, int kind = 0) {
    std::lock_guard lock(mutex_);
    Id id;
    do {
      id = next_++;
      if (next_ == 0) next_ = 1;
    } while (id == 0 || entries_.count(id));
    entries_.emplace(id, Entry{std::move(object), kind});
    return id;
  }
  // The object when `id` is live and of `kind` (kind < 0 accepts any); else nullptr.
  std::shared_ptr<T> get(Id id, int kind = -1) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end() || (kind >= 0 && it->second.kind != kind)) return nullptr;
    return it->second.object;
  }
  int kindOf(Id id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    return it == entries_.end() ? -1 : it->second.kind;
  }
  bool contains(Id id) const {
    std::lock_guard lock(mutex_);
    return entries_.count(id) != 0;
  }
  // Removes and returns the object (nullptr when not live).
  std::shared_ptr<T> remove(Id id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    auto object = std::move(it->second.object);
    entries_.erase(it);
    return object;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

private:
  struct Entry {
    std::shared_ptr<T> object;
    int kind;
  };
  mutable std::mutex mutex_;
  std::unordered_map<Id, Entry> entries_;
  Id next_ = 1;
};

}  // namespace zorv::base
