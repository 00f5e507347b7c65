// Macro bindings of the grouping machinery: the group-by and analytics
// engines, the grouped tables (TGTable, TGrpTable, TAnlTable) with their
// settings flattened onto the tables, and the names of the list table that
// every data table of the library shares (list fields, constraints, trace).
#include <cstdint>

#include "bindings/bindkit.h"
#include "bindings/s_dacc.h"
#include "bindings/s_extra_p.h"
#include "comps/tables/anlexec.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/groupby.h"
#include "comps/tables/listtbl.h"
#include "macro/compiler/funlist.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/comctrls.h"

using namespace bind;

namespace {

// --- The engines -----------------------------------------------------------

// The links of an engine: a value of another class, or none, unlinks.
template <class E>
constexpr Row SrcRow(const char* name) {
  return PropRow(name, "TDataSet", Get<E, &E::SrcDataSet>,
                 Set<E, [](E* e, OrNil<TDataSet> d) { e->SetSrcDataSet(d.Object); }>);
}
template <class E>
constexpr Row ProgressRow(const char* name) {
  return PropRow(name, "TProgressBar", Get<E, &E::ProgressBar>,
                 Set<E, [](E* e, OrNil<TProgressBar> p) { e->SetProgressBar(p.Object); }>);
}

// An engine creates its destination anew: one without a database name gets
// the task's temporary database first, as the table's own Open would (Open
// applies the same default), so the run writes where the macro then reads.
template <class E>
void ExecuteWithDefaultDatabase(E* e) {
  ApplyDefaultDatabase(e->DestDataSet());
  e->Execute();
}

// --- The settings both table kinds share ----------------------------------

// The display format is one byte: the setter keeps the low 8 bits, the
// getter reads the byte as a signed value.
template <class C>
std::int32_t DisplayFormatOf(C* t) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(t->GetGroupDisplayFormat()));
}
template <class C>
void SetDisplayFormat(C* t, std::int32_t v) {
  t->SetGroupDisplayFormat(static_cast<_GrpDisplayFormat>(static_cast<std::uint8_t>(v)));
}

// The row of a string setting reached through a getter and setter of TGTable.
template <class C, auto G, auto S>
constexpr Row TextRow(const char* name) {
  return PropRow(name, "string", Get<C, G>, Set<C, S>);
}

// The names of a table kind C that both kinds register under their own class.
template <class C>
struct KindRows {
  static constexpr Row HideGroupBy(const char* n) {
    return PropRow(n, "bool", Get<C, &TGTable::GetHideGroupByFields>, Set<C, &TGTable::SetHideGroupByFields>);
  }
  static constexpr Row HideOther(const char* n) {
    return PropRow(n, "bool", Get<C, &TGTable::GetHideOtherFields>, Set<C, &TGTable::SetHideOtherFields>);
  }
  static constexpr Row Composite(const char* n) {
    return PropRow(n, "TStrings", Get<C, &TGTable::GetCompositeFields>);
  }
  static constexpr Row GrpCount(const char* n) { return PropRow(n, "integer", Get<C, &TGTable::GetGrpFieldCount>); }
  static constexpr Row AggCount(const char* n) { return PropRow(n, "integer", Get<C, &TGTable::GetAggFieldCount>); }
  // The level fields of the open table; no object while it is closed.
  static constexpr Row GrpField(const char* n) { return PropRow(n, "TField", Get<C, &TGTable::GrpField>); }
  static constexpr Row GrpSubField(const char* n) { return PropRow(n, "TField", Get<C, &TGTable::GrpSubField>); }
  static constexpr Row GrpList(const char* n) {
    return IdxRow(n, "TField", "integer", GetIdx<C, &TGTable::GetGrpFieldList>);
  }
  static constexpr Row AggList(const char* n) {
    return IdxRow(n, "TField", "integer", GetIdx<C, &TGTable::GetAggFieldList>);
  }
  static constexpr Row DisplayFormat(const char* n) {
    return PropRow(n, "integer", Get<C, &DisplayFormatOf<C>>, Set<C, &SetDisplayFormat<C>>);
  }
};

using G = KindRows<TGrpTable>;
using A = KindRows<TAnlTable>;

