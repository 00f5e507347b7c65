// Data-access bindings: the golden vocabulary of the 120 names, a macro that
// creates a table in the task's temporary database, appends, reads back,
// filters, finds an index and renames it, the filter's lower-casing, the
// guarded open and rename reporting through service 1006, field
// definitions, pending edits and record copies.
#include <gtest/gtest.h>

#include <algorithm>

#include "bindings/bindkit.h"
#include "bindings/s_dacc.h"
#include "comps/tables/pdtable.h"
#include "macro/runtime/rres.h"
#include "platform/db/batchmove.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/variant_fast.h"
#include "platform/vcl/graphics.h"
#include "tests/bindings/macrorun.h"

namespace {

TEST(DataAccessBindings, GoldenList) {
  std::vector<std::string> golden = {
      // data sets
      "P TDataSet.Active:bool rw",
      "P TDataSet.Bookmark:string rw",
      "P TDataSet.Filter:string rw",
      "P TDataSet.Filtered:bool rw",
      "P TDataSet.FilterOptions:integer rw",
      "P TDataSet.RecNo:integer rw",
      "P TDataSet.FieldCount:integer ro",
      "P TDataSet.Bof:bool ro",
      "P TDataSet.Eof:bool ro",
      "P TDataSet.CanModify:bool ro",
      "P TDataSet.RecordCount:integer ro",
      "I TDataSet.Fields[integer]:TField ro",
      "M TDataSet.First():integer",
      "M TDataSet.Last():integer",
      "M TDataSet.Next():integer",
      "M TDataSet.Prior():integer",
      "M TDataSet.Append():integer",
      "M TDataSet.Edit():integer",
      "M TDataSet.Post():integer",
      "M TDataSet.Cancel():integer",
      "M TDataSet.Delete():integer",
      "M TDataSet.DisableControls():integer",
      "M TDataSet.EnableControls():integer",
      "M TDataSet.Refresh():integer",
      "M TDataSet.ClearFieldDefs():integer",
      "M TDataSet.ControlsDisabled():bool",
      "M TDataSet.IsEmpty():bool",
      "M TDataSet.Open():bool",
      "M TDataSet.FieldByName(string):TField",
      "M TDataSet.FindField(string):bool",
      "M TDataSet.BookmarkValid(string):bool",
      "M TDataSet.MoveBy(integer):integer",
      "M TDataSet.AddFieldDef(string,integer,integer):integer",
      "M TDataSet.AddFieldDef2(string,integer,integer,integer):integer",
      "M TDataSet.Locate(string,variant,integer):bool",
      "M TDataSet.CopyRecord(bool):integer",
      "P TDBDataSet.DatabaseName:string rw",
      // tables
      "P TTable.TableName:string rw",
      "P TTable.Exclusive:bool rw",
      "P TTable.TableLevel:integer rw",
      "P TTable.TableType:integer rw",
      "P TTable.ReadOnly:bool rw",
      "P TTable.IndexName:string rw",
      "P TTable.MasterFields:string rw",
      "P TTable.MasterSource:TDataSource rw",
      "P TTable.Exists:bool ro",
      "P TTable.IndexCount:integer ro",
      "I TTable.IndexesNames[integer]:string ro",
      "M TTable.CreateTable():integer",
      "M TTable.DeleteTable():integer",
      "M TTable.EmptyTable():integer",
      "M TTable.AddIndex(string,string,integer,string):integer",
      "M TTable.DeleteIndex(string):integer",
      "M TTable.FindIndex(string,ref string,ref integer,ref string):bool",
      "M TTable.RenameTable(string):bool",
      // fields and parameters
      "P TParam.AsString:string rw",
      "P TParam.AsInteger:integer rw",
      "P TParam.AsFloat:float rw",
      "P TParam.AsBoolean:bool rw",
      "P TParam.AsDateTime:date rw",
      "P TField.AsString:string rw",
      "P TField.AsVariant:variant rw",
      "P TField.AsInteger:integer rw",
      "P TField.AsFloat:float rw",
      "P TField.AsBoolean:bool rw",
      "P TField.AsDateTime:date rw",
      "P TField.Visible:bool rw",
      "P TField.ReadOnly:bool rw",
      "P TField.ConstraintErrorMessage:string rw",
      "P TField.CustomConstraint:string rw",
      "P TField.EditMask:string rw",
      "P TField.DisplayLabel:string rw",
      "P TField.DisplayWidth:integer rw",
      "P TField.Alignment:integer rw",
      "P TField.DefaultExpression:string rw",
      "P TField.HasConstraints:bool ro",
      "P TField.DataType:integer ro",
      "P TField.FieldName:string ro",
      "P TField.IsNull:bool ro",
      "P TNumericField.DisplayFormat:string rw",
      "P TNumericField.EditFormat:string rw",
      "P TDateTimeField.DisplayFormat:string rw",
      "P TFloatField.Currency:bool rw",
      "P TFloatField.MinValue:float rw",
      "P TFloatField.MaxValue:float rw",
      "P TIntegerField.MinValue:integer rw",
      "P TIntegerField.MaxValue:integer rw",
      // queries, batch moves, databases, data sources
      "P TQuery.UniDirectional:bool rw",
      "P TQuery.SQL:TStrings ro",
      "P TQuery.ParamCount:integer ro",
      "I TQuery.Params[integer]:TParam ro",
      "M TQuery.ExecSQL():integer",
      "M TQuery.Prepare():integer",
      "M TQuery.ParamByName(string):TParam",
      "P TBatchMove.Destination:TTable rw",
      "P TBatchMove.Source:TBDEDataSet rw",
      "P TBatchMove.Mode:integer rw",
      "P TBatchMove.Transliterate:bool rw",
      "P TBatchMove.AbortOnKeyViol:bool rw",
      "P TBatchMove.AbortOnProblem:bool rw",
      "P TBatchMove.RecordCount:integer rw",
      "P TBatchMove.CommitCount:integer rw",
      "P TBatchMove.ChangedTableName:string rw",
      "P TBatchMove.KeyViolTableName:string rw",
      "P TBatchMove.ProblemTableName:string rw",
      "P TBatchMove.Mappings:TStrings ro",
      "P TBatchMove.ChangedCount:integer ro",
      "P TBatchMove.KeyViolCount:integer ro",
      "P TBatchMove.MovedCount:integer ro",
      "P TBatchMove.ProblemCount:integer ro",
      "M TBatchMove.Execute():bool",
      "P TDatabase.Connected:bool rw",
      "P TDatabase.AliasName:string rw",
      "P TDatabase.DatabaseName:string rw",
      "P TDatabase.IsSQLBased:bool ro",
      "P TDatabase.Params:TStrings ro",
      "M TDatabase.Open():bool",
      "P TDataSource.DataSet:TDataSet rw",
      "P TDataSource.Enabled:bool rw",
      "M TDataSource.IsLinkedTo(TDataSet):bool",
  };
  EXPECT_EQ(golden.size(), 120u);
  auto got = bind::DescribeRegistration(RegisterDataAccessBindings);
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

TEST(DataAccessBindings, FilterLowerCasedOutsideQuotes) {
  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"Name = 'Иванов' AND Code='AB''c'", "name = 'Иванов' and code='AB''c'"},
      {"A='X", "a='X"},
      {"NAME='It''S' OR KIND='Q'", "name='It''S' or kind='Q'"},
      {"ИМЯ = 'Б'", "имя = 'Б'"},
  };
  for (const auto& r : rows) EXPECT_EQ(Utf8FromAnsi(LowerOutsideQuotes(AnsiFromUtf8(r.in))), r.out) << r.in;
}

