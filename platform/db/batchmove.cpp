// Batch moves: DbiBatchMove over engine cursors (field conversion, matching
// by the destination's index, problem, key-violation and changed tables)
// and TBatchMove, the component that prepares the tables and calls it.
#include "platform/db/batchmove.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/db/bde.h"
#include "platform/db/dbconsts.h"
#include "platform/db/recordlayout.h"
#include "platform/db/tablefiles.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

using namespace dbconsts;

// Source, Destination and Mode go through setters because assigning them does extra work; the
// others are bound as plain members. Mappings has only a getter here, since the list belongs to
// the component and is edited in place. AllOrNone, SourceStill and the result counts are not
// registered, so they are reachable from code only.
ZOT_CLASS_INFO(TBatchMove) {
  c.Property("Source", &TBatchMove::Source, &TBatchMove::SetSource);
  c.Property("Destination", &TBatchMove::Destination, &TBatchMove::SetDestination);
  c.Property("Mode", &TBatchMove::Mode, &TBatchMove::SetMode);
  c.Property("Mappings", &TBatchMove::Mappings);
  c.Property("Transliterate", &TBatchMove::Transliterate);
  c.Property("AbortOnKeyViol", &TBatchMove::AbortOnKeyViol);
  c.Property("AbortOnProblem", &TBatchMove::AbortOnProblem);
  c.Property("RecordCount", &TBatchMove::RecordCount);
  c.Property("CommitCount", &TBatchMove::CommitCount);
  c.Property("ChangedTableName", &TBatchMove::ChangedTableName);
  c.Property("KeyViolTableName", &TBatchMove::KeyViolTableName);
  c.Property("ProblemTableName", &TBatchMove::ProblemTableName);
}

