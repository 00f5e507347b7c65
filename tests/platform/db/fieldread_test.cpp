// Field reads of datasets whose GetFieldData(int) serves other values than
// the stored record: every typed getter, read again and again, gives what
// the override serves; the classes that allow the fast read give the stored
// bytes through it.
#include <functional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// Serves, while `alt` holds a record image, that image's fields in place of
// the active record's (what a descendant keeping a change cache does).
template <class Base>
class ServingOther : public Base {
 public:
  using Base::Base;
  using Base::GetFieldData;
  bool GetFieldData(int fieldNo, void* buffer) override {
    if (alt.empty() || this->State() != dsBrowse) return Base::GetFieldData(fieldNo, buffer);
    ++served;
    const dbe::RecordLayout& l = this->Handle()->Layout();
    const int i = fieldNo - 1;
    if (l.IsBlank(alt.data(), i)) return false;
    if (buffer) std::memcpy(buffer, l.Data(alt.data(), i), static_cast<std::size_t>(l.Field(i).Length));
    return true;
  }
  std::vector<std::uint8_t> alt;
  int served = 0;
};

// What the getters of a field answer, as text (an error's message too).
std::vector<std::string> Reads(TField* f) {
  std::vector<std::string> out;
  auto take = [&](const char* what, const std::function<std::string()>& get) {
    try {
      out.push_back(std::string(what) + "=" + get());
    } catch (const Exception& e) {
      out.push_back(std::string(what) + "!" + std::string(e.Message));
    }
  };
  take("IsNull", [&] { return std::to_string(f->IsNull()); });
  take("AsString", [&] { return std::string(f->AsString()); });
  take("AsInteger", [&] { return std::to_string(f->AsInteger()); });
  take("AsFloat", [&] { return std::to_string(f->AsFloat()); });
  take("AsBoolean", [&] { return std::to_string(f->AsBoolean()); });
  take("AsDateTime", [&] { return std::to_string(f->AsDateTime()); });
  take("AsCurrency", [&] { return std::to_string(f->AsCurrency().Raw()); });
  take("AsVariant", [&] { return std::string(VarToStr(f->AsVariant())); });
  take("DisplayText", [&] { return std::string(f->DisplayText()); });
  if (auto* b = dynamic_cast<TBCDField*>(f)) take("AsBCD", [&] { return std::string(BCDToStr(b->AsBCD())); });
  return out;
}

