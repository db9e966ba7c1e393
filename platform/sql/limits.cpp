/*
 * Decides when a running statement has to stop and words the error that says why. The counters
 * inlined in the header call check() on every 1024th row or tick, and the fail functions as soon
 * as a count passes its limit. check() asks poll() for a reason and throws what error() builds
 * from it; poll() and error() can also be used apart by a caller that must not throw.
 */
#include "platform/sql/limits.h"

#include <string>

#include "platform/base/codepage.h"
#include "platform/sql/error.h"

namespace zorv::sql {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAskEvery = std::chrono::milliseconds(100);

// The limits' words reach the desktop's user: Russian, in the system's text.
std::string w(const char* utf8) { return base::utf8ToCp1251(utf8); }

// Whole seconds are shown as seconds and the rest as milliseconds: 300000 ms reads as 300 s, 1500
// ms stays 1500 ms.
std::string seconds(std::chrono::milliseconds t) {
  auto ms = t.count();
  return ms % 1000 ? std::to_string(ms) + w(" мс") : std::to_string(ms / 1000) + w(" с");
}

}  // namespace

// Keeps a reference to the control, which must outlive the guard. With `started` set the deadline
// counts from that moment: a start 4 minutes ago under a 5 minute limit leaves 1 minute.
StatementGuard::StatementGuard(const StatementControl& control)
    : control_(control), deadline_(control.started.value_or(Clock::now()) + control.limits.time),
      nextAsk_(Clock::now() + kAskEvery) {}

// The cheap tests come first, and a cancel wins over a passed deadline. The call-back is asked
// last and its next time is set before the call.
StopReason StatementGuard::poll() {
  if (control_.cancel && control_.cancel->load(std::memory_order_relaxed)) return StopReason::Cancelled;
  Clock::time_point now = Clock::now();
  if (now > deadline_) return StopReason::TimeLimit;
  if (control_.abandoned && now >= nextAsk_) {
    nextAsk_ = now + kAskEvery;
    if (control_.abandoned()) return StopReason::ClientGone;
  }
  return StopReason::None;
}

SqlError StatementGuard::error(StopReason reason, const char* what) const {
  // "statement" or "procedure", as the genitive its sentences need.
  const std::string of = std::string_view(what) == "procedure" ? w("процедуры") : w("запроса");
  switch (reason) {
    case StopReason::TimeLimit:
      return SqlError(ErrorCode::Limit, w("Время выполнения ") + of + w(" превысило предел: ") + seconds(control_.limits.time));
    case StopReason::ClientGone: return SqlError(ErrorCode::Cancelled, w("Выполнение ") + of + w(" отменено: клиент отключился"));
    default: return SqlError(ErrorCode::Cancelled, w("Выполнение ") + of + w(" отменено"));
  }
}

void StatementGuard::check() {
  StopReason r = poll();
  if (r != StopReason::None) throw error(r, "statement");
}

void StatementGuard::failRows() const {
  throw SqlError(ErrorCode::Limit, w("Запрос прочитал или соединил больше ") + std::to_string(control_.limits.rows) +
                                       w(" строк: это его предел"));
}

void StatementGuard::failBytes() const {
  throw SqlError(ErrorCode::Limit, w("Результат запроса превысил свой предел в ") +
                                       std::to_string(control_.limits.resultBytes) + w(" байт"));
}

void StatementGuard::failTable(uint64_t n) const {
  const StatementLimits& l = control_.limits;
  // The caller's words are used only when its own room is the tighter limit. Otherwise the message
  // names the smaller of the two limits.
  if (!l.tableFull.empty() && l.tableBytes < l.resultBytes) throw SqlError(ErrorCode::Limit, l.tableFull);
  throw SqlError(ErrorCode::Limit, w("Таблица результата запроса заняла бы ") + std::to_string(n) +
                                       w(" байт, больше своего предела в ") +
                                       std::to_string(std::min(control_.limits.resultBytes, control_.limits.tableBytes)) +
                                       w(" байт"));
}

}  // namespace zorv::sql
