// The data-component bindings at work: an entries table edited and posted
// under rights from a macro, its changes saved; a full balance build and a
// group-by of the balance into a grouped table; the server methods' results
// with and without a loader; the grouped and list tables' settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/bindkit.h"
#include "bindings/s_extra.h"
#include "comps/controls/qrdblook.h"
#include "comps/tables/anltable.h"
#include "comps/tables/backup.h"
#include "comps/tables/baltable.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/fmminmax.h"
#include "comps/tables/groupby.h"
#include "comps/tables/grptable.h"
#include "comps/tables/mtable.h"
#include "comps/tables/pdtable.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/stringlist.h"
#include "sync/lockfiles.h"
#include "tests/bindings/macrorun.h"

namespace {

// Read by UserId at the moment of the call, so SetUp may assign "7" and install the function in
// either order as long as both happen before a macro runs.
AnsiString g_userId;
AnsiString UserId() { return g_userId; }

// A loader whose every call fails with `fail` when it is set; otherwise the
// counts below, and the rights: all for user 7, delete only for other owners.
class FakeLoader : public TPDLoader {
 public:
  // An empty function means success. A throwing one leaves the loader method before it counts or
  // returns anything; UserRights is the one method that does not consult it, so rights stay
  // readable while the other calls fail.
  std::function<void()> fail;
  // Incremented after Check, so a load that failed is not counted. The entries test expects 0 here
  // as proof that a refused LoadFromServer never got as far as the loader.
  int loads = 0;
  void Load(TPDTable*) override {
    Check();
    ++loads;
  }
  void Refresh(TPDTable*, bool&) override { Check(); }
  void Transfer(TPDTable*) override { Check(); }
  int RecordsCount(TPDTable*) override {
    Check();
    return 5;
  }
  int Apply(TPDTable*, TTable*, bool&) override {
    Check();
    return 0;
  }
  // The entry under 7 is what lets the macro edit its own record and insert; the entry under 0
  // answers for owner 9, which has no entry of its own, and it lacks the edit right.
  void UserRights(TPDTable* t) override {
    t->TableRightsList()->AddClientRight(7, rightAll);
    t->TableRightsList()->AddClientRight(0, rightDelete);
  }
  // Differs from the 5 of RecordsCount and the 0 of Apply, so a test can tell from the number
  // which loader method a binding called.
  int ChangeCount(TPDTable*) override {
    Check();
    return 3;
  }

 private:
  void Check() {
    if (fail) fail();
  }
};

// The task's temporary database "zkTemp" over a folder of the fixture, the
// registry and stamp counters in the fixture, and the user id 7.
class ExtraMacro : public testmacro::MacroRun {
 protected:
  // The base goes first because dir_ is used right after it. The database is opened before a test
  // body runs, since the table helpers address it by the name "zkTemp" and not through temp_.
  void SetUp() override {
    MacroRun::SetUp();
    // The last argument, 1, replaces a value left by an earlier test, so the registry and the
    // counters follow the current fixture's folder.
    setenv("ZOT_REGISTRY", (dir_ / "registry.txt").c_str(), 1);
    setenv("ZOT_STAMP_COUNTERS", (dir_ / "stamps.cnt").c_str(), 1);
    std::filesystem::create_directories(dir_ / "Temp");
    temp_ = std::make_unique<TDatabase>(nullptr);
    temp_->SetDatabaseName("zkTemp");
    temp_->Params()->Add("PATH=" + (dir_ / "Temp").string());
    temp_->Params()->Add("DEFAULT DRIVER=DBASE");
    temp_->Params()->Add("ENABLE BCD=FALSE");
    temp_->Open();
    // Has to equal the user id of the rights FakeLoader gives out and the OWNER value "7" in the
    // entries test; changing one alone turns "edited 7" into a refusal.
    g_userId = "7";
    bind::SetUserIdSource(UserId);
  }
  // Takes things down against the order of SetUp: the id source is removed, then the runner goes
  // while the database its tables may use still exists, and the base comes last because it set up
  // what the others rest on.
  void TearDown() override {
    bind::SetUserIdSource(nullptr);
    runner_.reset();
    temp_.reset();
    MacroRun::TearDown();
  }

  // Entries: STAMP, USERID, OWNER, SYNC (with `user`), DACC, DSUB, KACC, KSUB, SUMMA.
  static void MakeKeyed(const char* name, bool user) {
    // Leaves an empty table on disk and nothing open: this object serves for the definition alone,
    // and AddEntries opens the file again through a table of its own.
    TTable t(nullptr);
    t.SetDatabaseName("zkTemp");
    t.SetTableName(name);
    t.SetTableType(ttDBase);
    t.FieldDefs().Add("STAMP", ftString, 12);
    // The three fields go between STAMP and DACC. Tables made without them suit the tests that
    // have no concern with rights, and AddEntries then skips the owner.
    if (user) {
      t.FieldDefs().Add("USERID", ftString, 10);
      t.FieldDefs().Add("OWNER", ftString, 10);
      t.FieldDefs().Add("SYNC", ftSmallint);
    }
    t.FieldDefs().Add("DACC", ftInteger);
    t.FieldDefs().Add("DSUB", ftInteger);
    t.FieldDefs().Add("KACC", ftInteger);
    t.FieldDefs().Add("KSUB", ftInteger);
    t.FieldDefs().Add("SUMMA", ftFloat);
    t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
    t.CreateTable();
  }
  // One row for AddEntries: the DACC/DSUB pair, the KACC/KSUB pair and the sum. The owner is
  // ignored when the table has no OWNER field, and such tests pass an empty string.
  struct Entry {
    const char* owner;
    int da, ds, ka, ks;
    double sum;
  };
  static void AddEntries(const char* name, std::initializer_list<Entry> rows) {
    TTable t(nullptr);
    t.SetDatabaseName("zkTemp");
    t.SetTableName(name);
    t.Open();
    // Numbering starts over with each call, so two rows get E1 and E2, and a second call on the
    // same table would repeat those stamps.
    int n = 0;
    for (const Entry& e : rows) {
      t.Append();
      t.FieldByName("STAMP")->SetAsString("E" + std::to_string(++n));
      // FindField yields null for a missing field, which is how one helper serves both table
      // layouts; the fields below exist in both and are taken by FieldByName.
      if (TField* o = t.FindField("OWNER")) o->SetAsString(e.owner);
      t.FieldByName("DACC")->SetAsInteger(e.da);
      t.FieldByName("DSUB")->SetAsInteger(e.ds);
      t.FieldByName("KACC")->SetAsInteger(e.ka);
      t.FieldByName("KSUB")->SetAsInteger(e.ks);
      t.FieldByName("SUMMA")->SetAsFloat(e.sum);
      t.Post();
    }
    t.Close();
  }

