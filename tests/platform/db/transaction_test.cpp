// Database transactions: a rollback undoes exactly the writes made inside
// the transaction whatever the open mode, and a commit over several table
// files is all or nothing, also when the process dies in the middle of it.
#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/os/atomicfile.h"
#include "tests/platform/db/dbfixture.h"

namespace {

class TxTest : public DbTest {
 protected:
  TDatabase* OpenDatabase() {
    auto* db = new TDatabase(owner_.get());
    db->SetDatabaseName("TX" + alias_);
    db->SetAliasName(alias_);
    db->Open();
    return db;
  }
  TTable* InDb(TTable* t, TDatabase* db) {
    t->SetDatabaseName(db->DatabaseName());
    return t;
  }
  int Count(const char* name) {
    TTable* t = NewTable(name);
    t->Open();
    int n = t->RecordCount();
    t->Close();
    return n;
  }
  // Files the group commit leaves beside the tables (none when it is done).
  int JournalFiles() {
    int n = 0;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(".zot-tx-", 0) == 0) ++n;
    closedir(d);
    return n;
  }
  // Every row of a table's file as stored, in rowid order, values exact.
  std::string Stored(const char* name) {
    sqlite3* lite = nullptr;
    std::string out;
    if (sqlite3_open_v2((dir_ + "/" + name).c_str(), &lite, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(lite, "SELECT * FROM data ORDER BY rowid", -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          char num[64];
          switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: out += "null"; break;
            case SQLITE_FLOAT: std::snprintf(num, sizeof num, "%a", sqlite3_column_double(st, i)); out += num; break;
            case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(st, i)); break;
            default:
              out += "'" + std::string(static_cast<const char*>(sqlite3_column_blob(st, i)) ?: "", sqlite3_column_bytes(st, i)) + "'";
          }
          out += '|';
        }
        out += '\n';
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(lite);
    return out;
  }
  // Three tables written in one transaction; `body` runs in a child process.
  void MakeThree() {
    for (const char* n : {"a.db", "b.db", "c.dbf"}) MakePeople(n);
    Fill(NewTable("a.db"), {{1, "old", nullptr, 1}});
  }
  // Posts `rows` records to each of the three tables in one transaction and
  // commits it; a byte goes to `ready` (when given) just before the commit.
  // `order` is the order in which the tables are written (all three join
  // when the transaction starts, a first).
  void WriteThree(int rows, int ready = -1, int base = 100, std::array<int, 3> order = {0, 1, 2}) {
    TDatabase* db = OpenDatabase();
    TTable* t[3] = {InDb(NewTable("a.db"), db), InDb(NewTable("b.db"), db), InDb(NewTable("c.dbf"), db)};
    t[0]->SetExclusive(true);
    for (TTable* x : t) x->Open();
    db->StartTransaction();
    for (int k : order)
      for (int i = 0; i < rows; ++i) {
        TTable* x = t[k];
        x->Append();
        x->FieldByName("ID")->SetAsInteger(base + i);
        x->FieldByName("NAME")->SetAsString("new " + IntToStr(i));
        x->Post();
      }
    // The existing row of a changes too.
    t[0]->First();
    t[0]->Edit();
    t[0]->FieldByName("NAME")->SetAsString("changed");
    t[0]->Post();
    if (ready >= 0) (void)!write(ready, "c", 1);
    db->Commit();
  }
  // All of the transaction or none of it, in every table.
  void ExpectAllOrNone(int rows, const char* what) {
    int a = Count("a.db"), b = Count("b.db"), c = Count("c.dbf");
    TTable* t = NewTable("a.db");
    t->Open();
    t->First();
    AnsiString first = t->FieldByName("NAME")->AsString();
    t->Close();
    bool none = a == 1 && b == 0 && c == 0 && first == "old";
    bool all = a == 1 + rows && b == rows && c == rows && first == "changed";
    EXPECT_TRUE(none || all) << what << ": a " << a << " b " << b << " c " << c << " first " << first.c_str();
    EXPECT_EQ(JournalFiles(), 0) << what;
  }
};

