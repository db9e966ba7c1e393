// Windows with class procedures, the per-thread message queues, input state and window device
// contexts, as Win32 gives them, on Qt. Windows live on the UI thread (platform/ui): each is a
// QWidget that draws from its own surface image; its id is a platform/ui window id, so the
// shell's windows and these share one handle space. Qt's input reaches a window procedure as the
// Win32 messages, in Win32 order, through the UI thread's queue; a GetMessage loop on the UI thread
// runs Qt's loop, so Qt events and platform/ui's requests are served inside it (and inside any
// nested loop: a message box, a modal kit form).
#pragma once
#include <string>

#include "platform/gdi/windefs.h"

class QWidget;

namespace zorv::gdi {

// --- Classes and windows (UI thread) ---

// Class names compare without regard to letter case. "MDICLIENT" is built in.
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
// The class's record as registered (its name stays valid while the class is registered).
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param);
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// MDI over QMdiArea: the client is a window of class "MDICLIENT"; its children are made here.
HWND CreateMDIWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND mdiClient, HINSTANCE instance, LPARAM param);
LRESULT DefMDIChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefFrameProc(HWND hwnd, HWND mdiClient, UINT message, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT relation);

LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int command);  // whether it was visible before
BOOL EnableWindow(HWND hwnd, BOOL enable);  // whether it was disabled before
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// Window text in Windows-1251.
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
int GetWindowTextLength(HWND hwnd);

int GetSystemMetrics(int index);

// --- Painting ---

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // hwnd 0: the whole screen
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);  // hwnd 0: the screen ("DISPLAY") overlay
int ReleaseDC(HWND hwnd, HDC dc);
// Every context of the window records its calls into one log from now on (tests).
void recordWindow(HWND hwnd);
// The log of a recorded window, "" when it does not record.
std::string windowLog(HWND hwnd);

// --- Messages and queues ---

// The calling thread's id as PostThreadMessage takes it.
DWORD GetCurrentThreadId();
// Waits for the next message of the calling thread; FALSE for WM_QUIT. Filters: a window (0 for
// all) and a message range (0, 0 for all).
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Key presses with a character post WM_CHAR (WM_SYSCHAR with Alt) to be taken next.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Runs the window's procedure and answers its result. From another thread the caller waits while
// the UI thread serves the message in whatever loop it is in.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);  // hwnd 0: this thread
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// A window timer (WM_TIMER with the id to the window, or the procedure called) or, with no
// window, a thread timer whose id is made here. Answers the id, 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The interval a window's timer (or, with no window, the calling thread's) runs at; 0 when there
// is no such timer. For tests that check what a control asked for.
UINT timerInterval(HWND hwnd, UINT_PTR id);

// --- Input (UI thread) ---

HWND SetFocus(HWND hwnd);  // the window that had the focus
HWND GetFocus();
// Raises the window's top-level window and makes it the active one (the keyboard's).
BOOL SetForegroundWindow(HWND hwnd);
// The active top-level window of the program, 0 when none of its windows is active.
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
int16_t GetKeyState(int vk);  // high bit set while the key is down
int16_t GetAsyncKeyState(int vk);
BOOL GetCursorPos(POINT* point);
HCURSOR LoadCursor(HINSTANCE instance, int id);  // the system's cursors (instance 0)
HCURSOR SetCursor(HCURSOR cursor);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// One caret per thread, drawn over its window (not into its surface); shown when its hide count
// comes back to 0.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);

// The widget of a window (UI thread; nullptr for a dead id).
QWidget* widgetOf(HWND hwnd);

}  // namespace zorv::gdi
