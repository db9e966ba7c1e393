// The Qt application of the kit's tests, made before the first test on the main thread (the UI
// thread), and the kit started once on it. Message boxes are answered OK and kept for the tests.
// Tests of what starts the kit itself, as the program has it (the debugger), build this with
// ZORV_TESTS_LEAVE_KIT_STOPPED.
#include <gtest/gtest.h>

#include <QApplication>

#include "bridge/kit/tests/kittest.h"
#include "platform/ui/dispatcher.h"

namespace {

class KitEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zorv_kit_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    zorv::ui::bindUiThread();
    zorv::kit::test::catchMessageBoxes();
#ifndef ZORV_TESTS_LEAVE_KIT_STOPPED
    ASSERT_EQ(KitStartup(), 1);
#endif
  }
  void TearDown() override {
    KitShutdown();
    zorv::ui::unbindUiThread();
    delete app_;
  }

private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace
