#include "platform/ui/application.h"

#include "platform/ui/dispatcher.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

namespace zorv::ui {

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  bindUiThread();
}

ProgramApplication::~ProgramApplication() {
  unbindUiThread();
  app_.reset();
}

int ProgramApplication::exec() {
  bindUiThread();
  int code = QApplication::exec();
  // Past the loop nobody serves requests: senders are released rather than left waiting
  // while main winds down (and perhaps joins them).
  unbindUiThread();
  return code;
}

int runOnThisThread(const std::function<bool()>& startUp) {
  std::unique_ptr<QApplication> created;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "zorv5";
    static char* argv[] = {name, nullptr};
    created = std::make_unique<QApplication>(argc, argv);
  } else if (QCoreApplication::instance()->thread() != QThread::currentThread()) {
    return -1;
  }
  bindUiThread();
  int code = -1;
  try {
    if (!startUp || startUp()) code = QApplication::exec();
  } catch (...) {
    unbindUiThread();
    throw;
  }
  unbindUiThread();
  return code;
}

void quitApplication(int exitCode) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); },
                              Qt::QueuedConnection);
}

}  // namespace zorv::ui
