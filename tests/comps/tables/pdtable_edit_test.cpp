// The entries table's editing: the change-cache transitions of post and
// delete, restoring, record status, old and new values, stamps and ids.
#include <functional>
#include <regex>

#include "comps/tables/resstrs.h"
#include "comps/tables/tb_exc.h"
#include "platform/db/datasource.h"
#include "platform/os/paths.h"
#include "tests/comps/tables/tablefixture.h"

namespace {

// Acts on the current record and leaves it current, so callers can check its status, values or
// stamps right afterwards. The change cache's transition belongs to Post, not to Edit or the field
// assignment.
void EditNote(TTable* t, const std::string& note) {
  t->Edit();
  t->FieldByName("NOTE")->SetAsString(note);
  t->Post();
}

// After Post the new record is the current one. The tests rely on this: a following RecNo(),
// Delete() or field read refers to the inserted record and not to the one the table stood on
// before.
void InsertNote(TTable* t, const std::string& note) {
  t->Append();
  t->FieldByName("NOTE")->SetAsString(note);
  t->Post();
}

// The operation part of the last trace entry's first line.
std::string LastTitle(const std::string& trace) {
  // An entry starts with "> " on a new line and its title is on the tab-indented line below. A
  // title line such as "x->InternalRestore(), tbl->modify, recno: 3" yields "InternalRestore(),
  // tbl->modify": the cut is made at the first "->", so later arrows inside the title survive. A
  // trace without such an entry gives an empty string.
  std::size_t at = trace.rfind("\n> ");
  if (at == std::string::npos) return {};
  std::size_t line = trace.find("\n\t", at);
  std::size_t end = trace.find('\n', line + 2);
  std::string head = trace.substr(line + 2, end - line - 2);
  head = head.substr(head.find("->") + 2);
  std::size_t recno = head.find(", recno: ");
  return recno == std::string::npos ? head : head.substr(0, recno);
}

}  // namespace

