// TZSIniFile: the ini file of the program's settings files (zot.ini and the
// two settings.ini). It reads a value of up to 4,094 characters whole and cuts
// a longer one there (the class library's own reads stop at 2,047); every
// typed read goes through that ReadString.
#pragma once

#include "platform/os/inifile.h"

class TZSIniFile : public TIniFile {
 public:
  // Longest value read back; longer values are cut to this length.
  static constexpr int kMaxValue = 4094;

  explicit TZSIniFile(const AnsiString& fileName) : TIniFile(fileName) {}

  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override;
};
