// The saldo engine.
#include "comps/tables/sldexec.h"

#include <vector>

#include "comps/tables/pdtable.h"
#include "comps/tables/progress.h"
#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/db/session.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

// Turns the open balances of a saldo table into entries of the PD table that set debit balances
// against credit balances. Execute drives the run: TestSaldo first compares the table's totals,
// TestFields checks the layouts once both tables are open, then the rows are netted, paired and
// posted in one transaction. Unequal totals or an empty saldo table give false, while a missing
// table, a wrong layout or a failed post raises an exception. TestSaldo and Execute share opened_,
// which tells whether the saldo table has to be closed again. The tables and the bar are borrowed,
// and Notification clears their pointers.
ZOT_CLASS_INFO(TSldExec) {
  c.Property("PDTable", &TSldExec::PDTable, &TSldExec::SetPDTable);
  c.Property("SldTable", &TSldExec::SldTable, &TSldExec::SetSldTable);
  c.Property("ProgressBar", &TSldExec::GetProgressBar, &TSldExec::SetProgressBar);
}

TSldExec::TSldExec(TComponent* owner) : TComponent(owner) {}
TSldExec::~TSldExec() = default;

void TSldExec::SetPDTable(TPDTable* value) {
  // Setting the same table again must not register for its free notification twice.
  if (value == pd_) return;
  pd_ = value;
  if (value) value->FreeNotification(this);
}
void TSldExec::SetSldTable(TBalTable* value) {
  if (value == sld_) return;
  sld_ = value;
  if (value) value->FreeNotification(this);
}
void TSldExec::SetProgressBar(TProgressBar* value) {
  if (value == progress_) return;
  progress_ = value;
  if (value) value->FreeNotification(this);
}

void TSldExec::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // The pointers are tested separately, so a notice from a component that was replaced earlier
  // matches none of them and changes nothing.
  if (component == pd_) pd_ = nullptr;
  if (component == sld_) sld_ = nullptr;
  if (component == progress_) progress_ = nullptr;
}

void TSldExec::Step() { tables_progress::Step(progress_); }

// Adds up both columns over the rows the table shows and returns whether the totals agree. The
// cursor, the controls and the open state are put back on both the normal and the failing path.
bool TSldExec::TestSaldo() {
  opened_ = false;
  if (!sld_->Active()) {
    sld_->Open();
    opened_ = true;
  }
  Currency debit, credit;
  TBookmarkStr mark = sld_->Bookmark();
  // Keeps attached controls from following the scan row by row; each exit below has to pair it
  // with EnableControls.
  sld_->DisableControls();
  try {
    sld_->First();
    if (progress_) {
      progress_->SetMin(0);
      progress_->SetMax(sld_->RecordCount());
      progress_->SetPosition(0);
      progress_->SetStep(1);
    }
    while (!sld_->Eof()) {
      debit += sld_->GetDbList(0)->AsCurrency();
      credit += sld_->GetKrList(0)->AsCurrency();
      sld_->Next();
      Step();
    }
  } catch (...) {
    if (progress_) progress_->SetPosition(progress_->Min());
    if (!mark.empty() && sld_->BookmarkValid(mark)) sld_->GotoBookmark(mark);
    sld_->EnableControls();
    if (opened_) sld_->Close();
    throw;
  }
  if (progress_) progress_->SetPosition(progress_->Min());
  if (!mark.empty() && sld_->BookmarkValid(mark)) sld_->GotoBookmark(mark);
  sld_->EnableControls();
  if (opened_) sld_->Close();
  return debit == credit;
}

void TSldExec::TestFields() {
  int n = sld_->GetBalFieldCount();
  if (pd_->GetDbFieldCount() != n || pd_->GetKrFieldCount() != n || sld_->GetAggFieldCount() != 1 ||
      pd_->GetSumFieldCount() != 1)
    DatabaseError(SSldPDFieldCountError);
  for (int i = 0; i < n; ++i) {
    // The saldo table's field sets the type for position i, so the key fields of the three lists
    // must match in order as well as in number.
    TFieldType t = sld_->GetBalList(i)->DataType();
    if (pd_->GetDbField(i)->DataType() != t || pd_->GetKrField(i)->DataType() != t)
      DatabaseError(SDbKrSldFieldTypesError);
  }
  if (pd_->GetStampField()->DataType() != sld_->GetStampField()->DataType() ||
      pd_->GetStampField()->DataType() != ftString)
    DatabaseError(SStampFieldTypesError);
  // A saldo table without saldo fields is accepted: the run reads only the
  // debit and credit amounts.
  TField* s = sld_->GetSldList(0);
  if (pd_->GetSumField(0)->DataType() != ftFloat || sld_->GetDbList(0)->DataType() != ftFloat ||
      sld_->GetKrList(0)->DataType() != ftFloat || (s && s->DataType() != ftFloat))
    DatabaseError(SAggFieldTypesError);
}

namespace {
struct Balance {
  std::vector<Variant> key;
  Currency amount;
};
}  // namespace

