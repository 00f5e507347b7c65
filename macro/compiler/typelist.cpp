// The builder classes (TTypeList) and the type tree (TTypeCastList) of the
// macro language, with the two routines that register their fixed contents.
// The tree has two roots, "variant" (over the five value types) and
// "__VOID__" (over "__NULL__", the type of null, over "TObject").
#include "macro/compiler/typelist.h"

#include <iterator>
#include <memory>

#include "macro/compiler/mres.h"
#include "macro/compiler/symboltable.h"

// ---------------------------------------------------------------------------
// TTypeList

TTypeList::TTypeList() { macro::SetUpSymbolTable(*this); }

// Files a class name that must be new. The names carry no object, since membership is all that
// IsBuilder asks about.
void TTypeList::AddBuilder(const AnsiString& className) {
  int index;
  // The list is set to ignore duplicates, so Add alone would pass over a repeated name in silence.
  // Searching first turns the repeat into an error the caller sees.
  if (Find(className, index)) throw ECompilerError(Mres::Fmt(Mres::serrbuilderdefined, {className}));
  try {
    // The qualified call goes straight to the base class's Add, which finds the sorted place
    // itself; the index from the search above is not used.
    TCSStringList::Add(className);
  } catch (const Exception&) {
    // An Exception raised by the list leaves here as an ECompilerError with the same message as a
    // repeated name.
    throw ECompilerError(Mres::Fmt(Mres::serrbuilderdefined, {className}));
  }
}

// Only the result of the search counts; the index is dropped. The table is case-sensitive, so
// "TQuery" is found and "tquery" is not.
bool TTypeList::IsBuilder(const AnsiString& className) const {
  int index;
  return Find(className, index);
}

// Fills the list with the fixed builder names. It can run only once on a given list: a second run
// raises ECompilerError at "TQuery", the first name, because AddBuilder refuses repeats.
void RegisterBuilderClasses(TTypeList* list) {
  static constexpr const char* kBuilders[] = {
      "TQuery", "TTable", "TPDTable", "TBalTable", "TGrpTable", "TGlsTable", "TAnlTable",
      "TPQuery", "TBatchMove", "TMTable", "TField", "TStringField", "TIntegerField",
      "TNumericField", "TDateTimeField", "TFloatField", "TBooleanField", "TDataObject",
      "TRichViewHolder"};
  // Ties the table to the constant, so that a name added or removed here does not compile until
  // kBuilderClassCount is changed as well. The table now holds 19 names.
  static_assert(std::size(kBuilders) == kBuilderClassCount);
  // The order of the table does not affect the result, because the list sorts each name as it is
  // added.
  for (const char* name : kBuilders) list->AddBuilder(name);
}

// ---------------------------------------------------------------------------
// TTypeCastList

TTypeCastList::TTypeCastList() { macro::SetUpSymbolTable(*this); }

// The items were handed to the list as plain pointers when AddType or AppendSorted released them,
// so they have to be deleted here, while the list still holds them.
TTypeCastList::~TTypeCastList() { macro::FreeTableObjects(*this); }

// Files a type under its parent, or moves a known type to a new parent. The parent is stored as a
// name and is not looked up, so a child may be registered before its parent. Nothing here checks
// for cycles either; DescendsFrom bounds its climb for that reason.
void TTypeCastList::AddType(const AnsiString& typeName, const AnsiString& parentType) {
  int index;
  // Find sets the index in both cases: to the entry itself when the name is present, otherwise to
  // the place where the name belongs in the sort order.
  if (Find(typeName, index)) {
    // A repeated name keeps its place and takes the new parent.
    static_cast<TTypeCastItem*>(Objects(index))->ParentType = parentType;
    // Leaving before an item is created keeps one entry per name. The second "TCustomSeries" edge
    // of the tree ends here, having written "TChartSeries" over the same value.
    return;
  }
  // The unique_ptr owns the item until the list has taken it, so an exception from the insertion
  // frees the item instead of leaking it.
  auto item = std::make_unique<TTypeCastItem>();
  item->ParentType = parentType;
  try {
    // At the place Find gave: the name is absent, so no second search.
    InsertItem(index, typeName, item.get());
  } catch (const Exception&) {
    // A repeated name has already returned above, so this message, shared with AddBuilder, is
    // reached only when the insertion itself raises an Exception.
    throw ECompilerError(Mres::Fmt(Mres::serrbuilderdefined, {typeName}));
  }
  // Ownership passes to the list only now that the insertion has succeeded. Without the release
  // the item would be deleted at the end of this method, leaving the list with a dangling pointer
  // that the destructor would delete again.
  item.release();
}