// Each row brings a record's cache entry to the "before" state, runs one
// operation and checks the entry after it and the trace title.
TEST_F(TablesTest, EntriesCache_Transitions) {
  struct Row {
    const char* name;
    std::function<void(TPDTable*)> prepare;  // on record "a" (or a new one)
    std::function<void(TPDTable*)> operate;
    // prev tells what a deleted record was before its deletion, so that undoing the deletion can
    // go back there. Deleting a modified record expects rsModified here and deleting an inserted
    // one rsInserted; the other rows expect rsUnmodified.
    TRecordStatus status, prev;
    // The image is the record as it was before its first change, not before the latest one. In
    // "edit, modified" NOTE goes from "a" to "first" to "edited" and the image still reads "a". An
    // inserted record had no earlier state, so it has no image.
    const char* image;  // NOTE of the cached image, "<none>" without one
    const char* title;
  };
  auto edit = [](TPDTable* t) { EditNote(t, "edited"); };
  auto del = [](TPDTable* t) { t->Delete(); };
  auto nothing = [](TPDTable*) {};
  // Restoring does not drop the entry from the cache but leaves it with rsUnmodified. Edit
  // followed by restore is therefore how rows reach the "unmodified" state, which takes another
  // branch than having no entry at all.
  auto restore = [](TPDTable* t) { t->RestoreRecord(); };
  std::vector<Row> rows = {
      {"insert, none", nothing, [](TPDTable* t) { InsertNote(t, "new"); }, rsInserted, rsUnmodified, "<none>",
       "InternalPost(), bInsert=true, new entry, set status: rsInserted"},
      {"edit, none", nothing, edit, rsModified, rsUnmodified, "a",
       "InternalPost(), bInsert=false, new entry, set status: rsModified"},
      {"edit, unmodified", [&](TPDTable* t) { edit(t); restore(t); }, edit, rsModified, rsUnmodified, "a",
       "InternalPost(), bInsert=false, switch(rsUnmodified), clear entry, change status: rsModified"},
      {"edit, modified", [](TPDTable* t) { EditNote(t, "first"); }, edit, rsModified, rsUnmodified, "a",
       "InternalPost(), bInsert=false, switch(rsModified), no action"},
      {"edit, inserted", [](TPDTable* t) { InsertNote(t, "new"); }, edit, rsInserted, rsUnmodified, "<none>",
       "InternalPost(), bInsert=false, switch(rsInserted), no action"},
      {"edit, deleted/unmodified", del, edit, rsModified, rsUnmodified, "a",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsUnmodified), clear entry, change status: "
       "rsModified"},
      {"edit, deleted/modified", [&](TPDTable* t) { EditNote(t, "first"); del(t); }, edit, rsModified,
       rsUnmodified, "a",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsModified), clear status, change status: "
       "rsModified"},
      {"edit, deleted/inserted", [&](TPDTable* t) { InsertNote(t, "new"); del(t); }, edit, rsInserted,
       rsUnmodified, "<none>",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsInserted), clear status, change status: "
       "rsInserted"},
      {"edit, deleted/deleted",
       [&](TPDTable* t) {
         del(t);
         // Set by hand because deleting does not lead here: even a second Delete leaves the
         // previous status at rsUnmodified, as the "delete, deleted" row shows. Without this line
         // the inner rsDeleted branch of the post would not be reached.
         t->GetBackupRecords()[t->RecNo()].PrevRecordStatus = rsDeleted;
       },
       edit, rsModified, rsUnmodified, "a",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsDeleted), clear entry, change status: "
       "rsModified"},
      {"delete, none", nothing, del, rsDeleted, rsUnmodified, "a",
       "InternalDelete(), (itr!=BakRecords.end())==false (new entry), set status: rsDeleted"},
      {"delete, unmodified", [&](TPDTable* t) { edit(t); restore(t); }, del, rsDeleted, rsUnmodified, "a",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsUnmodified), clear entry, set "
       "data: ActiveBuffer(), set status: rsDeleted"},
      {"delete, modified", [](TPDTable* t) { EditNote(t, "first"); }, del, rsDeleted, rsModified, "a",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsModified), set status: "
       "rsDeleted"},
      {"delete, inserted", [](TPDTable* t) { InsertNote(t, "new"); }, del, rsDeleted, rsInserted, "<none>",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsInserted), set status: "
       "rsDeleted"},
      {"delete, deleted", del, del, rsDeleted, rsUnmodified, "a",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsDeleted), set status: "
       "rsDeleted"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string file = "e" + std::to_string(++n) + ".dbf";
    // Each row gets its own table file and trace file, numbered by n, so neither cache entries nor
    // trace lines of one row can reach the next.
    MakeEntriesFile(file.c_str());
    FillEntries(file.c_str(), {"a", "b"});
    TPDTable* t = NewEntries(file.c_str());
    t->_LogEnabled = true;
    t->_LogFileName = Path("trace" + std::to_string(n) + ".log");
    t->Open();
    GoNote(t, "a");
    r.prepare(t);
    r.operate(t);
    // Read after the operation, since the cache is keyed by record number and an insert moves the
    // table to a new record. A deleted record stays current, so its number is still right here.
    int recNo = t->RecNo();
    auto& cache = t->GetBackupRecords();
    ASSERT_EQ(cache.count(recNo), 1u);
    const TBakRecord& e = cache.at(recNo);
    EXPECT_EQ(e.RecordStatus, r.status);
    EXPECT_EQ(e.PrevRecordStatus, r.prev);
    EXPECT_EQ(ImageText(t, e.getData(), "NOTE"), r.image);
    // The first byte of a dBASE record is its deletion mark, and 32, a space, means not deleted.
    // The image must hold the live record even when the entry's status is rsDeleted.
    if (e.getData()) { EXPECT_EQ(e.getData()[0], 32); }
    // The last trace entry is the one compared, so nothing that writes to the trace may be placed
    // between the operation and this check.
    EXPECT_EQ(LastTitle(ReadFile(t->_LogFileName)), r.title);
    EXPECT_EQ(t->RecordStatus(), r.status);
    t->Close();
  }
}

