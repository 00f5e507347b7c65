// Macro bindings of the synchronised tables: the entries table TPDTable and
// the glossary table TGlsTable, with their field-name settings flattened
// onto the tables, their field lists, change cache, update table, rights
// checks and server methods. The server methods are guarded: the plain
// forms report an error through service hsKeepError and return false or 0; the
// entries table's `Ex` forms return -1 for another user's lock, -2 for a
// lock-file failure and -3 for any other error.
#include <cstdint>
#include <functional>

#include "bindings/bindkit.h"
#include "bindings/s_extra_p.h"
#include "comps/tables/glstable.h"
#include "comps/tables/pdtable.h"
#include "macro/compiler/funlist.h"
#include "platform/db/fields.h"
#include "platform/vcl/comctrls.h"

using namespace bind;

namespace {

// --- Server methods -----------------------------------------------------------

// The failure codes of the `Ex` forms, told apart by the exception's class:
// the file-server write lock raises EUserLockFileError when another user's
// lock file exists and ELockFileError when the update lock file cannot be
// made or opened exclusively.
constexpr std::int32_t kForeignLock = -1;
constexpr std::int32_t kLockFile = -2;
constexpr std::int32_t kOtherError = -3;

std::int32_t ExCodeOf(const Exception& e) {
  if (e.InheritsFrom("EUserLockFileError")) return kForeignLock;
  if (e.InheritsFrom("ELockFileError")) return kLockFile;
  return kOtherError;
}

// Runs the guarded part of an `Ex` form: an Exception is reported through
// service hsKeepError and its code written.
template <class F>
void GuardEx(const Call& c, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const Exception& e) {
    c.ReportFailure(e.Message);
    c.Result() = Variant::FromInteger(ExCodeOf(e));
  }
}

// bool Op(): true once the operation returns, whatever it returned.
template <class C, auto Op>
void ServerDo(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  c.Guard(
      [&] {
        std::invoke(Op, t);
        c.Return(true);
      },
      Variant(false));
}
// bool Op(): the operation's bool, false after an error.
template <class C, auto Op>
void ServerBool(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  c.Guard([&] { c.Return(static_cast<bool>(std::invoke(Op, t))); }, Variant(false));
}
// integer Op(): the operation's count, 0 after an error.
template <class C, auto Op>
void ServerCount(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  c.Guard([&] { c.Return(static_cast<std::int32_t>(std::invoke(Op, t))); }, Variant(0));
}
// integer OpEx(): 1 once the operation returns.
template <class C, auto Op>
void ServerDoEx(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  GuardEx(c, [&] {
    std::invoke(Op, t);
    c.Return(1);
  });
}
// integer OpEx(): 1 or 0 for the operation's bool.
template <class C, auto Op>
void ServerBoolEx(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  GuardEx(c, [&] { c.Return(std::invoke(Op, t) ? 1 : 0); });
}
// integer OpEx(): the operation's count (never negative).
template <class C, auto Op>
void ServerCountEx(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  C* t = c.Self<C>();
  GuardEx(c, [&] { c.Return(static_cast<std::int32_t>(std::invoke(Op, t))); });
}

// The change cache's size travels as an unsigned 32-bit value (VT_UI4).
template <class C>
void NumberChangesCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  c.Result() = Variant(static_cast<unsigned int>(c.Self<C>()->NumberChanges()));
}

// RestoreRecord(): a pending edit, insert or key entry is cancelled first;
// then the cached change of the current record is undone (browsing with the
// change cache on; otherwise nothing). Writes no result.
void RestoreRecordCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* t = c.Self<TPDTable>();
  const TDataSetState s = t->State();
  if (s == dsEdit || s == dsInsert || s == dsSetKey) t->Cancel();
  t->RestoreRecord();
}

// RemoteYear is a 16-bit year: read as VT_I2, written converted to 16 bits.
void SetRemoteYear(TPDTable* t, std::int16_t year) { t->RemoteYear = year; }

