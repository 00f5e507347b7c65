// Lexer: token kinds, comments, literals and escapes, zero bytes, the
// lexical errors with their frames and positions, and PeekToken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/compiler/compiler.h"
#include "platform/rtl/streams.h"

namespace {

// A compiler over `text` (cp1251 bytes), with no output.
struct LexFixture {
  // The compiler is given the address of source, so source has to be declared first: members are
  // built in declaration order and destroyed in reverse, which keeps the stream alive for as long
  // as the compiler exists.
  explicit LexFixture(const AnsiString& text) : source(text), compiler(&source, nullptr, "", "", "", "") {}
  TStringStream source;
  Compiler compiler;
};

// One token as text: one-character tokens as the character, the others as
// "code:value"; the end token as "<end>".
std::string Show(const TToken& t) {
  if (t.Code == tokEnd) return "<end>";
  // The code of a one-character token is the character itself, so code 43 prints as "+". The range
  // is printable ASCII without the blank; the named kinds in the tables below are 256 and up and
  // cannot fall into it.
  if (t.Code >= 33 && t.Code <= 126) {
    EXPECT_EQ(t.Text, std::string(1, static_cast<char>(t.Code)));
    EXPECT_EQ(t.Value.Type(), varInteger);
    return t.Text;
  }
  // Other tokens carry their content in Value and leave Text empty. Value holds cp1251 text, hence
  // the conversion before it is compared with UTF-8 expectations.
  EXPECT_TRUE(t.Text.empty());
  return std::to_string(t.Code) + ":" + Utf8FromAnsi(VarToStr(t.Value));
}

// All tokens up to the end token, joined by blanks; the end token itself is
// left out, and two more calls must give the end again.
std::string LexAll(Compiler& c) {
  std::string out;
  TToken t;
  // The bound ends the loop should the end token not come; the check after it then fails instead
  // of the test hanging.
  for (int guard = 0; guard < 1000; ++guard) {
    c.NextToken(t);
    if (t.Code == tokEnd) break;
    if (!out.empty()) out += ' ';
    out += Show(t);
  }
  EXPECT_EQ(t.Code, tokEnd);
  EXPECT_EQ(t.Value.Type(), varInteger);
  c.NextToken(t);
  EXPECT_EQ(t.Code, tokEnd);
  c.NextToken(t);
  EXPECT_EQ(t.Code, tokEnd);
  return out;
}

std::string LexAll(const AnsiString& text) {
  LexFixture f(text);
  return LexAll(f.compiler);
}

struct LexCase {
  const char* source;  // bytes as written (ASCII and escapes only)
  // Needed for sources with a zero byte, where measuring would stop too early: "a\0b c" is five
  // bytes, but its measured length is 1.
  std::size_t size;    // 0: up to the terminator
  const char* tokens;
};

}  // namespace

TEST(Lexer, TokenTable) {
  const LexCase cases[] = {
      // two-character operators are left to the parser
      {"a==b", 0, "256:a = = 256:b"},
      {"a!=b<=c>=d", 0, "256:a ! = 256:b < = 256:c > = 256:d"},
      {"x++ y--", 0, "256:x + + 256:y - -"},
      // numbers stay text; a fraction is three tokens
      {"1.5", 0, "258:1 . 258:5"},
      {"007 123456789012345678901234567890", 0, "258:007 258:123456789012345678901234567890"},
      {"0x1F 0X1f 0xdeadBEEF", 0, "262:1F 262:1f 262:deadBEEF"},
      // identifiers, case-sensitive keywords
      {"_ a_1 _macro If TRUE true", 0, "256:_ 256:a_1 1051:_macro 256:If 256:TRUE 1014:true"},
      // every one-character token
      {"+ - / * ( ) : = , ; > < $ . # [ ] ^ @ & ~ | % { } !", 0,
       "+ - / * ( ) : = , ; > < $ . # [ ] ^ @ & ~ | % { } !"},
      {"f(a,b)[1]", 0, "256:f ( 256:a , 256:b ) [ 258:1 ]"},
      // blanks: every byte 1..32
      {"a\x01\x02\t\x0b\x0c\r\n\x1f b", 0, "256:a 256:b"},
      // comments
      {"a // note\nb", 0, "256:a 256:b"},
      {"a // note\rb", 0, "256:a 256:b"},
      {"a //end", 0, "256:a"},
      {"a /* x\n y */ b", 0, "256:a 256:b"},
      {"/*/ b", 0, "256:b"},
      {"/*/", 0, ""},
      {"a /**/ b", 0, "256:a 256:b"},
      {"a /* /* inner */ b */", 0, "256:a 256:b * /"},
      {"a/b", 0, "256:a / 256:b"},
      {"a /", 0, "256:a /"},
      {"/// x\n/", 0, "/"},
      // string literals
      {"'a''b'", 0, "257:a 257:b"},
      {"\"it's\" 'say \"hi\"'", 0, "257:it's 257:say \"hi\""},
      {"''", 0, "257:"},
      {"'x\\q'", 0, "257:x\\q"},
      {"'x\\\\y'", 0, "257:x\\y"},
      {"'\\'", 0, "257:\\"},
      {"'line1\r\nline2'", 0, "257:line1\r\nline2"},
      // word ends at a quote: two tokens
      {"abc'x'", 0, "256:abc 257:x"},
      // a zero byte ends the text for good
      {"a\0b c", 5, "256:a"},
      {"a // c\0b", 8, "256:a"},
      {"a\0", 2, "256:a"},
      {"", 0, ""},
  };
  for (const LexCase& c : cases) {
    const std::size_t n = c.size ? c.size : std::char_traits<char>::length(c.source);
    EXPECT_EQ(LexAll(AnsiString(c.source, n)), c.tokens) << "source: " << c.source;
  }
}

