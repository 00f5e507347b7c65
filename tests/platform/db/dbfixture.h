// A temporary database directory with an alias and helpers that create
// small tables through TTable.
#pragma once

#include <memory>

#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "tests/common/tempdirtest.h"

// Gives each test its own alias over the temporary directory and an owner component that frees its
// tables. NewTable only configures a TTable; MakePeople also creates its file, Fill adds rows and
// Ids reads them back. The global FormatSettings is changed for the test's duration and restored
// afterwards.
class DbTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    alias_ = "T" + std::to_string(++counter_);
    Session->AddStandardAlias(alias_, dir_, "PARADOX");
    owner_ = std::make_unique<TComponent>(nullptr);
    saved_formats_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';  // the program's regional setting
  }
  void TearDown() override {
    // Destroys the tables while their alias and directory still exist, so this must come first.
    owner_.reset();
    FormatSettings = saved_formats_;
    Session->DeleteAlias(alias_);
    TempDirTest::TearDown();
  }
  TTable* NewTable(const char* name) {
    auto* t = new TTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    return t;
  }
  // People: ID integer, NAME string(20), CITY string(20), SUM float, D date.
  TTable* MakePeople(const char* name, bool withPrimary = true) {
    TTable* t = NewTable(name);
    t->FieldDefs().Add("ID", ftInteger, 0, true);
    t->FieldDefs().Add("NAME", ftString, 20);
    t->FieldDefs().Add("CITY", ftString, 20);
    t->FieldDefs().Add("SUM", ftFloat);
    t->FieldDefs().Add("D", ftDate);
    // A table of another kind silently gets no primary index, even when withPrimary is true.
    if (withPrimary && t->Kind() == dbe::TableKind::Paradox) t->IndexDefs().Add("", "ID", {ixPrimary});
    t->IndexDefs().Add("BYNAME", "NAME", {ixCaseInsensitive});
    t->CreateTable();
    return t;
  }
  // Leaves the table open or closed as it found it. A null city is never assigned, but name must
  // not be null.
  void Fill(TTable* t, std::initializer_list<std::tuple<int, const char*, const char*, double>> rows) {
    bool was = t->Active();
    if (!was) t->Open();
    for (auto& [id, name, city, sum] : rows) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(id);
      t->FieldByName("NAME")->SetAsString(name);
      if (city) t->FieldByName("CITY")->SetAsString(city);
      t->FieldByName("SUM")->SetAsFloat(sum);
      t->Post();
    }
    if (!was) t->Close();
  }
  // Needs an open table, and leaves it at the end rather than on its former record.
  std::vector<int> Ids(TTable* t) {
    std::vector<int> ids;
    t->First();
    while (!t->Eof()) {
      ids.push_back(t->FieldByName("ID")->AsInteger());
      t->Next();
    }
    return ids;
  }
  std::unique_ptr<TComponent> owner_;
  AnsiString alias_;
  TFormatSettings saved_formats_;
  // Shared by all tests in the process, so successive aliases differ: T1, T2 and so on.
  static inline int counter_ = 0;
};
