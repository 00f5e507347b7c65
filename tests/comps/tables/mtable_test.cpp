// The maintenance table's operations, the permanent query, and creating the
// table classes by name.
#include <sqlite3.h>

#include <filesystem>

#include "comps/tables/glstable.h"
#include "comps/tables/mtable.h"
#include "comps/tables/pquery.h"
#include "comps/tables/tables.h"
#include "tests/comps/tables/tablefixture.h"

namespace {
// The table's indexes as the file holds them, in order.
std::vector<std::string> IndexNames(const std::string& path) {
  std::vector<std::string> names;
  // The primary index has an empty name in the file, so it is listed under a marker that stays
  // visible in a failure message.
  for (const dbe::IndexDesc& d : dbe::Table::ReadInfo(path).Indexes) names.push_back(d.Name.empty() ? "<primary>" : d.Name);
  return names;
}
}  // namespace

// MakeParadox creates a keyed table with two secondary indexes and returns a closed TMTable on it,
// leaving each test to decide whether to open it.
class MaintenanceTest : public TablesTest {
 protected:
  TMTable* MakeParadox(const char* name) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.FieldDefs().Add("ID", ftInteger, 0, true);
    t.FieldDefs().Add("A", ftString, 10);
    t.FieldDefs().Add("B", ftString, 10);
    t.IndexDefs().Add("", "ID", {ixPrimary});
    t.IndexDefs().Add("BYA", "A", {});
    t.IndexDefs().Add("BYB", "B", {});
    t.CreateTable();
    auto* m = new TMTable(owner_.get());
    m->SetDatabaseName(alias_);
    m->SetTableName(name);
    return m;
  }
};

TEST_F(MaintenanceTest, DeleteIndexesNamedFirstThenPrimary) {
  TMTable* m = MakeParadox("p.db");
  std::vector<std::string> dropped;
  m->Open();
  m->_LogEnabled = true;
  m->_LogFileName = Path("m.log");
  // The call starts on an open, shared table and must leave it in that state, although all three
  // indexes are gone afterwards.
  m->DeleteIndexes();
  EXPECT_TRUE(m->Active());
  EXPECT_FALSE(m->Exclusive());
  EXPECT_TRUE(IndexNames(Path("p.db")).empty());
  std::string trace = ReadFile(Path("m.log"));
  EXPECT_NE(trace.find("DeleteIndexes()->begin"), std::string::npos);
  EXPECT_NE(trace.find("DeleteIndexes()->end"), std::string::npos);
  // Without indexes nothing happens, not even the end trace.
  std::remove(Path("m.log").c_str());
  // The log was removed just before, so an end trace found in it could only come from this second
  // call.
  m->DeleteIndexes();
  trace = ReadFile(Path("m.log"));
  EXPECT_EQ(trace.find("->end"), std::string::npos);
  // A closed table stays closed.
  TMTable* c = MakeParadox("q.db");
  c->DeleteIndexes();
  EXPECT_FALSE(c->Active());
  EXPECT_TRUE(IndexNames(Path("q.db")).empty());
}

TEST_F(MaintenanceTest, PackShowDeletedDeleteAllRebuild) {
  MakeEntriesFile("e.dbf");
  FillEntries("e.dbf", {"a", "b", "c"});
  auto* m = new TMTable(owner_.get());
  m->SetDatabaseName(alias_);
  m->SetTableName("e.dbf");
  m->Open();
  // In a dBASE table this only marks the record as deleted, so the count is 3 again once deleted
  // records are shown.
  m->Delete();
  m->ShowDeleted(true);
  EXPECT_EQ(m->RecordCount(), 3);
  m->DeleteAll();  // ends although deleted records stay visible
  m->ShowDeleted(false);
  EXPECT_EQ(m->RecordCount(), 0);
  m->PackTable();
  EXPECT_TRUE(m->Active());
  m->ShowDeleted(true);
  // Deleted records are shown again to prove that packing removed them from the file; with them
  // hidden the count would be 0 in any case.
  EXPECT_EQ(m->RecordCount(), 0);
  m->RebuildIndexes();
  EXPECT_TRUE(m->Active());
  EXPECT_FALSE(m->Exclusive());
}

