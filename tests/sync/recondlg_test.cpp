// The conflict dialog's captions: every choice, the apply-to-all box and the
// display filter are as wide as their texts, inside the form.
#include <gtest/gtest.h>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"
#include "sync/recondlg.h"

namespace {

// Measures each caption in its control's own font and compares the result with the control's
// width, so a longer text or another font that no longer fits fails the test. The dialog is
// prepared from a hand-made plan and is not shown; its edges are then compared as plain
// coordinates.
int TextWidthIn(TControl* control, const AnsiString& text) {
  TCanvas canvas;
  // Without the control's font the canvas would measure with its own, and the width would say
  // nothing about the control.
  canvas.Font()->Assign(control->Font());
  return canvas.TextWidth(text);
}

TEST(ReconcileDialog, CaptionsFitTheirControls) {
  TfmReconcile dlg(nullptr);
  TConflictPlan plan;
  plan.Items = {AnsiString(Zk_res::SServerValues), AnsiString(Zk_res::SLocalValues)};
  plan.ApplyToAllVisible = true;
  dlg.Prepare(plan, {}, "");
  // The text needs 40 to spare: a choice 100 wide asks for a group of at least 140.
  for (int i = 0; i < dlg.rgAction->Items()->Count(); ++i)
    EXPECT_GE(dlg.rgAction->Width(), TextWidthIn(dlg.rgAction, dlg.rgAction->Items()->Strings(i)) + 40) << i;
  EXPECT_GE(dlg.ckApplyToAll->Width(), TextWidthIn(dlg.ckApplyToAll, dlg.ckApplyToAll->Caption()) + 20);
  for (int i = 0; i < dlg.rgDisplayMode->Items()->Count(); ++i)
    EXPECT_GE(dlg.rgDisplayMode->Width(),
              TextWidthIn(dlg.rgDisplayMode, dlg.rgDisplayMode->Items()->Strings(i)) + 40);
  // Nothing leaves the form or overlaps its neighbour.
  for (TControl* c : {static_cast<TControl*>(dlg.rgAction), static_cast<TControl*>(dlg.ckApplyToAll),
                      static_cast<TControl*>(dlg.rgDisplayMode), static_cast<TControl*>(dlg.btOk)})
    EXPECT_LE(c->Left() + c->Width(), dlg.ClientWidth()) << c->Name();
  // The label must end where the group begins or before it; touching edges pass.
  EXPECT_LE(dlg.lbError->Left() + dlg.lbError->Width(), dlg.rgAction->Left());
  EXPECT_LE(dlg.lbAdvice->Left() + dlg.lbAdvice->Width(), dlg.rgDisplayMode->Left());
}

}  // namespace
