// Requests to the UI thread. Widgets are touched only on the UI thread; any other thread
// reaches it here, either waiting for the answer (send) or not (post). The UI thread
// serves requests from its event loop, including the nested loops of modal dialogs and
// message boxes, so a request that opens a dialog does not stop the others.
#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorv::ui {

// True on the thread bound as the UI thread.
bool isUiThread();
// True while a UI thread is bound and accepts requests.
bool hasUiThread();

// Binds the calling thread as the UI thread; a Qt application must exist and live on this
// thread. Called by the application bootstrap (application.h).
void bindUiThread();
// Unbinds it: requests still queued are cancelled and their senders released.
void unbindUiThread();

// Runs the requests queued so far (UI thread only; elsewhere nothing happens).
void processRequests();

class Completion {
public:
  virtual ~Completion() = default;
  // Waits until the request ran or was cancelled, at most `timeout`. On the UI thread it
  // serves the queue instead of blocking. True when the request ran.
  virtual bool wait(std::chrono::milliseconds timeout) = 0;
  virtual bool done() const = 0;
  virtual bool cancelled() const = 0;
  // The exception the request ended with, if any.
  virtual std::exception_ptr error() const = 0;
};

// Runs `fn` on the UI thread and waits for it: at once when called on the UI thread.
// Exceptions of `fn` reach the caller. False when no UI thread serves requests (none bound,
// or it stopped before the request ran).
bool send(std::function<void()> fn);

// `send` with a result; `fallback` when the request did not run.
template <class F, class R = std::invoke_result_t<F>>
R sendFor(F&& fn, R fallback) {
  std::optional<R> result;
  send([&] { result.emplace(fn()); });
  return result ? std::move(*result) : std::move(fallback);
}

// Queues `fn` for the UI thread and returns at once, even on the UI thread. The completion
// tells when it ran; a request posted with no UI thread is cancelled at once.
std::shared_ptr<Completion> post(std::function<void()> fn);

}  // namespace zorv::ui
