// The kit's modal loop on the UI thread: a worker's SendMessage is answered while the loop's
// window shows a message box (a nested loop inside the dispatched message), window and thread
// timers tick with their ids, and the thread message 30001 ends the loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "platform/gdi/resources.h"
#include "platform/gdi/windows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/tests/watchdog.h"

namespace zorv::gdi {
namespace {

using namespace std::chrono_literals;

using ui::test::Watchdog;

constexpr UINT kShowBox = WM_USER + 10, kAsk = WM_USER + 20;

std::atomic<int> boxAnswer{0};
std::atomic<bool> boxUp{false}, askedDuringBox{false};
// Guards windowTimers, which modalProc fills on the UI thread while the worker polls it through
// sawTimers(). The other shared values are atomics.
std::mutex timersMutex;
std::set<UINT_PTR> windowTimers;
std::atomic<int> threadTimerTicks{0};

LRESULT modalProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kShowBox:
      // MessageBox returns only when the box is closed, so boxUp is true exactly while its nested
      // loop runs. A kAsk dispatched in that time finds it set and records it in askedDuringBox.
      boxUp = true;
      boxAnswer = MessageBox(hwnd, "text", "caption", MB_OK | MB_ICONINFORMATION);
      boxUp = false;
      return 0;
    case kAsk:
      askedDuringBox = boxUp.load();
      return LRESULT(w * 2);
    case WM_TIMER: {
      std::lock_guard lock(timersMutex);
      windowTimers.insert(w);
      return 0;
    }
    default: return DefWindowProc(hwnd, m, w, l);
  }
}

void CALLBACK_threadTimer(HWND, UINT, UINT_PTR, DWORD) { ++threadTimerTicks; }

bool sawTimers() {
  std::lock_guard lock(timersMutex);
  return windowTimers.count(7) && windowTimers.count(9) && threadTimerTicks > 0;
}

// The message box that platform/ui shows, found among the top-level widgets (UI thread).
QMessageBox* shownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

TEST(ModalLoop, ServesAWorkersSendWhileABoxIsUpAndEndsOn30001) {
  Watchdog watchdog(60s);
  auto previousHook = ui::setMessageBoxHook({});  // the box really runs its nested loop
  // A static initialiser registers the class once per process, so running the test again doesn't
  // register the same name twice.
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = modalProc;
    wc.lpszClassName = "TestModal";
    return RegisterClass(&wc) != FALSE;
  }();
  ASSERT_TRUE(registered);
  {
    std::lock_guard lock(timersMutex);
    windowTimers.clear();
  }
  threadTimerTicks = 0;
  askedDuringBox = false;
  HWND hwnd = CreateWindowEx(0, "TestModal", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
  ASSERT_TRUE(hwnd);
  DWORD uiThread = GetCurrentThreadId();

  ASSERT_EQ(SetTimer(hwnd, 7, 5, nullptr), 7u);
  ASSERT_EQ(SetTimer(hwnd, 9, 7, nullptr), 9u);
  UINT_PTR threadTimer = SetTimer(0, 0, 5, CALLBACK_threadTimer);
  ASSERT_NE(threadTimer, 0u);
  // Posted, not sent: the box comes up only once the loop below dispatches this message, so the
  // nested loop runs inside the outer one.
  PostMessage(hwnd, kShowBox, 0, 0);

  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    while (!ui::sendFor([] { return shownBox() != nullptr; }, false)) std::this_thread::sleep_for(1ms);
    // SendMessage blocks the worker until the box's loop dispatches kAsk; 21 comes back doubled as
    // 42. The click that closes the box follows it, otherwise boxUp could already be false when
    // the question arrives.
    answer = SendMessage(hwnd, kAsk, 21, 0);  // waits while the UI thread is inside the box
    ui::send([] { shownBox()->buttons().front()->click(); });
    while (!sawTimers()) std::this_thread::sleep_for(1ms);
    // The kit repeats the post until it succeeds.
    while (!PostThreadMessage(uiThread, ui::msg::KitModalEnd, 0, 0)) std::this_thread::sleep_for(1ms);
  });

  MSG msg;
  int dispatched = 0;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    ++dispatched;
    // The end message goes through DispatchMessage first and then leaves the loop, and msg still
    // holds it for the checks below. A thread message belongs to no window, hence the hwnd of 0.
    if (msg.message == ui::msg::KitModalEnd) break;
  }
  // Joined after the loop, not before: the worker's sends need this thread to keep taking
  // messages.
  worker.join();

  EXPECT_EQ(msg.message, ui::msg::KitModalEnd);
  EXPECT_EQ(msg.hwnd, 0u);
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(askedDuringBox);
  EXPECT_EQ(boxAnswer, IDOK);
  EXPECT_TRUE(sawTimers());
  EXPECT_EQ(timerInterval(hwnd, 9), 7u);
  EXPECT_EQ(SetTimer(hwnd, 9, 25, nullptr), 9u);  // set again: the new interval
  EXPECT_EQ(timerInterval(hwnd, 9), 25u);
  EXPECT_EQ(timerInterval(0, threadTimer), 5u);
  EXPECT_TRUE(KillTimer(hwnd, 7));
  EXPECT_FALSE(KillTimer(hwnd, 7));
  EXPECT_EQ(timerInterval(hwnd, 7), 0u);
  EXPECT_TRUE(KillTimer(0, threadTimer));
  DestroyWindow(hwnd);
  EXPECT_FALSE(KillTimer(hwnd, 9));  // went with the window
  ui::setMessageBoxHook(previousHook);
}

