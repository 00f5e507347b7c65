// A temporary database with a small people table and a large numbered
// table (filled through SQLite in one statement), a form to put controls
// on, and a table class that counts the records it reads.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdirtest.h"

// Counts the records the dataset fetches from its cursor.
class CountingTable : public TTable {
 public:
  using TTable::TTable;
  int fetched = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    TGetResult r = TTable::GetRecord(buffer, mode, doCheck);
    if (r == grOK) ++fetched;
    return r;
  }
};

class DbCtrlTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    alias_ = "DBC" + std::to_string(++counter_);
    Session->AddStandardAlias(alias_, dir_, "PARADOX");
    saved_formats_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.DateSeparator = '.';
    FormatSettings.ShortDateFormat = "dd.mm.yyyy";
    form = new TForm(nullptr);
    form->SetClientWidth(500);
    form->SetClientHeight(320);
    source = new TDataSource(form);
    Application->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message); };
  }
  void TearDown() override {
    Application->OnException = nullptr;
    delete form;
    FormatSettings = saved_formats_;
    Session->DeleteAlias(alias_);
    TempDirTest::TearDown();
  }
  CountingTable* NewTable(const char* name) {
    auto* t = new CountingTable(form);
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    return t;
  }
  // ID integer (primary), NAME string(20), AMOUNT float, D date.
  CountingTable* MakeTable(const char* name) {
    CountingTable* t = NewTable(name);
    t->FieldDefs().Add("ID", ftInteger, 0, true);
    t->FieldDefs().Add("NAME", ftString, 20);
    t->FieldDefs().Add("AMOUNT", ftFloat);
    t->FieldDefs().Add("D", ftDate);
    t->IndexDefs().Add("", "ID", {ixPrimary});
    t->CreateTable();
    return t;
  }
  // A people table of `n` rows: ID i, NAME "Name i", AMOUNT i * 1.5.
  CountingTable* People(int n, const char* name = "people.db") {
    CountingTable* t = MakeTable(name);
    t->Open();
    for (int i = 1; i <= n; ++i) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(i);
      t->FieldByName("NAME")->SetAsString("Name " + std::to_string(i));
      t->FieldByName("AMOUNT")->SetAsFloat(i * 1.5);
      t->Post();
    }
    t->First();
    source->SetDataSet(t);
    t->fetched = 0;
    return t;
  }
  // A closed table of `n` rows written straight into its file.
  CountingTable* Big(int n, const char* name = "big.db") {
    CountingTable* t = MakeTable(name);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ + "/" + name).c_str(), &db), SQLITE_OK);
    std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(n) +
                      ") INSERT INTO data(\"ID\", \"NAME\", \"AMOUNT\") SELECT i, 'Row ' || i, i * 0.5 FROM n";
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    source->SetDataSet(t);
    return t;
  }
  AnsiString alias_;
  TFormatSettings saved_formats_;
  TForm* form = nullptr;
  TDataSource* source = nullptr;
  std::vector<AnsiString> errors;
  static inline int counter_ = 0;
};