// The raw strings show the source as the lexer sees it. The letters n, r and t work in both cases,
// and an unknown letter leaves the backslash in place, so \q stays two characters. Pairs are taken
// from left to right: in '\\n' the two backslashes give one, and the n after them is an ordinary
// letter.
TEST(Lexer, Escapes) {
  const struct {
    const char* source;
    const char* value;
  } cases[] = {
      {R"('a\nb')", "a\nb"}, {R"('a\Nb')", "a\nb"}, {R"('\r\R')", "\r\r"}, {R"('\t\T')", "\t\t"},
      {R"('\\')", "\\"},     {R"('\q')", "\\q"},   {R"("\")", "\\"},      {R"('\\n')", "\\n"},
  };
  for (const auto& c : cases) {
    LexFixture f(c.source);
    TToken t;
    f.compiler.NextToken(t);
    EXPECT_EQ(t.Code, tokString) << c.source;
    EXPECT_EQ(VarToStr(t.Value), c.value) << c.source;
  }
}

TEST(Lexer, EveryKeywordHasItsCode) {
  const struct {
    const char* word;
    int code;
  } keywords[] = {
      {"program", 1000}, {"module", 1025},   {"uses", 1024},      {"form", 1041},      {"var", 1003},
      {"declare", 1050}, {"func", 1029},     {"extfunc", 1031},   {"event", 1027},     {"main", 1036},
      {"ref", 1040},     {"if", 1016},       {"else", 1018},      {"while", 1019},     {"for", 1021},
      {"goto", 1002},    {"break", 1045},    {"continue", 1046},  {"switch", 1047},    {"case", 1048},
      {"default", 1049}, {"return", 1037},   {"integer", 1032},   {"float", 1033},     {"string", 1034},
      {"bool", 1035},    {"date", 1038},     {"variant", 1042},   {"true", 1014},      {"false", 1015},
      {"null", 1023},    {"and", 1043},      {"or", 1044},        {"not", 1009},       {"xor", 1008},
      {"bitAnd", 1006},  {"bitOr", 1007},    {"shl", 1010},       {"shr", 1011},       {"rem", 1012},
      {"mod", 1013},     {"_macro", 1051},   {"_keywords", 1052}, {"_filter", 1053},   {"_document", 1054},
      {"_menu", 1055},
  };
  // Keeps the table from losing or gaining a row unnoticed; a new keyword needs both a row and a
  // new count.
  ASSERT_EQ(std::size(keywords), 46u);
  for (const auto& k : keywords) {
    LexFixture f(k.word);
    TToken t;
    f.compiler.NextToken(t);
    EXPECT_EQ(t.Code, k.code) << k.word;
    EXPECT_EQ(VarToStr(t.Value), k.word);
  }
  // Keywords match exactly: other spellings are identifiers.
  EXPECT_EQ(LexAll("While BITAND Program bitand"), "256:While 256:BITAND 256:Program 256:bitand");
}

