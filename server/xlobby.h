// The waiting room: connections that have not logged in yet. They hold no user slot, no thread
// and no script session of their own. One thread reads their requests, one frame at a time and
// never a byte past it (what follows belongs to whoever serves the connection next); a few workers
// run the requests. A connection that has not logged in within the time limit is closed. An
// address may keep only so many connections waiting at once that have not sent a log-in request;
// one more is let in on probation: it is closed unless its log-in request arrives within a
// moment, so silent sockets of one machine never keep the others of its address out.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/protocol/protocol.h"

namespace zorv {

class xconnection;

class xlobby {
public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    int workers = 4;
    std::chrono::milliseconds limit{30000};  // to log in, from the connection's arrival
    int perAddress = 16;                     // connections of one address waiting without a log-in sent
    uint32_t maxPayload = 8192;              // of any request before log-in
    std::chrono::milliseconds probation{2000};  // for a log-in request from an address past its limit
    std::string probationFailedText;         // pushed (2014) to a connection closed at its probation's end
    // The answer ("N" and it) to a log-in still waiting its turn when the connection's time is up.
    std::string turnMissedText;
  };

  // What a request left of its connection.
  struct Outcome {
    enum Kind { Waiting, LoggedIn, Closed, Held } kind = Waiting;
    Clock::time_point resumeAt{};  // Held: the same request runs again then
  };
  // Runs the connection's request (already read into it) on a worker.
  using Runner = std::function<Outcome(const std::shared_ptr<xconnection>&)>;
  // A connection that has logged in leaves the room: it is the caller's from now on.
  using Leaver = std::function<void(std::shared_ptr<xconnection>)>;

  xlobby(Options options, Runner run, Leaver leave);
  ~xlobby();
  xlobby(const xlobby&) = delete;
  xlobby& operator=(const xlobby&) = delete;

  bool start();
  // Closes every waiting connection and ends the threads (a request a worker runs finishes first).
  void stop();

  // Takes a new (or a logged-out) connection (on probation when its address already has
  // `perAddress` connections waiting that sent no log-in); false when the room is stopped.
  bool admit(std::shared_ptr<xconnection> c);
  std::size_t waiting() const;

  // The largest payload a request may declare before log-in: a log-in request has its fixed size.
  uint32_t payloadLimit(int code) const;

private:
  struct Entry {
    std::shared_ptr<xconnection> c;
    Clock::time_point deadline;
    std::optional<Clock::time_point> resumeAt;
    bool running = false;  // a worker has its request
    bool counted = false;  // counts against its address's limit (no log-in request sent yet)
    bool probation = false;
    char header[kHeaderSize] = {};
    std::size_t headerGot = 0;
    std::optional<FrameHeader> frame;
    std::string payload;
  };

  void readLoop();
  void workLoop();
  // Reads what the socket holds of the current frame; false when the connection must go.
  bool readSome(Entry& e);
  void arm(int fd, bool add);
  void dropLocked(int fd);  // under mutex_
  void uncount(Entry& e);   // under mutex_
  void wake();

  Options options_;
  Runner run_;
  Leaver leave_;
  int epoll_ = -1, wake_ = -1;
  bool stopped_ = false;
  // Log-ins answered at their time's end since the last report, and when that was (the reader's).
  uint64_t turnsMissed_ = 0;
  std::optional<Clock::time_point> lastTurnReport_;

  mutable std::mutex mutex_;
  std::unordered_map<int, Entry> entries_;  // by socket
  std::unordered_map<std::string, int> perAddress_;
  std::deque<std::shared_ptr<xconnection>> jobs_;
  std::condition_variable jobsChanged_;
  std::thread reader_;
  std::vector<std::thread> workers_;
};

}  // namespace zorv
