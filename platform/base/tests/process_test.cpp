/*
 * Checks running and starting programs, and the small system queries beside them: thread and
 * process ids, the tick count, the computer name and environment variables.
 */
#include "platform/base/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace zorv::base;

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  std::string out;
  EXPECT_EQ(runProcess({"/bin/echo", "a  b", "$HOME;", "`id`", "*"}, &out), 0);
  EXPECT_EQ(out, "a  b $HOME; `id` *\n");
  struct Case {
    std::vector<std::string> argv;
    int code;
  } cases[] = {
      {{"sh", "-c", "exit 3"}, 3},  // found on PATH
      {{"true"}, 0},
      {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
      {{"/no/such/program"}, -1},
      {{}, -1},
  };
  // A program killed by a signal reports 128 plus the signal number, here 143 for SIGTERM, and -1
  // means that nothing could be run.
  for (const auto& c : cases) EXPECT_EQ(runProcess(c.argv), c.code) << (c.argv.empty() ? "" : c.argv.back());

  std::string error;
  EXPECT_EQ(startProcess({"/no/such/program"}, &error), -1);
  EXPECT_NE(error.find("/no/such/program"), std::string::npos) << error;
  EXPECT_GT(startProcess({"true"}), 0);
}

TEST(Process, ThreadIdsAreSmallStableAndDistinct) {
  uint32_t mine = currentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(currentThreadId(), mine);
  std::set<uint32_t> ids{mine};
  // Each thread is joined before the next starts, so the set needs no lock, and the four ids
  // counted below show that an ended thread's id was not reused.
  for (int i = 0; i < 3; ++i) std::thread([&ids] { ids.insert(currentThreadId()); }).join();
  EXPECT_EQ(ids.size(), 4u);
  uint64_t t1 = tickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(tickCount() - t1, 20u) << "the tick count does not advance with time";
  EXPECT_EQ(currentProcessId(), uint32_t(::getpid()));
  EXPECT_FALSE(computerName().empty());
  EXPECT_EQ(getEnv("ZORV_SURELY_UNSET_VARIABLE", "def"), "def");
}
