// The report window's page settings: margins (kept until the program ends)
// and the page options (reset at every document opened, set from a report's
// build record), and the values its page setup dialog edits.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/vcl/forms.h"

struct TReportPageSettings {
  // Millimetres; the header from the page top, the footer from its bottom.
  int LeftMM = 20, RightMM = 10, BottomMM = 18, TopMM = 18, HeaderMM = 10, FooterMM = 10;
  bool Mirror = false, Title = true, PageNumbers = true, Date = true, ProductLine = true;
  int Orientation = 0;  // 0 portrait, 1 landscape

  // The options a newly opened document starts with; the product line from
  // the registry value "ExtFlag" (bit 0; created with 1 when missing).
  void ResetOptions();
  // The options of a build record's "options" element: a present attribute
  // sets its option (non-zero is true; not a number gives 0 orientation,
  // no mirror, and the print switches on).
  void ReadOptions(const class TXMLTag* options);
  // How many page-height millimetres the decorations may scale by: the top
  // margin, at least 1, so a top margin of 0 mm still draws.
  int DecorationScaleMM() const noexcept { return TopMM > 0 ? TopMM : 1; }
};

// Bit 0 of "ExtFlag" under the product key (created with 1 when missing).
bool ReadProductLineFlag();

// The values the page setup dialog edits: loaded from the settings, and on
// OK written back with the spin values truncated to whole millimetres.
struct TPageSetupValues {
  double Top = 0, Bottom = 0, Left = 0, Right = 0, HeaderPos = 0, FooterPos = 0;
  bool MirrorMargins = false, PrintTitle = true, PrintPages = true, PrintDate = true;
  void Load(const TReportPageSettings& s);
  void Store(TReportPageSettings& s) const;
};

// The page setup dialog: margins and header/footer positions (spin edits
// 0..50 mm), mirror margins, and the title, page number and date switches.
class TPageControl;
class TTabSheet;
class TRVSpinEdit;
class TCheckBox;
class TButton;

class TfmPageSetup : public TForm {
  ZOT_CLASS(TfmPageSetup, TForm)
 public:
  explicit TfmPageSetup(TComponent* owner);
  // Shows the settings; on OK writes them back (spin values truncated to
  // whole millimetres) and answers true; otherwise nothing changes.
  bool Execute(int& top, int& bottom, bool& printDate, bool& printPages, bool& printTitle, bool& mirror,
               int& footer, int& header, int& right, int& left);
  bool Execute(TReportPageSettings& settings);
  // Sets the controls from the values and reads them back (the dialog's two
  // ends, also for callers that answer it themselves).
  void SetValues(const TPageSetupValues& v);
  TPageSetupValues Values() const;

  TPageControl* PageControl1;
  TTabSheet *TabSheet1, *TabSheet2;
  TRVSpinEdit *seTop, *seBottom, *seLeft, *seRight, *seTopC, *seBottomC;
  TCheckBox *ckMirrorMargins, *ckPrintTitle, *ckPrintPages, *ckPrintDate;
  TButton *Button1, *Button2;
};