// A word is looked up among the keywords first, then among the named constants, and becomes an
// identifier if neither has it. Constant lookup respects case too, so clred does not find clRed.
TEST(Lexer, NamedConstantsBetweenKeywordsAndIdentifiers) {
  LexFixture f("clBlue clRed while clred");
  // Registered out of alphabetical order, so that an index following registration would differ
  // from the sorted one: clBlue gets 0, clRed 1 and while 2.
  f.compiler.ResConsts->AddConst("clRed", kwInteger, 255);
  f.compiler.ResConsts->AddConst("clBlue", kwInteger, 0xFF0000);
  f.compiler.ResConsts->AddConst("while", kwInteger, 1);  // hidden by the keyword
  // Indices are positions in the sorted table.
  int red, blue;
  ASSERT_TRUE(f.compiler.ResConsts->Find("clRed", red));
  ASSERT_TRUE(f.compiler.ResConsts->Find("clBlue", blue));
  EXPECT_EQ(LexAll(f.compiler), "261:" + std::to_string(blue) + " 261:" + std::to_string(red) +
                                    " 1019:while 256:clred");

  // A constant registered later moves the others; tokens follow the table.
  f.compiler.ResConsts->AddConst("aaFirst", kwInteger, 0);
  // The first pass left the cursor at the end, so it is put back to read the same text again; the
  // second token is clRed.
  f.compiler.Cursor = 0;
  ASSERT_TRUE(f.compiler.ResConsts->Find("clRed", red));
  TToken t;
  f.compiler.NextToken(t);
  f.compiler.NextToken(t);
  EXPECT_EQ(t.Code, tokNamedConst);
  EXPECT_EQ(t.Value.AsInteger(), red);
  // With aaFirst at 0 and clBlue at 1, clRed has moved from 1 to 2, so an index taken before a
  // registration may be stale after it.
  EXPECT_EQ(red, 2);
}

TEST(Lexer, PeekThenNextGiveTheSameToken) {
  LexFixture f("  alpha 'beta'");
  TToken peeked, next;
  f.compiler.PeekToken(peeked);
  EXPECT_EQ(f.compiler.Cursor, 0);
  f.compiler.NextToken(next);
  EXPECT_EQ(Show(peeked), "256:alpha");
  EXPECT_EQ(Show(next), "256:alpha");
  f.compiler.PeekToken(peeked);
  EXPECT_EQ(Show(peeked), "257:beta");
  // The mark stays where the peek's read began.
  EXPECT_EQ(f.compiler.Mark, 7);
  f.compiler.NextToken(next);
  EXPECT_EQ(Show(next), "257:beta");
  f.compiler.PeekToken(peeked);
  EXPECT_EQ(peeked.Code, tokEnd);
  f.compiler.NextToken(next);
  EXPECT_EQ(next.Code, tokEnd);
}

TEST(Lexer, CharacterPrimitives) {
  LexFixture f("ab");
  Compiler& c = f.compiler;
  EXPECT_EQ(c.PeekChar(), 'a');
  EXPECT_EQ(c.ReadChar(), 'a');
  EXPECT_EQ(c.ReadChar(), 'b');
  EXPECT_EQ(c.ReadChar(), '\0');  // at the end: 0, no move
  EXPECT_EQ(c.Cursor, 2);
  // Going back 5 from 2 would give -3; the cursor stops at 0 instead.
  c.UnreadChars(5);  // never below 0
  EXPECT_EQ(c.Cursor, 0);
  const TToken t = Compiler::MakeToken(tokIdentifier, "", Variant("x"));
  EXPECT_EQ(t.Code, tokIdentifier);
  EXPECT_EQ(VarToStr(t.Value), "x");
}

