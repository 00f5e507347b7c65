// Focus: the RX edits: number values, limits and display, dates as text,
// the button and direct input of the edits with a button, the spin edit,
// the colour combo box and the page manager.
#include <gtest/gtest.h>

#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/pagemngr.h"
#include "platform/packs/rx/rxcombos.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Drives each RX edit through its setters and its key or click handlers, then checks what the
// value, the text and the key have become. Each test builds its own form and makes it the owner of
// the controls, so they are freed with it and no control is shared between tests. Order inside a
// test matters, because later checks build on the limits, text or read-only state set before them.
TEST(NumEdit, ValueLimitsAndText) {
  TForm form(nullptr);
  auto* e = new TCurrencyEdit(&form);
  e->SetParent(&form);
  e->SetAsInteger(5);
  EXPECT_DOUBLE_EQ(e->Value(), 5.0);
  e->SetValue(1234.567);
  EXPECT_DOUBLE_EQ(e->Value(), 1234.57);  // two decimal places
  EXPECT_EQ(e->Text(), FormatFloat(",0.00", 1234.57));
  e->SetMinValue(0);
  e->SetMaxValue(100);
  e->SetValue(250);
  // 250 lies above the maximum, so it is stored as 100 instead of being refused.
  EXPECT_DOUBLE_EQ(e->Value(), 100);
  e->SetValue(0);
  EXPECT_EQ(e->Text(), "");  // ZeroEmpty
  EXPECT_DOUBLE_EQ(e->Value(), 0);
  char key = 'a';
  e->DoKeyPress(key);
  EXPECT_EQ(key, 0);  // letters are refused
  key = '7';
  e->DoKeyPress(key);
  EXPECT_EQ(key, '7');
  // With minimum and maximum both 0 no limit applies, so the -1234.5 set below is kept instead of
  // being raised to 0.
  e->SetMaxValue(0);
  e->SetDisplayFormat("#,##0.00 'rub'");
  e->SetValue(-1234.5);
  EXPECT_DOUBLE_EQ(e->Value(), -1234.5);
  auto* calc = new TRxCalcEdit(&form);
  calc->SetMinValue(1);
  calc->SetMaxValue(2);
  calc->SetValue(1.5);
  EXPECT_DOUBLE_EQ(calc->Value(), 1.5);
  // The integer reading drops the fraction: 1.5 gives 1, where rounding would give 2.
  EXPECT_EQ(calc->AsInteger(), 1);
}

TEST(DateEdit, DateAndText) {
  TForm form(nullptr);
  auto* d = new TDateEdit(&form);
  EXPECT_DOUBLE_EQ(d->Date(), 0);
  TDateTime day = EncodeDate(2024, 2, 29);
  d->SetDate(day);
  EXPECT_EQ(d->Text(), DateToStr(day));
  EXPECT_DOUBLE_EQ(d->Date(), day);
  d->SetText("no date");
  // Text that is no date reads as 0, the same value as an empty edit.
  EXPECT_DOUBLE_EQ(d->Date(), 0);
  d->SetDate(0);
  EXPECT_EQ(d->Text(), "");
}

TEST(ComboEdit, ButtonAndDirectInput) {
  TForm form(nullptr);
  auto* e = new TComboEdit(&form);
  int clicks = 0;
  e->OnButtonClick = [&](TObject*) { ++clicks; };
  e->DoClick();
  EXPECT_EQ(clicks, 1);
  unsigned short key = VK_DOWN;
  e->DoKeyDown(key, TShiftState{ssAlt});  // the click key
  EXPECT_EQ(clicks, 2);
  e->SetReadOnly(true);
  e->DoClick();
  EXPECT_EQ(clicks, 2);
  e->SetReadOnly(false);
  // Read-only is cleared first, so that direct input alone can be the reason the key is swallowed.
  e->SetDirectInput(false);
  char ch = 'x';
  e->DoKeyPress(ch);
  EXPECT_EQ(ch, 0);
}

TEST(SpinEdit, StepsWithinLimits) {
  TForm form(nullptr);
  auto* s = new TRVSpinEdit(&form);
  s->SetMinValue(0);
  s->SetMaxValue(50);
  s->SetValue(49.6);
  EXPECT_DOUBLE_EQ(s->Value(), 49.6);
  // A step up from 49.6 must stop at the maximum instead of passing 50.
  s->StepUp();
  EXPECT_DOUBLE_EQ(s->Value(), 50);
  s->SetValue(-3);
  EXPECT_DOUBLE_EQ(s->Value(), 0);
  auto* i = new TRxSpinEdit(&form);
  i->SetValue(2.6);
  EXPECT_DOUBLE_EQ(i->Value(), 3);  // integers are rounded
}

TEST(ColorComboBox, KnownAndAddedColours) {
  TForm form(nullptr);
  auto* c = new TColorComboBox(&form);
  c->SetParent(&form);
  c->SetColorValue(clRed);
  EXPECT_EQ(c->Text(), "Red");
  EXPECT_EQ(c->ColorValue(), clRed);
  int before = c->Items()->Count();
  c->SetColorValue(0x123456);
  EXPECT_EQ(c->Items()->Count(), before + 1);
  EXPECT_EQ(c->ColorValue(), 0x123456);
}

TEST(PageManager, StepsThroughPagesAndEnablesButtons) {
  TForm form(nullptr);
  auto* nb = new TNotebook(&form);
  nb->SetParent(&form);
  // Cleared so that the three names are the only pages and index 2 is the last one.
  nb->Pages()->Clear();
  for (const char* p : {"One", "Two", "Three"}) nb->Pages()->Add(p);
  auto* next = new TButton(&form);
  auto* prior = new TButton(&form);
  // Declared after the form, so it is destroyed while the form, notebook and buttons still exist.
  TPageManager pm(&form);
  pm.SetPageOwner(nb);
  pm.SetNextBtn(next);
  pm.SetPriorBtn(prior);
  pm.SetPageIndex(0);
  EXPECT_FALSE(prior->Enabled());
  next->Click();
  next->Click();
  EXPECT_EQ(nb->PageIndex(), 2);
  EXPECT_FALSE(next->Enabled());
  EXPECT_TRUE(prior->Enabled());
  // The handler's answer replaces the usual step: from page 2 the prior button goes to 0, not to
  // 1.
  pm.OnGetPriorPage = [](TObject*, int) { return 0; };  // back jumps to the start
  prior->Click();
  EXPECT_EQ(nb->PageIndex(), 0);
}

}  // namespace
