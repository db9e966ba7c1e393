/*
 * Carries function calls from other threads to the thread that called bindUiThread. A call is
 * wrapped in a Request and queued under the dispatcher's mutex, and a Qt event to the Receiver
 * makes the UI thread drain the queue. Finishing a request, by running or cancelling it, sets its
 * state under its own mutex and wakes its waiters. Requests are refused until bindUiThread has run
 * and again after unbindUiThread, which cancels those still queued.
 */
#include "platform/ui/dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zorv::ui {
namespace {

class Request final : public Completion {
public:
  explicit Request(std::function<void()> fn) : fn_(std::move(fn)) {}

  void run() {
    std::exception_ptr error;
    try {
      fn_();
    } catch (...) {
      error = std::current_exception();
    }
    // Destroys the captures before a waiter is released: they may refer to the sender's stack,
    // which can be gone once finish has run.
    fn_ = nullptr;
    finish(State::Done, error);
  }
  void cancel() { finish(State::Cancelled, nullptr); }

  bool wait(std::chrono::milliseconds timeout) override;
  bool waitForever() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return state_ != State::Pending; });
    return state_ == State::Done;
  }
  bool done() const override {
    std::lock_guard lock(mutex_);
    return state_ == State::Done;
  }
  bool cancelled() const override {
    std::lock_guard lock(mutex_);
    return state_ == State::Cancelled;
  }
  std::exception_ptr error() const override {
    std::lock_guard lock(mutex_);
    return error_;
  }

private:
  enum class State { Pending, Done, Cancelled };
  void finish(State state, std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      state_ = state;
      error_ = error;
    }
    cv_.notify_all();
  }

  std::function<void()> fn_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::Pending;
  std::exception_ptr error_;
};

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the UI thread; each wake event drains the queue.
class Receiver final : public QObject {
public:
  bool event(QEvent* e) override;
};

struct Dispatcher {
  std::mutex mutex;
  std::deque<std::shared_ptr<Request>> queue;
  bool wakePending = false;
  bool accepting = false;
  std::atomic<std::thread::id> uiThread{};
  Receiver* receiver = nullptr;  // owned by the UI thread

  // False when the request was refused (no UI thread).
  bool enqueue(const std::shared_ptr<Request>& request) {
    bool wake;
    {
      std::lock_guard lock(mutex);
      if (!accepting) return false;
      queue.push_back(request);
      wake = !wakePending;
      wakePending = true;
      // One event serves a batch: of three requests queued before a drain, only the first posts.
      // Posting under the lock keeps the receiver alive, since unbindUiThread detaches it under
      // the same lock before deleting it.
      if (wake) QCoreApplication::postEvent(receiver, new QEvent(kWakeEvent));
    }
    return true;
  }

  void drain() {
    std::unique_lock lock(mutex);
    // Cleared before anything runs, so a request queued while another sits in a nested loop posts
    // a new event and that loop can serve it.
    wakePending = false;
    while (!queue.empty()) {
      auto request = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      request->run();  // may run a nested loop that drains further requests
      lock.lock();
    }
  }
};

Dispatcher& dispatcher() {
  static Dispatcher* d = new Dispatcher;  // outlives every thread that may still send
  return *d;
}

bool Receiver::event(QEvent* e) {
  if (e->type() != kWakeEvent) return QObject::event(e);
  dispatcher().drain();
  return true;
}

bool Request::wait(std::chrono::milliseconds timeout) {
  // Blocking here would stop the thread that has to run the request. The timeout plays no part on
  // this path, and the result is false while an outer drain is still running this very request.
  if (isUiThread()) {
    processRequests();
    return done();
  }
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return state_ != State::Pending; });
  return state_ == State::Done;
}

}  // namespace

bool isUiThread() { return dispatcher().uiThread.load() == std::this_thread::get_id(); }

bool hasUiThread() {
  auto& d = dispatcher();
  std::lock_guard lock(d.mutex);
  return d.accepting;
}

void bindUiThread() {
  auto& d = dispatcher();
  auto* receiver = new Receiver;
  std::lock_guard lock(d.mutex);
  delete d.receiver;
  d.receiver = receiver;
  d.uiThread = std::this_thread::get_id();
  d.accepting = true;
  d.wakePending = false;
  // Requests left in the queue need a new event, because Qt drops the undelivered ones of a
  // deleted receiver.
  if (!d.queue.empty()) {
    d.wakePending = true;
    QCoreApplication::postEvent(receiver, new QEvent(kWakeEvent));
  }
}

void unbindUiThread() {
  auto& d = dispatcher();
  std::deque<std::shared_ptr<Request>> dropped;
  Receiver* receiver;
  {
    std::lock_guard lock(d.mutex);
    d.accepting = false;
    d.uiThread = std::thread::id();
    dropped.swap(d.queue);
    receiver = d.receiver;
    d.receiver = nullptr;
  }
  // Cancelling lets a blocked send return false. A request that drain has already taken is not in
  // this list and runs to its end.
  for (auto& r : dropped) r->cancel();
  delete receiver;
}

void processRequests() {
  if (isUiThread()) dispatcher().drain();
}

bool send(std::function<void()> fn) {
  auto request = std::make_shared<Request>(std::move(fn));
  // Runs ahead of requests already queued; waiting here would block the thread that serves them.
  if (isUiThread()) {
    request->run();
  } else if (!dispatcher().enqueue(request) || !request->waitForever()) {
    return false;
  }
  if (auto error = request->error()) std::rethrow_exception(error);
  return true;
}

std::shared_ptr<Completion> post(std::function<void()> fn) {
  auto request = std::make_shared<Request>(std::move(fn));
  if (!dispatcher().enqueue(request)) request->cancel();
  return request;
}

}  // namespace zorv::ui