const Row kGroupRows[] = {
    // TGroupBy
    PropRow("TGroupBy.CopyGroupOnly", "bool", Get<TGroupBy, &TGroupBy::CopyGroupOnly>,
            SetMember<TGroupBy, &TGroupBy::CopyGroupOnly>),
    PropRow("TGroupBy.ImportantOnly", "bool", Get<TGroupBy, &TGroupBy::ImportantOnly>,
            SetMember<TGroupBy, &TGroupBy::ImportantOnly>),
    PropRow("TGroupBy.AppendTotal", "bool", Get<TGroupBy, &TGroupBy::AppendTotal>,
            SetMember<TGroupBy, &TGroupBy::AppendTotal>),
    SrcRow<TGroupBy>("TGroupBy.SrcDataSet"),
    PropRow("TGroupBy.DestDataSet", "TGrpTable", Get<TGroupBy, &TGroupBy::DestDataSet>,
            Set<TGroupBy, [](TGroupBy* e, OrNil<TGrpTable> d) { e->SetDestDataSet(d.Object); }>),
    ProgressRow<TGroupBy>("TGroupBy.ProgressBar"),
    MethRow("TGroupBy.Execute", "integer", "", Action<TGroupBy, &ExecuteWithDefaultDatabase<TGroupBy>>),
    // TAnlExec
    PropRow("TAnlExec.ImportantOnly", "bool", Get<TAnlExec, &TAnlExec::ImportantOnly>,
            SetMember<TAnlExec, &TAnlExec::ImportantOnly>),
    PropRow("TAnlExec.AppendTotal", "bool", Get<TAnlExec, &TAnlExec::AppendTotal>,
            SetMember<TAnlExec, &TAnlExec::AppendTotal>),
    SrcRow<TAnlExec>("TAnlExec.SrcDataSet"),
    PropRow("TAnlExec.DestDataSet", "TAnlTable", Get<TAnlExec, &TAnlExec::DestDataSet>,
            Set<TAnlExec, [](TAnlExec* e, OrNil<TAnlTable> d) { e->SetDestDataSet(d.Object); }>),
    ProgressRow<TAnlExec>("TAnlExec.ProgressBar"),
    MethRow("TAnlExec.Execute", "integer", "", Action<TAnlExec, &ExecuteWithDefaultDatabase<TAnlExec>>),
    // TGTable
    PropRow("TGTable.ShowGroupOnly", "bool", Get<TGTable, &TGTable::ShowGroupOnly>,
            Set<TGTable, &TGTable::SetGroupOnly>),
    PropRow("TGTable.GrpLevel", "integer", Get<TGTable, &TGTable::GrpLevel>, Set<TGTable, &TGTable::SetGrpLevel>),
    PropRow("TGTable.MaxGrpLevel", "integer", Get<TGTable, &TGTable::MaxGrpLevel>),
    PropRow("TGTable.DeleteAfterClose", "bool", Get<TGTable, &TGTable::DeleteAfterClose>,
            SetMember<TGTable, &TGTable::DeleteAfterClose>),
    MethRow("TGTable.DecreaseGrpLevel", "integer", "", Action<TGTable, &TGTable::DecreaseGrpLevel>),
    MethRow("TGTable.IncreaseGrpLevel", "integer", "", Action<TGTable, &TGTable::IncreaseGrpLevel>),
    // TGrpTable
    G::HideGroupBy("TGrpTable.HideGroupByFields"),
    G::HideOther("TGrpTable.HideOtherFields"),
    TextRow<TGrpTable, &TGTable::GetGroupByFields, &TGTable::SetGroupByFields>("TGrpTable.GroupByFields"),
    TextRow<TGrpTable, &TGTable::GetAggregateFields, &TGTable::SetAggregateFields>("TGrpTable.AggregateFields"),
    TextRow<TGrpTable, &TGTable::GetVisibleFields, &TGTable::SetVisibleFields>("TGrpTable.VisibleFields"),
    TextRow<TGrpTable, &TGTable::GetUnVisibleFields, &TGTable::SetUnVisibleFields>("TGrpTable.UnVisibleFields"),
    TextRow<TGrpTable, &TGTable::GetGrpLevelField, &TGTable::SetGrpLevelField>("TGrpTable.GrpLevelField"),
    TextRow<TGrpTable, &TGTable::GetGrpSubLevelField, &TGTable::SetGrpSubLevelField>("TGrpTable.GrpSubLevelField"),
    G::Composite("TGrpTable.CompositeFields"),
    G::GrpCount("TGrpTable.GrpFieldCount"),
    G::AggCount("TGrpTable.AggFieldCount"),
    G::GrpField("TGrpTable.GrpField"),
    G::GrpSubField("TGrpTable.GrpSubField"),
    G::GrpList("TGrpTable.GrpFieldList"),
    G::AggList("TGrpTable.AggFieldList"),
    TextRow<TGrpTable, &TGTable::GetNotCompositeGroupFields, &TGTable::SetNotCompositeGroupFields>(
        "TGrpTable.NotCompositeGroupFields"),
    TextRow<TGrpTable, &TGTable::GetEmptyGroupStr, &TGTable::SetEmptyGroupStr>("TGrpTable.EmptyGroupStr"),
    TextRow<TGrpTable, &TGTable::GetFillSymbol, &TGTable::SetFillSymbol>("TGrpTable.FillSymbol"),
    G::DisplayFormat("TGrpTable.GroupDisplayFormat"),
    // TAnlTable
    A::HideGroupBy("TAnlTable.HideGroupByFields"),
    A::HideOther("TAnlTable.HideOtherFields"),
    TextRow<TAnlTable, &TGTable::GetGroupByFields, &TGTable::SetGroupByFields>("TAnlTable.GroupByFields"),
    TextRow<TAnlTable, &TAnlTable::GetBalanceFields, &TAnlTable::SetBalanceFields>("TAnlTable.BalanceFields"),
    TextRow<TAnlTable, &TGTable::GetAggregateFields, &TGTable::SetAggregateFields>("TAnlTable.AggregateFields"),
    TextRow<TAnlTable, &TAnlTable::GetSaldoFields, &TAnlTable::SetSaldoFields>("TAnlTable.SaldoFields"),
    TextRow<TAnlTable, &TAnlTable::GetSaldoDbFields, &TAnlTable::SetSaldoDbFields>("TAnlTable.SaldoDbFields"),
    TextRow<TAnlTable, &TAnlTable::GetSaldoKrFields, &TAnlTable::SetSaldoKrFields>("TAnlTable.SaldoKrFields"),
    TextRow<TAnlTable, &TGTable::GetVisibleFields, &TGTable::SetVisibleFields>("TAnlTable.VisibleFields"),
    TextRow<TAnlTable, &TGTable::GetUnVisibleFields, &TGTable::SetUnVisibleFields>("TAnlTable.UnVisibleFields"),
    TextRow<TAnlTable, &TGTable::GetGrpLevelField, &TGTable::SetGrpLevelField>("TAnlTable.GrpLevelField"),
    TextRow<TAnlTable, &TGTable::GetGrpSubLevelField, &TGTable::SetGrpSubLevelField>("TAnlTable.GrpSubLevelField"),
    A::Composite("TAnlTable.CompositeFields"),
    PropRow("TAnlTable.BalFieldCount", "integer", Get<TAnlTable, &TAnlTable::GetBalFieldCount>),
    A::GrpCount("TAnlTable.GrpFieldCount"),
    A::AggCount("TAnlTable.AggFieldCount"),
    A::GrpField("TAnlTable.GrpField"),
    A::GrpSubField("TAnlTable.GrpSubField"),
    A::GrpList("TAnlTable.GrpFieldList"),
    A::AggList("TAnlTable.AggFieldList"),
    IdxRow("TAnlTable.BalFieldList", "TField", "integer", GetIdx<TAnlTable, &TAnlTable::GetBalFieldList>),
    TextRow<TAnlTable, &TGTable::GetNotCompositeGroupFields, &TGTable::SetNotCompositeGroupFields>(
        "TAnlTable.NotCompositeGroupFields"),
    TextRow<TAnlTable, &TGTable::GetEmptyGroupStr, &TGTable::SetEmptyGroupStr>("TAnlTable.EmptyGroupStr"),
    TextRow<TAnlTable, &TGTable::GetFillSymbol, &TGTable::SetFillSymbol>("TAnlTable.FillSymbol"),
    A::DisplayFormat("TAnlTable.GroupDisplayFormat"),
};