// The task's temporary database "zkTemp" over a folder of the fixture.
class DaccMacro : public testmacro::MacroRun {
 protected:
  void SetUp() override {
    MacroRun::SetUp();
    std::filesystem::create_directories(dir_ / "Temp");
    temp_ = std::make_unique<TDatabase>(nullptr);
    temp_->SetDatabaseName("zkTemp");
    temp_->Params()->Add("PATH=" + (dir_ / "Temp").string());
    temp_->Params()->Add("DEFAULT DRIVER=DBASE");
    temp_->Params()->Add("ENABLE BCD=FALSE");
    temp_->Open();
  }
  void TearDown() override {
    runner_.reset();
    temp_.reset();
    MacroRun::TearDown();
  }
  std::unique_ptr<TDatabase> temp_;
};

const char* const kTables = R"(module
{
var TTable t;
var string fields, desc;
var integer options, n;

extfunc integer Make(variant ref data)
{
  t.TableName = "people";
  t.AddFieldDef("NAME", ftString, 20);
  t.AddFieldDef2("AGE", ftInteger, 99, 99);
  t.AddFieldDef2("NOTE", ftMemo, 10, 0);
  t.CreateTable();
  Note(t.DatabaseName);
  Note(t.Exists);
  t.Exclusive = true;
  Note(t.Open());
  t.AddIndex("BYNAME", "NAME", ixxCaseInsensitive, "");
  t.Append();
  t.FieldByName("NAME").AsString = "Петров";
  t.FieldByName("AGE").AsInteger = 30;
  t.FieldByName("NOTE").AsString = "длинная заметка";
  t.Append();
  t.FieldByName("NAME").AsString = "Иванов";
  t.FieldByName("AGE").AsInteger = 40;
  t.Post();
  t.Post();
  Note(t.RecordCount);
  t.First();
  Note(t.FieldByName("NAME").AsString);
  Note(t.Fields[1].AsInteger);
  Note(t.FieldByName("NOTE").AsString);
  t.CopyRecord(true);
  Note(t.RecordCount);
  t.Last();
  Note(t.FieldByName("NAME").AsString + "/" + t.FieldByName("NOTE").AsString);
  t.Filter = "NAME = 'Иванов'";
  Note(t.Filter);
  t.Filtered = true;
  t.First();
  n = 0;
  while (not t.Eof)
  {
    n++;
    t.Next();
  }
  Note(n);
  t.Filtered = false;
  options = 77;
  fields = "x";
  Note(t.FindIndex("BYNAME", fields, options, desc));
  Note(fields);
  Note(options);
  Note(t.FindIndex("byname", fields, options, desc));
  Note(fields);
  Note(options);
  t.Active = false;
  Note(t.FindIndex("BYNAME", fields, options, desc));
  Note(t.RenameTable("persons"));
  Note(t.TableName);
  t.TableName = "persons";
  Note(t.Open());
  Note(t.RecordCount);
  t.Active = false;
  return 0;
}

extfunc integer Pending(variant ref data)
{
  t.TableName = "pending";
  t.AddFieldDef("NAME", ftString, 10);
  t.CreateTable();
  t.Open();
  t.Append();
  t.FieldByName("NAME").AsString = "a";
  t.Append();
  t.FieldByName("NAME").AsString = "b";
  t.Post();
  Note(t.RecordCount);
  t.First();
  t.Edit();
  t.FieldByName("NAME").AsString = "z";
  t.Delete();
  Note(t.RecordCount);
  t.First();
  Note(t.FieldByName("NAME").AsString);
  t.CopyRecord(false);
  t.FieldByName("NAME").AsString = "copy";
  t.Cancel();
  t.Post();
  t.Cancel();
  Note(t.RecordCount);
  t.CopyRecord(false);
  t.FieldByName("NAME").AsString = "copy";
  t.Post();
  t.Last();
  Note(t.FieldByName("NAME").AsString);
  Note(t.RecordCount);
  t.Active = false;
  return 0;
}

extfunc integer OpenMissing(variant ref data)
{
  t.TableName = "nosuch";
  Note(t.Open());
  Note(t.Active);
  Note(t.DatabaseName);
  return 0;
}

extfunc integer RenameFails(variant ref data)
{
  t.TableName = "nosuch";
  Note(t.RenameTable("other"));
  return 0;
}
}
)";

