// The text form-file driver: a tokenizer and recursive parser for
// "object Name: TClass ... end" files and the printer that writes them back.
// Text is cp1251 bytes; #N inside a string is a byte when N <= 255 and a
// UTF-16 code unit otherwise (such a string becomes a wide string).
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/utf8.h"
#include "platform/vcl/formfile.h"

namespace formfile {
namespace {

// Tells which fields hold the token's payload: Symbol and Char use text_, Integer uses int_, Float
// uses text_ plus suffix_, and String uses text_, wideUnits_ and wide_. Keywords such as "object"
// and "end" have no kind of their own; they arrive as Symbol and are told apart by IsSymbol.
enum class Tok { Eof, Symbol, String, Integer, Float, Char };

// Works with one token of lookahead: tok_ and its payload describe a token that has been read but
// not yet consumed. Grammar methods test it, copy what they need, then call Next(), which
// overwrites the payload. Each parse method returns with the lookahead on the first token after
// its construct, and errors leave as EParserError.
class TextParser {
 public:
  explicit TextParser(std::string_view s) : s_(s) {
    // A UTF-8 byte order mark is stepped over, because its first byte would otherwise become a
    // Char token and fail the test for "object".
    if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
    Next();
  }

  // A text holds exactly one root object; anything but blanks after its closing "end" is refused.
  TFormObject ParseRoot() {
    TFormObject root = ParseObject();
    if (tok_ != Tok::Eof) Error("End of file expected");
    return root;
  }

 private:
  // --- tokenizer -----------------------------------------------------------

  [[noreturn]] void Error(const std::string& what) const {
    // Reports the line where the current token starts, not where scanning stopped, so an unclosed
    // "{" is reported at the brace itself.
    throw EParserError(what + " on line " + std::to_string(tokLine_));
  }

  static bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
  static bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_'; }
  // Reading past the end gives 0, which lets the scanners look one or two characters ahead without
  // bounds checks. A zero byte in the text looks the same, so the real end is tested by comparing
  // p_ with the size.
  unsigned char At(std::size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }

