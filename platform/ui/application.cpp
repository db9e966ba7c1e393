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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if __has_include(<xcb/xcb.h>)
#define ZORV_HAVE_XCB 1
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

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

#ifdef ZORV_HAVE_XCB
// Gives an X window of its screen's own visual the screen's default colormap.
void useDefaultColormap(xcb_window_t window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  if (attributes && geometry)
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
      if (it.data->root == geometry->root && attributes->visual == it.data->root_visual &&
          attributes->colormap != it.data->default_colormap) {
        const uint32_t colormap = it.data->default_colormap;
        xcb_change_window_attributes(c, window, XCB_CW_COLORMAP, &colormap);
      }
  std::free(attributes);
  std::free(geometry);
}
#endif

// Qt gives the windows of the screen's own visual a colormap of their own, which nobody installs
// where no window manager runs; an X server in that state (Xvfb) then shows nothing drawn into a
// window lying over a second one that reaches past the edge of a third -- a message box over the
// dialog it answers, over the main window -- not even what another client draws there. The
// screen's default colormap serves that visual just as well, so every window takes it.
class ScreenColormaps : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
#ifdef ZORV_HAVE_XCB
    if (event->type() == QEvent::WinIdChange && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->internalWinId()) useDefaultColormap(xcb_window_t(w->internalWinId()));
    }
#else
    (void)watched;
    (void)event;
#endif
    return false;
  }
};

// An application-wide event filter of class `Filter`, once per application (`key` remembers it).
template <class Filter>
void installFilterOnce(const char* key) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->property(key).toBool()) return;
  app->setProperty(key, true);
  app->installEventFilter(new Filter(app));
}

void useScreenColormaps() { installFilterOnce<ScreenColormaps>("zorvScreenColormaps"); }

// Qt ends the process with an abort (and a core file) when no display can be opened. While the
// application is made, that end says instead what the program needs, with status 1.
const char* g_startingProgram = "zorv5";
QtMessageHandler g_messagesBefore = nullptr;

void OnMessageWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (g_messagesBefore) g_messagesBefore(type, context, text);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    return;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr,
               "%s: не удалось открыть рабочий стол (DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\"): программе нужен "
               "графический сеанс X11 или Wayland.\n",
               g_startingProgram, display ? display : "", wayland ? wayland : "");
  std::fflush(stderr);
  std::_Exit(1);
}

std::function<void(const std::exception&)>& eventExceptionHandler() {
  static std::function<void(const std::exception&)> handler;
  return handler;
}

void reportEventException(const std::exception& e) {
  try {
    if (auto& handler = eventExceptionHandler()) return handler(e);
  } catch (...) {
  }
  std::fprintf(stderr, "unhandled exception in an event handler: %s\n", e.what());
}

// Qt cannot carry an exception through its event loop: one a handler lets out would end the
// program, and with it the user's unsaved work. It is reported here and the loop goes on.
class GuardedApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      reportEventException(e);
    } catch (...) {
      reportEventException(std::runtime_error("unknown exception"));
    }
    return false;
  }
};

std::unique_ptr<QApplication> openApplication(int& argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    g_startingProgram = slash ? slash + 1 : argv[0];
  }
  g_messagesBefore = qInstallMessageHandler(OnMessageWhileStarting);
  std::unique_ptr<QApplication> app = std::make_unique<GuardedApplication>(argc, argv);
  qInstallMessageHandler(g_messagesBefore);
  return app;
}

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

void centreDialogsOnScreen() { installFilterOnce<DialogCentring>("zorvDialogCentring"); }

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : app_(openApplication(argc, argv)) {
  InstallQtTranslations();
  bindUiThread();
  centreDialogsOnScreen();
  useScreenColormaps();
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
    created = openApplication(argc, argv);
  } else if (QCoreApplication::instance()->thread() != QThread::currentThread()) {
    return -1;
  }
  InstallQtTranslations();
  bindUiThread();
  centreDialogsOnScreen();
  useScreenColormaps();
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

void setEventExceptionHandler(std::function<void(const std::exception&)> handler) {
  eventExceptionHandler() = std::move(handler);
}

void quitApplication(int exitCode) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); },
                              Qt::QueuedConnection);
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace zorv::ui
