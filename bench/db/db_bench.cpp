// Table benchmark: 300,000 rows of an entries-like layout (25 fields)
// appended in one transaction, a full walk, 10,000 FindKey calls and range
// walks over a date key, each through TTable and through plain SQLite calls
// on an equivalent table, in the same run. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/db/ratioreporter.h"
#include "platform/db/table.h"

namespace {

// Generates one set of rows in memory, stores it twice in a temporary directory, once through
// TTable and once in a plain SQLite file, and times matching work on both. The benchmarks pass
// state through globals: g_rows holds the source data and lookup keys, g_dir the directory,
// g_plain the open SQLite connection. The append benchmarks create what the later ones read, so
// they are registered first and must run before the others. The text benchmarks differ: they
// compare two index orderings on the TTable side alone.
constexpr int kRows = 300000;
constexpr int kFinds = 10000;

std::string g_dir;
// One source row in plain C++ types. Both append benchmarks read the same values from here, so
// neither side's timing includes generating data.
struct Row {
  std::string stamp, user, owner, docno, comment;
  int date;  // TDateTime days
  std::string db[5], kr[5];
  double sum[3], qty;
  int type, year, sync;
  bool flag;
};
// Filled once by MakeRows and left unchanged afterwards. The lookups draw their keys from it, and
// SQLite is given pointers into its strings, so resizing or editing it while a statement is bound
// would break them.
std::vector<Row> g_rows;

// The position in this array is a contract. The types, sizes and f arrays in BM_TableAppend use
// the same index n, while on the SQLite side field n is bind parameter n + 1 and result column n +
// 2, because rec and del come first.
const char* kFieldNames[25] = {"STAMP", "COPYSTAMP", "USERID", "OWNERID", "DOCDATE", "DOCNO", "DOCTYPE",
                               "DB1",   "DB2",       "DB3",    "DB4",     "DB5",     "KR1",   "KR2",
                               "KR3",   "KR4",       "KR5",    "SUM1",    "SUM2",    "SUM3",  "QTY",
                               "COMMNT", "YEAR",     "FLAG",   "SYNC"};

void MakeRows() {
  // Both append benchmarks call this before their timed loop; the second call finds the rows and
  // returns at once.
  if (!g_rows.empty()) return;
  // The fixed seed makes each run work on identical rows.
  std::mt19937 rnd(7);
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  g_rows.resize(kRows);
  for (int i = 0; i < kRows; ++i) {
    Row& r = g_rows[i];
    r.stamp = "S0001234";
    int n = i;
    // Writes i in base 62, lowest digit first: 0 gives "0000", 1 gives "1000", 63 gives "1100".
    // Four digits cover 62^4 = 14,776,336 values, so all 300,000 stamps differ, and with the
    // eight-character prefix they exactly fill the 12-character STAMP field. Since the first digit
    // changes fastest, rows do not arrive in key order.
    for (int k = 0; k < 4; ++k, n /= 62) r.stamp += digits[n % 62];
    r.user = "17";
    r.owner = "17";
    // Offsets run from 0 to 364, so dates span 45292 to 45656. The range benchmarks start from the
    // same 45292.
    r.date = 45292 + static_cast<int>(rnd() % 365);  // 2024
    r.docno = std::to_string(1 + rnd() % 5000);
    for (int k = 0; k < 5; ++k) {
      r.db[k] = std::to_string(100 + rnd() % 900);
      r.kr[k] = std::to_string(100 + rnd() % 900);
    }
    for (double& s : r.sum) s = static_cast<double>(rnd() % 1000000) / 100.0;
    r.qty = rnd() % 100;
    // The row number at the end makes each comment unique, so a lookup by comment can match only
    // one row. TextRange relies on it being the last part of the text.
    r.comment = "\xCE\xEF\xEB\xE0\xF2\xE0 \xEF\xEE \xF1\xF7\xE5\xF2\xF3 " + std::to_string(i);  // cp1251 text
    r.type = static_cast<int>(rnd() % 5);
    r.year = 2024;
    r.sync = 0;
    r.flag = i % 2;
  }
}

// ---------------------------------------------------------------------------
// Through the data-access classes.

std::unique_ptr<TTable> OpenTable(const char* index = "") {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(g_dir);
  t->SetTableName("entries.dbf");
  t->SetIndexName(index);
  t->Open();
  return t;
}

void BM_TableAppend(benchmark::State& state) {
  MakeRows();
  for (auto _ : state) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(g_dir);
    t->SetTableName("entries.dbf");
    TFieldDefs& d = t->FieldDefs();
    for (int i = 0; i < 25; ++i) {
      static const TFieldType types[25] = {ftString, ftString, ftString, ftString, ftDate, ftString, ftSmallint,
                                           ftString, ftString, ftString, ftString, ftString, ftString, ftString,
                                           ftString, ftString, ftString, ftFloat,  ftFloat,  ftFloat,  ftFloat,
                                           ftString, ftSmallint, ftBoolean, ftSmallint};
      static const int sizes[25] = {12, 12, 10, 10, 0, 10, 0, 10, 10, 10, 10, 10, 10, 10,
                                    10, 10, 10, 0,  0, 0,  0, 60, 0,  0,  0};
      // Name, type and size are taken at the same index, so a new field must be inserted at the
      // same place in all three arrays.
      d.Add(kFieldNames[i], types[i], sizes[i]);
    }
    t->IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});  // record stamps order by byte
    t->IndexDefs().Add("DATE", "DOCDATE;DOCNO", {});
    t->CreateTable();
    // The transaction belongs to the database object rather than the table, so the database is
    // opened here to wrap all the posts in one commit.
    TDatabase* db = Session->OpenDatabase(g_dir);
    t->Open();
    db->StartTransaction();
    TField* f[25];
    // Fields are looked up by name once; the same pointers then serve each appended record, which
    // keeps name lookups out of the row loop.
    for (int i = 0; i < 25; ++i) f[i] = t->FieldByName(kFieldNames[i]);
    for (const Row& r : g_rows) {
      t->Append();
      f[0]->SetAsString(r.stamp);
      f[1]->SetAsString(r.stamp);
      f[2]->SetAsString(r.user);
      f[3]->SetAsString(r.owner);
      f[4]->SetAsDateTime(r.date);
      f[5]->SetAsString(r.docno);
      f[6]->SetAsInteger(r.type);
      for (int k = 0; k < 5; ++k) {
        f[7 + k]->SetAsString(r.db[k]);
        f[12 + k]->SetAsString(r.kr[k]);
      }
      for (int k = 0; k < 3; ++k) f[17 + k]->SetAsFloat(r.sum[k]);
      f[20]->SetAsFloat(r.qty);
      f[21]->SetAsString(r.comment);
      f[22]->SetAsInteger(r.year);
      f[23]->SetAsBoolean(r.flag);
      f[24]->SetAsInteger(r.sync);
      t->Post();
    }
    db->Commit();
    t->Close();
    Session->CloseDatabase(db);
  }
}

