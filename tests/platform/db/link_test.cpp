// Data sources and links, master-detail tables, sessions, aliases and
// databases (parameters, connection errors, transactions).
#include <sys/stat.h>

#include "tests/platform/db/dbfixture.h"

// Drives data sources, links, databases and tables against real files and checks what each side
// sees of the other. Events start at a table, pass through its data source and reach the links,
// where callbacks or overridden hooks count them. Later tests use the same source to tie a detail
// table to a master, and let a database's parameters decide how its tables are stored and read.
// Each test builds its own tables, and the sources and databases it creates belong to the
// fixture's owner.
TEST_F(DbTest, DataLinksFollowStateScrollAndFieldChanges) {
  TTable* t = MakePeople("links.db");
  Fill(t, {{1, "A", "x", 1}, {2, "B", "y", 2}, {3, "C", "z", 3}});
  auto* ds = new TDataSource(owner_.get());
  ds->SetDataSet(t);
  TFieldDataLinkBase link;
  int active = 0, data = 0, editing = 0;
  std::vector<TField*> changed;
  link.OnActiveChange = [&] { ++active; };
  link.OnDataChange = [&] { ++data; };
  link.OnEditingChange = [&] { ++editing; };
  // A call with a null field names no single field, so it is left out and the list holds just the
  // fields that were edited.
  link.OnRecordChange = [&](TField* f) { if (f) changed.push_back(f); };
  // Two buffers for three records, so the window has to slide when the cursor reaches the third.
  link.SetBufferCount(2);
  link.SetDataSource(ds);
  t->Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(active, 1);
  EXPECT_EQ(link.RecordCount(), 2);  // the link's window of buffers
  int before = data;
  t->Next();
  t->Next();
  EXPECT_GT(data, before);
  // After two steps the cursor is on record 3 and the window covers records 2 and 3, so the active
  // index is 1, the last slot.
  EXPECT_EQ(link.ActiveRecord(), 1);
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(editing, 1);
  t->FieldByName("CITY")->SetAsString("w");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->FieldName(), "CITY");
  t->Post();
  // One call came on entering the edit and the second comes on leaving it through Post.
  EXPECT_EQ(editing, 2);
  t->DisableControls();
  before = data;
  t->First();
  t->Last();
  EXPECT_EQ(data, before);  // nothing while disabled
  EXPECT_TRUE(t->ControlsDisabled());
  t->EnableControls();
  EXPECT_EQ(data, before + 1);  // one change afterwards
  // The table stays open; disabling the source alone is enough to make the link inactive.
  ds->SetEnabled(false);
  EXPECT_FALSE(link.Active());
  ds->SetEnabled(true);
  // The link outlives its source here, so the source must clear the link's pointer as it goes.
  delete ds;
  EXPECT_EQ(link.DataSource(), nullptr);
}

TEST_F(DbTest, MasterDetailFollowsTheMasterRecord) {
  TTable* master = MakePeople("master.db");
  Fill(master, {{1, "A", "x", 1}, {2, "B", "y", 2}, {3, "C", "z", 3}});
  TTable* detail = NewTable("lines.db");
  detail->FieldDefs().Add("MASTERID", ftInteger);
  detail->FieldDefs().Add("LINE", ftInteger);
  detail->FieldDefs().Add("TEXT", ftString, 10);
  // The key begins with MASTERID, the field that the master's ID is matched against to select the
  // detail records.
  detail->IndexDefs().Add("", "MASTERID;LINE", {ixPrimary});
  detail->CreateTable();
  detail->Open();
  // LINE counts on over all masters, giving the keys (1,1), (1,2) and (3,3). Master 2 has no
  // lines, which provides the empty case below.
  for (int m : {1, 1, 3}) detail->AppendRecord({Variant(m), Variant(detail->RecordCount() + 1), Variant("t")});
  detail->Close();
  auto* ms = new TDataSource(owner_.get());
  ms->SetDataSet(master);
  detail->SetMasterSource(ms);
  detail->SetMasterFields("ID");
  master->Open();
  detail->Open();
  EXPECT_EQ(detail->RecordCount(), 2);
  master->Next();
  EXPECT_EQ(detail->RecordCount(), 0);
  EXPECT_TRUE(detail->IsEmpty());
  // A new detail record takes the master's key.
  detail->Append();
  // MASTERID is left unset on purpose: the link has to fill it from the master's current record.
  detail->FieldByName("LINE")->SetAsInteger(9);
  detail->Post();
  EXPECT_EQ(detail->FieldByName("MASTERID")->AsInteger(), 2);
  master->Next();
  EXPECT_EQ(detail->RecordCount(), 1);
  EXPECT_EQ(detail->FieldByName("LINE")->AsInteger(), 3);
  master->Close();
  // The three original lines and the one appended under master 2.
  EXPECT_EQ(detail->RecordCount(), 4);  // the range goes with the master
  EXPECT_THROW(ms->SetDataSet(detail), EDatabaseError);  // circular link
}