// Climbs a single level: "integer" gives "variant". A name without an entry gives false and leaves
// parentType as it was. That is also the answer for the roots "variant" and "__VOID__", which
// RegisterTypeTree uses only as parents and never files as entries.
bool TTypeCastList::ParentOf(const AnsiString& typeName, AnsiString& parentType) const {
  int index;
  if (!Find(typeName, index)) return false;
  // The cast relies on each name having a TTypeCastItem filed with it, as AddType and AppendSorted
  // both do; an entry with a null object would break it. The assignment comes after the last use
  // of typeName, which lets DescendsFrom pass one string for both parameters.
  parentType = static_cast<const TTypeCastItem*>(Objects(index))->ParentType;
  return true;
}

// Tells whether the name has an entry of its own. After RegisterTypeTree alone, "integer" and
// "TObject" are types in this sense, while the roots "variant" and "__VOID__" are not, though
// DescendsFrom accepts them as ancestors.
bool TTypeCastList::IsType(const AnsiString& typeName) const {
  int index;
  return Find(typeName, index);
}

// Climbs from the type towards its root, comparing names on the way. "TQuery" against "TComponent"
// passes through "TDBDataSet", "TBDEDataSet" and "TDataSet" and matches after four steps up.
// "TObject" against "variant" climbs to "__NULL__" and "__VOID__", finds no further parent and
// gives false.
bool TTypeCastList::DescendsFrom(const AnsiString& typeName, const AnsiString& ancestor) const {
  // A copy is needed because the climb overwrites it at each level, while typeName belongs to the
  // caller.
  AnsiString current = typeName;
  // The tree has no cycles when built by RegisterTypeTree; the bound keeps a
  // hand-made cycle from looping for ever.
  for (int steps = 0; steps <= Count(); ++steps) {
    // Comparing before climbing makes a type its own descendant, even when the name has no entry.
    // It also lets a root match: the root has no entry, so the look-up below would fail on it.
    if (current == ancestor) return true;
    // The same string is both the name looked up and the place for the answer. ParentOf finishes
    // its search before it writes, so the name is not overwritten too early.
    if (!ParentOf(current, current)) return false;
  }
  // Reached only when the bound runs out. A chain through all n entries has n + 1 names, counting
  // the root that has no entry, and the loop makes Count() + 1 comparisons. With only "integer"
  // under "variant" that is two, just enough to reach "variant", so a chain without a cycle is not
  // cut short.
  return false;
}