  void SkipBlanks() {
    while (p_ < s_.size()) {
      unsigned char c = At(p_);
      // Counting just the line feed makes a CR LF pair advance the line number once.
      if (c == '\n') {
        ++line_;
        ++p_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') ++p_;
      else break;
    }
  }

  // The per-token fields are reset before scanning, so a suffix or wide mark cannot leak into the
  // next token. wideUnits_ and int_ are not reset and have meaning only for a String or an Integer
  // token.
  void Next() {
    SkipBlanks();
    tokLine_ = line_;
    text_.clear();
    wide_ = false;
    suffix_ = 0;
    if (p_ >= s_.size()) {
      tok_ = Tok::Eof;
      return;
    }
    unsigned char c = At(p_);
    if (IsIdentStart(c)) {
      std::size_t b = p_;
      while (IsIdentChar(At(p_))) ++p_;
      text_.assign(s_.substr(b, p_ - b));
      tok_ = Tok::Symbol;
    } else if (c == '\'' || c == '#') {
      LexString();
    } else if (c == '$') {
      std::size_t b = ++p_;
      while (std::isxdigit(At(p_))) ++p_;
      // Sixteen hex digits fill 64 bits, and the bit pattern is then taken as signed: $FF gives
      // 255, while $FFFFFFFFFFFFFFFF gives -1. The digits are copied to a std::string because
      // strtoull needs a terminating zero that a view does not have.
      if (p_ == b || p_ - b > 16) Error("Number expected");
      int_ = static_cast<std::int64_t>(std::strtoull(std::string(s_.substr(b, p_ - b)).c_str(), nullptr, 16));
      // A sign belongs to a number only when a digit follows directly. Otherwise "+" falls through
      // to a Char token, which StringValue needs for joining string pieces.
      tok_ = Tok::Integer;
    } else if (std::isdigit(c) || ((c == '-' || c == '+') && std::isdigit(At(p_ + 1)))) {
      LexNumber();
    } else {
      ++p_;
      text_.assign(1, static_cast<char>(c));
      tok_ = Tok::Char;
    }
  }

  // Leaves the digits, without any suffix, in text_. A fraction, an exponent or a suffix makes the
  // token a Float, so "5" is an Integer while "5.0", "5E3" and "5s" are Floats.
  void LexNumber() {
    std::size_t b = p_;
    if (At(p_) == '-' || At(p_) == '+') ++p_;
    while (std::isdigit(At(p_))) ++p_;
    bool isFloat = false;
    if (At(p_) == '.' && std::isdigit(At(p_ + 1))) {
      isFloat = true;
      ++p_;
      while (std::isdigit(At(p_))) ++p_;
    }
    // The "e" is taken as an exponent only if a digit follows, with or without a sign between. A
    // bare "e", as in "5e", stays unread and is then refused by the identifier-character check
    // below.
    if ((At(p_) == 'e' || At(p_) == 'E') &&
        (std::isdigit(At(p_ + 1)) || ((At(p_ + 1) == '-' || At(p_ + 1) == '+') && std::isdigit(At(p_ + 2))))) {
      isFloat = true;
      // Steps over the "e" and either the sign or the first exponent digit; the lookahead has
      // already shown that this is within the text.
      p_ += 2;
      while (std::isdigit(At(p_))) ++p_;
    }
    text_.assign(s_.substr(b, p_ - b));
    unsigned char sfx = static_cast<unsigned char>(std::tolower(At(p_)));
    // The suffix letter must end the word: "1.5s" is accepted, while "1.5sx" leaves the letters in
    // place and ends in the error below.
    if ((sfx == 's' || sfx == 'c' || sfx == 'd') && !IsIdentChar(At(p_ + 1))) {
      suffix_ = static_cast<char>(sfx);
      ++p_;
      isFloat = true;
    }
    if (IsIdentChar(At(p_))) Error("Number expected");
    if (isFloat) {
      tok_ = Tok::Float;
    } else {
      // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
      // reject a good number without this reset.
      errno = 0;
      int_ = std::strtoll(text_.c_str(), nullptr, 10);
      if (errno == ERANGE) Error("Number expected");
      tok_ = Tok::Integer;
    }
  }

  // A string token: quoted runs and #N characters, side by side.
  void LexString() {
    // Both forms are built because a code above 255 may come last: in 'ab'#1234 the quoted part
    // has already been read when the string turns wide.
    std::u16string units;  // kept in parallel in case the string turns wide
    for (;;) {
      unsigned char c = At(p_);
      if (c == '\'') {
        ++p_;
        for (;;) {
          if (p_ >= s_.size() || At(p_) == '\n' || At(p_) == '\r') Error("Unterminated string");
          unsigned char d = At(p_++);
          if (d == '\'') {
            // Two quotes in a row stand for one quote character, so 'it''s' gives it's. A single
            // quote closes the run, and the outer loop then looks for another run or a # code
            // directly after it.
            if (At(p_) != '\'') break;
            ++p_;
          }
          text_.push_back(static_cast<char>(d));
          units += Utf16FromAnsi(std::string_view(reinterpret_cast<const char*>(&d), 1));
        }
      } else if (c == '#') {
        ++p_;
        unsigned long n = 0;
        std::size_t b = p_;
        if (At(p_) == '$') {
          // Moving the start past the "$" lets the shared check below catch "#$" without digits,
          // just as it catches a bare "#".
          b = ++p_;
          while (std::isxdigit(At(p_)) && p_ - b < 8) {
            unsigned char h = static_cast<unsigned char>(std::tolower(At(p_++)));
            n = n * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
          }
        } else {
          while (std::isdigit(At(p_)) && p_ - b < 8) n = n * 10 + (At(p_++) - '0');
        }
        // Values are limited to one UTF-16 unit. A character beyond the basic plane is written as
        // two codes, its surrogate pair. Once a code exceeds 255, text_ lacks that character and
        // just the units are complete.
        if (p_ == b || n > 0xFFFF) Error("Invalid string constant");
        // A byte for a plain string, a code unit should the string turn wide.
        if (n > 255) wide_ = true;
        else text_.push_back(static_cast<char>(n));
        units.push_back(static_cast<char16_t>(n));
      } else {
        break;
      }
    }
    wideUnits_ = std::move(units);
    tok_ = Tok::String;
  }

  bool IsChar(char c) const { return tok_ == Tok::Char && text_[0] == c; }
  // Ignores case, so "END" and "end" both close an object.
  bool IsSymbol(std::string_view name) const {
    if (tok_ != Tok::Symbol || text_.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(text_[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  }
  void ExpectChar(char c) {
    if (!IsChar(c)) Error(std::string("'") + c + "' expected");
    Next();
  }
  std::string ExpectIdent() {
    if (tok_ != Tok::Symbol) Error("Identifier expected");
    std::string s = text_;
    Next();
    return s;
  }
  // An identifier that may carry dotted parts: Font.Style, Form1.Edit1.
  std::string ExpectDotted() {
    std::string s = ExpectIdent();
    while (IsChar('.')) {
      Next();
      s += '.';
      s += ExpectIdent();
    }
    return s;
  }

  // --- grammar ---------------------------------------------------------------

  struct Depth {
    // Objects and values share this one counter, since both recurse: lists within lists and
    // objects within objects use up the same kMaxNesting allowance. The limit keeps deeply nested
    // input from exhausting the stack, and the destructor gives the level back on return.
    explicit Depth(TextParser& p) : p_(p) {
      if (++p_.depth_ > kMaxNesting) p_.Error("Nesting too deep");
    }
    ~Depth() { --p_.depth_; }
    TextParser& p_;
  };

  // object: ("object" | "inherited" | "inline") [Name ":"] Class ["[" n "]"]
  //         {property} {object} "end"
  TFormObject ParseObject() {
    Depth guard(*this);
    TFormObject obj;
    if (IsSymbol("inherited")) obj.Flags |= ffInherited;
    else if (IsSymbol("inline")) obj.Flags |= ffInline;
    else if (!IsSymbol("object")) Error("'object' expected");
    Next();
    // Whether the first identifier is a name or a class is known only after the next token:
    // "object Edit1: TEdit" has a name, "object TEdit" does not.
    std::string first = ExpectIdent();
    if (IsChar(':')) {
      Next();
      obj.Name = first;
      obj.ClassName = ExpectIdent();
    } else {
      obj.ClassName = first;
    }
    if (obj.Name.size() > 255 || obj.ClassName.size() > 255) Error("Identifier expected");
    if (IsChar('[')) {
      Next();
      if (tok_ != Tok::Integer) Error("Number expected");
      TFormValue pos = TFormValue::Integer(int_);
      // The position must fit a type narrower than vaInt64. The chosen type is kept beside the
      // value in ChildPosType.
      if (pos.Type == vaInt64) Error("Number expected");
      obj.Flags |= ffChildPos;
      obj.ChildPos = pos.Int;
      obj.ChildPosType = pos.Type;
      Next();
      ExpectChar(']');
    }
    // Properties must come before child objects. The four keywords end this loop, and from the
    // first child on, a property would fail in ParseObject with "'object' expected".
    while (!IsSymbol("end") && !IsSymbol("object") && !IsSymbol("inherited") && !IsSymbol("inline")) {
      if (tok_ == Tok::Eof) Error("'end' expected");
      obj.Properties.push_back(ParseProperty());
    }
    while (!IsSymbol("end")) {
      if (tok_ == Tok::Eof) Error("'end' expected");
      obj.Children.push_back(ParseObject());
    }
    Next();
    return obj;
  }

  // property: Name{"." Name} "=" value
  TFormProperty ParseProperty() {
    TFormProperty p;
    p.Name = ExpectDotted();
    if (p.Name.size() > 255) Error("Identifier expected");
    ExpectChar('=');
    p.Value = ParseValue();
    return p;
  }

  // Joins string tokens linked by "+", which is how the writer splits long text over lines. One
  // wide piece makes the whole value wide: 'ab' + #1234 yields three units, taken from the
  // parallel units of both pieces.
  TFormValue StringValue() {
    TFormValue v;
    std::string bytes;
    std::u16string units;
    bool wide = false;
    for (;;) {
      bytes += text_;
      units += wideUnits_;
      wide = wide || wide_;
      Next();
      if (!IsChar('+')) break;
      Next();
      if (tok_ != Tok::String) Error("String expected");
    }
    if (wide) {
      v.Type = vaWString;
      v.WStr = std::move(units);
    } else {
      v = TFormValue::String(std::move(bytes));
    }
    return v;
  }

  // The suffix picks the type: "s" single, "d" date, "c" currency, none extended. A vaDouble is
  // printed without a suffix and therefore comes back as vaExtended.
  TFormValue FloatValue() {
    TFormValue v;
    if (suffix_ == 'c') {
      // Currency is a scaled integer: parse the decimal digits exactly.
      std::string t = text_;
      if (t.find_first_of("eE") != std::string::npos) {
        // With an exponent the digits cannot be copied place by place, so the value goes through
        // long double and is rounded to the nearest ten-thousandth.
        long double f = std::strtold(t.c_str(), nullptr);
        v.Int = static_cast<std::int64_t>(std::llround(f * 10000));
      } else {
        bool neg = !t.empty() && t[0] == '-';
        std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
        std::int64_t whole = 0, frac = 0;
        int fracDigits = 0;
        for (; i < t.size() && t[i] != '.'; ++i) {
          if (whole > (INT64_MAX - 9) / 10 / 10000) Error("Invalid floating point value");
          whole = whole * 10 + (t[i] - '0');
        }
        if (i < t.size()) ++i;
        // Keeps four decimals, drops further ones without rounding, and pads short fractions with
        // zeros. For "-1.5" whole is 1 and frac grows from 5 to 5000, giving 15000 and then
        // -15000; "1.23456" gives 12345.
        for (; i < t.size(); ++i)
          if (fracDigits < 4) {
            frac = frac * 10 + (t[i] - '0');
            ++fracDigits;
          }
        while (fracDigits < 4) {
          frac *= 10;
          ++fracDigits;
        }
        v.Int = whole * 10000 + frac;
        // The sign is applied last, from the text, because "-0.5" has a whole part of 0 that could
        // not carry it.
        if (neg) v.Int = -v.Int;
      }
      v.Type = vaCurrency;
    } else {
      v.Float = std::strtold(text_.c_str(), nullptr);
      v.Type = suffix_ == 's' ? vaSingle : suffix_ == 'd' ? vaDate : vaExtended;
    }
    Next();
    return v;
  }

  // Recursive through lists and through the properties of collection items. Scalars return from
  // the switch; a Char token falls out of it, and the opening bracket then selects the compound
  // form.
  TFormValue ParseValue() {
    Depth guard(*this);
    TFormValue v;
    switch (tok_) {
      case Tok::Integer:
        v = TFormValue::Integer(int_);
        Next();
        return v;
      case Tok::Float: return FloatValue();
      case Tok::String: return StringValue();
      case Tok::Symbol: {
        std::string id = ExpectDotted();
        if (id.size() > 255) Error("Identifier expected");
        // Compares the complete dotted name without regard to case, so "TRUE" is the constant
        // while "True.X" stays an identifier.
        auto same = [&](std::string_view w) {
          if (id.size() != w.size()) return false;
          for (std::size_t i = 0; i < w.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(id[i])) != std::tolower(static_cast<unsigned char>(w[i])))
              return false;
          return true;
        };
        if (same("False")) v.Type = vaFalse;
        else if (same("True")) v.Type = vaTrue;
        else if (same("nil")) v.Type = vaNil;
        else if (same("Null")) v.Type = vaNull;
        else v = TFormValue::Ident(std::move(id));
        return v;
      }
      case Tok::Char: break;
      case Tok::Eof: Error("Invalid property value");
    }
    char c = text_[0];
    if (c == '[') {
      Next();
      v.Type = vaSet;
      if (!IsChar(']')) {
        for (;;) {
          // An identifier is required after each comma, so "[]" is accepted but "[a,]" is refused.
          std::string id = ExpectIdent();
          if (id.size() > 255) Error("Identifier expected");
          v.Set.push_back(std::move(id));
          if (IsChar(']')) break;
          ExpectChar(',');
        }
      }
      Next();
    } else if (c == '(') {
      Next();
      v.Type = vaList;
      // List elements follow one another with blanks between them and no commas. The end-of-text
      // check gives a missing ")" its own message.
      while (!IsChar(')')) {
        if (tok_ == Tok::Eof) Error("')' expected");
        v.List.push_back(ParseValue());
      }
      Next();
    } else if (c == '{') {
      v.Type = vaBinary;
      // Must run before any Next(): p_ stands just past the brace, and the tokenizer would split
      // the hex digits into numbers and symbols.
      ParseBinary(v.Str);
      Next();
    } else if (c == '<') {
      Next();
      v.Type = vaCollection;
      while (!IsChar('>')) {
        // This check also stops at the end of the text, so an unclosed "<" needs no separate test.
        if (!IsSymbol("item")) Error("'item' expected");
        Next();
        TFormCollectionItem item;
        if (IsChar('[')) {
          Next();
          if (tok_ != Tok::Integer) Error("Number expected");
          TFormValue order = TFormValue::Integer(int_);
          if (order.Type == vaInt64) Error("Number expected");
          item.HasOrder = true;
          item.Order = order.Int;
          item.OrderType = order.Type;
          Next();
          ExpectChar(']');
        }
        while (!IsSymbol("end")) {
          if (tok_ == Tok::Eof) Error("'end' expected");
          item.Properties.push_back(ParseProperty());
        }
        Next();
        v.Items.push_back(std::move(item));
      }
      Next();
    } else {
      Error("Invalid property value");
    }
    return v;
  }

  // Reads hex digit pairs straight from the text up to the closing brace.
  void ParseBinary(std::string& out) {
    auto hex = [](unsigned char c) {
      if (c >= '0' && c <= '9') return c - '0';
      c = static_cast<unsigned char>(std::tolower(c));
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // Holds the first digit of a pair, or -1 between pairs. It survives blanks and line breaks, so
    // "4 1" still gives the byte 0x41; a digit left over at the brace is an error.
    int high = -1;
    for (;;) {
      if (p_ >= s_.size()) Error("'}' expected");
      unsigned char c = At(p_++);
      if (c == '}') break;
      // SkipBlanks does not see these characters, so lines are counted here to keep later error
      // messages right.
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (std::isspace(c)) continue;
      int d = hex(c);
      if (d < 0) Error("Invalid binary value");
      if (high < 0) high = d;
      else {
        out.push_back(static_cast<char>(high * 16 + d));
        high = -1;
      }
    }
    if (high >= 0) Error("Invalid binary value");
    // The caller's Next() reads the token after the brace.
    text_ = "}";
    tok_ = Tok::Char;
  }

  // A view, not a copy: the caller's text must outlive the parser.
  std::string_view s_;
  std::size_t p_ = 0;
  int line_ = 1, tokLine_ = 1, depth_ = 0;
  Tok tok_ = Tok::Eof;
  std::string text_;
  std::u16string wideUnits_;
  bool wide_ = false;
  char suffix_ = 0;
  std::int64_t int_ = 0;
};

// --- printing ----------------------------------------------------------------

constexpr std::size_t kStringChunk = 64;  // characters of string text per line
// Each byte prints as two hex digits, so a full line carries 64 of them.
constexpr std::size_t kBytesPerLine = 32;

// The shortest decimal text that reads back as the same value of that width.
std::string FloatText(long double v, TValueType t) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // Tries growing precision until the text, narrowed to the target type, equals the value. A
  // single holding 0.1 prints as "0.1", since the extra digits seen at long double width vanish
  // when narrowed. 21 significant digits are enough for an 80-bit extended.
  for (int prec = 1; prec <= 21; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*Lg", prec, v);
    long double back = std::strtold(buf, nullptr);
    bool same = t == vaSingle                    ? static_cast<float>(back) == static_cast<float>(v)
                : (t == vaDouble || t == vaDate) ? static_cast<double>(back) == static_cast<double>(v)
                                                 : back == v;
    if (same) break;
  }
  // Class library style exponent: 1E20, 1.5E-7.
  std::string s = buf, out;
  // printf writes a plus sign and at least two exponent digits; both are trimmed, keeping the last
  // digit. 100 passes at precision 1 as "1e+02" and becomes "1E2"; "1e-07" becomes "1E-7".
  std::size_t e = s.find('e');
  if (e == std::string::npos) {
    out = s;
  } else {
    out = s.substr(0, e) + "E";
    std::size_t i = e + 1;
    if (s[i] == '+') ++i;
    else if (s[i] == '-') {
      out += '-';
      ++i;
    }
    while (i + 1 < s.size() && s[i] == '0') ++i;
    out += s.substr(i);
  }
  return out;
}

std::string CurrencyText(std::int64_t scaled) {
  bool neg = scaled < 0;
  // Negating as unsigned keeps the lowest 64-bit value well defined, where a signed negation would
  // overflow.
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string s = std::to_string(u / 10000);
  unsigned frac = static_cast<unsigned>(u % 10000);
  if (frac) {
    char buf[8];
    // Padding to four digits keeps the place value before trailing zeros go: a scaled 500 gives
    // ".0500", then ".05", and the result is "0.05". A zero fraction is skipped, so 20000 prints
    // as "2".
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return (neg ? "-" : "") + s;
}

// UTF-8 bytes as UTF-16 units (characters beyond the basic plane as
// surrogate pairs); each byte of a malformed sequence gives '?'. The
// text writer prints a UTF-8 string from these, so that characters cp1251
// lacks survive as #N codes.
std::u16string Utf16FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = DecodeUtf8(s, i);
    // The loop relies on Length being at least 1 for invalid input too, or it would never advance.
    i += ch.Length;
    if (!ch.Valid) {
      out.push_back(u'?');
      continue;
    }
    char32_t cp = ch.CodePoint;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // The 20 bits left after the subtraction are split into two halves of ten. U+1F600 leaves
      // 0xF600 and gives 0xD83D and 0xDE00, printed later as #55357#56832.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Appends to out while walking the tree depth first, with two more spaces per level. Value calls
// back into Property for collection items, and into itself for lists. The layout must stay within
// what TextParser accepts.
class TextWriter {
 public:
  std::string out;

  void Object(const TFormObject& o, int indent) {
    Indent(indent);
    // If both flags are set, "inherited" wins.
    out += (o.Flags & ffInherited) ? "inherited " : (o.Flags & ffInline) ? "inline " : "object ";
    if (!o.Name.empty()) out += o.Name + ": ";
    out += o.ClassName;
    if (o.Flags & ffChildPos) out += " [" + std::to_string(o.ChildPos) + "]";
    Eol();
    // This order is required on reading: ParseObject accepts no property after the first child.
    for (const auto& p : o.Properties) Property(p, indent + 2);
    for (const auto& c : o.Children) Object(c, indent + 2);
    Indent(indent);
    out += "end";
    Eol();
  }

 private:
  void Eol() { out += "\r\n"; }
  void Indent(int n) { out.append(static_cast<std::size_t>(n), ' '); }

  void Property(const TFormProperty& p, int indent) {
    Indent(indent);
    // No blank follows the equals sign here; Value adds it, or starts a new line instead when a
    // string takes several pieces.
    out += p.Name + " =";
    Value(p.Value, indent, true);
    Eol();
  }

  // Pieces of a string's text form, each at most kStringChunk characters.
  template <typename Unit>
  static std::vector<std::string> Chunks(const std::basic_string<Unit>& s, bool wide) {
    std::vector<std::string> pieces;
    std::string cur;
    bool quoted = false;
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      unsigned u = wide ? static_cast<unsigned>(s[i]) : static_cast<unsigned char>(s[i]);
      // Wide text quotes printable ASCII alone and writes the rest as #N, so no unit is squeezed
      // into a byte. Plain text also quotes bytes from 0x80 up, as they are. Control characters
      // become codes in both: a line break between words prints as 'ab'#13#10'cd'.
      bool plain = wide ? (u >= 0x20 && u < 0x7F) : (u >= 0x20 && u != 0x7F);
      if (plain) {
        if (!quoted) {
          cur += '\'';
          quoted = true;
        }
        cur += static_cast<char>(u);
        // Doubled to match LexString, which would take a single quote as the end of the run.
        if (u == '\'') cur += '\'';
      } else {
        if (quoted) {
          cur += '\'';
          quoted = false;
        }
        cur += "#" + std::to_string(u);
      }
      // Counts source characters, not printed ones, so #1234 counts as one. The test for remaining
      // input avoids an empty last piece: 64 characters give one piece, 65 give pieces of 64 and
      // 1.
      if (++count == kStringChunk && i + 1 < s.size()) {
        if (quoted) {
          cur += '\'';
          quoted = false;
        }
        pieces.push_back(std::move(cur));
        cur.clear();
        count = 0;
      }
    }
    if (quoted) cur += '\'';
    // Reached with nothing collected just for an empty string, which still needs a pair of quotes
    // to be a value.
    if (cur.empty()) cur = "''";
    pieces.push_back(std::move(cur));
    return pieces;
  }

  // Writes a value; `afterEquals` means the text continues a "Name =" line.
  void Value(const TFormValue& v, int indent, bool afterEquals) {
    auto lead = [&] {
      if (afterEquals) out += ' ';
    };
    switch (v.Type) {
      case vaNull:
        lead();
        out += "Null";
        break;
      case vaNil:
        lead();
        out += "nil";
        break;
      case vaFalse:
        lead();
        out += "False";
        break;
      case vaTrue:
        lead();
        out += "True";
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        lead();
        out += std::to_string(v.Int);
        break;
      case vaExtended:
      case vaDouble: {
        lead();
        std::string t = FloatText(v.Float, v.Type);
        // "5" becomes "5.0", while "1E2" already reads as a float. The N in the search set leaves
        // "NAN" and "INF" without a decimal part.
        if (t.find_first_of(".EN") == std::string::npos) t += ".0";  // stays a float when read back
        out += t;
        break;
      }
      case vaSingle:
        lead();
        out += FloatText(v.Float, vaSingle) + "s";
        break;
      case vaDate:
        lead();
        out += FloatText(v.Float, vaDate) + "d";
        break;
      case vaCurrency:
        lead();
        out += CurrencyText(v.Int) + "c";
        break;
      case vaIdent:
        lead();
        out += v.Str;
        break;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String: {
        std::vector<std::string> pieces = v.Type == vaWString      ? Chunks(v.WStr, true)
                                          : v.Type == vaUTF8String ? Chunks(Utf16FromUtf8(v.Str), true)
                                                                   : Chunks(v.Str, false);
        if (pieces.size() == 1) {
          lead();
          out += pieces[0];
        } else {
          int in = afterEquals ? indent + 2 : indent;
          for (std::size_t i = 0; i < pieces.size(); ++i) {
            // After an equals sign the first piece moves to its own line. Inside a list the caller
            // has already broken the line and indented, so just the later pieces do so.
            if (afterEquals || i > 0) {
              Eol();
              Indent(in);
            }
            out += pieces[i];
            // The trailing plus sign tells StringValue that another piece follows, so the last
            // piece has none.
            if (i + 1 < pieces.size()) out += " +";
          }
        }
        break;
      }
      case vaBinary: {
        lead();
        out += '{';
        static const char* hex = "0123456789ABCDEF";
        for (std::size_t i = 0; i < v.Str.size(); ++i) {
          // The break comes before each group of 32 bytes, so empty data prints as "{}" and the
          // closing brace sits right after the last digit.
          if (i % kBytesPerLine == 0) {
            Eol();
            Indent(indent + 2);
          }
          unsigned char b = static_cast<unsigned char>(v.Str[i]);
          out += hex[b >> 4];
          out += hex[b & 15];
        }
        out += '}';
        break;
      }
      case vaSet: {
        lead();
        out += '[';
        for (std::size_t i = 0; i < v.Set.size(); ++i) {
          if (i) out += ", ";
          out += v.Set[i];
        }
        out += ']';
        break;
      }
      case vaList: {
        lead();
        out += '(';
        for (const auto& e : v.List) {
          Eol();
          Indent(indent + 2);
          // Passing false suppresses the leading blank, since the element already stands on its
          // own indented line.
          Value(e, indent + 2, false);
        }
        out += ')';
        break;
      }
      case vaCollection: {
        lead();
        out += '<';
        for (const auto& item : v.Items) {
          Eol();
          Indent(indent + 2);
          out += "item";
          if (item.HasOrder) out += " [" + std::to_string(item.Order) + "]";
          Eol();
          for (const auto& p : item.Properties) Property(p, indent + 4);
          Indent(indent + 2);
          // No line end is written here: the next item starts with its own, and after the last one
          // ">" follows directly, giving "end>".
          out += "end";
        }
        out += '>';
        break;
      }
    }
  }
};

}  // namespace

// The parser's view is used just during this call, and the returned tree owns its strings.
// Malformed text throws EParserError instead of returning a partial tree.
TFormObject ReadText(std::string_view text) {
  TextParser parser(text);
  return parser.ParseRoot();
}

std::string WriteText(const TFormObject& root) {
  TextWriter w;
  w.Object(root, 0);
  return w.out;
}

}  // namespace formfile
