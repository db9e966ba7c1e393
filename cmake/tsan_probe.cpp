// A race of our own code in a handler that Qt's event loop calls, with a thread that handler
// started: the ThreadSanitizer build's suppressions must leave it reported (its test passes on the
// report). The relaxed flag makes the two writes happen in order without ordering them for the
// sanitizer, so the report comes on every run.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {
int shared = 0;
std::atomic<int> written{0};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::thread writer;
  QTimer::singleShot(0, &app, [&] {
    writer = std::thread([] {
      shared = 1;
      written.store(1, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
    shared = 2;
    app.quit();
  });
  app.exec();
  writer.join();
  return shared == 2 ? 0 : 1;
}
