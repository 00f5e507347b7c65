// The class library's string functions (ASCII case, ordinal comparison, trim,
// Pos/Copy/Delete/Insert, StringReplace, quoting, C-string helpers), integer,
// boolean, float and currency text conversions, and Currency arithmetic.
#include "platform/rtl/sysutils.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"

namespace {

using Byte = unsigned char;

// Bytes above 127 pass through as they are, so cp1251 letters keep their case here. 'a' (97)
// becomes 'A' (65).
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit. ParseInteger relies on that to refuse the whole text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The class library's integer reader. `bits` is 32 or 64: decimal values must
// fit the signed range, hex values the unsigned one (and wrap).
bool ParseInteger(std::string_view s, int bits, std::int64_t& out) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  // Either sign is consumed, but just '-' sets neg. A second sign is then met as an ordinary
  // character and refused by the digit loops.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  // Refuses an empty text, blanks alone and a sign with nothing after it.
  if (i >= s.size()) return false;
  bool hex = false;
  // Hex prefixes: "$", "0x" and a bare "x" (either case).
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = true;
    ++i;
  } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A prefix with no digits after it, such as "$" or "0x", is not a number.
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  if (hex) {
    const std::uint64_t limit = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    for (; i < s.size(); ++i) {
      int d = HexValue(s[i]);
      if (d < 0) return false;
      // Tested before the shift so that no bits are lost. For 32 bits v may be at most 0x0FFFFFFF
      // here, and one more digit then gives at most 0xFFFFFFFF. Leading zeros do not count towards
      // the width.
      if (v > (limit >> 4)) return false;
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    // The unsigned pattern is reread as signed at the requested width and then widened: with 32
    // bits "$FFFFFFFF" becomes -1, not 4294967295.
    std::int64_t sv = bits == 32 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v))
                                 : static_cast<std::int64_t>(v);
    // Negated as unsigned because the lowest signed value has no positive counterpart. For
    // "-$80000000" at 32 bits this gives 2147483648, which the next step folds back to
    // -2147483648.
    out = neg ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(sv)) : sv;
    if (bits == 32) out = static_cast<std::int32_t>(static_cast<std::uint32_t>(out));
    return true;
  }
  // The negative side reaches one further than the positive: "-2147483648" is accepted for 32
  // bits, "2147483648" is not.
  const std::uint64_t limit = bits == 32 ? (neg ? 2147483648ull : 2147483647ull)
                                         : (neg ? 9223372036854775808ull : 9223372036854775807ull);
  // A value past 64 bits stops at once; any other is tested against the
  // limit once, at the end (no division at each digit).
  for (; i < s.size(); ++i) {
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and the single
    // test d > 9 catches characters on both sides of the digits, trailing blanks included.
    const auto d = static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) - '0';
    if (d > 9 || __builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, d, &v)) return false;
  }
  if (v > limit) return false;
  // Subtracting from zero as unsigned lets the magnitude 9223372036854775808 turn into the lowest
  // 64-bit value without signed overflow.
  out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// The number syntax shared by floats and currency: spaces, sign, digits with
// the decimal separator, optional exponent, spaces. Fills the digits (leading
// zeros kept) and the power of ten that the digit string is scaled by.
struct NumberText {
  bool negative = false;
  // Holds digits alone, without sign or separator: "12.50" is kept as "1250" with exp10 = -2.
  std::string digits;
  long exp10 = 0;  // value = digits x 10^exp10
};

