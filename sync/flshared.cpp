// Shared tables, change stamps, field pairing and value copying of the
// file-server loaders, and the operations both loaders run (see flshared.h).
// Records move on raw record buffers through the engine's record-level
// services; each operation's writes form one transaction over every table
// it writes (shared copy, update table, local table, "reloads"), so a stop
// or a crash part-way leaves all of them as they were before it.
#include "sync/flshared.h"

#include <algorithm>
#include <cstring>

#include "comps/tables/layoutdefs.h"
#include "comps/tables/st_tools.h"
#include "platform/db/bde.h"
#include "platform/db/engine.h"
#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/db/table.h"
#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "sync/reconcile.h"
#include "sync/sr_flmn.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int RecSize(dbe::Cursor* c) {
  CURProps p;
  Check(DbiGetCursorProps(c, p));
  return p.iRecSize;
}

Bytes NewBuf(dbe::Cursor* c) { return Bytes(static_cast<std::size_t>(RecSize(c)) + 16); }

void InitRec(dbe::Cursor* c, Bytes& b) {
  std::fill(b.begin(), b.end(), 0);
  Check(DbiInitRecord(c, b.data()));
}

bool IsText(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }

// The table name without directory and extension ("reloads" key).
AnsiString TableKey(TTable* local) { return ChangeFileExt(ExtractFileName(local->TableName()), ""); }

// The last stamp on the shared copy's STAMP_UPD index ("" when empty).
AnsiString MaxSharedStamp(TTable* shared) {
  AnsiString saved = shared->IndexFieldNames();
  AnsiString savedName = shared->IndexName();
  shared->SetIndexFieldNames("STAMP_UPD");
  shared->Last();
  AnsiString top = shared->Eof() && shared->Bof() ? AnsiString() : TrimRight(shared->FieldByName("STAMP_UPD")->AsString());
  if (!savedName.empty()) shared->SetIndexName(savedName);
  else shared->SetIndexFieldNames(saved);
  return top;
}

}  // namespace

