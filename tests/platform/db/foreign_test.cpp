// Table files from elsewhere: what a file's transaction markers, a journal
// beside it and values of the wrong type can make the engine do.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "platform/db/engine.h"
#include "platform/db/sqlfuncs_p.h"
#include "tests/platform/db/dbfixture.h"

namespace {

class ForeignTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    out_dir_.emplace("ForeignTest.out");
    out_ = out_dir_->str();
    dbe::SetRecoveryReport([this](const std::string& s) { reports_.push_back(s); });
  }
  void TearDown() override {
    dbe::SetRecoveryReport(nullptr);
    out_dir_.reset();
    DbTest::TearDown();
  }
  static void Exec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    dbe::RegisterCollations(db);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }
  void Mark(const std::string& file, const std::string& journal) {
    Exec(file,
         "CREATE TABLE IF NOT EXISTS zot_txn(journal TEXT); INSERT INTO zot_txn VALUES(" + Quote(journal) + ")");
  }
  int Rows(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    dbe::RegisterCollations(db);
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
  // An undo in the group journal's format that deletes every row of `file`
  // (taken on a copy, so the file itself keeps them).
  std::string DeleteAllChangeset(const std::string& file) {
    std::string copy = file + ".copy";
    std::filesystem::copy_file(file, copy);
    sqlite3* db = nullptr;
    sqlite3_open(copy.c_str(), &db);
    dbe::RegisterCollations(db);
    sqlite3_session* s = nullptr;
    sqlite3session_create(db, "main", &s);
    sqlite3session_attach(s, "data");
    sqlite3_exec(db, "DELETE FROM data", nullptr, nullptr, nullptr);
    int n = 0;
    void* p = nullptr;
    sqlite3session_changeset(s, &n, &p);
    std::string out(static_cast<const char*>(p), static_cast<std::size_t>(n));
    sqlite3_free(p);
    sqlite3session_delete(s);
    sqlite3_close(db);
    std::filesystem::remove(copy);
    return out;
  }
  static void PutU64(std::string& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // A group journal: the anchor, then each file and its undo.
  static void WriteJournal(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string d("ZOTTXJ1\n", 8);
    PutU64(d, entries.size());
    for (auto& [file, undo] : entries) {
      PutU64(d, file.size());
      d += file;
      PutU64(d, undo.size());
      d += undo;
    }
    std::ofstream(path, std::ios::binary) << d;
  }
  bool Reported(const std::string& part) const {
    for (auto& r : reports_)
      if (r.find(part) != std::string::npos) return true;
    return false;
  }
  std::optional<zottest::TempDir> out_dir_;  // a second folder, outside the databases' one
  std::string out_;
  std::vector<std::string> reports_;
};

}  // namespace

// Markers that are not a group journal's name, or that name one in another
// directory that does not list the table, are left alone: nothing outside
// the table's directory is deleted or undone, and the table opens.
TEST_F(ForeignTest, MarkersNamingOtherPlacesAreIgnored) {
  const std::string victim = out_ + "/victim.txt";
  const std::string outJournal = out_ + "/.zot-tx-1-2-3";
  std::ofstream(victim) << "keep me";
  MakePeople("a.db");
  Fill(NewTable("a.db"), {{1, "one", nullptr, 1}, {2, "two", nullptr, 2}});
  // A journal in the other directory whose undo would empty a.db, but that
  // does not list a.db itself (it names a.db's copy beside it).
  std::filesystem::copy_file(Path("a.db"), out_ + "/a.db");
  WriteJournal(outJournal, {{out_ + "/none.db", ""}, {out_ + "/a.db", DeleteAllChangeset(Path("a.db"))}});
  struct Row {
    std::string marker;
    std::string reported;
  };
  const Row rows[] = {
      {"no-slash-at-all", "no-slash-at-all"},
      {victim, victim},
      {out_ + "/../" + std::filesystem::path(out_).filename().string() + "/victim.txt", "victim.txt"},
      {out_ + "/.zot-tx-1-2-3", "does not list"},  // not beside a.db, and a.db is not in it
      {"", "zot_txn row ignored"},
  };
  for (const Row& r : rows) Mark(Path("a.db"), r.marker);
  Mark(Path("a.db"), "x");  // used to throw std::out_of_range from the open
  TTable* t = NewTable("a.db");
  ASSERT_NO_THROW(t->Open());
  EXPECT_EQ(t->RecordCount(), 2);
  t->Close();
  EXPECT_TRUE(std::filesystem::exists(victim));
  EXPECT_TRUE(std::filesystem::exists(outJournal));
  for (const Row& r : rows) EXPECT_TRUE(Reported(r.reported)) << r.marker;
}

// A journal beside a table undoes a table elsewhere only when that table
// names this very journal: one that carries a marker of the same name from
// its own directory is left as it is. An entry naming the journal itself or
// ".." is refused.
TEST_F(ForeignTest, JournalEntriesElsewhereAreNotUndone) {
  MakePeople("o.db");
  Fill(NewTable("o.db"), {{1, "one", nullptr, 1}, {2, "two", nullptr, 2}});
  const std::string other = out_ + "/o.db";
  std::filesystem::rename(Path("o.db"), other);
  MakePeople("a.db");
  MakePeople("b.db");
  const std::string journal = Path(".zot-tx-11-22-33");
  WriteJournal(journal, {{Path("a.db"), ""},
                         {other, DeleteAllChangeset(other)},
                         {Path(".."), "x"},
                         {journal, "x"},
                         {Path("b.db"), ""}});
  // The table elsewhere carries a marker of the same name, of a journal of
  // its own directory: not this journal's.
  Mark(other, out_ + "/.zot-tx-11-22-33");
  Mark(Path("b.db"), journal);
  TTable* b = NewTable("b.db");
  ASSERT_NO_THROW(b->Open());
  b->Close();
  EXPECT_EQ(Rows(other), 2);
  EXPECT_FALSE(std::filesystem::exists(journal));  // recovered: b's marker went
  EXPECT_TRUE(Reported("entry ignored: " + Path("..")));
  EXPECT_TRUE(Reported("entry ignored: " + journal));
}

// A key field holding values of another storage class (blobs in a string
// column, text in a number column): a walk in that index order ends, either
// at the end of the table or with the file refused as damaged.
TEST_F(ForeignTest, WalkOverKeysOfAnotherTypeEnds) {
  struct Case {
    const char* index;
    const char* damage;
  };
  const Case cases[] = {
      {"BYNAME", "UPDATE data SET \"NAME\" = CAST(\"NAME\" AS BLOB) WHERE \"ID\" % 7 = 0"},
      {"", "UPDATE data SET \"ID\" = 'x' || \"ID\" WHERE \"ID\" % 7 = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::filesystem::remove(Path("w.db"));
    TTable* t = MakePeople("w.db");
    t->SetExclusive(true);
    t->Open();
    for (int i = 0; i < 2000; ++i) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(i);
      t->FieldByName("NAME")->SetAsString("n" + IntToStr((i * 7919) % 2000));
      t->Post();
    }
    t->Close();
    t->SetExclusive(false);
    Exec(Path("w.db"), c.damage);
    t->SetIndexName(c.index);
    int steps = 0;
    bool refused = false;
    try {
      t->Open();
      for (t->First(); !t->Eof() && steps < 10000; t->Next()) ++steps;
    } catch (const EDBEngineError& e) {
      refused = !e.Errors.empty() && e.Errors[0].ErrorCode == DBIERR_FILECORRUPT;
    }
    t->Close();
    EXPECT_TRUE(refused || steps == 2000) << "steps " << steps;
  }
}
