// Windows on Qt, offscreen: synthetic Qt events reach a class procedure as Win32 messages in
// Win32 order; capture; creation, destruction, docking, painting, MDI, the screen overlay and
// adopted widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gdi/adopt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/resources.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/windows.h"

namespace zorv::gdi {
namespace {

using Clock = std::chrono::steady_clock;

// One list shared by the window procedures of these tests. Nothing empties it between tests, so
// each test that compares it clears it first, after making its windows, to drop the creation
// messages.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// Answers nullptr for a message without an entry, and the journal procedure leaves such messages
// out; a new message must be added here before a test can see it.
const char* nameOf(UINT m) {
  static const std::map<UINT, const char*> names = {
      {WM_CREATE, "CREATE"},         {WM_DESTROY, "DESTROY"},         {WM_SIZE, "SIZE"},
      {WM_MOVE, "MOVE"},             {WM_SHOWWINDOW, "SHOWWINDOW"},   {WM_KEYDOWN, "KEYDOWN"},
      {WM_KEYUP, "KEYUP"},           {WM_CHAR, "CHAR"},               {WM_SYSKEYDOWN, "SYSKEYDOWN"},
      {WM_SYSCHAR, "SYSCHAR"},       {WM_SYSKEYUP, "SYSKEYUP"},       {WM_LBUTTONDOWN, "LBUTTONDOWN"},
      {WM_LBUTTONUP, "LBUTTONUP"},   {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
      {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_RBUTTONUP, "RBUTTONUP"},   {WM_MOUSEMOVE, "MOUSEMOVE"},
      {WM_MOUSEWHEEL, "MOUSEWHEEL"}, {WM_MOUSEHOVER, "MOUSEHOVER"},   {WM_MOUSELEAVE, "MOUSELEAVE"},
      {WM_SETFOCUS, "SETFOCUS"},     {WM_KILLFOCUS, "KILLFOCUS"},     {WM_CAPTURECHANGED, "CAPTURECHANGED"},
      {WM_ENABLE, "ENABLE"},         {WM_CLOSE, "CLOSE"},             {WM_CONTEXTMENU, "CONTEXTMENU"},
      {WM_USER, "USER"}};
  auto it = names.find(m);
  return it == names.end() ? nullptr : it->second;
}

// Logs the messages that the tests look at, with their parameters as the kit reads them.
LRESULT CALLBACK_journal(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  const char* name = nameOf(m);
  if (name && m != WM_MOVE && m != WM_SHOWWINDOW) {
    char line[160];
    // make() stores the letter after CreateWindowEx returns, so messages sent during creation
    // carry no letter yet.
    char who = char(GetWindowLongPtr(hwnd, GWL_USERDATA));
    switch (m) {
      case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
      case WM_RBUTTONUP: case WM_MOUSEMOVE:
        // The coordinate macros keep the sign, as a captured mouse may be left of or above the
        // window. The mk value holds the MK_ flags: 1 is the left button, 8 is Ctrl.
        std::snprintf(line, sizeof line, "%c %s %d,%d mk=%u", who, name, GET_X_LPARAM(l), GET_Y_LPARAM(l), unsigned(w));
        break;
      case WM_MOUSEWHEEL:
        std::snprintf(line, sizeof line, "%c %s %d mk=%u", who, name, GET_WHEEL_DELTA_WPARAM(w), unsigned(LOWORD(w)));
        break;
      case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_SYSCHAR: case WM_SYSKEYUP:
        std::snprintf(line, sizeof line, "%c %s 0x%02X", who, name, unsigned(w));
        break;
      case WM_SIZE:
        std::snprintf(line, sizeof line, "%c %s %dx%d", who, name, LOWORD(l), HIWORD(l));
        break;
      default: std::snprintf(line, sizeof line, "%c %s", who, name);
    }
    journal().push_back(line);
  }
  if (m == WM_MOUSEMOVE) {
    TRACKMOUSEEVENT t;
    // Asks for a hover after 1 ms and for a leave notice. Tracking ends when it has reported, so
    // the request is renewed on each move; without it neither MOUSEHOVER nor MOUSELEAVE would
    // reach the journal.
    t.dwFlags = TME_HOVER | TME_LEAVE;
    t.hwndTrack = hwnd;
    t.dwHoverTime = 1;
    TrackMouseEvent(&t);
  }
  return DefWindowProc(hwnd, m, w, l);
}

void registerClasses() {
  // The static makes the registration, with its expectations, run once per process however many
  // tests call this.
  static bool done = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_journal;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "TestDblClk";
    EXPECT_TRUE(RegisterClass(&wc));
    // Same structure, now without CS_DBLCLKS: TestPlain gets a second press where TestDblClk gets
    // LBUTTONDBLCLK. Registering the name again must fail and set the last error.
    wc.style = 0;
    wc.lpszClassName = "TestPlain";
    EXPECT_TRUE(RegisterClass(&wc));
    EXPECT_FALSE(RegisterClass(&wc));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    return true;
  }();
  (void)done;
}

// A window with a letter in its user data that names it in the journal.
HWND make(const char* cls, char letter, DWORD style, int x, int y, int w, int h, HWND parent = 0) {
  HWND hwnd = CreateWindowEx(0, cls, "", style, x, y, w, h, parent, 0, 0, nullptr);
  SetWindowLongPtr(hwnd, GWL_USERDATA, letter);
  return hwnd;
}

// Runs a message loop until `stop` holds, within a time limit.
template <class F>
bool loopUntil(F stop, std::chrono::seconds limit = std::chrono::seconds(20)) {
  // The time limit is looked at between messages, so a procedure that never returns is not cut
  // short. PeekMessage is used since GetMessage would block on an empty queue and miss the
  // deadline.
  auto end = Clock::now() + limit;
  while (!stop()) {
    if (Clock::now() > end) return false;
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

// Dispatches everything queued so far.
void drain() {
  constexpr UINT kEnd = WM_USER + 78;
  // The marker goes in behind what is already waiting, and the loop stops when it comes out. It is
  // taken, not dispatched, so it never reaches a procedure.
  PostThreadMessage(GetCurrentThreadId(), kEnd, 0, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == kEnd) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// sendEvent delivers the event before it returns, but the Win32 messages made from input wait in
// the queue: call drain() before comparing the journal.
void send(QWidget* w, QEvent& e) { QCoreApplication::sendEvent(w, &e); }

void key(QWidget* w, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
  send(w, press);
  send(w, release);
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // Both positions name the same point, one local to the widget and one global, as they would in a
  // real mouse event.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  send(w, e);
}

TEST(WindowMessages, QtInputReachesTheProcedureInWin32Order) {
  registerClasses();
  HWND a = make("TestDblClk", 'a', WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100);
  HWND b = make("TestPlain", 'b', WS_CHILD | WS_VISIBLE, 50, 40, 60, 30, a);
  ASSERT_TRUE(a && b);
  QWidget* wa = widgetOf(a);
  QWidget* wb = widgetOf(b);
  drain();
  journal().clear();

  // A Cyrillic letter key is translated back to the virtual key of its place on the keyboard: Ж
  // reports 0xBA and types the 1251 byte 0xE6.
  key(wa, Qt::Key(0x416), Qt::NoModifier, QString::fromUtf8("ж"));  // the ';' key
  key(wa, Qt::Key_F5, Qt::NoModifier, {});
  key(wa, Qt::Key_Delete, Qt::NoModifier, "\x7f");  // the text X gives it
  key(wa, Qt::Key_C, Qt::ControlModifier, "c");
  key(wa, Qt::Key_A, Qt::AltModifier, "a");
  mouse(wa, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
  mouse(wa, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
  mouse(wa, QEvent::MouseButtonDblClick, {5, 6}, Qt::LeftButton, Qt::LeftButton);
  mouse(wa, QEvent::MouseButtonRelease, {5, 6}, Qt::LeftButton, Qt::NoButton);
  // The child's class has no CS_DBLCLKS: its double click comes as a second press.
  mouse(wb, QEvent::MouseButtonPress, {1, 2}, Qt::LeftButton, Qt::LeftButton);
  mouse(wb, QEvent::MouseButtonRelease, {1, 2}, Qt::LeftButton, Qt::NoButton);
  mouse(wb, QEvent::MouseButtonDblClick, {1, 2}, Qt::LeftButton, Qt::LeftButton);
  mouse(wb, QEvent::MouseButtonRelease, {1, 2}, Qt::LeftButton, Qt::NoButton);
  QWheelEvent toward(QPointF(5, 5), QPointF(wa->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  send(wa, toward);
  drain();
  const std::vector<std::string> expected = {
      "a KEYDOWN 0xBA", "a CHAR 0xE6", "a KEYUP 0xBA",                 // 1251 "ж"
      "a KEYDOWN 0x74", "a KEYUP 0x74",                                 // F5 types nothing
      "a KEYDOWN 0x2E", "a KEYUP 0x2E",                                 // nor does Delete
      "a KEYDOWN 0x43", "a CHAR 0x03", "a KEYUP 0x43",                 // Ctrl+C
      "a SYSKEYDOWN 0x41", "a SYSCHAR 0x61", "a SYSKEYUP 0x41",        // Alt+A
      "a LBUTTONDOWN 5,6 mk=1", "a LBUTTONUP 5,6 mk=0", "a LBUTTONDBLCLK 5,6 mk=1", "a LBUTTONUP 5,6 mk=0",
      "b LBUTTONDOWN 1,2 mk=1", "b LBUTTONUP 1,2 mk=0", "b LBUTTONDOWN 1,2 mk=1", "b LBUTTONUP 1,2 mk=0",
      "a MOUSEWHEEL -120 mk=8"};
  // The whole list is compared, order included, so an extra message fails the test as much as a
  // missing one.
  EXPECT_EQ(journal(), expected);

  // Hover after the mouse rests, leave when it goes.
  journal().clear();
  mouse(wa, QEvent::MouseMove, {20, 30}, Qt::NoButton, Qt::NoButton);
  // The hover comes only after the mouse has rested for its 1 ms, so this waits for it rather than
  // draining once.
  ASSERT_TRUE(loopUntil([] { return !journal().empty() && journal().back() == "a MOUSEHOVER"; }));
  QEvent leave(QEvent::Leave);
  send(wa, leave);
  drain();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a MOUSEMOVE 20,30 mk=0", "a MOUSEHOVER", "a MOUSELEAVE"}));
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(b));
}

// Keys that have no virtual-key code still type their Windows-1251 character, and only that.
TEST(WindowMessages, KeysWithoutAKeyCodeStillTypeTheirCharacter) {
  registerClasses();
  HWND a = make("TestPlain", 'a', WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100);
  QWidget* wa = widgetOf(a);
  drain();
  journal().clear();
  // Five keys give four entries: each of the first four yields a CHAR with no KEYDOWN or KEYUP,
  // and the heart, which Windows-1251 lacks, yields nothing.
  const struct {
    int qtKey;
    Qt::KeyboardModifiers mods;
    const char* text;
  } keys[] = {
      {0x2116, Qt::ShiftModifier, "№"},  // Shift+3 on the Russian layout
      {Qt::Key_guillemotleft, Qt::NoModifier, "«"},
      {Qt::Key_guillemotright, Qt::NoModifier, "»"},
      {0x2014, Qt::NoModifier, "—"},
      {0x2665, Qt::NoModifier, "♥"},  // no 1251 code: nothing at all
  };
  for (const auto& k : keys) key(wa, k.qtKey, k.mods, QString::fromUtf8(k.text));
  drain();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a CHAR 0xB9", "a CHAR 0xAB", "a CHAR 0xBB", "a CHAR 0x97"}));
  DestroyWindow(a);
}

// Keys as a procedure reads them: the modifiers as they were when the key was pressed, though
// they are up again by the time its message is taken; F10 comes as a system key.
LRESULT CALLBACK_keyState(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    char line[80];
    // 0x10 is Shift and 0x11 is Ctrl. A negative result means the key is down. GetKeyState answers
    // for the moment the key was pressed, GetAsyncKeyState for the moment of the call, so the two
    // differ once Shift is up again.
    std::snprintf(line, sizeof line, "%s 0x%02X shift=%d ctrl=%d async-shift=%d", m == WM_KEYDOWN ? "KEYDOWN" : "SYSKEYDOWN",
                  unsigned(w), GetKeyState(0x10) < 0, GetKeyState(0x11) < 0, GetAsyncKeyState(0x10) < 0);
    journal().push_back(line);
  }
  return DefWindowProc(hwnd, m, w, l);
}

TEST(WindowMessages, AProcedureReadsTheModifiersItsKeyWasPressedWith) {
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_keyState;
    wc.lpszClassName = "TestKeyState";
    return RegisterClass(&wc) != FALSE;
  }();
  ASSERT_TRUE(registered);
  HWND a = CreateWindowEx(0, "TestKeyState", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, 0, 0, 0, nullptr);
  ASSERT_TRUE(a);
  QWidget* wa = widgetOf(a);
  drain();
  journal().clear();
  // Shift+F2 typed quickly: everything happens before the UI thread takes the first message.
  QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QKeyEvent f2Down(QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
  QKeyEvent f2Up(QEvent::KeyRelease, Qt::Key_F2, Qt::ShiftModifier);
  QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  // The Shift press carries no modifier of its own, yet its KEYDOWN must read shift=1. Releases
  // aren't journaled, so these four events give two lines; the same key pressed again without
  // Shift then reads shift=0.
  for (QKeyEvent* e : {&shiftDown, &f2Down, &f2Up, &shiftUp}) send(wa, *e);
  key(wa, Qt::Key_F2, Qt::NoModifier, {});
  key(wa, Qt::Key_F10, Qt::NoModifier, {});
  key(wa, Qt::Key_Home, Qt::ControlModifier, {});
  drain();
  const std::vector<std::string> expected = {
      "KEYDOWN 0x10 shift=1 ctrl=0 async-shift=0", "KEYDOWN 0x71 shift=1 ctrl=0 async-shift=0",
      "KEYDOWN 0x71 shift=0 ctrl=0 async-shift=0", "SYSKEYDOWN 0x79 shift=0 ctrl=0 async-shift=0",
      "KEYDOWN 0x24 shift=0 ctrl=1 async-shift=0"};
  EXPECT_EQ(journal(), expected);
  // A key a program posts itself leaves the state as it was.
  PostMessage(a, WM_KEYDOWN, 0x71, 0);
  drain();
  // The last input event was Home with Ctrl, so ctrl=1 is still the recorded state; a posted
  // message must not reset it.
  EXPECT_EQ(journal().back(), "KEYDOWN 0x71 shift=0 ctrl=1 async-shift=0");
  DestroyWindow(a);
}

TEST(WindowMessages, CaptureRoutesMovesOutsideTheWindowToIt) {
  registerClasses();
  HWND a = make("TestPlain", 'a', WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
  HWND b = make("TestPlain", 'b', WS_POPUP | WS_VISIBLE, 300, 100, 50, 50);
  drain();
  journal().clear();
  EXPECT_EQ(SetCapture(a), 0u);
  // The mouse over b, 260 pixels right of a's left edge.
  mouse(widgetOf(b), QEvent::MouseMove, {10, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(SetCapture(b), a);  // a hears that it lost the capture
  mouse(widgetOf(b), QEvent::MouseMove, {10, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(ReleaseCapture());
  drain();
  // The moves are expected after both capture notices, though the first was made before them:
  // WM_CAPTURECHANGED is sent at once, while mouse input waits for drain(). The x of 210 is b's
  // 300 plus 10, less a's left edge of 100.
  EXPECT_EQ(journal(), (std::vector<std::string>{"a CAPTURECHANGED", "b CAPTURECHANGED", "a MOUSEMOVE 210,5 mk=0",
                                                 "b MOUSEMOVE 10,5 mk=0"}));
  EXPECT_EQ(GetCapture(), 0u);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(WindowMessages, FocusAndEnableAreSentAtOnce) {
  registerClasses();
  HWND a = make("TestPlain", 'a', WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = make("TestPlain", 'b', WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
  journal().clear();
  SetFocus(a);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  // EnableWindow answers whether the window was disabled before the call, so the first call gives
  // FALSE and the second TRUE. The journal is compared without drain(), which proves the messages
  // were sent and not posted.
  EXPECT_FALSE(EnableWindow(b, FALSE));
  EXPECT_TRUE(EnableWindow(b, TRUE));
  EXPECT_EQ(journal(), (std::vector<std::string>{"a SETFOCUS", "a KILLFOCUS", "b SETFOCUS", "b ENABLE", "b ENABLE"}));
  DestroyWindow(a);
  // The focus was on b, which died with its parent.
  EXPECT_EQ(GetFocus(), 0u);
}

TEST(Windows, CreateSizeAndDestroyInWin32Order) {
  registerClasses();
  journal().clear();
  HWND a = make("TestPlain", 'a', WS_OVERLAPPEDWINDOW, 0, 0, 120, 80);
  HWND b = make("TestPlain", 'b', WS_CHILD | WS_VISIBLE, 0, 0, 30, 20, a);
  HWND c = make("TestPlain", 'c', WS_CHILD | WS_VISIBLE, 0, 30, 30, 20, b);
  HWND d = make("TestPlain", 'd', WS_CHILD, 40, 0, 30, 20, a);
  // Siblings are listed in the order they were made: b, then d. c is b's child, yet IsChild(a, c)
  // holds because it looks through the generations.
  EXPECT_EQ(GetWindow(a, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), d);
  EXPECT_EQ(GetWindow(d, GW_HWNDPREV), b);
  EXPECT_EQ(GetParent(c), b);
  EXPECT_TRUE(IsChild(a, c));
  EXPECT_FALSE(IsWindowVisible(a));
  // ShowWindow answers the earlier visibility, hidden. After it c counts as visible since a, b and
  // c all are, while d lacks WS_VISIBLE itself.
  EXPECT_FALSE(ShowWindow(a, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(c));
  EXPECT_FALSE(IsWindowVisible(d));
  journal().clear();
  MoveWindow(b, 5, 5, 40, 25, TRUE);
  RECT r;
  GetClientRect(b, &r);
  EXPECT_EQ(r, (RECT{0, 0, 40, 25}));
  SetWindowText(a, base::utf8ToCp1251("Окно").c_str());
  char text[16];
  // Four bytes in Windows-1251, where the same word takes eight in UTF-8.
  EXPECT_EQ(GetWindowText(a, text, sizeof text), 4);
  EXPECT_EQ(base::cp1251ToUtf8(text), "Окно");
  DestroyWindow(a);
  // The parent's WM_DESTROY first, then its children's; the ids die with them.
  EXPECT_EQ(journal(), (std::vector<std::string>{"b SIZE 40x25", "a DESTROY", "b DESTROY", "c DESTROY", "d DESTROY"}));
  for (HWND h : {a, b, c, d}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(DestroyWindow(a));
}

TEST(Windows, DockingMovesAWindowBetweenTopLevelAndChild) {
  registerClasses();
  HWND frame = make("TestPlain", 'f', WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND pane = make("TestPlain", 'p', WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 400, 0, 80, 60);
  ASSERT_TRUE(widgetOf(pane)->isWindow());
  // The style changes before the parent, in both directions: WS_CHILD before docking, WS_POPUP
  // before undocking. SetParent answers the former parent, 0 for a top-level window.
  SetWindowLong(pane, GWL_STYLE, LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE));
  EXPECT_EQ(SetParent(pane, frame), 0u);
  EXPECT_FALSE(widgetOf(pane)->isWindow());
  EXPECT_EQ(widgetOf(pane)->parentWidget(), widgetOf(frame));
  EXPECT_EQ(GetWindow(frame, GW_CHILD), pane);
  EXPECT_TRUE(IsWindowVisible(pane));
  SetWindowLong(pane, GWL_STYLE, LONG(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE));
  EXPECT_EQ(SetParent(pane, 0), frame);
  EXPECT_TRUE(widgetOf(pane)->isWindow());
  EXPECT_EQ(GetWindow(frame, GW_CHILD), 0u);
  // The pane left the frame before this, so it isn't destroyed with it and needs its own
  // DestroyWindow.
  DestroyWindow(frame);
  EXPECT_TRUE(IsWindow(pane));
  DestroyWindow(pane);
}

// Paints its client area red and counts its paints.
int paints = 0;
LRESULT paintingProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    ++paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Fills only the invalid part, so the log shows how far each paint reached. BeginPaint comes
    // first because it supplies the rectangle and has the background erased.
    FillRect(dc, &ps.rcPaint, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, m, w, l);
}

TEST(Windows, InvalidatedAreasArePaintedOnceThroughTheQueue) {
  WNDCLASS wc;
  wc.lpfnWndProc = paintingProc;
  wc.style = CS_OWNDC;
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "TestPainting";
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "TestPainting", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0, nullptr);
  // Recording starts before the loop dispatches the first paint, so the log holds both paints.
  recordWindow(hwnd);
  paints = 0;
  ASSERT_TRUE(loopUntil([] { return paints == 1; }));  // the first show
  RECT part{10, 10, 20, 20};
  InvalidateRect(hwnd, &part, TRUE);
  InvalidateRect(hwnd, &part, FALSE);
  ASSERT_TRUE(loopUntil([] { return paints == 2; }));
  drain();
  EXPECT_EQ(paints, 2);  // both requests in one paint
  // Each paint leaves two fills: the class brush's white erase, logged with the whole client area,
  // then red over rcPaint. The second erase is there although the later request passed FALSE, as
  // the earlier TRUE still counts.
  EXPECT_EQ(windowLog(hwnd),
            "FillRect({0,0,40,30},brush(#FFFFFF))\nFillRect({0,0,40,30},brush(#FF0000))\n"
            "FillRect({0,0,40,30},brush(#FFFFFF))\nFillRect({10,10,20,20},brush(#FF0000))\n");
  // The own context keeps its state between calls.
  HDC dc = GetDC(hwnd);
  EXPECT_EQ(GetDC(hwnd), dc);
  SetTextColor(dc, RGB(1, 2, 3));
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(GetTextColor(GetDC(hwnd)), RGB(1, 2, 3));
  DestroyWindow(hwnd);
  // The own context lives as long as its window; afterwards the handle is unknown.
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
}

TEST(Windows, MdiChildrenLiveInTheClientAndCloseThemselves) {
  registerClasses();
  HWND frame = make("TestPlain", 'f', WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  CLIENTCREATESTRUCT ccs;
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                               0, 0, 100, 100, frame, 0, 0, &ccs);
  ASSERT_TRUE(client);
  ShowWindow(client, SW_SHOW);
  // The client was made 100 x 100; passing the frame's WM_SIZE to DefFrameProc is what stretches
  // it over the frame's area.
  DefFrameProc(frame, client, WM_SIZE, 0, MAKELPARAM(400, 300));
  RECT r;
  GetClientRect(client, &r);
  EXPECT_EQ(r, (RECT{0, 0, 400, 300}));
  HWND child = CreateMDIWindow("TestPlain", "Документ", WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW | MDIS_ALLCHILDSTYLES,
                               10, 10, 200, 150, client, 0, 0);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetParent(child), client);
  // A child's widget sits inside a QMdiSubWindow, and the position and size given to
  // CreateMDIWindow belong to that outer widget.
  auto* sub = qobject_cast<QMdiSubWindow*>(widgetOf(child)->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->geometry(), QRect(10, 10, 200, 150));
  EXPECT_EQ(DefMDIChildProc(child, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(child));
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(client));
}

TEST(Windows, IconsComeFromIcoFilesAndSetIconAnswersThePreviousOne) {
  registerClasses();
  QTemporaryDir dir;
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(dir.filePath("zorv.ico")));
  HICON icon = HICON(LoadImage(0, (dir.path().toStdString() + "/ZORV.ICO").c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  ASSERT_TRUE(icon);  // found without regard to letter case
  HWND hwnd = make("TestPlain", 'a', WS_OVERLAPPEDWINDOW, 0, 0, 50, 50);
  // WM_SETICON answers the icon it replaces: none at first, then the same one when it is set
  // again.
  EXPECT_EQ(SendMessage(hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon)), 0);
  EXPECT_EQ(SendMessage(hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon)), LRESULT(icon));
  EXPECT_FALSE(widgetOf(hwnd)->windowIcon().isNull());
  EXPECT_EQ(LoadImage(0, "no-such.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(LoadImage(0, "IDB_NOTHERE", IMAGE_BITMAP, 0, 0, 0), 0u);
  DestroyWindow(hwnd);
  DestroyIcon(icon);
}

TEST(Screen, InvertingADragFrameTwiceLeavesTheOverlayEmpty) {
  HDC screen = GetDC(0);
  EXPECT_EQ(CreateDC("DISPLAY", nullptr, nullptr, nullptr), screen);
  HBRUSH grey = CreateSolidBrush(RGB(0x96, 0x96, 0x96));
  // The screen context is shared with every other user of GetDC(0), so the old brush must be put
  // back before grey is deleted.
  HGDIOBJ old = SelectObject(screen, grey);
  PatBlt(screen, 100, 50, 6, 200, PATINVERT);
  EXPECT_TRUE(screenOverlayShown());
  // Point (102,60) lies within the bar, x 100..105 and y 50..249. An empty overlay pixel is 0, and
  // XORing the same colour twice brings it back there.
  EXPECT_NE(screenOverlay().pixel(102, 60), 0u);
  PatBlt(screen, 100, 50, 6, 200, PATINVERT);
  EXPECT_FALSE(screenOverlayShown());
  // A hint drawn on the screen goes when its area is invalidated.
  RECT hint{10, 10, 60, 30};
  FillRect(screen, &hint, grey);
  EXPECT_TRUE(screenOverlayShown());
  InvalidateRect(0, &hint, TRUE);
  EXPECT_FALSE(screenOverlayShown());
  SelectObject(screen, old);
  DeleteObject(grey);
  ReleaseDC(0, screen);
}

TEST(Adoption, AWidgetMadeElsewhereTakesMessagesAndPaints) {
  registerClasses();
  HWND frame = make("TestPlain", 'f', WS_POPUP | WS_VISIBLE, 0, 0, 200, 100);
  QTemporaryDir dir;
  QFile page(dir.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><body><p>Local page</p></body></html>");
  page.close();
  auto* browser = new QTextBrowser;
  browser->setOpenExternalLinks(false);
  std::vector<UINT> heard;
  // The handler keeps a reference to heard, so the view must be destroyed before heard goes out of
  // scope. Its answer of 42 is what SendMessage returns.
  HWND view = adoptWidget(browser, frame, [&](UINT m, WPARAM, LPARAM) -> LRESULT {
    heard.push_back(m);
    return 42;
  });
  ASSERT_TRUE(view);
  // Adopting the same widget again answers the same handle instead of making a second one.
  EXPECT_EQ(adoptWidget(browser), view);
  browser->setSource(QUrl::fromLocalFile(dir.filePath("page.html")));
  EXPECT_TRUE(browser->toPlainText().contains("Local page"));
  EXPECT_EQ(SendMessage(view, WM_USER, 0, 0), 42);
  EXPECT_TRUE(MoveWindow(view, 0, 0, 150, 80, TRUE));
  RECT r;
  GetClientRect(view, &r);
  EXPECT_EQ(r, (RECT{0, 0, 150, 80}));
  EXPECT_EQ(heard, (std::vector<UINT>{WM_USER, WM_SIZE}));
  HDC dc = GetDC(view);
  EXPECT_TRUE(dc);
  ReleaseDC(view, dc);
  QPointer<QTextBrowser> alive = browser;
  DestroyWindow(frame);
  // No event loop runs here, so deferred deletions have to be delivered by hand before the
  // QPointer can show that the browser went with the frame.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_TRUE(alive.isNull());
}

// Paints itself through a device context over its surface, as the shell's console window does.
class SelfPainted final : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    // The context comes from this object, so all drawing has to happen while it is in scope.
    AdoptedPaint paint(this);
    RECT all{0, 0, width(), height()};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(paint.dc(), &all, blue);
    DeleteObject(blue);
  }
};

TEST(Adoption, AnAdoptedWidgetsPaintGetsADeviceContext) {
  SelfPainted widget;
  widget.resize(30, 20);
  HWND hwnd = adoptWidget(&widget);
  ASSERT_TRUE(hwnd);
  // grab() renders the widget at once, which calls paintEvent without the widget being shown.
  QImage shown = widget.grab().toImage();
  EXPECT_EQ(shown.pixelColor(15, 10), QColor(0, 0, 255));
  RECT r;
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r, (RECT{0, 0, 30, 20}));
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);  // no handler: nobody answers
}

TEST(Menus, PopupAnswersTheChosenCommandOrPostsIt) {
  registerClasses();
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING | MF_GRAYED, 768, base::utf8ToCp1251("Вырезать").c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, "-");
  AppendMenu(menu, MF_STRING, 1525, base::utf8ToCp1251("Выделить всё").c_str());
  // Answers the item's former state; the flag must then be gone from what the hook sees.
  EXPECT_EQ(EnableMenuItem(menu, 768, MF_ENABLED), int(MF_GRAYED));
  std::vector<MenuItem> shown;
  // The hook takes the user's place: it keeps the items it was offered and picks 1525. It refers
  // to the local shown, so the previous hook is put back before the test ends.
  auto previous = setPopupMenuHook([&](const std::vector<MenuItem>& items) -> std::optional<UINT> {
    shown = items;
    return 1525;
  });
  HWND hwnd = make("TestPlain", 'a', WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 5, 5, 0, hwnd, nullptr), 1525);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].flags & MF_GRAYED, 0u);
  EXPECT_EQ(shown[1].flags, MF_SEPARATOR);
  MSG msg;
  // Without TPM_RETURNCMD the result is just 1 for success, and the command arrives as a posted
  // WM_COMMAND.
  EXPECT_EQ(TrackPopupMenu(menu, 0, 5, 5, 0, hwnd, nullptr), 1);
  ASSERT_TRUE(PeekMessage(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 1525u);
  setPopupMenuHook(previous);
  DestroyMenu(menu);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 0);
  DestroyWindow(hwnd);
}

// The owner dies while its menu is up (a script ends and its form goes): its deferred delete runs
// inside the menu's loop and takes the menu, its child, with it.
TEST(Menus, AnOwnerDestroyedWhileItsMenuIsUpTakesTheMenuAlong) {
  registerClasses();
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 7, "Copy");
  HWND hwnd = make("TestPlain", 'a', WS_POPUP | WS_VISIBLE, 0, 0, 100, 50);
  QPointer<QWidget> owner = widgetOf(hwnd);
  // TrackPopupMenu below blocks in its own loop, so the destruction is scheduled beforehand; the
  // zero timer fires once that loop runs.
  QTimer::singleShot(0, [hwnd] { DestroyWindow(hwnd); });
  // Only if the menu outlives its owner: close it so the test ends either way.
  QTimer::singleShot(200, [] {
    if (QWidget* up = QApplication::activePopupWidget()) up->close();
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, hwnd, nullptr), 0);
  // DestroyWindow leaves the widget to a deferred delete; one still pending is delivered here so
  // that owner can be seen to be gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(owner.isNull());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  DestroyMenu(menu);
}

}  // namespace
}  // namespace zorv::gdi
