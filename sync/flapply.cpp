// The file-server apply: the update table's rows are written into the
// shared copy under the update lock, one transaction per pass (shared copy,
// update table and local table together), and every row that is done leaves
// the update table in that same transaction: a stop or a crash part-way
// never sends a row twice and never loses one. Rows are matched by their
// key, never by walking two tables in step. Conflicts are decided outside
// the lock (the dialog may wait for the user as long as it likes); the
// decisions are then carried out under the lock in a further pass, each
// only if the shared record is still as the user saw it, else it is asked
// about again.
#include <cstring>
#include <map>

#include "platform/db/bde.h"
#include "platform/db/engine.h"
#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/db/table.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "sync/flshared.h"
#include "sync/reconcile.h"
#include "sync/sr_flmn.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a zeroed record buffer for the cursor, 16 bytes longer than the record size it reports. A
// record of 100 bytes gets 116.
Bytes NewBuf(dbe::Cursor* c) {
  CURProps p;
  Check(DbiGetCursorProps(c, p));
  return Bytes(static_cast<std::size_t>(p.iRecSize) + 16);
}

// Prepares a blank record. The whole buffer is zeroed first because `work` and `search` serve
// tables of different record sizes, and bytes of a longer record would otherwise remain. `b` must
// be at least as long as the cursor's record.
void InitRec(dbe::Cursor* c, Bytes& b) {
  std::fill(b.begin(), b.end(), 0);
  Check(DbiInitRecord(c, b.data()));
}

// One row of the update table, copied out before anything is applied. Process deletes rows from
// the table as it goes, which would disturb a walk over the live table.
struct UpdRow {
  Bytes Rec;
  // The raw index key, which may contain zero bytes. It finds the row again for deletion and ties
  // it to its decision in a later round.
  std::string Key;
  int Sync = 0;
};

// Serves twice: AddRow records the key, kind and stamp of a refused row in it, and DoApply later
// adds the action the user chose.
struct Decision {
  std::string Key;
  int Action = qaSkip;
  int Kind = pvModified;
  AnsiString Stamp;  // the shared record's change stamp as the user saw it ("" = none)
};

// Compares one field of two records that may lie in different tables with different layouts, so
// each side is read with its own cursor and field number. Two blanks are equal, and a blank
// differs from any value. `fa` alone sets how the values are compared and over what length.
bool ValuesDiffer(dbe::Cursor* a, TField* fa, int na, const std::uint8_t* ra, dbe::Cursor* b, TField* fb, int nb,
                  const std::uint8_t* rb) {
  // Sized for the larger of the two fields, as each buffer is filled at the size of its own field.
  std::size_t n = static_cast<std::size_t>(std::max(fa->DataSize(), fb->DataSize())) + 16;
  Bytes va(n, 0), vb(n, 0);
  bool ba = true, bb = true;
  Check(DbiGetField(a, na, ra, va.data(), &ba));
  Check(DbiGetField(b, nb, rb, vb.data(), &bb));
  if (ba != bb) return true;
  if (ba) return false;
  bool text = fa->DataType() == ftString || fa->DataType() == ftFixedChar || fa->DataType() == ftMemo;
  if (text) {
    char* sa = reinterpret_cast<char*>(va.data());
    char* sb = reinterpret_cast<char*>(vb.data());
    // Both texts are brought to the program's character set first; the same word stored in two
    // code pages would otherwise count as changed.
    if (fa->Transliterate && fa->DataSet()) fa->DataSet()->Translate(sa, sa, false);
    if (fb->Transliterate && fb->DataSet()) fb->DataSet()->Translate(sb, sb, false);
    // Stops at the terminating zero, so leftover bytes behind the text do not count.
    return std::strncmp(sa, sb, static_cast<std::size_t>(fa->DataSize())) != 0;
  }
  return std::memcmp(va.data(), vb.data(), static_cast<std::size_t>(fa->DataSize())) != 0;
}

}  // namespace