void BM_TableWalk(benchmark::State& state) {
  auto t = OpenTable();
  // These field pointers follow the cursor: after each Next they read the current record, so one
  // lookup before the loop is enough.
  TField* sum = t->FieldByName("SUM1");
  TField* date = t->FieldByName("DOCDATE");
  TField* docno = t->FieldByName("DOCNO");
  for (auto _ : state) {
    double total = 0;
    std::size_t len = 0;
    int n = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      total += sum->AsFloat() + date->AsDateTime();
      len += docno->AsString().size();
      ++n;
    }
    // Guards the comparison: a walk that misses or repeats rows is reported as an error instead of
    // yielding a misleading time.
    if (n != kRows) state.SkipWithError("row count");
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(len);
  }
}

void BM_TableFindKey(benchmark::State& state) {
  auto t = OpenTable("STAMP");
  TField* sum = t->FieldByName("SUM1");
  // BM_PlainFindKey uses the same seed, so both sides look up the same stamps in the same order.
  // The generator lives outside the timed loop, so later iterations go on to new keys.
  std::mt19937 rnd(11);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kFinds; ++i) {
      if (!t->FindKey({Variant(g_rows[rnd() % kRows].stamp)})) state.SkipWithError("not found");
      total += sum->AsFloat();
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_TableRange(benchmark::State& state) {
  auto t = OpenTable("DATE");
  TField* sum = t->FieldByName("SUM1");
  for (auto _ : state) {
    double total = 0;
    int n = 0;
    for (int m = 0; m < 12; ++m) {
      // Twelve windows of 30 days, both ends included: m = 0 covers 45292 to 45321 and m = 11
      // covers 45622 to 45651. Rows dated 45652 to 45656 fall outside. BM_PlainRange uses the same
      // windows.
      double from = 45292 + m * 30, to = from + 29;
      // Only the first field of the DOCDATE;DOCNO index is given, so a window takes in every
      // document number on its dates.
      t->SetRange({Variant::FromDate(from)}, {Variant::FromDate(to)});
      for (t->First(); !t->Eof(); t->Next()) {
        total += sum->AsFloat();
        ++n;
      }
    }
    t->CancelRange();
    benchmark::DoNotOptimize(total);
    // Holds the row count of one full pass, so it can be checked against the same counter in
    // BM_PlainRange.
    state.counters["rows"] = n;
  }
}

// Text keys: the same FindKey and range walk over the comment (a Cyrillic
// text) through an index in the word sort and through an ordinal one.
const char* TextIndex(bool word) { return word ? "COMMNT" : "COMMNTORD"; }

// Adds the two text indexes once, outside the timed part (the append above
// keeps its figures comparable with earlier runs).
void EnsureTextIndexes() {
  static bool done = false;
  if (done) return;
  done = true;
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(g_dir);
  t->SetTableName("entries.dbf");
  t->SetExclusive(true);
  t->Open();
  // Both indexes cover the same field and differ only in ordering, so a timing difference between
  // them comes from the sort rule. The names must match those TextIndex returns.
  t->AddIndex("COMMNT", "COMMNT", {});
  t->AddIndex("COMMNTORD", "COMMNT", {ixOrdinal});
  t->Close();
}

void TextFindKey(benchmark::State& state, bool word) {
  EnsureTextIndexes();
  auto t = OpenTable(TextIndex(word));
  TField* sum = t->FieldByName("SUM1");
  // The word and ordinal runs share this seed and so search for the same comments.
  std::mt19937 rnd(13);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kFinds; ++i) {
      if (!t->FindKey({Variant(g_rows[rnd() % kRows].comment)})) state.SkipWithError("not found");
      total += sum->AsFloat();
    }
    benchmark::DoNotOptimize(total);
  }
}

