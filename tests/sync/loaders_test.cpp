// The file loaders between one shared store and two workstations: transfer,
// load, apply, refresh and the counts of an entries table and a glossary;
// conflicts settled each way; a modification of a record another user
// deleted; a refused load while changes wait; stamps ahead of a late clock.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "comps/tables/resstrs.h"
#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"
#include "platform/db/memtable.h"
#include "sync/reconcile.h"
#include "tests/sync/loaderfixture.h"

namespace {

void Edit(TTable* t, const char* keyField, const char* key, const char* field, const char* value) {
  ASSERT_TRUE(t->Locate(keyField, Variant(AnsiString(key)), {})) << key;
  t->Edit();
  t->FieldByName(field)->SetAsString(value);
  t->Post();
}

class EntriesSyncTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    a_ = &AddStation("wsa", "Anna");
    b_ = &AddStation("wsb", "Boris");
    MakeEntriesFile(a_->alias, 3);
    MakeEntriesFile(b_->alias, 0);
    MakeSharedEntries(*a_);
    ta_ = Entries(*a_, 7);
    tb_ = Entries(*b_, 8);
    ta_->Open();
    ta_->TransferToServer();
    tb_->LoadFromServer();
    tb_->Open();
  }
  Station *a_ = nullptr, *b_ = nullptr;
  TPDTable *ta_ = nullptr, *tb_ = nullptr;
};

TEST_F(EntriesSyncTest, TransferLoadApplyRefresh) {
  using M = std::map<std::string, std::string>;
  M three{{"S1", "n1"}, {"S2", "n2"}, {"S3", "n3"}};
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE"), three);
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), three);
  EXPECT_EQ(tb_->ServerRecordsCount(), 3);
  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 0);

  // A edits one, deletes one, inserts one, saves and applies.
  Edit(ta_, "STAMP", "S1", "NOTE", "a-edit");
  ASSERT_TRUE(ta_->Locate("STAMP", Variant(AnsiString("S3")), {}));
  ta_->Delete();
  ta_->Append();
  ta_->FieldByName("NOTE")->SetAsString("a-new");
  ta_->Post();
  AnsiString newStamp = ta_->FieldByName("STAMP")->AsString();
  ta_->SaveChanges();
  ta_->Open();
  EXPECT_EQ(ta_->ApplyToServer(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("wsa/Data/upd.dbf")));
  M after{{"S1", "a-edit"}, {"S2", "n2"}, {newStamp, "a-new"}};
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE"), after);
  EXPECT_EQ(tb_->ServerRecordsCount(), 3);
  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 3);  // the three written records, the deleted one included

  tb_->RefreshFromServer();
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), after);
  EXPECT_EQ(tb_->RemoteTableNumberChanges(), 0);
  // Nothing new: a second refresh changes nothing.
  tb_->RefreshFromServer();
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), after);
}

// A workstation killed in its refresh, which takes over another user's
// deletion, opens its table again. The refresh's commit writes the local
// table and the reloads table, the second file committed completes it:
// killed after the first, the refresh is undone; killed after the second,
// before the pack that follows, the deleted record is accounted for (no
// unsaved change, nothing to send) and the next save packs it away.
TEST_F(EntriesSyncTest, RefreshKilledInItsCommitOrBeforeItsPackReopens) {
  ASSERT_TRUE(ta_->Locate("STAMP", Variant(AnsiString("S2")), {}));
  ta_->Delete();
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  tb_->Close();
  using M = std::map<std::string, std::string>;
  const M three{{"S1", "n1"}, {"S2", "n2"}, {"S3", "n3"}}, two{{"S1", "n1"}, {"S3", "n3"}};
  for (int stopAt : {0, 1}) {
    SCOPED_TRACE("killed after file " + std::to_string(stopAt));
    pid_t child = fork();
    if (child == 0) {
      dbe::Transaction::SetCommitProbe([stopAt](int k) {
        if (k == stopAt) raise(SIGKILL);
      });
      try {
        tb_->Open();
        tb_->RefreshFromServer();
      } catch (...) {
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed in its commit";
    tb_ = Entries(*b_, 8);  // as the program started again finds it
    ASSERT_NO_THROW(tb_->Open());
    EXPECT_EQ(tb_->NumberChanges(), 0);
    EXPECT_EQ(tb_->UpdTableNumberChanges(), 0);
    EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), stopAt == 0 ? three : two);
    tb_->Close();
  }
  // Opened again before anything else, the pack is still due.
  tb_ = Entries(*b_, 8);
  ASSERT_NO_THROW(tb_->Open());
  Edit(tb_, "STAMP", "S1", "NOTE", "b-edit");
  tb_->SaveChanges();
  tb_->Open();
  EXPECT_EQ(tb_->RecordCount(), 2);  // the deleted record is gone from the file
  EXPECT_EQ(tb_->ApplyToServer(), 0);
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE"), (M{{"S1", "b-edit"}, {"S3", "n3"}}));
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE"), (M{{"S1", "b-edit"}, {"S3", "n3"}}));
}

