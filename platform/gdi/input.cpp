// Input state of the UI thread: focus, capture, key state, cursor, hover tracking and the caret.
#include "platform/gdi/errors.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/keys.h"
#include "platform/ui/windowids.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace zorv::gdi {
namespace {

// The keys are kept twice because messages wait in a queue: a widget writes keys when the event
// arrives, noteTakenInput writes synced when the message is taken. If Shift goes up while a click
// made with it still waits, keys says up and synced still says down. The atomics let other threads
// read keys and position without a lock.
struct Input {
  HWND focus = 0;
  HWND capture = 0;
  HWND lastMouseWindow = 0;
  std::atomic<bool> keys[256] = {};    // as the widgets report them now (GetAsyncKeyState)
  std::atomic<bool> synced[256] = {};  // as of the input message taken last (GetKeyState)
  std::atomic<int> cursorX{0}, cursorY{0};
  std::atomic<bool> cursorKnown{false};
  HCURSOR cursor = 0;
  std::map<int, HCURSOR> cursors;
  std::mutex cursorsMutex;
};

Input& input() {
  // Never deleted, so it can still be used while static objects are destroyed at exit.
  static auto* i = new Input;
  return *i;
}

// One caret serves the whole program. It is visible while hidden is 0 and blinkOn is true; hidden
// counts the HideCaret calls that ShowCaret has yet to undo, and starts at 1.
struct Caret {
  HWND hwnd = 0;
  int width = 0, height = 0;
  POINT position;
  int hidden = 1;  // made hidden
  bool blinkOn = true;
  QTimer* blink = nullptr;
};

Caret& caret() {
  static Caret c;
  return c;
}

// Asks for a repaint of the caret's rectangle, both to draw and to erase it: the paint comes later
// and asks caretRect what to show by then.
void repaintCaret() {
  Caret& c = caret();
  auto w = windowOf(c.hwnd);
  if (w && w->widget) w->widget->update(QRect(c.position.x, c.position.y, c.width, c.height));
}

// Null for 0, a dead handle or a window whose widget is gone.
QWidget* topWidgetOf(HWND hwnd) {
  auto w = windowOf(hwnd);
  return w ? w->widget.data() : nullptr;
}

Qt::CursorShape shapeOf(int id) {
  switch (id) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    // Qt's F diagonal runs from top left to bottom right, its B diagonal the other way.
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

void noteKey(int vk, bool down) {
  // Code 0 stands for no key, and the upper bound keeps the index inside the tables.
  if (vk > 0 && vk < 256) input().keys[vk] = down;
}

// Sets all three both ways, so a modifier released while another program had the keyboard is put
// right by the next event.
void noteModifiers(Qt::KeyboardModifiers m) {
  noteKey(ui::vk::Shift, m & Qt::ShiftModifier);
  noteKey(ui::vk::Control, m & Qt::ControlModifier);
  noteKey(ui::vk::Menu, m & Qt::AltModifier);
}

// Packs the modifiers for a message's lPrivate, where they travel through the queue to
// noteTakenInput. The known bit tells "no modifier held" from "nothing recorded".
DWORD inputStateOf(Qt::KeyboardModifiers m) {
  DWORD state = kInputStateKnown;
  if (m & Qt::ShiftModifier) state |= kInputStateShift;
  if (m & Qt::ControlModifier) state |= kInputStateControl;
  if (m & Qt::AltModifier) state |= kInputStateAlt;
  return state;
}

// Brings the state behind GetKeyState up to the moment this message was queued, so it has to run
// for messages in the order they are taken.
void noteTakenInput(const MSG& msg) {
  if (!(msg.lPrivate & kInputStateKnown)) return;  // posted by code, not by the window layer
  Input& in = input();
  in.synced[ui::vk::Shift] = (msg.lPrivate & kInputStateShift) != 0;
  in.synced[ui::vk::Control] = (msg.lPrivate & kInputStateControl) != 0;
  in.synced[ui::vk::Menu] = (msg.lPrivate & kInputStateAlt) != 0;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (msg.wParam > 0 && msg.wParam < 256)
        in.synced[msg.wParam] = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      break;
    default:
      // Mouse messages carry the buttons in the low word of wParam, the wheel included, whose turn
      // sits in the high word.
      if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL) {
        in.synced[0x01] = (msg.wParam & MK_LBUTTON) != 0;
        in.synced[0x02] = (msg.wParam & MK_RBUTTON) != 0;
        in.synced[0x04] = (msg.wParam & MK_MBUTTON) != 0;
      }
  }
}

void noteMouse(const QPoint& global, Qt::MouseButtons buttons) {
  Input& in = input();
  // cursorKnown is set last, so a thread that sees it true finds both coordinates filled in.
  in.cursorX = global.x(), in.cursorY = global.y(), in.cursorKnown = true;
  noteKey(0x01, buttons & Qt::LeftButton);
  noteKey(0x02, buttons & Qt::RightButton);
  noteKey(0x04, buttons & Qt::MiddleButton);
}

