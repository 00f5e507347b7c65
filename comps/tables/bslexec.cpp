// The balance engine: full build and incremental update.
#include "comps/tables/bslexec.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comps/tables/bslfast_p.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/pquery.h"
#include "comps/tables/progress.h"
#include "comps/tables/resstrs.h"
#include "platform/db/batchmove.h"
#include "platform/db/bde.h"
#include "platform/db/engine.h"
#include "platform/db/rxquery.h"
#include "platform/db/session.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

// Keeps a balance table and a Stand-by copy of the entries in step with an entries table, either
// by a full build or from its changed records. FullExecute sums the entries by grouped queries
// into a scratch table, shapes the indexes and replaces the rows of both tables in one
// transaction. FastExecute relies on those indexes and applies the backup records of the entries
// table. Both open the Stand-by and balance tables themselves and raise when one is already open.
// A marker file beside the balance links them: a failed update sets it, FastExecute refuses while
// it exists, and a finished full build removes it.
ZOT_CLASS_INFO(TBslExec) {
  c.Property("PDTable", &TBslExec::PDTable, &TBslExec::SetPDTable);
  c.Property("StandTable", &TBslExec::StandTable, &TBslExec::SetStandTable);
  c.Property("BalTable", &TBslExec::BalTable, &TBslExec::SetBalTable);
  c.Property("BalPrevSet", &TBslExec::BalPrevSet, &TBslExec::SetBalPrev);
  c.Property("ProgressBar", &TBslExec::GetProgressBar, &TBslExec::SetProgressBar);
}

namespace {

// The hook takes a plain component, so the cast decides: null or a component that is no TBalance
// gives false, the same answer as an update that could not run.
bool RunFast(TComponent* balance) {
  auto* b = dynamic_cast<TBalance*>(balance);
  return b && b->FastExecute();
}

// Gives the semicolon form of an index's field list: fields A and B become "A;B". FastExecute
// compares this text with the index definitions, so the order of the fields counts.
std::string JoinNames(const std::vector<TField*>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? ";" : "") + std::string(fields[i]->FieldName());
  return s;
}

std::vector<TField*> BalKeys(TBalTable* bal) {
  std::vector<TField*> v;
  for (int i = 0; i < bal->GetBalFieldCount(); ++i) v.push_back(bal->GetBalList(i));
  return v;
}

// Closes what a run opened, however it ends.
struct Opened {
  TTable* table = nullptr;
  bool exclusive = false;
  // This also runs while an exception is on its way out, so a failing Close is swallowed here; a
  // second exception would end the program.
  ~Opened() {
    if (!table) return;
    try {
      if (exclusive) table->SetIndexName({});
      table->Close();
      if (exclusive) table->SetExclusive(false);
    } catch (...) {
    }
  }
};

// The name may be recorded before its table was created, hence the test for existence. Errors are
// swallowed so that the clean-up does not hide the failure that led to it.
void DropTableQuietly(const AnsiString& database, const std::string& name) {
  try {
    TTable t(nullptr);
    t.SetDatabaseName(database);
    t.SetTableName(name);
    if (t.Exists()) t.DeleteTable();
  } catch (...) {
  }
}

}  // namespace

void InstallBalanceUpdate() { SetBalanceFastExecute(&RunFast); }

TBslExec::TBslExec(TComponent* owner) : TBalance(owner) {}
// The entries table would otherwise keep a pointer to a destroyed engine. It is left alone when
// another engine has become its balance object since.
TBslExec::~TBslExec() {
  if (pd_ && pd_->BalanceObj() == this) pd_->SetBalanceObj(nullptr);
}

// Binds both ways: the table gets this engine as its balance object, and FreeNotification makes
// the table's destruction reach Notification, which clears pd_. Passing the table already bound
// changes nothing.
void TBslExec::SetPDTable(TPDTable* value) {
  if (value == pd_) return;
  // The table bound before is released too: it must not keep calling an
  // engine that no longer updates for it.
  if (pd_ && pd_->BalanceObj() == this) pd_->SetBalanceObj(nullptr);
  if (value) {
    value->SetBalanceObj(this);
    value->FreeNotification(this);
  }
  pd_ = value;
}
void TBslExec::SetStandTable(TPDTable* value) {
  stand_ = value;
  if (value) value->FreeNotification(this);
}
void TBslExec::SetBalTable(TBalTable* value) {
  bal_ = value;
  if (value) value->FreeNotification(this);
}
void TBslExec::SetBalPrev(TDataSet* value) {
  prev_ = value;
  if (value) value->FreeNotification(this);
}
void TBslExec::SetProgressBar(TProgressBar* value) {
  progress_ = value;
  if (value) value->FreeNotification(this);
}