pid_t Spawn(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      _exit(98);
    }
    _exit(0);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(TxTest, RollbackUndoesOnlyTheTransactionsWrites) {
  TDatabase* db = OpenDatabase();
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    const char* name = exclusive ? "excl.db" : "shared.db";
    MakePeople(name);
    db->Open();
    TTable* t = InDb(NewTable(name), db);
    t->SetExclusive(exclusive);
    t->Open();
    for (int i = 1; i <= 5; ++i) Fill(t, {{i, "before", nullptr, 0}});
    db->StartTransaction();
    Fill(t, {{6, "inside", nullptr, 0}});
    EXPECT_EQ(t->RecordCount(), 6);
    db->Rollback();
    EXPECT_EQ(t->RecordCount(), 5);
    // Written after the rollback and kept.
    Fill(t, {{7, "after", nullptr, 0}});
    t->Close();
    db->Close();
    EXPECT_EQ(Count(name), 6);
  }
}

TEST_F(TxTest, CommitOverSeveralFilesIsAllOrNothing) {
  MakeThree();
  // A commit that stops after the first, then after the second changed file
  // (undone when a table is opened next), then after the last file, the
  // first one written, whose commit is the commit point.
  for (int stopAt : {0, 1, 2}) {
    pid_t child = Spawn([&] {
      dbe::Transaction::SetCommitProbe([&](int k) {
        if (k == stopAt) _exit(7);
      });
      WriteThree(5);
    });
    EXPECT_EQ(Wait(child), 7);
    EXPECT_GT(JournalFiles(), 0);
    ExpectAllOrNone(5, "stopped");
    EXPECT_EQ(Count("b.db"), stopAt == 2 ? 5 : 0) << stopAt;
  }
  // A commit that completes.
  EXPECT_EQ(Wait(Spawn([&] { WriteThree(5, -1, 200); })), 0);
  EXPECT_EQ(JournalFiles(), 0);
  EXPECT_EQ(Count("b.db"), 10);
}

namespace {
std::vector<std::string> g_syncedDirs;
void NoteSyncedDir(const std::string& dir) { g_syncedDirs.push_back(dir); }
}  // namespace

// The journal's creation and its removal after the commit reach the disk
// with their directory, so a power cut cannot lose the journal of a commit
// in progress nor bring back that of a finished one.
TEST_F(TxTest, CommitSyncsTheJournalsDirectory) {
  MakeThree();
  g_syncedDirs.clear();
  os::DirectorySyncObserver previous = os::SetDirectorySyncObserver(NoteSyncedDir);
  WriteThree(5);
  os::SetDirectorySyncObserver(previous);
  EXPECT_EQ(Count("b.db"), 5);
  EXPECT_EQ(JournalFiles(), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  int synced = 0;
  for (const std::string& d : g_syncedDirs) {
    char r[PATH_MAX];
    if (realpath(d.c_str(), r) && std::string(r) == real) ++synced;
  }
  EXPECT_GE(synced, 2) << ::testing::PrintToString(g_syncedDirs);
}

// The first table written is the commit point whichever table joined
// first; a table written later, also the one that joined first, is undone
// when the commit stops before the commit point.
TEST_F(TxTest, FirstTableWrittenIsTheCommitPoint) {
  const std::array<int, 3> orders[] = {{1, 0, 2}, {2, 1, 0}};
  for (const auto& order : orders) {
    for (int stopAt : {0, 1, 2}) {
      SCOPED_TRACE("first written " + std::to_string(order[0]) + ", stop after " + std::to_string(stopAt));
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directory(dir_);
      MakeThree();
      pid_t child = Spawn([&] {
        dbe::Transaction::SetCommitProbe([&](int k) {
          if (k == stopAt) _exit(7);
        });
        WriteThree(5, -1, 100, order);
      });
      EXPECT_EQ(Wait(child), 7);
      ExpectAllOrNone(5, "stopped");
      // Only the last commit, the first written table's, completes it.
      EXPECT_EQ(Count("a.db"), stopAt == 2 ? 6 : 1);
    }
  }
}

TEST_F(TxTest, KilledAtRandomPointsOfTheCommit) {
  MakeThree();
  const int rows = 300;
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // Starts a writer and waits until it begins to commit.
  auto startCommit = [&] {
    pid_t child = Spawn([&] { WriteThree(rows, pipefd[1]); });
    char c;
    EXPECT_EQ(read(pipefd[0], &c, 1), 1);
    return child;
  };
  auto fresh = [&] {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    MakeThree();
  };
  // How long a commit takes, to spread the kills over it.
  pid_t first = startCommit();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(first), 0);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ExpectAllOrNone(rows, "calibration");
  fresh();
  std::mt19937 rng(12345);
  std::uniform_int_distribution<long> at(0, span + span / 5);
  int all = 0, none = 0;
  for (int run = 0; run < 20; ++run) {
    pid_t child = startCommit();
    std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
    kill(child, SIGKILL);
    Wait(child);
    ExpectAllOrNone(rows, ("run " + std::to_string(run)).c_str());
    if (Count("b.db") == rows) {
      ++all;
      fresh();
    } else {
      ++none;
    }
  }
  close(pipefd[0]);
  close(pipefd[1]);
  std::printf("commit %lld us; killed commits: %d complete, %d undone\n", static_cast<long long>(span), all, none);
}