  // Property access through the registered getter and setter.
  Variant GetProp(const char* name, TObject* o) {
    TFunListItem* item = Item(name);
    Runner& r = *runner_;
    // Slot 1 carries the object in and the value out: ValueSlot and ObjectSlot both point at it,
    // so the getter overwrites the object with its result and the same slot is returned.
    r.Stack[1] = ObjectToVariant(o);
    r.ExtraParams.ValueSlot = r.ExtraParams.ObjectSlot = 1;
    item->Callback(r.Stack, &r.SP, &r.ExtraParams);
    return r.Stack[1];
  }
  // Works as GetProp does, with the index passed in slot 2. An exception from the getter is not
  // caught here, so tests can check for an index out of range directly.
  Variant GetIdx(const char* name, TObject* o, int i) {
    TFunListItem* item = Item(name);
    Runner& r = *runner_;
    r.Stack[1] = ObjectToVariant(o);
    r.Stack[2] = Variant(i);
    r.ExtraParams.ValueSlot = r.ExtraParams.ObjectSlot = 1;
    r.ExtraParams.Index1Slot = 2;
    item->Callback(r.Stack, &r.SP, &r.ExtraParams);
    return r.Stack[1];
  }
  // A setter needs the value and the object at the same time, hence two slots: the value in 1, the
  // object in 2. A property without a setter fails the assertion, which leaves this helper but not
  // the test that called it.
  void SetProp(const char* name, TObject* o, const Variant& v) {
    TFunListItem* item = Item(name);
    ASSERT_NE(item->Setter, nullptr) << name;
    Runner& r = *runner_;
    r.Stack[1] = v;
    r.Stack[2] = ObjectToVariant(o);
    r.ExtraParams.ValueSlot = 1;
    r.ExtraParams.ObjectSlot = 2;
    item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  }
  // Looks a binding up by its full "Class.Member" name. It uses EXPECT because googletest's ASSERT
  // macros cannot be used in a function that returns a value.
  TFunListItem* Item(const char* name) {
    TFunListItem* item = nullptr;
    int index = 0;
    EXPECT_TRUE(runner_->FunList->FindItem(name, item, index)) << name;
    return item;
  }
  // Converted to UTF-8 so that it can be compared with the literals in this source. The text stays
  // until it is replaced, so a test that checks two errors in a row empties lastError_ between
  // them.
  std::string LastError() const { return Utf8FromAnsi(lastError_); }

  std::unique_ptr<TDatabase> temp_;
};

// All settings are made before Open, because the change cache cannot be switched on an open table.
// The loop raises SUMMA by 1 where EditRight allows it, then one record is appended.
// LoadFromServer is called on purpose while those two changes are unsaved, to get its refusal;
// SaveChanges follows, and the second Open shows that the cache is empty and the update table
// holds the changes.
const char* const kEntries = R"(module
{
var TPDTable t;

extfunc integer Run(variant ref data)
{
  t.TableName = "entries.dbf";
  t.StampFieldName = "STAMP";
  t.UserFieldName = "USERID";
  t.OwnerFieldName = "OWNER";
  t.DbFieldNames = "DACC;DSUB";
  t.KrFieldNames = "KACC;KSUB";
  t.SumFieldNames = "SUMMA";
  t.SyncFieldName = "SYNC";
  t.UpdTableName = "upd.dbf";
  t.UpdTableEnabled = true;
  t.BackupEnabled = true;
  t.LoadUserRights = true;
  t.RemoteYear = 2004;
  Note(t.RemoteYear);
  Note(t.DbFieldCount);
  Note(t.Open());
  Note(t.UserID);
  Note(t.DbFieldCount);
  Note(t.KrFields[1].FieldName);
  Note(t.StampField.FieldName);
  t.First();
  while (not t.Eof)
  {
    if (t.EditRight())
    {
      t.Edit();
      t.FieldByName("SUMMA").AsFloat = t.FieldByName("SUMMA").AsFloat + 1.0;
      t.Post();
      Note("edited " + t.FieldByName("OWNER").AsString);
    }
    else
    {
      Note("refused " + t.FieldByName("OWNER").AsString);
    }
    t.Next();
  }
  Note(t.InsertRight());
  t.Append();
  t.FieldByName("DACC").AsInteger = 40;
  t.FieldByName("KACC").AsInteger = 50;
  t.FieldByName("SUMMA").AsFloat = 5.0;
  t.Post();
  Note(t.RecordStatus());
  Note(t.NumberChanges());
  Note(t.IsChanged());
  Note(t.LoadFromServer());
  Note(GetLastError());
  t.SaveChanges();
  Note(t.Open());
  Note(t.NumberChanges());
  Note(t.UpdTableNumberChanges());
  Note(t.IsUpdTableChanged());
  Note(t.FieldByName("OWNER").AsString);
  t.Active = false;
  return 0;
}
}
)";

