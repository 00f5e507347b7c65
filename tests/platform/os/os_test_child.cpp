// Helper program of the OS layer's tests, started as a real second process:
//   hold NAME FILE        take the instance guard NAME, write "acquired" to
//                         FILE, then wait (up to 20 s) for one raise request
//                         and append "raised"; exit 0, or 2 when refused
//   second NAME           a second start: exit 3 when refused and the raise
//                         request was handed over, 4 when refused and not,
//                         0 when it became the instance
//   spawn-hold NAME PROG  take the guard, start PROG (an absolute path) with
//                         the argument "1" and exit at once
//   args FILE ARGS...     write each argument on its own line to FILE
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/instance.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

namespace {

void WriteText(const char* file, const char* text, const char* mode) {
  if (FILE* f = std::fopen(file, mode)) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  std::string mode = argv[1];
  if (mode == "hold" && argc == 4) {
    os::TInstanceGuard guard(argv[2]);
    if (guard.Acquire() != os::TInstanceGuard::TAcquire::Acquired) return 2;
    bool raised = false;
    guard.OnRaise = [&] { raised = true; };
    WriteText(argv[3], "acquired\n", "w");
    for (int i = 0; i < 200 && !raised; ++i) {
      pollfd p{guard.NotifyHandle(), POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) guard.ProcessRequests();
    }
    if (raised) WriteText(argv[3], "raised\n", "a");
    return raised ? 0 : 1;
  }
  if (mode == "second" && argc == 3) {
    os::TInstanceGuard guard(argv[2]);
    switch (guard.Acquire()) {
      case os::TInstanceGuard::TAcquire::AlreadyRunning: return guard.RequestRaise() ? 3 : 4;
      case os::TInstanceGuard::TAcquire::Acquired: return 0;
      default: return 5;
    }
  }
  if (mode == "spawn-hold" && argc == 4) {
    os::TInstanceGuard guard(argv[2]);
    if (guard.Acquire() != os::TInstanceGuard::TAcquire::Acquired) return 2;
    return os::StartProcess(os::PathFromNative(argv[3]), {"1"}) > 0 ? 0 : 1;
  }
  if (mode == "args" && argc >= 3) {
    WriteText(argv[2], "", "w");
    for (int i = 3; i < argc; ++i) {
      WriteText(argv[2], argv[i], "a");
      WriteText(argv[2], "\n", "a");
    }
    return 0;
  }
  return 64;
}
