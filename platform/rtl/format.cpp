// Format: the class library's printf-like formatting over a list of tagged
// arguments (%d %u %x %s %e %f %g %n %m %p with index, width, precision, '-'
// and '*'). Errors quote the format text as the class library does.
#include <charconv>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/floatfmt_p.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace {

// Expands a format string against a list of tagged arguments. The main Format overload copies
// literal text, parses one specifier at a time, builds its text in `piece`, pads that to the width
// and appends it; the other overloads only supply the settings or wrap the list in a span. Floats
// and currency go through the shared RawDecimal and FloatToText code. A single argument index
// moves through the list, so the order in which index, width, precision and value are read
// matters. Malformed text, a wrong argument type or a missing argument ends the call with
// EConvertError.
enum ErrorKind { kInvalid, kMissing };

// The class library quotes at most the first 31 characters of the format.
[[noreturn]] void FormatError(ErrorKind kind, std::string_view format) {
  if (format.size() > 31) format = format.substr(0, 31);
  AnsiString msg = kind == kInvalid ? SInvalidFormat : SArgumentMissing;
  // The chosen message must contain "%s", since this position is where the quoted format goes.
  std::size_t p = msg.find("%s");
  msg.replace(p, 2, format);
  throw EConvertError(msg);
}

AnsiString UnsignedDigits(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return AnsiString(buf, res.ptr);
}

// Upper-case hex digits, no padding.
AnsiString HexOf(std::uint64_t v) { return IntToHex(static_cast<std::int64_t>(v), 0); }

}  // namespace

