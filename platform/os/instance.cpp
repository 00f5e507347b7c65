// Single-instance guard: an open-file-description write lock on byte 0 of
// <name>.lock (dropped by the kernel when the process ends, however it ends)
// and a Unix stream socket <name>.sock carrying "RAISE\n" requests from later
// starts. Both live in the user's private run-time directory.
#include "platform/os/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/paths.h"

namespace os {

namespace {

constexpr char kRaiseRequest[] = "RAISE\n";

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool TestLock(int fd, short type, int cmd, struct flock& fl) {
  fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return ::fcntl(fd, cmd, &fl) == 0;
}

long ElapsedMs(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void SleepMs(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

TInstanceGuard::TInstanceGuard(std::string name) : name_(std::move(name)) {}

TInstanceGuard::~TInstanceGuard() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    // Removed while the lock is still ours, so a successor's socket is safe.
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

TInstanceGuard::TAcquire TInstanceGuard::Acquire() {
  if (Owned()) return TAcquire::Acquired;
  std::string dir = RuntimeDir();
  if (dir.empty()) return TAcquire::Unavailable;
  std::string lockPath = dir + "/" + name_ + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return TAcquire::Unavailable;
  struct flock fl;
  if (!TestLock(fd, F_WRLCK, F_OFD_SETLK, fl)) {
    int err = errno;
    ::close(fd);
    return (err == EAGAIN || err == EACCES) ? TAcquire::AlreadyRunning : TAcquire::Unavailable;
  }
  lock_fd_ = fd;

  socket_path_ = dir + "/" + name_ + ".sock";
  sockaddr_un addr;
  if (!FillAddress(socket_path_, addr)) return TAcquire::Acquired;
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return TAcquire::Acquired;
  ::unlink(socket_path_.c_str());  // left by an instance that crashed
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
    ::close(s);
    return TAcquire::Acquired;  // held, though nobody can reach us
  }
  listen_fd_ = s;
  return TAcquire::Acquired;
}

bool TInstanceGuard::RequestRaise(int timeoutMs) const {
  std::string dir = RuntimeDir();
  if (dir.empty()) return false;
  sockaddr_un addr;
  if (!FillAddress(dir + "/" + name_ + ".sock", addr)) return false;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      ssize_t n = ::send(s, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_NOSIGNAL);
      ::close(s);
      return n == static_cast<ssize_t>(sizeof kRaiseRequest - 1);
    }
    ::close(s);
    // The instance may not have opened its channel yet; give up when the
    // time is over or nobody holds the guard any more.
    if (ElapsedMs(start) >= timeoutMs || !IsRunning(name_)) return false;
    SleepMs(20);
  }
}

int TInstanceGuard::ProcessRequests() {
  if (listen_fd_ < 0) return 0;
  int raises = 0;
  for (;;) {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nothing more waiting
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    bool sameUser = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    char buf[16];
    std::size_t got = 0;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (sameUser && got < sizeof buf) {
      ssize_t n = ::read(c, buf + got, sizeof buf - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        if (buf[got - 1] == '\n') break;
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
      long left = 200 - ElapsedMs(start);
      if (left <= 0) break;
      pollfd p{c, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
    ::close(c);
    if (sameUser && got == sizeof kRaiseRequest - 1 && std::memcmp(buf, kRaiseRequest, got) == 0) {
      ++raises;
      if (OnRaise) OnRaise();
    }
  }
  return raises;
}

bool TInstanceGuard::IsRunning(const std::string& name) {
  std::string dir = RuntimeDir();
  if (dir.empty()) return false;
  int fd = ::open((dir + "/" + name + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct flock fl;
  bool held = TestLock(fd, F_WRLCK, F_OFD_GETLK, fl) && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace os
