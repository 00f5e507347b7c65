// The demo file-server task of the run command: a shared store (the demo
// task's tree with its compiled modules, a users file of two users, the
// shared database's "reloads" and "rights") and two workstation folders
// that hold no modules of their own (they fetch them from the shared tree
// on demand), each with its own registry file listing the task.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/ansistring.h"

// Builds the demo task's tree with its compiled modules in the task folder
// (first argument) from the sources in the second (both in the system's path
// form); the main program's demo task preparation.
using TDemoTaskMaker = std::function<bool(const AnsiString& taskDir, const AnsiString& examplesDir)>;

// Prepares the demo under `root` (a native path) from the sources in
// `examplesDir` (native): root/shared (its task tree made by `makeTask`),
// root/ws1 (user "Анна", id 1), root/ws2 (user "Борис", id 2), root/ws<N>/registry.txt with the task and
// QuickLogin set, so that a ZOT started with ZOT_REGISTRY pointing there
// opens the task at once. Both users' menu holds "Синхронизация" over the
// synchronised table entries.dbf (module SYNCDEMO), made on both
// workstations, its shared copy filled from the first. Raises on failure;
// an existing shared store is kept (only the registry entries are written
// again), unless it lacks the shared entries (an earlier demo's): then it
// is made anew.
void PrepareFileServerDemo(const std::string& root, const std::string& examplesDir, const TDemoTaskMaker& makeTask);
