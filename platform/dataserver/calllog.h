// The calls made on the data server's objects, by interface and method number, for tests and
// traces. Recording is off until Start(); it costs one atomic load per call while off.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zorv::dataserver {

enum class Interface : char { DataSource = 'D', DataUpdate = 'U', Session = 'S' };

struct CallRecord {
  Interface iface;
  int method;
  std::string text() const { return std::string(1, char(iface)) + std::to_string(method); }  // "D11"
  friend bool operator==(const CallRecord&, const CallRecord&) = default;
};

class CallLog {
public:
  // Starts recording afresh.
  void Start();
  // The calls recorded since Start (recording goes on).
  std::vector<CallRecord> Take();
  // The same as texts joined by blanks: "D13 D8".
  std::string TakeText();
  void Stop();
  void Record(Interface iface, int method);

private:
  std::atomic<bool> on_{false};
  std::mutex mutex_;
  std::vector<CallRecord> calls_;
};

CallLog& TheCallLog();

}  // namespace zorv::dataserver
