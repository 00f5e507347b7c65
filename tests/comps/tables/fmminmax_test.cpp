// The form size hook: where a form maximises for each situation of the main
// window, its aligner and the form's border (a table through the hook's
// message handler), and when the hook is attached.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include <memory>

#include "comps/tables/fmminmax.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"

// The main window's form aligner as a form file gives it (only its class
// name and published AlignUnderMain matter here).
class TFormsAligner : public TComponent {
  ZOT_CLASS(TFormsAligner, TComponent)
 public:
  explicit TFormsAligner(TComponent* owner) : TComponent(owner) {}
  bool AlignUnderMain = false;
};
ZOT_CLASS_INFO(TFormsAligner) { c.Property("AlignUnderMain", &TFormsAligner::AlignUnderMain); }

namespace {

// A main form of the application made for one test (the first form the
// application creates is its main form) and freed with it.
struct MainWindow {
  TCustomForm* form;
  MainWindow() {
    EXPECT_EQ(Application->MainForm(), nullptr);
    form = Application->CreateForm(TForm::StaticClass());
  }
  ~MainWindow() { delete form; }
};

TMinMaxInfo Query(TFmMinMax& mm, std::intptr_t* result = nullptr) {
  TMinMaxInfo info;
  info.ptMaxPosition = Point(-77, -77);
  info.ptMaxSize = Point(-77, -77);
  TMessage msg;
  msg.Msg = WM_GETMINMAXINFO;
  msg.LParam = reinterpret_cast<std::intptr_t>(&info);
  mm.Hook()->Dispatch(msg);
  if (result) *result = msg.Result;
  return info;
}

TEST(FmMinMax, GeometryTable) {
  const TRect wa = Screen->WorkAreaRect();
  enum Aligner { none, under, full };
  struct Row {
    const char* what;
    bool mainForm;      // the application has a main form (top 20, height 100)
    Aligner aligner;    // a form aligner on the main form
    bool onMain;        // the component sits on the main form itself
    bool borderless;
    bool active;
    bool changed;
    TPoint pos, size;
  };
  const int bottom = 120;
  const Row rows[] = {
      {"no aligner: under the main window", true, none, false, false, true, true,
       {-4, bottom}, {wa.Width() + 8, wa.Height() + 4 - bottom}},
      {"aligner on", true, under, false, false, true, true, {-4, bottom}, {wa.Width() + 8, wa.Height() + 4 - bottom}},
      {"borderless", true, none, false, true, true, true, {0, bottom}, {wa.Width(), wa.Height() - bottom}},
      {"aligner off: whole work area", true, full, false, false, true, true,
       {wa.Left - 4, wa.Top - 4}, {wa.Width() + 8, wa.Height() + 8}},
      {"aligner off, on the main form", true, full, true, false, true, true,
       {wa.Left - 4, wa.Top - 4}, {wa.Width() + 8, wa.Height() + 8}},
      {"the main form itself", true, none, true, false, true, false, {}, {}},
      {"no main form", false, none, false, false, true, false, {}, {}},
      {"inactive", true, none, false, false, false, false, {}, {}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<MainWindow> main;
    if (r.mainForm) {
      main = std::make_unique<MainWindow>();
      main->form->SetBounds(0, 20, 400, 100);
      if (r.aligner != none) (new TFormsAligner(main->form))->AlignUnderMain = r.aligner == under;
    }
    std::unique_ptr<TForm> own;
    TCustomForm* form = r.onMain ? main->form : (own = std::make_unique<TForm>(nullptr)).get();
    if (r.borderless) form->SetBorderStyle(bsNone);
    auto* mm = new TFmMinMax(form);
    mm->SetActive(r.active);
    std::intptr_t result = 0;
    TMinMaxInfo info = Query(*mm, &result);
    EXPECT_EQ(result, r.changed ? 1 : 0) << r.what;
    if (r.changed) {
      EXPECT_EQ(info.ptMaxPosition, r.pos) << r.what;
      EXPECT_EQ(info.ptMaxSize, r.size) << r.what;
    } else {
      EXPECT_EQ(info.ptMaxPosition, Point(-77, -77)) << r.what;
      EXPECT_EQ(info.ptMaxSize, Point(-77, -77)) << r.what;
    }
  }
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(FmMinMax, SituationGathersTheInputs) {
  MainWindow main;
  main.form->SetBounds(0, 30, 400, 90);
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  TFmMinMax mm(&form);
  TUnderMainSituation s = mm.Situation();
  EXPECT_EQ(s.WorkArea, Screen->WorkAreaRect());
  EXPECT_TRUE(s.HasMainForm);
  EXPECT_TRUE(s.HasForm);
  EXPECT_FALSE(s.IsMainForm);
  EXPECT_TRUE(s.BorderNone);
  EXPECT_EQ(s.MainTop, 30);
  EXPECT_EQ(s.MainHeight, 90);
  EXPECT_TRUE(s.AlignUnderMain);
  // With the work area below a bar at the top: the height below the main
  // window is still WA height + D - main bottom.
  s.WorkArea = Rect(0, 30, 1024, 768);
  s.BorderNone = false;
  TMinMaxInfo info;
  ASSERT_TRUE(UnderMainMaxInfo(s, info));
  EXPECT_EQ(info.ptMaxPosition, Point(-4, 120));
  EXPECT_EQ(info.ptMaxSize, Point(1032, 738 + 4 - 120));
  // A component owned by a non-form owned by the form finds the form.
  TComponent holder(&form);
  TFmMinMax inner(&holder);
  EXPECT_EQ(inner.GetFormA(), &form);
  TFmMinMax loose(nullptr);
  EXPECT_EQ(loose.GetFormA(), nullptr);
  EXPECT_FALSE(loose.Situation().HasForm);
}

TEST(FmMinMax, HookFollowsActiveAndTheDesigner) {
  TForm form(nullptr);
  TFmMinMax mm(&form);
  EXPECT_TRUE(mm.Active());
  EXPECT_FALSE(mm.Hooked());  // attached once the form is read (Loaded)
  mm.Loaded();
  EXPECT_TRUE(mm.Hooked());
  EXPECT_EQ(mm.Hook()->WinControl(), &form);
  mm.SetActive(false);
  EXPECT_FALSE(mm.Hooked());
  mm.SetActive(true);
  EXPECT_TRUE(mm.Hooked());
  // Not on a form: never attached.
  TComponent plain(nullptr);
  TFmMinMax off(&plain);
  off.SetActive(true);
  EXPECT_FALSE(off.Hooked());
  // In the form designer: never attached.
  TForm designed(nullptr);
  TFmMinMax design(&designed);
  design.SetDesigning(true);
  design.SetActive(true);
  design.Loaded();
  EXPECT_FALSE(design.Hooked());
}

TEST(FmMinMax, MaximisingAFormPlacesItUnderTheMainWindow) {
  MainWindow main;
  main.form->SetBounds(0, 0, 400, 100);
  main.form->Show();
  TForm form(nullptr);
  form.SetBounds(50, 300, 200, 100);
  TFmMinMax mm(&form);
  mm.Loaded();
  form.Show();
  form.SetWindowState(wsMaximized);
  const TRect wa = Screen->WorkAreaRect();
  EXPECT_GE(form.Top(), main.form->Top() + main.form->Height() - 1);
  EXPECT_LE(form.Top() + form.Height(), wa.Bottom + 8);
  EXPECT_GE(form.Width(), wa.Width() - 8);
}

// A form maximised by its hook reads as maximised, lies whole on the
// screen, and state 0 gives back the place it had.
TEST(FmMinMax, HookMaximisedFormReadsMaximisedAndComesBack) {
  MainWindow main;
  main.form->SetBounds(0, 0, 400, 100);
  main.form->Show();
  TForm form(nullptr);
  form.SetBounds(50, 300, 200, 100);
  TFmMinMax mm(&form);
  mm.Loaded();
  form.Show();
  const TRect normal = form.BoundsRect();
  form.SetWindowState(wsMaximized);
  const TRect wa = Screen->WorkAreaRect();
  EXPECT_EQ(form.WindowState(), wsMaximized);
  EXPECT_EQ(form.BoundsRect(), Rect(wa.Left, main.form->Top() + main.form->Height(), wa.Right, wa.Bottom));
  // As a macro sets it: through the published property.
  const TPropInfo* state = form.ClassType()->FindProperty("WindowState");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->Get(&form).AsInteger(), static_cast<int>(wsMaximized));
  state->Set(&form, Variant::FromInteger(static_cast<int>(wsNormal)));
  EXPECT_EQ(form.WindowState(), wsNormal);
  EXPECT_EQ(form.BoundsRect(), normal);
}

// With ZOT_SCREENSHOT set (and a display: Xvfb with QT_QPA_PLATFORM=xcb)
// shows a main window and a maximised form under it and saves the screen.
TEST(FmMinMax, ScreenshotWhenAsked) {
  const char* path = std::getenv("ZOT_SCREENSHOT");
  if (!path) GTEST_SKIP() << "set ZOT_SCREENSHOT to a .png path";
  MainWindow main;
  main.form->SetCaption("Main window");
  main.form->SetBounds(0, 0, 640, 120);
  main.form->SetColor(clNavy);
  main.form->Show();
  TForm form(nullptr);
  form.SetCaption("Maximised form");
  form.SetBounds(100, 300, 300, 200);
  form.SetColor(clTeal);
  TFmMinMax mm(&form);
  mm.Loaded();
  form.Show();
  form.SetWindowState(wsMaximized);
  QTest::qWait(500);
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_TRUE(shot.save(path));
  std::printf("main %d,%d %dx%d; form %d,%d %dx%d; work area %d,%d %dx%d\n", main.form->Left(), main.form->Top(),
              main.form->Width(), main.form->Height(), form.Left(), form.Top(), form.Width(), form.Height(),
              Screen->WorkAreaLeft(), Screen->WorkAreaTop(), Screen->WorkAreaWidth(), Screen->WorkAreaHeight());
}

}  // namespace
