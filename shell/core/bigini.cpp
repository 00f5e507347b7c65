// The settings files' ini class: long values read whole up to 4,094 characters.

#include "shell/core/bigini.h"

AnsiString TZSIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
  // A 4096-byte buffer of which 4095 are offered: 4094 characters and the end.
  return ReadProfileString(section, ident, def, kMaxValue + 1);
}
