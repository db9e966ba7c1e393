// The Qt application of the debugger's tests, made on the main thread (the GUI thread) before
// the first test; the kit started once on it. Message boxes are answered and kept.
#include <gtest/gtest.h>

#include <QApplication>

#include "bridge/kit/tests/kittest.h"
#include "bridge/kit/xskit.h"
#include "platform/ui/dispatcher.h"

namespace {

class DebuggerEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zorv_debugger_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    zorv::ui::bindUiThread();
    zorv::kit::test::catchMessageBoxes();
    ASSERT_EQ(KitStartup(), 1);
  }
  void TearDown() override {
    KitShutdown();
    zorv::ui::unbindUiThread();
    delete app_;
  }

private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DebuggerEnvironment);

}  // namespace