// One record belongs to user 7 and one to user 9, so both branches of the macro's loop run once.
// The edit and the append make the two cached changes, and after saving the same two are counted
// in the update table.
TEST_F(ExtraMacro, EntriesTableEditedUnderRightsAndSaved) {
  MakeKeyed("entries.dbf", true);
  AddEntries("entries.dbf", {{"7", 10, 1, 20, 1, 100}, {"9", 10, 1, 30, 0, 50}});
  FakeLoader loader;
  // The bindings ask the host for the loader with code 1023; other codes leave the variant as it
  // came. The lambda refers to the local loader, which therefore has to live through the Call
  // below.
  answer_ = [&](std::int32_t code, Variant* v) {
    if (code == 1023) *v = ObjectToVariant(&loader);
  };
  Compile("Entries", kEntries);
  Call("Entries", "Run");
  // One text per Note call, in the order of the macro. A Note added to or removed from kEntries
  // shifts all entries after it.
  const std::vector<std::string> want = {
      "2004",     "0",  // the year as set; no lists before the open
      "true",     "7",
      "2",        "KSUB",
      "STAMP",                  // opened with the user's id and its lists
      "edited 7", "refused 9",  // the other owner's record has no edit right
      "true",     "2",
      "2",        "true",  // inserted; two cached changes
      "false",    "There are unsaved records. All changes must be saved",
      "true",     "0",
      "2",        "true",
      "7",  // saved: two rows wait in the update table
  };
  EXPECT_EQ(testmacro::Notes(), want);
  // The unsaved changes were found before the loader was asked for data.
  EXPECT_EQ(loader.loads, 0);

  // The stored records: the own one edited, the other one as it was, the new
  // one owned by the user.
  TTable check(nullptr);
  // A plain table over the same file shows what was really written, apart from any cache of the
  // macro's table.
  check.SetDatabaseName("zkTemp");
  check.SetTableName("entries.dbf");
  check.Open();
  // Each row reads owner:sum. The first record went from 100 to 100 + 1 = 101, the second kept 50,
  // and the appended one has 5 with an owner the macro never set.
  std::vector<std::string> rows;
  for (check.First(); !check.Eof(); check.Next())
    rows.push_back(std::string(check.FieldByName("OWNER")->AsString()) + ":" +
                   std::string(check.FieldByName("SUMMA")->AsString()));
  EXPECT_EQ(rows, (std::vector<std::string>{"7:101", "9:50", "7:5"}));
}

// NumberChanges is an unsigned 32-bit value; RemoteYear a 16-bit one.
TEST_F(ExtraMacro, NarrowValueTypes) {
  // RemoteYear alone is checked here, on a table that was never opened; the type of NumberChanges
  // is checked in the RestoreRecord test, where there is a change to count.
  TPDTable t(nullptr);
  SetProp("TPDTable.RemoteYear", &t, Variant(2004));
  const Variant year = GetProp("TPDTable.RemoteYear", &t);
  EXPECT_EQ(year.Type(), varSmallint);
  EXPECT_EQ(year.AsInteger(), 2004);
  EXPECT_EQ(t.RemoteYear, 2004);
}

// The server methods without a loader succeed without touching anything;
// the counts need an open table.
TEST_F(ExtraMacro, ServerMethodsWithoutALoader) {
  MakeKeyed("entries.dbf", false);
  AddEntries("entries.dbf", {{"", 1, 0, 2, 0, 10}});
  TPDTable t(nullptr);
  t.SetDatabaseName("zkTemp");
  t.SetTableName("entries.dbf");
  const Variant o = ObjectToVariant(&t);
  // The plain form returns 0 both for this failure and for the open table without a loader further
  // down, so the error text is what tells the two apart.
  EXPECT_EQ(CallBuiltin("TPDTable.ServerRecordsCount", {o}).AsInteger(), 0);
  EXPECT_EQ(LastError(), "Cannot perform this operation on a closed dataset");
  // Emptied so that the next check cannot pass on the text left by the call above.
  lastError_ = "";
  // A closed table falls under "any other error", hence -3 and not one of the two lock codes.
  EXPECT_EQ(CallBuiltin("TPDTable.ServerRecordsCountEx", {o}).AsInteger(), -3);
  EXPECT_EQ(LastError(), "Cannot perform this operation on a closed dataset");
  t.Open();
  // Drops the reports of the two failed calls, so the check for no 1006 messages covers the calls
  // on the open table alone.
  host_.clear();
  EXPECT_TRUE(CallBuiltin("TPDTable.LoadFromServer", {o}).AsBoolean());
  // For this method 1 means success. For IsRemoteTableChangedEx below, 0 is also a success and
  // means that nothing changed.
  EXPECT_EQ(CallBuiltin("TPDTable.LoadFromServerEx", {o}).AsInteger(), 1);
  EXPECT_EQ(CallBuiltin("TPDTable.RemoteTableNumberChanges", {o}).AsInteger(), 0);
  EXPECT_EQ(CallBuiltin("TPDTable.ServerRecordsCount", {o}).AsInteger(), 0);
  EXPECT_EQ(CallBuiltin("TPDTable.IsRemoteTableChangedEx", {o}).AsInteger(), 0);
  EXPECT_TRUE(HostTexts(1006).empty());
  // The record is still there: a load without a loader did not empty the table first.
  EXPECT_EQ(t.RecordCount(), 1);
  // The glossary names refuse an entries table before anything is guarded.
  EXPECT_THROW(CallBuiltin("TGlsTable.LoadFromServer", {o}), EInvalidCast);
}

