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
// Runs a program and waits, collecting its standard output when `output` is given; returns its exit
// code (128 + signal number when a signal ended it), or -1 when it could not start.
int runProcess(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace zorv::base
