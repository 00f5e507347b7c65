// The class library's string and number run-time functions over cp1251
// AnsiString: case and comparison (with the Russian word-sort collation), the
// trim family, Pos/Copy/StringReplace, quoting, integer, float and currency
// conversions, Format, FormatFloat. Positions count from 1 as in the class
// library. Conversions without explicit settings read the global FormatSettings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/formatsettings.h"

// ---------------------------------------------------------------------------
// Currency: a fixed-point number, a 64-bit integer counting 1/10000 units.
// Arithmetic is exact for + and -; * and / round half to even as the class
// library's FPU conversion does. Conversion from double rounds half to even.

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  // From a double, rounded half to even to four decimals; raises EOverflow
  // when the value does not fit.
  Currency(double value);  // NOLINT(google-explicit-constructor): the class library converts implicitly
  constexpr Currency(int value) : raw_(static_cast<std::int64_t>(value) * kScale) {}  // NOLINT
  // The value whose scaled representation is `raw` (raw 12345 is 1.2345).
  static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }

  constexpr std::int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }
  explicit operator double() const { return ToDouble(); }

  friend constexpr Currency operator+(Currency a, Currency b) { return FromRaw(a.raw_ + b.raw_); }
  friend constexpr Currency operator-(Currency a, Currency b) { return FromRaw(a.raw_ - b.raw_); }
  friend constexpr Currency operator-(Currency a) { return FromRaw(-a.raw_); }
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator/(Currency a, Currency b);  // EZeroDivide on b == 0
  Currency& operator+=(Currency b) { raw_ += b.raw_; return *this; }
  Currency& operator-=(Currency b) { raw_ -= b.raw_; return *this; }
  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) = default;

 private:
  std::int64_t raw_ = 0;
};

// ---------------------------------------------------------------------------
// Case. The Ansi forms use the cp1251 tables (Latin, Russian, Ukrainian and
// Belarusian letters, Ё/ё); the plain forms touch ASCII letters only.

AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// Letter tests over cp1251 (the Windows IsCharAlpha family).
bool IsCharAlpha(char c);
bool IsCharAlphaNumeric(char c);
bool IsCharUpper(char c);
bool IsCharLower(char c);

// ---------------------------------------------------------------------------
// Comparison. Results are <0, 0, >0.
// CompareStr: byte order. CompareText: byte order after folding ASCII a-z.
// AnsiCompareStr / AnsiCompareText: the Russian-locale word sort (collate.cpp,
// documented in docs/collation.md): punctuation/digits/letters by their
// alphabet weight, Ё right after Е, hyphen and apostrophe ignored unless the
// texts are otherwise equal, case the last tie-breaker (lower before upper)
// for AnsiCompareStr; AnsiCompareText ignores case entirely.

int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);   // exact bytes, as the class library
bool AnsiSameText(std::string_view a, std::string_view b);  // AnsiCompareText == 0
// The first-level weights of the word sort, one per cp1251 byte (0 for the
// ignorable apostrophe, hyphen and soft hyphen): for comparators that decide
// most comparisons in one pass before calling AnsiCompareStr/Text.
const std::uint16_t* AnsiCollationPrimaryWeights();

// ---------------------------------------------------------------------------
// Substrings. Index and Pos count from 1.

// Removes leading and trailing characters of codes 0..32.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
// Position of the first `sub` in `s`, 0 when absent or `sub` is empty.
int Pos(std::string_view sub, std::string_view s);
int Pos(char c, std::string_view s);
// Up to `count` characters from `index`; empty when index is past the end or
// count <= 0. An index below 1 counts as 1 (the class library's Copy).
AnsiString Copy(std::string_view s, int index, int count);
// The part of `s` the macro strings' SubString takes, a view into `s`: from
// the 1-based `from`, at most `count` bytes; empty for from < 1, past the
// end or a negative count.
[[gnu::always_inline]] inline std::string_view SubText(std::string_view s, int from, int count) {
  if (from < 1 || count < 0 || static_cast<std::size_t>(from) > s.size()) return {};
  // The view made directly: substr's check of `from`, done above, is a
  // call where the compiler keeps its exception out of line.
  const std::size_t at = static_cast<std::size_t>(from - 1), rest = s.size() - at;
  const std::size_t n = static_cast<std::size_t>(count);
  return std::string_view(s.data() + at, n < rest ? n : rest);
}
// The macro strings' character positions: a range error where the 1-based
// `index` lies outside `s`; CharCodeAt gives the code (0-255) of the
// character there (StringGetChar).
void CheckCharIndex(std::string_view s, int index);
int CharCodeAt(std::string_view s, int index);
// Deletes `count` characters at `index` (nothing when out of range).
void Delete(AnsiString& s, int index, int count);
// Inserts `sub` before position `index` (clamped to 1..length+1).
void Insert(std::string_view sub, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);
// Position of the last character of `s` that occurs in `delimiters`, or 0.
int LastDelimiter(std::string_view delimiters, std::string_view s);
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// Replaces the first (or every, rfReplaceAll) `oldPattern`; rfIgnoreCase
// matches through AnsiUpperCase.
AnsiString StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                         TReplaceFlags flags);

