// The cursor's batch of buffered rows, its slots, the anchor's image and
// the column plans of its reads (CursorPrivate), and the step within the
// batch that a walk takes inline; private to the db layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/enginetable_p.h"

namespace dbe {

struct CursorPrivate {
  explicit CursorPrivate(Cursor& cursor) : q(cursor) {}
  Cursor& q;

  // How ReadRowFields reads each field: where it goes and in what form.
  struct ColRead {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint8_t kind;  // ColKind (cursor.cpp)
    std::uint16_t field;
  };

  bool BatchValid() const { return batch_count_ > 0 && batch_gen_ == q.table_->Generation(); }
  std::uint8_t* BatchRec(int i) { return batch_.data() + static_cast<std::size_t>(i) * q.rec_size_; }
  // Stands on slot i of the batch, a step within it (Move, Step): the anchor
  // is the slot's record until something needs it apart; the record copied
  // into `rec` when given.
  void StandOnSlot(int i, std::uint8_t* rec) {
    batch_pos_ = i;
    anchor_slot_ = i;
    q.anchor_rowid_ = batch_rowids_[i];
    q.state_ = Cursor::State::OnRecord;
    anchor_narrow_ = batch_narrow_;
    anchor_serial_ = batch_serial_;
    if (rec) std::memcpy(rec, BatchRec(i), q.rec_size_);
  }
  // Cursor::Step, inline for the walks of the db layer.
  static DBIResult Step(Cursor& c, int dir, std::uint8_t* rec, std::uint32_t& plan) {
    // A step within the batch, a walk's usual one, is what Move does there
    // (no answer in memory takes the step, the batch is of the table's
    // present generation), without its call and its other cases.
    CursorPrivate& d = *c.d_;
    if (c.state_ == Cursor::State::OnRecord && d.batch_count_ > 0 && d.batch_gen_ == c.table_->generation_ &&
        !c.table_->d()->answer_) [[likely]] {
      const int np = d.batch_pos_ + dir;
      if (np >= 0 && np < d.batch_count_) [[likely]] {
        d.StandOnSlot(np, rec);
        plan = d.batch_narrow_ ? d.batch_serial_ : 0;
        return DBIERR_NONE;
      }
    }
    return c.StepOn(dir, rec, plan);
  }

  // The current record's image. A step within the batch leaves it in its
  // slot (anchor_slot_, -1 when anchor_buf_ holds it): AnchorData copies it
  // out first, and every use of the image goes through AnchorData, so a
  // batch is never resized or filled again while it holds the anchor.
  std::vector<std::uint8_t> anchor_buf_;
  int anchor_slot_ = -1;
  std::uint8_t* AnchorData() {
    if (anchor_slot_ >= 0) [[unlikely]] {
      std::memcpy(anchor_buf_.data(), BatchRec(anchor_slot_), q.rec_size_);
      anchor_slot_ = -1;
    }
    return anchor_buf_.data();
  }

  std::vector<std::uint8_t> batch_;
  std::vector<std::int64_t> batch_rowids_;
  int batch_count_ = 0;
  int batch_pos_ = 0;
  std::uint64_t batch_gen_ = 0;
  int batch_limit_ = 8;
  bool batch_end_[2] = {false, false};  // [0] nothing before, [1] nothing after the batch
  // Set by Move while it fills the batch of an unfiltered cursor: Fetch
  // reads the n-th row it hands on straight into fill_to_ + n records
  // instead of into scratch_.
  std::uint8_t* fill_to_ = nullptr;
  // With fill_to_: where Fetch puts the rows' numbers, and how many rows it
  // put there (it calls no sink for them).
  std::int64_t* fill_rowids_ = nullptr;
  int fill_count_ = 0;
  // Per batch slot, the plan whose narrow rows it holds (0: a whole record
  // or any other image): such a slot's fields outside the plan are blank,
  // so a narrow row of that plan need not blank them again. Every write of
  // a slot but a narrow fill sets its entry to 0. fill_plans_ is where
  // Fetch finds the entries of the slots it fills.
  std::vector<std::uint32_t> slot_plans_;
  std::uint32_t* fill_plans_ = nullptr;

  // Fetch stages' statements (held in the cursor's stmts_) by their shape.
  std::unordered_map<std::uint64_t, sqlite3_stmt*> stage_stmts_;
  // The same for narrow reads of the current plan (held in stmts_ under the
  // plan's number, which a plan change leaves there: it never finalizes a
  // statement, which a walk's caller may be stepping).
  std::unordered_map<std::uint64_t, sqlite3_stmt*> narrow_stage_stmts_;
  std::vector<ColRead> cols_;
  std::vector<int> classes_;
  // Narrow reads: the wanted fields (empty: all), the plan of the fields a
  // narrow batch selects (empty: no narrow reads), a record whose other
  // fields are blank, and whether the batch and the anchor hold incomplete
  // images (a batch with one is marked as a whole).
  std::vector<std::uint8_t> wanted_;
  std::vector<ColRead> narrow_cols_;
  std::vector<std::uint8_t> narrow_blank_;
  bool fetch_narrow_ = false;  // set by Move for the Fetch that fills its batch
  bool batch_narrow_ = false;
  bool anchor_narrow_ = false;
  // Plans are numbered (never 0, unique in the process); a narrow batch is of one plan, whose
  // fields batch_held_ marks (the anchor kept in it is whole or of the same).
  std::uint32_t plan_serial_ = 0, batch_serial_ = 0, anchor_serial_ = 0;
  std::vector<std::uint8_t> plan_held_, batch_held_;
};

}  // namespace dbe
