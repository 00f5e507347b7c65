// The macro error dialog: abort allowed or not, the confirmation, and the
// modal window a failed macro left open.
#include <gtest/gtest.h>

#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"
#include "shell/m_error.h"
#include "uitest.h"

using uitest::Click;
using uitest::WithDialog;

namespace {

// Once the macro error dialog is the modal window waiting for an answer,
// hands it to `act`.
void WithErrorDialog(std::function<void(TCustomForm*)> act, int tries = 0) {
  // `act` and `tries` are captured by value because the timer fires after this function has
  // returned. The first look comes at once, later ones 10 ms apart.
  QTimer::singleShot(tries ? 10 : 0, [act, tries] {
    TCustomForm* f = uitest::ModalForm();
    // Another modal window may already be open, so the form is compared with MacroError itself;
    // the null test keeps two null pointers from counting as a match.
    if (f && f == MacroError) {
      act(f);
      return;
    }
    // Looks 0 to 200 may each schedule another; look 201 gives up after about two seconds and
    // fails the test.
    if (tries > 200) {
      ADD_FAILURE() << "the macro error dialog did not appear";
      return;
    }
    WithErrorDialog(act, tries + 1);
  });
}

class MacroErrorDialog : public ShellTest {};

TEST_F(MacroErrorDialog, WithoutAbortOnlyOk) {
  WithDialog([](TCustomForm* d) {
    EXPECT_EQ(d, MacroError);
    EXPECT_FALSE(MacroError->btAbort->Enabled());
    EXPECT_FALSE(MacroError->lbAbortMsg->Visible());
    EXPECT_EQ(Utf8FromAnsi(MacroError->lbMessage->Caption()), Utf8FromAnsi(Zk_res::SAppMacroErr));
    Click(d, "btOk");
  });
  EXPECT_EQ(ShowMacroError(AnsiString(Zk_res::SAppMacroErr), false), mrMacroErrorOk);
}

TEST_F(MacroErrorDialog, AbortAsksAndEndsTheProgram) {
  std::string question;
  WithDialog([&](TCustomForm* d) {
    EXPECT_TRUE(MacroError->btAbort->Enabled());
    EXPECT_TRUE(MacroError->lbAbortMsg->Visible());
    EXPECT_EQ(Utf8FromAnsi(MacroError->lbAbortMsg->Caption()), Utf8FromAnsi(Zk_res::SMacroTermMsg));
    // The answer to the confirmation is prepared before btAbort is clicked, because the click
    // opens that question and waits for it.
    WithDialog([&](TCustomForm* c) {
      question = Utf8FromAnsi(uitest::MessageText(c));
      Click(c, "Yes");
    });
    Click(d, "btAbort");
  });
  // With no other modal window open, a confirmed abort asks for the end of the program.
  EXPECT_EQ(ShowMacroError(AnsiString(Zk_res::SSysMacroErr), true), mrMacroErrorEnd);
  EXPECT_EQ(question, Utf8FromAnsi(Zk_res::SMacroTermCnfr));
}

TEST_F(MacroErrorDialog, AnsweringNoKeepsTheDialogOpen) {
  WithDialog([&](TCustomForm* d) {
    WithDialog([&](TCustomForm* c) {
      Click(c, "No");
      // Back in the error dialog, still waiting for its answer.
      WithDialog([](TCustomForm* again) {
        EXPECT_EQ(again, MacroError);
        Click(again, "btOk");
      });
    });
    Click(d, "btAbort");
  });
  EXPECT_EQ(ShowMacroError("x", true), mrMacroErrorOk);
}

TEST_F(MacroErrorDialog, AbortClosesTheModalWindowLeftOpen) {
  auto* left = new TForm(Application);
  left->SetCaption("left open");
  int result = 0;
  std::string explanation, question;
  WithDialog([&](TCustomForm* f) {
    ASSERT_EQ(f, left);
    // `left` is already modal when this wait starts, so the wait must be for the error dialog in
    // particular.
    WithErrorDialog([&](TCustomForm* d) {
      explanation = Utf8FromAnsi(MacroError->lbAbortMsg->Caption());
      WithDialog([&](TCustomForm* c) {
        question = Utf8FromAnsi(uitest::MessageText(c));
        Click(c, "Yes");
      });
      Click(d, "btAbort");
    });
    // The error is raised from inside the modal loop of `left`, as when a macro fails with its
    // window still open.
    result = ShowMacroError("x", true);
  });
  // Nothing in the test closes `left`; the confirmed abort ends its loop with mrCancel, and the
  // result and both texts differ from those of ending the program.
  EXPECT_EQ(left->ShowModal(), mrCancel);
  EXPECT_EQ(result, mrMacroErrorModalClosed);
  EXPECT_EQ(explanation, Utf8FromAnsi(Zk_res::SMacroFrTermMsg));
  EXPECT_EQ(question, Utf8FromAnsi(Zk_res::SMacroFrTermCnfr));
  delete left;
}

}  // namespace
