// Query and record-service benchmark over 300,000 entries rows, each case
// against the same work with plain SQLite calls in the same run:
//  - the balance engine's two grouped queries (debit and credit sums with
//    UNION ALL, then the sums of that answer) through TQuery, the first
//    answer made permanent as the engine does, against the same SQL on
//    plain SQLite (the answer kept with CREATE TABLE ... AS);
//  - appending the rows through the record-level services (DbiAppendRecord
//    and DbiWriteBlock on an exclusively opened table, as the loaders do)
//    against plain prepared inserts into an identical table file.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/db/ratioreporter.h"
#include "platform/db/bde.h"
#include "platform/db/query.h"
#include "platform/db/sqlfuncs_p.h"

namespace {

// Times the two grouped queries and the bulk loading on one generated data set, every timed case
// writing or reading files under g_dir. MakeRows fills g_rows once; the append cases copy it into
// a newly created table in each iteration, while the query cases share one stand.dbf that
// MakeStand writes before their timed loops. WalkQuery and WalkPlain then read each answer with
// the same conversions, so both sides pay for fetching. main has to set g_dir before a case runs,
// and removes the directory after the reporter has printed.
constexpr int kRows = 300000;

// Scratch directory without a trailing slash, so each path is joined with "/". It is also the
// database name of the queries.
std::string g_dir;

// PutRow hands the addresses of these members to DbiPutField, so their C++ types have to stay in
// step with the field types in EntriesInfo: int for ftInteger and ftDate, double for ftFloat.
struct Row {
  int dacc, dsub, kacc, ksub;
  double summa;
  std::string stamp, comment;
  int date;  // day number
};
// Filled once and only read afterwards; BM_PlainAppend binds pointers into its strings.
std::vector<Row> g_rows;

// Does nothing when the rows exist already, so any case may call it first. The fixed seed gives
// the same rows in every run, which keeps the figures comparable.
void MakeRows() {
  if (!g_rows.empty()) return;
  std::mt19937 rnd(7);
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  g_rows.resize(kRows);
  for (int i = 0; i < kRows; ++i) {
    Row& r = g_rows[i];
    // Accounts run from 100 to 899 and subaccounts from 0 to 9, so each side has at most 8,000
    // groups: the first query returns up to 16,000 rows and the second up to 8,000.
    r.dacc = 100 + static_cast<int>(rnd() % 800);
    r.dsub = static_cast<int>(rnd() % 10);
    r.kacc = 100 + static_cast<int>(rnd() % 800);
    r.ksub = static_cast<int>(rnd() % 10);
    r.summa = static_cast<double>(rnd() % 1000000) / 100.0;
    r.stamp = "S0001234";
    int n = i;
    // Writes i in base 62, lowest digit first: i = 100 gives 38 ('c'), then 1, 0, 0, so the stamp
    // ends in "c100". Four digits cover 62^4 = 14,776,336 values, so stamps stay unique, and 8 + 4
    // characters exactly fill the 12 of STAMP.
    for (int k = 0; k < 4; ++k, n /= 62) r.stamp += digits[n % 62];
    r.comment = "\xCE\xEF\xEB\xE0\xF2\xE0 " + std::to_string(i);  // cp1251 text
    r.date = 738000 + static_cast<int>(rnd() % 365);
  }
}

// The order is shared by the type and size arrays in EntriesInfo and by the field numbers in
// PutRow; a change here has to be made in all three.
const char* const kFields[] = {"DACC", "DSUB", "KACC", "KSUB", "SUMMA", "STAMP", "COMMNT", "DDATE"};

// Describes the one layout used for every .dbf table created here, so the service and plain cases
// write the same columns and maintain the same index.
dbe::TableInfo EntriesInfo() {
  dbe::TableInfo info;
  info.Kind = dbe::TableKind::DBase;
  const TFieldType types[] = {ftInteger, ftInteger, ftInteger, ftInteger, ftFloat, ftString, ftString, ftDate};
  const int sizes[] = {0, 0, 0, 0, 0, 12, 40, 0};
  for (int i = 0; i < 8; ++i) info.Fields.push_back({0, kFields[i], types[i], sizes[i]});
  dbe::IndexDesc stamp;
  stamp.Name = "STAMP";
  stamp.Fields = "STAMP";
  info.Indexes.push_back(stamp);
  return info;
}

// ---------------------------------------------------------------------------
// Appending through the record-level services.

// Fills a record buffer from a row with DbiPutField.
void PutRow(hDBICur c, std::uint8_t* rec, const Row& r) {
  // Callers reuse one buffer for many rows, so it is initialised again before the fields are put.
  DbiInitRecord(c, rec);
  // Field numbers count from 1 in the order of kFields, so 1 is DACC and 8 is DDATE. Numbers go in
  // by address, strings as zero-terminated text.
  DbiPutField(c, 1, rec, &r.dacc);
  DbiPutField(c, 2, rec, &r.dsub);
  DbiPutField(c, 3, rec, &r.kacc);
  DbiPutField(c, 4, rec, &r.ksub);
  DbiPutField(c, 5, rec, &r.summa);
  DbiPutField(c, 6, rec, r.stamp.c_str());
  DbiPutField(c, 7, rec, r.comment.c_str());
  DbiPutField(c, 8, rec, &r.date);
}

// Runs body once per iteration on a cursor over a new, empty table. Creating the file is kept out
// of the time; opening, appending and closing are in it, as they are in BM_PlainAppend.
template <class Body>
void AppendRun(benchmark::State& state, const char* name, Body body) {
  MakeRows();
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = g_dir + "/" + name;
    // The previous iteration left its full table under this name, and each run has to start from
    // an empty one.
    std::filesystem::remove(path);
    dbe::Table::Create(path, EntriesInfo());
    state.ResumeTiming();
    auto t = dbe::Table::Open(path, dbe::OpenMode::Exclusive, false);
    {
      dbe::Cursor c(t, dbe::OpenMode::Exclusive);
      body(&c);
    }  // closing the table commits what is pending
    // The cursor's scope has ended before the table is released. The commit falls inside the timed
    // part, like COMMIT in the plain case.
    t.reset();
  }
}

