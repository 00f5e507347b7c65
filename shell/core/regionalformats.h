// The program's fixed regional formats: the ten items written into the
// program's own locale store at every start (never the desktop's settings),
// and the check that decides whether the bad-formats window is shown and
// whether the program may go on.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/rtl/formatsettings.h"

// Writes the ten regional items (grouping " ", decimal ".", date "/",
// currency decimals 2, time ":", short date "dd/MM/yyyy", metric, leading
// zeros, monetary "." and " ") into the program's locale store and reloads
// the global FormatSettings from it.
void SetRegionalFormats();

// The outcome of comparing formats with what the program needs. Cells is the
// bad-formats window's grid: row 0 the header, rows 1..7 the items, columns
// name, current, required, recommended (empty where nothing applies).
struct TFormatCheck {
  static constexpr int kRows = 8;
  static constexpr int kCols = 4;
  bool RequiredMismatch = false;     // the program must stop
  bool RecommendedMismatch = false;  // a warning only
  AnsiString Cells[kRows][kCols];

  // The window is shown when anything differs.
  bool ShowWindow() const { return RequiredMismatch || RecommendedMismatch; }
  // What CheckFormats answers: false only for a required mismatch.
  bool Passed() const { return !RequiredMismatch; }
};

// Compares `fs` with the required values (decimal ".", date "/", short date
// "dd/MM/yyyy" in any letter case, Latin or Russian letters, time ":") and
// the recommended ones (grouping " ", two currency decimals), and fills the
// grid with every row whichever values differ.
TFormatCheck CheckFormatSettings(const TFormatSettings& fs);
