// Focus: where a form maximises under the main window (the geometry rule),
// and the hook delivering the size query to its handlers.
#include <gtest/gtest.h>

#include "platform/packs/rx/rxwinhook.h"
#include "platform/vcl/forms.h"

namespace {

// Checks the maximise rule twice: as plain geometry through UnderMainMaxInfo, and live through a
// window hook. The table feeds one situation per row and compares the answer, position and size.
// The hook test lets a handler fill in the size query and expects the form to take those numbers
// for as long as the hook is active.
struct GeometryRow {
  const char* what;
  TUnderMainSituation s;
  bool changed;
  TPoint pos, size;
};

TEST(UnderMainMaxInfo, Table) {
  // For the framed form the main window ends at 100, so the height is 738 - 100 plus 4 for the
  // bottom frame, 642, and the width is 1024 plus 4 on each side, 1032.
  const TRect wa = Rect(0, 0, 1024, 738);
  const TRect topBar = Rect(0, 30, 1024, 768);
  const GeometryRow rows[] = {
      {"framed form", {wa, true, true, false, false, 0, 100, true}, true, {-4, 100}, {1032, 642}},
      {"borderless form", {wa, true, true, false, true, 0, 100, true}, true, {0, 100}, {1024, 638}},
      {"main form itself", {wa, true, true, true, false, 0, 100, true}, false, {}, {}},
      {"no main form", {wa, false, true, false, false, 0, 100, true}, false, {}, {}},
      {"no form", {wa, true, false, false, false, 0, 100, true}, false, {}, {}},
      {"work area below a top bar", {topBar, true, true, false, false, 30, 90, true}, true, {-4, 120}, {1032, 622}},
      {"aligner off", {topBar, true, true, false, false, 30, 90, false}, true, {-4, 26}, {1032, 746}},
      {"aligner off, main form", {wa, true, true, true, false, 0, 90, false}, true, {-4, -4}, {1032, 746}},
  };
  for (const GeometryRow& r : rows) {
    TMinMaxInfo info;
    // A marker no row expects, so an untouched position can be told from a computed one.
    info.ptMaxPosition = Point(-77, -77);
    info.ptMaxSize = Point(-77, -77);
    EXPECT_EQ(UnderMainMaxInfo(r.s, info), r.changed) << r.what;
    if (r.changed) {
      EXPECT_EQ(info.ptMaxPosition, r.pos) << r.what;
      EXPECT_EQ(info.ptMaxSize, r.size) << r.what;
    } else {
      EXPECT_EQ(info.ptMaxPosition, Point(-77, -77)) << r.what;
    }
  }
}

TEST(RxWindowHook, MaximisingAsksTheHandlersAndTakesTheirAnswer) {
  TForm form(nullptr);
  form.SetBounds(10, 10, 200, 100);
  TRxWindowHook hook(&form);
  hook.SetWinControl(&form);
  int asked = 0;
  hook.AfterMessage = [&](TObject*, TMessage& msg, bool&) {
    // The handler also sees other messages, and these must pass uncounted and unchanged.
    if (msg.Msg != WM_GETMINMAXINFO) return;
    ++asked;
    auto* info = reinterpret_cast<TMinMaxInfo*>(msg.LParam);
    info->ptMaxPosition = Point(0, 50);
    info->ptMaxSize = Point(300, 120);
    msg.Result = 1;
  };
  hook.SetActive(true);
  form.Show();
  form.SetWindowState(wsMaximized);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(form.Width(), 300);
  EXPECT_EQ(form.Height(), 120);
  hook.SetActive(false);
  EXPECT_FALSE(hook.Hooked());
  // Back to normal first, so that the second maximise is a real change of state.
  form.SetWindowState(wsNormal);
  form.SetWindowState(wsMaximized);
  EXPECT_EQ(asked, 1);
}

}  // namespace