AnsiString Format(std::string_view format, std::span<const FormatArg> args, const TFormatSettings& fs) {
  AnsiString out;
  out.reserve(format.size() + 16);
  std::size_t argIndex = 0;
  const std::size_t n = format.size();
  std::size_t i = 0;

  // Each call uses up one argument, so '*' values come before the value they apply to: "%*.*f"
  // takes the width, the precision and then the number.
  auto nextArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) FormatError(kMissing, format);
    return args[argIndex++];
  };
  // A number, or '*' taking an integer argument; -1 when neither is there.
  auto readNumber = [&]() -> long {
    if (i < n && format[i] == '*') {
      ++i;
      const FormatArg& a = nextArg();
      if (a.kind() == FormatArg::Kind::Int) return a.AsInt();
      if (a.kind() == FormatArg::Kind::Int64) return static_cast<long>(a.AsInt64());
      FormatError(kInvalid, format);
    }
    if (i >= n || format[i] < '0' || format[i] > '9') return -1;
    long v = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      // Digits past the limit are read but not added, so v stays at or below 999999999 and cannot
      // overflow a 32-bit long.
      if (v < 100000000) v = v * 10 + (format[i] - '0');
      ++i;
    }
    return v;
  };

  while (i < n) {
    std::size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    // A '%' at the very end has no type letter and is an error; a literal percent sign must be
    // doubled.
    if (i >= n) FormatError(kInvalid, format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[index:][-][width][.prec]type
    long first = readNumber();
    // The number just read may be an index or a width, and only the ':' tells which. An index
    // moves the shared position, so after "%1:s" a plain "%s" takes argument 2. A bare ':' means
    // index 0.
    if (i < n && format[i] == ':') {
      if (first < 0) first = 0;
      argIndex = static_cast<std::size_t>(first);
      ++i;
      // Marks the number as used, so that the width is read afresh after the colon.
      first = -1;
    }
    bool left = false;
    long width = first;
    // A number without a colon was already the width. Only when there was none can a '-' and a
    // width still follow.
    if (width < 0) {
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      width = readNumber();
    }
    long prec = -1;
    if (i < n && format[i] == '.') {
      ++i;
      prec = readNumber();
      // A point without a number means precision 0, which differs from no point at all, where prec
      // stays -1 and each type applies its default.
      if (prec < 0) prec = 0;
    }
    if (i >= n) FormatError(kInvalid, format);
    // Setting this bit folds ASCII capitals to lower case, so "%D" works as "%d".
    char type = static_cast<char>(format[i] | 0x20);  // lower case
    ++i;

    AnsiString piece;
    // The argument is fetched before the type is checked, so an unknown type with no arguments
    // left reports a missing argument, not an invalid format.
    const FormatArg& a = nextArg();
    using K = FormatArg::Kind;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        std::int64_t v;
        bool wide;
        if (a.kind() == K::Int) {
          v = a.AsInt();
          wide = false;
        } else if (a.kind() == K::Int64) {
          v = a.AsInt64();
          wide = true;
        } else {
          FormatError(kInvalid, format);
        }
        bool neg = false;
        AnsiString digits;
        if (type == 'd') {
          neg = v < 0;
          // The magnitude is formed in unsigned arithmetic so that the lowest 64-bit value can be
          // negated without overflow.
          digits = UnsignedDigits(neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
        } else {
          // A plain Int is cut to 32 bits first: -1 with "%u" gives 4294967295 and with "%x"
          // FFFFFFFF, while an Int64 of -1 uses all 64 bits.
          std::uint64_t u = wide ? static_cast<std::uint64_t>(v) : static_cast<std::uint32_t>(v);
          digits = type == 'u' ? UnsignedDigits(u) : HexOf(u);
        }
        // Precision is a minimum digit count here. The minus is added afterwards and does not
        // count, so -5 with "%.3d" gives "-005".
        if (prec > static_cast<long>(digits.size())) digits.insert(0, static_cast<std::size_t>(prec) - digits.size(), '0');
        if (neg) piece += '-';
        piece += digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        rtl::detail::RawDecimal raw;
        // Integers are not converted for the float types; passing one to "%f" raises the
        // invalid-format error.
        if (a.kind() == K::Double)
          raw = rtl::detail::RawFromDouble(a.AsDouble());
        else if (a.kind() == K::Currency)
          raw = rtl::detail::RawFromCurrency(a.AsCurrency());
        else
          FormatError(kInvalid, format);
        // For f, n and m the given precision means decimals, so the significant digits are left at
        // the most the source can have. For e and g it means significant digits, 15 by default,
        // with at least three exponent digits.
        const int maxPrec = raw.maxPrecision;
        switch (type) {
          case 'e':
            piece = rtl::detail::FloatToText(raw, ffExponent, prec < 0 ? 15 : static_cast<int>(prec), 3, fs);
            break;
          case 'g':
            piece = rtl::detail::FloatToText(raw, ffGeneral, prec < 0 ? 15 : static_cast<int>(prec), 3, fs);
            break;
          case 'f':
            piece = rtl::detail::FloatToText(raw, ffFixed, maxPrec, prec < 0 ? 2 : static_cast<int>(prec), fs);
            break;
          case 'n':
            piece = rtl::detail::FloatToText(raw, ffNumber, maxPrec, prec < 0 ? 2 : static_cast<int>(prec), fs);
            break;
          default:
            piece = rtl::detail::FloatToText(raw, ffCurrency, maxPrec,
                                             prec < 0 ? fs.CurrencyDecimals : static_cast<int>(prec), fs);
            break;
        }
        break;
      }
      case 's': {
        std::string_view s;
        // Declared outside the branch because `s` may point at it until piece.assign has copied
        // the text.
        char c;
        if (a.kind() == K::String) {
          s = a.AsString();
        } else if (a.kind() == K::Char) {
          c = a.AsChar();
          s = std::string_view(&c, 1);
        } else {
          FormatError(kInvalid, format);
        }
        // For strings precision is a maximum length, so "%.3s" cuts "abcdef" to "abc".
        if (prec >= 0 && static_cast<std::size_t>(prec) < s.size()) s = s.substr(0, static_cast<std::size_t>(prec));
        piece.assign(s);
        break;
      }
      case 'p': {
        if (a.kind() != K::Pointer) FormatError(kInvalid, format);
        piece = HexOf(reinterpret_cast<std::uintptr_t>(a.AsPointer()));
        // Addresses are padded with zeros to at least eight digits, and longer ones are kept
        // whole.
        if (piece.size() < 8) piece.insert(0, 8 - piece.size(), '0');
        break;
      }
      default:
        FormatError(kInvalid, format);
    }
    // Width only pads and never cuts. Spaces go on the left unless '-' was given, and they also go
    // before a minus sign.
    if (width > static_cast<long>(piece.size())) {
      std::size_t pad = static_cast<std::size_t>(width) - piece.size();
      if (left)
        piece.append(pad, ' ');
      else
        piece.insert(0, pad, ' ');
    }
    out += piece;
  }
  return out;
}

// Uses the program-wide FormatSettings as it stands at the time of the call.
AnsiString Format(std::string_view format, std::span<const FormatArg> args) {
  return Format(format, args, FormatSettings);
}

// The list's array lives until the end of the call, so the span over it stays valid while the text
// is built.
AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), FormatSettings);
}

AnsiString Format(std::string_view format, std::initializer_list<FormatArg> args, const TFormatSettings& fs) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()), fs);
}
