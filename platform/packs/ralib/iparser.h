// TIParser: the source tokenizer of the RALib editor. It reads a text token
// by token: identifiers, numbers, quoted strings, comments and single
// punctuation characters, with the comment and string rules of a language
// style. The editor's highlighters colour lines by its tokens.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

// psCpp: "/* */" block and "//" line comments, '...' and "..." strings;
// psPascal: "{ }", "(* *)" and "//" comments, '...' strings; psNone: no
// comments, both quotes.
enum TIParserStyle : int { psNone, psPascal, psCpp };

class TIParser {
 public:
  TIParser() = default;
  explicit TIParser(TIParserStyle style) : Style(style) {}

  TIParserStyle Style = psCpp;
  // The text to read; reading starts at its beginning.
  void SetText(std::string_view text) {
    text_ = text;
    pos_ = 0;
    token_start_ = 0;
  }
  // The next token, or "" at the end of the text. Blanks and line breaks
  // between tokens are skipped. A comment or string left open runs to the
  // end of the text.
  AnsiString Token();
  // Where the last token began, and where reading goes on (offsets).
  int TokenStart() const noexcept { return static_cast<int>(token_start_); }
  int PCPos() const noexcept { return static_cast<int>(pos_); }
  void SetPCPos(int value) { pos_ = static_cast<std::size_t>(value) < text_.size() ? value : text_.size(); }

  // Token kinds by their first characters.
  static bool IsIdentifierStart(char ch);
  static bool IsIdentifierChar(char ch);
  // A whole-token integer or real number ("12", "1.5", "2e-3").
  static bool IsNumber(std::string_view token);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t token_start_ = 0;
};
