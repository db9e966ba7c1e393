// xsDebug.ini: the 700-byte record with its defaults, damaged files replaced, a read-only file
// left alone, and what the windows take from it kept in range.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "bridge/debugger/dbgsettings.h"
#include "bridge/debugger/tests/dbgtest.h"
#include "platform/base/paths.h"

namespace zorv {
namespace {

const int32_t kWork[4] = {0, 0, 1000, 800};

std::string bytes(const dbgSettings& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

TEST(Settings, DefaultsAreTheRecordByteForByte) {
  dbgSettings s;
  dbgDefaultSettings(s, kWork);
  auto at = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes(s).data() + offset, 4);
    return v;
  };
  struct Field {
    size_t offset;
    int32_t value;
  } fields[] = {{0, 44}, {8, 1}, {12, -1}, {28, 10}, {32, 10}, {36, 980}, {40, 780},
                {44, 2}, {48, 1}, {52, 0}, {56, 1}, {76, 0}, {80, 1},
                // the variables pane: floating rectangle from the frame's, shown, docked at the
                // bottom in row 1, first, 2/5 of the frame's width and a quarter of its height
                {84, 70}, {88, 70}, {92, 980 / 2 + 70}, {96, 780 / 2 + 70}, {100, 1}, {104, 4},
                {108, 1}, {112, 1}, {116, 970 * 2 / 5}, {120, 192},
                // the work areas: on the right, row 1, first; the SETs below them
                {164 + 20, 3}, {164 + 28, 1}, {204 + 20, 3}, {204 + 28, 2}, {244 + 20, 4}, {244 + 28, 3},
                {284, 40}, {288, 50}, {292, 10}, {304, 30}, {364, 41}, {384, 16}, {404, 40},
                {424, 0}, {688, 1}, {692, 0}, {696, 0}};
  for (auto& f : fields) EXPECT_EQ(at(f.offset), f.value) << "offset " << f.offset;
}

TEST(Settings, FilesOfAnyOtherSizeAreReplacedAndTheRecordRoundTrips) {
  dbgtest::ScriptFolder dir;
  std::string path = dir.path() + "/xsDebug.ini";
  dbgSettings defaults;
  dbgDefaultSettings(defaults, kWork);
  for (size_t size : {699u, 701u, 0u}) {
    dir.write("xsDebug.ini", std::string(size, '\x7f'));
    dbgSettings s;
    dbgLoadSettings(path, s, kWork);
    EXPECT_EQ(bytes(s), bytes(defaults)) << size;
    EXPECT_EQ(base::readFile(path).value_or(""), bytes(defaults)) << size;
  }
  // missing: defaults and a new file
  std::filesystem::remove(path);
  dbgSettings s;
  dbgLoadSettings(path, s, kWork);
  EXPECT_EQ(base::readFile(path).value_or("").size(), 700u);
  // a pane docked at the bottom in row 1, place 2 comes back there
  s.panes[PANE_STACK].side = 4, s.panes[PANE_STACK].row = 1, s.panes[PANE_STACK].position = 2;
  s.panes[PANE_STACK].visible = 1;
  ASSERT_TRUE(dbgSaveSettingsFile(path, s));
  dbgSettings back;
  dbgLoadSettings(path, back, kWork);
  EXPECT_EQ(bytes(back), bytes(s));
}

TEST(Settings, WhatTheWindowsTakeIsKeptInRange) {
  dbgtest::ScriptFolder dir;
  std::string path = dir.path() + "/xsDebug.ini";
  dbgSettings s;
  dbgDefaultSettings(s, kWork);
  std::memset(s.findText, 'x', sizeof s.findText);  // no terminator
  s.stopMode = 9;
  s.panes[0].side = 2, s.panes[0].row = 99, s.panes[0].width = -5;
  dir.write("xsDebug.ini", bytes(s));
  dbgSettings back;
  dbgLoadSettings(path, back, kWork);
  EXPECT_EQ(std::strlen(back.findText), 255u);
  EXPECT_EQ(back.stopMode, 2);
  EXPECT_EQ(back.panes[0].side, 0);
  EXPECT_EQ(back.panes[0].row, 5);
  EXPECT_EQ(back.panes[0].width, 0);

  // Windows saved off the screens (or damaged) come back within reach, their sizes kept as far
  // as the screens allow; empty rectangles take the defaults.
  const int32_t reach[4] = {0, 0, 1280, 1024};
  struct Case {
    int32_t l, t, r, b;
    int32_t el, et, er, eb;
  } cases[] = {
      {100, 50, 700, 450, 100, 50, 700, 450},                // on the screen: as saved
      {-16384, 16384, 16383, 16584, 0, 824, 1280, 1024},     // far off and wider than the screens
      {2000, -900, 2600, -500, 680, 0, 1280, 400},           // beyond the right and the top
      {300, 300, 300, 200, 10, 10, 980, 780},                // empty: the frame's default
  };
  for (const auto& c : cases) {
    dbgDefaultSettings(s, kWork);
    s.placement[7] = c.l, s.placement[8] = c.t, s.placement[9] = c.r, s.placement[10] = c.b;
    s.panes[PANE_SETS].left = c.l, s.panes[PANE_SETS].top = c.t, s.panes[PANE_SETS].right = c.r,
    s.panes[PANE_SETS].bottom = c.b;
    s.panes[PANE_VARS].height = 16384;  // a docked row thicker than any screen
    dir.write("xsDebug.ini", bytes(s));
    dbgLoadSettings(path, back, kWork, reach);
    const int32_t frame[4] = {back.placement[7], back.placement[8], back.placement[9], back.placement[10]};
    const int32_t want[4] = {c.el, c.et, c.er, c.eb};
    EXPECT_EQ(std::vector<int32_t>(frame, frame + 4), std::vector<int32_t>(want, want + 4)) << c.l << "," << c.t;
    const dbgPanePlacement& p = back.panes[PANE_SETS];
    EXPECT_TRUE(p.left >= 0 && p.top >= 0 && p.right <= 1280 && p.bottom <= 1024 && p.right > p.left && p.bottom > p.top)
        << c.l << "," << c.t;
    EXPECT_EQ(back.panes[PANE_VARS].height, 1024);
  }
}

TEST(Settings, AReadOnlyFileGivesDefaultsAndStaysAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file";
  dbgtest::ScriptFolder dir;
  std::string path = dir.write("xsDebug.ini", "short");
  chmod(path.c_str(), 0444);
  dbgSettings s;
  dbgLoadSettings(path, s, kWork);
  EXPECT_EQ(s.stopMode, 2);
  EXPECT_FALSE(dbgSaveSettingsFile(path, s));
  EXPECT_EQ(base::readFile(path).value_or(""), "short");
}

}  // namespace
}  // namespace zorv