TEST_F(MaintenanceTest, OpenDetachOpensATableWithAMissingIndex) {
  MakeEntriesFile("x.dbf");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path("x.dbf").c_str(), &db), SQLITE_OK);
  // The table file is an SQLite database. Dropping the index directly leaves the table's own
  // description still expecting it, which makes the normal Open fail.
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX zx1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto* m = new TMTable(owner_.get());
  m->SetDatabaseName(alias_);
  m->SetTableName("x.dbf");
  EXPECT_THROW(m->Open(), EDBEngineError);
  // OpenDetach answers the engine's question about the missing index by detaching it. The change
  // is permanent, so the ordinary Open further down succeeds.
  m->OpenDetach();
  EXPECT_TRUE(m->Active());
  m->Close();
  m->Open();  // detached for good
  EXPECT_TRUE(IndexNames(Path("x.dbf")).empty());

  TDetachMDXIndex d;
  CBInputDesc other;
  other.eCbInputId = cbiDBTMISSING;
  // Questions other than the one about a missing MDX index are left to the engine's default
  // answer.
  EXPECT_EQ(d.InputRequest(other), cbrUSEDEF);
  CBInputDesc desc;
  desc.eCbInputId = cbiMDXMISSING;
  desc.iCount = 3;
  desc.acbEntry[0].szKeyWord = "Open Read Only";
  desc.acbEntry[1].szKeyWord = "Fail Open";
  desc.acbEntry[2].szKeyWord = "OPEN AND DETACH";
  EXPECT_EQ(d.InputRequest(desc), cbrCHKINPUT);
  // The entry is found by its keyword and not by its place, and the selection counts from 1:
  // acbEntry[2] becomes 3.
  EXPECT_EQ(desc.iSelection, 3);
}

// MakePermanent writes the answer of an open query to TableName, taken relative to the database's
// directory. The test covers overwriting, subfolders with either kind of slash, and names that
// lead elsewhere, which must be refused.
TEST_F(MaintenanceTest, PermanentQueryStaysInItsDirectory) {
  MakeEntriesFile("e.dbf");
  FillEntries("e.dbf", {"a", "b"});
  auto* q = new TPQuery(owner_.get());
  q->SetDatabaseName(alias_);
  q->SQL()->Add("SELECT NOTE FROM \"e.dbf\"");
  q->Open();
  q->TableName = "answer.dbf";
  q->MakePermanent();
  TTable a(nullptr);
  a.SetDatabaseName(alias_);
  a.SetTableName("answer.dbf");
  a.Open();
  EXPECT_EQ(a.RecordCount(), 2);
  a.Close();
  q->OverWrite = false;
  // answer.dbf exists from the first call, so without OverWrite the second must fail and not
  // replace it.
  EXPECT_THROW(q->MakePermanent(), EDBEngineError);
  q->OverWrite = true;
  // A folder inside the database's directory takes the answer as well.
  std::filesystem::create_directories(Path("sub"));
  for (const char* name : {"sub\\inner.dbf", "sub/slash.dbf"}) {
    SCOPED_TRACE(name);
    q->TableName = name;
    q->MakePermanent();
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
  }
  EXPECT_TRUE(std::filesystem::exists(Path("sub/inner.dbf")));
  // The names climb out with "..", start at a root, carry a drive letter, or name no file at all.
  // "sub\..\..\out.dbf" goes down one folder and up two, so it ends one level above the directory.
  for (const char* bad : {"../out.dbf", "/tmp/out.dbf", "sub\\..\\..\\out.dbf", "sub/../../out.dbf", "\\out.dbf",
                          "C:out.dbf", "..", "sub\\"}) {
    SCOPED_TRACE(bad);
    q->TableName = bad;
    // With overwriting allowed, a refusal must come from the name and not from a file that already
    // exists.
    q->OverWrite = true;
    EXPECT_THROW(q->MakePermanent(), EDatabaseError);
  }
  q->TableName = "";
  EXPECT_THROW(q->MakePermanent(), EDBEngineError);
  q->Close();
  q->TableName = "answer.dbf";
  // The name was accepted earlier in the test, so this error comes from the query being closed.
  EXPECT_THROW(q->MakePermanent(), EDatabaseError);
}

TEST(TableClasses, CreatedByNameWithTheirProperties) {
  // Registration has to come first, since GetClass finds a class only by its registered name.
  RegisterTableClasses();
  TComponent owner(nullptr);
  for (const char* name : {"TListTable", "TPDTable", "TGlsTable", "TMTable", "TPQuery"}) {
    SCOPED_TRACE(name);
    TClass cls = GetClass(name);
    ASSERT_NE(cls, nullptr);
    // The objects belong to the local owner, which frees them at the end of the test.
    TObject* o = cls->Create(&owner, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ClassName(), std::string(name));
  }
  TClass pd = GetClass("TPDTable");
  // The list mixes properties and events, so a name passes if either lookup finds it.
  for (const char* p : {"BackupEnabled", "PDTableProps", "LoadUserRights", "OnNoEditRight", "OnNoInsertRight",
                        "OnNoDeleteRight", "UpdTableEnabled", "UpdTableName", "RemoteTableName", "RemoteYear",
                        "ProgressBar", "AutoRecalcBalance", "DBListFieldDefs", "TableName"})
    EXPECT_TRUE(pd->FindProperty(p) || pd->FindEvent(p)) << p;
  TClass gl = GetClass("TGlsTable");
  for (const char* p : {"GlsTableProps", "LoadUserRights", "UpdTableEnabled", "UpdTableName", "RemoteTableName",
                        "ProgressBar", "OnNoDeleteRight"})
    EXPECT_TRUE(gl->FindProperty(p) || gl->FindEvent(p)) << p;
}
