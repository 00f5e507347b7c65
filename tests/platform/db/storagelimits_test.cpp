// What a table file cannot take, refused with its own message at Post and
// at CreateTable: a value longer than a value may be, more fields than a
// row may hold, a write to a full disk.
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/db/engine.h"
#include "tests/platform/db/dbfixture.h"

namespace {

AnsiString FirstLine(const Exception& e) { return e.Message.substr(0, e.Message.find('\n')); }

class StorageLimitsTest : public DbTest {
 protected:
  // ID integer, M memo, B blob.
  TTable* MakeNotes(const char* name) {
    TTable* t = NewTable(name);
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("M", ftMemo);
    t->FieldDefs().Add("B", ftBlob);
    t->CreateTable();
    return t;
  }
};

// A value over the length limit of the file's connection (lowered here, so
// the test needs no gigabyte) is refused at Post naming the field; the row
// is not stored, and an edited row keeps what it had.
TEST_F(StorageLimitsTest, ValueLongerThanTheLimitIsRefusedAtPostAndNothingIsStoredBlank) {
  TTable* t = MakeNotes("notes.db");
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  t->FieldByName("M")->SetAsString("keep");
  t->FieldByName("B")->SetAsString("bytes");
  t->Post();
  sqlite3_limit(t->Handle()->GetTable().Db(), SQLITE_LIMIT_LENGTH, 1000);
  const std::string big(2000, 'x');
  struct Case {
    const char* what;
    bool insert;
    const char* field;
  };
  for (const Case& c : {Case{"new memo", true, "M"}, Case{"new blob", true, "B"}, Case{"edited memo", false, "M"},
                        Case{"edited blob", false, "B"}}) {
    SCOPED_TRACE(c.what);
    if (c.insert) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(2);
    } else {
      t->First();
      t->Edit();
    }
    t->FieldByName(c.field)->SetAsString(big);
    try {
      t->Post();
      ADD_FAILURE() << "posted";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(FirstLine(e), "Field value too large to store.");
      EXPECT_NE(e.Message.find(std::string("Field: ") + c.field + " holds 2000 bytes, more than the 1000"),
                AnsiString::npos)
          << e.Message;
    }
    t->Cancel();
  }
  sqlite3_limit(t->Handle()->GetTable().Db(), SQLITE_LIMIT_LENGTH, 1000000000);
  t->Close();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->FieldByName("M")->AsString(), "keep");
  EXPECT_EQ(t->FieldByName("B")->AsString(), "bytes");
}

// A row holds the record number, the deletion flag and the fields: a table
// of more fields than kMaxTableFields is refused with that limit, one of
// exactly as many is made and keeps its values.
TEST_F(StorageLimitsTest, TableOfTooManyFieldsIsRefusedWithTheLimit) {
  for (dbe::TableKind kind : {dbe::TableKind::Paradox, dbe::TableKind::DBase}) {
    for (int fields : {dbe::kMaxTableFields + 1, 2000, dbe::kMaxTableFields}) {
      SCOPED_TRACE(std::to_string(fields) + (kind == dbe::TableKind::Paradox ? " paradox" : " dbase"));
      TTable* t = NewTable(kind == dbe::TableKind::Paradox ? "wide.db" : "wide.dbf");
      for (int i = 0; i < fields; ++i) t->FieldDefs().Add("F" + std::to_string(i), ftInteger);
      if (fields > dbe::kMaxTableFields) {
        try {
          t->CreateTable();
          ADD_FAILURE() << "created";
        } catch (const EDBEngineError& e) {
          EXPECT_EQ(FirstLine(e), "Too many fields in table.");
          EXPECT_NE(e.Message.find(std::to_string(fields) + " fields; a table may have at most 1998"), AnsiString::npos)
              << e.Message;
        }
        EXPECT_FALSE(t->Exists());
        continue;
      }
      t->CreateTable();
      t->Open();
      t->Append();
      t->FieldByName("F1997")->SetAsInteger(7);
      t->Post();
      t->Close();
      t->Open();
      EXPECT_EQ(t->FieldByName("F1997")->AsInteger(), 7);
      t->Close();
      t->DeleteTable();
    }
  }
}

// A table on a small memory disk that another file filled: the post that
// finds no room says so, the table keeps its rows, and posts go on once
// there is room again. Mounting needs root: the test is skipped otherwise.
TEST_F(StorageLimitsTest, PostToAFullDiskSaysTheDiskIsFull) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a memory disk needs root";
  const std::string mnt = Path("disk");
  std::filesystem::create_directory(mnt);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no memory disk: errno " << errno;
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const AnsiString alias = alias_ + "disk";
  Session->AddStandardAlias(alias, mnt, "PARADOX");
  {
    TTable* t = NewTable("notes.db");
    t->SetDatabaseName(alias);
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("M", ftMemo);
    t->CreateTable();
    t->Open();
    t->Append();
    t->FieldByName("ID")->SetAsInteger(1);
    t->FieldByName("M")->SetAsString("first");
    t->Post();
    // Every free block of the disk goes to another file.
    const std::string filler = mnt + "/filler";
    FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    t->Append();
    t->FieldByName("ID")->SetAsInteger(2);
    t->FieldByName("M")->SetAsString(std::string(200000, 'm'));
    try {
      t->Post();
      ADD_FAILURE() << "posted to a full disk";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(FirstLine(e), "Insufficient disk space.");
      EXPECT_NE(e.Message.find("notes.db"), AnsiString::npos) << e.Message;
    }
    t->Cancel();
    std::filesystem::remove(filler);
    t->Append();
    t->FieldByName("ID")->SetAsInteger(3);
    t->FieldByName("M")->SetAsString(std::string(200000, 'm'));
    t->Post();
    t->Close();
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    t->Close();
  }
  owner_.reset();
  Session->DeleteAlias(alias);
  owner_ = std::make_unique<TComponent>(nullptr);
}

}  // namespace