TEST_F(DaccMacro, TableThroughTheBindings) {
  Compile("Tables", kTables);
  Call("Tables", "Make");
  const std::vector<std::string> want = {
      "zkTemp",
      "true",
      "true",  // created in zkTemp, opened
      "2",
      "Петров",
      "30",
      "длинная заметка",  // appended, read back
      "3",
      "Петров/длинная заметка",  // the copy carries the memo
      "name = 'Иванов'",
      "1",  // filter stored lower-cased, one match
      "true",
      "NAME",
      "8",
      "false",
      "",
      "0",
      "false",  // FindIndex: exact name, closed table
      "true",
      "persons",
      "true",
      "3",  // renamed, reopened under the new name
  };
  EXPECT_EQ(testmacro::Notes(), want);
  EXPECT_TRUE(HostTexts(1006).empty());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Temp" / "persons.dbf") ||
              std::filesystem::exists(dir_ / "Temp" / "PERSONS.DBF"));
}

TEST_F(DaccMacro, PendingEditsAndRecordCopies) {
  Compile("Tables", kTables);
  Call("Tables", "Pending");
  // Append posts the pending insert; Delete in the edit state posts the edit
  // and deletes that record; a copy left in the insert state is cancelled;
  // Post and Cancel in the browse state do nothing.
  const std::vector<std::string> want = {"2", "1", "b", "1", "copy", "2"};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(DaccMacro, GuardedOpenAndRenameReportThrough1006) {
  Compile("Tables", kTables);
  Call("Tables", "OpenMissing");
  const std::vector<std::string> open = {"false", "false", "zkTemp"};
  EXPECT_EQ(testmacro::Notes(), open);
  ASSERT_EQ(HostTexts(1006).size(), 1u);
  EXPECT_FALSE(HostTexts(1006)[0].empty());
  testmacro::Notes().clear();
  Call("Tables", "RenameFails");
  EXPECT_EQ(testmacro::Notes(), std::vector<std::string>{"false"});
  EXPECT_EQ(HostTexts(1006).size(), 2u);
}

TEST_F(DaccMacro, MasterSourceAndDataSourceTests) {
  TTable table(nullptr);
  TDataSource source(nullptr);
  TStringList other;
  Runner& r = *runner_;
  TFunListItem* item = nullptr;
  int index = 0;
  ASSERT_TRUE(r.FunList->FindItem("TTable.MasterSource", item, index));
  // Assigning 0 raises: the master source cannot be cleared here.
  r.Stack[1] = Variant(0);
  r.Stack[2] = ObjectToVariant(&table);
  r.ExtraParams.ValueSlot = 1;
  r.ExtraParams.ObjectSlot = 2;
  EXPECT_THROW(item->Setter(r.Stack, &r.SP, &r.ExtraParams), EInvalidCast);
  // The data source's data set takes an object of another class as no object.
  ASSERT_TRUE(r.FunList->FindItem("TDataSource.DataSet", item, index));
  r.Stack[1] = ObjectToVariant(&table);
  r.Stack[2] = ObjectToVariant(&source);
  item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  EXPECT_EQ(source.DataSet(), &table);
  r.Stack[1] = ObjectToVariant(&other);
  item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_THROW(CallBuiltin("TDataSource.IsLinkedTo", {ObjectToVariant(&source), Variant(0)}), EInvalidCast);
  // A closed data set: Locate is false, BookmarkValid of the empty text false.
  EXPECT_FALSE(
      CallBuiltin("TDataSet.Locate", {ObjectToVariant(&table), Variant("A"), Variant(1), Variant(0)}).AsBoolean());
  EXPECT_FALSE(CallBuiltin("TDataSet.BookmarkValid", {ObjectToVariant(&table), Variant("")}).AsBoolean());
  // Post and Cancel in the browse (here: inactive) state do nothing.
  EXPECT_NO_THROW(CallBuiltin("TDataSet.Post", {ObjectToVariant(&table)}));
  EXPECT_NO_THROW(CallBuiltin("TDataSet.Cancel", {ObjectToVariant(&table)}));
}

// FieldByName through the binding: any case of the name, the field of the
// table open now (the same name elsewhere in another reopened table), a name
// held as another kind of text, and a missing name still raising.
TEST_F(DaccMacro, FieldByNameFindsTheFieldOfTheTableOpenNow) {
  auto make = [this](const char* name, std::vector<const char*> fields) {
    TTable m(nullptr);
    m.SetDatabaseName((dir_ / "Temp").string());
    m.SetTableName(name);
    m.SetTableType(ttDBase);
    for (const char* f : fields) m.FieldDefs().Add(f, ftString, 10);
    m.CreateTable();
    m.Open();
    m.Append();
    for (const char* f : fields) m.FieldByName(f)->SetAsString(std::string(name) + "." + f);
    m.Post();
  };
  make("one", {"A", "B"});
  make("two", {"B", "C", "A"});
  TTable table(nullptr);
  table.SetDatabaseName("zkTemp");
  const Variant t = ObjectToVariant(&table);
  auto read = [&](const Variant& name) {
    TObject* f = VariantToObject(CallBuiltin("TDataSet.FieldByName", {t, name}));
    return f ? static_cast<TField*>(f)->AsString() : AnsiString("(none)");
  };
  table.SetTableName("one");
  table.Open();
  EXPECT_EQ(read(Variant("B")), "one.B");
  EXPECT_EQ(read(Variant("b")), "one.B");
  EXPECT_EQ(read(Variant::FromOleStr("a")), "one.A");
  table.Close();
  table.SetTableName("two");
  table.Open();
  EXPECT_EQ(read(Variant("b")), "two.B");
  EXPECT_EQ(read(Variant("A")), "two.A");
  EXPECT_THROW(read(Variant(5)), EDatabaseError);
}

// FieldByName remembers the fields it found; what it gives must follow the
// field list whatever happened since: fields freed and made again by a
// close and reopen (the old field's handle goes stale), a field renamed,
// freed and replaced by another of its name, a field moved, two names that
// share a memo place asked in turns, and two datasets with the same field
// name asked in turns.
TEST_F(DaccMacro, FieldByNameFollowsTheFieldListThroughItsChanges) {
  TTable m(nullptr);
  m.SetDatabaseName((dir_ / "Temp").string());
  m.SetTableName("memo");
  m.SetTableType(ttDBase);
  const std::vector<const char*> names = {"AB", "BA", "X", "AMOUNZ", "AXOUNZ", "AQQQQQQZ", "AQQQRQQZ"};
  for (const char* f : names) m.FieldDefs().Add(f, ftString, 10);
  m.CreateTable();
  m.Open();
  m.Append();
  for (const char* f : names) m.FieldByName(f)->SetAsString(std::string("memo.") + f);
  m.Post();
  m.Close();

  TTable table(nullptr), other(nullptr);
  for (TTable* t : {&table, &other}) {
    t->SetDatabaseName("zkTemp");
    t->SetTableName("memo");
  }
  const Variant t = ObjectToVariant(&table);
  auto find = [&](const Variant& ds, const char* name) {
    return CallBuiltin("TDataSet.FieldByName", {ds, Variant(name)}).AsInteger();
  };
  auto field = [](std::int32_t handle) { return static_cast<TField*>(VariantToObject(Variant(handle))); };

  table.Open();
  const std::int32_t first = find(t, "AB");
  ASSERT_NE(field(first), nullptr);
  EXPECT_EQ(field(first)->AsString(), "memo.AB");
  EXPECT_EQ(find(t, "AB"), first);
  // "AB" and "BA" share a place in the memo: asked in turns, each is its own.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(field(find(t, "BA"))->AsString(), "memo.BA");
    EXPECT_EQ(field(find(t, "AB"))->AsString(), "memo.AB");
  }
  // Names of one length with the same first and last letters share a place
  // and differ only inside: at 6 in the first four bytes alone, at 8 in the
  // last four alone.
  for (int i = 0; i < 2; ++i)
    for (const char* f : {"AMOUNZ", "AXOUNZ", "AQQQQQQZ", "AQQQRQQZ"})
      EXPECT_EQ(field(find(t, f))->FieldName(), f);

  // Default fields are freed at the close and made again at the open.
  table.Close();
  table.Open();
  EXPECT_EQ(field(first), nullptr);
  const std::int32_t again = find(t, "AB");
  EXPECT_NE(again, first);
  EXPECT_EQ(field(again)->AsString(), "memo.AB");
  EXPECT_THROW(CallBuiltin("TField.AsString", {Variant(first)}), EInvalidCast);

  // Another dataset with the same names, asked in turns.
  other.Open();
  const Variant o = ObjectToVariant(&other);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(field(find(o, "AB"))->DataSet(), &other);
    EXPECT_EQ(field(find(t, "AB"))->DataSet(), &table);
  }
  other.Close();

  // Persistent fields: renamed, moved, freed and replaced.
  table.Close();
  auto* ab = new TStringField(&table);
  ab->SetSize(10);
  ab->SetFieldName("AB");
  ab->SetDataSet(&table);
  auto* x = new TStringField(&table);
  x->SetSize(10);
  x->SetFieldName("X");
  x->SetDataSet(&table);
  const std::int32_t persistent = find(t, "AB");
  EXPECT_EQ(field(persistent), ab);
  EXPECT_EQ(find(t, "ab"), persistent);
  EXPECT_EQ(find(t, "ab"), persistent);
  ab->SetFieldName("Z");
  EXPECT_THROW(find(t, "AB"), EDatabaseError);
  EXPECT_THROW(find(t, "ab"), EDatabaseError);
  EXPECT_EQ(find(t, "Z"), persistent);
  table.Fields().SetFieldIndex(x, 0);
  EXPECT_EQ(field(find(t, "Z")), ab);
  EXPECT_EQ(field(find(t, "X")), x);
  delete ab;
  EXPECT_THROW(find(t, "Z"), EDatabaseError);
  auto* replaced = new TStringField(&table);
  replaced->SetSize(10);
  replaced->SetFieldName("Z");
  replaced->SetDataSet(&table);
  EXPECT_EQ(field(find(t, "Z")), replaced);
  EXPECT_EQ(field(persistent), nullptr);
}

