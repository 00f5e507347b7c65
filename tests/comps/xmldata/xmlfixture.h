// A temporary database directory with an alias, the program's formats fixed
// for the documents' value texts, and a table of every storable field type.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "comps/xmldata/xmltools.h"
#include "platform/db/dataset.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "platform/xml/xmltree.h"
#include "tests/common/tempdirtest.h"

// Gives each test a database of its own and frees it in reverse order. SetUp opens the database
// under a fresh alias and then replaces the global FormatSettings; TearDown puts the settings
// back. Tables from NewTable belong to owner_ and reach the database through alias_, so a derived
// class must run this SetUp before it makes any.
class XmlDataTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The final 1 overwrites the value an earlier test left in the process environment.
    setenv("ZOT_REGISTRY", Path("registry.txt").c_str(), 1);
    // The counter is static and outlives the fixture object, so successive tests in one process
    // get XD1, XD2 and so on.
    alias_ = "XD" + std::to_string(++counter_);
    // A database of the directory in which BCD fields stay BCD fields.
    db_ = std::make_unique<TDatabase>(nullptr);
    db_->SetDatabaseName(alias_);
    db_->Params()->Add("PATH=" + dir_);
    db_->Params()->Add("DEFAULT DRIVER=DBASE");
    db_->Params()->Add("ENABLE BCD=TRUE");
    db_->Open();
    owner_ = std::make_unique<TComponent>(nullptr);
    saved_formats_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.DateSeparator = '.';
    FormatSettings.ShortDateFormat = "dd.mm.yyyy";
    FormatSettings.TimeSeparator = ':';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
  }
  void TearDown() override {
    // Tables go before the database they are attached to. A derived TearDown may already have
    // reset owner_; a second reset does nothing.
    owner_.reset();
    db_.reset();
    FormatSettings = saved_formats_;
    TempDirTest::TearDown();
  }

  // The caller must not delete the result. The table is neither created on disk nor opened here.
  TTable* NewTable(const char* name) {
    auto* t = new TTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    return t;
  }

  // Every field type a table file stores, one field each.
  TTable* MakeAllTypes(const char* name) {
    TTable* t = NewTable(name);
    TFieldDefs& d = t->FieldDefs();
    d.Add("S", ftString, 12);
    d.Add("SI", ftSmallint);
    d.Add("I", ftInteger);
    d.Add("W", ftWord);
    d.Add("B", ftBoolean);
    d.Add("F", ftFloat);
    d.Add("C", ftCurrency);
    // For a BCD field the size is the number of decimals: 2 here, out of 10 digits in all.
    TFieldDef* bcd = d.Add("N", ftBCD, 2);
    bcd->Precision = 10;
    d.Add("D", ftDate);
    d.Add("T", ftTime);
    d.Add("TS", ftDateTime);
    d.Add("BY", ftBytes, 4);
    d.Add("VB", ftVarBytes, 6);
    d.Add("AI", ftAutoInc);
    d.Add("BL", ftBlob);
    d.Add("M", ftMemo);
    d.Add("G", ftGraphic);
    d.Add("LI", ftLargeint);
    t->CreateTable();
    return t;
  }

  // Two records: one with a value in every field, one blank but for the
  // counter and the string.
  void FillAllTypes(TTable* t) {
    t->Open();
    t->Append();
    t->FieldByName("S")->SetAsString(AnsiString(CP1251("Счёт & <\"x\">")));
    t->FieldByName("SI")->SetAsInteger(-12);
    t->FieldByName("I")->SetAsInteger(123456);
    // Above 32767, so a signed 16-bit reading would show up.
    t->FieldByName("W")->SetAsInteger(65000);
    t->FieldByName("B")->SetAsBoolean(true);
    t->FieldByName("F")->SetAsFloat(1.25);
    t->FieldByName("C")->SetAsFloat(99.5);
    t->FieldByName("N")->SetAsString("12345.67");
    // Days count from 30 December 1899: 45000 is 15 March 2023, 0.75 is 18:00, and 45000.5 is noon
    // that day.
    t->FieldByName("D")->SetAsDateTime(45000);
    t->FieldByName("T")->SetAsDateTime(0.75);
    t->FieldByName("TS")->SetAsDateTime(45000.5);
    t->FieldByName("BY")->SetAsString("abcd");
    t->FieldByName("VB")->SetAsString("xyz");
    t->FieldByName("BL")->SetAsString(std::string("b\x01l\tob", 6));
    t->FieldByName("M")->SetAsString("line 1\r\nline 2");
    t->FieldByName("G")->SetAsString("img");
    // Too large for 32 bits, hence set as text.
    t->FieldByName("LI")->SetAsString("9000000000");
    t->Post();
    t->Append();
    t->FieldByName("S")->SetAsString("empty");
    t->Post();
  }

 public:
  // Public and static because free functions outside the fixture call it. Binary mode keeps each
  // CR LF for byte comparisons; a file that cannot be opened gives an empty string.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }


 protected:
  std::string alias_;
  std::unique_ptr<TDatabase> db_;
  std::unique_ptr<TComponent> owner_;
  TFormatSettings saved_formats_;
  static inline int counter_ = 0;
};