TEST_F(DbTest, DatabasesAliasesAndParams) {
  auto* db = new TDatabase(owner_.get());
  db->SetDatabaseName("work");
  db->Params()->Add("PATH=" + dir_);
  // Decides the format of tables named without an extension, so "plain" becomes plain.dbf.
  db->Params()->Add("DEFAULT DRIVER=DBASE");
  db->Params()->Add("ENABLE BCD=TRUE");
  db->Open();
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->Directory(), dir_);
  TTable* t = NewTable("plain");
  t->SetDatabaseName("work");
  EXPECT_EQ(t->Kind(), dbe::TableKind::DBase);  // by the default driver
  // The size is the number of decimals, which is why 12.345 reads back as 12.35.
  t->FieldDefs().Add("N", ftBCD, 2)->Precision = 10;
  t->FieldDefs().Add("M", ftMemo, 10);
  t->CreateTable();
  struct stat st {};
  EXPECT_EQ(stat((dir_ + "/plain.dbf").c_str(), &st), 0);
  t->Open();
  EXPECT_EQ(db->DataSetCount(), 1);
  EXPECT_EQ(t->FieldByName("N")->DataType(), ftBCD);
  t->Append();
  t->FieldByName("N")->SetAsFloat(12.345);
  t->FieldByName("M")->SetAsString(CP1251("Длинный текст").data());
  t->Post();
  EXPECT_DOUBLE_EQ(t->FieldByName("N")->AsFloat(), 12.35);  // rounded to the scale
  EXPECT_EQ(t->FieldByName("M")->AsString(), AnsiString(CP1251("Длинный текст")));
  // A database transaction that is rolled back leaves nothing.
  db->StartTransaction();
  t->Append();
  t->FieldByName("N")->SetAsFloat(1);
  t->Post();
  // The new record is already counted inside the transaction, so the count of 1 after the rollback
  // shows that it was undone.
  EXPECT_EQ(t->RecordCount(), 2);
  db->Rollback();
  EXPECT_EQ(t->RecordCount(), 1);
  // Closing the database closes its open tables too.
  db->Close();
  EXPECT_FALSE(t->Active());
  // Without ENABLE BCD the BCD field reads as a float field.
  db->Params()->SetValues("ENABLE BCD", "FALSE");
  t->Open();
  EXPECT_EQ(t->FieldByName("N")->DataType(), ftFloat);
  t->Close();
  // Aliases name directories.
  EXPECT_EQ(GetAliasPath(alias_), dir_);
  EXPECT_EQ(GetAliasPath("no such alias"), "");
  auto* bad = new TDatabase(owner_.get());
  bad->SetDatabaseName("bad");
  bad->Params()->Add("PATH=" + dir_ + "/missing");
  EXPECT_THROW(bad->Open(), EDBEngineError);
  EXPECT_FALSE(bad->Connected());
}

