// The file-server update lock: taking and releasing it, other users'
// markers, a busy "update.lck" with its retries and time cap, markers left
// by dead processes, empty ids, nesting, marker mode and the log-in rule.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/db/dbierrors.h"
#include "platform/rtl/sysutils.h"
#include "sync/lockfiles.h"
#include "sync/sr_flmn.h"
#include "tests/sync/syncfixture.h"

namespace {

// A fake monotonic clock: every wait advances it; nothing really sleeps.
struct FakeClock {
  long long now = 1000;
  std::vector<int> waits;
  void Install(TUpdateLock& lock) {
    lock.Timing.NowMs = [this] { return now; };
    lock.Timing.SleepMs = [this](int ms) {
      waits.push_back(ms);
      now += ms;
    };
  }
};

// Holds a write lock on a file through its own open file description.
struct Holder {
  int fd = -1;
  explicit Holder(const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  }
  ~Holder() { ::close(fd); }
};

pid_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

class UpdateLockTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    WriteUsers({{"Admin", "1"}, {std::string(CP1251("Кассир")), "7"}});
  }
  std::string Shared(const std::string& name) { return Path("shared/" + name); }
};

TEST_F(UpdateLockTest, FreeLockIsTakenAtOnceAndReleased) {
  TUpdateLock lock(SharedDir());
  FakeClock clock;
  clock.Install(lock);
  lock.Lock("1");
  EXPECT_TRUE(lock.Held());
  EXPECT_TRUE(std::filesystem::exists(Shared("user_1.lck")));
  EXPECT_TRUE(clock.waits.empty());
  std::string text = ReadFile(Shared("update.lck"));
  EXPECT_EQ(text.rfind("> ", 0), 0u);
  EXPECT_NE(text.find("\n\tUpdated by UserID: 1"), std::string::npos);
  // update.lck is free again: another description can lock it.
  Holder h(Shared("update.lck"));
  lock.Unlock();
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(std::filesystem::exists(Shared("user_1.lck")));
  lock.Unlock();  // nothing held: nothing happens
}

TEST_F(UpdateLockTest, AnotherUsersMarkerFailsAtOnceWithTheUsersName) {
  TFileServerManager other(nullptr, SharedDir());
  other.UpdateLock().Lock("7");
  TFileServerManager me(nullptr, SharedDir());
  FakeClock clock;
  clock.Install(me.UpdateLock());
  try {
    me.UpdateLock().Lock("1");
    FAIL() << "lock taken over another user's marker";
  } catch (const EUserLockFileError& e) {
    EXPECT_EQ(e.Message, AnsiString(CP1251("Другой пользователь уже изменяет данные. ID: 7, имя: Кассир")));
    EXPECT_EQ(e.UserID, "7");
  }
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_FALSE(std::filesystem::exists(Shared("user_1.lck")));
  EXPECT_FALSE(me.LockHeld());
  other.UnLock();
  me.UpdateLock().Lock("1");
  EXPECT_TRUE(me.LockHeld());
}

TEST_F(UpdateLockTest, UnknownIdShowsTheIdAsName) {
  TUpdateLock holder(SharedDir());
  holder.Lock("42");
  TFileServerManager me(nullptr, SharedDir());
  try {
    me.UpdateLock().Lock("1");
    FAIL();
  } catch (const EUserLockFileError& e) {
    EXPECT_EQ(e.Message, AnsiString(CP1251("Другой пользователь уже изменяет данные. ID: 42, имя: 42")));
  }
}

TEST_F(UpdateLockTest, BusyUpdateLckIsRetriedFiveTimesThenRaises) {
  Holder busy(Shared("update.lck"));
  TUpdateLock lock(SharedDir());
  FakeClock clock;
  clock.Install(lock);
  try {
    lock.Lock("1");
    FAIL();
  } catch (const ELockFileError& e) {
    EXPECT_NE(e.Message.find("update.lck"), std::string::npos);
  }
  EXPECT_EQ(clock.waits, (std::vector<int>{3000, 3000, 3000, 3000}));
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(std::filesystem::exists(Shared("user_1.lck")));
}

