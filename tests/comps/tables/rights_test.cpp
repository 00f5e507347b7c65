// Table rights: the rights lists, the rights cache and the table's right
// queries, with refusals by exception and by event.
#include "comps/tables/clrights.h"
#include "comps/tables/resstrs.h"
#include "comps/tables/tb_exc.h"
#include "tests/comps/tables/tablefixture.h"

namespace {
// A loader that is only there: the table counts as a shared one.
class NullLoader : public TPDLoader {
 public:
  void Load(TPDTable*) override {}
  void Refresh(TPDTable*, bool&) override {}
  void Transfer(TPDTable*) override {}
  int RecordsCount(TPDTable*) override { return 0; }
  int Apply(TPDTable*, TTable*, bool&) override { return 0; }
  void UserRights(TPDTable* t) override { t->TableRightsList()->AddClientRight(0, rightEdit); }
  int ChangeCount(TPDTable*) override { return 0; }
};
}  // namespace

TEST(Rights, ListRules) {
  TTableRightsList l;
  l.AddClientRight(5, 1);
  l.AddClientRight(0, 6);
  l.AddClientRight(5, 7);  // the present pair stays
  EXPECT_FALSE(l.CheckRight(5, 2));
  EXPECT_TRUE(l.CheckRight(5, 1));
  EXPECT_TRUE(l.CheckRight(7, 2));
  EXPECT_TRUE(l.CheckRight(-1, 4));
  int r = 9;
  EXPECT_FALSE(l.FindByUserID(3, r));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(l.GetRights(5), 1);
  TTableRightsList empty;
  EXPECT_EQ(empty.GetRights(5), 0);

  TClientRightItem* item = l.Items(0);
  TTableRightsList other;
  EXPECT_THROW(item->Assign(&other), EConvertError);
  try {
    item->Assign(nullptr);
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "Cannot assign a nil to a TClientRightItem");
  }

  TRightsList cache;
  cache.AssignTableRights("entries", &l);
  TTableRightsList changed;
  changed.AddClientRight(0, 7);
  cache.AssignTableRights("ENTRIES", &changed);  // never replaced
  ASSERT_NE(cache.GetTableRights("Entries"), nullptr);
  EXPECT_EQ(cache.GetTableRights("entries")->GetRights(5), 1);
  EXPECT_EQ(cache.GetTableRights("other"), nullptr);
  auto* owned = new TTableRightsList();
  cache.AddTableRights("other", owned);
  EXPECT_EQ(cache.GetTableRights("OTHER"), owned);
}

// The right queries by the owner stored in the record; a refusal with an
// event assigned aborts the operation and leaves the dataset as it was.
TEST_F(TablesTest, EntriesRightsTruthTable) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"mine", "theirs", "odd"});
  {
    TTable p(nullptr);
    p.SetDatabaseName(alias_);
    p.SetTableName("entries.dbf");
    p.Open();
    GoNote(&p, "theirs");
    p.Edit();
    p.FieldByName("OWNER")->SetAsString("5");
    p.Post();
    GoNote(&p, "odd");
    p.Edit();
    p.FieldByName("OWNER")->SetAsString("x");
    p.Post();
    p.Close();
  }
  NullLoader loader;
  TPDTable* t = NewEntries();
  t->Open();
  GoNote(t, "theirs");
  EXPECT_TRUE(t->EditRight());  // no loader: a local table
  t->Close();
  t->SetRemoteLoader(&loader);
  t->Open();
  GoNote(t, "mine");
  EXPECT_FALSE(t->EditRight());  // empty rights deny
  EXPECT_FALSE(t->InsertRight());
  TTableRightsList rights;
  rights.AddClientRight(7, rightEdit | rightDelete | rightInsert);
  rights.AddClientRight(5, rightEdit);
  rights.AddClientRight(0, rightDelete);
  t->SetTableRightsList(&rights);
  struct Row {
    const char* note;
    bool edit, del;
  };
  for (Row r : {Row{"mine", true, true}, Row{"theirs", true, false}, Row{"odd", false, true}}) {
    SCOPED_TRACE(r.note);
    GoNote(t, r.note);
    EXPECT_EQ(t->EditRight(), r.edit);
    EXPECT_EQ(t->DeleteRight(), r.del);
  }
  EXPECT_TRUE(t->InsertRight());

  GoNote(t, "odd");
  try {
    t->Edit();
    FAIL();
  } catch (const ENoEditRightError& e) {
    EXPECT_EQ(e.Message, "No right (edit denied)");
  }
  EXPECT_EQ(t->State(), dsBrowse);

  int refused = 0;
  t->OnNoEditRight = [&](TDataSet*) { ++refused; };
  EXPECT_THROW(t->Edit(), EAbort);  // the event runs; the edit is aborted silently
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->NumberChanges(), 0);

  // Typing one's own id into the owner field does not grant the post.
  GoNote(t, "theirs");
  rights.Clear();
  rights.AddClientRight(7, rightEdit);
  rights.AddClientRight(5, 0);
  t->SetTableRightsList(&rights);
  EXPECT_FALSE(t->EditRight());

  // A refused delete inside DeleteAll ends it.
  t->OnNoDeleteRight = [&](TDataSet*) { ++refused; };
  t->First();
  t->DeleteAll();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->NumberChanges(), 0);

  // Rights that the loader gives at every opening.
  t->Close();
  t->LoadUserRights = true;
  t->Open();
  ASSERT_EQ(t->TableRightsList()->Count(), 1);
  EXPECT_EQ(t->TableRightsList()->GetRights(3), rightEdit);
}

TEST_F(TablesTest, EntriesRefusedPostKeepsTheEdit) {
  MakeEntriesFile("entries.dbf");
  FillEntries("entries.dbf", {"a"});
  NullLoader loader;
  TPDTable* t = NewEntries();
  t->SetRemoteLoader(&loader);
  t->Open();
  TTableRightsList rights;
  rights.AddClientRight(7, rightEdit);
  t->SetTableRightsList(&rights);
  GoNote(t, "a");
  t->Edit();
  t->FieldByName("NOTE")->SetAsString("changed");
  // The rights change while the record is edited: the post is refused.
  rights.Clear();
  rights.AddClientRight(7, rightDelete);
  t->SetTableRightsList(&rights);
  int refused = 0;
  t->OnNoEditRight = [&](TDataSet*) { ++refused; };
  EXPECT_THROW(t->Post(), EAbort);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(t->State(), dsEdit);
  t->Cancel();
  EXPECT_EQ(t->FieldByName("NOTE")->AsString(), "a");
  EXPECT_EQ(t->NumberChanges(), 0);
}
