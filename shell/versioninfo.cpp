// The main program's version block.

#include "shell/versioninfo.h"

#include "shell/globalstrings.h"

TProgramVersion ReadProgramVersion() {
  TProgramVersion v;
  v.Valid = true;
  v.ProductName = AnsiString(GlobalStrings::AppTitle);
  v.FileVersion = "7.0.0.1";
  v.CompanyName = "Ordwin Systems";
  v.LegalCopyright = AnsiString(CP1251("© 2026. Все права защищены."));
  v.Comments = AnsiString(CP1251("Выпуск 7.0"));
  v.LegalTrademarks = AnsiString(CP1251("ЗОТ - торговая марка Ordwin Systems."));
  return v;
}