// --- The list table ----------------------------------------------------------

// bool SetupConstraints(): the table's operation, guarded (false after an
// error, whose text goes to service hsKeepError).
void SetupConstraintsCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TListTable>();
  c.Guard([&] { c.Return(t->SetupConstraints()); }, Variant(false));
}

void ClearListFieldDefs(TListTable* t) {
  t->DBListFieldDefs()->Clear();
  t->CheckListFields();
}
void ClearListFieldDef(TListTable* t, AnsiString field) {
  t->DBListFieldDefs()->ClearListFieldDef(field);
  t->CheckListFields();
}
// The list is class-tested before anything changes.
void AddListFieldDefs(TListTable* t, AnsiString field, TStrings* lines) {
  t->DBListFieldDefs()->AddListFieldDef(field, lines);
  t->CheckListFields();
}
void AddListFieldDef(TListTable* t, AnsiString field, std::int32_t id, AnsiString text) {
  t->DBListFieldDefs()->AddListFieldDef(field, id, text);
  t->CheckListFields();
}

// AddGlosDef(expression, key fields, glossary, lookup fields, result
// field): the definition is added first and then filled in that order, so
// it stays when a later step fails; the glossary goes through the
// definition's setter (a value that is no data set: none).
void AddCalcGlosDefCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 5);
  auto* field = c.Self<TDBCalcField>();
  TCFGlosDef* d = field->GlosDefs()->Add();
  d->Expression = c.Str(0);
  d->KeyFields = c.Str(1);
  d->SetLookupDataSet(CastOrNil<TDataSet>(c.Arg(2)));
  d->LookupFields = c.Str(3);
  d->LookupResultField = c.Str(4);
}

