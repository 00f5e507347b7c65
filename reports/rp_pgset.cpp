#include "reports/rp_pgset.h"

#include <cmath>

#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"


namespace {
constexpr const char* kProductKey = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0";
}

bool ReadProductLineFlag() {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kProductKey, true)) return true;
    if (!reg.ValueExists("ExtFlag")) {
      reg.WriteInteger("ExtFlag", 1);
      return true;
    }
    return (reg.ReadInteger("ExtFlag") & 1) != 0;
  } catch (const Exception&) {
    return true;
  }
}

void TReportPageSettings::ResetOptions() {
  Orientation = 0;
  Mirror = false;
  Title = PageNumbers = Date = true;
  ProductLine = ReadProductLineFlag();
}

void TReportPageSettings::ReadOptions(const TXMLTag* options) {
  if (!options) return;
  const TXMLAttrList* a = options->Attr();
  auto flag = [&](const char* name, bool& target, bool notNumber) {
    if (!a->Has(name)) return;
    int v = 0;
    target = TryStrToInt(a->Value(name), v) ? v != 0 : notNumber;
  };
  if (a->Has("orientation")) Orientation = StrToIntDef(a->Value("orientation"), 0);
  flag("mirror", Mirror, false);
  flag("title", Title, true);
  flag("page", PageNumbers, true);
  flag("date", Date, true);
}

void TPageSetupValues::Load(const TReportPageSettings& s) {
  Top = s.TopMM;
  Bottom = s.BottomMM;
  Left = s.LeftMM;
  Right = s.RightMM;
  HeaderPos = s.HeaderMM;
  FooterPos = s.FooterMM;
  MirrorMargins = s.Mirror;
  PrintTitle = s.Title;
  PrintPages = s.PageNumbers;
  PrintDate = s.Date;
}

void TPageSetupValues::Store(TReportPageSettings& s) const {
  auto mm = [](double v) { return static_cast<int>(std::trunc(v)); };
  s.TopMM = mm(Top);
  s.BottomMM = mm(Bottom);
  s.LeftMM = mm(Left);
  s.RightMM = mm(Right);
  s.HeaderMM = mm(HeaderPos);
  s.FooterMM = mm(FooterPos);
  s.Mirror = MirrorMargins;
  s.Title = PrintTitle;
  s.PageNumbers = PrintPages;
  s.Date = PrintDate;
}