// The `Ex` forms tell another user's lock (-1), a lock-file failure (-2)
// and any other error (-3) apart; the plain forms give false or 0; every
// failure leaves its text for GetLastError.
TEST_F(ExtraMacro, ServerMethodResultsFromALoader) {
  MakeKeyed("entries.dbf", false);
  AddEntries("entries.dbf", {{"", 1, 0, 2, 0, 10}});
  FakeLoader loader;
  TPDTable t(nullptr);
  t.SetDatabaseName("zkTemp");
  t.SetTableName("entries.dbf");
  t.SetStampFieldName("STAMP");
  // Given to the table directly, where the entries test hands its loader over through the host's
  // answer to code 1023.
  t.SetRemoteLoader(&loader);
  t.Open();
  const Variant o = ObjectToVariant(&t);
  // `fail` is what the loader will throw and `code` what the Ex forms must return for it. A code
  // of 0 marks the successful case; the value expected then differs by method and is passed to
  // expectCode.
  struct Case {
    const char* name;
    std::function<void()> fail;
    int code;
  } cases[] = {
      {"none", nullptr, 0},
      // The file-server write lock's own exceptions.
      {"foreign lock",
       [] { throw EUserLockFileError("Другой пользователь уже изменяет данные. ID: 9, имя: Петров", "9", "Петров"); },
       -1},
      {"lock file", [] { throw ELockFileError("Невозможно создать Файл update.lck."); }, -2},
      {"other", [] { throw EDatabaseError("connection lost"); }, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Swapped on the same loader and the same open table, so the cases also show that one failure
    // does not spoil the next call.
    loader.fail = c.fail;
    // Needed for the count of seven below, which is per case.
    host_.clear();
    const bool ok = c.code == 0;
    // On success the method's own value is expected, on failure the code of the case. For
    // ServerRecordsCountEx that is 5 in the first case, then -1, -2 and -3.
    auto expectCode = [&](const char* name, int success) {
      const Variant v = CallBuiltin(name, {o});
      EXPECT_EQ(v.Type(), varInteger) << name;
      EXPECT_EQ(v.AsInteger(), ok ? success : c.code) << name;
    };
    expectCode("TPDTable.ServerRecordsCountEx", 5);
    expectCode("TPDTable.RemoteTableNumberChangesEx", 3);
    expectCode("TPDTable.IsRemoteTableChangedEx", 1);
    expectCode("TPDTable.LoadFromServerEx", 1);
    const Variant load = CallBuiltin("TPDTable.LoadFromServer", {o});
    EXPECT_EQ(load.Type(), varBoolean);
    EXPECT_EQ(load.AsBoolean(), ok);
    // The plain forms fold all three kinds of failure into one value: 0 here, false for the two
    // boolean methods.
    EXPECT_EQ(CallBuiltin("TPDTable.ServerRecordsCount", {o}).AsInteger(), ok ? 5 : 0);
    EXPECT_EQ(CallBuiltin("TPDTable.IsRemoteTableChanged", {o}).AsBoolean(), ok);
    // Code 1006 is the message a guarded method sends to the host when it catches an error.
    const auto texts = HostTexts(1006);
    if (ok) {
      EXPECT_TRUE(texts.empty());
    } else {
      // Four Ex calls and three plain ones, each reporting once. Adding a call to this loop
      // changes the number.
      ASSERT_EQ(texts.size(), 7u);
      std::string message;
      try {
        // Throws the case's exception once more to get its text, so the expected message is not
        // written twice. Message is ANSI and is converted, as the host's texts are UTF-8.
        c.fail();
      } catch (const Exception& e) {
        message = Utf8FromAnsi(e.Message);
      }
      for (const auto& text : texts) EXPECT_EQ(text, message);
    }
  }
  // Checked after the failing cases: none of the errors closed the table.
  EXPECT_TRUE(t.Active());
}

// RestoreRecord cancels a pending edit, then undoes the cached change.
TEST_F(ExtraMacro, RestoreRecordCancelsThenRestores) {
  MakeKeyed("entries.dbf", false);
  AddEntries("entries.dbf", {{"", 1, 0, 2, 0, 10}});
  TPDTable t(nullptr);
  t.SetDatabaseName("zkTemp");
  t.SetTableName("entries.dbf");
  t.SetStampFieldName("STAMP");
  // Turns on the change cache that RecordStatus, NumberChanges and RestoreRecord rely on; it must
  // precede Open, as the end of this test shows.
  t.SetBackupEnabled(true);
  t.Open();
  t.Edit();
  t.FieldByName("SUMMA")->SetAsFloat(20);
  t.Post();
  // 1 stands for an edited record; the appended one in the entries macro gives 2.
  EXPECT_EQ(CallBuiltin("TPDTable.RecordStatus", {ObjectToVariant(&t)}).AsInteger(), 1);
  const Variant changes = CallBuiltin("TPDTable.NumberChanges", {ObjectToVariant(&t)});
  EXPECT_EQ(changes.Type(), varLongWord);
  EXPECT_EQ(changes.AsInteger(), 1);
  // Leaves a second edit pending over the posted one. SUMMA was 10, then 20 in the cache, then 30
  // in the edit buffer, and a single RestoreRecord must bring back 10, not 20.
  t.Edit();
  t.FieldByName("SUMMA")->SetAsFloat(30);
  CallBuiltin("TPDTable.RestoreRecord", {ObjectToVariant(&t)});
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName("SUMMA")->AsFloat(), 10);
  // Switching the change cache on an open table is refused; the same value passes.
  EXPECT_NO_THROW(SetProp("TPDTable.BackupEnabled", &t, Variant(true)));
  EXPECT_THROW(SetProp("TPDTable.UpdTableEnabled", &t, Variant(true)), Exception);
  // The refused setter left the old value in place.
  EXPECT_FALSE(t.UpdTableEnabled());
}

// The macro reaches Engine and Grouper by these object names, so they must match the names used in
// kBalance.
const char* const kBalanceForm = R"(object BalForm: TForm
  Caption = 'Balance'
  ClientWidth = 200
  ClientHeight = 100
  Visible = False
  object Engine: TBslExec
  end
  object Grouper: TGroupBy
  end
end
)";

// Runs the balance engine twice, first without a StandTable to get the error and then with it, and
// feeds the closed balance table to the group-by. The group-by's destination is closed after
// Execute and has to be opened by the macro. Setting GrpLevel to 0 and going to the first record
// then leaves the total row, and closing the table empties its field lists.
const char* const kBalance = R"(program("Balance", 1)
{
uses form;
var TPDTable pd, stand;
var TBalTable bal;
var TGrpTable grp;

func integer Keys(TPDTable t, string name)
{
  t.DatabaseName = zkTemp;
  t.TableName = name;
  t.StampFieldName = "STAMP";
  t.DbFieldNames = "DACC;DSUB";
  t.KrFieldNames = "KACC;KSUB";
  t.SumFieldNames = "SUMMA";
  return 0;
}

extfunc integer Run(variant ref data)
{
  Keys(pd, "entries.dbf");
  Keys(stand, "stand.dbf");
  bal.DatabaseName = zkTemp;
  bal.TableName = "bal.db";
  bal.BalFieldsNames = "ACC;SUB";
  bal.DbObFieldsNames = "DEB";
  bal.KrObFieldsNames = "CRED";
  bal.SldFieldsNames = "SALDO";
  Engine.PDTable = pd;
  Engine.BalTable = bal;
  Note(Engine.FullExecute());
  Note(GetLastError());
  Engine.StandTable = stand;
  Note(Engine.FullExecute());
  Note(bal.Open());
  Note(bal.BalFieldCount);
  Note(bal.AggFieldCount);
  Note(bal.SldFieldList[0].FieldName);
  bal.Active = false;

  Grouper.SrcDataSet = bal;
  grp.DatabaseName = zkTemp;
  grp.TableName = "grp.db";
  grp.GroupByFields = "ACC";
  grp.AggregateFields = "DEB;CRED;SALDO";
  Grouper.DestDataSet = grp;
  Grouper.Execute();
  Note(grp.Active);
  Note(grp.Open());
  Note(grp.MaxGrpLevel);
  Note(grp.GrpFieldCount);
  Note(grp.AggFieldCount);
  Note(grp.AggFieldList[2].FieldName);
  Note(grp.GrpField.FieldName);
  grp.First();
  while (not grp.Eof)
  {
    Note(grp.FieldByName("ACC").AsString + "|" + grp.FieldByName("DEB").AsString + "|" +
         grp.FieldByName("CRED").AsString + "|" + grp.FieldByName("SALDO").AsString + "|" + grp.GrpField.AsString);
    grp.Next();
  }
  grp.GrpLevel = 0;
  grp.First();
  Note(grp.GrpLevel);
  Note(grp.FieldByName("DEB").AsString + "|" + grp.FieldByName("CRED").AsString);
  grp.Active = false;
  Note(grp.GrpFieldCount);
  return 0;
}

main { }
}
)";

