// Temporary-file-and-rename rewriting, whole-file reads, the directory lock
// of read-modify-write cycles and the log append helper.
#include "platform/os/atomicfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"

namespace os {

namespace {

// write() may take fewer bytes than asked, so each pass moves on by what was accepted. On false,
// errno is that of the failed write and part of the data may already be out. An empty buffer makes
// no call and succeeds.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file a write must replace: the target of a symbolic link, else the
// path itself.
std::string WriteTarget(const std::string& nativePath) {
  struct stat st;
  if (::lstat(nativePath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // With a null buffer realpath allocates the result, hence the free below. It fails for a link
    // whose target is missing, and then the link's own path is used.
    char* real = ::realpath(nativePath.c_str(), nullptr);
    if (real != nullptr) {
      std::string target(real);
      std::free(real);
      return target;
    }
  }
  return nativePath;
}

}  // namespace

bool MayWriteNative(const std::string& nativePath) {
  std::string dir, leaf;
  detail::SplitNative(nativePath, dir, leaf);
  if (dir.empty()) dir = ".";
  struct stat st;
  // The folder must be writable too, because the rename changes the folder's entries and not the
  // old file.
  if (::stat(nativePath.c_str(), &st) == 0)
    return (st.st_mode & 0222) != 0 && ::access(nativePath.c_str(), W_OK) == 0 && ::access(dir.c_str(), W_OK) == 0;
  // The file and maybe its folders are made by the first write.
  while (::stat(dir.c_str(), &st) != 0) {
    std::string parent;
    detail::SplitNative(dir, parent, leaf);
    // An empty or unchanged parent means there is nothing higher to try, which also ends the
    // climb. With only /a present, /a/b/c/f is tested at /a/b/c, /a/b and then /a.
    if (parent.empty() || parent == dir) return false;
    dir = parent;
  }
  // The nearest existing entry may be a plain file, under which nothing can be made. Creating
  // entries needs search permission as well as write permission.
  return S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool AtomicWriteNative(const std::string& nativePath, std::string_view bytes) {
  std::string target = WriteTarget(nativePath);
  std::string dir, leaf;
  detail::SplitNative(target, dir, leaf);
  if (leaf.empty()) {
    errno = EISDIR;
    return false;
  }
  struct stat old;
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    // A stream device or a pipe ("/dev/null", "/dev/stdout", a named pipe)
    // cannot be replaced: the bytes are written into it. A directory, a
    // block device or a socket is refused with its own reason.
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISCHR(old.st_mode) && !S_ISFIFO(old.st_mode)) {
      errno = S_ISSOCK(old.st_mode) ? ENXIO : EPERM;
      return false;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // close() may overwrite errno, so the write's reason is saved first. A close error counts only
    // when the write itself succeeded.
    int err = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) errno = err;
    return ok;
  }
  // The temporary file must share the target's folder, since rename cannot cross file systems. For
  // /etc/app.ini the template is /etc/.app.ini.XXXXXX.
  std::string tmpl = (dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/")) + "." + leaf + ".XXXXXX";
  // mkostemp puts the chosen name into the buffer itself, so it needs a writable, terminated copy.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  mode_t mode = existed ? (old.st_mode & 07777) : detail::NewFileMode();
  // The mode is set after writing because mkostemp creates the file as 0600 and a write can clear
  // set-id bits. The sync must precede the rename, or a crash could leave the final name on
  // incomplete content.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(name.data(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(name.data());
    errno = err;
    return false;
  }
  // Make the rename itself durable.
  SyncParentDirectory(target);
  // The new content is in place by now, so a failed directory sync does not turn the result to
  // false.
  return true;
}

namespace {
std::atomic<DirectorySyncObserver> g_syncObserver{nullptr};
}  // namespace

DirectorySyncObserver SetDirectorySyncObserver(DirectorySyncObserver observer) {
  return g_syncObserver.exchange(observer);
}

bool SyncParentDirectory(const std::string& nativePath) {
  std::string dir, leaf;
  detail::SplitNative(nativePath, dir, leaf);
  if (dir.empty()) dir = ".";
  // The pointer is loaded once, so a swap on another thread cannot null it between test and call.
  // The observer runs even if the open below fails.
  if (DirectorySyncObserver observer = g_syncObserver.load()) observer(dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) errno = err;
  return ok;
}

bool AtomicWriteFile(std::string_view path, std::string_view bytes) {
  return AtomicWriteNative(ResolvePath(path), bytes);
}

bool ReadNativeFile(const std::string& nativePath, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer.
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = err;
    return false;
  }
  // The size is only a hint: files under /proc report 0 yet have content, so the loop reads until
  // end of file.
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

TDirectoryLock::TDirectoryLock(const std::string& nativeFilePath) {
  std::string dir, leaf;
  // The directory is locked, not the file, because each rewrite puts a new inode under the name
  // and a lock on the old one would guard nothing. WriteTarget makes a link and its target lock
  // the same directory.
  detail::SplitNative(WriteTarget(nativeFilePath), dir, leaf);
  fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // flock belongs to the open description, so a second lock object on the same directory blocks
  // even within one process. Nesting two of them on one thread would wait forever.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return;  // no such lock here: run unlocked
  }
  locked_ = true;
}

TDirectoryLock::~TDirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description drops the lock
}

bool AppendToFile(std::string_view fileName, std::string_view text, bool truncate) {
  std::string native = ResolvePath(fileName);
  // O_APPEND makes the kernel move to the current end at each write, even if another process has
  // grown the file since the open.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text.data(), text.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace os
