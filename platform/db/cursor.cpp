// Cursors over a table file: order, ranges and filters, batched fetches
// through prepared statements that seek on the index, moves and seeks,
// inserts, modifications and deletes of rows, and their blob values.
#include "platform/db/engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/db/cursor_p.h"
#include "platform/db/engine_p.h"
#include "platform/db/sqlfuncs_p.h"

namespace dbe {

namespace {

// A batch grows to 2048 records or 512 KiB, whichever is fewer (at least
// 256 records).
constexpr int kMaxBatch = 2048;
constexpr int kMinMaxBatch = 256;
constexpr std::size_t kMaxBatchBytes = 512 * 1024;

// Whether a key value's storage class is the one its field binds: SQLite
// orders by class first (numbers, text, blobs), so a value stored in another
// class (a damaged or foreign-written file) sorts apart from what its record
// shows, and a walk that seeks past it would meet it again and again.
bool KeyClassFits(TFieldType t, int cls) {
  if (cls == SQLITE_NULL) return true;
  if (IsStringType(t)) return cls == SQLITE_TEXT;
  if (t == ftBytes || t == ftVarBytes) return cls == SQLITE_BLOB;
  switch (t) {
    case ftBCD:
      return cls != SQLITE_TEXT;  // more than 15 digits are kept as a blob of digits
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint:
      return cls == SQLITE_INTEGER || cls == SQLITE_FLOAT;
    default:
      return true;
  }
}

// The forms ReadRowFields reads a column in.
enum ColKind : std::uint8_t { kText, kInt16, kWord, kInt32, kInt64, kDouble, kBlobFlag, kOtherKind };

ColKind KindOf(TFieldType t) {
  if (IsStringType(t)) return kText;
  if (IsBlobType(t)) return kBlobFlag;
  switch (t) {
    case ftSmallint: case ftBoolean: return kInt16;
    case ftWord: return kWord;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return kInt32;
    case ftLargeint: return kInt64;
    case ftFloat: case ftCurrency: case ftDateTime: return kDouble;
    default: return kOtherKind;
  }
}

// An integer of a field of kind kInt16, kWord, kInt32 or kInt64, cut to the
// field's width as the record stores it.
inline void PutInteger(int kind, std::uint8_t* data, std::int64_t x) {
  switch (kind) {
    case kInt16: {
      const auto y = static_cast<std::int16_t>(x);
      std::memcpy(data, &y, 2);
      return;
    }
    case kWord: {
      const auto y = static_cast<std::uint16_t>(x);
      std::memcpy(data, &y, 2);
      return;
    }
    case kInt32: {
      const auto y = static_cast<std::int32_t>(x);
      std::memcpy(data, &y, 4);
      return;
    }
    default: std::memcpy(data, &x, 8);
  }
}

// Copies UTF-8 text of at most `cap` bytes into `out` when it is plain ASCII
// (the same bytes in cp1251), eight bytes at a time; false, with `out`
// partly written, when it is not.
inline bool CopyAscii(const unsigned char* s, std::size_t n, std::uint8_t* out) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t w;
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&w, s + i, 8);
      if (w & kHigh) return false;
      std::memcpy(out + i, &w, 8);
    }
    if (i < n) {  // the last word again, overlapping the one before
      std::memcpy(&w, s + n - 8, 8);
      if (w & kHigh) return false;
      std::memcpy(out + n - 8, &w, 8);
    }
    return true;
  }
  unsigned char any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= (out[i] = s[i]);
  return (any & 0x80) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cursor

Cursor::Cursor(std::shared_ptr<Table> table, OpenMode mode)
    : table_(std::move(table)), mode_(mode), d_(std::make_unique<CursorPrivate>(*this)) {
  rec_size_ = table_->Layout().RecordSize();
  d_->anchor_buf_.resize(rec_size_);
  scratch_.resize(rec_size_);
  binds_.resize(table_->Layout().FieldCount() + 2);
  for (const FieldDesc& f : table_->Layout().Fields())
    d_->cols_.push_back({static_cast<std::uint32_t>(f.Offset), static_cast<std::uint32_t>(f.Length), KindOf(f.Type),
                     static_cast<std::uint16_t>(d_->cols_.size())});
  d_->classes_.resize(d_->cols_.size());
}

Cursor::~Cursor() {
  stmts_.clear();
  d_->stage_stmts_.clear();
  d_->narrow_stage_stmts_.clear();
  table_->d()->UnlockAll(this);
  table_->Release(mode_);
}

DBIResult Cursor::Step(int dir, std::uint8_t* rec, std::uint32_t& plan) {
  return CursorPrivate::Step(*this, dir, rec, plan);
}

bool Cursor::Narrowed() const { return !d_->narrow_cols_.empty(); }
const std::vector<std::uint8_t>& Cursor::Held() const { return d_->batch_held_; }

void Cursor::Invalidate() {
  d_->batch_count_ = 0;
  d_->batch_gen_ = 0;
  d_->batch_narrow_ = false;
}

void Cursor::SetOrder(int index) {
  // The anchor of an incomplete image holds the old order's key only.
  CompleteAnchor();
  key_.clear();
  rowid_dir_ = 1;
  order_ = index;
  if (index >= 0) {
    const IndexDesc& ix = table_->Indexes().at(index);
    bool all = std::all_of(ix.Desc.begin(), ix.Desc.end(), [](bool d) { return d; });
    for (std::size_t k = 0; k < ix.FieldNos.size(); ++k) {
      int f = ix.FieldNos[k] - 1;
      bool text = IsStringType(Layout().Field(f).Type);
      key_.push_back({f, ix.CaseInsensitive() && text, ix.Desc[k] ? -1 : 1,
                      text ? CollationOf(ix.Order, ix.CaseInsensitive()) : TextCollation::Binary,
                      Layout().Field(f).Type == ftBCD && ix.BcdExact});
    }
    if (all) rowid_dir_ = -1;
  }
  ClearRange();
  stmts_.clear();
  d_->stage_stmts_.clear();
  Invalidate();
  PlanNarrow();  // (the new key)
}

void Cursor::SetWanted(const std::vector<std::uint8_t>* wanted) {
  std::vector<std::uint8_t> w;
  if (wanted && static_cast<int>(wanted->size()) == Layout().FieldCount() &&
      std::any_of(wanted->begin(), wanted->end(), [](std::uint8_t x) { return x == 0; }))
    w = *wanted;
  if (w == d_->wanted_) return;
  d_->wanted_ = std::move(w);
  PlanNarrow();
  // The rest of a narrow batch would lack the fields now wanted: the next
  // move reads on from the current record by the new plan.
  if (d_->batch_narrow_) Invalidate();
}

