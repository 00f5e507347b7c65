// Macro bindings of the library's data-aware controls: the data grid
// TzDBGrid with its totals row, header lines and row and cell attributes;
// the lookup label and digit with their report counterparts; the field
// grid; the composite report. None of these callbacks catches an error.
#include <cstdint>

#include "bindings/bindkit.h"
#include "bindings/s_extra.h"
#include "bindings/s_extra_p.h"
#include "comps/controls/dbfldgrd.h"
#include "comps/controls/lkdigit.h"
#include "comps/controls/lklabel.h"
#include "comps/controls/qrdblook.h"
#include "comps/controls/zdbgrid.h"
#include "macro/compiler/funlist.h"
#include "platform/db/datasource.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

TCompositePreviewer g_compositePreviewer = nullptr;

// --- The data grid -------------------------------------------------------------

// The totals and header fonts: the given font's attributes are copied into
// the grid's own font; a value that is no font fails with the class
// library's assignment error.
template <auto Own, auto Setter>
void FontSet(TzDBGrid* g, OrNil<TFont> f) {
  if (!f.Object) (g->*Own)()->Assign(nullptr);
  (g->*Setter)(f.Object);
}

// The by-reference methods: the variable's current value is the initial
// content of the out argument (converted before the grid is called, so a
// value that does not convert leaves the variable unwritten); the argument
// is written back whatever the grid returned, and the grid's bool is the
// result.
void GetItemTotalCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  auto* g = c.Self<TzDBGrid>();
  AnsiString text = c.GetRef(1).AsString();
  const AnsiString field = c.Str(0);
  const bool found = g->GetItemTotal(field, text);
  c.SetRef(1, Variant(text));
  c.Return(found);
}

template <bool (TzDBGrid::*Op)(int, const AnsiString&, AnsiString&) const>
void GetHeaderTextCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 3);
  auto* g = c.Self<TzDBGrid>();
  AnsiString text = c.GetRef(2).AsString();
  const int level = c.Int(0);
  const AnsiString field = c.Str(1);
  const bool found = (g->*Op)(level, field, text);
  c.SetRef(2, Variant(text));
  c.Return(found);
}

void GetHeaderTagCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  auto* g = c.Self<TzDBGrid>();
  int tag = c.GetRef(1).AsInteger();
  const int level = c.Int(0);
  const bool found = g->GetHeaderTag(level, tag);
  c.SetRef(1, Variant::FromInteger(tag));
  c.Return(found);
}

using Z = TzDBGrid;

// The attribute items' fields, read and written in place. The colours travel
// as integers, as every other colour of the bindings does: a macro has no
// type "TColor" to read or assign them with.
template <class C>
struct AttrRows {
  static constexpr Row Expression(const char* n) {
    return PropRow(n, "string", Get<C, &TzDBGridAttribute::Expression>, SetMember<C, &TzDBGridAttribute::Expression>);
  }
  static constexpr Row Color(const char* n) {
    return PropRow(n, "integer", Get<C, &TzDBGridAttribute::Color>, SetMember<C, &TzDBGridAttribute::Color>);
  }
  static constexpr Row HighlightColor(const char* n) {
    return PropRow(n, "integer", Get<C, &TzDBGridAttribute::HighlightColor>,
                   SetMember<C, &TzDBGridAttribute::HighlightColor>);
  }
  static constexpr Row Font(const char* n) { return PropRow(n, "TFont", Get<C, &TzDBGridAttribute::Font>); }
  static constexpr Row HighlightFont(const char* n) {
    return PropRow(n, "TFont", Get<C, &TzDBGridAttribute::HighlightFont>);
  }
};
using CellA = AttrRows<TzDBGridCellAttribute>;
using RowA = AttrRows<TzDBGridRowAttribute>;

