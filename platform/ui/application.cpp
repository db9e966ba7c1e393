#include "platform/ui/application.h"

#include "platform/ui/dispatcher.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTranslator>

namespace zorv::ui {
namespace {

// Qt's own texts (the standard dialogs' "Open", "Cancel", "File name") in Russian, as the rest of
// the system, whatever the desktop's language. Once per application.
void InstallQtTranslations() {
  static QPointer<QTranslator> installed;  // goes with its application
  if (installed) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    installed = translator;
    return;
  }
  delete translator;
}

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  InstallQtTranslations();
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
  InstallQtTranslations();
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
