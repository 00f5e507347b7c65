// Two processes on one table file: an exclusive open refuses the other
// process (lock error, category 40), record locks hold across processes,
// and concurrent shared writers lose nothing.
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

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

// A process killed at a random moment while it posts loses none of the
// records whose Post returned, and the table opens afterwards, also for the
// next writer; 20 runs.
TEST_F(DbTest, KilledPosterLosesNoPostedRecord) {
  MakePeople("posts.dbf");
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay(2000, 60000);  // microseconds
  int next = 0;
  for (int run = 0; run < 20; ++run) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int first = next;
    pid_t child = Spawn([&] {
      close(fds[0]);
      TTable* c = NewTable("posts.dbf");
      c->Open();
      for (int id = first;; ++id) {
        c->Append();
        c->FieldByName("ID")->SetAsInteger(id);
        c->FieldByName("NAME")->SetAsString("run " + std::to_string(run));
        c->Post();
        (void)!write(fds[1], &id, sizeof id);  // reported only once posted
      }
      return 0;
    });
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    kill(child, SIGKILL);
    Wait(child);
    std::vector<int> posted;
    int id;
    while (read(fds[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) posted.push_back(id);
    close(fds[0]);
    TTable* t = NewTable("posts.dbf");
    ASSERT_NO_THROW(t->Open()) << "run " << run;
    std::vector<int> ids = Ids(t);
    std::sort(ids.begin(), ids.end());
    for (int p : posted)
      ASSERT_TRUE(std::binary_search(ids.begin(), ids.end(), p)) << "run " << run << ": posted " << p << " is gone";
    t->Append();  // the next writer can write
    t->FieldByName("ID")->SetAsInteger(-1 - run);
    t->Post();
    t->Close();
    next = (ids.empty() ? first : std::max(first, ids.back() + 1)) + 1;
  }
}

namespace {

// A Paradox table whose primary key is an auto-increment field.
TTable* MakeCounted(DbTest& test, TTable* t) {
  (void)test;
  t->FieldDefs().Add("N", ftAutoInc);
  t->FieldDefs().Add("WHO", ftInteger);
  t->IndexDefs().Add("", "N", {ixPrimary});
  t->CreateTable();
  return t;
}

}  // namespace

// Four processes append at once to a table numbered by an auto-increment
// primary key: every post succeeds and the numbers never repeat, because
// each number is taken under the write lock of its own insert.
TEST_F(DbTest, AutoIncrementStaysUniqueWithFourWriterProcesses) {
  MakeCounted(*this, NewTable("counted.db"));
  constexpr int kWriters = 4, kEach = 400;
  std::vector<pid_t> kids;
  for (int k = 0; k < kWriters; ++k)
    kids.push_back(Spawn([&, k] {
      TTable* c = NewTable("counted.db");
      c->Open();
      for (int i = 0; i < kEach; ++i) {
        c->Append();
        c->FieldByName("WHO")->SetAsInteger(k);
        // A post that waited out the busy time-out on a loaded machine is
        // tried again (waiting is another matter); a repeated number is the
        // fault this test is about and fails the writer.
        for (int attempt = 0;; ++attempt) {
          try {
            c->Post();
            break;
          } catch (const EDBEngineError& e) {
            if (e.Errors[0].ErrorCode == DBIERR_KEYVIOL) return 2;
            if (e.Errors[0].ErrorCode != DBIERR_FILELOCKED || attempt == 5) return 3;
          }
        }
      }
      c->Close();
      return 0;
    }));
  for (pid_t p : kids) EXPECT_EQ(Wait(p), 0);  // 2: a repeated number
  TTable* t = NewTable("counted.db");
  t->Open();
  EXPECT_EQ(t->RecordCount(), kWriters * kEach);
  std::vector<int> numbers;
  for (t->First(); !t->Eof(); t->Next()) numbers.push_back(t->FieldByName("N")->AsInteger());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  EXPECT_EQ(numbers.front(), 1);
  EXPECT_EQ(numbers.back(), kWriters * kEach);
}

// A table still open under a static owner when the program exits: the owner
// is destroyed after the engine's own statics would be, and closing the
// table then must touch nothing already freed (the sanitizer build catches a
// use after free; any build catches a crash). The body runs in a fresh
// process of this program, so that the owner is made before the engine's
// registry, as in a program that opens its tables from a static.
TEST(DbExitOrder, TableOpenUnderAStaticOwnerAtExit) {
  if (const char* dir = std::getenv("ZOT_EXIT_ORDER_DIR")) {
    static std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
    Session->AddStandardAlias("EXITORDER", dir, "PARADOX");
    auto* t = new TTable(owner.get());
    t->SetDatabaseName("EXITORDER");
    t->SetTableName("left.db");
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("NOTE", ftMemo);
    t->CreateTable();
    t->Open();
    t->Append();
    t->FieldByName("ID")->SetAsInteger(1);
    t->FieldByName("NOTE")->SetAsString("kept");
    t->Post();
    std::exit(0);  // static destructors run, the table is still open
  }
  const zottest::TempDir scratch("DbExitOrder");
  const std::string& dir = scratch.str();
  const std::string command = "ZOT_EXIT_ORDER_DIR='" + dir + "' /proc/" + std::to_string(::getpid()) +
                              "/exe --gtest_filter=DbExitOrder.TableOpenUnderAStaticOwnerAtExit >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two processes that write a table and close it at the same moment leave it
// one file: the last of them to close puts it back into rollback-journal
// mode, so a plain copy of the file alone holds every post; 20 runs.
TEST_F(DbTest, WritersClosingTogetherLeaveOneFile) {
  namespace fs = std::filesystem;
  constexpr int kEach = 60;
  for (int run = 0; run < 20; ++run) {
    const std::string name = "close" + std::to_string(run) + ".dbf";
    MakePeople(name.c_str());
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k)
      kids.push_back(Spawn([&, k] {
        TTable* c = NewTable(name.c_str());
        c->Open();
        for (int i = 0; i < kEach; ++i) {
          c->Append();
          c->FieldByName("ID")->SetAsInteger(k * 1000 + i);
          c->Post();
        }
        Signal(ready[1]);
        Await(go[0]);
        c->Close();
        return 0;
      }));
    Await(ready[0]);
    Await(ready[0]);
    Signal(go[1]);
    Signal(go[1]);
    for (pid_t p : kids) ASSERT_EQ(Wait(p), 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    const std::string path = Path(name);
    EXPECT_FALSE(fs::exists(path + "-wal")) << "run " << run;
    EXPECT_FALSE(fs::exists(path + "-shm")) << "run " << run;
    const std::string copy = "copy" + std::to_string(run) + ".dbf";
    fs::copy_file(path, Path(copy));
    TTable* t = NewTable(copy.c_str());
    t->Open();
    ASSERT_EQ(t->RecordCount(), 2 * kEach) << "run " << run;
    t->Close();
  }
}
