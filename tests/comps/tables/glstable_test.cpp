// The glossary table: opening checks, the change-cache transitions, key
// changes, saving into the update table, the cache across a close.
#include <functional>
#include <map>

#include "comps/tables/glstable.h"
#include "comps/tables/resstrs.h"
#include "tests/comps/tables/tablefixture.h"

// The fixture builds a small Paradox glossary and opens it through TGlsTable, whose cache of
// changes is then checked in memory and in the update table. A test calls MakeGlossary first, then
// NewGlossary with the same name, and opens the result itself. StatusOf and EntryOf look into the
// cache by code. UpdRows reads the update table through a separate plain TTable, so its answer
// does not depend on that cache.
class GlossaryTest : public TablesTest {
 protected:
  // CODE string(8) key (primary index), NAME string(20) info, USERID,
  // OWNER, SYNC smallint.
  void MakeGlossary(const char* name) {
    // A plain TTable fills the file, so the three starting rows do not pass through TGlsTable and
    // leave no entry in its change cache.
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(ttParadox);
    t.FieldDefs().Add("CODE", ftString, 8, true);
    t.FieldDefs().Add("NAME", ftString, 20);
    t.FieldDefs().Add("USERID", ftString, 10);
    t.FieldDefs().Add("OWNER", ftString, 10);
    t.FieldDefs().Add("SYNC", ftSmallint);
    // The primary index serves FindKey and makes a second row with code A a key violation, which
    // the refused post test needs.
    t.IndexDefs().Add("", "CODE", {ixPrimary});
    t.CreateTable();
    t.Open();
    for (const char* code : {"A", "B", "C"}) {
      t.Append();
      t.FieldByName("CODE")->SetAsString(code);
      t.FieldByName("NAME")->SetAsString(std::string("name ") + code);
      t.FieldByName("OWNER")->SetAsString("7");
      t.Post();
    }
    t.Close();
  }
  TGlsTable* NewGlossary(const char* name = "gls.db") {
    auto* t = new TGlsTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    t->SetKeyFieldNames("CODE");
    t->SetInfoFieldNames("NAME");
    t->SetUserFieldName("USERID");
    t->SetOwnerFieldName("OWNER");
    t->SetSyncFieldName("SYNC");
    t->UpdTableName = "glsupd.db";
    t->SetUserID(7);
    t->SetUpdTableEnabled(true);
    return t;
  }
  static void Go(TTable* t, const char* code) { ASSERT_TRUE(t->FindKey({Variant(AnsiString(code))})); }
  static void SetName(TTable* t, const char* code, const char* name) {
    Go(t, code);
    t->Edit();
    t->FieldByName("NAME")->SetAsString(name);
    t->Post();
  }
  static void Insert(TTable* t, const char* code, const char* name) {
    t->Append();
    t->FieldByName("CODE")->SetAsString(code);
    t->FieldByName("NAME")->SetAsString(name);
    t->Post();
  }
  // A code without an entry gives 9, so a missing entry shows up as a mismatch instead of passing
  // for the expected status.
  static TRecordStatus StatusOf(TGlsTable* t, const char* code) {
    for (auto& [key, e] : t->GetBackupRecords())
      if (std::string(reinterpret_cast<const char*>(key.Key())) == code) return e.RecordStatus;
    return static_cast<TRecordStatus>(9);
  }
  static const TBakRecord* EntryOf(TGlsTable* t, const char* code) {
    for (auto& [key, e] : t->GetBackupRecords())
      if (std::string(reinterpret_cast<const char*>(key.Key())) == code) return &e;
    return nullptr;
  }
  // code -> (name, sync) of the update table.
  std::map<std::string, std::pair<std::string, int>> UpdRows() {
    std::map<std::string, std::pair<std::string, int>> rows;
    TTable u(nullptr);
    u.SetDatabaseName(alias_);
    u.SetTableName("glsupd.db");
    if (!u.Exists()) return rows;
    u.Open();
    for (u.First(); !u.Eof(); u.Next())
      rows[u.FieldByName("CODE")->AsString().c_str()] = {u.FieldByName("NAME")->AsString().c_str(),
                                                          u.FieldByName("SYNC")->AsInteger()};
    u.Close();
    return rows;
  }
};

