// Macro bindings of the balance machinery and the maintenance table: the
// balance engine TBslExec, the saldo engine TSldExec, the balance table
// TBalTable with its field-name settings flattened onto the table, and the
// maintenance operations of TMTable; then the permanent query TPQuery and
// the archive component TCompress.
#include <cstdint>

#include "bindings/bindkit.h"
#include "bindings/s_extra_p.h"
#include "comps/tables/backup.h"
#include "comps/tables/baltable.h"
#include "comps/tables/bslexec.h"
#include "comps/tables/fmminmax.h"
#include "comps/tables/mtable.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/pquery.h"
#include "comps/tables/sldexec.h"
#include "macro/compiler/funlist.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"

using namespace bind;

namespace {

// The task's temporary database, the default of tables opened without one.
constexpr const char* kDefaultDatabase = "zkTemp";

// bool Op(): true once the operation returns; false after an Exception,
// whose text goes to service hsKeepError.
template <class C, auto Op>
void Guarded(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* o = c.Self<C>();
  c.Guard(
      [&] {
        (o->*Op)();
        c.Return(true);
      },
      Variant(false));
}

// bool OpenDetach(): an open table stays as it is (true). A closed one gets
// the temporary database when it names none and opens detached; a failure is
// reported, and a table of the default type is then tried as Paradox, dBASE
// and FoxPro in turn (those failures are neither reported nor returned),
// the result being whether it opened.
void OpenDetachCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TMTable>();
  bool result = true;
  if (!t->Active()) {
    if (t->DatabaseName().empty()) t->SetDatabaseName(kDefaultDatabase);
    bool failed = false;
    try {
      t->OpenDetach();
    } catch (const Exception& e) {
      c.ReportFailure(e.Message);
      failed = true;
      result = false;
    }
    if (failed && t->TableType() == ttDefault) {
      for (TTableType type : {ttParadox, ttDBase, ttFoxPro}) {
        t->SetTableType(type);
        try {
          t->OpenDetach();
          break;
        } catch (const Exception&) {
        }
      }
      result = t->Active();
    }
  }
  c.Return(result);
}

template <class C, auto G, auto S>
constexpr Row Text(const char* name) {
  return PropRow(name, "string", Get<C, G>, Set<C, S>);
}
template <class C>
constexpr Row ProgressRow(const char* name) {
  return PropRow(name, "TProgressBar", Get<C, &C::GetProgressBar>,
                 Set<C, [](C* e, OrNil<TProgressBar> p) { e->SetProgressBar(p.Object); }>);
}
template <class C>
constexpr Row PDTableRow(const char* name) {
  return PropRow(name, "TPDTable", Get<C, &C::PDTable>,
                 Set<C, [](C* e, OrNil<TPDTable> t) { e->SetPDTable(t.Object); }>);
}

using B = TBalTable;

const Row kBalanceRows[] = {
    // TBslExec
    PDTableRow<TBslExec>("TBslExec.PDTable"),
    PropRow("TBslExec.BalTable", "TBalTable", Get<TBslExec, &TBslExec::BalTable>,
            Set<TBslExec, [](TBslExec* e, OrNil<TBalTable> t) { e->SetBalTable(t.Object); }>),
    PropRow("TBslExec.BalPrevSet", "TDataSet", Get<TBslExec, &TBslExec::BalPrevSet>,
            Set<TBslExec, [](TBslExec* e, OrNil<TDataSet> d) { e->SetBalPrev(d.Object); }>),
    PropRow("TBslExec.StandTable", "TPDTable", Get<TBslExec, &TBslExec::StandTable>,
            Set<TBslExec, [](TBslExec* e, OrNil<TPDTable> t) { e->SetStandTable(t.Object); }>),
    ProgressRow<TBslExec>("TBslExec.ProgressBar"),
    MethRow("TBslExec.FullExecute", "bool", "", Guarded<TBslExec, &TBslExec::FullExecute>),
    MethRow("TBslExec.FastExecute", "bool", "", Method<TBslExec, &TBslExec::FastExecute>),
    // TMTable
    MethRow("TMTable.PackTable", "integer", "", Action<TMTable, &TMTable::PackTable>),
    MethRow("TMTable.ShowDeleted", "integer", "bool", Method<TMTable, &TMTable::ShowDeleted>),
    MethRow("TMTable.DeleteAll", "integer", "", Action<TMTable, &TMTable::DeleteAll>),
    MethRow("TMTable.DeleteIndexes", "bool", "", Guarded<TMTable, &TMTable::DeleteIndexes>),
    MethRow("TMTable.RebuildIndexes", "bool", "", Guarded<TMTable, &TMTable::RebuildIndexes>),
    MethRow("TMTable.OpenDetach", "bool", "", OpenDetachCb),
    // TBalTable
    Text<B, &B::GetStamp, &B::SetStamp>("TBalTable.StampFieldName"),
    Text<B, &B::GetBalFields, &B::SetBalFields>("TBalTable.BalFieldsNames"),
    Text<B, &B::GetDbFields, &B::SetDbFields>("TBalTable.DbObFieldsNames"),
    Text<B, &B::GetKrFields, &B::SetKrFields>("TBalTable.KrObFieldsNames"),
    Text<B, &B::GetSldFields, &B::SetSldFields>("TBalTable.SldFieldsNames"),
    PropRow("TBalTable.BalFieldCount", "integer", Get<B, &B::GetBalFieldCount>),
    // A closed table has no turnover lists: the count then raises the
    // table's "Count of fields aggregate do not suit".
    PropRow("TBalTable.AggFieldCount", "integer", Get<B, &B::GetAggFieldCount>),
    IdxRow("TBalTable.BalFieldList", "TField", "integer", GetIdx<B, &B::GetBalList>),
    IdxRow("TBalTable.DbFieldList", "TField", "integer", GetIdx<B, &B::GetDbList>),
    IdxRow("TBalTable.KrFieldList", "TField", "integer", GetIdx<B, &B::GetKrList>),
    IdxRow("TBalTable.SldFieldList", "TField", "integer", GetIdx<B, &B::GetSldList>),
    // TSldExec
    PDTableRow<TSldExec>("TSldExec.PDTable"),
    PropRow("TSldExec.SldTable", "TBalTable", Get<TSldExec, &TSldExec::SldTable>,
            Set<TSldExec, [](TSldExec* e, OrNil<TBalTable> t) { e->SetSldTable(t.Object); }>),
    ProgressRow<TSldExec>("TSldExec.ProgressBar"),
    MethRow("TSldExec.Execute", "bool", "", Method<TSldExec, &TSldExec::Execute>),
};

