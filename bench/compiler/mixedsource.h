// A generated module of everyday macro code and its Lua twin, for measuring
// the compiler on varied text: declarations, arithmetic, string work, calls
// of module functions and library functions, loops, conditions and switches,
// in functions of varied size with names made from words, so that no
// statement line repeats. The same seed always gives the same two texts.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct MixedSources {
  std::string Macro;  // a `module`, compiled with the real library tables
  std::string Lua;    // the same program in Lua 5.4
};

// About `lines` lines of macro source (the Lua text comes out about as long).
MixedSources MakeMixedSources(int lines, std::uint64_t seed);

// Lines that are not blank or a lone brace / `end`, and how many distinct
// ones among them: the measure of how little the text repeats itself.
struct LineVariety {
  int statementLines = 0;
  int distinctLines = 0;
};
LineVariety MeasureVariety(const std::string& text);

}  // namespace bench
