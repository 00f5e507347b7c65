// Variant: conversions, operators with mixed kinds, comparisons and arrays,
// with the class library's results and error texts.
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_fast.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace {

class VariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    FormatSettings = EnglishFormatSettings();
    FormatSettings.ShortDateFormat = "dd/MM/yyyy";
    FormatSettings.LongTimeFormat = "hh:mm:ss";
  }
  void TearDown() override { FormatSettings = saved_; }
  TFormatSettings saved_;
};

// "type:text" of a value, so that rows compare kind and value at once.
std::string Show(const Variant& v) {
  if (v.IsNull()) return "Null";
  if (v.IsEmpty()) return "Empty";
  return std::string(VarTypeAsText(v.Type())) + ":" + std::string(VarToStr(v));
}

// The result of `f`, or "!" + the exception's message.
std::string Outcome(const std::function<Variant()>& f) {
  try {
    return Show(f());
  } catch (const Exception& e) {
    return "!" + e.Message;
  }
}

TEST_F(VariantTest, ConversionsFollowTheClassLibrary) {
  struct Row {
    Variant value;
    TVarType to;
    std::string expected;
  };
  const Row rows[] = {
      {Variant(5), varDouble, "Double:5"},
      {Variant(2.5), varInteger, "Integer:2"},  // half to even
      {Variant(3.5), varInteger, "Integer:4"},
      {Variant(-2.5), varInteger, "Integer:-2"},
      {Variant("12"), varInteger, "Integer:12"},
      {Variant("1.5"), varInteger, "Integer:2"},
      {Variant("$1F"), varInteger, "Integer:31"},
      {Variant("abc"), varInteger, "!Could not convert variant of type (String) into type (Integer)"},
      {Variant(3e10), varInteger, "!Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant(300), varByte, "!Overflow while converting variant of type (Integer) into type (Byte)"},
      {Variant(true), varInteger, "Integer:-1"},
      {Variant(true), varString, "String:True"},
      {Variant("True"), varBoolean, "Boolean:True"},
      {Variant("0"), varBoolean, "Boolean:False"},
      {Variant("2.5"), varBoolean, "Boolean:True"},
      {Variant("yes"), varBoolean, "!Could not convert variant of type (String) into type (Boolean)"},
      {Variant::Null(), varInteger, "!Could not convert variant of type (Null) into type (Integer)"},
      {Variant::Null(), varString, "!Could not convert variant of type (Null) into type (String)"},
      {Variant(), varInteger, "Integer:0"},
      {Variant(), varString, "String:"},
      {Variant(2.5), varString, "String:2.5"},
      {Variant(1.23456), varCurrency, "Currency:1.2346"},
      {Variant(7), varCurrency, "Currency:7"},
      {Variant("10.125"), varCurrency, "Currency:10.125"},
      {Variant::FromDate(38051.5), varString, "String:05/03/2004 12:00:00"},
      {Variant::FromDate(38051), varString, "String:05/03/2004"},
      {Variant("05/03/2004"), varDate, "Date:05/03/2004"},
      {Variant("31/02/2004"), varDate, "!Could not convert variant of type (String) into type (Date)"},
      {Variant(38051), varDate, "Date:05/03/2004"},
      {Variant(static_cast<long long>(1) << 40), varInteger,
       "!Overflow while converting variant of type (Int64) into type (Integer)"},
      {Variant(-1), varLongWord, "!Overflow while converting variant of type (Integer) into type (LongWord)"},
      {Variant("x"), varOleStr, "OleStr:x"},
      {VarArrayOf({1, 2}), varInteger, "!Could not convert variant of type (Array Variant) into type (Integer)"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Outcome([&] { return VarAsType(r.value, r.to); }), r.expected) << Show(r.value) << " -> " << r.to;
}

TEST_F(VariantTest, TextFollowsFormatSettings) {
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(VarToStr(Variant(2.5)), "2,5");
  EXPECT_DOUBLE_EQ(Variant("2,5").AsDouble(), 2.5);
  EXPECT_THROW(Variant("2.5").AsDouble(), EVariantTypeCastError);
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_EQ(VarToStrDef(Variant::Null(), "n/a"), "n/a");
}

TEST_F(VariantTest, ArithmeticOfMixedKinds) {
  using Fn = Variant (*)(const Variant&, const Variant&);
  struct Row {
    Variant a;
    Fn op;
    Variant b;
    std::string expected;
  };
  const double day = 38051;  // 5 March 2004
  const Row rows[] = {
      {1, VarAdd, 2, "Integer:3"},
      {INT_MAX, VarAdd, 1, "Double:2147483648"},
      {INT_MIN, VarSub, 1, "Double:-2147483649"},
      {65536, VarMul, 65536, "Double:4294967296"},
      {Variant(short(3)), VarAdd, Variant(short(4)), "Integer:7"},
      {7, VarDiv, 2, "Double:3.5"},
      {7, VarIntDiv, 2, "Integer:3"},
      {-7, VarIntDiv, 2, "Integer:-3"},
      {-7, VarMod, 2, "Integer:-1"},
      {7.9, VarIntDiv, 2, "Integer:4"},  // operands rounded to integers first
      {"1", VarAdd, 2, "Double:3"},
      {"a", VarAdd, "b", "String:ab"},
      {"3", VarSub, "1", "Double:2"},
      {"x", VarAdd, 1, "!Could not convert variant of type (String) into type (Double)"},
      {true, VarAdd, true, "Double:-2"},
      {true, VarAdd, 1, "Integer:0"},
      {true, VarAnd, false, "Boolean:False"},
      {true, VarOr, false, "Boolean:True"},
      {true, VarXor, true, "Boolean:False"},
      {"True", VarAnd, true, "Boolean:True"},
      {6, VarAnd, 3, "Integer:2"},
      {6, VarOr, 3, "Integer:7"},
      {6, VarXor, 3, "Integer:5"},
      {1, VarShl, 33, "Integer:2"},
      {-1, VarShr, 28, "Integer:15"},
      {Variant::FromDate(day), VarSub, Variant::FromDate(day - 2), "Double:2"},
      {Variant::FromDate(day), VarAdd, 1, "Date:06/03/2004"},
      {Variant::FromDate(day), VarSub, 1, "Date:04/03/2004"},
      {Variant::FromDate(day), VarMul, 2, "Double:76102"},
      {Variant(Currency(1.5)), VarAdd, 2, "Currency:3.5"},
      {Variant(Currency(1.5)), VarMul, Variant(Currency(1.5)), "Currency:2.25"},
      {Variant(2.5), VarAdd, 1, "Double:3.5"},
      {Variant::Null(), VarAdd, 1, "Null"},
      {1, VarMul, Variant::Null(), "Null"},
      {Variant(), VarAdd, 1, "!Invalid variant operation"},
      {VarArrayOf({1}), VarAdd, 1, "!Invalid variant operation"},
      {1, VarIntDiv, 0, "!Division by zero"},
      {1, VarMod, 0, "!Division by zero"},
      {1.0, VarDiv, 0, "!Floating point division by zero"},
      {0, VarDiv, 0, "!Invalid floating point operation"},
      {1e308, VarMul, 10, "!Floating point overflow"},
      {Variant(static_cast<long long>(1) << 40), VarAdd, 1, "Int64:1099511627777"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Outcome([&] { return r.op(r.a, r.b); }), r.expected) << Show(r.a) << " op " << Show(r.b);
}

TEST_F(VariantTest, NegateAndNot) {
  EXPECT_EQ(Show(VarNeg(5)), "Integer:-5");
  EXPECT_EQ(Show(VarNeg(INT_MIN)), "Double:2147483648");
  EXPECT_EQ(Show(VarNeg("2.5")), "Double:-2.5");
  EXPECT_EQ(Show(VarNeg(Variant::FromDate(2))), "Date:" + std::string(VarToStr(Variant::FromDate(-2))));
  EXPECT_EQ(Show(VarNeg(Variant::Null())), "Null");
  EXPECT_EQ(Show(VarNot(true)), "Boolean:False");
  EXPECT_EQ(Show(VarNot(5)), "Integer:-6");
  EXPECT_EQ(Show(VarNot("5")), "Integer:-6");
  EXPECT_EQ(Show(VarNot(Variant::Null())), "Null");
  EXPECT_THROW(VarNot(Variant()), EVariantInvalidOpError);
  EXPECT_THROW(VarNot("x"), EVariantTypeCastError);
}

TEST_F(VariantTest, ComparisonOrder) {
  struct Row {
    Variant a, b;
    int expected;
  };
  const Row rows[] = {
      {1, 2, -1},
      {2, 2.0, 0},
      {"B", "a", -1},       // byte order, case-sensitive
      {"abc", "abd", -1},
      {"ab", "abc", -1},    // a prefix is smaller
      {"abc", "abc", 0},
      {"\xC0", "z", 1},     // Cyrillic bytes above ASCII
      {2, "10", -1},        // numbers: the text is read as a number
      {false, true, -1},
      {true, true, 0},
      {Variant::Null(), 0, -1},
      {"", Variant::Null(), 1},
      {Variant::Null(), Variant::Null(), 0},
      {Variant::FromDate(10), Variant::FromDate(9.5), 1},
      {Variant(Currency(1.5)), 1.5, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(VarCompare(r.a, r.b), r.expected) << Show(r.a) << " vs " << Show(r.b);
  EXPECT_TRUE(Variant(1) < Variant(2));
  EXPECT_TRUE(Variant("a") == Variant("a"));
  EXPECT_THROW(VarCompare(Variant(), 1), EVariantInvalidOpError);
  EXPECT_THROW(VarCompare("x", 1), EVariantTypeCastError);
}

TEST_F(VariantTest, ArraysHaveBoundsAndValueSemantics) {
  Variant a = VarArrayCreate({0, 2}, varVariant);
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarType(a), varArray | varVariant);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  for (int i = 0; i <= 2; ++i) EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {i})));

  VarArrayPut(a, 7, {1});
  Variant copy = a;
  VarArrayPut(copy, "x", {1});
  EXPECT_EQ(Show(VarArrayGet(a, {1})), "Integer:7");  // the copy was unshared on write
  EXPECT_EQ(Show(VarArrayGet(copy, {1})), "String:x");

  EXPECT_THROW(VarArrayGet(a, {3}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayGet(a, {0, 0}), EVariantBadIndexError);
  try {
    VarArrayGet(a, {-1});
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message, "Variant or safe array index out of bounds");
  }
  Variant scalar = 5;
  try {
    VarArrayPut(scalar, 1, {0});
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message, "Variant is not an array");
  }
  EXPECT_EQ(Show(scalar), "Integer:5");
  EXPECT_EQ(VarArrayDimCount(scalar), 0);
  EXPECT_THROW(VarArrayLowBound(scalar, 1), EVariantNotAnArrayError);
}