TEST_F(GlossaryTest, OpeningChecks) {
  MakeGlossary("gls.db");
  struct Row {
    const char* name;
    std::function<void(TGlsTable*)> set;
    const char* error;
  };
  // Each row spoils one property of a glossary that would otherwise open. In the bad info row NAME
  // exists and X does not, so one unknown name in the list is enough to refuse.
  std::vector<Row> rows = {
      {"no key", [](TGlsTable* t) { t->SetKeyFieldNames(""); }, "KeyFieldNames property has been missed"},
      {"no info", [](TGlsTable* t) { t->SetInfoFieldNames(""); }, "InfoFieldNames property has been missed"},
      {"bad key", [](TGlsTable* t) { t->SetKeyFieldNames("CODX"); }, "One of fields do not exist (Key)"},
      {"bad info", [](TGlsTable* t) { t->SetInfoFieldNames("NAME;X"); }, "One of fields do not exist (Info)"},
      {"user type", [](TGlsTable* t) { t->SetUserFieldName("SYNC"); }, "User field type should be string"},
      {"no upd", [](TGlsTable* t) { t->UpdTableName = ""; }, "SyncFieldName or UpdTableName  not specified"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TGlsTable* t = NewGlossary();
    r.set(t);
    try {
      t->Open();
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message, r.error);
    }
    EXPECT_FALSE(t->Active());
  }
}

TEST_F(GlossaryTest, CacheTransitionsAndKeyChange) {
  MakeGlossary("gls.db");
  TGlsTable* t = NewGlossary();
  t->Open();
  SetName(t, "A", "a1");
  SetName(t, "A", "a2");
  // The second edit finds the entry of the first and keeps its image from before the first edit;
  // the saved row of A depends on that.
  EXPECT_EQ(StatusOf(t, "A"), rsModified);
  Insert(t, "D", "d");
  Go(t, "D");
  t->Delete();
  EXPECT_EQ(StatusOf(t, "D"), rsDeleted);
  // PrevRecordStatus keeps the fact that D was new, which lets the save leave it out. There is no
  // image because D did not exist before its insert.
  EXPECT_EQ(EntryOf(t, "D")->PrevRecordStatus, rsInserted);
  EXPECT_EQ(EntryOf(t, "D")->getData(), nullptr);
  Go(t, "B");
  t->Delete();
  Insert(t, "B", "b new");
  EXPECT_EQ(StatusOf(t, "B"), rsInserted);
  ASSERT_NE(EntryOf(t, "B")->getData(), nullptr);  // the deleted record's image
  // A key edit: the old key is deleted, the new one inserted.
  Go(t, "C");
  t->Edit();
  t->FieldByName("CODE")->SetAsString("E");
  t->Post();
  EXPECT_EQ(StatusOf(t, "C"), rsDeleted);
  EXPECT_EQ(StatusOf(t, "E"), rsInserted);
  Go(t, "E");
  EXPECT_EQ(t->RecordStatus(), rsInserted);

  t->SaveChanges();
  // SYNC tells the kind of change: 1 modified, 2 inserted, 3 deleted. A modified or deleted row
  // carries the old text, so A has "name A" and not "a1" or "a2", while an inserted row carries
  // the present one. D is absent, since it came and went between two saves.
  std::map<std::string, std::pair<std::string, int>> expected = {
      {"A", {"name A", 1}}, {"B", {"b new", 2}}, {"C", {"name C", 3}}, {"E", {"name C", 2}}};
  EXPECT_EQ(UpdRows(), expected);
  EXPECT_EQ(t->NumberChanges(), 0);
  EXPECT_EQ(t->UpdTableNumberChanges(), 4);
}

TEST_F(GlossaryTest, SavesAcrossSessions) {
  MakeGlossary("gls.db");
  TGlsTable* t = NewGlossary();
  t->Open();
  Insert(t, "N", "n1");
  t->SaveChanges();
  SetName(t, "N", "n2");
  SetName(t, "A", "a1");
  t->SaveChanges();
  SetName(t, "A", "a2");
  Go(t, "N");
  t->Delete();
  t->SaveChanges();
  // The cache starts empty after each save, so before the last one it holds the images "a1" for A
  // and "n2" for N. The rows already in the update table still keep their first images, "name A"
  // and "n1", and SYNC of N moves on to 3. N has a row because its insert was saved before the
  // delete.
  std::map<std::string, std::pair<std::string, int>> expected = {{"A", {"name A", 1}}, {"N", {"n1", 3}}};
  EXPECT_EQ(UpdRows(), expected);
}