// An entry adds its sum to DEB of its DACC account and to CRED of its KACC account, and SALDO is
// DEB less CRED. Account 10 gets 100 + 50 = 150 and 30, so 120; account 20 gets 30 and 100, so
// -70; account 30 gets 0 and 50, so -50. Both columns total 180, which makes the total's SALDO 0.
TEST_F(ExtraMacro, FullBalanceBuildThenGroupByIntoAGroupedTable) {
  MakeKeyed("entries.dbf", false);
  // Left without rows: the engine demands that a stand-by table be assigned, and an empty one adds
  // nothing to the sums.
  MakeKeyed("stand.dbf", false);
  {
    // The block ends the life of this table object before the macro opens the same file.
    TTable b(nullptr);
    b.SetDatabaseName("zkTemp");
    b.SetTableName("bal.db");
    b.SetTableType(ttParadox);
    b.FieldDefs().Add("ACC", ftInteger);
    b.FieldDefs().Add("SUB", ftInteger);
    b.FieldDefs().Add("DEB", ftFloat);
    b.FieldDefs().Add("CRED", ftFloat);
    b.FieldDefs().Add("SALDO", ftFloat);
    b.CreateTable();
  }
  // Account 10 occurs with subaccounts 1 and 2, so grouping by ACC alone has something to fold
  // together.
  AddEntries("entries.dbf", {{"", 10, 1, 20, 1, 100}, {"", 10, 2, 30, 0, 50}, {"", 20, 1, 10, 1, 30}});
  Compile("Balance", kBalance, kBalanceForm);
  Call("Balance", "Run");
  // The rows with bars read ACC|DEB|CRED|SALDO|GrpLevel. A group has level 1; the total has level
  // 0 and an empty ACC.
  const std::vector<std::string> want = {
      "false",
      "Absent one of table property",  // no Stand-by table yet
      "true",
      "true",
      "2",
      "1",
      "SALDO",  // built; the balance table's lists
      "false",
      "true",
      "1",
      "1",
      "3",
      "SALDO",
      "GrpLevel",
      "10|150|30|120|1",
      "20|30|100|-70|1",
      "30|0|50|-50|1",
      "|180|180|0|0",
      "0",
      "180|180",  // level 0: the total alone
      "0",        // closed: no lists
  };
  EXPECT_EQ(testmacro::Notes(), want);
}

// The macro uses these three components by name. `unnamed` is given no database name, and the
// macro does no more than read its Connected.
const char* const kPlacesForm = R"(object PlacesForm: TForm
  Caption = 'Places'
  ClientWidth = 200
  ClientHeight = 100
  Visible = False
  object grouper: TGroupBy
  end
  object move: TBatchMove
  end
  object unnamed: TDatabase
  end
end
)";

// Of the three tables only src is given a database. DatabaseName of grp and of copy is read after
// Execute but before Open, so the name seen there was set by the engine or by the batch move and
// not by opening the table.
const char* const kPlaces = R"(program("Places", 1)
{
uses form;
var TTable src, copy;
var TGrpTable grp;

extfunc integer Run(variant ref data)
{
  src.DatabaseName = zkTemp;
  src.TableName = "bal.db";
  grouper.SrcDataSet = src;
  grp.TableName = "grouped.db";
  grp.GroupByFields = "ACC";
  grp.AggregateFields = "DEB";
  grouper.DestDataSet = grp;
  grouper.Execute();
  Note(grp.DatabaseName);
  Note(grp.Open());
  Note(grp.RecordCount);
  grp.Active = false;
  move.Source = src;
  copy.TableName = "copy.db";
  move.Destination = copy;
  move.Mode = batCopy;
  Note(move.Execute());
  Note(copy.DatabaseName);
  Note(copy.Open());
  Note(copy.RecordCount);
  copy.Active = false;
  Note(unnamed.Connected);
  return 0;
}

main { }
}
)";

// An engine's or a batch move's destination without a database name is
// created in the task's temporary database, where its own Open then finds
// it; an unnamed database component is not touched.
TEST_F(ExtraMacro, EnginesAndBatchMovesWriteWhereOpenReads) {
  {
    TTable b(nullptr);
    b.SetDatabaseName("zkTemp");
    b.SetTableName("bal.db");
    b.SetTableType(ttParadox);
    b.FieldDefs().Add("ACC", ftInteger);
    b.FieldDefs().Add("DEB", ftFloat);
    b.CreateTable();
    b.Open();
    // Two rows for account 10 and one for 20. The grouped table gets two groups and a total, the
    // copy gets the three rows as they are, so both counts are 3 for different reasons.
    for (int acc : {10, 10, 20}) {
      b.Append();
      b.FieldByName("ACC")->SetAsInteger(acc);
      b.FieldByName("DEB")->SetAsFloat(1);
      b.Post();
    }
  }
  Compile("Places", kPlaces, kPlacesForm);
  Call("Places", "Run");
  const std::vector<std::string> want = {
      "zkTemp", "true",   "3",          // two groups and the total
      "true",   "zkTemp", "true", "3",  // copied into zkTemp, opened there
      "false",                          // the form's unnamed database untouched
  };
  EXPECT_EQ(testmacro::Notes(), want);
  // The file itself is looked for, since a correct DatabaseName alone would not prove where the
  // table was written.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Temp" / "grouped.db"));
}

