// Record images and the rows of a table file: fields bound as statement
// parameters and read back from columns, and query answers held in memory
// until they outgrow it.
#include "platform/db/engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/db/engine_p.h"
#include "platform/db/sqlfuncs_p.h"

namespace dbe {

namespace {

// Query answers larger than this go on into their temporary file.
std::size_t g_answer_memory = std::size_t{64} << 20;

}  // namespace

// Turns a failed bind into a database error. The file is named in the context when the connection
// has one; size is used in the too-big message alone.
void BindFailed(int rc, sqlite3_stmt* st, std::string_view field, std::uint64_t size) {
  sqlite3* db = sqlite3_db_handle(st);
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  AnsiString ctx = file && *file ? Ctx(file) : AnsiString();
  // Extended result codes keep the primary code in their low byte, so the mask catches every
  // variant of it.
  if ((rc & 0xFF) == SQLITE_TOOBIG) {
    if (!ctx.empty()) ctx += "\n";
    // A new limit of -1 makes sqlite3_limit report the current one and change nothing.
    ctx += "Field: " + AnsiString(field) + " holds " + std::to_string(size) + " bytes, more than the " +
           std::to_string(db ? sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) : 0) + " a value may have";
    DbiError(DBIERR_VALUETOOBIG, ctx, rc);
  }
  DbiError(MapRc(rc, DBIERR_INVALIDPARAM), ctx, rc);
}

// SQLITE_STATIC makes SQLite keep the pointer and take no copy: the text must stay unchanged until
// the statement has run or the parameter is bound again.
void BindText(sqlite3_stmt* st, int p, std::string_view text, std::string_view field) {
  // The 64-bit call takes the full length, so a text too long for an int comes back as
  // SQLITE_TOOBIG and not with a wrapped size.
  CheckBind(sqlite3_bind_text64(st, p, text.data(), static_cast<sqlite3_uint64>(text.size()), SQLITE_STATIC,
                                SQLITE_UTF8),
            st, field, text.size());
}

void BindBytes(sqlite3_stmt* st, int p, std::string_view bytes, std::string_view field) {
  // (A null pointer would bind NULL: an empty value keeps its own.)
  CheckBind(sqlite3_bind_blob64(st, p, bytes.data() ? bytes.data() : "", static_cast<sqlite3_uint64>(bytes.size()),
                                SQLITE_STATIC),
            st, field, bytes.size());
}

// BCD columns: a value of at most 15 significant digits is stored as a REAL
// (the nearest double gives the same 15 digits back, so it is exact, and
// SQL compares it as a number); a longer one as a BLOB with its decimal text
// (docs/db-storage.md).
void BindBcd(sqlite3_stmt* st, int p, const TBcd& b, std::string& scratch) {
  BcdValue v = BcdToValue(b);
  __int128 c = v.Coeff < 0 ? -v.Coeff : v.Coeff;
  int digits = 0;
  // Zeros at the end of the fraction do not count as digits: 1500 with scale 3 (1.500) becomes 15
  // with scale 1. Zeros before the decimal point stay, as the loop stops at scale 0.
  while (c != 0 && v.Scale > 0 && c % 10 == 0) {
    c /= 10;
    --v.Scale;
  }
  // Zero gives no digits and so takes the REAL way.
  for (__int128 x = c; x != 0; x /= 10) ++digits;
  // The BLOB binding below points into scratch, so the caller must leave it alone until the
  // statement has run.
  scratch = BCDToStr(b);
  if (digits <= 15) CheckBind(sqlite3_bind_double(st, p, std::strtod(scratch.c_str(), nullptr)), st);
  else BindBytes(st, p, scratch, {});
}

// Reads back both forms BindBcd writes, and integers as well. NULL, or bytes that do not parse as
// a decimal, give a default TBcd and no error.
TBcd ColumnBcd(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return IntegerToBCD(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return DoubleToBCD(sqlite3_value_double(v));
    default: {
      auto p = static_cast<const char*>(sqlite3_value_blob(v));
      TBcd b;
      if (!p || !TryStrToBCD(std::string_view(p, sqlite3_value_bytes(v)), b)) return TBcd{};
      return b;
    }
  }
}

