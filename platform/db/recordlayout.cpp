// Record buffer layout, the engine's date/time encodings, the cp1251/UTF-8
// conversions of stored text and the key order of string fields.
#include "platform/db/recordlayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/db/dbierrors.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"

namespace dbe {

// Turns a list of field descriptions into fixed offsets within one flat byte buffer, then reads,
// writes and orders values at those offsets. The width chosen per type here feeds the RecordLayout
// constructor, which adds up the widths and puts the blank flags behind the data. Getters ignore
// those flags; putters clear the flag once a value is stored, or set it for an empty string. The
// cp1251 conversions and the folding share one lookup table built on first use. For strings, the
// collation overload of CompareField and the slow path of CompareUtf8Text both end in CompareText,
// so record buffers and UTF-8 keys are ordered by the same rules.
int FieldDataLength(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    case ftBCD: return static_cast<int>(sizeof(TBcd));
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    default: return IsBlobType(type) ? 8 : 0;
  }
}

// The probe size is 1 because a bytes field is exactly as wide as its size; a probe of 0 would
// make it look unstorable.
bool IsStorableType(TFieldType type) { return type != ftUnknown && type != ftCursor && FieldDataLength(type, 1) > 0; }

// The sign is dropped because the fraction of a negative date-time still counts forward from
// midnight: -1.25 is day -1 at 06:00 and gives 21600000.
std::int32_t DateTimeToMSecsOfDay(double dt) {
  double frac = std::fabs(dt - std::trunc(dt));
  auto ms = static_cast<std::int64_t>(std::llround(frac * kMSecsPerDay));
  // Rounding can reach a full day: 0.9999999999 gives 86399999.99, which rounds to 86400000. The
  // day number is computed separately and would not move on, so the time stays at the last
  // millisecond of its day.
  if (ms >= 86400000) ms = 86399999;
  return static_cast<std::int32_t>(ms);
}

std::int32_t DateTimeToDays(double dt) {
  return static_cast<std::int32_t>(dt < 0 ? -static_cast<std::int64_t>(-dt) : static_cast<std::int64_t>(dt)) +
         DateDelta;
}

double DaysToDateTime(std::int32_t days) { return static_cast<double>(days - DateDelta); }

double DateTimeToStampMSecs(double dt) {
  return static_cast<double>(DateTimeToDays(dt)) * kMSecsPerDay + DateTimeToMSecsOfDay(dt);
}

// Reverses DateTimeToStampMSecs. Before day 0 the time is subtracted, since the fraction there
// grows away from zero: day -1 with 21600000 ms becomes -1.25, not -0.75.
double StampMSecsToDateTime(double ms) {
  double days = std::floor(ms / kMSecsPerDay);
  double rest = ms - days * kMSecsPerDay;
  double date = days - DateDelta;
  double time = rest / kMSecsPerDay;
  return date >= 0 ? date + time : date - time;
}

// Overwrites FieldNo, Offset and Length of every description, whatever the caller put there.
// FieldNo counts from 1, while the methods take indexes from 0. With the deletion byte, a string
// of size 10 and an integer get offsets 1 and 12, the blank flags start at 16 and the record takes
// 18 bytes.
RecordLayout::RecordLayout(std::vector<FieldDesc> fields, bool deletedByte)
    : fields_(std::move(fields)), deleted_byte_(deletedByte) {
  int off = deleted_byte_ ? 1 : 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    FieldDesc& f = fields_[i];
    f.FieldNo = static_cast<int>(i) + 1;
    f.Offset = off;
    f.Length = FieldDataLength(f.Type, f.Size);
    off += f.Length;
  }
  blank_offset_ = off;
  record_size_ = off + static_cast<int>(fields_.size());
}

// A plain scan in field order, so the first of several equal names wins.
int RecordLayout::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (CompareAnsi(fields_[i].Name, name, true) == 0 && fields_[i].Name.size() == name.size())
      return static_cast<int>(i);
  return -1;
}

// Zeroing everything first gives new records of one layout identical bytes, which matters where
// whole images are compared or copied.
void RecordLayout::InitRecord(std::uint8_t* rec) const {
  std::memset(rec, 0, record_size_);
  if (deleted_byte_) rec[0] = ' ';
  std::memset(rec + blank_offset_, 1, fields_.size());
}

// Making a field blank also wipes its data, so no old value stays in the image. Clearing the flag
// leaves the data bytes as they are.
void RecordLayout::SetBlank(std::uint8_t* rec, int i, bool blank) const {
  rec[blank_offset_ + i] = blank ? 1 : 0;
  if (blank) std::memset(rec + fields_[i].Offset, 0, fields_[i].Length);
}

