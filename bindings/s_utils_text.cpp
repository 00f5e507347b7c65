// The general function library: the methods of the built-in type string,
// the two character functions and the number and text list functions.
#include <cstdlib>
#include <vector>

#include "bindings/s_utils_p.h"
#include "macro/common/looproutines.h"
#include "platform/rtl/rxstrutils.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant_fast.h"

namespace sutils {

// ---------------------------------------------------------------------------
// Quoting with the quote character given as text (its first character).

AnsiString QuotedString(std::string_view s, std::string_view quote) {
  // An empty quote text has no first character, so quote[0] would read outside the view. The range
  // error comes before the call that needs it.
  if (quote.empty()) throw ERangeError(AnsiString(SRangeError));
  return AnsiQuotedStr(s, quote[0]);
}

// Counterpart of QuotedString: it hands the text to AnsiDequotedStr with the first character of
// `quote`, and an empty quote raises the same range error.
AnsiString ExtractQuotedString(std::string_view s, std::string_view quote) {
  if (quote.empty()) throw ERangeError(AnsiString(SRangeError));
  return AnsiDequotedStr(s, quote[0]);
}

// ---------------------------------------------------------------------------
// Number and text lists.

namespace {

// The tokens of `list`: maximal runs of characters that are not separators.
std::vector<std::string_view> Tokens(std::string_view list, std::string_view separators) {
  // The tokens are views into `list`, not copies, so the characters behind `list` must outlive the
  // returned vector.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  // Each round skips a run of separators, then takes the run of other characters after it. Empty
  // items therefore vanish: "1,,2;" split at ",;" gives "1" and "2".
  while (i < list.size()) {
    while (i < list.size() && separators.find(list[i]) != std::string_view::npos) ++i;
    const std::size_t start = i;
    while (i < list.size() && separators.find(list[i]) == std::string_view::npos) ++i;
    // Separators at the end of the list leave i == start == list.size(). Without this test "a;"
    // would yield an extra empty token.
    if (i > start) tokens.push_back(list.substr(start, i - start));
  }
  return tokens;
}

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return,
// the blanks of the C locale besides the space.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a number as the C library's atoi does: blanks, a sign, digits up to
// the first other character. `digits` tells whether any digit was read.
std::int32_t ReadNumber(std::string_view s, bool& digits) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  // At most one sign is taken. For "+-5" the digit loop then meets '-' at once, so the value is 0
  // and `digits` stays false.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Unsigned, because a long digit run may overflow: unsigned arithmetic wraps, while signed
  // overflow would be undefined. "4294967297" reads as 1.
  std::uint32_t value = 0;
  digits = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
    digits = true;
  }
  // Negating in unsigned arithmetic also serves the lowest number: "-2147483648" gives 2147483648
  // in `value`, and 0u - value has the bit pattern of -2147483648.
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// Drops the `digits` flag, so "abc" and "0" both give 0. Callers that must tell them apart use the
// overload above.
std::int32_t ReadNumber(std::string_view s) {
  bool digits = false;
  return ReadNumber(s, digits);
}

constexpr std::string_view kNumberSeparators = ",;";
constexpr std::string_view kTextSeparators = ";";

}  // namespace

// Checks the form of a number list in one pass with a small state machine. Bit 1 of `mode` allows
// commas and bit 2 semicolons, so 3 allows both and 0 only a single number. With mode 1, "1, 2"
// goes Digits, Start, Start, Digits and passes. Unlike GetListCount, this function reads the mode
// as bits.
bool IsNList(std::string_view text, int mode) {
  enum State { Start, Sign, Digits, After };
  if (text.empty()) return false;
  const bool commas = (mode & 1) != 0;
  const bool semicolons = (mode & 2) != 0;
  State state = Start;
  int blanks = 0;
  for (const char c : text) {
    if (c == ' ') {
      // Two blanks in a row are accepted, a third fails the whole text. Any other character sets
      // the count back to 0.
      if (++blanks > 2) return false;
      // A blank after digits closes the number, so only a separator or more blanks may follow: "1
      // 2" fails at the '2'.
      state = state == Digits || state == After ? After : Start;
      continue;
    }
    blanks = 0;
    if (c == ',' || c == ';') {
      if ((c == ',' && !commas) || (c == ';' && !semicolons)) return false;
      // A separator must follow a number, so ",1" and "1,,2" are refused.
      if (state != Digits && state != After) return false;
      state = Start;
    } else if (c == '+' || c == '-') {
      // A sign may only open a number: "1-2" fails because the state is Digits when '-' comes.
      if (state != Start) return false;
      state = Sign;
    } else if (c >= '0' && c <= '9') {
      if (state == After) return false;
      state = Digits;
    } else {
      return false;
    }
  }
  // The text must end in a number or in blanks after one. "1," ends in Start and "1,-" in Sign,
  // and both are refused.
  return state == Digits || state == After;
}

