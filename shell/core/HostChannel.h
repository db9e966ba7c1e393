// The host channel of "-H<n>": the program that started the shell listens on a local socket
// "host-<n>.sock" in the user's runtime folder (mode 0700) and hears of the login (2124), of
// windows that start and close (2126, 2127) and of choice menus (data kind 2128, then 2129), each
// answered with a number. Only a peer of the same user is spoken to; every length is bounded.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zorv {

constexpr size_t kMaxHostData = 1 << 20;

// <$XDG_RUNTIME_DIR or the private temporary folder>/zorv5, and the channel's socket in it.
std::string HostChannelFolder();
std::string HostChannelPath(int32_t channel);

// One message to the channel of HostWnd; the host's answer, 0 when there is none (no channel,
// no listener, another user's listener, a broken answer, no answer within HostAnswerTimeout).
intptr_t SendHostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, std::string_view data = {});
// How long a message to the host may take from connect to answer (15 s).
std::chrono::milliseconds HostAnswerTimeout();
void SetHostAnswerTimeout(std::chrono::milliseconds timeout);
// The text (and a NUL) as the data of kind `code`; the host's answer.
intptr_t SendToHostWindow(const std::string& text, int32_t code);

// The host's side: listens on channel `channel` and answers each message with `handler`.
class HostChannelListener {
public:
  using Handler = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam, const std::string& data)>;
  HostChannelListener(int32_t channel, Handler handler);
  ~HostChannelListener();
  HostChannelListener(const HostChannelListener&) = delete;
  HostChannelListener& operator=(const HostChannelListener&) = delete;
  bool listening() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

private:
  void Serve();
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_, error_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace zorv
