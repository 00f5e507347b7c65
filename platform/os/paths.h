// File names of the system and how they reach the Linux file system.
// Inside the system a path is cp1251 text in the Windows style ("\" between
// parts, drive-less, any case); on disk names are UTF-8 and "/" separates.
// A path that does not exist as written is resolved part by part without
// regard to case (task trees are copied from Windows). docs/os-layer.md.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

// ---------------------------------------------------------------------------
// The class library's file-name functions. "\" and "/" both separate parts; a
// colon counts as a delimiter only as a drive ("C:"), since Linux names may
// hold colons.

// The directory part with its trailing delimiter ("" when there is none).
AnsiString ExtractFilePath(std::string_view fileName);
// The directory part without a trailing delimiter (a root keeps its "\").
AnsiString ExtractFileDir(std::string_view fileName);
// The part after the last delimiter.
AnsiString ExtractFileName(std::string_view fileName);
// The extension with its dot, "" when the name part has no dot.
AnsiString ExtractFileExt(std::string_view fileName);
// The name with its extension replaced; an empty extension removes it.
AnsiString ChangeFileExt(std::string_view fileName, std::string_view extension);
// The absolute form in the system's style: "\home\user\Task\Data\x.db".
// A drive letter is dropped, "." and ".." and doubled delimiters are folded,
// a relative name is taken from the current directory, a trailing delimiter
// stays. "" stays "".
AnsiString ExpandFileName(std::string_view fileName);
// The short (8.3) form of a name. Linux names have no short form: both
// return the name as given (GetShortPathName: "" for a file that does not
// exist, as the system call fails then).
AnsiString ExtractShortPathName(std::string_view fileName);
AnsiString GetShortPathName(std::string_view fileName);
// True when the character at `index` (1-based) is "\" or "/".
bool IsPathDelimiter(std::string_view s, int index);
// Appends "\" unless the text already ends in a delimiter ("" becomes "\").
AnsiString IncludeTrailingBackslash(std::string_view s);
AnsiString IncludeTrailingPathDelimiter(std::string_view s);
// Drops one trailing delimiter.
AnsiString ExcludeTrailingBackslash(std::string_view s);
AnsiString ExcludeTrailingPathDelimiter(std::string_view s);
// The RX Library directory rule: "" stays "", a text ending in ":" or a
// delimiter stays, a single letter becomes a drive root ("C:\"), anything
// else gets "\" appended.
AnsiString NormalDir(std::string_view dirName);

namespace os {

// The OS form of a system path, without looking at the disk: cp1251 to UTF-8,
// "\" to "/", a leading drive letter dropped ("C:\x" is "/x", "C:x" is "x").
std::string NativePath(std::string_view path);

// NativePath, then each part that does not exist as written is looked up in
// its directory without regard to case (cp1251 case rules). Parts from the
// first one that has no match on are kept as written, so the result also
// names files about to be created. Among several case variants the first in
// byte order wins.
std::string ResolvePath(std::string_view path);

// The system form of an OS path: UTF-8 to cp1251, "/" to "\".
AnsiString PathFromNative(std::string_view native);

// A system path as messages show it to the user: the OS form with the
// letter case found on disk ("/home/anna/Task/Macro/DEMO.WZN"), in cp1251.
AnsiString ShownPath(std::string_view path);

// The name of the entry of directory `nativeDir` that equals `name` (cp1251)
// without regard to case: the exact name when it exists, else the first
// case-insensitive match in byte order, else "".
std::string FindEntryNoCase(const std::string& nativeDir, std::string_view name);

// The current directory in the system's form with a trailing "\".
AnsiString GetCurrentDir();
bool SetCurrentDir(std::string_view dir);

// The user's configuration directory for the system (OS form, no trailing
// "/"): $XDG_CONFIG_HOME/zot, else $HOME/.config/zot. Not created here.
std::string ConfigDir();

// A directory private to the current user for run-time files (locks,
// sockets): $XDG_RUNTIME_DIR/zot, else /tmp/zot-<uid>. Created with mode 0700
// when missing; "" when it cannot be created or is not safely owned.
std::string RuntimeDir();

// Makes the class library's file streams (and so TStrings::LoadFromFile and
// the like) resolve system paths through ResolvePath. Programs call it once
// at start.
void InstallFileNameMapper();

}  // namespace os
