// Turns for the writers of a shared table: a ticket queue kept in
// open-file-description locks of the table file and of its queue file.
#include "platform/db/writequeue_p.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace dbe {

namespace {

// Above SQLite's lock bytes and below the engine's table and record locks
// (docs/db-storage.md, Locks).
constexpr off_t kWaitersByte = off_t{1} << 49;
// Queue file: the ticket counter's bytes, and one lock byte per ticket.
constexpr off_t kCounterBytes = 8;
constexpr off_t kSlotBase = off_t{1} << 20;

bool SetLock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another open file description holds a lock on the byte.
bool LockedByOthers(int fd, off_t start) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

WriteQueue::WriteQueue(std::string tablePath, int tableFd) : path_(std::move(tablePath)), table_fd_(tableFd) {}

WriteQueue::~WriteQueue() {
  Release();
  if (queue_fd_ >= 0) close(queue_fd_);
}

bool WriteQueue::Contended() const { return LockedByOthers(table_fd_, kWaitersByte); }

bool WriteQueue::OpenQueueFile() {
  if (queue_fd_ >= 0) return true;
  queue_fd_ = open(QueueFileName(path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  return queue_fd_ >= 0;
}

std::int64_t WriteQueue::TakeTicket(Clock::time_point deadline) {
  // The counter is held for a read and a write; a holder that is stopped
  // must not stop everyone for good.
  while (!SetLock(queue_fd_, F_WRLCK, 0, kCounterBytes, false)) {
    if (errno != EAGAIN && errno != EACCES) return -1;
    if (Clock::now() >= deadline) return -2;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  std::uint64_t next = 0;
  if (pread(queue_fd_, &next, sizeof next, 0) != static_cast<ssize_t>(sizeof next)) next = 0;
  // A slot still held belongs to a writer of a queue file that was emptied
  // meanwhile: take the next free one.
  while (!SetLock(queue_fd_, F_WRLCK, kSlotBase + static_cast<off_t>(next), 1, false)) {
    if (errno != EAGAIN && errno != EACCES) {
      SetLock(queue_fd_, F_UNLCK, 0, kCounterBytes, false);
      return -1;
    }
    ++next;
  }
  std::uint64_t after = next + 1;
  if (pwrite(queue_fd_, &after, sizeof after, 0) != static_cast<ssize_t>(sizeof after)) {
    SetLock(queue_fd_, F_UNLCK, kSlotBase + static_cast<off_t>(next), 1, false);
    SetLock(queue_fd_, F_UNLCK, 0, kCounterBytes, false);
    return -1;
  }
  SetLock(queue_fd_, F_UNLCK, 0, kCounterBytes, false);
  return static_cast<std::int64_t>(next);
}

bool WriteQueue::Acquire(Clock::time_point deadline) {
  if (Held()) return true;
  if (!OpenQueueFile()) return true;
  // Queued writers keep the others from taking the lock past them.
  waiting_lock_ = SetLock(table_fd_, F_RDLCK, kWaitersByte, 1, false);
  ticket_ = TakeTicket(deadline);
  if (ticket_ < 0) {
    const bool timedOut = ticket_ == -2;
    ticket_ = -1;
    Release();
    return !timedOut;
  }
  if (ticket_ == 0) return true;
  const off_t before = kSlotBase + static_cast<off_t>(ticket_ - 1);
  auto pause = std::chrono::microseconds(20);
  while (LockedByOthers(queue_fd_, before)) {
    if (Clock::now() >= deadline) {
      Release();
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(100));
  }
  return true;
}

void WriteQueue::Release() {
  if (ticket_ >= 0) SetLock(queue_fd_, F_UNLCK, kSlotBase + static_cast<off_t>(ticket_), 1, false);
  ticket_ = -1;
  if (waiting_lock_) SetLock(table_fd_, F_UNLCK, kWaitersByte, 1, false);
  waiting_lock_ = false;
}

}  // namespace dbe
