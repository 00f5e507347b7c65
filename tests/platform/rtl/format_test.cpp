// Focus: Format: every conversion, index/width/precision/'*', the argument
// kinds, and the class library's error texts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace {

// Returns the message of the EConvertError that Format raises. If the call succeeds, the marker
// text comes back and the comparison in the caller fails visibly. Other exception types are not
// caught here. The settings are fixed to English so the program-wide ones have no influence.
std::string FormatError(std::string_view format, std::initializer_list<FormatArg> args) {
  try {
    Format(format, args, EnglishFormatSettings());
  } catch (const EConvertError& e) {
    return e.Message;
  }
  return "<no error>";
}

}  // namespace

// Precision means different things by conversion: least digits for %d and %x, most characters for
// %s, decimals for %f. The sign is not counted among the digits, so "%.3d" of -5 is "-005". A '*'
// takes its number from the argument before the value: "%*d" with 4 and 7 pads 7 to width 4. The
// argument's type matters too: -1 prints as eight F digits, -1LL as sixteen.
TEST(Format, ConversionRows) {
  const TFormatSettings fs = EnglishFormatSettings();
  const AnsiString name = "Smith";
  // The arguments sit in a vector because the rows have different numbers of them; the loop hands
  // them to Format as a span.
  struct Row { std::string_view format; std::vector<FormatArg> args; std::string_view expected; };
  const Row rows[] = {
      {"%d", {5}, "5"},
      {"%d items", {-12}, "-12 items"},
      {"[%5d]", {-3}, "[   -3]"},
      {"[%-5d]", {3}, "[3    ]"},
      {"%.3d", {-5}, "-005"},
      {"%d", {9000000000LL}, "9000000000"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%X", {-1}, "FFFFFFFF"},
      {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
      {"%s and %s", {"a", name}, "a and Smith"},
      {"%s", {std::string_view("view")}, "view"},
      {"%s", {'c'}, "c"},
      {"%.2s|%5s|%-5s|", {"abcdef", "ab", "ab"}, "ab|   ab|ab   |"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},       // numbering goes on after an index
      {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"100%%", {}, "100%"},
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},
      {"%.3f", {-0.0004}, "0.000"},
      {"%8.2f|", {3.14159}, "    3.14|"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%.3e", {-0.00123}, "-1.23E-003"},
      {"%g", {1.5}, "1.5"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%.3g", {3.14159}, "3.14"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {1234567.891}, "1,234,568"},
      {"%m", {1234.5}, "$1,234.50"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%.0m", {Currency(7)}, "$7"},
      {"%f", {Currency::FromRaw(12345)}, "1.23"},
      {"%.4f", {Currency::FromRaw(12345)}, "1.2345"},
      {"%p", {static_cast<const void*>(nullptr)}, "00000000"},
      {"%s=%d", {"n", 1}, "n=1"},
      {"no args", {}, "no args"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Format(r.format, std::span<const FormatArg>(r.args), fs), r.expected) << r.format;
}

// The address is built from an integer just to be printed; it is not dereferenced.
TEST(Format, PointerIsUpperHex) {
  const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0xABCDEF12));
  EXPECT_EQ(Format("%p", {p}), "ABCDEF12");
}

// Without a settings argument Format reads the global FormatSettings, which other tests share, so
// the copy is put back at the end.
TEST(Format, UsesProgramSettingsByDefault) {
  TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = ' ';
  EXPECT_EQ(Format("%.2f / %n", {1.5, 1234.5}), "1,50 / 1 234,50");
  FormatSettings = saved;
}

// A wrong argument kind, an unknown conversion letter and a lone '%' at the end give one message;
// too few arguments give another. Integers are not converted for %f, nor numbers for %s.
TEST(Format, ErrorsQuoteTheFormat) {
  auto inv = [](std::string_view f) { return "Format '" + std::string(f) + "' invalid or incompatible with argument"; };
  EXPECT_EQ(FormatError("%d", {"x"}), inv("%d"));
  EXPECT_EQ(FormatError("%d", {1.5}), inv("%d"));
  EXPECT_EQ(FormatError("%f", {5}), inv("%f"));
  EXPECT_EQ(FormatError("%s", {5}), inv("%s"));
  EXPECT_EQ(FormatError("%p", {5}), inv("%p"));
  EXPECT_EQ(FormatError("%z", {5}), inv("%z"));
  EXPECT_EQ(FormatError("abc%", {}), inv("abc%"));
  EXPECT_EQ(FormatError("%*d", {"w", 5}), inv("%*d"));
  EXPECT_EQ(FormatError("%s %s", {"a"}), "No argument for format '%s %s'");
  EXPECT_EQ(FormatError("%2:s", {"a"}), "No argument for format '%2:s'");
  // Only the first 31 characters of a long format are quoted.
  EXPECT_EQ(FormatError("%d 123456789012345678901234567890", {"x"}),
            inv("%d 1234567890123456789012345678"));
  // The library's message constants are themselves Format strings and take the offending value as
  // argument.
  EXPECT_EQ(Format(SInvalidInteger, {"12a"}), "'12a' is not a valid integer value");
  EXPECT_EQ(Format(SListIndexError, {7}), "List index out of bounds (7)");
}