// The result points into the record and is good only while that buffer lives unchanged. The search
// for the NUL stops at Length - 1, so it stays inside the field. Call it for string fields only.
std::string_view RecordLayout::GetString(const std::uint8_t* rec, int i) const {
  const char* p = reinterpret_cast<const char*>(rec + fields_[i].Offset);
  return std::string_view(p, strnlen(p, fields_[i].Length - 1));
}

// Text longer than the field is cut to Length - 1 bytes, which leaves room for the closing NUL.
void RecordLayout::PutString(std::uint8_t* rec, int i, std::string_view s) const {
  const FieldDesc& f = fields_[i];
  std::size_t n = std::min<std::size_t>(s.size(), f.Length - 1);
  std::uint8_t* p = rec + f.Offset;
  std::memcpy(p, s.data(), n);
  std::memset(p + n, 0, f.Length - n);  // zero padding keeps images deterministic
  rec[blank_offset_ + i] = n == 0 ? 1 : 0;
}

// Fields are packed without alignment, so values are copied out with memcpy instead of being read
// through a typed pointer.
std::int64_t RecordLayout::GetInt(const std::uint8_t* rec, int i) const {
  const std::uint8_t* p = rec + fields_[i].Offset;
  switch (fields_[i].Type) {
    case ftSmallint:
    case ftBoolean: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case ftWord: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case ftLargeint: {
      std::int64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
      double v;
      std::memcpy(&v, p, 8);
      // The fraction is dropped toward zero: 2.9 reads as 2.
      return static_cast<std::int64_t>(v);
    }
    case ftBCD: return static_cast<std::int64_t>(BCDToDouble(GetBcd(rec, i)));
    default: return 0;
  }
}

// The value must already fit the field, since the casts to the narrower types do not check the
// range.
void RecordLayout::PutInt(std::uint8_t* rec, int i, std::int64_t v) const {
  std::uint8_t* p = rec + fields_[i].Offset;
  switch (fields_[i].Type) {
    case ftSmallint:
    case ftBoolean: {
      auto x = static_cast<std::int16_t>(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case ftWord: {
      auto x = static_cast<std::uint16_t>(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: {
      auto x = static_cast<std::int32_t>(v);
      std::memcpy(p, &x, 4);
      break;
    }
    case ftLargeint: std::memcpy(p, &v, 8); break;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
      auto x = static_cast<double>(v);
      std::memcpy(p, &x, 8);
      break;
    }
    case ftBCD: PutBcd(rec, i, IntegerToBCD(v)); break;
    // Strings, bytes and blobs are left alone, blank flag included; the flag below is cleared only
    // after a value was stored.
    default: return;
  }
  rec[blank_offset_ + i] = 0;
}

double RecordLayout::GetFloat(const std::uint8_t* rec, int i) const {
  switch (fields_[i].Type) {
    case ftBCD: return BCDToDouble(GetBcd(rec, i));
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
      double v;
      std::memcpy(&v, rec + fields_[i].Offset, 8);
      return v;
    }
    default: return static_cast<double>(GetInt(rec, i));
  }
}

void RecordLayout::PutFloat(std::uint8_t* rec, int i, double v) const {
  switch (fields_[i].Type) {
    case ftBCD:
      // BCD has no form for infinity or NaN, so these raise before the conversion.
      if (!std::isfinite(v)) DbiError(DBIERR_MAXVALERR, "Field: " + fields_[i].Name);
      PutBcd(rec, i, DoubleToBCD(v));
      break;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      std::memcpy(rec + fields_[i].Offset, &v, 8);
      rec[blank_offset_ + i] = 0;
      break;
    // Integer kinds round to the nearest whole number, halves away from zero: 2.5 is stored as 3.
    default: PutInt(rec, i, static_cast<std::int64_t>(std::llround(v)));
  }
}

TBcd RecordLayout::GetBcd(const std::uint8_t* rec, int i) const {
  const FieldDesc& f = fields_[i];
  // Float and currency convert through their double value; the other kinds go through GetInt and
  // so arrive as whole numbers.
  if (f.Type != ftBCD) {
    if (f.Type == ftFloat || f.Type == ftCurrency) return DoubleToBCD(GetFloat(rec, i));
    return IntegerToBCD(GetInt(rec, i));
  }
  TBcd b;
  std::memcpy(&b, rec + f.Offset, sizeof b);
  return b;
}

void RecordLayout::PutBcd(std::uint8_t* rec, int i, const TBcd& v) const {
  const FieldDesc& f = fields_[i];
  // Integer kinds lose the fraction here, unlike in PutFloat: 2.75 is stored as 2, where PutFloat
  // would store 3.
  if (f.Type != ftBCD) {
    if (f.Type == ftFloat || f.Type == ftCurrency) PutFloat(rec, i, BCDToDouble(v));
    else PutInt(rec, i, static_cast<std::int64_t>(BCDToDouble(v)));
    return;
  }
  // The value is fitted to precision and scale in a local copy, so a value that does not fit
  // raises before the record is touched.
  TBcd n;
  if (!NormalizeBcd(v, n, f.Size > 0 ? f.Size : 32, f.Units2))
    DbiError(DBIERR_MAXVALERR, "Field: " + f.Name + "\nValue: " + BCDToStr(v));
  std::memcpy(rec + f.Offset, &n, sizeof n);
  rec[blank_offset_ + i] = 0;
}

namespace {

// Lookups by cp1251 byte (its code point, its upper case) and the way back from a code point to
// the byte. The reverse table stops at 0x500, which covers the Latin and Cyrillic letters of the
// code page.
struct Tables {
  std::array<std::uint32_t, 256> codepoint{};
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 0x500> low{};  // code points below 0x500 -> cp1251 (0: none)
  Tables() {
    for (int c = 0; c < 128; ++c) codepoint[c] = c;
    for (int c = 128; c < 256; ++c) codepoint[c] = rtl::kCp1251High[c - 128];
    // Starts at 1 because 0 in the reverse table means "no such character"; FromCodePoint handles
    // code point 0 itself.
    for (int c = 1; c < 256; ++c)
      if (codepoint[c] < low.size()) low[codepoint[c]] = static_cast<unsigned char>(c);
    for (int c = 0; c < 256; ++c) upper[c] = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(c)));
  }
};

// A function-local static is built on the first call, so it also works when used during the
// start-up of other static objects.
const Tables& T() {
  static const Tables t;
  return t;
}

// Higher code points, such as the euro sign U+20AC, are rare enough for a scan of the upper half
// of the code page. What cp1251 lacks becomes '?'.
unsigned char FromCodePoint(std::uint32_t cp) {
  if (cp < 0x500) return T().low[cp] ? T().low[cp] : (cp == 0 ? 0 : '?');
  for (int c = 128; c < 256; ++c)
    if (T().codepoint[c] == cp) return static_cast<unsigned char>(c);
  return '?';
}

}  // namespace