// A save killed after the update table's commit and before the journal went
// (here: the journal put back) leaves an insert logged and still cached;
// deleting the record before the next save takes that row out again.
TEST_F(GlossaryTest, InsertLoggedByAKilledSaveGoesWithItsRecord) {
  MakeGlossary("gls.db");
  TGlsTable* t = NewGlossary();
  t->Open();
  Insert(t, "N", "n1");
  Insert(t, "M", "m1");
  // Closing leaves a journal with both inserts on disk, where it can be copied before the save
  // does away with it.
  t->Close();
  const std::string journal = Path("gls.db.zcj");
  ASSERT_TRUE(std::filesystem::exists(journal));
  std::filesystem::copy_file(journal, journal + ".before");
  t->Open();
  t->SaveChanges();
  // The table must be closed while the journal is swapped, because it is the next Open that reads
  // it back.
  t->Close();
  std::filesystem::rename(journal + ".before", journal);
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 2);
  Go(t, "N");
  t->Delete();
  t->SaveChanges();
  // N is now rsDeleted after rsInserted, so the save removes the row logged earlier. M is saved a
  // second time and still reads "m1" with 2.
  std::map<std::string, std::pair<std::string, int>> expected = {{"M", {"m1", 2}}};
  EXPECT_EQ(UpdRows(), expected);
}

// Unsaved changes come back after a close; an update table of another
// structure refuses the save and keeps them.
TEST_F(GlossaryTest, CacheSurvivesCloseAndMismatch) {
  MakeGlossary("gls.db");
  {
    TTable u(nullptr);
    u.SetDatabaseName(alias_);
    u.SetTableName("glsupd.db");
    u.FieldDefs().Add("CODE", ftString, 8);
    u.FieldDefs().Add("NAMEX", ftString, 20);
    u.CreateTable();
  }
  TGlsTable* t = NewGlossary();
  t->Open();
  SetName(t, "A", "a1");
  Go(t, "B");
  t->Delete();
  t->Close();
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 2);
  EXPECT_EQ(t->UpdTableNumberChanges(), 0);
  EXPECT_THROW(t->SaveChanges(), EDatabaseError);
  EXPECT_EQ(t->NumberChanges(), 2);
  // The mismatched table is deleted while the glossary is closed. The next save finds no update
  // table and creates one of the right structure.
  t->Close();
  TTable u(nullptr);
  u.SetDatabaseName(alias_);
  u.SetTableName("glsupd.db");
  u.DeleteTable();
  t->Open();
  t->SaveChanges();
  std::map<std::string, std::pair<std::string, int>> expected = {{"A", {"name A", 1}}, {"B", {"name B", 3}}};
  EXPECT_EQ(UpdRows(), expected);
  t->Close();
  t->Open();
  EXPECT_EQ(t->NumberChanges(), 0);
}