void Cursor::PlanNarrow() {
  d_->narrow_cols_.clear();
  d_->narrow_stage_stmts_.clear();
  if (d_->wanted_.empty()) return;
  std::vector<std::uint8_t> take(d_->wanted_);
  for (const KeyCol& k : key_) take[k.field] = 1;
  if (std::all_of(take.begin(), take.end(), [](std::uint8_t x) { return x != 0; })) return;
  for (std::size_t i = 0; i < take.size(); ++i)
    if (take[i]) d_->narrow_cols_.push_back(d_->cols_[i]);
  d_->plan_held_ = std::move(take);
  // Numbers unique in the process: a record of another cursor's plan is
  // never taken for one of this one's.
  static std::atomic<std::uint32_t> serials{0};
  do d_->plan_serial_ = ++serials;
  while (d_->plan_serial_ == 0);
  // What a narrow row starts from: every field blank and zero.
  d_->narrow_blank_.assign(rec_size_, 0);
  for (int i = 0; i < Layout().FieldCount(); ++i) Layout().SetBlank(d_->narrow_blank_.data(), i, true);
}

void Cursor::SetShowDeleted(bool show) {
  if (show_deleted_ == show) return;
  show_deleted_ = show;
  stmts_.clear();
  d_->stage_stmts_.clear();
  d_->narrow_stage_stmts_.clear();
  Invalidate();
}

void Cursor::SetFilter(std::function<bool(const std::uint8_t*)> filter) {
  filter_ = std::move(filter);
  Invalidate();
}

void Cursor::SetRange(const std::uint8_t* start, int startFields, bool startExclusive, const std::uint8_t* end,
                      int endFields, bool endExclusive) {
  range_on_ = true;
  range_start_.assign(start ? start : d_->AnchorData(), (start ? start : d_->AnchorData()) + rec_size_);
  range_end_.assign(end ? end : d_->AnchorData(), (end ? end : d_->AnchorData()) + rec_size_);
  range_start_fields_ = start ? std::min(startFields, KeyFieldCount()) : 0;
  range_end_fields_ = end ? std::min(endFields, KeyFieldCount()) : 0;
  range_start_excl_ = startExclusive;
  range_end_excl_ = endExclusive;
  Invalidate();
  state_ = State::Bof;
}

void Cursor::ClearRange() {
  range_on_ = false;
  range_start_fields_ = range_end_fields_ = 0;
  Invalidate();
}

int Cursor::OrderCompare(const std::uint8_t* a, const std::uint8_t* b, int fields, int partialLen) const {
  for (int k = 0; k < fields; ++k) {
    int c = Layout().CompareField(a, b, key_[k].field, key_[k].coll, k == fields - 1 ? partialLen : 0);
    if (c != 0) return c * key_[k].dir;
  }
  return 0;
}

bool Cursor::BeyondRange(const std::uint8_t* rec, int dir) const {
  if (!range_on_) return false;
  if (dir > 0) {
    if (range_end_fields_ == 0) return false;
    int c = OrderCompare(rec, range_end_.data(), range_end_fields_, 0);
    return c > 0 || (range_end_excl_ && c == 0);
  }
  if (range_start_fields_ == 0) return false;
  int c = OrderCompare(rec, range_start_.data(), range_start_fields_, 0);
  return c < 0 || (range_start_excl_ && c == 0);
}

bool Cursor::PassesRange(const std::uint8_t* rec, int) const {
  return !BeyondRange(rec, 1) && !BeyondRange(rec, -1);
}

std::string Cursor::BaseWhere() const {
  if (HasSoftDelete(table_->Kind()) && !show_deleted_) return "\"zot$del\" = 0";
  return {};
}

std::string Cursor::KeyTerm(int k) const {
  const KeyCol& key = key_[static_cast<std::size_t>(k)];
  const std::string col = table_->d()->ColumnName(key.field);
  return key.bcdKey ? "zot_bcdkey(" + col + ")" : col + CollationClause(key.coll);
}

sqlite3_stmt* Cursor::StageStmt(const std::string& where, int dir, bool narrow) {
  std::string key = where;
  key += dir > 0 ? "|+" : "|-";
  if (narrow) key += "n" + std::to_string(d_->plan_serial_);
  auto it = stmts_.find(key);
  if (it != stmts_.end()) return it->second.get();
  std::string sql = "SELECT " + table_->d()->SelectList() + " FROM data";
  if (narrow) {
    // The rowid, the deleted flag unless it is known, the planned fields.
    sql = "SELECT \"zot$rec\"";
    if (HasSoftDelete(table_->Kind()) && show_deleted_) sql += ", \"zot$del\"";
    for (const CursorPrivate::ColRead& c : d_->narrow_cols_) {
      const std::string col = table_->d()->ColumnName(c.field);
      sql += ", " + (c.kind == kBlobFlag ? "(" + col + " IS NULL)" : col);
    }
    sql += " FROM data";
  } else if (HasSoftDelete(table_->Kind()) && !show_deleted_) {
    // Every row read is live (BaseWhere): the deleted flag is not read again.
    static const std::string kFlag = ", \"zot$del\"";
    const std::size_t at = sql.find(kFlag);
    if (at != std::string::npos) sql.erase(at, kFlag.size());
  }
  if (!where.empty()) sql += " WHERE " + where;
  sql += " ORDER BY ";
  const IndexDesc* ix = order_ >= 0 ? &table_->Indexes()[order_] : nullptr;
  for (std::size_t k = 0; k < key_.size(); ++k)
    sql += KeyTerm(static_cast<int>(k)) + (key_[k].dir * dir > 0 ? ", " : " DESC, ");
  (void)ix;
  sql += std::string("\"zot$rec\"") + (rowid_dir_ * dir > 0 ? "" : " DESC");
  return stmts_.emplace(key, Stmt(table_->Db(), sql)).first->second.get();
}

sqlite3_stmt* Cursor::StageStmtFor(int eq, int op, const std::uint8_t* anchor, int dir, bool narrow, bool live) {
  // The WHERE text of a stage depends only on the stage, the direction,
  // whether the deleted flag is tested and which of its leading key fields
  // are blank in the anchor; repeated seeks find their statement by that
  // shape without writing the text again. Shape bits: 0 the direction, 1-3
  // the operator, 4 no test of the flag, 8-55 the blank fields, 56-63 the
  // number of leading fields.
  std::uint64_t shape = 0;
  const bool keyed = eq <= 48;
  if (keyed) {
    for (int k = 0; k < eq; ++k)
      if (Layout().IsBlank(anchor, key_[k].field)) shape |= std::uint64_t{1} << (8 + k);
    shape |= (static_cast<std::uint64_t>(eq) << 56) | (static_cast<std::uint64_t>(op) << 1) | (dir > 0 ? 1u : 0u);
    if (live) shape |= 16;
    auto& cache = narrow ? d_->narrow_stage_stmts_ : d_->stage_stmts_;
    auto it = cache.find(shape);
    if (it != cache.end()) return it->second;
  }
  std::string where = live ? std::string() : BaseWhere();
  auto add = [&](const std::string& c) {
    if (!where.empty()) where += " AND ";
    where += c;
  };
  auto col = [&](int k) { return KeyTerm(k); };
  for (int k = 0; k < eq; ++k) add(col(k) + (Layout().IsBlank(anchor, key_[k].field) ? " IS NULL" : " = ?"));
  switch (op) {
    case 1: add(col(eq) + " > ?"); break;
    case 2: add(col(eq) + " < ?"); break;
    case 3: add(col(eq) + " IS NOT NULL"); break;
    case 4: add(col(eq) + " IS NULL"); break;
    case 5: add(std::string("\"zot$rec\" ") + (dir * rowid_dir_ > 0 ? "> ?" : "< ?")); break;
    default: break;
  }
  sqlite3_stmt* st = StageStmt(where, dir, narrow);
  if (keyed) (narrow ? d_->narrow_stage_stmts_ : d_->stage_stmts_).emplace(shape, st);
  return st;
}