namespace {

using dbe::Cursor;
using dbe::RecordLayout;
using dbe::Table;

// Booleans and auto-increment fields count as integers and so share the GetInt and PutInt
// branches. Dates and times are left out although GetInt reads them too, so a date is refused by
// an integer field instead of arriving as a bare day number.
bool IsIntegral(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint || t == ftBoolean;
}
bool IsFloatKind(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }

// The whole trimmed text must be a number. With a comma as the engine's separator "12,5" gives
// 12.5, and "1.5" is still read as 1.5; "12 kg" and an empty text give false. v is overwritten
// even on failure, so use it only after true.
bool ParseNumber(std::string_view text, double& v) {
  AnsiString s = Trim(text);
  char sep = dbe::EngineNumberFormat().cDecimalSeparator;
  if (sep && sep != '.')
    for (char& c : s)
      if (c == sep) c = '.';
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && !*end;
}

// 40000 fits ftWord but not ftSmallint. Types without a case, such as ftLargeint, accept the full
// 64-bit range.
bool IntFits(TFieldType t, std::int64_t v) {
  switch (t) {
    case ftSmallint: return v >= INT16_MIN && v <= INT16_MAX;
    case ftWord: return v >= 0 && v <= UINT16_MAX;
    case ftInteger: case ftAutoInc: return v >= INT32_MIN && v <= INT32_MAX;
    case ftBoolean: return v == 0 || v == 1;
    default: return true;
  }
}

// The value of field j of a source record converted into field i of a
// destination record. False when it cannot be converted without loss (a
// text cut short, a number out of range or with a fraction an integer field
// drops, a text that is no value of the destination's type).
bool ConvertField(const RecordLayout& sl, const std::uint8_t* src, int j, const RecordLayout& dl, std::uint8_t* dst,
                  int i) {
  // Blank is settled before the types are compared, so a blank value converts into a field of any
  // type, even between types that are refused below.
  if (sl.IsBlank(src, j)) {
    dl.SetBlank(dst, i, true);
    return true;
  }
  const TFieldType s = sl.Field(j).Type, d = dl.Field(i).Type;
  const bool sStr = dbe::IsStringType(s);
  if (dbe::IsBlobType(s) || dbe::IsBlobType(d)) {
    // Blob data moves beside the record; only the kinds must fit.
    bool text = s == ftMemo || s == ftFmtMemo || sStr;
    // A blob goes into any blob field, a string only into ftMemo or ftFmtMemo, and a blob never
    // into an ordinary field, not even a memo into a string.
    if (!dbe::IsBlobType(d) || (!dbe::IsBlobType(s) && !(text && (d == ftMemo || d == ftFmtMemo)))) return false;
    if (!dbe::IsBlobType(s)) dl.PutString(dst, i, "");  // filled from the text by the caller
    dl.SetBlank(dst, i, false);
    return true;
  }
  if (dbe::IsStringType(d)) {
    AnsiString text;
    if (sStr) text = AnsiString(sl.GetString(src, j));
    else if (s == ftDate) text = dbe::FormatEngineDate(static_cast<std::int32_t>(sl.GetInt(src, j)));
    else if (s == ftTime) text = dbe::FormatEngineTime(static_cast<std::int32_t>(sl.GetInt(src, j)));
    else if (s == ftDateTime) text = dbe::FormatEngineTimestamp(sl.GetFloat(src, j));
    else if (s == ftBoolean) text = sl.GetInt(src, j) ? "TRUE" : "FALSE";
    else if (IsIntegral(s)) text = IntToStr(sl.GetInt(src, j));
    else if (IsFloatKind(s)) text = dbe::FormatEngineNumber(sl.GetFloat(src, j));
    else return false;
    // The shortened text is stored before false is returned: "ABCDEF" into a field of Size 4
    // leaves "ABCD". DbiBatchMove drops such a record as a problem, while SideTable ignores the
    // result and keeps what was stored.
    if (static_cast<int>(text.size()) > dl.Field(i).Size) {
      dl.PutString(dst, i, text.substr(0, dl.Field(i).Size));
      return false;
    }
    dl.PutString(dst, i, text);
    return true;
  }
  if (IsIntegral(d)) {
    std::int64_t v;
    if (IsIntegral(s)) {
      v = sl.GetInt(src, j);
    } else if (IsFloatKind(s)) {
      double f = sl.GetFloat(src, j);
      // 3.0 passes and 3.5 is refused. The 9.2e18 bound lies just under the largest 64-bit integer
      // (about 9.223e18), because casting a double beyond that range is undefined. NaN fails the
      // first comparison, since it is unequal to itself, and an infinity fails the second.
      if (std::trunc(f) != f || std::fabs(f) > 9.2e18) return false;
      v = static_cast<std::int64_t>(f);
    } else if (sStr) {
      double f;
      if (!ParseNumber(sl.GetString(src, j), f) || std::trunc(f) != f || std::fabs(f) > 9.2e18) return false;
      v = static_cast<std::int64_t>(f);
    } else {
      return false;
    }
    // Done before the range check, so any nonzero number becomes 1 and passes; 5 is stored as true
    // and not refused.
    if (d == ftBoolean) v = v != 0;
    if (!IntFits(d, v)) return false;
    dl.PutInt(dst, i, v);
    return true;
  }
  // This branch must stand before the general float branch, which also accepts ftBCD but goes
  // through a double. An engine error from the decimal calls becomes false, so the value is
  // treated like any other that does not fit.
  if (d == ftBCD && (s == ftBCD || IsIntegral(s))) {
    // Exact: no double between two decimals.
    try {
      dl.PutBcd(dst, i, sl.GetBcd(src, j));
    } catch (const EDBEngineError&) {
      return false;
    }
    return true;
  }
  if (IsFloatKind(d)) {
    double v;
    if (IsIntegral(s) || IsFloatKind(s)) v = sl.GetFloat(src, j);
    else if (sStr) {
      if (!ParseNumber(sl.GetString(src, j), v)) return false;
    } else {
      return false;
    }
    if (d == ftBCD) {
      const dbe::FieldDesc& f = dl.Field(i);
      // Size minus Units2 is the number of digits allowed before the decimal point. With Size 8
      // and Units2 2 the limit is 10^6: 999999.5 passes and 1000000 is refused. A Size of 0 skips
      // the test.
      if (f.Size > 0 && std::fabs(v) >= std::pow(10.0, f.Size - f.Units2)) return false;
    }
    dl.PutFloat(dst, i, v);
    return true;
  }
  if (d == ftDate || d == ftTime || d == ftDateTime) {
    // Equal types are copied as stored bytes, with no trip through text or numbers. The copy does
    // not go through a Put call, so the blank state has to be cleared separately.
    if (s == d) {
      std::memcpy(dl.Data(dst, i), sl.Data(src, j), static_cast<std::size_t>(dl.Field(i).Length));
      dl.SetBlank(dst, i, false);
      return true;
    }
    if (sStr) {
      std::string_view text = sl.GetString(src, j);
      std::int32_t n;
      double ms;
      if (d == ftDate && dbe::ParseEngineDate(text, n)) dl.PutInt(dst, i, n);
      else if (d == ftTime && dbe::ParseEngineTime(text, n)) dl.PutInt(dst, i, n);
      else if (d == ftDateTime && dbe::ParseEngineTimestamp(text, ms)) dl.PutFloat(dst, i, ms);
      else return false;
      return true;
    }
    // Dates are held as day numbers, times as milliseconds within a day and timestamps as
    // milliseconds in all. A timestamp of 1.5 days splits into date 1 and half a day. Using floor
    // rather than truncation keeps the time part positive before day 0: -0.25 days gives date -1
    // and three quarters of a day. A lone time becomes a timestamp on day 0.
    if (d == ftDateTime && s == ftDate) dl.PutFloat(dst, i, static_cast<double>(sl.GetInt(src, j)) * dbe::kMSecsPerDay);
    else if (d == ftDateTime && s == ftTime) dl.PutFloat(dst, i, static_cast<double>(sl.GetInt(src, j)));
    else if (d == ftDate && s == ftDateTime) dl.PutInt(dst, i, static_cast<std::int64_t>(std::floor(sl.GetFloat(src, j) / dbe::kMSecsPerDay)));
    else if (d == ftTime && s == ftDateTime) {
      double ms = sl.GetFloat(src, j);
      dl.PutInt(dst, i, static_cast<std::int64_t>(ms - std::floor(ms / dbe::kMSecsPerDay) * dbe::kMSecsPerDay));
    } else {
      return false;
    }
    return true;
  }
  if (d == ftBytes || d == ftVarBytes) {
    if (s != ftBytes && s != ftVarBytes) return false;
    const dbe::FieldDesc& sf = sl.Field(j);
    const dbe::FieldDesc& df = dl.Field(i);
    std::string_view bytes;
    if (s == ftBytes) bytes = std::string_view(reinterpret_cast<const char*>(sl.Data(src, j)), sf.Length);
    else {
      // An ftVarBytes value starts with a two-byte length. It is capped at the field's Size, so a
      // wrong stored length cannot make the copy read past the field.
      std::uint16_t n;
      std::memcpy(&n, sl.Data(src, j), 2);
      bytes = std::string_view(reinterpret_cast<const char*>(sl.Data(src, j)) + 2, std::min<int>(n, sf.Size));
    }
    std::uint8_t* p = dl.Data(dst, i);
    // Clearing the whole field first pads a shorter value with zeros. Five bytes into a field of
    // Size 3 store the first three and return false.
    std::memset(p, 0, static_cast<std::size_t>(df.Length));
    bool lost = static_cast<int>(bytes.size()) > df.Size;
    std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(df.Size));
    if (d == ftBytes) std::memcpy(p, bytes.data(), n);
    else {
      auto len = static_cast<std::uint16_t>(n);
      std::memcpy(p, &len, 2);
      std::memcpy(p + 2, bytes.data(), n);
    }
    dl.SetBlank(dst, i, false);
    return !lost;
  }
  return false;
}

