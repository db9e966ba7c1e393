// The message queues: one per thread that asks for one. The UI thread's queue holds what is
// posted to its windows and the input its widgets turn into messages; its GetMessage waits inside
// Qt's loop. When no GetMessage loop of ours waits (the shell's Qt loop, a Qt dialog), a pump
// dispatches the window messages, as a foreign modal loop does on Windows; thread messages wait
// for the next GetMessage.
#include "platform/base/process.h"
#include "platform/gdi/errors.h"
#include "platform/gdi/windowstate.h"
#include "platform/ui/dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace zorv::gdi {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  HWND hwnd = 0;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point next;
  bool due = false;      // UI thread: set by its Qt timer
  QTimer* qt = nullptr;  // UI thread only
};

struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimer = 1;
  bool ui = false;
  int waiting = 0;  // UI thread: GetMessage is waiting inside Qt's loop
};

struct Queues {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<Queue>> byThread;
  DWORD uiThread = 0;
};

Queues& queues() {
  static auto* q = new Queues;
  return *q;
}

// Drops a thread's queue when the thread ends.
struct QueueHolder {
  DWORD thread = 0;
  ~QueueHolder() {
    if (!thread) return;
    std::lock_guard lock(queues().mutex);
    queues().byThread.erase(thread);
  }
};
thread_local QueueHolder holder;

std::shared_ptr<Queue> queueOf(DWORD thread) {
  std::lock_guard lock(queues().mutex);
  auto it = queues().byThread.find(thread);
  return it == queues().byThread.end() ? nullptr : it->second;
}

std::shared_ptr<Queue> thisQueue() {
  DWORD thread = base::currentThreadId();
  std::lock_guard lock(queues().mutex);
  auto& q = queues().byThread[thread];
  if (!q) {
    q = std::make_shared<Queue>();
    q->ui = ui::isUiThread();
    if (q->ui) queues().uiThread = thread;
    holder.thread = thread;
  }
  return q;
}

std::shared_ptr<Queue> uiQueue() {
  DWORD thread;
  {
    std::lock_guard lock(queues().mutex);
    thread = queues().uiThread;
  }
  if (thread) return queueOf(thread);
  if (ui::isUiThread()) return thisQueue();
  // The UI thread has not asked for its queue yet: make it there.
  std::shared_ptr<Queue> q;
  ui::send([&] { q = thisQueue(); });
  return q;
}

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void pump();

class Pump final : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() != kPumpEvent) return QObject::event(e);
    pending = false;
    pump();
    return true;
  }
  std::atomic<bool> pending{false};
};

Pump* pumpObject() {
  static Pump* p = [] {
    auto* made = new Pump;
    made->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    return made;
  }();
  return p;
}

bool matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (first || last) return m.message >= first && m.message <= last;
  return true;
}

DWORD now() { return DWORD(base::tickCount()); }

// Takes the next message in Win32's order: posted and input messages, the quit, paints, timers.
bool take(Queue& q, MSG* msg, HWND hwnd, UINT first, UINT last, bool remove, bool windowsOnly) {
  std::unique_lock lock(q.mutex);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!matches(*it, hwnd, first, last) || (windowsOnly && !it->hwnd)) continue;
    *msg = *it;
    if (remove) {
      q.posted.erase(it);
      if (q.ui) noteTakenInput(*msg);
    }
    return true;
  }
  if (q.quit && !windowsOnly && !hwnd && matches(MSG{0, WM_QUIT, 0, 0, 0, {}}, 0, first, last)) {
    *msg = MSG{0, WM_QUIT, WPARAM(q.quitCode), 0, now(), {}};
    if (remove) q.quit = false;
    return true;
  }
  if (q.ui) {
    lock.unlock();
    if (HWND painted = nextWindowToPaint(); painted && matches(MSG{painted, WM_PAINT, 0, 0, 0, {}}, hwnd, first, last)) {
      *msg = MSG{painted, WM_PAINT, 0, 0, now(), {}};
      return true;
    }
    lock.lock();
  }
  auto t = Clock::now();
  for (auto& timer : q.timers) {
    bool due = q.ui ? timer.due : t >= timer.next;
    if (windowsOnly && !timer.hwnd && !timer.proc) continue;  // for the next GetMessage
    if (!due || !matches(MSG{timer.hwnd, WM_TIMER, 0, 0, 0, {}}, hwnd, first, last)) continue;
    *msg = MSG{timer.hwnd, WM_TIMER, timer.id, LPARAM(timer.proc), now(), {}};
    if (remove) {
      timer.due = false;
      timer.next = t + std::chrono::milliseconds(timer.interval);
    }
    return true;
  }
  return false;
}

