// Focus: masked edits: the class library's mask syntax as a table of masks,
// values and the edit text and text they give; FormatMaskText; typing
// through the mask (refused characters, case), validation and Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "platform/rtl/formatsettings.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/mask.h"

namespace {

// Drives a masked edit in two ways, by setting its value in code and by typing into its Qt line
// edit, and compares the edit text, which shows literals and blanks, with the text the mask hands
// out. The two ways treat a bad character differently: in set text it uses up its slot, while a
// typed one is refused and the cursor stays. The form owns the edit, and the tests that type show
// the form and focus the edit first.
struct MaskFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    edit = new TMaskEdit(form);
    edit->SetParent(form);
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TMaskEdit* edit = nullptr;
};

using MaskEdit = MaskFixture;

// Makes a one-character string, since adding a plain char to a literal such as "12" would move a
// pointer and not join text.
AnsiString Sep(char c) { return AnsiString(1, c); }

}  // namespace

TEST_F(MaskEdit, MasksGiveEditTextAndText) {
  // The second mask field says whether the text keeps the literals: 1 gives "123-45", 0 gives
  // "12345". The third is the blank shown in empty slots. In the text blanks become spaces, so
  // "12" under "000-00;1;_" shows "12_-__" but reads "12 -  ".
  struct Row {
    AnsiString mask, value, editText, text;
  } rows[] = {
      {"000-00;1;_", "123-45", "123-45", "123-45"},
      {"000-00;0;_", "12345", "123-45", "12345"},
      {"000-00;1;_", "12", "12_-__", "12 -  "},
      {"000-00;0;*", "12", "12*-**", "12   "},
      {">LL-0000;0;_", "ab1234", "AB-1234", "AB1234"},
      {"<LL;0;_", "XY", "xy", "xy"},
      {">L<>l;0;_", "aB", "AB", "AB"},
      {"!999;0;_", "12", "_12", " 12"},
      {"\\(999\\)000;1;_", "(123)456", "(123)456", "(123)456"},
      {"LLL;1;_", "a1b", "a_b", "a b"},
      {"LL;0;_", AnsiString(CP1251("Жж")), AnsiString(CP1251("Жж")), AnsiString(CP1251("Жж"))},
      {">LL;0;_", AnsiString(CP1251("жё")), AnsiString(CP1251("ЖЁ")), AnsiString(CP1251("ЖЁ"))},
      {"99/99;1;_", "12" + Sep(FormatSettings.DateSeparator) + "34", "12" + Sep(FormatSettings.DateSeparator) + "34",
       "12" + Sep(FormatSettings.DateSeparator) + "34"},
      {"90:00;0;_", "1234", "12" + Sep(FormatSettings.TimeSeparator) + "34", "1234"},
      {"#99;0;_", "+12", "+12", "+12"},
      {"_AA;1;_", " z9", " z9", " z9"},
      {"CCC;0;_", "a-!", "a-!", "a-!"},
      {"AAA;0;_", "a-b", "a_b", "a b"},
  };
  for (const Row& r : rows) {
    // The mask is cleared first, so that the last row's text is not forced through this row's
    // mask.
    edit->SetEditMask("");
    edit->SetText("");
    edit->SetEditMask(r.mask);
    EXPECT_TRUE(edit->IsMasked());
    edit->SetText(r.value);
    EXPECT_EQ(edit->EditText(), r.editText) << r.mask;
    EXPECT_EQ(edit->Text(), r.text) << r.mask;
  }
  // The edit text can be set directly, literals included.
  edit->SetEditMask("000-00;0;_");
  edit->SetEditText("98-76");
  // The "-" lands in the third digit slot and leaves a blank, the 7 falls on the literal and is
  // lost, and 6 goes into the next slot.
  EXPECT_EQ(edit->EditText(), "98_-6_");  // position by position
  edit->SetEditText("987-65");
  EXPECT_EQ(edit->Text(), "98765");
  // Without a mask the text is plain.
  edit->SetEditMask("");
  EXPECT_FALSE(edit->IsMasked());
  EXPECT_EQ(edit->Text(), "98765");
  edit->SetText("free text");
  EXPECT_EQ(edit->EditText(), "free text");
}

TEST(MaskText, FormatMaskTextPutsValuesIntoMasks) {
  struct Row {
    const char* mask;
    const char* value;
    const char* expected;
  } rows[] = {
      {"!\\(999\\)000-0000;0;_", "5551234567", "(555)123-4567"},
      {"!\\(999\\)000-0000;1;_", "(555)123-4567", "(555)123-4567"},
      {"000-00;0;_", "12", "12 -  "},
      {">LL;0;_", "ab", "AB"},
      {"", "as is", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatMaskText(r.mask, r.value), r.expected) << r.mask;
}

TEST_F(MaskEdit, TypingFollowsTheMask) {
  edit->SetEditMask(">LL-000;1;_");
  form->Show();
  edit->SetFocus();
  QLineEdit* le = static_cast<QLineEdit*>(edit->Widget());
  le->setCursorPosition(0);
  // a becomes A, 1 is refused, b becomes B, 2 goes past the literal, x is refused and 3 follows,
  // so one slot stays open.
  QTest::keyClicks(le, "a1b2x3");
  // Digits refused in letter slots, letters in digit slots; case raised.
  EXPECT_EQ(edit->EditText(), "AB-23_");
  // The mask's 0 slots are required, so one blank makes the value invalid.
  EXPECT_FALSE(edit->Validate());
  try {
    edit->ValidateEdit();
    ADD_FAILURE();
  } catch (const EDBEditError& e) {
    EXPECT_EQ(e.Message, "Invalid input value.  Use escape key to abandon changes");
  }
  QTest::keyClicks(le, "4");
  EXPECT_TRUE(edit->Validate());
  EXPECT_NO_THROW(edit->ValidateEdit());
  EXPECT_EQ(edit->Text(), "AB-234");
  form->Hide();
}

TEST_F(MaskEdit, EscapeAbandonsTheChanges) {
  edit->SetEditMask("000;1;_");
  edit->SetText("123");
  form->Show();
  edit->SetFocus();
  edit->DoEnter();
  QLineEdit* le = static_cast<QLineEdit*>(edit->Widget());
  le->setCursorPosition(0);
  // A typed digit overwrites the slot at the cursor, so "123" becomes "923".
  QTest::keyClicks(le, "9");
  EXPECT_EQ(edit->Text(), "923");
  QTest::keyClick(le, Qt::Key_Escape);
  EXPECT_EQ(edit->Text(), "123");
  EXPECT_FALSE(edit->Modified());
  // Text set by code needs no validation.
  edit->SetText("1");
  // Two required slots are blank here, yet nothing is raised because the user changed nothing.
  EXPECT_NO_THROW(edit->ValidateEdit());
  form->Hide();
}
