// Settings of the engine environment and the shell's date format.
#include <gtest/gtest.h>

#include "shell/database/ZrvEnv.h"

namespace zorv {
namespace {

TEST(EnvTest, EpochIsBounded) {
  TZrvEnv env;
  // Zero is a case of its own and gives 1900, while 50 is raised to the lower bound of 100. 3500
  // is cut to 2999, and a year within the bounds is kept.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{50, 100}, {0, 1900}, {3500, 2999}, {1950, 1950}}) {
    env.SetEpoch(in);
    EXPECT_EQ(env.Epoch(), out) << in;
  }
}

TEST(EnvTest, DateFormatAndCentury) {
  TZrvEnv env;
  struct Case {
    TZorvDateFrmt format;
    bool century;
    const char* shortFormat;
    char separator;
  };
  for (Case c : {Case{TZorvDateFrmt::dfGerman, true, "dd.mm.yyyy", '.'}, Case{TZorvDateFrmt::dfGerman, false, "dd.mm.yy", '.'},
                 Case{TZorvDateFrmt::dfAnsi, true, "yyyy.mm.dd", '.'}, Case{TZorvDateFrmt::dfItalian, true, "dd-mm-yyyy", '-'},
                 Case{TZorvDateFrmt::dfAmerican, false, "mm/dd/yy", '/'}}) {
    // The shell's format is read through a free function, not from env, so it outlives a pass of
    // the loop. Starting each pass with the century on keeps a two-digit year of the case before
    // from carrying over.
    env.SetCentury(true);
    env.SetDateFormat(c.format);
    env.SetCentury(c.century);
    EXPECT_EQ(GetShellDateFormat().shortFormat, c.shortFormat);
    EXPECT_EQ(GetShellDateFormat().separator, c.separator);
  }
}

TEST(EnvTest, WhereSettingsApply) {
  TZrvEnv none;
  none.ApplyLocal = false;
  none.SetLockTimeOut(5);
  EXPECT_EQ(none.LockTimeOut(), 1) << "with nowhere to apply, nothing changes";
  TZrvEnv server;
  server.ApplyLocal = false;
  // The server alone is enough for Exact to take effect, but the optimistic buffer still reads
  // back false.
  server.ApplyServer = true;
  server.SetExact(true);
  EXPECT_TRUE(server.Exact());
  server.SetOptimisticBuffer(true);
  EXPECT_FALSE(server.OptimisticBuffer());
  TZrvEnv local;
  local.SetOptimisticBuffer(true);
  EXPECT_FALSE(local.OptimisticBuffer()) << "the value is what the engine reports, and it offers none";
}

}  // namespace
}  // namespace zorv