// Each row brings key "A"'s entry to the "before" state and runs one
// operation on "A"; the entry after it and the trace title.
TEST_F(GlossaryTest, CacheTransitionTable) {
  struct Row {
    const char* name;
    std::function<void(TGlsTable*)> prepare, operate;
    TRecordStatus status, prev;
    const char* image;  // NAME in the cached image, "<none>" without one
    const char* title;
  };
  auto edit = [](TGlsTable* t) { SetName(t, "A", "edited"); };
  auto del = [](TGlsTable* t) {
    Go(t, "A");
    t->Delete();
  };
  auto ins = [](TGlsTable* t) { Insert(t, "A", "inserted"); };
  auto none = [](TGlsTable*) {};
  // Overwrites the statuses of every cached entry and leaves the images alone. An entry can thus
  // read rsDeleted while record A is still in the table, where the following edit can find it.
  auto force = [](TRecordStatus s, TRecordStatus p) {
    return [s, p](TGlsTable* t) {
      for (auto& [k, e] : t->GetBackupRecords()) {
        e.RecordStatus = s;
        e.PrevRecordStatus = p;
      }
    };
  };
  // The image column shows which steps replace the stored record. An edit over an rsUnmodified
  // entry takes a fresh image, "edited", the text just before the second edit. An edit over a
  // modified or deleted entry keeps "name A", and so does a delete after an insert if the entry
  // already held an image.
  std::vector<Row> rows = {
      {"edit, none", none, edit, rsModified, rsUnmodified, "name A",
       "InternalPost(), bInsert=false, new entry, set status: rsModified"},
      {"edit, unmodified", [&](TGlsTable* t) { edit(t); force(rsUnmodified, rsUnmodified)(t); }, edit, rsModified,
       rsUnmodified, "edited",
       "InternalPost(), bInsert=false, switch(rsUnmodified), clear entry, change status: rsModified"},
      {"edit, modified", edit, edit, rsModified, rsUnmodified, "name A",
       "InternalPost(), bInsert=false, switch(rsModified), no action"},
      {"edit, deleted/modified", [&](TGlsTable* t) { edit(t); force(rsDeleted, rsModified)(t); }, edit, rsModified,
       rsUnmodified, "name A",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsModified), clear status, change status: "
       "rsModified"},
      {"edit, deleted/inserted", [&](TGlsTable* t) { edit(t); force(rsDeleted, rsInserted)(t); }, edit, rsInserted,
       rsUnmodified, "name A",
       "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsInserted), clear status, change status: "
       "rsInserted"},
      {"delete, none", none, del, rsDeleted, rsUnmodified, "name A",
       "InternalDelete(), (itr!=BakRecords.end())==false (new entry), set status: rsDeleted"},
      {"delete, modified", edit, del, rsDeleted, rsModified, "name A",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsModified), set status: "
       "rsDeleted"},
      {"insert after delete", del, ins, rsInserted, rsUnmodified, "name A",
       "InternalPost(), bInsert=true, , clear status, change status: rsModified"},
      {"delete after insert", [&](TGlsTable* t) { del(t); force(rsInserted, rsUnmodified)(t); ins(t); }, del,
       rsDeleted, rsInserted, "name A",
       "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsInserted), set status: "
       "rsDeleted"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Separate files for each row, such as g1.db, gu1.db and g1.log, keep the changes and trace of
    // one row out of the next.
    std::string file = "g" + std::to_string(++n) + ".db";
    MakeGlossary(file.c_str());
    TGlsTable* t = NewGlossary(file.c_str());
    t->UpdTableName = "gu" + std::to_string(n) + ".db";
    t->_LogEnabled = true;
    t->_LogFileName = Path("g" + std::to_string(n) + ".log");
    t->Open();
    r.prepare(t);
    r.operate(t);
    const TBakRecord* e = EntryOf(t, "A");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->RecordStatus, r.status);
    EXPECT_EQ(e->PrevRecordStatus, r.prev);
    std::string image = "<none>";
    if (e->getData()) {
      char buf[32] = {};
      bool blank = true;
      // Field 2 is NAME, counted from 1 in the order MakeGlossary adds the fields. The image is a
      // raw record buffer, so reading it takes the handle of the open table.
      DbiGetField(t->Handle(), 2, e->getData(), buf, &blank);
      image = buf;
    }
    EXPECT_EQ(image, r.image);
    std::string trace = ReadFile(t->_LogFileName);
    // The arrow and the line end pin the whole title, so a longer title that merely begins the
    // same way does not match.
    EXPECT_NE(trace.find("->" + std::string(r.title) + "\n"), std::string::npos) << trace;
    t->Close();
  }
}

// A post the file refuses (a key violation) takes its journal entry back;
// the changes after it still come back after a close.
TEST_F(GlossaryTest, RefusedPostLeavesTheJournalUsable) {
  MakeGlossary("gls.db");
  TGlsTable* t = NewGlossary();
  t->Open();
  t->Append();
  t->FieldByName("CODE")->SetAsString("A");
  EXPECT_THROW(t->Post(), EDatabaseError);
  t->Cancel();
  EXPECT_EQ(t->NumberChanges(), 0);
  SetName(t, "B", "b1");
  t->Close();
  t->Open();
  // Only the edit of B comes back; an entry left behind by the refused A would raise the count.
  EXPECT_EQ(t->NumberChanges(), 1);
  Go(t, "B");
  EXPECT_EQ(t->RecordStatus(), rsModified);
  Go(t, "A");
  EXPECT_EQ(t->RecordStatus(), rsUnmodified);
}