// Grouped tables: the display-format byte, closed-table lists, the
// engine's unchecked destination and the level bounds.
TEST_F(ExtraMacro, GroupedTableSettings) {
  TGrpTable g(nullptr);
  TAnlTable a(nullptr);
  TGroupBy e(nullptr);
  // The value is cut to its low byte and read back signed: 258 is 256 + 2 and gives 2, while 255
  // has all eight bits set and gives -1.
  SetProp("TGrpTable.GroupDisplayFormat", &g, Variant(258));
  EXPECT_EQ(GetProp("TGrpTable.GroupDisplayFormat", &g).AsInteger(), 2);
  SetProp("TGrpTable.GroupDisplayFormat", &g, Variant(255));
  EXPECT_EQ(GetProp("TGrpTable.GroupDisplayFormat", &g).AsInteger(), -1);
  SetProp("TAnlTable.BalanceFields", &a, Variant("ACC;SUB"));
  EXPECT_EQ(a.AnlTableProps()->BalanceFields, "ACC;SUB");
  SetProp("TGrpTable.GroupByFields", &g, Variant("A;B"));
  EXPECT_EQ(g.GrpTableProps()->GroupByFields, "A;B");
  // A TAnlTable is not accepted where a TGrpTable binding is named, but the TGTable bindings take
  // both kinds, as the next line and the end of this test show.
  EXPECT_THROW(GetProp("TGrpTable.GroupByFields", &a), EInvalidCast);
  EXPECT_EQ(GetProp("TGTable.GrpLevel", &a).AsInteger(), 0);
  EXPECT_EQ(GetProp("TGrpTable.GrpFieldCount", &g).AsInteger(), 0);
  EXPECT_EQ(GetProp("TAnlTable.BalFieldCount", &a).AsInteger(), 0);
  // No field is available while the table is closed, and a null object reads as 0.
  EXPECT_EQ(GetProp("TGrpTable.GrpField", &g).AsInteger(), 0);
  // Caught by hand so that the message can be compared; ADD_FAILURE covers the case where nothing
  // is thrown.
  try {
    GetIdx("TGrpTable.GrpFieldList", &g, 0);
    ADD_FAILURE() << "no error";
  } catch (const Exception& ex) {
    EXPECT_EQ(std::string(ex.Message), "You have to specify field in GroupByFields list");
  }
  EXPECT_THROW(GetIdx("TAnlTable.BalFieldList", &a, 0), Exception);
  // A destination of the other kind unlinks the engine's destination.
  SetProp("TGroupBy.DestDataSet", &e, ObjectToVariant(&g));
  // Links a valid destination first, so that the null after the next assignment shows a link
  // removed and not one that was never made.
  EXPECT_EQ(e.DestDataSet(), &g);
  SetProp("TGroupBy.DestDataSet", &e, ObjectToVariant(&a));
  EXPECT_EQ(e.DestDataSet(), nullptr);
  SetProp("TGroupBy.SrcDataSet", &e, ObjectToVariant(&a));
  // Not guarded: the error stops the macro.
  EXPECT_THROW(CallBuiltin("TGroupBy.Execute", {ObjectToVariant(&e)}), EDatabaseError);
  // A method that only acts leaves the object in its result slot.
  EXPECT_EQ(CallBuiltin("TGTable.IncreaseGrpLevel", {ObjectToVariant(&g)}).AsInteger(),
            ObjectToVariant(&g).AsInteger());
}

// List fields and constraints of any list table.
TEST_F(ExtraMacro, ListFieldsAndConstraints) {
  // The table is never opened: list definitions live on the component and need no data.
  TMTable t(nullptr);
  const Variant o = ObjectToVariant(&t);
  TStringList three;
  three.Add("один");
  three.Add("два");
  three.Add("три");
  CallBuiltin("TListTable.AddListFieldDefs", {o, Variant("KIND"), ObjectToVariant(&three)});
  ASSERT_EQ(t.DBListFieldDefs()->Count(), 1);
  EXPECT_EQ(t.DBListFieldDefs()->Items(0)->DBListFieldValues()->Count(), 3);
  TStringList one;
  one.Add("x");
  // The name matches "KIND" regardless of case, so the definition is reused and its three values
  // give way to the single new one instead of growing to four.
  CallBuiltin("TListTable.AddListFieldDefs", {o, Variant("kind"), ObjectToVariant(&one)});
  ASSERT_EQ(t.DBListFieldDefs()->Count(), 1);
  EXPECT_EQ(t.DBListFieldDefs()->Items(0)->DBListFieldValues()->Count(), 1);
  // 0 is no string list. The cast fails before a definition is added, so the count stays at 1 and
  // "OTHER" leaves no trace.
  EXPECT_THROW(CallBuiltin("TListTable.AddListFieldDefs", {o, Variant("OTHER"), Variant(0)}), EInvalidCast);
  EXPECT_EQ(t.DBListFieldDefs()->Count(), 1);
  // Both calls use the value 4 for the same field, so the second replaces the text "a" with "b"
  // and one value remains.
  CallBuiltin("TListTable.AddListFieldDef", {o, Variant("STATE"), Variant(4), Variant("a")});
  CallBuiltin("TListTable.AddListFieldDef", {o, Variant("STATE"), Variant(4), Variant("b")});
  TDBListFieldDef* state = t.DBListFieldDefs()->FindField("STATE");
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->DBListFieldValues()->Count(), 1);
  EXPECT_EQ(state->DBListFieldValues()->Items(0)->FieldValue, "b");
  CallBuiltin("TListTable.ClearListFieldDef", {o, Variant("state")});
  // Clearing by name empties the values and keeps the definition, which is why `state` can still
  // be read here. ClearListFieldDefs below removes the definitions themselves, and `state` is not
  // used after it.
  EXPECT_EQ(state->DBListFieldValues()->Count(), 0);
  // An unknown field name is passed over without an error.
  CallBuiltin("TListTable.ClearListFieldDef", {o, Variant("NONE")});
  CallBuiltin("TListTable.ClearListFieldDefs", {o});
  EXPECT_EQ(t.DBListFieldDefs()->Count(), 0);
  // SetupConstraints on a closed table: false, the message kept.
  const Variant r = CallBuiltin("TListTable.SetupConstraints", {o});
  EXPECT_EQ(r.Type(), varBoolean);
  EXPECT_FALSE(r.AsBoolean());
  EXPECT_EQ(LastError(), "Cannot perform this operation on a closed dataset");
}