// The components are not owned, so a removed one must be forgotten here or a later run would use a
// dangling pointer. The tests are independent of each other because one component may fill several
// of the properties.
void TBslExec::Notification(TComponent* component, TOperation operation) {
  TBalance::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == pd_) pd_ = nullptr;
  if (component == stand_) stand_ = nullptr;
  if (component == bal_) bal_ = nullptr;
  if (component == prev_) prev_ = nullptr;
  if (component == progress_) progress_ = nullptr;
}

void TBslExec::ProgressSetup(int steps) { tables_progress::Setup(progress_, steps); }
void TBslExec::ProgressStep() { tables_progress::Step(progress_); }
void TBslExec::ProgressReset() { tables_progress::Reset(progress_); }

// The marker's name is the balance file's path with a suffix: /d/bal.db gives /d/bal.db.rebuild.
// Without a balance table the path is empty; then the flag reads as not set, and setting it does
// nothing.
std::string TBslExec::RebuildFlagPath() const {
  if (!bal_) return {};
  return std::string(bal_->TableFilePath()) + ".rebuild";
}
bool TBslExec::FullRebuildNeeded() const {
  std::string p = RebuildFlagPath();
  return !p.empty() && access(p.c_str(), F_OK) == 0;
}
// The presence of the file is the flag; its text is not read by FullRebuildNeeded. Clearing it
// when it does not exist is harmless, as the result of remove is ignored.
void TBslExec::SetRebuildFlag(bool on) const {
  std::string p = RebuildFlagPath();
  if (p.empty()) return;
  if (!on) {
    std::remove(p.c_str());
    return;
  }
  if (FILE* f = std::fopen(p.c_str(), "w")) {
    std::fputs("full rebuild needed\n", f);
    // fflush comes first: fsync stores what the system already has, not text still in the stdio
    // buffer.
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
  }
}

// Scratch tables get a name of their own per process and run, so two
// builds in one directory never share one.
std::string TBslExec::ScratchName(const char* kind) {
  // Atomic, so that two threads never draw the same number. In process 812 the third call, made
  // with kind "s", gives zbs812_3.dbf.
  static std::atomic<int> counter{0};
  return std::string("zb") + kind + std::to_string(getpid()) + "_" + std::to_string(++counter) + ".dbf";
}

// Raises unless the three tables fit together position by position. Key i must have one type on
// the debit and credit side of the entries, on both sides of the Stand-by table and in the
// balance. The stamps must be strings, and the amounts and their turnovers and saldos floats. The
// query texts and the update index these lists without further checks.
void TBslExec::TestNumberFields(TPDTable* pd, TPDTable* stand, TBalTable* bal) {
  // Counts are compared before the types because the loops below read every list up to n and m.
  // GetAggFieldCount raises by itself when the balance's own lists differ in length.
  int n = pd->GetDbFieldCount();
  int m = pd->GetSumFieldCount();
  bool counts = n == pd->GetKrFieldCount() && stand->GetDbFieldCount() == stand->GetKrFieldCount() &&
                n == stand->GetKrFieldCount() && n == bal->GetBalFieldCount() && m == stand->GetSumFieldCount();
  if (!counts || m != bal->GetAggFieldCount()) DatabaseError(SBalPDFieldCountError);
  for (int i = 0; i < n; ++i) {
    TFieldType t = pd->GetDbField(i)->DataType();
    if (pd->GetKrField(i)->DataType() != t || stand->GetKrField(i)->DataType() != t ||
        bal->GetBalList(i)->DataType() != t || stand->GetDbField(i)->DataType() != stand->GetKrField(i)->DataType())
      DatabaseError(SDbKrBalFieldTypesError);
  }
  if (pd->GetStampField()->DataType() != stand->GetStampField()->DataType() ||
      pd->GetStampField()->DataType() != ftString)
    DatabaseError(SStampFieldTypesError);
  for (int j = 0; j < m; ++j) {
    // Every aggregate needs a saldo field: the passes and the update write one.
    TField* sld = bal->GetSldList(0) ? bal->GetSldList(j) : nullptr;
    if (pd->GetSumField(j)->DataType() != ftFloat || stand->GetSumField(j)->DataType() != ftFloat ||
        bal->GetDbList(j)->DataType() != ftFloat || bal->GetKrList(j)->DataType() != ftFloat || !sld ||
        sld->DataType() != ftFloat)
      DatabaseError(SAggFieldTypesError);
  }
}

