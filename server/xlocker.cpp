/*
 * Grants, changes and drops named locks. Requests come through setregimlock() or directly to
 * lock_string(), which makes the upper-case key and leaves the decision to change() under mutex_.
 * Three structures must stay in step: entries_ by key, the holders_ list whose records point to
 * entries, and held_ with the number of records per owner; addHolder() and removeHolder() link and
 * unlink them. The stored entry pointers and list iterators stay valid because neither container
 * moves its elements.
 */
#include "xlocker.h"

#include "platform/base/codepage.h"
#include "server/protocol/protocol.h"
#include "xutil.h"

namespace zorv {

// Either both links are made or neither (the room for the second is made first).
void xlocker::addHolder(Entry& e, uint64_t owner, std::string_view guid, int slot) {
  e.records.reserve(e.records.size() + 1);
  // Looked up before anything is linked, because the insertion may throw, while the increment at
  // the end cannot. The entry's own holders count is left to the caller.
  std::size_t& held = held_[owner];
  holders_.push_back({owner, std::string(guid), &e, slot});
  e.records.push_back(std::prev(holders_.end()));
  ++held;
}

// Removes one holder record; its entry goes with its last holder.
void xlocker::removeHolder(HolderList::iterator h) {
  // Afterwards `h` is invalid, and so is the entry if this was its last holder; callers must use
  // neither.
  Entry* e = h->entry;
  if (auto held = held_.find(h->owner); held != held_.end() && --held->second == 0) held_.erase(held);
  std::erase(e->records, h);
  holders_.erase(h);
  if (--e->holders <= 0) entries_.erase(entries_.find(e->key));
}

bool xlocker::lock_string(std::string_view name, int mode, int kind, uint64_t owner, int slot,
                          std::string_view guid, std::size_t maxHoldings) {
  if (name.empty() || owner == 0 || mode < 0 || mode > 2) return false;
  return guarded("xlocker::lock_string", false, [&] {
    std::string key = base::upper1251(name);
    std::lock_guard lock(mutex_);
    return change(key, name, mode, kind, owner, slot, guid, maxHoldings);
  });
}

bool xlocker::change(const std::string& key, std::string_view name, int mode, int kind,
                     uint64_t owner, int slot, std::string_view guid, std::size_t maxHoldings) {
  auto held = held_.find(owner);
  // Limits new records only, so an owner at the limit can still change or drop what it has. With a
  // limit of 1000, the 1000th holding is granted and the next refused.
  const bool full = held != held_.end() && held->second >= maxHoldings;
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    if (mode == 0 || full) return false;
    auto [it, _] = entries_.emplace(key, Entry{std::string(name), key, 1, mode, kind, {}});
    try {
      addHolder(it->second, owner, guid, slot);
    } catch (...) {
      entries_.erase(it);  // a refused request leaves the table as it was
      throw;
    }
    return true;
  }
  Entry* e = &found->second;
  auto mine = holders_.end();
  // A holding is matched by workstation, not by owner: a second connection with the same GUID
  // asking for the same mode gets true without a new record, and the record keeps its first owner.
  for (auto h : e->records)
    if (h->guid == guid) {
      mine = h;
      break;
    }

  if (mine != holders_.end()) {
    if (mode == e->mode) return true;
    switch (e->mode) {
      case 2:
        if (e->holders != 1) return false;
        if (mode == 1) e->mode = 1;
        else removeHolder(mine);
        return true;
      case 1:
        if (mode == 2) {
          // Only a sole holder may go exclusive. With A and B sharing, A's request for mode 2
          // finds holders at 2 and is refused; once B drops, it succeeds, and mode 1 later takes A
          // back to shared.
          if (e->holders != 1) return false;
          e->mode = 2;
          return true;
        }
        removeHolder(mine);  // mode 0
        return true;
      case 0:
        if (mode == 2 && e->holders <= 1) {
          e->mode = 2;
          e->holders = 1;
          return true;
        }
        if (mode == 1) {
          e->mode = 1;
          if (e->holders < 1) e->holders = 1;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // Held by other workstations only.
  if (e->mode != 1) return false;
  // Dropping a shared lock that only others hold counts as done; the same request on an unknown
  // name, or on one others hold exclusively, is refused.
  if (mode == 0) return true;
  if ((mode == 2 && e->holders != 0) || full) return false;
  addHolder(*e, owner, guid, slot);
  ++e->holders;
  if (mode == 2) e->mode = 2;
  return true;
}

bool xlocker::del_all_user_lock(uint64_t owner) {
  return guarded("xlocker::del_all_user_lock", false, [&] {
    std::lock_guard lock(mutex_);
    for (auto h = holders_.begin(); h != holders_.end();) {
      // Taken before the removal, which invalidates `h` but no other list iterator.
      auto next = std::next(h);
      if (h->owner == owner) removeHolder(h);
      h = next;
    }
    return true;
  });
}

std::string xlocker::setregimlock(std::string_view payload, uint64_t owner, int slot,
                                  std::string_view guid, bool administrator) {
  auto req = decodeLockRequest(payload);
  if (!req) return std::string(lockreply::Refused);
  // Compared in upper case, as the table's keys are: "user:ivan" is caught as well as "USER:IVAN".
  const bool userName = base::upper1251(req->name.substr(0, kUserLockPrefix.size())) == kUserLockPrefix;
  const bool allowed = req->name.size() <= kMaxRequestedName && (administrator || req->mode == 0 || !userName);
  if (allowed && lock_string(req->name, req->mode, 0, owner, slot, guid, kMaxRequestedHoldings))
    return std::string(lockreply::Granted);
  return refusal(req->mode);
}

std::string xlocker::refusal(int mode) {
  if (mode == 1) return std::string(lockreply::SharedRefused);
  if (mode == 2) return std::string(lockreply::ExclusiveRefused);
  return std::string(lockreply::Refused);
}

void xlocker::setSlot(uint64_t owner, int slot) {
  std::lock_guard lock(mutex_);
  for (Holder& h : holders_)
    if (h.owner == owner) h.slot = slot;
}

// connectionLine runs under mutex_, so it must not call back into the locker.
std::string xlocker::get_lock_list(const std::function<std::string(int)>& connectionLine) const {
  // A listing that cannot be built answers empty data.
  return guarded("get_lock_list", std::string(), [&] {
    std::string out;
    std::lock_guard lock(mutex_);
    for (const Holder& h : holders_) {
      std::string line = connectionLine(h.slot);
      if (line.empty() || h.entry->name.empty()) continue;
      out += line;
      out += formatLockLine(h.entry->kind, h.entry->mode, h.entry->name);
    }
    return out;
  });
}

std::optional<xlocker::EntryState> xlocker::entry(std::string_view name) const {
  std::string key = base::upper1251(name);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  return EntryState{e.name, e.mode, e.kind, e.holders};
}

bool xlocker::holds(std::string_view name, std::string_view guid) const {
  std::string key = base::upper1251(name);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  for (auto h : it->second.records)
    if (h->guid == guid) return true;
  return false;
}

std::size_t xlocker::holderRecords() const {
  std::lock_guard lock(mutex_);
  return holders_.size();
}

}  // namespace zorv
