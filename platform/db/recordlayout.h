// The fixed record buffer of a table: every stored field at a fixed offset in
// the engine's encodings, then one blank flag byte per field. dBASE-like
// tables start with the deletion marker byte (' ' live, '*' deleted), so a
// record image is plain bytes that change caches and packets copy whole.
// Encodings: string Size+1 bytes NUL-terminated cp1251; smallint/word/boolean
// 2 bytes; integer/autoinc 4; largeint 8; float/currency/BCD a double; date a
// 32-bit day number (1 January 0001 is day 1); time 32-bit milliseconds of the
// day; date-time a double of milliseconds since day 1 began (day * 86400000 +
// ms); bytes Size; varbytes a 16-bit length then Size bytes; memo and blob
// fields 8 bytes that carry nothing but their blank flag (the data is read
// through the cursor).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/rtl/bcd.h"

namespace dbe {

inline constexpr double kMSecsPerDay = 86400000.0;

inline bool IsBlobType(TFieldType t) {
  return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftParadoxOle || t == ftDBaseOle ||
         t == ftTypedBinary;
}
inline bool IsStringType(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }
// The data length of a field in the record buffer.
int FieldDataLength(TFieldType type, int size);
// False for types the engine cannot store.
bool IsStorableType(TFieldType type);

// Date and time encodings of the record buffer: dates as time-stamp day
// numbers (1 = 1 January 0001).
std::int32_t DateTimeToDays(double dt);
double DaysToDateTime(std::int32_t days);
std::int32_t DateTimeToMSecsOfDay(double dt);
inline double MSecsOfDayToDateTime(std::int32_t ms) { return ms / kMSecsPerDay; }
double DateTimeToStampMSecs(double dt);
double StampMSecsToDateTime(double ms);

class RecordLayout {
 public:
  RecordLayout() = default;
  RecordLayout(std::vector<FieldDesc> fields, bool deletedByte);

  const std::vector<FieldDesc>& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDesc& Field(int index) const { return fields_[index]; }  // 0-based
  // 0-based index of a field by name (case-insensitive), -1 when none.
  int IndexOf(std::string_view name) const;
  int RecordSize() const { return record_size_; }
  bool HasDeletedByte() const { return deleted_byte_; }

  void InitRecord(std::uint8_t* rec) const;  // every field blank
  bool IsBlank(const std::uint8_t* rec, int i) const { return rec[blank_offset_ + i] != 0; }
  // Where IsBlank finds field i's flag in a record.
  int BlankFlagOffset(int i) const { return blank_offset_ + i; }
  void SetBlank(std::uint8_t* rec, int i, bool blank) const;
  bool IsDeleted(const std::uint8_t* rec) const { return deleted_byte_ && rec[0] == '*'; }
  void SetDeleted(std::uint8_t* rec, bool deleted) const {
    if (deleted_byte_) rec[0] = deleted ? '*' : ' ';
  }
  std::uint8_t* Data(std::uint8_t* rec, int i) const { return rec + fields_[i].Offset; }
  const std::uint8_t* Data(const std::uint8_t* rec, int i) const { return rec + fields_[i].Offset; }

  // Typed access (no blank check; callers test IsBlank first).
  std::string_view GetString(const std::uint8_t* rec, int i) const;
  void PutString(std::uint8_t* rec, int i, std::string_view s) const;  // "" puts a blank
  std::int64_t GetInt(const std::uint8_t* rec, int i) const;           // integer kinds, date, time
  void PutInt(std::uint8_t* rec, int i, std::int64_t v) const;
  double GetFloat(const std::uint8_t* rec, int i) const;  // float kinds, date-time ms
  void PutFloat(std::uint8_t* rec, int i, double v) const;
  // BCD fields hold the 34-byte TBcd laid out with the field's precision
  // (Size, 32 when 0) and scale (Units2); numbers of other kinds convert.
  // PutBcd rounds to the scale and raises DBIERR_MAXVALERR when the value
  // does not fit the precision.
  TBcd GetBcd(const std::uint8_t* rec, int i) const;
  void PutBcd(std::uint8_t* rec, int i, const TBcd& v) const;

  // Orders two records by one field as the index of that field sorts:
  // blank first, numbers numerically, strings by code point (or folded when
  // caseInsensitive). partialLen > 0 compares only that many leading
  // characters of a's string (partial keys).
  int CompareField(const std::uint8_t* a, const std::uint8_t* b, int i, bool caseInsensitive,
                   int partialLen = 0) const;
  // The same with the text order of a key column (string fields only differ).
  int CompareField(const std::uint8_t* a, const std::uint8_t* b, int i, TextCollation collation,
                   int partialLen = 0) const;

 private:
  std::vector<FieldDesc> fields_;
  bool deleted_byte_ = false;
  int blank_offset_ = 0;
  int record_size_ = 0;
};

// cp1251 <-> UTF-8 without allocation in the steady state.
void AnsiToUtf8(std::string_view ansi, std::string& out);
// Writes at most `cap` bytes of cp1251 converted from UTF-8; returns the length.
// Characters the code page lacks and each byte of a malformed sequence become '?'.
std::size_t Utf8ToAnsi(const char* utf8, std::size_t n, char* out, std::size_t cap);
AnsiString Utf8ToAnsiString(std::string_view utf8);
// Folds a cp1251 character to upper case (Russian and Latin letters).
unsigned char FoldUpper(unsigned char c);
// Orders two cp1251 strings by code point (the order of indexes made before
// the word sort, and of names).
int CompareAnsi(std::string_view a, std::string_view b, bool caseInsensitive);

// The text orders of index columns and SQL (docs/collation.md): the word
// sort (AnsiCompareStr / AnsiCompareText), cp1251 bytes (CompareStr /
// the same after AnsiUpperCase; record stamps), and the code-point orders of
// older indexes. Each has a SQLite collation of the same order, registered on
// every connection of the layer: ZOTWORD, ZOTWORDCI, ZOTORD, ZOTORDCI, and
// BINARY / ZOTNOCASE for the old ones.
TextCollation CollationOf(TextOrder order, bool caseInsensitive);
// " COLLATE <name>" for SQL ("" for BINARY).
const char* CollationClause(TextCollation c);
// cp1251 texts in the order `c`: -1, 0, 1. The comparator of code that must
// agree with an index (a stamp compared in code and in its index alike).
int CompareText(std::string_view a, std::string_view b, TextCollation c);
// The same on UTF-8 texts (the SQLite collations).
int CompareUtf8Text(const char* a, int na, const char* b, int nb, TextCollation c);

}  // namespace dbe