void TextRange(benchmark::State& state, bool word) {
  EnsureTextIndexes();
  auto t = OpenTable(TextIndex(word));
  TField* sum = t->FieldByName("SUM1");
  // Row 0's comment ends in "0", so dropping one character leaves the text common to all rows.
  const std::string prefix = g_rows[0].comment.substr(0, g_rows[0].comment.size() - 1);
  for (auto _ : state) {
    double total = 0;
    int n = 0;
    // Ten ranges of comments "... 1xxxx" to "... 2xxxx" and the like.
    for (int d = 1; d <= 9; ++d) {
      // Bounds compare as text, not as numbers. In byte order, d = 1 runs from "1" to "19999" and
      // takes in 1, 10 and 100000, but not 199990 to 199999, which sort after "19999". Over d = 1
      // to 9 that gives 299,979 of the 300,000 rows.
      t->SetRange({Variant(prefix + std::to_string(d))}, {Variant(prefix + std::to_string(d) + "9999")});
      for (t->First(); !t->Eof(); t->Next()) {
        total += sum->AsFloat();
        ++n;
      }
    }
    t->CancelRange();
    benchmark::DoNotOptimize(total);
    state.counters["rows"] = n;
  }
}

void BM_TextFindKeyWord(benchmark::State& state) { TextFindKey(state, true); }
void BM_TextFindKeyOrdinal(benchmark::State& state) { TextFindKey(state, false); }
void BM_TextRangeWord(benchmark::State& state) { TextRange(state, true); }
void BM_TextRangeOrdinal(benchmark::State& state) { TextRange(state, false); }

