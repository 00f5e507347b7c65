// Focus: the form-file drivers: every value type through the binary and text
// forms, the resource header, and errors on broken input.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"

namespace {

TFormObject Parse(const std::string& text) { return formfile::ReadText(text); }

// Text of a one-property form around `value`.
std::string OneProperty(const std::string& value) { return "object F: TForm\r\n  P =" + value + "\r\nend\r\n"; }

}  // namespace

TEST(FormFile, ValuesParseToTheirTypes) {
  struct Row {
    std::string text;
    TValueType type;
  };
  const Row rows[] = {
      {"5", vaInt8},
      {"-128", vaInt8},
      {"200", vaInt16},
      {"-40000", vaInt32},
      {"5000000000", vaInt64},
      {"$10", vaInt8},
      {"1.5", vaExtended},
      {"2E10", vaExtended},
      {"1.5s", vaSingle},
      {"12.25c", vaCurrency},
      {"36526d", vaDate},
      {"'abc'", vaString},
      {"'a'#13#10'b'", vaString},
      {"#1046'x'", vaWString},
      {"Foo", vaIdent},
      {"Form1.Edit1", vaIdent},
      {"True", vaTrue},
      {"false", vaFalse},
      {"nil", vaNil},
      {"Null", vaNull},
      {"[a, b]", vaSet},
      {"[]", vaSet},
      {"('x' 1 (2))", vaList},
      {"{0A0B}", vaBinary},
      {"<item X = 1 end item [3] end>", vaCollection},
  };
  for (const auto& r : rows) {
    TFormObject o = Parse(OneProperty(" " + r.text));
    ASSERT_EQ(o.Properties.size(), 1u) << r.text;
    EXPECT_EQ(o.Properties[0].Value.Type, r.type) << r.text;
  }
}

TEST(FormFile, ValueContents) {
  auto v = [](const std::string& t) { return Parse(OneProperty(" " + t)).Properties[0].Value; };
  EXPECT_EQ(v("-40000").Int, -40000);
  EXPECT_EQ(v("12.25c").Int, 122500);
  EXPECT_EQ(v("-0.0001c").Int, -1);
  EXPECT_EQ(v("'it''s' + ' ok'").Str, "it's ok");
  EXPECT_EQ(v("'a'#13#10'b'").Str, "a\r\nb");
  EXPECT_EQ(v("#1046'x'").WStr, u"\u0416x");
  EXPECT_EQ(v("#233#1046").WStr, u"\u00E9\u0416");  // #N is a code unit in a wide string
  EXPECT_EQ(v("#233").Str, "\xE9");                 // and a byte in a plain one
  EXPECT_EQ(v("{0a0B ff}").Str, std::string("\x0A\x0B\xFF"));
  EXPECT_EQ(v("[fsBold, fsItalic]").Set, (std::vector<AnsiString>{"fsBold", "fsItalic"}));
  EXPECT_EQ(v("'" + std::string(300, 'x') + "'").Type, vaLString);
  TFormValue coll = v("<item X = 1 end item [3] Y = 'z' end>");
  ASSERT_EQ(coll.Items.size(), 2u);
  EXPECT_FALSE(coll.Items[0].HasOrder);
  EXPECT_TRUE(coll.Items[1].HasOrder);
  EXPECT_EQ(coll.Items[1].Order, 3);
  EXPECT_EQ(coll.Items[1].Properties[0].Name, "Y");
  EXPECT_EQ(v("1.5").Float, 1.5L);
}

