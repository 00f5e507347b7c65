// Run-time messages, the exceptions and the module check sum.
#include <gtest/gtest.h>

#include "macro/common/moduleformat.h"
#include "macro/runtime/rres.h"

// The stored bytes are converted to UTF-8 before comparing, and the misspelled words are part of
// the expected text, so correcting one here alone makes the test fail. The last message is plain
// ASCII and needs no conversion.
TEST(Rres, MessagesAreCp1251AndVerbatim) {
  EXPECT_EQ(Utf8FromAnsi(Rres::inval_sign), "Неверные заголовок (префикс)");
  EXPECT_EQ(Utf8FromAnsi(Rres::inval_modulename), "Немозможно переключится на Модуль.ЗОТ <%s>");
  EXPECT_EQ(Utf8FromAnsi(Rres::inter_return), "Внутренняя ошибка (возврат без вызова фукции)");
  EXPECT_EQ(Utf8FromAnsi(Rres::inter_vars), "Внутренняя ошибка (невозможно разрешить переменую <%s>)");
  EXPECT_EQ(Rres::inter_macroexception, "Macro exception");
}

// A doubled percent yields one percent sign and uses up no argument, so "100%% %s" with "x" gives
// "100% x". A placeholder left without an argument becomes empty text, as in "one and ".
TEST(Rres, FmtFillsPlaceholdersInOrder) {
  const struct {
    std::string_view format;
    // Refers to an array that lives as long as rows, because the braces below initialize the
    // aggregate directly.
    std::initializer_list<std::string_view> args;
    std::string expected;
  } rows[] = {
      {Rres::runtime_error2, {"boom", "A.WZN", "12"}, "Ошибка выполнения: boom, Модуль: A.WZN, Строка: 12"},
      {Rres::inval_funccount, {"17"}, "Отсутствует таблица переадресации для данного Модуля.ЗОТ (17)"},
      {"100%% %s", {"x"}, "100% x"},
      {"%s and %s", {"one"}, "one and "},
  };
  for (const auto& r : rows) EXPECT_EQ(Utf8FromAnsi(Rres::Fmt(r.format, r.args)), r.expected) << r.expected;
}

TEST(Rres, LoadErrorCarriesHeaderFields) {
  try {
    throw ELoadError("m", 7, "Name", "/a/b.WZN", true);
  } catch (const Exception& e) {
    EXPECT_TRUE(e.InheritsFrom("ELoadError"));
    EXPECT_TRUE(e.InheritsFrom("Exception"));
    const auto& le = dynamic_cast<const ELoadError&>(e);
    // Copying through the derived type keeps the header fields; a copy made from e would be sliced
    // to Exception.
    ELoadError copy = le;
    EXPECT_EQ(copy.Message, "m");
    EXPECT_EQ(copy.PageMask, 7);
    EXPECT_EQ(copy.HeaderName, "Name");
    EXPECT_EQ(copy.FileName, "/a/b.WZN");
    EXPECT_TRUE(copy.IsLibrary);
  }
  ERunError r("x");
  EXPECT_STREQ(r.ClassName(), "ERunError");
}

TEST(ModuleFormat, CheckSumIsReflectedCrc32FromTheSeed) {
  // With the customary all-ones seed and a final inversion the table gives the
  // standard CRC-32 of "123456789"; the module sum uses its own seed, no inversion.
  const char* text = "123456789";
  EXPECT_EQ(~macro::CrcUpdate(0xFFFFFFFFu, text, 9), 0xCBF43926u);
  // With length 0 no byte is folded in, so the seed comes back unchanged.
  EXPECT_EQ(macro::CrcUpdate(macro::kModuleCrcSeed, text, 0), macro::kModuleCrcSeed);
  EXPECT_NE(macro::CrcUpdate(macro::kModuleCrcSeed, text, 9), ~macro::CrcUpdate(0xFFFFFFFFu, text, 9));
}

TEST(ModuleFormat, HeaderRoundTripsAndTruncatesNames) {
  macro::ModuleHeader h;
  h.FunctionCount = 1234;
  h.Flags = macro::kFlagDebug;
  h.PageMask = 5;
  h.CodeSize = 99;
  // Longer than the name field: 127 characters survive at offsets 0 to 126, and offset 127 holds
  // the terminating zero.
  const std::string longName(200, 'N');
  h.ModuleName = longName;
  const auto block = h.Encode();
  EXPECT_EQ(block.size(), 308u);
  EXPECT_EQ(block[macro::hdr::ModuleName + 126], 'N');
  EXPECT_EQ(block[macro::hdr::ModuleName + 127], 0);
  EXPECT_EQ(block[macro::hdr::Notice + 63], 0);
  const auto back = macro::ModuleHeader::Decode(block);
  // The test never sets Version or Notice, so both expected values are supplied by ModuleHeader
  // itself.
  EXPECT_EQ(back.Version, 600221);
  EXPECT_EQ(back.FunctionCount, 1234);
  EXPECT_EQ(back.ModuleName.size(), 127u);
  EXPECT_EQ(back.PageMask, 5);
  EXPECT_EQ(back.CodeSize, 99);
  EXPECT_TRUE(back.Notice.starts_with("WindowsBinaryMacroFile."));
}