// A token counts as a number only when it holds digits: a token of letters
// would otherwise read as 0 and make every list "contain" 0.
bool IsInNList(int number, std::string_view list) {
  if (list.empty()) return false;
  std::vector<std::string_view> tokens = Tokens(list, kNumberSeparators);
  // A list of nothing but separators has no tokens and is then read as a whole. ";;" holds no
  // digits, so the answer is still false.
  if (tokens.empty()) tokens.push_back(list);
  for (const std::string_view token : tokens) {
    bool digits = false;
    const std::int32_t value = ReadNumber(token, digits);
    // Reading stops at the first character that is no digit, so 12 is found in "7;12x".
    if (digits && value == number) return true;
  }
  return false;
}

// Looks for an exact match: case counts and blanks are not trimmed, so "b" is not found in "a; b".
// An empty text is never found, because Tokens yields no empty tokens.
bool IsInSList(std::string_view text, std::string_view list) {
  if (list.empty()) return false;
  std::vector<std::string_view> tokens = Tokens(list, kTextSeparators);
  // A list of separators alone matches only the identical text, such as ";;" in ";;".
  if (tokens.empty()) return text == list;
  for (const std::string_view token : tokens)
    if (token == text) return true;
  return false;
}

// Here `mode` is a choice, not a set of bits: 1 splits at commas, 2 at semicolons, any other value
// at both. "1,2;3" counts 2 with mode 1 ("1" and "2;3"), 2 with mode 2 ("1,2" and "3") and 3 with
// mode 0.
int GetListCount(std::string_view list, int mode) {
  if (list.empty()) return 0;
  const std::string_view separators = mode == 1   ? std::string_view(",")
                                      : mode == 2 ? kTextSeparators
                                                  : kNumberSeparators;
  const std::size_t count = Tokens(list, separators).size();
  // A list that is not empty counts at least one item, even when it holds only separators.
  return count == 0 ? 1 : static_cast<int>(count);
}

int GetNListItem(int index, std::string_view list) {
  if (list.empty() || index < 0) return 0;
  // The first item needs no splitting, as ReadNumber stops at the first separator by itself: "7;8"
  // gives 7.
  if (index == 0) return ReadNumber(list);
  const std::vector<std::string_view> tokens = Tokens(list, kNumberSeparators);
  // An index past the last token gives 0, the same value as an item that is 0 or holds no number.
  return static_cast<std::size_t>(index) < tokens.size() ? ReadNumber(tokens[static_cast<std::size_t>(index)]) : 0;
}

// Items count from 0 and empty ones are not counted: item 1 of "a;;b" is "b". A negative index or
// one past the end gives an empty text, not an error.
AnsiString GetSListItem(int index, std::string_view list) {
  if (list.empty() || index < 0) return {};
  const std::vector<std::string_view> tokens = Tokens(list, kTextSeparators);
  // The token is copied into a string of its own, since it is only a view into `list`.
  return static_cast<std::size_t>(index) < tokens.size() ? AnsiString(tokens[static_cast<std::size_t>(index)])
                                                         : AnsiString();
}

// ---------------------------------------------------------------------------
// Callbacks.