// Appends to n.digits and sets n.negative just when a sign is present, so callers must pass a
// fresh NumberText. For "-1.5E3" it collects "15", counts one fraction digit and reads exponent 3,
// giving exp10 = 2, that is -(15 x 10^2) = -1500.
bool ScanNumber(std::string_view s, char decSep, NumberText& n) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) n.negative = s[i++] == '-';
  // Digits on one side of the separator are enough: ".5" and "5." pass, while a separator alone
  // fails.
  bool any = false;
  long frac = 0;
  while (i < s.size() && IsDigit(s[i])) {
    n.digits += s[i++];
    any = true;
  }
  if (i < s.size() && s[i] == decSep) {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      n.digits += s[i++];
      ++frac;
      any = true;
    }
  }
  if (!any) return false;
  long e = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) eneg = s[i++] == '-';
    // Once an 'E' is seen, at least one exponent digit must follow, so "1E" and "1E+" fail.
    if (i >= s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) {
      // Stops adding digits once e has reached 100000, which keeps e below one million and out of
      // overflow however long the exponent is. The remaining digits are still consumed.
      if (e < 100000) e = e * 10 + (s[i] - '0');
      ++i;
    }
    if (eneg) e = -e;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size()) return false;
  // Each fraction digit moved into the digit string makes the string ten times larger, so the
  // exponent is lowered by their count.
  n.exp10 = e - frac;
  return true;
}

bool NumberToDouble(const NumberText& n, double& out) {
  // Hand the digits to the exact C++ reader as "digitsEexp".
  std::string text = n.digits;
  // The text built here contains no decimal separator, so the separator of the format settings
  // plays no part in the conversion. "12.50" is passed on as "1250e-2".
  text += 'e';
  text += std::to_string(n.exp10);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // The reader reports the same error for too large and too small and leaves v unset, so the two
  // cases have to be told apart from the digits.
  if (res.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is not a valid number.
    std::size_t first = n.digits.find_first_not_of('0');
    if (first == std::string::npos) {
      v = 0;
    } else {
      // The value lies below 10^magnitude and at or above a tenth of that. "1E400" gives 1 + 400 =
      // 401 and is refused; "1E-400" gives 1 - 400 = -399 and becomes zero.
      long magnitude = static_cast<long>(n.digits.size() - first) + n.exp10;
      if (magnitude > 0) return false;
      v = 0;
    }
  } else if (res.ec != std::errc()) {
    return false;
  }
  // The sign is applied last, so "-0" gives negative zero.
  out = n.negative ? -v : v;
  return true;
}

// Exact decimal to currency: half-even rounding of digits past the fourth
// decimal.
bool NumberToCurrency(const NumberText& n, Currency& out) {
  std::string_view d = n.digits;
  std::size_t first = d.find_first_not_of('0');
  if (first == std::string_view::npos) {
    out = Currency();
    return true;
  }
  // With leading zeros gone, the length of d is the true number of significant digits, which the
  // 19-digit tests below depend on.
  d.remove_prefix(first);
  const unsigned __int128 limit = n.negative ? (static_cast<unsigned __int128>(1) << 63)
                                             : (static_cast<unsigned __int128>(1) << 63) - 1;
  const long shift = n.exp10 + 4;  // the scaled value is d x 10^shift
  unsigned __int128 v = 0;
  if (shift >= 0) {
    // The largest raw value, about 9.22 x 10^18, has 19 digits, so a longer one cannot fit.
    // Refusing it here also keeps the 128-bit v from overflowing and bounds the multiplying loop.
    if (static_cast<long>(d.size()) + shift > 19) return false;
    for (char c : d) v = v * 10 + static_cast<unsigned>(c - '0');
    for (long k = 0; k < shift; ++k) v *= 10;
  } else {
    const std::size_t drop = static_cast<std::size_t>(-shift);
    // When drop equals the digit count, kept is empty and v stays 0, but the first dropped digit
    // can still round it up: "0.00006" gives raw 1, while the tie "0.00005" stays at the even 0.
    if (drop <= d.size()) {
      std::string_view kept = d.substr(0, d.size() - drop);
      std::string_view dropped = d.substr(d.size() - drop);
      if (kept.size() > 19) return false;
      for (char c : kept) v = v * 10 + static_cast<unsigned>(c - '0');
      bool restNonZero = dropped.substr(1).find_first_not_of('0') != std::string_view::npos;
      // Above half rounds up; an exact half goes to the even neighbour. "1.23445" keeps 12344 and
      // stays there, "1.23455" keeps 12345 and becomes 12346, and "1.234451" rounds up to 12345
      // because of the digit after the 5.
      if (dropped[0] > '5' || (dropped[0] == '5' && (restNonZero || (v & 1) != 0))) ++v;
    }
    // More digits dropped than there are: the value is below half a unit.
  }
  // Tested after rounding, since rounding up may be what carries the value over the limit.
  if (v > limit) return false;
  std::uint64_t mag = static_cast<std::uint64_t>(v);
  out = Currency::FromRaw(n.negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag));
  return true;
}