void focusChanged(HWND to) {
  Input& in = input();
  // SetFocus and the widget's own FocusIn can both report one change; the second report ends here.
  if (to == in.focus) return;
  // The new focus is stored before any message goes out, so GetFocus inside the handlers already
  // returns it.
  HWND from = std::exchange(in.focus, to);
  if (from && IsWindow(from)) SendMessage(from, WM_KILLFOCUS, to, 0);
  // The WM_KILLFOCUS handler may have moved the focus again. That inner call sent its own
  // messages, so a WM_SETFOCUS to the window passed over is dropped.
  if (to && in.focus == to) SendMessage(to, WM_SETFOCUS, from, 0);
}

HWND captureWindow() { return input().capture; }

// Drops what the input state holds of a window that is going away, without sending it messages.
// Call it while windowOf still finds the window, or the mouse grab and the hover timer are not
// stopped.
void windowGone(HWND hwnd) {
  Input& in = input();
  if (in.focus == hwnd) in.focus = 0;
  if (in.capture == hwnd) {
    in.capture = 0;
    if (QWidget* w = topWidgetOf(hwnd)) w->releaseMouse();
  }
  if (in.lastMouseWindow == hwnd) in.lastMouseWindow = 0;
  if (caret().hwnd == hwnd) DestroyCaret();
  if (auto w = windowOf(hwnd); w && w->hoverTimer) w->hoverTimer->stop();
}

HWND SetFocus(HWND hwnd) {
  Input& in = input();
  // Handle 0 is allowed and takes the focus from the window that has it.
  if (!ui::isUiThread() || (hwnd && !IsWindow(hwnd))) {
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  HWND previous = in.focus;
  if (QWidget* w = topWidgetOf(hwnd)) w->setFocus(Qt::OtherFocusReason);
  // Qt sends no FocusIn while the widget is hidden or its top-level window inactive, so the change
  // is reported here as well.
  focusChanged(hwnd);
  return previous;
}

HWND GetFocus() { return input().focus; }

BOOL SetForegroundWindow(HWND hwnd) {
  QWidget* w = ui::isUiThread() ? topWidgetOf(hwnd) : nullptr;
  if (!w) return FALSE;
  // Raising and activating work on top-level widgets, so a child brings its whole window forward.
  QWidget* top = w->window();
  top->raise();
  top->activateWindow();
  return TRUE;
}

HWND GetForegroundWindow() {
  QWidget* active = ui::isUiThread() ? QApplication::activeWindow() : nullptr;
  return active ? HWND(ui::windowIdOf(active)) : 0;
}

HWND SetCapture(HWND hwnd) {
  Input& in = input();
  if (!ui::isUiThread() || !IsWindow(hwnd)) return 0;
  HWND previous = in.capture;
  if (previous == hwnd) return previous;
  // Stored before WM_CAPTURECHANGED is sent, so the window losing the capture sees the new holder
  // in GetCapture.
  in.capture = hwnd;
  if (QWidget* old = topWidgetOf(previous)) old->releaseMouse();
  // The pointer is grabbed where the platform can (offscreen it cannot; routing does the rest).
  if (QWidget* w = topWidgetOf(hwnd); w && w->isVisible() && QGuiApplication::platformName() != "offscreen")
    w->grabMouse();
  if (previous) SendMessage(previous, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  return previous;
}

BOOL ReleaseCapture() {
  Input& in = input();
  if (!ui::isUiThread()) return FALSE;
  // Cleared first, so a handler that calls ReleaseCapture again finds nothing held and causes no
  // second message.
  HWND previous = std::exchange(in.capture, 0);
  if (!previous) return TRUE;
  if (QWidget* w = topWidgetOf(previous)) w->releaseMouse();
  SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return input().capture; }

// As on Windows, a window procedure reads the keys as they were when its input happened, not as
// they are by the time its message is taken (Shift may be up again by then).
int16_t GetKeyState(int vk) { return vk > 0 && vk < 256 && input().synced[vk] ? int16_t(0x8000) : 0; }
int16_t GetAsyncKeyState(int vk) { return vk > 0 && vk < 256 && input().keys[vk] ? int16_t(0x8000) : 0; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  Input& in = input();
  // The position of the last mouse event is preferred; Qt is asked until the first one has come.
  if (in.cursorKnown) {
    *point = POINT{in.cursorX, in.cursorY};
  } else {
    QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
  }
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE, int id) {
  Input& in = input();
  // Windows may load cursors from several threads. Each id gets one object, and later calls return
  // the same handle.
  std::lock_guard lock(in.cursorsMutex);
  HCURSOR& handle = in.cursors[id];
  if (!handle) {
    auto c = std::make_shared<Cursor>();
    c->shape = shapeOf(id);
    // Stock objects survive deletion, so the handle kept in the map cannot go dead.
    c->stock = true;
    handle = addObject(c);
  }
  return handle;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Input& in = input();
  HCURSOR previous = std::exchange(in.cursor, cursor);
  if (!ui::isUiThread()) return previous;
  HWND target = in.capture ? in.capture : in.lastMouseWindow;
  if (QWidget* w = topWidgetOf(target)) {
    auto c = objectOf<Cursor>(cursor);
    // A handle that finds no cursor, such as 0, hides the pointer.
    w->setCursor(c ? c->shape : Qt::BlankCursor);
  }
  return previous;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || !ui::isUiThread()) return FALSE;
  auto w = windowOf(track->hwndTrack);
  if (!w || !w->widget) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    // Cancelling takes back just the requests named: TME_CANCEL | TME_HOVER leaves a TME_LEAVE
    // request standing.
    w->trackFlags &= ~track->dwFlags;
    if (w->hoverTimer && !(w->trackFlags & TME_HOVER)) w->hoverTimer->stop();
    return TRUE;
  }
  w->trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE);
  w->hoverMs = track->dwHoverTime == HOVER_DEFAULT ? 400 : int(track->dwHoverTime);
  // Starts the wait at once, so a pointer that is already at rest still gives WM_MOUSEHOVER.
  if (track->dwFlags & TME_HOVER) mouseMovedIn(*w);
  return TRUE;
}