// Makes one service call per row, reusing a single record buffer.
void BM_ServicesAppend(benchmark::State& state) {
  AppendRun(state, "svc.dbf", [&](hDBICur c) {
    std::vector<std::uint8_t> rec(c->Layout().RecordSize());
    for (const Row& r : g_rows) {
      PutRow(c, rec.data(), r);
      if (DbiAppendRecord(c, rec.data()) != DBIERR_NONE) state.SkipWithError("append");
    }
  });
}

// Packs 1,000 records back to back in one buffer and passes them in one call, so 300,000 rows take
// 300 calls.
void BM_ServicesWriteBlock(benchmark::State& state) {
  AppendRun(state, "blk.dbf", [&](hDBICur c) {
    const auto size = static_cast<std::size_t>(c->Layout().RecordSize());
    std::vector<std::uint8_t> block(size * 1000);
    for (int i = 0; i < kRows; i += 1000) {
      std::uint32_t n = 0;
      // The second condition shortens the last block when kRows is not a multiple of 1,000. Record
      // n starts at byte n * size.
      for (; n < 1000 && i + static_cast<int>(n) < kRows; ++n) PutRow(c, block.data() + n * size, g_rows[i + n]);
      // The count goes by address and n starts again at 0 for each block, so nothing the call
      // stores in it carries over.
      if (DbiWriteBlock(c, &n, block.data()) != DBIERR_NONE) state.SkipWithError("write block");
    }
  });
}