void Cursor::Fetch(int dir, bool fromEdge, const std::uint8_t* anchor, std::int64_t anchorRowid, int keyFields,
                   bool inclusive, int limit, const Sink& sink) {
  ++fetches_;
  // A stage is one seek: the leading key fields equal to the anchor's and the
  // next one strictly beyond it (or the rowid beyond, when all are equal).
  struct Stage {
    int eq;        // number of leading key fields that must equal the anchor
    int op;        // 0 none, 1 '>' , 2 '<', 3 IS NOT NULL, 4 IS NULL (on key field eq), 5 rowid
  };
  std::uint8_t* const fillTo = std::exchange(d_->fill_to_, nullptr);
  std::int64_t* const fillRowids = std::exchange(d_->fill_rowids_, nullptr);
  std::uint32_t* const fillPlans = std::exchange(d_->fill_plans_, nullptr);
  // Narrow rows go only into Move's batch, which marks them.
  const bool narrow = std::exchange(d_->fetch_narrow_, false) && fillTo && !d_->narrow_cols_.empty();
  if (table_->d()->answer_) {
    if (key_.empty()) {
      FetchAnswer(dir, fromEdge, anchorRowid, keyFields, inclusive, limit, sink);
      return;
    }
    table_->d()->Store();
  }
  std::vector<Stage> stages;
  if (fromEdge && range_on_ && (dir > 0 ? range_start_fields_ : range_end_fields_) > 0) {
    anchor = dir > 0 ? range_start_.data() : range_end_.data();
    keyFields = dir > 0 ? range_start_fields_ : range_end_fields_;
    inclusive = !(dir > 0 ? range_start_excl_ : range_end_excl_);
    fromEdge = false;
    anchorRowid = -1;
  }
  if (fromEdge) {
    stages.push_back({0, 0});
  } else {
    bool full = keyFields < 0;
    int n = full ? KeyFieldCount() : keyFields;
    if (full) stages.push_back({n, 5});
    else if (inclusive) stages.push_back({n, 0});
    for (int m = n - 1; m >= 0; --m) {
      int e = dir * key_[m].dir;
      bool blank = Layout().IsBlank(anchor, key_[m].field);
      if (e > 0) stages.push_back({m, blank ? 3 : 1});
      else if (!blank) {
        stages.push_back({m, 2});
        stages.push_back({m, 4});
      }
    }
  }
  int produced = 0, handed = 0;
  // After the rowid and, unless every row read is live, the deleted flag.
  const bool flagKnown = HasSoftDelete(table_->Kind()) && !show_deleted_;
  const int firstField = HasSoftDelete(table_->Kind()) && !flagKnown ? 2 : 1;
  // Rows that go straight into Move's batch need no test of the deleted
  // flag per row when the file holds no deleted row, which one probe of its
  // index of deleted rows tells (files without that index test every row).
  // The probe stays on its row until the stages are done, which keeps the
  // connection's read transaction open: the stages read the very moment of
  // the file the probe saw, whatever other connections commit meanwhile.
  // (Nothing runs between the rows of a fill that could write through this
  // connection; a filtered fetch, which runs code per row, tests every row.)
  struct ProbeHold {
    sqlite3_stmt* s = nullptr;
    ~ProbeHold() {
      if (s) sqlite3_reset(s);
    }
  } probe;
  bool live = false;
  if (fillTo && flagKnown) {
    sqlite3_stmt* p = table_->d()->deleted_probe_.get();
    if (p && !sqlite3_stmt_busy(p)) {
      if (sqlite3_step(p) == SQLITE_ROW && sqlite3_column_int(p, 0) == 0) {
        probe.s = p;
        live = true;
      } else {
        sqlite3_reset(p);  // deleted rows, or no answer: every row is tested
      }
    }
  }
  // Whether every column the rows are read by is a number (integers and
  // reals, read in their own class by Fetch's fill loop).
  const std::vector<CursorPrivate::ColRead>& cols = narrow ? d_->narrow_cols_ : d_->cols_;
  const CursorPrivate::ColRead* const plan = cols.data();
  const CursorPrivate::ColRead* const planEnd = plan + cols.size();
  const bool numbers = std::all_of(plan, planEnd, [](const CursorPrivate::ColRead& f) {
    return f.kind == kDouble || f.kind == kInt16 || f.kind == kWord || f.kind == kInt32 || f.kind == kInt64;
  });
  for (const Stage& sg : stages) {
    sqlite3_stmt* st = StageStmtFor(sg.eq, sg.op, anchor, dir, narrow, live);
    ResetGuard g{st};
    // The parameters in the order of the WHERE text: the non-blank leading
    // key fields, then the field compared by '>' or '<'.
    int p = 1;
    auto bindField = [&](int k) {
      const int i = key_[k].field;
      TFieldType t = Layout().Field(i).Type;
      if (key_[k].bcdKey) {
        std::string& b = binds_[p - 1];
        BcdKeyBytes(Layout().GetBcd(anchor, i), b);
        BindBytes(st, p++, b, Layout().Field(i).Name);
      } else if (t == ftBCD) {
        // An index on the column as stored: the value in its stored form,
        // which orders as the index does (each record is met once).
        std::string& b = binds_[p - 1];
        BindBcd(st, p++, Layout().GetBcd(anchor, i), b);
      } else if (IsStringType(t)) {
        std::string& b = binds_[p - 1];
        AnsiToUtf8(Layout().GetString(anchor, i), b);
        BindText(st, p++, b, Layout().Field(i).Name);
      } else if (t == ftFloat || t == ftCurrency || t == ftDateTime) {
        CheckBind(sqlite3_bind_double(st, p++, Layout().GetFloat(anchor, i)), st);
      } else if (t == ftBytes || t == ftVarBytes) {
        BindBytes(st, p++,
                  std::string_view(reinterpret_cast<const char*>(Layout().Data(anchor, i)) + (t == ftVarBytes ? 2 : 0),
                                   static_cast<std::size_t>(Layout().Field(i).Size)),
                  Layout().Field(i).Name);
      } else {
        CheckBind(sqlite3_bind_int64(st, p++, Layout().GetInt(anchor, i)), st);
      }
    };
    for (int k = 0; k < sg.eq; ++k)
      if (!Layout().IsBlank(anchor, key_[k].field)) bindField(k);
    if (sg.op == 1 || sg.op == 2) bindField(sg.eq);
    if (sg.op == 5) CheckBind(sqlite3_bind_int64(st, p++, anchorRowid), st);
    int rc;
    if (fillTo) {
      // Rows straight into Move's batch, the walk's loop: what the loop
      // below does for them, with what stays the same for every row held
      // apart, and a plan of numbers only read here (a value of another
      // class, a blank one among them, reads the row through ReadRowFields).
      const std::size_t size = static_cast<std::size_t>(rec_size_);
      const std::uint32_t planNo = narrow ? d_->plan_serial_ : 0;
      const std::uint8_t* const blank = d_->narrow_blank_.data();
      const std::size_t blanksAt = size - d_->cols_.size();
      int* const classes = d_->classes_.data();
      const bool keyed = !key_.empty(), ranged = range_on_;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const std::int64_t rowid = sqlite3_column_int64(st, 0);
        std::uint8_t* const rec = fillTo + static_cast<std::size_t>(handed) * size;
        if (fillPlans[handed] != planNo) {
          // The fields outside the plan are blank once per slot: a narrow row
          // of the same plan writes only the plan's fields and leaves the rest.
          if (narrow) std::memcpy(rec, blank, size);
          fillPlans[handed] = planNo;
        }
        if (flagKnown) rec[0] = ' ';
        else if (firstField == 2) rec[0] = sqlite3_column_int(st, 1) ? '*' : ' ';
        bool read = false;
        if (numbers) {
          read = true;
          int c = firstField;
          for (const CursorPrivate::ColRead* f = plan; f != planEnd; ++f, ++c) {
            sqlite3_value* v = sqlite3_column_value(st, c);
            const int type = sqlite3_value_type(v);
            classes[f->field] = type;
            if (f->kind == kDouble && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
              const double x = sqlite3_value_double(v);
              std::memcpy(rec + f->offset, &x, 8);
            } else if (f->kind != kDouble && type == SQLITE_INTEGER) {
              PutInteger(f->kind, rec + f->offset, sqlite3_value_int64(v));
            } else {
              read = false;
              break;
            }
            rec[blanksAt + f->field] = 0;
          }
        }
        if (!read) ReadRowFields(st, firstField, rec, narrow);
        // (The classes as stored: reading a value may convert it.)
        if (keyed) CheckKeyClasses(rowid);
        if (ranged && BeyondRange(rec, dir)) return;
        fillRowids[handed++] = rowid;  // no filter: the row stays where it was read
        ++d_->fill_count_;
        if (limit > 0 && ++produced >= limit) return;
      }
      if (rc != SQLITE_DONE) table_->d()->Fail(rc, DBIERR_READERR);
      continue;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const std::int64_t rowid = sqlite3_column_int64(st, 0);
      std::uint8_t* rec = scratch_.data();
      if (narrow) std::memcpy(rec, d_->narrow_blank_.data(), rec_size_);
      if (flagKnown) rec[0] = ' ';
      else if (firstField == 2) rec[0] = sqlite3_column_int(st, 1) ? '*' : ' ';
      ReadRowFields(st, firstField, rec, narrow);
      // (The classes as stored: reading a value may convert it.)
      CheckKeyClasses(rowid);
      if (range_on_ && BeyondRange(rec, dir)) return;
      if (filter_ && !filter_(rec)) continue;
      ++handed;
      if (!sink(rec, rowid)) return;
      if (limit > 0 && ++produced >= limit) return;
    }
    if (rc != SQLITE_DONE) table_->d()->Fail(rc, DBIERR_READERR);
  }
}

