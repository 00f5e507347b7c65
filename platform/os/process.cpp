// Process start by absolute path with an argument vector (posix_spawn, no
// shell), the default-program open through xdg-open, and the reaping of the
// children we start.
#include "platform/os/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"

// Starts other programs, waits for them, and reports the program's own path and arguments from
// /proc. StartProcess and OpenDocument each build a native path and an argument vector and hand
// them to Spawn, which first collects ended children, then starts the new one and records its id
// in the list behind Children. WaitForProcess takes an id out of that list once it has collected
// the process. The list has no lock, so calls that use it must not overlap between threads.
extern char** environ;

namespace os {

namespace {

std::vector<int>& Children() {
  static std::vector<int> children;
  return children;
}

// Collects children that have ended, so none stays a zombie.
void ReapChildren() {
  auto& children = Children();
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](int pid) {
                                  int status = 0;
                                  // waitpid gives 0 while the child still runs. Its id (ended) and
                                  // -1 (no such child) both drop the entry. Asking for each
                                  // recorded id, not for any child, leaves processes started by
                                  // other code alone.
                                  return ::waitpid(pid, &status, WNOHANG) != 0;
                                }),
                 children.end());
}

bool IsExecutableFile(const std::string& native) {
  struct stat st;
  // The file type is checked as well because access also grants X_OK on a directory that can be
  // searched.
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

int Spawn(const std::string& program, const std::vector<std::string>& argv, bool searchPath) {
  ReapChildren();
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers lead into the strings of `argv`, which therefore must outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask.
  sigset_t none, all;
  // A blocked or ignored signal stays so across exec, so without these settings the child would
  // inherit our choices.
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Descriptors above the standard three stay behind, whether or not their
  // owner marked them close-on-exec: a lock inherited by a child would
  // outlive us.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error number, so it is copied to errno, where the other failures of
    // StartProcess are reported too.
    errno = rc;
    return 0;
  }
  Children().push_back(pid);
  return pid;
}

std::string SelfExe() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return std::string();
  // readlink writes no terminating null; the count it returned sets the length.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace

AnsiString ProgramFileName() { return PathFromNative(SelfExe()); }

AnsiString ProgramDir() {
  AnsiString file = ProgramFileName();
  std::size_t slash = file.find_last_of('\\');
  return slash == AnsiString::npos ? AnsiString() : file.substr(0, slash + 1);
}

int StartProcess(const AnsiString& program, const std::vector<AnsiString>& args) {
  std::string native = ResolvePath(program);
  // The test follows the conversion, so "C:\bin\x" passes as "/bin/x" while a bare "x" is refused.
  if (native.empty() || native.front() != '/') {
    errno = EINVAL;  // only absolute paths: nothing is looked up on PATH
    return 0;
  }
  // The length test leaves at least one character of the name once a four-character ending is
  // removed.
  if (!IsExecutableFile(native) && program.size() > 4) {
    std::string_view ext(program.data() + program.size() - 4, 4);
    // Fold gives upper case, so the comparison text must be upper case too.
    if (detail::Fold(ext) == ".EXE") {
      std::string bare = ResolvePath(program.substr(0, program.size() - 4));
      if (IsExecutableFile(bare)) native = bare;
    }
  }
  if (!IsExecutableFile(native)) {
    errno = ENOENT;
    return 0;
  }
  std::vector<std::string> argv;
  // The child's argv[0] is the path as resolved on disk, not the spelling the caller used.
  argv.push_back(native);
  for (const AnsiString& a : args) argv.push_back(Utf8FromAnsi(a));
  return Spawn(native, argv, false);
}

bool OpenDocument(const AnsiString& fileName) {
  std::string native = ResolvePath(ExpandFileName(fileName));
  // The absolute path starts with "/", so xdg-open can never take it for an
  // option.
  return Spawn("xdg-open", {"xdg-open", native}, true) != 0;
}

bool WaitForProcess(int pid, int timeoutMs, int* exitCode) {
  // The monotonic clock keeps a change of the system time from shortening or stretching the wait.
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    // A negative time-out blocks in waitpid. Otherwise the call returns at once and the loop
    // polls, so a time-out of 0 checks a single time.
    pid_t r = ::waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == pid) {
      auto& children = Children();
      // A collected id may be reused by the system, so it must leave the list before the reaper
      // asks about it again.
      children.erase(std::remove(children.begin(), children.end(), pid), children.end());
      if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return true;
    }
    // An interrupted call is tried again; other errors, such as an id that is not our child, end
    // the wait.
    if (r < 0 && errno != EINTR) return false;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s is 1000 - 800 =
    // 200 ms.
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (timeoutMs >= 0 && elapsed >= timeoutMs) return false;
    timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace os

namespace {
const std::vector<AnsiString>& CommandLine() {
  static const std::vector<AnsiString> args = [] {
    std::vector<AnsiString> v;
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return v;
    std::string all;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    std::size_t start = 0;
    while (start < all.size()) {
      // Each argument ends in a null byte, and empty ones are kept: "a", "", "b" stays three
      // entries.
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      v.push_back(AnsiFromUtf8(std::string_view(all).substr(start, end - start)));
      start = end + 1;
    }
    return v;
  }();
  return args;
}
}  // namespace

int ParamCount() {
  int n = static_cast<int>(CommandLine().size()) - 1;
  // An unreadable command line leaves an empty list, and the resulting -1 becomes 0.
  return n < 0 ? 0 : n;
}

AnsiString ParamStr(int index) {
  if (index == 0) return os::ProgramFileName();
  if (index < 0 || index > ParamCount()) return AnsiString();
  return CommandLine()[static_cast<std::size_t>(index)];
}
