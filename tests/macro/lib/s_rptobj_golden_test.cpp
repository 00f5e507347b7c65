// The document and report-object bindings: the 58 names of the family with
// their kinds, types, arguments and whether they can be assigned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "macro/compiler/funlist.h"
#include "macro/lib/bindkit.h"
#include "macro/lib/s_rptobj.h"

namespace {

// Compares the whole registration of the report-object family, as text, with a list written out by
// hand. Each binding is one string, so a changed argument type, result type or access mark fails
// the test just as a missing or an extra name does. No binding is called here; only its declared
// shape is checked.
TEST(ReportObjectBindings, GoldenNames) {
  std::vector<std::string> golden = {
      // The page browser
      "M TRichViewBrowser.LoadFromFile(string):bool", "M TRichViewBrowser.GotoFile(string):bool",
      "M TRichViewBrowser.GetCurrentFileName():string", "M TRichViewBrowser.Refresh():integer",
      "M TRichViewBrowser.Forward():integer", "M TRichViewBrowser.Back():integer",
      "M TRichViewBrowser.Home():integer",
      // The XML-in-blob component
      "P TXMLFields.MasterFieldNames:string rw", "P TXMLFields.MasterSource:TDataSource rw",
      "P TXMLFields.BlobIncFieldName:string rw", "P TXMLFields.BlobFieldNames:string rw",
      "P TXMLFields.BlobDataFieldNames:string rw", "P TXMLFields.BlobDataSet:TTable rw",
      "P TXMLFields.XMLDataSet:TDataSet rw", "P TXMLFields.FieldDefsFile:string rw",
      "P TXMLFields.AutoUpdate:bool rw", "M TXMLFields.LoadXMLTable():bool", "M TXMLFields.InitXMLTable():bool",
      "M TXMLFields.SaveXMLTable():bool", "M TXMLFields.DeleteXMLTable():bool",
      "M TXMLFields.CreateXMLTable(string):bool", "M TXMLFields.ExistsXMLTable():bool",
      // The data object and its records
      "P TDataObject.Level:integer ro", "P TDataObject.Eof:bool ro", "P TDataObject.Bof:bool ro",
      "P TDataObject.Values:TDataObjectRecord ro", "P TDataObject.CurrentRecord:TDataObjectRecord ro",
      "P TDataObject.Count:integer ro", "I TDataObject.Records[integer]:TDataObjectRecord ro",
      "M TDataObject.ClearRecords():integer", "M TDataObject.ClearValues():integer", "M TDataObject.First():integer",
      "M TDataObject.Last():integer", "M TDataObject.Next():integer", "M TDataObject.Prev():integer",
      "M TDataObject.SkipNextEmpty():integer", "M TDataObject.SkipPrevEmpty():integer",
      "M TDataObject.AppendRecord():integer", "M TDataObject.AppendRecordEx(integer):integer",
      "M TDataObject.AppendRecordsFromDataSet(integer,TDataSet,bool):integer",
      "P TDataObjectRecord.Level:integer rw", "P TDataObjectRecord.Count:integer ro",
      "I TDataObjectRecord.FieldNames[integer]:string ro", "I TDataObjectRecord.FieldValues[integer]:string ro",
      "M TDataObjectRecord.ClearFields():integer", "M TDataObjectRecord.GetValue(string):string",
      "M TDataObjectRecord.FindValue(string):bool", "M TDataObjectRecord.AddValue(string,string):integer",
      // The document pair and the document functions
      "P TRichViewHolder.Src:TRichView ro", "P TRichViewHolder.Dest:TRichView ro",
      "F RVAppendItems(TCustomRVData,TCustomRVData,integer,integer):integer",
      "F RVCopyItems(TCustomRVData,TCustomRVData,integer,integer):integer",
      "F RVCopyRows(TRVTableItemInfo,integer,integer):integer",
      "F RVDeleteRows(TRVTableItemInfo,integer,integer):integer",
      "F RVReplaceFields(TDataObject,TCustomRVData,integer):integer",
      "F RVReplaceFieldsRec(TDataObject,TCustomRVData,integer):integer",
      "F RVReplaceRowFields(TDataObject,TRVTableItemInfo,integer):integer",
      "F RVReplaceRowFieldsRec(TDataObject,TRVTableItemInfo,integer):integer",
  };
  // Guards the list itself: 7 browser, 15 XML, 18 data object, 8 record and 10 document entries
  // make 58. A comma lost between two literals would join them into one string and give 57, which
  // stops the test here.
  ASSERT_EQ(golden.size(), 58u);
  auto got = bind::DescribeRegistration(RegisterReportObjectBindings);
  // Both sides are sorted because the vectors compare element by element; the list can then stay
  // grouped by type, whatever order the bindings come in. Sorting keeps duplicates, so a string
  // present twice on one side only still fails.
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

}  // namespace
