// The entries table's saving: the update table's rows per history, a
// mismatching update table, cancelling, and the change cache surviving a
// close and a killed process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "comps/tables/changejournal.h"
#include "comps/tables/resstrs.h"
#include "platform/os/atomicfile.h"
#include "tests/comps/tables/tablefixture.h"

namespace {

void SaveEditNote(TTable* t, const std::string& note) {
  t->Edit();
  t->FieldByName("NOTE")->SetAsString(note);
  t->Post();
}

struct UpdRow {
  std::string note;
  int sync;
  bool operator==(const UpdRow&) const = default;
};

}  // namespace

class EntriesSaveTest : public TablesTest {
 protected:
  // stamp -> (note, sync) of the update table.
  std::map<std::string, UpdRow> UpdRows(const char* name = "upd.dbf") {
    std::map<std::string, UpdRow> rows;
    TTable u(nullptr);
    u.SetDatabaseName(alias_);
    u.SetTableName(name);
    if (!u.Exists()) return rows;
    u.Open();
    for (u.First(); !u.Eof(); u.Next()) {
      std::string stamp = u.FieldByName("STAMP")->AsString().c_str();
      EXPECT_EQ(rows.count(stamp), 0u) << "stamp logged twice: " << stamp;
      rows[stamp] = {u.FieldByName("NOTE")->AsString().c_str(), u.FieldByName("SYNC")->AsInteger()};
    }
    u.Close();
    return rows;
  }
  std::string StampOf(TTable* t, const std::string& note) {
    GoNote(t, note);
    return t->FieldByName("STAMP")->AsString().c_str();
  }
};

// Each row is a history of sessions (each ends with SaveChanges) and the
// update table it leaves.
TEST_F(EntriesSaveTest, HistoryToUpdateRows) {
  using Session = std::function<void(TPDTable*)>;
  struct Row {
    const char* name;
    std::vector<Session> sessions;
    std::map<std::string, UpdRow> expected;  // by NOTE key "a"/"b" resolved to S1/S2, or "new"
  };
  auto insertNew = [](TPDTable* t) {
    t->Append();
    t->FieldByName("NOTE")->SetAsString("new");
    t->Post();
  };
  std::vector<Row> rows = {
      {"inserted", {insertNew}, {{"new", {"new", 2}}}},
      {"inserted then deleted", {[&](TPDTable* t) { insertNew(t); t->Delete(); }}, {}},
      {"edited", {[](TPDTable* t) { GoNote(t, "a"); SaveEditNote(t, "a1"); }}, {{"S1", {"a", 1}}}},
      {"deleted", {[](TPDTable* t) { GoNote(t, "a"); t->Delete(); }}, {{"S1", {"a", 3}}}},
      {"edited, saved, deleted",
       {[](TPDTable* t) { GoNote(t, "a"); SaveEditNote(t, "a1"); }, [](TPDTable* t) { GoNote(t, "a1"); t->Delete(); }},
       {{"S1", {"a", 3}}}},
      {"inserted, saved, edited",
       {insertNew, [](TPDTable* t) { GoNote(t, "new"); SaveEditNote(t, "new2"); }},
       {{"new", {"new", 2}}}},
      {"blank stamp edited",
       {[](TPDTable* t) { GoNote(t, "blank"); SaveEditNote(t, "blank2"); }},
       {}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string file = "h" + std::to_string(++n) + ".dbf";
    std::string upd = "u" + std::to_string(n) + ".dbf";
    MakeEntriesFile(file.c_str());
    FillEntries(file.c_str(), {"a", "b"});
    {
      TTable p(nullptr);  // a record without a stamp
      p.SetDatabaseName(alias_);
      p.SetTableName(file);
      p.Open();
      p.Append();
      p.FieldByName("NOTE")->SetAsString("blank");
      p.Post();
      p.Close();
    }
    TPDTable* t = NewEntries(file.c_str());
    t->UpdTableName = upd;
    std::string newStamp;
    for (const auto& s : r.sessions) {
      t->Open();
      s(t);
      if (newStamp.empty()) {
        for (t->First(); !t->Eof(); t->Next())
          if (t->FieldByName("NOTE")->AsString().rfind("new", 0) == 0)
            newStamp = t->FieldByName("STAMP")->AsString().c_str();
      }
      t->SaveChanges();
      EXPECT_FALSE(t->Active());
    }
    std::map<std::string, UpdRow> expected;
    for (auto& [k, v] : r.expected) expected[k == "new" ? newStamp : k] = v;
    EXPECT_EQ(UpdRows(upd.c_str()), expected);
    t->SetBackupEnabled(false);
    t->Open();
    int deleted = 0;
    for (t->First(); !t->Eof(); t->Next()) deleted += t->FieldByName("NOTE")->AsString().empty();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(t->UpdTableNumberChanges(), static_cast<int>(expected.size()));
    t->Close();
  }
}

TEST_F(EntriesSaveTest, EmptyCacheCreatesNoUpdateTableButPacks) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b"});
  TPDTable* t = NewEntries("entries.dbf", false, false);
  t->Open();
  GoNote(t, "a");
  t->Delete();
  t->SaveChanges();
  EXPECT_FALSE(t->Active());
  TTable u(nullptr);
  u.SetDatabaseName(alias_);
  u.SetTableName("upd.dbf");
  EXPECT_FALSE(u.Exists());
  t->SetBackupEnabled(true);
  t->Open();  // no deleted record is left
  EXPECT_EQ(t->RecordCount(), 1);
}

