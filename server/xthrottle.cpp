#include "xthrottle.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "xutil.h"

namespace zorv {

namespace {

// Names an attacker may make up in any number: past this the quiet ones are forgotten.
constexpr std::size_t kMaxKeys = 10000;

}  // namespace

std::chrono::milliseconds xthrottle::delay(int failures) const {
  if (failures <= 0) return std::chrono::milliseconds(0);
  auto d = o_.first;
  for (int i = 1; i < failures && d < o_.ceiling; ++i) d *= 2;
  return std::min(d, o_.ceiling);
}

xthrottle::Clock::time_point xthrottle::turn(std::unordered_map<std::string, Key>& map, const std::string& key,
                                             Clock::time_point now) {
  auto it = map.find(key);
  if (it == map.end()) return now;
  Key& k = it->second;
  if (now - k.last > o_.forget) {
    map.erase(it);
    return now;
  }
  Clock::time_point t = std::max(now, k.next);
  k.next = t + delay(k.failures);  // the attempt after this one waits its own turn
  k.last = now;
  return t;
}

void xthrottle::failure(std::unordered_map<std::string, Key>& map, const std::string& key, Clock::time_point now) {
  Key& k = map[key];
  ++k.failures;
  k.next = std::max(k.next, now + delay(k.failures));
  k.last = now;
}

void xthrottle::prune(Clock::time_point now) {
  for (auto* map : {&users_, &addresses_}) {
    if (map->size() < kMaxKeys) continue;
    std::erase_if(*map, [&](const auto& e) { return now - e.second.last > o_.forget; });
    if (map->size() >= kMaxKeys) map->clear();
  }
  if (reports_.size() >= kMaxKeys) reports_.clear();
}

xthrottle::Clock::time_point xthrottle::reserve(std::string_view user, std::string_view address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Clock::time_point a = turn(users_, base::upper1251(user), now);
  Clock::time_point b = turn(addresses_, std::string(address), now);
  return std::max(a, b);
}

void xthrottle::succeeded(std::string_view user, std::string_view address) {
  std::lock_guard lock(mutex_);
  users_.erase(base::upper1251(user));
  addresses_.erase(std::string(address));
}

std::optional<std::string> xthrottle::failed(std::string_view user, std::string_view address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  prune(now);
  failure(users_, base::upper1251(user), now);
  failure(addresses_, std::string(address), now);
  Report& r = reports_[std::string(address)];
  ++r.failures;
  // The name as given, but never a line break or another control character in the log.
  r.lastUser.clear();
  for (char ch : user.substr(0, 64)) r.lastUser += static_cast<unsigned char>(ch) < 0x20 ? '?' : ch;
  if (r.logged && now - r.lastLog < o_.logEvery) return std::nullopt;
  std::string line = strformat("log-in refused from %s: %d attempt(s) since the last report, the last as %s\r\n",
                               std::string(address).c_str(), r.failures, r.lastUser.c_str());
  r.failures = 0;
  r.logged = true;
  r.lastLog = now;
  return line;
}

}  // namespace zorv