const Row kGridRows[] = {
    PropRow("TzDBGrid.TotalFont", "TFont", Get<Z, &Z::TotalFont>, Set<Z, &FontSet<&Z::TotalFont, &Z::SetTotalFont>>),
    PropRow("TzDBGrid.HeaderFont", "TFont", Get<Z, &Z::HeaderFont>,
            Set<Z, &FontSet<&Z::HeaderFont, &Z::SetHeaderFont>>),
    PropRow("TzDBGrid.TotalColor", "integer", Get<Z, &Z::TotalColor>, Set<Z, &Z::SetTotalColor>),
    PropRow("TzDBGrid.TotalEnabled", "bool", Get<Z, &Z::TotalEnabled>, Set<Z, &Z::SetTotalEnabled>),
    PropRow("TzDBGrid.HeaderValuesCount", "integer", Get<Z, &Z::GetHeaderValuesCount>),
    PropRow("TzDBGrid.HeaderImageIndex", "integer", Get<Z, &Z::HeaderImageIndex>, SetMember<Z, &Z::HeaderImageIndex>),
    PropRow("TzDBGrid.CellAttributes", "TzDBGridCellAttributes", Get<Z, &Z::CellAttributes>),
    PropRow("TzDBGrid.RowAttributes", "TzDBGridRowAttributes", Get<Z, &Z::RowAttributes>),
    MethRow("TzDBGrid.BeginTotal", "integer", "", Action<Z, &Z::BeginTotal>),
    MethRow("TzDBGrid.EndTotal", "integer", "", Action<Z, &Z::EndTotal>),
    MethRow("TzDBGrid.ClearTotal", "integer", "", Action<Z, &Z::ClearTotal>),
    MethRow("TzDBGrid.GetItemTotal", "bool", "string,ref string", GetItemTotalCb),
    MethRow("TzDBGrid.SetItemTotal", "integer", "string,string", Method<Z, &Z::SetItemTotal>),
    MethRow("TzDBGrid.AppendHeaderValues", "integer", "", Method<Z, [](Z* g) { g->AppendHeaderValues(0); }>),
    MethRow("TzDBGrid.AppendHeaderValuesTag", "integer", "integer", Method<Z, &Z::AppendHeaderValues>),
    MethRow("TzDBGrid.AppendHeader", "integer", "", Method<Z, [](Z* g) { g->AppendHeader(0); }>),
    MethRow("TzDBGrid.AppendHeaderTag", "integer", "integer", Method<Z, &Z::AppendHeader>),
    MethRow("TzDBGrid.RemoveHeaderValues", "integer", "integer", Method<Z, &Z::RemoveHeaderValues>),
    MethRow("TzDBGrid.ClearHeaderValues", "integer", "", Action<Z, &Z::ClearHeaderValues>),
    MethRow("TzDBGrid.GetHeaderValues", "bool", "integer,string,ref string", GetHeaderTextCb<&Z::GetHeaderValues>),
    MethRow("TzDBGrid.GetHeaderDisplayText", "bool", "integer,string,ref string",
            GetHeaderTextCb<&Z::GetHeaderDisplayText>),
    MethRow("TzDBGrid.SetHeaderValues", "bool", "integer,string,string", Method<Z, &Z::SetHeaderValues>),
    MethRow("TzDBGrid.SetHeaderDisplayText", "bool", "integer,string,string", Method<Z, &Z::SetHeaderDisplayText>),
    MethRow("TzDBGrid.GetHeaderTag", "bool", "integer,ref integer", GetHeaderTagCb),
    MethRow("TzDBGrid.SetHeaderTag", "integer", "integer,integer", Method<Z, &Z::SetHeaderTag>),
    IdxRow("TzDBGridCellAttributes.Items", "TzDBGridCellAttribute", "integer",
           GetIdx<TzDBGridCellAttributes, &TzDBGridCellAttributes::Items>),
    IdxRow("TzDBGridRowAttributes.Items", "TzDBGridRowAttribute", "integer",
           GetIdx<TzDBGridRowAttributes, &TzDBGridRowAttributes::Items>),
    PropRow("TzDBGridCellAttribute.FieldName", "string",
            Get<TzDBGridCellAttribute, &TzDBGridCellAttribute::FieldName>,
            SetMember<TzDBGridCellAttribute, &TzDBGridCellAttribute::FieldName>),
    CellA::Expression("TzDBGridCellAttribute.Expression"),
    CellA::Color("TzDBGridCellAttribute.Color"),
    CellA::Font("TzDBGridCellAttribute.Font"),
    CellA::HighlightColor("TzDBGridCellAttribute.HighlightColor"),
    CellA::HighlightFont("TzDBGridCellAttribute.HighlightFont"),
    PropRow("TzDBGridRowAttribute.ImageIndex", "integer",
            Get<TzDBGridRowAttribute, &TzDBGridRowAttribute::ImageIndex>,
            SetMember<TzDBGridRowAttribute, &TzDBGridRowAttribute::ImageIndex>),
    RowA::Expression("TzDBGridRowAttribute.Expression"),
    RowA::Color("TzDBGridRowAttribute.Color"),
    RowA::Font("TzDBGridRowAttribute.Font"),
    RowA::HighlightColor("TzDBGridRowAttribute.HighlightColor"),
    RowA::HighlightFont("TzDBGridRowAttribute.HighlightFont"),
};

// --- Lookups and the field grid ---------------------------------------------------

