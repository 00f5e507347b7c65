// Writers of one shared table in several processes take turns: every writer
// keeps committing while the others append as fast as they can, and no post
// waits anywhere near the busy time-out. Prints the longest wait.
// ZOT_FAIR_WRITERS and ZOT_FAIR_SECONDS change the run (defaults 4 and 3).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "platform/db/dbierrors.h"
#include "tests/platform/db/dbfixture.h"

namespace {

struct WriterResult {
  int commits = 0;
  int failures = 0;
  double longestMs = 0;
};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

}  // namespace

TEST_F(DbTest, WritersOfASharedTableTakeTurns) {
  const int writers = EnvInt("ZOT_FAIR_WRITERS", 4);
  const int seconds = EnvInt("ZOT_FAIR_SECONDS", 3);
  MakePeople("shared.db");
  int start[2], results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> kids;
  for (int k = 0; k < writers; ++k) {
    pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      close(results[0]);
      WriterResult r;
      try {
        TTable* t = NewTable("shared.db");
        t->Open();
        char go;
        (void)!read(start[0], &go, 1);  // all begin together
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + std::chrono::seconds(seconds);
        for (int i = 0; clock::now() < end; ++i) {
          t->Append();
          t->FieldByName("ID")->SetAsInteger(k * 1000000 + i);
          t->FieldByName("NAME")->SetAsString("w" + std::to_string(k));
          const auto before = clock::now();
          try {
            t->Post();
            ++r.commits;
          } catch (const EDBEngineError&) {
            ++r.failures;
            t->Cancel();
          }
          r.longestMs = std::max(r.longestMs, std::chrono::duration<double, std::milli>(clock::now() - before).count());
        }
        t->Close();
      } catch (...) {
        r.failures = -1;
      }
      (void)!write(results[1], &r, sizeof r);
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(start[0]);
  close(results[1]);
  // Start them all at once: closing the pipe wakes every reader.
  close(start[1]);
  std::vector<WriterResult> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 60);
  while (static_cast<int>(got.size()) < writers && std::chrono::steady_clock::now() < deadline) {
    pollfd p{results[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    WriterResult r;
    if (read(results[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) break;
    got.push_back(r);
  }
  close(results[0]);
  for (pid_t pid : kids) {
    if (static_cast<int>(got.size()) < writers) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_EQ(static_cast<int>(got.size()), writers) << "a writer did not finish in time";

  double longest = 0;
  int total = 0, fewest = got[0].commits;
  std::string counts;
  for (const WriterResult& r : got) {
    longest = std::max(longest, r.longestMs);
    total += r.commits;
    fewest = std::min(fewest, r.commits);
    counts += " " + std::to_string(r.commits);
    EXPECT_EQ(r.failures, 0);
  }
  std::printf("[ fairness ] %d writers, %d s: %d commits (per writer:%s), longest wait %.1f ms\n", writers, seconds,
              total, counts.c_str(), longest);
  // Every writer is served, and about as often as the others.
  EXPECT_GT(fewest, 0);
  EXPECT_GE(fewest * writers * 4, total) << counts;
  EXPECT_LT(longest, 5000.0);

  TTable* t = NewTable("shared.db");
  t->Open();
  EXPECT_EQ(t->RecordCount(), total);
}

// A writer that dies while it holds its turn (inside a transaction) does not
// stop the queue: the writers behind it commit once it is gone.
TEST_F(DbTest, AWriterThatDiesFreesItsTurn) {
  MakePeople("turns.db");
  int held[2], results[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(results), 0);
  auto post = [&](TTable* t, int id) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(id);
    t->Post();
  };
  pid_t holder = fork();
  if (holder == 0) {
    TTable* t = NewTable("turns.db");
    t->Open();
    TDatabase* db = Session->OpenDatabase(alias_);
    db->StartTransaction();
    post(t, 1);
    (void)!write(held[1], "x", 1);
    pause();  // killed here, in the middle of its transaction
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  // Two writers queue behind the holder; each reports its commits.
  std::vector<pid_t> waiters;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = fork();
    if (pid == 0) {
      int done = 0;
      try {
        TTable* t = NewTable("turns.db");
        t->Open();
        for (int i = 0; i < 3; ++i) {
          post(t, 100 * (k + 1) + i);
          ++done;
        }
      } catch (...) {
      }
      (void)!write(results[1], &done, sizeof done);
      _exit(0);
    }
    waiters.push_back(pid);
  }
  usleep(300000);  // both are queued or waiting now
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  int total = 0;
  for (int k = 0; k < 2; ++k) {
    pollfd p{results[0], POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 20000), 0) << "a writer is stuck behind the dead one";
    int done = 0;
    ASSERT_EQ(read(results[0], &done, sizeof done), static_cast<ssize_t>(sizeof done));
    total += done;
  }
  for (pid_t pid : waiters) waitpid(pid, nullptr, 0);
  EXPECT_EQ(total, 6);
  TTable* t = NewTable("turns.db");
  t->Open();
  EXPECT_EQ(t->RecordCount(), 6);  // the dead writer's row was rolled back
}

// A queued writer that dies while it waits for its turn: the writer behind
// it gets the turn when the one before the dead one is done.
TEST_F(DbTest, AQueuedWriterThatDiesIsSkipped) {
  MakePeople("queue.db");
  int held[2], go[2], results[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  auto post = [&](TTable* t, int id) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(id);
    t->Post();
  };
  // The holder writes inside a transaction and commits when told to.
  pid_t holder = fork();
  if (holder == 0) {
    TTable* t = NewTable("queue.db");
    t->Open();
    TDatabase* db = Session->OpenDatabase(alias_);
    db->StartTransaction();
    post(t, 1);
    (void)!write(held[1], "x", 1);
    char c;
    (void)!read(go[0], &c, 1);
    db->Commit();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  auto writer = [&](int id) {
    pid_t pid = fork();
    if (pid == 0) {
      int done = 0;
      try {
        TTable* t = NewTable("queue.db");
        t->Open();
        post(t, id);
        done = 1;
      } catch (...) {
      }
      (void)!write(results[1], &done, sizeof done);
      _exit(0);
    }
    return pid;
  };
  pid_t doomed = writer(100);
  usleep(200000);  // the doomed writer holds the first ticket
  pid_t next = writer(200);
  usleep(200000);
  kill(doomed, SIGKILL);
  waitpid(doomed, nullptr, 0);
  (void)!write(go[1], "x", 1);
  waitpid(holder, nullptr, 0);
  pollfd p{results[0], POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 20000), 0) << "the writer behind the dead one is stuck";
  int done = 0;
  ASSERT_EQ(read(results[0], &done, sizeof done), static_cast<ssize_t>(sizeof done));
  EXPECT_EQ(done, 1);
  waitpid(next, nullptr, 0);
  TTable* t = NewTable("queue.db");
  t->Open();
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 200}));
}