// Holds what one pass under the lock works with. Process takes one update row, looks its key up in
// the local and the shared table, and then writes, drops the row, or files it in `mem` for the
// user. Find leaves the record it found in localRec or sharedRec and the cursor on it; the helpers
// that write or compare depend on both, so they may run only after a successful Find for that
// side.
struct TFileLoaderCore::ApplyState {
  ApplyState(TFileLoaderCore& c, TSyncTable& table, TTable* u) : core(c), t(table), upd(u) {}
  TFileLoaderCore& core;
  TSyncTable& t;
  TTable* upd;
  TTable* shared = nullptr;
  TMemoryTable* mem = nullptr;
  // Cursors of the local, shared, update and reconcile tables, in this order. They belong to the
  // tables and are not freed here.
  dbe::Cursor *lc = nullptr, *sc = nullptr, *uc = nullptr, *mc = nullptr;
  std::vector<TFieldPair> keys;  // key fields on all three tables
  TField* sharedSync = nullptr;
  TField* sharedStamp = nullptr;
  // `work` is the scratch record for each write and `search` the one for key lookups. Keeping them
  // apart from localRec and sharedRec leaves the records found intact while a new one is being
  // built.
  Bytes localRec, sharedRec, search, work, memRec;
  // Null in the first round, when nobody has decided anything yet.
  const std::map<std::string, Decision>* decisions = nullptr;
  std::vector<Decision> rowsMeta;  // per reconcile row, in order: its key and the stamp seen
  int conflicts = 0;

  // Looks a record up by the key fields of `src` (a row of the update table).
  bool Find(dbe::Cursor* cur, bool sharedSide, const std::uint8_t* src, Bytes& out) {
    InitRec(cur, search);
    for (const TFieldPair& k : keys) {
      if (sharedSide) CopyFieldValue(cur, k.Shared, k.SharedNo, search.data(), uc, k.Upd, k.UpdNo, src);
      else CopyFieldValue(cur, k.Local, k.LocalNo, search.data(), uc, k.Upd, k.UpdNo, src);
    }
    // The key is taken from the record image in `search`, by the cursor's current index. Both
    // tables must therefore be ordered by the key fields; DoApply sets this for the shared one.
    DBIResult r = DbiGetRecordForKey(cur, false, 0, 0, search.data(), out.data());
    // A missing record is an ordinary answer; other errors are raised by Check.
    if (r == DBIERR_RECNOTFOUND) return false;
    Check(r);
    return true;
  }

  // Reads from sharedRec, so it is valid only after Find has found the shared record. A value of 3
  // marks a record as deleted.
  int SharedSync() {
    int v = 0;
    Check(static_cast<DBIResult>(GetIntValue(sc, sharedSync, sharedSync->FieldNo(), v, sharedRec.data())));
    return v;
  }
  // A blank stamp becomes the empty string and trailing spaces are cut. Process compares this
  // result with the one AddRow stored, so both have to go through this function.
  AnsiString SharedStampNow() {
    char buf[32] = {};
    bool blank = true;
    Check(DbiGetField(sc, sharedStamp->FieldNo(), sharedRec.data(), buf, &blank));
    return blank ? AnsiString() : TrimRight(AnsiString(buf));
  }

  void DeleteUpdRow(const UpdRow& row) {
    // Searches by the saved raw key instead of a record image. A row that is already gone counts
    // as deleted.
    DBIResult r = DbiGetRecordForKey(uc, true, 0, 0, row.Key.data(), nullptr);
    if (r == DBIERR_RECNOTFOUND) return;
    Check(r);
    Check(DbiDeleteRecord(uc, nullptr));
  }