TEST_F(VariantTest, ArrayCreationEdges) {
  Variant empty = VarArrayCreate({5, 4}, varVariant);
  EXPECT_EQ(VarArrayLowBound(empty, 1), 5);
  EXPECT_EQ(VarArrayHighBound(empty, 1), 4);
  try {
    VarArrayCreate({5, 3}, varVariant);
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message, "Error creating variant or safe array");
  }
  EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantError);

  Variant ints = VarArrayCreate({1, 3}, varInteger);
  EXPECT_EQ(Show(VarArrayGet(ints, {1})), "Integer:0");
  VarArrayPut(ints, "7", {2});  // converted to the element type
  EXPECT_EQ(Show(VarArrayGet(ints, {2})), "Integer:7");
  EXPECT_THROW(VarArrayPut(ints, "x", {2}), EVariantTypeCastError);

  Variant strs = VarArrayCreate({0, 0}, varOleStr);
  EXPECT_EQ(VarType(VarArrayGet(strs, {0})), varOleStr);
}

TEST_F(VariantTest, RedimAndMultipleDimensions) {
  Variant a = VarArrayOf({1, "a", 2.5});
  EXPECT_EQ(Show(VarArrayGet(a, {1})), "String:a");
  VarArrayRedim(a, 4);
  EXPECT_EQ(VarArrayHighBound(a, 1), 4);
  EXPECT_EQ(Show(VarArrayGet(a, {2})), "Double:2.5");
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(a, {4})));
  VarArrayRedim(a, 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 0);
  EXPECT_EQ(Show(VarArrayGet(a, {0})), "Integer:1");

  Variant m = VarArrayCreate({0, 1, 10, 12}, varInteger);
  EXPECT_EQ(VarArrayDimCount(m), 2);
  EXPECT_EQ(VarArrayLowBound(m, 2), 10);
  VarArrayPut(m, 42, {1, 11});
  EXPECT_EQ(VarArrayGet(m, {1, 11}).AsInteger(), 42);
  EXPECT_EQ(VarArrayGet(m, {0, 11}).AsInteger(), 0);
  EXPECT_THROW(VarArrayGet(m, {1}), EVariantBadIndexError);
  VarArrayRedim(m, 13);
  EXPECT_EQ(VarArrayGet(m, {1, 11}).AsInteger(), 42);
  EXPECT_EQ(VarArrayHighBound(m, 2), 13);
}

