// The about box and its scrolling credits panel.

#include "shell/about.h"

#include <QPainter>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include "shell/descview.h"
#include "shell/userwindows.h"
#include "shell/versioninfo.h"

// Puts the program's version text and its scrolling credits in one area of a modal window. The
// text view is a child of the credits panel, so activating the panel hides the text and stopping
// it brings the text back. A double click on the text starts the credits, and one on the panel,
// exposed by then, ends them. Execute refills the text before showing the window and stops the
// credits on both ways out. The code here clears the global pointer but leaves setting it to
// whoever creates the form.
TAboutBox* AboutBox = nullptr;

ZOT_CLASS_INFO(TCreditsPanel) {}

TCreditsPanel::TCreditsPanel(TComponent* owner)
    : TCustomControl(owner), lines_(std::make_unique<TStringList>()), timer_(new TTimer(this)) {
  SetColor(clWhite);
  SetParentColor(false);
  // Off until SetActive turns it on, so an idle panel neither counts nor repaints.
  timer_->SetEnabled(false);
  timer_->SetInterval(40);
  timer_->OnTimer = [this](TObject*) {
    ++offset_;
    int lineHeight = 17;
    // With the height of 270 and 14 lines set below, the limit is 270 + 14 * 17 = 508. At 508 the
    // last line's bottom edge is at 0, just out of view, and the next tick starts over. The line
    // height must match the one in PaintWidget.
    if (offset_ > Height() + lines_->Count() * lineHeight) offset_ = 0;  // round again
    Invalidate();
  };
}

TCreditsPanel::~TCreditsPanel() = default;

int TCreditsPanel::Interval() const { return timer_->Interval(); }

void TCreditsPanel::SetInterval(int ms) { timer_->SetInterval(ms); }

void TCreditsPanel::SetActive(bool value) {
  // A repeated call with the same state must not restart the scroll; it also lets Execute call
  // SetActive(false) without knowing the state.
  if (value == active_) return;
  active_ = value;
  offset_ = 0;
  // This covers whatever children the panel has, so stopping also shows a child that was hidden
  // for some other reason.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetVisible(!value);
  timer_->SetEnabled(value);
  Invalidate();
}

void TCreditsPanel::PaintWidget(QPainter& painter) {
  painter.fillRect(QRect(0, 0, Width(), Height()), Qt::white);
  if (!active_) return;
  QFont font("Arial");
  font.setPixelSize(13);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int lineHeight = 17;
  // At offset 0 the first line lies just below the lower edge; at 17 it is fully in view.
  int y = Height() - offset_;
  for (int i = 0; i < lines_->Count(); ++i, y += lineHeight)
    painter.drawText(QRect(8, y, Width() - 16, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringFromAnsi(lines_->Strings(i)));
}

void TCreditsPanel::DoDblClick() {
  TCustomControl::DoDblClick();
  if (active_) SetActive(false);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TAboutBox) {}

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("AboutBox");
  SetCaption(AnsiString(CP1251("О программе")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(441);
  SetClientHeight(324);

  SecretPanel1 = new TCreditsPanel(this);
  SecretPanel1->SetName("SecretPanel1");
  SecretPanel1->SetParent(this);
  SecretPanel1->SetBounds(8, 8, 425, 270);
  for (std::string_view line : {
           CP1251(""), CP1251(""), CP1251("Платформа ЗОТ"), CP1251("Учётная Сводная Платформа"), CP1251(""),
           CP1251("Разработка"), CP1251("Ordwin Systems"), CP1251(""), CP1251("Инструменты и библиотеки"),
           CP1251("C++20, Qt 6, SQLite, omniORB, pugixml, libzip, libsodium"), CP1251(""),
           CP1251("Спасибо авторам этих библиотек."), CP1251(""), CP1251("Для остановки щелкните дважды мышью..."),
       })
    SecretPanel1->Lines()->Add(AnsiString(line));

  rv2 = new TDescView(this);
  rv2->SetName("rv2");
  // The panel, not the form, is the parent, because SetActive hides and shows the panel's own
  // children.
  rv2->SetParent(SecretPanel1);
  rv2->SetAlign(alClient);
  rv2->OnDblClick = [this](TObject*) { SecretPanel1->SetActive(true); };

  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetBounds(183, 290, 75, 25);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetDefault(true);
  btOk->SetCancel(true);
  btOk->SetModalResult(mrOk);
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FillInformation() {
  TProgramVersion v = ReadProgramVersion();
  rv2->Clear();
  rv2->AddNL(AnsiString(CP1251("Информация о программе")), 1, 1);
  if (v.Valid) {
    rv2->AddNL(AnsiString(CP1251("Название: ")), 2, 7);
    rv2->Add(v.ProductName, 0);
    rv2->AddNL(AnsiString(CP1251("Версия: ")), 2, 7);
    rv2->Add(v.FileVersion, 0);
    rv2->AddBreak(3, static_cast<TColor>(8421504));
    rv2->AddNL(AnsiString(CP1251("Авторские права: ")), 2, 7);
    rv2->AddNL(v.CompanyName + ", " + v.LegalCopyright, 0, 2);
    rv2->AddNL(AnsiString(CP1251("Примечание: ")), 2, 7);
    rv2->AddNL(v.Comments, 0, 2);
    rv2->AddNL(AnsiString(CP1251("Торговые марки и кредиты: ")), 2, 7);
    rv2->AddNL(v.LegalTrademarks, 0, 2);
  } else {
    rv2->AddNL(AnsiString(CP1251("Информация не найдена.")), 6, 6);
  }
  rv2->Format();
}

void TAboutBox::Execute() {
  try {
    FillInformation();
    SetActiveControl(btOk);
    ShowModal();
  } catch (...) {
    // The form can outlive a failed call, so the timer is stopped before the exception goes on.
    SecretPanel1->SetActive(false);
    throw;
  }
  // The window may be closed while the credits run; without this the next opening would show them
  // in place of the version text.
  SecretPanel1->SetActive(false);
}