// A table that receives records of a layout (problem, key-violation and
// changed records), created over an older one when the first record comes.
class SideTable {
 public:
  // Only a reference to the layout is kept, so the cursor that owns it must outlive this object.
  // An empty path turns Add into a no-op, which lets callers add records without testing whether a
  // table was named.
  SideTable(std::string path, const RecordLayout& layout) : path_(std::move(path)), from_(layout) {}
  ~SideTable() {
    // The cursor works on the table, so it is destroyed before the exclusive hold is released.
    cursor_.reset();
    if (table_) table_->Release(dbe::OpenMode::Exclusive);
  }
  void Add(const std::uint8_t* rec) {
    if (path_.empty()) return;
    if (!cursor_) {
      dbe::TableInfo info;
      info.Kind = dbe::KindOfName(path_, dbe::TableKind::Paradox);
      // The copy relaxes the field rules so that any record can be stored: an auto-increment field
      // becomes a plain integer and keeps the number it had, and no field is required, since a
      // rejected record may lack a value.
      for (dbe::FieldDesc f : from_.Fields()) {
        if (f.Type == ftAutoInc) f.Type = ftInteger;
        f.Required = false;
        info.Fields.push_back(f);
      }
      Table::Create(path_, info);
      table_ = Table::Open(path_, dbe::OpenMode::Exclusive, false);
      cursor_ = std::make_unique<Cursor>(table_, dbe::OpenMode::Exclusive);
      buf_.resize(static_cast<std::size_t>(cursor_->Layout().RecordSize()));
    }
    // The table was built from the same field list, so index i means the same field on both sides.
    // Blob contents are not carried over; those fields are left blank.
    const RecordLayout& l = cursor_->Layout();
    l.InitRecord(buf_.data());
    for (int i = 0; i < l.FieldCount(); ++i)
      if (!dbe::IsBlobType(l.Field(i).Type)) ConvertField(from_, rec, i, l, buf_.data(), i);
      else l.SetBlank(buf_.data(), i, true);
    cursor_->Insert(buf_.data());
  }