// An update table of another structure is never written: the save raises,
// and the table stays open with its changes.
TEST_F(EntriesSaveTest, MismatchingUpdateTableKeepsTheChanges) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b"});
  {
    TTable u(nullptr);
    u.SetDatabaseName(alias_);
    u.SetTableName("upd.dbf");
    u.FieldDefs().Add("STAMP", ftString, 12);
    u.FieldDefs().Add("SYNC", ftSmallint);
    u.CreateTable();
  }
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "a");
  SaveEditNote(t, "a1");
  GoNote(t, "b");
  t->Delete();
  EXPECT_EQ(t->UpdTableNumberChanges(), 0);
  try {
    t->SaveChanges();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "Update table upd.dbf does not match the table's structure");
  }
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->NumberChanges(), 2);
  EXPECT_EQ(t->RecordCount(), 2);  // nothing packed
}

// The cache outlives a close: the journal beside the table brings it back,
// and SaveChanges then logs what the earlier session changed.
TEST_F(EntriesSaveTest, CacheSurvivesClose) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "a");
  SaveEditNote(t, "a1");
  GoNote(t, "b");
  t->Delete();
  t->Append();
  t->FieldByName("NOTE")->SetAsString("n");
  t->Post();
  std::string newStamp = t->FieldByName("STAMP")->AsString().c_str();
  t->Close();
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 3);
  GoNote(t, "a1");
  EXPECT_EQ(t->RecordStatus(), rsModified);
  EXPECT_EQ(t->FieldByName("NOTE")->OldValue().AsString(), "a");
  t->SaveChanges();
  std::map<std::string, UpdRow> expected = {{"S1", {"a", 1}}, {"S2", {"b", 3}}, {newStamp, {"n", 2}}};
  EXPECT_EQ(UpdRows(), expected);
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 0);
}

// A save killed after the update table's commit and before the journal's
// saved mark (here: the journal put back as it was before the save) leaves
// the insert logged and still in the cache; deleting that record before the
// next save takes its row out of the update table again.
TEST_F(EntriesSaveTest, InsertLoggedByAKilledSaveGoesWithItsRecord) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a"});
  TPDTable* t = NewEntries();
  t->Open();
  t->Append();
  t->FieldByName("NOTE")->SetAsString("n");
  t->Post();
  const std::string stamp = t->FieldByName("STAMP")->AsString().c_str();
  t->Append();
  t->FieldByName("NOTE")->SetAsString("m");
  t->Post();
  const std::string kept = t->FieldByName("STAMP")->AsString().c_str();
  t->Close();
  const std::string journal = Path("entries.dbf.zcj");
  ASSERT_TRUE(std::filesystem::exists(journal));
  std::filesystem::copy_file(journal, journal + ".before");
  t->Open();
  t->SaveChanges();
  std::filesystem::rename(journal + ".before", journal);
  EXPECT_EQ(UpdRows().count(stamp), 1u);

  t->Open();
  EXPECT_EQ(t->NumberChanges(), 2);
  GoNote(t, "n");
  t->Delete();
  t->SaveChanges();
  std::map<std::string, UpdRow> expected = {{kept, {"m", 2}}};
  EXPECT_EQ(UpdRows(), expected);
}

TEST_F(EntriesSaveTest, CancelChangesRevertsEverything) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "a");
  SaveEditNote(t, "a1");
  GoNote(t, "b");
  t->Delete();
  t->Append();
  t->FieldByName("NOTE")->SetAsString("n");
  t->Post();
  t->CancelChanges();
  EXPECT_FALSE(t->Active());
  t->Open();
  std::vector<std::string> notes;
  for (t->First(); !t->Eof(); t->Next()) notes.push_back(t->FieldByName("NOTE")->AsString().c_str());
  EXPECT_EQ(notes, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(t->NumberChanges(), 0);
  t->Close();
  t->SetBackupEnabled(false);
  try {
    t->Open();
    t->BeginCancelChanges();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "BackupEnabled must be TRUE");
  }
}

