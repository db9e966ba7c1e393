// A scripted application server on 127.0.0.1 (a port of its own): one thread accepts connections
// one after another, reads each request and answers with the next step's frames, or asks a
// responder when the script has run out.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/protocol/protocol.h"

namespace zorv::test {

// A frame with the clear status, which the client takes as success; ErrorReply fills the status
// instead and carries no data.
inline std::string Reply(int code, std::string_view data = {}) { return buildReply(code, clearStatus(), data); }
inline std::string ErrorReply(int code, uint32_t error, int level, std::string_view text) {
  return buildReply(code, formatStatus({error, level, std::string(text)}), {});
}

struct Request {
  int code = 0;
  std::string payload;
};

// m_ guards client_, steps_, requests_ and responder_, which the test's thread and the server's
// thread share; stop_ and connections_ are atomic, and port_ is set before the thread starts.
// Steps belong to the server, not to a connection, so those left after a drop serve the next
// connection.
class FakeServer {
public:
  struct Step {
    std::string frames;        // sent after the request is read
    bool closeAfter = false;   // then the connection is dropped
    bool unsolicited = false;  // sent without reading a request first
  };
  using Responder = std::function<std::string(const Request&)>;

  FakeServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed port lets the system choose a free one in bind; getsockname then reads it back
    // for Port().
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listen_, 4);
    socklen_t len = sizeof sa;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeServer() {
    // Set before the shutdowns, so Run finds it when accept or recv is woken. The listening
    // descriptor is closed only after the join, when the thread can no longer use its number.
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    {
      std::lock_guard l(m_);
      if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    cv_.notify_all();
    thread_.join();
    ::close(listen_);
  }

  int Port() const { return port_; }
  void Add(Step step) {
    std::lock_guard l(m_);
    steps_.push_back(std::move(step));
    cv_.notify_all();
  }
  void Answer(std::string frames) { Add({std::move(frames)}); }
  // To go out ahead of a request, the step must be at the front of the queue before Serve starts
  // waiting for that request.
  void Push(std::string frames) { Add({std::move(frames), false, true}); }
  void SetResponder(Responder r) {
    std::lock_guard l(m_);
    responder_ = std::move(r);
  }
  // The answers of a desktop log-in: accepted, paths, server-part folder.
  void ScriptLogin(const std::string& guid = "{11111111-2222-3333-4444-555555555555}") {
    Answer(Reply(cmd::Login, "Y" + guid));
    std::string paths = padRight("C:\\SRV", 255) + padRight("C:\\SRV\\PRO.DBC", 255) + padRight("\\\\HOST\\SRV", 255) +
                        padRight("\\\\HOST\\SRV\\PRO.DBC", 255);
    Answer(Reply(cmd::DbPaths, paths));
    Answer(Reply(cmd::ServerFolder, "\\\\HOST\\SRV"));
  }
  std::vector<Request> Requests() {
    std::lock_guard l(m_);
    return requests_;
  }
  // Waits until `n` requests have arrived (the client sends without waiting sometimes).
  void WaitRequests(std::size_t n) {
    // The count runs from the server's start, so the log-in's requests are included. There is no
    // time limit.
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return requests_.size() >= n || stop_; });
  }
  int Connections() const { return connections_; }

private:
  bool ReadAll(int fd, std::string& out, std::size_t n) {
    out.clear();
    while (out.size() < n) {
      char b[8192];
      // Asks for no more than is missing, so bytes of the next request stay in the socket. With n
      // of 0 the loop is skipped and an empty payload counts as read.
      ssize_t got = ::recv(fd, b, std::min(sizeof b, n - out.size()), 0);
      if (got <= 0) return false;
      out.append(b, std::size_t(got));
    }
    return true;
  }
  void Send(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // could end the test process.
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += std::size_t(n);
    }
  }
  void Run() {
    while (!stop_) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard l(m_);
        client_ = fd;
      }
      ++connections_;
      Serve(fd);
      {
        // Cleared before the close, so the destructor cannot shut down a number the system has
        // since given to another descriptor.
        std::lock_guard l(m_);
        client_ = -1;
      }
      ::close(fd);
    }
  }
  void Serve(int fd) {
    for (;;) {
      // Unsolicited frames first: they go out while the client is idle.
      Step step;
      bool haveStep = false;
      {
        std::lock_guard l(m_);
        if (!steps_.empty() && steps_.front().unsolicited) {
          step = steps_.front();
          steps_.pop_front();
          haveStep = true;
        }
      }
      if (haveStep) {
        Send(fd, step.frames);
        if (step.closeAfter) return;
        continue;
      }
      std::string head, payload;
      if (!ReadAll(fd, head, kHeaderSize)) return;
      auto h = parseHeader(head);
      if (!h || !ReadAll(fd, payload, h->length)) return;
      Responder responder;
      {
        std::unique_lock l(m_);
        // Recorded before the answer leaves, so a test whose call has returned with its answer
        // finds that request at the end of Requests().
        requests_.push_back({h->code, payload});
        cv_.notify_all();
        if (!steps_.empty()) {
          step = steps_.front();
          steps_.pop_front();
          haveStep = true;
        } else {
          // Copied here and called after the lock is released, so a responder may itself call Add
          // or Requests. With neither a step nor a responder the request stays unanswered.
          responder = responder_;
        }
      }
      if (haveStep) {
        Send(fd, step.frames);
        if (step.closeAfter) return;
      } else if (responder) {
        Send(fd, responder({h->code, payload}));
      }
    }
  }

  int listen_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Step> steps_;
  std::vector<Request> requests_;
  Responder responder_;
  std::thread thread_;
};

}  // namespace zorv::test