 private:
  std::string path_;
  const RecordLayout& from_;
  std::shared_ptr<Table> table_;
  std::unique_ptr<Cursor> cursor_;
  std::vector<std::uint8_t> buf_;
};

DBIResult ErrorCode(const EDBEngineError& e) { return e.Errors.empty() ? DBIERR_NA : e.Errors[0].ErrorCode; }

}  // namespace

// plToMove is read as the limit and overwritten with the number of records moved. An
// EDBEngineError does not leave this function: it is stored as the last error and returned as its
// code, with the counts filled in. Exceptions of other types pass through without the counts being
// set.
DBIResult DbiBatchMove(hDBICur src, hDBICur dst, eBATMode mode, int nMap, const int* map,
                       const std::string& keyviolName, const std::string& problemsName,
                       const std::string& changedName, std::int32_t* plProb, std::int32_t* plKeyv,
                       std::int32_t* plChanged, bool abortProb, bool abortKeyv, std::int32_t* plToMove, bool,
                       int commitCount) {
  if (!src || !dst) return DBIERR_INVALIDHNDL;
  if (mode == batCOPY) return DBIERR_NOTSUPPORTED;  // the caller creates the table and appends
  const RecordLayout& sl = src->Layout();
  Table& dt = dst->GetTable();
  std::int32_t moved = 0, probs = 0, keyvs = 0, changed = 0, read = 0;
  // A null pointer, zero or a negative number means no limit. INT32_MAX then stands for "no limit"
  // and is tested again below to choose where reading starts.
  const std::int32_t limit = plToMove && *plToMove > 0 ? *plToMove : INT32_MAX;
  auto report = [&] {
    if (plProb) *plProb = probs;
    if (plKeyv) *plKeyv = keyvs;
    if (plChanged) *plChanged = changed;
    if (plToMove) *plToMove = moved;
  };
  try {
    // A cursor of its own on the destination: matching may need an index
    // the destination's dataset does not show.
    dt.Retain(dst->Mode());
    Cursor w(dt.shared_from_this(), dst->Mode());
    const RecordLayout& dl = w.Layout();
    int order = dst->Order();
    // Matching needs an index. The destination's current order wins, then the first unique index,
    // then index 0; with no index at all the move fails before anything is written. An append
    // matches nothing and runs without an order.
    if (mode != batAPPEND && order < 0) {
      const auto& ixs = dt.Indexes();
      for (std::size_t k = 0; k < ixs.size() && order < 0; ++k)
        if (ixs[k].Unique()) order = static_cast<int>(k);
      if (order < 0 && !ixs.empty()) order = 0;
      if (order < 0) DbiError(DBIERR_NOASSOCINDEX, "Table: " + os::PathFromNative(dt.Path()));
    }
    w.SetOrder(mode == batAPPEND ? -1 : order);
    std::vector<int> from(static_cast<std::size_t>(dl.FieldCount()), -1);
    for (int i = 0; i < dl.FieldCount(); ++i) {
      // The map holds source field numbers counted from 1, with 0 for unmapped, so {2, 0} becomes
      // {1, -1}. Without a map, fields pair by position and destination fields beyond the source's
      // last stay unmapped. Only a map can name a field past the source's end, which is an error.
      int j = nMap == 0 ? (i < sl.FieldCount() ? i : -1) : (i < nMap && map ? map[i] - 1 : -1);
      if (j >= sl.FieldCount()) DbiError(DBIERR_OUTOFRANGE, "Field: " + dl.Field(i).Name);
      from[static_cast<std::size_t>(i)] = j;
    }
    // Problem records keep the source's layout because they failed to convert; the other two
    // tables hold records already in the destination's layout.
    SideTable problems(problemsName, sl), keyviols(keyviolName, dl), changes(changedName, dl);
    std::vector<std::uint8_t> srec(static_cast<std::size_t>(sl.RecordSize()));
    std::vector<std::uint8_t> drec(static_cast<std::size_t>(dl.RecordSize()));
    std::vector<std::uint8_t> old(static_cast<std::size_t>(dl.RecordSize()));
    std::vector<std::optional<std::string>> blobs(static_cast<std::size_t>(dl.FieldCount()));
    bool anyBlob = false;
    for (int i = 0; i < dl.FieldCount(); ++i) anyBlob |= dbe::IsBlobType(dl.Field(i).Type) && from[i] >= 0;

    // One transaction per CommitCount records; records written before a
    // failure stay.
    dt.StartTransaction();
    int pending = 0;
    try {
      DBIResult r;
      // An unlimited move starts at the first record, a limited one at the current record, or at
      // the next one if there is no current record.
      if (limit == INT32_MAX) {
        src->SetToBegin();
        r = src->Next(srec.data());
      } else {
        r = src->Current(srec.data());
        if (r != DBIERR_NONE) r = src->Next(srec.data());
      }
      // The limit counts the source records read.
      for (; r == DBIERR_NONE && read < limit; r = src->Next(srec.data())) {
        ++read;
        // Convert.
        w.InitRecord(drec.data());
        bool ok = true;
        AnsiString lost;
        for (int i = 0; i < dl.FieldCount(); ++i) {
          int j = from[static_cast<std::size_t>(i)];
          if (j < 0) continue;
          if (!ConvertField(sl, srec.data(), j, dl, drec.data(), i)) {
            ok = false;
            lost = dl.Field(i).Name;
            break;
          }
        }
        if (!ok) {
          ++probs;
          if (abortProb) DbiError(DBIERR_FLDDATALOSS, "Field: " + lost);
          problems.Add(srec.data());
          continue;
        }
        if (anyBlob) {
          for (int i = 0; i < dl.FieldCount(); ++i) {
            // Cleared for every record, so blob data of the previous record cannot be written into
            // this one. An entry without a value marks a field with no blob mapped to it; a blank
            // source text gives an empty string instead.
            blobs[static_cast<std::size_t>(i)].reset();
            int j = from[static_cast<std::size_t>(i)];
            if (j < 0 || !dbe::IsBlobType(dl.Field(i).Type)) continue;
            std::string data;
            if (dbe::IsBlobType(sl.Field(j).Type)) src->ReadBlob(src->RowId(), j, data);
            else if (!sl.IsBlank(srec.data(), j)) data = std::string(sl.GetString(srec.data(), j));
            blobs[static_cast<std::size_t>(i)] = std::move(data);
          }
        }
        // Write.
        bool found = false;
        if (mode != batAPPEND)
          found = w.Seek(drec.data(), w.KeyFieldCount(), 0, Cursor::SeekMode::Exact, old.data()) == DBIERR_NONE;
        try {
          if (mode == batAPPEND || (mode == batAPPENDUPDATE && !found)) {
            w.Insert(drec.data(), anyBlob ? &blobs : nullptr);
          } else if (!found) {
            // An update or delete without a match is skipped and appears in none of the counts.
            continue;
          } else if (mode == batSUBTRACT) {
            w.Delete();
          } else {
            changes.Add(old.data());
            // Counted only when a changed table is named; moved counts the update either way.
            if (!changedName.empty()) ++changed;
            // Mapped fields take the source's values; the others stay.
            std::vector<std::uint8_t> rec = old;
            for (int i = 0; i < dl.FieldCount(); ++i) {
              if (from[static_cast<std::size_t>(i)] < 0) continue;
              std::memcpy(dl.Data(rec.data(), i), dl.Data(drec.data(), i), static_cast<std::size_t>(dl.Field(i).Length));
              dl.SetBlank(rec.data(), i, dl.IsBlank(drec.data(), i));
            }
            w.Modify(rec.data(), anyBlob ? &blobs : nullptr);
          }
        } catch (const EDBEngineError& e) {
          // Only a key violation is handled record by record; any other engine error ends the
          // move. The violation is counted before a possible abort, so the reported count includes
          // the record that stopped the move.
          if (ErrorCode(e) != DBIERR_KEYVIOL) throw;
          ++keyvs;
          if (abortKeyv) throw;
          keyviols.Add(drec.data());
          continue;
        }
        ++moved;
        // With commitCount 100 and 250 records moved, commits fall after 100 and 200 and the last
        // 50 go with the final Commit. A new transaction starts at once, so that final Commit has
        // one to close.
        if (commitCount > 0 && ++pending >= commitCount) {
          dt.Commit();
          dt.StartTransaction();
          pending = 0;
        }
      }
    } catch (...) {
      // An abort on a problem or key violation also passes here: if the eleventh record fails, the
      // ten before it are committed and the error travels on.
      dt.Commit();
      throw;
    }
    dt.Commit();
  } catch (const EDBEngineError& e) {
    report();
    SetLastDbiError(e);
    return ErrorCode(e);
  }
  report();
  return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// TBatchMove

TBatchMove::TBatchMove(TComponent* owner) : TComponent(owner), mappings_(std::make_unique<TStringList>()) {}

TBatchMove::~TBatchMove() { Destroying(); }

// The old dataset's notification is withdrawn before the pointer changes, and the new one is asked
// to report its destruction, which Notification uses to clear the pointer.
void TBatchMove::SetSource(TBDEDataSet* value) {
  if (source_) source_->RemoveFreeNotification(this);
  source_ = value;
  if (value) value->FreeNotification(this);
}

void TBatchMove::SetDestination(TTable* value) {
  if (destination_) destination_->RemoveFreeNotification(this);
  destination_ = value;
  if (value) value->FreeNotification(this);
}

void TBatchMove::SetMode(TBatchMode value) {
  // The range test relies on batAppend being the first and batCopy the last enumerator.
  if (value < batAppend || value > batCopy) DatabaseError(SInvalidBatchMove, this);
  mode_ = value;
}

void TBatchMove::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // Clearing the pointer makes a later Execute raise the invalid-parameters error instead of using
  // a destroyed dataset.
  if (component == source_) source_ = nullptr;
  if (component == destination_) destination_ = nullptr;
}

