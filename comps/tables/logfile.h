// The per-table debug trace files: plain text, opened in append mode for
// every entry and closed at once, so several tables can share one file. An
// entry is "\n> <date time>" and up to three "\n\t<line>" lines; a
// continuation has only the lines. Writers never raise.
#pragma once

#include "platform/rtl/ansistring.h"

void logFileWriteNew(const AnsiString& fileName, const AnsiString& line1, const AnsiString& line2,
                     const AnsiString& line3);
// Nothing when all three lines are empty.
void logFileWriteInfo(const AnsiString& fileName, const AnsiString& line1, const AnsiString& line2,
                      const AnsiString& line3);
