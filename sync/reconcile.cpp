// The reconcile table and the conflict dialog's decision rules.
#include "sync/reconcile.h"

#include "comps/tables/layoutdefs.h"
#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/db/table.h"
#include "shell/core/zk_res.h"
#include "sync/flshared.h"

// Builds the in-memory reconcile table and turns each refused record into an action code stored in
// "RecAction". TReconcileDecider::ReconcileRecord drives the path: it compares the field texts,
// settles a row without differences by itself, then tries a remembered decision, and only then
// plans the choices and asks. PlanConflict and ActionForChoice are tied by position: the index
// picked from Items is what ActionForChoice translates, so reordering one means changing the
// other. Remembered decisions last until Reset, which starts a new batch.
std::unique_ptr<TMemoryTable> CreateReconcileTable(TTable* local, int keySize) {
  auto mem = std::make_unique<TMemoryTable>(nullptr);
  mem->SetDatabaseName(local->DatabaseName());
  AddLayoutFieldDefs(local->Handle()->Layout(), mem->FieldDefs());
  mem->FieldDefs().Add("RecErrMsg", ftString, 150);
  // The field gets at least one byte: a keySize of 0 or less still gives a size of 1.
  mem->FieldDefs().Add("RecKeys", ftBytes, keySize > 0 ? keySize : 1);
  mem->FieldDefs().Add("RecKind", ftSmallint);
  mem->FieldDefs().Add("RecCategory", ftSmallint);
  mem->FieldDefs().Add("RecValues", ftSmallint);
  mem->FieldDefs().Add("RecAction", ftSmallint);
  mem->FieldDefs().Add("RecStamp", ftString, 12);
  mem->FieldDefs().Add("RecSrvDel", ftSmallint);
  mem->Open();
  return mem;
}

AnsiString SRecordAlreadyAppended() { return AnsiString(CP1251("Запись уже добавлена другим пользователем")); }
AnsiString SRecordAlreadyChanged() {
  return AnsiString(CP1251("С момента Вашего последнего обновления, запись была изменена другим пользователем"));
}
AnsiString SRecordDeletedByOther() {
  return AnsiString(CP1251("С момента Вашего последнего обновления, запись была удалена другим пользователем"));
}
AnsiString SLockedRecord() {
  return AnsiString(
      CP1251("Запись заблокирована, другой пользователь изменяет запись в настоящий момент. "
             "Повторите снова через некоторое время"));
}

// --- decision rules ------------------------------------------------------------

int AutoDecision(int category) { return category == 0 ? qaFetchServer : qaSkip; }

AnsiString KindText(int kind) {
  switch (kind) {
    case pvInserted: return AnsiString(Zk_res::SInsertProblem);
    case pvModified: return AnsiString(Zk_res::SModifyProblem);
    case pvDeleted: return AnsiString(Zk_res::SDeleteProblem);
    default: return AnsiString(Zk_res::SUnknownProblem);
  }
}

TConflictPlan PlanConflict(int category, int kind) {
  TConflictPlan p;
  p.KindText = KindText(kind);
  // Any category other than 0 offers no server values, just skipping or restoring.
  if (category != 0) {
    p.Items = {AnsiString(Zk_res::SSkipConflict), AnsiString(Zk_res::SRestoreRecord)};
    p.Advice = AnsiString(Zk_res::SAdvice2);
    // Of the categories handled here, 40 is the one that has a slot in TRememberedActions, so the
    // others cannot offer one answer for the batch.
    p.ApplyToAllVisible = category == 40;
    p.CloseIndex = 0;
    return p;
  }
  if (kind == pvInserted) {
    p.Items = {AnsiString(Zk_res::SServerValues), AnsiString(Zk_res::SDeleteRecord),
               AnsiString(Zk_res::SSkipConflict)};
    p.Advice = AnsiString(Zk_res::SAdvice3);
  } else {
    p.Items = {AnsiString(Zk_res::SServerValues), AnsiString(Zk_res::SLocalValues),
               AnsiString(Zk_res::SSkipConflict)};
    p.Advice = AnsiString(Zk_res::SAdvice1) + "\r\n\r\n" +
               AnsiString(CP1251("Если Вы сомневаетесь выберите 'заменить локальные на значения сервера'."));
  }
  p.ApplyToAllVisible = true;
  // Index 2 is "skip" in both lists above, just as index 0 is in the first plan, so closing the
  // form leaves the conflict unresolved.
  p.CloseIndex = 2;
  return p;
}