  // The shared record (current) gets the local record's values.
  void WriteSharedFromLocal(bool append) {
    // An append starts from a blank record. A change rereads the record under a write lock, so
    // that shared fields without a local partner keep their values.
    if (append) InitRec(sc, work);
    else Check(DbiGetRecord(sc, dbiWRITELOCK, work.data(), nullptr));
    for (const TFieldPair& p : core.pairs_)
      CopyFieldValue(sc, p.Shared, p.SharedNo, work.data(), lc, p.Local, p.LocalNo, localRec.data());
    // Written after the paired fields, so that the sync value 0 and the new stamp stand whatever
    // the loop copied. A record marked 3 becomes live again this way.
    PutIntValue(sc, sharedSync, sharedSync->FieldNo(), 0, work.data());
    Check(DbiPutField(sc, sharedStamp->FieldNo(), work.data(), core.CurrentStamp.c_str()));
    if (append) Check(DbiAppendRecord(sc, work.data()));
    else Check(DbiModifyRecord(sc, work.data(), true));
  }

  void MarkSharedDeleted() {
    // The shared record is not removed: it stays with sync value 3 and a new stamp, which is how
    // Process recognises a deletion made by another user.
    Check(DbiGetRecord(sc, dbiWRITELOCK, work.data(), nullptr));
    PutIntValue(sc, sharedSync, sharedSync->FieldNo(), 3, work.data());
    Check(DbiPutField(sc, sharedStamp->FieldNo(), work.data(), core.CurrentStamp.c_str()));
    Check(DbiModifyRecord(sc, work.data(), true));
  }

  // The local record (current) takes the values of `src` on `srcCur`.
  void ModifyLocal(dbe::Cursor* srcCur, bool fromShared, const std::uint8_t* src) {
    RECProps props;
    // Also yields the physical record number, which the AddBack callback needs to name the changed
    // record.
    Check(DbiGetRecord(lc, dbiWRITELOCK, work.data(), &props));
    for (const TFieldPair& p : core.pairs_) {
      if (fromShared) CopyFieldValue(lc, p.Local, p.LocalNo, work.data(), srcCur, p.Shared, p.SharedNo, src);
      else CopyFieldValue(lc, p.Local, p.LocalNo, work.data(), srcCur, p.Upd, p.UpdNo, src);
    }
    Check(DbiModifyRecord(lc, work.data(), true));
    if (t.AddBack) t.AddBack(props.iPhyRecNum, rsModified);
  }

  void AppendLocal(dbe::Cursor* srcCur, bool fromShared, const std::uint8_t* src) {
    InitRec(lc, work);
    for (const TFieldPair& p : core.pairs_) {
      if (fromShared) CopyFieldValue(lc, p.Local, p.LocalNo, work.data(), srcCur, p.Shared, p.SharedNo, src);
      else CopyFieldValue(lc, p.Local, p.LocalNo, work.data(), srcCur, p.Upd, p.UpdNo, src);
    }
    Check(DbiAppendRecord(lc, work.data()));
    if (t.AddBack) {
      RECProps props;
      // The number of a new record is known only once it has been appended, hence the second read.
      Check(DbiGetRecord(lc, dbiNOLOCK, nullptr, &props));
      t.AddBack(props.iPhyRecNum, rsInserted);
    }
  }

  void RemoveLocal() {
    RECProps props;
    // The number has to be read while the record still exists; after the deletion the cursor no
    // longer stands on it.
    Check(DbiGetRecord(lc, dbiNOLOCK, nullptr, &props));
    Check(DbiDeleteRecord(lc, nullptr));
    if (t.AddBack) t.AddBack(props.iPhyRecNum, rsDeleted);
    // DoApply passes this flag to BeforeCommit.
    t.Deleted = true;
  }

  // Compares the shared record with the image logged in the update table, not with the local
  // record. Execute restores local records from the same image, so it holds the values before the
  // user's change; a difference means that the shared copy has moved on since then.
  bool IsRecordChanged(const UpdRow& row) {
    for (const TFieldPair& p : core.pairs_)
      if (ValuesDiffer(uc, p.Upd, p.UpdNo, row.Rec.data(), sc, p.Shared, p.SharedNo, sharedRec.data())) return true;
    return false;
  }

