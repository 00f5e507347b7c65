// Translation of a parsed local SQL statement into SQLite SQL: names are
// resolved against the table definitions and quoted, the type of every
// expression is worked out (for the answer's fields and for literals and
// parameters met by date fields), and values written into fields are
// converted to the field's storage (docs/db-sql.md).
#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/db/dbformats.h"
#include "platform/db/localsql_p.h"
#include "platform/db/recordlayout.h"
#include "platform/db/sqlfuncs_p.h"
#include "platform/rtl/sysutils.h"

namespace dbe::sql {

namespace {

// A type as the translator sees it, with size and units2 taken over from the field or cast. An
// empty Ty also serves as "nothing known": as `expect` it asks for no conversion, and in
// arithmetic or a UNION the side that has it gives way to the other side's type.
struct Ty {
  TFieldType t = ftUnknown;  // ftUnknown: NULL, or a parameter without a type
  int size = 0;
  int units2 = 0;
};

bool IsIntegral(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatKind(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool IsNumeric(TFieldType t) { return IsIntegral(t) || IsFloatKind(t); }
bool IsDateKind(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }
bool IsText(TFieldType t) { return IsStringType(t) || t == ftMemo || t == ftFmtMemo; }

// Callers test IsDateKind first, because any type other than ftTime and ftDateTime falls through
// to the date code. The result goes into the SQL as an argument, telling the zot_ function how to
// read the bare number it gets.
int DateKindCode(TFieldType t) { return t == ftTime ? kKindTime : (t == ftDateTime ? kKindStamp : kKindDate); }

// The length is compared first, so names of different lengths never match, whatever the text
// comparison would say of them.
bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareAnsi(a, b, true) == 0; }

// A quoted SQLite string literal (UTF-8).
std::string QuoteStr(std::string_view ansi) {
  std::string utf;
  AnsiToUtf8(ansi, utf);
  std::string q = "'";
  for (char c : utf) {
    // Doubling keeps an apostrophe inside the literal: O'Hara becomes 'O''Hara'. Working on the
    // UTF-8 bytes is fine, since the byte of an apostrophe never occurs inside a multi-byte
    // character.
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

// Reduces a table name as written to what a qualifier may call it: data\orders.db gives orders. A
// drive colon ends the directory part just as a slash does.
AnsiString BaseName(std::string_view name) {
  AnsiString n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  std::size_t slash = n.find_last_of("/:");
  if (slash != AnsiString::npos) n = n.substr(slash + 1);
  std::size_t dot = n.rfind('.');
  // Just the last extension goes, so a.b.db gives a.b. A name that begins with its only dot is
  // kept, as cutting there would leave nothing.
  if (dot != AnsiString::npos && dot > 0) n = n.substr(0, dot);
  return n;
}

// One table file of the statement, held once per path however often the statement names it. The
// schema is the database name under which the SQL reaches the file.
struct FileRef {
  std::string path;
  TableInfo info;
  std::string schema;  // "main", "s1", ...
};

// One mention of a table in the statement. Two mentions of the same table share `file` but differ
// in sqlAlias, which is what keeps the two sides of a self-join apart.
struct ScopeTable {
  AnsiString alias;  // as written ("" when none)
  AnsiString name;   // table name as written
  AnsiString base;   // file name without directory and extension
  FileRef* file = nullptr;
  std::string sqlAlias;
};

// A result column. For a column that came from a star, `expr` is null and `sql` is filled at once;
// for the others `sql` stays empty until EmitCore has typed the whole list and emits it.
struct OutCol {
  std::string sql;
  Ty ty;
  AnsiString name;
  Node* expr = nullptr;
};

// The tables visible at one query level. `outer` leads to the enclosing query, which is how a
// correlated subquery reaches fields of the query around it; it is null at the top.
struct Scope {
  std::vector<ScopeTable> tables;
  const Scope* outer = nullptr;
  const std::vector<OutCol>* outputs = nullptr;  // names the HAVING clause may use
};

// Serves one statement: the file list, the alias counter and the growing `out_` carry over from
// step to step and are not reset. TypeOf and Emit walk the same tree separately. TypeOf may run
// many times on a node, but Emit adds a parameter slot whenever it meets a parameter, so a node is
// emitted once and its text reused where it is needed again. The constructor's arguments are kept
// by reference and must outlive the object.
class Translator {
 public:
  Translator(std::string_view text, Catalog& cat, Ast& ast, Translation& out)
      : text_(text), cat_(cat), ast_(ast), out_(out) {}

  // SELECT, INSERT, UPDATE and DELETE produce SQL text. The table and index statements leave the
  // text alone and just fill in the target path with the table or index description.
  void Run() {
    Statement& st = ast_.stmt;
    out_.Kind = st.kind;
    switch (st.kind) {
      case StmtKind::Select: RunSelect(st); break;
      case StmtKind::Insert: RunInsert(st); break;
      case StmtKind::Update: RunUpdate(st); break;
      case StmtKind::Delete: RunDelete(st); break;
      case StmtKind::CreateTable: RunCreateTable(st); break;
      case StmtKind::DropTable: out_.Target = cat_.TablePath(st.table.name, true); break;
      case StmtKind::CreateIndex: RunCreateIndex(st); break;
      case StmtKind::DropIndex:
        out_.Target = cat_.TablePath(st.table.name, true);
        // PRIMARY is a reserved name here: dropping it is passed on as an index with an empty
        // name.
        out_.Index.Name = SameName(st.indexName, "PRIMARY") ? AnsiString() : st.indexName;
        break;
    }
  }

 private:
  // Does not return, so functions that end in an error, such as Unify, need no value after it. The
  // statement text goes along with the token and its line.
  [[noreturn]] void Error(DBIResult code, const AnsiString& token, int line) { QueryError(code, token, line, text_); }

  // --- table files

  FileRef* File(const TableName& t, bool target) {
    std::string path = cat_.TablePath(t.name, true);
    // A known path is reused, so a table named twice is attached once. It also means the first
    // mention decides the schema: in INSERT ... SELECT from the target itself, the target was
    // entered first and the reads go to main too.
    for (auto& f : files_)
      if (f->path == path) return f.get();
    auto f = std::make_unique<FileRef>();
    f->path = path;
    f->info = cat_.TableDefs(path);
    if (target) {
      f->schema = "main";
    } else {
      out_.Attach.push_back(path);
      // The number is taken after the push, so it is the position in Attach counted from one: the
      // first source is s1, the second s2. Whoever attaches the files must keep that order.
      f->schema = "s" + std::to_string(out_.Attach.size());
    }
    // Scopes hold plain pointers to these objects. They stay good when the vector grows, because
    // the vector moves its owning pointers and not the objects.
    files_.push_back(std::move(f));
    return files_.back().get();
  }

  ScopeTable Enter(const TableName& t, bool target = false) {
    ScopeTable s;
    s.alias = t.alias;
    s.name = t.name;
    s.base = BaseName(t.name);
    s.file = File(t, target);
    // The generated alias t1, t2 and so on replaces the user's alias in the SQL, so nested queries
    // that reuse an alias cannot capture each other's columns.
    s.sqlAlias = "t" + std::to_string(++alias_counter_);
    return s;
  }

  // The table reference in FROM: soft-deleted dBASE rows stay out of every query.
  std::string FromTable(const ScopeTable& s) {
    std::string src = (s.file->schema == "main" ? std::string("main") : "\"" + s.file->schema + "\"") + ".data";
    ++out_.TableRefs;
    // The filter sits in a subquery around the table and not in the WHERE clause. On the optional
    // side of a LEFT JOIN a missing row has NULL in zot$del, and a test in WHERE would throw away
    // the unmatched rows the join must keep.
    if (HasSoftDelete(s.file->info.Kind)) {
      ++out_.LiveRowFilters;
      return "(SELECT * FROM " + src + " WHERE \"zot$del\" = 0) AS \"" + s.sqlAlias + "\"";
    }
    return src + " AS \"" + s.sqlAlias + "\"";
  }

  // --- names

  struct Resolved {
    // `table` is null when nothing was found, which callers see only if they asked quietly. It
    // points into the scope's table list, so the scope must not gain tables while the result is in
    // use.
    const ScopeTable* table = nullptr;
    int field = -1;
  };

  // An alias does not hide the table's own name: with orders.db under the alias o, the qualifiers
  // o, orders.db and orders are all accepted.
  bool Matches(const ScopeTable& s, const AnsiString& qual) const {
    if (!s.alias.empty() && SameName(s.alias, qual)) return true;
    return SameName(s.name, qual) || SameName(s.base, qual);
  }

  // Searches from the innermost query outwards and stops at the first level that has the field. An
  // inner field therefore hides an outer one of the same name without being ambiguous; ambiguity
  // is judged within one level.
  Resolved Resolve(const Node* n, const Scope& scope, bool quiet = false) {
    for (const Scope* sc = &scope; sc; sc = sc->outer) {
      Resolved r;
      int hits = 0;
      bool qualMatched = false;
      for (const ScopeTable& t : sc->tables) {
        if (!n->qual.empty()) {
          if (!Matches(t, n->qual)) continue;
          qualMatched = true;
        }
        int i = RecordLayout(t.file->info.Fields, false).IndexOf(n->text);
        if (i < 0) continue;
        // The first hit is kept while the count goes on. A bare name with two hits is an error
        // below, whereas a qualified name with two hits takes the first table in FROM order.
        if (++hits == 1) r = {&t, i};
      }
      if (hits > 1 && n->qual.empty()) Error(DBIERR_QRYAMBIGFIELD, n->text, n->line);
      if (hits >= 1) return r;
      if (qualMatched) break;  // the qualifier names a table that lacks the field
    }
    if (!quiet) Error(DBIERR_QRYUNKNOWNFIELD, n->qual.empty() ? n->text : n->qual + "." + n->text, n->line);
    return {};
  }

  // A qualified name can't mean an output column, as outputs belong to no table. When several
  // outputs share the name, the first one is taken.
  const OutCol* OutputNamed(const std::vector<OutCol>* outs, const Node* n) const {
    if (!outs || n->kind != Node::Column || !n->qual.empty()) return nullptr;
    for (const OutCol& o : *outs)
      if (SameName(o.name, n->text)) return &o;
    return nullptr;
  }

  // --- types

  Ty TypeOf(Node* n, const Scope& s) {
    // Works out a type without producing SQL or parameter slots, so it may be called freely before
    // Emit. It also raises the type mismatches, such as text in arithmetic, so a caller that asks
    // for the type first fails before any text is built.
    switch (n->kind) {
      case Node::Null: return {};
      // Literals that fit 32 bits are plain integers; 3000000000 does not and becomes ftLargeint.
      case Node::Int: return {n->i >= INT32_MIN && n->i <= INT32_MAX ? ftInteger : ftLargeint, 0, 0};
      case Node::Float: return {ftFloat, 0, 0};
      // The width is at least 1, so the empty literal still gives a usable string field.
      case Node::Str: return {ftString, std::max<int>(1, static_cast<int>(n->text.size())), 0};
      case Node::Bool: return {ftBoolean, 0, 0};
      case Node::Param: {
        TFieldType t = cat_.ParamType(n->text);
        if (t == ftUnknown) return {};
        // The length of the value is not known here, so a text parameter is given the width 255.
        if (IsStringType(t)) return {ftString, 255, 0};
        if (t == ftBCD) return {ftFloat, 0, 0};
        return {t, 0, 0};
      }
      case Node::Column: {
        // In HAVING a field of the tables goes before an output column of the same name. Emit
        // makes the same choice for the same node; if the two differed, the type would describe
        // another value than the SQL yields.
        if (const OutCol* o = OutputNamed(s.outputs, n); o && !Resolve(n, s, true).table) return o->ty;
        Resolved r = Resolve(n, s);
        const FieldDesc& f = r.table->file->info.Fields[r.field];
        return {f.Type, f.Size, f.Units2};
      }
      case Node::Unary:
        if (n->op == "NOT") return {ftBoolean, 0, 0};
        return TypeOf(n->args[0], s);
      case Node::Binary: {
        const AnsiString& op = n->op;
        if (op == "AND" || op == "OR" || op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" ||
            op == ">=")
          return {ftBoolean, 0, 0};
        Ty a = TypeOf(n->args[0], s), b = TypeOf(n->args[1], s);
        // Concatenation adds the widths its operands have as text: a 10-character field and an
        // integer give 10 + 20 = 30. The result is held between 1 and 8192.
        if (op == "||") return {ftString, std::min(8192, std::max(1, Width(a) + Width(b))), 0};
        if (a.t == ftUnknown) return b;
        if (b.t == ftUnknown) return a;
        if (IsDateKind(a.t) || IsDateKind(b.t)) {
          // A difference of two dates is a whole number of days. With a time or timestamp involved
          // the type is a float, as parts of a day can occur.
          if (op == "-" && IsDateKind(a.t) && IsDateKind(b.t))
            return {a.t == ftDate && b.t == ftDate ? ftInteger : ftFloat, 0, 0};
          return IsDateKind(a.t) ? a : b;
        }
        if (IsText(a.t) || IsText(b.t)) Error(DBIERR_QRYTYPEMISMATCH, op, n->line);
        // Division gives a float even for two integers, in step with EmitBinary, which casts the
        // left side to REAL: 7 / 2 is 3.5.
        if (op == "/") return {ftFloat, 0, 0};
        if (IsIntegral(a.t) && IsIntegral(b.t))
          return {a.t == ftLargeint || b.t == ftLargeint ? ftLargeint : ftInteger, 0, 0};
        // Sums and differences of money stay money. A product of two currency values falls through
        // to float.
        if (a.t == ftCurrency && b.t == ftCurrency && op != "*") return a;
        return {ftFloat, 0, 0};
      }
      case Node::Agg: {
        // COUNT is answered before the argument is looked at, because COUNT(*) is handled without
        // one.
        if (n->op == "COUNT") return {ftInteger, 0, 0};
        Ty a = TypeOf(n->args[0], s);
        if (n->op == "AVG") return {ftFloat, 0, 0};
        // The sum of small integers is typed as float, while ftLargeint and the float kinds keep
        // their type. Texts, dates and booleans can't be summed.
        if (n->op == "SUM") {
          if (a.t == ftLargeint || IsFloatKind(a.t)) return a;
          if (IsIntegral(a.t) || a.t == ftUnknown) return {ftFloat, 0, 0};
          Error(DBIERR_QRYTYPEMISMATCH, n->op, n->line);
        }
        return a;
      }
      case Node::Func: return TypeOf(n->args[0], s);
      case Node::Cast: {
        const TypeSpec& c = n->cast;
        return {c.type == ftAutoInc ? ftInteger : c.type, c.size, c.units2};
      }
      case Node::Extract: return {ftInteger, 0, 0};
      case Node::Substring: {
        Ty a = TypeOf(n->args[0], s);
        int w = Width(a);
        // A literal length fixes the width: a length of 5 gives a 5-character column, and 0 still
        // gives 1. With a computed length the width of the source text stands.
        if (n->args.size() > 2 && n->args[2]->kind == Node::Int) w = static_cast<int>(std::clamp<std::int64_t>(n->args[2]->i, 1, 8192));
        return {ftString, std::max(1, w), 0};
      }
      case Node::Trim: {
        Ty a = TypeOf(n->args[0], s);
        return {ftString, std::max(1, Width(a)), 0};
      }
      case Node::Like: case Node::Between: case Node::InList: case Node::InSelect: case Node::Exists:
      case Node::IsNull:
        return {ftBoolean, 0, 0};
      case Node::SubSelect: {
        std::vector<OutCol> outs;
        // Run for the column types alone; the text is dropped. The real SQL comes from Emit, which
        // translates the subquery again.
        std::string dummy = EmitSelect(*n->sub, &s, outs, nullptr, true);
        if (outs.size() != 1) Error(DBIERR_QRYSYNTAX, "SELECT", n->line);
        return outs[0].ty;
      }
      case Node::CurrentDate: return {ftDate, 0, 0};
      case Node::CurrentTime: return {ftTime, 0, 0};
      case Node::CurrentStamp: return {ftDateTime, 0, 0};
    }
    return {};
  }

  // Room a value needs when it is turned into text. An unknown type counts 0, so NULL adds nothing
  // to a concatenation; the callers raise the final sum to at least 1.
  static int Width(const Ty& t) {
    if (IsStringType(t.t)) return t.size;
    if (IsDateKind(t.t)) return 24;
    if (t.t == ftUnknown) return 0;
    return 20;
  }

  // The wider of two column types of a UNION.
  Ty Unify(const Ty& a, const Ty& b, int line) {
    // A NULL column in one SELECT of the UNION takes the type of the other. With more than two
    // SELECTs the result is folded from left to right.
    if (a.t == ftUnknown) return b;
    if (b.t == ftUnknown) return a;
    if (IsStringType(a.t) && IsStringType(b.t)) return {ftString, std::max(a.size, b.size), 0};
    if (IsIntegral(a.t) && IsIntegral(b.t)) {
      if (a.t == b.t) return a;
      return {a.t == ftLargeint || b.t == ftLargeint ? ftLargeint : ftInteger, 0, 0};
    }
    if (IsNumeric(a.t) && IsNumeric(b.t)) {
      // Equal types stay as they are, except that two BCD columns take the larger size and the
      // larger number of decimals, each chosen by itself. Any other mix with a non-integer, such
      // as currency with integer, becomes a float.
      if (a.t == b.t && a.t != ftBCD) return a;
      if (a.t == ftBCD && b.t == ftBCD) return {ftBCD, std::max(a.size, b.size), std::max(a.units2, b.units2)};
      return {ftFloat, 0, 0};
    }
    if (IsDateKind(a.t) && IsDateKind(b.t)) return a.t == b.t ? a : Ty{ftDateTime, 0, 0};
    if (a.t == b.t) return a;
    // Text meets anything else as text, with at least the 24 characters Width allows for a date.
    // What is left over, such as boolean with integer, has no common type and fails.
    if (IsStringType(a.t) || IsStringType(b.t)) return {ftString, std::max({a.size, b.size, 24}), 0};
    Error(DBIERR_QRYTYPEMISMATCH, "UNION", line);
  }

  // --- expressions

  // A string literal read as a value of a date kind (the engine's format).
  std::string DateLiteral(const Node* n, TFieldType t) {
    // The literal is converted now, while the statement is translated, so a malformed date is
    // reported with its line. What goes into the SQL is the stored number: days for a date,
    // milliseconds for a time or timestamp.
    if (t == ftDate) {
      std::int32_t d;
      if (!ParseEngineDate(n->text, d)) Error(DBIERR_QRYINVALIDDATE, "'" + n->text + "'", n->line);
      return std::to_string(d);
    }
    if (t == ftTime) {
      std::int32_t ms;
      if (!ParseEngineTime(n->text, ms)) Error(DBIERR_QRYINVALIDDATE, "'" + n->text + "'", n->line);
      return std::to_string(ms);
    }
    double ms;
    if (!ParseEngineTimestamp(n->text, ms)) Error(DBIERR_QRYINVALIDDATE, "'" + n->text + "'", n->line);
    char buf[40];
    // The decimal keeps the literal a REAL in SQLite, as timestamps are elsewhere in the generated
    // SQL: one day is written 86400000.0.
    std::snprintf(buf, sizeof buf, "%.1f", ms);
    return buf;
  }

  // A value of type `from` where type `to` is compared or combined: strings
  // meeting date fields are read as dates, dates meet timestamps as
  // timestamps.
  std::string Coerce(const std::string& sql, const Ty& from, const Ty& to) {
    if (IsDateKind(to.t) && IsText(from.t)) {
      if (to.t == ftDate) return "zot_date(" + sql + ")";
      if (to.t == ftTime) return "zot_time(" + sql + ")";
      return "zot_stamp(" + sql + ")";
    }
    // A date counts days and a timestamp milliseconds, so the day number is scaled by the 86400000
    // milliseconds of a day: day 2 becomes 172800000.0. Pairs not named here pass through
    // unchanged.
    if (to.t == ftDateTime && from.t == ftDate) return "(" + sql + " * 86400000.0)";
    return sql;
  }

  // `expect` is the type the surroundings want. It steers literals, parameters and signed
  // operands; a column ignores it, and its caller converts the result through Coerce or Assign.
  std::string Emit(Node* n, const Scope& s, const Ty& expect = {}) {
    switch (n->kind) {
      case Node::Null: return "NULL";
      case Node::Int: return std::to_string(n->i);
      case Node::Float: {
        char buf[40];
        // Seventeen significant digits bring a double back exactly. A whole value prints without a
        // point, so 2 gets its .0 below; otherwise SQLite would take it for an integer and divide
        // it as one.
        std::snprintf(buf, sizeof buf, "%.17g", n->f);
        std::string t = buf;
        if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
        return t;
      }
      case Node::Str:
        if (IsDateKind(expect.t)) return DateLiteral(n, expect.t);
        return QuoteStr(n->text);
      case Node::Bool: return n->i ? "1" : "0";
      case Node::Param: {
        ParamSlot slot;
        slot.Name = n->text;
        // The type wanted by the context goes before the type the catalog reports, so a parameter
        // compared with a date field is marked as a date.
        slot.Expect = expect.t != ftUnknown ? expect.t : cat_.ParamType(n->text);
        out_.Params.push_back(slot);
        // Placeholders are numbered from one, by position in Params. A name used twice gets two
        // slots. Since the number is explicit, copying emitted text, as GROUP BY does, refers to
        // the same slot again.
        return "?" + std::to_string(out_.Params.size());
      }
      case Node::Column: {
        if (const OutCol* o = OutputNamed(s.outputs, n); o && !Resolve(n, s, true).table) return o->sql;
        Resolved r = Resolve(n, s);
        return "\"" + r.table->sqlAlias + "\"." + QuoteId(r.table->file->info.Fields[r.field].Name);
      }
      case Node::Unary: {
        if (n->op == "NOT") return "(NOT " + Emit(n->args[0], s) + ")";
        Ty a = TypeOf(n->args[0], s);
        if (IsText(a.t)) Error(DBIERR_QRYTYPEMISMATCH, n->op, n->line);
        // The parentheses matter: a minus applied to a minus would otherwise put two dashes
        // together, which SQL reads as a comment. `expect` is handed down so that a signed
        // parameter still gets its type.
        return "(" + std::string(n->op) + Emit(n->args[0], s, expect) + ")";
      }
      case Node::Binary: return EmitBinary(n, s);
      case Node::Agg: {
        if (n->star) return "count(*)";
        std::string f = n->op == "COUNT" ? "count" : n->op == "SUM" ? "sum" : n->op == "AVG" ? "avg"
                                                      : n->op == "MIN" ? "min" : "max";
        // MIN and MAX of texts follow the word sort, as ORDER BY does.
        const Ty a = TypeOf(n->args[0], s);
        // Large BCD values are stored as text and small ones as numbers, so the built-in min and
        // max would rank them by storage class. The replacements are used for BCD arguments only.
        if ((f == "min" || f == "max") && a.t == ftBCD) f = f == "min" ? "zot_bcdmin" : "zot_bcdmax";
        std::string coll = (f == "min" || f == "max") && IsText(a.t) ? " COLLATE ZOTWORD" : "";
        return f + "(" + (n->distinct ? "DISTINCT " : "") + Emit(n->args[0], s) + coll + ")";
      }
      case Node::Func: {
        Ty a = TypeOf(n->args[0], s);
        std::string arg = Emit(n->args[0], s, {ftString, 0, 0});
        // A date is stored as a number, so it must become the engine's date text before its case
        // can be changed.
        if (IsDateKind(a.t)) arg = "zot_datestr(" + arg + ", " + std::to_string(DateKindCode(a.t)) + ")";
        return (n->op == "UPPER" ? "zot_upper(" : "zot_lower(") + arg + ")";
      }
      case Node::Cast: return EmitCast(n, s);
      case Node::Extract: {
        Ty a = TypeOf(n->args[0], s);
        std::string arg = Emit(n->args[0], s);
        // An argument of unknown type is read as a date. Text is converted to a timestamp first,
        // which allows both date and time parts to be taken from it; numbers and other kinds are
        // refused.
        int kind = kKindDate;
        if (IsText(a.t)) {
          arg = "zot_stamp(" + arg + ")";
          kind = kKindStamp;
        } else if (IsDateKind(a.t)) {
          kind = DateKindCode(a.t);
        } else if (a.t != ftUnknown) {
          Error(DBIERR_QRYTYPEMISMATCH, "EXTRACT", n->line);
        }
        return "zot_extract(" + std::to_string(n->part) + ", " + arg + ", " + std::to_string(kind) + ")";
      }
      case Node::Substring: {
        std::string r = "substr(" + TextOf(n->args[0], s) + ", " + Emit(n->args[1], s, {ftInteger, 0, 0});
        if (n->args.size() > 2) r += ", " + Emit(n->args[2], s, {ftInteger, 0, 0});
        return r + ")";
      }
      case Node::Trim: {
        std::string f = n->op == "LEADING" ? "ltrim(" : n->op == "TRAILING" ? "rtrim(" : "trim(";
        std::string r = f + TextOf(n->args[0], s);
        r += ", " + (n->args.size() > 1 ? Emit(n->args[1], s, {ftString, 0, 0}) : std::string("' '"));
        return r + ")";
      }
      case Node::Like: {
        std::string r = "zot_like(" + TextOf(n->args[0], s) + ", " + Emit(n->args[1], s, {ftString, 0, 0});
        if (n->args.size() > 2) r += ", " + Emit(n->args[2], s, {ftString, 0, 0});
        r += ")";
        return n->negate ? "(NOT " + r + ")" : r;
      }
      case Node::Between: {
        Ty a = TypeOf(n->args[0], s);
        std::string x = Emit(n->args[0], s);
        // The bounds take the type of the tested value, so literal bounds around a date field are
        // read as dates.
        std::string lo = Operand(n->args[1], s, a), hi = Operand(n->args[2], s, a);
        // The keys are used on all three values or on none, since a key and a plain value do not
        // compare meaningfully.
        if (a.t == ftBCD && BcdOperand(n->args[1], s) && BcdOperand(n->args[2], s)) {
          x = BcdKey(x);
          lo = BcdKey(lo);
          hi = BcdKey(hi);
        }
        return "(" + x + (n->negate ? " NOT" : "") + " BETWEEN " + lo + " AND " + hi + ")";
      }
      case Node::InList: {
        Ty a = TypeOf(n->args[0], s);
        bool key = a.t == ftBCD;
        // One list entry that is neither a number nor a literal or parameter switches the key off
        // for the whole list, so both sides of IN keep the same form.
        for (std::size_t i = 1; i < n->args.size() && key; ++i) key = BcdOperand(n->args[i], s);
        std::string x = Emit(n->args[0], s);
        std::string r = "(" + (key ? BcdKey(x) : x) + (n->negate ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < n->args.size(); ++i) {
          std::string v = Operand(n->args[i], s, a);
          r += (i > 1 ? ", " : "") + (key ? BcdKey(v) : v);
        }
        return r + "))";
      }
      case Node::InSelect: {
        std::vector<OutCol> outs;
        // The subquery is emitted before the left side because its column type is what the left
        // side must expect. Its parameters therefore get the lower numbers, although they stand
        // later in the SQL.
        std::string sub = EmitSelect(*n->sub, &s, outs, nullptr, false);
        if (outs.size() != 1) Error(DBIERR_QRYSYNTAX, "IN", n->line);
        return "(" + Emit(n->args[0], s, outs[0].ty) + (n->negate ? " NOT IN (" : " IN (") + sub + "))";
      }
      case Node::Exists: {
        std::vector<OutCol> outs;
        return "(EXISTS (" + EmitSelect(*n->sub, &s, outs, nullptr, false) + "))";
      }
      case Node::IsNull: return "(" + Emit(n->args[0], s) + (n->negate ? " IS NOT NULL)" : " IS NULL)");
      case Node::SubSelect: {
        std::vector<OutCol> outs;
        std::string sub = EmitSelect(*n->sub, &s, outs, nullptr, false);
        if (outs.size() != 1) Error(DBIERR_QRYSYNTAX, "SELECT", n->line);
        return "(" + sub + ")";
      }
      case Node::CurrentDate: return "zot_today()";
      case Node::CurrentTime: return "zot_nowtime()";
      case Node::CurrentStamp: return "zot_nowstamp()";
    }
    return "NULL";
  }

  // An operand compared with a value of type `other`.
  std::string Operand(Node* n, const Scope& s, const Ty& other) {
    // Emit has already written a literal in the other side's form, so it is passed on with an
    // empty type. Left typed as a string, a date literal that is now a day number would be wrapped
    // in zot_date a second time.
    bool loose = n->kind == Node::Str || n->kind == Node::Param || n->kind == Node::Null;
    return Coerce(Emit(n, s, other), loose ? Ty{} : TypeOf(n, s), other);
  }

  // A value used as text (dates in the engine's format, numbers in its number format).
  std::string TextOf(Node* n, const Scope& s) {
    Ty t = TypeOf(n, s);
    std::string e = Emit(n, s, {ftString, 0, 0});
    if (IsDateKind(t.t)) return "zot_datestr(" + e + ", " + std::to_string(DateKindCode(t.t)) + ")";
    // Numbers and booleans go through zot_str with a width of 64, and not through SQLite's own
    // conversion to text.
    if (IsNumeric(t.t) || t.t == ftBoolean) return "zot_str(" + e + ", 64)";
    return e;
  }

  // A BCD column stores values of more than 15 digits as text, which SQLite
  // puts after every number: BCD values are compared and sorted by their
  // exact-order key (zot_bcdkey), whatever the number on the other side.
  static std::string BcdKey(const std::string& sql) { return "zot_bcdkey(" + sql + ")"; }
  // Whether a comparison of `side` (typed `own` unless a literal) with a
  // value typed `other` goes by the key: `side` is BCD and the other a
  // number, another BCD or a literal.
  static bool ByBcdKey(const Ty& side, const Ty& own, const Ty& other) {
    // The caller tries both directions by swapping the sides. `own` is empty for a literal, which
    // keeps a literal from counting as the BCD side; a date on the other side rules the key out.
    if (side.t != ftBCD || own.t != ftBCD) return false;
    return other.t == ftUnknown || IsNumeric(other.t);
  }

  // Whether `n` may meet a BCD value by the key: a number or a literal.
  bool BcdOperand(Node* n, const Scope& s) {
    if (n->kind == Node::Str || n->kind == Node::Param || n->kind == Node::Null) return true;
    return IsNumeric(TypeOf(n, s).t);
  }

  std::string EmitBinary(Node* n, const Scope& s) {
    const AnsiString& op = n->op;
    Node *l = n->args[0], *r = n->args[1];
    if (op == "AND" || op == "OR") return "(" + Emit(l, s) + " " + std::string(op) + " " + Emit(r, s) + ")";
    // Both sides are typed before either is emitted, since each needs the other's type as its
    // expectation.
    Ty tl = TypeOf(l, s), tr = TypeOf(r, s);
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      // A blank text field is NULL in the table files: comparing with ''
      // asks whether it is blank.
      if ((op == "=" || op == "<>") && ((r->kind == Node::Str && r->text.empty() && IsText(tl.t)) ||
                                        (l->kind == Node::Str && l->text.empty() && IsText(tr.t)))) {
        // The side that is not the empty literal is tested, so '' = Name and Name = '' give the
        // same SQL. Outside text fields '' is compared like any other literal.
        Node* other = r->kind == Node::Str && r->text.empty() ? l : r;
        return "(" + Emit(other, s) + (op == "=" ? " IS NULL)" : " IS NOT NULL)");
      }
      // Literals and parameters take the other side's type.
      auto loose = [](const Node* x) { return x->kind == Node::Str || x->kind == Node::Param || x->kind == Node::Null; };
      Ty el = loose(l) ? Ty{} : tl, er = loose(r) ? Ty{} : tr;
      // The left type is the common one unless the right is a timestamp facing a date kind, or a
      // date kind facing something that is not. For a date field against a timestamp field the
      // target is the timestamp, and the left side becomes (left * 86400000.0). For a text field
      // against a date field, the text is wrapped in zot_date.
      Ty target = el;
      if (er.t == ftDateTime && IsDateKind(el.t)) target = er;
      if (!IsDateKind(el.t) && IsDateKind(er.t)) target = er;
      std::string a = Coerce(Emit(l, s, er), el, target);
      std::string b = Coerce(Emit(r, s, el), er, target);
      if (ByBcdKey(tl, el, er) || ByBcdKey(tr, er, el)) {
        a = BcdKey(a);
        b = BcdKey(b);
      }
      return "(" + a + " " + std::string(op) + " " + b + ")";
    }
    if (op == "||") return "(" + TextOf(l, s) + " || " + TextOf(r, s) + ")";
    // Arithmetic. Dates are day numbers, timestamps milliseconds: a number
    // added to a timestamp counts days.
    std::string a = Emit(l, s, IsDateKind(tr.t) && l->kind == Node::Str ? tr : Ty{});
    // A string literal beside a date operand is parsed as that kind of date; any other operand is
    // emitted without an expectation.
    std::string b = Emit(r, s, IsDateKind(tl.t) && r->kind == Node::Str ? tl : Ty{});
    if ((op == "+" || op == "-") && tl.t == ftDateTime && IsNumeric(tr.t)) b = "(" + b + " * 86400000.0)";
    if (op == "+" && tr.t == ftDateTime && IsNumeric(tl.t)) a = "(" + a + " * 86400000.0)";
    // The difference in milliseconds is turned back into days: timestamps 129600000 ms apart give
    // 1.5.
    if (op == "-" && tl.t == ftDateTime && tr.t == ftDateTime) return "((" + a + " - " + b + ") / 86400000.0)";
    if (op == "-" && tl.t == ftDateTime && tr.t == ftDate) b = "(" + b + " * 86400000.0)";
    // SQLite divides two integers as integers, so the left side is made REAL to keep the fraction.
    if (op == "/") return "(CAST(" + a + " AS REAL) / " + b + ")";
    return "(" + a + " " + std::string(op) + " " + b + ")";
  }

  std::string EmitCast(Node* n, const Scope& s) {
    const TypeSpec& c = n->cast;
    Node* arg = n->args[0];
    Ty from = TypeOf(arg, s);
    // A date literal is converted at translation time, which makes a call per row needless and
    // reports a bad date at once.
    if (IsDateKind(c.type) && arg->kind == Node::Str) return DateLiteral(arg, c.type);
    std::string e = Emit(arg, s);
    switch (c.type) {
      case ftString: {
        if (IsDateKind(from.t)) e = "zot_datestr(" + e + ", " + std::to_string(DateKindCode(from.t)) + ")";
        return "zot_str(" + e + ", " + std::to_string(c.size) + ")";
      }
      case ftSmallint: case ftInteger: case ftLargeint: case ftWord: case ftAutoInc:
        // SQLite casts an empty string to 0. NULLIF turns it into NULL first, so a blank text
        // becomes a blank number; the REAL and BCD casts do the same.
        return "CAST(" + (IsText(from.t) ? "NULLIF(" + e + ", '')" : e) + " AS INTEGER)";
      case ftFloat: case ftCurrency:
        return "CAST(" + (IsText(from.t) ? "NULLIF(" + e + ", '')" : e) + " AS REAL)";
      case ftBCD:
        // units2 is the number of decimals kept by the rounding.
        return "round(CAST(" + (IsText(from.t) ? "NULLIF(" + e + ", '')" : e) + " AS REAL), " +
               std::to_string(c.units2) + ")";
      case ftBoolean:
        if (IsText(from.t)) return "(zot_upper(" + e + ") IN ('T', 'TRUE', 'Y', 'YES', '1'))";
        return "(" + e + " <> 0)";
      // The date kinds share the conversions Assign has for fields, by way of an unnamed field of
      // the wanted type.
      default: return Assign(e, from, FieldDesc{0, "", c.type, c.size, c.units2});
    }
  }

  // A value of type `from` written into field `f`: the field's storage.
  std::string Assign(const std::string& e, const Ty& from, const FieldDesc& f) {
    // `from` must describe the SQL in `e` as it stands, not the source node: a literal already
    // turned into a day number has to come in typed as a date, or it would be converted twice.
    // Pairs with no case below are stored as they are.
    std::string r = e;
    switch (f.Type) {
      case ftString: case ftFixedChar: case ftWideString:
        if (IsDateKind(from.t)) r = "zot_datestr(" + r + ", " + std::to_string(DateKindCode(from.t)) + ")";
        // Text is passed through zot_str with the field's size even when the source is text
        // already.
        r = "zot_str(" + r + ", " + std::to_string(f.Size) + ")";
        break;
      case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
        // Blank text is stored as NULL and not as 0. A float loses its fraction in the cast, so
        // 2.9 is written as 2.
        if (IsText(from.t)) r = "CAST(NULLIF(" + r + ", '') AS INTEGER)";
        else if (IsFloatKind(from.t)) r = "CAST(" + r + " AS INTEGER)";
        break;
      case ftBoolean:
        if (IsText(from.t)) r = "(zot_upper(" + r + ") IN ('T', 'TRUE', 'Y', 'YES', '1'))";
        break;
      case ftFloat: case ftCurrency:
        if (IsText(from.t)) r = "CAST(NULLIF(" + r + ", '') AS REAL)";
        break;
      case ftBCD:
        r = "round(" + (IsText(from.t) ? "CAST(NULLIF(" + r + ", '') AS REAL)" : r) + ", " +
            std::to_string(f.Units2) + ")";
        break;
      case ftDate:
        // A timestamp is cut down to its day: 129600000 ms divided by 86400000 is 1.5, and the
        // cast leaves day 1.
        if (IsText(from.t)) r = "zot_date(" + r + ")";
        else if (from.t == ftDateTime) r = "CAST(" + r + " / 86400000 AS INTEGER)";
        break;
      case ftTime:
        // A timestamp keeps the remainder within its day: 129600000 % 86400000 is 43200000, which
        // is noon.
        if (IsText(from.t)) r = "zot_time(" + r + ")";
        else if (from.t == ftDateTime) r = "(CAST(" + r + " AS INTEGER) % 86400000)";
        break;
      case ftDateTime:
        if (IsText(from.t)) r = "zot_stamp(" + r + ")";
        else if (from.t == ftDate) r = "(" + r + " * 86400000.0)";
        break;
      default: break;
    }
    // Wrapped around the finished conversion, so the check sees what will be stored. A blank text
    // that became NULL on the way to a number field is then caught as well.
    if (f.Required) r = "zot_req(" + r + ", " + QuoteStr(f.Name) + ")";
    return r;
  }

  // --- SELECT

  AnsiString DefaultName(Node* n) {
    // Names a column that has no alias: the field name for a plain field, COUNT OF * or SUM OF
    // Amount for an aggregate, the bare function name when its argument is an expression, and EXPR
    // for the rest.
    if (n->kind == Node::Column) return n->text;
    if (n->kind == Node::Agg) {
      if (n->star) return n->op + " OF *";
      if (n->args[0]->kind == Node::Column) return n->op + " OF " + n->args[0]->text;
      return n->op;
    }
    return "EXPR";
  }

  // Compares each name with the ones before it, so the first holder keeps its name. Three columns
  // called Name become Name, Name_1 and Name_2. A new name is checked again before it is accepted,
  // since a column may already be called Name_1.
  static void UniqueNames(std::vector<OutCol>& outs) {
    for (std::size_t i = 0; i < outs.size(); ++i) {
      AnsiString base = outs[i].name;
      for (int k = 1;; ++k) {
        bool clash = false;
        for (std::size_t j = 0; j < i && !clash; ++j) clash = SameName(outs[j].name, outs[i].name);
        if (!clash) break;
        outs[i].name = base + "_" + std::to_string(k);
      }
    }
  }

  // Translates one SELECT without its ORDER BY. The tables are entered first, then every output is
  // typed, and only then is text emitted. The scope is handed back because the caller still needs
  // it for ORDER BY expressions.
  std::string EmitCore(const Core& c, const Scope* outer, std::vector<OutCol>& outs,
                       const std::vector<std::string>* aliases, bool typesOnly, Scope* scopeOut) {
    Scope& s = *scopeOut;
    s.outer = outer;
    for (const FromItem& f : c.from) {
      // Tables are stored flat, each FROM item followed by its joins. The loop that writes FROM
      // counts through the list with `k` and relies on exactly this order.
      s.tables.push_back(Enter(f.first));
      for (const Join& j : f.joins) s.tables.push_back(Enter(j.table));
    }
    // Output columns.
    for (const SelectItem& it : c.items) {
      if (it.star) {
        bool any = false;
        for (const ScopeTable& t : s.tables) {
          // A qualified star takes just the tables the qualifier matches. If none does, the error
          // below names it as written, for example x.*.
          if (!it.starQual.empty() && !Matches(t, it.starQual)) continue;
          any = true;
          for (const FieldDesc& fd : t.file->info.Fields) {
            OutCol o;
            o.sql = "\"" + t.sqlAlias + "\"." + QuoteId(fd.Name);
            o.ty = {fd.Type, fd.Size, fd.Units2};
            o.name = fd.Name;
            outs.push_back(o);
          }
        }
        if (!any) Error(DBIERR_QRYUNKNOWNFIELD, it.starQual + ".*", 0);
        continue;
      }
      OutCol o;
      o.expr = it.expr;
      o.ty = TypeOf(it.expr, s);
      o.name = it.alias.empty() ? DefaultName(it.expr) : it.alias;
      outs.push_back(o);
    }
    // Only types are wanted inside TypeOf: emitting would number parameters.
    if (typesOnly) return {};
    if (aliases && aliases->size() != outs.size()) Error(DBIERR_QRYSYNTAX, "SELECT", 1);
    // Star columns have no expression and already carry their SQL. The select list is emitted
    // before FROM and WHERE, so its parameters get the lower numbers.
    for (OutCol& o : outs)
      if (o.expr) o.sql = Emit(o.expr, s);
    std::string sql = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < outs.size(); ++i) {
      sql += (i ? ", " : "") + outs[i].sql;
      // The caller's aliases let an outer SELECT address columns whose own names may repeat.
      if (aliases) sql += " AS \"" + (*aliases)[i] + "\"";
      else sql += " AS " + QuoteId(outs[i].name);
    }
    sql += " FROM ";
    for (std::size_t i = 0, k = 0; i < c.from.size(); ++i) {
      if (i) sql += ", ";
      sql += FromTable(s.tables[k++]);
      for (const Join& j : c.from[i].joins) {
        // Indexed by j.type, so the order of these strings must follow that enumeration.
        static const char* const kinds[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
        sql += kinds[j.type] + FromTable(s.tables[k++]);
        if (j.on) sql += " ON " + Emit(j.on, s);
      }
    }
    if (c.where) sql += " WHERE " + Emit(c.where, s);
    if (!c.group.empty()) {
      sql += " GROUP BY ";
      for (std::size_t i = 0; i < c.group.size(); ++i) {
        // A number in range stands for an output column: GROUP BY 2 repeats the SQL of the second
        // one. Star columns carry no expression, so they are resolved like ordinary fields.
        Node* g = c.group[i];
        std::string e;
        // Grouping names the output columns (an output name before a field of the same name).
        if (const OutCol* o = OutputNamed(&outs, g); o && o->expr) e = o->sql;
        else if (g->kind == Node::Int && g->i >= 1 && static_cast<std::size_t>(g->i) <= outs.size())
          e = outs[g->i - 1].sql;
        else e = Emit(g, s);
        sql += (i ? ", " : "") + e;
      }
    }
    if (c.having) {
      // The output names go into a copy of the scope. In `s` they stay unset, so neither WHERE nor
      // a later ORDER BY expression picks up an output name by this route.
      Scope h = s;
      h.outputs = &outs;
      sql += " HAVING " + Emit(c.having, h);
    }
    return sql;
  }

  // Joins the SELECTs of a UNION and adds the ordering. The first one sets the column names and
  // each further one can widen the types. Every SELECT gets its own scope with the same outer
  // query, so they do not see each other's tables.
  std::string EmitSelect(const Select& sel, const Scope* outer, std::vector<OutCol>& outs,
                         const std::vector<std::string>* aliases, bool typesOnly) {
    std::string sql;
    std::vector<Scope> scopes(sel.cores.size());
    for (std::size_t k = 0; k < sel.cores.size(); ++k) {
      std::vector<OutCol> co;
      // A compound takes its column names from its first SELECT, so the aliases are passed to that
      // one alone.
      std::string cs = EmitCore(sel.cores[k], outer, co, aliases && k == 0 ? aliases : nullptr, typesOnly, &scopes[k]);
      if (k == 0) {
        outs = co;
        sql = cs;
        continue;
      }
      if (co.size() != outs.size()) Error(DBIERR_QRYSYNTAX, "UNION", 1);
      for (std::size_t i = 0; i < co.size(); ++i) outs[i].ty = Unify(outs[i].ty, co[i].ty, 1);
      // unionAll holds the joint before each SELECT from the second on, hence the k - 1.
      sql += sel.unionAll[k - 1] ? " UNION ALL " : " UNION ";
      sql += cs;
    }
    // The names the first core gave its columns, which a compound's rows
    // carry (before they are made unique), for sorting it by a BCD key.
    std::vector<AnsiString> firstNames;
    if (!typesOnly && !sel.order.empty() && sel.cores.size() > 1)
      for (std::size_t i = 0; i < outs.size(); ++i) firstNames.push_back(aliases ? AnsiString((*aliases)[i]) : outs[i].name);
    // Changes the names handed to the caller; the SQL text already written keeps the original
    // ones. Names needed to address columns inside the SQL must be saved before this point.
    UniqueNames(outs);
    if (typesOnly || sel.order.empty()) return sql;
    std::string order;
    bool wrap = false;  // a compound sorted by a BCD key: sorted outside it
    for (std::size_t i = 0; i < sel.order.size(); ++i) {
      const OrderItem& o = sel.order[i];
      std::string e;
      Ty ty;
      int column = -1;
      // ORDER BY 2 means the second output column. A number out of range is not taken as a
      // position and goes on as an ordinary expression.
      if (o.expr->kind == Node::Int && o.expr->i >= 1 && static_cast<std::size_t>(o.expr->i) <= outs.size()) {
        column = static_cast<int>(o.expr->i - 1);
      } else if (o.expr->kind == Node::Column && o.expr->qual.empty()) {
        for (std::size_t k = 0; k < outs.size() && column < 0; ++k)
          if (SameName(outs[k].name, o.expr->text) ||
              (sel.cores[0].items.size() > k && SameName(sel.cores[0].items[k].alias, o.expr->text)))
            column = static_cast<int>(k);
      }
      if (column >= 0) {
        const auto k = static_cast<std::size_t>(column);
        ty = outs[k].ty;
        // Sorting by position avoids repeating the expression. It works for a bare position only:
        // inside a function call SQLite would take the number for a constant, so the BCD cases
        // below use the column's SQL or name.
        e = std::to_string(k + 1);
        if (ty.t == ftBCD) {
          if (sel.cores.size() == 1) {
            e = BcdKey(outs[k].sql);
          } else if (std::count_if(firstNames.begin(), firstNames.end(),
                                   [&](const AnsiString& n) { return SameName(n, firstNames[k]); }) == 1) {
            // The key needs a column name, so it is used only if exactly one column has that name.
            // With a repeated name the order stays on the position.
            e = BcdKey(QuoteId(firstNames[k]));
            wrap = true;
          }
        }
      } else {
        // An expression over the tables of the only core.
        if (sel.cores.size() > 1) Error(DBIERR_QRYSYNTAX, "ORDER BY", o.expr->line);
        // Emitted after the body of the query, so parameters in ORDER BY are numbered last.
        e = Emit(o.expr, scopes[0]);
        ty = TypeOf(o.expr, scopes[0]);
        if (ty.t == ftBCD) e = BcdKey(e);
      }
      // Texts sort by the system's word sort (docs/collation.md).
      if (IsText(ty.t)) e += " COLLATE ZOTWORD";
      order += (i ? ", " : "") + e + (o.desc ? " DESC" : "");
    }
    // SQLite lets a compound be ordered only by terms that match its result columns. A key
    // computed from a column is no such term, so the compound becomes a subquery and the sort is
    // applied outside.
    if (wrap) sql = "SELECT * FROM (" + sql + ")";
    return sql + " ORDER BY " + order;
  }

  // The answer is itself a table: the query's rows are inserted into main.data, and Output
  // describes the fields that table must have, in the same order as the column list.
  void RunSelect(Statement& st) {
    std::vector<OutCol> outs;
    std::string sql = EmitSelect(*st.select, nullptr, outs, nullptr, false);
    std::string cols;
    for (std::size_t i = 0; i < outs.size(); ++i) {
      FieldDesc f;
      f.Name = outs[i].name;
      Ty t = outs[i].ty;
      // A column that is NULL throughout has no type, so it gets a one-character string field.
      // Auto-increment becomes a plain integer, so the answer holds the numbers it was given, and
      // the other string types become ftString.
      if (t.t == ftUnknown) t = {ftString, 1, 0};
      if (t.t == ftAutoInc) t.t = ftInteger;
      if (t.t == ftFixedChar || t.t == ftWideString) t.t = ftString;
      f.Type = t.t;
      f.Size = IsStringType(t.t) ? std::clamp(t.size, 1, 8192) : (t.t == ftBytes || t.t == ftVarBytes) ? std::max(1, t.size) : t.size;
      f.Units2 = t.units2;
      out_.Output.push_back(f);
      cols += (i ? ", " : "") + QuoteId(f.Name);
    }
    out_.Sql = "INSERT INTO main.data(" + cols + ") " + sql;
    // The bare query is kept beside the INSERT. It is moved from here, so it must come after the
    // line that copies it.
    out_.SelectSql = std::move(sql);
  }

  // --- writing statements

  ScopeTable EnterTarget(const TableName& t) {
    // Must come before any source table is entered. File remembers a path with its first schema,
    // and the writing statements address their target as main.data.
    ScopeTable s = Enter(t, true);
    out_.Target = s.file->path;
    return s;
  }

  int TargetField(const ScopeTable& t, const AnsiString& name, int line) {
    int i = RecordLayout(t.file->info.Fields, false).IndexOf(name);
    if (i < 0) Error(DBIERR_QRYUNKNOWNFIELD, name, line);
    return i;
  }

  // Asks for a uniqueness check when the target keeps deleted rows in place and has a unique
  // index. INSERT and UPDATE call this; DELETE does not.
  void NoteUnique(const ScopeTable& t) {
    if (!HasSoftDelete(t.file->info.Kind)) return;
    for (const IndexDesc& x : t.file->info.Indexes)
      if (x.Unique()) out_.CheckUnique = true;
  }

  void RunInsert(Statement& st) {
    ScopeTable t = EnterTarget(st.table);
    const std::vector<FieldDesc>& fields = t.file->info.Fields;
    std::vector<int> cols;
    if (st.columns.empty()) {
      // Without a column list the values are matched to every field in table order, auto-increment
      // fields included.
      for (std::size_t i = 0; i < fields.size(); ++i) cols.push_back(static_cast<int>(i));
    } else {
      for (const AnsiString& c : st.columns) {
        int i = TargetField(t, c, st.table.line);
        // Naming a field twice is refused, since it would receive two values.
        if (std::find(cols.begin(), cols.end(), i) != cols.end()) Error(DBIERR_QRYSYNTAX, c, st.table.line);
        cols.push_back(i);
      }
    }
    // Fields the statement leaves out: required ones fail, auto-increment
    // ones are numbered afterwards.
    std::vector<int> missingRequired;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (std::find(cols.begin(), cols.end(), static_cast<int>(i)) != cols.end()) continue;
      // Tested before Required, so an auto-increment field that was left out gets a number even if
      // it is marked required.
      if (fields[i].Type == ftAutoInc) out_.AutoIncFields.push_back(static_cast<int>(i));
      else if (fields[i].Required) missingRequired.push_back(static_cast<int>(i));
    }
    std::string names;
    for (std::size_t k = 0; k < cols.size(); ++k) names += (k ? ", " : "") + QuoteId(fields[cols[k]].Name);
    // These fields follow the named ones, and `missing` below supplies their values in the same
    // order; the two lists must stay in step.
    for (int i : missingRequired) names += ", " + QuoteId(fields[i].Name);
    std::string sql = "INSERT INTO main.data(" + names + ") ";
    // Has no tables, so a field name used inside VALUES fails as unknown.
    Scope none;
    std::string missing;
    for (int i : missingRequired) missing += ", zot_req(NULL, " + QuoteStr(fields[i].Name) + ")";
    if (st.select) {
      std::vector<std::string> aliases;
      // The inner query's columns are renamed zc1, zc2 and so on. The outer SELECT then converts
      // each for its field by that name, even when two source columns are called the same.
      for (std::size_t k = 0; k < cols.size(); ++k) aliases.push_back("zc" + std::to_string(k + 1));
      std::vector<OutCol> outs;
      std::string inner = EmitSelect(*st.select, nullptr, outs, &aliases, false);
      if (outs.size() != cols.size()) Error(DBIERR_QRYSYNTAX, "SELECT", st.table.line);
      sql += "SELECT ";
      for (std::size_t k = 0; k < cols.size(); ++k)
        sql += (k ? ", " : "") + Assign("\"" + aliases[k] + "\"", outs[k].ty, fields[cols[k]]);
      sql += missing + " FROM (" + inner + ")";
    } else {
      sql += "VALUES ";
      for (std::size_t r = 0; r < st.values.size(); ++r) {
        const std::vector<Node*>& row = st.values[r];
        if (row.size() != cols.size()) Error(DBIERR_QRYSYNTAX, "VALUES", row.empty() ? 1 : row[0]->line);
        sql += r ? ", (" : "(";
        for (std::size_t k = 0; k < row.size(); ++k) {
          const FieldDesc& f = fields[cols[k]];
          // With the field's type expected, Emit already yields the stored number for a date
          // literal, so the value is described as being of the field's own type. Described as text
          // it would be parsed as a date once more.
          Ty from = row[k]->kind == Node::Str && IsDateKind(f.Type) ? Ty{f.Type, 0, 0} : TypeOf(row[k], none);
          sql += (k ? ", " : "") + Assign(Emit(row[k], none, {f.Type, f.Size, f.Units2}), from, f);
        }
        sql += missing + ")";
      }
    }
    out_.Sql = sql;
    NoteUnique(t);
  }

  std::string TargetWhere(const ScopeTable& t, Node* where, const Scope& s) {
    std::string w;
    if (HasSoftDelete(t.file->info.Kind)) w = "\"" + t.sqlAlias + "\".\"zot$del\" = 0";
    // The user's condition is simply appended, since Emit puts AND and OR in parentheses: a OR b
    // gives zot$del = 0 AND (a OR b), and the OR can't let deleted rows back in.
    if (where) w += (w.empty() ? "" : " AND ") + Emit(where, s);
    return w.empty() ? std::string() : " WHERE " + w;
  }

  void RunUpdate(Statement& st) {
    ScopeTable t = EnterTarget(st.table);
    Scope s;
    s.tables.push_back(t);
    const std::vector<FieldDesc>& fields = t.file->info.Fields;
    std::string sql = "UPDATE main.data AS \"" + t.sqlAlias + "\" SET ";
    for (std::size_t k = 0; k < st.sets.size(); ++k) {
      int i = TargetField(t, st.sets[k].first, st.table.line);
      const FieldDesc& f = fields[i];
      Node* v = st.sets[k].second;
      // Same rule as for VALUES in INSERT: a literal for a date field is already in stored form
      // after Emit. Other values may refer to the row's own fields through the scope.
      Ty from = v->kind == Node::Str && IsDateKind(f.Type) ? Ty{f.Type, 0, 0} : TypeOf(v, s);
      sql += (k ? ", " : "") + QuoteId(f.Name) + " = " + Assign(Emit(v, s, {f.Type, f.Size, f.Units2}), from, f);
    }
    out_.Sql = sql + TargetWhere(t, st.where, s);
    NoteUnique(t);
  }

  // TargetWhere limits the soft form to rows that are still live, so rows already marked are not
  // touched again.
  void RunDelete(Statement& st) {
    ScopeTable t = EnterTarget(st.table);
    Scope s;
    s.tables.push_back(t);
    // dBASE rows are marked deleted and stay until the table is packed.
    if (HasSoftDelete(t.file->info.Kind))
      out_.Sql = "UPDATE main.data AS \"" + t.sqlAlias + "\" SET \"zot$del\" = 1" + TargetWhere(t, st.where, s);
    else
      out_.Sql = "DELETE FROM main.data AS \"" + t.sqlAlias + "\"" + TargetWhere(t, st.where, s);
  }

  TableKind KindOf(const AnsiString& name) {
    AnsiString n = LowerCase(name);
    // The length test asks for at least one character before the extension. A name with neither
    // extension gets the catalog's default kind.
    if (n.size() > 4 && n.ends_with(".dbf")) return TableKind::DBase;
    if (n.size() > 3 && n.ends_with(".db")) return TableKind::Paradox;
    return cat_.DefaultKind();
  }

  void RunCreateTable(Statement& st) {
    out_.Target = cat_.TablePath(st.table.name, false);
    TableInfo& info = out_.Create;
    info.Kind = KindOf(out_.Target);
    for (const ColumnDef& d : st.defs) {
      FieldDesc f;
      f.Name = d.name;
      f.Type = d.type.type;
      f.Size = d.type.size;
      f.Units2 = d.type.units2;
      f.Required = d.notNull;
      info.Fields.push_back(f);
    }
    if (!st.columns.empty()) {
      IndexDesc x;
      for (const AnsiString& c : st.columns) {
        // Key columns are looked up among the fields added just above, so this must run after the
        // loop that fills them.
        if (RecordLayout(info.Fields, false).IndexOf(c) < 0) Error(DBIERR_QRYUNKNOWNFIELD, c, st.table.line);
        // Field names are joined with semicolons, so a key over two columns reads OrderNo;ItemNo.
        x.Fields += (x.Fields.empty() ? "" : ";") + c;
      }
      // A dBASE table has no primary index: its key becomes a unique index.
      if (info.Kind == TableKind::Paradox) x.Options.Include(ixPrimary);
      else {
        x.Name = "PRIMARY";
        x.Options.Include(ixUnique);
      }
      info.Indexes.push_back(x);
    }
  }

  void RunCreateIndex(Statement& st) {
    out_.Target = cat_.TablePath(st.table.name, true);
    // The definitions are read just to check the columns; the statement changes nothing but the
    // index description in `out_`.
    TableInfo info = cat_.TableDefs(out_.Target);
    IndexDesc& x = out_.Index;
    x.Name = st.indexName;
    for (const AnsiString& c : st.columns) {
      if (RecordLayout(info.Fields, false).IndexOf(c) < 0) Error(DBIERR_QRYUNKNOWNFIELD, c, st.table.line);
      x.Fields += (x.Fields.empty() ? "" : ";") + c;
    }
    if (st.unique) x.Options.Include(ixUnique);
    if (st.descending) x.Options.Include(ixDescending);
  }

  std::string_view text_;
  Catalog& cat_;
  Ast& ast_;
  Translation& out_;
  std::vector<std::unique_ptr<FileRef>> files_;
  int alias_counter_ = 0;
};

}  // namespace

// Parses and translates in one go. The syntax tree lives only for this call, while the source text
// is copied into the result.
Translation Translate(std::string_view text, Catalog& catalog) {
  Ast ast;
  Parse(text, ast);
  Translation out;
  out.Source = std::string(text);
  Translator t(text, catalog, ast, out);
  t.Run();
  return out;
}

}  // namespace dbe::sql
