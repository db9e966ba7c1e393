// The kit's start-up: the console bridge's, the debugger's and the later kinds' hooks run in
// their places, a required one failing fails the start, and the console control's class is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/kit/tests/kittest.h"

namespace zorv::kit {
namespace {

std::vector<std::string> stages;

void clearHooks() {
  for (int stage = 0; stage < KIT_STAGES; ++stage) KitSetStageHooks(stage, nullptr, nullptr);
}

TEST(Startup, HooksRunInTheirPlacesAndAFailingRequiredOneFailsTheStart) {
  ASSERT_EQ(KitShutdown(), 1);
  stages.clear();
  KitSetStageHooks(KIT_STAGE_BRIDGE_TABLES, [] { return stages.push_back("bridge"), 1; },
                   [] { stages.push_back("bridge stop"); });
  KitSetStageHooks(KIT_STAGE_DEBUGGER_FONT, [] { return stages.push_back("font"), 1; }, nullptr);
  KitSetStageHooks(KIT_STAGE_CONSOLE_CLASS, [] { return stages.push_back("console"), 0; }, nullptr);
  KitSetStageHooks(KIT_STAGE_MDI_MAIN, [] { return stages.push_back("mdi main"), 0; }, nullptr);
  EXPECT_EQ(KitStartup(), 0);
  EXPECT_EQ(KitStarted(), 0);
  // The console class's answer is not asked for; the MDI main class's is.
  EXPECT_EQ(stages, (std::vector<std::string>{"bridge", "font", "console", "mdi main", "bridge stop"}));
  EXPECT_EQ(KitSetStageHooks(KIT_STAGES, nullptr, nullptr), 0);
  clearHooks();
  stages.clear();
  EXPECT_EQ(KitStartup(), 1);
  EXPECT_EQ(KitStartup(), 1);  // once
  EXPECT_EQ(KitStarted(), 1);
}

TEST(Startup, TheConsoleControlsClassCallsTheSlotsOfItsRecord) {
  static std::vector<int> keys;
  keys.clear();
  HWND hwnd = CreateWindowEx(0, "XS_BLUE_CLASS", "", WS_POPUP, 0, 0, 80, 25, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  auto* console = make<xsControl>();
  console->kind = XS_KIND_CONSOLE;
  console->keyDown = [](xsControl*, int key) { return keys.push_back(key), 1; };
  console->wheel = console->keyDown;
  SetWindowLongPtr(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(console));
  SendMessage(hwnd, WM_KEYDOWN, 0x71, 0);
  SendMessage(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(keys, (std::vector<int>{0x71, 40}));
  SetWindowLongPtr(hwnd, GWL_USERDATA, 0);
  DestroyWindow(hwnd);
  release(console);
}

}  // namespace
}  // namespace zorv::kit
