// Field objects: conversions, display and edit texts, range and value
// errors, validation and change events, blobs and the old value.
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "tests/platform/db/dbfixture.h"

namespace {

class FieldTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    FormatSettings.ShortDateFormat = "dd/MM/yyyy";
    FormatSettings.DateSeparator = '/';
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.TimeSeparator = ':';
    FormatSettings.LongTimeFormat = "hh:mm:ss";
    t_ = NewTable("types.db");
    TFieldDefs& d = t_->FieldDefs();
    d.Add("S", ftString, 5);
    d.Add("SI", ftSmallint);
    d.Add("I", ftInteger);
    d.Add("W", ftWord);
    d.Add("L", ftLargeint);
    d.Add("A", ftAutoInc);
    d.Add("B", ftBoolean);
    d.Add("F", ftFloat);
    d.Add("C", ftCurrency);
    d.Add("D", ftDate);
    d.Add("T", ftTime);
    d.Add("DT", ftDateTime);
    d.Add("M", ftMemo);
    d.Add("G", ftGraphic);
    t_->CreateTable();
    t_->Open();
    t_->Append();
  }
  TTable* t_ = nullptr;
};

}  // namespace

TEST_F(FieldTest, SetAsStringThenRead_CaseTable) {
  struct Case {
    const char* field;
    const char* input;
    const char* asString;  // nullptr: the write fails with `error`
    const char* error;
  };
  const Case cases[] = {
      {"S", "abcdefg", "abcde", nullptr},  // cut to the size
      {"S", "", "", nullptr},
      {"SI", "-32768", "-32768", nullptr},
      {"SI", "40000", nullptr, "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"I", " 42 ", "42", nullptr},
      {"I", "4x", nullptr, "'4x' is not a valid integer value for field 'I'"},
      {"W", "-1", nullptr, "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"L", "9000000000", "9000000000", nullptr},
      {"B", "true", "True", nullptr},
      {"B", "F", "False", nullptr},
      {"B", "maybe", nullptr, "'maybe' is not a valid boolean value for field 'B'"},
      {"F", "1.25", "1.25", nullptr},
      {"F", "1,2", nullptr, "'1,2' is not a valid floating point value for field 'F'"},
      {"C", "3.5", "3.5", nullptr},
      {"D", "29/02/2024", "29/02/2024", nullptr},
      {"T", "13:45:10", "13:45:10", nullptr},
      {"DT", "01/03/2024 10:00:00", "01/03/2024 10:00:00", nullptr},
      {"M", "memo text", "memo text", nullptr},
  };
  for (const Case& c : cases) {
    TField* f = t_->FieldByName(c.field);
    if (!c.asString) {
      try {
        f->SetAsString(c.input);
        ADD_FAILURE() << c.field << " " << c.input;
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, c.error);
      }
      continue;
    }
    f->SetAsString(c.input);
    EXPECT_EQ(f->AsString(), c.asString) << c.field;
    EXPECT_EQ(f->IsNull(), c.input[0] == 0) << c.field;
  }
  // Values survive the trip through the file.
  t_->FieldByName("I")->SetAsInteger(7);
  t_->Post();
  t_->Close();
  t_->Open();
  EXPECT_EQ(t_->FieldByName("D")->AsString(), "29/02/2024");
  EXPECT_EQ(t_->FieldByName("DT")->AsDateTime(), EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(t_->FieldByName("L")->AsVariant().AsInt64(), 9000000000LL);
  EXPECT_EQ(t_->FieldByName("A")->AsInteger(), 1);  // assigned by the table
  EXPECT_TRUE(t_->FieldByName("A")->ReadOnly());
  EXPECT_EQ(t_->FieldByName("M")->AsString(), "memo text");
  EXPECT_TRUE(t_->FieldByName("G")->IsNull());
  EXPECT_EQ(t_->FieldByName("M")->DisplayText(), "(MEMO)");
  EXPECT_EQ(t_->FieldByName("G")->DisplayText(), "(Graphic)");
}

TEST_F(FieldTest, DisplayFormatsRangesAndEvents) {
  auto* f = static_cast<TFloatField*>(t_->FieldByName("F"));
  f->SetAsFloat(1234.5);
  f->DisplayFormat = "#,##0.00";
  FormatSettings.ThousandSeparator = ' ';
  EXPECT_EQ(f->DisplayText(), "1 234.50");
  EXPECT_EQ(f->Text(), "1 234.50");  // the display format serves editing too
  f->EditFormat = "0.0";
  EXPECT_EQ(f->Text(), "1234.5");
  f->MinValue = 0;
  f->MaxValue = 100;
  EXPECT_THROW(f->SetAsFloat(101), EDatabaseError);
  auto* i = static_cast<TIntegerField*>(t_->FieldByName("I"));
  i->SetMaxValue(10);
  i->SetMinValue(1);
  EXPECT_THROW(i->SetAsInteger(11), EDatabaseError);
  auto* d = static_cast<TDateTimeField*>(t_->FieldByName("D"));
  d->SetAsDateTime(EncodeDate(2024, 5, 9));
  d->DisplayFormat = "yyyy-mm-dd";
  EXPECT_EQ(d->DisplayText(), "2024-05-09");
  EXPECT_EQ(d->Text(), "09/05/2024");
  auto* b = static_cast<TBooleanField*>(t_->FieldByName("B"));
  b->SetDisplayValues(CP1251("Да;Нет").data());
  b->SetAsString(CP1251("нет").data());
  EXPECT_FALSE(b->AsBoolean());
  EXPECT_EQ(b->DisplayText(), AnsiString(CP1251("Нет")));
  // OnValidate sees the new value and may refuse it; OnChange follows a write.
  TField* s = t_->FieldByName("S");
  AnsiString seen;
  int changes = 0;
  s->OnValidate = [&](TField* x) {
    seen = x->AsString();
    if (seen == "bad") throw EDatabaseError("refused");
  };
  s->OnChange = [&](TField*) { ++changes; };
  s->SetAsString("good");
  EXPECT_EQ(seen, "good");
  EXPECT_THROW(s->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(s->AsString(), "good");
  EXPECT_EQ(changes, 1);
  s->OnGetText = [](TField*, AnsiString& text, bool display) { text = display ? "<shown>" : "<edited>"; };
  EXPECT_EQ(s->DisplayText(), "<shown>");
  EXPECT_EQ(s->Text(), "<edited>");
  // Old values while editing.
  i->SetAsInteger(5);
  t_->Post();
  t_->Edit();
  i->SetAsInteger(6);
  EXPECT_EQ(i->OldValue().AsInteger(), 5);
  EXPECT_EQ(i->NewValue().AsInteger(), 6);
  t_->Cancel();
  EXPECT_EQ(i->AsInteger(), 5);
  EXPECT_THROW(t_->FieldByName("A")->AsDateTime(), EDatabaseError);  // no such access
}

// A field read outside a dataset raises its error, whatever the value's kind
// (the read's usual path goes straight to the dataset).
TEST_F(FieldTest, AFieldWithoutDataSetRefusesReads) {
  TFloatField f(nullptr);
  f.SetFieldName("LOOSE");
  EXPECT_THROW(
      {
        try {
          f.AsFloat();
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message, "Field 'LOOSE' has no dataset");
          throw;
        }
      },
      EDatabaseError);
  double v = 0;
  EXPECT_THROW(f.GetData(&v), EDatabaseError);
}

// Finding a field by name, asked again and again as a macro walk does, stays
// right when the list changes under it: a move, a removal, a rename, a field
// added with the name of a removed one.
TEST_F(FieldTest, FindFieldAfterTheListChanges) {
  TFields& fs = t_->Fields();
  TField* f = fs.FindField("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs.FindField("F"), f);
  fs.SetFieldIndex(f, 0);
  EXPECT_EQ(fs.FindField("F"), f);
  EXPECT_EQ(fs.FindField("S")->FieldName(), "S");
  EXPECT_EQ(fs.FindField("DT")->FieldName(), "DT");
  fs.Remove(f);
  EXPECT_EQ(fs.FindField("F"), nullptr);
  EXPECT_EQ(fs.FindField("DT")->FieldName(), "DT");
  TField* dt = fs.FindField("DT");
  f->SetFieldName("F2");
  fs.Add(f);
  EXPECT_EQ(fs.FindField("F"), nullptr);
  EXPECT_EQ(fs.FindField("f2"), f);
  dt->SetFieldName("DT2");
  EXPECT_EQ(fs.FindField("DT"), nullptr);
  EXPECT_EQ(fs.FindField("dt2"), dt);
}