  // A reconcile row: values from the shared record when there is one, else
  // the key and values of the update-table row; the key always from the row.
  void AddRow(const UpdRow& row, int kind, int category, const AnsiString& msg, int action, bool sharedFound,
              bool sharedDeleted) {
    InitRec(mc, memRec);
    for (int i = 0; i < mem->FieldCount(); ++i) {
      TField* m = mem->Fields().Fields(i);
      // Fields whose names begin with "Rec" are the table's own bookkeeping and are filled further
      // down.
      if (m->FieldName().compare(0, 3, "Rec") == 0) continue;
      if (m->FieldNo() == core.local_sync_no_) {
        PutIntValue(mc, m, m->FieldNo(), 0, memRec.data());
        continue;
      }
      TField* s = sharedFound ? shared->FindField(m->FieldName()) : upd->FindField(m->FieldName());
      // A field that is missing on the source side or has another type there stays blank.
      if (!s || s->DataType() != m->DataType()) continue;
      CopyFieldValue(mc, m, m->FieldNo(), memRec.data(), sharedFound ? sc : uc, s, s->FieldNo(),
                     sharedFound ? sharedRec.data() : row.Rec.data());
    }
    auto putSmall = [&](const char* name, int v) {
      TField* f = mem->FieldByName(name);
      PutIntValue(mc, f, f->FieldNo(), v, memRec.data());
    };
    AnsiString text = msg.substr(0, 150);
    Check(DbiPutField(mc, mem->FieldByName("RecErrMsg")->FieldNo(), memRec.data(), text.c_str()));
    Bytes key(static_cast<std::size_t>(mem->FieldByName("RecKeys")->DataSize()) + 2, 0);
    // Copies raw bytes up to the smaller of the two sizes, so neither buffer is overrun.
    std::memcpy(key.data(), row.Key.data(), std::min(key.size(), row.Key.size()));
    Check(DbiPutField(mc, mem->FieldByName("RecKeys")->FieldNo(), memRec.data(), key.data()));
    putSmall("RecKind", kind);
    putSmall("RecCategory", category);
    putSmall("RecValues", 1);
    putSmall("RecAction", action);
    putSmall("RecSrvDel", sharedDeleted ? 1 : 0);
    // The stamp as it is now, under the lock. If the shared record carries another one in the next
    // round, the decision made on this row no longer holds.
    AnsiString stamp = sharedFound ? SharedStampNow() : AnsiString();
    Check(DbiPutField(mc, mem->FieldByName("RecStamp")->FieldNo(), memRec.data(), stamp.c_str()));
    Check(DbiAppendRecord(mc, memRec.data()));
    Decision meta;
    meta.Key = row.Key;
    meta.Kind = kind;
    meta.Stamp = stamp;
    // rowsMeta grows in step with the reconcile table, one entry for each appended row. DoApply
    // pairs the two by position, so neither may get an entry without the other.
    rowsMeta.push_back(meta);
    ++conflicts;
  }

  void AddConflict(const UpdRow& row, int kind, bool sharedDeleted) {
    AnsiString msg = sharedDeleted ? SRecordDeletedByOther()
                                   : (kind == pvInserted ? SRecordAlreadyAppended() : SRecordAlreadyChanged());
    // A conflict presupposes a shared record, hence the fixed `true`. The preset action takes over
    // the shared values.
    AddRow(row, kind, 0, msg, qaFetchServer, true, sharedDeleted);
  }

  void AddError(const UpdRow& row, int kind, const Exception& e, bool sharedFound, bool sharedDeleted) {
    int category = 0;
    AnsiString msg = e.Message;
    if (const auto* db = dynamic_cast<const EDBEngineError*>(&e); db && db->ErrorCount() > 0) {
      // Only the first engine error sets the category. A lock conflict gets the program's own
      // wording in place of the engine's.
      category = db->Errors[0].Category();
      if (category == ERRCAT_LOCKCONFLICT) msg = SLockedRecord();
    }
    // An engine error with a category is preset to skip, which keeps the row for a later apply.
    // For other errors the shared values are the preset choice.
    AddRow(row, kind, category, msg, category != 0 ? qaSkip : qaFetchServer, sharedFound, sharedDeleted);
  }

