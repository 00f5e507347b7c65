// The SQL functions that translated local SQL calls (private to the db
// layer): cp1251 case folding, LIKE by character, the engine's date texts,
// field conversions on assignment and the required-field check; also the
// quoting of identifiers in the SQL that reaches SQLite. Every
// connection of the layer registers them.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/dbierrors.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/bcd.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace dbe {

void RegisterSqlFunctions(sqlite3* db);
// The collations and functions every connection to a table file needs
// (engine.cpp).
void RegisterCollations(sqlite3* db);
// A BCD field's value to and from its column (tablerows.cpp).
void BindBcd(sqlite3_stmt* st, int p, const TBcd& b, std::string& scratch);
TBcd ColumnBcd(sqlite3_value* v);
// The exact-order key of a BCD value: bytes whose order is the numeric order
// of the values, equal for equal values whatever their scale (tablerows.cpp).
// The SQL function zot_bcdkey(value) gives it for a column's value (NULL for
// NULL), so that an index on it walks BCD keys in numeric order.
// zot_bcdmin and zot_bcdmax are MIN and MAX by that order (local SQL).
void BcdKeyBytes(const TBcd& value, std::string& out);
void RegisterBcdKey(sqlite3* db);
// The engine error of a failed SQLite call: key violation, lock, read-only,
// damage, no access, a full disk, a value too long, or `fallback` (engine.cpp).
DBIResult MapRc(int rc, DBIResult fallback);
// The same for a failure of connection `db`, whose system error also tells
// a full disk behind an I/O error.
DBIResult MapRc(sqlite3* db, int rc, DBIResult fallback);
class RecordLayout;
// Binds field `i` of the record `rec` (neither blank nor a blob) at parameter
// `p` as its column stores it (tablerows.cpp). Text is converted to UTF-8 in
// `scratch`, which must stay until the statement has run; with `asciiInPlace`
// plain ASCII text is bound from the record itself, which must stay as long.
void BindFieldValue(sqlite3_stmt* st, int p, const RecordLayout& layout, const std::uint8_t* rec, int i,
                    std::string& scratch, bool asciiInPlace);

// An engine error a function raised inside the last failing statement of
// this thread (DBIERR_NONE when none); the call clears it.
DBIResult TakeSqlFunctionError(AnsiString& context);

// A cp1251 name as a quoted SQLite identifier (UTF-8), inner quotes doubled.
std::string QuoteId(std::string_view ansi);

// Codes of zot_extract's part and kind arguments.
enum SqlDatePart { kPartYear = 1, kPartMonth, kPartDay, kPartHour, kPartMinute, kPartSecond };
enum SqlDateKind { kKindDate = 0, kKindTime = 1, kKindStamp = 2 };

}  // namespace dbe