void Cursor::CheckKeyClasses(std::int64_t rowid) const {
  for (const auto& k : key_)
    if (!KeyClassFits(Layout().Field(k.field).Type, d_->classes_[k.field]))
      DbiError(DBIERR_FILECORRUPT, Ctx(table_->Path()) + ": field " + Layout().Field(k.field).Name + " of record " +
                                       std::to_string(rowid) + " holds a value of another type");
}

void Cursor::ReadRowFields(sqlite3_stmt* st, int c, std::uint8_t* rec, bool narrow) {
  const std::vector<CursorPrivate::ColRead>& plan = narrow ? d_->narrow_cols_ : d_->cols_;
  const int n = static_cast<int>(plan.size());
  std::uint8_t* blanks = rec + rec_size_ - d_->cols_.size();
  for (int j = 0; j < n; ++j) {
    const CursorPrivate::ColRead& f = plan[j];
    const int i = f.field;
    std::uint8_t* data = rec + f.offset;
    sqlite3_value* v = sqlite3_column_value(st, c + j);
    const int type = sqlite3_value_type(v);
    d_->classes_[i] = type;
    if (f.kind == kBlobFlag) {  // the column tells only whether the value is blank
      std::memset(data, 0, 8);
      blanks[i] = sqlite3_value_int(v) ? 1 : 0;
      continue;
    }
    if (type == SQLITE_NULL) {
      std::memset(data, 0, f.length);
      blanks[i] = 1;
      continue;
    }
    switch (f.kind) {
      case kText:
        if (type == SQLITE_TEXT) {
          auto s = sqlite3_value_text(v);
          const auto len = static_cast<std::size_t>(sqlite3_value_bytes(v));
          std::size_t w = len;
          if (!s || len >= f.length || !CopyAscii(s, len, data))
            w = Utf8ToAnsi(reinterpret_cast<const char*>(s), len, reinterpret_cast<char*>(data), f.length - 1);
          std::memset(data + w, 0, f.length - w);
          blanks[i] = w == 0 ? 1 : 0;
          continue;
        }
        break;
      case kInt16:
      case kWord:
      case kInt32:
      case kInt64:
        if (type == SQLITE_INTEGER) {
          PutInteger(f.kind, data, sqlite3_value_int64(v));
          blanks[i] = 0;
          continue;
        }
        break;
      case kDouble:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
          double x = sqlite3_value_double(v);
          std::memcpy(data, &x, 8);
          blanks[i] = 0;
          continue;
        }
        break;
      default: break;
    }
    // A value of another class, BCD and bytes: as ReadFields converts it.
    table_->d()->ReadField(v, i, rec, false);
  }
}

void Cursor::FetchAnswer(int dir, bool fromEdge, std::int64_t anchorRowid, int keyFields, bool inclusive, int limit,
                         const Sink& sink) {
  ++fetches_;
  // The rows in physical order, as the SQL of Fetch would give them with no
  // key fields: from the edge, after the anchor row, or (a search on no key
  // fields) all of them when inclusive and none when not.
  const bool all = fromEdge || (keyFields >= 0 && inclusive);
  if (!all && !(keyFields < 0)) return;
  const bool up = dir * rowid_dir_ > 0;
  const std::int64_t count = table_->d()->answer_->count;
  std::int64_t r = up ? (all ? 1 : std::max<std::int64_t>(anchorRowid + 1, 1))
                      : (all ? count : std::min<std::int64_t>(anchorRowid - 1, count));
  const bool soft = HasSoftDelete(table_->Kind()) && !show_deleted_;
  int produced = 0;
  for (; r >= 1 && r <= count; r += up ? 1 : -1) {
    const TablePrivate::Answer* a = table_->d()->answer_.get();
    if (!a) break;  // written into the file meanwhile (a filter's doing): the rest is not ours to give
    std::memcpy(scratch_.data(), a->recs.data() + static_cast<std::size_t>(r - 1) * rec_size_, rec_size_);
    if (soft && Layout().IsDeleted(scratch_.data())) continue;
    if (BeyondRange(scratch_.data(), dir)) return;
    if (filter_ && !filter_(scratch_.data())) continue;
    if (!sink(scratch_.data(), r)) return;
    if (limit > 0 && ++produced >= limit) return;
  }
}