// AddGlosDef(expression, key fields, glossary, lookup fields, result field):
// a new definition goes last; the texts are stored in place, the glossary
// through the definition's setter (a value that is no data set: none).
// The control itself is not told.
template <class C, class Defs>
void AddGlosDef(C* control, AnsiString expression, AnsiString keys, OrNil<TDataSet> glossary, AnsiString lookup,
                AnsiString result, Defs* (C::*defs)() const) {
  auto* d = (control->*defs)()->Add();
  d->Expression = expression;
  d->KeyFields = keys;
  d->SetLookupDataSet(glossary.Object);
  d->LookupFields = lookup;
  d->LookupResultField = result;
}
void AddLabelGlosDef(TLookupLabel* l, AnsiString e, AnsiString k, OrNil<TDataSet> g, AnsiString f, AnsiString r) {
  AddGlosDef(l, e, k, g, f, r, &TLookupLabel::GlosDefs);
}
void AddReportGlosDef(TQRDBLookupText* l, AnsiString e, AnsiString k, OrNil<TDataSet> g, AnsiString f, AnsiString r) {
  AddGlosDef(l, e, k, g, f, r, &TQRDBLookupText::QRGlosDefs);
}

// AddDBFieldGridDefs: a new definition with an editor; the label position
// keeps the low 8 bits of its integer.
TDBFieldGridDef* AddFieldGridDef(TDBFieldGrid* g, const AnsiString& label, const AnsiString& field, int width,
                                 int position) {
  TDBFieldGridDef* d = g->DBFieldGridDefs()->Add();
  d->LabelName = label;
  d->FieldName = field;
  d->Width = width;
  d->LabelPosition = static_cast<TLabelPosition>(static_cast<std::uint8_t>(position));
  d->ControlType = ctDBEdit;
  return d;
}
void AddFieldGridDefs(TDBFieldGrid* g, AnsiString label, AnsiString field, std::int32_t width,
                      std::int32_t position) {
  AddFieldGridDef(g, label, field, width, position);
}
// The Ex form also takes the control type (low 8 bits) and the lines of its
// items; a value that is no string list fails with the assignment error
// after the definition has been added.
void AddFieldGridDefsEx(TDBFieldGrid* g, AnsiString label, AnsiString field, std::int32_t width,
                        std::int32_t position, std::int32_t type, OrNil<TStrings> items) {
  TDBFieldGridDef* d = AddFieldGridDef(g, label, field, width, position);
  d->ControlType = static_cast<TControlType>(static_cast<std::uint8_t>(type));
  if (!items.Object) d->Items()->Assign(nullptr);
  d->SetItems(items.Object);
}

template <class C>
constexpr Row EmptyStringRow(const char* n) {
  return PropRow(n, "string", Get<C, &C::EmptyString>, SetMember<C, &C::EmptyString>);
}
template <class C>
constexpr Row CacheRow(const char* n) {
  return PropRow(n, "bool", Get<C, &C::Cache>, SetMember<C, &C::Cache>);
}
template <class C>
constexpr Row ActiveRow(const char* n) {
  return PropRow(n, "bool", Get<C, &C::Active>, Set<C, &C::SetActive>);
}
template <class C>
constexpr Row DataSourceRow(const char* n) {
  return PropRow(n, "TDataSource", Get<C, &C::DataSource>,
                 Set<C, [](C* c, OrNil<TDataSource> d) { c->SetDataSource(d.Object); }>);
}
template <class C>
constexpr Row DataSetRow(const char* n) {
  return PropRow(n, "TDataSet", Get<C, &C::DataSet>,
                 Set<C, [](C* c, OrNil<TDataSet> d) { c->SetDataSet(d.Object); }>);
}
template <class C>
constexpr Row GlosDataSetRow(const char* n) {
  return PropRow(n, "TDataSet", Get<C, &C::GlosDataSet>,
                 Set<C, [](C* c, OrNil<TDataSet> d) { c->SetLookupDataSet(d.Object); }>);
}
template <class C, AnsiString C::*M>
constexpr Row TextRow(const char* n) {
  return PropRow(n, "string", Get<C, M>, SetMember<C, M>);
}

using LD = TLookupDigit;
using QD = TQRDBLookupDigit;