// Zero is one byte 0x80. A positive value 0.d1d2..dn x 10^e (d1 and dn not
// 0) is 0xC0, e + 128, then its digits in ASCII: a larger exponent, then a
// larger digit, then more digits make a larger value. A negative value is
// 0x40, 127 - e, its digits as '9' - d and a closing 0xFF, the same order
// turned round (a value whose digits go on is the smaller one).
void BcdKeyBytes(const TBcd& value, std::string& out) {
  // For example 12.5 (coefficient 125, scale 1) has n = 3 and e = 2, giving 0xC0, 0x82, "125";
  // -12.5 gives 0x40, 0x7D, "874", 0xFF.
  BcdValue v = BcdToValue(value);
  out.clear();
  if (v.Coeff == 0) {
    out.push_back(static_cast<char>(0x80));
    return;
  }
  const bool negative = v.Coeff < 0;
  // Adding 1 before the negation and again afterwards, in unsigned arithmetic, avoids overflow for
  // the smallest __int128, whose magnitude does not fit the signed type.
  unsigned __int128 c = negative ? static_cast<unsigned __int128>(-(v.Coeff + 1)) + 1
                                 : static_cast<unsigned __int128>(v.Coeff);
  // Makes equal values give equal keys: 1.5 and 1.50 both end as 15 with scale 1. The scale may go
  // below 0 (100 becomes 1 with scale -2, so e = 3). The loop ends because zero has returned
  // above.
  while (c % 10 == 0) {
    c /= 10;
    --v.Scale;
  }
  // A 128-bit magnitude has at most 39 decimal digits.
  char digits[40];
  int n = 0;
  // Digits come out last one first, which is why the loop that writes them runs backwards.
  for (; c != 0; c /= 10) digits[n++] = static_cast<char>('0' + static_cast<int>(c % 10));
  const int e = n - v.Scale;
  out.push_back(static_cast<char>(negative ? 0x40 : 0xC0));
  // The order holds while e lies in -128..127, the range that fits one byte in both forms.
  out.push_back(static_cast<char>(negative ? 127 - e : e + 128));
  for (int i = n - 1; i >= 0; --i) out.push_back(negative ? static_cast<char>('9' - digits[i] + '0') : digits[i]);
  // Puts -1.2 ("87", 0xFF) after -1.25 ("874", 0xFF): 0xFF is above any digit that could follow.
  if (negative) out.push_back(static_cast<char>(0xFF));
}

namespace {

void BcdKeyFunction(sqlite3_context* ctx, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) return;  // NULL: blanks sort first
  thread_local std::string key;
  BcdKeyBytes(ColumnBcd(args[0]), key);
  // SQLITE_TRANSIENT has SQLite copy the bytes, which it must, as the next call on this thread
  // overwrites key.
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// MIN and MAX of BCD values by their keys: the value as stored with the
// smallest (largest) key; NULLs are passed over, none gives NULL.
struct BcdExtreme {
  // SQLite hands out this state as zeroed memory and runs no constructor, so it holds plain
  // pointers; both are null until the first value that is not NULL arrives.
  std::string* key;
  sqlite3_value* value;
};

template <bool kMax>
void BcdExtremeStep(sqlite3_context* ctx, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) return;
  auto* e = static_cast<BcdExtreme*>(sqlite3_aggregate_context(ctx, sizeof(BcdExtreme)));
  if (!e) return sqlite3_result_error_nomem(ctx);
  thread_local std::string key;
  BcdKeyBytes(ColumnBcd(args[0]), key);
  // Equal keys return here, so of equal values the first one met is kept. std::string compares its
  // bytes as unsigned, the order SQLite uses for BLOBs, so the result agrees with sorting by
  // zot_bcdkey.
  if (e->key && (kMax ? key <= *e->key : key >= *e->key)) return;
  // The argument is valid during this call alone, so a copy has to be kept for the final step.
  sqlite3_value* copy = sqlite3_value_dup(args[0]);
  if (!copy) return sqlite3_result_error_nomem(ctx);
  if (!e->key) e->key = new std::string;
  *e->key = key;
  // On the first value this frees a null pointer, which SQLite allows.
  sqlite3_value_free(e->value);
  e->value = copy;
}

void BcdExtremeFinal(sqlite3_context* ctx) {
  // A size of 0 asks for the existing state without creating one: it is null when no step got as
  // far as allocating it, and the result is then NULL.
  auto* e = static_cast<BcdExtreme*>(sqlite3_aggregate_context(ctx, 0));
  if (!e || !e->value) return;
  // The result takes its own copy, so the kept value can be freed right after. SQLite does not
  // destroy what the state points to, hence the frees here.
  sqlite3_result_value(ctx, e->value);
  sqlite3_value_free(e->value);
  delete e->key;
}

}  // namespace