TEST_F(DbTest, TableFileOperations) {
  TTable* t = MakePeople("ops.db");
  Fill(t, {{1, "A", "x", 1}});
  EXPECT_TRUE(t->Exists());
  t->RenameTable("ops2");
  EXPECT_EQ(t->TableName(), "ops2");
  EXPECT_TRUE(t->Exists());
  t->Open();
  EXPECT_THROW(t->DeleteTable(), EDatabaseError);  // open
  // Unlike DeleteTable, this works on the open table.
  t->EmptyTable();
  EXPECT_TRUE(t->IsEmpty());
  t->Close();
  t->DeleteTable();
  EXPECT_FALSE(t->Exists());
  try {
    t->Open();
    // FAIL returns from the test instead of throwing, so the handler below does not catch it.
    FAIL();
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_NOSUCHTABLE);
    // The first 21 characters are exactly this sentence; what follows it in the message is not
    // checked.
    EXPECT_EQ(e.Message.substr(0, 21), "Table does not exist.");
  }
  // Names differing in letter case and cp1251 names find their files.
  TTable* cyr = MakePeople(CP1251("Таблица.db").data());
  Fill(cyr, {{7, "A", "x", 1}});
  // The same name in capitals, with Cyrillic letters, must open the file created above.
  TTable* again = NewTable(CP1251("ТАБЛИЦА.DB").data());
  again->Open();
  EXPECT_EQ(again->FieldByName("ID")->AsInteger(), 7);
  again->Close();
  struct stat st {};
  EXPECT_EQ(stat((dir_ + "/Таблица.db").c_str(), &st), 0);  // UTF-8 on disk
  // A file that is not a table of ours.
  { FILE* f = std::fopen((dir_ + "/junk.db").c_str(), "wb"); std::fputs("not a table", f); std::fclose(f); }
  TTable* junk = NewTable("junk.db");
  try {
    junk->Open();
    FAIL();
  } catch (const EDBEngineError& e) {
    // The file exists, so the error has to be about its header and not about a missing table.
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_HEADERCORRUPT);
  }
  EXPECT_FALSE(junk->Active());
}

namespace {
// A link that sees the raw events.
class CountingLink : public TDataLink {
 public:
  int events = 0;
  int changes = 0;
  void DataEvent(TDataEvent event, std::intptr_t info) override {
    ++events;
    // Passing the event on is what leads to DataSetChanged; without it the changes counter would
    // stay at zero.
    TDataLink::DataEvent(event, info);
  }

 protected:
  void DataSetChanged() override { ++changes; }
};
}  // namespace

TEST_F(DbTest, LinkHooksFieldTypeNumbersAndFieldBuffers) {
  // The class library's numbers of the later field types.
  EXPECT_EQ(static_cast<int>(ftADT), 26);
  EXPECT_EQ(static_cast<int>(ftOraBlob), 30);
  EXPECT_EQ(static_cast<int>(ftGuid), 35);
  TTable* t = NewTable("memo.db");
  t->FieldDefs().Add("ID", ftInteger);
  t->FieldDefs().Add("M", ftMemo);
  t->CreateTable();
  auto* ds = new TDataSource(owner_.get());
  ds->SetDataSet(t);
  CountingLink link;
  EXPECT_FALSE(link.VisualControl);
  link.SetDataSource(ds);
  t->Open();
  EXPECT_GT(link.events, 0);
  int before = link.changes;
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  t->FieldByName("M")->SetAsString("kept");
  t->Post();
  EXPECT_GT(link.changes, before);
  // FreeFieldBuffers drops the memo typed during an edit.
  t->Edit();
  t->FieldByName("M")->SetAsString("typed");
  EXPECT_EQ(t->FieldByName("M")->AsString(), "typed");
  t->FreeFieldBuffers();
  // The typed text is gone and the field reads the stored value again, although the edit is still
  // open until Cancel.
  EXPECT_EQ(t->FieldByName("M")->AsString(), "kept");
  t->Cancel();
  // Translate: one code page, the text is copied.
  char out[16];
  // Returns the length without the terminator, and bytes above 0x7F come through unchanged.
  EXPECT_EQ(t->Translate("\xC0\xE1\xE2", out, true), 3);
  EXPECT_STREQ(out, "\xC0\xE1\xE2");
  // The source belongs to the fixture's owner and outlives this local link, so the link is
  // detached first.
  link.SetDataSource(nullptr);
}
