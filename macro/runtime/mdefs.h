// Definitions files of the built-in functions ("mdefs*.xml" in the task's
// System directory): each describes the built-in table of an older release
// and becomes a redirect table of the Runner, so that modules compiled
// against that release still call the right routines. Loading is logged in
// "mdefs.log" (the last file read), a file that fails in a log of its own
// name with the extension ".log", and in the error log.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

class Runner;

namespace MDefs {
inline constexpr std::string_view SMetaFileCorrupted1 =
    CP1251("Файл определений поврежден (method - ID, Name, Type, ReturnType)");
inline constexpr std::string_view SMetaFileCorrupted3 = CP1251("Файл определений поврежден (argument - Type, ReturnType)");
inline constexpr std::string_view SMetaFileCorrupted4 = CP1251("Файл определений поврежден (version)");
inline constexpr std::string_view SMetaFileCorrupted5 = CP1251("Файл определений поврежден (config, info, methods)");
inline constexpr std::string_view kLoadingLog = "mdefs.log";
inline constexpr std::string_view kMask = "mdefs*.xml";
inline constexpr std::string_view kLoading = CP1251("Загрузка ");
inline constexpr std::string_view kMissing = CP1251("Отсутствует: ");
}  // namespace MDefs

// Reads every definitions file of `systemDir` (plain files only: read-only,
// hidden and system files are skipped) in the order the directory listing
// gives. For each, "mdefs.log" is started afresh with "Загрузка <name>"; a
// file that fails goes to the Runner's error log closure and is appended to
// its own ".log", and the next file is read. Never raises.
void LoadDefinitions(Runner& runner, const AnsiString& systemDir);

// Reads one definitions file into a redirect table of the Runner. Built-ins
// the current table cannot serve are filed as "UknownItem" and logged as
// missing in `loadingLog`. A file for the current module version that lists
// exactly as many built-ins as the current table adds nothing. Raises
// Exception with the SMetaFileCorrupted texts, the conversion error of a
// non-numeric number, the file error or the duplicate-name error of the
// table; nothing is added then.
void LoadDefinitionsFile(Runner& runner, const AnsiString& path, const AnsiString& loadingLog);

// One log entry: a line break, "> ", the date and time, a line break, the
// text. `truncate` starts the file afresh. Never raises.
void WriteLogEntry(const AnsiString& fileName, std::string_view text, bool truncate);
