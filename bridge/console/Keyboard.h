// The clock the keyboard's waits read and sleep on: the steady clock, or a test's own.
#pragma once
#include <cstdint>

namespace zorv::bridge {

class InkeyClock {
 public:
  virtual ~InkeyClock() = default;
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int milliseconds) = 0;
};

// Installs a clock (null: the steady clock again).
void SetInkeyClock(InkeyClock* clock);

}  // namespace zorv::bridge
