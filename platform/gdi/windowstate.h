// Inside the windowing layer: the record of a window, the UI thread's queue and the helpers that
// the window, queue, input and adoption files share.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include "platform/gdi/canvas.h"
#include "platform/gdi/windows.h"

class QMdiSubWindow;
class QTimer;

namespace zorv::gdi {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;  // a brush, or a system colour index + 1
};

// Fields written on the UI thread; geometry and words read from any thread under the table lock.
struct Window {
  HWND id = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> adoptedProc;  // an adopted widget's own handler
  DWORD style = 0, exStyle = 0;
  LONG_PTR userData = 0;
  LONG controlId = 0;
  HWND parent = 0;  // the parent of a child window, the MDI client of an MDI child
  HWND owner = 0;
  std::vector<HWND> children;  // in creation order
  std::string text;
  QPointer<QWidget> widget;
  QPointer<QMdiSubWindow> subWindow;
  bool mdiClient = false;
  bool adopted = false;
  bool destroying = false;
  std::shared_ptr<Bitmap> surface;
  QRegion update;
  bool erase = false;
  HDC ownDc = 0;
  HICON icons[2] = {0, 0};
  QSize clientSize;
  QPoint position;
  DWORD trackFlags = 0;
  int hoverMs = 0;
  QTimer* hoverTimer = nullptr;
  std::shared_ptr<OpLog> log;
};

std::shared_ptr<Window> windowOf(HWND hwnd);
// Windows in creation order that wait for WM_PAINT (UI thread).
HWND nextWindowToPaint();
// Registers a record made by CreateWindowEx or the adoption.
void addWindow(const std::shared_ptr<Window>& window);
void forEachWindow(const std::function<void(Window&)>& fn);
// Sets the region BeginPaint will hand out (under the table lock).
void setUpdateRegion(Window& window, const QRegion& region);

// Calls the window's procedure (UI thread).
LRESULT callProc(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

// Queues an input or posted message for the UI thread and wakes its loop.
void postToUiQueue(const MSG& msg);
// Wakes the UI thread's queue (a window to paint, a timer due).
void wakeUiQueue();
// Removes the window's timers (it is being destroyed).
void killWindowTimers(HWND hwnd);

// Input state that the widget's events keep.
void noteKey(int vk, bool down);
void noteModifiers(Qt::KeyboardModifiers modifiers);
void noteMouse(const QPoint& global, Qt::MouseButtons buttons);
// The MSG::lPrivate of input that happened with these modifiers.
DWORD inputStateOf(Qt::KeyboardModifiers modifiers);
// The UI thread took an input message from its queue: GetKeyState follows its state.
void noteTakenInput(const MSG& msg);
void focusChanged(HWND hwnd);  // the focus moved to hwnd (0: away from every window here)
HWND captureWindow();
void windowGone(HWND hwnd);  // drops focus, capture and caret of a destroyed window
// The caret rectangle to draw over the window's widget, empty when hidden.
QRect caretRect(HWND hwnd);
void mouseMovedIn(Window& window);  // restarts hover tracking
void mouseLeft(Window& window);

// Resizes the surface to the widget's size and sends WM_SIZE when it changed.
void clientSizeChanged(Window& window);
// Sends the WM_MOVE when the widget moved.
void positionChanged(Window& window);
// Makes the widget that shows a window (it finds its id through platform/ui's table).
QWidget* makeHostWidget();

}  // namespace zorv::gdi
