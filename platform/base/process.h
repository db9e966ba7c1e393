// Process and thread helpers that stand in for the Win32 ones the system calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorv::base {

uint32_t currentProcessId();
uint32_t currentThreadId();  // small stable number per thread, never 0
uint64_t tickCount();        // milliseconds since an arbitrary start (monotonic), like GetTickCount64
void sleepMs(uint32_t ms);
std::string computerName();
std::string userName();
std::string getEnv(const char* name, const char* def = "");

// Starts a program from an argument vector (no shell); returns the process id, or -1 with `error` set.
int startProcess(const std::vector<std::string>& argv, std::string* error = nullptr);
// A started program whose end the caller watches itself (polling while it pumps messages).
// Dropped before the program has ended, it is left to a detached reaper.
class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts from an argument vector (no shell); started() is false with `error` set on failure.
  static ChildProcess start(const std::vector<std::string>& argv, std::string* error = nullptr);
  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The exit code (128 + signal number when a signal ended it) once the program has ended;
  // -1 while it runs. Does not wait.
  int poll();
  bool ended() const { return ended_; }

private:
  int pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

// Runs a program and waits, collecting its standard output when `output` is given; returns its exit
// code (128 + signal number when a signal ended it), or -1 when it could not start.
int runProcess(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace zorv::base
