// The Qt application of the test program: made before the first test on the main thread, which
// becomes the shell's UI thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/dispatcher.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zorv_scriptconsole_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    app_->setQuitOnLastWindowClosed(false);
    zorv::ui::bindUiThread();
  }
  void TearDown() override {
    zorv::ui::unbindUiThread();
    delete app_;
  }

private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
