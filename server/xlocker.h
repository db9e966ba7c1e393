// The named-lock manager: one table of named locks shared by all connections. A name is held in
// shared or exclusive mode by one or more workstations; names match without regard to letter case,
// a holding is identified by the workstation GUID, and the owner (a connection's thread) drops
// everything it took when it ends.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorv {

// The names a log-in holds for its user ("USER:" and the name in upper case); the administrator
// blocks a user by holding the name exclusively.
constexpr std::string_view kUserLockPrefix = "USER:";

class xlocker {
public:
  // What one connection may hold through its own requests (2030): names that long and that many
  // holdings at most, so that no client grows the table without bound.
  static constexpr std::size_t kMaxRequestedName = 1024;
  static constexpr std::size_t kMaxRequestedHoldings = 1000;

  // Take (mode 1 shared, 2 exclusive), change or drop (mode 0) a lock. False (refused) for an
  // empty name, a zero owner, or a mode other than 0, 1 and 2; a refusal changes nothing.
  // `maxHoldings`: a new holding is refused when the owner already has that many.
  bool lock_string(std::string_view name, int mode, int kind, uint64_t owner, int slot,
                   std::string_view workstationGuid, std::size_t maxHoldings = SIZE_MAX);
  // Drops every holding that `owner` took.
  bool del_all_user_lock(uint64_t owner);

  // Request 2030: a mode digit and the name; answers "Y0", "N1", "N2" or "N3". Only the
  // `administrator` takes a user's name: anyone else could keep that user from logging in.
  std::string setregimlock(std::string_view payload, uint64_t owner, int slot,
                           std::string_view workstationGuid, bool administrator = false);
  // The answer to a refused 2030 request in `mode`.
  static std::string refusal(int mode);
  // The owner's holdings from now on carry its slot (a connection logs in before it has one).
  void setSlot(uint64_t owner, int slot);
  // Request 2029: per holding whose slot gives a non-empty connection line, that line and the
  // lock line.
  std::string get_lock_list(const std::function<std::string(int slot)>& connectionLine) const;

  struct EntryState {
    std::string name;
    int mode = 0;
    int kind = 0;
    int holders = 0;
  };
  std::optional<EntryState> entry(std::string_view name) const;
  std::size_t holderRecords() const;
  // True when the workstation already holds the name (in any mode).
  bool holds(std::string_view name, std::string_view workstationGuid) const;

private:
  struct Entry;
  struct Holder {
    uint64_t owner;
    std::string guid;
    Entry* entry;
    int slot;
  };
  using HolderList = std::list<Holder>;
  struct Entry {
    std::string name;  // as first asked for
    std::string key;   // upper case, the identity
    int holders = 0;
    int mode = 0;
    int kind = 0;
    std::vector<HolderList::iterator> records;  // the holder records that point here
  };
  bool change(const std::string& key, std::string_view name, int mode, int kind, uint64_t owner,
              int slot, std::string_view guid, std::size_t maxHoldings);
  void addHolder(Entry& e, uint64_t owner, std::string_view guid, int slot);
  void removeHolder(HolderList::iterator h);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;  // by upper-case name
  HolderList holders_;  // in the order they were taken
  std::unordered_map<uint64_t, std::size_t> held_;  // holder records by owner
};

}  // namespace zorv
