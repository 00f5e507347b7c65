// The update lock of a file-server task's shared directory: "update.lck"
// serialises the check-and-create step, a per-user marker "user_<id>.lck"
// stands for the held lock. The marker carries the holder's pid and host;
// with byte-range locks (the default) the holder also keeps a write lock on
// it, so a marker whose holder has died is recognised and cleared. Where the
// shared file system keeps no byte-range locks, marker mode uses exclusive
// creation of "update.lck" and judges markers by pid and host alone.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

ZOT_DECLARE_EXCEPTION(ELockFileError, Exception);

// A marker of some user exists (possibly this workstation's own).
class EUserLockFileError : public Exception {
 public:
  EUserLockFileError(AnsiString message, AnsiString userId, AnsiString userName)
      : Exception(std::move(message)), UserID(std::move(userId)), UserName(std::move(userName)) {}
  const char* ClassName() const noexcept override { return "EUserLockFileError"; }
  bool InheritsFrom(std::string_view name) const noexcept override {
    return name == "EUserLockFileError" || Exception::InheritsFrom(name);
  }
  AnsiString UserID;
  AnsiString UserName;
};

enum class TLockMode { ByteRange, Markers };

// The waits of one lock operation. Times are read from a monotonic clock.
struct TLockTiming {
  int Attempts = 5;
  int RetryDelayMs = 3000;
  int TimeCapMs = 30000;
  // Test hooks: the clock (ms) and the wait; defaults are steady_clock and sleep.
  std::function<long long()> NowMs;
  std::function<void(int)> SleepMs;
};

class TUpdateLock {
 public:
  // sharedDir: the shared directory as a system path ending in a backslash.
  explicit TUpdateLock(AnsiString sharedDir);
  ~TUpdateLock();
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

  TLockMode Mode = TLockMode::ByteRange;
  TLockTiming Timing;
  // Gives a user's name for an id (the shared users file); the id itself when unknown.
  std::function<AnsiString(const AnsiString&)> UserNameOf;

  // Takes the lock for userId or raises (EUserLockFileError for a live
  // marker, ELockFileError when "update.lck" stays busy or a file cannot be
  // made). Returns only with the lock held. An empty id is refused.
  void Lock(const AnsiString& userId);
  // Releases the lock this object holds; nothing when none is held.
  void Unlock();
  bool Held() const { return marker_fd_ >= 0 || marker_held_; }
  // The native paths of the two files.
  std::string UpdateLckPath() const;
  std::string MarkerPath(const AnsiString& userId) const;

 private:
  void CheckMarkers(bool mayClear);
  bool MarkerIsStale(const std::string& path);
  void LockUpdateLck(const AnsiString& userId);
  void UnlockUpdateLck();
  void CreateOwnMarker(const AnsiString& userId);

  AnsiString shared_dir_;
  int update_fd_ = -1;        // "update.lck" while the check-and-create step runs
  bool update_created_ = false;  // marker mode: we created "update.lck"
  int marker_fd_ = -1;        // own marker, byte-range mode
  bool marker_held_ = false;  // own marker, marker mode
  std::string marker_path_;
};

// This workstation's host name and process id as markers record them.
std::string LockHostName();
// "pid=<pid>\nhost=<host>\n": the content of the files this process makes.
std::string LockOwnerText();
