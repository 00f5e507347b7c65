// File tests, directories, delete, rename, copy, file ages and attributes of
// the class library over Linux, with the Windows rules the system's code
// relies on (read-only files refuse changes, open files refuse deletion).
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/os/atomicfile.h"
#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"
#include "platform/os/sharelock_p.h"
#include "platform/rtl/exceptions.h"

using namespace os::detail;

namespace {

constexpr const char* kAttribXattr = "user.zot.attrib";
// These bits have no counterpart in the Unix mode, so they live in the extended attribute.
// Read-only and directory are taken from the mode instead.
constexpr int kStoredBits = faHidden | faSysFile | faArchive;

bool StatPath(const std::string& native, struct stat& st) { return ::stat(native.c_str(), &st) == 0; }

bool IsDotName(const std::string& leaf) { return !leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != ".."; }

// Trailing slashes are dropped first, so "/a/b/" gives "b" and not an empty leaf. A lone "/" is
// kept.
std::string LeafOf(const std::string& native) {
  std::string dir, leaf;
  std::string trimmed = native;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  SplitNative(trimmed, dir, leaf);
  return leaf;
}

// The hidden/system/archive bits a file has when nothing was stored.
int DefaultStoredBits(const struct stat& st, const std::string& leaf) {
  int bits = S_ISDIR(st.st_mode) ? 0 : faArchive;
  if (IsDotName(leaf)) bits |= faHidden;
  return bits;
}

// The stored bits of the extended attribute, -1 when there is none.
int ReadStoredBits(const std::string& native) {
  char buf[16];
  // The value is stored without a terminator, so one byte is held back for it. A missing, empty or
  // overlong value, or a file system without such attributes, all end as -1.
  ssize_t n = ::getxattr(native.c_str(), kAttribXattr, buf, sizeof buf - 1);
  if (n <= 0) return -1;
  buf[n] = '\0';
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  if (end == buf) return -1;
  // The mask drops bits that do not belong to the stored set, so callers can merge the result
  // directly.
  return static_cast<int>(v) & kStoredBits;
}

// Copies the stored attribute bits of one file to another descriptor.
void CopyStoredBits(const std::string& from, int toFd) {
  int bits = ReadStoredBits(from);
  // With nothing stored, the copy gets no attribute either, and its bits later follow from its own
  // name and type.
  if (bits < 0) return;
  std::string text = std::to_string(bits);
  ::fsetxattr(toFd, kAttribXattr, text.data(), text.size(), 0);
}

}  // namespace

int os::detail::AttributesOf(const std::string& native, const struct stat& st) {
  std::string leaf = LeafOf(native);
  int attr = S_ISDIR(st.st_mode) ? faDirectory : 0;
  if (ModeReadOnly(st.st_mode)) attr |= faReadOnly;
  int stored = ReadStoredBits(native);
  // A stored 0 is a real answer, meaning all three bits were cleared, and differs from -1. Stored
  // bits replace the defaults entirely, so a cleared archive bit stays cleared.
  attr |= stored >= 0 ? stored : DefaultStoredBits(st, leaf);
  if (IsDotName(leaf)) attr |= faHidden;
  return attr;
}

// ---------------------------------------------------------------------------