// The elements live in one block with the array's head: a redim makes a
// new block, moving the elements it keeps (texts with their holders) and
// letting go of the ones it drops; a copy held elsewhere keeps its own.
TEST_F(VariantTest, RedimMovesTheElementsOfAHeldArray) {
  Variant a = VarArrayOf({"one", "two", "three"});
  Variant held = a;
  VarArrayRedim(a, 5);
  VarArrayPut(a, "six", {5});
  EXPECT_EQ(Show(VarArrayGet(a, {2})), "String:three");
  EXPECT_EQ(Show(VarArrayGet(a, {5})), "String:six");
  EXPECT_EQ(VarArrayHighBound(held, 1), 2);
  VarArrayRedim(a, 0);
  EXPECT_EQ(Show(VarArrayGet(a, {0})), "String:one");
  EXPECT_EQ(Show(VarArrayGet(held, {2})), "String:three");
  Variant alone = VarArrayOf({"x", "y"});
  VarArrayRedim(alone, 3);
  EXPECT_EQ(Show(VarArrayGet(alone, {1})), "String:y");
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(alone, {3})));
}

TEST_F(VariantTest, BytesAndStringsShareOnCopy) {
  Variant bytes = VarArrayFromBytes(std::string_view("a\0\xFF", 3));
  EXPECT_EQ(VarType(bytes), varArray | varByte);
  EXPECT_EQ(VarArrayToBytes(bytes), std::string("a\0\xFF", 3));

  Variant s = AnsiString(1000, 'x');
  Variant t = s;
  EXPECT_EQ(&s.VString(), &t.VString());  // one shared copy
  t = 5;
  EXPECT_EQ(s.VString().size(), 1000u);
  Variant moved = std::move(s);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(moved.VString().size(), 1000u);
}

// Read during another file's static initialisation, before main.
const std::size_t kEarlyEmptySize = Variant(AnsiString()).VString().size() + Variant("ab").VString().size();