// 'text' with every ' doubled.
AnsiString QuotedStr(std::string_view s);
// quote + text + quote with every quote character doubled.
AnsiString AnsiQuotedStr(std::string_view s, char quote);
// Reads a quoted text at `src` (which must start with `quote`): returns the
// text with doubled quotes made single and moves `src` past the closing quote
// (to the end when there is none). Returns "" and leaves `src` alone when it
// does not start with `quote`.
AnsiString AnsiExtractQuotedStr(const char*& src, const char* end, char quote);
// The text out of its quotes; the text unchanged when it is not quoted.
AnsiString AnsiDequotedStr(std::string_view s, char quote);

// Valid Pascal-style identifier: letter or '_' then letters, digits, '_'
// (ASCII only).
bool IsValidIdent(std::string_view s);

// C-string helpers for code that hands text across as char pointers.
AnsiString StrPas(const char* s);  // nullptr gives ""
// A newly allocated copy (new[]); the receiver frees it with StrDispose.
char* StrNew(const char* s);
void StrDispose(char* s);
// Copies at most `maxLen` characters of `src` and a terminator into `dest`.
char* StrPLCopy(char* dest, std::string_view src, std::size_t maxLen);

// ---------------------------------------------------------------------------
// Integers.

AnsiString IntToStr(std::int64_t value);
// Upper-case hex, at least `digits` digits (zero padded). Negative values
// print their two's complement of 64 bits (32 for values given as int).
AnsiString IntToHex(std::int64_t value, int digits);
AnsiString IntToHex(int value, int digits);
// Text to integer as the class library reads it: spaces (code 32) before the
// number are skipped, optional sign, decimal digits or a hex number after '$'
// or "0x" (hex may use all 32 / 64 bits: "$FFFFFFFF" is -1); nothing may
// follow, not even blanks. Out of range fails.
// StrToInt raises EConvertError("'%s' is not a valid integer value").
int StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, std::int64_t& value);

AnsiString BoolToStr(bool b, bool useBoolStrs = false);  // "-1"/"0" or "True"/"False"
bool StrToBool(std::string_view s);                      // EConvertError "'%s' is not a valid boolean value"
bool TryStrToBool(std::string_view s, bool& value);      // True/False (any case) or a number, non-zero = true

// ---------------------------------------------------------------------------
// Floats.

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format with 15 significant digits: shortest fixed notation, or
// exponent form ("1.5E20", "1E-5") when the exponent is >= 15 or < -4.
AnsiString FloatToStr(double value, const TFormatSettings& fs = FormatSettings);
// The class library's FloatToStrF: `precision` significant digits (max 15 for
// double, 18 accepted), `digits` = exponent digits (ffGeneral, ffExponent) or
// decimals (ffFixed, ffNumber, ffCurrency). NAN/INF give "NAN", "INF", "-INF".
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs = FormatSettings);
// Picture formatting: up to three sections (positive;negative;zero), '0' and
// '#' digit places, '.' decimal point, ',' thousands, "E+"/"E-"/"e+"/"e-"
// exponent, text in '...' or "..." copied, other characters copied.
AnsiString FormatFloat(std::string_view format, double value, const TFormatSettings& fs = FormatSettings);
AnsiString FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs = FormatSettings);

// Text to float: blanks around, sign, digits with the decimal separator of
// `fs`, optional exponent. No thousands separators. Raises
// EConvertError("'%s' is not a valid floating point value").
double StrToFloat(std::string_view s, const TFormatSettings& fs = FormatSettings);
double StrToFloatDef(std::string_view s, double def, const TFormatSettings& fs = FormatSettings);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs = FormatSettings);