// A macro's name constant is one text object, given again at every call:
// FieldByName knows it by the object, and must still follow the field list,
// the dataset asked, and a text that a macro goes on to build in place.
TEST_F(DaccMacro, FieldByNameKnowsTheSameTextAgainOnlyWhileItHolds) {
  TTable m(nullptr);
  m.SetDatabaseName((dir_ / "Temp").string());
  m.SetTableName("held");
  m.SetTableType(ttDBase);
  for (const char* f : {"A", "AB", "B"}) m.FieldDefs().Add(f, ftString, 10);
  m.CreateTable();
  TTable table(nullptr), other(nullptr);
  for (TTable* t : {&table, &other}) {
    t->SetDatabaseName("zkTemp");
    t->SetTableName("held");
    t->Open();
  }
  const Variant t = ObjectToVariant(&table), o = ObjectToVariant(&other);
  auto field = [this](const Variant& ds, const Variant& name) {
    auto* f = static_cast<TField*>(VariantToObject(CallBuiltin("TDataSet.FieldByName", {ds, name})));
    runner_->Stack[2] = Variant();  // the argument's copy goes, as the macro's Drop does
    return f;
  };
  const Variant a("A"), b("B");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(field(t, a), table.FieldByName("A"));
    EXPECT_EQ(field(o, a), other.FieldByName("A"));  // another dataset, the same text
    EXPECT_EQ(field(t, b), table.FieldByName("B"));
  }
  // The fields made again: the remembered field is gone.
  table.Close();
  table.Open();
  EXPECT_EQ(field(t, a), table.FieldByName("A"));
  // Renamed: the text no longer names it.
  table.FieldByName("A")->SetFieldName("Q");
  EXPECT_THROW(field(t, a), EDatabaseError);
  EXPECT_EQ(field(t, Variant("Q"))->FieldName(), "Q");
  // A text built on in place, as "s = s + x" does when nothing else holds
  // it, is another name even if it stays the same object.
  Variant s(AnsiString("A"));
  EXPECT_EQ(field(o, s), other.FieldByName("A"));
  if (!VarStringAppendAlone(s, "B")) s = Variant(s.AsString() + "B");
  EXPECT_EQ(s.AsString(), "AB");
  EXPECT_EQ(field(o, s), other.FieldByName("AB"));
}