// The denominator for both service cases: one prepared insert, stepped once per row in a single
// transaction.
void BM_PlainAppend(benchmark::State& state) {
  MakeRows();
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = g_dir + "/plain.dbf";
    std::filesystem::remove(path);
    dbe::Table::Create(path, EntriesInfo());  // the same file layout and index
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    dbe::RegisterCollations(db);  // the file's stamp index sorts by the word collation
    // Without one transaction around the loop, SQLite would commit after every insert and the
    // commits would dominate the time.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // Has to follow RegisterCollations, since SQLite must know the index's collation to prepare an
    // insert into the table. The literal 0 goes into zot$del, the value that the plain queries
    // select on.
    sqlite3_prepare_v2(db,
                       "INSERT INTO data(\"zot$del\", \"DACC\", \"DSUB\", \"KACC\", \"KSUB\", \"SUMMA\", \"STAMP\","
                       " \"COMMNT\", \"DDATE\") VALUES(0, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    // Declared outside the loop so its storage is reused. It is bound with SQLITE_STATIC, which
    // makes no copy, so it must stay unchanged until the step is done.
    std::string utf;
    for (const Row& r : g_rows) {
      sqlite3_bind_int(st, 1, r.dacc);
      sqlite3_bind_int(st, 2, r.dsub);
      sqlite3_bind_int(st, 3, r.kacc);
      sqlite3_bind_int(st, 4, r.ksub);
      sqlite3_bind_double(st, 5, r.summa);
      sqlite3_bind_text(st, 6, r.stamp.data(), static_cast<int>(r.stamp.size()), SQLITE_STATIC);
      dbe::AnsiToUtf8(r.comment, utf);  // text is stored as UTF-8
      sqlite3_bind_text(st, 7, utf.data(), static_cast<int>(utf.size()), SQLITE_STATIC);
      sqlite3_bind_int(st, 8, r.date);
      if (sqlite3_step(st) != SQLITE_DONE) {
        std::fprintf(stderr, "plain insert failed: %s\n", sqlite3_errmsg(db));
        state.SkipWithError("insert");
        // Leaves only the row loop, so the statement is still finalized and the connection closed;
        // the check at the end of the iteration then ends the case.
        break;
      }
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (state.error_occurred()) break;
  }
}

// ---------------------------------------------------------------------------
// The balance engine's grouped queries.

const char* const kFirstSql =
    "select DACC as ACC, DSUB as SUB, sum(SUMMA) as DEB, 0 as CRED, sum(SUMMA) as SALDO \n"
    "from 'stand.dbf'\n"
    "group by ACC, SUB \n"
    "union all\n"
    "select KACC as ACC, KSUB as SUB, 0 as DEB, sum(SUMMA) as CRED, -sum(SUMMA) as SALDO \n"
    "from 'stand.dbf'\n"
    "group by ACC, SUB \n";
// Folds the debit and credit rows of an account into one. With debits of 50 and credits of 20, the
// first answer holds (101, 3, 50, 0, 50) and (101, 3, 0, 20, -20), and this gives (101, 3, 50, 20,
// 30). The file name must match the one passed to DbiMakePermanent.
const char* const kSecondSql =
    "select ACC, SUB, sum(DEB) as DEB, sum(CRED) as CRED, sum(SALDO) as SALDO \n"
    "from 'tbQuery.dbf'\n"
    "group by ACC, SUB \n";

// The same statements as SQLite runs them on the table files.
const char* const kPlainFirst =
    "SELECT DACC AS ACC, DSUB AS SUB, sum(SUMMA) AS DEB, 0 AS CRED, sum(SUMMA) AS SALDO"
    " FROM s.data WHERE \"zot$del\" = 0 GROUP BY DACC, DSUB"
    " UNION ALL"
    " SELECT KACC AS ACC, KSUB AS SUB, 0 AS DEB, sum(SUMMA) AS CRED, -sum(SUMMA) AS SALDO"
    " FROM s.data WHERE \"zot$del\" = 0 GROUP BY KACC, KSUB";
// Reads the table made from kPlainFirst. It needs no zot$del condition, because CREATE TABLE AS
// keeps only the five selected columns. The unqualified name finds data in the main database
// before the attached one.
const char* const kPlainSecond =
    "SELECT ACC, SUB, sum(DEB) AS DEB, sum(CRED) AS CRED, sum(SALDO) AS SALDO FROM data GROUP BY ACC, SUB";

// Writes stand.dbf once per process, whichever query case comes first. The callers do this before
// their timed loops, so its cost is not measured.
void MakeStand() {
  static bool made = false;
  if (made) return;
  made = true;
  MakeRows();
  dbe::TableInfo info = EntriesInfo();
  std::string path = g_dir + "/stand.dbf";
  dbe::Table::Create(path, info);
  auto t = dbe::Table::Open(path, dbe::OpenMode::Exclusive, false);
  // Declared after t and so destroyed before it; the table is released on return, before the
  // queries read the file.
  dbe::Cursor c(t, dbe::OpenMode::Exclusive);
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  for (const Row& r : g_rows) {
    PutRow(&c, rec.data(), r);
    DbiAppendRecord(&c, rec.data());
  }
}

// Returns a closed query without an owner. With the directory as database name, a file name in the
// SQL text is looked up there.
std::unique_ptr<TQuery> NewQuery(const char* sql) {
  auto q = std::make_unique<TQuery>(nullptr);
  q->SetDatabaseName(g_dir);
  q->SQL()->SetText(sql);
  return q;
}

// Reads every field of every row, as the batch move into the balance does.
int WalkQuery(TQuery* q) {
  int n = 0;
  double total = 0;
  TField* f[5];
  // The query has to be open and have at least five columns. Looking the fields up once keeps that
  // cost out of the row loop.
  for (int i = 0; i < 5; ++i) f[i] = q->Fields()[i];
  for (q->First(); !q->Eof(); q->Next()) {
    total += f[0]->AsInteger() + f[1]->AsInteger() + f[2]->AsFloat() + f[3]->AsFloat() + f[4]->AsFloat();
    ++n;
  }
  benchmark::DoNotOptimize(total);
  return n;
}

// Converts the columns as WalkQuery does: two integers, then three doubles. It leaves the
// statement reset, and the caller finalizes it.
int WalkPlain(sqlite3_stmt* st) {
  int n = 0;
  double total = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    total += sqlite3_column_int(st, 0) + sqlite3_column_int(st, 1) + sqlite3_column_double(st, 2) +
             sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4);
    ++n;
  }
  sqlite3_reset(st);
  benchmark::DoNotOptimize(total);
  return n;
}