const Row kListRows[] = {
    // TDBCalcFields, TDBCalcField
    IdxRow("TDBCalcFields.Items", "TDBCalcField", "integer", GetIdx<TDBCalcFields, &TDBCalcFields::Items>),
    PropRow("TDBCalcField.EmptyString", "string", Get<TDBCalcField, &TDBCalcField::EmptyString>,
            SetMember<TDBCalcField, &TDBCalcField::EmptyString>),
    PropRow("TDBCalcField.FieldName", "string", Get<TDBCalcField, &TDBCalcField::FieldName>,
            SetMember<TDBCalcField, &TDBCalcField::FieldName>),
    PropRow("TDBCalcField.Size", "integer", Get<TDBCalcField, &TDBCalcField::Size>,
            SetMember<TDBCalcField, &TDBCalcField::Size>),
    MethRow("TDBCalcField.ClearGlosDefs", "integer", "",
            Method<TDBCalcField, [](TDBCalcField* f) { f->GlosDefs()->Clear(); }>),
    MethRow("TDBCalcField.AddGlosDef", "integer", "string,string,TDataSet,string,string", AddCalcGlosDefCb),
    // TListTable
    PropRow("TListTable.DBCalcFields", "TDBCalcFields", Get<TListTable, &TListTable::DBCalcFields>),
    PropRow("TListTable._LogEnabled", "bool", Get<TListTable, &TListTable::_LogEnabled>,
            SetMember<TListTable, &TListTable::_LogEnabled>),
    PropRow("TListTable._LogFileName", "string", Get<TListTable, &TListTable::_LogFileName>,
            SetMember<TListTable, &TListTable::_LogFileName>),
    MethRow("TListTable.SetupConstraints", "bool", "", SetupConstraintsCb),
    MethRow("TListTable.RemoveConstraints", "integer", "", Action<TListTable, &TListTable::RemoveConstraints>),
    MethRow("TListTable.ClearListFieldDefs", "integer", "", Method<TListTable, &ClearListFieldDefs>),
    MethRow("TListTable.ClearListFieldDef", "integer", "string", Method<TListTable, &ClearListFieldDef>),
    MethRow("TListTable.AddListFieldDefs", "integer", "string,TStrings", Method<TListTable, &AddListFieldDefs>),
    MethRow("TListTable.AddListFieldDef", "integer", "string,integer,string", Method<TListTable, &AddListFieldDef>),
};

}  // namespace

void RegisterExtraGroupBindings(TFunList* list) { RegisterRows(list, kGroupRows); }
void RegisterExtraListTableBindings(TFunList* list) { RegisterRows(list, kListRows); }
