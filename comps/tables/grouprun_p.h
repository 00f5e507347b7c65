// The steps the two grouping engines (TGroupBy, TAnlExec) share: reading a
// source record into group values and totals, the closing pass that totals
// and writes the groups that end, and the contents of the rows they write.
// For the engines' .cpp files only.
#pragma once

#include <vector>

#include "comps/tables/gtable.h"
#include "comps/tables/progress.h"
#include "comps/tables/resstrs.h"

namespace grouprun {

// Where a closing pass writes its rows (the engine appends, fills, posts and
// fires its events around the row contents).
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Group(int level) = 0;
  virtual void SubGroup(int level, int part) = 0;
};

// The source fields at the positions of the group values and the totals
// (the destination is a copy of the source's structure).
struct SourceFields {
  std::vector<TField*> Groups;
  std::vector<TField*> Aggs;
  SourceFields(TDataSet* source, const TGroupFields& groups, const TAggFields& aggs);
};

void ReadGroupValues(const std::vector<TField*>& fields, TGroupFields& groups);
void ReadAggValues(const std::vector<TField*>& fields, TAggFields& aggs);

// Closes the levels below `unchanged` (the deepest level whose value is the
// same, -1 when level 0 changed); `subLevel` is the last unchanged part of
// the changed level. Totals roll up into the next level, level 0's into
// `grand`. The middle-of-data form clears the totals of the closed groups
// afterwards and lets `current` take the new values of `record`.
void CloseGroups(TGroupFields& current, const TGroupFields* record, TAggFields& grand, int unchanged,
                 int subLevel, bool importantOnly, RowSink& sink);

// Row contents, written into the destination's current (appended) record.
void WriteGroupFields(TGTable* dest, TGroupFields& groups, int level);
void WriteSubGroupFields(TGTable* dest, TGroupFields& groups, int level, int part);
void WriteTotalFields(TGTable* dest, TAggFields& totals);

// Holds the destination's writes of one run in a transaction of its
// database (one commit in place of one per row); the rows posted stay also
// when the run fails.
class WriteTransaction {
 public:
  explicit WriteTransaction(TDBDataSet* dest);
  ~WriteTransaction();
  void Commit();

 private:
  TDatabase* db_ = nullptr;
  bool own_ = false;
};

// Runs an engine: checks both datasets are set, creates the destination
// anew from the source's structure, opens both, calls `fill` for the pass,
// then closes the destination and leaves the source as open as it was found
// (also when the pass fails). Table is the engine's destination class.
template <class Table, class Fill>
void Execute(TDataSet* src, Table* dest, TProgressBar* progress, Fill fill) {
  if (!src) DatabaseError(SNoSrcDataSet);
  if (!dest) DatabaseError(SNoDestDataSet);
  src->DisableControls();
  dest->DisableControls();
  bool wasOpen = src->Active();
  tables_progress::Setup(progress, 4);
  auto cleanUp = [&] {
    if (!wasOpen) src->Close();
    CloseKeepingFile(dest);
    src->EnableControls();
    dest->EnableControls();
    tables_progress::Reset(progress);
  };
  try {
    tables_progress::Step(progress);
    dest->Close();
    if (wasOpen) src->First();
    else src->Open();
    tables_progress::Step(progress);
    dest->CreateStructure(src);
    dest->Open();
    tables_progress::Step(progress);
    fill();
    tables_progress::Step(progress);
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
    }
    throw;
  }
  cleanUp();
}

// Appends the rows of an engine's pass with the engine's events around
// them (levels and sub-levels 1-based in the events). Engine is TGroupBy or
// TAnlExec, Table its destination's class.
template <class Engine, class Table>
class EventSink : public RowSink {
 public:
  EventSink(Engine& engine, Table* dest, TGroupFields& current) : e_(engine), d_(dest), current_(current) {}
  void Group(int level) override {
    if (e_.OnBeforeAppGroup) e_.OnBeforeAppGroup(d_, level + 1);
    d_->Append();
    WriteGroupFields(d_, current_, level);
    if (e_.OnAppendGroup) e_.OnAppendGroup(d_, level + 1);
    d_->Post();
    if (e_.OnAfterAppGroup) e_.OnAfterAppGroup(d_, level + 1);
  }
  void SubGroup(int level, int part) override {
    if (e_.OnBeforeAppSubGroup) e_.OnBeforeAppSubGroup(d_, level + 1, part + 1);
    d_->Append();
    WriteSubGroupFields(d_, current_, level, part);
    if (e_.OnAppendSubGroup) e_.OnAppendSubGroup(d_, level + 1, part + 1);
    d_->Post();
    if (e_.OnAfterAppSubGroup) e_.OnAfterAppSubGroup(d_, level + 1, part + 1);
  }
  // The grand total row, when the engine's AppendTotal asks for it.
  void Total(TAggFields& grand) {
    if (!e_.AppendTotal) return;
    if (e_.OnBeforeTotal) e_.OnBeforeTotal(d_);
    d_->Append();
    grand.NullsToZero();
    WriteTotalFields(d_, grand);
    if (e_.OnTotal) e_.OnTotal(d_);
    d_->Post();
    if (e_.OnAfterTotal) e_.OnAfterTotal(d_);
  }

 private:
  Engine& e_;
  Table* d_;
  TGroupFields& current_;
};

}  // namespace grouprun