void BM_QueryFirst(benchmark::State& state) {
  MakeStand();
  auto q = NewQuery(kFirstSql);
  for (auto _ : state) {
    q->Open();
    state.counters["rows"] = WalkQuery(q.get());
    q->Close();
  }
}

// The first answer is saved once, before timing, so the loop measures only the second query over
// tbQuery.dbf.
void BM_QuerySecond(benchmark::State& state) {
  MakeStand();
  auto q = NewQuery(kFirstSql);
  q->Open();
  // Needs the cursor handle of the open query, so it comes before Close. The last argument allows
  // an existing file to be overwritten, as BM_QueryBalance needs from its second iteration on.
  Check(DbiMakePermanent(q->Handle(), (g_dir + "/tbQuery.dbf").c_str(), true));
  q->Close();
  q->SQL()->SetText(kSecondSql);
  for (auto _ : state) {
    q->Open();
    state.counters["rows"] = WalkQuery(q.get());
    q->Close();
  }
}

// Both passes as the full build runs them: the first answer kept as
// tbQuery.dbf, the second walked.
void BM_QueryBalance(benchmark::State& state) {
  MakeStand();
  auto q = NewQuery(kFirstSql);
  for (auto _ : state) {
    // The previous iteration left the second statement in the query.
    q->SQL()->SetText(kFirstSql);
    q->Open();
    Check(DbiMakePermanent(q->Handle(), (g_dir + "/tbQuery.dbf").c_str(), true));
    q->Close();
    q->SQL()->SetText(kSecondSql);
    q->Open();
    state.counters["rows"] = WalkQuery(q.get());
    q->Close();
  }
}