// Builds one select per side, joined by union all, with the columns named after the balance
// fields. An entry with debit key 10, credit key 20 and amount 5 gives the row 10 with debit 5,
// credit 0, saldo 5 and the row 20 with debit 0, credit 5, saldo -5. A key used on both sides
// therefore still has two rows here. The parameter stand supplies the source's field names and may
// be the entries table itself.
std::vector<std::string> TBslExec::FirstPassSql(TPDTable* stand, TBalTable* bal, const std::string& table) {
  int n = stand->GetDbFieldCount(), m = stand->GetSumFieldCount();
  auto sep = [](int i, int count) { return i + 1 < count ? ", " : " "; };
  auto key = [&](int i) { return std::string(bal->GetBalList(i)->FieldName()); };
  // Grouping goes by the balance's key names, which both selects give to their key columns as
  // aliases.
  auto groupBy = [&] {
    std::string s = "group by ";
    for (int i = 0; i < n; ++i) s += key(i) + sep(i, n);
    return s;
  };
  auto select = [&](bool debit) {
    std::string s = "select ";
    for (int i = 0; i < n; ++i)
      s += std::string((debit ? stand->GetDbField(i) : stand->GetKrField(i))->FieldName()) + " as " + key(i) + ", ";
    for (int j = 0; j < m; ++j) {
      std::string a = stand->GetSumField(j)->FieldName();
      std::string d = bal->GetDbList(j)->FieldName(), c = bal->GetKrList(j)->FieldName(),
                  sl = bal->GetSldList(j)->FieldName();
      if (debit)
        s += "sum(" + a + ") as " + d + ", 0 as " + c + ", sum(" + a + ") as " + sl + sep(j, m);
      else
        s += "0 as " + d + ", sum(" + a + ") as " + c + ", -sum(" + a + ") as " + sl + sep(j, m);
    }
    return s;
  };
  std::string from = "from '" + table + "'";
  return {select(true), from, groupBy(), "union all", select(false), from, groupBy()};
}

// Merges the rows of one key from the first pass and the previous balance. Rows of debit 5, credit
// 0, saldo 5 and debit 0, credit 3, saldo -3 become debit 5, credit 3, saldo 2. Saldos can be
// summed like the turnovers because each is debit minus credit.
std::vector<std::string> TBslExec::SecondPassSql(TBalTable* bal, const std::string& passTable) {
  int n = bal->GetBalFieldCount(), m = bal->GetAggFieldCount();
  auto sep = [](int i, int count) { return i + 1 < count ? ", " : " "; };
  std::string s = "select ", g = "group by ";
  for (int i = 0; i < n; ++i) {
    std::string k = bal->GetBalList(i)->FieldName();
    s += k + ", ";
    g += k + sep(i, n);
  }
  for (int j = 0; j < m; ++j) {
    std::string d = bal->GetDbList(j)->FieldName(), c = bal->GetKrList(j)->FieldName(),
                sl = bal->GetSldList(j)->FieldName();
    s += "sum(" + d + ") as " + d + ", sum(" + c + ") as " + c + ", sum(" + sl + ") as " + sl + sep(j, m);
  }
  return {s, "from '" + passTable + "'", g};
}