  // Carries out a decided row. The row leaves the update table unless the
  // decision is to skip it.
  void Execute(const UpdRow& row, const Decision& d, bool localFound, bool sharedFound, bool sharedDeleted) {
    // A shared record marked as deleted is found but not live, and the cases below treat the two
    // differently. The decision's Kind says what the local user had done.
    bool sharedLive = sharedFound && !sharedDeleted;
    switch (d.Action) {
      // Nothing is written on either side, but the row still leaves the update table below.
      case qaIgnore:
        break;
      case qaFetchServer:
        if (d.Kind == pvDeleted) {
          // The local user had deleted the record; taking the shared state brings it back. For
          // example, with a live shared record and no local one, AppendLocal inserts the shared
          // values.
          if (sharedLive && !localFound) AppendLocal(sc, true, sharedRec.data());
        } else if (localFound) {
          if (sharedLive) ModifyLocal(sc, true, sharedRec.data());
          else if (sharedDeleted) RemoveLocal();
        }
        break;
      case qaSendServer:
        if (d.Kind == pvDeleted) {
          if (sharedLive) MarkSharedDeleted();
        } else if (localFound) {
          // Appends only when the shared table has no such key. A record marked as deleted is
          // overwritten in place, which makes it live again without a second record under the same
          // key.
          WriteSharedFromLocal(!sharedFound);
        }
        break;
      // Undoes the local change: an inserted record is removed, a modified one gets its logged
      // values back, and a deleted one is appended again from the log.
      case qaRestore:
        if (d.Kind == pvInserted) {
          if (localFound) RemoveLocal();
        } else if (d.Kind == pvModified) {
          if (localFound) ModifyLocal(uc, false, row.Rec.data());
        } else if (!localFound) {
          AppendLocal(uc, false, row.Rec.data());
        }
        break;
      default:
        return;  // skipped: the row stays for the next apply
    }
    DeleteUpdRow(row);
  }

  void Trace(const char* text, const UpdRow& row, bool withShared) {
    if (t.Trace)
      t.Trace(text, "DbiGetRecord(upd,...)", row.Rec.data(), withShared ? "DbiGetRecordForKey(remote,...)" : "",
              withShared ? sharedRec.data() : nullptr);
  }

