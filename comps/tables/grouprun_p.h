// The steps the two grouping engines (TGroupBy, TAnlExec) share: reading a
// source record into group values and totals, the closing pass that totals
// and writes the groups that end, and the contents of the rows they write.
// For the engines' .cpp files only.
#pragma once

#include <vector>

#include "comps/tables/gtable.h"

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

}  // namespace grouprun
