// File-name functions of the class library and the mapping of the system's
// Windows-style cp1251 paths onto the Linux file system, with case-insensitive
// resolution of the parts that do not exist as written.
#include "platform/os/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/osutil_p.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace os::detail {

// Turns the program's cp1251 backslash paths into UTF-8 paths that Linux calls accept, and back.
// The name functions work on text without touching the disk, except that ExpandFileName asks for
// the current directory and GetShortPathName checks that the file exists. For disk access,
// NativePath changes the spelling, ResolveParts then walks the result part by part, and
// FindEntryNoCase searches one directory when a part does not exist as written. Fold gives both
// sides of a name comparison the same case.
AnsiString Fold(std::string_view ansi) { return AnsiUpperCase(ansi); }

// A round trip does the test: a character that cp1251 lacks does not come back as the same UTF-8,
// so the texts differ. `ansi` is overwritten even when the result is false.
bool AnsiName(std::string_view utf8, AnsiString& ansi) {
  ansi = AnsiFromUtf8(utf8);
  return Utf8FromAnsi(ansi) == utf8;
}

int WinErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EEXIST: return kErrorFileExists;
    case EBUSY:
    case EAGAIN: return kErrorSharingViolation;
    case ENOTSUP: return kErrorNotSupported;
    // Every code not listed above, EACCES and EPERM among them, reads as access denied.
    default: return kErrorAccessDenied;
  }
}

// "/a/b" gives "/a" and "b", "/a" gives "/" and "a", and "/a/" gives "/a" with an empty leaf.
void SplitNative(const std::string& path, std::string& dir, std::string& leaf) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir.clear();
    leaf = path;
  } else {
    dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    leaf = path.substr(slash + 1);
  }
}

FileSignature SignatureOf(const struct stat& st) {
  FileSignature s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = st.st_mtim.tv_sec;
  // The nanoseconds matter: two edits of equal length within one second would otherwise give the
  // same signature.
  s.mtimeNsec = st.st_mtim.tv_nsec;
  return s;
}

mode_t NewFileMode() {
  // umask can only be read by setting it; do it once, before any threads of
  // ours could be creating files.
  static const mode_t mask = [] {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  // With a umask of 022 this is 0644. The mask is cached, so a later umask change does not show
  // here.
  return 0666 & ~mask;
}

}  // namespace os::detail

using os::detail::Fold;

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Length of a leading drive ("C:"), 0 when there is none.
std::size_t DriveLength(std::string_view s) {
  // Plain ASCII ranges are tested, so a Cyrillic letter before a colon is not taken for a drive.
  if (s.size() >= 2 && s[1] == ':') {
    unsigned char c = static_cast<unsigned char>(s[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
  }
  return 0;
}

// Index of the last delimiter ("\", "/", or the colon of a drive), npos when none.
std::size_t LastPathDelimiter(std::string_view s) {
  // The index is tested before it is decremented, so the unsigned counter cannot wrap inside the
  // loop and an empty text skips it.
  for (std::size_t i = s.size(); i-- > 0;) {
    if (IsSep(s[i])) return i;
    // For "C:file" the colon at index 1 is the delimiter, so the directory part is "C:" and the
    // name "file".
    if (i == 1 && DriveLength(s) == 2) return i;
  }
  return std::string_view::npos;
}

// Index of the dot that starts the extension, npos when the name part has none.
std::size_t ExtensionDot(std::string_view s) {
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] == '.') return i;
    // Stopping at the delimiter keeps a dot in a directory name from counting: "\a.b\c" has no
    // extension.
    if (IsSep(s[i]) || (i == 1 && DriveLength(s) == 2)) break;
  }
  return std::string_view::npos;
}

bool Exists(const std::string& p) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, std::string_view leaf) {
  // An empty directory means the current one, so the leaf must stay relative and get no leading
  // "/".
  if (dir.empty()) return std::string(leaf);
  if (dir.back() == '/') return dir + std::string(leaf);
  return dir + "/" + std::string(leaf);
}

}  // namespace

// ---------------------------------------------------------------------------

AnsiString ExtractFilePath(std::string_view fileName) {
  std::size_t i = LastPathDelimiter(fileName);
  return i == std::string_view::npos ? AnsiString() : AnsiString(fileName.substr(0, i + 1));
}