// Dispatches what waits for the UI thread's windows when no GetMessage of ours is waiting.
void pump() {
  auto q = uiQueue();
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    if (q->waiting) return;  // that GetMessage takes them itself
  }
  MSG msg;
  for (int budget = 1000; budget > 0 && take(*q, &msg, 0, 0, 0, true, true); --budget) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Runs Qt's loop once on the UI thread (Qt input becomes messages, platform/ui's requests are
// served); the pump leaves the queue to the caller meanwhile.
void runQt(Queue& q, bool block) {
  {
    std::lock_guard lock(q.mutex);
    ++q.waiting;
  }
  QCoreApplication::processEvents(block ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                        : QEventLoop::AllEvents);
  std::lock_guard lock(q.mutex);
  --q.waiting;
}

// Waits for something to take: on the UI thread inside Qt's loop, elsewhere on the queue.
void wait(Queue& q) {
  if (q.ui) {
    runQt(q, true);
    return;
  }
  std::unique_lock lock(q.mutex);
  if (!q.posted.empty() || q.quit) return;
  auto until = Clock::time_point::max();
  for (const auto& t : q.timers) until = std::min(until, t.next);
  if (until == Clock::time_point::max())
    q.cv.wait(lock);
  else
    q.cv.wait_until(lock, until);
}

void wake(Queue& q) {
  if (q.ui) {
    wakeUiQueue();
  } else {
    q.cv.notify_all();
  }
}

// Starts or restarts the UI thread's Qt timer of a timer (UI thread).
void armUiTimer(Queue& q, Timer& timer) {
  if (!timer.qt) {
    timer.qt = new QTimer;
    HWND hwnd = timer.hwnd;
    UINT_PTR id = timer.id;
    QObject::connect(timer.qt, &QTimer::timeout, [&q, hwnd, id] {
      std::lock_guard lock(q.mutex);
      for (auto& t : q.timers)
        if (t.hwnd == hwnd && t.id == id) t.due = true;
      wakeUiQueue();
    });
  }
  timer.qt->start(int(std::max<UINT>(timer.interval, 1)));
}

UINT_PTR setTimer(Queue& q, HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  std::lock_guard lock(q.mutex);
  if (!hwnd) id = q.nextThreadTimer++;
  Timer* timer = nullptr;
  for (auto& t : q.timers)
    if (t.hwnd == hwnd && t.id == id) timer = &t;
  if (!timer) timer = &q.timers.emplace_back();
  timer->hwnd = hwnd;
  timer->id = id;
  timer->interval = ms;
  timer->proc = proc;
  timer->next = Clock::now() + std::chrono::milliseconds(ms);
  timer->due = false;
  if (q.ui) armUiTimer(q, *timer);
  q.cv.notify_all();
  return id;
}

