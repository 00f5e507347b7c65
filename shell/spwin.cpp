// The splash window. Its picture is the skin folder's SPLASH image when the
// program ships one (see skin.h), else one drawn here.

#include "shell/spwin.h"
#include "shell/splashpicture.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "platform/os/files.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtbridge_graphics.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/globalstrings.h"
#include "shell/skin.h"
#include "shell/userwindows.h"
#include "shell/versioninfo.h"

// Shows a borderless window on top of the others during loading, with version texts, a message and
// a line that grows with progress. ShowSplash fills the texts and paints at once; SetSteps, Step
// and Finish then drive the width of Bevel1 from the shared counters steps_ and done_. HideAfter
// leaves the hiding to a timer. The picture and label helpers depend on no splash object, so
// another window can use them.
TSpWinForm* SpWinForm = nullptr;

namespace {

QImage DrawnSplashPicture(int width, int height, const AnsiString& titleText, const AnsiString& subtitle) {
  QImage img(width, height, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, QColor(250, 250, 255));
  g.setColorAt(1, QColor(190, 205, 235));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(0, 0, 128));
  QFont title("Arial");
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 110, width, 50), Qt::AlignHCenter | Qt::AlignVCenter, QStringFromAnsi(titleText));
  QFont sub("Arial");
  sub.setPixelSize(15);
  p.setFont(sub);
  p.drawText(QRect(0, 165, width, 24), Qt::AlignHCenter | Qt::AlignVCenter, QStringFromAnsi(subtitle));
  p.setPen(QColor(120, 130, 160));
  p.drawLine(10, 290, width - 11, 290);
  return img;
}

}  // namespace

// An unreadable file raises in LoadSkinPicture; the exception is swallowed and control falls
// through to the drawn picture, so a damaged skin cannot stop the start.
void LoadSplashPicture(TImage* image, const AnsiString& title, const AnsiString& subtitle) {
  AnsiString file = FindSkinImage(SkinFolder(), "SPLASH");
  if (!file.empty()) {
    try {
      TBitmap picture;
      LoadSkinPicture(file, picture);
      image->Picture()->SetGraphic(&picture);
      return;
    } catch (const std::exception&) {
      // A damaged picture: the drawn one serves.
    }
  }
  TBitmap bmp;
  bmp.Image().image = DrawnSplashPicture(382, 375, title, subtitle);
  image->Picture()->SetGraphic(&bmp);
}

TLabel* MakeSplashLabel(TForm* form, const char* name, int l, int t, int w, int h) {
  auto* label = new TLabel(form);
  label->SetName(name);
  label->SetParent(form);
  // Without this the label would fit itself to its caption, and the right-aligned version texts
  // would lose their fixed edge.
  label->SetAutoSize(false);
  label->SetTransparent(true);
  label->Font()->SetColor(clBlack);
  label->SetBounds(l, t, w, h);
  return label;
}

ZOT_CLASS_INFO(TSpWinForm) {}

TSpWinForm::TSpWinForm(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("SpWinForm");
  SetCaption(AnsiString(CP1251("Учётная Сводная Платформа")));
  SetBorderStyle(bsNone);
  SetBorderIcons({});
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesktopCenter);
  SetCursor(crHourGlass);
  Scaled = false;
  SetClientWidth(382);
  SetClientHeight(375);

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 382, 375);
  Image1->SetStretch(true);
  LoadPicture();

  Version = MakeSplashLabel(this, "Version", 255, 9, 116, 13);
  Version->SetAlignment(taRightJustify);
  Comments = MakeSplashLabel(this, "Comments", 255, 27, 116, 13);
  Comments->SetAlignment(taRightJustify);
  Copyrights = MakeSplashLabel(this, "Copyrights", 10, 298, 361, 31);
  Copyrights->SetWordWrap(true);
  TradeMarks = MakeSplashLabel(this, "TradeMarks", 10, 328, 361, 23);
  TradeMarks->SetWordWrap(true);
  TradeMarks->Font()->SetName("Courier New");
  TradeMarks->Font()->SetHeight(-8);

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetParent(this);
  Bevel1->SetShape(bsBottomLine);
  Bevel1->SetBounds(11, 349, kLineWidth, 6);

  MsgLabel = MakeSplashLabel(this, "MsgLabel", 10, 355, 361, 13);
  MsgLabel->SetCaption(AnsiString(CP1251("Загрузка...")));

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->OnTimer = [this](TObject*) {
    // The timer would fire again at each interval; switching it off makes the hiding happen once.
    Timer1->SetEnabled(false);
    Hide();
  };
}

TSpWinForm::~TSpWinForm() {
  if (SpWinForm == this) SpWinForm = nullptr;
}

void TSpWinForm::LoadPicture() {
  LoadSplashPicture(Image1, AnsiString(GlobalStrings::AppTitle), AnsiString(CP1251("Учётная Сводная Платформа")));
}

// Paints at once instead of waiting for the message loop, which may not run during loading. A
// hidden window is skipped.
void TSpWinForm::RepaintNow() {
  if (Widget()->isVisible()) Repaint();
}

void TSpWinForm::ShowSplash() {
  // Stops a pending HideAfter, which would otherwise hide the window just shown.
  Timer1->SetEnabled(false);
  TProgramVersion v = ReadProgramVersion();
  if (v.Valid) {
    Version->SetCaption(v.FileVersion);
    Copyrights->SetCaption(v.CompanyName + ", " + v.LegalCopyright);
    Comments->SetCaption(v.Comments);
    TradeMarks->SetCaption(v.LegalTrademarks);
  }
  Show();
  Repaint();
}

// Starts a new count with an empty line; call it before Step.
void TSpWinForm::SetSteps(int n) {
  steps_ = n;
  done_ = 0;
  Bevel1->SetWidth(0);
  RepaintNow();
}

void TSpWinForm::Step() {
  // Ignores surplus steps and, with steps_ at 0, also prevents the division by zero below.
  if (done_ >= steps_) return;
  ++done_;
  // The division drops the remainder: a line of 100 in 7 steps grows by 14 and ends at 98. Finish
  // sets the full width.
  Bevel1->SetWidth((kLineWidth / steps_) * done_);
  RepaintNow();
}

void TSpWinForm::Finish() {
  Bevel1->SetWidth(kLineWidth);
  RepaintNow();
}

void TSpWinForm::SetMessage(const AnsiString& text) {
  MsgLabel->SetCaption(text);
  RepaintNow();
}

void TSpWinForm::HideAfter(int ms) {
  // Switching the timer off and on restarts the wait, so a second call counts from its own moment.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(ms);
  Timer1->SetEnabled(true);
}
