// The Qt application of the test program: made before the first test on the main thread, which
// becomes the shell's UI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/ui/dispatcher.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zorv_shellcore_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // QApplication takes the user's locale; the programs put numbers back to "C" at their start
    // (their text routines assume it), and so do the tests, whatever LANG they run under.
    std::setlocale(LC_NUMERIC, "C");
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