namespace {

struct Moved {
  bool bulk;  // one bulk write of every row the source's cursor presents
  int count;
};

// Appends, so a destination that is to be replaced must be emptied first. An expected count of -1
// switches the count check off; with a count of 0 or more, a different number of moved rows
// raises, and the caller's transaction can undo the move.
Moved RunBatchMove(TBDEDataSet* source, TTable* dest, const std::vector<std::string>& mappings, int expected,
                  bool sourceStill = false) {
  TBatchMove bm(nullptr);
  bm.SourceStill = sourceStill;
  bm.Mappings()->Clear();
  for (const auto& m : mappings) bm.Mappings()->Add(m);
  bm.SetSource(source);
  bm.SetDestination(dest);
  bm.SetMode(batAppend);
  // Every move of a build is part of its all-or-nothing change.
  bm.AllOrNone = true;
  bm.Execute();
  if (expected >= 0 && bm.MovedCount() != expected) DatabaseError(SMovedCountError);
  return {bm.BulkMoved(), bm.MovedCount()};
}

void SetSql(TQuery* q, const std::vector<std::string>& lines) {
  q->SQL()->Clear();
  for (const auto& l : lines) q->SQL()->Add(l);
}

// Makes the indexes of a built pair: the Stand-by table only the index on
// its stamp field, the balance only its primary index on the key fields.
void ShapeIndexes(TTable* t, const AnsiString& keepName, const AnsiString& keepFields, TIndexOptions keepOptions) {
  t->UpdateIndexDefs();
  // The names are gathered before the first deletion, so the loop does not walk definitions that
  // are being changed.
  std::vector<AnsiString> drop;
  bool have = false;
  for (int i = 0; i < t->IndexDefs().Count(); ++i) {
    TIndexDef* d = t->IndexDefs().Items(i);
    // Both name and expression must match. An index with the wanted name on other fields is
    // dropped, which frees the name before AddIndex uses it.
    if (d->Name == keepName && d->FieldExpression() == keepFields) {
      have = true;
      continue;
    }
    drop.push_back(d->Name);
  }
  // The primary index (empty name) goes last.
  std::stable_partition(drop.begin(), drop.end(), [](const AnsiString& n) { return !n.empty(); });
  for (const auto& n : drop) t->DeleteIndex(n);
  if (!have) t->AddIndex(keepName, keepFields, keepOptions);
}

// The Stand-by mappings (destination=source) of the entries' fields.
std::vector<std::string> StandMappings(TPDTable* pd, TPDTable* stand) {
  std::vector<std::string> map;
  for (int i = 0; i < pd->GetDbFieldCount(); ++i) {
    map.push_back(std::string(stand->GetDbField(i)->FieldName()) + "=" + pd->GetDbField(i)->FieldName());
    map.push_back(std::string(stand->GetKrField(i)->FieldName()) + "=" + pd->GetKrField(i)->FieldName());
  }
  for (int j = 0; j < pd->GetSumFieldCount(); ++j)
    map.push_back(std::string(stand->GetSumField(j)->FieldName()) + "=" + pd->GetSumField(j)->FieldName());
  map.push_back(std::string(stand->GetStampField()->FieldName()) + "=" + pd->GetStampField()->FieldName());
  return map;
}

// Whether the first pass may read the entries file itself instead of a
// copy of it: the copy would change no value it sums (mapped fields of one
// plain type and size on both sides), the entries cursor presents every
// live row (no filter, no range), and the file lies in the Stand-by
// table's directory under a name the query reads as written.
bool EntriesReadDirectly(TPDTable* pd, TPDTable* stand) {
  dbe::Cursor* pc = pd->Handle();
  dbe::Cursor* sc = stand->Handle();
  if (!pc || !sc || pc->HasFilter() || pc->HasRange()) return false;
  const std::string& pdPath = pc->GetTable().Path();
  const std::string& standPath = sc->GetTable().Path();
  // Keeps the final slash: "/d/e.dbf" gives "/d/". For a name without a slash, npos + 1 wraps to 0
  // and the result is empty.
  auto dir = [](const std::string& p) { return p.substr(0, p.find_last_of('/') + 1); };
  if (dir(pdPath) != dir(standPath)) return false;
  std::string file = pdPath.substr(pdPath.find_last_of('/') + 1);
  std::string ext = LowerCase(ExtractFileExt(file));
  // The name is put between single quotes in the query's from clause, so one that holds a quote
  // cannot be used there. The extension is compared in lower case, while the name itself keeps its
  // spelling.
  if (file.find_first_of("'\"") != std::string::npos || (ext != ".dbf" && ext != ".db")) return false;
  // Type and size must both agree, because copying into a field of another size could change a
  // value. Types outside the list send the run to the copy.
  auto same = [](TField* a, TField* b) {
    switch (a->DataType()) {
      case ftString: case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftFloat: case ftDate:
      case ftBoolean:
        break;
      default: return false;
    }
    return a->DataType() == b->DataType() && a->Size() == b->Size();
  };
  // The stamp field is not compared: the first pass reads only keys and amounts.
  for (int i = 0; i < pd->GetDbFieldCount(); ++i)
    if (!same(pd->GetDbField(i), stand->GetDbField(i)) || !same(pd->GetKrField(i), stand->GetKrField(i)))
      return false;
  for (int j = 0; j < pd->GetSumFieldCount(); ++j)
    if (!same(pd->GetSumField(j), stand->GetSumField(j))) return false;
  return true;
}

// Appends the live entries (soft-deleted records are not entries) to
// `dest`; every one must arrive.
void CopyLiveEntries(TPDTable* pd, TTable* dest, const std::vector<std::string>& map, bool sourceStill) {
  // Soft-deleted records are hidden for the move only. The former setting comes back on both ways
  // out, since the table belongs to the caller.
  bool shown = pd->ShowDeleted();
  if (shown) DataSetShowDeleted(pd, false);
  try {
    pd->First();
    // A bulk write copies the live rows by the same rule that counts them:
    // only a record-by-record move needs its count checked (counting the
    // entries is a scan of their file).
    Moved moved = RunBatchMove(pd, dest, map, -1, sourceStill);
    if (!moved.bulk && moved.count != pd->RecordCount()) DatabaseError(SMovedCountError);
  } catch (...) {
    if (shown) DataSetShowDeleted(pd, true);
    throw;
  }
  if (shown) DataSetShowDeleted(pd, true);
}

// Keeps the entries file as it is for the run (other writers wait), so the
// grouped passes and the Stand-by rows come from the same rows.
struct Snapshot {
  // Set only after a successful hold, so Release does nothing when the hold was refused. Release
  // clears it as well, which lets the destructor run after an explicit Release without giving the
  // hold back twice.
  dbe::Table* table = nullptr;
  bool Hold(TPDTable* pd) {
    dbe::Table& t = pd->Handle()->GetTable();
    if (!t.HoldSnapshot()) return false;
    table = &t;
    return true;
  }
  void Release() {
    if (table) table->ReleaseSnapshot();
    table = nullptr;
  }
  ~Snapshot() { Release(); }
};

}  // namespace