TEST(FormFile, HeaderAndStructure) {
  TFormObject o = Parse(
      "inherited Main: TMainForm\n"
      "  Font.Style = [fsBold]\n"
      "  object TTimer\n"
      "  end\n"
      "  inline Frame1: TFrame1 [2]\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(o.Flags, ffInherited);
  EXPECT_EQ(o.Name, "Main");
  EXPECT_EQ(o.ClassName, "TMainForm");
  EXPECT_EQ(o.Properties[0].Name, "Font.Style");
  ASSERT_EQ(o.Children.size(), 2u);
  EXPECT_EQ(o.Children[0].Name, "");
  EXPECT_EQ(o.Children[0].ClassName, "TTimer");
  EXPECT_EQ(o.Children[1].Flags, ffInline | ffChildPos);
  EXPECT_EQ(o.Children[1].ChildPos, 2);
}

// Every value type survives binary -> text -> binary byte for byte, and the
// text form printed from it reads back to the same tree.
TEST(FormFile, EveryValueTypeRoundTrips) {
  TFormObject root;
  root.ClassName = "TForm1";
  root.Name = "Form1";
  auto add = [&](const char* name, TFormValue v) { root.Properties.push_back({name, std::move(v)}); };
  for (std::int64_t n : {0LL, -1LL, 127LL, -129LL, 40000LL, -3000000000LL}) add("I", TFormValue::Integer(n));
  TFormValue f;
  for (long double x : {1.5L, 0.1L, -2.0L, 1e300L, 1e-4000L, 3.0L}) {
    f.Type = vaExtended;
    f.Float = x;
    add("E", f);
  }
  f.Type = vaSingle;
  f.Float = 0.1f;
  add("S", f);
  f.Type = vaDate;
  f.Float = 45000.25;
  add("Dt", f);
  TFormValue c;
  c.Type = vaCurrency;
  c.Int = -123456789;
  add("C", c);
  add("Str", TFormValue::String(AnsiString(CP1251("Привет, 'мир'\r\n"))));
  add("Long", TFormValue::String(std::string(700, 'q') + "\t"));
  TFormValue w;
  w.Type = vaWString;
  w.WStr = u"\u0416\u00E9\u4E2D";
  add("W", w);
  add("Id", TFormValue::Ident("clBtnFace"));
  add("T", TFormValue::Boolean(true));
  add("F", TFormValue::Boolean(false));
  TFormValue nil;
  nil.Type = vaNil;
  add("N", nil);
  TFormValue null;
  null.Type = vaNull;
  add("Nu", null);
  TFormValue bin;
  bin.Type = vaBinary;
  bin.Str = std::string("\x00\x01\xFE", 3) + std::string(70, 'z');
  add("B", bin);
  TFormValue empty;
  empty.Type = vaBinary;
  add("B0", empty);
  TFormValue set;
  set.Type = vaSet;
  set.Set = {"akLeft", "akTop"};
  add("Set", set);
  TFormValue list;
  list.Type = vaList;
  list.List = {TFormValue::String("a"), TFormValue::Integer(1), set};
  add("L", list);
  TFormValue coll;
  coll.Type = vaCollection;
  TFormCollectionItem it;
  it.Properties.push_back({"Width", TFormValue::Integer(50)});
  coll.Items.push_back(it);
  it.HasOrder = true;
  it.Order = 7;
  coll.Items.push_back(it);
  add("Coll", coll);
  TFormObject child;
  child.ClassName = "TPanel";
  child.Name = "P";
  child.Flags = ffInherited | ffChildPos;
  child.ChildPos = 1;
  root.Children.push_back(child);

  std::string bin1 = formfile::WriteBinary(root, true);
  TFormObject back = formfile::ReadBinaryForm(bin1);
  EXPECT_EQ(back, root);
  std::string text = formfile::WriteText(back);
  TFormObject fromText = formfile::ReadText(text);
  EXPECT_EQ(formfile::WriteBinary(fromText, true), bin1) << text;
  EXPECT_EQ(formfile::WriteText(fromText), text);
}

// The text form has no double of its own (as in the class library): a double
// reads back as an extended of the same value.
TEST(FormFile, DoubleBecomesExtendedThroughText) {
  TFormObject o;
  o.ClassName = "T";
  TFormValue d;
  d.Type = vaDouble;
  d.Float = 0.1;
  o.Properties.push_back({"D", d});
  EXPECT_EQ(formfile::ReadBinaryForm(formfile::WriteBinary(o, false)), o);
  TFormValue back = formfile::ReadText(formfile::WriteText(o)).Properties[0].Value;
  EXPECT_EQ(back.Type, vaExtended);
  EXPECT_EQ(static_cast<double>(back.Float), 0.1);
}

TEST(FormFile, ResourceHeaderLayout) {
  TFormObject o;
  o.ClassName = "TMyForm";
  o.Name = "MyForm";
  std::string b = formfile::WriteBinary(o, true);
  std::string header("\xFF\x0A\x00TMYFORM\x00\x30\x10", 13);
  ASSERT_GE(b.size(), header.size() + 4);
  EXPECT_EQ(b.substr(0, 13), header);
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = size * 256 + static_cast<unsigned char>(b[13 + i]);
  EXPECT_EQ(size, b.size() - 17);
  EXPECT_EQ(b.substr(17, 4), "TPF0");
  EXPECT_EQ(formfile::WriteBinary(o, false), b.substr(17));
}

TEST(FormFile, TextFormAtTheBinaryReaderIsAnInvalidStream) {
  std::string text = "object F: TForm\r\nend\r\n";
  try {
    formfile::ReadBinaryForm(text);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream format");
  }
  std::string badHeader("\xFF\x0A\x00X\x00\x30\x10\0\0\0\0TPF1", 15);
  EXPECT_THROW(formfile::ReadBinaryForm(badHeader), EReadError);
}

// Every truncation and many single-byte corruptions of a real form give the
// class library's read errors and never anything worse.
TEST(FormFile, BrokenBinaryGivesReadErrors) {
  TFormObject o = Parse(
      "object F: TForm\r\n  Caption = 'x'\r\n  Items.Strings = ('a' 'b')\r\n"
      "  Data = {0102}\r\n  Cols = <item W = 1 end>\r\n  W = #1046\r\n"
      "  object B: TButton\r\n    Tag = 70000\r\n  end\r\nend\r\n");
  std::string b = formfile::WriteBinary(o, true);
  for (std::size_t n = 0; n < b.size(); ++n) {
    try {
      formfile::ReadBinaryForm(b.substr(0, n));
      ADD_FAILURE() << "truncated at " << n << " was accepted";
    } catch (const EStreamError& e) {
      EXPECT_TRUE(std::string(e.what()) == "Stream read error" || std::string(e.what()) == "Invalid stream format");
    }
  }
  for (std::size_t i = 17; i < b.size(); ++i) {
    for (unsigned char x : {0x00, 0x01, 0x7F, 0xFF}) {
      std::string bad = b;
      bad[i] = static_cast<char>(x);
      try {
        formfile::ReadBinaryForm(bad);
      } catch (const EStreamError&) {
      }
    }
  }
  // Lengths that point far beyond the end.
  std::string huge = b.substr(0, 17) + std::string(
                                           "TPF0\x05TForm\x01"
                                           "F\x01P\x0C\xFF\xFF\xFF\x7F",
                                           20);
  EXPECT_THROW(formfile::ReadBinaryForm(huge), EReadError);
  std::string deep =
      "TPF0\x05TForm\x01"
      "F\x01P";
  deep += std::string(100000, '\x01');
  EXPECT_THROW(formfile::ReadBinaryForm(deep), EReadError);
}

// Nesting of objects or values at any depth ends in the nesting error, in
// both forms and in the converters, never in a stack overflow.
TEST(FormFile, NestingBeyondTheLimitIsRefused) {
  const int deep = 100000;
  std::string objects = "TPF0";
  for (int i = 0; i < deep; ++i)
    objects += std::string(
        "\x05TForm\x01"
        "F\x00",
        9);
  std::string lists = std::string(
                          "TPF0\x05TForm\x01"
                          "F\x01P",
                          13) +
                      std::string(deep, '\x01');
  for (const std::string& b : {objects, lists}) {
    try {
      formfile::ReadBinaryForm(b);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, "Nesting too deep");
    }
    try {
      TMemoryStream in, out;
      in.WriteBuffer(b.data(), b.size());
      in.SetPosition(0);
      ObjectBinaryToText(in, out);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, "Nesting too deep");
    }
  }
  std::string text;
  for (int i = 0; i < deep; ++i) text += "object F: TForm\n";
  std::string textLists = "object F: TForm\n  P = " + std::string(deep, '(') + "\nend\n";
  for (const std::string& t : {text, textLists}) {
    try {
      formfile::ReadText(t);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message.substr(0, 25), "Nesting too deep on line ");
    }
  }
  // Nesting inside the limit reads.
  std::string ok = "TPF0";
  for (int i = 0; i < formfile::kMaxNesting; ++i)
    ok += std::string(
        "\x05TForm\x01"
        "F\x00",
        9);
  ok += std::string(2 * formfile::kMaxNesting, '\0');
  EXPECT_EQ(formfile::ReadBinaryForm(ok).Children.size(), 1u);
}