const Row kLookupRows[] = {
    // TLookupLabel
    EmptyStringRow<TLookupLabel>("TLookupLabel.EmptyString"),
    ActiveRow<TLookupLabel>("TLookupLabel.Active"),
    CacheRow<TLookupLabel>("TLookupLabel.Cache"),
    DataSourceRow<TLookupLabel>("TLookupLabel.DataSource"),
    MethRow("TLookupLabel.ClearGlosDefs", "integer", "",
            Method<TLookupLabel, [](TLookupLabel* l) { l->GlosDefs()->Clear(); }>),
    MethRow("TLookupLabel.AddGlosDef", "integer", "string,string,TDataSet,string,string",
            Method<TLookupLabel, &AddLabelGlosDef>),
    // TQRDBLookupText
    EmptyStringRow<TQRDBLookupText>("TQRDBLookupText.EmptyString"),
    CacheRow<TQRDBLookupText>("TQRDBLookupText.Cache"),
    DataSetRow<TQRDBLookupText>("TQRDBLookupText.DataSet"),
    MethRow("TQRDBLookupText.ClearGlosDefs", "integer", "",
            Method<TQRDBLookupText, [](TQRDBLookupText* l) { l->QRGlosDefs()->Clear(); }>),
    MethRow("TQRDBLookupText.AddGlosDef", "integer", "string,string,TDataSet,string,string",
            Method<TQRDBLookupText, &AddReportGlosDef>),
    // TLookupDigit
    EmptyStringRow<LD>("TLookupDigit.EmptyString"),
    ActiveRow<LD>("TLookupDigit.Active"),
    CacheRow<LD>("TLookupDigit.Cache"),
    DataSourceRow<LD>("TLookupDigit.DataSource"),
    TextRow<LD, &LD::LookupFields>("TLookupDigit.LookupFields"),
    TextRow<LD, &LD::KeyFields>("TLookupDigit.KeyFields"),
    TextRow<LD, &LD::LookupResultField>("TLookupDigit.LookupResultField"),
    TextRow<LD, &LD::OffsetWidth>("TLookupDigit.OffsetWidth"),
    GlosDataSetRow<LD>("TLookupDigit.GlosDataSet"),
    // TQRDBLookupDigit
    EmptyStringRow<QD>("TQRDBLookupDigit.EmptyString"),
    CacheRow<QD>("TQRDBLookupDigit.Cache"),
    DataSetRow<QD>("TQRDBLookupDigit.DataSet"),
    TextRow<QD, &QD::LookupFields>("TQRDBLookupDigit.LookupFields"),
    TextRow<QD, &QD::KeyFields>("TQRDBLookupDigit.KeyFields"),
    TextRow<QD, &QD::LookupResultField>("TQRDBLookupDigit.LookupResultField"),
    TextRow<QD, &QD::OffsetWidth>("TQRDBLookupDigit.OffsetWidth"),
    GlosDataSetRow<QD>("TQRDBLookupDigit.GlosDataSet"),
    // TDBFieldGrid
    DataSourceRow<TDBFieldGrid>("TDBFieldGrid.DataSource"),
    MethRow("TDBFieldGrid.ClearDBFieldGridDefs", "integer", "",
            Method<TDBFieldGrid, [](TDBFieldGrid* g) { g->DBFieldGridDefs()->Clear(); }>),
    MethRow("TDBFieldGrid.AddDBFieldGridDefs", "integer", "string,string,integer,integer",
            Method<TDBFieldGrid, &AddFieldGridDefs>),
    MethRow("TDBFieldGrid.AddDBFieldGridDefsEx", "integer", "string,string,integer,integer,integer,TStrings",
            Method<TDBFieldGrid, &AddFieldGridDefsEx>),
};

// --- The composite report --------------------------------------------------------

// Preview(): through the main program's preparation dialog when it is
// installed (its answer is dropped), else the report pack's own preview.
void CompositePreviewCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* report = c.Self<TQRCompositeReportEx>();
  if (g_compositePreviewer) (void)g_compositePreviewer(report);
  else report->Preview();
}

const Row kCompositeRows[] = {
    MethRow("TQRCompositeReportEx.Preview", "integer", "", CompositePreviewCb),
    MethRow("TQRCompositeReportEx.Print", "integer", "", Action<TQRCompositeReportEx, &TQRCompositeReportEx::Print>),
    MethRow("TQRCompositeReportEx.PrinterSetup", "integer", "",
            Action<TQRCompositeReportEx, &TQRCompositeReport::PrinterSetup>),
};

}  // namespace

void SetCompositePreviewer(TCompositePreviewer previewer) { g_compositePreviewer = previewer; }

void RegisterExtraGridBindings(TFunList* list) { RegisterRows(list, kGridRows); }
void RegisterExtraLookupBindings(TFunList* list) { RegisterRows(list, kLookupRows); }
void RegisterExtraCompositeBindings(TFunList* list) { RegisterRows(list, kCompositeRows); }