namespace {
// "Name=CustName" gives destination Name and source CustName, while "City" gives City for both.
// Only the first equals sign splits the line.
void SplitMapping(const AnsiString& line, AnsiString& dst, AnsiString& src) {
  std::size_t p = line.find('=');
  if (p == AnsiString::npos) {
    dst = src = Trim(line);
  } else {
    dst = Trim(line.substr(0, p));
    src = Trim(line.substr(p + 1));
  }
}
}  // namespace

// Follows the same pairing rule as DbiBatchMove, and the two must stay in step or bulk and record
// moves would fill different fields. Source numbers are not range-checked here; BulkAppendPossible
// does that before the result is used. Both datasets must be open.
std::vector<int> TBatchMove::BulkFieldMap(const std::vector<int>& map) const {
  const dbe::RecordLayout& sl = source_->Handle()->Layout();
  const dbe::RecordLayout& dl = destination_->Handle()->Layout();
  std::vector<int> from(static_cast<std::size_t>(dl.FieldCount()), -1);
  for (int i = 0; i < dl.FieldCount(); ++i)
    from[static_cast<std::size_t>(i)] =
        map.empty() ? (i < sl.FieldCount() ? i : -1) : (static_cast<std::size_t>(i) < map.size() ? map[i] - 1 : -1);
  return from;
}

