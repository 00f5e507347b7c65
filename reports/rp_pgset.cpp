/*
 * Carries page settings between three places: the options of a build record, the settings struct
 * and a modal dialog. Defaults come first and the XML attributes then override those that are
 * present, so ResetOptions has to run before ReadOptions. For editing, TPageSetupValues takes a
 * copy of the settings, the form shows it, and the copy is stored back after OK. The orientation
 * and the product line do not pass through the dialog and keep their values across an edit.
 */
#include "reports/rp_pgset.h"

#include <cmath>

#include "platform/os/registry.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"
#include "reports/dlgframe.h"


namespace {
constexpr const char* kProductKey = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0";
}

// Falls back to true when the key cannot be opened or a registry call raises an Exception, so the
// answer is false just when a value was read and its bit 0 is clear.
bool ReadProductLineFlag() {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The second argument lets OpenKey create a missing key, so this query can write to the
    // registry and needs matching rights on the machine-wide root.
    if (!reg.OpenKey(kProductKey, true)) return true;
    if (!reg.ValueExists("ExtFlag")) {
      reg.WriteInteger("ExtFlag", 1);
      return true;
    }
    // The other bits are ignored: 3 gives true, 2 gives false.
    return (reg.ReadInteger("ExtFlag") & 1) != 0;
  } catch (const Exception&) {
    return true;
  }
}

// Leaves the six millimetre fields alone, so margins set earlier outlive the opening of another
// document.
void TReportPageSettings::ResetOptions() {
  Orientation = 0;
  Mirror = false;
  Title = PageNumbers = Date = true;
  ProductLine = ReadProductLineFlag();
}