  // Applies one update row. Leaving the switch with `break` means the row is settled and is
  // deleted at the end; returning from AddConflict or AddError keeps it in the update table.
  void Process(const UpdRow& row) {
    // Raised outside the try block below, so a damaged sync value ends the whole pass instead of
    // becoming a reconcile row.
    if (row.Sync < 0 || row.Sync > 3) DatabaseError("Update table corrupted (sync field), Apply()");
    if (row.Sync == 0) {
      Trace("TPDFileLoader::Apply(), switch(rsUnmodified), no action", row, false);
      DeleteUpdRow(row);
      return;
    }
    // Both lookups are made up front, since whether each side has the record steers the decisions
    // and the normal checks alike.
    bool localFound = Find(lc, false, row.Rec.data(), localRec);
    bool sharedFound = Find(sc, true, row.Rec.data(), sharedRec);
    bool sharedDeleted = sharedFound && SharedSync() == 3;
    if (decisions) {
      // A row without a decision, or with a stamp that has changed since, falls through to the
      // normal checks and may be refused again. If the user decided on stamp A and the record now
      // carries B, the decision is not carried out.
      auto it = decisions->find(row.Key);
      if (it != decisions->end()) {
        // Carried out only on the shared record the user decided about.
        if ((sharedFound ? SharedStampNow() : AnsiString()) == it->second.Stamp) {
          Execute(row, it->second, localFound, sharedFound, sharedDeleted);
          return;
        }
      }
    }
    const int kind = row.Sync == rsModified ? pvModified : (row.Sync == rsInserted ? pvInserted : pvDeleted);
    try {
      switch (row.Sync) {
        case rsModified:
          // Changed and later gone locally: there are no values to send, so the row is just
          // dropped.
          if (!localFound) {
            Trace("TPDFileLoader::Apply(), switch(rsMmodified), switch(DBIERR_RECNOTFOUND)", row, false);
            break;
          }
          if (!sharedFound) {
            Trace("TPDFileLoader::Apply(), switch(rsMmodified), switch(DBIERR_NONE/RECFOUND), switch(DBIERR_RECNOTFOUND)",
                  row, false);
            WriteSharedFromLocal(true);
          } else if (sharedDeleted || IsRecordChanged(row)) {
            // Writing would overwrite another user's change or bring back a
            // record another user deleted: the user decides.
            Trace("TPDFileLoader::Apply(), switch(rsMmodified), switch(DBIERR_NONE/RECFOUND), switch(DBIERR_NONE/RECFOUND), "
                  "if(syncValue != rsDeleted && IsRecordChanged(...) )",
                  row, true);
            AddConflict(row, kind, sharedDeleted);
            return;
          } else {
            Trace("TPDFileLoader::Apply(), switch(rsMmodified), switch(DBIERR_NONE/RECFOUND), switch(DBIERR_NONE/RECFOUND), "
                  "if(syncValue != rsDeleted && IsRecordChanged(...) )->else",
                  row, true);
            WriteSharedFromLocal(false);
          }
          break;
        case rsInserted:
          Trace(localFound ? "TPDFileLoader::Apply(), switch(rsInserted), switch(DBIERR_NONE/RECFOUND)"
                           : "TPDFileLoader::Apply(), switch(rsInserted), switch(DBIERR_RECNOTFOUND)",
                row, false);
          // The inserted record no longer exists locally, so nothing has to reach the shared
          // table.
          if (!localFound) break;
          if (!sharedFound) {
            WriteSharedFromLocal(true);
          } else if (sharedDeleted || (t.Entries && !IsRecordChanged(row))) {
            // A deleted key is taken over; an entry already there under its
            // own stamp (sent before) is written again, not duplicated.
            WriteSharedFromLocal(false);
          } else {
            AddConflict(row, kind, false);
            return;
          }
          break;
        case rsDeleted:
          if (!sharedFound) {
            Trace("TPDFileLoader::Apply(), switch(rsDeleted), switch(DBIERR_RECNOTFOUND)", row, false);
            break;
          }
          // Both sides have deleted the record, so they already agree.
          if (sharedDeleted) break;
          if (IsRecordChanged(row)) {
            Trace("TPDFileLoader::Apply(), switch(rsDeleted), switch(DBIERR_NONE/RECFOUND), if( syncValue != rsDeleted ), "
                  "if( IsRecordChanged(...) )",
                  row, true);
            AddConflict(row, kind, false);
            return;
          }
          Trace("TPDFileLoader::Apply(), switch(rsDeleted), switch(DBIERR_NONE/RECFOUND), if( syncValue != rsDeleted ), "
                "if( IsRecordChanged(...) )->else",
                row, true);
          MarkSharedDeleted();
          break;
      }
    } catch (const Exception& e) {
      // A failed write is filed for the user and the pass goes on with the next row. Returning
      // here keeps this row in the update table.
      AddError(row, kind, e, sharedFound, sharedDeleted);
      return;
    }
    DeleteUpdRow(row);
  }
};

