// Where the program's windows go when maximised: user windows with the form
// size hook follow the main window's caption buttons (below the main window
// or over the whole work area), read as maximised and come back from it; the
// page browser stays whole on the screen; and a maximised window starts below
// the tips window while that is shown.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string>

#include "comps/controls/frmalgnr.h"
#include "comps/tables/fmminmax.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "reports/rp_edit.h"
#include "shell/core/regionalformats.h"
#include "shell/dyn_tips.h"
#include "shell/main.h"
#include "shell/xm_brws.h"
#include "uitest.h"

namespace {

// Geometry from the platform arrives as queued events; under a window
// manager (the xcb platform) frames and placements take their time too.
void Settle() {
  if (QGuiApplication::platformName() == "xcb") QTest::qWait(500);
  else QCoreApplication::processEvents();
}

// Waits (under a window manager) until the geometry checked next is there.
template <class Pred>
void WaitFor(Pred ready) {
  if (QGuiApplication::platformName() == "xcb") (void)QTest::qWaitFor(ready, 3000);
}

// A picture of the screen into $ZOT_TEST_SHOTS when set.
void Shot(const char* name) {
  const char* dir = std::getenv("ZOT_TEST_SHOTS");
  if (!dir || !QGuiApplication::primaryScreen()) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The main window as the program makes it: the application's main form.
class Maximised : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(Application->MainForm(), nullptr);
    main_ = static_cast<TMainForm*>(Application->CreateForm(TMainForm::StaticClass()));
    fmDynTips = new TfmDynTips(nullptr);
    main_->BindDynTips(fmDynTips);
    SetRegionalFormats();
    main_->Show();
    Settle();
  }
  void TearDown() override {
    delete fmDynTips;
    fmDynTips = nullptr;
    delete main_;
    UiTest::TearDown();
  }
  int MainBottom() const { return main_->Top() + main_->Height(); }
  TMainForm* main_ = nullptr;
};

TEST_F(Maximised, SizeHookFormsFollowTheCaptionButtons) {
  ASSERT_NE(main_->FindComponent("FormsAligner1"), nullptr);
  const TRect wa = Screen->WorkAreaRect();
  TForm user(nullptr);
  user.SetCaption(AnsiFromUtf8("Окно с TFmMinMax"));
  user.SetColor(clTeal);
  user.SetBounds(60, 300, 300, 200);
  auto* mm = new TFmMinMax(&user);
  mm->Loaded();
  user.Show();
  Settle();
  const TRect normal = user.BoundsRect();

  // Below the main window, the full width of the screen; 0 brings it back.
  user.SetWindowState(wsMaximized);
  Settle();
  EXPECT_EQ(user.WindowState(), wsMaximized);
  WaitFor([&] { return user.BoundsRect() == Rect(wa.Left, MainBottom(), wa.Right, wa.Bottom); });
  EXPECT_EQ(user.BoundsRect(), Rect(wa.Left, MainBottom(), wa.Right, wa.Bottom));
  user.SetWindowState(wsNormal);
  Settle();
  EXPECT_EQ(user.WindowState(), wsNormal);
  WaitFor([&] { return user.BoundsRect() == normal; });
  EXPECT_EQ(user.BoundsRect(), normal);

  // "Full screen": over the whole work area.
  main_->btRAAlignFullScreen->Click();
  user.SetWindowState(wsMaximized);
  Settle();
  EXPECT_EQ(user.WindowState(), wsMaximized);
  // The window manager's own maximise: what is on screen is the work area
  // (its borders may lie off screen).
  WaitFor([&] { return MaximizedFrameRect(user.BoundsRect(), wa) == wa; });
  EXPECT_EQ(MaximizedFrameRect(user.BoundsRect(), wa), wa);
  Shot("sizehook-fullscreen");
  user.SetWindowState(wsNormal);
  Settle();
  WaitFor([&] { return user.BoundsRect() == normal; });
  EXPECT_EQ(user.BoundsRect(), normal);

  main_->btRAAlignUnderMain->Click();
  user.SetWindowState(wsMaximized);
  Settle();
  EXPECT_EQ(user.Top(), MainBottom());
}