// OpenDetach: the default database, a reported first failure and the
// silent retries over the table types.
TEST_F(ExtraMacro, OpenDetachRetriesTheTableTypes) {
  {
    TTable d(nullptr);
    d.SetDatabaseName("zkTemp");
    d.SetTableName("plain.dbf");
    d.SetTableType(ttDBase);
    d.FieldDefs().Add("A", ftInteger);
    d.CreateTable();
  }
  TMTable open(nullptr);
  // No database is set on purpose; OpenDetach must fill in "zkTemp" itself.
  open.SetTableName("plain.dbf");
  EXPECT_TRUE(CallBuiltin("TMTable.OpenDetach", {ObjectToVariant(&open)}).AsBoolean());
  EXPECT_EQ(open.DatabaseName(), "zkTemp");
  EXPECT_TRUE(open.Active());
  // Calling it on a table that is already open succeeds and reports nothing.
  EXPECT_TRUE(CallBuiltin("TMTable.OpenDetach", {ObjectToVariant(&open)}).AsBoolean());
  EXPECT_TRUE(HostTexts(1006).empty());

  TMTable missing(nullptr);
  missing.SetTableName("nosuch");
  missing.SetTableType(ttParadox);
  // With an explicit type there is one attempt: the failure is reported once and the type is left
  // alone.
  EXPECT_FALSE(CallBuiltin("TMTable.OpenDetach", {ObjectToVariant(&missing)}).AsBoolean());
  EXPECT_EQ(HostTexts(1006).size(), 1u);
  EXPECT_EQ(missing.TableType(), ttParadox);
  // The default type is what starts the retries. When they fail too, the table keeps the last type
  // tried, here ttFoxPro.
  missing.SetTableType(ttDefault);
  EXPECT_FALSE(CallBuiltin("TMTable.OpenDetach", {ObjectToVariant(&missing)}).AsBoolean());
  EXPECT_EQ(HostTexts(1006).size(), 2u);  // the retries report nothing
  EXPECT_EQ(missing.TableType(), ttFoxPro);
  // Guarded index operations on a closed table that does not exist.
  EXPECT_FALSE(CallBuiltin("TMTable.DeleteIndexes", {ObjectToVariant(&missing)}).AsBoolean());
  // host_ is not cleared in this test, so the counts run on: one message from each failed
  // OpenDetach and one from DeleteIndexes.
  EXPECT_EQ(HostTexts(1006).size(), 3u);
}

}  // namespace

