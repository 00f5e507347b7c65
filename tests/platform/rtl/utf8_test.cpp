// Focus: the one UTF-8 decoder of the system and how malformed bytes read.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/utf8.h"

static_assert(DecodeUtf8("\xD0\x81", 0).CodePoint == 0x401);  // usable at compile time

// Each row: bytes, what DecodeUtf8 makes of the first character, and the
// whole text through AnsiFromUtf8. A malformed sequence is one replacement
// for its first byte, and reading resumes at the next byte.
TEST(Utf8Decoder, ValidAndMalformedSequences) {
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
    char32_t codePoint;
    int length;
    AnsiString ansi;
  } rows[] = {
      {"ascii", "A", true, 'A', 1, "A"},
      {"two bytes", "\xD0\x81", true, 0x401, 2, "\xA8"},
      {"three bytes", "\xE2\x84\x96", true, 0x2116, 3, "\xB9"},
      {"four bytes", "\xF0\x9F\x98\x80", true, 0x1F600, 4, "?"},
      {"last before surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3, "?"},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4, "?"},
      {"bad continuation", "\xD0\x41", false, 0, 1, "?A"},
      {"bad third byte", "\xE2\x82\x41", false, 0, 1, "??A"},
      {"truncated at end", "\xD0", false, 0, 1, "?"},
      {"three bytes cut at end", "A\xE2\x82", true, 'A', 1, "A??"},
      {"four bytes cut at end", "\xF0\x9F\x98", false, 0, 1, "???"},
      {"lone continuation",
       "\x80"
       "B",
       false, 0, 1, "?B"},
      {"continuation between letters",
       "A\xBF"
       "B",
       true, 'A', 1, "A?B"},
      {"overlong two bytes", "\xC0\xAF", false, 0, 1, "??"},
      {"overlong C1", "\xC1\xBF", false, 0, 1, "??"},
      {"overlong three bytes", "\xE0\x80\xAF", false, 0, 1, "???"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, 0, 1, "????"},
      {"high surrogate", "\xED\xA0\x80", false, 0, 1, "???"},
      {"low surrogate", "\xED\xBF\xBF", false, 0, 1, "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1, "????"},
      {"lead F5", "\xF5\x80\x80\x80", false, 0, 1, "????"},
      {"byte FF", "\xFF", false, 0, 1, "?"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Utf8Char ch = DecodeUtf8(r.bytes, 0);
    EXPECT_EQ(ch.Valid, r.valid);
    EXPECT_EQ(ch.CodePoint, r.codePoint);
    EXPECT_EQ(ch.Length, r.length);
    EXPECT_EQ(AnsiFromUtf8(r.bytes), r.ansi);
  }
}
