// The shared directory's update lock: see lockfiles.h. POSIX open-file-
// description locks (F_OFD_SETLK) hold "update.lck" and the own marker; they
// conflict between descriptions also inside one process, so two managers of
// one program exclude each other as two workstations do.
#include "sync/lockfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/zk_res.h"

namespace {

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TryWriteLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The pid and host a file names; false when it names none.
bool ParseOwner(const std::string& text, long& pid, std::string& host) {
  pid = 0;
  host.clear();
  std::size_t p = text.find("pid=");
  std::size_t h = text.find("host=");
  if (p == std::string::npos || h == std::string::npos) return false;
  pid = std::strtol(text.c_str() + p + 4, nullptr, 10);
  std::size_t e = text.find('\n', h);
  host = text.substr(h + 5, e == std::string::npos ? std::string::npos : e - h - 5);
  return pid > 0 && !host.empty();
}

// A process of this host that no longer exists.
bool OwnerIsDeadHere(const std::string& text) {
  long pid = 0;
  std::string host;
  if (!ParseOwner(text, pid, host) || host != LockHostName()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool IsMarkerName(const std::string& name) {
  if (name.size() < 9) return false;
  return AnsiUpperCase(name.substr(0, 5)) == "USER_" && AnsiUpperCase(name.substr(name.size() - 4)) == ".LCK";
}

}  // namespace

std::string LockHostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

std::string LockOwnerText() {
  return "pid=" + std::to_string(static_cast<long>(getpid())) + "\nhost=" + LockHostName() + "\n";
}

TUpdateLock::TUpdateLock(AnsiString sharedDir) : shared_dir_(NormalDir(sharedDir)) {}

TUpdateLock::~TUpdateLock() {
  try {
    Unlock();
  } catch (...) {
  }
}

std::string TUpdateLock::UpdateLckPath() const { return os::ResolvePath(shared_dir_ + "update.lck"); }

std::string TUpdateLock::MarkerPath(const AnsiString& userId) const {
  return os::ResolvePath(shared_dir_ + Format("user_%s.lck", {userId}));
}

void TUpdateLock::Lock(const AnsiString& userId) {
  if (userId.empty())
    throw ELockFileError(Format(Zk_res::SLckFileCreateError, {AnsiString(shared_dir_ + "user_.lck")}));
  auto now = Timing.NowMs ? Timing.NowMs : SteadyMs;
  auto sleep =
      Timing.SleepMs ? Timing.SleepMs : [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  const long long start = now();
  try {
    for (int attempt = 1;; ++attempt) {
      CheckMarkers(false);
      try {
        LockUpdateLck(userId);
        break;
      } catch (const ELockFileError&) {
        // Never return without the lock: the last failure is the answer once
        // the attempts or the time are used up.
        if (attempt >= Timing.Attempts) throw;
        long long elapsed = now() - start;
        if (elapsed < 0 || elapsed >= Timing.TimeCapMs) throw;
        sleep(static_cast<int>(std::min<long long>(Timing.RetryDelayMs, Timing.TimeCapMs - elapsed)));
      }
    }
    CheckMarkers(true);
    CreateOwnMarker(userId);
  } catch (...) {
    UnlockUpdateLck();
    throw;
  }
  UnlockUpdateLck();
}

void TUpdateLock::Unlock() {
  UnlockUpdateLck();
  if (!marker_path_.empty() && (marker_fd_ >= 0 || marker_held_)) ::unlink(marker_path_.c_str());
  if (marker_fd_ >= 0) ::close(marker_fd_);
  marker_fd_ = -1;
  marker_held_ = false;
  marker_path_.clear();
}

bool TUpdateLock::MarkerIsStale(const std::string& path) {
  std::string text = ReadSmallFile(path);
  if (OwnerIsDeadHere(text)) return true;
  if (Mode != TLockMode::ByteRange) return false;
  // A live holder keeps a write lock on its marker; a marker nobody locks
  // was left by a process that is gone (on any host sharing the locks).
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = TryWriteLock(fd);
  ::close(fd);
  return free;
}

// Every marker counts. A marker whose holder is gone is cleared only while
// "update.lck" is held (mayClear): a marker is made under it too, so one
// that is being made is never taken for a stale one.
void TUpdateLock::CheckMarkers(bool mayClear) {
  std::string dir = os::ResolvePath(shared_dir_);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (IsMarkerName(name)) names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    if (marker_fd_ >= 0 && path == marker_path_) {
      // Our own lock: locks do not nest.
    } else if (MarkerIsStale(path)) {
      if (mayClear) ::unlink(path.c_str());
      continue;
    }
    AnsiString id = os::PathFromNative(name.substr(5, name.size() - 9));
    AnsiString userName = id;
    if (!id.empty() && UserNameOf) {
      try {
        userName = UserNameOf(id);
      } catch (...) {
        userName = id;
      }
    }
    throw EUserLockFileError(Format(Zk_res::SUserLckFileAlreadyExists, {id, userName}), id, userName);
  }
}

void TUpdateLock::LockUpdateLck(const AnsiString& userId) {
  const std::string path = UpdateLckPath();
  const AnsiString shown = shared_dir_ + "update.lck";
  if (update_fd_ >= 0) throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
  std::string text = std::string("> ") + DateTimeToStr(Now()) + "\n\tUpdated by UserID: " + userId;
  if (Mode == TLockMode::ByteRange) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
    if (!TryWriteLock(fd)) {
      ::close(fd);
      throw ELockFileError(Format(Zk_res::SLckFileOpenError, {shown}));
    }
    update_fd_ = fd;
    if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, text)) {
      UnlockUpdateLck();
      throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
    }
    return;
  }
  // Marker mode: whoever creates the file holds it; one left by a dead
  // process of this host is removed and the creation tried once more.
  for (int round = 0; round < 2; ++round) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      update_fd_ = fd;
      update_created_ = true;
      if (!WriteAll(fd, text + "\n" + LockOwnerText()) || ::fsync(fd) != 0) {
        UnlockUpdateLck();
        throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
      }
      return;
    }
    if (errno != EEXIST) throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
    if (round == 0 && OwnerIsDeadHere(ReadSmallFile(path))) {
      ::unlink(path.c_str());
      continue;
    }
    break;
  }
  throw ELockFileError(Format(Zk_res::SLckFileOpenError, {shown}));
}

void TUpdateLock::UnlockUpdateLck() {
  if (update_fd_ < 0) return;
  if (update_created_) ::unlink(UpdateLckPath().c_str());
  ::close(update_fd_);
  update_fd_ = -1;
  update_created_ = false;
}

void TUpdateLock::CreateOwnMarker(const AnsiString& userId) {
  std::string path = MarkerPath(userId);
  const AnsiString shown = shared_dir_ + Format("user_%s.lck", {userId});
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
  // In marker mode the content is all there is to judge a marker by after a
  // crash, so it goes to disk; in byte-range mode the lock itself tells.
  bool ok = WriteAll(fd, LockOwnerText()) && (Mode == TLockMode::ByteRange || ::fsync(fd) == 0);
  if (ok && Mode == TLockMode::ByteRange) ok = TryWriteLock(fd);
  if (!ok) {
    ::unlink(path.c_str());
    ::close(fd);
    throw ELockFileError(Format(Zk_res::SLckFileCreateError, {shown}));
  }
  marker_path_ = path;
  if (Mode == TLockMode::ByteRange) {
    marker_fd_ = fd;
  } else {
    ::close(fd);
    marker_held_ = true;
  }
}