AnsiString ExtractFileDir(std::string_view fileName) {
  std::size_t i = LastPathDelimiter(fileName);
  if (i == std::string_view::npos) return AnsiString();
  std::size_t len = i + 1;
  if (i > 0 && IsSep(fileName[i])) {
    // The delimiter is kept when cutting it would change the meaning: "C:\b" gives "C:\" and "\b"
    // gives "\", while "\a\b" gives "\a".
    bool prevIsDelimiter = IsSep(fileName[i - 1]) || (i - 1 == 1 && DriveLength(fileName) == 2);
    if (!prevIsDelimiter) len = i;
  }
  return AnsiString(fileName.substr(0, len));
}

AnsiString ExtractFileName(std::string_view fileName) {
  std::size_t i = LastPathDelimiter(fileName);
  return AnsiString(i == std::string_view::npos ? fileName : fileName.substr(i + 1));
}

AnsiString ExtractFileExt(std::string_view fileName) {
  std::size_t i = ExtensionDot(fileName);
  return i == std::string_view::npos ? AnsiString() : AnsiString(fileName.substr(i));
}

AnsiString ChangeFileExt(std::string_view fileName, std::string_view extension) {
  std::size_t i = ExtensionDot(fileName);
  AnsiString result(i == std::string_view::npos ? fileName : fileName.substr(0, i));
  // The extension is appended as given, so the caller supplies the dot: "a.txt" with ".bak"
  // becomes "a.bak".
  result += extension;
  return result;
}

