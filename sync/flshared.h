// What both file-server loaders share: the shared copy of a synchronised
// table and the table "reloads" in the shared database, the change stamps
// that order every write to a shared copy, field pairing and value copying
// on record buffers, the lock discipline, and the apply with its reconcile.
// Stamps compare ordinally (byte order) everywhere, as their index does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comps/tables/back_rec.h"
#include "comps/tables/clrights.h"
#include "platform/rtl/ansistring.h"

class TDataSet;
class TField;
class TTable;
class TMemoryTable;
class TObject;
class TFileServerManager;
namespace dbe {
class Cursor;
class Transaction;
}

// Change kinds of reconcile rows.
enum : int { pvInserted = 1, pvModified = 2, pvDeleted = 4 };
// Reconcile actions (4 stops the reconcile).
enum TReconcileAction : int {
  qaFetchServer = 1, qaSendServer = 2, qaSkip = 3, qaAbort = 4, qaIgnore = 5, qaRestore = 6
};

using TReconcileRecordEvent = std::function<void(TDataSet* record, TDataSet* reconcile, bool found)>;
using TReconcileBeginEvent = std::function<void()>;
using TReconcileEndEvent = std::function<void(TObject* sender)>;

// The conflict pass shared by every loader: for each row of the reconcile
// table, the record is found by the key fields (in `upd` for a refused
// deletion, else in `local`) and handed to onRecord, which decides. False
// when a row's decision is to stop (qaAbort); onEnd runs in every case.
bool ReconcilePass(TTable* local, TTable* upd, TMemoryTable* mem, const AnsiString& keyFields,
                   const TReconcileRecordEvent& onRecord, const TReconcileBeginEvent& onBegin,
                   const TReconcileEndEvent& onEnd, TObject* sender);

inline constexpr const char* kNoStamp = "000000000000";

// Ordinal comparison of two stamps (byte order: the digits 0-9, A-Z, a-z ascend).
int CompareStamps(const AnsiString& a, const AnsiString& b);

// One synchronised table as the engine sees it.
struct TSyncTable {
  TTable* Table = nullptr;
  AnsiString SyncFieldName;
  int UserID = 0;
  AnsiString KeyFields;  // the entries table's stamp field, or the glossary's key fields ("A;B")
  bool Entries = false;
  // Entries tables: records a local record changed by refresh or settle.
  std::function<void(std::int64_t recNo, TRecordStatus status)> AddBack;
  bool Deleted = false;  // a local record was deleted
  // Entries tables: called inside a transaction over the local table just
  // before it commits, with Deleted.
  std::function<void(bool deleted)> BeforeCommit;
  // The table's debug trace (entries tables with the trace on): a decision's
  // text and the two record buffers concerned.
  std::function<void(const AnsiString& text, const char* title1, const std::uint8_t* rec1, const char* title2,
                     const std::uint8_t* rec2)>
      Trace;
};

// A field present in the tables an operation copies between (same name,
// type and data size); numbers count from 1, 0 = not used.
struct TFieldPair {
  TField* Local = nullptr;
  TField* Shared = nullptr;
  TField* Upd = nullptr;
  int LocalNo = 0, SharedNo = 0, UpdNo = 0;
};

class TFileLoaderCore {
 public:
  explicit TFileLoaderCore(TFileServerManager* manager);
  virtual ~TFileLoaderCore();

  char StampBuffer[13] = {};
  long StampCounter = 0;
  AnsiString OwnStamp, MaxStamp, CurrentStamp;
  TFileServerManager* Manager = nullptr;
  std::unique_ptr<TRightsList> RightsCache;
  TReconcileRecordEvent OnReconcileRecord;
  TReconcileBeginEvent OnReconcileBegin;
  TReconcileEndEvent OnReconcileEnd;

  // Sets the shared table up for the local one (same name and type, the
  // manager's shared database); excluding deleted records filters on the
  // sync field. Opens it.
  void OpenSharedTable(TTable* local, TTable* shared, bool excludeDeleted, const AnsiString& syncField);
  void ResetStamps();
  void ReadReloads(TTable* local, int userId);
  // Within tx, when given, so the stamp commits with the records.
  void WriteReloads(TTable* local, int userId, dbe::Transaction* tx = nullptr);
  // MaxStamp raised to the greatest STAMP_UPD of the shared copy: a write
  // made by Apply (which writes no "reloads" row) still counts.
  void RaiseMaxStamp(TTable* shared);
  // A fresh stamp above every stamp of the table known at the start: those
  // of "reloads" and those written into the shared copy.
  void MakeChangeStamp();
  void NextChangeStamp();

  // The operations, each under the lock discipline (connection check,
  // update lock, release in every case).
  void DoLoad(TSyncTable& t);
  void DoRefresh(TSyncTable& t);
  void DoTransfer(TSyncTable& t);
  int DoRecordsCount(TSyncTable& t);
  int DoChangeCount(TSyncTable& t);
  int DoApply(TSyncTable& t, TTable* upd);
  void DoUserRights(const AnsiString& remoteName, TTableRightsList* tableRights,
                    const std::function<void(TTableRightsList*)>& setRights);

  // The object handed to OnReconcileEnd.
  TObject* Sender = nullptr;
  // How many times an apply asks about conflicts whose shared record changed
  // again while the user decided.
  int MaxReconcileRounds = 3;

 protected:
  struct ApplyState;
  // Runs body under the lock discipline.
  void Locked(const std::function<void()>& body);
  void PairFields(TTable* local, TTable* shared, TTable* upd, const AnsiString& syncField);
  bool ReconcileConflicts(TSyncTable& t, TTable* upd, TMemoryTable* mem);
  std::vector<TFieldPair> pairs_;
  std::vector<TFieldPair> key_pairs_;
  int local_sync_no_ = 0, shared_sync_no_ = 0, shared_stamp_no_ = 0;
};

// Value copying on record buffers (cursor and field number on each side).
// A blank source gives 0 in a number field and blank otherwise; string and
// memo values are translated with the paired fields' own settings.
void CopyFieldValue(dbe::Cursor* dstCur, TField* dstField, int dstNo, std::uint8_t* dstRec, dbe::Cursor* srcCur,
                    TField* srcField, int srcNo, const std::uint8_t* srcRec);
void PutIntValue(dbe::Cursor* cur, TField* field, int no, int value, std::uint8_t* rec);
// The engine's result of reading the field; value 0 for a blank field.
int GetIntValue(dbe::Cursor* cur, TField* field, int no, int& value, const std::uint8_t* rec);

// Shared-store creation (the loaders only open what exists): the shared copy
// of a local table (its data fields, "STAMP_UPD" and the indexes the
// loaders use), "reloads" and "rights". sharedDb is the database name.
void CreateSharedCopy(TTable* local, const AnsiString& sharedDb, const AnsiString& keyFields, bool glossary,
                      const AnsiString& syncField);
void CreateReloadsTable(const AnsiString& sharedDb);
void CreateRightsTable(const AnsiString& sharedDb);