namespace {

// One registration of the tree, child first. Both members have the same type, so a swapped pair
// would compile and turn that edge upside down. Plain pointers to literals allow the whole table
// to be a compile-time constant.
struct TreeEdge {
  const char* Child;
  const char* Parent;
};

// Each parent's children, in registration order. "TCustomSeries" is
// registered twice under "TChartSeries", so 269 registrations make 268 entries.
constexpr TreeEdge kTypeTree[] = {
    // variant
    {"integer", "variant"}, {"string", "variant"}, {"date", "variant"}, {"bool", "variant"},
    {"float", "variant"},
    // __VOID__
    {"__NULL__", "__VOID__"},
    // __NULL__
    {"TObject", "__NULL__"},
    // TObject
    {"TPersistent", "TObject"}, {"TDataObjectRecord", "TObject"},
    // TPersistent
    {"TComponent", "TPersistent"}, {"TCollectionItem", "TPersistent"}, {"TCollection", "TPersistent"},
    {"TGraphic", "TPersistent"}, {"TStrings", "TPersistent"}, {"TGraphicsObject", "TPersistent"},
    {"TPicture", "TPersistent"}, {"TCustomRVData", "TPersistent"}, {"TCustomRVItemInfo", "TPersistent"},
    {"TRVBooleanRect", "TPersistent"}, {"TChartFontObject", "TPersistent"},
    {"TSeriesMarks", "TPersistent"},
    // TComponent
    {"TControl", "TComponent"}, {"TCustomImageList", "TComponent"}, {"TMenu", "TComponent"},
    {"TMenuItem", "TComponent"}, {"TCustomActionList", "TComponent"}, {"TBasicAction", "TComponent"},
    {"TDataSet", "TComponent"}, {"TDataSource", "TComponent"}, {"TBatchMove", "TComponent"},
    {"TField", "TComponent"}, {"TQRCompositeReport", "TComponent"}, {"TRxCalculator", "TComponent"},
    {"TPageManager", "TComponent"}, {"TStrHolder", "TComponent"}, {"TFormPlacement", "TComponent"},
    {"TGroupBy", "TComponent"}, {"TAnlExec", "TComponent"}, {"TFmMacro", "TComponent"},
    {"TBslExec", "TComponent"}, {"TSldExec", "TComponent"}, {"TCompress", "TComponent"},
    {"TRichViewBrowser", "TComponent"}, {"TXMLFields", "TComponent"}, {"TDataObject", "TComponent"},
    {"TRichViewHolder", "TComponent"}, {"TRVStyle", "TComponent"}, {"TRichViewXML", "TComponent"},
    {"TChartSeries", "TComponent"},
    // Form components whose members the libraries register: without them in
    // the tree no macro could declare one or reach those members.
    {"TDatabase", "TComponent"}, {"TFmMinMax", "TComponent"},
    // TCollectionItem
    {"TParam", "TCollectionItem"}, {"TColumn", "TCollectionItem"}, {"TDBCalcField", "TCollectionItem"},
    {"TDBListFieldDef", "TCollectionItem"}, {"TzDBGridRowAttribute", "TCollectionItem"},
    {"TzDBGridCellAttribute", "TCollectionItem"},
    // TCollection
    {"TDBGridColumns", "TCollection"}, {"TDBCalcFields", "TCollection"},
    {"TDBListFieldDefs", "TCollection"}, {"TzDBGridRowAttributes", "TCollection"},
    {"TzDBGridCellAttributes", "TCollection"},
    // TStrings
    {"TStringList", "TStrings"},
    // TGraphicsObject
    {"TFont", "TGraphicsObject"},
    // TCustomRVData
    {"TCustomRVFormattedData", "TCustomRVData"},
    // TCustomRVItemInfo
    {"TRVTextItemInfo", "TCustomRVItemInfo"}, {"TRVNonTextItemInfo", "TCustomRVItemInfo"},
    // TChartFontObject
    {"TChartTitle", "TChartFontObject"}, {"TCustomChartLegend", "TChartFontObject"},
    // TControl
    {"TGraphicControl", "TControl"}, {"TWinControl", "TControl"},
    // TCustomImageList
    {"TDragImageList", "TCustomImageList"},
    // TMenu
    {"TMainMenu", "TMenu"}, {"TPopupMenu", "TMenu"},
    // TCustomActionList
    {"TActionList", "TCustomActionList"},
    // TBasicAction
    {"TContainedAction", "TBasicAction"},
    // TDataSet
    {"TBDEDataSet", "TDataSet"}, {"TRxMemoryData", "TDataSet"},
    // TField
    {"TNumericField", "TField"}, {"TStringField", "TField"}, {"TBooleanField", "TField"},
    {"TDateTimeField", "TField"},
    // TQRCompositeReport
    {"TQRCompositeReportEx", "TQRCompositeReport"},
    // TFormPlacement
    {"TFormStorage", "TFormPlacement"},
    // TCompress
    {"TBackUp", "TCompress"},
    // TChartSeries
    {"TCustomSeries", "TChartSeries"}, {"TCustomBarSeries", "TChartSeries"},
    {"TCircledSeries", "TChartSeries"}, {"TFastLineSeries", "TChartSeries"},
    {"TChartShape", "TChartSeries"}, {"TCustomSeries", "TChartSeries"},
    // TCustomRVFormattedData
    {"TRVItemFormattedData", "TCustomRVFormattedData"}, {"TRVControlData", "TCustomRVFormattedData"},
    // TRVNonTextItemInfo
    {"TRVFullLineItemInfo", "TRVNonTextItemInfo"}, {"TRVRectItemInfo", "TRVNonTextItemInfo"},
    // TCustomChartLegend
    {"TChartLegend", "TCustomChartLegend"},
    // TGraphicControl
    {"TCustomLabel", "TGraphicControl"}, {"TImage", "TGraphicControl"}, {"TShape", "TGraphicControl"},
    {"TRxCustomLabel", "TGraphicControl"},
    // TWinControl
    {"TCustomEdit", "TWinControl"}, {"TButtonControl", "TWinControl"},
    {"TCustomControl", "TWinControl"}, {"TCustomListBox", "TWinControl"},
    {"TCustomComboBox", "TWinControl"}, {"TCustomTabControl", "TWinControl"},
    {"TCustomUpDown", "TWinControl"}, {"TCommonCalendar", "TWinControl"},
    {"TToolWindow", "TWinControl"}, {"TOleControl", "TWinControl"},
    {"TScrollingWinControl", "TWinControl"}, {"TTabSheet", "TWinControl"},
    {"TProgressBar", "TWinControl"}, {"TStatusBar", "TWinControl"}, {"TDBCtrlGrid", "TWinControl"},
    // TDragImageList
    {"TImageList", "TDragImageList"},
    // TContainedAction
    {"TCustomAction", "TContainedAction"},
    // TBDEDataSet
    {"TDBDataSet", "TBDEDataSet"},
    // TNumericField
    {"TFloatField", "TNumericField"}, {"TIntegerField", "TNumericField"},
    // TCustomSeries
    {"TLineSeries", "TCustomSeries"}, {"TAreaSeries", "TCustomSeries"},
    {"TPointSeries", "TCustomSeries"},
    // TCustomBarSeries
    {"TBarSeries", "TCustomBarSeries"}, {"THorizBarSeries", "TCustomBarSeries"},
    // TCircledSeries
    {"TPieSeries", "TCircledSeries"},
    // TRVItemFormattedData
    {"TRVTableCellData", "TRVItemFormattedData"},
    // TRVControlData
    {"TRichViewRVData", "TRVControlData"},
    // TRVFullLineItemInfo
    {"TRVBreakItemInfo", "TRVFullLineItemInfo"}, {"TRVTableItemInfo", "TRVFullLineItemInfo"},
    // TRVRectItemInfo
    {"TRVControlItemInfo", "TRVRectItemInfo"}, {"TRVGraphicItemInfo", "TRVRectItemInfo"},
    {"TRVBulletItemInfo", "TRVRectItemInfo"},
    // TCustomLabel
    {"TLabel", "TCustomLabel"}, {"TDBText", "TCustomLabel"}, {"TRAhtLabel", "TCustomLabel"},
    // TRxCustomLabel
    {"TDBStatusLabel", "TRxCustomLabel"},
    // TCustomEdit
    {"TCustomMemo", "TCustomEdit"}, {"TCustomMaskEdit", "TCustomEdit"}, {"TEdit", "TCustomEdit"},
    // TButtonControl
    {"TCustomCheckBox", "TButtonControl"}, {"TButton", "TButtonControl"},
    {"TRadioButton", "TButtonControl"},
    // TCustomControl
    {"TCustomGroupBox", "TCustomControl"}, {"TCustomPanel", "TCustomControl"},
    {"TCustomGrid", "TCustomControl"}, {"TQRPrintable", "TCustomControl"},
    {"TNotebook", "TCustomControl"}, {"TRVScroller", "TCustomControl"},
    // TCustomListBox
    {"TListBox", "TCustomListBox"}, {"TCheckListBox", "TCustomListBox"},
    {"TDBListBox", "TCustomListBox"},
    // TCustomComboBox
    {"TComboBox", "TCustomComboBox"}, {"TDBComboBox", "TCustomComboBox"},
    {"TColorComboBox", "TCustomComboBox"}, {"TFontComboBox", "TCustomComboBox"},
    // TCustomTabControl
    {"TPageControl", "TCustomTabControl"},
    // TCustomUpDown
    {"TUpDown", "TCustomUpDown"},
    // TCommonCalendar
    {"TDateTimePicker", "TCommonCalendar"}, {"TMonthCalendar", "TCommonCalendar"},
    // TToolWindow
    {"TToolBar", "TToolWindow"},
    // TOleControl
    {"TFlash", "TOleControl"},
    // TScrollingWinControl
    {"TCustomForm", "TScrollingWinControl"}, {"TScrollBox", "TScrollingWinControl"},
    // TCustomAction
    {"TAction", "TCustomAction"},
    // TDBDataSet
    {"TTable", "TDBDataSet"}, {"TQuery", "TDBDataSet"},
    // TPointSeries
    {"TArrowSeries", "TPointSeries"}, {"TGanttSeries", "TPointSeries"},
    {"TBubbleSeries", "TPointSeries"},
    // TRVGraphicItemInfo
    {"TRVHotGraphicItemInfo", "TRVGraphicItemInfo"},
    // TRVBulletItemInfo
    {"TRVHotspotItemInfo", "TRVBulletItemInfo"},
    // TLabel
    {"TLookupLabel", "TLabel"}, {"TLookupDigit", "TLabel"},
    // TCustomMemo
    {"TCustomRichEdit", "TCustomMemo"}, {"TMemo", "TCustomMemo"}, {"TDBMemo", "TCustomMemo"},
    // TCustomMaskEdit
    {"TMaskEdit", "TCustomMaskEdit"}, {"TDBEdit", "TCustomMaskEdit"},
    {"TCustomComboEdit", "TCustomMaskEdit"},
    // TEdit
    {"TReturnEdit", "TEdit"},
    // TCustomCheckBox
    {"TCheckBox", "TCustomCheckBox"}, {"TDBCheckBox", "TCustomCheckBox"},
    // TButton
    {"TBitBtn", "TButton"},
    // TCustomGroupBox
    {"TCustomRadioGroup", "TCustomGroupBox"}, {"TGroupBox", "TCustomGroupBox"},
    // TCustomPanel
    {"TPanel", "TCustomPanel"}, {"TDBNavigator", "TCustomPanel"}, {"TQRBasePanel", "TCustomPanel"},
    {"TCustomTeePanel", "TCustomPanel"},
    // TCustomGrid
    {"TCustomDBGrid", "TCustomGrid"},
    // TQRPrintable
    {"TQRCustomLabel", "TQRPrintable"}, {"TQRCustomRichText", "TQRPrintable"},
    {"TQRImage", "TQRPrintable"},
    // TRVScroller
    {"TCustomRichView", "TRVScroller"},
    // TCustomForm
    {"TForm", "TCustomForm"},
    // TScrollBox
    {"TDBFieldGrid", "TScrollBox"},
    // TAction
    {"TDataSetAction", "TAction"},
    // TTable
    {"TListTable", "TTable"}, {"TBalTable", "TTable"},
    // TQuery
    {"TRxQuery", "TQuery"},
    // TCustomRichEdit
    {"TRichEdit", "TCustomRichEdit"},
    // TDBEdit
    {"TReturnDBEdit", "TDBEdit"},
    // TCustomComboEdit
    {"TCustomDateEdit", "TCustomComboEdit"}, {"TFileDirEdit", "TCustomComboEdit"},
    {"TRxDBComboEdit", "TCustomComboEdit"},
    // TBitBtn
    {"TRAColorButton", "TBitBtn"},
    // TCustomRadioGroup
    {"TRadioGroup", "TCustomRadioGroup"}, {"TDBRadioGroup", "TCustomRadioGroup"},
    // TQRBasePanel
    {"TCustomQuickRep", "TQRBasePanel"}, {"TQRCustomBand", "TQRBasePanel"},
    // TCustomTeePanel
    {"TCustomTeePanelExtended", "TCustomTeePanel"},
    // TCustomDBGrid
    {"TDBGrid", "TCustomDBGrid"},
    // TQRCustomLabel
    {"TQRLabel", "TQRCustomLabel"}, {"TQRDBText", "TQRCustomLabel"}, {"TQRExpr", "TQRCustomLabel"},
    {"TQRSysData", "TQRCustomLabel"}, {"TQRMemo", "TQRCustomLabel"}, {"TQRExprMemo", "TQRCustomLabel"},
    {"TQRShape", "TQRCustomLabel"}, {"TQRDBLookupText", "TQRCustomLabel"},
    {"TQRDBLookupDigit", "TQRCustomLabel"},
    // TQRCustomRichText
    {"TQRRichText", "TQRCustomRichText"},
    // TCustomRichView
    {"TRichView", "TCustomRichView"}, {"TCustomRichViewEdit", "TCustomRichView"},
    // TDataSetAction
    {"TDataSetFirst", "TDataSetAction"}, {"TDataSetNext", "TDataSetAction"},
    {"TDataSetLast", "TDataSetAction"}, {"TDataSetInsert", "TDataSetAction"},
    {"TDataSetDelete", "TDataSetAction"}, {"TDataSetEdit", "TDataSetAction"},
    {"TDataSetPost", "TDataSetAction"}, {"TDataSetCancel", "TDataSetAction"},
    {"TDataSetRefresh", "TDataSetAction"},
    // TListTable
    {"TGTable", "TListTable"}, {"TPDTable", "TListTable"}, {"TMTable", "TListTable"},
    {"TGlsTable", "TListTable"},
    // TRxQuery
    {"TPQuery", "TRxQuery"},
    // TCustomDateEdit
    {"TCustomNumEdit", "TCustomDateEdit"}, {"TComboEdit", "TCustomDateEdit"},
    {"TDateEdit", "TCustomDateEdit"}, {"TDBDateEdit", "TCustomDateEdit"},
    // TFileDirEdit
    {"TFilenameEdit", "TFileDirEdit"}, {"TDirectoryEdit", "TFileDirEdit"},
    // TRAColorButton
    {"TRAhtButton", "TRAColorButton"},
    // TCustomQuickRep
    {"TQuickRep", "TCustomQuickRep"},
    // TQRCustomBand
    {"TQRControllerBand", "TQRCustomBand"}, {"TQRBand", "TQRCustomBand"},
    {"TQRChildBand", "TQRCustomBand"}, {"TQRGroup", "TQRCustomBand"},
    // TCustomTeePanelExtended
    {"TCustomAxisPanel", "TCustomTeePanelExtended"},
    // TDBGrid
    {"TRxDBGrid", "TDBGrid"},
    // TQRDBText
    {"TGrpDBText", "TQRDBText"},
    // TCustomRichViewEdit
    {"TRichViewEdit", "TCustomRichViewEdit"},
    // TGTable
    {"TGrpTable", "TGTable"}, {"TAnlTable", "TGTable"},
    // TCustomNumEdit
    {"TRxCustomCalcEdit", "TCustomNumEdit"}, {"TCurrencyEdit", "TCustomNumEdit"},
    // TQRControllerBand
    {"TQRSubDetail", "TQRControllerBand"}, {"TQRStringBand", "TQRControllerBand"},
    // TCustomAxisPanel
    {"TCustomChart", "TCustomAxisPanel"},
    // TRxDBGrid
    {"TzDBGrid", "TRxDBGrid"},
    // TRxCustomCalcEdit
    {"TRxCalcEdit", "TRxCustomCalcEdit"}, {"TRxDBCalcEdit", "TRxCustomCalcEdit"},
    // TCustomChart
    {"TChart", "TCustomChart"},
    // TzDBGrid
    {"TPdDBGrid", "TzDBGrid"}, {"TColorDBGrid", "TzDBGrid"}, {"TGrpDBGrid", "TzDBGrid"},
};
// Counts the edges, with the repeated one included, so an edge added or dropped by accident stops
// the build. It does not check the names: under a misspelt parent, a type's climb would end at a
// name without an entry, and DescendsFrom would deny its real ancestors.
static_assert(std::size(kTypeTree) == 269);

}  // namespace