// VString reads the text in place: the empty text (no representation) and
// texts of both string kinds, from static initialisers too.
TEST_F(VariantTest, VStringReadsTheTextInPlace) {
  EXPECT_EQ(kEarlyEmptySize, 2u);
  const Variant empty = AnsiString();
  EXPECT_EQ(empty.StringRep(), nullptr);
  EXPECT_TRUE(empty.VString().empty());
  EXPECT_EQ(&empty.VString(), &Variant("").VString());
  const Variant ole = Variant::FromOleStr("\xCF\xF0\xE8");
  EXPECT_EQ(ole.VString(), "\xCF\xF0\xE8");
  const Variant text = AnsiString("Amount");
  EXPECT_EQ(text.VString(), "Amount");
}

}  // namespace

// The machine's element fast paths give an element only where the checked
// functions would read or write it in place: one dimension, inside the
// bounds, and for a write an array held alone whose elements take the value
// without conversion.
TEST(VariantArrayFastPaths, OnlyWhereTheCheckedFunctionsWorkInPlace) {
  Variant ints = VarArrayCreate({1, 3}, varInteger);
  VarArrayPut(ints, Variant::FromInteger(7), {2});
  ASSERT_NE(VarArrayElementToRead(ints, 2), nullptr);
  EXPECT_EQ(VarArrayElementToRead(ints, 2)->VInteger(), 7);
  EXPECT_EQ(VarArrayElementToRead(ints, 0), nullptr);
  EXPECT_EQ(VarArrayElementToRead(ints, 4), nullptr);
  EXPECT_EQ(VarArrayElementToRead(Variant::FromInteger(1), 1), nullptr);
  EXPECT_EQ(VarArrayElementToRead(VarArrayCreate({0, 1, 0, 1}, varInteger), 0), nullptr);

  EXPECT_NE(VarArrayElementToWrite(ints, 3, varInteger), nullptr);
  EXPECT_EQ(VarArrayElementToWrite(ints, 3, varDouble), nullptr);   // converted first
  EXPECT_EQ(VarArrayElementToWrite(ints, 4, varInteger), nullptr);  // outside
  {
    const Variant shared = ints;  // copy on write: the other holder keeps its value
    EXPECT_EQ(VarArrayElementToWrite(ints, 3, varInteger), nullptr);
    VarArrayPut(ints, Variant::FromInteger(9), {2});
    EXPECT_EQ(VarArrayGet(shared, {2}).AsInteger(), 7);
  }
  Variant* e = VarArrayElementToWrite(ints, 2, varInteger);
  ASSERT_NE(e, nullptr);
  *e = Variant::FromInteger(11);
  EXPECT_EQ(VarArrayGet(ints, {2}).AsInteger(), 11);

  Variant any = VarArrayCreate({0, 1}, varVariant);
  EXPECT_NE(VarArrayElementToWrite(any, 1, varString), nullptr);
  EXPECT_NE(VarArrayElementToWrite(any, 0, varDouble), nullptr);

  // Elements of a typed array always hold their type, whatever was put
  // there, so a write of that type may skip reading the element; a variant
  // element may hold anything.
  bool ofValueType = false;
  VarArrayPut(ints, Variant(AnsiString("12")), {1});
  ASSERT_NE(VarArrayElementToWrite(ints, 1, varInteger, ofValueType), nullptr);
  EXPECT_TRUE(ofValueType);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(VarArrayElementToRead(ints, i)->Type(), varInteger) << i;
  VarArrayPut(any, Variant(AnsiString("text")), {1});
  ASSERT_NE(VarArrayElementToWrite(any, 1, varInteger, ofValueType), nullptr);
  EXPECT_FALSE(ofValueType);
  EXPECT_EQ(VarArrayElementToRead(any, 1)->Type(), varString);
}

// The writes by the array's head take an element only where the checked
// write would change it in place: an array held alone, one dimension, an
// index inside the bounds, and for a text an array of its own type or of
// variants (a string array's elements are OLE strings; an array value is
// never taken).
TEST(VariantArrayFastPaths, HeadWritesOnlyInPlace) {
  Variant ints = VarArrayCreate({1, 3}, varInteger);
  Variant texts = VarArrayCreate({0, 2}, varOleStr);
  Variant any = VarArrayCreate({0, 2}, varVariant);
  Variant grid = VarArrayCreate({0, 1, 0, 1}, varVariant);
  const struct {
    Variant* array;
    int index;
    TVarType valueType;
    bool lone, write;  // VarArrayLoneAt, VarArrayElementToWrite
  } rows[] = {
      {&ints, 1, varString, true, false},    {&ints, 3, varString, true, false},
      {&ints, 0, varString, false, false},   {&ints, 4, varString, false, false},
      {&ints, std::numeric_limits<int>::min(), varString, false, false},
      {&texts, 2, varOleStr, true, true},    {&texts, 2, varString, true, false},
      {&texts, 3, varOleStr, false, false},  {&any, 0, varString, true, true},
      {&any, 2, varOleStr, true, true},      {&any, -1, varString, false, false},
      {&any, 1, static_cast<TVarType>(varArray | varVariant), true, false},
      {&grid, 0, varString, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.index << " " << row.valueType);
    EXPECT_EQ(VarArrayLoneAt(*row.array, row.index) != nullptr, row.lone);
    EXPECT_EQ(VarArrayElementToWrite(*row.array, row.index, row.valueType) != nullptr, row.write);
  }
  Variant notArray = Variant(std::string("x"));
  EXPECT_EQ(VarArrayLoneAt(notArray, 0), nullptr);
  EXPECT_EQ(VarArrayElementToWrite(notArray, 0, varString), nullptr);

  // Held twice: neither, and a write through the checked function copies.
  const Variant second = any;
  EXPECT_EQ(VarArrayLoneAt(any, 1), nullptr);
  EXPECT_EQ(VarArrayElementToWrite(any, 1, varString), nullptr);
  VarArrayPut(any, Variant(std::string("mine")), {1});
  EXPECT_EQ(VarToStr(VarArrayGet(second, {1})), "");
  Variant* e = VarArrayElementToWrite(any, 1, varString);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(VarToStr(*e), "mine");
}