namespace {

// Backups work in the documents directory: compress three files (one named
// with a path elsewhere), list, delete, expand; a failure reports and gives
// -1; a list that is no string list is the invalid-cast error.
TEST_F(ExtraMacro, BackupMethodsReturnACountOrMinusOne) {
  const auto docs = dir_ / "Docs";
  std::filesystem::create_directories(docs);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before they are compressed.
  for (const char* name : {"a.dbf", "b.dbf", "c.txt"}) std::ofstream(docs / name) << "data of " << name;
  TDatabase documents(nullptr);
  // The backup methods are given bare file names and find the documents directory through this
  // database name, so the database has to stay open for the whole test.
  documents.SetDatabaseName("zkPrimDocs");
  documents.Params()->Add("PATH=" + docs.string());
  documents.Params()->Add("DEFAULT DRIVER=DBASE");
  documents.Open();

  TBackUp backup(nullptr);
  const Variant b = ObjectToVariant(&backup);
  const std::string archive = (dir_ / "backup.zip").string();
  TStringList files;
  files.Add("a.dbf");
  files.Add("b.dbf");
  // The directory part does not exist. The file is taken from the documents directory by its bare
  // name and is stored under that name, as the list below shows.
  files.Add("/somewhere/else/c.txt");
  EXPECT_EQ(CallBuiltin("TBackUp.CompressFiles", {b, Variant(archive), ObjectToVariant(&files)}).AsInteger(), 3);
  TStringList listed;
  // A leftover entry, to show that a successful listing replaces the contents of the list and does
  // not add to them.
  listed.Add("stale");
  EXPECT_EQ(CallBuiltin("TBackUp.ListCompressedFile", {b, Variant(archive), ObjectToVariant(&listed)}).AsInteger(),
            3);
  EXPECT_EQ(listed.IndexOf("stale"), -1);
  EXPECT_NE(listed.IndexOf("c.txt"), -1);

  TStringList one;
  one.Add("b.dbf");
  EXPECT_EQ(CallBuiltin("TBackUp.DeleteFiles", {b, Variant(archive), ObjectToVariant(&one)}).AsInteger(), 1);
  EXPECT_EQ(CallBuiltin("TBackUp.ListCompressedFile", {b, Variant(archive), ObjectToVariant(&listed)}).AsInteger(),
            2);

  // Removed first, so that its presence after ExpandFiles can only come from the archive.
  std::filesystem::remove(docs / "a.dbf");
  TStringList restore;
  restore.Add("a.dbf");
  EXPECT_EQ(CallBuiltin("TBackUp.ExpandFiles", {b, Variant(archive), ObjectToVariant(&restore)}).AsInteger(), 1);
  EXPECT_TRUE(std::filesystem::exists(docs / "a.dbf"));
  EXPECT_TRUE(HostTexts(1006).empty());

  // A missing archive: -1, reported, the list unchanged.
  const int before = listed.Count();
  EXPECT_EQ(CallBuiltin("TBackUp.ListCompressedFile",
                        {b, Variant((dir_ / "none.zip").string()), ObjectToVariant(&listed)})
                .AsInteger(),
            -1);
  EXPECT_EQ(listed.Count(), before);
  EXPECT_EQ(HostTexts(1006).size(), 1u);
  EXPECT_THROW(CallBuiltin("TBackUp.ExpandFiles", {b, Variant(archive), Variant(0)}), EInvalidCast);

  // Cut to the low byte as with the group display format: 258 becomes 2, which is coLZH.
  SetProp("TBackUp.CompressionMode", &backup, Variant(258));
  EXPECT_EQ(backup.CompressionMode(), coLZH);
  EXPECT_EQ(GetProp("TBackUp.CompressionMode", &backup).AsInteger(), 2);
}

// Calculated lookup fields: definitions are added in order, with or
// without a glossary.
TEST_F(ExtraMacro, CalculatedFieldDefinitions) {
  TMTable t(nullptr);
  TDBCalcField* f = t.DBCalcFields()->Add();
  // Objects are compared through the integer value of their variants, so equal numbers mean the
  // same object.
  EXPECT_EQ(GetProp("TListTable.DBCalcFields", &t).AsInteger(), ObjectToVariant(t.DBCalcFields()).AsInteger());
  const Variant field = GetIdx("TDBCalcFields.Items", t.DBCalcFields(), 0);
  EXPECT_EQ(field.AsInteger(), ObjectToVariant(f).AsInteger());
  TTable glossary(nullptr);
  CallBuiltin("TDBCalcField.AddGlosDef",
              {field, Variant("K = 1"), Variant("ID"), ObjectToVariant(&glossary), Variant("CODE"), Variant("NAME")});
  // A 0 in place of the glossary is accepted here as no data set, whereas AddListFieldDefs raises
  // the invalid-cast error for a 0 in place of its list.
  CallBuiltin("TDBCalcField.AddGlosDef",
              {field, Variant(""), Variant("ID"), Variant(0), Variant("CODE"), Variant("TITLE")});
  ASSERT_EQ(f->GlosDefs()->Count(), 2);
  // The definitions are cast to TCFGlosDef to reach their members; items 0 and 1 follow the order
  // of the two calls.
  auto* first = static_cast<TCFGlosDef*>(f->GlosDefs()->Items(0));
  auto* second = static_cast<TCFGlosDef*>(f->GlosDefs()->Items(1));
  EXPECT_EQ(first->Expression, "K = 1");
  EXPECT_EQ(first->GlosDataSet(), &glossary);
  EXPECT_EQ(second->GlosDataSet(), nullptr);
  EXPECT_EQ(second->LookupResultField, "TITLE");
  CallBuiltin("TDBCalcField.ClearGlosDefs", {field});
  EXPECT_EQ(f->GlosDefs()->Count(), 0);
  SetProp("TDBCalcField.Size", f, Variant(25));
  EXPECT_EQ(f->Size, 25);
  // One field was added, so 0 is the last valid index and 1 is already outside.
  EXPECT_THROW(GetIdx("TDBCalcFields.Items", t.DBCalcFields(), 1), EListError);
}

}  // namespace

namespace {

// The first MakePermanent creates answer.dbf and the second replaces it, as OverWrite is on by
// default. After "replaced" the switch is turned off, so the third call finds the table in its way
// and stops the macro before its return.
const char* const kQuery = R"(module
{
var TTable t;
var TPQuery q;

extfunc integer Run(variant ref data)
{
  t.TableName = "src.dbf";
  t.AddFieldDef("NAME", ftString, 10);
  t.CreateTable();
  t.Open();
  t.Append();
  t.FieldByName("NAME").AsString = "a";
  t.Post();
  t.Active = false;
  Note(q.OverWrite);
  q.DatabaseName = zkTemp;
  q.SQL.Add("SELECT NAME FROM src");
  q.TableName = "answer.dbf";
  q.Open();
  q.MakePermanent();
  q.MakePermanent();
  Note("replaced");
  q.OverWrite = false;
  q.MakePermanent();
  return 0;
}
}
)";

// The query's answer becomes a table of its database; with OverWrite off an
// existing table stops the macro with the engine's error.
TEST_F(ExtraMacro, PermanentQueryFromAMacro) {
  Compile("Query", kQuery);
  // CallError is used because the macro is meant to fail; it returns the error's text.
  const std::string error = CallError("Query", "Run");
  // "replaced" proves that the error came from the third MakePermanent and not from the second.
  EXPECT_EQ(testmacro::Notes(), (std::vector<std::string>{"true", "replaced"}));
  EXPECT_FALSE(error.empty());
  TTable answer(nullptr);
  answer.SetDatabaseName("zkTemp");
  answer.SetTableName("answer.dbf");
  answer.Open();
  // The refused call left the earlier answer in place with its one row.
  EXPECT_EQ(answer.RecordCount(), 1);
}

bool g_previewed = false;
// Its false must not reach the macro: the test expects the report object still in the result slot.
bool PreviewForTest(TQRCompositeReport*) {
  g_previewed = true;
  return false;
}

// The composite report's preview goes through the program's dialog and
// writes no result; the form-size hook's switch goes through its setter.
TEST_F(ExtraMacro, CompositePreviewAndFormSizeHook) {
  TQRCompositeReportEx report(nullptr);
  SetCompositePreviewer(PreviewForTest);
  const Variant r = ObjectToVariant(&report);
  EXPECT_EQ(CallBuiltin("TQRCompositeReportEx.Preview", {r}).AsInteger(), r.AsInteger());
  EXPECT_TRUE(g_previewed);
  // Removes the test's function so that it does not stay installed for later tests in the same
  // process.
  SetCompositePreviewer(nullptr);

  TFmMinMax sizer(nullptr);
  // The hook is active from construction, so the test switches it off first and then on again to
  // see the setter work both ways.
  EXPECT_TRUE(GetProp("TFmMinMax.Active", &sizer).AsBoolean());
  SetProp("TFmMinMax.Active", &sizer, Variant(false));
  EXPECT_FALSE(sizer.Active());
  SetProp("TFmMinMax.Active", &sizer, Variant(true));
  EXPECT_TRUE(sizer.Active());
}

}  // namespace