bool killTimer(Queue& q, HWND hwnd, UINT_PTR id, bool all) {
  std::lock_guard lock(q.mutex);
  bool found = false;
  for (auto it = q.timers.begin(); it != q.timers.end();) {
    if (it->hwnd == hwnd && (all || it->id == id)) {
      delete it->qt;
      it = q.timers.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

}  // namespace

void postToUiQueue(const MSG& msg) {
  auto q = uiQueue();
  if (!q) return;
  {
    std::lock_guard lock(q->mutex);
    q->posted.push_back(msg);
  }
  wakeUiQueue();
}

void wakeUiQueue() {
  Pump* p = pumpObject();
  if (!p->pending.exchange(true)) QCoreApplication::postEvent(p, new QEvent(kPumpEvent));
}

void killWindowTimers(HWND hwnd) {
  if (auto q = uiQueue()) killTimer(*q, hwnd, 0, true);
}

DWORD GetCurrentThreadId() { return base::currentThreadId(); }

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return FALSE;
  auto q = thisQueue();
  // Qt's events first, so that a loop that keeps posting to itself does not starve input.
  if (q->ui) runQt(*q, false);
  while (!take(*q, msg, hwnd, first, last, true, false)) wait(*q);
  return msg->message != WM_QUIT;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  auto q = thisQueue();
  if (q->ui) runQt(*q, false);
  return take(*q, msg, hwnd, first, last, remove & PM_REMOVE, false);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // The key's character travels in the scan-code byte of lParam (0: none).
  auto ch = static_cast<unsigned char>((msg->lParam >> 16) & 0xFF);
  if (!ch) return FALSE;
  MSG c = *msg;
  c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  c.wParam = ch;
  // Taken next, before the key's release that Qt may already have queued.
  auto q = thisQueue();
  std::lock_guard lock(q->mutex);
  q->posted.push_front(c);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;  // a thread message has no window to go to
  auto w = windowOf(msg->hwnd);
  if (!w || w->destroying || !ui::isUiThread()) return 0;
  return callProc(*w, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = windowOf(hwnd);
  if (!w) {
    if (ui::isWindow(hwnd)) return ui::sendMessage(hwnd, message, wParam, lParam);
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (ui::isUiThread()) return w->destroying && message != WM_DESTROY ? 0 : callProc(*w, message, wParam, lParam);
  LRESULT result = 0;
  ui::send([&] {
    if (auto live = windowOf(hwnd)) result = callProc(*live, message, wParam, lParam);
  });
  return result;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  if (!windowOf(hwnd)) {
    if (ui::isWindow(hwnd)) return ui::postMessage(hwnd, message, wParam, lParam);
    setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  postToUiQueue(MSG{hwnd, message, wParam, lParam, now(), {}});
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto q = threadId == GetCurrentThreadId() ? thisQueue() : queueOf(threadId);
  if (!q) {
    setLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard lock(q->mutex);
    q->posted.push_back(MSG{0, message, wParam, lParam, now(), {}});
  }
  wake(*q);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto q = thisQueue();
  {
    std::lock_guard lock(q->mutex);
    q->quit = true;
    q->quitCode = exitCode;
  }
  wake(*q);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  if (hwnd) {
    if (!windowOf(hwnd)) {
      setLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    auto q = uiQueue();
    if (!q) return 0;
    UINT_PTR made = 0;
    // The Qt timer lives on the UI thread.
    ui::send([&] { made = setTimer(*q, hwnd, id, milliseconds, proc); });
    return made ? made : 1;  // a window timer may have the id 0
  }
  auto q = thisQueue();
  return setTimer(*q, 0, id, milliseconds, proc);
}

UINT timerInterval(HWND hwnd, UINT_PTR id) {
  auto q = hwnd ? uiQueue() : thisQueue();
  if (!q) return 0;
  std::lock_guard lock(q->mutex);
  for (const auto& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) return t.interval;
  return 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (hwnd) {
    auto q = uiQueue();
    bool found = false;
    if (q) ui::send([&] { found = killTimer(*q, hwnd, id, false); });
    return found;
  }
  return killTimer(*thisQueue(), 0, id, false);
}

}  // namespace zorv::gdi