// Functions belong to one connection, so a connection whose SQL uses these names needs this call
// first. SQLITE_DETERMINISTIC is what lets SQLite accept zot_bcdkey in an index expression.
void RegisterBcdKey(sqlite3* db) {
  sqlite3_create_function(db, "zot_bcdkey", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                          BcdKeyFunction, nullptr, nullptr);
  sqlite3_create_function(db, "zot_bcdmin", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, nullptr,
                          BcdExtremeStep<false>, BcdExtremeFinal);
  sqlite3_create_function(db, "zot_bcdmax", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, nullptr,
                          BcdExtremeStep<true>, BcdExtremeFinal);
}

namespace {
// Bytes below 0x80 are the same in cp1251 and UTF-8, so such a text can be bound without
// conversion. An empty text passes.
bool Ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

// Binds one field that is neither blank nor a blob; BindRecord deals with those two cases before
// calling. Converted text and long BCD values live in scratch, so parameters of the same statement
// need a buffer apiece. With asciiInPlace, plain ASCII text is bound where it lies, and the record
// must then outlast the step.
void BindFieldValue(sqlite3_stmt* st, int p, const RecordLayout& layout, const std::uint8_t* rec, int i,
                    std::string& scratch, bool asciiInPlace) {
  const FieldDesc& f = layout.Field(i);
  switch (f.Type) {
    case ftString: case ftFixedChar: case ftWideString: {
      std::string_view s = layout.GetString(rec, i);
      if (asciiInPlace && Ascii(s)) {
        BindText(st, p, s, f.Name);
      } else {
        AnsiToUtf8(s, scratch);
        BindText(st, p, scratch, f.Name);
      }
      break;
    }
    case ftFloat: case ftCurrency: case ftDateTime:
      CheckBind(sqlite3_bind_double(st, p, layout.GetFloat(rec, i)), st);
      break;
    case ftBCD: BindBcd(st, p, layout.GetBcd(rec, i), scratch); break;
    case ftBytes:
      // The whole fixed length is bound, zero padding included, straight from the record.
      BindBytes(st, p, std::string_view(reinterpret_cast<const char*>(layout.Data(rec, i)),
                                        static_cast<std::size_t>(f.Length)), f.Name);
      break;
    case ftVarBytes: {
      std::uint16_t n;
      std::memcpy(&n, layout.Data(rec, i), 2);
      // The stored count is capped at the declared size, so a count of 500 in a field of size 20
      // binds 20 bytes and does not read into the next field.
      n = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(f.Size));
      BindBytes(st, p, std::string_view(reinterpret_cast<const char*>(layout.Data(rec, i)) + 2, n), f.Name);
      break;
    }
    // The remaining types, such as integers, booleans, dates and times, go in as 64-bit integers.
    default:
      CheckBind(sqlite3_bind_int64(st, p, layout.GetInt(rec, i)), st);
  }
}

// Binds the fields to consecutive parameters from p on, in layout order or in the order of only. A
// blob skipped for want of withBlobs takes no parameter, so the statement must leave out its
// column too. Each field has its own scratch_ entry because the bindings point into it until the
// step.
void TablePrivate::BindRecord(sqlite3_stmt* st, int p, const std::uint8_t* rec,
                       const std::vector<std::optional<std::string>>* blobs, bool withBlobs,
                       const std::vector<int>* only) {
  int count = only ? static_cast<int>(only->size()) : layout_.FieldCount();
  for (int n = 0; n < count; ++n) {
    int i = only ? (*only)[static_cast<std::size_t>(n)] : n;
    const FieldDesc& f = info_.Fields[i];
    if (IsBlobType(f.Type)) {
      if (!withBlobs) continue;
      const std::optional<std::string>* b =
          blobs && static_cast<std::size_t>(i) < blobs->size() ? &(*blobs)[i] : nullptr;
      // A missing and an empty blob are both bound as NULL here; BindAnswerRow puts the empty ones
      // back.
      if (b && b->has_value() && !(*b)->empty()) {
        if (f.Type == ftMemo || f.Type == ftFmtMemo) {
          AnsiToUtf8(**b, scratch_[i]);
          BindText(st, p++, scratch_[i], f.Name);
        } else {
          BindBytes(st, p++, **b, f.Name);
        }
      } else {
        CheckBind(sqlite3_bind_null(st, p++), st);
      }
      continue;
    }
    if (layout_.IsBlank(rec, i)) {
      CheckBind(sqlite3_bind_null(st, p++), st);
      continue;
    }
    BindFieldValue(st, p++, layout_, rec, i, scratch_[i], false);
  }
}

