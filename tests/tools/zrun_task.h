// zrun's task databases: "zkPrimDocs", "zkTemp" and "zkShared" opened over a
// task tree as the main program's task loading opens them, so that a macro's
// data set without a database name lands in the task's temporary database.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TComponent;

// For the commands that run macros ("run", "exec"): the task tree is the
// directory of `--task DIR` among `args`, else the current directory. Its
// "Data" and "Temp" folders are created when missing; "zkPrimDocs" (Data)
// and "zkTemp" (Temp) are opened, "zkShared" gets the Data folder like a
// local task's shared database, and the session's private directory becomes
// Temp. The returned owner keeps the three databases for the program's run;
// null for other commands. A database that cannot be opened is reported on
// standard error and the run goes on without it.
std::unique_ptr<TComponent> OpenTaskDatabases(std::string_view command, const std::vector<std::string>& args);