// Texts and arrays made while the process had one thread, then copied and
// dropped by several threads at once: every holder count stays exact (a
// plain count would lose updates here and free the value under a holder).
TEST(VariantHolders, CountsStayExactAcrossThreads) {
  Variant text = Variant(std::string("shared text"));
  Variant array = VarArrayCreate({0, 9}, varInteger);
  VarArrayPut(array, Variant(7), {3});
  Variant copy = text;  // counted before any thread exists
  EXPECT_EQ(VarStringHolders(text), 2);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200000; ++i) {
        Variant a = text;
        Variant b = array;
        Variant c = a;
      }
    });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(VarStringHolders(text), 2);
  copy = Variant();
  EXPECT_EQ(VarStringHolders(text), 1);
  EXPECT_EQ(VarToStr(text), "shared text");
  EXPECT_EQ(VarToStr(VarArrayGet(array, {3})), "7");
  Variant other = array;
  VarArrayPut(other, Variant(8), {3});  // copy on write: one holder was exact
  EXPECT_EQ(VarToStr(VarArrayGet(array, {3})), "7");
}

// Texts made in one thread and let go of in another, by threads that end
// while holding freed representations for reuse: every text keeps its bytes
// until its last holder lets go, however its memory was last used.
TEST(VariantHolders, TextsMadeAndLetGoOfByThreadsThatEnd) {
  const auto text = [](int i) { return "text number " + std::to_string(i); };
  std::vector<Variant> made;
  for (int i = 0; i < 5000; ++i) made.push_back(Variant(text(i)));
  std::vector<Variant> kept;
  for (int round = 0; round < 3; ++round) {
    std::vector<Variant> back;
    std::thread worker([&] {
      made.clear();  // this thread lets go of the main thread's texts
      for (int i = 0; i < 3000; ++i) {
        Variant v = Variant(text(i));
        if (i % 3 == 0) back.push_back(v);
      }
    });
    worker.join();
    for (int i = 0; i < 3000; ++i) made.push_back(Variant(text(round * 3000 + i)));
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(VarToStr(back[i]), text(static_cast<int>(i) * 3));
    kept.insert(kept.end(), back.begin(), back.end());
  }
  for (std::size_t i = 0; i < made.size(); ++i) ASSERT_EQ(VarToStr(made[i]), text(6000 + static_cast<int>(i)));
  for (const Variant& v : kept) EXPECT_EQ(VarStringHolders(v), 1);
}

// Made during another file's static initialisation, before main.
const AnsiString kEarlyOneByte = VarToStr(Variant("z"));
// Let go of after the main thread's own values at exit.
const Variant kLateText = Variant(std::string("let go of at exit, after the thread's own values"));

// A text of one byte, however it was made, shares the one representation of
// its byte, which keeps a holder of its own: it is never changed in place,
// and outlives every value that holds it.
TEST(VariantHolders, OneByteTextsShareOneRepresentation) {
  EXPECT_EQ(kEarlyOneByte, "z");
  const Variant a = Variant(std::string("x"));
  const Variant same[] = {Variant(std::string_view("x")), Variant(AnsiString("x")), Variant("x"),
                          VarAsType(Variant(AnsiString("x")), varOleStr)};
  for (const Variant& v : same) EXPECT_EQ(v.StringRep(), a.StringRep());
  EXPECT_NE(Variant("y").StringRep(), a.StringRep());
  for (const char c : {'\0', '\x7F', '\xFF'}) {
    const Variant v = Variant(std::string(1, c));
    EXPECT_EQ(v.VString(), std::string(1, c));
  }

  const int held = VarStringHolders(a);
  EXPECT_GE(held, 2);
  {
    Variant copy = a;
    EXPECT_EQ(VarStringHolders(a), held + 1);
    EXPECT_FALSE(VarStringAppendAlone(copy, "yz"));
    copy = copy + Variant("yz");
    EXPECT_EQ(VarToStr(copy), "xyz");
  }
  EXPECT_EQ(VarStringHolders(a), held);
  EXPECT_EQ(VarToStr(a), "x");
}

