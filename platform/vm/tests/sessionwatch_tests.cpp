// A window's hold on a script session: its calls run only while the session lives, the session's
// end waits for a call running on another thread, and the holder hears of the end once.
#include "platform/vm/sessionwatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/vm/zorvvm.h"

namespace {

using zorv::vm::SessionWatch;
using namespace std::chrono_literals;

TEST(SessionWatch, CallsRunWhileTheSessionLivesAndTheEndIsToldOnce) {
  DynVMSession* vm = dynvmCreate(0, 2);
  std::atomic<int> told{0};
  SessionWatch watch(vm, [&] { ++told; });
  SessionWatch other(vm, [&] { ++told; });
  DynVMSession* seen = nullptr;
  EXPECT_TRUE(watch.Use([&](DynVMSession* s) { seen = s; }));
  EXPECT_EQ(seen, vm);
  EXPECT_FALSE(watch.Ended());
  EXPECT_EQ(told.load(), 0);

  dynvmSessionDestroy(vm);
  EXPECT_EQ(told.load(), 2);
  EXPECT_TRUE(watch.Ended());
  bool ran = false;
  EXPECT_FALSE(watch.Use([&](DynVMSession*) { ran = true; }));
  EXPECT_FALSE(ran);
}

// The end, on another thread, waits for the call in progress; no call starts after it.
TEST(SessionWatch, AnEndOnAnotherThreadWaitsForTheRunningCall) {
  DynVMSession* vm = dynvmCreate(0, 2);
  std::atomic<bool> inCall{false}, ended{false}, endedDuringCall{false};
  std::atomic<int> told{0};
  SessionWatch watch(vm, [&] { ++told; });
  std::thread ending;
  watch.Use([&](DynVMSession*) {
    inCall = true;
    ending = std::thread([&] {
      dynvmSessionDestroy(vm);
      ended = true;
    });
    std::this_thread::sleep_for(100ms);
    endedDuringCall = ended.load();
  });
  ending.join();
  EXPECT_TRUE(inCall.load());
  EXPECT_FALSE(endedDuringCall.load());
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(told.load(), 1);
  EXPECT_FALSE(watch.Use([](DynVMSession*) {}));
}

// A call that lets the session go on its own thread does not wait for itself.
TEST(SessionWatch, ACallThatEndsTheSessionItselfDoesNotWaitForItself) {
  DynVMSession* vm = dynvmCreate(0, 2);
  std::atomic<int> told{0};
  SessionWatch watch(vm, [&] { ++told; });
  EXPECT_TRUE(watch.Use([](DynVMSession* s) { dynvmSessionDestroy(s); }));
  EXPECT_EQ(told.load(), 1);
  EXPECT_TRUE(watch.Ended());
}

// A call may let its own watch go (a script block closing its form); the session's end after it
// neither waits for that call nor tells the watch.
TEST(SessionWatch, ACallMayLetItsOwnWatchGo) {
  DynVMSession* vm = dynvmCreate(0, 2);
  std::atomic<int> told{0};
  auto* watch = new SessionWatch(vm, [&] { ++told; });
  bool ran = false;
  EXPECT_TRUE(watch->Use([&](DynVMSession*) {
    delete watch;
    ran = true;
  }));
  EXPECT_TRUE(ran);
  dynvmSessionDestroy(vm);
  EXPECT_EQ(told.load(), 0);
}

// A watch gone before its session ends hears nothing; one made without a session has ended.
TEST(SessionWatch, AWatchGoneOrWithoutSessionHearsNothing) {
  DynVMSession* vm = dynvmCreate(0, 2);
  std::atomic<int> told{0};
  { SessionWatch gone(vm, [&] { ++told; }); }
  dynvmSessionDestroy(vm);
  EXPECT_EQ(told.load(), 0);
  SessionWatch none(nullptr, [&] { ++told; });
  EXPECT_TRUE(none.Ended());
  EXPECT_FALSE(none.Use([](DynVMSession*) {}));
  EXPECT_EQ(told.load(), 0);
}

}  // namespace