// ---------------------------------------------------------------------------
// The same work with plain SQLite calls.

sqlite3* g_plain = nullptr;

void Exec(const char* sql) { sqlite3_exec(g_plain, sql, nullptr, nullptr, nullptr); }

void BM_PlainAppend(benchmark::State& state) {
  MakeRows();
  for (auto _ : state) {
    std::string path = g_dir + "/plain.sqlite";
    // The old connection must be closed before its file is removed, so that each iteration starts
    // from an empty database. The connection opened below stays open for the other plain
    // benchmarks.
    if (g_plain) sqlite3_close(g_plain);
    std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &g_plain);
    Exec("PRAGMA journal_mode=DELETE");
    // Inserts leave rec out, so SQLite numbers the rows in insertion order, and ORDER BY rec
    // returns them in that order. The field columns get no declared type, so each value keeps the
    // type it was bound with.
    std::string ddl = "CREATE TABLE data(rec INTEGER PRIMARY KEY, del INTEGER NOT NULL DEFAULT 0";
    for (const char* n : kFieldNames) ddl += std::string(", ") + n;
    ddl += ")";
    Exec(ddl.c_str());
    // Both indexes exist before the first insert, so the timing includes maintaining them, as on
    // the TTable side.
    Exec("CREATE INDEX i1 ON data(STAMP)");
    Exec("CREATE INDEX i2 ON data(DOCDATE, DOCNO)");
    Exec("BEGIN");
    sqlite3_stmt* st;
    std::string ins = "INSERT INTO data(del";
    for (const char* n : kFieldNames) ins += std::string(", ") + n;
    ins += ") VALUES(0";
    for (int i = 0; i < 25; ++i) ins += ", ?";
    ins += ")";
    sqlite3_prepare_v2(g_plain, ins.c_str(), -1, &st, nullptr);
    for (const Row& r : g_rows) {
      int p = 1;
      // Binds the next parameter and advances p, so the calls below must follow the order of
      // kFieldNames. SQLITE_STATIC makes SQLite keep the pointer without copying, which holds
      // because the strings live in g_rows.
      auto text = [&](const std::string& s) { sqlite3_bind_text(st, p++, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); };
      text(r.stamp);
      text(r.stamp);
      text(r.user);
      text(r.owner);
      // The stored day number is shifted by 693594, so 45292 becomes 738886. BM_PlainRange adds
      // the same offset to its bounds; change both together.
      sqlite3_bind_int(st, p++, r.date + 693594);
      text(r.docno);
      sqlite3_bind_int(st, p++, r.type);
      for (int k = 0; k < 5; ++k) text(r.db[k]);
      for (int k = 0; k < 5; ++k) text(r.kr[k]);
      for (double s : r.sum) sqlite3_bind_double(st, p++, s);
      sqlite3_bind_double(st, p++, r.qty);
      text(r.comment);
      sqlite3_bind_int(st, p++, r.year);
      sqlite3_bind_int(st, p++, r.flag);
      sqlite3_bind_int(st, p++, r.sync);
      sqlite3_step(st);
      // A statement that has been stepped must be reset before it accepts new bindings for the
      // next row.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
  }
}

// Reads every column in its own type, as a record fetch does.
void ReadAll(sqlite3_stmt* st) {
  int n = sqlite3_column_count(st);
  for (int c = 0; c < n; ++c) {
    // The type comes from the stored value: dates, flags and counters arrive as integers, sums and
    // QTY as floats, even when QTY is whole.
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
      case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
      case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(st, c)); break;
      default: break;
    }
  }
}