// Each move restarts the single-shot timer, so it runs out only after the pointer has rested for
// hoverMs.
void mouseMovedIn(Window& w) {
  input().lastMouseWindow = w.id;
  if (!(w.trackFlags & TME_HOVER) || !w.widget) return;
  if (!w.hoverTimer) {
    w.hoverTimer = new QTimer(w.widget);
    w.hoverTimer->setSingleShot(true);
    // The timer keeps the handle and looks the window up again, as the window may be gone or the
    // request withdrawn by then.
    HWND hwnd = w.id;
    QObject::connect(w.hoverTimer, &QTimer::timeout, [hwnd] {
      auto live = windowOf(hwnd);
      if (!live || !(live->trackFlags & TME_HOVER) || !live->widget) return;
      live->trackFlags &= ~TME_HOVER;  // one message per request, as on Windows
      POINT p;
      GetCursorPos(&p);
      QPoint at = live->widget->mapFromGlobal(QPoint(p.x, p.y));
      postToUiQueue(MSG{hwnd, WM_MOUSEHOVER, 0, MAKELPARAM(at.x(), at.y()), 0, p});
    });
  }
  w.hoverTimer->start(std::max(w.hoverMs, 1));
}

// Answers a TME_LEAVE request once and ends hover tracking with it; the window must ask again for
// the next leave.
void mouseLeft(Window& w) {
  if (!(w.trackFlags & TME_LEAVE)) return;
  w.trackFlags = 0;
  if (w.hoverTimer) w.hoverTimer->stop();
  postToUiQueue(MSG{w.id, WM_MOUSELEAVE, 0, 0, 0, {}});
}

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!ui::isUiThread() || !IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  Caret& c = caret();
  c.hwnd = hwnd;
  c.width = std::max(width, 1), c.height = std::max(height, 1);
  c.hidden = 1;
  c.blinkOn = true;
  return TRUE;
}

BOOL DestroyCaret() {
  Caret& c = caret();
  if (!c.hwnd) return FALSE;
  // Must come before hwnd is cleared, since the repaint finds the widget through it. By the time
  // of the paint the caret is gone and is not drawn.
  repaintCaret();
  if (c.blink) c.blink->stop();
  c.hwnd = 0;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Caret& c = caret();
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  // Only the step from 1 to 0 shows the caret: after two HideCaret calls on a visible one (0, 1,
  // 2) it takes two ShowCaret calls.
  if (c.hidden > 0 && --c.hidden == 0) {
    if (!c.blink) {
      c.blink = new QTimer;
      QObject::connect(c.blink, &QTimer::timeout, [] {
        caret().blinkOn = !caret().blinkOn;
        repaintCaret();
      });
    }
    // Each showing begins with the visible half of the blink, so the caret appears at once.
    c.blinkOn = true;
    c.blink->start(530);
    repaintCaret();
  }
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Caret& c = caret();
  if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
  if (c.hidden++ == 0) {
    if (c.blink) c.blink->stop();
    repaintCaret();
  }
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& c = caret();
  if (!c.hwnd) return FALSE;
  // Repainted at the old place and then at the new one, or the old caret would stay on the screen.
  repaintCaret();
  c.position = POINT{x, y};
  repaintCaret();
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  Caret& c = caret();
  if (!c.hwnd || !point) return FALSE;
  *point = c.position;
  return TRUE;
}

// Empty for other windows, while hidden and in the dark half of the blink; the widget's paint then
// draws no caret.
QRect caretRect(HWND hwnd) {
  Caret& c = caret();
  if (c.hwnd != hwnd || !hwnd || c.hidden > 0 || !c.blinkOn) return {};
  return QRect(c.position.x, c.position.y, c.width, c.height);
}

}  // namespace zorv::gdi
