// The vocabulary of the data-component bindings, family by family: every
// name with its kind, type, arguments and whether it can be assigned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bindings/bindkit.h"
#include "bindings/s_extra.h"
#include "bindings/s_extra_p.h"
#include "macro/compiler/funlist.h"

namespace {

template <void (*Reg)(TFunList*)>
void Adapt(TFunList* list, bool) {
  Reg(list);
}

// Compares a family's registered rows with the expected ones as whole lists. Both sides are sorted
// first, so the order of registration and the order of the rows in a test don't matter, while a
// missing, extra, repeated or reworded row does. The expected list is taken by value because it is
// sorted in place.
void ExpectFamily(void (*reg)(TFunList*, bool), std::vector<std::string> golden) {
  auto got = bind::DescribeRegistration(reg);
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

// Puts the class name in front of the member name in each row: with TLookupLabel, "P Cache:bool
// rw" becomes "P TLookupLabel.Cache:bool rw". The rows are taken by value, so a caller can reuse
// one list for several classes.
std::vector<std::string> Prefixed(const char* cls, std::vector<std::string> rows) {
  for (std::string& r : rows) {
    // Only the first space counts, the one after the kind letter; later ones, such as the one
    // before rw or inside "ref string", stay as they are. A row needs that space: without it npos
    // + 1 wraps to 0 and the class name lands in front of the whole row.
    const auto space = r.find(' ');
    r = r.substr(0, space + 1) + cls + "." + r.substr(space + 1);
  }
  return rows;
}

TEST(ExtraBindings, GroupAndAnalyticTables) {
  // These 19 rows carry their full names because the classes differ in detail: TAnlExec has no
  // CopyGroupOnly, and the two DestDataSet properties take different table types, TGrpTable and
  // TAnlTable. A script assigning the wrong kind of table depends on exactly that type text.
  std::vector<std::string> golden = {
      "P TGroupBy.CopyGroupOnly:bool rw",     "P TGroupBy.ImportantOnly:bool rw",
      "P TGroupBy.AppendTotal:bool rw",       "P TGroupBy.SrcDataSet:TDataSet rw",
      "P TGroupBy.DestDataSet:TGrpTable rw",  "P TGroupBy.ProgressBar:TProgressBar rw",
      "M TGroupBy.Execute():integer",         "P TAnlExec.ImportantOnly:bool rw",
      "P TAnlExec.AppendTotal:bool rw",       "P TAnlExec.SrcDataSet:TDataSet rw",
      "P TAnlExec.DestDataSet:TAnlTable rw",  "P TAnlExec.ProgressBar:TProgressBar rw",
      "M TAnlExec.Execute():integer",         "P TGTable.ShowGroupOnly:bool rw",
      "P TGTable.GrpLevel:integer rw",        "P TGTable.MaxGrpLevel:integer ro",
      "P TGTable.DeleteAfterClose:bool rw",   "M TGTable.DecreaseGrpLevel():integer",
      "M TGTable.IncreaseGrpLevel():integer",
  };
  // Nineteen members that TGrpTable and TAnlTable must both offer under the same names and types.
  // A change to one row here is expected of both classes; a member of just one of them belongs in
  // a separate list, like the six balance rows below.
  const std::vector<std::string> shared = {
      "P HideGroupByFields:bool rw",       "P HideOtherFields:bool rw",
      "P GroupByFields:string rw",         "P AggregateFields:string rw",
      "P VisibleFields:string rw",         "P UnVisibleFields:string rw",
      "P GrpLevelField:string rw",         "P GrpSubLevelField:string rw",
      "P CompositeFields:TStrings ro",     "P GrpFieldCount:integer ro",
      "P AggFieldCount:integer ro",        "P GrpField:TField ro",
      "P GrpSubField:TField ro",           "I GrpFieldList[integer]:TField ro",
      "I AggFieldList[integer]:TField ro", "P NotCompositeGroupFields:string rw",
      "P EmptyGroupStr:string rw",         "P FillSymbol:string rw",
      "P GroupDisplayFormat:integer rw",
  };
  // Prefixed works on a copy, so shared still has its bare rows when the second class is expanded.
  for (const auto& r : Prefixed("TGrpTable", shared)) golden.push_back(r);
  for (const auto& r : Prefixed("TAnlTable", shared)) golden.push_back(r);
  // Members expected of TAnlTable alone; were TGrpTable to register one of them too, the
  // comparison would report it as an extra row.
  for (const auto& r : Prefixed("TAnlTable", {"P BalanceFields:string rw", "P SaldoFields:string rw",
                                              "P SaldoDbFields:string rw", "P SaldoKrFields:string rw",
                                              "P BalFieldCount:integer ro", "I BalFieldList[integer]:TField ro"}))
    golden.push_back(r);
  // 19 full rows, 2 x 19 shared ones and 6 for TAnlTable make 63. The count guards the expected
  // list itself, so a row lost while editing shows up here even if the same name was dropped from
  // the registration.
  EXPECT_EQ(golden.size(), 63u);
  ExpectFamily(Adapt<RegisterExtraGroupBindings>, golden);
}

TEST(ExtraBindings, ListTable) {
  // The rows follow the path a macro takes to a calculated field: DBCalcFields on the table, then
  // Items by index, then the field's own properties. The first two steps are ro, so a macro can
  // change a field's settings but cannot assign another collection or item. Both definition lists,
  // the table's and the field's, have separate add and clear methods.
  ExpectFamily(Adapt<RegisterExtraListTableBindings>,
               {
                   "P TListTable._LogEnabled:bool rw",
                   "P TListTable._LogFileName:string rw",
                   "M TListTable.SetupConstraints():bool",
                   "M TListTable.RemoveConstraints():integer",
                   "M TListTable.ClearListFieldDefs():integer",
                   "M TListTable.ClearListFieldDef(string):integer",
                   "M TListTable.AddListFieldDefs(string,TStrings):integer",
                   "M TListTable.AddListFieldDef(string,integer,string):integer",
                   "P TListTable.DBCalcFields:TDBCalcFields ro",
                   "I TDBCalcFields.Items[integer]:TDBCalcField ro",
                   "P TDBCalcField.EmptyString:string rw",
                   "P TDBCalcField.FieldName:string rw",
                   "P TDBCalcField.Size:integer rw",
                   "M TDBCalcField.ClearGlosDefs():integer",
                   "M TDBCalcField.AddGlosDef(string,string,TDataSet,string,string):integer",
               });
}

TEST(ExtraBindings, SynchronisedTables) {
  // Names are matched as text, so uneven forms are part of the vocabulary: DbField is singular
  // while KrFields and SumFields are plural, and macros must spell them that way. Several server
  // operations come in pairs with different results: LoadFromServer returns bool, LoadFromServerEx
  // integer. Two pairs, RemoteTableNumberChanges and ServerRecordsCount, return integer in both
  // forms.
  std::vector<std::string> golden = Prefixed("TPDTable", {
                                                             "P BackupEnabled:bool rw",
                                                             "P StampFieldName:string rw",
                                                             "P CopyStampFieldName:string rw",
                                                             "P UserFieldName:string rw",
                                                             "P OwnerFieldName:string rw",
                                                             "P DbFieldNames:string rw",
                                                             "P KrFieldNames:string rw",
                                                             "P SumFieldNames:string rw",
                                                             "P UserID:integer ro",
                                                             "P UserField:TField ro",
                                                             "P OwnerField:TField ro",
                                                             "P StampField:TField ro",
                                                             "P DbFieldCount:integer ro",
                                                             "P KrFieldCount:integer ro",
                                                             "P SumFieldCount:integer ro",
                                                             "I DbField[integer]:TField ro",
                                                             "I KrFields[integer]:TField ro",
                                                             "I SumFields[integer]:TField ro",
                                                             "P LoadUserRights:bool rw",
                                                             "P UpdTableEnabled:bool rw",
                                                             "P UpdTableName:string rw",
                                                             "P RemoteTableName:string rw",
                                                             "P RemoteYear:integer rw",
                                                             "P ProgressBar:TProgressBar rw",
                                                             "P SyncFieldName:string rw",
                                                             "P AutoRecalcBalance:bool rw",
                                                             "P BalanceRecalculated:bool ro",
                                                             "M SaveChanges():integer",
                                                             "M BeginCancelChanges():integer",
                                                             "M EndCancelChanges():integer",
                                                             "M NumberChanges():integer",
                                                             "M IsChanged():bool",
                                                             "M RestoreRecord():integer",
                                                             "M RecordStatus():integer",
                                                             "M DeleteAll():integer",
                                                             "M EditRight():bool",
                                                             "M DeleteRight():bool",
                                                             "M InsertRight():bool",
                                                             "M ReceiveUserRights():integer",
                                                             "M UpdTableNumberChanges():integer",
                                                             "M IsUpdTableChanged():bool",
                                                             "M RemoteTableNumberChanges():integer",
                                                             "M RemoteTableNumberChangesEx():integer",
                                                             "M IsRemoteTableChanged():bool",
                                                             "M IsRemoteTableChangedEx():integer",
                                                             "M LoadFromServer():bool",
                                                             "M LoadFromServerEx():integer",
                                                             "M RefreshFromServer():bool",
                                                             "M RefreshFromServerEx():integer",
                                                             "M ApplyToServer():bool",
                                                             "M ApplyToServerEx():integer",
                                                             "M TransferToServer():bool",
                                                             "M TransferToServerEx():integer",
                                                             "M ServerRecordsCount():integer",
                                                             "M ServerRecordsCountEx():integer",
                                                         });
  // Checked before the second class is added, so a slip in the count points to the TPDTable rows
  // alone.
  EXPECT_EQ(golden.size(), 55u);
  // Many rows match TPDTable's, but the list is kept apart because the overlap is only partial.
  // This class has key and info fields instead of the Db, Kr and Sum ones, no stamp fields, no
  // RestoreRecord or cancel methods, and none of the Ex forms. A name added to one class is
  // therefore not expected of the other.
  const auto gls = Prefixed("TGlsTable", {
                                             "P UserFieldName:string rw",
                                             "P OwnerFieldName:string rw",
                                             "P KeyFieldNames:string rw",
                                             "P InfoFieldNames:string rw",
                                             "P UserID:integer ro",
                                             "P UserField:TField ro",
                                             "P OwnerField:TField ro",
                                             "P KeyFieldCount:integer ro",
                                             "P InfoFieldCount:integer ro",
                                             "I KeyField[integer]:TField ro",
                                             "I InfoField[integer]:TField ro",
                                             "P LoadUserRights:bool rw",
                                             "P UpdTableEnabled:bool rw",
                                             "P UpdTableName:string rw",
                                             "P RemoteTableName:string rw",
                                             "P ProgressBar:TProgressBar rw",
                                             "P SyncFieldName:string rw",
                                             "M DeleteAll():integer",
                                             "M SaveChanges():integer",
                                             "M NumberChanges():integer",
                                             "M IsChanged():bool",
                                             "M RecordStatus():integer",
                                             "M EditRight():bool",
                                             "M DeleteRight():bool",
                                             "M InsertRight():bool",
                                             "M ReceiveUserRights():integer",
                                             "M UpdTableNumberChanges():integer",
                                             "M IsUpdTableChanged():bool",
                                             "M RemoteTableNumberChanges():integer",
                                             "M IsRemoteTableChanged():bool",
                                             "M LoadFromServer():bool",
                                             "M RefreshFromServer():bool",
                                             "M ApplyToServer():bool",
                                             "M TransferToServer():bool",
                                             "M ServerRecordsCount():integer",
                                         });
  // With the 55 above, this makes 90 rows for the family, the largest share of the library's
  // total.
  EXPECT_EQ(gls.size(), 35u);
  // One registrar covers both classes, so their rows have to be compared in a single list;
  // checking either class alone would report the other's names as extra.
  golden.insert(golden.end(), gls.begin(), gls.end());
  ExpectFamily(Adapt<RegisterExtraSyncBindings>, golden);
}

TEST(ExtraBindings, BalanceEnginesAndTables) {
  // Four classes share this registrar. The engines TBslExec and TSldExec take their tables through
  // typed properties, where BalPrevSet accepts any TDataSet but BalTable and SldTable need a
  // TBalTable. TMTable contributes methods only: its index operations and OpenDetach return bool,
  // the others integer. TBalTable lists four indexed field lists but just two count properties, so
  // a macro has no separate count for each list.
  const std::vector<std::string> golden = {
      "P TBslExec.PDTable:TPDTable rw",
      "P TBslExec.BalTable:TBalTable rw",
      "P TBslExec.BalPrevSet:TDataSet rw",
      "P TBslExec.StandTable:TPDTable rw",
      "P TBslExec.ProgressBar:TProgressBar rw",
      "M TBslExec.FullExecute():bool",
      "M TBslExec.FastExecute():bool",
      "M TMTable.PackTable():integer",
      "M TMTable.ShowDeleted(bool):integer",
      "M TMTable.DeleteAll():integer",
      "M TMTable.DeleteIndexes():bool",
      "M TMTable.RebuildIndexes():bool",
      "M TMTable.OpenDetach():bool",
      "P TBalTable.StampFieldName:string rw",
      "P TBalTable.BalFieldsNames:string rw",
      "P TBalTable.DbObFieldsNames:string rw",
      "P TBalTable.KrObFieldsNames:string rw",
      "P TBalTable.SldFieldsNames:string rw",
      "P TBalTable.BalFieldCount:integer ro",
      "P TBalTable.AggFieldCount:integer ro",
      "I TBalTable.BalFieldList[integer]:TField ro",
      "I TBalTable.DbFieldList[integer]:TField ro",
      "I TBalTable.KrFieldList[integer]:TField ro",
      "I TBalTable.SldFieldList[integer]:TField ro",
      "P TSldExec.PDTable:TPDTable rw",
      "P TSldExec.SldTable:TBalTable rw",
      "P TSldExec.ProgressBar:TProgressBar rw",
      "M TSldExec.Execute():bool",
  };
  // 7 rows for TBslExec, 6 for TMTable, 11 for TBalTable and 4 for TSldExec make 28.
  EXPECT_EQ(golden.size(), 28u);
  ExpectFamily(Adapt<RegisterExtraBalanceBindings>, golden);
}

TEST(ExtraBindings, QueryAndArchive) {
  // The rw and ro marks matter most here. AbortProcess must stay assignable for a macro to set it,
  // while the two TCompress figures can only be read. CompressionMode is exposed as a plain
  // integer rather than a named type. All four file methods of TBackUp share one shape, a string
  // and a TStrings, so a change to one signature stands out.
  ExpectFamily(Adapt<RegisterExtraQueryArchiveBindings>, {
                                                             "P TPQuery.OverWrite:bool rw",
                                                             "P TPQuery.TableName:string rw",
                                                             "M TPQuery.MakePermanent():integer",
                                                             "P TCompress.CompressedPercentage:integer ro",
                                                             "P TCompress.CompressionTime:integer ro",
                                                             "P TBackUp.AbortProcess:bool rw",
                                                             "P TBackUp.OverWrite:bool rw",
                                                             "P TBackUp.CompressionMode:integer rw",
                                                             "P TBackUp.ProgressBar:TProgressBar rw",
                                                             "P TBackUp.ProgressLabel:TLabel rw",
                                                             "M TBackUp.CompressFiles(string,TStrings):integer",
                                                             "M TBackUp.ExpandFiles(string,TStrings):integer",
                                                             "M TBackUp.DeleteFiles(string,TStrings):integer",
                                                             "M TBackUp.ListCompressedFile(string,TStrings):integer",
                                                             "P TFmMinMax.Active:bool rw",
                                                         });
}

TEST(ExtraBindings, DataGrid) {
  // "ref" in an argument list marks a variable the method may write back: the getters for totals,
  // header texts and tags return bool for success and deliver the value through that argument.
  // Dropping ref from a row would describe a different call. The setters are uneven:
  // SetHeaderValues and SetHeaderDisplayText return bool, SetHeaderTag and SetItemTotal integer.
  // The grid's own two fonts are rw, while its attribute collections are ro and are changed
  // through their items.
  std::vector<std::string> golden = Prefixed("TzDBGrid", {
                                                             "P TotalFont:TFont rw",
                                                             "P HeaderFont:TFont rw",
                                                             "P TotalColor:integer rw",
                                                             "P TotalEnabled:bool rw",
                                                             "P HeaderValuesCount:integer ro",
                                                             "P HeaderImageIndex:integer rw",
                                                             "P CellAttributes:TzDBGridCellAttributes ro",
                                                             "P RowAttributes:TzDBGridRowAttributes ro",
                                                             "M BeginTotal():integer",
                                                             "M EndTotal():integer",
                                                             "M ClearTotal():integer",
                                                             "M GetItemTotal(string,ref string):bool",
                                                             "M SetItemTotal(string,string):integer",
                                                             "M AppendHeaderValues():integer",
                                                             "M AppendHeaderValuesTag(integer):integer",
                                                             "M AppendHeader():integer",
                                                             "M AppendHeaderTag(integer):integer",
                                                             "M RemoveHeaderValues(integer):integer",
                                                             "M ClearHeaderValues():integer",
                                                             "M GetHeaderValues(integer,string,ref string):bool",
                                                             "M GetHeaderDisplayText(integer,string,ref string):bool",
                                                             "M SetHeaderValues(integer,string,string):bool",
                                                             "M SetHeaderDisplayText(integer,string,string):bool",
                                                             "M GetHeaderTag(integer,ref integer):bool",
                                                             "M SetHeaderTag(integer,integer):integer",
                                                         });
  // These rows are written out in full because they have no counterpart in the other class:
  // FieldName exists for cell attributes only and ImageIndex for row attributes only.
  for (const char* r :
       {"I TzDBGridCellAttributes.Items[integer]:TzDBGridCellAttribute ro",
        "I TzDBGridRowAttributes.Items[integer]:TzDBGridRowAttribute ro",
        "P TzDBGridCellAttribute.FieldName:string rw", "P TzDBGridRowAttribute.ImageIndex:integer rw"})
    golden.push_back(r);
  // Five common members for each of the two attribute classes give 10 rows. Their fonts are ro,
  // unlike the grid's, so a macro can reach a font object here but not assign another one in its
  // place.
  for (const char* cls : {"TzDBGridCellAttribute", "TzDBGridRowAttribute"})
    for (const auto& r : Prefixed(cls, {"P Expression:string rw", "P Color:integer rw", "P Font:TFont ro",
                                        "P HighlightColor:integer rw", "P HighlightFont:TFont ro"}))
      golden.push_back(r);
  // 25 rows for the grid, 4 written out and 2 x 5 common ones make 39.
  EXPECT_EQ(golden.size(), 39u);
  ExpectFamily(Adapt<RegisterExtraGridBindings>, golden);
}

TEST(ExtraBindings, LookupsAndFieldGrid) {
  // One text for both classes that take glossary definitions, so their AddGlosDef signatures
  // cannot drift apart in the expected rows.
  const char* glosDef = "M AddGlosDef(string,string,TDataSet,string,string):integer";
  std::vector<std::string> golden;
  // The vector Prefixed returns lives until the loop ends, so the references into it stay valid;
  // push_back stores a copy of each row.
  for (const auto& r :
       Prefixed("TLookupLabel", {"P EmptyString:string rw", "P Active:bool rw", "P Cache:bool rw",
                                 "P DataSource:TDataSource rw", "M ClearGlosDefs():integer", glosDef}))
    golden.push_back(r);
  // Close to TLookupLabel but not the same: there is no Active, and the source is a DataSet
  // instead of a DataSource. That is why the rows are not shared.
  for (const auto& r : Prefixed("TQRDBLookupText", {"P EmptyString:string rw", "P Cache:bool rw",
                                                    "P DataSet:TDataSet rw", "M ClearGlosDefs():integer", glosDef}))
    golden.push_back(r);
  // Seven members common to the screen and report forms of the lookup digit. What differs is how
  // each is fed, so the source property is added per class: TLookupDigit gets DataSource and
  // Active, TQRDBLookupDigit gets DataSet.
  const std::vector<std::string> digit = {"P EmptyString:string rw",       "P Cache:bool rw",
                                          "P LookupFields:string rw",      "P KeyFields:string rw",
                                          "P LookupResultField:string rw", "P OffsetWidth:string rw",
                                          "P GlosDataSet:TDataSet rw"};
  for (const auto& r : Prefixed("TLookupDigit", digit)) golden.push_back(r);
  for (const auto& r : Prefixed("TLookupDigit", {"P Active:bool rw", "P DataSource:TDataSource rw"}))
    golden.push_back(r);
  for (const auto& r : Prefixed("TQRDBLookupDigit", digit)) golden.push_back(r);
  golden.push_back("P TQRDBLookupDigit.DataSet:TDataSet rw");
  // The Ex form inserts one more integer and a TStrings at the end, and both forms stay
  // registered, so macros that use the shorter call keep compiling.
  for (const auto& r :
       Prefixed("TDBFieldGrid", {"P DataSource:TDataSource rw", "M ClearDBFieldGridDefs():integer",
                                 "M AddDBFieldGridDefs(string,string,integer,integer):integer",
                                 "M AddDBFieldGridDefsEx(string,string,integer,integer,integer,TStrings):integer"}))
    golden.push_back(r);
  // 6 rows for the label, 5 for the report text, 9 and 8 for the two digits and 4 for the field
  // grid make 32.
  EXPECT_EQ(golden.size(), 32u);
  ExpectFamily(Adapt<RegisterExtraLookupBindings>, golden);
}

// The library's families here: 343 names in all (188 properties, 127
// methods, 20 indexed properties, 8 functions) less the 58 of the document
// and report-object family (19 properties, 28 methods, 3 indexed
// properties, 8 functions), which its own unit registers.
TEST(ExtraBindings, LibraryCounts) {
  int props = 0, idx = 0, methods = 0, functions = 0;
  TFunList list;
  // The registrar is called directly on a list instead of through DescribeRegistration, since the
  // kinds are needed as values and not as text.
  RegisterExtraBindings(&list, true);
  for (int i = 0; i < list.Count(); ++i) {
    switch (list.Items(i)->Kind) {
      case fkProperty: ++props; break;
      case fkIndexedProperty: ++idx; break;
      case fkMethod: ++methods; break;
      case fkFunction: ++functions; break;
      // An entry of any other kind is left out of the four tallies but still counts in the list,
      // so the tallies would no longer add up to the total.
      default: break;
    }
  }
  // The total equals the sum of the family tests above and below: 63 + 15 + 90 + 28 + 15 + 39 + 32
  // + 3 = 285. It also equals 169 + 99 + 17 by kind. Adding a binding therefore means changing its
  // family's rows, this total and the tally of its kind together.
  EXPECT_EQ(list.Count(), 285);
  EXPECT_EQ(props, 169);
  EXPECT_EQ(methods, 99);
  EXPECT_EQ(idx, 17);
  // The functions all belong to the family left out, so even one here would mean a free function
  // was registered in the wrong place.
  EXPECT_EQ(functions, 0);
}

TEST(ExtraBindings, CompositeReport) {
  // The smallest family: three methods without arguments and no properties, so a macro can run the
  // composite report but not configure it through these names.
  ExpectFamily(Adapt<RegisterExtraCompositeBindings>,
               {"M TQRCompositeReportEx.Preview():integer", "M TQRCompositeReportEx.Print():integer",
                "M TQRCompositeReportEx.PrinterSetup():integer"});
}

// The library as a whole registers each family once, with no name of
// another library.
TEST(ExtraBindings, TheLibraryIsTheSumOfItsFamilies) {
  // Only sizes are compared, because the row texts are already checked family by family. A family
  // left out of the library's registrar, or run twice by it, changes the sum.
  std::size_t families = 0;
  // The adapters share one function pointer type, which lets auto deduce the list; the bare
  // registrars take one argument and would not fit DescribeRegistration. A new family has to be
  // added here as well as to the library's registrar, or the two sizes part.
  for (auto reg :
       {Adapt<RegisterExtraGridBindings>, Adapt<RegisterExtraLookupBindings>, Adapt<RegisterExtraCompositeBindings>,
        Adapt<RegisterExtraGroupBindings>, Adapt<RegisterExtraListTableBindings>, Adapt<RegisterExtraSyncBindings>,
        Adapt<RegisterExtraBalanceBindings>, Adapt<RegisterExtraQueryArchiveBindings>})
    families += bind::DescribeRegistration(reg).size();
  // RegisterExtraBindings already takes the list and the flag, so it is passed without the
  // adapter.
  EXPECT_EQ(bind::DescribeRegistration(RegisterExtraBindings).size(), families);
}

}  // namespace
