// zrun's task databases: "zkPrimDocs", "zkTemp" and "zkShared" opened over a
// task tree as the main program's task loading opens them, so that a macro's
// data set without a database name lands in the task's temporary database.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

class TComponent;
class TNetworkManager;

// For the commands that run macros ("run", "exec"): the task tree is the
// directory of `--task DIR` among `args`, else the current directory. Its
// "Data" and "Temp" folders are created when missing; "zkPrimDocs" (Data)
// and "zkTemp" (Temp) are opened, "zkShared" gets the Data folder like a
// local task's shared database, and the session's private directory becomes
// Temp. The returned owner keeps the three databases for the program's run;
// null for other commands. A database that cannot be opened is reported on
// standard error and the run goes on without it.
std::unique_ptr<TComponent> OpenTaskDatabases(std::string_view command, const std::vector<std::string>& args);

// The manager and loaders of a shared task, made as the main program's task
// start makes them for the task's type: the task is the entry of the task
// list (the registry) whose path is `root`. A file-server task gets its
// manager with both loaders over "zkShared", which is pointed at the shared
// store's Data folder, and `userName` is logged in (the password comes from
// the environment variable ZOT_PASSWORD, empty when unset: never from the
// command line). Null with `error` empty for a local task or one the list
// does not hold; null with `error` set when the task cannot be set up.
std::unique_ptr<TNetworkManager> OpenSharedTask(const std::string& root, const AnsiString& userName,
                                                std::string& error);