// Each row reaches an entry state and reverts it with InternalRestore.
TEST_F(TablesTest, EntriesCache_RestoreRows) {
  struct Row {
    const char* name;
    std::function<void(TPDTable*)> prepare;
    // True reverts the record all the way, false undoes one step. For a record edited and then
    // deleted, true brings back "a" with a cleared entry, while false just undeletes it: NOTE
    // stays "edited" and the status becomes rsModified.
    bool complete;
    bool deletedAfter;     // the record is marked deleted afterwards
    const char* note;      // NOTE of the record afterwards ("" when gone)
    TRecordStatus status;  // entry afterwards
    // True in a single row, the one-step restore of a deleted and modified record: its image is
    // still needed to undo the edit later. Cleared entries have lost theirs and inserted records
    // had none.
    bool image;
    const char* title;
  };
  auto edit = [](TPDTable* t) { EditNote(t, "edited"); };
  auto del = [](TPDTable* t) { t->Delete(); };
  auto ins = [](TPDTable* t) { InsertNote(t, "new"); };
  std::vector<Row> rows = {
      {"unmodified", [&](TPDTable* t) { edit(t); t->RestoreRecord(); }, true, false, "a", rsUnmodified, false,
       "InternalRestore(), switch(rsUnmodified), not action"},
      {"modified", edit, false, false, "a", rsUnmodified, false,
       "InternalRestore(), switch(rsModified), tbl->modify, clear entry"},
      {"inserted, complete", ins, true, true, "new", rsUnmodified, false,
       "InternalRestore(), switch(rsInserted), bComplete=true, tbl->delete, clear entry"},
      {"inserted, one step", ins, false, false, "new", rsInserted, false,
       "InternalRestore(), switch(rsInserted), bComplete=false, not action"},
      {"deleted/modified, complete", [&](TPDTable* t) { edit(t); del(t); }, true, false, "a", rsUnmodified, false,
       "InternalRestore(), switch(rsDeleted), switch(rsModified), tbl->undelete, change status: rsModified, "
       "bComplete=true, tbl->modify, clear entry"},
      {"deleted/modified, one step", [&](TPDTable* t) { edit(t); del(t); }, false, false, "edited", rsModified,
       true,
       "InternalRestore(), switch(rsDeleted), switch(rsModified), tbl->undelete, change status: rsModified, "
       "bComplete=false"},
      {"deleted/inserted, complete", [&](TPDTable* t) { ins(t); del(t); }, true, true, "new", rsUnmodified, false,
       "InternalRestore(), switch(rsDeleted), switch(rsInserted), bComplete=true, clear entry"},
      {"deleted/inserted, one step", [&](TPDTable* t) { ins(t); del(t); }, false, false, "new", rsInserted, false,
       "InternalRestore(), switch(rsDeleted), switch(rsInserted), bComplete=false, tbl->undelete, change status: "
       "rsInserted"},
      {"deleted/unmodified", del, true, false, "a", rsUnmodified, false,
       "InternalRestore(), switch(rsDeleted), switch(rsDeleted/rsUnmodified), tbl->undelete, clear entry"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string file = "r" + std::to_string(++n) + ".dbf";
    MakeEntriesFile(file.c_str());
    FillEntries(file.c_str(), {"a", "b"});
    TPDTable* t = NewEntries(file.c_str());
    t->_LogEnabled = true;
    t->_LogFileName = Path("rtrace" + std::to_string(n) + ".log");
    t->Open();
    GoNote(t, "a");
    r.prepare(t);
    int recNo = t->RecNo();
    // InternalRestore is called directly here, so the underlying cursor must first be moved to the
    // active record; with buffered rows it may stand elsewhere.
    t->UpdateCursorPos();
    t->InternalRestore(r.complete);
    // The restore changes the record in the table beneath the dataset's buffers. Without
    // re-reading them, the NOTE check below could see the old text.
    t->Refresh();
    // A cleared entry remains in the cache as rsUnmodified without an image, so at() finds it even
    // after a complete restore.
    const TBakRecord& e = t->GetBackupRecords().at(recNo);
    EXPECT_EQ(e.RecordStatus, r.status);
    EXPECT_EQ(e.getData() != nullptr, r.image);
    EXPECT_EQ(LastTitle(ReadFile(t->_LogFileName)), r.title);
    t->SetRecNo(recNo);
    EXPECT_EQ(t->FieldByName("NOTE")->AsString(), r.note);
    RECProps props;
    t->UpdateCursorPos();
    // Passing no record buffer asks for the properties alone. The delete flag comes from the table
    // itself, which checks the file's state independently of the cache entry.
    ASSERT_EQ(DbiGetRecord(t->Handle(), dbiNOLOCK, nullptr, &props), DBIERR_NONE);
    EXPECT_EQ(props.bDeleteFlag, r.deletedAfter);
    t->Close();
  }
}

TEST_F(TablesTest, EntriesStampsUserAndOwnerOnPost) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a"});
  TPDTable* t = NewEntries();
  t->Open();
  t->Append();
  // A copy stamp that already has a value is kept by the post. The second insert leaves it blank
  // and gets the same value as STAMP.
  t->FieldByName("CSTAMP")->SetAsString("KEEP");
  t->FieldByName("NOTE")->SetAsString("x");
  t->Post();
  std::string stamp = t->FieldByName("STAMP")->AsString().c_str();
  EXPECT_EQ(stamp.size(), 12u);
  EXPECT_EQ(t->FieldByName("CSTAMP")->AsString(), "KEEP");
  EXPECT_EQ(t->FieldByName("USERID")->AsString(), "7");
  EXPECT_EQ(t->FieldByName("OWNER")->AsString(), "7");
  InsertNote(t, "y");
  EXPECT_EQ(t->FieldByName("CSTAMP")->AsString(), t->FieldByName("STAMP")->AsString());
  // Stamps are compared as strings, so a later post must give a string that sorts after the
  // earlier one.
  EXPECT_GT(t->FieldByName("STAMP")->AsString(), AnsiString(stamp));
  // An edit by another user writes the user field, never the owner.
  t->Close();
  t->SetUserID(9);
  t->Open();
  GoNote(t, "a");
  EditNote(t, "a2");
  EXPECT_EQ(t->FieldByName("USERID")->AsString(), "9");
  EXPECT_EQ(t->FieldByName("OWNER")->AsString(), "7");
}

