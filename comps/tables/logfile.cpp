// The debug trace file writers.
#include "comps/tables/logfile.h"

#include <cstdio>

#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"

namespace {

// Appends trace entries to text files for the two public writers. Both open the file, pass their
// lines through one helper that skips empty ones, and close it again, so no handle is kept between
// entries; only the new-entry writer puts a date and time heading first.
void WriteLines(std::FILE* f, const AnsiString& a, const AnsiString& b, const AnsiString& c) {
  for (const AnsiString* s : {&a, &b, &c})
    if (!s->empty()) std::fprintf(f, "\n\t%s", s->c_str());
}

std::FILE* OpenAppend(const AnsiString& fileName) {
  return std::fopen(os::NativePath(fileName).c_str(), "a");
}

}  // namespace

void logFileWriteNew(const AnsiString& fileName, const AnsiString& line1, const AnsiString& line2,
                     const AnsiString& line3) {
  try {
    AnsiString head = DateTimeToStr(Now());
    std::FILE* f = OpenAppend(fileName);
    // A file that cannot be opened drops the entry silently.
    if (!f) return;
    std::fprintf(f, "\n> %s", head.c_str());
    WriteLines(f, line1, line2, line3);
    std::fclose(f);
  } catch (...) {
  }
}

void logFileWriteInfo(const AnsiString& fileName, const AnsiString& line1, const AnsiString& line2,
                      const AnsiString& line3) {
  // Returning before the open matters: append mode would create a missing file.
  if (line1.empty() && line2.empty() && line3.empty()) return;
  try {
    std::FILE* f = OpenAppend(fileName);
    if (!f) return;
    WriteLines(f, line1, line2, line3);
    std::fclose(f);
  } catch (...) {
  }
}
