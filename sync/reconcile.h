// Conflicts of the file-server apply: the in-memory reconcile table (the
// local table's fields, then "RecErrMsg", "RecKeys", "RecKind",
// "RecCategory", "RecValues", "RecAction", and "RecStamp"/"RecSrvDel": the
// shared record's change stamp as seen and whether it was deleted there),
// and the decision rules of the conflict dialog as plain functions, so that
// the dialog window and the tests share one set of rules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/ansistring.h"

class TDataSet;
class TTable;
class TMemoryTable;

// The reconcile table of one apply, made from the local table's fields.
std::unique_ptr<TMemoryTable> CreateReconcileTable(TTable* local, int keySize);

// Texts of the reconcile rows (cp1251).
AnsiString SRecordAlreadyAppended();
AnsiString SRecordAlreadyChanged();
AnsiString SRecordDeletedByOther();
AnsiString SLockedRecord();

// --- decision rules of the conflict dialog ---------------------------------

// The decision taken without the form when no shown field differs: take
// the server's values for a conflict (category 0); leave any other refusal
// unresolved (skip), since restoring would throw the user's change away
// when there is nothing to compare.
int AutoDecision(int category);

// What the form offers for a conflict.
struct TConflictPlan {
  std::vector<AnsiString> Items;  // the choices, in order
  AnsiString Advice;
  AnsiString KindText;
  bool ApplyToAllVisible = false;
  int CloseIndex = 0;  // the choice when the form is closed without OK
};
TConflictPlan PlanConflict(int category, int kind);
// The action of a choice (index into Items).
int ActionForChoice(int category, int kind, int choice);
AnsiString KindText(int kind);

// Apply-to-all decisions of one batch: categories 0 and 40, kinds 1, 2, 4.
class TRememberedActions {
 public:
  TRememberedActions() { Reset(); }
  void Reset();
  bool Lookup(int category, int kind, int& action) const;
  void Remember(int category, int kind, int action);

 private:
  static int Slot(int category, int kind);
  int actions_[6];
};

// One compared field: display name, server text, local text.
struct TCompareRow {
  AnsiString Name, Server, Local;
  bool Differs() const { return Server != Local; }
};
// The compared fields: every visible field of the record dataset (none when
// found is false); local texts for kinds 1, 2 and 4; server texts from the
// reconcile row when it carries the server's values.
std::vector<TCompareRow> FillValueLists(TDataSet* record, TDataSet* reconcile, bool found, int kind);

// The user's answer to one shown conflict.
struct TConflictAnswer {
  bool Ok = false;
  int Choice = 0;
  bool ApplyToAll = false;
};
using TAskConflict = std::function<TConflictAnswer(const TConflictPlan& plan, const std::vector<TCompareRow>& rows,
                                                   const AnsiString& errMsg)>;

// The whole per-row decision (the dialog's ReconcileRecord without its
// window): posts "RecAction" into the reconcile row. `ask` shows the form.
class TReconcileDecider {
 public:
  void BeginReconcile() { remembered_.Reset(); }
  void ReconcileRecord(TDataSet* record, TDataSet* reconcile, bool found, const TAskConflict& ask);
  TRememberedActions& Remembered() { return remembered_; }

 private:
  TRememberedActions remembered_;
};
