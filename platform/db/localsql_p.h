// The syntax tree of a local SQL statement, shared by the parser
// (sqlparser.cpp) and the translator (localsql.cpp). Text is cp1251.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/db/localsql.h"

namespace dbe::sql {

struct Token {
  enum Kind { End, Ident, QIdent, String, Number, Param, Symbol } kind = End;
  AnsiString text;  // identifier, literal text (unquoted), symbol, parameter name
  int line = 1;
  bool isFloat = false;
  // Identifier comparison with a keyword (ASCII letters, any case).
  bool Is(std::string_view keyword) const;
  bool IsSym(std::string_view s) const { return kind == Symbol && text == s; }
};

// A column type named in CAST and CREATE TABLE.
struct TypeSpec {
  TFieldType type = ftUnknown;
  int size = 0;    // string/bytes length, BCD precision
  int units2 = 0;  // BCD scale
};

struct Select;

struct Node {
  enum Kind {
    Null, Int, Float, Str, Bool, Param, Column, Unary, Binary, Agg, Func, Cast, Extract, Substring, Trim,
    Like, Between, InList, InSelect, Exists, IsNull, SubSelect, CurrentDate, CurrentTime, CurrentStamp
  } kind = Null;
  AnsiString op;    // operator or function, upper case ("+", "AND", "SUM", "UPPER", "LEADING"...)
  AnsiString text;  // literal text, parameter name, column name
  AnsiString qual;  // column qualifier (table name or alias)
  std::int64_t i = 0;
  double f = 0;
  bool negate = false;    // NOT LIKE / NOT BETWEEN / NOT IN / IS NOT NULL
  bool distinct = false;  // aggregate over DISTINCT values
  bool star = false;      // COUNT(*)
  std::vector<Node*> args;
  Select* sub = nullptr;
  TypeSpec cast;
  int part = 0;  // EXTRACT part
  int line = 1;
};

struct TableName {
  AnsiString name;   // as written, quotes removed
  AnsiString alias;  // "" when none
  int line = 1;
};

struct Join {
  int type = 0;  // 0 inner, 1 left, 2 right, 3 full, 4 cross
  TableName table;
  Node* on = nullptr;
};

struct FromItem {
  TableName first;
  std::vector<Join> joins;
};

struct SelectItem {
  Node* expr = nullptr;  // nullptr for '*' and 'name.*'
  AnsiString alias;
  AnsiString starQual;   // 'name.*'
  bool star = false;
};

struct OrderItem {
  Node* expr = nullptr;
  bool desc = false;
};

struct Core {
  bool distinct = false;
  std::vector<SelectItem> items;
  std::vector<FromItem> from;
  Node* where = nullptr;
  std::vector<Node*> group;
  Node* having = nullptr;
};

struct Select {
  std::vector<Core> cores;
  std::vector<bool> unionAll;  // between core i and i+1
  std::vector<OrderItem> order;
};

struct ColumnDef {
  AnsiString name;
  TypeSpec type;
  bool notNull = false;
};

struct Statement {
  StmtKind kind = StmtKind::Select;
  Select* select = nullptr;           // Select, and the rows of INSERT ... SELECT
  TableName table;                    // written/created/dropped table
  std::vector<AnsiString> columns;    // INSERT columns, index and key columns
  std::vector<std::vector<Node*>> values;  // INSERT ... VALUES rows
  std::vector<std::pair<AnsiString, Node*>> sets;  // UPDATE
  Node* where = nullptr;
  std::vector<ColumnDef> defs;        // CREATE TABLE
  AnsiString indexName;               // CREATE/DROP INDEX; "PRIMARY" drops the primary
  bool unique = false, descending = false;
};

// Owns the nodes of one statement.
struct Ast {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Select>> selects;
  Statement stmt;
  Node* NewNode(Node::Kind k, int line) {
    nodes.push_back(std::make_unique<Node>());
    nodes.back()->kind = k;
    nodes.back()->line = line;
    return nodes.back().get();
  }
  Select* NewSelect() {
    selects.push_back(std::make_unique<Select>());
    return selects.back().get();
  }
};

// Parses one statement (an optional ';' may end it).
void Parse(std::string_view text, Ast& ast);

// Raises the engine's query error with the token, its line and the text.
[[noreturn]] void QueryError(DBIResult code, const AnsiString& token, int line, std::string_view text);

}  // namespace dbe::sql