// Half-even division of a 128-bit value for the currency operators.
std::int64_t RoundDiv(__int128 num, __int128 den) {
  // Makes the divisor positive, so that the sign rests in num alone and the rounding can work on
  // magnitudes, alike for positive and negative results.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  bool neg = num < 0;
  unsigned __int128 a = static_cast<unsigned __int128>(neg ? -num : num);
  unsigned __int128 b = static_cast<unsigned __int128>(den);
  unsigned __int128 q = a / b;
  unsigned __int128 r = a % b;
  // Compares twice the remainder with the divisor, so no fraction is needed: 5 / 2 has q = 2 and r
  // = 1, a tie with q even, and stays 2; 7 / 2 has q = 3 and becomes 4.
  if (r * 2 > b || (r * 2 == b && (q & 1))) ++q;
  // A negative result may have the magnitude 2^63, a positive one at most 2^63 - 1.
  if (q > (static_cast<unsigned __int128>(1) << 63) - (neg ? 0 : 1)) throw EInvalidOp(SInvalidOp);
  return neg ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(q)) : static_cast<std::int64_t>(q);
}

}  // namespace

// ---------------------------------------------------------------------------
// Currency

Currency::Currency(double value) {
  double scaled = value * static_cast<double>(kScale);
  // The bound is 2^63, which a double holds exactly; the largest 64-bit integer is not
  // representable as a double, hence >= above and < below. NaN and infinities are stopped here
  // too, because casting such values to an integer is undefined.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw EInvalidOp(SInvalidOp);
  // nearbyint follows the current floating-point rounding mode, by default to nearest with ties to
  // even: 0.03125 scales to 312.5 and is stored as 312.
  raw_ = static_cast<std::int64_t>(std::nearbyint(scaled));
}

Currency operator*(Currency a, Currency b) {
  // The product of two raw values carries the scale twice, so one division by kScale restores it:
  // 1.5 x 2.25 is 15000 x 22500 = 337500000, and divided by 10000 gives 33750, or 3.375. The
  // 128-bit product cannot overflow.
  return Currency::FromRaw(RoundDiv(static_cast<__int128>(a.raw_) * b.raw_, Currency::kScale));
}

Currency operator/(Currency a, Currency b) {
  // Must come before RoundDiv, which divides without testing for zero.
  if (b.raw_ == 0) throw EZeroDivide(SZeroDivide);
  // The dividend is scaled up first because dividing two raw values cancels the scale: 1 / 3 is
  // 100000000 / 30000, rounded to 3333, or 0.3333.
  return Currency::FromRaw(RoundDiv(static_cast<__int128>(a.raw_) * Currency::kScale, b.raw_));
}

// ---------------------------------------------------------------------------
// Case and ordinal comparison