unsigned char FoldUpper(unsigned char c) { return T().upper[c]; }

void AnsiToUtf8(std::string_view ansi, std::string& out) {
  // Plain ASCII (most keys and codes) is copied as it is.
  std::size_t k = 0;
  while (k < ansi.size() && static_cast<unsigned char>(ansi[k]) < 0x80) ++k;
  // Replaces the old contents of out but can reuse its capacity, so a caller that keeps one string
  // rarely allocates.
  out.assign(ansi.data(), k);
  if (k == ansi.size()) return;
  const auto& cp = T().codepoint;
  for (unsigned char c : ansi.substr(k)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    std::uint32_t u = cp[c];
    // Cyrillic letters take two bytes: cp1251 0xC0 is U+0410 and becomes D0 90. Signs such as the
    // euro take three.
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}

// Each character gives one output byte, so a cap equal to n is always enough. With a smaller cap
// the text is cut after a whole character. No closing NUL is written.
std::size_t Utf8ToAnsi(const char* s, std::size_t n, char* out, std::size_t cap) {
  std::size_t o = 0, i = 0;
  // Plain ASCII eight bytes at a time (most stored text).
  while (i + 8 <= n && o + 8 <= cap) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    // A high bit in any of the eight bytes marks non-ASCII text; the loop below goes on from the
    // same position, one character at a time.
    if (w & 0x8080808080808080ULL) break;
    std::memcpy(out + o, &w, 8);
    i += 8;
    o += 8;
  }
  while (i < n && o < cap) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
      ++i;
      continue;
    }
    // A malformed sequence gives '?' for its first byte and reading goes on
    // with the next one.
    const Utf8Char ch = DecodeUtf8(std::string_view(s, n), i);
    out[o++] = ch.Valid ? static_cast<char>(FromCodePoint(ch.CodePoint)) : '?';
    i += ch.Length;
  }
  return o;
}

AnsiString Utf8ToAnsiString(std::string_view utf8) {
  AnsiString out(utf8.size(), '\0');
  out.resize(Utf8ToAnsi(utf8.data(), utf8.size(), out.data(), out.size()));
  return out;
}