// The help and desktop page browser is never wider than the screen, in
// either place.
TEST_F(Maximised, PageBrowserStaysWholeOnTheScreen) {
  const TRect wa = Screen->WorkAreaRect();
  fmXMBrowser = new TfmXMBrowser(nullptr);
  fmXMBrowser->Show();
  Settle();
  main_->MaximizeAligned(fmXMBrowser);
  Settle();
  EXPECT_EQ(fmXMBrowser->WindowState(), wsMaximized);
  WaitFor([&] { return fmXMBrowser->BoundsRect() == Rect(wa.Left, MainBottom(), wa.Right, wa.Bottom); });
  EXPECT_EQ(fmXMBrowser->BoundsRect(), Rect(wa.Left, MainBottom(), wa.Right, wa.Bottom));
  Shot("browser-under-main");
  main_->btRAAlignFullScreen->Click();
  main_->MaximizeAligned(fmXMBrowser);
  Settle();
  WaitFor([&] { return fmXMBrowser->BoundsRect() == wa; });
  EXPECT_EQ(fmXMBrowser->BoundsRect(), wa);
  Shot("browser-fullscreen");
  delete fmXMBrowser;
  fmXMBrowser = nullptr;
}

// The report window maximised while the tips are shown starts below them,
// so that they cover none of its buttons; without tips it takes the screen.
TEST_F(Maximised, MaximisedWindowsStartBelowTheTips) {
  TForm user(nullptr);
  auto* save = new TAction(&user);
  save->SetHint(AnsiFromUtf8("Сохранить запись"));
  save->SetShortCut(ShortCut(VK_F2, {}));
  main_->SetShowDynamicTips(true);
  main_->FillDynamicTips(&user);
  Settle();
  ASSERT_TRUE(fmDynTips->Visible());
  const TRect tips = fmDynTips->BoundsRect();

  TfmReportEditor* editor = ReportEditor();
  editor->SetWindowState(wsNormal);
  Settle();
  editor->Hide();
  editor->OpenEditor("");
  Settle();
  ASSERT_TRUE(editor->Visible());
  EXPECT_EQ(editor->WindowState(), wsMaximized);
  EXPECT_GE(editor->Top(), tips.Bottom);
  EXPECT_EQ(editor->BoundsRect().Bottom, Screen->WorkAreaRect().Bottom);
  if (std::getenv("ZOT_TEST_SHOTS")) {
    // The preview page, whose toolbar reaches the right edge.
    editor->PageControl1->SetActivePage(editor->TabSheet2);
    Settle();
    Shot("report-with-tips");
    editor->PageControl1->SetActivePage(editor->TabSheet1);
  }

  // Tips off: a window maximised now takes the whole work area.
  editor->SetWindowState(wsNormal);
  Settle();
  main_->SetShowDynamicTips(false);
  editor->SetWindowState(wsMaximized);
  Settle();
  const TRect wa = Screen->WorkAreaRect();
  WaitFor([&] { return MaximizedFrameRect(editor->BoundsRect(), wa) == wa; });
  EXPECT_EQ(MaximizedFrameRect(editor->BoundsRect(), wa), wa);
  // The tips coming up again: the maximised window moves below them.
  main_->SetShowDynamicTips(true);
  main_->FillDynamicTips(&user);
  Settle();
  ASSERT_TRUE(fmDynTips->Visible());
  EXPECT_EQ(editor->WindowState(), wsMaximized);
  EXPECT_GE(editor->Top(), fmDynTips->BoundsRect().Bottom);
  EXPECT_EQ(editor->BoundsRect().Bottom, Screen->WorkAreaRect().Bottom);
  editor->SetWindowState(wsNormal);
  Settle();
  editor->Hide();
}

}  // namespace