void Cursor::Anchor(const std::uint8_t* rec, std::int64_t rowid) {
  d_->anchor_slot_ = -1;
  if (rec != d_->anchor_buf_.data()) std::memcpy(d_->anchor_buf_.data(), rec, rec_size_);
  anchor_rowid_ = rowid;
  state_ = State::OnRecord;
  d_->anchor_narrow_ = false;
}

bool Cursor::ReadWhole(std::int64_t rowid, std::uint8_t* rec) {
  if (const TablePrivate::Answer* a = table_->d()->answer_.get()) {
    if (rowid < 1 || rowid > a->count) return false;
    std::memcpy(rec, a->recs.data() + static_cast<std::size_t>(rowid - 1) * rec_size_, rec_size_);
    return true;
  }
  sqlite3_stmt* st = table_->d()->by_rowid_.get();
  ResetGuard g{st};
  CheckBind(sqlite3_bind_int64(st, 1, rowid), st);
  int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) table_->d()->Fail(rc, DBIERR_READERR);
  std::int64_t id;
  table_->d()->ReadRow(st, rec, id);
  return true;
}

void Cursor::CompleteAnchor() {
  if (!d_->anchor_narrow_ || state_ != State::OnRecord) return;
  if (ReadWhole(anchor_rowid_, d_->AnchorData())) d_->anchor_narrow_ = false;
  else state_ = State::Crack;  // gone: the key fields still tell where it was
}

DBIResult Cursor::StepOn(int dir, std::uint8_t* rec, std::uint32_t& plan) {
  const DBIResult r = Move(dir, rec, true);
  plan = r == DBIERR_NONE && d_->anchor_narrow_ ? d_->anchor_serial_ : 0;
  return r;
}

void Cursor::AnchorToSlot(int i) {
  std::memcpy(d_->BatchRec(i), d_->AnchorData(), rec_size_);
  d_->batch_rowids_[i] = anchor_rowid_;
  d_->slot_plans_[i] = 0;
}

void Cursor::HoldCurrent() {
  d_->batch_.resize(std::max<std::size_t>(d_->batch_.size(), rec_size_));
  d_->batch_rowids_.resize(std::max<std::size_t>(d_->batch_rowids_.size(), 1));
  d_->slot_plans_.resize(std::max<std::size_t>(d_->slot_plans_.size(), 1));
  AnchorToSlot(0);
  d_->batch_count_ = 1;
  d_->batch_pos_ = 0;
  d_->batch_gen_ = table_->Generation();
  d_->batch_end_[0] = d_->batch_end_[1] = false;
  d_->batch_limit_ = 8;
  d_->batch_narrow_ = d_->anchor_narrow_;
}

void Cursor::SetToBegin() {
  state_ = State::Bof;
  d_->batch_limit_ = 8;
  if (d_->BatchValid() && d_->batch_end_[0]) {
    d_->batch_pos_ = -1;
    return;
  }
  Invalidate();
}

void Cursor::SetToEnd() {
  state_ = State::Eof;
  d_->batch_limit_ = 8;
  if (d_->BatchValid() && d_->batch_end_[1]) {
    d_->batch_pos_ = d_->batch_count_;
    return;
  }
  Invalidate();
}

DBIResult Cursor::Move(int dir, std::uint8_t* rec, bool allowNarrow) {
  const DBIResult edge = dir > 0 ? DBIERR_EOF : DBIERR_BOF;
  if (!allowNarrow && (d_->anchor_narrow_ || d_->batch_narrow_)) {
    // Whole records only: the incomplete images go, the anchor is read again.
    CompleteAnchor();
    if (d_->batch_narrow_) Invalidate();
  }
  if (const TablePrivate::Answer* a = table_->d()->answer_.get(); a && key_.empty() && !filter_ && !range_on_) {
    // An answer in memory in physical order: the next row is the next image.
    std::int64_t r;
    if (state_ == State::Bof) r = dir > 0 ? 1 : 0;
    else if (state_ == State::Eof) r = dir > 0 ? a->count + 1 : a->count;
    else r = anchor_rowid_ + dir;  // on a record, or the crack where it was
    if (r < 1 || r > a->count) {
      state_ = dir > 0 ? State::Eof : State::Bof;
      Invalidate();
      return edge;
    }
    Anchor(a->recs.data() + static_cast<std::size_t>(r - 1) * rec_size_, r);
    Invalidate();
    if (rec) std::memcpy(rec, d_->AnchorData(), rec_size_);
    return DBIERR_NONE;
  }
  if (d_->BatchValid() && (state_ == State::OnRecord || (state_ == State::Bof && dir > 0 && d_->batch_pos_ == -1) ||
                       (state_ == State::Eof && dir < 0 && d_->batch_pos_ == d_->batch_count_))) {
    int np = d_->batch_pos_ + dir;
    if (np >= 0 && np < d_->batch_count_) {
      d_->StandOnSlot(np, rec);
      return DBIERR_NONE;
    }
    if (d_->batch_end_[dir > 0 ? 1 : 0]) {
      state_ = dir > 0 ? State::Eof : State::Bof;
      d_->batch_pos_ = dir > 0 ? d_->batch_count_ : -1;
      return edge;
    }
  }
  if ((state_ == State::Bof && dir < 0) || (state_ == State::Eof && dir > 0)) return edge;
  d_->AnchorData();  // the anchor apart before the batch is resized and filled again
  const bool narrowFill = allowNarrow && !filter_ && !d_->narrow_cols_.empty();
  // A batch holds incomplete images of one plan only.
  if (d_->anchor_narrow_ && (!narrowFill || d_->anchor_serial_ != d_->plan_serial_)) CompleteAnchor();
  bool fromEdge = state_ == State::Bof || state_ == State::Eof;
  bool keepCurrent = state_ == State::OnRecord;
  int limit = d_->batch_limit_;
  const int most = std::clamp(static_cast<int>(kMaxBatchBytes / std::max<std::size_t>(rec_size_, 1)),
                              kMinMaxBatch, kMaxBatch);
  if (d_->batch_limit_ < most) d_->batch_limit_ = std::min(d_->batch_limit_ * 2, most);
  d_->batch_.resize(static_cast<std::size_t>(limit + 1) * rec_size_);
  d_->batch_rowids_.resize(limit + 1);
  d_->slot_plans_.resize(limit + 1);
  int count = 0;
  int first = keepCurrent && dir > 0 ? 1 : 0;
  // Rows go straight into the batch unless a filter runs code of its own
  // between them (which could move this very cursor).
  d_->fill_to_ = filter_ ? nullptr : d_->BatchRec(first);
  d_->fill_rowids_ = filter_ ? nullptr : d_->batch_rowids_.data() + first;
  d_->fill_plans_ = filter_ ? nullptr : d_->slot_plans_.data() + first;
  d_->fill_count_ = 0;
  d_->fetch_narrow_ = narrowFill;
  if (narrowFill && d_->batch_serial_ != d_->plan_serial_) d_->batch_held_ = d_->plan_held_;
  if (narrowFill) d_->batch_serial_ = d_->plan_serial_;
  const bool anchorNarrow = keepCurrent && d_->anchor_narrow_;
  Fetch(dir, fromEdge, d_->AnchorData(), anchor_rowid_, -1, false, limit,
        [&](const std::uint8_t* r, std::int64_t rowid) {
          if (r != d_->BatchRec(first + count)) std::memcpy(d_->BatchRec(first + count), r, rec_size_);
          d_->slot_plans_[first + count] = 0;
          d_->batch_rowids_[first + count] = rowid;
          ++count;
          return true;
        });
  count += std::exchange(d_->fill_count_, 0);
  if (count == 0) {
    if (keepCurrent) {
      // Keep the current record as a one-row batch that knows its edge.
      AnchorToSlot(0);
      d_->batch_count_ = 1;
      d_->batch_gen_ = table_->Generation();
      d_->batch_narrow_ = anchorNarrow;
      if (anchorNarrow) d_->batch_serial_ = d_->anchor_serial_;
      d_->batch_end_[dir > 0 ? 1 : 0] = true;
      d_->batch_end_[dir > 0 ? 0 : 1] = false;
      d_->batch_pos_ = dir > 0 ? 1 : -1;
    } else {
      Invalidate();
    }
    state_ = dir > 0 ? State::Eof : State::Bof;
    return edge;
  }
  if (dir > 0) {
    if (keepCurrent) AnchorToSlot(0);
    d_->batch_count_ = first + count;
    d_->batch_pos_ = first;
  } else {
    // Rows came in backward order: reverse them into ascending order.
    for (int i = 0, j = count - 1; i < j; ++i, --j) {
      std::swap_ranges(d_->BatchRec(i), d_->BatchRec(i) + rec_size_, d_->BatchRec(j));
      std::swap(d_->batch_rowids_[i], d_->batch_rowids_[j]);
      std::swap(d_->slot_plans_[i], d_->slot_plans_[j]);
    }
    if (keepCurrent) AnchorToSlot(count);
    d_->batch_count_ = count + (keepCurrent ? 1 : 0);
    d_->batch_pos_ = count - 1;
  }
  d_->batch_gen_ = table_->Generation();
  d_->batch_narrow_ = narrowFill || anchorNarrow;
  d_->batch_end_[dir > 0 ? 1 : 0] = count < limit;
  d_->batch_end_[dir > 0 ? 0 : 1] = fromEdge;
  Anchor(d_->BatchRec(d_->batch_pos_), d_->batch_rowids_[d_->batch_pos_]);
  d_->anchor_narrow_ = d_->batch_narrow_;
  d_->anchor_serial_ = d_->batch_serial_;
  if (rec) std::memcpy(rec, d_->AnchorData(), rec_size_);
  return DBIERR_NONE;
}

