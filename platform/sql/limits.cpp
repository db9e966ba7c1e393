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

void StatementGuard::check() {
  if (control_.cancel && control_.cancel->load(std::memory_order_relaxed))
    throw SqlError(ErrorCode::Cancelled, "The statement was cancelled");
  Clock::time_point now = Clock::now();
  if (now > deadline_)
    throw SqlError(ErrorCode::Limit, "The statement ran past its time limit of " + seconds(control_.limits.time));
  if (control_.abandoned && now >= nextAsk_) {
    nextAsk_ = now + kAskEvery;
    if (control_.abandoned())
      throw SqlError(ErrorCode::Cancelled, "The statement was cancelled: the client is gone");
  }
}

void StatementGuard::failRows() const {
  throw SqlError(ErrorCode::Limit, "The statement read or combined more than " + std::to_string(control_.limits.rows) +
                                       " rows, its limit");
}

void StatementGuard::failBytes() const {
  throw SqlError(ErrorCode::Limit, "The statement's result grew past its limit of " +
                                       std::to_string(control_.limits.resultBytes) + " bytes");
}

}  // namespace zorv::sql
