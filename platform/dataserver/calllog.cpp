/*
 * Keeps one shared list of calls, which Record extends while the log is on and Take empties
 * without switching it off; a mutex guards the list, and the flag is tested before locking.
 */
#include "platform/dataserver/calllog.h"

#include <utility>

#include "platform/base/codepage.h"
#include "platform/dataserver/errors.h"

namespace zorv::dataserver {

std::string NotAvailableText(std::string_view operation) {
  // The literal is recoded from UTF-8, but operation is appended untouched, so it must already be
  // Windows-1251.
  return base::utf8ToCp1251("Операция недоступна: ") + std::string(operation);
}

void CallLog::Start() {
  std::lock_guard l(mutex_);
  calls_.clear();
  on_ = true;
}

std::vector<CallRecord> CallLog::Take() {
  std::lock_guard l(mutex_);
  return std::exchange(calls_, {});
}

std::string CallLog::TakeText() {
  std::string out;
  for (const auto& c : Take()) out += (out.empty() ? "" : " ") + c.text();
  return out;
}

void CallLog::Stop() {
  std::lock_guard l(mutex_);
  on_ = false;
  calls_.clear();
}

void CallLog::Record(Interface iface, int method) {
  if (!on_.load(std::memory_order_relaxed)) return;
  std::lock_guard l(mutex_);
  calls_.push_back({iface, method});
}

CallLog& TheCallLog() {
  static CallLog log;
  return log;
}

}  // namespace zorv::dataserver