int ActionForChoice(int category, int kind, int choice) {
  if (category != 0) return choice == 1 ? qaRestore : qaSkip;
  if (choice == 0) return qaFetchServer;
  // The second choice depends on the kind: for pvInserted it reads "delete record" and becomes
  // qaRestore, otherwise it reads "local values" and becomes qaSendServer.
  if (choice == 1) return kind == pvInserted ? qaRestore : qaSendServer;
  // An index outside the list, such as -1 for no selection, also ends as a skip.
  return qaSkip;
}

void TRememberedActions::Reset() {
  // -1 marks an empty slot; Lookup takes any negative value as empty.
  for (int& a : actions_) a = -1;
}

int TRememberedActions::Slot(int category, int kind) {
  int c = category == 0 ? 0 : (category == 40 ? 1 : -1);
  int k = kind == pvInserted ? 0 : (kind == pvModified ? 1 : (kind == pvDeleted ? 2 : -1));
  // Two categories by three kinds fill the six slots: category 40 with pvDeleted gives 1 * 3 + 2 =
  // 5, the last one. An unknown category or kind gives -1, which Lookup and Remember both check
  // before indexing.
  return c < 0 || k < 0 ? -1 : c * 3 + k;
}

bool TRememberedActions::Lookup(int category, int kind, int& action) const {
  int s = Slot(category, kind);
  // On false the caller's action keeps its old value.
  if (s < 0 || actions_[s] < 0) return false;
  action = actions_[s];
  return true;
}

void TRememberedActions::Remember(int category, int kind, int action) {
  int s = Slot(category, kind);
  if (s >= 0) actions_[s] = action;
}

std::vector<TCompareRow> FillValueLists(TDataSet* record, TDataSet* reconcile, bool found, int kind) {
  std::vector<TCompareRow> rows;
  if (!found || !record) return rows;
  // Without the server's values r.Server stays empty, so any non-empty local text counts as a
  // difference.
  bool serverValues = reconcile->FieldByName("RecValues")->AsInteger() == 1;
  bool local = kind == pvInserted || kind == pvModified || kind == pvDeleted;
  for (int i = 0; i < record->FieldCount(); ++i) {
    TField* f = record->Fields().Fields(i);
    if (!f->Visible()) continue;
    TCompareRow r;
    r.Name = f->DisplayLabel();
    if (local) r.Local = f->AsString();
    if (serverValues) {
      // A field the reconcile row lacks leaves the server text empty and the row is still listed.
      if (TField* s = reconcile->FindField(f->FieldName())) r.Server = s->AsString();
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

void TReconcileDecider::ReconcileRecord(TDataSet* record, TDataSet* reconcile, bool found, const TAskConflict& ask) {
  TField* errMsg = reconcile->FieldByName("RecErrMsg");
  TField* kindF = reconcile->FieldByName("RecKind");
  TField* catF = reconcile->FieldByName("RecCategory");
  TField* actionF = reconcile->FieldByName("RecAction");
  const int kind = kindF->AsInteger();
  const int category = catF->AsInteger();
  auto post = [&](int action) {
    reconcile->Edit();
    actionF->SetAsInteger(action);
    reconcile->Post();
  };
  std::vector<TCompareRow> rows = FillValueLists(record, reconcile, found, kind);
  bool differs = false;
  for (const TCompareRow& r : rows) differs = differs || r.Differs();
  // No rows at all also means no difference, so a record that was not found is settled here
  // without asking.
  if (!differs) {
    post(AutoDecision(category));
    return;
  }
  int remembered = 0;
  if ((category == 0 || category == 40) && remembered_.Lookup(category, kind, remembered)) {
    post(remembered);
    return;
  }
  TConflictPlan plan = PlanConflict(category, kind);
  // Without a callback the default answer has Ok false, which selects CloseIndex.
  TConflictAnswer a = ask ? ask(plan, rows, errMsg->AsString()) : TConflictAnswer{};
  int choice = a.Ok ? a.Choice : plan.CloseIndex;
  int action = ActionForChoice(category, kind, choice);
  post(action);
  // The action is stored, not the choice index, and only after an OK. For category 40, pvModified
  // and choice 1, qaRestore goes into slot 4.
  if (a.Ok && a.ApplyToAll && plan.ApplyToAllVisible) remembered_.Remember(category, kind, action);
}