// --- Backups -------------------------------------------------------------------

// The task's documents database, whose directory backups work in.
constexpr const char* kDocumentsDatabase = "zkPrimDocs";

// The documents directory with one trailing separator: the directory of the
// program's database of that name, else of the session alias; neither
// raises the session's unknown-alias error.
AnsiString DocumentsDirectory() {
  if (TDatabase* db = Session->FindDatabase(kDocumentsDatabase)) return NormalDir(db->Directory());
  TStringList params;
  Session->GetAliasParams(kDocumentsDatabase, &params);
  return NormalDir(params.Values("PATH"));
}

// CompressFiles, ExpandFiles, DeleteFiles, ListCompressedFile (archive,
// files): the list is class-tested and the directory found outside the
// guard; the operation works in the documents directory and its count is
// the result; an Exception is reported through service hsKeepError and gives -1.
template <int (TBackUp::*Op)(const AnsiString&, TStrings*)>
void BackupCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  auto* backup = c.Self<TBackUp>();
  auto* files = c.Obj<TStrings>(1);
  const AnsiString dir = DocumentsDirectory();
  c.Guard(
      [&] {
        backup->TargetPath = dir;
        const AnsiString archive = c.Str(0);
        c.Return(static_cast<std::int32_t>((backup->*Op)(archive, files)));
      },
      Variant(-1));
}

// The compression method is one byte: the setter keeps the low 8 bits.
std::int32_t CompressionModeOf(TBackUp* b) { return static_cast<std::uint8_t>(b->CompressionMode()); }
void SetCompressionMode(TBackUp* b, std::int32_t v) {
  b->SetCompressionMode(static_cast<TCompressionMethod>(static_cast<std::uint8_t>(v)));
}

const Row kQueryArchiveRows[] = {
    // TPQuery
    PropRow("TPQuery.OverWrite", "bool", Get<TPQuery, &TPQuery::OverWrite>, SetMember<TPQuery, &TPQuery::OverWrite>),
    PropRow("TPQuery.TableName", "string", Get<TPQuery, &TPQuery::TableName>,
            SetMember<TPQuery, &TPQuery::TableName>),
    MethRow("TPQuery.MakePermanent", "integer", "", Action<TPQuery, &TPQuery::MakePermanent>),
    // TCompress
    PropRow("TCompress.CompressedPercentage", "integer", Get<TCompress, &TCompress::CompressedPercentage>),
    PropRow("TCompress.CompressionTime", "integer", Get<TCompress, &TCompress::CompressionTime>),
    // TBackUp
    PropRow("TBackUp.AbortProcess", "bool", Get<TBackUp, &TBackUp::AbortProcess>,
            SetMember<TBackUp, &TBackUp::AbortProcess>),
    PropRow("TBackUp.OverWrite", "bool", Get<TBackUp, &TBackUp::OverWrite>, Set<TBackUp, &TBackUp::SetOverWrite>),
    PropRow("TBackUp.CompressionMode", "integer", Get<TBackUp, &CompressionModeOf>,
            Set<TBackUp, &SetCompressionMode>),
    PropRow("TBackUp.ProgressBar", "TProgressBar", Get<TBackUp, &TBackUp::ProgressBar>,
            Set<TBackUp, [](TBackUp* b, OrNil<TProgressBar> p) { b->SetProgressBar(p.Object); }>),
    PropRow("TBackUp.ProgressLabel", "TLabel", Get<TBackUp, &TBackUp::ProgressLabel>,
            Set<TBackUp, [](TBackUp* b, OrNil<TLabel> l) { b->SetProgressLabel(l.Object); }>),
    MethRow("TBackUp.CompressFiles", "integer", "string,TStrings", BackupCb<&TBackUp::CompressFiles>),
    MethRow("TBackUp.ExpandFiles", "integer", "string,TStrings", BackupCb<&TBackUp::ExpandFiles>),
    MethRow("TBackUp.DeleteFiles", "integer", "string,TStrings", BackupCb<&TBackUp::DeleteFiles>),
    MethRow("TBackUp.ListCompressedFile", "integer", "string,TStrings", BackupCb<&TBackUp::ListCompressedFile>),
    // TFmMinMax
    PropRow("TFmMinMax.Active", "bool", Get<TFmMinMax, &TFmMinMax::Active>, Set<TFmMinMax, &TFmMinMax::SetActive>),
};

}  // namespace

void RegisterExtraBalanceBindings(TFunList* list) { RegisterRows(list, kBalanceRows); }
void RegisterExtraQueryArchiveBindings(TFunList* list) { RegisterRows(list, kQueryArchiveRows); }