TEST_F(EntriesSyncTest, TransferIntoANonEmptySharedCopyFails) {
  try {
    ta_->TransferToServer();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message.find("Remote table is not empty"), std::string::npos);
  }
}

TEST_F(EntriesSyncTest, LoadRefusedWhileChangesWaitInTheUpdateTable) {
  Edit(tb_, "STAMP", "S2", "NOTE", "b-edit");
  tb_->SaveChanges();
  try {
    tb_->LoadFromServer();
    FAIL() << "saved changes would be lost";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message.find(SUnappliedChanges), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(Path("wsb/Data/upd.dbf")));
}

// Both edit S2; A applies first. B's apply meets the conflict; the handler
// answers with the action given.
struct ConflictCase {
  int action;
  const char* sharedAfter;
  const char* localAfter;
};

class EntriesConflictTest : public EntriesSyncTest, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(EntriesConflictTest, ModifiedOnBothSides) {
  const ConflictCase& c = GetParam();
  Edit(ta_, "STAMP", "S2", "NOTE", "from-a");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);

  Edit(tb_, "STAMP", "S2", "NOTE", "from-b");
  Edit(tb_, "STAMP", "S1", "NOTE", "b-only");  // no conflict: applied at once
  tb_->SaveChanges();
  tb_->Open();
  int asked = 0;
  b_->pd->OnReconcileRecord = [&](TDataSet* record, TDataSet* rec, bool found) {
    ++asked;
    EXPECT_TRUE(found);
    EXPECT_EQ(record->FieldByName("NOTE")->AsString(), "from-b");
    EXPECT_EQ(rec->FieldByName("NOTE")->AsString(), "from-a");
    EXPECT_EQ(rec->FieldByName("RecKind")->AsInteger(), pvModified);
    EXPECT_EQ(rec->FieldByName("RecCategory")->AsInteger(), 0);
    rec->Edit();
    rec->FieldByName("RecAction")->SetAsInteger(c.action);
    rec->Post();
  };
  int refused = tb_->ApplyToServer();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(refused, c.action == qaSkip ? 1 : 0);
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE")["S2"], c.sharedAfter);
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE")["S1"], "b-only");
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE")["S2"], c.localAfter);
  EXPECT_EQ(std::filesystem::exists(Path("wsb/Data/upd.dbf")), c.action == qaSkip);
}

INSTANTIATE_TEST_SUITE_P(EachWay, EntriesConflictTest,
                         ::testing::Values(ConflictCase{qaFetchServer, "from-a", "from-a"},
                                           ConflictCase{qaSendServer, "from-b", "from-b"},
                                           ConflictCase{qaRestore, "from-a", "n2"},
                                           ConflictCase{qaSkip, "from-a", "from-b"}));

TEST_F(EntriesSyncTest, ModifyingARecordAnotherUserDeletedIsAConflict) {
  ASSERT_TRUE(ta_->Locate("STAMP", Variant(AnsiString("S2")), {}));
  ta_->Delete();
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  Edit(tb_, "STAMP", "S2", "NOTE", "b-revive");
  tb_->SaveChanges();
  tb_->Open();
  // Without a handler the conflict keeps its first action: the server's
  // state, which removes the record here too.
  EXPECT_EQ(tb_->ApplyToServer(), 0);
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE").count("S2"), 0u);
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE").count("S2"), 0u);
}

TEST_F(EntriesSyncTest, DecisionOnARecordChangedAgainMeanwhileIsAskedAgain) {
  Edit(ta_, "STAMP", "S2", "NOTE", "a1");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  Edit(tb_, "STAMP", "S2", "NOTE", "b1");
  tb_->SaveChanges();
  tb_->Open();
  int asked = 0;
  b_->pd->OnReconcileRecord = [&](TDataSet*, TDataSet* rec, bool) {
    if (++asked == 1) {
      // While B decides (no lock held), A changes the record again.
      Edit(ta_, "STAMP", "S2", "NOTE", "a2");
      ta_->SaveChanges();
      ta_->Open();
      EXPECT_EQ(ta_->ApplyToServer(), 0);
    }
    rec->Edit();
    rec->FieldByName("RecAction")->SetAsInteger(qaSendServer);
    rec->Post();
  };
  tb_->ApplyToServer();
  EXPECT_EQ(asked, 2);  // "a2" was never overwritten unseen
  EXPECT_EQ(SharedContents("entries.dbf", "STAMP", "NOTE")["S2"], "b1");
}

