// The version block of the main program: what the splash window and the
// about box show (file version, maker, copyright, comments, trademarks).
// On this platform it is compiled into the program instead of being read
// from a resource of the program file.
#pragma once

#include "platform/rtl/ansistring.h"

struct TProgramVersion {
  bool Valid = false;
  AnsiString ProductName;
  AnsiString FileVersion;
  AnsiString CompanyName;
  AnsiString LegalCopyright;
  AnsiString Comments;
  AnsiString LegalTrademarks;
};

TProgramVersion ReadProgramVersion();
