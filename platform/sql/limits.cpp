#include "platform/sql/limits.h"

#include <string>

#include "platform/sql/error.h"

namespace zorv::sql {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAskEvery = std::chrono::milliseconds(100);

std::string seconds(std::chrono::milliseconds t) {
  auto ms = t.count();
  return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

}  // namespace

StatementGuard::StatementGuard(const StatementControl& control)
    : control_(control), deadline_(control.started.value_or(Clock::now()) + control.limits.time),
      nextAsk_(Clock::now() + kAskEvery) {}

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
  const std::string the = std::string("The ") + what;
  switch (reason) {
    case StopReason::TimeLimit: return SqlError(ErrorCode::Limit, the + " ran past its time limit of " + seconds(control_.limits.time));
    case StopReason::ClientGone: return SqlError(ErrorCode::Cancelled, the + " was cancelled: the client is gone");
    default: return SqlError(ErrorCode::Cancelled, the + " was cancelled");
  }
}

void StatementGuard::check() {
  StopReason r = poll();
  if (r != StopReason::None) throw error(r, "statement");
}

void StatementGuard::failRows() const {
  throw SqlError(ErrorCode::Limit, "The statement read or combined more than " + std::to_string(control_.limits.rows) +
                                       " rows, its limit");
}

void StatementGuard::failBytes() const {
  throw SqlError(ErrorCode::Limit, "The statement's result grew past its limit of " +
                                       std::to_string(control_.limits.resultBytes) + " bytes");
}

void StatementGuard::failTable(uint64_t n) const {
  const StatementLimits& l = control_.limits;
  if (!l.tableFull.empty() && l.tableBytes < l.resultBytes) throw SqlError(ErrorCode::Limit, l.tableFull);
  throw SqlError(ErrorCode::Limit, "The statement's result table would take " + std::to_string(n) +
                                       " bytes, past its limit of " +
                                       std::to_string(std::min(control_.limits.resultBytes, control_.limits.tableBytes)) +
                                       " bytes");
}

}  // namespace zorv::sql
