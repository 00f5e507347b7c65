// Colouring rules of macro sources (the editor's macro-language mode): a
// line's text and its start state give the token class of every character
// and the state at the line's end; the per-line start states of a whole text
// (inside or outside a block comment) are kept in a table of 20001 lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

namespace zotcomp {

// Token classes used by the macro-language mode.
enum class THlClass : std::uint8_t { PlainText, Comment, Reserved, Strings, Symbol, Number, Identifer };

// Comment states at a line start.
inline constexpr std::uint8_t kOutside = 0;
inline constexpr std::uint8_t kInComment = 2;
// Lines whose start state is kept; later lines start outside.
inline constexpr int kMaxStateLines = 20001;
// Characters of a line that are coloured.
inline constexpr int kMaxAttrChars = 1024;

// A run of characters of one class.
struct THlSpan {
  int Start = 0;
  int Length = 0;
  THlClass Class = THlClass::PlainText;
  bool operator==(const THlSpan&) const = default;
};

// True for the reserved words of the macro language (exact letter case).
bool IsReservedWord(std::string_view token);
// The reserved words, in list order.
const std::vector<const char*>& ReservedWords();

// Colours one line: one class per character (at most kMaxAttrChars).
std::vector<THlClass> ColourLine(std::string_view line, std::uint8_t startState);
// The same as runs of equal class (for tests and painting).
std::vector<THlSpan> ColourSpans(std::string_view line, std::uint8_t startState);
// The comment state at the end of a line that starts in `state` (the state
// scan's rules: strings in double quotes skip, "//" does not stop the scan).
std::uint8_t LineEndState(std::string_view line, std::uint8_t state);

// The start states of a text's lines. Rescan rebuilds the whole table from
// the lines (the first always starts outside); StartState answers for any
// line (kOutside past the table).
class TCommentStates {
 public:
  template <typename GetLine>
  void Rescan(int lineCount, GetLine&& line) {
    const int n = lineCount < kMaxStateLines ? lineCount : kMaxStateLines;
    states_.assign(static_cast<std::size_t>(n > 0 ? n : 0), kOutside);
    std::uint8_t state = kOutside;
    for (int i = 0; i + 1 < n; ++i) {
      state = LineEndState(line(i), state);
      states_[static_cast<std::size_t>(i + 1)] = state;
    }
  }
  std::uint8_t StartState(int line) const {
    return line >= 0 && line < static_cast<int>(states_.size()) ? states_[static_cast<std::size_t>(line)] : kOutside;
  }
  const std::vector<std::uint8_t>& States() const noexcept { return states_; }

 private:
  std::vector<std::uint8_t> states_;
};

// Whether an edit's text can move a comment boundary ("*", "/" or a line break).
bool EditNeedsRescan(std::string_view text);

}  // namespace zotcomp
