/*
 * Decides when a log-in attempt may run and counts how it ended. Each attempt that begin lets
 * through needs one finish with the same user and address, since that call clears the pair's
 * running mark and gives back its place among the suspect checks. Both take the time from the
 * caller and hold mutex_ throughout; the private helpers that touch the maps rely on that lock.
 */
#include "xthrottle.h"

#include <algorithm>
#include <utility>

#include "platform/base/codepage.h"
#include "xutil.h"

namespace zorv {

namespace {

// Names and addresses an attacker may make up in any number: past this the quiet ones are forgotten.
constexpr std::size_t kMaxKeys = 10000;

}  // namespace

// With the default options 1 failure gives 250 ms, 3 give 1000 and 7 or more give 16000; the loop
// stops at the ceiling, so a large count cannot overflow.
std::chrono::milliseconds xthrottle::delay(int failures) const {
  if (failures <= 0) return std::chrono::milliseconds(0);
  auto d = o_.first;
  for (int i = 1; i < failures && d < o_.ceiling; ++i) d *= 2;
  return std::min(d, o_.ceiling);
}

// The name is upper-cased, so spellings differing only in letter case share one count.
std::string xthrottle::pairKey(std::string_view user, std::string_view address) {
  return std::string(address) + '\n' + base::upper1251(user);
}

void xthrottle::prune(Clock::time_point now) {
  for (auto* map : {&pairs_, &addresses_}) {
    if (map->size() < kMaxKeys) continue;
    // A running entry must stay: finish reads its suspect mark to lower suspectsRunning_.
    std::erase_if(*map, [&](const auto& e) { return !e.second.running && now - e.second.last > o_.forget; });
    if (map->size() >= kMaxKeys) std::erase_if(*map, [](const auto& e) { return !e.second.running; });
  }
  if (reports_.size() >= kMaxKeys) reports_.clear();
}

// Nothing is counted or marked until every test has passed, so a caller told to wait leaves no
// trace.
std::optional<xthrottle::Clock::time_point> xthrottle::begin(std::string_view user, std::string_view address,
                                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  prune(now);
  const std::string key = pairKey(user, address);
  Clock::time_point due = now;
  bool suspect = false;
  if (auto a = addresses_.find(std::string(address)); a != addresses_.end()) {
    if (now - a->second.last > o_.forget) {
      addresses_.erase(a);
    } else {
      suspect = a->second.failures > 0;
      if (a->second.failures > o_.addressAllowance) due = std::max(due, a->second.next);
    }
  }
  auto it = pairs_.find(key);
  if (it != pairs_.end() && !it->second.running && now - it->second.last > o_.forget) {
    pairs_.erase(it);
    it = pairs_.end();
  }
  if (it != pairs_.end()) {
    if (it->second.running) return now + o_.busy;
    due = std::max(due, it->second.next);
    suspect = suspect || it->second.failures > 0;
  }
  if (due > now) return due;
  if (suspect && suspectsRunning_ >= std::max(1, o_.suspectChecks)) return now + o_.busy;
  Count& p = it != pairs_.end() ? it->second : pairs_[key];
  p.running = true;
  // Kept with the pair because the address's count may change before finish.
  p.suspect = suspect;
  p.last = now;
  suspectsRunning_ += suspect ? 1 : 0;
  return std::nullopt;
}

std::optional<std::string> xthrottle::finish(std::string_view user, std::string_view address, std::optional<bool> ok,
                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const std::string key = pairKey(user, address), where(address);
  auto it = pairs_.find(key);
  if (it != pairs_.end()) {
    it->second.running = false;
    if (std::exchange(it->second.suspect, false)) --suspectsRunning_;
  }
  if (!ok) {
    // A pair without failures was entered only for this attempt; one with failures keeps its count
    // and delay.
    if (it != pairs_.end() && it->second.failures == 0) pairs_.erase(it);
    return std::nullopt;
  }
  if (*ok) {
    if (it != pairs_.end()) pairs_.erase(it);
    addresses_.erase(where);
    return std::nullopt;
  }
  Count& p = pairs_[key];
  ++p.failures;
  p.next = now + delay(p.failures);
  p.last = now;
  Count& a = addresses_[where];
  ++a.failures;
  // Zero or less means no delay: with an allowance of 10, the 11th failure is the first to slow
  // the address, by 250 ms.
  a.next = now + delay(a.failures - o_.addressAllowance);
  a.last = now;
  return report(user, where, now);
}

std::optional<std::string> xthrottle::report(std::string_view user, const std::string& address, Clock::time_point now) {
  Report& r = reports_[address];
  ++r.failures;
  // The name as given, but never a line break or another control character in the log.
  r.lastUser.clear();
  for (char ch : user.substr(0, 64)) r.lastUser += static_cast<unsigned char>(ch) < 0x20 ? '?' : ch;
  // Failures at 0, 10, 20 and 61 seconds give two lines, the first counting 1 and the second 3.
  if (r.logged && now - r.lastLog < o_.logEvery) return std::nullopt;
  std::string line = strformat("log-in refused from %s: %d attempt(s) since the last report, the last as %s\r\n",
                               address.c_str(), r.failures, r.lastUser.c_str());
  r.failures = 0;
  r.logged = true;
  r.lastLog = now;
  return line;
}

}  // namespace zorv