bool TSldExec::Execute() {
  if (!pd_ || !sld_) DatabaseError(SNoPropTableError);
  if (!sld_->Active() && !sld_->Exists()) DatabaseError(SSldExistsError);
  // Pairing relies on equal totals: with debits of 100 and credits of 80, a remainder of 20 would
  // find no partner and be dropped silently.
  if (!TestSaldo()) return false;
  {
    bool wasOpen = sld_->Active();
    if (!wasOpen) sld_->Open();
    bool empty = sld_->IsEmpty();
    if (!wasOpen) sld_->Close();
    // An empty table passes TestSaldo, as zero equals zero, so it needs this check of its own.
    if (empty) return false;
  }
  if (progress_) {
    progress_->SetMin(0);
    progress_->SetMax(3);
    progress_->SetPosition(0);
    progress_->SetStep(1);
  }
  // From here the flag stands for this method's own Open and no longer for what TestSaldo left in
  // it.
  opened_ = false;
  bool result = false;
  try {
    if (!sld_->Active()) {
      sld_->Open();
      opened_ = true;
    }
    Step();
    sld_->DisableControls();
    try {
      TBookmarkStr sldMark = sld_->Bookmark();
      // Unlike the saldo table, the PD table is not opened here; the caller must have done so.
      if (!pd_->Active()) DatabaseError(pd_->Exists() ? SPDIsNotOpen : SPDExistsError);
      TBookmarkStr pdMark = pd_->Bookmark();
      if (pd_->Filtered()) pd_->SetFiltered(false);
      Step();
      pd_->DisableControls();
      try {
        TestFields();
        // Net every key, in the saldo table's order.
        std::vector<Balance> debits, credits;
        int n = sld_->GetBalFieldCount();
        sld_->First();
        while (!sld_->Eof()) {
          Currency d = sld_->GetDbList(0)->AsCurrency(), k = sld_->GetKrList(0)->AsCurrency();
          // Debit 120 and credit 50 give a debit balance of 70; 30 and 45 give a credit balance of
          // 15. Equal amounts leave nothing to post.
          if (d != k) {
            Balance b;
            for (int i = 0; i < n; ++i) b.key.push_back(sld_->GetBalList(i)->AsVariant());
            b.amount = d > k ? d - k : k - d;
            (d > k ? debits : credits).push_back(std::move(b));
          }
          sld_->Next();
        }
        // Pair them (equal totals: both lists end with the same entry).
        struct Entry {
          size_t d, k;
          Currency sum;
        };
        std::vector<Entry> entries;
        size_t di = 0, ki = 0;
        Currency D, K;
        // D and K hold what is still unpaired, and a flag is set only when its side moves to a new
        // item; rereading a partly used item would post its amount twice. Debits 100, 50 against
        // credits 70, 80 give 70 (first, first), 30 (first, second) and 50 (second, second).
        bool readD = true, readK = true;
        while (di < debits.size() && ki < credits.size()) {
          if (readD) D = debits[di].amount;
          if (readK) K = credits[ki].amount;
          entries.push_back({di, ki, D < K ? D : K});
          if (D == K) {
            readD = readK = true;
            ++di;
            ++ki;
          } else if (D > K) {
            D -= K;
            readD = false;
            readK = true;
            ++ki;
          } else {
            K -= D;
            readK = false;
            readD = true;
            ++di;
          }
        }
        // Post them all in one transaction: a failure takes every entry of
        // the run back, from the file and from the change cache.
        std::vector<std::int32_t> posted;
        TDatabase* db = Session->OpenDatabase(pd_->DatabaseName());
        try {
          db->StartTransaction();
          for (const Entry& e : entries) {
            pd_->Append();
            for (int i = 0; i < n; ++i) {
              pd_->GetDbField(i)->SetAsInteger(debits[e.d].key[i].AsInteger());
              pd_->GetKrField(i)->SetAsInteger(credits[e.k].key[i].AsInteger());
            }
            pd_->GetSumField(0)->SetAsCurrency(e.sum);
            pd_->Post();
            RECProps props;
            // The physical record number is the key under which the failure path removes this
            // record from the backup records.
            if (DbiGetRecord(pd_->Handle(), dbiNOLOCK, nullptr, &props) == DBIERR_NONE)
              posted.push_back(static_cast<std::int32_t>(props.iPhyRecNum));
          }
          db->Commit();
        } catch (...) {
          // A record still being inserted is dropped before the rollback. The InTransaction test
          // covers a StartTransaction that itself failed.
          if (pd_->State() == dsInsert) pd_->Cancel();
          if (db->InTransaction()) db->Rollback();
          for (std::int32_t r : posted) pd_->GetBackupRecords().erase(r);
          Session->CloseDatabase(db);
          pd_->Refresh();
          throw;
        }
        Session->CloseDatabase(db);
        Step();
        result = true;
        // Appending and scanning moved both cursors, so each returns to its old row if that
        // bookmark is still valid.
        if (!pdMark.empty() && pd_->BookmarkValid(pdMark)) pd_->GotoBookmark(pdMark);
        if (!sldMark.empty() && sld_->BookmarkValid(sldMark)) sld_->GotoBookmark(sldMark);
      } catch (...) {
        pd_->EnableControls();
        pd_->Refresh();
        throw;
      }
      pd_->EnableControls();
      pd_->Refresh();
    } catch (...) {
      sld_->EnableControls();
      if (sld_->Active()) sld_->Refresh();
      throw;
    }
    sld_->EnableControls();
    sld_->Refresh();
  } catch (...) {
    if (opened_ && sld_->Active()) sld_->Close();
    if (progress_) progress_->SetPosition(progress_->Min());
    throw;
  }
  if (opened_) sld_->Close();
  if (progress_) progress_->SetPosition(progress_->Min());
  return result;
}