// Unlike RegisterBuilderClasses, this may run again on the same list: AddType then rewrites the
// parents and adds no entries. Where a name occurs more than once in the table, the last edge
// decides its parent.
void RegisterTypeTree(TTypeCastList* list) {
  for (const TreeEdge& edge : kTypeTree) list->AddType(edge.Child, edge.Parent);
}

// Puts the name at the end without a search or a duplicate check, so the caller must supply names
// in the list's own collation order, each one once. Appending "TBatchMove" after "TField" would
// break the order that Find depends on, and later look-ups could miss names that are present.
void TTypeList::AppendSorted(const AnsiString& className) { InsertItem(Count(), className, nullptr); }

// The bulk counterpart of AddType, under the same ordering rule as TTypeList::AppendSorted. A name
// already present is not given a new parent here but would become a second entry.
void TTypeCastList::AppendSorted(const AnsiString& typeName, const AnsiString& parentType) {
  auto item = std::make_unique<TTypeCastItem>();
  item->ParentType = parentType;
  // There is no handler around the insertion, so an exception from the list reaches the caller
  // unchanged, where AddType would turn an Exception into ECompilerError. The unique_ptr still
  // frees the item in that case.
  InsertItem(Count(), typeName, item.get());
  // From here the list owns the item, and the destructor deletes it just like those filed by
  // AddType.
  item.release();
}
