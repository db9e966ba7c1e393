#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "trimbo.h"

namespace zorv {
namespace {

class LocalClipboard final : public ClipboardStore {
 public:
  bool setText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
    return true;
  }
  std::optional<std::string> text() override {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

// The blocking call below orders the two threads by Qt's own event queue and semaphore, which
// ThreadSanitizer cannot see (Qt is not built with it): these marks tell it what they already do.
void handOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(token);
#endif
}
void takeOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(token);
#endif
}

// Qt's clipboard may be touched on the GUI thread only; other threads wait for it there.
template <typename F>
auto onGuiThread(F work) -> decltype(work()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() == app->thread()) return work();
  decltype(work()) result{};
  handOver(&result);  // the caller's text, written before the call
  QMetaObject::invokeMethod(
      app,
      [&] {
        takeOver(&result);
        result = work();
        handOver(&result);
      },
      Qt::BlockingQueuedConnection);
  takeOver(&result);
  return result;
}

class QtClipboard final : public ClipboardStore {
 public:
  bool setText(const std::string& text) override {
    return onGuiThread([&] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return false;
      clipboard->setText(base::toQString(text));
      return true;
    });
  }
  std::optional<std::string> text() override {
    return onGuiThread([]() -> std::optional<std::string> {
      QClipboard* clipboard = QGuiApplication::clipboard();
      const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
      if (!data || !data->hasText()) return std::nullopt;
      return base::fromQString(data->text());
    });
  }
};

}  // namespace

ClipboardStore& currentClipboard() {
  static LocalClipboard local;
  static QtClipboard qt;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return qt;
  return local;
}

}  // namespace zorv

extern "C" {

int ClipboardSetText(const char* text) {
  if (!text || !*text) return 0;
  return zorv::currentClipboard().setText(text) ? 1 : 0;
}

int ClipboardGetText(char* buffer, int max) {
  if (!buffer || max < 0) return 0;
  const auto text = zorv::currentClipboard().text();
  if (!text) return 0;
  const size_t n = std::min(static_cast<size_t>(max), text->size());
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return 1;
}

int ClipboardGetSize(void) {
  const auto text = zorv::currentClipboard().text();
  if (!text) return 0;
  return static_cast<int>(std::min<size_t>(text->size() + 1, INT_MAX));
}

}  // extern "C"