// Expects the rowid in column 0, then the deleted flag for kinds that have one, then the fields in
// layout order.
void TablePrivate::ReadRow(sqlite3_stmt* st, std::uint8_t* rec, std::int64_t& rowid) const {
  rowid = sqlite3_column_int64(st, 0);
  int c = 1;
  if (HasSoftDelete(info_.Kind)) rec[0] = sqlite3_column_int(st, c++) ? '*' : ' ';
  // Without a blob vector, ReadFields takes a blob column as a blank flag, so the query must
  // select that flag and not the content.
  ReadFields(st, c, rec, nullptr);
}

namespace {

// Field types whose column has numeric affinity (DeclType): a text value
// stored there is turned into a number when it reads as one.
bool NumericColumn(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

void TablePrivate::ReadFields(sqlite3_stmt* st, int c, std::uint8_t* rec,
                       std::vector<std::optional<std::string>>* blobs) const {
  // One column value object per column: its type and value are read from it
  // (a connection is used by one thread at a time).
  const int n = layout_.FieldCount();
  // The last FieldCount() bytes of a record are its blank flags, one byte a field, 1 meaning
  // blank.
  std::uint8_t* blanks = rec + layout_.RecordSize() - n;
  for (int i = 0; i < n; ++i, ++c) {
    const FieldDesc& f = info_.Fields[i];
    sqlite3_value* v = sqlite3_column_value(st, c);
    if (IsBlobType(f.Type)) {
      // A blob's place in the record is 8 bytes, cleared here; the content goes to the separate
      // vector.
      std::memset(rec + f.Offset, 0, 8);
      if (!blobs) {
        blanks[i] = sqlite3_value_int(v) ? 1 : 0;
        continue;
      }
      std::optional<std::string>& b = (*blobs)[i];
      if (sqlite3_value_type(v) == SQLITE_NULL) {
        blanks[i] = 1;
        b.reset();
      } else if (f.Type == ftMemo || f.Type == ftFmtMemo) {
        blanks[i] = 0;
        auto s = reinterpret_cast<const char*>(sqlite3_value_text(v));
        b = Utf8ToAnsiString(std::string_view(s ? s : "", sqlite3_value_bytes(v)));
      } else {
        blanks[i] = 0;
        auto p = static_cast<const char*>(sqlite3_value_blob(v));
        // SQLite gives a null pointer for a BLOB of no bytes. The entry still gets an empty
        // string, which keeps it distinct from NULL.
        b.emplace(p ? p : "", sqlite3_value_bytes(v));
      }
      continue;
    }
    // Callers that pass a blob vector are reading query answers, whose values have not been
    // through a table column, so they also ask for the conversion a column would make.
    ReadField(v, i, rec, blobs != nullptr);
  }
}

void TablePrivate::ReadField(sqlite3_value* v, int i, std::uint8_t* rec, bool asStored) const {
  const FieldDesc& f = info_.Fields[i];
  std::uint8_t* data = rec + f.Offset;
  std::uint8_t& blank = rec[layout_.RecordSize() - layout_.FieldCount() + i];
  // The data is cleared as well as flagged, so nothing of an earlier row stays in a reused buffer.
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    std::memset(data, 0, f.Length);
    blank = 1;
    return;
  }
  // Converts the value object in place when the text reads as a number: '12' becomes the integer
  // 12. ColumnBcd below chooses by that type, so this has to come first.
  if (asStored && NumericColumn(f.Type) && sqlite3_value_type(v) == SQLITE_TEXT) sqlite3_value_numeric_type(v);
  blank = 0;
  switch (f.Type) {
    case ftString: case ftFixedChar: case ftWideString: {
      // The text is fetched before its length, since fetching may convert the value and change the
      // byte count.
      auto s = reinterpret_cast<const char*>(sqlite3_value_text(v));
      int len = sqlite3_value_bytes(v);
      // One byte is held back so that the fill below leaves a closing zero even after a text that
      // takes all the room.
      std::size_t w = Utf8ToAnsi(s, len, reinterpret_cast<char*>(data), f.Length - 1);
      std::memset(data + w, 0, f.Length - w);
      // An empty text reads back as blank, the same as NULL.
      if (w == 0) blank = 1;
      break;
    }
    // Values out of range keep their low 16 bits: 70000 is stored as 4464.
    case ftSmallint: case ftBoolean: { auto x = static_cast<std::int16_t>(sqlite3_value_int(v)); std::memcpy(data, &x, 2); break; }
    case ftWord: { auto x = static_cast<std::uint16_t>(sqlite3_value_int(v)); std::memcpy(data, &x, 2); break; }
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: { std::int32_t x = sqlite3_value_int(v); std::memcpy(data, &x, 4); break; }
    case ftLargeint: { std::int64_t x = sqlite3_value_int64(v); std::memcpy(data, &x, 8); break; }
    case ftFloat: case ftCurrency: case ftDateTime: { double x = sqlite3_value_double(v); std::memcpy(data, &x, 8); break; }
    case ftBCD: layout_.PutBcd(rec, i, ColumnBcd(v)); break;
    case ftBytes: {
      const void* b = sqlite3_value_blob(v);
      // Longer values are cut to the field; shorter ones are followed by the zeros set next.
      int len = std::min(sqlite3_value_bytes(v), f.Length);
      std::memset(data, 0, f.Length);
      if (b) std::memcpy(data, b, len);
      break;
    }
    case ftVarBytes: {
      const void* b = sqlite3_value_blob(v);
      // Writes the layout BindFieldValue reads: a two-byte count, then at most Size bytes, then
      // zeros.
      auto len = static_cast<std::uint16_t>(std::min(sqlite3_value_bytes(v), f.Size));
      std::memset(data, 0, f.Length);
      std::memcpy(data, &len, 2);
      if (b) std::memcpy(data + 2, b, len);
      break;
    }
    default: break;
  }
}

// The limit is shared by all answers in the process and is tested after each row is added in
// memory, so a change also affects answers already being filled.
void SetAnswerMemoryLimit(std::size_t bytes) { g_answer_memory = bytes; }

// ---------------------------------------------------------------------------
// Query answers held in memory

void TablePrivate::AppendAnswerRow(sqlite3_stmt* st) {
  const auto size = static_cast<std::size_t>(layout_.RecordSize());
  const auto fields = static_cast<std::size_t>(layout_.FieldCount());
  // The first row sets up the answer; answer_open_ stays true until FinishAnswer.
  if (!answer_open_) {
    answer_open_ = true;
    answer_ = std::make_unique<Answer>();
    has_blobs_ = std::any_of(info_.Fields.begin(), info_.Fields.end(),
                             [](const FieldDesc& f) { return IsBlobType(f.Type); });
    answer_rec_.resize(size);
    answer_row_blobs_.resize(fields);
  }
  // While an answer is open, a null answer_ means Store has moved its rows to the file.
  if (!answer_) {
    // Past the memory limit: straight into the file.
    std::memset(answer_rec_.data(), 0, size);
    if (HasSoftDelete(info_.Kind)) answer_rec_[0] = ' ';
    ReadFields(st, 0, answer_rec_.data(), &answer_row_blobs_);
    InsertAnswerRow(answer_rec_.data(), answer_row_blobs_);
    return;
  }
  Answer& a = *answer_;
  // Growing fills the new record with zeros and may move the buffer, so rec is worked out
  // afterwards.
  a.recs.resize(a.recs.size() + size);
  std::uint8_t* rec = a.recs.data() + static_cast<std::size_t>(a.count) * size;
  if (HasSoftDelete(info_.Kind)) rec[0] = ' ';
  if (has_blobs_) {
    a.blobs.emplace_back(fields);
    ReadFields(st, 0, rec, &a.blobs.back());
    // Blob contents count towards the limit along with the record size added below.
    for (const auto& b : a.blobs.back())
      if (b) a.bytes += b->size();
  } else {
    ReadAnswerFields(st, rec);
  }
  ++a.count;
  a.bytes += size;
  // The row that crosses the limit is already in memory and is written with the rest. At the
  // default limit, records of 1024 bytes without blobs spill on row 65537.
  if (a.bytes > g_answer_memory) {
    if (!db_) OpenAnswerFile();
    // This transaction stays open after Store, which sees it and does not commit. Later rows join
    // it until FinishAnswer, sparing a commit per row.
    Exec("BEGIN");
    answer_spilled_ = true;
    Store();
  }
}

void TablePrivate::ReadAnswerFields(sqlite3_stmt* st, std::uint8_t* rec) const {
  // ReadFields for a row without blob fields, with fewer calls per column.
  const int n = layout_.FieldCount();
  std::uint8_t* blanks = rec + layout_.RecordSize() - n;
  for (int i = 0; i < n; ++i) {
    const FieldDesc& f = info_.Fields[i];
    std::uint8_t* data = rec + f.Offset;
    // Answer columns start at 0: there is no rowid or deleted flag in front of them.
    sqlite3_value* v = sqlite3_column_value(st, i);
    int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
      std::memset(data, 0, f.Length);
      blanks[i] = 1;
      continue;
    }
    blanks[i] = 0;
    switch (f.Type) {
      case ftInteger: case ftAutoInc: case ftDate: case ftTime:
        // The short way is taken when the type already fits. Otherwise break leaves the switch for
        // ReadField, while continue goes on to the next column.
        if (type == SQLITE_INTEGER) {
          auto x = static_cast<std::int32_t>(sqlite3_value_int64(v));
          std::memcpy(data, &x, 4);
          continue;
        }
        break;
      case ftFloat: case ftCurrency: case ftDateTime:
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
          double x = sqlite3_value_double(v);
          std::memcpy(data, &x, 8);
          continue;
        }
        break;
      default: break;
    }
    // Everything else as ReadFields reads it.
    ReadField(v, i, rec, true);
  }
}

