// A balance engine killed at a random point leaves the balance as it was
// before the run or as the run makes it, and always in step with its
// Stand-by table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/comps/tables/balfixture.h"

class BalKillTest : public BalTest {
 protected:
  void AddMany(int n) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("entries.dbf");
    t.Open();
    for (int i = 0; i < n; ++i) {
      int s = ++stamp_;
      t.Append();
      t.FieldByName("STAMP")->SetAsString("K" + std::to_string(s));
      t.FieldByName("DACC")->SetAsInteger(s % 37);
      t.FieldByName("DSUB")->SetAsInteger(s % 3);
      t.FieldByName("KACC")->SetAsInteger(s % 41);
      t.FieldByName("KSUB")->SetAsInteger(s % 2);
      t.FieldByName("SUMMA")->SetAsFloat((s % 1000) / 4.0);
      t.Post();
    }
    t.Close();
  }
  // Runs `work` in a child; `ready` is written to the pipe when the part to
  // interrupt begins. Kills the child after `delay` from then (or lets it
  // finish when the delay is negative); returns the time the part took
  // when it finished.
  template <class Work>
  double RunChild(Work work, double delayMs) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      try {
        work(fds[1]);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(fds[1]);
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    auto start = std::chrono::steady_clock::now();
    if (delayMs >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delayMs * 1000)));
      kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    if (delayMs < 0) { EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0); }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  void CheckOldOrNew(const Balance& before, const Balance& after, int point) {
    Balance now = ReadBalance();
    EXPECT_TRUE(Same(now, before) || Same(now, after)) << "point " << point;
    EXPECT_TRUE(Same(now, Expected("stand.dbf"))) << "balance and Stand-by differ at point " << point;
  }
};

TEST_F(BalKillTest, FullBuildKilledAnywhere) {
  AddMany(1000);
  NewEngine()->FullExecute();
  auto build = [&](int fd) {
    owner_ = std::make_unique<TComponent>(nullptr);
    TBslExec* e = NewEngine();
    ASSERT_EQ(write(fd, "r", 1), 1);
    e->FullExecute();
  };
  AddMany(100);
  double full = RunChild(build, -1);  // how long a build takes
  std::mt19937 rng(7);
  for (int point = 0; point < 10; ++point) {
    AddMany(100);
    Balance before = ReadBalance();
    Balance after = Expected();
    RunChild(build, std::uniform_real_distribution<double>(0, full * 1.1)(rng));
    CheckOldOrNew(before, after, point);
  }
}

TEST_F(BalKillTest, UpdateKilledAnywhere) {
  AddMany(1000);
  NewEngine()->FullExecute();
  std::mt19937 rng(11);
  auto update = [&](int fd) {
    owner_ = std::make_unique<TComponent>(nullptr);
    TBslExec* e = NewEngine();
    pd_->Open();
    std::mt19937 r(static_cast<unsigned>(getpid()));
    for (int i = 0; i < 100; ++i) {
      pd_->First();
      pd_->MoveBy(static_cast<int>(r() % 1000));
      pd_->Edit();
      pd_->FieldByName("KACC")->SetAsInteger(static_cast<int>(r() % 50));
      pd_->FieldByName("SUMMA")->SetAsFloat(static_cast<double>(r() % 500));
      pd_->Post();
    }
    ASSERT_EQ(write(fd, "r", 1), 1);
    if (!e->FastExecute()) _exit(4);
  };
  Balance before = ReadBalance();
  double fast = RunChild(update, -1);
  ASSERT_TRUE(Same(ReadBalance(), Expected()));
  for (int point = 0; point < 10; ++point) {
    before = ReadBalance();
    // The child's edits are in the entries file before the update starts;
    // its cache dies with it, so the next rounds' balance is rebuilt first.
    RunChild(update, std::uniform_real_distribution<double>(0, fast * 1.1)(rng));
    CheckOldOrNew(before, Expected(), point);
    owner_ = std::make_unique<TComponent>(nullptr);
    NewEngine(false)->FullExecute();
  }
}

// Many edits over few balance keys: the Stand-by table takes more writes
// than the balance and becomes the commit point; a kill still leaves the
// old balance or the new.
TEST_F(BalKillTest, UpdateOfManyEditsOnFewKeysKilledAnywhere) {
  AddMany(1000);
  NewEngine()->FullExecute();
  std::mt19937 rng(13);
  auto update = [&](int fd) {
    owner_ = std::make_unique<TComponent>(nullptr);
    TBslExec* e = NewEngine();
    pd_->Open();
    std::mt19937 r(static_cast<unsigned>(getpid()));
    for (pd_->First(); !pd_->Eof(); pd_->Next()) {
      if (r() % 3 == 0) continue;
      pd_->Edit();
      pd_->FieldByName("SUMMA")->SetAsFloat(static_cast<double>(r() % 500));
      pd_->Post();
    }
    ASSERT_EQ(write(fd, "r", 1), 1);
    if (!e->FastExecute()) _exit(4);
  };
  double fast = RunChild(update, -1);
  ASSERT_TRUE(Same(ReadBalance(), Expected()));
  for (int point = 0; point < 10; ++point) {
    Balance before = ReadBalance();
    RunChild(update, std::uniform_real_distribution<double>(0, fast * 1.1)(rng));
    CheckOldOrNew(before, Expected(), point);
    owner_ = std::make_unique<TComponent>(nullptr);
    NewEngine(false)->FullExecute();
  }
}