// A null element or a missing attribute leaves the current values as they are. The product line is
// not read from here.
void TReportPageSettings::ReadOptions(const TXMLTag* options) {
  if (!options) return;
  const TXMLAttrList* a = options->Attr();
  // Text that is no number takes the caller's fallback: "0" gives false and "2" true for each
  // switch, while "yes" gives false for mirror but true for title.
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

// Fields without a counterpart in the dialog are left untouched in s, so pass the settings being
// edited, not a fresh struct, when those fields matter.
void TPageSetupValues::Store(TReportPageSettings& s) const {
  // Truncation, not rounding: 18.9 is stored as 18.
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

// ---------------------------------------------------------------------------
// The dialog.

ZOT_CLASS_INFO(TfmPageSetup) {}

// Controls are created with the form as owner, which frees them; the parent set beside it decides
// where they appear.
TfmPageSetup::TfmPageSetup(TComponent* owner) : TForm(owner) {
  auto* bottom = SetUpDialogFrame(this, "fmPageSetup", AnsiFromUtf8("Параметры страницы"), 384, 283);
  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  auto tab = [this](const char* name, const char* caption) {
    auto* t = new TTabSheet(this);
    t->SetName(name);
    t->SetPageControl(PageControl1);
    t->SetCaption(AnsiFromUtf8(caption));
    return t;
  };
  TabSheet1 = tab("TabSheet1", "Поля страницы");
  TabSheet2 = tab("TabSheet2", "Дополнительно");
  auto group = [this](TWinControl* parent, const char* caption, int x, int y, int w, int h) {
    auto* g = new TGroupBox(this);
    g->SetParent(parent);
    g->SetCaption(AnsiFromUtf8(caption));
    g->SetBounds(x, y, w, h);
    return g;
  };
  // The label takes 60 pixels and the edit starts 62 to the right of x: seLeft at x = 186 has its
  // edit from 248 to 328, inside the 360 wide group.
  auto spin = [this](TWinControl* parent, const char* name, const char* label, int x, int y) {
    auto* l = new TLabel(this);
    l->SetParent(parent);
    l->SetCaption(AnsiFromUtf8(label));
    l->SetBounds(x, y + 3, 60, 16);
    auto* s = new TRVSpinEdit(this);
    s->SetName(name);
    s->SetParent(parent);
    s->SetBounds(x + 62, y, 80, 22);
    s->SetIncrement(1);
    s->SetMinValue(0);
    s->SetMaxValue(50);
    s->SetMaxLength(10);
    return s;
  };
  TGroupBox* area = group(TabSheet1, "Область печати", 8, 8, 360, 80);
  seTop = spin(area, "seTop", "Сверху", 10, 20);
  seBottom = spin(area, "seBottom", "Снизу", 10, 48);
  seLeft = spin(area, "seLeft", "Слева", 186, 20);
  seRight = spin(area, "seRight", "Справа", 186, 48);
  TGroupBox* cols = group(TabSheet1, "Колонтитулы", 8, 94, 360, 54);
  seTopC = spin(cols, "seTopC", "Сверху", 10, 20);
  seBottomC = spin(cols, "seBottomC", "Снизу", 186, 20);
  auto check = [this](TWinControl* parent, const char* name, const char* caption, int y) {
    auto* c = new TCheckBox(this);
    c->SetName(name);
    c->SetParent(parent);
    c->SetCaption(AnsiFromUtf8(caption));
    c->SetBounds(12, y, 330, 20);
    return c;
  };
  ckMirrorMargins = check(TabSheet1, "ckMirrorMargins", "Зеркальные поля", 158);
  ckPrintTitle = check(TabSheet2, "ckPrintTitle", "Печать названия отчета", 14);
  ckPrintPages = check(TabSheet2, "ckPrintPages", "Печать нумерации страниц", 40);
  ckPrintDate = check(TabSheet2, "ckPrintDate", "Печать даты отчета", 66);
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(bottom);
  Button1->SetBounds(214, 8, 75, 25);
  Button1->SetCaption(AnsiFromUtf8("ОК"));
  Button1->SetDefault(true);
  // A modal result on a button closes the modal form with that result; Execute tests for mrOk.
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(bottom);
  Button2->SetBounds(298, 8, 75, 25);
  Button2->SetCaption(AnsiFromUtf8("Отмена"));
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

// Also returns to the first tab, so a form shown again does not open on the tab last used.
void TfmPageSetup::SetValues(const TPageSetupValues& v) {
  seTop->SetValue(v.Top);
  seBottom->SetValue(v.Bottom);
  seLeft->SetValue(v.Left);
  seRight->SetValue(v.Right);
  seTopC->SetValue(v.HeaderPos);
  seBottomC->SetValue(v.FooterPos);
  ckMirrorMargins->SetChecked(v.MirrorMargins);
  ckPrintTitle->SetChecked(v.PrintTitle);
  ckPrintPages->SetChecked(v.PrintPages);
  ckPrintDate->SetChecked(v.PrintDate);
  PageControl1->SetActivePage(TabSheet1);
}

TPageSetupValues TfmPageSetup::Values() const {
  TPageSetupValues v;
  v.Top = seTop->Value();
  v.Bottom = seBottom->Value();
  v.Left = seLeft->Value();
  v.Right = seRight->Value();
  v.HeaderPos = seTopC->Value();
  v.FooterPos = seBottomC->Value();
  v.MirrorMargins = ckMirrorMargins->Checked();
  v.PrintTitle = ckPrintTitle->Checked();
  v.PrintPages = ckPrintPages->Checked();
  v.PrintDate = ckPrintDate->Checked();
  return v;
}

// The settings are written only after mrOk, so cancelling or closing the window leaves them as
// they were.
bool TfmPageSetup::Execute(TReportPageSettings& settings) {
  TPageSetupValues v;
  v.Load(settings);
  SetValues(v);
  if (ShowModal() != mrOk) return false;
  Values().Store(settings);
  return true;
}

// Mind the argument order: footer comes before header and right before left. The integers share
// one type, so a swapped pair still compiles. The values go through a local struct, and the
// caller's variables change only on success.
bool TfmPageSetup::Execute(int& top, int& bottom, bool& printDate, bool& printPages, bool& printTitle, bool& mirror,
                           int& footer, int& header, int& right, int& left) {
  TReportPageSettings s;
  s.TopMM = top;
  s.BottomMM = bottom;
  s.Date = printDate;
  s.PageNumbers = printPages;
  s.Title = printTitle;
  s.Mirror = mirror;
  s.FooterMM = footer;
  s.HeaderMM = header;
  s.RightMM = right;
  s.LeftMM = left;
  if (!Execute(s)) return false;
  top = s.TopMM;
  bottom = s.BottomMM;
  printDate = s.Date;
  printPages = s.PageNumbers;
  printTitle = s.Title;
  mirror = s.Mirror;
  footer = s.FooterMM;
  header = s.HeaderMM;
  right = s.RightMM;
  left = s.LeftMM;
  return true;
}