bool FileExists(std::string_view fileName) {
  struct stat st;
  // stat follows links, so a link to a missing target does not exist here, while a device or pipe
  // counts as a file.
  return StatPath(os::ResolvePath(fileName), st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view dirName) {
  struct stat st;
  return StatPath(os::ResolvePath(dirName), st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view dirName) {
  if (dirName.empty()) throw EInOutError(AnsiString("Unable to create directory"));
  std::string native = os::ResolvePath(dirName);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  if (StatPath(native, st)) return S_ISDIR(st.st_mode);
  std::string dir, leaf;
  SplitNative(native, dir, leaf);
  if (!dir.empty() && dir != native) {
    struct stat parent;
    // Missing ancestors are made first, from the top down. The recursion takes a system path, so
    // the native parent is converted back.
    if (!StatPath(dir, parent) && !ForceDirectories(os::PathFromNative(dir))) return false;
  }
  // Another process may create the folder between the test and mkdir, so EEXIST is a success if a
  // directory is there now.
  return ::mkdir(native.c_str(), 0777) == 0 || (errno == EEXIST && StatPath(native, st) && S_ISDIR(st.st_mode));
}

bool CreateDir(std::string_view dirName) {
  std::string native = os::ResolvePath(dirName);
  return !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
}

bool RemoveDir(std::string_view dirName) {
  std::string native = os::ResolvePath(dirName);
  return !native.empty() && ::rmdir(native.c_str()) == 0;
}

bool DeleteFile(std::string_view fileName) {
  std::string native = os::ResolvePath(fileName);
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone can still be deleted.
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // Links skip both tests, since removing one leaves its target alone. For the rest, unlink itself
  // would ignore the file's write bits and open handles.
  if (!S_ISLNK(st.st_mode) && (ModeReadOnly(st.st_mode) || FileHeldOpen(native))) {
    errno = EACCES;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

bool RenameFile(std::string_view oldName, std::string_view newName) {
  std::string from = os::ResolvePath(oldName);
  struct stat st;
  if (from.empty() || ::lstat(from.c_str(), &st) != 0) return false;
  // Only regular files are probed, because FileOpen and FileCreate refuse all others, which
  // therefore carry no share marks.
  if (S_ISREG(st.st_mode) && FileHeldOpen(from)) {
    errno = EACCES;
    return false;
  }
  // The target's directory is resolved; its last part keeps the case asked
  // for, so that a rename that only changes case works.
  std::string target = os::NativePath(newName);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  std::string dir, leaf;
  SplitNative(target, dir, leaf);
  if (leaf.empty()) return false;
  std::string targetDir = dir.empty() ? std::string() : os::ResolvePath(os::PathFromNative(dir));
  std::string to = targetDir.empty() ? leaf : (targetDir.back() == '/' ? targetDir + leaf : targetDir + "/" + leaf);
  AnsiString ansiLeaf;
  // The case-blind search needs the name in the system code page. A name that cannot be converted
  // skips it and relies on the rename's own test.
  if (AnsiName(leaf, ansiLeaf)) {
    std::string existing = os::FindEntryNoCase(targetDir, ansiLeaf);
    if (!existing.empty()) {
      std::string existingPath = targetDir.empty() ? existing : (targetDir.back() == '/' ? targetDir + existing : targetDir + "/" + existing);
      struct stat other;
      // Device and inode tell a different file from the source itself. Renaming Data.txt to
      // data.txt finds Data.txt, the same inode, and goes on, while another file's DATA.TXT is
      // refused.
      if (::lstat(existingPath.c_str(), &other) == 0 && (other.st_dev != st.st_dev || other.st_ino != st.st_ino)) {
        errno = EEXIST;
        return false;
      }
      // The name is already as asked, so this succeeds without a rename, which would fail with
      // EEXIST under the no-replace flag.
      if (existingPath == to) return existing == leaf;  // the very same name
    }
  }
  // The kernel tests and renames in one step, so a target created after the search above is not
  // overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: test, then rename.
  struct stat other;
  if (::lstat(to.c_str(), &other) == 0 && (other.st_dev != st.st_dev || other.st_ino != st.st_ino)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFile(std::string_view existingName, std::string_view newName, bool failIfExists) {
  std::string from = os::ResolvePath(existingName);
  std::string to = os::ResolvePath(newName);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) return false;
  struct stat src;
  if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode) || FileReadDenied(from)) {
    ::close(in);
    errno = EACCES;
    return false;
  }
  struct stat dst;
  if (::stat(to.c_str(), &dst) == 0) {
    // Comparing inodes catches the same file reached through a link or another spelling, which
    // comparing paths would miss.
    if (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) {
      ::close(in);
      errno = EINVAL;
      return false;
    }
    // The final rename needs only folder permission, so the read-only and open-handle rules for an
    // existing target must be applied here.
    if (failIfExists || !S_ISREG(dst.st_mode) || ModeReadOnly(dst.st_mode) || FileHeldOpen(to)) {
      ::close(in);
      errno = failIfExists ? EEXIST : EACCES;
      return false;
    }
  }
  std::string dir, leaf;
  SplitNative(to, dir, leaf);
  // The copy is built beside the target and gets its name only when complete, so a failure midway
  // leaves an old target whole.
  std::string tmpl = (dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/")) + "." + leaf + ".XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back('\0');
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the normal end of the file. A negative count is a read error, whose errno is saved
      // after the loop.
      ok = n == 0;
      break;
    }
    // A write may take only part of the block, so the rest is sent again from the point reached.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  int err = errno;
  if (ok) {
    CopyStoredBits(from, out);
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    // The order matters: attributes go on before fchmod, which may make the copy read-only, and
    // times are set after the last write, which would change them. The sync comes last to cover
    // all of it.
    ok = ::futimens(out, times) == 0 && ::fchmod(out, src.st_mode & 07777) == 0 && ::fsync(out) == 0;
    err = errno;
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    // link() fails if the name exists, where rename would replace it. After a success the
    // temporary name is only a second name for the same file, so it is removed in both cases.
    if (failIfExists) {
      // Keep a target that appeared meanwhile.
      ok = ::link(tmp.data(), to.c_str()) == 0;
      err = errno;
      ::unlink(tmp.data());
      if (ok) os::SyncParentDirectory(to);
      // The unlink may have changed errno, so the link's reason is put back before returning
      // false.
      return ok ? true : (errno = err, false);
    }
    ok = ::rename(tmp.data(), to.c_str()) == 0;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.data());
    errno = err;
  } else {
    os::SyncParentDirectory(to);
  }
  return ok;
}

std::int64_t FileAge(std::string_view fileName) {
  struct stat st;
  if (!StatPath(os::ResolvePath(fileName), st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

double FileAgeToDateTime(std::int64_t age) {
  std::time_t t = static_cast<std::time_t>(age);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Days from 1899-12-30 of the local wall-clock moment.
  std::int64_t localSeconds = static_cast<std::int64_t>(age) + local.tm_gmtoff;
  constexpr double kUnixDateDelta = 25569.0;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01. An age of 39600 with an offset of
  // 3600 gives 43200 / 86400, so 25569.5, noon of the first day.
  return kUnixDateDelta + static_cast<double>(localSeconds) / 86400.0;
}

int FileGetAttr(std::string_view fileName) {
  std::string native = os::ResolvePath(fileName);
  struct stat st;
  if (native.empty() || !StatPath(native, st)) return -1;
  return AttributesOf(native, st);
}

// Returns 0 on success and otherwise a Windows error code, not a bool. Requested bits outside
// read-only and the stored set are ignored.
int FileSetAttr(std::string_view fileName, int attr) {
  std::string native = os::ResolvePath(fileName);
  struct stat st;
  if (native.empty() || !StatPath(native, st)) return kErrorFileNotFound;
  std::string leaf = LeafOf(native);
  int wanted = attr & kStoredBits;
  if (IsDotName(leaf)) wanted |= faHidden;  // a dot name cannot be un-hidden
  int current = ReadStoredBits(native);
  // The attribute is touched only when the visible bits would change. For a plain file with
  // nothing stored, asking for archive alone does nothing, while adding hidden stores both.
  bool store = current >= 0 ? current != wanted : wanted != DefaultStoredBits(st, leaf);
  // Bits equal to the defaults are expressed by removing the attribute, so only files that differ
  // from them carry one.
  bool dropStore = wanted == DefaultStoredBits(st, leaf);

  mode_t writable = st.st_mode | S_IWUSR;
  mode_t readOnly = st.st_mode & ~static_cast<mode_t>(0222);
  // Clearing read-only adds just the owner's write bit: 0666 made read-only becomes 0444, and
  // clearing it then gives 0644. A file that is already writable keeps its mode.
  mode_t finalMode = (attr & faReadOnly) ? readOnly : (ModeReadOnly(st.st_mode) ? writable : st.st_mode);
  // User extended attributes need write permission: change them while the
  // file is writable.
  if (store && ModeReadOnly(st.st_mode) && ::chmod(native.c_str(), writable) != 0)
    return WinErrorFromErrno(errno);
  int result = 0;
  if (store) {
    if (dropStore) {
      // ENODATA means the attribute is already absent, which is the wanted state.
      if (::removexattr(native.c_str(), kAttribXattr) != 0 && errno != ENODATA) result = WinErrorFromErrno(errno);
    } else {
      std::string text = std::to_string(wanted);
      if (::setxattr(native.c_str(), kAttribXattr, text.data(), text.size(), 0) != 0)
        result = (errno == ENOTSUP || errno == EOPNOTSUPP) ? kErrorNotSupported : WinErrorFromErrno(errno);
    }
  }
  // With store set the file may have been made writable above, so the final mode is applied even
  // if the attribute step failed. That earlier error stays the result.
  if ((finalMode & 07777) != (st.st_mode & 07777) || store) {
    if (::chmod(native.c_str(), finalMode & 07777) != 0 && result == 0) result = WinErrorFromErrno(errno);
  }
  return result;
}