class FieldReadTest : public DbTest {
 protected:
  // Two rows that differ in every field; each row has one field blank that
  // the other has set.
  void MakeValues() {
    TTable* t = NewTable("vals.db");
    TFieldDefs& d = t->FieldDefs();
    d.Add("ID", ftInteger);
    d.Add("SI", ftSmallint);
    d.Add("F", ftFloat);
    d.Add("C", ftCurrency);
    d.Add("N", ftBCD, 2)->Precision = 12;
    d.Add("D", ftDate);
    d.Add("DT", ftDateTime);
    d.Add("B", ftBoolean);
    d.Add("S", ftString, 12);
    d.Add("E1", ftFloat);
    d.Add("E2", ftInteger);
    t->CreateTable();
    t->Open();
    for (int r = 1; r <= 2; ++r) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(r);
      t->FieldByName("SI")->SetAsInteger(r == 1 ? -7 : 300);
      t->FieldByName("F")->SetAsFloat(r == 1 ? 1.25 : -2048.5);
      t->FieldByName("C")->SetAsFloat(r == 1 ? 10.5 : 99.75);
      t->FieldByName("N")->SetAsString(r == 1 ? "12.34" : "-5.5");
      t->FieldByName("D")->SetAsDateTime(EncodeDate(2004, r, 15));
      t->FieldByName("DT")->SetAsDateTime(EncodeDate(2010, 6, r) + 0.25 * r);
      t->FieldByName("B")->SetAsBoolean(r == 2);
      t->FieldByName("S")->SetAsString(r == 1 ? "first" : "second");
      if (r == 1) t->FieldByName("E1")->SetAsFloat(3.5);
      else t->FieldByName("E2")->SetAsInteger(42);
      t->Post();
    }
    t->Close();
  }
  // Every field's reads of the second row, by a dataset that serves nothing.
  std::vector<std::vector<std::string>> SecondRow(TDataSet* plain) {
    plain->Open();
    plain->Last();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < plain->FieldCount(); ++i) rows.push_back(Reads(plain->Fields()[i]));
    plain->Close();
    return rows;
  }
  // Opens `d` on the first row serving the second row's image, and checks
  // that three rounds of reads of every field give the second row's values.
  template <class D>
  void CheckServed(D* d, const std::vector<std::vector<std::string>>& expected) {
    d->Open();
    d->Last();
    const auto* rec = d->ActiveBuffer();
    d->alt.assign(rec, rec + d->Handle()->Layout().RecordSize());
    d->First();
    ASSERT_EQ(d->FieldByName("ID")->AsInteger(), 2);  // (the served ID)
    ASSERT_EQ(d->FieldCount(), static_cast<int>(expected.size()));
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < d->FieldCount(); ++i)
        EXPECT_EQ(Reads(d->Fields()[i]), expected[static_cast<std::size_t>(i)])
            << "round " << round << ", field " << d->Fields()[i]->FieldName();
    // Reads after a move are served too.
    d->Next();
    d->First();
    for (int i = 0; i < d->FieldCount(); ++i)
      EXPECT_EQ(Reads(d->Fields()[i]), expected[static_cast<std::size_t>(i)]) << d->Fields()[i]->FieldName();
    d->Close();
  }
  template <class Q>
  Q* NewQuery(Q* q) {
    q->SetDatabaseName(alias_);
    q->SQL()->SetText("SELECT * FROM vals ORDER BY ID");
    return q;
  }
};

}  // namespace

TEST_F(FieldReadTest, ATableThatServesOtherValuesIsReadThroughIt) {
  MakeValues();
  auto expected = SecondRow(NewTable("vals.db"));
  auto* t = new ServingOther<TTable>(owner_.get());
  t->SetDatabaseName(alias_);
  t->SetTableName("vals.db");
  CheckServed(t, expected);
  EXPECT_GT(t->served, 0);
}

TEST_F(FieldReadTest, AQueryThatServesOtherValuesIsReadThroughIt) {
  MakeValues();
  auto expected = SecondRow(NewQuery(new TQuery(owner_.get())));
  auto* q = new ServingOther<TQuery>(owner_.get());
  CheckServed(NewQuery(q), expected);
  EXPECT_GT(q->served, 0);
}

// The classes that allow the fast read: reads, repeated, over a walk, over
// edits and cancelled edits, give the stored values of each row.
TEST_F(FieldReadTest, PlainDatasetsReadEachRowsStoredValues) {
  MakeValues();
  auto expected = SecondRow(NewTable("vals.db"));
  for (TDataSet* d : {static_cast<TDataSet*>(NewTable("vals.db")),
                      static_cast<TDataSet*>(NewQuery(new TQuery(owner_.get())))}) {
    SCOPED_TRACE(d->ClassName());
    d->Open();
    d->First();
    std::vector<std::vector<std::string>> first;
    for (int i = 0; i < d->FieldCount(); ++i) first.push_back(Reads(d->Fields()[i]));
    EXPECT_NE(first, expected);
    for (int round = 0; round < 2; ++round) {
      d->First();
      for (int i = 0; i < d->FieldCount(); ++i) EXPECT_EQ(Reads(d->Fields()[i]), first[static_cast<std::size_t>(i)]);
      d->Next();
      for (int i = 0; i < d->FieldCount(); ++i)
        EXPECT_EQ(Reads(d->Fields()[i]), expected[static_cast<std::size_t>(i)]);
    }
    if (d->CanModify()) {
      // The edit buffer's value, then the stored one again after Cancel.
      d->Edit();
      d->FieldByName("F")->SetAsFloat(7.5);
      EXPECT_EQ(d->FieldByName("F")->AsFloat(), 7.5);
      d->Cancel();
      EXPECT_EQ(Reads(d->FieldByName("F")), expected[2]);
    }
    d->Close();
  }
}
