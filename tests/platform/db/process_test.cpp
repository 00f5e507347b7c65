// Two processes on one table file: an exclusive open refuses the other
// process (lock error, category 40), record locks hold across processes,
// and concurrent shared writers lose nothing.
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/db/dbfixture.h"

namespace {

// A child process that runs `body` and exits with its result.
pid_t Spawn(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
      rc = 98;
    }
    _exit(rc);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Signal(int fd) {
  char c = 1;
  (void)!write(fd, &c, 1);
}

void Await(int fd) {
  char c;
  (void)!read(fd, &c, 1);
}

// 0 when the open succeeds, the error category when it is refused.
int TryOpen(TTable* t, bool exclusive) {
  t->SetExclusive(exclusive);
  try {
    t->Open();
    t->Close();
    return 0;
  } catch (const EDBEngineError& e) {
    return e.Errors[0].Category();
  }
}

}  // namespace

TEST_F(DbTest, ExclusiveOpenIsRefusedToAnotherProcess) {
  TTable* t = MakePeople("excl.db");
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = Spawn([&] {
    TTable* c = NewTable("excl.db");
    Await(toChild[0]);  // the parent holds the table exclusively
    int shared = TryOpen(c, false), excl = TryOpen(c, true);
    Signal(toParent[1]);
    Await(toChild[0]);  // the parent holds it shared
    int excl2 = TryOpen(c, true), shared2 = TryOpen(c, false);
    Signal(toParent[1]);
    Await(toChild[0]);  // closed
    int free = TryOpen(c, true);
    return (shared == 40 && excl == 40 && excl2 == 40 && shared2 == 0 && free == 0) ? 0 : 1;
  });
  t->SetExclusive(true);
  t->Open();
  Signal(toChild[1]);
  Await(toParent[0]);
  t->Close();
  t->SetExclusive(false);
  t->Open();
  Signal(toChild[1]);
  Await(toParent[0]);
  t->Close();
  Signal(toChild[1]);
  EXPECT_EQ(Wait(child), 0);
}

TEST_F(DbTest, RecordLockHoldsAcrossProcessesAndEditRereads) {
  TTable* t = MakePeople("lock.dbf");
  Fill(t, {{1, "A", "x", 1}, {2, "B", "y", 2}});
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = Spawn([&] {
    TTable* c = NewTable("lock.dbf");
    c->Open();
    c->Edit();  // locks record 1
    c->FieldByName("CITY")->SetAsString("child");
    Signal(toParent[1]);
    Await(toChild[0]);
    c->Post();
    c->Close();
    Signal(toParent[1]);
    return 0;
  });
  t->Open();
  Await(toParent[0]);
  try {
    t->Edit();
    ADD_FAILURE() << "edit of a locked record";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_LOCKED);
    EXPECT_EQ(e.Errors[0].Category(), 40);
    EXPECT_EQ(e.Message.substr(0, 30), "Record locked by another user.");
  }
  EXPECT_EQ(t->State(), dsBrowse);
  t->Next();
  t->Edit();  // another record is free
  t->Cancel();
  Signal(toChild[1]);
  Await(toParent[0]);
  t->First();
  t->Edit();  // now free, and read again
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "child");
  t->Post();
  EXPECT_EQ(Wait(child), 0);
}

TEST_F(DbTest, ConcurrentSharedWritersLoseNothing) {
  MakePeople("shared.dbf");
  constexpr int kEach = 150;
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k)
    kids.push_back(Spawn([&, k] {
      TTable* c = NewTable("shared.dbf");
      c->Open();
      for (int i = 0; i < kEach; ++i) {
        c->Append();
        c->FieldByName("ID")->SetAsInteger(k * 1000 + i);
        c->FieldByName("NAME")->SetAsString("p" + std::to_string(k));
        c->Post();
      }
      c->Close();
      return 0;
    }));
  // The parent writes too, while the children run.
  TTable* t = NewTable("shared.dbf");
  t->Open();
  for (int i = 0; i < kEach; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(5000 + i);
    t->Post();
  }
  for (pid_t p : kids) EXPECT_EQ(Wait(p), 0);
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 3 * kEach);
  std::vector<int> ids = Ids(t);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 0);
  EXPECT_EQ(ids.back(), 5000 + kEach - 1);
}
