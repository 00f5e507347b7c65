// TBatchMove: moves the records of a dataset (a table or a query) into a
// table: appending, updating or deleting matching records, or copying into
// a new table. Fields map by position or by "destination=source" (a bare
// name maps a field to the field of the same name); values convert between
// field types, and records that would lose data or violate a key go to
// problem and key-violation tables when those are named.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/table.h"
#include "platform/rtl/stringlist.h"

ZOT_ENUM(TBatchMode, batAppend, batUpdate, batAppendUpdate, batDelete, batCopy);

class TBatchMove : public TComponent {
  ZOT_CLASS(TBatchMove, TComponent)
 public:
  explicit TBatchMove(TComponent* owner);
  ~TBatchMove() override;

  TBDEDataSet* Source() const { return source_; }
  void SetSource(TBDEDataSet* value);
  TTable* Destination() const { return destination_; }
  void SetDestination(TTable* value);
  TBatchMode Mode() const { return mode_; }
  // Raises EDatabaseError for a value outside the five modes.
  void SetMode(TBatchMode value);
  TStrings* Mappings() const { return mappings_.get(); }
  void SetMappings(TStrings* value) { mappings_->Assign(value); }

  bool Transliterate = true;
  bool AbortOnKeyViol = true;
  bool AbortOnProblem = true;
  // Records to move from the source's current record (0: all from the first).
  int RecordCount = 0;
  // Records written between commits (0: one commit at the end).
  int CommitCount = 0;
  // Tables (in the destination's database) that receive the destination's
  // records before an update, the records that violated a key and the
  // records that could not be converted; empty: none kept.
  AnsiString ChangedTableName;
  AnsiString KeyViolTableName;
  AnsiString ProblemTableName;
  // An append that moves every record or none: a key violation raises with
  // nothing moved (not with the records before it kept), so a destination
  // whose unique keys its file keeps (Paradox) can take the records as one
  // bulk write. Without key-violation table only.
  bool AllOrNone = false;
  // The caller writes nothing into the source until the destination's
  // transaction ends: a bulk append inside that transaction may then read
  // the source's file directly (which keeps other writers off it until the
  // transaction ends).
  bool SourceStill = false;

  int MovedCount() const { return moved_; }
  int KeyViolCount() const { return keyviol_; }
  int ProblemCount() const { return problems_; }
  int ChangedCount() const { return changed_; }
  // Whether the last Execute moved the records as one bulk write (an append
  // between two tables of the engine that needs no record-level work).
  bool BulkMoved() const { return bulk_; }

  // Raises "Invalid batch move parameters" without a source or destination
  // or when they are the same dataset, and the engine's error of a failed
  // move (the counts tell what was done before it).
  void Execute();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // The field map of a bulk append (destination field -> source field, -1
  // none) and whether the move may run as one (see batchmove.cpp).
  std::vector<int> BulkFieldMap(const std::vector<int>& map) const;
  bool BulkAppendPossible(const std::vector<int>& map) const;
  TBDEDataSet* source_ = nullptr;
  TTable* destination_ = nullptr;
  TBatchMode mode_ = batAppend;
  std::unique_ptr<TStringList> mappings_;
  int moved_ = 0, keyviol_ = 0, problems_ = 0, changed_ = 0;
  bool bulk_ = false;
};
