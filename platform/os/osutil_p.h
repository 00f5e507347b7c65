// Private helpers shared by the OS layer's units: name folding, the cp1251
// form of on-disk names, error codes in the Windows numbering the class
// library's callers test, and small descriptor helpers.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

namespace os::detail {

// The case-folded form of a cp1251 name, the key of every case-insensitive
// comparison of the layer (sections, keys, registry paths, file names).
AnsiString Fold(std::string_view ansi);

// The cp1251 form of an on-disk UTF-8 name, false when the name has
// characters the code page lacks (such a name cannot be named by the system).
bool AnsiName(std::string_view utf8, AnsiString& ansi);

// Windows error numbers the class library's callers see.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorNoMoreFiles = 18;
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorNotSupported = 50;
inline constexpr int kErrorFileExists = 80;
int WinErrorFromErrno(int err);

// Splits an OS path into directory ("" for none, "/" for the root) and last
// part.
void SplitNative(const std::string& path, std::string& dir, std::string& leaf);

// True when the mode carries no write bit for the owner: the file's
// read-only attribute, honoured even for root as Windows honours it.
inline bool ModeReadOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Identity of a file's content for caches: a rename-based rewrite changes the
// inode, an in-place edit the size or the time.
struct FileSignature {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t size = -1, mtimeSec = 0, mtimeNsec = 0;
  bool operator==(const FileSignature&) const = default;
};
FileSignature SignatureOf(const struct stat& st);

// The attribute bits (faReadOnly ... faArchive) of the entry at `native`
// whose stat is `st`.
int AttributesOf(const std::string& native, const struct stat& st);

// The permission bits a newly created file gets (0666 less the umask).
mode_t NewFileMode();

}  // namespace os::detail
