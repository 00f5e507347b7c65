// TMemoryTable: a table that lives in memory while it is open, made from
// its field and index definitions when it opens and gone when it closes.
// It is a TTable in every other respect (fields, appends and posts, indexes,
// keys, ranges and Locate for lookups, the record-level services on its
// cursor, a batch move's destination).
#pragma once

#include "platform/db/batchmove.h"
#include "platform/db/table.h"

class TMemoryTable : public TTable {
  ZOT_CLASS(TMemoryTable, TTable)
 public:
  explicit TMemoryTable(TComponent* owner);
  ~TMemoryTable() override;

  // The field definitions of another dataset (its fields when it is open).
  void CopyStructure(TDataSet* source);
  // Moves records of `source` in and leaves the table open (batCopy gives it
  // the source's structure first); the number moved.
  int BatchMove(TBDEDataSet* source, TBatchMode mode, int recordCount);
  // Goes to the record of that number (1 is the first).
  void GotoRecord(int recordNo);

 protected:
  std::unique_ptr<dbe::Cursor> CreateHandle() override;
  void InternalInitFieldDefs() override;
  bool InMemory() const override { return true; }
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }
};