// Bad words are reported just past the whole word: in "x\n1.2e5" the tokens 1 and . are accepted
// first, and <2e5> ends at offset 7. Hexadecimal errors are placed at the mark, where the token's
// read began, leading blanks included. Their column is the offset itself on the first line and the
// distance from the line feed on a later one: in "a;\nbc  0xZ" the mark is 5 and the line feed 2,
// giving 3.
TEST(Lexer, ErrorsWithFramesAndPositions) {
  const struct {
    std::string source;  // UTF-8, converted to cp1251
    std::string message;  // UTF-8
    // Counted in cp1251 bytes: "йцу" ends at 3, though it takes six bytes in UTF-8.
    int sourcePos;
  } cases[] = {
      {"12ab", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильный идентификатор/Bad identifier <12ab>.", 4},
      // the next unread character is a line feed: the following line
      {"12ab\nx", "Синтаксическая ошибка/Syntax error in: (2 строка/line) \r\nНе правильный идентификатор/Bad identifier <12ab>.", 4},
      {"x\n1.2e5", "Синтаксическая ошибка/Syntax error in: (2 строка/line) \r\nНе правильный идентификатор/Bad identifier <2e5>.", 7},
      {"0x", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильный идентификатор/Bad identifier <0x>.", 2},
      {"йцу", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильный идентификатор/Bad identifier <йцу>.", 3},
      {"?x", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильный идентификатор/Bad identifier <?x>.", 2},
      {"abc?d", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильное имя идентификатора/Bad identifier name <abc?d>.", 5},
      {"abcж", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильное имя идентификатора/Bad identifier name <abcж>.", 4},
      {"a\\b", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНе правильное имя идентификатора/Bad identifier name <a\\b>.", 3},
      // hexadecimal errors carry a column, counted from the mark
      {"0xG1", "Синтаксическая ошибка/Syntax error in: (1 строка/line 0 пос./pos) \r\nНе правильная декларация 16-ной константы/Hex constant declaration error.", 0},
      {"ab 0x1Z", "Синтаксическая ошибка/Syntax error in: (1 строка/line 2 пос./pos) \r\nНе правильная декларация 16-ной константы/Hex constant declaration error.", 2},
      {"a;\nbc  0xZ", "Синтаксическая ошибка/Syntax error in: (2 строка/line 3 пос./pos) \r\nНе правильная декларация 16-ной константы/Hex constant declaration error.", 5},
      // unterminated literals and comments
      {"'abc", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНеожиданный конец файла в строковой константе/Unexpected EOF in string constant declaration (started in 1).", 4},
      {"x\n\"ab\ncd", "Синтаксическая ошибка/Syntax error in: (3 строка/line) \r\nНеожиданный конец файла в строковой константе/Unexpected EOF in string constant declaration (started in 2).", 8},
      {"a /* x\n", "Синтаксическая ошибка/Syntax error in: (2 строка/line) \r\nНеожиданный конец файла в блоке коментария/Unexpected EOF in comment block.", 7},
      {"/*", "Синтаксическая ошибка/Syntax error in: (1 строка/line) \r\nНеожиданный конец файла в блоке коментария/Unexpected EOF in comment block.", 2},
  };
  for (const auto& c : cases) {
    LexFixture f(AnsiFromUtf8(c.source));
    try {
      LexAll(f.compiler);
      // Reached only when the source was lexed without an exception; without this line such a row
      // would pass unchecked.
      ADD_FAILURE() << "no error for " << c.source;
    } catch (const ECompilerError& e) {
      EXPECT_EQ(Utf8FromAnsi(e.Message), c.message) << c.source;
      EXPECT_EQ(e.SourcePos, c.sourcePos) << c.source;
      EXPECT_EQ(e.HelpContext, 0);
    }
  }
}

TEST(Lexer, ZeroBytesInsideLiteralsAndComments) {
  const struct {
    AnsiString source;
    std::string_view message;
  } cases[] = {
      {AnsiString("'ab\0cd'", 7), Mres::eofinstring_err.substr(0, 20)},
      {AnsiString("/* \0 */ x", 9), Mres::eofincom_err},
  };
  for (const auto& c : cases) {
    LexFixture f(c.source);
    try {
      LexAll(f.compiler);
      ADD_FAILURE() << "no error";
    } catch (const ECompilerError& e) {
      // A search rather than a comparison, as the message arrives inside its frame. For the
      // literal just the first 20 characters are sought, because the full text goes on to name the
      // line where the literal started.
      EXPECT_NE(e.Message.find(c.message), AnsiString::npos) << Utf8FromAnsi(e.Message);
    }
  }
}

// Words and literals must not be cut or split at some buffer size: 5000 and 40000 characters have
// to come back in one token each.
TEST(Lexer, LongWordsAndLiterals) {
  const AnsiString ident(5000, 'q');
  const AnsiString literal(40000, 'z');
  LexFixture f(ident + " '" + literal + "'");
  TToken t;
  f.compiler.NextToken(t);
  EXPECT_EQ(t.Code, tokIdentifier);
  EXPECT_EQ(VarToStr(t.Value), ident);
  f.compiler.NextToken(t);
  EXPECT_EQ(t.Code, tokString);
  EXPECT_EQ(VarToStr(t.Value), literal);
}