// A file written after the commit point is put back row for row when the
// commit stops before the commit point: rows changed (once or twice),
// deleted, added, added and deleted; blanks, floats, memos and dBase
// deletion flags.
TEST_F(TxTest, StoppedCommitPutsBackEveryRowOfALaterFile) {
  for (const char* name : {"w.db", "w.dbf"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    MakePeople("a.db");
    {
      TTable* w = NewTable(name);
      w->FieldDefs().Add("ID", ftInteger, 0, true);
      w->FieldDefs().Add("NAME", ftString, 20);
      w->FieldDefs().Add("SUM", ftFloat);
      w->FieldDefs().Add("NOTE", ftMemo);
      if (w->Kind() == dbe::TableKind::Paradox) w->IndexDefs().Add("", "ID", {ixPrimary});
      w->CreateTable();
      w->Open();
      for (int i = 1; i <= 5; ++i) {
        w->Append();
        w->FieldByName("ID")->SetAsInteger(i);
        if (i != 2) w->FieldByName("NAME")->SetAsString("row " + IntToStr(i));
        if (i != 4) w->FieldByName("SUM")->SetAsFloat(i / 3.0);
        if (i % 2) w->FieldByName("NOTE")->SetAsString("note " + IntToStr(i));
        w->Post();
      }
      if (w->Kind() != dbe::TableKind::Paradox) {
        w->Last();
        w->Delete();  // a row deleted before stays deleted
      }
      w->Close();
    }
    const std::string before = Stored(name);
    pid_t child = Spawn([&] {
      dbe::Transaction::SetCommitProbe([](int k) {
        if (k == 0) _exit(7);
      });
      TDatabase* db = OpenDatabase();
      TTable* a = InDb(NewTable("a.db"), db);
      TTable* w = InDb(NewTable(name), db);
      a->Open();
      w->Open();
      db->StartTransaction();
      Fill(a, {{1, "anchor", nullptr, 1}});
      auto edit = [&](const char* field, const AnsiString& value) {
        w->Edit();
        w->FieldByName(field)->SetAsString(value);
        w->Post();
      };
      w->First();
      edit("NOTE", "a longer note for row one");
      w->Next();
      edit("NAME", "named");
      edit("SUM", "2.5");
      w->Next();
      w->Delete();
      for (int id : {6, 7}) {
        w->Append();
        w->FieldByName("ID")->SetAsInteger(id);
        w->FieldByName("NOTE")->SetAsString("added");
        w->Post();
      }
      w->Delete();
      w->Last();
      edit("NAME", "added, changed");
      db->Commit();
    });
    EXPECT_EQ(Wait(child), 7);
    Count(name);  // opening the file finishes the stopped commit
    EXPECT_EQ(Count("a.db"), 0);
    EXPECT_EQ(Stored(name), before);
    EXPECT_EQ(JournalFiles(), 0);
  }
}
