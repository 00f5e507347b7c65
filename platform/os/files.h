// The class library's file routines over the Linux file system: tests,
// directories, delete/rename/copy, file ages, attributes (mapped onto mode
// bits, dot names and an extended attribute), the file search with Windows
// masks, and file handles whose share modes are emulated with locks.
// All names are system paths (cp1251, Windows style; see paths.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"  // fmOpenRead ... fmShareDenyNone

// ---------------------------------------------------------------------------
// File attributes, with their Linux meaning (docs/os-layer.md):
//   faReadOnly  the owner write bit is clear; setting it clears every write
//               bit, clearing it gives the owner write. Honoured by this
//               layer even for root: writes, deletes and overwrites fail.
//   faHidden    the name starts with "." (always), or set by FileSetAttr.
//   faSysFile   set by FileSetAttr only.
//   faArchive   on for every file unless FileSetAttr cleared it.
//   faDirectory a directory.
// faHidden, faSysFile and faArchive set by FileSetAttr live in the extended
// attribute "user.zot.attrib" (decimal text); where the file system has no
// extended attributes, setting one that differs from the default fails.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

// True when the name is an existing file (not a directory).
bool FileExists(std::string_view fileName);
// True when the name is an existing directory.
bool DirectoryExists(std::string_view dirName);
// The RX Library's name for DirectoryExists.
inline bool DirExists(std::string_view dirName) { return DirectoryExists(dirName); }
// Creates every missing directory of the path; true when it exists at the
// end. An empty path raises EInOutError "Unable to create directory".
bool ForceDirectories(std::string_view dirName);
// Creates one directory (its parent must exist).
bool CreateDir(std::string_view dirName);
// Removes an empty directory.
bool RemoveDir(std::string_view dirName);
// Deletes a file. Fails for directories, read-only files and files that a
// handle of FileOpen/FileCreate holds open (in any process), as on Windows.
bool DeleteFile(std::string_view fileName);
// Renames (moves) a file or directory. Fails when the new name exists (a
// change of case alone is allowed) or a handle holds the file open.
bool RenameFile(std::string_view oldName, std::string_view newName);
// Copies a file with its permission bits, attributes and last-write time
// (which is what file ages compare): to a temporary file beside the target,
// then renamed over it. With failIfExists an existing target is kept and the
// copy fails; otherwise a read-only target or one held open fails the copy.
bool CopyFile(std::string_view existingName, std::string_view newName, bool failIfExists = false);

// The last-write time of a file as a file age: whole seconds since
// 1970-01-01 UTC (a 64-bit number, compared as such); -1 when the file does
// not exist or is a directory.
std::int64_t FileAge(std::string_view fileName);
// The local date and time of a file age as a TDateTime value.
double FileAgeToDateTime(std::int64_t age);

// The attribute bits of a file or directory, -1 when it does not exist.
int FileGetAttr(std::string_view fileName);
// Sets faReadOnly, faHidden, faSysFile and faArchive (other bits are
// ignored). 0 on success, else a Windows error number (2 not found,
// 5 access denied, 50 not supported).
int FileSetAttr(std::string_view fileName, int attr);

// ---------------------------------------------------------------------------
// File search.

namespace os {
struct FindState;
}

// One found entry. Time is the entry's file age, Name its name without
// directory (cp1251). The search state travels with the record.
struct TSearchRec {
  std::int64_t Time = 0;
  std::int64_t Size = 0;
  int Attr = 0;
  AnsiString Name;
  int ExcludeAttr = 0;
  std::shared_ptr<os::FindState> FindHandle;
};

// Starts a search for `path`: a directory part (resolved without regard to
// case) and a mask with the Windows wildcard rules (see MatchesMask). Normal,
// read-only and archive entries are always found; hidden, system and
// directory entries only when `attr` holds their bit. With faDirectory the
// entries "." and ".." are found too, as on Windows. Entries are returned in
// the order of their upper-cased names. Returns 0 and fills `f` with the
// first entry, else 2 (no match), 3 (directory missing) or 18 (matches, but
// none with the asked attributes). Names holding characters outside the code
// page are not found.
int FindFirst(std::string_view path, int attr, TSearchRec& f);
// The next entry: 0, or 18 when there are no more.
int FindNext(TSearchRec& f);
// Ends the search (also done when the record goes away).
void FindClose(TSearchRec& f);

namespace os {
// The Windows file-mask rules, without regard to case (cp1251):
//   "*" and "*.*" match every name; "*" matches any run of characters;
//   "?" matches one character, and "?"s before a "." of the mask or at its
//   end also match nothing ("a?.txt" matches "a.txt"); "*." before the
//   extension cannot swallow the name's last dot; ".*" at the end also
//   matches a name without extension ("abc.*" matches "abc"); a mask ending
//   in "." matches only names without a dot ("*." = no extension).
// Names are not matched through 8.3 short forms (there are none here).
bool MatchesMask(std::string_view name, std::string_view mask);
}  // namespace os

// ---------------------------------------------------------------------------
// File handles. A handle is a positive number; -1 means failure. Share modes
// are kept between handles of all processes with advisory locks that only
// this layer takes: an open fails when it asks for access that another
// handle denies, or denies access that another handle has. fmShareCompat is
// exclusive, as on Windows. A handle is never inherited by started programs.

// Opens an existing file: mode = access (fmOpenRead, fmOpenWrite,
// fmOpenReadWrite) | share (fmShareCompat ... fmShareDenyNone). Write access
// to a read-only file fails.
int FileOpen(std::string_view fileName, unsigned mode);
// Creates or empties a file, opened for reading and writing, exclusively.
int FileCreate(std::string_view fileName);
// Reads up to `count` bytes; the number read, -1 on failure.
int FileRead(int handle, void* buffer, int count);
// Writes `count` bytes; the number written, -1 on failure.
int FileWrite(int handle, const void* buffer, int count);
// Moves the position (origin 0 start, 1 current, 2 end); the new position,
// -1 on failure.
std::int64_t FileSeek(int handle, std::int64_t offset, int origin);
void FileClose(int handle);
