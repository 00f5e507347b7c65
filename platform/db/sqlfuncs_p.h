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

struct sqlite3;

namespace dbe {

void RegisterSqlFunctions(sqlite3* db);
// The collations and functions every connection to a table file needs
// (engine.cpp).
void RegisterCollations(sqlite3* db);

// An engine error a function raised inside the last failing statement of
// this thread (DBIERR_NONE when none); the call clears it.
DBIResult TakeSqlFunctionError(AnsiString& context);

// A cp1251 name as a quoted SQLite identifier (UTF-8), inner quotes doubled.
std::string QuoteId(std::string_view ansi);

// Codes of zot_extract's part and kind arguments.
enum SqlDatePart { kPartYear = 1, kPartMonth, kPartDay, kPartHour, kPartMinute, kPartSecond };
enum SqlDateKind { kKindDate = 0, kKindTime = 1, kKindStamp = 2 };

}  // namespace dbe