AnsiString UpperCase(std::string_view s) {
  AnsiString r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

AnsiString LowerCase(std::string_view s) {
  AnsiString r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

int CompareStr(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  // With equal beginnings the shorter text sorts first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareText(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so cp1251 letters sort after ASCII even where char is signed.
    // Folding goes to upper case, which puts '_' (95) after the letters: "a" sorts before "_" here
    // but after it in CompareStr.
    Byte x = static_cast<Byte>(AsciiUpper(a[i]));
    Byte y = static_cast<Byte>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Folding keeps the length, so texts of different length cannot match and are settled without
// looking at their characters.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// ---------------------------------------------------------------------------
// Substrings

AnsiString Trim(std::string_view s) {
  // Both loops compare as unsigned; with a signed char, cp1251 letters would be negative and be
  // trimmed as blanks. A text of blanks alone ends with b == e and gives an empty string.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<Byte>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<Byte>(s[e - 1]) <= ' ') --e;
  return AnsiString(s.substr(b, e - b));
}

AnsiString TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && static_cast<Byte>(s[b]) <= ' ') ++b;
  return AnsiString(s.substr(b));
}

AnsiString TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && static_cast<Byte>(s[e - 1]) <= ' ') --e;
  return AnsiString(s.substr(0, e));
}

