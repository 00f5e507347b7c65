// The document and report-object bindings: the 58 names of the family with
// their kinds, types, arguments and whether they can be assigned, and the
// XML-in-blob operations reporting their errors through the host.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bindings/bindkit.h"
#include "bindings/s_rptobj.h"
#include "comps/xmldata/xmlflds.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/runner.h"
#include "platform/db/datasource.h"
#include "platform/db/memtable.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "tests/common/tempdir.h"

namespace {

// Compares text descriptions of what the registration call adds, so a changed argument type,
// result type or rw/ro mark fails here just as a renamed or dropped entry does. An entry added to
// the bindings needs its line in this list and a new total below.
TEST(ReportObjectBindings, GoldenNames) {
  std::vector<std::string> golden = {
      // The page browser
      "M TRichViewBrowser.LoadFromFile(string):bool",
      "M TRichViewBrowser.GotoFile(string):bool",
      "M TRichViewBrowser.GetCurrentFileName():string",
      "M TRichViewBrowser.Refresh():integer",
      "M TRichViewBrowser.Forward():integer",
      "M TRichViewBrowser.Back():integer",
      "M TRichViewBrowser.Home():integer",
      // The XML-in-blob component
      "P TXMLFields.MasterFieldNames:string rw",
      "P TXMLFields.MasterSource:TDataSource rw",
      "P TXMLFields.BlobIncFieldName:string rw",
      "P TXMLFields.BlobFieldNames:string rw",
      "P TXMLFields.BlobDataFieldNames:string rw",
      "P TXMLFields.BlobDataSet:TTable rw",
      "P TXMLFields.XMLDataSet:TDataSet rw",
      "P TXMLFields.FieldDefsFile:string rw",
      "P TXMLFields.AutoUpdate:bool rw",
      "M TXMLFields.LoadXMLTable():bool",
      "M TXMLFields.InitXMLTable():bool",
      "M TXMLFields.SaveXMLTable():bool",
      "M TXMLFields.DeleteXMLTable():bool",
      "M TXMLFields.CreateXMLTable(string):bool",
      "M TXMLFields.ExistsXMLTable():bool",
      // The data object and its records
      "P TDataObject.Level:integer ro",
      "P TDataObject.Eof:bool ro",
      "P TDataObject.Bof:bool ro",
      "P TDataObject.Values:TDataObjectRecord ro",
      "P TDataObject.CurrentRecord:TDataObjectRecord ro",
      "P TDataObject.Count:integer ro",
      "I TDataObject.Records[integer]:TDataObjectRecord ro",
      "M TDataObject.ClearRecords():integer",
      "M TDataObject.ClearValues():integer",
      "M TDataObject.First():integer",
      "M TDataObject.Last():integer",
      "M TDataObject.Next():integer",
      "M TDataObject.Prev():integer",
      "M TDataObject.SkipNextEmpty():integer",
      "M TDataObject.SkipPrevEmpty():integer",
      "M TDataObject.AppendRecord():integer",
      "M TDataObject.AppendRecordEx(integer):integer",
      "M TDataObject.AppendRecordsFromDataSet(integer,TDataSet,bool):integer",
      "P TDataObjectRecord.Level:integer rw",
      "P TDataObjectRecord.Count:integer ro",
      "I TDataObjectRecord.FieldNames[integer]:string ro",
      "I TDataObjectRecord.FieldValues[integer]:string ro",
      "M TDataObjectRecord.ClearFields():integer",
      "M TDataObjectRecord.GetValue(string):string",
      "M TDataObjectRecord.FindValue(string):bool",
      "M TDataObjectRecord.AddValue(string,string):integer",
      // The document pair and the document functions
      "P TRichViewHolder.Src:TRichView ro",
      "P TRichViewHolder.Dest:TRichView ro",
      "F RVAppendItems(TCustomRVData,TCustomRVData,integer,integer):integer",
      "F RVCopyItems(TCustomRVData,TCustomRVData,integer,integer):integer",
      "F RVCopyRows(TRVTableItemInfo,integer,integer):integer",
      "F RVDeleteRows(TRVTableItemInfo,integer,integer):integer",
      "F RVReplaceFields(TDataObject,TCustomRVData,integer):integer",
      "F RVReplaceFieldsRec(TDataObject,TCustomRVData,integer):integer",
      "F RVReplaceRowFields(TDataObject,TRVTableItemInfo,integer):integer",
      "F RVReplaceRowFieldsRec(TDataObject,TRVTableItemInfo,integer):integer",
  };
  // Checks the expected list itself before any registration runs. A line lost or doubled while
  // editing the list stops the test here, not in a long mismatch of two vectors.
  ASSERT_EQ(golden.size(), 58u);
  auto got = bind::DescribeRegistration(RegisterReportObjectBindings);
  // Sorting both sides makes the order of registration irrelevant. Duplicates still count, because
  // whole vectors are compared: a name registered twice would make 59 entries against 58.
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

// A table operation that raises hands its message to host service 1006 and
// answers false; one that completes answers its own result.
TEST(ReportObjectBindings, XmlFieldsErrorsGoToTheHost) {
  // Declared before the database and the tables so that it is destroyed after them; the dBASE
  // files live in this directory.
  const zottest::TempDir scratch("zotrpt");
  const std::string& dir = scratch.str();
  TDatabase db(nullptr);
  // The tables below find this database by the same name, so the two strings must match.
  db.SetDatabaseName("RPTOBJ");
  db.Params()->Add("PATH=" + dir);
  db.Params()->Add("DEFAULT DRIVER=DBASE");
  db.Open();
  {
    // The inner block ends before db goes out of scope, so the owner frees the tables and the
    // other components while the database still exists.
    TComponent owner(nullptr);
    // Builds a table from nothing: each field is a 20-character string, and a null index means no
    // index. The field and index definitions must be in place before CreateTable, which creates
    // the table from them.
    auto table = [&](const char* name, std::initializer_list<const char*> fields, const char* index) {
      auto* t = new TTable(&owner);
      t->SetDatabaseName("RPTOBJ");
      t->SetTableName(name);
      for (const char* f : fields) t->FieldDefs().Add(f, ftString, 20);
      if (index) t->IndexDefs().Add("BYKEY", index, {});
      t->CreateTable();
      t->Open();
      return t;
    };
    TTable* master = table("master.dbf", {"ID"}, nullptr);
    // Gives the master a record to stand on, with ID "A".
    master->AppendRecord({Variant("A")});
    auto* source = new TDataSource(&owner);
    source->SetDataSet(master);
    auto* xf = new TXMLFields(&owner);
    xf->SetMasterDataSource(source);
    // The one wrong link. The rest of the setup names fields that exist, so the failures below
    // come from this name.
    xf->SetMasterFieldNames("NOPE");
    xf->SetBlobDataSet(table("blob.dbf", {"KEY", "D1"}, "KEY"));
    xf->SetBlobFieldNames("KEY");
    xf->SetBlobDataFieldNames("D1");
    xf->SetXMLDataSet(new TMemoryTable(&owner));

    Runner runner("", "", "");
    runner.Reset();
    std::vector<std::pair<int, AnsiString>> host;
    // Records each host call instead of acting on it, so the test can check how many reports came
    // as well as their code and text.
    runner.HostClosure = [&](std::int32_t code, Variant* v) { host.push_back({code, v->AsString()}); };
    TExtraParams* x = &runner.ExtraParams;
    // The callback receives the stack, the stack pointer and x, but not the runner itself; this
    // ties x to the runner whose HostClosure does the recording.
    x->pRunner = &runner;
    TFunList list;
    RegisterReportObjectBindings(&list, true);
    // Follows the method call layout: the object in slot 1, arguments from slot 2, SP on the last
    // filled slot. With no arguments i stays 2 and SP is 1; one argument would make SP 2.
    auto call = [&](const char* name, std::initializer_list<Variant> args) {
      TFunListItem* item = nullptr;
      int index = 0;
      EXPECT_TRUE(list.FindItem(name, item, index)) << name;
      runner.Stack[1] = ObjectToVariant(xf);
      int i = 2;
      for (const Variant& a : args) runner.Stack[i++] = a;
      runner.SP = i - 1;
      item->Callback(runner.Stack, &runner.SP, x);
      // The result replaces the object in slot 1, which is why the object is stored again for
      // every call. The lambda returns a copy, so a later call does not change an earlier result.
      return runner.Stack[1];
    };
    // The master has no field NOPE.
    for (const char* name : {"TXMLFields.ExistsXMLTable", "TXMLFields.LoadXMLTable"}) {
      const Variant r = call(name, {});
      // Slot 1 held the object before the call, so the type check proves that the callback wrote a
      // real boolean there.
      EXPECT_EQ(r.Type(), varBoolean) << name;
      EXPECT_FALSE(r.AsBoolean()) << name;
    }
    // Two failing calls, one report each. ASSERT stops the test before host[0] is read from an
    // empty vector.
    ASSERT_EQ(host.size(), 2u);
    EXPECT_EQ(host[0].first, 1006);
    // Looks only for the field name, leaving the rest of the message free to change.
    EXPECT_NE(host[0].second.find("NOPE"), std::string::npos) << host[0].second;
    // Complete links: the component's own answer (no document kept for
    // the master record yet), nothing reported.
    xf->SetMasterFieldNames("ID");
    const Variant exists = call("TXMLFields.ExistsXMLTable", {});
    EXPECT_EQ(exists.Type(), varBoolean);
    EXPECT_FALSE(exists.AsBoolean());
    // Still the two reports from the loop. The answer is false as before, so only the unchanged
    // count tells an ordinary "no" from an error.
    EXPECT_EQ(host.size(), 2u);
  }
}

}  // namespace
