// The Qt application in the system's two shapes.
//
// Program: main owns the application for the life of the process.
//     int main(int argc, char** argv) {
//       zorv::ui::ProgramApplication app(argc, argv);
//       ... build the main window ...
//       return app.exec();
//     }
//
// Library: the host's thread calls the start export, which runs the whole application on
// that thread and returns when it ends.
//     int StartConsole() { return zorv::ui::runOnThisThread([] { ...start...; return true; }); }
//
// Either way the thread that runs the loop is bound as the UI thread (dispatcher.h).
#pragma once
#include <exception>
#include <functional>
#include <memory>

class QApplication;
class QRect;
class QWidget;

namespace zorv::ui {

class ProgramApplication {
public:
  ProgramApplication(int& argc, char** argv);
  ~ProgramApplication();
  ProgramApplication(const ProgramApplication&) = delete;
  ProgramApplication& operator=(const ProgramApplication&) = delete;

  QApplication& app() { return *app_; }
  // Runs the event loop. Requests still queued when it ends are cancelled, and later ones
  // refused.
  int exec();

private:
  std::unique_ptr<QApplication> app_;
};

// Runs the application on the calling thread: creates the Qt application when there is none
// (and frees it afterwards), binds the thread, calls `startUp` and, when it returns true,
// runs the event loop until quitApplication. Returns the loop's exit code; -1 when startUp
// refused or another thread already owns the Qt application.
int runOnThisThread(const std::function<bool()>& startUp);

// Hears of an exception that a window's event handler let out; the event loop then goes on with
// the next event instead of ending the program. Without a handler the text goes to the error output.
void setEventExceptionHandler(std::function<void(const std::exception&)> handler);

// Ends the running event loop (any thread).
void quitApplication(int exitCode = 0);

// The work area (the screen less panels) of the screen a widget is on, else of the primary one.
QRect screenWorkArea(const QWidget* widget = nullptr);
// `wanted` made to fit inside the work area: no larger, moved in where it sticks out.
QRect fitIntoWorkArea(const QRect& wanted, const QWidget* widget = nullptr);
// From now on a dialog that shows without a place of its own is centred on its screen, not on
// the window that owns it. Both application shapes call it.
void centreDialogsOnScreen();

// The wait cursor for the length of a scope (restored also when an exception leaves it).
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace zorv::ui