// Raises on failure instead of returning a result. The work before the transaction writes to
// scratch tables and indexes; the rows of the Stand-by and balance tables change only inside it.
void TBslExec::FullExecute() {
  ProgressSetup(8);
  if (!pd_ || !stand_ || !bal_) DatabaseError(SNoPropTableError);
  Opened pdOpened, standOpened, balOpened;
  AnsiString database;
  std::string scratchStand, scratchPass;
  // The scratch tables can be dropped here because the objects that had them open live inside the
  // try block and are gone by the time this runs, on success and on failure alike.
  auto cleanup = [&] {
    if (!scratchStand.empty()) DropTableQuietly(database, scratchStand);
    if (!scratchPass.empty()) DropTableQuietly(database, scratchPass);
    ProgressReset();
  };
  try {
    // An entries table opened here is closed again at the end; one that was open before stays open
    // and gets its position back.
    if (!pd_->Active()) {
      if (!pd_->Exists()) DatabaseError(SPDExistsError);
      pd_->Open();
      pdOpened.table = pd_;
    }
    ProgressStep();
    pd_->DisableControls();
    try {
      // The filter goes off so that the entries it hides are summed too, and an unfinished edit is
      // posted so that it is in the file before the file is read.
      pd_->SetFiltered(false);
      TDataSetState st = pd_->State();
      if (st == dsEdit || st == dsInsert || st == dsSetKey) pd_->Post();
      TBookmarkStr mark = pd_->Bookmark();

      // Every check runs before anything is changed.
      if (stand_->Active()) DatabaseError(SStandIsOpen);
      if (!stand_->Exists()) DatabaseError(SStandExistsError);
      if (bal_->Active()) DatabaseError(SBalIsOpen);
      if (!bal_->Exists()) DatabaseError(SBalExistsError);
      stand_->SetExclusive(true);
      standOpened = {stand_, true};
      stand_->Open();
      ProgressStep();
      bal_->SetExclusive(true);
      balOpened = {bal_, true};
      bal_->Open();
      ProgressStep();
      TestNumberFields(pd_, stand_, bal_);
      ProgressStep();
      database = stand_->DatabaseName();

      // The entries as they stand (soft-deleted records are not entries):
      // read from their file by the first pass and the Stand-by load when
      // that gives the same rows (the file held still meanwhile), else from
      // a copy.
      Snapshot snapshot;
      // The order matters: the file is held only when it can be read directly. If the hold is
      // refused, the run falls back to the copy.
      bool direct = EntriesReadDirectly(pd_, stand_) && snapshot.Hold(pd_);
      std::string passSource;
      if (direct) {
        const std::string& path = pd_->Handle()->GetTable().Path();
        passSource = path.substr(path.find_last_of('/') + 1);
      } else {
        // The name is recorded before the table exists, so a failure half way through its creation
        // still gets it dropped.
        scratchStand = ScratchName("s");
        passSource = scratchStand;
        TTable s(nullptr);
        s.SetDatabaseName(database);
        s.SetTableName(scratchStand);
        s.SetTableType(ttDBase);
        // The copy has the Stand-by table's structure, so the mappings made for that table fit it,
        // and its rows can later move across without mappings.
        s.FieldDefs().Assign(&stand_->FieldDefs());
        s.CreateTable();
        s.SetExclusive(true);
        s.Open();
        CopyLiveEntries(pd_, &s, StandMappings(pd_, stand_), false);
        s.Close();
      }
      ProgressStep();

      // First pass: per debit key and per credit key, kept as a table; the
      // previous balance joins it, so equal keys are summed, not doubled.
      scratchPass = ScratchName("q");
      TPQuery q(nullptr);
      q.SetDatabaseName(database);
      // The field names must come from the table that is read: the entries' own names for the
      // direct way, the Stand-by names for the copy.
      SetSql(&q, direct ? FirstPassSql(pd_, bal_, passSource) : FirstPassSql(stand_, bal_, passSource));
      q.OverWrite = true;
      q.TableName = scratchPass;
      q.Open();
      q.MakePermanent();
      q.Close();
      // The previous balance takes part only when it is set and already open; it is not opened
      // here.
      if (prev_ && prev_->Active()) {
        auto* prev = dynamic_cast<TBDEDataSet*>(prev_);
        if (!prev) DatabaseError("Invalid batch move parameters");
        TTable pass(nullptr);
        pass.SetDatabaseName(database);
        pass.SetTableName(scratchPass);
        pass.SetExclusive(true);
        pass.Open();
        // A mapping without "=" stands for the same name on both sides, so the previous balance
        // must use this balance's field names.
        std::vector<std::string> map;
        for (int i = 0; i < bal_->GetBalFieldCount(); ++i) map.push_back(bal_->GetBalList(i)->FieldName());
        for (int j = 0; j < bal_->GetAggFieldCount(); ++j) {
          map.push_back(bal_->GetDbList(j)->FieldName());
          map.push_back(bal_->GetKrList(j)->FieldName());
          map.push_back(bal_->GetSldList(j)->FieldName());
        }
        prev->First();
        RunBatchMove(prev, &pass, map, -1);
        pass.Close();
      }
      ProgressStep();

      // The indexes the update relies on (the data below are swapped in
      // under them).
      AnsiString stamp = stand_->GetStampField()->FieldName();
      // FastExecute looks for exactly these two: an index whose expression is the stamp field, and
      // a plain index on the joined key names. A change to either must be made in both places.
      ShapeIndexes(stand_, stamp, stamp, {ixExpression});
      ShapeIndexes(bal_, "", JoinNames(BalKeys(bal_)), {ixPrimary});

      // Second pass, then both tables replaced in one transaction.
      SetSql(&q, SecondPassSql(bal_, scratchPass));
      // The result is opened before the transaction starts, so a query that fails leaves the rows
      // of both tables as they were.
      q.Open();
      TTable src(nullptr);
      if (!direct) {
        src.SetDatabaseName(database);
        src.SetTableName(scratchStand);
        src.Open();
      }
      TDatabase* db = Session->OpenDatabase(database);
      try {
        db->StartTransaction();
        try {
          // Both are emptied because the moves below append. A failure from here on rolls the old
          // rows back.
          stand_->EmptyTable();
          bal_->EmptyTable();
          if (direct) {
            // The last argument can be true because the snapshot keeps other writers off the
            // entries file; the copy made earlier has no such hold and passes false.
            CopyLiveEntries(pd_, stand_, StandMappings(pd_, stand_), true);
          } else {
            // The copy is this run's own: nothing writes it meanwhile.
            RunBatchMove(&src, stand_, {}, src.RecordCount(), true);
          }
          std::vector<std::string> map;
          for (int i = 0; i < bal_->GetBalFieldCount(); ++i) map.push_back(bal_->GetBalList(i)->FieldName());
          for (int j = 0; j < bal_->GetAggFieldCount(); ++j) {
            map.push_back(bal_->GetDbList(j)->FieldName());
            map.push_back(bal_->GetKrList(j)->FieldName());
            map.push_back(bal_->GetSldList(j)->FieldName());
          }
          // The balance must receive as many rows as the query returned. A difference raises and
          // undoes the Stand-by load as well.
          RunBatchMove(&q, bal_, map, q.RecordCount());
          db->Commit();
        } catch (...) {
          if (db->InTransaction()) db->Rollback();
          throw;
        }
      } catch (...) {
        Session->CloseDatabase(db);
        throw;
      }
      Session->CloseDatabase(db);
      // Held until after the commit, so the summed rows and the Stand-by rows come from one state
      // of the entries.
      snapshot.Release();
      q.Close();
      if (!direct) src.Close();
      // Cleared only now: a build that fails earlier leaves the marker, and FastExecute goes on
      // refusing.
      SetRebuildFlag(false);
      ProgressStep();
      if (!mark.empty() && pd_->BookmarkValid(mark)) pd_->GotoBookmark(mark);
    } catch (...) {
      pd_->EnableControls();
      pd_->Refresh();
      throw;
    }
    pd_->EnableControls();
    pd_->Refresh();
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

// ---------------------------------------------------------------------------
// Incremental update

namespace {

using Stop = bslfast::Stop;

// Turns an engine result code into an exception, so a failed call leaves the run through the
// handlers below.
void Ok(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

}  // namespace

// Returns true only after a commit. Missing properties, a closed entries table, a set marker, or a
// missing table or index give false; a table that is already open, a field mismatch or an engine
// error raises.
bool TBslExec::FastExecute() {
  auto trace = [&](const char* text) {
    if (pd_ && pd_->TraceOn()) pd_->_DebugWriteInfo(text, {}, {});
  };
  if (pd_ && pd_->TraceOn()) pd_->_DebugWriteNewInfo("FastExecute()");
  ProgressSetup(7);
  if (!pd_ || !stand_ || !bal_) {
    trace("if( !FPDTable || !FStandTable || !FBalTable ), return false");
    ProgressReset();
    return false;
  }
  if (!pd_->Active()) {
    trace("if( !FPDTable->Active ), return false");
    ProgressReset();
    return false;
  }
  // Earlier changes were not applied, so adding the present ones to that balance would give wrong
  // sums. Only a full build ends this state.
  if (FullRebuildNeeded()) {
    trace("full rebuild needed, return false");
    ProgressReset();
    return false;
  }
  bool result = false;
  TDatabase* db = nullptr;
  pd_->DisableControls();
  ProgressStep();
  {
    // These live in a block of their own, so on the normal way out both tables are closed before
    // the controls are enabled again.
    Opened standOpened, balOpened;
    try {
      pd_->SetFiltered(false);
      TDataSetState st = pd_->State();
      if (st == dsEdit || st == dsInsert || st == dsSetKey) pd_->Post();
      TBookmarkStr mark = pd_->Bookmark();
      pd_->First();
      if (stand_->Active()) {
        trace("if( !FStandTable->Active )->else, DatabaseError, return false");
        DatabaseError(SStandIsOpen);
      }
      if (!stand_->Exists()) {
        trace("if( !FStandTable->Exists ), return false");
        throw Stop{};
      }
      stand_->SetExclusive(true);
      standOpened = {stand_, true};
      stand_->Open();
      // Switched on before the lookups, so that soft-deleted Stand-by rows are visible to them.
      DataSetShowDeleted(stand_, true);
      AnsiString stampName = stand_->GetStampField()->FieldName();
      stand_->UpdateIndexDefs();
      AnsiString stampIndex;
      bool found = false;
      for (int i = 0; i < stand_->IndexDefs().Count() && !found; ++i) {
        TIndexDef* d = stand_->IndexDefs().Items(i);
        // The index is recognised by its expression, not its name, and then made the active one by
        // the name found.
        if (d->FieldExpression() == stampName) {
          stampIndex = d->Name;
          found = true;
        }
      }
      if (!found) {
        trace("if( !FStandTable->Active )->if( !indexFound ), return false");
        throw Stop{};
      }
      stand_->SetIndexName(stampIndex);
      ProgressStep();
      if (bal_->Active()) {
        trace("if( !FBalTable->Active )->else, DatabaseError, return false");
        DatabaseError(SBalIsOpen);
      }
      if (!bal_->Exists()) {
        trace("if( !FBalTable->Exists ), return false");
        throw Stop{};
      }
      bal_->SetExclusive(true);
      balOpened = {bal_, true};
      bal_->Open();
      std::string keys = JoinNames(BalKeys(bal_));
      bal_->UpdateIndexDefs();
      found = false;
      AnsiString balIndex;
      for (int i = 0; i < bal_->IndexDefs().Count() && !found; ++i) {
        TIndexDef* d = bal_->IndexDefs().Items(i);
        // The field lists must agree in order too: keys "A;B" do not match an index on "B;A".
        // Expression indexes are passed over.
        if (!d->Options.Contains(ixExpression) && d->Fields == keys) {
          balIndex = d->Name;
          found = true;
        }
      }
      if (!found) {
        trace("if( !FBalTable->Active )->if( !indexFound ), return false");
        throw Stop{};
      }
      bal_->SetIndexName(balIndex);
      ProgressStep();
      // Both tables are noted as opened by now, so a mismatch here raises and also sets the
      // marker.
      TestNumberFields(pd_, stand_, bal_);
      ProgressStep();

      FastRun r;
      r.pd = pd_;
      r.stand = stand_;
      r.bal = bal_;
      r.pc = pd_->Handle();
      r.sc = stand_->Handle();
      r.bc = bal_->Handle();
      r.n = stand_->GetDbFieldCount();
      r.m = stand_->GetSumFieldCount();
      // Position i stands for the same key in each of these lists, and position j below for the
      // same amount. Filling them together in one loop keeps them aligned.
      for (int i = 0; i < r.n; ++i) {
        r.pdDb.push_back(pd_->GetDbField(i)->FieldNo());
        r.pdKr.push_back(pd_->GetKrField(i)->FieldNo());
        r.stDb.push_back(stand_->GetDbField(i)->FieldNo());
        r.stKr.push_back(stand_->GetKrField(i)->FieldNo());
        r.balKey.push_back(bal_->GetBalList(i)->FieldNo());
      }
      for (int j = 0; j < r.m; ++j) {
        r.pdSum.push_back(pd_->GetSumField(j)->FieldNo());
        r.stSum.push_back(stand_->GetSumField(j)->FieldNo());
        r.balDb.push_back(bal_->GetDbList(j)->FieldNo());
        r.balKr.push_back(bal_->GetKrList(j)->FieldNo());
        r.balSld.push_back(bal_->GetSldList(j)->FieldNo());
      }
      r.pdStamp = pd_->GetStampField()->FieldNo();
      r.stStamp = stand_->GetStampField()->FieldNo();
      CURProps pp, sp, bp;
      Ok(DbiGetCursorProps(r.pc, pp));
      Ok(DbiGetCursorProps(r.sc, sp));
      Ok(DbiGetCursorProps(r.bc, bp));
      // Takes the larger of the two reported sizes: 120 and 100 give 120 bytes.
      r.pdBuf.assign(pp.iRecBufSize > pp.iRecSize ? pp.iRecBufSize : pp.iRecSize, 0);
      r.stBuf.assign(sp.iRecBufSize > sp.iRecSize ? sp.iRecBufSize : sp.iRecSize, 0);
      r.balBuf.assign(bp.iRecBufSize > bp.iRecSize ? bp.iRecBufSize : bp.iRecSize, 0);
      // The scratch buffer holds any one field value or key of the three.
      size_t scratch = 64;
      // The largest of the five sizes plus 8, but at least 64: a largest size of 100 gives 108,
      // while 30 gives 38 and so stays at 64.
      for (int s : {pp.iRecSize, sp.iRecSize, bp.iRecSize, sp.iKeySize, bp.iKeySize})
        scratch = std::max(scratch, static_cast<size_t>(s) + 8);
      r.scratch.assign(scratch, 0);
      r.Begin();
      ProgressStep();

      db = Session->OpenDatabase(stand_->DatabaseName());
      db->StartTransaction();
      try {
        // Process gets each record's position in this list, the same list Prefetch was given, so
        // it must not be reordered between the two calls. Backup records without a positive record
        // number are left out.
        std::vector<std::pair<std::int32_t, TRecordStatus>> todo;
        for (auto& [recNo, entry] : pd_->GetBackupRecords())
          if (recNo > 0) todo.emplace_back(recNo, entry.RecordStatus);
        // The table that takes more writes is the commit point: its writes
        // need no record for undo, only the other table's do.
        bool standFirst = r.Prefetch(todo);
        db->JoinTransaction((standFirst ? stand_ : static_cast<TTable*>(bal_))->Handle()->GetTable().shared_from_this());
        for (std::size_t i = 0; i < todo.size(); ++i) r.Process(i, todo[i].first, todo[i].second);
        // Stands inside the transaction, so a failure while flushing is rolled back like one in
        // Process.
        r.Flush();
        db->Commit();
      } catch (...) {
        if (db->InTransaction()) db->Rollback();
        throw;
      }
      result = true;
      ProgressStep();
      if (!mark.empty() && pd_->BookmarkValid(mark)) pd_->GotoBookmark(mark);
    } catch (const Stop&) {
      result = false;
    } catch (...) {
      if (db) Session->CloseDatabase(db);
      // A run that stopped half way changed nothing; the cache it could not
      // apply is remembered until a full build.
      if (standOpened.table && balOpened.table) SetRebuildFlag(true);
      pd_->EnableControls();
      pd_->Refresh();
      ProgressReset();
      throw;
    }
    if (db) Session->CloseDatabase(db);
    // The marker depends on how far the run got. A missing Stand-by table or stamp index stops
    // before the balance is noted as opened and sets nothing; a missing balance index, or a stop
    // during processing, comes after that point and sets it.
    if (!result && standOpened.table && balOpened.table) SetRebuildFlag(true);
  }
  pd_->EnableControls();
  pd_->Refresh();
  ProgressReset();
  if (result) trace("FastExecute()->end, return true");
  return result;
}
