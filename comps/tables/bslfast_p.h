// The incremental balance update's working state (TBslExec::FastExecute):
// the three cursors, the field numbers, the record buffers, and the balance
// rows the run has touched, kept in memory and written once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comps/tables/back_rec.h"
#include "comps/tables/bslexec.h"
#include "platform/db/bde.h"

class TPDTable;
class TBalTable;

namespace bslfast {
// Raised inside the run to stop it with false (after the trace was written).
struct Stop {};
}  // namespace bslfast

struct TBslExec::FastRun {
  TPDTable* pd = nullptr;
  TPDTable* stand = nullptr;
  TBalTable* bal = nullptr;
  hDBICur pc = nullptr, sc = nullptr, bc = nullptr;
  int n = 0, m = 0;
  std::vector<int> pdDb, pdKr, pdSum, stDb, stKr, stSum, balKey, balDb, balKr, balSld;
  int pdStamp = 0, stStamp = 0;
  std::vector<std::uint8_t> pdBuf, stBuf, balBuf, scratch;

  // Call once the fields, cursors and buffers are set.
  void Begin();
  // Reads the entries records of the cache entries (record number, status;
  // in the order they are processed) before anything is written, and
  // answers whether the Stand-by table is likely to take more writes than
  // the balance. A record it cannot read is left to Process.
  bool Prefetch(const std::vector<std::pair<std::int32_t, TRecordStatus>>& todo);
  // Applies cache entry `index` of those given to Prefetch (raises Stop
  // for a stop).
  void Process(std::size_t index, std::int32_t recNo, TRecordStatus status);
  // Writes the balance rows the run changed, in physical order. Called
  // before the transaction commits.
  void Flush();

 private:
  // A balance row as the run sees it: the file's row with the run's
  // changes applied (image at rowNo * recSize in `images_`).
  struct BalRow {
    std::int64_t rowid;
    bool dirty;
  };

  void Trace(int no);
  void Get(hDBICur c, int f, const std::uint8_t* buf);
  double GetFloat(hDBICur c, int f, const std::uint8_t* buf);
  bool PutKey(bool debit, const std::uint8_t* image);
  DBIResult MakeBalKey(bool debit);
  void AppendToBal(bool debit);
  void AddSub(bool add, bool debit);
  void RemoveOld(int traceDb, int traceKr);
  void AddNew();
  void FillStand();
  void Copy();
  void NewRow();
  // The row found by the balance cursor (just read into balBuf) as the
  // current row, taken into the rows the run keeps.
  void TakeCurrentRow(bool keyed);
  // The balance row `rowid` (its image in balBuf) as the current row.
  void TakeRow(std::int64_t rowid, bool keyed);
  std::uint8_t* Current();
  // Reads every balance row into memory (one pass in physical order).
  void ReadAllRows();

  // Balance rows are kept in memory unless the balance cursor filters its
  // rows (then every change is written at once, as a filter may depend on
  // the amounts).
  bool direct_ = false;
  // Every key field is an integer: the key of a Stand-by image is its key
  // fields' bytes, as the balance index extracts them.
  bool intKey_ = false;
  // Every balance row was read (ReadAllRows): a whole key missing from
  // byKey_ has no row. The rows are read once `walkAfter_` keys were
  // looked up one by one (0: never).
  bool all_ = false;
  std::size_t walkAfter_ = 0;
  // The run looks up that many keys: the rows are read at the first lookup.
  bool walkNow_ = false;
  std::size_t seeks_ = 0;
  std::size_t balSize_ = 0;
  std::size_t keyLen_ = 0;
  std::vector<BalRow> rows_;
  // Each row as the run changed it, and as it was read.
  std::vector<std::uint8_t> images_, read_;
  std::unordered_map<std::int64_t, std::size_t> byRowid_;
  // Extracted keys whose lookup found a row (keys with a blank field are
  // not kept: such keys are always searched).
  std::unordered_map<std::string, std::size_t> byKey_;
  std::string key_;
  std::size_t cur_ = 0;
  // The Stand-by row as read, before Copy puts the entries record in.
  std::vector<std::uint8_t> stRead_;
  // The entries records Prefetch read, in order.
  std::vector<std::uint8_t> pdImages_;
  std::size_t prefetched_ = 0;
};
