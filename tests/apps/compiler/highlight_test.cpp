// Colouring rules as a table: a line and its start state in, the class of
// each character and the state at the line's end out; the comment-state
// table over a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/compiler/highlight.h"

using namespace zotcomp;

namespace {

// One letter per character: . plain, c comment, r reserved, s string,
// y symbol, n number, i identifier.
std::string Classes(const std::string& line, std::uint8_t state) {
  std::string out;
  for (THlClass c : ColourLine(line, state)) out += ".crsyni"[static_cast<int>(c)];
  return out;
}

}  // namespace

TEST(Highlight, LineTable) {
  const struct {
    const char* line;
    std::uint8_t state;
    const char* classes;
    std::uint8_t endState;
  } rows[] = {
      {"program if", kOutside, "rrrrrrr.rr", kOutside},
      {"Program IF", kOutside, "iiiiiii.ii", kOutside},
      {"TNotifyEvent e;", kOutside, "rrrrrrrrrrrr.iy", kOutside},
      {"x = 12.5;", kOutside, "i.y.nnnny", kOutside},
      {"a = \"s/*\";", kOutside, "i.y.sssssy", kOutside},
      {"a = 's/*';", kOutside, "i.y.sssssy", kInComment},  // the state scan knows only double quotes
      {"// note /* open", kOutside, "ccccccccccccccc", kInComment},
      {"a /* b */ c", kOutside, "i.ccccccc.i", kOutside},
      {"a /* b", kOutside, "i.cccc", kInComment},
      {"still */ x", kInComment, "ccccccccci", kOutside},  // the start stays comment-coloured
      {"still inside", kInComment, "cccccccccccc", kInComment},
      {"0x1F", kOutside, "nnnn", kOutside},
      {"! & | $", kOutside, "i.i.i.i", kOutside},
      {"{ } ( ) ; @ ~", kOutside, "y.y.y.y.y.y.y", kOutside},
      {"_filter uses", kOutside, "rrrrrrr.rrrr", kOutside},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Classes(row.line, row.state), row.classes) << row.line;
    EXPECT_EQ(LineEndState(row.line, row.state), row.endState) << row.line;
  }
}

TEST(Highlight, SpansAndTheLengthLimit) {
  EXPECT_EQ(ColourSpans("if (x)", kOutside),
            (std::vector<THlSpan>{{0, 2, THlClass::Reserved}, {2, 1, THlClass::PlainText}, {3, 1, THlClass::Symbol},
                                  {4, 1, THlClass::Identifer}, {5, 1, THlClass::Symbol}}));
  // A token that reaches past the 1024th character ends the colouring.
  const std::string longLine = std::string(1020, ' ') + "integer";
  const auto classes = ColourLine(longLine, kOutside);
  ASSERT_EQ(classes.size(), 1024u);
  EXPECT_EQ(classes[1021], THlClass::PlainText);
  const std::string fits = std::string(1000, ' ') + "if";
  EXPECT_EQ(ColourLine(fits, kOutside)[1001], THlClass::Reserved);
}

TEST(Highlight, CommentStatesOfAText) {
  const std::vector<std::string> lines = {"a", "// x /* y", "b", "c */ d", "e", "\"/*\"", "f"};
  TCommentStates states;
  states.Rescan(static_cast<int>(lines.size()), [&](int i) { return std::string_view(lines[i]); });
  EXPECT_EQ(states.States(), (std::vector<std::uint8_t>{0, 0, 2, 2, 0, 0, 0}));
  EXPECT_EQ(states.StartState(100), kOutside);
  EXPECT_TRUE(EditNeedsRescan("*"));
  EXPECT_TRUE(EditNeedsRescan("\r\n"));
  EXPECT_FALSE(EditNeedsRescan("abc"));
  // The table keeps 20001 line starts; later lines start outside.
  std::vector<std::string> many(30000, "/*");
  states.Rescan(static_cast<int>(many.size()), [&](int i) { return std::string_view(many[i]); });
  EXPECT_EQ(states.States().size(), static_cast<std::size_t>(kMaxStateLines));
  EXPECT_EQ(states.StartState(20000), kInComment);
  EXPECT_EQ(states.StartState(20001), kOutside);
}