void TablePrivate::FinishAnswer() {
  // An answer without rows is an empty one in memory.
  if (!answer_open_ && !db_) answer_ = std::make_unique<Answer>();
  // Clears the flag so that a further AppendAnswerRow starts a new answer.
  answer_open_ = false;
  // Commits the transaction AppendAnswerRow began when it passed the memory limit; an answer still
  // in memory has none.
  if (answer_spilled_) {
    answer_spilled_ = false;
    Exec("COMMIT");
  }
}

void TablePrivate::BindAnswerRow(sqlite3_stmt* st, int first, const std::uint8_t* rec,
                          const std::vector<std::optional<std::string>>& blobs) {
  // With blobs included every field takes exactly one parameter, so field i is at first + i and
  // can be bound a second time below.
  BindRecord(st, first, rec, &blobs, true);
  // An empty blob value is a value, not a blank one.
  for (std::size_t i = 0; i < blobs.size(); ++i)
    if (blobs[i] && blobs[i]->empty()) {
      int at = first + static_cast<int>(i);
      if (info_.Fields[i].Type == ftMemo || info_.Fields[i].Type == ftFmtMemo) BindText(st, at, "", info_.Fields[i].Name);
      else BindBytes(st, at, "", info_.Fields[i].Name);
    }
}

void TablePrivate::InsertAnswerRow(const std::uint8_t* rec, const std::vector<std::optional<std::string>>& blobs) {
  sqlite3_stmt* st = insert_.get();
  ResetGuard g{st};
  int p = 1;
  // Answer rows start out undeleted; the flag's parameter comes before those of the fields.
  if (HasSoftDelete(info_.Kind)) CheckBind(sqlite3_bind_int(st, p++, 0), st);
  BindAnswerRow(st, p, rec, blobs);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) Fail(rc, DBIERR_WRITEERR);
}