int CompareStamps(const AnsiString& a, const AnsiString& b) {
  int c = std::string_view(a).compare(std::string_view(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Value copying

void CopyFieldValue(dbe::Cursor* dstCur, TField* dstField, int dstNo, std::uint8_t* dstRec, dbe::Cursor* srcCur,
                    TField* srcField, int srcNo, const std::uint8_t* srcRec) {
  std::size_t n = static_cast<std::size_t>(std::max(srcField->DataSize(), dstField->DataSize())) + 16;
  Bytes value(n, 0);
  bool blank = true;
  Check(DbiGetField(srcCur, srcNo, srcRec, value.data(), &blank));
  if (blank) {
    switch (dstField->DataType()) {
      case ftSmallint:
      case ftWord: {
        std::int16_t z = 0;
        Check(DbiPutField(dstCur, dstNo, dstRec, &z));
        return;
      }
      case ftInteger: {
        std::int32_t z = 0;
        Check(DbiPutField(dstCur, dstNo, dstRec, &z));
        return;
      }
      case ftFloat: {
        double z = 0;
        Check(DbiPutField(dstCur, dstNo, dstRec, &z));
        return;
      }
      default:
        Check(DbiPutField(dstCur, dstNo, dstRec, nullptr));
        return;
    }
  }
  // Transliteration follows the two paired fields' own settings.
  bool text = (IsText(srcField->DataType()) && IsText(dstField->DataType())) ||
              (srcField->DataType() == ftMemo && dstField->DataType() == ftMemo);
  if (text) {
    char* s = reinterpret_cast<char*>(value.data());
    if (srcField->Transliterate && srcField->DataSet()) srcField->DataSet()->Translate(s, s, false);
    if (dstField->Transliterate && dstField->DataSet()) dstField->DataSet()->Translate(s, s, true);
  }
  Check(DbiPutField(dstCur, dstNo, dstRec, value.data()));
}

void PutIntValue(dbe::Cursor* cur, TField* field, int no, int value, std::uint8_t* rec) {
  switch (field->DataType()) {
    case ftSmallint:
    case ftWord: {
      std::int16_t v = static_cast<std::int16_t>(value);
      Check(DbiPutField(cur, no, rec, &v));
      break;
    }
    case ftInteger: {
      std::int32_t v = value;
      Check(DbiPutField(cur, no, rec, &v));
      break;
    }
    case ftFloat: {
      double v = value;
      Check(DbiPutField(cur, no, rec, &v));
      break;
    }
    default:
      Check(DbiPutField(cur, no, rec, nullptr));
  }
}

int GetIntValue(dbe::Cursor* cur, TField* field, int no, int& value, const std::uint8_t* rec) {
  std::uint8_t raw[16] = {};
  bool blank = true;
  DBIResult r = DbiGetField(cur, no, rec, raw, &blank);
  if (r != DBIERR_NONE) return r;
  if (blank) {
    value = 0;
    return r;
  }
  switch (field->DataType()) {
    case ftSmallint:
    case ftWord: {
      std::int16_t v;
      std::memcpy(&v, raw, 2);
      value = v;
      break;
    }
    case ftInteger: {
      std::int32_t v;
      std::memcpy(&v, raw, 4);
      value = v;
      break;
    }
    case ftFloat: {
      double v;
      std::memcpy(&v, raw, 8);
      value = static_cast<int>(v);
      break;
    }
    default:
      break;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Stamps, "reloads" and the shared copy

TFileLoaderCore::TFileLoaderCore(TFileServerManager* manager)
    : Manager(manager), RightsCache(std::make_unique<TRightsList>()) {
  ResetStamps();
}

TFileLoaderCore::~TFileLoaderCore() { RightsCache->ClearObjects(); }

void TFileLoaderCore::ResetStamps() { OwnStamp = MaxStamp = CurrentStamp = kNoStamp; }

void TFileLoaderCore::OpenSharedTable(TTable* local, TTable* shared, bool excludeDeleted, const AnsiString& syncField) {
  shared->SetTableType(local->TableType());
  // The shared copy lives in the shared database itself: a directory part of
  // the local name never leads elsewhere.
  shared->SetTableName(ExtractFileName(local->TableName()));
  shared->SetDatabaseName(Manager->GetSharedDatabaseName());
  if (excludeDeleted) {
    shared->SetFilter(syncField + " <> 3");
    shared->SetFiltered(true);
  }
  shared->Open();
}

void TFileLoaderCore::ReadReloads(TTable* local, int userId) {
  ResetStamps();
  TTable r(nullptr);
  r.SetDatabaseName(Manager->GetSharedDatabaseName());
  r.SetTableType(ttParadox);
  r.SetTableName("reloads");
  r.Open();
  AnsiString user = IntToStr(userId), key = TableKey(local);
  TField* usr = r.FieldByName("USR");
  TField* tname = r.FieldByName("TNAME");
  TField* stamp = r.FieldByName("STAMP_UPD");
  for (r.First(); !r.Eof(); r.Next()) {
    if (AnsiCompareText(Trim(tname->AsString()), key) != 0) continue;
    AnsiString s = TrimRight(stamp->AsString());
    if (AnsiCompareText(Trim(usr->AsString()), user) == 0 && CompareStamps(s, OwnStamp) > 0) OwnStamp = s;
    if (CompareStamps(s, MaxStamp) > 0) MaxStamp = s;
  }
  r.Close();
}

void TFileLoaderCore::WriteReloads(TTable* local, int userId, dbe::Transaction* tx) {
  TTable r(nullptr);
  r.SetDatabaseName(Manager->GetSharedDatabaseName());
  r.SetTableType(ttParadox);
  r.SetTableName("reloads");
  r.Open();
  if (tx) tx->Join(r.Handle()->GetTable().shared_from_this());
  AnsiString user = IntToStr(userId), key = TableKey(local);
  TField* usr = r.FieldByName("USR");
  TField* tname = r.FieldByName("TNAME");
  bool found = false;
  for (r.First(); !r.Eof(); r.Next()) {
    if (AnsiCompareText(Trim(usr->AsString()), user) == 0 && AnsiCompareText(Trim(tname->AsString()), key) == 0) {
      found = true;
      break;
    }
  }
  if (found) {
    r.Edit();
  } else {
    r.Append();
    usr->SetAsString(user);
    tname->SetAsString(key);
  }
  r.FieldByName("STAMP_UPD")->SetAsString(CurrentStamp);
  r.Post();
  r.Close();
}

void TFileLoaderCore::RaiseMaxStamp(TTable* shared) {
  AnsiString top = MaxSharedStamp(shared);
  if (CompareStamps(top, MaxStamp) > 0) MaxStamp = top;
}

void TFileLoaderCore::MakeChangeStamp() {
  stampToolsInitStampBuffer(StampBuffer);
  StampCounter = 0;
  stampToolsGenerateStamp(StampBuffer, StampCounter);
  CurrentStamp = StampBuffer;
  // Not above every stamp known (a clock behind the others, or several
  // operations within one clock tick): one above the greatest.
  if (CompareStamps(CurrentStamp, MaxStamp) <= 0) {
    std::memset(StampBuffer, 0, sizeof StampBuffer);
    std::memcpy(StampBuffer, MaxStamp.data(), std::min<std::size_t>(12, MaxStamp.size()));
    stampToolsGetStampValue(StampBuffer, StampCounter);
    stampToolsGenerateStampInc(StampBuffer, StampCounter);
    CurrentStamp = StampBuffer;
  }
}

void TFileLoaderCore::NextChangeStamp() {
  stampToolsGenerateStampInc(StampBuffer, StampCounter);
  CurrentStamp = StampBuffer;
}

void TFileLoaderCore::PairFields(TTable* local, TTable* shared, TTable* upd, const AnsiString& syncField) {
  pairs_.clear();
  key_pairs_.clear();
  TField* ls = local->FindField(syncField);
  local_sync_no_ = ls ? ls->FieldNo() : 0;
  TField* ss = shared ? shared->FindField(syncField) : nullptr;
  shared_sync_no_ = ss ? ss->FieldNo() : 0;
  TField* st = shared ? shared->FindField("STAMP_UPD") : nullptr;
  shared_stamp_no_ = st ? st->FieldNo() : 0;
  for (int i = 0; i < local->FieldCount(); ++i) {
    TField* l = local->Fields().Fields(i);
    if (l->FieldKind() != fkData || l->FieldNo() == local_sync_no_) continue;
    TFieldPair p;
    p.Local = l;
    p.LocalNo = l->FieldNo();
    if (shared) {
      TField* s = shared->FindField(l->FieldName());
      if (!s || s->DataType() != l->DataType() || s->DataSize() != l->DataSize()) continue;
      p.Shared = s;
      p.SharedNo = s->FieldNo();
    }
    if (upd) {
      TField* u = upd->FindField(l->FieldName());
      if (!u || u->DataType() != l->DataType() || u->DataSize() != l->DataSize()) continue;
      p.Upd = u;
      p.UpdNo = u->FieldNo();
    }
    pairs_.push_back(p);
  }
}

void TFileLoaderCore::Locked(const std::function<void()>& body) {
  Manager->CheckConnection();
  Manager->WriteLock();
  struct Release {
    TFileServerManager* m;
    ~Release() { m->UnLock(); }
  } release{Manager};
  body();
}

namespace {

// A transaction over the tables an operation writes; rolled back unless committed.
struct Tx {
  dbe::Transaction tx;
  void Join(TTable* t) {
    if (t && t->Handle()) tx.Join(t->Handle()->GetTable().shared_from_this());
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Load, refresh, transfer, counts, rights

void TFileLoaderCore::DoLoad(TSyncTable& t) {
  Locked([&] {
    TTable shared(nullptr);
    OpenSharedTable(t.Table, &shared, true, t.SyncFieldName);
    ReadReloads(t.Table, t.UserID);
    RaiseMaxStamp(&shared);
    MakeChangeStamp();
    PairFields(t.Table, &shared, nullptr, t.SyncFieldName);
    dbe::Cursor* lc = t.Table->Handle();
    dbe::Cursor* sc = shared.Handle();
    Bytes rec = NewBuf(lc);
    Tx tx;
    tx.Join(t.Table);
    for (shared.First(); !shared.Eof(); shared.Next()) {
      const std::uint8_t* src = shared.ActiveBuffer();
      InitRec(lc, rec);
      for (const TFieldPair& p : pairs_) CopyFieldValue(lc, p.Local, p.LocalNo, rec.data(), sc, p.Shared, p.SharedNo, src);
      Check(DbiAppendRecord(lc, rec.data()));
    }
    // The stamp is written in the same transaction as the records.
    WriteReloads(t.Table, t.UserID, &tx.tx);
    tx.tx.Commit();
  });
}

void TFileLoaderCore::DoRefresh(TSyncTable& t) {
  Locked([&] {
    TTable shared(nullptr);
    OpenSharedTable(t.Table, &shared, false, t.SyncFieldName);
    ReadReloads(t.Table, t.UserID);
    shared.SetIndexFieldNames("STAMP_UPD");
    shared.SetRange({Variant(OwnStamp)}, {Variant(AnsiString("zzzzzzzzzzzz"))});
    shared.First();
    if (shared.Eof()) return;  // nothing written since the last read
    RaiseMaxStamp(&shared);
    shared.SetIndexFieldNames("STAMP_UPD");
    shared.SetRange({Variant(OwnStamp)}, {Variant(AnsiString("zzzzzzzzzzzz"))});
    PairFields(t.Table, &shared, nullptr, t.SyncFieldName);
    if (!shared_sync_no_) DatabaseError("Field '" + t.SyncFieldName + "' not found");
    TField* sharedSync = shared.FieldByName(t.SyncFieldName);
    // Search records carry the key fields only.
    std::vector<TFieldPair> keys;
    for (const AnsiString& k : SplitFieldNames(t.KeyFields)) {
      TField* s = shared.FieldByName(k);
      TField* l = t.Table->FieldByName(k);
      keys.push_back({l, s, nullptr, l->FieldNo(), s->FieldNo(), 0});
    }
    dbe::Cursor* lc = t.Table->Handle();
    dbe::Cursor* sc = shared.Handle();
    Bytes search = NewBuf(lc), rec = NewBuf(lc);
    Tx tx;
    tx.Join(t.Table);
    for (shared.First(); !shared.Eof(); shared.Next()) {
      const std::uint8_t* src = shared.ActiveBuffer();
      bool blankKey = false;
      if (t.Entries) {
        Check(DbiGetField(sc, keys[0].SharedNo, src, nullptr, &blankKey));
        if (blankKey) continue;
      }
      InitRec(lc, search);
      for (const TFieldPair& k : keys) CopyFieldValue(lc, k.Local, k.LocalNo, search.data(), sc, k.Shared, k.SharedNo, src);
      int sync = 0;
      Check(static_cast<DBIResult>(GetIntValue(sc, sharedSync, shared_sync_no_, sync, src)));
      DBIResult r = DbiGetRecordForKey(lc, false, 0, 0, search.data(), nullptr);
      if (r != DBIERR_NONE && r != DBIERR_RECNOTFOUND) Check(r);
      RECProps props;
      if (sync >= 0 && sync <= 2) {
        if (r == DBIERR_NONE) {
          Check(DbiGetRecord(lc, dbiWRITELOCK, rec.data(), &props));
          for (const TFieldPair& p : pairs_) CopyFieldValue(lc, p.Local, p.LocalNo, rec.data(), sc, p.Shared, p.SharedNo, src);
          Check(DbiModifyRecord(lc, rec.data(), true));
          if (t.Trace)
            t.Trace("TPDFileLoader::Refresh(), switch(rsModified,pvModified,rsUnmodified), switch(DBIERR_NONE/RECFOUND), "
                    "tbl->modify, AddBackRecords(...rsModified)",
                    "DbiGetRecordForKey(tbl,...)", search.data(), "DbiModifyRecord(tbl,...)", rec.data());
          if (t.AddBack) t.AddBack(props.iPhyRecNum, rsModified);
        } else {
          InitRec(lc, rec);
          for (const TFieldPair& p : pairs_) CopyFieldValue(lc, p.Local, p.LocalNo, rec.data(), sc, p.Shared, p.SharedNo, src);
          Check(DbiAppendRecord(lc, rec.data()));
          if (t.Trace)
            t.Trace("TPDFileLoader::Refresh(), switch(rsModified,pvModified,rsUnmodified), switch(DBIERR_RECNOTFOUND), "
                    "tbl->append, AddBackRecords(...rsInserted)",
                    "DbiGetRecordForKey(tbl,...)", search.data(), "DbiAppendRecord(tbl,...)", rec.data());
          if (t.AddBack) {
            Check(DbiGetRecord(lc, dbiNOLOCK, nullptr, &props));
            t.AddBack(props.iPhyRecNum, rsInserted);
          }
        }
      } else if (sync == 3) {
        if (t.Trace)
          t.Trace(r == DBIERR_NONE ? "TPDFileLoader::Refresh(), switch(pvDeleted), switch(DBIERR_NONE/RECFOUND), "
                                     "tbl->delete, AddBackRecords(...rsDeleted)"
                                   : "TPDFileLoader::Refresh(), switch(pvDeleted), switch(DBIERR_RECNOTFOUND), no action",
                  "DbiGetRecordForKey(tbl,...)", search.data(), "", nullptr);
        if (r == DBIERR_NONE) {
          Check(DbiGetRecord(lc, dbiNOLOCK, nullptr, &props));
          Check(DbiDeleteRecord(lc, nullptr));
          if (t.AddBack) t.AddBack(props.iPhyRecNum, rsDeleted);
          t.Deleted = true;
        }
      } else {
        DatabaseError("Refresh sync field unknown value, Refresh()");
      }
    }
    MakeChangeStamp();
    // The stamp is written in the same transaction as the records.
    WriteReloads(t.Table, t.UserID, &tx.tx);
    if (t.BeforeCommit) t.BeforeCommit(t.Deleted);
    tx.tx.Commit();
  });
}

void TFileLoaderCore::DoTransfer(TSyncTable& t) {
  Locked([&] {
    TTable shared(nullptr);
    shared.SetExclusive(true);
    OpenSharedTable(t.Table, &shared, false, t.SyncFieldName);
    if (shared.RecordCount() > 0) DatabaseError("Remote table is not empty");
    ReadReloads(t.Table, t.UserID);
    RaiseMaxStamp(&shared);
    MakeChangeStamp();
    PairFields(t.Table, &shared, nullptr, t.SyncFieldName);
    dbe::Cursor* lc = t.Table->Handle();
    dbe::Cursor* sc = shared.Handle();
    TField* sharedSync = shared.FieldByName(t.SyncFieldName);
    Bytes rec = NewBuf(sc);
    Tx tx;
    tx.Join(&shared);
    for (t.Table->First(); !t.Table->Eof(); t.Table->Next()) {
      const std::uint8_t* src = t.Table->ActiveBuffer();
      InitRec(sc, rec);
      for (const TFieldPair& p : pairs_) CopyFieldValue(sc, p.Shared, p.SharedNo, rec.data(), lc, p.Local, p.LocalNo, src);
      PutIntValue(sc, sharedSync, shared_sync_no_, 0, rec.data());
      Check(DbiPutField(sc, shared_stamp_no_, rec.data(), CurrentStamp.c_str()));
      Check(DbiAppendRecord(sc, rec.data()));
    }
    NextChangeStamp();
    // The stamp is written in the same transaction as the records.
    WriteReloads(t.Table, t.UserID, &tx.tx);
    tx.tx.Commit();
  });
}

int TFileLoaderCore::DoRecordsCount(TSyncTable& t) {
  int n = 0;
  Locked([&] {
    TTable shared(nullptr);
    OpenSharedTable(t.Table, &shared, true, t.SyncFieldName);
    n = shared.RecordCount();
  });
  return n;
}

int TFileLoaderCore::DoChangeCount(TSyncTable& t) {
  int n = 0;
  Locked([&] {
    ReadReloads(t.Table, t.UserID);
    TTable shared(nullptr);
    OpenSharedTable(t.Table, &shared, false, t.SyncFieldName);
    shared.SetIndexFieldNames("STAMP_UPD");
    shared.SetRange({Variant(OwnStamp)}, {Variant(AnsiString("zzzzzzzzzzzz"))});
    n = shared.RecordCount();
  });
  return n;
}

void TFileLoaderCore::DoUserRights(const AnsiString& remoteName, TTableRightsList* tableRights,
                                   const std::function<void(TTableRightsList*)>& setRights) {
  if (TTableRightsList* cached = RightsCache->GetTableRights(remoteName)) {
    setRights(cached);
    return;
  }
  Manager->ReceiveUserRights(remoteName, tableRights);
  RightsCache->AssignTableRights(remoteName, tableRights);
}

// ---------------------------------------------------------------------------
// Shared-store creation

void CreateSharedCopy(TTable* local, const AnsiString& sharedDb, const AnsiString& keyFields, bool glossary,
                      const AnsiString& syncField) {
  TTable s(nullptr);
  s.SetDatabaseName(sharedDb);
  s.SetTableType(local->TableType());
  s.SetTableName(ExtractFileName(local->TableName()));
  AddLayoutFieldDefs(local->Handle()->Layout(), s.FieldDefs());
  if (!s.FieldDefs().Find(syncField)) s.FieldDefs().Add(syncField, ftSmallint);
  s.FieldDefs().Add("STAMP_UPD", ftString, 12);
  if (glossary) s.IndexDefs().Add("", keyFields, {ixPrimary});
  else s.IndexDefs().Add(keyFields, keyFields, {ixOrdinal});
  s.IndexDefs().Add("STAMP_UPD", "STAMP_UPD", {ixOrdinal});
  s.CreateTable();
}

void CreateReloadsTable(const AnsiString& sharedDb) {
  TTable r(nullptr);
  r.SetDatabaseName(sharedDb);
  r.SetTableType(ttParadox);
  r.SetTableName("reloads");
  r.FieldDefs().Add("USR", ftString, 20);
  r.FieldDefs().Add("TNAME", ftString, 64);
  r.FieldDefs().Add("STAMP_UPD", ftString, 12);
  r.CreateTable();
}

void CreateRightsTable(const AnsiString& sharedDb) {
  TTable r(nullptr);
  r.SetDatabaseName(sharedDb);
  r.SetTableType(ttParadox);
  r.SetTableName("rights");
  r.FieldDefs().Add("USR", ftString, 20);
  r.FieldDefs().Add("TNAME", ftString, 64);
  r.FieldDefs().Add("OWR", ftString, 20);
  r.FieldDefs().Add("EDIT_RIGHT", ftSmallint);
  r.FieldDefs().Add("DELETE_RIGHT", ftSmallint);
  r.FieldDefs().Add("INSERT_RIGHT", ftSmallint);
  r.CreateTable();
}
