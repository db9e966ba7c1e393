// The bridge library under test in one process: loaded once by absolute path, hosted by the
// recording fake shell, its scripts from the fixtures folder, the VM's message boxes recorded and
// the text console faked.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bridge/console/TextConsole.h"
#include "fakeshell.h"
#include "platform/vm/zorvvm.h"

namespace bridgetest {

// UTF-8 <-> the system's Windows-1251.
std::string Cp(const std::string& utf8);
std::string Utf8(const std::string& cp1251);

// The text console as the tests set it up; what the bridge asks of it joins the shell's record.
class FakeConsole : public zorv::bridge::TextConsole {
 public:
  bool present = false;
  bool shown = false;
  std::string caption;
  std::string windowText;
  std::set<uint32_t> windows;

  bool HasConsole(DynVMSession*) override { return present; }
  void Refresh(DynVMSession*) override { fakeshell::Note("CONSOLEREFRESH"); }
  bool FormShown(DynVMSession*) override { return shown; }
  void MarkFormShown(DynVMSession*) override { shown = true; }
  std::string WindowText(DynVMSession*) override { return windowText; }
  void SetCaption(DynVMSession*, std::string_view text) override { caption = std::string(text); }
  bool IsWindow(uint32_t window) override;
  void Close(uint32_t window);

 private:
  std::mutex mutex_;
};

// The library and its host, once per process.
struct Library {
  void* bridge = nullptr;
  void* host = nullptr;
  static Library& Get();
  template <class F>
  F Fn(const char* name) const {
    return reinterpret_cast<F>(dlsym(bridge, name));
  }
};

// The message boxes the VM was asked to show, "title: text" in UTF-8.
std::vector<std::string> TakeBoxes();

// One call of a table: the script's call, what the shell was called with (in order), what the
// script got back, and what the fake shell answers.
struct Row {
  std::string call;  // UTF-8
  std::vector<std::string> calls;
  std::string result;
  std::map<std::string, int64_t> answers = {};
  std::map<std::string, std::string> texts = {};  // UTF-8
  std::map<std::string, int32_t> cells = {};
};

class BridgeTest : public ::testing::Test {
 protected:
  // Runs every row from a fresh record; `more` completes the fake shell's setup.
  void Expect(const std::vector<Row>& rows, const std::function<void(fakeshell::Setup&)>& more = {});
  void SetUp() override;
  void TearDown() override;

  // The fixture's Run(call) in the session: what the script got back, in UTF-8.
  std::string Run(const std::string& call);
  std::string Run(DynVMSession* session, const std::string& call);
  // A public variable of a session as text ("" when it is not a text).
  std::string Public(DynVMSession* session, const char* name);
  // A new session hosted by the fake shell, its client the script window 42.
  DynVMSession* NewSession();

  DynVMSession* vm = nullptr;
  FakeConsole console;
};

}  // namespace bridgetest
