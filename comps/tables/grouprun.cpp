// The closing pass and the row contents shared by the grouping engines.
#include "comps/tables/grouprun_p.h"

#include "platform/db/session.h"

namespace grouprun {

// Moves source values into the in-memory groups and totals, and turns those totals into rows when
// groups end. An engine reads each record through SourceFields and the Read functions, then calls
// CloseGroups on a change of group and once more at the end. CloseGroups rolls totals upward and
// calls a RowSink, whose implementation fills an appended record with the Write functions.
// WriteTransaction spans the whole run.
SourceFields::SourceFields(TDataSet* source, const TGroupFields& groups, const TAggFields& aggs) {
  for (int i = 0; i < groups.Count(); ++i) Groups.push_back(source->Fields().Fields(groups.GetItem(i).FieldIndex));
  for (int i = 0; i < aggs.Count(); ++i) Aggs.push_back(source->Fields().Fields(aggs.GetItem(i).FieldIndex));
}

void ReadGroupValues(const std::vector<TField*>& fields, TGroupFields& groups) {
  for (std::size_t i = 0; i < fields.size(); ++i) groups.GetItem(static_cast<int>(i)).SetValue(fields[i]->AsVariant());
}

void ReadAggValues(const std::vector<TField*>& fields, TAggFields& aggs) {
  for (std::size_t i = 0; i < fields.size(); ++i) aggs.GetItem(static_cast<int>(i)).Value = fields[i]->AsVariant();
}

namespace {
void RollUp(TGroupFields& current, TAggFields& grand, int level, const TAggFields& totals) {
  if (level > 0) current.GetItem(level - 1).GetLastAggFields().Add(totals);
  else grand.Add(totals);
}
}  // namespace

// The totals of a closed group are cleared only after every closed level
// has been written, so that the test of ImportantOnly compares a level
// with the totals of the level below it as they were when it closed,
// whether that level is composite or not, in the middle of the data and at
// its end alike.
void CloseGroups(TGroupFields& current, const TGroupFields* record, TAggFields& grand, int unchanged,
                 int subLevel, bool importantOnly, RowSink& sink) {
  int n = current.Count();
  std::vector<int> closedFrom(static_cast<std::size_t>(n), 0);
  // Deepest level first, so each level has received the totals of the levels below before its own
  // row is written.
  for (int level = n - 1; level > unchanged; --level) {
    TGroupField& f = current.GetItem(level);
    if (f.IsComposite()) {
      int parts = f.Count;
      // Only the topmost changed level can keep leading parts open. With three parts and subLevel
      // 0, parts 2 and 1 close and part 0 goes on collecting.
      int lo = level == unchanged + 1 && subLevel >= 0 ? subLevel : -1;
      for (int k = parts - 1; k > lo; --k) {
        TAggFields& t = f.GetAggFields(k);
        if (k > 0) f.GetAggFields(k - 1).Add(t);
        // Skips a middle part that adds nothing: 50 over a last lower part of 50 is dropped, 80
        // over 50 is written. The roll-up above has already happened, so no total is lost.
        if (importantOnly && k != parts - 1 && k != 0 && t.Equals(f.GetAggFields(k + 1))) continue;
        sink.SubGroup(level, k);
      }
      // Part 0 holds the whole level's total, so it moves up only when part 0 itself closes.
      if (lo == -1) RollUp(current, grand, level, f.GetAggFields(0));
      closedFrom[static_cast<std::size_t>(level)] = lo + 1;
    } else {
      TAggFields& t = f.GetAggFields(0);
      RollUp(current, grand, level, t);
      if (importantOnly && level != n - 1 && level != 0 && t.Equals(current.GetItem(level + 1).GetAggFields(0)))
        continue;
      sink.Group(level);
    }
  }
  if (!record) return;
  for (int level = n - 1; level > unchanged; --level) {
    TGroupField& f = current.GetItem(level);
    if (f.IsComposite()) {
      for (int k = f.Count - 1; k >= closedFrom[static_cast<std::size_t>(level)]; --k) f.GetAggFields(k).Clear();
    } else {
      f.ClearLastAggFields();
    }
  }
  // Comes last because the rows above are written from the old values in `current`.
  current.AssignValues(*record);
}

namespace {
void WriteTotals(TGTable* dest, TAggFields& totals) {
  TFields& fields = dest->Fields();
  for (int i = 0; i < totals.Count(); ++i) {
    TAggField& a = totals.GetItem(i);
    fields.Fields(a.FieldIndex)->SetAsVariant(a.Value);
  }
}
}  // namespace

void WriteGroupFields(TGTable* dest, TGroupFields& groups, int level) {
  TFields& fields = dest->Fields();
  for (int i = 0; i <= level; ++i) {
    TGroupField& g = groups.GetItem(i);
    fields.Fields(g.FieldIndex)->SetAsVariant(g.Value);
  }
  WriteTotals(dest, groups.GetItem(level).GetLastAggFields());
  dest->GrpField()->SetAsInteger(level + 1);
}

void WriteSubGroupFields(TGTable* dest, TGroupFields& groups, int level, int part) {
  TFields& fields = dest->Fields();
  for (int i = 0; i < level; ++i) {
    TGroupField& g = groups.GetItem(i);
    fields.Fields(g.FieldIndex)->SetAsVariant(g.Value);
  }
  TGroupField& g = groups.GetItem(level);
  // The part's text has the lower parts zeroed, so part 1 of 10203, cut as 1-02-03, is written as
  // 10200.
  fields.Fields(g.FieldIndex)->SetAsString(g.GetPartText(part));
  WriteTotals(dest, g.GetAggFields(part));
  dest->GrpField()->SetAsInteger(level + 1);
  dest->GrpSubField()->SetAsInteger(part + 1);
}

void WriteTotalFields(TGTable* dest, TAggFields& totals) {
  WriteTotals(dest, totals);
  dest->GrpField()->SetAsInteger(0);
}

WriteTransaction::WriteTransaction(TDBDataSet* dest) {
  db_ = Session->OpenDatabase(dest->DatabaseName());
  // A transaction already running is joined, and its owner decides when it ends.
  if (!db_->InTransaction()) {
    db_->StartTransaction();
    own_ = true;
  }
}

void WriteTransaction::Commit() {
  // After a successful commit InTransaction is false, so the destructor's second call does
  // nothing.
  if (own_ && db_->InTransaction()) db_->Commit();
}

WriteTransaction::~WriteTransaction() {
  try {
    Commit();
  } catch (...) {
    try {
      // Reached only when a commit of its own transaction failed, so a joined one is not rolled
      // back here.
      if (db_->InTransaction()) db_->Rollback();
    } catch (...) {
    }
  }
  Session->CloseDatabase(db_);
}

}  // namespace grouprun
