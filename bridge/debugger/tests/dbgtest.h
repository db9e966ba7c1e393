// Helpers of the debugger's tests: a script folder, a script run on a thread of its own, and
// waiting for the debugger to hold it.
#pragma once
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QCoreApplication>

#include "bridge/debugger/dbgcore.h"
#include "platform/ui/dispatcher.h"
#include "platform/vm/zorvvm.h"

namespace zorv::dbgtest {

class ScriptFolder {
public:
  ScriptFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvdbg-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    vmSetScriptPath(path_.c_str());
  }
  ~ScriptFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    return path_ + "/" + name;
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// A function of a module run in a new session on a thread of its own.
class ScriptThread {
public:
  // `module` is loaded first (once per process: suites use module names of their own).
  ScriptThread(const char* module, std::string fn) : fn_(std::move(fn)) {
    vmIsPublicScriptFunction(module, fn_.c_str());
    vm_ = dynvmCreate(0, 0);
    thread_ = std::thread([this] {
      result_ = ExecuteMethod(vm_, nullptr, nullptr, fn_.c_str(), "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      done_ = true;
    });
  }
  ~ScriptThread() {
    join();
    dynvmSessionDestroy(vm_);
  }
  // Serves the window thread meanwhile, as the program's event loop would: a script that
  // reaches a stop sends to the frame and waits for the answer.
  void join() {
    if (!thread_.joinable()) return;
    while (!done_) {
      ui::processRequests();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }
  bool done() const { return done_; }
  intptr_t result() const { return result_; }
  DynVMSession* vm() const { return vm_; }

private:
  std::string fn_;
  DynVMSession* vm_ = nullptr;
  std::thread thread_;
  std::atomic<bool> done_{false};
  intptr_t result_ = 0;
};

struct Held {
  int line = 0, depth = 0;
};

// Waits (serving the GUI thread's events) until a script thread is held at a line; false when
// none is held within a minute or the script ended first.
inline bool waitHeld(Held& h, const ScriptThread* script = nullptr) {
  auto& st = dbgState();
  for (int i = 0; i < 60000; ++i) {
    {
      std::lock_guard g(st.lock);
      if (st.stopped && !st.runFlag && st.stoppedVm) {
        h.line = st.stoppedLine, h.depth = st.currentDepth;
        return true;
      }
    }
    if (script && script->done()) return false;
    QCoreApplication::processEvents();
    ui::processRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace zorv::dbgtest