DBIResult Cursor::Next(std::uint8_t* rec) { return Move(1, rec); }
DBIResult Cursor::Prior(std::uint8_t* rec) { return Move(-1, rec); }

DBIResult Cursor::SetToRowId(std::int64_t rowid) {
  if (!ReadWhole(rowid, scratch_.data())) return DBIERR_RECNOTFOUND;
  if ((Layout().IsDeleted(scratch_.data()) && !show_deleted_) || !PassesRange(scratch_.data(), 0) ||
      (filter_ && !filter_(scratch_.data())))
    return DBIERR_RECNOTFOUND;
  Anchor(scratch_.data(), rowid);
  HoldCurrent();
  return DBIERR_NONE;
}

DBIResult Cursor::SetToReadRow(const std::uint8_t* rec, std::int64_t rowid) {
  const TablePrivate& t = *table_->d();
  if ((t.exclusive_count_ == 0 && t.tx_depth_ == 0) || t.answer_ || filter_ || range_on_ ||
      (Layout().IsDeleted(rec) && !show_deleted_))
    return SetToRowId(rowid);
  Anchor(rec, rowid);
  HoldCurrent();
  return DBIERR_NONE;
}

DBIResult Cursor::SetToFoundRow(const std::uint8_t* rec, std::int64_t rowid) {
  if (table_->d()->answer_ || range_on_ || filter_ || (Layout().IsDeleted(rec) && !show_deleted_))
    return SetToRowId(rowid);
  Anchor(rec, rowid);
  HoldCurrent();
  return DBIERR_NONE;
}

DBIResult Cursor::Current(std::uint8_t* rec) {
  if (state_ != State::OnRecord) return state_ == State::Bof ? DBIERR_BOF : (state_ == State::Eof ? DBIERR_EOF : DBIERR_NOCURRREC);
  if (!d_->anchor_narrow_ && d_->BatchValid() && d_->batch_pos_ >= 0 && d_->batch_pos_ < d_->batch_count_ &&
      d_->batch_rowids_[d_->batch_pos_] == anchor_rowid_) {
    if (rec) std::memcpy(rec, d_->AnchorData(), rec_size_);
    return DBIERR_NONE;
  }
  std::int64_t id = anchor_rowid_;
  DBIResult r = SetToRowId(id);
  if (r != DBIERR_NONE) {
    state_ = State::Crack;
    return r;
  }
  if (rec) std::memcpy(rec, d_->AnchorData(), rec_size_);
  return DBIERR_NONE;
}

DBIResult Cursor::SetToRecord(const std::uint8_t* rec, std::int64_t rowid) {
  if (SetToRowId(rowid) == DBIERR_NONE) return DBIERR_NONE;
  std::memcpy(d_->AnchorData(), rec, rec_size_);
  anchor_rowid_ = rowid;
  state_ = State::Crack;
  d_->anchor_narrow_ = false;  // the caller's image is whole
  Invalidate();
  return DBIERR_RECNOTFOUND;
}

std::int64_t Cursor::SeqNo() {
  if (state_ != State::OnRecord) return -1;
  std::int64_t n = 1;
  std::vector<std::uint8_t> keep(d_->AnchorData(), d_->AnchorData() + rec_size_);
  Fetch(-1, false, keep.data(), anchor_rowid_, -1, false, 0, [&](const std::uint8_t*, std::int64_t) {
    ++n;
    return true;
  });
  return n;
}

DBIResult Cursor::SetToSeqNo(std::int64_t seq) {
  if (seq < 1) return DBIERR_BOF;
  SetToBegin();
  DBIResult r = DBIERR_NONE;
  for (std::int64_t i = 0; i < seq && r == DBIERR_NONE; ++i) r = Next(nullptr);
  return r;
}