// Attaches the stand under the name s, which kPlainFirst expects, to an empty in-memory database.
// The caller closes the connection.
sqlite3* PlainStand() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string att = "ATTACH '" + g_dir + "/stand.dbf' AS s";
  sqlite3_exec(db, att.c_str(), nullptr, nullptr, nullptr);
  return db;
}

// Prepares and finalizes inside the loop, to match the Open and Close that BM_QueryFirst pays for
// in each iteration.
void BM_PlainFirst(benchmark::State& state) {
  MakeStand();
  sqlite3* db = PlainStand();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainFirst, -1, &st, nullptr);
    state.counters["rows"] = WalkPlain(st);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

void BM_PlainSecond(benchmark::State& state) {
  MakeStand();
  sqlite3* db = nullptr;
  std::string path = g_dir + "/plainq.sqlite";
  // BM_PlainBalance uses the same file name, and CREATE TABLE would fail if data were already
  // there.
  std::filesystem::remove(path);
  sqlite3_open(path.c_str(), &db);
  std::string att = "ATTACH '" + g_dir + "/stand.dbf' AS s";
  sqlite3_exec(db, att.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, (std::string("CREATE TABLE data AS ") + kPlainFirst).c_str(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainSecond, -1, &st, nullptr);
    state.counters["rows"] = WalkPlain(st);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

// Unlike BM_PlainSecond, it times everything from removing the old file to closing the new one,
// since keeping the first answer is part of the work compared.
void BM_PlainBalance(benchmark::State& state) {
  MakeStand();
  for (auto _ : state) {
    std::string path = g_dir + "/plainq.sqlite";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string att = "ATTACH '" + g_dir + "/stand.dbf' AS s";
    sqlite3_exec(db, att.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, (std::string("CREATE TABLE data AS ") + kPlainFirst).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPlainSecond, -1, &st, nullptr);
    state.counters["rows"] = WalkPlain(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}

// Built with -DITERS1 every case runs once: the instructions of one run
// are then the difference from the normal build's count (callgrind), a
// figure a loaded machine does not disturb.
constexpr int Iters(int n) {
#ifdef ITERS1
  return n > 0 ? 1 : 1;
#else
  return n;
#endif
}

}  // namespace

// Each case prepares its own input, so a filter may run any subset; a ratio is printed only when
// both of its cases ran. The reporter finds cases by these names, so renaming one means changing
// the list in main too.
BENCHMARK(BM_PlainFirst)->Iterations(Iters(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryFirst)->Iterations(Iters(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSecond)->Iterations(Iters(50))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuerySecond)->Iterations(Iters(50))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBalance)->Iterations(Iters(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryBalance)->Iterations(Iters(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAppend)->Iterations(Iters(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesAppend)->Iterations(Iters(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServicesWriteBlock)->Iterations(Iters(3))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/zotqbenchXXXXXX";
  g_dir = mkdtemp(tmpl);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("ratios (engine / plain SQLite)", 22,
                         {{"QueryFirst", "BM_QueryFirst", "BM_PlainFirst"},
                          {"QuerySecond", "BM_QuerySecond", "BM_PlainSecond"},
                          {"QueryBalance", "BM_QueryBalance", "BM_PlainBalance"},
                          {"ServicesAppend", "BM_ServicesAppend", "BM_PlainAppend"},
                          {"ServicesWriteBlock", "BM_ServicesWriteBlock", "BM_PlainAppend"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(g_dir);
  return 0;
}
