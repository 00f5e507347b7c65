// File handles with the class library's open modes. Share modes are kept
// between the handles of all processes with open-file-description locks on
// marker bytes (sharelock_p.h): a handle first takes its own marks, then
// looks for conflicting marks of others, so two racing opens can both fail
// but never both succeed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os/files.h"
#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"
#include "platform/os/sharelock_p.h"

namespace os::detail {

namespace {

// Marker bytes sit at 2^62, far past any content and past the ranges that
// database engines lock.
constexpr off_t kMarkBase = off_t{1} << 62;

bool LockOp(int fd, int cmd, short type, off_t start, off_t len, struct flock& fl) {
  fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fl.l_pid = 0;
  return ::fcntl(fd, cmd, &fl) == 0;
}

// A descriptor for testing marks; O_NONBLOCK so that a FIFO cannot hang us.
int ProbeDescriptor(const std::string& nativePath) {
  return ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

bool TakeShareMarks(int fd, unsigned marks) {
  for (int m = kMarkHasRead; m <= kMarkDeniesWrite; ++m) {
    if ((marks & (1u << m)) == 0) continue;
    struct flock fl;
    if (!LockOp(fd, F_OFD_SETLK, F_RDLCK, kMarkBase + m, 1, fl)) return false;
  }
  return true;
}

bool OtherHoldsMark(int fd, ShareMark mark) {
  struct flock fl;
  if (!LockOp(fd, F_OFD_GETLK, F_WRLCK, kMarkBase + mark, 1, fl)) return false;
  return fl.l_type != F_UNLCK;
}

bool FileHeldOpen(const std::string& nativePath) {
  int fd = ProbeDescriptor(nativePath);
  if (fd < 0) return false;
  struct flock fl;
  bool held = LockOp(fd, F_OFD_GETLK, F_WRLCK, kMarkBase, 4, fl) && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool FileReadDenied(const std::string& nativePath) {
  int fd = ProbeDescriptor(nativePath);
  if (fd < 0) return false;
  bool denied = OtherHoldsMark(fd, kMarkDeniesRead);
  ::close(fd);
  return denied;
}

}  // namespace os::detail

using namespace os::detail;

namespace {

// Keeps handles above the standard descriptors, so a valid handle is never
// below 1 even when stdin was closed.
int LiftDescriptor(int fd) {
  if (fd > 2) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return lifted;
}

// Takes the marks of a handle with `access` (1 read, 2 write, 3 both) that
// denies `deny` (same bits) and checks the other handles. False on conflict.
bool ShareOpen(int fd, unsigned access, unsigned deny) {
  unsigned marks = 0;
  if (access & 1) marks |= 1u << kMarkHasRead;
  if (access & 2) marks |= 1u << kMarkHasWrite;
  if (deny & 1) marks |= 1u << kMarkDeniesRead;
  if (deny & 2) marks |= 1u << kMarkDeniesWrite;
  if (!TakeShareMarks(fd, marks)) return true;  // no locks on this file system: unshared
  if ((access & 1) && OtherHoldsMark(fd, kMarkDeniesRead)) return false;
  if ((access & 2) && OtherHoldsMark(fd, kMarkDeniesWrite)) return false;
  if ((deny & 1) && OtherHoldsMark(fd, kMarkHasRead)) return false;
  if ((deny & 2) && OtherHoldsMark(fd, kMarkHasWrite)) return false;
  return true;
}

}  // namespace

int FileOpen(std::string_view fileName, unsigned mode) {
  unsigned accessCode = mode & 3;
  unsigned shareCode = (mode & 0xF0) >> 4;
  if (accessCode > 2 || shareCode > 4) {
    errno = EINVAL;
    return -1;
  }
  unsigned access = accessCode == 0 ? 1 : accessCode == 1 ? 2 : 3;
  // fmShareCompat, fmShareExclusive, fmShareDenyWrite, fmShareDenyRead, fmShareDenyNone
  static constexpr unsigned kDeny[5] = {3, 3, 2, 1, 0};
  unsigned deny = kDeny[shareCode];

  std::string native = os::ResolvePath(fileName);
  // Read marks need a readable descriptor, so write-only handles read too.
  int fd = ::open(native.c_str(), (access == 1 ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && access == 2 && errno == EACCES)
    fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  int err = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EISDIR;
  else if ((access & 2) && ModeReadOnly(st.st_mode)) err = EACCES;
  else if (!ShareOpen(fd, access, deny)) err = EBUSY;
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return LiftDescriptor(fd);
}

int FileCreate(std::string_view fileName) {
  std::string native = os::ResolvePath(fileName);
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  // The content is dropped only after the share test, so a refused create
  // leaves the other handle's file intact.
  int err = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EISDIR;
  else if (ModeReadOnly(st.st_mode)) err = EACCES;
  else if (!ShareOpen(fd, 3, 3)) err = EBUSY;
  else if (::ftruncate(fd, 0) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return LiftDescriptor(fd);
}

int FileRead(int handle, void* buffer, int count) {
  if (count < 0) return -1;
  for (;;) {
    ssize_t n = ::read(handle, buffer, static_cast<std::size_t>(count));
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int FileWrite(int handle, const void* buffer, int count) {
  if (count < 0) return -1;
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    done += static_cast<int>(n);
  }
  return done;
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

void FileClose(int handle) {
  if (handle > 0) ::close(handle);
}