TEST_F(DaccMacro, FieldDefinitionSizes) {
  TTable table(nullptr);
  const Variant t = ObjectToVariant(&table);
  CallBuiltin("TDataSet.AddFieldDef2", {t, Variant("I"), Variant(3), Variant(10), Variant(4)});
  CallBuiltin("TDataSet.AddFieldDef2", {t, Variant("B"), Variant(8), Variant(12), Variant(2)});
  CallBuiltin("TDataSet.AddFieldDef2", {t, Variant("S"), Variant(1), Variant(30), Variant(2)});
  CallBuiltin("TDataSet.AddFieldDef", {t, Variant("F"), Variant(6), Variant(0)});
  ASSERT_EQ(table.FieldDefs().Count(), 4);
  const TFieldDef* i = table.FieldDefs().Items(0);
  const TFieldDef* b = table.FieldDefs().Items(1);
  const TFieldDef* s = table.FieldDefs().Items(2);
  EXPECT_EQ(i->Size, 0);
  EXPECT_EQ(i->Precision, 0);
  EXPECT_EQ(b->Size, 12);
  EXPECT_EQ(b->Precision, 2);
  EXPECT_EQ(s->Size, 30);
  EXPECT_EQ(s->Precision, 0);
  EXPECT_FALSE(s->Required);
  CallBuiltin("TDataSet.ClearFieldDefs", {t});
  EXPECT_EQ(table.FieldDefs().Count(), 0);
}

}  // namespace