void BM_PlainWalk(benchmark::State& state) {
  sqlite3_stmt* st;
  sqlite3_prepare_v2(g_plain, "SELECT * FROM data WHERE del = 0 ORDER BY rec", -1, &st, nullptr);
  for (auto _ : state) {
    double total = 0;
    std::size_t len = 0;
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ReadAll(st);
      // Column 19 is SUM1 (index 17 plus 2) and column 6 is DOCDATE (4 plus 2); DOCNO below is
      // column 7.
      total += sqlite3_column_double(st, 19) + sqlite3_column_int(st, 6);
      len += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 7))).size();
      ++n;
    }
    sqlite3_reset(st);
    if (n != kRows) state.SkipWithError("row count");
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(len);
  }
  sqlite3_finalize(st);
}

void BM_PlainFindKey(benchmark::State& state) {
  sqlite3_stmt* st;
  // Sorting by STAMP, then rec, matches the order of index i1, whose entries end in the row id, so
  // the first match can be returned without a sort.
  sqlite3_prepare_v2(g_plain, "SELECT * FROM data WHERE del = 0 AND STAMP = ? ORDER BY STAMP, rec LIMIT 1", -1,
                     &st, nullptr);
  std::mt19937 rnd(11);
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kFinds; ++i) {
      const std::string& s = g_rows[rnd() % kRows].stamp;
      sqlite3_bind_text(st, 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
      ReadAll(st);
      // Column values are valid only while the statement stands on the row, so the sum is read
      // before the reset.
      total += sqlite3_column_double(st, 19);
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(total);
  }
  sqlite3_finalize(st);
}

void BM_PlainRange(benchmark::State& state) {
  sqlite3_stmt* st;
  sqlite3_prepare_v2(g_plain,
                     "SELECT * FROM data WHERE del = 0 AND DOCDATE BETWEEN ? AND ? ORDER BY DOCDATE, DOCNO, rec", -1,
                     &st, nullptr);
  for (auto _ : state) {
    double total = 0;
    int n = 0;
    for (int m = 0; m < 12; ++m) {
      int from = 45292 + m * 30 + 693594;
      sqlite3_bind_int(st, 1, from);
      sqlite3_bind_int(st, 2, from + 29);
      while (sqlite3_step(st) == SQLITE_ROW) {
        ReadAll(st);
        total += sqlite3_column_double(st, 19);
        ++n;
      }
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(total);
    state.counters["rows"] = n;
  }
  sqlite3_finalize(st);
}

}  // namespace

// Iteration counts are fixed: one for the appends, since each rebuilds its whole table, and three
// for the read-only work.
BENCHMARK(BM_PlainAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWalk)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFindKey)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFindKey)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRange)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRange)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFindKeyOrdinal)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFindKeyWord)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRangeOrdinal)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRangeWord)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/zotdbbenchXXXXXX";
  // mkdtemp replaces the X characters inside tmpl itself, which is why it is a writable array and
  // not a string literal.
  g_dir = mkdtemp(tmpl);
  benchmark::Initialize(&argc, argv);
  // Each entry pairs a label with two benchmarks, the measured one first and its baseline second.
  // They are matched by name, so renaming a benchmark function means changing its string here.
  RatioReporter reporter("ratios (TTable / plain SQLite; text keys: word sort / ordinal)", 36,
                         {{"Append", "BM_TableAppend", "BM_PlainAppend"},
                          {"Walk", "BM_TableWalk", "BM_PlainWalk"},
                          {"FindKey", "BM_TableFindKey", "BM_PlainFindKey"},
                          {"Range", "BM_TableRange", "BM_PlainRange"},
                          {"Text FindKey (word sort / ordinal)", "BM_TextFindKeyWord", "BM_TextFindKeyOrdinal"},
                          {"Text range (word sort / ordinal)", "BM_TextRangeWord", "BM_TextRangeOrdinal"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The connection left open by BM_PlainAppend is closed before the directory holding its file is
  // deleted.
  if (g_plain) sqlite3_close(g_plain);
  std::filesystem::remove_all(g_dir);
  return 0;
}
