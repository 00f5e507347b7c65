// Translates the input bytes as a local SQL statement over two fixed tables
// and prepares the SQLite text it gives; the engine's query errors are the
// expected outcome for bad text, and no text may give SQLite text that
// fails to prepare for any reason but its own semantics.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/db/localsql.h"
#include "platform/db/sqlfuncs_p.h"

namespace {

// Answers the translator's table questions from fixed data, so no table file has to exist under
// the paths it hands out.
class FixedCatalog : public dbe::sql::Catalog {
 public:
  std::string TablePath(std::string_view name, bool) override {
    if (name.find("..") != std::string_view::npos) DbiError(DBIERR_QRYTABLENAME, "Table");
    // The parity of the name's length picks the table, so the input can reach both kinds: "ABC"
    // gives the .dbf path and "AB" the .db path, which TableDefs tells apart by extension.
    return name.size() % 2 ? "/fuzz/a.dbf" : "/fuzz/b.db";
  }
  dbe::TableInfo TableDefs(const std::string& path) override {
    dbe::TableInfo info;
    info.Kind = path.ends_with(".dbf") ? dbe::TableKind::DBase : dbe::TableKind::Paradox;
    const TFieldType types[] = {ftString, ftInteger, ftFloat, ftDate, ftDateTime, ftBoolean, ftMemo, ftBCD};
    const char* names[] = {"NAME", "ID", "SUM", "D", "TS", "FLAG", "NOTE", "AMOUNT"};
    for (int i = 0; i < 8; ++i) info.Fields.push_back({0, names[i], types[i], i == 0 ? 20 : (i == 7 ? 10 : 0), i == 7 ? 2 : 0});
    return info;
  }
  dbe::TableKind DefaultKind() const override { return dbe::TableKind::DBase; }
  TFieldType ParamType(std::string_view name) const override {
    // The empty check has to come first, since name[0] is read after it.
    return name.empty() ? ftUnknown : (name[0] == 'D' ? ftDate : ftString);
  }
};

// The column names must match those in TableDefs, or translated statements would name columns that
// SQLite cannot find.
const char* kSchema =
    "CREATE TABLE data(\"zot$rec\" INTEGER PRIMARY KEY, \"NAME\" VARCHAR, \"ID\" INTEGER, \"SUM\" FLOAT,"
    " \"D\" DATE, \"TS\" TIMESTAMP, \"FLAG\" BOOLEAN, \"NOTE\" CLOB, \"AMOUNT\" BCD)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FixedCatalog catalog;
  dbe::sql::Translation t;
  try {
    t = dbe::sql::Translate(text, catalog);
  } catch (const EDBEngineError&) {
    return 0;
  } catch (const EDatabaseError&) {
    return 0;
  }
  if (t.Sql.empty()) return 0;
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // Must precede the prepare, because SQLite resolves function names while compiling a statement.
  dbe::RegisterSqlFunctions(db);
  sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  // SQLite adds a NOT NULL column to an existing table only with a non-null default.
  sqlite3_exec(db, "ALTER TABLE data ADD COLUMN \"zot$del\" INTEGER NOT NULL DEFAULT 0", nullptr, nullptr, nullptr);
  for (std::size_t k = 0; k < t.Attach.size(); ++k) {
    std::string s = "s" + std::to_string(k + 1);
    sqlite3_exec(db, ("ATTACH ':memory:' AS \"" + s + "\"").c_str(), nullptr, nullptr, nullptr);
    std::string ddl = kSchema;
    // The first "data(" is the table name, so for s1 the text becomes CREATE TABLE "s1".data(...).
    ddl.replace(ddl.find("data("), 5, "\"" + s + "\".data(");
    sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, ("ALTER TABLE \"" + s + "\".data ADD COLUMN \"zot$del\" INTEGER NOT NULL DEFAULT 0").c_str(),
                 nullptr, nullptr, nullptr);
  }
  // A Select finds main's data rebuilt with its output columns, while the attached databases keep
  // the fixed layout.
  if (t.Kind == dbe::sql::StmtKind::Select) {
    // The answer table.
    sqlite3_exec(db, "DROP TABLE data", nullptr, nullptr, nullptr);
    std::string ddl = "CREATE TABLE data(\"zot$rec\" INTEGER PRIMARY KEY";
    for (const dbe::FieldDesc& f : t.Output) {
      std::string n;
      dbe::AnsiToUtf8(f.Name, n);
      std::string q;
      // A quote inside a quoted identifier is doubled: a"b becomes a""b.
      for (char c : n) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      ddl += ", \"" + q + "\"";
    }
    sqlite3_exec(db, (ddl + ")").c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* st = nullptr;
  // The statement is compiled but not stepped. On failure st stays null, which sqlite3_finalize
  // accepts.
  sqlite3_prepare_v2(db, t.Sql.c_str(), static_cast<int>(t.Sql.size()), &st, nullptr);
  // Finalizing comes first, as sqlite3_close refuses a connection with live statements.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return 0;
}
