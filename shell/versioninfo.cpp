// The main program's version block: compiled in, registered with the
// platform's version information, and read back through it.

#include "shell/versioninfo.h"

#include "platform/os/versioninfo.h"
#include "shell/core/globalstrings.h"

TProgramVersion ReadProgramVersion() {
  TVersionBlock b;
  b.ProductName = AnsiString(GlobalStrings::AppTitle);
  b.FileVersion = "7.0.0.1";
  b.ProductVersion = "7.0";
  b.CompanyName = "Ordwin Systems";
  b.LegalCopyright = AnsiString(CP1251("© 2026. Все права защищены."));
  b.Comments = AnsiString(CP1251("Выпуск 7.0"));
  b.LegalTrademarks = AnsiString(CP1251("ЗОТ - торговая марка Ordwin Systems."));
  RegisterProgramVersion(b);
  TVersionInfo info;
  TProgramVersion v;
  v.Valid = info.Valid();
  v.ProductName = info.ProductName();
  v.FileVersion = info.FileVersion();
  v.CompanyName = info.CompanyName();
  v.LegalCopyright = info.LegalCopyright();
  v.Comments = info.Comments();
  v.LegalTrademarks = info.LegalTrademarks();
  return v;
}
