// The single-instance guard of a program, after a named mutex: a lock on the
// file <name>.lock in the user's run-time directory (os::RuntimeDir), held
// while the process lives, plus a local socket <name>.sock through which a
// second start asks the running instance to come to the front. A probe tells
// whether the guard is held without taking it. Used with the name "WZOT".
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/ansistring.h"

namespace os {

class TInstanceGuard {
 public:
  enum class TAcquire {
    Acquired,        // this process is the instance now
    AlreadyRunning,  // another process holds the guard
    Unavailable,     // no run-time directory or lock: go on as the instance
  };

  explicit TInstanceGuard(std::string name = "WZOT");
  // Releases the guard (also released by the end of the process).
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;

  // Takes the guard without waiting and, once held, opens the channel for
  // raise requests.
  TAcquire Acquire();
  bool Owned() const noexcept { return lock_fd_ >= 0; }

  // Second start: asks the running instance to come to the front. Waits up
  // to `timeoutMs` for the channel to appear (the first instance may still
  // be starting). True when the request was handed over.
  bool RequestRaise(int timeoutMs = 2000) const;

  // The descriptor that becomes readable when requests are waiting (for a
  // socket notifier of the message loop); -1 when the guard is not owned.
  int NotifyHandle() const noexcept { return listen_fd_; }
  // Takes the waiting requests, calls OnRaise once for each raise request
  // and returns their number. Never blocks for long: each request is read
  // with a short time-out.
  int ProcessRequests();
  std::function<void()> OnRaise;

  // True when some process holds the guard `name`. Only looks at the lock
  // and never takes it, so a start racing with the probe is never refused.
  static bool IsRunning(const std::string& name = "WZOT");

 private:
  std::string name_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::string socket_path_;
};

}  // namespace os