TEST_F(EntriesSyncTest, StampsStayAboveEveryKnownStampWithALateClock) {
  // A stamp far in the future in the shared copy (a workstation whose clock ran ahead).
  {
    TTable s(nullptr);
    s.SetDatabaseName(shared_alias_);
    s.SetTableName("entries.dbf");
    s.Open();
    s.First();
    s.Edit();
    s.FieldByName("STAMP_UPD")->SetAsString("zzzzzzzz0000");
    s.Post();
    s.Close();
  }
  Edit(ta_, "STAMP", "S2", "NOTE", "late");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  // B still sees the change although A's clock is behind that stamp.
  tb_->RefreshFromServer();
  if (!tb_->Active()) tb_->Open();
  EXPECT_EQ(Contents(b_->alias, "entries.dbf", "STAMP", "NOTE")["S2"], "late");
}

class GlossarySyncTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    a_ = &AddStation("wsa", "Anna");
    b_ = &AddStation("wsb", "Boris");
    MakeGlossaryFile(a_->alias, {"A", "B", "C"});
    MakeGlossaryFile(b_->alias, {});
    ga_ = Glossary(*a_, 7);
    gb_ = Glossary(*b_, 8);
    ga_->Open();
    CreateSharedCopy(ga_, shared_alias_, "CODE", true, "SYNC");
    ga_->TransferToServer();
    gb_->LoadFromServer();
    gb_->Open();
  }
  static void Insert(TTable* t, const char* code, const char* name) {
    t->Append();
    t->FieldByName("CODE")->SetAsString(code);
    t->FieldByName("NAME")->SetAsString(name);
    t->Post();
  }
  Station *a_ = nullptr, *b_ = nullptr;
  TGlsTable *ga_ = nullptr, *gb_ = nullptr;
};

TEST_F(GlossarySyncTest, LoadApplyRefresh) {
  using M = std::map<std::string, std::string>;
  EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME"), (M{{"A", "name A"}, {"B", "name B"}, {"C", "name C"}}));
  Edit(ga_, "CODE", "A", "NAME", "alpha");
  ASSERT_TRUE(ga_->Locate("CODE", Variant(AnsiString("C")), {}));
  ga_->Delete();
  Insert(ga_, "D", "delta");
  ga_->SaveChanges();
  EXPECT_EQ(ga_->ApplyToServer(), 0);
  M after{{"A", "alpha"}, {"B", "name B"}, {"D", "delta"}};
  EXPECT_EQ(SharedContents("gls.db", "CODE", "NAME"), after);
  EXPECT_EQ(gb_->RemoteTableNumberChanges(), 3);
  gb_->RefreshFromServer();
  EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME"), after);
  // A key deleted on the server and inserted again elsewhere comes back to life.
  Insert(gb_, "C", "charlie");
  gb_->SaveChanges();
  EXPECT_EQ(gb_->ApplyToServer(), 0);
  EXPECT_EQ(SharedContents("gls.db", "CODE", "NAME")["C"], "charlie");
}

TEST_F(GlossarySyncTest, SameKeyInsertedTwiceIsSettledEachWay) {
  for (int action : {qaFetchServer, qaSendServer}) {
    SCOPED_TRACE(action);
    const char* key = action == qaFetchServer ? "X" : "Y";
    Insert(ga_, key, "from-a");
    ga_->SaveChanges();
    ASSERT_EQ(ga_->ApplyToServer(), 0);
    Insert(gb_, key, "from-b");
    gb_->SaveChanges();
    int asked = 0;
    b_->gls->OnReconcileRecord = [&](TDataSet*, TDataSet* rec, bool found) {
      ++asked;
      EXPECT_TRUE(found);
      EXPECT_EQ(rec->FieldByName("RecErrMsg")->AsString(), SRecordAlreadyAppended());
      EXPECT_EQ(rec->FieldByName("RecKind")->AsInteger(), pvInserted);
      rec->Edit();
      rec->FieldByName("RecAction")->SetAsInteger(action);
      rec->Post();
    };
    gb_->ApplyToServer();
    EXPECT_EQ(asked, 1);
    const char* expected = action == qaFetchServer ? "from-a" : "from-b";
    EXPECT_EQ(SharedContents("gls.db", "CODE", "NAME")[key], expected);
    EXPECT_EQ(Contents(b_->alias, "gls.db", "CODE", "NAME")[key], expected);
    EXPECT_EQ(gb_->UpdTableNumberChanges(), 0);
    // A catches up before the next round.
    ga_->RefreshFromServer();
  }
}