TEST_F(UpdateLockTest, TimeCapEndsWithTheErrorNeverWithSuccess) {
  Holder busy(Shared("update.lck"));
  TUpdateLock lock(SharedDir());
  FakeClock clock;
  clock.Install(lock);
  // Each wait takes far longer than asked (a stalled machine).
  lock.Timing.SleepMs = [&clock](int ms) {
    clock.waits.push_back(ms);
    clock.now += 20000;
  };
  EXPECT_THROW(lock.Lock("1"), ELockFileError);
  EXPECT_EQ(clock.waits.size(), 2u);  // attempts at 0, 20 s, 40 s: the cap stops it
  EXPECT_FALSE(lock.Held());
}

TEST_F(UpdateLockTest, MarkersOfDeadProcessesAreCleared) {
  // One with this host's dead pid, one nobody holds a lock on.
  WriteFile(Shared("user_7.lck"), "pid=" + std::to_string(DeadPid()) + "\nhost=" + LockHostName() + "\n");
  WriteFile(Shared("USER_9.LCK"), "");
  TUpdateLock lock(SharedDir());
  lock.Lock("1");
  EXPECT_TRUE(lock.Held());
  EXPECT_FALSE(std::filesystem::exists(Shared("user_7.lck")));
  EXPECT_FALSE(std::filesystem::exists(Shared("USER_9.LCK")));
}

TEST_F(UpdateLockTest, MarkerOfAKilledHolderProcessIsCleared) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    TUpdateLock lock(SharedDir());
    lock.Lock("7");
    char c = 1;
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  TUpdateLock lock(SharedDir());
  EXPECT_THROW(lock.Lock("1"), EUserLockFileError);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  lock.Lock("1");
  EXPECT_TRUE(lock.Held());
  close(ready[0]);
  close(ready[1]);
}

TEST_F(UpdateLockTest, EmptyIdNeverPasses) {
  TUpdateLock lock(SharedDir());
  EXPECT_THROW(lock.Lock(""), ELockFileError);
  Holder live(Shared("user_.lck"));  // a held marker without an id
  try {
    lock.Lock("1");
    FAIL();
  } catch (const EUserLockFileError& e) {
    EXPECT_EQ(e.UserID, "");
  }
}

TEST_F(UpdateLockTest, LocksDoNotNest) {
  TFileServerManager me(nullptr, SharedDir());
  me.UpdateLock().Lock("7");
  try {
    me.UpdateLock().Lock("7");
    FAIL();
  } catch (const EUserLockFileError& e) {
    EXPECT_EQ(e.UserID, "7");
  }
  EXPECT_TRUE(me.LockHeld());
  me.UnLock();
  EXPECT_FALSE(std::filesystem::exists(Shared("user_7.lck")));
}

TEST_F(UpdateLockTest, ManagerLocksOnlyForALoggedInUser) {
  TFileServerManager me(nullptr, SharedDir());
  EXPECT_THROW(me.WriteLock(), EDatabaseError);
  EXPECT_EQ(me.Login("admin", ""), 0);
  me.WriteLock();
  EXPECT_TRUE(std::filesystem::exists(Shared("user_1.lck")));
  me.UnLock();
}

TEST_F(UpdateLockTest, MarkerModeUsesExclusiveCreation) {
  WriteFile(Shared("System/settings.ini"), "[Sync]\r\nLockMode=markers\r\n");
  TFileServerManager a(nullptr, SharedDir()), b(nullptr, SharedDir());
  ASSERT_EQ(a.UpdateLock().Mode, TLockMode::Markers);
  // update.lck left by a dead process of this host is taken over.
  WriteFile(Shared("update.lck"), "> x\n\tUpdated by UserID: 9\npid=" + std::to_string(DeadPid()) +
                                      "\nhost=" + LockHostName() + "\n");
  a.UpdateLock().Lock("1");
  EXPECT_FALSE(std::filesystem::exists(Shared("update.lck")));
  EXPECT_THROW(b.UpdateLock().Lock("7"), EUserLockFileError);
  a.UnLock();
  b.UpdateLock().Lock("7");
  // A marker of another host is never judged: it stands until removed.
  b.UnLock();
  WriteFile(Shared("user_5.lck"), "pid=1\nhost=elsewhere-host\n");
  EXPECT_THROW(a.UpdateLock().Lock("1"), EUserLockFileError);
}

}  // namespace