namespace {

AnsiString g_userId;
AnsiString UserIdForTest() { return g_userId; }

class FakeLoader : public TPDLoader {
 public:
  void Load(TPDTable*) override {}
  void Refresh(TPDTable*, bool&) override {}
  void Transfer(TPDTable*) override {}
  int RecordsCount(TPDTable*) override { return 0; }
  int Apply(TPDTable*, TTable*, bool&) override { return 0; }
  void UserRights(TPDTable*) override {}
  int ChangeCount(TPDTable*) override { return 0; }
};

// Opening an entries table: the user id by the two rules, the loader of
// service 1023 (a null answer drops an earlier loader), the default
// database, all before the guarded open.
TEST_F(DaccMacro, EntriesTablePreparation) {
  bind::SetUserIdSource(UserIdForTest);
  FakeLoader loader;
  bool shared = true;
  answer_ = [&](std::int32_t code, Variant* v) {
    if (code == 1023) *v = shared ? ObjectToVariant(&loader) : Variant(0);
  };
  TPDTable table(nullptr);
  table.SetTableName("nosuch");
  const Variant t = ObjectToVariant(&table);
  g_userId = "17";
  EXPECT_FALSE(CallBuiltin("TDataSet.Open", {t}).AsBoolean());  // no such table: guarded
  EXPECT_EQ(table.GetUserID(), 17);
  EXPECT_EQ(table.RemoteLoader(), &loader);
  EXPECT_EQ(table.DatabaseName(), AnsiString("zkTemp"));
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(HostTexts(1006).size(), 1u);

  // "0": Open keeps the id, the Active setter takes it; a local task's null
  // answer drops the loader.
  g_userId = "0";
  shared = false;
  CallBuiltin("TDataSet.Open", {t});
  EXPECT_EQ(table.GetUserID(), 17);
  EXPECT_EQ(table.RemoteLoader(), nullptr);
  Runner& r = *runner_;
  TFunListItem* item = nullptr;
  int index = 0;
  ASSERT_TRUE(r.FunList->FindItem("TDataSet.Active", item, index));
  r.Stack[1] = Variant(false);
  r.Stack[2] = t;
  r.ExtraParams.ValueSlot = 1;
  r.ExtraParams.ObjectSlot = 2;
  item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  EXPECT_EQ(table.GetUserID(), 0);

  // An empty id: the Active setter leaves the id; Open fails on the
  // conversion before anything is opened or reported.
  g_userId = "";
  table.SetUserID(5);
  const std::size_t asked = HostTexts(1023).size();
  item->Setter(r.Stack, &r.SP, &r.ExtraParams);
  EXPECT_EQ(table.GetUserID(), 5);
  EXPECT_EQ(HostTexts(1023).size(), asked + 1);
  EXPECT_THROW(CallBuiltin("TDataSet.Open", {t}), EConvertError);
  EXPECT_EQ(HostTexts(1006).size(), 2u);
  bind::SetUserIdSource(nullptr);
}

}  // namespace

