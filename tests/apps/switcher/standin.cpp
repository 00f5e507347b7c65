// A stand-in for the main program in the restart tests: it holds the
// single-instance guard "WZOT" like ZOT, appends one line per start to the
// file named by ZOT_STANDIN_LOG ("start <mode> quicklogin=<n>"), resets
// "QuickLogin" as ZOT's first showing does, and then by its arguments:
//   logoff <ms>  starts the restart program as ZOT's close does, waits, ends
//   hold <ms>    waits, ends
//   (none)       ends at once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/instance.h"
#include "platform/os/paths.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/taskshell.h"

namespace GS = GlobalStrings;

int main(int argc, char** argv) {
  os::InstallFileNameMapper();
  os::TInstanceGuard guard;
  if (guard.Acquire() != os::TInstanceGuard::TAcquire::Acquired) return 3;
  const std::string mode = argc > 1 ? argv[1] : "";
  const int ms = argc > 2 ? std::atoi(argv[2]) : 0;
  const int quick = RegReadInteger(GS::RegCompanies, GS::RegQuickLogin, 0);
  if (quick != 0) RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 0);
  std::string line = "start " + (mode.empty() ? std::string("plain") : mode) + " quicklogin=" + std::to_string(quick);
  if (mode == "logoff") line += StartRestartProgram() ? " restart" : " no-restart";
  if (const char* log = std::getenv("ZOT_STANDIN_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}