// Repeats passes until no row is refused, the user stops, or the round limit is reached. Returns
// how many rows the first pass refused, conflicts and errors together, even if later rounds settle
// them.
int TFileLoaderCore::DoApply(TSyncTable& t, TTable* upd) {
  std::map<std::string, Decision> decisions;
  int refused = 0;
  for (int round = 0;; ++round) {
    // These three are declared outside the locked block because the user's decisions are taken
    // from them after the lock has been released.
    std::unique_ptr<TMemoryTable> mem;
    std::vector<Decision> meta;
    int conflicts = 0;
    Locked([&] {
      TTable shared(nullptr);
      OpenSharedTable(t.Table, &shared, false, t.SyncFieldName);
      ReadReloads(t.Table, t.UserID);
      RaiseMaxStamp(&shared);
      // Made once per round, under the lock and after RaiseMaxStamp has been given the shared
      // table. The shared writes of the pass store this one stamp.
      MakeChangeStamp();
      // Find looks shared records up through this index.
      shared.SetIndexFieldNames(t.KeyFields);
      PairFields(t.Table, &shared, upd, t.SyncFieldName);
      ApplyState s(*this, t, upd);
      s.shared = &shared;
      s.lc = t.Table->Handle();
      s.sc = shared.Handle();
      s.uc = upd->Handle();
      s.sharedSync = shared.FieldByName(t.SyncFieldName);
      s.sharedStamp = shared.FieldByName("STAMP_UPD");
      for (const AnsiString& k : SplitFieldNames(t.KeyFields)) {
        TField* l = t.Table->FieldByName(k);
        TField* sh = shared.FieldByName(k);
        TField* u = upd->FieldByName(k);
        s.keys.push_back({l, sh, u, l->FieldNo(), sh->FieldNo(), u->FieldNo()});
      }
      CURProps up;
      Check(DbiGetCursorProps(s.uc, up));
      mem = CreateReconcileTable(t.Table, up.iKeySize);
      s.mem = mem.get();
      s.mc = mem->Handle();
      s.localRec = NewBuf(s.lc);
      // `work` takes local as well as shared records, so it gets the larger size: with buffers of
      // 116 and 136 bytes it has 136.
      s.work = Bytes(std::max(s.localRec.size(), NewBuf(s.sc).size()));
      s.sharedRec = NewBuf(s.sc);
      s.search = Bytes(std::max(s.work.size(), NewBuf(s.uc).size()));
      s.memRec = NewBuf(s.mc);
      s.decisions = round > 0 ? &decisions : nullptr;
      // The rows as they stand, in the update table's key order.
      std::vector<UpdRow> rows;
      TField* updSync = upd->FieldByName(t.SyncFieldName);
      upd->Refresh();
      Bytes key(static_cast<std::size_t>(up.iKeySize) + 2);
      for (upd->First(); !upd->Eof(); upd->Next()) {
        UpdRow r;
        const std::uint8_t* b = upd->ActiveBuffer();
        // The active buffer changes with Next, so the record is copied out. It gets the same 16
        // spare bytes as the other buffers.
        r.Rec.assign(b, b + up.iRecSize);
        r.Rec.resize(r.Rec.size() + 16);
        // The buffer is reused for each row; bytes of the previous key must not end up in this
        // one.
        std::fill(key.begin(), key.end(), 0);
        Check(DbiExtractKey(s.uc, r.Rec.data(), key.data()));
        // Takes the full key size, zero bytes included. Stopping at the first zero could make two
        // different keys look the same.
        r.Key.assign(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(up.iKeySize));
        Check(static_cast<DBIResult>(GetIntValue(s.uc, updSync, updSync->FieldNo(), r.Sync, r.Rec.data())));
        rows.push_back(std::move(r));
      }
      // All three tables join one transaction, so the shared write, the local change and the
      // removal of the update row take effect together at Commit.
      dbe::Transaction tx;
      tx.Join(shared.Handle()->GetTable().shared_from_this());
      tx.Join(upd->Handle()->GetTable().shared_from_this());
      tx.Join(t.Table->Handle()->GetTable().shared_from_this());
      for (const UpdRow& r : rows) s.Process(r);
      // Runs inside the transaction, after the last row, so what it does to the joined tables is
      // committed with them.
      if (t.BeforeCommit) t.BeforeCommit(t.Deleted);
      tx.Commit();
      conflicts = s.conflicts;
      meta = std::move(s.rowsMeta);
    });
    // Later rounds see only what is left over, so their counts would understate what was refused.
    if (round == 0) refused = conflicts;
    // Rows still refused at the limit stay in the update table for the next apply.
    if (conflicts == 0 || round >= MaxReconcileRounds) break;
    // The user decides without the lock held; nothing is written meanwhile.
    if (!ReconcileConflicts(t, upd, mem.get())) break;
    // Decisions hold for one round only; an older one must not act on a row that has been asked
    // about again.
    decisions.clear();
    std::size_t i = 0;
    // Walks the reconcile table and `meta` side by side, which works as long as the table is read
    // in the order AddRow appended to it. Only the action comes from the table; key, kind and
    // stamp come from `meta`, so an edit in the dialog cannot alter them.
    for (mem->First(); !mem->Eof() && i < meta.size(); mem->Next(), ++i) {
      Decision d = meta[i];
      d.Action = mem->FieldByName("RecAction")->AsInteger();
      decisions[d.Key] = d;
    }
  }
  // The pass wrote through the cursor, past the data set, so its buffers have to be read again.
  t.Table->Refresh();
  return refused;
}