// Currency: CurrToStr is the general format of the exact value (up to four
// decimals, trailing zeros dropped, never an exponent).
AnsiString CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits,
                      const TFormatSettings& fs = FormatSettings);
// Text to currency, read exactly (no double in between); more than four
// decimals round half to even. Raises
// EConvertError("'%s' is not a valid currency value").
Currency StrToCurr(std::string_view s, const TFormatSettings& fs = FormatSettings);
Currency StrToCurrDef(std::string_view s, Currency def, const TFormatSettings& fs = FormatSettings);
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs = FormatSettings);

// ---------------------------------------------------------------------------
// Format: the class library's Format. An argument list is a braced list of
// FormatArg, each a small tagged value: Format("%d: %s", {5, name}).
//   %[index:][-][width][.precision]type, type one of d u x s f g e n m p
//   (case-insensitive), '*' for width or precision takes an int argument,
//   "%%" is a percent sign. Errors raise EConvertError with the class
//   library's texts ("Format '%s' invalid or incompatible with argument",
//   "No argument for format '%s'").

class FormatArg {
 public:
  enum class Kind : std::uint8_t { Int, Int64, Double, String, Char, Pointer, Currency };

  FormatArg(int v) : kind_(Kind::Int) { u_.i = v; }                                  // NOLINT
  FormatArg(unsigned v) : kind_(Kind::Int64) { u_.i64 = v; }                         // NOLINT
  FormatArg(long v) : kind_(Kind::Int64) { u_.i64 = v; }                             // NOLINT
  FormatArg(long long v) : kind_(Kind::Int64) { u_.i64 = v; }                        // NOLINT
  FormatArg(unsigned long v) : kind_(Kind::Int64) { u_.i64 = static_cast<std::int64_t>(v); }       // NOLINT
  FormatArg(unsigned long long v) : kind_(Kind::Int64) { u_.i64 = static_cast<std::int64_t>(v); }  // NOLINT
  FormatArg(double v) : kind_(Kind::Double) { u_.d = v; }                            // NOLINT
  FormatArg(char c) : kind_(Kind::Char) { u_.c = c; }                                // NOLINT
  FormatArg(std::string_view s) : kind_(Kind::String), s_(s) {}                     // NOLINT
  FormatArg(const AnsiString& s) : kind_(Kind::String), s_(s) {}                    // NOLINT
  FormatArg(const char* s) : kind_(Kind::String), s_(s ? std::string_view(s) : std::string_view()) {}  // NOLINT
  FormatArg(const void* p) : kind_(Kind::Pointer) { u_.p = p; }                      // NOLINT
  FormatArg(Currency c) : kind_(Kind::Currency) { u_.i64 = c.Raw(); }                // NOLINT
  FormatArg(bool) = delete;  // the class library has no Format conversion for booleans

  Kind kind() const { return kind_; }
  int AsInt() const { return u_.i; }
  std::int64_t AsInt64() const { return u_.i64; }
  double AsDouble() const { return u_.d; }
  char AsChar() const { return u_.c; }
  std::string_view AsString() const { return s_; }
  const void* AsPointer() const { return u_.p; }
  Currency AsCurrency() const { return Currency::FromRaw(u_.i64); }

 private:
  Kind kind_;
  union {
    int i;
    std::int64_t i64;
    double d;
    char c;
    const void* p;
  } u_{};
  std::string_view s_;  // borrowed: the argument outlives the Format call
};

// Fills the placeholders of a message text in order: each "%s" or "%d" takes
// the next argument as it stands, "%%" is a percent sign. Extra placeholders
// stay empty. The compiler's and the run time's message tables use it.
AnsiString FillPlaceholders(std::string_view message, std::initializer_list<std::string_view> args);

AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args);
AnsiString Format(std::string_view format, std::span<const FormatArg> args);
AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs);
AnsiString Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& fs);

// Raise EConvertError with a message, or with a class library message
// formatted with its arguments: ConvertErrorFmt(SInvalidInteger, {s}).
[[noreturn]] void ConvertError(std::string_view message);
[[noreturn]] void ConvertErrorFmt(std::string_view format, std::initializer_list<FormatArg> args);
