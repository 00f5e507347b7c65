// Share-mode emulation: every handle of FileOpen/FileCreate marks what it
// does and what it denies with shared open-file-description locks on four
// bytes far beyond any real content; an open, delete, rename or copy tests
// the other handles' marks. Only this layer takes these locks.
#pragma once

#include <string>

namespace os::detail {

enum ShareMark : int {
  kMarkHasRead = 0,
  kMarkHasWrite = 1,
  kMarkDeniesRead = 2,
  kMarkDeniesWrite = 3,
};

// Takes the marks of a handle (a bit set of 1 << ShareMark). False when the
// file system refuses the locks (the handle then works unshared).
bool TakeShareMarks(int fd, unsigned marks);
// True when another handle (of any process) holds the mark.
bool OtherHoldsMark(int fd, ShareMark mark);
// True when any handle of this layer holds the file at `nativePath` open.
bool FileHeldOpen(const std::string& nativePath);
// True when some handle denies reading the file.
bool FileReadDenied(const std::string& nativePath);

}  // namespace os::detail