namespace {

// The text a string method works on: the object slot's string (by reference
// when it already is one) converted once.
class TObjectText : public VarTextRef {
 public:
  explicit TObjectText(const TCall& c) : VarTextRef(c.Result()) {}
};

// The number after the name matches the count of argument types given at registration. The object
// is not counted: it lies in the result slot, which the callback later overwrites with its answer.
SU_CALLBACK(StrLength, 0)
  const int len = static_cast<int>(TObjectText(c)->size());
  // The length was taken into a local first, because writing the result replaces the text it was
  // measured on.
  VarPutIntegerOver(c.Result(), len);
SU_END

SU_CALLBACK(StrSetLength, 1)
  const int n = c.Int(0);
  AnsiString s = *TObjectText(c);
  // A length of 0 or less empties the text, which also keeps a negative number from turning into a
  // huge size_t. A longer length pads with blanks: "ab" set to 4 becomes "ab" and two blanks.
  s.resize(n <= 0 ? 0 : static_cast<std::size_t>(n), ' ');
  c.Result() = Variant(std::move(s));
SU_END

SU_CALLBACK(StrPos, 1)
  const int pos = Pos(*c.Text(0), *TObjectText(c));
  VarPutIntegerOver(c.Result(), pos);
SU_END

SU_CALLBACK(StrIsEmpty, 0)
  const bool empty = TObjectText(c)->empty();
  c.Result() = Variant(empty);
SU_END

SU_CALLBACK(StrSubString, 2)
  const std::int32_t from = c.Int(0);
  const std::int32_t count = c.Int(1);
  // Made before the object's text is let go of: the part is a view into it.
  Variant sub(SubText(*TObjectText(c), from, count));
  VarMoveTextOver(c.Result(), sub);
SU_END

SU_CALLBACK(StrUpperCase, 0)
  c.Result() = Variant(AnsiUpperCase(*TObjectText(c)));
SU_END

SU_CALLBACK(StrLowerCase, 0)
  c.Result() = Variant(AnsiLowerCase(*TObjectText(c)));
SU_END

SU_CALLBACK(StrTrim, 0)
  c.Result() = Variant(Trim(*TObjectText(c)));
SU_END

SU_CALLBACK(StrTrimLeft, 0)
  c.Result() = Variant(TrimLeft(*TObjectText(c)));
SU_END

SU_CALLBACK(StrTrimRight, 0)
  c.Result() = Variant(TrimRight(*TObjectText(c)));
SU_END

SU_CALLBACK(StrDelAllSpaces, 0)
  c.Result() = Variant(DelSpace(*TObjectText(c)));
SU_END

SU_CALLBACK(StrDelDoubleSpaces, 0)
  c.Result() = Variant(DelSpace1(*TObjectText(c)));
SU_END

SU_CALLBACK(StrCenter, 1)
  const int width = c.Int(0);
  c.Result() = Variant(CenterStr(*TObjectText(c), width));
SU_END

SU_CALLBACK(StrFindPart, 1)
  const AnsiString input = c.Str(0);
  // The object's text goes in as the first argument here. In StrPos it is the second, so the two
  // calls must not be patterned on each other.
  const int pos = FindPart(*TObjectText(c), input);
  VarPutIntegerOver(c.Result(), pos);
SU_END

SU_CALLBACK(StrExtractWord, 2)
  const int n = c.Int(0);
  const AnsiString delimiters = c.Str(1);
  // The delimiters become a set of single characters, not one separator string. The same holds for
  // the other word methods below.
  c.Result() = Variant(ExtractWord(n, *TObjectText(c), TCharSet(delimiters)));
SU_END

SU_CALLBACK(StrWordCount, 1)
  const AnsiString delimiters = c.Str(0);
  const int count = WordCount(*TObjectText(c), TCharSet(delimiters));
  VarPutIntegerOver(c.Result(), count);
SU_END

SU_CALLBACK(StrWordPos, 2)
  const int n = c.Int(0);
  const AnsiString delimiters = c.Str(1);
  const int pos = WordPosition(n, *TObjectText(c), TCharSet(delimiters));
  VarPutIntegerOver(c.Result(), pos);
SU_END

SU_CALLBACK(StrWordExists, 2)
  const AnsiString input = c.Str(0);
  const AnsiString delimiters = c.Str(1);
  // As with FindPart, the object's text is the first argument and the method's own argument the
  // second.
  const bool present = IsWordPresent(*TObjectText(c), input, TCharSet(delimiters));
  c.Result() = Variant(present);
SU_END

// Reads the text where it lies (a text walked character by character would
// otherwise be copied at every character).
SU_CALLBACK(StringGetChar, 2)
  const VarTextRef s = c.Text(0);
  const int index = c.Int(1);
  VarPutIntegerOver(c.Result(), CharCodeAt(*s, index));
SU_END

// Writes the caller's variable only after every check has passed.
SU_CALLBACK(StringPutChar, 3)
  AnsiString s = c.GetRef(0).AsString();
  // Kept as passed, because it is also the result. Only the low byte is stored: code 321 writes
  // character 65, yet the call returns 321.
  const Variant code = c.Arg(1);
  const char ch = static_cast<char>(code.AsInteger() & 0xFF);
  const int index = c.Int(2);
  // Must come before the access below: an index of 0 would turn into the largest size_t after the
  // subtraction.
  CheckCharIndex(s, index);
  // Indexes count from 1 in the macro language and from 0 here, so index 1 is s[0].
  s[static_cast<std::size_t>(index - 1)] = ch;
  c.SetRef(0, Variant(std::move(s)));
  c.Result() = code;
SU_END

// --- lists ---

SU_CALLBACK(CbIsNList, 2)
  c.Result() = Variant(IsNList(c.Str(0), c.Int(1)));
SU_END

SU_CALLBACK(CbIsInNList, 2)
  const int number = c.Int(0);
  c.Result() = Variant(IsInNList(number, c.Str(1)));
SU_END

SU_CALLBACK(CbIsInSList, 2)
  const AnsiString text = c.Str(0);
  c.Result() = Variant(IsInSList(text, c.Str(1)));
SU_END

SU_CALLBACK(CbGetListCount, 2)
  const AnsiString list = c.Str(0);
  c.Result() = Variant::FromInteger(GetListCount(list, c.Int(1)));
SU_END

SU_CALLBACK(CbGetNListItem, 2)
  const int index = c.Int(0);
  c.Result() = Variant::FromInteger(GetNListItem(index, c.Str(1)));
SU_END

SU_CALLBACK(CbGetSListItem, 2)
  const int index = c.Int(0);
  c.Result() = Variant(GetSListItem(index, c.Str(1)));
SU_END


}  // namespace