// Differing bytes are ranked by code point, not by byte value: small Cyrillic io (0xB8, U+0451)
// sorts after small a (0xE0, U+0430), although its byte is lower. When one text begins the other,
// the shorter comes first.
int CompareAnsi(std::string_view a, std::string_view b, bool caseInsensitive) {
  const auto& t = T();
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (caseInsensitive) {
      ca = t.upper[ca];
      cb = t.upper[cb];
    }
    if (ca != cb) return t.codepoint[ca] < t.codepoint[cb] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Two blanks are equal and a blank precedes any value, so the data of blank fields is never looked
// at.
int RecordLayout::CompareField(const std::uint8_t* a, const std::uint8_t* b, int i, bool ci, int partialLen) const {
  bool ba = IsBlank(a, i), bb = IsBlank(b, i);
  if (ba || bb) return ba == bb ? 0 : (ba ? -1 : 1);
  TFieldType t = fields_[i].Type;
  if (IsStringType(t)) {
    std::string_view sa = GetString(a, i), sb = GetString(b, i);
    // Both strings are cut, so with partialLen 2 "ab" equals "abcd".
    if (partialLen > 0) {
      sa = sa.substr(0, partialLen);
      sb = sb.substr(0, partialLen);
    }
    return CompareAnsi(sa, sb, ci);
  }
  if (t == ftBytes || t == ftVarBytes) {
    int c = std::memcmp(Data(a, i), Data(b, i), fields_[i].Length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (t == ftBCD) return BcdCompare(GetBcd(a, i), GetBcd(b, i));
  if (t == ftFloat || t == ftCurrency || t == ftDateTime) {
    double x = GetFloat(a, i), y = GetFloat(b, i);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Integers, booleans, dates and times end up here. Blobs do too: GetInt gives 0 for them, so two
  // that are not blank count as equal.
  std::int64_t x = GetInt(a, i), y = GetInt(b, i);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace dbe

namespace dbe {

TextCollation CollationOf(TextOrder order, bool ci) {
  switch (order) {
    case TextOrder::Word: return ci ? TextCollation::WordNoCase : TextCollation::Word;
    case TextOrder::Ordinal: return ci ? TextCollation::OrdinalNoCase : TextCollation::Ordinal;
    default: return ci ? TextCollation::NoCase : TextCollation::Binary;
  }
}

// The leading space lets the clause be appended straight to a column or expression. Binary needs
// none, as SQLite compares bytes where no other collation is declared, and UTF-8 bytes sort like
// code points.
const char* CollationClause(TextCollation c) {
  switch (c) {
    case TextCollation::NoCase: return " COLLATE ZOTNOCASE";
    case TextCollation::Word: return " COLLATE ZOTWORD";
    case TextCollation::WordNoCase: return " COLLATE ZOTWORDCI";
    case TextCollation::Ordinal: return " COLLATE ZOTORD";
    case TextCollation::OrdinalNoCase: return " COLLATE ZOTORDCI";
    default: return "";
  }
}

namespace {
// Ranks by the cp1251 byte itself, so small Cyrillic io (0xB8) comes before small a (0xE0), the
// reverse of CompareAnsi.
int OrdinalCompare(std::string_view a, std::string_view b, bool ci) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ci) {
      ca = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(cb)));
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
}  // namespace

int CompareText(std::string_view a, std::string_view b, TextCollation c) {
  switch (c) {
    case TextCollation::Word: return AnsiCompareStr(a, b);
    case TextCollation::WordNoCase: return AnsiCompareText(a, b);
    case TextCollation::Ordinal: return OrdinalCompare(a, b, false);
    case TextCollation::OrdinalNoCase: return OrdinalCompare(a, b, true);
    case TextCollation::NoCase: return CompareAnsi(a, b, true);
    default: return CompareAnsi(a, b, false);
  }
}

// Every early return must give the same sign as converting both texts and calling CompareText;
// otherwise an index would be sorted by two different rules.
int CompareUtf8Text(const char* a, int na, const char* b, int nb, TextCollation c) {
  // A common prefix decides nothing in any of the orders: skip it, back to
  // the start of the character it ends in.
  int n = std::min(na, nb), k = 0;
  while (k < n && a[k] == b[k]) ++k;
  // Only the orders without folding or weights may stop at the first differing byte; in the others
  // that byte may differ merely in case or carry no weight.
  if (c == TextCollation::Ordinal || c == TextCollation::Binary) {
    if (k == n) return na < nb ? -1 : (na > nb ? 1 : 0);
    auto x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
    // ASCII on both sides: bytes, code points and cp1251 agree.
    if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
    // UTF-8 keeps code point order in its bytes, so the first difference settles Binary. Ordinal
    // needs the cp1251 bytes, which may rank the other way, and goes on to the conversion.
    if (c == TextCollation::Binary) return x < y ? -1 : 1;
  }
  // Only bytes inside the texts are read: SQLite may hand over keys that end
  // exactly where a memory-mapped page ends. Where the prefix covers the
  // shorter text, the longer one tells whether k falls inside a character.
  const char* const longer = na >= nb ? a : b;
  // Capital Cyrillic A and Be are D0 90 and D0 91: they share the first byte, so k is 1 and must
  // go back to 0, or the conversion would start in the middle of a character.
  const int longest = std::max(na, nb);
  while (k > 0 && k < longest && (static_cast<unsigned char>(longer[k]) & 0xC0) == 0x80) --k;
  if (c == TextCollation::Word || c == TextCollation::WordNoCase) {
    // The first level straight on the UTF-8 bytes while both texts are
    // ASCII (cp1251 and UTF-8 agree there): it decides almost every
    // comparison. Anything else goes the full way below.
    static const std::uint16_t* const P = AnsiCollationPrimaryWeights();
    // The two positions move separately, because characters of primary weight 0 are skipped on
    // each side by itself.
    int i = k, j = k;
    for (;;) {
      while (i < na && static_cast<unsigned char>(a[i]) < 0x80 && P[static_cast<unsigned char>(a[i])] == 0) ++i;
      while (j < nb && static_cast<unsigned char>(b[j]) < 0x80 && P[static_cast<unsigned char>(b[j])] == 0) ++j;
      if (i == na || j == nb) {
        if (i == na && j == nb) break;  // equal at the first level: the later levels decide
        // One text is used up while the other still has something. Only if that rest is pure ASCII
        // is it known to hold a weight; a non-ASCII character has not been looked up, so the full
        // comparison decides.
        bool restA = true, restB = true;
        for (int x = i; x < na; ++x) restA = restA && static_cast<unsigned char>(a[x]) < 0x80;
        for (int x = j; x < nb; ++x) restB = restB && static_cast<unsigned char>(b[x]) < 0x80;
        if (!restA || !restB) break;
        return i == na ? -1 : 1;  // ASCII rest with weight: the shorter is smaller
      }
      auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
      if (x >= 0x80 || y >= 0x80) break;
      if (P[x] != P[y]) return P[x] < P[y] ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // Starts again from k, not from i and j: the case differences and weightless characters passed
  // over above can still decide at the later levels.
  a += k;
  b += k;
  na -= k;
  nb -= k;
  // Decoded into cp1251 on the stack (a heap buffer for long texts).
  char sa[256], sb[256];
  std::string la, lb;
  char* pa = sa;
  char* pb = sb;
  // The converted text never has more bytes than its UTF-8 source, so the source length is a
  // sufficient buffer size.
  if (na > static_cast<int>(sizeof sa)) {
    la.resize(static_cast<std::size_t>(na));
    pa = la.data();
  }
  if (nb > static_cast<int>(sizeof sb)) {
    lb.resize(static_cast<std::size_t>(nb));
    pb = lb.data();
  }
  std::size_t ma = Utf8ToAnsi(a, static_cast<std::size_t>(na), pa, static_cast<std::size_t>(std::max(na, 1)));
  std::size_t mb = Utf8ToAnsi(b, static_cast<std::size_t>(nb), pb, static_cast<std::size_t>(std::max(nb, 1)));
  return CompareText(std::string_view(pa, ma), std::string_view(pb, mb), c);
}

int RecordLayout::CompareField(const std::uint8_t* a, const std::uint8_t* b, int i, TextCollation c,
                               int partialLen) const {
  // The collation matters for strings only; the other overload takes just a case flag, which its
  // numeric and byte comparisons ignore.
  if (!IsStringType(fields_[i].Type))
    return CompareField(a, b, i,
                        c == TextCollation::NoCase || c == TextCollation::WordNoCase ||
                            c == TextCollation::OrdinalNoCase,
                        partialLen);
  bool ba = IsBlank(a, i), bb = IsBlank(b, i);
  if (ba || bb) return ba == bb ? 0 : (ba ? -1 : 1);
  std::string_view sa = GetString(a, i), sb = GetString(b, i);
  // The buffer holds one cp1251 byte per character, so the cut cannot split a character.
  if (partialLen > 0) {
    sa = sa.substr(0, partialLen);
    sb = sb.substr(0, partialLen);
  }
  return CompareText(sa, sb, c);
}

}  // namespace dbe