template <class C, auto G, auto S>
constexpr Row Text(const char* name) {
  return PropRow(name, "string", Get<C, G>, Set<C, S>);
}
template <class C, auto M>
constexpr Row TextMember(const char* name) {
  return PropRow(name, "string", Get<C, M>, SetMember<C, M>);
}
template <class C>
constexpr Row LoadUserRightsRow(const char* name) {
  return PropRow(name, "bool", Get<C, &C::LoadUserRights>, SetMember<C, &C::LoadUserRights>);
}
template <class C>
constexpr Row UpdTableEnabledRow(const char* name) {
  return PropRow(name, "bool", Get<C, &C::UpdTableEnabled>, Set<C, &C::SetUpdTableEnabled>);
}
template <class C>
constexpr Row ProgressBarRow(const char* name) {
  return PropRow(name, "TProgressBar", Get<C, &C::GetProgressBar>,
                 Set<C, [](C* t, OrNil<TProgressBar> p) { t->SetProgressBar(p.Object); }>);
}
template <class C, auto F>
constexpr Row FieldRow(const char* name) {
  return PropRow(name, "TField", Get<C, F>);
}
template <class C, auto F>
constexpr Row ListRow(const char* name) {
  return IdxRow(name, "TField", "integer", GetIdx<C, F>);
}
template <class C, auto F>
constexpr Row CountRow(const char* name) {
  return PropRow(name, "integer", Get<C, F>);
}
template <class C, auto F>
constexpr Row BoolMeth(const char* name) {
  return MethRow(name, "bool", "", Method<C, F>);
}
template <class C, auto F>
constexpr Row IntMeth(const char* name) {
  return MethRow(name, "integer", "", Method<C, F>);
}
template <class C, auto F>
constexpr Row ActMeth(const char* name) {
  return MethRow(name, "integer", "", Action<C, F>);
}

using P = TPDTable;
using L = TGlsTable;

