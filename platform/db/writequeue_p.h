// Turns for the writers of one shared table file, across processes: waiting
// writers are served first come, first served, so that a process that
// writes in a tight loop cannot take SQLite's write lock again and again
// while the others sleep in the busy handler. Private to the engine
// (docs/db-storage.md, Locks).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace dbe {

// The queue lives in the locks of two files:
// - the table file: a read lock on kWaitersByte while a writer of this
//   process waits for or holds a turn ("someone is queued");
// - the queue file `<table>-wq` beside the table: its first 8 bytes count
//   the tickets handed out (taken under a write lock on byte 0), and the
//   holder of ticket n keeps a write lock on byte kSlotBase + n until its
//   write is over. Ticket n's turn comes when ticket n - 1's slot is free.
// Locks of a process that dies go with it, so its ticket frees the next.
// The queue decides only the order: SQLite's own locks still guard the file.
class WriteQueue {
 public:
  using Clock = std::chrono::steady_clock;
  // `tableFd`: the table's lock descriptor (open-file-description locks).
  WriteQueue(std::string tablePath, int tableFd);
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Whether a writer of another process waits for or holds a turn.
  bool Contended() const;
  // Queues and waits for this writer's turn. False when `deadline` passes
  // first (nothing is held then). When the queue file cannot be used (a
  // directory without write access) the writer goes without a turn: true.
  bool Acquire(Clock::time_point deadline);
  // Ends the turn (no-op when none is held).
  void Release();
  bool Held() const noexcept { return ticket_ >= 0; }

  static std::string QueueFileName(const std::string& tablePath) { return tablePath + "-wq"; }

 private:
  bool OpenQueueFile();
  // The next ticket with its slot locked; -1 when the queue file fails,
  // -2 when the counter stays locked past `deadline`.
  std::int64_t TakeTicket(Clock::time_point deadline);

  std::string path_;
  int table_fd_;
  int queue_fd_ = -1;
  std::int64_t ticket_ = -1;
  bool waiting_lock_ = false;
};

}  // namespace dbe