// A stamp whose counter cannot be kept fails the post with a message naming
// the counter file; no record is written.
TEST_F(TablesTest, EntriesPostRefusedWithoutStampCounters) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a"});
  { std::ofstream(Path("blocker")) << "a file where a folder should be"; }
  // The path runs through "blocker", which is a regular file, so the counter file can be neither
  // opened nor created there.
  std::string counters = Path("blocker/stamps.cnt");
  setenv("ZOT_STAMP_COUNTERS", counters.c_str(), 1);
  TPDTable* t = NewEntries();
  t->Open();
  t->Append();
  t->FieldByName("NOTE")->SetAsString("x");
  try {
    t->Post();
    ADD_FAILURE() << "posted with stamp " << t->FieldByName("STAMP")->AsString().c_str();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message.c_str()).find(os::PathFromNative(counters).c_str()), std::string::npos) << e.Message.c_str();
  }
  // The refused post leaves the new record pending in the insert state. Cancel discards it, so the
  // counts below show what really reached the table and the cache.
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->NumberChanges(), 0);
}

// While a record is inserted, a grid drawing its rows asks each buffered
// record's status in turn: only the new record has no number (status 4),
// the stored ones keep theirs.
TEST_F(TablesTest, EntriesRecordStatusOfEachRowWhileInserting) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  auto* source = new TDataSource(owner_.get());
  source->SetDataSet(t);
  TDataLink link;
  // Six buffers hold the three stored rows and the new one at once, so the loop below visits all
  // four without scrolling.
  link.SetBufferCount(6);
  link.SetDataSource(source);
  t->Open();
  EditNote(t, "a2");  // the first row: modified
  t->Append();
  std::vector<int> statuses;
  for (int row = 0; row < link.RecordCount(); ++row) {
    // Makes this buffered row the dataset's active one for the moment, so RecordStatus() answers
    // for the row being drawn and not for the record being inserted.
    link.SetActiveRecord(row);
    statuses.push_back(t->RecordStatus());
  }
  EXPECT_EQ(statuses, (std::vector<int>{1, 0, 0, 4}));
  t->Cancel();
  link.SetDataSource(nullptr);
}

