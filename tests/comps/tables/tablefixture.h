// A temporary database directory with an alias, the registry and the stamp
// counters in it, and helpers that make small entries and glossary tables.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "comps/tables/pdtable.h"
#include "platform/db/bde.h"
#include "platform/db/session.h"
#include "platform/rtl/formatsettings.h"
#include "tests/common/tempdirtest.h"

class TablesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    setenv("ZOT_REGISTRY", Path("registry.txt").c_str(), 1);
    setenv("ZOT_STAMP_COUNTERS", Path("stamps.cnt").c_str(), 1);
    alias_ = "TT" + std::to_string(++counter_);
    Session->AddStandardAlias(alias_, dir_, "DBASE");
    owner_ = std::make_unique<TComponent>(nullptr);
    saved_formats_ = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
  }
  void TearDown() override {
    owner_.reset();
    FormatSettings = saved_formats_;
    Session->DeleteAlias(alias_);
    TempDirTest::TearDown();
  }

  // The entries file: STAMP, CSTAMP, USERID, OWNER, DB, KR, SUMMA, SYNC, NOTE;
  // an index on STAMP.
  void MakeEntriesFile(const char* name) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(ttDBase);
    t.FieldDefs().Add("STAMP", ftString, 12);
    t.FieldDefs().Add("CSTAMP", ftString, 12);
    t.FieldDefs().Add("USERID", ftString, 10);
    t.FieldDefs().Add("OWNER", ftString, 10);
    t.FieldDefs().Add("DB", ftString, 10);
    t.FieldDefs().Add("KR", ftString, 10);
    t.FieldDefs().Add("SUMMA", ftFloat);
    t.FieldDefs().Add("SYNC", ftSmallint);
    t.FieldDefs().Add("NOTE", ftString, 20);
    t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
    t.CreateTable();
  }

  TPDTable* NewEntries(const char* name = "entries.dbf", bool backup = true, bool upd = true) {
    auto* t = new TPDTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    t->SetStampFieldName("STAMP");
    t->SetCopyStampFieldName("CSTAMP");
    t->SetUserFieldName("USERID");
    t->SetOwnerFieldName("OWNER");
    t->SetDbFieldNames("DB");
    t->SetKrFieldNames("KR");
    t->SetSumFieldNames("SUMMA");
    t->SetSyncFieldName("SYNC");
    t->UpdTableName = "upd.dbf";
    t->SetUserID(7);
    t->SetBackupEnabled(backup);
    t->SetUpdTableEnabled(upd);
    return t;
  }

  // Appends records with the notes given (through a plain table: no cache).
  void FillEntries(const char* name, std::initializer_list<const char*> notes) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.Open();
    int i = 0;
    for (const char* n : notes) {
      t.Append();
      t.FieldByName("STAMP")->SetAsString("S" + std::to_string(++i));
      t.FieldByName("OWNER")->SetAsString("7");
      t.FieldByName("NOTE")->SetAsString(n);
      t.FieldByName("SUMMA")->SetAsFloat(i);
      t.Post();
    }
    t.Close();
  }

  // The text of a string field read from a record image of the table.
  static std::string ImageText(TPDTable* t, const std::uint8_t* image, const char* field) {
    if (!image) return "<none>";
    char buf[64] = {};
    bool blank = true;
    DbiGetField(t->Handle(), t->FieldByName(field)->FieldNo(), image, buf, &blank);
    return blank ? "" : buf;
  }

  // Moves to the record whose NOTE is `note` (deleted records shown or not).
  static void GoNote(TTable* t, const std::string& note) {
    t->First();
    while (!t->Eof()) {
      if (t->FieldByName("NOTE")->AsString() == note) return;
      t->Next();
    }
    FAIL() << "no record " << note;
  }

  std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<TComponent> owner_;
  AnsiString alias_;
  TFormatSettings saved_formats_;
  static inline int counter_ = 0;
};
