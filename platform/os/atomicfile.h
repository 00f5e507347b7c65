// Safe rewriting of files: the new content goes to a temporary file in the
// same directory, reaches the disk, and is renamed over the old file, so a
// failure at any point leaves the old file whole. A directory lock keeps two
// processes' read-modify-write cycles on the same file apart.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

namespace os {

// Replaces the file `nativePath` (OS form) with `bytes`. An existing file
// keeps its permission bits; a new one gets 0666 less the umask. A symbolic
// link is followed, so the file it names is replaced. False on failure, with
// errno set; the old file is then untouched and no temporary file is left.
bool AtomicWriteNative(const std::string& nativePath, std::string_view bytes);

// Makes a rename or creation inside the directory of `nativePath` durable:
// the directory itself reaches the disk. Callers use it after a rename whose
// result must survive a power cut, not only a killed process. False (errno
// set) when the directory cannot be opened or synced.
bool SyncParentDirectory(const std::string& nativePath);
// For tests: `observer` (nullptr for none) is called with each directory
// SyncParentDirectory syncs, before the sync. Returns the previous observer.
using DirectorySyncObserver = void (*)(const std::string& nativeDir);
DirectorySyncObserver SetDirectorySyncObserver(DirectorySyncObserver observer);

// AtomicWriteNative for a system path (cp1251, resolved without regard to
// case).
bool AtomicWriteFile(std::string_view path, std::string_view bytes);

// Reads a whole file. False (errno set) when it cannot be opened or read.
bool ReadNativeFile(const std::string& nativePath, std::string& bytes);

// True when this process may (re)write the file the atomic way: the file
// (which has a write bit: a file without one is read-only even for root)
// and its folder are writable, or, for a file not made yet, the nearest
// existing folder above it is. A write can still fail (a full disk); this
// tells who may write.
bool MayWriteNative(const std::string& nativePath);

// An advisory, blocking lock for read-modify-write cycles on the files of
// one directory: held from construction to destruction. Every writer of
// the layer (ini files, the registry store) takes it around re-reading and
// rewriting its file, so concurrent writers in other processes lose nothing.
// Where the file system offers no such lock the cycle runs unlocked.
class TDirectoryLock {
 public:
  // `nativeFilePath` names the file about to be rewritten; its directory is
  // locked.
  explicit TDirectoryLock(const std::string& nativeFilePath);
  ~TDirectoryLock();
  TDirectoryLock(const TDirectoryLock&) = delete;
  TDirectoryLock& operator=(const TDirectoryLock&) = delete;
  bool Locked() const noexcept { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// Appends `text` to a log file in one write (so entries of concurrent
// writers never interleave), creating the file; `truncate` empties it first.
// Never raises; false when the file cannot be opened or written.
bool AppendToFile(std::string_view fileName, std::string_view text, bool truncate = false);

}  // namespace os