DBIResult Cursor::Seek(const std::uint8_t* key, int fields, int partialLen, SeekMode mode, std::uint8_t* rec) {
  fields = std::min(fields, KeyFieldCount());
  bool found = false;
  std::int64_t id = 0;
  Fetch(1, false, key, -1, fields, mode != SeekMode::After, 1, [&](const std::uint8_t* r, std::int64_t rowid) {
    std::memcpy(d_->AnchorData(), r, rec_size_);
    id = rowid;
    found = true;
    return false;
  });
  Invalidate();
  d_->batch_limit_ = 8;
  if (!found) {
    state_ = State::Eof;
    return mode == SeekMode::Exact ? DBIERR_RECNOTFOUND : DBIERR_EOF;
  }
  Anchor(d_->AnchorData(), id);
  if (mode == SeekMode::Exact && OrderCompare(d_->AnchorData(), key, fields, partialLen) != 0) {
    state_ = State::Crack;
    return DBIERR_RECNOTFOUND;
  }
  HoldCurrent();
  if (rec) std::memcpy(rec, d_->AnchorData(), rec_size_);
  return DBIERR_NONE;
}

void Cursor::ScanRows(const std::function<bool(const std::uint8_t*, std::int64_t)>& sink) {
  if (table_->d()->answer_) table_->d()->Store();
  const bool up = rowid_dir_ > 0;
  // Under a key no WHERE text can take (StageStmt's keys are WHERE texts).
  const std::string cacheKey = up ? "\x01scan|+" : "\x01scan|-";
  auto it = stmts_.find(cacheKey);
  if (it == stmts_.end()) {
    std::string sql = "SELECT " + table_->d()->SelectList() + " FROM data";
    if (std::string where = BaseWhere(); !where.empty()) sql += " WHERE " + where;
    sql += up ? " ORDER BY \"zot$rec\"" : " ORDER BY \"zot$rec\" DESC";
    it = stmts_.emplace(cacheKey, Stmt(table_->Db(), sql)).first;
  }
  sqlite3_stmt* st = it->second.get();
  ResetGuard g{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::int64_t rowid;
    table_->d()->ReadRow(st, scratch_.data(), rowid);
    if (!PassesRange(scratch_.data(), 0) || (filter_ && !filter_(scratch_.data()))) continue;
    if (!sink(scratch_.data(), rowid)) return;
  }
  if (rc != SQLITE_DONE) table_->d()->Fail(rc, DBIERR_READERR);
}

std::int64_t Cursor::Insert(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) {
  TablePrivate& t = *table_->d();
  // Blank auto-increment fields get a value for the record check here, and
  // their final value inside the write transaction below: another process
  // may append between the two, and only the value taken under the write
  // lock is unique.
  std::vector<int> autoIncs;
  for (int i = 0; i < Layout().FieldCount(); ++i)
    if (Layout().Field(i).Type == ftAutoInc && Layout().IsBlank(rec, i)) {
      autoIncs.push_back(i);
      Layout().PutInt(rec, i, t.NextAutoInc(i));
    }
  if (hooks_ && hooks_->CheckRecord) hooks_->CheckRecord(rec);
  std::vector<std::optional<std::string>> eff = t.EffectiveBlobs(rec, blobs);
  blobs = &eff;
  t.BeginWrite();
  std::int64_t rowid = 0;
  try {
    for (int i : autoIncs) Layout().PutInt(rec, i, t.NextAutoInc(i));
    t.CheckDBaseUnique(rec, -1);
    sqlite3_stmt* st = t.insert_.get();
    ResetGuard g{st};
    int p = 1;
    if (HasSoftDelete(t.Kind())) CheckBind(sqlite3_bind_int(st, p++, Layout().IsDeleted(rec) ? 1 : 0), st);
    t.BindRecord(st, p, rec, blobs, true);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
    rowid = sqlite3_last_insert_rowid(t.db_);
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  // Blob columns carry only their blank flag in the record.
  for (int i = 0; i < Layout().FieldCount(); ++i)
    if (IsBlobType(Layout().Field(i).Type)) {
      bool has = blobs && static_cast<std::size_t>(i) < blobs->size() && (*blobs)[i] && !(*blobs)[i]->empty();
      Layout().SetBlank(rec, i, !has);
    }
  Anchor(rec, rowid);
  HoldCurrent();
  return rowid;
}

void Cursor::Modify(std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  if (hooks_ && hooks_->CheckRecord) hooks_->CheckRecord(rec);
  TablePrivate& t = *table_->d();
  std::vector<std::optional<std::string>> eff = t.EffectiveBlobs(rec, blobs);
  blobs = &eff;
  // The record as this cursor holds it is the stored one when nothing was
  // written since it was read and nobody else can write the file (opened
  // exclusively, or read inside this process's write transaction): if the
  // indexed fields keep their values, the other fields are all that change.
  sqlite3_stmt* rest = nullptr;
  if ((t.exclusive_count_ > 0 || t.tx_depth_ > 0) && d_->batch_gen_ == t.generation_ && !t.answer_ && !d_->anchor_narrow_ &&
      (rest = t.RestUpdate())) {
    for (int i : t.indexed_fields_)
      if (Layout().IsBlank(rec, i) != Layout().IsBlank(d_->AnchorData(), i) ||
          std::memcmp(Layout().Data(rec, i), Layout().Data(d_->AnchorData(), i),
                      static_cast<std::size_t>(Layout().Field(i).Length)) != 0) {
        rest = nullptr;
        break;
      }
  }
  t.BeginWrite();
  try {
    t.CheckDBaseUnique(rec, anchor_rowid_);
    if (t.update_) {
      sqlite3_stmt* st = rest ? rest : t.update_.get();
      ResetGuard g{st};
      t.BindRecord(st, 1, rec, nullptr, false, rest ? &t.rest_fields_ : nullptr);
      int p = sqlite3_bind_parameter_count(st);
      CheckBind(sqlite3_bind_int64(st, p, anchor_rowid_), st);
      int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
    }
    if (blobs) {
      for (std::size_t i = 0; i < blobs->size(); ++i) {
        if (!(*blobs)[i] || !IsBlobType(Layout().Field(static_cast<int>(i)).Type)) continue;
        Stmt& w = t.blob_write_[i];
        if (!w) w = Stmt(t.db_, "UPDATE data SET " + t.ColumnName(static_cast<int>(i)) + " = ? WHERE \"zot$rec\" = ?");
        ResetGuard g{w.get()};
        const std::string& b = *(*blobs)[i];
        if (b.empty()) CheckBind(sqlite3_bind_null(w.get(), 1), w.get());
        else if (Layout().Field(static_cast<int>(i)).Type == ftMemo || Layout().Field(static_cast<int>(i)).Type == ftFmtMemo) {
          AnsiToUtf8(b, t.scratch_[i]);
          BindText(w.get(), 1, t.scratch_[i], Layout().Field(static_cast<int>(i)).Name);
        } else {
          BindBytes(w.get(), 1, b, Layout().Field(static_cast<int>(i)).Name);
        }
        CheckBind(sqlite3_bind_int64(w.get(), 2, anchor_rowid_), w.get());
        int rc = sqlite3_step(w.get());
        if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
        Layout().SetBlank(rec, static_cast<int>(i), b.empty());
      }
    }
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
  Anchor(rec, anchor_rowid_);
  HoldCurrent();
}

void Cursor::WriteCurrentRow(Stmt TablePrivate::*stmt, bool checkUnique) {
  TablePrivate& t = *table_->d();
  t.BeginWrite();
  try {
    if (checkUnique) t.CheckDBaseUnique(scratch_.data(), anchor_rowid_);
    sqlite3_stmt* st = (t.*stmt).get();
    ResetGuard g{st};
    CheckBind(sqlite3_bind_int64(st, 1, anchor_rowid_), st);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) t.Fail(rc, DBIERR_WRITEERR);
  } catch (...) {
    t.EndWrite(false);
    throw;
  }
  t.EndWrite(true);
}

void Cursor::Delete() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  TablePrivate& t = *table_->d();
  bool soft = HasSoftDelete(t.Kind());
  WriteCurrentRow(soft ? &TablePrivate::softdel_ : &TablePrivate::delete_, false);
  t.UnlockRecord(anchor_rowid_, this);
  Invalidate();
  if (soft) Layout().SetDeleted(d_->AnchorData(), true);
  if (!(soft && show_deleted_)) state_ = State::Crack;
}

