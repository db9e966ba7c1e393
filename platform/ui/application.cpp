#include "platform/ui/application.h"

#include "platform/ui/dispatcher.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QTranslator>
#include <QWidget>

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

// The place DialogCentring gave a dialog.
const char* const kCentredAt = "zorvCentredAt";

// Centres a dialog on its screen as it is shown, unless it was placed (moved) by its owner.
class DialogCentring : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !qobject_cast<QDialog*>(w)) return false;
    // A place the owner chose stays; one we chose before is chosen again (the screen may differ).
    const QVariant ours = w->property(kCentredAt);
    if (w->testAttribute(Qt::WA_Moved) && !(ours.isValid() && ours.toPoint() == w->pos())) return false;
    const QRect work = screenWorkArea(w->parentWidget() ? w->parentWidget()->window() : w);
    QRect r = w->frameGeometry();
    r.moveCenter(work.center());
    // Moved, so the dialog's own show does not centre it on its owner again.
    w->move(fitIntoWorkArea(r, w).topLeft());
    w->setProperty(kCentredAt, w->pos());
    return false;
  }
};

}  // namespace

QRect screenWorkArea(const QWidget* widget) {
  QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect fitIntoWorkArea(const QRect& wanted, const QWidget* widget) {
  const QRect work = screenWorkArea(widget);
  QRect r(wanted.topLeft(), wanted.size().boundedTo(work.size()));
  if (r.right() > work.right()) r.moveRight(work.right());
  if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
  if (r.left() < work.left()) r.moveLeft(work.left());
  if (r.top() < work.top()) r.moveTop(work.top());
  return r;
}

void centreDialogsOnScreen() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property("zorvDialogCentring").toBool()) return;
  app->setProperty("zorvDialogCentring", true);
  app->installEventFilter(new DialogCentring(app));
}

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
  InstallQtTranslations();
  bindUiThread();
  centreDialogsOnScreen();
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
  centreDialogsOnScreen();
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

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace zorv::ui