// A child process edits, inserts, deletes and saves until it is killed at a
// random moment; the next session recovers the cache from the journal and
// its save leaves every change logged exactly once.
TEST_F(EntriesSaveTest, KilledWriterLosesNothing) {
  std::mt19937 rng(20261214);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string file = "k" + std::to_string(round) + ".dbf";
    std::string upd = "ku" + std::to_string(round) + ".dbf";
    MakeEntriesFile(file.c_str());
    FillEntries(file.c_str(), {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"});
    pid_t pid = fork();
    if (pid == 0) {
      TPDTable* t = NewEntries(file.c_str());
      t->UpdTableName = upd;
      for (int i = 0;; ++i) {
        t->Open();
        for (int k = 0; k < 6; ++k) {
          int op = (i * 6 + k) % 3;
          t->First();
          t->MoveBy((i * 7 + k) % 12);
          if (op == 0) {
            t->Append();
            t->FieldByName("NOTE")->SetAsString("i" + std::to_string(i) + "_" + std::to_string(k));
            t->Post();
          } else if (op == 1 && !t->Eof()) {
            RECProps props;
            t->UpdateCursorPos();
            DbiGetRecord(t->Handle(), dbiNOLOCK, nullptr, &props);
            if (!props.bDeleteFlag) SaveEditNote(t, t->FieldByName("NOTE")->AsString() + "m");
          } else if (!t->Eof() && t->FieldByName("NOTE")->AsString()[0] == 'a') {
            t->Delete();
          }
        }
        if (i % 2) t->SaveChanges();
        else t->Close();
      }
    }
    ASSERT_GT(pid, 0);
    usleep(std::uniform_int_distribution<int>(2000, 120000)(rng));
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);

    TPDTable* t = NewEntries(file.c_str());
    t->UpdTableName = upd;
    t->Open();
    t->SaveChanges();
    std::map<std::string, UpdRow> rows = UpdRows(upd.c_str());
    t->SetBackupEnabled(false);
    t->Open();
    std::map<std::string, std::string> live;  // stamp -> note
    for (t->First(); !t->Eof(); t->Next())
      live[t->FieldByName("STAMP")->AsString().c_str()] = t->FieldByName("NOTE")->AsString().c_str();
    t->Close();
    for (int k = 1; k <= 12; ++k) {
      std::string stamp = "S" + std::to_string(k), original = "a" + std::to_string(k - 1);
      auto it = rows.find(stamp);
      if (!live.count(stamp)) {
        ASSERT_TRUE(it != rows.end()) << stamp << " deleted but not logged";
        EXPECT_EQ(it->second, (UpdRow{original, 3}));
      } else if (live[stamp] != original) {
        ASSERT_TRUE(it != rows.end()) << stamp << " edited but not logged";
        EXPECT_EQ(it->second, (UpdRow{original, 1}));
      } else if (it != rows.end()) {
        EXPECT_EQ(it->second, (UpdRow{original, 1}));  // an edit that never reached the file
      }
    }
    for (auto& [stamp, note] : live) {
      if (stamp[0] == 'S') continue;
      auto it = rows.find(stamp);
      ASSERT_TRUE(it != rows.end()) << "insert " << note << " not logged";
      EXPECT_EQ(it->second.sync, 2);
    }
    for (auto& [stamp, row] : rows)
      if (stamp[0] != 'S') { EXPECT_TRUE(live.count(stamp) || row.sync == 3) << stamp; }
  }
}

// Logging succeeds but the pack cannot run (another opener holds the
// table): the changes count as saved; an opening while the other still
// holds it accepts the deleted records that await the pack, the next one
// alone finishes the pack, so no reader sees the deleted record as an
// unchanged one; the next save logs nothing twice.
TEST_F(EntriesSaveTest, LoggedButNotPacked) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "a");
  t->Delete();
  GoNote(t, "b");
  SaveEditNote(t, "b1");
  auto* other = new TTable(owner_.get());
  other->SetDatabaseName(alias_);
  other->SetTableName("entries.dbf");
  other->Open();
  EXPECT_THROW(t->SaveChanges(), EDBEngineError);
  std::map<std::string, UpdRow> expected = {{"S1", {"a", 3}}, {"S2", {"b", 1}}};
  EXPECT_EQ(UpdRows(), expected);
  if (t->Active()) t->Close();
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 0);
  EXPECT_EQ(t->RecordCount(), 3);  // the deleted record waits for the pack
  t->Close();
  other->Close();
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 0);
  std::vector<std::string> notes;
  for (t->First(); !t->Eof(); t->Next()) notes.push_back(t->FieldByName("NOTE")->AsString().c_str());
  EXPECT_EQ(notes, (std::vector<std::string>{"b1", "c"}));
  t->SaveChanges();
  EXPECT_EQ(UpdRows(), expected);
  t->Open();
  EXPECT_EQ(t->RecordCount(), 2);
}

namespace {
std::vector<std::string> g_syncedDirs;
void NoteSyncedDir(const std::string& dir) { g_syncedDirs.push_back(dir); }
}  // namespace

// The journal's header is renamed into place: a restart trusts its
// existence, so its directory is synced after the rename (a power cut, not
// only a kill, keeps it).
TEST_F(EntriesSaveTest, JournalHeaderRenameIsSynced) {
  g_syncedDirs.clear();
  os::DirectorySyncObserver previous = os::SetDirectorySyncObserver(NoteSyncedDir);
  TChangeJournal journal;
  journal.SetTablePath(Path("entries.dbf"));
  journal.Begin(5);
  os::SetDirectorySyncObserver(previous);
  EXPECT_TRUE(journal.Exists());
  EXPECT_EQ(g_syncedDirs, std::vector<std::string>{dir_});
  journal.Remove();
}