void Cursor::Undelete() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  TablePrivate& t = *table_->d();
  if (!HasSoftDelete(t.Kind())) DbiError(DBIERR_NA, Ctx(t.Path()));
  CompleteAnchor();  // the unique keys are checked on the whole record
  if (state_ != State::OnRecord) DbiError(DBIERR_RECNOTFOUND, Ctx(t.Path()));
  std::memcpy(scratch_.data(), d_->AnchorData(), rec_size_);
  Layout().SetDeleted(scratch_.data(), false);
  WriteCurrentRow(&TablePrivate::undelete_, true);
  Invalidate();
  Layout().SetDeleted(d_->AnchorData(), false);
}

void Cursor::LockCurrent() {
  if (state_ != State::OnRecord) DbiError(DBIERR_NOCURRREC, Ctx(table_->Path()));
  table_->d()->LockRecord(anchor_rowid_, this);
}

void Cursor::UnlockCurrent() {
  if (state_ == State::OnRecord || state_ == State::Crack) table_->d()->UnlockRecord(anchor_rowid_, this);
}

void Cursor::UnlockAllRecords() { table_->d()->UnlockAll(this); }

std::int64_t Cursor::RecordCount() { return table_->PhysicalCount(); }

std::int64_t Cursor::ExactRecordCount() {
  if (!filter_ && !range_on_) {
    bool live = HasSoftDelete(table_->Kind()) && !show_deleted_;
    if (!live || table_->d()->answer_) return table_->PhysicalCount();  // answers have no deleted rows
    sqlite3_stmt* st = table_->d()->count_live_.get();
    ResetGuard g{st};
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) table_->d()->Fail(rc, DBIERR_READERR);
    return sqlite3_column_int64(st, 0);
  }
  std::int64_t n = 0;
  Fetch(1, true, d_->AnchorData(), 0, -1, false, 0, [&](const std::uint8_t*, std::int64_t) {
    ++n;
    return true;
  });
  return n;
}

void Cursor::CaptureBlobs(std::uint8_t* rec) {
  if (state_ != State::OnRecord) return;
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  std::string value;
  for (int i = 0; i < Layout().FieldCount(); ++i) {
    if (!IsBlobType(Layout().Field(i).Type)) continue;
    std::uint64_t ref = Table::kBlobBlankRef;
    if (ReadBlob(anchor_rowid_, i, value) && !value.empty()) {
      // Equal values get equal references, so equal images stay equal.
      ref = std::hash<std::string_view>{}(value) | (std::uint64_t{1} << 63);
      auto& store = BlobStore();
      for (;; ++ref) {
        auto it = store.find(ref);
        if (it == store.end()) {
          store.emplace(ref, BlobEntry{value, {table_.get()}});
          break;
        }
        if (it->second.value == value) {
          auto& o = it->second.owners;
          if (std::find(o.begin(), o.end(), table_.get()) == o.end()) o.push_back(table_.get());
          break;
        }
      }
      table_->d()->captured_blobs_ = true;
    }
    Layout().SetBlank(rec, i, ref == Table::kBlobBlankRef);  // (zeroes the slot of a blank field)
    std::memcpy(Layout().Data(rec, i), &ref, 8);
  }
}

bool Table::BlobByRef(std::uint64_t ref, std::string& out) {
  out.clear();
  if (ref == kBlobBlankRef) return true;
  std::lock_guard<std::recursive_mutex> lock(g_registry_mutex);
  auto it = BlobStore().find(ref);
  if (it == BlobStore().end()) return false;
  out = it->second.value;
  return true;
}

std::vector<std::optional<std::string>> Table::EffectiveBlobs(
    const std::uint8_t* rec, const std::vector<std::optional<std::string>>* blobs) const {
  std::vector<std::optional<std::string>> eff;
  for (int i = 0; i < layout_.FieldCount(); ++i) {
    if (!IsBlobType(info_.Fields[i].Type)) continue;
    if (eff.empty()) eff.resize(info_.Fields.size());
    if (blobs && static_cast<std::size_t>(i) < blobs->size() && (*blobs)[i]) {
      eff[i] = (*blobs)[i];
      continue;
    }
    std::uint64_t ref = 0;
    std::memcpy(&ref, layout_.Data(rec, i), 8);
    if (ref == 0) continue;
    std::string v;
    if (!BlobByRef(ref, v)) DbiError(DBIERR_INVALIDPARAM, Ctx(path_) + "\nBlob value of a closed table: " + info_.Fields[i].Name);
    eff[i] = std::move(v);
  }
  return eff;
}

bool Cursor::ReadBlob(std::int64_t rowid, int field, std::string& out) {
  TablePrivate& t = *table_->d();
  if (const TablePrivate::Answer* a = t.answer_.get()) {
    out.clear();
    if (rowid < 1 || rowid > a->count || !t.has_blobs_) return false;
    const std::optional<std::string>& b = a->blobs[static_cast<std::size_t>(rowid - 1)][field];
    if (!b) return false;
    out = *b;
    return true;
  }
  Stmt& r = t.blob_read_[field];
  if (!r) r = Stmt(t.db_, "SELECT " + t.ColumnName(field) + " FROM data WHERE \"zot$rec\" = ?");
  ResetGuard g{r.get()};
  CheckBind(sqlite3_bind_int64(r.get(), 1, rowid), r.get());
  int rc = sqlite3_step(r.get());
  out.clear();
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) t.Fail(rc, DBIERR_READERR);
  if (sqlite3_column_type(r.get(), 0) == SQLITE_NULL) return false;
  if (Layout().Field(field).Type == ftMemo || Layout().Field(field).Type == ftFmtMemo) {
    auto s = reinterpret_cast<const char*>(sqlite3_column_text(r.get(), 0));
    out = Utf8ToAnsiString(std::string_view(s ? s : "", sqlite3_column_bytes(r.get(), 0)));
  } else {
    auto b = static_cast<const char*>(sqlite3_column_blob(r.get(), 0));
    out.assign(b ? b : "", sqlite3_column_bytes(r.get(), 0));
  }
  return true;
}

}  // namespace dbe