namespace {

// The search for a longer `sub`, apart: its registers are not saved and
// restored around the one-byte search, the usual case ("s.Pos(",")").
[[gnu::noinline]] int PosOfText(std::string_view sub, std::string_view s) {
  const std::size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace

int Pos(std::string_view sub, std::string_view s) {
  if (sub.size() > 1) return PosOfText(sub, s);
  // An empty sub is answered here, since a search for it would match at the start and give 1.
  return sub.empty() ? 0 : Pos(sub[0], s);
}

int Pos(char c, std::string_view s) {
  // Keeps a possibly null data pointer of an empty view away from memchr.
  if (s.empty()) return 0;
  const void* const at = std::memchr(s.data(), static_cast<unsigned char>(c), s.size());
  return at == nullptr ? 0 : static_cast<int>(static_cast<const char*>(at) - s.data()) + 1;
}

void CheckCharIndex(std::string_view s, int index) {
  // The test for index < 1 is needed for 0, which would otherwise pass the comparison with the
  // size and lead CharCodeAt to the character before the first.
  if (index < 1 || static_cast<std::size_t>(index) > s.size()) throw ERangeError(AnsiString(SRangeError));
}

int CharCodeAt(std::string_view s, int index) {
  CheckCharIndex(s, index);
  // The cast keeps codes above 127 positive where char is signed.
  return static_cast<unsigned char>(s[static_cast<std::size_t>(index - 1)]);
}

AnsiString Copy(std::string_view s, int index, int count) {
  // Raising the index does not shorten the count: Copy("abc", -1, 2) gives "ab".
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return AnsiString();
  return AnsiString(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

void Delete(AnsiString& s, int index, int count) {
  // Unlike Copy and Insert, an index below 1 is not raised to 1; the text stays as it is.
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void Insert(std::string_view sub, AnsiString& s, int index) {
  if (index < 1) index = 1;
  std::size_t at = static_cast<std::size_t>(index - 1);
  if (at > s.size()) at = s.size();
  s.insert(at, sub);
}

// A negative count has to be caught before the cast, which would turn it into a huge length.
AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(static_cast<std::size_t>(count), c) : AnsiString(); }

int LastDelimiter(std::string_view delimiters, std::string_view s) {
  std::size_t p = s.find_last_of(delimiters);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool IsDelimiter(std::string_view delimiters, std::string_view s, int index) {
  // A position outside the text answers false, where CheckCharIndex would throw.
  if (index < 1 || static_cast<std::size_t>(index) > s.size()) return false;
  return delimiters.find(s[static_cast<std::size_t>(index - 1)]) != std::string_view::npos;
}

AnsiString StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                         TReplaceFlags flags) {
  // An empty pattern matches everywhere without moving `from` on, so replacing all would not end.
  if (oldPattern.empty()) return AnsiString(s);
  // These own the folded texts that hay and needle view, so they must live as long as the search
  // loop.
  AnsiString searchIn, pattern;
  std::string_view hay = s, needle = oldPattern;
  if (flags & rfIgnoreCase) {
    searchIn = AnsiUpperCase(s);  // one byte for one byte: positions carry over
    pattern = AnsiUpperCase(oldPattern);
    hay = searchIn;
    needle = pattern;
  }
  AnsiString result;
  std::size_t from = 0;
  for (;;) {
    std::size_t p = hay.find(needle, from);
    if (p == std::string_view::npos) break;
    // Positions come from hay, but the text is taken from s, so the parts that are kept retain
    // their case.
    result.append(s.substr(from, p - from));
    result.append(newPattern);
    // The search goes on after the match in the source, so inserted text is not searched again:
    // replacing all "a" by "aa" in "aa" gives "aaaa" and ends.
    from = p + needle.size();
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s.substr(from));
  return result;
}

AnsiString QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiQuotedStr(std::string_view s, char quote) {
  AnsiString r;
  r.reserve(s.size() + 2);
  r += quote;
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

// For the input 'it''s',b with a single quote as `quote`, returns it's and leaves src at the
// comma, ready for the caller to read on.
AnsiString AnsiExtractQuotedStr(const char*& src, const char* end, char quote) {
  AnsiString r;
  if (src == nullptr || src == end || *src != quote) return r;
  const char* p = src + 1;
  while (p != end) {
    if (*p == quote) {
      // The test against end comes first, as a quote in the last place has no following character
      // to read.
      if (p + 1 != end && p[1] == quote) {
        r += quote;
        p += 2;
        continue;
      }
      ++p;  // the closing quote
      src = p;
      return r;
    }
    r += *p++;
  }
  // No closing quote was found: what was collected is returned and the input counts as used up.
  src = end;
  return r;
}

// As the class library: a text whose quoted part is empty (for example just
// two quotes) comes back unchanged.
AnsiString AnsiDequotedStr(std::string_view s, char quote) {
  // A local cursor: where it stops is not used, so text after the closing quote is left out of a
  // non-empty result.
  const char* p = s.data();
  AnsiString r = AnsiExtractQuotedStr(p, s.data() + s.size(), quote);
  return r.empty() ? AnsiString(s) : r;
}

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  // Digits are accepted from the second character on.
  for (char c : s.substr(1))
    if (!alpha(c) && !IsDigit(c)) return false;
  return true;
}

AnsiString StrPas(const char* s) { return s ? AnsiString(s) : AnsiString(); }

char* StrNew(const char* s) {
  if (s == nullptr) return nullptr;
  std::size_t n = std::strlen(s);
  char* r = new char[n + 1];
  // Copies n + 1 bytes to take the terminator along.
  std::memcpy(r, s, n + 1);
  return r;
}

// Matches the new[] in StrNew, so memory from malloc or plain new must not come here. A null
// pointer does nothing.
void StrDispose(char* s) { delete[] s; }

// dest must have room for maxLen + 1 bytes, since the terminator comes on top of the copied
// characters.
char* StrPLCopy(char* dest, std::string_view src, std::size_t maxLen) {
  std::size_t n = src.size() < maxLen ? src.size() : maxLen;
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
  return dest;
}

// ---------------------------------------------------------------------------
// Integers and booleans

AnsiString IntToStr(std::int64_t value) {
  // The longest result, "-9223372036854775808", takes 20 characters. to_chars writes no
  // terminator, so the string is built from the two ends.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return AnsiString(buf, res.ptr);
}

namespace {
AnsiString HexDigits(std::uint64_t v, int digits) {
  char buf[17];
  int n = 0;
  do {
    // Digits come out lowest first and are therefore stored from the end of the buffer backwards;
    // 64 bits need at most 16 of its 17 places. The loop runs at least once, so 0 gives "0".
    buf[16 - n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v != 0);
  AnsiString r;
  // Pads but does not cut: 255 with 4 digits gives "00FF", with 1 digit "FF".
  if (digits > n) r.assign(static_cast<std::size_t>(digits - n), '0');
  r.append(buf + 17 - n, static_cast<std::size_t>(n));
  return r;
}
}  // namespace

AnsiString IntToHex(std::int64_t value, int digits) { return HexDigits(static_cast<std::uint64_t>(value), digits); }
// Going through 32 bits first stops the sign from spreading to 64: -1 gives "FFFFFFFF" rather than
// sixteen F's.
AnsiString IntToHex(int value, int digits) { return HexDigits(static_cast<std::uint32_t>(value), digits); }

bool TryStrToInt(std::string_view s, int& value) {
  std::int64_t v;
  // On failure `value` is left as it was.
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<int>(v);
  return true;
}

bool TryStrToInt64(std::string_view s, std::int64_t& value) { return ParseInteger(s, 64, value); }

int StrToInt(std::string_view s) {
  int v;
  // ConvertErrorFmt does not return, so v is read just when the parse has set it. The other StrTo
  // functions that raise rely on the same.
  if (!TryStrToInt(s, v)) ConvertErrorFmt(SInvalidInteger, {s});
  return v;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t v;
  if (!TryStrToInt64(s, v)) ConvertErrorFmt(SInvalidInteger, {s});
  return v;
}

int StrToIntDef(std::string_view s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) {
  std::int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

AnsiString BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? "True" : "False";
  return b ? "-1" : "0";
}

bool TryStrToBool(std::string_view s, bool& value) {
  double d;
  // Numbers are tried first, with the global FormatSettings, so both forms BoolToStr writes can be
  // read back: "-1" and "0" here, the words below.
  if (TryStrToFloat(s, d)) {
    value = d != 0;
    return true;
  }
  if (AnsiSameText(s, "True")) {
    value = true;
    return true;
  }
  if (AnsiSameText(s, "False")) {
    value = false;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view s) {
  bool b;
  if (!TryStrToBool(s, b)) ConvertErrorFmt(SInvalidBoolean, {s});
  return b;
}

// ---------------------------------------------------------------------------
// Floats and currency from text

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) {
  NumberText n;
  // The conversion runs just after a successful scan, and `value` is written when both succeed, so
  // a failed call leaves it alone.
  return ScanNumber(s, fs.DecimalSeparator, n) && NumberToDouble(n, value);
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) ConvertErrorFmt(SInvalidFloat, {s});
  return v;
}

double StrToFloatDef(std::string_view s, double def, const TFormatSettings& fs) {
  double v;
  return TryStrToFloat(s, v, fs) ? v : def;
}

bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) {
  NumberText n;
  // Shares the scan with TryStrToFloat but goes from the digits straight to the scaled integer, so
  // no binary fraction can disturb the fourth decimal.
  return ScanNumber(s, fs.DecimalSeparator, n) && NumberToCurrency(n, value);
}

Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
  Currency v;
  if (!TryStrToCurr(s, v, fs)) ConvertErrorFmt(SInvalidCurrency, {s});
  return v;
}

Currency StrToCurrDef(std::string_view s, Currency def, const TFormatSettings& fs) {
  Currency v;
  return TryStrToCurr(s, v, fs) ? v : def;
}

// ---------------------------------------------------------------------------

void ConvertError(std::string_view message) { throw EConvertError(AnsiString(message)); }

void ConvertErrorFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  throw EConvertError(Format(format, args));
}

AnsiString FillPlaceholders(std::string_view message, std::initializer_list<std::string_view> args) {
  AnsiString out;
  out.reserve(message.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '%' && i + 1 < message.size()) {
      const char k = message[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        // When the arguments have run out the placeholder is still skipped and adds nothing. With
        // "a" and "5", "%s: %d%%" becomes "a: 5%".
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    // Also takes a '%' at the very end or before another letter, which is copied as plain text;
    // the letter follows on the next pass.
    out += c;
  }
  return out;
}