// The one-call assignment counts holders as the assignment does: the new
// value's up, the old one's down (the last holder's freed), none for a
// value assigned to itself or to a holder of the same text.
TEST(VariantHolders, OneCallAssignmentCountsAsTheAssignment) {
  Variant one = Variant(std::string("one")), two = Variant(std::string("two"));
  Variant slot = one;
  VarAssignShared(slot, two);
  EXPECT_EQ(VarStringHolders(one), 1);
  EXPECT_EQ(VarStringHolders(two), 2);
  EXPECT_EQ(VarToStr(slot), "two");
  VarAssignShared(slot, slot);
  VarAssignShared(slot, two);
  EXPECT_EQ(VarStringHolders(two), 2);
  VarAssignShared(slot, Variant(5));
  EXPECT_EQ(VarStringHolders(two), 1);
  EXPECT_EQ(slot.Type(), varInteger);
  VarAssignShared(slot, Variant(AnsiString()));  // the empty text owns nothing
  EXPECT_EQ(VarToStr(slot), "");

  Variant array = VarArrayCreate({0, 3}, varInteger);
  VarArrayPut(array, Variant(7), {1});
  VarAssignShared(slot, array);
  EXPECT_EQ(VarArrayElementToWrite(array, 1, varInteger), nullptr);  // held twice
  VarArrayPut(array, Variant(8), {1});  // copy on write
  EXPECT_EQ(VarToStr(VarArrayGet(slot, {1})), "7");
  VarAssignShared(slot, Variant(std::string("last")));  // the copy's last holder lets go
  EXPECT_NE(VarArrayElementToWrite(array, 1, varInteger), nullptr);
  Variant last = slot;
  VarAssignShared(slot, one);
  EXPECT_EQ(VarStringHolders(last), 1);
  EXPECT_EQ(VarStringHolders(one), 2);

  // An element assigned over the array's last holder: the element's text is
  // taken before the array (and with it the element) is let go of.
  Variant texts = VarArrayCreate({0, 1}, varOleStr);
  VarArrayPut(texts, Variant(std::string("kept")), {1});
  VarAssignShared(texts, *VarArrayElementToRead(texts, 1));
  EXPECT_EQ(VarToStr(texts), "kept");
  EXPECT_EQ(VarStringHolders(texts), 1);
}

// The objects a method's result is written over: texts of either kind
// shared with `shared` and `ole` or held alone, the empty text, values that
// own nothing, an array shared with `array`.
struct ObjectRow {
  const char* name;
  Variant slot;
};
std::vector<ObjectRow> ObjectRows(const Variant& shared, const Variant& ole, const Variant& array) {
  return {
      {"a shared text", shared},         {"a text held alone", Variant(std::string("alone"))},
      {"a shared OLE string", ole},      {"an OLE string held alone", Variant::FromOleStr("alone")},
      {"the empty text", Variant("")},   {"an integer", Variant(3)},
      {"a float", Variant(2.5)},         {"an array", array},
  };
}

// An integer written over a method's object ("s.Length()"): a text the
// object shares lets go of one holder, a text held alone (either kind) is
// freed, and any other value is replaced as the assignment replaces it.
TEST(VariantHolders, IntegerOverAText) {
  const Variant shared = Variant(std::string("shared text"));
  const Variant ole = Variant::FromOleStr("an OLE string");
  const Variant array = VarArrayCreate({0, 1}, varInteger);
  const std::vector<ObjectRow> rows = ObjectRows(shared, ole, array);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Variant slot = row.slot;
    const Variant& kept = row.slot;  // the row's own copy stays a holder
    const int before = VarStringHolders(kept);
    VarPutIntegerOver(slot, -7);
    EXPECT_EQ(slot.Type(), varInteger);
    EXPECT_EQ(slot.VInteger(), -7);
    if (before > 0) {
      EXPECT_EQ(VarStringHolders(kept), before - 1);
    }
  }
  EXPECT_EQ(VarStringHolders(shared), 2);  // the row's copy and this one
  EXPECT_EQ(VarStringHolders(ole), 2);
  Variant alone = Variant(std::string("no other holder"));
  VarPutIntegerOver(alone, 1);  // freed: the leak checks and the sanitizers see it
  EXPECT_EQ(alone.VInteger(), 1);
  Variant held = VarArrayCreate({0, 1}, varInteger);
  Variant copy = held;
  VarPutIntegerOver(copy, 2);
  EXPECT_NE(VarArrayElementToWrite(held, 1, varInteger), nullptr) << "the copy let go of the array";
}

