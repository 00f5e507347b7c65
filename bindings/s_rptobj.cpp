// The page browser, the XML-in-blob component, the data object, its records
// and the document holder as macro names, and the eight document functions
// of a report run. Generated report modules rely on First, Next, Eof,
// Level, SkipNextEmpty, Src, Dest and on all eight functions.
#include "bindings/s_rptobj.h"

#include "bindings/bindkit.h"
#include "comps/controls/rvbrw.h"
#include "comps/xmldata/xmlflds.h"
#include "macro/compiler/funlist.h"
#include "platform/db/dataset.h"
#include "platform/db/table.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "reports/dataobj.h"
#include "reports/rvholder.h"
#include "reports/rvutils.h"

using namespace bind;

namespace {

using DO = TDataObject;
using Rec = TDataObjectRecord;
using Brw = TRichViewBrowser;
using XF = TXMLFields;

// The browser's file operations and the XML-in-blob operations report an
// error of the class library's family (argument conversion included)
// through the host and answer false; otherwise true.
template <class C, int Argc, void (*Op)(C*, const Call&)>
void GuardedN(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // Argc is the number of macro arguments and has to agree with the parameter list in the row that
  // uses this callback: 1 goes with "string", 0 with an empty list.
  Call c(stack, sp, x, Argc);
  // The object is fetched before the guard starts, so a failure to obtain it is not turned into
  // the false answer below.
  C* o = c.Self<C>();
  // The body runs inside Guard, which reports a caught error to the host and puts the last
  // argument, false, in the result. A macro therefore sees a failed operation as a plain false and
  // goes on running.
  c.Guard(
      [&] {
        // Op receives the Call rather than ready arguments, so that c.Str(0) is evaluated in here.
        // Converting the argument before the guard would let a conversion error escape it.
        Op(o, c);
        // Reached only when Op has returned normally. If LoadFromFile throws, for instance, this
        // line is skipped and the result is the guard's false. The operations have type void, so
        // true means no more than that nothing was thrown.
        c.Return(true);
      },
      Variant(false));
}

// This and the next functions are the Op arguments of GuardedN. They need no error handling of
// their own, and they must let exceptions through, since an exception is the one sign by which
// GuardedN tells failure from success.
void BrwLoad(Brw* b, const Call& c) { b->LoadFromFile(c.Str(0)); }
void BrwGoto(Brw* b, const Call& c) { b->GotoFile(c.Str(0)); }
// The Call is unnamed here and in the next three because their rows declare no arguments; it stays
// in the signature since GuardedN takes a single function type for Op.
void XfLoad(XF* f, const Call&) { f->LoadXMLTable(); }
void XfInit(XF* f, const Call&) { f->InitXMLTable(); }
void XfSave(XF* f, const Call&) { f->SaveXMLTable(); }
void XfDelete(XF* f, const Call&) { f->DeleteXMLTable(); }
// Unlike its four neighbours this one reads an argument, so its row has to use GuardedN with an
// Argc of 1.
void XfCreate(XF* f, const Call& c) { f->CreateXMLTable(c.Str(0)); }

// ExistsXMLTable answers the component's own result; false after an error.
void XfExists(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // GuardedN would not do here: it answers true whenever the operation returns, so a component
  // that answers false would come out as true.
  Call c(stack, sp, x, 0);
  XF* f = c.Self<XF>();
  // False has two meanings for the macro: the component said the table does not exist, or the
  // question itself failed. Only the report sent to the host tells them apart.
  c.Guard([&] { c.Return(f->ExistsXMLTable()); }, Variant(false));
}

// Methods write no result: the call yields what Part of the convention says.
void ClearRecords(DO* d) { d->ClearRecords(); }
void ClearValues(DO* d) { d->ClearValues(); }
// The moves act on a position held by the data object, not by the binding, so all macro code that
// uses one object shares it. A usual walk calls First, then repeats its work and Next until Eof is
// true.
void First(DO* d) { d->First(); }
void Last(DO* d) { d->Last(); }
void Next(DO* d) { d->Next(); }
void Prev(DO* d) { d->Prev(); }
void SkipNextEmpty(DO* d) { d->SkipNextEmpty(); }
void SkipPrevEmpty(DO* d) { d->SkipPrevEmpty(); }
void AppendRecord(DO* d) { d->AppendRecord(); }
// Ends in the same component method as AppendRecord above, but passes a level. The macro table
// keeps the two apart by name, so a macro that wants to give the level must call AppendRecordEx.
void AppendRecordEx(DO* d, int level) { d->AppendRecord(level); }
// Method takes the macro's arguments in the order of these parameters after the object, so the
// order must match the row's "integer,TDataSet,bool".
void AppendRecordsFromDataSet(DO* d, int level, TDataSet* ds, bool display) {
  // Keep level and display in their places: int and bool convert into each other silently, so the
  // compiler may accept a swap.
  d->AppendRecordsFromDataSet(level, ds, display);
}
void ClearFields(Rec* r) { r->ClearFields(); }
// Both arguments are strings, so neither the compiler nor the row's "string,string" would show a
// swap of name and value.
void AddValue(Rec* r, AnsiString name, AnsiString value) { r->AddValue(name, value); }

// The destination comes first and the source second, as in the row. Both have the same type, as do
// first and count, so a mix-up would compile and work on the wrong document or range.
void AppendItems(TCustomRVData* dest, TCustomRVData* src, int first, int count) {
  RVAppendItems(dest, src, first, count);
}
void CopyItems(TCustomRVData* dest, TCustomRVData* src, int first, int count) {
  RVCopyItems(dest, src, first, count);
}
// Copying and deleting rows have identical signatures; only the function named in each row keeps
// RVCopyRows from deleting.
void CopyRows(TRVTableItemInfo* t, int first, int count) { RVCopyRows(t, first, count); }
void DeleteRows(TRVTableItemInfo* t, int first, int count) { RVDeleteRows(t, first, count); }
// The four replace wrappers differ in two ways: the target is a document's data or a table item,
// and the Rec forms call the separate Rec routines. Here the data object is an ordinary first
// argument, not the object a method is called on.
void ReplaceFields(DO* d, TCustomRVData* doc, int count) { RVReplaceFields(d, doc, count); }
void ReplaceFieldsRec(DO* d, TCustomRVData* doc, int count) { RVReplaceFieldsRec(d, doc, count); }
void ReplaceRowFields(DO* d, TRVTableItemInfo* t, int count) { RVReplaceRowFields(d, t, count); }
void ReplaceRowFieldsRec(DO* d, TRVTableItemInfo* t, int count) { RVReplaceRowFieldsRec(d, t, count); }

// For a method row the wrapper's first parameter is the object and is left out of the type list:
// AppendRecordEx takes a DO and an int but lists just "integer". For a function row every
// parameter is listed, so CopyRows has "TRVTableItemInfo,integer,integer". Rows that declare an
// integer result over a void wrapper have no value to hand back. A property without a setter, such
// as Src, Dest or Eof, is given only a getter.
const Row kRows[] = {
    // TRichViewBrowser
    MethRow("TRichViewBrowser.LoadFromFile", "bool", "string", GuardedN<Brw, 1, BrwLoad>),
    MethRow("TRichViewBrowser.GotoFile", "bool", "string", GuardedN<Brw, 1, BrwGoto>),
    MethRow("TRichViewBrowser.GetCurrentFileName", "string", "",
            Method<Brw, [](Brw* b) { return b->GetCurrentFileName(); }>),
    MethRow("TRichViewBrowser.Refresh", "integer", "", Action<Brw, &Brw::Refresh>),
    MethRow("TRichViewBrowser.Forward", "integer", "", Action<Brw, &Brw::Forward>),
    MethRow("TRichViewBrowser.Back", "integer", "", Action<Brw, &Brw::Back>),
    MethRow("TRichViewBrowser.Home", "integer", "", Action<Brw, &Brw::Home>),
    // TXMLFields
    PropRow("TXMLFields.MasterFieldNames", "string", Get<XF, [](XF* f) { return f->MasterFieldNames(); }>,
            Set<XF, [](XF* f, AnsiString v) { f->SetMasterFieldNames(v); }>),
    PropRow("TXMLFields.MasterSource", "TDataSource", Get<XF, [](XF* f) { return f->GetMasterDataSource(); }>,
            Set<XF, [](XF* f, OrNil<TDataSource> v) { f->SetMasterDataSource(v.Object); }>),
    PropRow("TXMLFields.BlobIncFieldName", "string", Get<XF, [](XF* f) { return f->BlobIncFieldName(); }>,
            Set<XF, [](XF* f, AnsiString v) { f->SetBlobIncFieldName(v); }>),
    PropRow("TXMLFields.BlobFieldNames", "string", Get<XF, [](XF* f) { return f->BlobFieldNames(); }>,
            Set<XF, [](XF* f, AnsiString v) { f->SetBlobFieldNames(v); }>),
    PropRow("TXMLFields.BlobDataFieldNames", "string", Get<XF, [](XF* f) { return f->BlobDataFieldNames(); }>,
            Set<XF, [](XF* f, AnsiString v) { f->SetBlobDataFieldNames(v); }>),
    PropRow("TXMLFields.BlobDataSet", "TTable", Get<XF, [](XF* f) { return f->BlobDataSet(); }>,
            Set<XF, [](XF* f, OrNil<TTable> v) { f->SetBlobDataSet(v.Object); }>),
    PropRow("TXMLFields.XMLDataSet", "TDataSet", Get<XF, [](XF* f) { return f->XMLDataSet(); }>,
            Set<XF, [](XF* f, OrNil<TDataSet> v) { f->SetXMLDataSet(v.Object); }>),
    PropRow("TXMLFields.FieldDefsFile", "string", Get<XF, [](XF* f) { return f->FieldDefsFile(); }>,
            Set<XF, [](XF* f, AnsiString v) { f->SetFieldDefsFile(v); }>),
    PropRow("TXMLFields.AutoUpdate", "bool", Get<XF, [](XF* f) { return f->AutoUpdate(); }>,
            Set<XF, [](XF* f, bool v) { f->SetActive(v); }>),
    MethRow("TXMLFields.LoadXMLTable", "bool", "", GuardedN<XF, 0, XfLoad>),
    MethRow("TXMLFields.InitXMLTable", "bool", "", GuardedN<XF, 0, XfInit>),
    MethRow("TXMLFields.SaveXMLTable", "bool", "", GuardedN<XF, 0, XfSave>),
    MethRow("TXMLFields.DeleteXMLTable", "bool", "", GuardedN<XF, 0, XfDelete>),
    MethRow("TXMLFields.CreateXMLTable", "bool", "string", GuardedN<XF, 1, XfCreate>),
    MethRow("TXMLFields.ExistsXMLTable", "bool", "", XfExists),
    // TDataObject
    PropRow("TDataObject.Level", "integer", Get<DO, [](DO* d) { return d->GetLevel(); }>),
    PropRow("TDataObject.Eof", "bool", Get<DO, [](DO* d) { return d->GetEof(); }>),
    PropRow("TDataObject.Bof", "bool", Get<DO, [](DO* d) { return d->GetBof(); }>),
    PropRow("TDataObject.Values", "TDataObjectRecord", Get<DO, [](DO* d) { return d->Values(); }>),
    PropRow("TDataObject.CurrentRecord", "TDataObjectRecord", Get<DO, [](DO* d) { return d->GetCurrentRecords(); }>),
    PropRow("TDataObject.Count", "integer", Get<DO, [](DO* d) { return d->GetCount(); }>),
    IdxRow("TDataObject.Records", "TDataObjectRecord", "integer",
           GetIdx<DO, [](DO* d, int i) { return d->GetRecords(i); }>),
    MethRow("TDataObject.ClearRecords", "integer", "", Method<DO, ClearRecords>),
    MethRow("TDataObject.ClearValues", "integer", "", Method<DO, ClearValues>),
    MethRow("TDataObject.First", "integer", "", Method<DO, First>),
    MethRow("TDataObject.Last", "integer", "", Method<DO, Last>),
    MethRow("TDataObject.Next", "integer", "", Method<DO, Next>),
    MethRow("TDataObject.Prev", "integer", "", Method<DO, Prev>),
    MethRow("TDataObject.SkipNextEmpty", "integer", "", Method<DO, SkipNextEmpty>),
    MethRow("TDataObject.SkipPrevEmpty", "integer", "", Method<DO, SkipPrevEmpty>),
    MethRow("TDataObject.AppendRecord", "integer", "", Method<DO, AppendRecord>),
    MethRow("TDataObject.AppendRecordEx", "integer", "integer", Method<DO, AppendRecordEx>),
    MethRow("TDataObject.AppendRecordsFromDataSet", "integer", "integer,TDataSet,bool",
            Method<DO, AppendRecordsFromDataSet>),
    // TDataObjectRecord
    PropRow("TDataObjectRecord.Level", "integer", Get<Rec, [](Rec* r) { return r->Level; }>,
            SetMember<Rec, &Rec::Level>),
    PropRow("TDataObjectRecord.Count", "integer", Get<Rec, [](Rec* r) { return r->GetCount(); }>),
    IdxRow("TDataObjectRecord.FieldNames", "string", "integer",
           GetIdx<Rec, [](Rec* r, int i) { return r->GetFieldNames(i); }>),
    IdxRow("TDataObjectRecord.FieldValues", "string", "integer",
           GetIdx<Rec, [](Rec* r, int i) { return r->GetFieldValues(i); }>),
    MethRow("TDataObjectRecord.ClearFields", "integer", "", Method<Rec, ClearFields>),
    MethRow("TDataObjectRecord.GetValue", "string", "string",
            Method<Rec, [](Rec* r, AnsiString name) { return r->GetValue(name); }>),
    MethRow("TDataObjectRecord.FindValue", "bool", "string",
            Method<Rec, [](Rec* r, AnsiString name) { return r->FindValue(name); }>),
    MethRow("TDataObjectRecord.AddValue", "integer", "string,string", Method<Rec, AddValue>),
    // TRichViewHolder
    PropRow("TRichViewHolder.Src", "TRichView", Get<TRichViewHolder, [](TRichViewHolder* h) { return h->Src(); }>),
    PropRow("TRichViewHolder.Dest", "TRichView", Get<TRichViewHolder, [](TRichViewHolder* h) { return h->Dest(); }>),
    // The document functions
    FuncRow("RVAppendItems", "integer", "TCustomRVData,TCustomRVData,integer,integer", Function<AppendItems>),
    FuncRow("RVCopyItems", "integer", "TCustomRVData,TCustomRVData,integer,integer", Function<CopyItems>),
    FuncRow("RVCopyRows", "integer", "TRVTableItemInfo,integer,integer", Function<CopyRows>),
    FuncRow("RVDeleteRows", "integer", "TRVTableItemInfo,integer,integer", Function<DeleteRows>),
    FuncRow("RVReplaceFields", "integer", "TDataObject,TCustomRVData,integer", Function<ReplaceFields>),
    FuncRow("RVReplaceFieldsRec", "integer", "TDataObject,TCustomRVData,integer", Function<ReplaceFieldsRec>),
    FuncRow("RVReplaceRowFields", "integer", "TDataObject,TRVTableItemInfo,integer", Function<ReplaceRowFields>),
    FuncRow("RVReplaceRowFieldsRec", "integer", "TDataObject,TRVTableItemInfo,integer",
            Function<ReplaceRowFieldsRec>),
};

}  // namespace

// The flag is ignored, so the eight document functions are entered together with the component
// members whatever the caller passes.
void RegisterReportObjectBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