TEST(FormFile, TextErrorsNameTheLine) {
  struct Row {
    std::string text;
    std::string message;
  };
  const Row rows[] = {
      {"thing F: TForm\nend\n", "'object' expected on line 1"},
      {"object F: TForm\n  Caption = 'abc\nend\n", "Unterminated string on line 2"},
      {"object F: TForm\n  Left 5\nend\n", "'=' expected on line 2"},
      {"object F: TForm\n  Left = 5\n", "'end' expected on line 3"},
      {"object F: TForm\n  Data = {0G}\nend\n", "Invalid binary value on line 2"},
      {"object F: TForm\n  S = [a b]\nend\n", "',' expected on line 2"},
      {"object F: TForm\nend\nend\n", "End of file expected on line 3"},
      {"object F: TForm\n  X = 99999999999999999999\nend\n", "Number expected on line 2"},
  };
  for (const auto& r : rows) {
    try {
      formfile::ReadText(r.text);
      ADD_FAILURE() << r.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
  std::string deep = "object F: TForm\n  X = " + std::string(10000, '(');
  EXPECT_THROW(formfile::ReadText(deep), EParserError);
}

TEST(FormFile, DetectsWhichFormAFileHolds) {
  EXPECT_TRUE(formfile::LooksLikeText("  object F: TForm"));
  EXPECT_TRUE(formfile::LooksLikeText("INHERITED F: TForm"));
  EXPECT_FALSE(formfile::LooksLikeText("TPF0"));
  EXPECT_FALSE(formfile::LooksLikeText("objects"));
  TFormObject o = formfile::ReadAny("object F: TForm\nend");
  EXPECT_EQ(formfile::ReadAny(formfile::WriteBinary(o, true)), o);
  EXPECT_EQ(formfile::ReadAny(formfile::WriteBinary(o, false)), o);
}

// A UTF-8 string (tag 20) keeps every character in the text form: those
// cp1251 lacks become #N codes (UTF-16 units), never '?'.
TEST(FormFile, Utf8StringsKeepEveryCharacterInText) {
  const std::string utf8 = "A\xD0\xB6\xE4\xB8\xAD\xF0\x9F\x98\x80'";  // A, zhe, a CJK sign, an emoji, a quote
  std::string b = std::string(
      "TPF0\x06TLabel\x02L1\x07"
      "Caption\x14",
      23);
  for (int i = 0; i < 4; ++i) b += static_cast<char>(utf8.size() >> (8 * i));
  b += utf8;
  b += std::string(2, '\0');
  TMemoryStream in, out;
  in.WriteBuffer(b.data(), b.size());
  in.SetPosition(0);
  ObjectBinaryToText(in, out);
  std::string text(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  EXPECT_EQ(text, "object L1: TLabel\r\n  Caption = 'A'#1078#20013#55357#56832''''\r\nend\r\n");
  // Read back, the text is a wide string with the same characters.
  TFormObject o = formfile::ReadText(text);
  ASSERT_EQ(o.Properties.size(), 1u);
  EXPECT_EQ(o.Properties[0].Value.Type, vaWString);
  EXPECT_EQ(o.Properties[0].Value.WStr, u"A\u0436\u4E2D\U0001F600'");
}

// Malformed bytes in a UTF-8 string read as the rest of the system reads
// them: '?' for each bad byte, and the next byte read on its own.
TEST(FormFile, MalformedUtf8StringsGiveOneQuestionMarkPerBadByte) {
  const struct {
    std::string utf8;
    const char* caption;
  } rows[] = {
      {"\xD0\x41", "'?A'"},       // a lead byte without its continuation
      {"\xC0\xAF", "'??'"},       // an overlong "/"
      {"\xED\xA0\x80", "'???'"},  // a surrogate
      {"B\xE4\xB8", "'B??'"},     // cut off at the end
  };
  for (const auto& r : rows) {
    std::string b = std::string(
        "TPF0\x06TLabel\x02L1\x07"
        "Caption\x14",
        23);
    for (int i = 0; i < 4; ++i) b += static_cast<char>(r.utf8.size() >> (8 * i));
    b += r.utf8;
    b += std::string(2, '\0');
    TMemoryStream in, out;
    in.WriteBuffer(b.data(), b.size());
    in.SetPosition(0);
    ObjectBinaryToText(in, out);
    const std::string text(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
    EXPECT_EQ(text, "object L1: TLabel\r\n  Caption = " + std::string(r.caption) + "\r\nend\r\n");
  }
}