// A method's text result moved over its object ("s.SubString(i, 1)"): the
// object's text loses a holder (freed with its last), the result's holder
// moves without a count, the result's slot is left empty, and an object that
// is no text is replaced as the move replaces it.
TEST(VariantHolders, TextMovedOverItsObject) {
  const Variant shared = Variant(std::string("shared text"));
  const Variant ole = Variant::FromOleStr("an OLE string");
  const Variant array = VarArrayCreate({0, 1}, varInteger);
  const std::vector<ObjectRow> rows = ObjectRows(shared, ole, array);
  const Variant result = Variant(std::string("the part"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Variant slot = row.slot;
    const int before = VarStringHolders(row.slot);
    Variant part = result;
    VarMoveTextOver(slot, part);
    EXPECT_EQ(slot.Type(), varString);
    EXPECT_EQ(slot.VString(), "the part");
    EXPECT_TRUE(part.IsEmpty()) << "the moved-from slot still holds the text";
    EXPECT_EQ(VarStringHolders(result), 2);  // the row's result and the slot
    if (before > 0) {
      EXPECT_EQ(VarStringHolders(row.slot), before - 1);
    }
  }
  EXPECT_EQ(VarStringHolders(result), 1);
  EXPECT_EQ(VarStringHolders(shared), 2);  // this one and the row's copy
  Variant one = Variant(std::string("x"));  // a one-byte text, shared by all its holders
  Variant object = Variant(std::string("object held alone"));
  VarMoveTextOver(object, one);
  EXPECT_EQ(object.VString(), "x");
}

// A text pushed over the slot above the stack's top, which holds a value
// that owns nothing or a text an earlier push left: the pushed text gains a
// holder, the slot's old text loses one (freed with its last), and a text
// copied onto itself keeps its count.
TEST(VariantHolders, TextCopiedOverAPushSlot) {
  const Variant pushed = Variant(std::string("pushed"));
  const Variant left = Variant(std::string("left behind"));
  const Variant oleLeft = Variant::FromOleStr("an OLE string left");
  const struct {
    const char* name;
    Variant slot;
  } rows[] = {
      {"a shared text", left},         {"a text held alone", Variant(std::string("alone"))},
      {"a shared OLE string", oleLeft}, {"the empty text", Variant("")},
      {"an integer", Variant(3)},       {"a boolean", Variant(true)},
      {"nothing", Variant()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Variant slot = row.slot;
    const int before = VarStringHolders(row.slot);
    VarCopyTextOver(slot, pushed);
    EXPECT_EQ(slot.Type(), varString);
    EXPECT_EQ(slot.VString(), "pushed");
    EXPECT_EQ(VarStringHolders(pushed), 2);
    if (before > 0) {
      EXPECT_EQ(VarStringHolders(row.slot), before - 1);
    }
    VarCopyTextOver(slot, slot);
    EXPECT_EQ(VarStringHolders(pushed), 2);
    EXPECT_EQ(slot.VString(), "pushed");
  }
  EXPECT_EQ(VarStringHolders(pushed), 1);
  EXPECT_EQ(VarStringHolders(left), 2);  // this one and the row's copy
  Variant slot = Variant(std::string("a text over the empty text"));
  VarCopyTextOver(slot, Variant(""));
  EXPECT_TRUE(slot.VString().empty());
  // A string array's element (an OLE string) read over a text local keeps
  // its kind, as the assignment does.
  const Variant element = Variant::FromOleStr("element");
  Variant local = Variant(std::string("local"));
  const Variant localCopy = local;
  VarCopyTextOver(local, element);
  EXPECT_EQ(local.Type(), varOleStr);
  EXPECT_EQ(local.VString(), "element");
  EXPECT_EQ(VarStringHolders(element), 2);
  EXPECT_EQ(VarStringHolders(localCopy), 1);
}

// A value's text to read: a string's own text in place, any other value's
// conversion kept for as long as the reference lives.
TEST(VariantText, ReadInPlaceOrConverted) {
  const Variant text = Variant(std::string("in place"));
  const VarTextRef direct(text);
  EXPECT_EQ(&*direct, &text.VString());
  const Variant ole = Variant::FromOleStr("ole");
  EXPECT_EQ(&*VarTextRef(ole), &ole.VString());
  const VarTextRef number(Variant(1234567));
  EXPECT_EQ(*number, "1234567");
  EXPECT_EQ(number->size(), 7u);
  const VarTextRef empty{Variant()};
  EXPECT_TRUE(empty->empty());
}

// The fast paths read a one-dimensional array's bounds from the head of its
// representation: they follow every change of shape (a redim, a copy made
// on write) and refuse other shapes and every index outside the bounds, the
// extreme ones included.
TEST(VariantArrayFastPaths, FollowTheShapeAndTheBounds) {
  Variant a = VarArrayCreate({1, 3}, varInteger);
  VarArrayRedim(a, 5);
  ASSERT_NE(VarArrayElementToRead(a, 5), nullptr);
  EXPECT_TRUE(VarArrayPutPlain(a, 5, Variant::FromInteger(4)));
  EXPECT_EQ(VarArrayGet(a, {5}).AsInteger(), 4);
  const Variant* e = nullptr;
  ASSERT_TRUE(VarArrayReadAt(a, 5, e));
  EXPECT_EQ(e->VInteger(), 4);
  VarArrayRedim(a, 2);
  EXPECT_EQ(VarArrayElementToRead(a, 3), nullptr);
  EXPECT_FALSE(VarArrayReadAt(a, 3, e));
  EXPECT_FALSE(VarArrayPutPlain(a, 3, Variant::FromInteger(1)));
  VarArrayRedim(a, 0);  // no elements
  EXPECT_EQ(VarArrayElementToRead(a, 1), nullptr);
  EXPECT_EQ(VarArrayElementToRead(a, 0), nullptr);

  Variant m = VarArrayCreate({0, 3, 0, 3}, varInteger);
  VarArrayRedim(m, 5);  // the last dimension grows; still two
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(VarArrayElementToRead(m, i), nullptr) << i;
    EXPECT_FALSE(VarArrayReadAt(m, i, e)) << i;
    EXPECT_FALSE(VarArrayPutPlain(m, i, Variant::FromInteger(1))) << i;
  }

  {
    Variant b = VarArrayCreate({-2, 2}, varInteger);
    const Variant keep = b;
    VarArrayPut(b, Variant::FromInteger(9), {-2});  // copied on write
    EXPECT_TRUE(VarArrayPutPlain(b, 2, Variant::FromInteger(8)));
    EXPECT_EQ(VarArrayGet(b, {2}).AsInteger(), 8);
    EXPECT_EQ(VarArrayGet(keep, {2}).AsInteger(), 0);
    EXPECT_EQ(VarArrayElementToRead(b, -3), nullptr);
    EXPECT_EQ(VarArrayElementToRead(b, 3), nullptr);
  }

  const struct {
    int low, high;
    int index;
    bool inside;
  } rows[] = {
      {INT_MAX - 2, INT_MAX, INT_MAX, true},     {INT_MAX - 2, INT_MAX, INT_MAX - 2, true},
      {INT_MAX - 2, INT_MAX, INT_MIN, false},    {INT_MAX - 2, INT_MAX, INT_MIN + 1, false},
      {INT_MAX - 2, INT_MAX, 0, false},          {INT_MAX - 2, INT_MAX, -1, false},
      {INT_MIN, INT_MIN + 2, INT_MIN, true},     {INT_MIN, INT_MIN + 2, INT_MIN + 2, true},
      {INT_MIN, INT_MIN + 2, INT_MAX, false},    {INT_MIN, INT_MIN + 2, INT_MIN + 3, false},
      {-5, 5, -6, false},                        {-5, 5, -5, true},
      {-5, 5, 6, false},                         {0, 0, 0, true},
      {0, 0, -1, false},                         {0, 0, 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.low << ".." << row.high << " [" << row.index << "]");
    Variant r = VarArrayCreate({row.low, row.high}, varInteger);
    const Variant* e = nullptr;
    EXPECT_EQ(VarArrayElementToRead(r, row.index) != nullptr, row.inside);
    EXPECT_EQ(VarArrayReadAt(r, row.index, e), row.inside);
    EXPECT_EQ(VarArrayPutPlain(r, row.index, Variant::FromInteger(5)), row.inside);
    if (row.inside) {
      EXPECT_EQ(VarArrayGet(r, {row.index}).AsInteger(), 5);
    }
  }
}

// The plain store writes only a value of the element type (no conversion)
// or any plain value into a variant array; the elements keep their type.
TEST(VariantArrayFastPaths, PlainStoreTakesTheElementTypeOnly) {
  Variant ints = VarArrayCreate({0, 1}, varInteger);
  EXPECT_FALSE(VarArrayPutPlain(ints, 0, Variant(2.5)));
  EXPECT_FALSE(VarArrayPutPlain(ints, 0, Variant(true)));
  Variant reals = VarArrayCreate({0, 1}, varDouble);
  EXPECT_FALSE(VarArrayPutPlain(reals, 0, Variant::FromInteger(2)));
  EXPECT_TRUE(VarArrayPutPlain(reals, 1, Variant(2.5)));
  EXPECT_EQ(VarArrayElementToRead(reals, 1)->Type(), varDouble);
  EXPECT_EQ(VarArrayElementToRead(reals, 1)->VDouble(), 2.5);
  Variant any = VarArrayCreate({0, 1}, varVariant);
  VarArrayPut(any, Variant(AnsiString("text")), {0});
  EXPECT_TRUE(VarArrayPutPlain(any, 0, Variant::FromInteger(3)));
  EXPECT_EQ(VarArrayElementToRead(any, 0)->Type(), varInteger);
  Variant scalar = Variant::FromInteger(1);
  EXPECT_FALSE(VarArrayPutPlain(scalar, 0, Variant::FromInteger(3)));

  // It tells the values that own something itself: a text (of either kind)
  // or an array is refused, into an array of its own type too; a boolean,
  // whose code shares the strings' bits, is taken.
  Variant texts = VarArrayCreate({0, 1}, varOleStr);
  // (Texts of two bytes: one of one byte has a holder of the process's own.)
  const Variant ole = Variant::FromOleStr("xy");
  EXPECT_FALSE(VarArrayPutPlain(texts, 0, ole));
  EXPECT_FALSE(VarArrayPutPlain(texts, 0, Variant(AnsiString("xy"))));
  EXPECT_FALSE(VarArrayPutPlain(any, 1, ole));
  EXPECT_FALSE(VarArrayPutPlain(any, 1, Variant(AnsiString("xy"))));
  EXPECT_FALSE(VarArrayPutPlain(any, 1, ints));
  EXPECT_FALSE(VarArrayPutPlain(ints, 1, ints));
  EXPECT_EQ(VarStringHolders(ole), 1);
  Variant flags = VarArrayCreate({0, 1}, varBoolean);
  EXPECT_TRUE(VarArrayPutPlain(flags, 1, Variant(true)));
  EXPECT_TRUE(VarArrayElementToRead(flags, 1)->VBoolean());
  EXPECT_TRUE(VarArrayPutPlain(any, 1, Variant(true)));
  EXPECT_EQ(VarArrayElementToRead(any, 1)->Type(), varBoolean);
}