void RegisterStringMethods(TFunList* list) {
  // The instruction loop runs these itself for a text and integer arguments.
  macro::MarkLoopRoutine(macro::kTextLength, StrLength);
  macro::MarkLoopRoutine(macro::kTextSubString, StrSubString);
  macro::MarkLoopRoutine(macro::kTextPos, StrPos);
  macro::MarkLoopRoutine(macro::kTextCharCode, StringGetChar);
  // A method's type list names only the arguments after the object. Types and order must agree
  // with what the callback reads through c.Int, c.Str or c.Text, since the callback fetches them
  // by position.
  list->RegisterMethod("string.Length", StrLength, tInteger);
  list->RegisterMethod("string.SetLength", StrSetLength, tString, {tInteger});
  list->RegisterMethod("string.Pos", StrPos, tInteger, {tString});
  list->RegisterMethod("string.IsEmpty", StrIsEmpty, tBool);
  list->RegisterMethod("string.SubString", StrSubString, tString, {tInteger, tInteger});
  list->RegisterMethod("string.UpperCase", StrUpperCase, tString);
  list->RegisterMethod("string.LowerCase", StrLowerCase, tString);
  list->RegisterMethod("string.Trim", StrTrim, tString);
  list->RegisterMethod("string.TrimLeft", StrTrimLeft, tString);
  list->RegisterMethod("string.TrimRight", StrTrimRight, tString);
  list->RegisterMethod("string.DelAllSpaces", StrDelAllSpaces, tString);
  list->RegisterMethod("string.DelDoubleSpaces", StrDelDoubleSpaces, tString);
  list->RegisterMethod("string.Center", StrCenter, tString, {tInteger});
  list->RegisterMethod("string.FindPart", StrFindPart, tInteger, {tString});
  list->RegisterMethod("string.ExtractWord", StrExtractWord, tString, {tInteger, tString});
  list->RegisterMethod("string.WordCount", StrWordCount, tInteger, {tString});
  list->RegisterMethod("string.WordPos", StrWordPos, tInteger, {tInteger, tString});
  list->RegisterMethod("string.WordExists", StrWordExists, tBool, {tString, tString});
  // These two are plain functions, so the text is argument 0 and not the object slot.
  list->RegisterFunction("StringGetChar", StringGetChar, tInteger, {tString, tInteger});
  // ByRef belongs with GetRef(0) and SetRef(0) in the callback, which read and replace the
  // caller's variable.
  list->RegisterFunction("StringPutChar", StringPutChar, tInteger, {ByRef(tString), tInteger, tInteger});
}

// The position of the list differs: IsNList and GetListCount take it first, the four others after
// the number, text or index.
void RegisterListFunctions(TFunList* list) {
  list->RegisterFunction("IsNList", CbIsNList, tBool, {tString, tInteger});
  list->RegisterFunction("IsInNList", CbIsInNList, tBool, {tInteger, tString});
  list->RegisterFunction("IsInSList", CbIsInSList, tBool, {tString, tString});
  list->RegisterFunction("GetListCount", CbGetListCount, tInteger, {tString, tInteger});
  list->RegisterFunction("GetNListItem", CbGetNListItem, tInteger, {tInteger, tString});
  list->RegisterFunction("GetSListItem", CbGetSListItem, tString, {tInteger, tString});
}

}  // namespace sutils