TEST_F(GlossarySyncTest, StopFromTheDialogKeepsEveryRow) {
  Edit(ga_, "CODE", "B", "NAME", "a");
  ga_->SaveChanges();
  ASSERT_EQ(ga_->ApplyToServer(), 0);
  Edit(gb_, "CODE", "B", "NAME", "b");
  Insert(gb_, "E", "echo");
  gb_->SaveChanges();
  b_->gls->OnReconcileRecord = [&](TDataSet*, TDataSet* rec, bool) {
    rec->Edit();
    rec->FieldByName("RecAction")->SetAsInteger(qaAbort);
    rec->Post();
  };
  EXPECT_EQ(gb_->ApplyToServer(), 1);
  // The stop settles nothing; the row of B stays for the next apply. (E,
  // which met no conflict, went through in the first pass.)
  EXPECT_EQ(SharedContents("gls.db", "CODE", "NAME")["B"], "a");
  EXPECT_EQ(SharedContents("gls.db", "CODE", "NAME")["E"], "echo");
  EXPECT_EQ(gb_->UpdTableNumberChanges(), 1);
}

TEST_F(GlossarySyncTest, SyncNeedsALogIn) {
  b_->manager->Logout();
  Edit(gb_, "CODE", "A", "NAME", "x");
  gb_->SaveChanges();
  EXPECT_THROW(gb_->ApplyToServer(), EDatabaseError);
  EXPECT_EQ(gb_->UpdTableNumberChanges(), 1);
}

}  // namespace

namespace {

// The change-cache notes of the entries loader, entry by entry.
TEST_F(EntriesSyncTest, AddBackRecordsTable) {
  struct Case {
    bool hasEntry;
    TRecordStatus status, prev, newStatus;
    bool image;
    TRecordStatus wantStatus;
    bool wantImage;
  };
  const Case cases[] = {
      {false, rsUnmodified, rsUnmodified, rsModified, false, rsModified, false},
      {true, rsUnmodified, rsUnmodified, rsModified, true, rsModified, false},
      {true, rsModified, rsUnmodified, rsModified, true, rsModified, true},
      {true, rsInserted, rsUnmodified, rsModified, false, rsInserted, false},
      {true, rsDeleted, rsUnmodified, rsModified, true, rsModified, false},
      {true, rsDeleted, rsModified, rsModified, true, rsModified, true},
      {true, rsDeleted, rsInserted, rsModified, true, rsInserted, true},
      {true, rsModified, rsUnmodified, rsDeleted, true, rsDeleted, true},
      {true, rsDeleted, rsUnmodified, rsInserted, true, rsInserted, true},
  };
  tb_->AutoRecalcBalance = true;
  std::uint8_t img[4] = {1, 2, 3, 4};
  for (const Case& c : cases) {
    tb_->GetBackupRecords().clear();
    if (c.hasEntry) {
      TBakRecord e(c.image ? 4 : 0, c.image ? img : nullptr);
      e.RecordStatus = c.status;
      e.PrevRecordStatus = c.prev;
      tb_->GetBackupRecords().emplace(5, std::move(e));
    }
    TPDFileLoader::AddBackRecords(tb_, 5, c.newStatus);
    ASSERT_EQ(tb_->GetBackupRecords().count(5), 1u);
    const TBakRecord& e = tb_->GetBackupRecords().at(5);
    EXPECT_EQ(e.RecordStatus, c.wantStatus) << int(c.status) << "/" << int(c.prev) << "->" << int(c.newStatus);
    EXPECT_EQ(e.getData() != nullptr, c.wantImage) << int(c.status) << "/" << int(c.prev);
  }
  tb_->GetBackupRecords().clear();
  tb_->AutoRecalcBalance = false;
  TPDFileLoader::AddBackRecords(tb_, 5, rsModified);
  EXPECT_TRUE(tb_->GetBackupRecords().empty());
}

}  // namespace

namespace {

TEST_F(EntriesSyncTest, DecisionsGoToTheTablesTrace) {
  std::string log = Path("trace.log");
  ta_->_LogFileName = AnsiString(log);
  ta_->_LogEnabled = true;
  Edit(ta_, "STAMP", "S1", "NOTE", "traced");
  ta_->SaveChanges();
  ta_->Open();
  ASSERT_EQ(ta_->ApplyToServer(), 0);
  tb_->_LogFileName = AnsiString(Path("trace-b.log"));
  tb_->_LogEnabled = true;
  tb_->RefreshFromServer();
  std::string a = ReadFile(log), b = ReadFile(Path("trace-b.log"));
  EXPECT_NE(a.find("TPDFileLoader::Apply(), switch(rsMmodified), switch(DBIERR_NONE/RECFOUND), "
                   "switch(DBIERR_NONE/RECFOUND), if(syncValue != rsDeleted && IsRecordChanged(...) )->else"),
            std::string::npos);
  EXPECT_NE(b.find("TPDFileLoader::Refresh(), switch(rsModified,pvModified,rsUnmodified), switch(DBIERR_NONE/RECFOUND), "
                   "tbl->modify"),
            std::string::npos);
}

}  // namespace
