// Both shapes of the application. Each test makes its own Qt application; the library shape
// runs first, on a host thread, as the start export does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"

namespace zorv::ui {
namespace {

TEST(Application, LibraryFormRunsTheLoopOnTheHostThread) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  std::thread::id hostId, servedOn;
  std::thread worker;
  int code = 0;
  std::thread host([&] {
    hostId = std::this_thread::get_id();
    code = runOnThisThread([&] {
      EXPECT_TRUE(isUiThread());
      // Once the loop runs, a script thread asks for something and then ends the session.
      QTimer::singleShot(0, [&] {
        worker = std::thread([&] {
          send([&] { servedOn = std::this_thread::get_id(); });
          quitApplication(7);
        });
      });
      return true;
    });
  });
  host.join();
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(servedOn, hostId);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);  // made here, freed here
  EXPECT_FALSE(hasUiThread());
  std::thread late([] { EXPECT_FALSE(send([] {})); });
  late.join();
}

TEST(Application, LibraryFormStopsWhenStartUpRefuses) {
  bool loopRan = false;
  int code = 0;
  std::thread host([&] {
    code = runOnThisThread([&] {
      QTimer::singleShot(0, [&] {
        loopRan = true;
        quitApplication(0);
      });
      return false;
    });
  });
  host.join();
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(loopRan);
}

// A handler that lets an exception out: the handler set for it hears of it, and the loop goes on
// to the next event instead of ending the program.
TEST(Application, AnExceptionFromAnEventHandlerIsReportedAndTheLoopGoesOn) {
  std::vector<std::string> heard;
  setEventExceptionHandler([&](const std::exception& e) { heard.push_back(e.what()); });
  int code = 0;
  std::thread host([&] {
    code = runOnThisThread([&] {
      QTimer::singleShot(0, [] { throw std::runtime_error("write failed: File too large"); });
      QTimer::singleShot(10, [] { quitApplication(5); });
      return true;
    });
  });
  host.join();
  setEventExceptionHandler(nullptr);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(heard, std::vector<std::string>{"write failed: File too large"});
}

TEST(Application, ProgramFormOwnsTheApplicationInMain) {
  static int argc = 1;
  static char name[] = "zorv5";
  static char* argv[] = {name, nullptr};
  ProgramApplication app(argc, argv);
  EXPECT_TRUE(isUiThread());
  std::atomic<bool> served{false};
  std::thread worker;
  QTimer::singleShot(0, [&] {
    worker = std::thread([&] {
      served = send([] {});
      quitApplication(3);
    });
  });
  EXPECT_EQ(app.exec(), 3);
  worker.join();
  EXPECT_TRUE(served);
  // After the loop, requests are refused instead of waiting for ever.
  std::thread late([] { EXPECT_FALSE(send([] {})); });
  late.join();
  // Another application cannot run on this thread's behalf from elsewhere.
  int other = 0;
  std::thread stranger([&] { other = runOnThisThread([] { return true; }); });
  stranger.join();
  EXPECT_EQ(other, -1);
  // Qt's own texts read as the rest of the system.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QString::fromUtf8("&Имя файла:"));
}

}  // namespace
}  // namespace zorv::ui
