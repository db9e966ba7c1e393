// Log-in back-off. After a failed log-in of a user name, or from an address, the next attempt of
// that name or address may start only after a delay that doubles with each failure up to a
// ceiling; a success clears both counts. Each attempt reserves its turn, so parallel connections
// guess no faster than one. Failures are written to the log at most once a minute per address.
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
    std::chrono::seconds logEvery{60};
    std::chrono::minutes forget{15};          // a name or address quiet this long starts afresh
  };

  xthrottle() = default;
  explicit xthrottle(Options o) : o_(o) {}

  // The moment this attempt may run; `now` when neither the name nor the address has failed.
  Clock::time_point reserve(std::string_view user, std::string_view address, Clock::time_point now);
  void succeeded(std::string_view user, std::string_view address);
  // Counts a failure; the line to log when this address's failures are due to be logged.
  std::optional<std::string> failed(std::string_view user, std::string_view address, Clock::time_point now);

  // The delay after `failures` failures in a row.
  std::chrono::milliseconds delay(int failures) const;

private:
  struct Key {
    int failures = 0;
    Clock::time_point next{}, last{};
  };
  struct Report {
    int failures = 0;
    bool logged = false;
    Clock::time_point lastLog{};
    std::string lastUser;
  };
  Clock::time_point turn(std::unordered_map<std::string, Key>& map, const std::string& key, Clock::time_point now);
  void failure(std::unordered_map<std::string, Key>& map, const std::string& key, Clock::time_point now);
  void prune(Clock::time_point now);

  Options o_;
  std::mutex mutex_;
  std::unordered_map<std::string, Key> users_, addresses_;
  std::unordered_map<std::string, Report> reports_;
};

}  // namespace zorv
