// The single-instance guard between real processes: a second start is
// refused and its raise request reaches the first; the probe never takes the
// guard; programs started by the holder do not keep it alive.
#include "platform/os/instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/os/process.h"
#include "tests/platform/os/testdir.h"

namespace {

using TAcquire = os::TInstanceGuard::TAcquire;

bool WaitForText(const TTestDir& dir, const std::string& rel, const std::string& text) {
  for (int i = 0; i < 500; ++i) {
    if (dir.Read(rel) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

AnsiString Child() { return os::PathFromNative(OS_TEST_CHILD); }

}  // namespace

TEST(InstanceGuard, SecondStartIsRefusedAndRaisesTheFirst) {
  TTestDir dir;
  TScopedEnv env("XDG_RUNTIME_DIR", dir.Native());
  EXPECT_FALSE(os::TInstanceGuard::IsRunning());

  int first = os::StartProcess(Child(), {"hold", "WZOT", dir.Native("first.txt")});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForText(dir, "first.txt", "acquired\n"));
  EXPECT_TRUE(os::TInstanceGuard::IsRunning("WZOT"));
  EXPECT_FALSE(os::TInstanceGuard::IsRunning("OTHER"));
  {
    os::TInstanceGuard here;  // refused in this process too
    EXPECT_EQ(here.Acquire(), TAcquire::AlreadyRunning);
    EXPECT_FALSE(here.Owned());
  }

  int second = os::StartProcess(Child(), {"second", "WZOT"});
  ASSERT_GT(second, 0);
  int code = -1;
  ASSERT_TRUE(os::WaitForProcess(second, 10000, &code));
  EXPECT_EQ(code, 3) << "the second start must be refused and hand over its request";

  ASSERT_TRUE(os::WaitForProcess(first, 10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Read("first.txt"), "acquired\nraised\n");

  // The first instance has ended: the guard is free for the next start.
  EXPECT_FALSE(os::TInstanceGuard::IsRunning());
  os::TInstanceGuard next;
  EXPECT_EQ(next.Acquire(), TAcquire::Acquired);
  EXPECT_TRUE(os::TInstanceGuard::IsRunning());
  EXPECT_EQ(next.ProcessRequests(), 0);
  EXPECT_TRUE(next.RequestRaise(1000));  // a request to ourselves arrives as well
  int raises = 0;
  next.OnRaise = [&] { ++raises; };
  EXPECT_EQ(next.ProcessRequests(), 1);
  EXPECT_EQ(raises, 1);
}

TEST(InstanceGuard, ProbingNeverRefusesAStart) {
  TTestDir dir;
  TScopedEnv env("XDG_RUNTIME_DIR", dir.Native());
  { os::TInstanceGuard make; ASSERT_EQ(make.Acquire(), TAcquire::Acquired); }  // the lock file exists now
  pid_t prober = ::fork();
  ASSERT_GE(prober, 0);
  if (prober == 0) {
    int held = 0;
    for (int i = 0; i < 3000; ++i) held += os::TInstanceGuard::IsRunning() ? 1 : 0;
    _exit(held > 0 ? 0 : 1);
  }
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    os::TInstanceGuard guard;
    refused += guard.Acquire() == TAcquire::Acquired ? 0 : 1;
  }
  int status = 0;
  ::waitpid(prober, &status, 0);
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

TEST(InstanceGuard, StartedProgramsDoNotKeepTheGuard) {
  TTestDir dir;
  TScopedEnv env("XDG_RUNTIME_DIR", dir.Native());
  int holder = os::StartProcess(Child(), {"spawn-hold", "WZOT", "/bin/sleep"});
  ASSERT_GT(holder, 0);
  int code = -1;
  ASSERT_TRUE(os::WaitForProcess(holder, 10000, &code));
  ASSERT_EQ(code, 0);
  // The holder is gone while the program it started still runs.
  EXPECT_FALSE(os::TInstanceGuard::IsRunning());
}

TEST(InstanceGuard, NoRunTimeDirectory) {
  TTestDir dir;
  dir.MakeDir("zot");
  ::chmod(dir.Native("zot").c_str(), 0777);  // opened up to others: refused
  TScopedEnv env("XDG_RUNTIME_DIR", dir.Native());
  os::TInstanceGuard guard;
  EXPECT_EQ(guard.Acquire(), TAcquire::Unavailable);
  EXPECT_FALSE(os::TInstanceGuard::IsRunning());
  EXPECT_FALSE(guard.RequestRaise(100));
}
