// The restart program's window: the probe of the main program's guard, the
// progress line, and the start of the main program by absolute path.

#include "apps/switcher/switcher.h"

#include "platform/os/instance.h"
#include "platform/os/process.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include "shell/splashpicture.h"
#include "shell/versioninfo.h"

TfmSwitcher* fmSwitcher = nullptr;

ZOT_CLASS_INFO(TfmSwitcher) {}

AnsiString MainProgramFile() { return os::ProgramDir() + "ZOT"; }

TfmSwitcher::TfmSwitcher(TComponent* owner) : TForm(owner) {
  SetName("fmSwitcher");
  SetCaption(AnsiString(CP1251("ЗОТ - Switcher")));
  SetBorderStyle(bsNone);
  SetBorderIcons({});
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(382);
  SetClientHeight(375);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 382, 375);
  Image1->SetStretch(true);
  LoadSplashPicture(Image1, AnsiString(CP1251("Платформа ЗОТ")), AnsiString(CP1251("Перезапуск программы")));

  Copyrights = MakeSplashLabel(this, "Copyrights", 10, 298, 361, 31);
  Copyrights->SetWordWrap(true);
  Copyrights->Font()->SetName("MS Sans Serif");
  Copyrights->Font()->SetSize(8);
  MsgLabel = MakeSplashLabel(this, "MsgLabel", 10, 355, 361, 13);
  MsgLabel->SetCaption(AnsiString(CP1251("Загрузка...")));

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(bsBottomLine);
  Bevel1->SetBounds(11, 349, kLineWidth, 6);

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  OnShow = [this](TObject* sender) { FormShow(sender); };

  MainProgramRunning = [] { return os::TInstanceGuard::IsRunning("WZOT"); };
  StartMainProgram = [] { os::StartProcess(MainProgramFile()); };

  // The line starts empty and the first probe comes a second from now.
  Bevel1->SetWidth(0);
  Timer1->SetEnabled(true);
}

TfmSwitcher::~TfmSwitcher() {
  if (fmSwitcher == this) fmSwitcher = nullptr;
}

void TfmSwitcher::FormShow(TObject*) {
  TProgramVersion v = ReadProgramVersion();
  if (v.Valid) Copyrights->SetCaption(v.CompanyName + ", " + v.LegalCopyright);
}

void TfmSwitcher::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  // The eleventh tick finds the line full: the window closes, but the probe
  // below is still made, so a main program that ended in the last second is
  // still started.
  if (Bevel1->Width() >= kLineWidth) Close();
  Bevel1->SetWidth(Bevel1->Width() + kLineStep);
  ++Probes;
  if (MainProgramRunning()) {
    if (Bevel1->Width() <= kLineWidth) Timer1->SetEnabled(true);
    return;
  }
  Bevel1->SetWidth(kLineWidth);
  Close();
  Started = true;
  StartMainProgram();
}