// An append between two tables of the engine that the record path would
// carry out value for value, with nothing it could refuse: no filter or
// range on the source, no limit, no interim commits, a destination without
// record checks, auto-increment fields or unique keys (unless the move is
// all or none and the file keeps the keys), and mapped fields of
// one plain type and size on both sides. Such a move is one bulk write.
bool TBatchMove::BulkAppendPossible(const std::vector<int>& map) const {
  dbe::Cursor* src = source_->Handle();
  dbe::Cursor* dst = destination_->Handle();
  if (!src || !dst || RecordCount > 0 || CommitCount > 0) return false;
  // Two datasets may be open on one engine table. Execute compares only the datasets, so the
  // tables themselves are compared here.
  if (&src->GetTable() == &dst->GetTable() || src->HasFilter() || src->HasRange() || dst->Hooks()) return false;
  const dbe::Table& dt = dst->GetTable();
  // A named key-violation table needs each offending record singled out, which only the record
  // path does. A unique index therefore rules out the bulk write unless all three conditions hold.
  bool fileKeepsKeys = AllOrNone && KeyViolTableName.empty() && !dbe::HasSoftDelete(dt.Kind());
  for (const dbe::IndexDesc& ix : dt.Indexes())
    if (ix.Unique() && !fileKeepsKeys) return false;
  const RecordLayout& sl = src->Layout();
  const RecordLayout& dl = dst->Layout();
  std::vector<int> from = BulkFieldMap(map);
  bool any = false;
  for (int i = 0; i < dl.FieldCount(); ++i) {
    const dbe::FieldDesc& d = dl.Field(i);
    if (d.Type == ftAutoInc) return false;
    int j = from[static_cast<std::size_t>(i)];
    if (j < 0) continue;
    if (j >= sl.FieldCount()) return false;
    const dbe::FieldDesc& s = sl.Field(j);
    switch (d.Type) {
      case ftString: case ftFixedChar: case ftWideString: case ftBoolean: case ftSmallint: case ftWord:
      case ftInteger: case ftLargeint: case ftDate: case ftTime: case ftFloat: case ftCurrency: case ftDateTime:
        break;
      default: return false;
    }
    // A string of 20 into a string of 30 would lose nothing but still takes the record path, since
    // the bulk write is used only for identical fields.
    if (s.Type != d.Type || s.Size != d.Size) return false;
    any = true;
  }
  return any;
}