TEST(ModalLoop, AMessageFilterThatLeavesOutTheQuitLeavesItWaiting) {
  PostQuitMessage(4);
  PostThreadMessage(GetCurrentThreadId(), ui::msg::KitModalEnd, 0, 0);
  MSG msg;
  // The filter admits KitModalEnd alone, so the quit posted earlier is passed over and the second
  // filtered peek finds nothing. The open peek then gets WM_QUIT with the exit code 4.
  EXPECT_TRUE(PeekMessage(&msg, 0, ui::msg::KitModalEnd, ui::msg::KitModalEnd, PM_REMOVE));
  EXPECT_EQ(msg.message, ui::msg::KitModalEnd);
  EXPECT_FALSE(PeekMessage(&msg, 0, ui::msg::KitModalEnd, ui::msg::KitModalEnd, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST(ModalLoop, WorkerThreadsHaveQueuesOfTheirOwn) {
  Watchdog watchdog(30s);
  std::atomic<DWORD> workerId{0};
  std::atomic<int> got{0}, timerTicks{0};
  std::atomic<bool> quit{false};
  std::thread worker([&] {
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes the queue
    UINT_PTR t = SetTimer(0, 0, 2, nullptr);
    // Published last, after the queue and the timer exist, because the main thread starts posting
    // as soon as it sees a nonzero id.
    workerId = GetCurrentThreadId();
    while (GetMessage(&msg, 0, 0, 0)) {
      if (msg.message == WM_TIMER && msg.wParam == t) ++timerTicks;
      if (msg.message == WM_USER + 5) got = int(msg.wParam);
      // The quit makes GetMessage return 0 and leaves its exit code 3 in msg.wParam, which the
      // line after the loop turns into quit.
      if (msg.message == WM_USER + 6) PostQuitMessage(3);
    }
    quit = msg.wParam == 3;
  });
  while (!workerId) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));
  EXPECT_TRUE(PostThreadMessage(workerId, WM_USER + 5, 17, 0));
  while (timerTicks < 2) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(PostThreadMessage(workerId, WM_USER + 6, 0, 0));
  worker.join();
  EXPECT_EQ(got, 17);
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace zorv::gdi