TEST_F(TablesTest, EntriesOldAndNewValues) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "a");
  EditNote(t, "a1");
  // The second edit must not replace the old value: it remains "a", the text before the first
  // edit, and not "a1".
  EditNote(t, "a2");
  EXPECT_EQ(t->FieldByName("NOTE")->OldValue().AsString(), "a");
  EXPECT_EQ(t->FieldByName("NOTE")->NewValue().AsString(), "a2");
  GoNote(t, "b");
  t->Delete();
  EXPECT_TRUE(t->FieldByName("NOTE")->NewValue().IsNull());
  EXPECT_EQ(t->FieldByName("NOTE")->OldValue().AsString(), "b");
  InsertNote(t, "n");
  EXPECT_TRUE(t->FieldByName("NOTE")->OldValue().IsNull());
  EXPECT_EQ(t->FieldByName("NOTE")->NewValue().AsString(), "n");
}

TEST_F(TablesTest, EntriesOpeningChecks) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b"});
  {  // a record deleted outside the table's cache
    TTable p(nullptr);
    p.SetDatabaseName(alias_);
    p.SetTableName("entries.dbf");
    p.Open();
    // Marks the first record as deleted through a plain table, so no cache entry explains the mark
    // when the entries table opens.
    p.Delete();
    p.Close();
  }
  TPDTable* t = NewEntries();
  t->SetName("tbEntries");
  try {
    t->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "tbEntries: Deleted record found");
  }
  EXPECT_FALSE(t->Active());
  t->SetBackupEnabled(false);
  t->Open();
  // With the backup off, the same file opens and the marked record is hidden, which leaves one of
  // the two.
  EXPECT_EQ(t->RecordCount(), 1);
  t->Close();

  struct Row {
    const char* name;
    std::function<void(TPDTable*)> set;
    const char* error;
  };
  std::vector<Row> rows = {
      {"sync not smallint", [](TPDTable* x) { x->SetSyncFieldName("NOTE"); }, "Sync field type should be smallint"},
      {"sync missing", [](TPDTable* x) { x->SetSyncFieldName("NOPE"); }, "Field 'NOPE' not found"},
      {"no update table", [](TPDTable* x) { x->UpdTableName = ""; }, "SyncFieldName or UpdTableName  not specified"},
      {"db list", [](TPDTable* x) { x->SetDbFieldNames("DB;NOPE"); }, "One of fields do not exist (Db)"},
      {"user type", [](TPDTable* x) { x->SetUserFieldName("SUMMA"); }, "User field type should be string"},
      {"copy stamp type", [](TPDTable* x) { x->SetCopyStampFieldName("SYNC"); },
       "CopyStamp field type should be string"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPDTable* x = NewEntries("entries.dbf", false, true);
    r.set(x);
    try {
      x->Open();
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
      // Compares the first line of the message, since more text may follow it. Without a line
      // break, find gives npos and substr keeps the whole message.
      EXPECT_EQ(e.Message.substr(0, e.Message.find('\n')), r.error);
    }
    EXPECT_FALSE(x->Active());
  }
  TPDTable* x = NewEntries("entries.dbf", false, false);
  // Blank names switch these fields off instead of failing the open. Asking for them afterwards
  // raises: with a count of 0, even index 0 is out of range.
  x->SetDbFieldNames("");
  x->SetStampFieldName("");
  x->Open();
  EXPECT_EQ(x->GetDbFieldCount(), 0);
  EXPECT_THROW(x->GetDbField(0), EDatabaseError);
  EXPECT_THROW(x->GetStampField(), EDatabaseError);
  EXPECT_EQ(x->RecordStatus(), 0);
}

// A record deleted with BackupEnabled stays visible until SaveChanges; a
// refused deletion ends DeleteAll.
TEST_F(TablesTest, EntriesDeleteAll) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a", "b", "c"});
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "b");
  t->DeleteAll();
  int deleted = 0;
  // Counts by status and not by the size of the cache, because restored entries can stay there as
  // rsUnmodified. RecordCount() cannot show the deletions either: it is still 3.
  for (auto& [recNo, e] : t->GetBackupRecords()) deleted += e.RecordStatus == rsDeleted;
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(t->RecordCount(), 3);
}
