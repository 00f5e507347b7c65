// The dynamic tips window.
#include "shell/dyn_tips.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"
#include "platform/vcl/qtstring.h"
#include "shell/userwindows.h"

// Scrolls a list of text lines upwards in a small stay-on-top window. The panel holds the lines
// and a timer; each tick moves one offset and repaints, and painting works out where the lines
// stand from that offset. Adding or clearing tips stops the scrolling first, so the order of calls
// is to fill the list, show the window and then call StartTips, which does nothing while the
// window is hidden.
TfmDynTips* fmDynTips = nullptr;

namespace {
constexpr int kLineHeight = 16;
}

ZOT_CLASS_INFO(TTipsPanel) {}

TTipsPanel::TTipsPanel(TComponent* owner)
    : TCustomControl(owner), lines_(std::make_unique<TStringList>()), timer_(new TTimer(this)) {
  SetColor(clInfoBk);
  SetParentColor(false);
  timer_->SetEnabled(false);
  timer_->SetInterval(80);
  timer_->OnTimer = [this](TObject*) {
    ++offset_;
    // One pass is the panel height plus 16 pixels for each line. With a height of 60 and three
    // lines the offset runs to 108, where the last line has just left the top; the next tick sets
    // it to 0, which puts the first line just below the bottom edge.
    if (offset_ > Height() + lines_->Count() * kLineHeight) offset_ = 0;
    Invalidate();
  };
}

TTipsPanel::~TTipsPanel() = default;

int TTipsPanel::Interval() const { return timer_->Interval(); }
void TTipsPanel::SetInterval(int ms) { timer_->SetInterval(ms); }

void TTipsPanel::SetActive(bool value) {
  // Activating a panel that already scrolls must not set the offset back to 0, or the lines would
  // jump to the beginning.
  if (value == active_) return;
  active_ = value;
  if (value) offset_ = 0;
  timer_->SetEnabled(value);
  Invalidate();
}

void TTipsPanel::PaintWidget(QPainter& painter) {
  painter.fillRect(QRect(0, 0, Width(), Height()), vcl::ToQColor(clInfoBk));
  QFont font("Arial");
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(vcl::ToQColor(clInfoText));
  // Stopped, the lines stand from the top; scrolling, they rise from below.
  int y = active_ ? Height() - offset_ : 2;
  for (int i = 0; i < lines_->Count(); ++i, y += kLineHeight)
    painter.drawText(QRect(4, y, Width() - 8, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringFromAnsi(lines_->Strings(i)));
}

ZOT_CLASS_INFO(TfmDynTips) {}

TfmDynTips::TfmDynTips(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("fmDynTips");
  SetCaption(AnsiString(CP1251("Динамические подсказки")));
  SetBorderStyle(bsSizeToolWin);
  SetFormStyle(fsStayOnTop);
  SetBounds(0, 0, 240, 60);
  Constraints()->MinWidth = 200;
  Constraints()->MinHeight = 60;
  Constraints()->MaxWidth = 350;
  Constraints()->MaxHeight = 300;
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  TipsPanel = new TTipsPanel(this);
  TipsPanel->SetName("TipsPanel");
  TipsPanel->SetParent(this);
  TipsPanel->SetAlign(alClient);
  TipsPanel->SetPopupMenu(PopupMenu1);
  // Shown while the user works in another window, whose shortcuts it tells:
  // showing it leaves the focus where it is.
  Widget()->setAttribute(Qt::WA_ShowWithoutActivating);
  OnClose = [this](TObject*, TCloseAction& action) {
    action = caHide;
    // An empty std::function throws when called, so the callback is tested first.
    if (OnTipsClosed) OnTipsClosed();
  };
}

TfmDynTips::~TfmDynTips() {
  // Destroying another instance leaves the global pointing to the window it names.
  if (fmDynTips == this) fmDynTips = nullptr;
}

void TfmDynTips::AddTip(const AnsiString& text) {
  StopTips();
  TipsPanel->Lines()->Add(text);
  TipsPanel->Invalidate();
}

void TfmDynTips::ClearTips() {
  StopTips();
  TipsPanel->Lines()->Clear();
  TipsPanel->Invalidate();
}

void TfmDynTips::StartTips() {
  if (Visible()) TipsPanel->SetActive(true);
}

void TfmDynTips::ShowInactive() {
  QWidget* w = Widget();
  // Without a window manager the stacking order is only what the programs
  // ask for; the offscreen platform has none, and activates every window it
  // shows: the focus goes back to the window that had it.
  if (QGuiApplication::platformName() == "offscreen") {
    if (w->isVisible()) return;
    // Noted before show(), which moves the focus. The QPointer turns null if that window is
    // destroyed in the meantime, and the test below also covers the case where no window had the
    // focus.
    QPointer<QWindow> before = QGuiApplication::focusWindow();
    w->show();
    if (before && before != w->windowHandle()) before->requestActivate();
    return;
  }
  if (!w->isVisible()) w->show();
  w->raise();
}

void TfmDynTips::StopTips() { TipsPanel->SetActive(false); }

void TfmDynTips::SortTips() { TipsPanel->Lines()->Sort(); }

void TfmDynTips::SetSpeed(int intervalMs) { TipsPanel->SetInterval(intervalMs); }

bool TfmDynTips::IsRunning() const { return TipsPanel->Active(); }

int TfmDynTips::TipCount() const { return TipsPanel->Lines()->Count(); }

AnsiString TfmDynTips::Tip(int index) const { return TipsPanel->Lines()->Strings(index); }