const Row kRows[] = {
    // TPDTable: properties
    PropRow("TPDTable.BackupEnabled", "bool", Get<P, &P::BackupEnabled>, Set<P, &P::SetBackupEnabled>),
    Text<P, &P::GetStampFieldName, &P::SetStampFieldName>("TPDTable.StampFieldName"),
    Text<P, &P::GetCopyStampFieldName, &P::SetCopyStampFieldName>("TPDTable.CopyStampFieldName"),
    Text<P, &P::GetUserFieldName, &P::SetUserFieldName>("TPDTable.UserFieldName"),
    Text<P, &P::GetOwnerFieldName, &P::SetOwnerFieldName>("TPDTable.OwnerFieldName"),
    Text<P, &P::GetDbFieldNames, &P::SetDbFieldNames>("TPDTable.DbFieldNames"),
    Text<P, &P::GetKrFieldNames, &P::SetKrFieldNames>("TPDTable.KrFieldNames"),
    Text<P, &P::GetSumFieldNames, &P::SetSumFieldNames>("TPDTable.SumFieldNames"),
    CountRow<P, &P::GetUserID>("TPDTable.UserID"),
    FieldRow<P, &P::GetUserField>("TPDTable.UserField"),
    FieldRow<P, &P::GetOwnerField>("TPDTable.OwnerField"),
    FieldRow<P, &P::GetStampField>("TPDTable.StampField"),
    CountRow<P, &P::GetDbFieldCount>("TPDTable.DbFieldCount"),
    CountRow<P, &P::GetKrFieldCount>("TPDTable.KrFieldCount"),
    CountRow<P, &P::GetSumFieldCount>("TPDTable.SumFieldCount"),
    ListRow<P, &P::GetDbField>("TPDTable.DbField"),
    ListRow<P, &P::GetKrField>("TPDTable.KrFields"),
    ListRow<P, &P::GetSumField>("TPDTable.SumFields"),
    LoadUserRightsRow<P>("TPDTable.LoadUserRights"),
    UpdTableEnabledRow<P>("TPDTable.UpdTableEnabled"),
    TextMember<P, &P::UpdTableName>("TPDTable.UpdTableName"),
    TextMember<P, &P::RemoteTableName>("TPDTable.RemoteTableName"),
    PropRow("TPDTable.RemoteYear", "integer", Get<P, &P::RemoteYear>, Set<P, &SetRemoteYear>),
    ProgressBarRow<P>("TPDTable.ProgressBar"),
    Text<P, &P::GetSyncFieldName, &P::SetSyncFieldName>("TPDTable.SyncFieldName"),
    PropRow("TPDTable.AutoRecalcBalance", "bool", Get<P, &P::AutoRecalcBalance>, SetMember<P, &P::AutoRecalcBalance>),
    PropRow("TPDTable.BalanceRecalculated", "bool", Get<P, &P::BalanceRecalculated>),
    // TPDTable: change cache, update table, rights
    ActMeth<P, &P::SaveChanges>("TPDTable.SaveChanges"),
    ActMeth<P, &P::BeginCancelChanges>("TPDTable.BeginCancelChanges"),
    ActMeth<P, &P::EndCancelChanges>("TPDTable.EndCancelChanges"),
    MethRow("TPDTable.NumberChanges", "integer", "", NumberChangesCb<P>),
    BoolMeth<P, &P::IsChanged>("TPDTable.IsChanged"),
    MethRow("TPDTable.RestoreRecord", "integer", "", RestoreRecordCb),
    IntMeth<P, &P::RecordStatus>("TPDTable.RecordStatus"),
    ActMeth<P, &P::DeleteAll>("TPDTable.DeleteAll"),
    BoolMeth<P, &P::EditRight>("TPDTable.EditRight"),
    BoolMeth<P, &P::DeleteRight>("TPDTable.DeleteRight"),
    BoolMeth<P, &P::InsertRight>("TPDTable.InsertRight"),
    ActMeth<P, &P::ReceiveUserRights>("TPDTable.ReceiveUserRights"),
    IntMeth<P, &P::UpdTableNumberChanges>("TPDTable.UpdTableNumberChanges"),
    BoolMeth<P, &P::IsUpdTableChanged>("TPDTable.IsUpdTableChanged"),
    // TPDTable: server methods
    MethRow("TPDTable.RemoteTableNumberChanges", "integer", "", ServerCount<P, &P::RemoteTableNumberChanges>),
    MethRow("TPDTable.RemoteTableNumberChangesEx", "integer", "", ServerCountEx<P, &P::RemoteTableNumberChanges>),
    MethRow("TPDTable.IsRemoteTableChanged", "bool", "", ServerBool<P, &P::IsRemoteTableChanged>),
    MethRow("TPDTable.IsRemoteTableChangedEx", "integer", "", ServerBoolEx<P, &P::IsRemoteTableChanged>),
    MethRow("TPDTable.LoadFromServer", "bool", "", ServerDo<P, &P::LoadFromServer>),
    MethRow("TPDTable.LoadFromServerEx", "integer", "", ServerDoEx<P, &P::LoadFromServer>),
    MethRow("TPDTable.RefreshFromServer", "bool", "", ServerDo<P, &P::RefreshFromServer>),
    MethRow("TPDTable.RefreshFromServerEx", "integer", "", ServerDoEx<P, &P::RefreshFromServer>),
    MethRow("TPDTable.ApplyToServer", "bool", "", ServerDo<P, &P::ApplyToServer>),
    MethRow("TPDTable.ApplyToServerEx", "integer", "", ServerDoEx<P, &P::ApplyToServer>),
    MethRow("TPDTable.TransferToServer", "bool", "", ServerDo<P, &P::TransferToServer>),
    MethRow("TPDTable.TransferToServerEx", "integer", "", ServerDoEx<P, &P::TransferToServer>),
    MethRow("TPDTable.ServerRecordsCount", "integer", "", ServerCount<P, &P::ServerRecordsCount>),
    MethRow("TPDTable.ServerRecordsCountEx", "integer", "", ServerCountEx<P, &P::ServerRecordsCount>),

    // TGlsTable: properties
    Text<L, &L::GetUserFieldName, &L::SetUserFieldName>("TGlsTable.UserFieldName"),
    Text<L, &L::GetOwnerFieldName, &L::SetOwnerFieldName>("TGlsTable.OwnerFieldName"),
    Text<L, &L::GetKeyFieldNames, &L::SetKeyFieldNames>("TGlsTable.KeyFieldNames"),
    Text<L, &L::GetInfoFieldNames, &L::SetInfoFieldNames>("TGlsTable.InfoFieldNames"),
    CountRow<L, &L::GetUserID>("TGlsTable.UserID"),
    FieldRow<L, &L::GetUserField>("TGlsTable.UserField"),
    FieldRow<L, &L::GetOwnerField>("TGlsTable.OwnerField"),
    CountRow<L, &L::GetKeyFieldCount>("TGlsTable.KeyFieldCount"),
    CountRow<L, &L::GetInfoFieldCount>("TGlsTable.InfoFieldCount"),
    ListRow<L, &L::GetKeyField>("TGlsTable.KeyField"),
    ListRow<L, &L::GetInfoField>("TGlsTable.InfoField"),
    LoadUserRightsRow<L>("TGlsTable.LoadUserRights"),
    UpdTableEnabledRow<L>("TGlsTable.UpdTableEnabled"),
    TextMember<L, &L::UpdTableName>("TGlsTable.UpdTableName"),
    TextMember<L, &L::RemoteTableName>("TGlsTable.RemoteTableName"),
    ProgressBarRow<L>("TGlsTable.ProgressBar"),
    Text<L, &L::GetSyncFieldName, &L::SetSyncFieldName>("TGlsTable.SyncFieldName"),
    // TGlsTable: methods
    ActMeth<L, &L::DeleteAll>("TGlsTable.DeleteAll"),
    ActMeth<L, &L::SaveChanges>("TGlsTable.SaveChanges"),
    MethRow("TGlsTable.NumberChanges", "integer", "", NumberChangesCb<L>),
    BoolMeth<L, &L::IsChanged>("TGlsTable.IsChanged"),
    IntMeth<L, &L::RecordStatus>("TGlsTable.RecordStatus"),
    BoolMeth<L, &L::EditRight>("TGlsTable.EditRight"),
    BoolMeth<L, &L::DeleteRight>("TGlsTable.DeleteRight"),
    BoolMeth<L, &L::InsertRight>("TGlsTable.InsertRight"),
    ActMeth<L, &L::ReceiveUserRights>("TGlsTable.ReceiveUserRights"),
    IntMeth<L, &L::UpdTableNumberChanges>("TGlsTable.UpdTableNumberChanges"),
    BoolMeth<L, &L::IsUpdTableChanged>("TGlsTable.IsUpdTableChanged"),
    MethRow("TGlsTable.RemoteTableNumberChanges", "integer", "", ServerCount<L, &L::RemoteTableNumberChanges>),
    MethRow("TGlsTable.IsRemoteTableChanged", "bool", "", ServerBool<L, &L::IsRemoteTableChanged>),
    MethRow("TGlsTable.LoadFromServer", "bool", "", ServerDo<L, &L::LoadFromServer>),
    MethRow("TGlsTable.RefreshFromServer", "bool", "", ServerDo<L, &L::RefreshFromServer>),
    MethRow("TGlsTable.ApplyToServer", "bool", "", ServerDo<L, &L::ApplyToServer>),
    MethRow("TGlsTable.TransferToServer", "bool", "", ServerDo<L, &L::TransferToServer>),
    MethRow("TGlsTable.ServerRecordsCount", "integer", "", ServerCount<L, &L::ServerRecordsCount>),
};

}  // namespace

void RegisterExtraSyncBindings(TFunList* list) { RegisterRows(list, kRows); }