AnsiString ExpandFileName(std::string_view fileName) {
  if (fileName.empty()) return AnsiString();
  std::string_view rest = fileName.substr(DriveLength(fileName));
  AnsiString full;
  if (!rest.empty() && IsSep(rest.front())) {
    full = AnsiString(rest);
  } else {
    // GetCurrentDir ends its result in a backslash, so the relative rest can be appended directly.
    // "C:x" also lands here, because its rest "x" has no leading delimiter.
    full = os::GetCurrentDir();
    full += rest;
  }
  bool trailing = !full.empty() && IsSep(full.back());
  // The parts are views into `full`, which must stay unchanged until the result has been built.
  std::vector<std::string_view> parts;
  std::string_view all(full);
  std::size_t pos = 0;
  while (pos <= all.size()) {
    std::size_t next = pos;
    while (next < all.size() && !IsSep(all[next])) ++next;
    std::string_view part = all.substr(pos, next - pos);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored. "\a\.\b\..\c" comes out as
      // "\a\c".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  AnsiString result;
  for (std::string_view part : parts) {
    result += '\\';
    result += part;
  }
  // No parts left means the root, which still needs its one backslash.
  if (result.empty() || trailing) result += '\\';
  return result;
}

bool IsPathDelimiter(std::string_view s, int index) {
  // The lower bound is tested first, so a negative index never reaches the unsigned cast.
  return index >= 1 && static_cast<std::size_t>(index) <= s.size() && IsSep(s[index - 1]);
}

AnsiString IncludeTrailingBackslash(std::string_view s) {
  AnsiString result(s);
  if (result.empty() || !IsSep(result.back())) result += '\\';
  return result;
}

AnsiString IncludeTrailingPathDelimiter(std::string_view s) { return IncludeTrailingBackslash(s); }

AnsiString ExcludeTrailingBackslash(std::string_view s) {
  AnsiString result(s);
  // One delimiter goes, even from a root: "C:\" becomes "C:" and "\" becomes "".
  if (!result.empty() && IsSep(result.back())) result.pop_back();
  return result;
}

AnsiString ExcludeTrailingPathDelimiter(std::string_view s) { return ExcludeTrailingBackslash(s); }

AnsiString NormalDir(std::string_view dirName) {
  AnsiString result(dirName);
  if (result.empty()) return result;
  char last = result.back();
  if (last == ':' || IsSep(last)) return result;
  if (result.size() == 1) {
    unsigned char c = static_cast<unsigned char>(result[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return result + ":\\";
  }
  return result + '\\';
}

// ---------------------------------------------------------------------------

namespace os {

std::string NativePath(std::string_view path) {
  std::string_view rest = path.substr(DriveLength(path));
  std::string native = Utf8FromAnsi(rest);
  // Replacing bytes after the conversion is sound because every byte of a multi-byte UTF-8
  // character is 0x80 or above and cannot equal a backslash.
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

AnsiString PathFromNative(std::string_view native) {
  AnsiString path = AnsiFromUtf8(native);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string FindEntryNoCase(const std::string& nativeDir, std::string_view name) {
  std::string dir = nativeDir.empty() ? std::string(".") : nativeDir;
  std::string exact = Utf8FromAnsi(name);
  // An exact match wins at once, which also saves reading the directory.
  if (Exists(Join(dir, exact))) return exact;
  DIR* d = ::opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty result as one without a match.
  if (d == nullptr) return std::string();
  AnsiString wanted = Fold(name);
  std::string best;
  AnsiString ansi;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    // Case pairs of the code page have UTF-8 forms of equal length.
    if (entry.size() != exact.size()) continue;
    if (!detail::AnsiName(entry, ansi)) continue;
    if (ansi.size() != name.size() || Fold(ansi) != wanted) continue;
    // readdir returns entries in no fixed order, so the smallest name is kept to make the choice
    // repeatable: for "demo.wzn", "DEMO.WZN" beats "Demo.wzn" because "E" sorts before "e".
    if (best.empty() || entry < std::string_view(best)) best = std::string(entry);
  }
  ::closedir(d);
  return best;
}

namespace {

// Resolves `native` part by part.
std::string ResolveParts(const std::string& native) {
  // A path that exists as written is returned unchanged, without being split or searched.
  if (native.empty() || Exists(native)) return native;
  bool absolute = native.front() == '/';
  bool trailing = native.back() == '/';
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < native.size()) {
    std::size_t next = native.find('/', pos);
    if (next == std::string::npos) next = native.size();
    // Empty parts are skipped, so doubled slashes collapse here.
    if (next > pos) parts.push_back(native.substr(pos, next - pos));
    pos = next + 1;
  }
  std::string current = absolute ? "/" : "";
  bool lookingUp = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next = Join(current, part);
    // "." and ".." are joined as they stand and never searched for. If the disk has
    // "/home/anna/Task", then "/home/anna/TASK/new.db" becomes "/home/anna/Task/new.db": "TASK" is
    // matched, and "new.db" is kept for a file still to be created.
    if (lookingUp && part != "." && part != ".." && !Exists(next)) {
      AnsiString ansi;
      std::string found;
      if (detail::AnsiName(part, ansi)) found = FindEntryNoCase(current, ansi);
      if (!found.empty()) {
        next = Join(current, found);
      } else {
        lookingUp = false;  // nothing below a missing part can exist
      }
    }
    current = std::move(next);
  }
  // Splitting lost the final slash, so it is put back for callers that passed one.
  if (trailing && !current.empty() && current.back() != '/') current += '/';
  return current;
}

}  // namespace

std::string ResolvePath(std::string_view path) { return ResolveParts(NativePath(path)); }

AnsiString ShownPath(std::string_view path) { return AnsiFromUtf8(ResolvePath(path)); }

AnsiString GetCurrentDir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer was too small and is retried at double the size. Other errors, such
    // as a deleted current directory, fall back to the root.
    if (errno != ERANGE) return AnsiString("\\");
    buf.resize(buf.size() * 2);
  }
  return IncludeTrailingBackslash(PathFromNative(buf.data()));
}

bool SetCurrentDir(std::string_view dir) {
  std::string native = ResolvePath(dir);
  return !native.empty() && ::chdir(native.c_str()) == 0;
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, since the result would then depend on the current directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/zot";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home != nullptr && home[0] == '/') {
    // The account's home directory from the user database stands in when HOME is unset or not
    // absolute.
    base = home;
  } else if (passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    base = pw->pw_dir;
  } else {
    base = "/tmp";
  }
  return base + "/.config/zot";
}

std::string RuntimeDir() {
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    dir = std::string(xdg) + "/zot";
  } else {
    dir = "/tmp/zot-" + std::to_string(::getuid());
  }
  // An existing directory is accepted at this point and has to pass the checks below. mkdir makes
  // one level, so a missing parent gives "".
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  // A directory that another user made or opened up could let that user
  // forge the instance channel or steal locks: refuse it.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return std::string();
  return dir;
}

void InstallFileNameMapper() {
  SetFileNameMapper([](const AnsiString& fileName) { return ResolvePath(fileName); });
}

}  // namespace os

AnsiString ExtractShortPathName(std::string_view fileName) { return AnsiString(fileName); }

AnsiString GetShortPathName(std::string_view fileName) {
  struct stat st {};
  // stat follows links, so a link without a target gives "" here although Exists would report it.
  if (fileName.empty() || ::stat(os::ResolvePath(fileName).c_str(), &st) != 0) return AnsiString();
  return AnsiString(fileName);
}