void TBatchMove::Execute() {
  TBDEDataSet* source = source_;
  TTable* dest = destination_;
  // The casts bring both pointers to their common base so that they can be compared.
  if (!source || !dest || static_cast<TDataSet*>(source) == static_cast<TDataSet*>(dest))
    DatabaseError(SInvalidBatchMove, this);
  moved_ = keyviol_ = problems_ = changed_ = 0;
  bulk_ = false;
  // Remembered so that a dataset the caller had closed is closed again afterwards, on success and
  // on failure alike.
  bool sourceActive = source->Active(), destActive = dest->Active();
  source->DisableControls();
  dest->DisableControls();
  try {
    source->Open();
    // Settles an edit in progress, then moves the engine cursor to the dataset's current record,
    // which is where a move limited by RecordCount begins.
    source->CheckBrowseMode();
    source->UpdateCursorPos();
    TBatchMode mode = mode_;
    if (mode == batCopy) {
      // A copy closes the destination, creates it from the source's field definitions, or only the
      // mapped ones, and then goes on as an append. Auto-increment fields become integers so that
      // they take the copied numbers, and the index definitions are cleared, so the new table is
      // created without them.
      dest->Close();
      if (mappings_->Count() == 0) {
        dest->FieldDefs().Assign(&source->FieldDefs());
      } else {
        dest->FieldDefs().Clear();
        for (int i = 0; i < mappings_->Count(); ++i) {
          AnsiString d, s;
          SplitMapping(mappings_->Strings(i), d, s);
          TFieldDef* def = source->FieldDefs().Find(s);
          dest->FieldDefs().Add(d, def->DataType, def->Size, def->Required)->Precision = def->Precision;
        }
      }
      for (int i = 0; i < dest->FieldDefs().Count(); ++i)
        if (dest->FieldDefs()[i]->DataType == ftAutoInc) dest->FieldDefs()[i]->DataType = ftInteger;
      dest->IndexDefs().Clear();
      dest->CreateTable();
      mode = batAppend;
    }
    dest->Open();
    dest->CheckBrowseMode();
    // A transaction of the destination's database takes the moved records in.
    if (TDatabase* db = dest->Database(); db && db->InTransaction())
      db->JoinTransaction(dest->Handle()->GetTable().shared_from_this());
    std::vector<int> map;
    // The map is indexed by destination field. If Name is field 2 and CustName is source field 5,
    // "Name=CustName" sets map[1] to 5. Entries left at 0 are unmapped, and an empty map means
    // pairing by position.
    if (mappings_->Count() != 0) {
      map.assign(static_cast<std::size_t>(dest->FieldDefs().Count()), 0);
      for (int i = 0; i < mappings_->Count(); ++i) {
        AnsiString d, s;
        SplitMapping(mappings_->Strings(i), d, s);
        map[static_cast<std::size_t>(dest->FieldDefs().Find(d)->FieldNo - 1)] = source->FieldDefs().Find(s)->FieldNo;
      }
    }
    // Side tables lie in the destination's database directory.
    auto side = [&](const AnsiString& name) -> std::string {
      if (name.empty()) return {};
      return dbe::ResolveTableFile(dest->DatabaseDirectory(), name, dbe::TableKind::Paradox, false, true);
    };
    std::string kv = side(KeyViolTableName), pr = side(ProblemTableName), ch = side(ChangedTableName);
    std::int32_t toMove = RecordCount > 0 ? RecordCount : 0, probs = 0, keyvs = 0, changed = 0;
    // The move drives the source's engine cursor directly, so the dataset is told that its
    // position no longer holds.
    source->CursorPosChanged();
    // Tests the local mode, not mode_, so a copy that has become an append can take the bulk path
    // too.
    if (mode == batAppend && BulkAppendPossible(map)) {
      std::int64_t n = dest->Handle()->GetTable().AppendRowsOf(*source->Handle(), BulkFieldMap(map), SourceStill);
      moved_ = static_cast<int>(n);
      problems_ = keyviol_ = changed_ = 0;
      bulk_ = true;
      if (destActive) dest->First();
    } else {
    // The cast requires TBatchMode and eBATMode to number their modes alike.
    DBIResult r = DbiBatchMove(source->Handle(), dest->Handle(), static_cast<eBATMode>(mode),
                               static_cast<int>(map.size()), map.empty() ? nullptr : map.data(), kv, pr, ch, &probs,
                               &keyvs, &changed, AbortOnProblem, AbortOnKeyViol, &toMove, Transliterate, CommitCount);
    moved_ = toMove;
    problems_ = probs;
    keyviol_ = keyvs;
    changed_ = changed;
    if (destActive) dest->First();
    // Checked last: it raises for a failed move, and by then the counts are stored and an open
    // destination shows its records from the first.
    Check(r);
    }
  } catch (...) {
    // Repeats the cleanup that follows the try block, so a change to one must be made in the
    // other.
    if (!destActive) dest->Close();
    if (!sourceActive) source->Close();
    dest->EnableControls();
    source->EnableControls();
    throw;
  }
  if (!destActive) dest->Close();
  if (!sourceActive) source->Close();
  dest->EnableControls();
  source->EnableControls();
}
