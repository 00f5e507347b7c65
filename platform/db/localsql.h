// The engine's local SQL (the dialect the system's code and macros write)
// translated into SQLite SQL over the table files: table references by file
// name ('stand.dbf', "x.db", bare names with or without extension) become
// attached schemas, grouping by output names, UNION ALL, constant and
// negated aggregate columns, date literals in the engine's date format
// compared with date fields, the string functions and casts, parameters,
// soft-deleted dBASE rows left out, and INSERT/UPDATE/DELETE and the
// CREATE/DROP TABLE/INDEX statements. Every name that reaches SQLite is
// resolved against the table definitions and quoted; literals are re-quoted;
// nothing of the statement text is pasted raw (docs/db-sql.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/engine.h"

namespace dbe::sql {

enum class StmtKind { Select, Insert, Update, Delete, CreateTable, DropTable, CreateIndex, DropIndex };

// Where a statement's table names lead. The query supplies it: names resolve
// inside the query's database directory only.
class Catalog {
 public:
  virtual ~Catalog() = default;
  // The file a table name of the statement means; `mustExist` is false for a
  // table the statement creates. Raises EDBEngineError for a name that would
  // leave the database directory or a table that does not exist.
  virtual std::string TablePath(std::string_view name, bool mustExist) = 0;
  // The definitions of a table file named by TablePath.
  virtual TableInfo TableDefs(const std::string& path) = 0;
  // The kind of a table whose name has no extension (the database's driver).
  virtual TableKind DefaultKind() const = 0;
  // The type of a parameter's value (ftUnknown when it has none yet).
  virtual TFieldType ParamType(std::string_view name) const = 0;
};

// A parameter of the SQLite text, ?1, ?2, ... in order: the query's
// parameter by name and the type its value must take there.
struct ParamSlot {
  AnsiString Name;
  TFieldType Expect = ftUnknown;
};

struct Translation {
  StmtKind Kind = StmtKind::Select;
  std::string Source;               // the statement as written (for error contexts)
  std::string Sql;                  // SQLite text, UTF-8
  std::vector<std::string> Attach;  // files of the schemas "s1", "s2", ... in order
  std::vector<ParamSlot> Params;
  // Select: the fields of the answer, in column order.
  std::vector<FieldDesc> Output;
  // Select: the SELECT itself (Sql writes its rows into the answer table).
  std::string SelectSql;
  // Table references in FROM clauses, and those of them read through the
  // live-rows filter of a dBASE table ((SELECT * FROM "sN".data WHERE
  // "zot$del" = 0)).
  int TableRefs = 0;
  int LiveRowFilters = 0;
  // Writing statements: the table file written; its schema is "main".
  std::string Target;
  // Insert: auto-increment fields (0-based) the statement leaves blank, to be
  // numbered after the rows are in.
  std::vector<int> AutoIncFields;
  // dBASE target with unique indexes: the engine checks the keys afterwards.
  bool CheckUnique = false;
  // CreateTable: the new table; CreateIndex/DropIndex: the index.
  TableInfo Create;
  IndexDesc Index;
};

// Parses and translates one statement. Raises EDBEngineError with the
// engine's query codes (DBIERR_QRYSYNTAX, ...), the offending token, its
// line number and the statement text as context.
Translation Translate(std::string_view text, Catalog& catalog);

}  // namespace dbe::sql