// Lets the handler decide each row: the record is looked up by the row's
// key, in the update table for a refused deletion (its logged image) and in
// the local table otherwise. False when a row asks to stop (action 4).
bool ReconcilePass(TTable* local, TTable* upd, TMemoryTable* mem, const AnsiString& keyFields,
                   const TReconcileRecordEvent& onRecord, const TReconcileBeginEvent& onBegin,
                   const TReconcileEndEvent& onEnd, TObject* sender) {
  if (onBegin) onBegin();
  // Calls onEnd on every way out, including the early stop and an exception from the handler. It
  // is created after onBegin, so a failing onBegin is not followed by onEnd.
  struct End {
    const TReconcileEndEvent& e;
    TObject* sender;
    ~End() {
      if (e) e(sender);
    }
  } end{onEnd, sender};
  // For refused deletions the handler is given the update table instead of the local one, so its
  // fields take over the local labels and visibility.
  for (int i = 0; i < local->FieldCount(); ++i) {
    TField* l = local->Fields().Fields(i);
    if (TField* u = upd->FindField(l->FieldName())) {
      u->SetDisplayLabel(l->DisplayLabel());
      u->SetVisible(l->Visible());
    }
  }
  local->Refresh();
  upd->Refresh();
  std::vector<AnsiString> keyNames = SplitFieldNames(keyFields);
  for (mem->First(); !mem->Eof(); mem->Next()) {
    if (onRecord) {
      // A deleted record is no longer in the local table; its image exists only in the update
      // table.
      TDataSet* record = mem->FieldByName("RecKind")->AsInteger() == pvDeleted ? static_cast<TDataSet*>(upd) : local;
      Variant values;
      // Locate expects a plain value for a single key field and an array of values for several.
      if (keyNames.size() == 1) {
        values = mem->FieldByName(keyNames[0])->AsVariant();
      } else {
        std::vector<Variant> v;
        for (const AnsiString& k : keyNames) v.push_back(mem->FieldByName(k)->AsVariant());
        values = VarArrayOf(v);
      }
      bool found = record->Locate(keyFields, values, {});
      // The handler is called even when the record was not found and learns this from `found`;
      // `record` then does not stand on the row's record.
      onRecord(record, mem, found);
    }
    // Without a handler the actions preset by AddConflict and AddError stand, and the rows pass
    // through unchanged.
    if (mem->FieldByName("RecAction")->AsInteger() == qaAbort) return false;
  }
  return true;
}

bool TFileLoaderCore::ReconcileConflicts(TSyncTable& t, TTable* upd, TMemoryTable* mem) {
  return ReconcilePass(t.Table, upd, mem, t.KeyFields, OnReconcileRecord, OnReconcileBegin, OnReconcileEnd, Sender);
}
