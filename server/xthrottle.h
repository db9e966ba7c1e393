// Log-in back-off. The delay grows per failing address and user name together: after a failed
// attempt of a name from an address, the next attempt of that pair may start only after a delay
// that doubles with each failure in a row up to a ceiling, and only one attempt of a pair runs at
// a time (parallel connections guess no faster than one). A wrong password from one address never
// delays the right one from another, and an attempt that waits reserves nothing, so no flood of
// attempts can keep a user out. An address that fails with many names (guessing who exists) is
// slowed as a whole once it is past an allowance. A success clears its pair and its address.
// Attempts of pairs or addresses that have failed take at most a few of the slow password checks
// at once, so that guessing from many addresses never holds up a check from a clean one.
// Failures are written to the log at most once a minute per address.
#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorv {

class xthrottle {
public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::chrono::milliseconds first{250};     // after the first failure
    std::chrono::milliseconds ceiling{16000};
    std::chrono::milliseconds busy{50};       // asked again this soon while the pair's attempt runs
    int addressAllowance = 10;                // failures of an address, any names, before it is slowed
    int suspectChecks = 2;                    // attempts of failed pairs or addresses running at once
    std::chrono::seconds logEvery{60};
    std::chrono::minutes forget{15};          // a pair or address quiet this long starts afresh
  };

  xthrottle() = default;
  explicit xthrottle(Options o) : o_(o) {}

  // An attempt of `user` from `address`: nullopt when it may run now (it is then under way until
  // `finish`), else the moment to ask again.
  std::optional<Clock::time_point> begin(std::string_view user, std::string_view address, Clock::time_point now);
  // The end of an attempt that `begin` let run: `ok` its outcome, nullopt when the check did not
  // run (it counts nothing). The line to log when the address's failures are due to be logged.
  std::optional<std::string> finish(std::string_view user, std::string_view address, std::optional<bool> ok,
                                    Clock::time_point now);

  // The delay after `failures` failures in a row.
  std::chrono::milliseconds delay(int failures) const;

private:
  struct Count {
    int failures = 0;
    bool running = false;
    bool suspect = false;  // running as an attempt of a pair or address that has failed
    Clock::time_point next{}, last{};
  };
  struct Report {
    int failures = 0;
    bool logged = false;
    Clock::time_point lastLog{};
    std::string lastUser;
  };
  static std::string pairKey(std::string_view user, std::string_view address);
  void prune(Clock::time_point now);
  std::optional<std::string> report(std::string_view user, const std::string& address, Clock::time_point now);

  Options o_;
  std::mutex mutex_;
  std::unordered_map<std::string, Count> pairs_, addresses_;
  std::unordered_map<std::string, Report> reports_;
  int suspectsRunning_ = 0;
};

}  // namespace zorv