// Moves an answer held in memory into its file. The file is opened even when there are no rows to
// write, and a second call finds answer_ null and does nothing more.
void TablePrivate::Store() {
  if (!db_) OpenAnswerFile();
  if (!answer_) return;
  std::unique_ptr<Answer> a = std::move(answer_);
  const auto size = static_cast<std::size_t>(layout_.RecordSize());
  // Autocommit is on when no transaction is open. Otherwise the transaction belongs to the caller,
  // as when AppendAnswerRow spills, and must be neither committed nor rolled back here.
  const bool own = sqlite3_get_autocommit(db_) != 0;
  static const std::vector<std::optional<std::string>> kNoBlobs;
  try {
    if (own) Exec("BEGIN");
    for (std::int64_t i = 0; i < a->count; ++i)
      InsertAnswerRow(a->recs.data() + static_cast<std::size_t>(i) * size,
                      has_blobs_ ? a->blobs[static_cast<std::size_t>(i)] : kNoBlobs);
    if (own) Exec("COMMIT");
  } catch (...) {
    // Keep the rows in memory; the file gets none of them.
    if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Within a caller's transaction there is no rollback, so this is what removes the rows already
    // inserted. Its result is ignored so that the first error is the one passed on.
    sqlite3_exec(db_, "DELETE FROM data", nullptr, nullptr, nullptr);
    answer_ = std::move(a);
    throw;
  }
}

}  // namespace dbe