namespace {

// Every guarded routine of the four libraries: a failure reaches service
// 1006 with a message and the routine writes its failure value (false).
TEST_F(DaccMacro, EveryGuardedCallbackReportsAndWritesFalse) {
  TPicture picture;
  TBitmap bitmap;
  bitmap.SetWidth(2);
  bitmap.SetHeight(2);
  picture.SetGraphic(&bitmap);
  TStringList list;
  TTable table(nullptr);
  table.SetTableName("nosuch");
  TTable missingDb(nullptr);
  missingDb.SetDatabaseName("nodatabase");
  missingDb.SetTableName("t");
  TBatchMove move(nullptr);
  move.SetSource(&missingDb);
  TDatabase database(nullptr);
  database.SetDatabaseName("broken");
  database.Params()->Add("PATH=" + (dir_ / "no" / "such" / "dir").string());
  const std::string missing = (dir_ / "no" / "file.bmp").string();
  const struct {
    const char* name;
    std::vector<Variant> args;
  } rows[] = {
      {"TPicture.LoadFromFile", {ObjectToVariant(&picture), Variant(missing)}},
      {"TPicture.SaveToFile", {ObjectToVariant(&picture), Variant(missing)}},
      {"TStrings.LoadFromFile", {ObjectToVariant(&list), Variant(missing)}},
      {"TStrings.SaveToFile", {ObjectToVariant(&list), Variant(missing)}},
      {"TDataSet.Open", {ObjectToVariant(&table)}},
      {"TTable.RenameTable", {ObjectToVariant(&table), Variant("other")}},
      {"TBatchMove.Execute", {ObjectToVariant(&move)}},
      {"TDatabase.Open", {ObjectToVariant(&database)}},
  };
  for (const auto& row : rows) {
    host_.clear();
    Variant result;
    switch (row.args.size()) {
      case 1: result = CallBuiltin(row.name, {row.args[0]}); break;
      default: result = CallBuiltin(row.name, {row.args[0], row.args[1]}); break;
    }
    EXPECT_EQ(result.Type(), varBoolean) << row.name;
    EXPECT_FALSE(result.AsBoolean()) << row.name;
    ASSERT_EQ(HostTexts(1006).size(), 1u) << row.name;
    EXPECT_FALSE(HostTexts(1006)[0].empty()) << row.name;
  }
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(table.Active());
}

}  // namespace

namespace {

// EmptyTable leaves an entries table that keeps its change cache alone: on
// a table that does not exist the call only fails once the cache is off.
TEST_F(DaccMacro, EmptyTableSparesAnEntriesTableWithItsChangeCache) {
  TPDTable table(nullptr);
  table.SetDatabaseName("zkTemp");
  table.SetTableName("nosuch");
  table.SetBackupEnabled(true);
  EXPECT_NO_THROW(CallBuiltin("TTable.EmptyTable", {ObjectToVariant(&table)}));
  table.SetBackupEnabled(false);
  EXPECT_THROW(CallBuiltin("TTable.EmptyTable", {ObjectToVariant(&table)}), Exception);
}

}  // namespace
