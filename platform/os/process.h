// Starting programs: another program of the system by absolute path with an
// argument vector (never through a shell, never searched on PATH), and a
// document with the desktop's default program (xdg-open).
#pragma once

#include <vector>

#include "platform/rtl/ansistring.h"

namespace os {

// The running program's file and directory in the system's form
// ("\opt\zot\bin\ZOT", "\opt\zot\bin\").
AnsiString ProgramFileName();
AnsiString ProgramDir();

}  // namespace os

// The command line of the running program (cp1251): ParamStr(0) is the
// program file (ProgramFileName), ParamStr(1..ParamCount()) its arguments
// as the system passed them; "" beyond them. Read from /proc/self/cmdline,
// so it needs no help from main().
int ParamCount();
AnsiString ParamStr(int index);

namespace os {

// Starts the program `program` (a system path that must be absolute) with
// `args` as argv[1..] (cp1251, passed as UTF-8), in the current directory and
// environment. A name ending in ".exe" that does not exist is tried without
// the extension ("zotswitch.exe" starts "zotswitch"). Returns the process id,
// or 0 when the program is missing, not executable or cannot be started.
// The new process inherits no descriptors of ours except the standard ones,
// so it holds none of our locks. Finished children are reaped by later calls.
int StartProcess(const AnsiString& program, const std::vector<AnsiString>& args = {});

// Opens a document (a system path) with the desktop's default program:
// xdg-open from PATH with the absolute OS path as its only argument. True
// when xdg-open was started (not whether it found a program).
bool OpenDocument(const AnsiString& fileName);

// Waits up to `timeoutMs` (-1 for ever) for a process started by
// StartProcess or OpenDocument; true with its exit code (128 + signal when
// killed) once it ended.
bool WaitForProcess(int pid, int timeoutMs, int* exitCode = nullptr);

}  // namespace os
