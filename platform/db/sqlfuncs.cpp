// SQL functions of translated local SQL. Stored text is UTF-8 of cp1251
// characters; case folding goes through cp1251 so Russian letters fold as the
// class library folds them, and LIKE compares whole characters.
#include "platform/db/sqlfuncs_p.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/db/dbformats.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"

namespace dbe {

namespace {

// SQLite carries just a message text out of a failing function, so Fail leaves the engine's code
// and context here for TakeSqlFunctionError. They are per thread because a function runs on the
// thread that steps its statement.
thread_local DBIResult g_error = DBIERR_NONE;
thread_local AnsiString g_context;

void Fail(sqlite3_context* ctx, DBIResult code, const AnsiString& context) {
  g_error = code;
  g_context = context;
  std::string utf;
  AnsiToUtf8(std::string(DbiErrorText(code)) + (context.empty() ? "" : " " + context), utf);
  sqlite3_result_error(ctx, utf.c_str(), static_cast<int>(utf.size()));
}

// The length is read after the text: sqlite3_value_text may convert the value, and
// sqlite3_value_bytes then counts the bytes of that UTF-8 form. NULL gives an empty view. The view
// points into the value and must not outlive it.
std::string_view Text(sqlite3_value* v) {
  auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, sqlite3_value_bytes(v)) : std::string_view();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; the callers pass local
// strings that are gone when the function ends.
void ResultText(sqlite3_context* ctx, const std::string& utf) {
  sqlite3_result_text(ctx, utf.data(), static_cast<int>(utf.size()), SQLITE_TRANSIENT);
}

AnsiString ToAnsi(sqlite3_value* v) { return Utf8ToAnsiString(Text(v)); }

// Folding works byte by byte because the text is first turned into cp1251, where a character is
// one byte. NULL, numbers and blobs go back unchanged and keep their type.
void Fold(sqlite3_context* ctx, int, sqlite3_value** argv, bool upper) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  AnsiString a = ToAnsi(argv[0]);
  for (char& c : a) c = upper ? AnsiUpperChar(c) : AnsiLowerChar(c);
  std::string utf;
  AnsiToUtf8(a, utf);
  ResultText(ctx, utf);
}

void Upper(sqlite3_context* ctx, int n, sqlite3_value** argv) { Fold(ctx, n, argv, true); }
void Lower(sqlite3_context* ctx, int n, sqlite3_value** argv) { Fold(ctx, n, argv, false); }

std::vector<std::uint32_t> CodePoints(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char ch = DecodeUtf8(s, i);
    out.push_back(ch.Valid ? ch.CodePoint : '?');  // '?' as the table reader shows it
    i += ch.Length;
  }
  return out;
}

// LIKE with '%' and '_' over characters; `esc` (0: none) makes the next
// pattern character literal. Case-sensitive, as the engine's LIKE is.
bool Like(const std::vector<std::uint32_t>& t, const std::vector<std::uint32_t>& p, std::uint32_t esc) {
  // starP is the pattern position after the last '%', starT the text position where its run ends.
  // On a mismatch the run grows by one character and matching resumes after the '%'. Text abab
  // with pattern %ab matches ab at 0, runs out of pattern at ti 2, retries from 1, fails on b,
  // retries from 2 and ends with pi 3: true.
  std::size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      std::uint32_t pc = p[pi];
      // An escape that is the last pattern character has nothing to protect and is compared by the
      // branches below. With the escape ! the pattern 10!% matches 10% but not 105.
      if (esc && pc == esc && pi + 1 < p.size()) {
        if (p[pi + 1] == t[ti]) {
          pi += 2;
          ++ti;
          continue;
        }
      } else if (pc == '%') {
        starP = ++pi;
        starT = ti;
        continue;
      } else if (pc == '_' || pc == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    pi = starP;
    ti = ++starT;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

void LikeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // Returning without setting a result gives SQL NULL. The conversions below use the same default
  // for blank values.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
  std::uint32_t esc = 0;
  if (argc > 2) {
    auto e = CodePoints(Text(argv[2]));
    if (e.size() != 1) {
      Fail(ctx, DBIERR_QRYSYNTAX, "ESCAPE");
      return;
    }
    esc = e[0];
  }
  sqlite3_result_int(ctx, Like(CodePoints(Text(argv[0])), CodePoints(Text(argv[1])), esc) ? 1 : 0);
}

// A value assigned to a string field of `size` characters: numbers become
// text in the engine's format, longer texts are cut, an empty text is blank.
void StrFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int size = sqlite3_value_int(argv[1]);
  std::string utf;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: utf = std::to_string(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: AnsiToUtf8(FormatEngineNumber(sqlite3_value_double(argv[0])), utf); break;
    default: utf.assign(Text(argv[0]));
  }
  // Cut after `size` characters.
  std::size_t i = 0;
  // Steps by whole characters so that the cut cannot split a UTF-8 sequence. With size 3 a text of
  // two-byte letters gives i = 2, 4, 6 and keeps 6 bytes. Numbers are cut too: 12345 becomes 123.
  for (int n = 0; i < utf.size() && n < size; ++n) i += DecodeUtf8(utf, i).Length;
  utf.resize(std::min(i, utf.size()));
  if (utf.empty()) return;
  ResultText(ctx, utf);
}

// A value assigned to a date field (days) or a time field (milliseconds of
// the day): numbers pass as they are, blank text is blank, other text is read
// in the engine's format by `Parse`.
template <bool (*Parse)(std::string_view, std::int32_t&)>
void DayOrTimeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER:
    // A fraction is dropped, 2.9 becoming 2, since both kinds of field count whole units.
    case SQLITE_FLOAT: sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0])); return;
    default: break;
  }
  AnsiString s = ToAnsi(argv[0]);
  if (Trim(s).empty()) return;
  std::int32_t v;
  if (!Parse(s, v)) return Fail(ctx, DBIERR_QRYINVALIDDATE, "Value: " + s);
  sqlite3_result_int(ctx, v);
}

void StampFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER:
    // Timestamps stay doubles because their millisecond counts outgrow 32 bits: 25 days are
    // already 2,160,000,000.
    case SQLITE_FLOAT: sqlite3_result_double(ctx, sqlite3_value_double(argv[0])); return;
    default: break;
  }
  AnsiString s = ToAnsi(argv[0]);
  if (Trim(s).empty()) return;
  double ms;
  if (!ParseEngineTimestamp(s, ms)) return Fail(ctx, DBIERR_QRYINVALIDDATE, "Value: " + s);
  sqlite3_result_double(ctx, ms);
}

// The engine's text of a date (kind 0), time (1) or timestamp (2).
void DateStrFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  AnsiString s;
  switch (sqlite3_value_int(argv[1])) {
    case kKindTime: s = FormatEngineTime(sqlite3_value_int(argv[0])); break;
    case kKindStamp: s = FormatEngineTimestamp(sqlite3_value_double(argv[0])); break;
    default: s = FormatEngineDate(sqlite3_value_int(argv[0])); break;
  }
  std::string utf;
  AnsiToUtf8(s, utf);
  ResultText(ctx, utf);
}

void ExtractFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
  int part = sqlite3_value_int(argv[0]);
  int kind = sqlite3_value_int(argv[2]);
  double v = sqlite3_value_double(argv[1]);
  double days = 0, ms = 0;
  if (kind == kKindDate) days = v;
  else if (kind == kKindTime) ms = v;
  else {
    // floor, not truncation, keeps ms within the day for negative stamps: -1000 gives day -1 and
    // ms 86399000, which is 23:59:59. For 176461000 the result is day 2 and ms 3661000, so hour 1,
    // minute 1, second 1.
    days = std::floor(v / kMSecsPerDay);
    ms = v - days * kMSecsPerDay;
  }
  // Relies on the order of SqlDatePart: the date parts come before the time parts. A time has no
  // year and a date has no hour, so those pairs are errors, not zeros.
  if (part <= kPartDay) {
    if (kind == kKindTime) return Fail(ctx, DBIERR_QRYTYPEMISMATCH, "EXTRACT");
    std::uint16_t y, m, d;
    DecodeDate(DaysToDateTime(static_cast<std::int32_t>(days)), y, m, d);
    sqlite3_result_int(ctx, part == kPartYear ? y : (part == kPartMonth ? m : d));
    return;
  }
  if (kind == kKindDate) return Fail(ctx, DBIERR_QRYTYPEMISMATCH, "EXTRACT");
  auto s = static_cast<std::int64_t>(ms) / 1000;
  sqlite3_result_int64(ctx, part == kPartHour ? s / 3600 : (part == kPartMinute ? s / 60 % 60 : s % 60));
}

void TodayFn(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, DateTimeToDays(Date())); }
void NowTimeFn(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, DateTimeToMSecsOfDay(Now())); }
void NowStampFn(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_double(ctx, DateTimeToStampMSecs(Now()));
}

// A value for a required field: blank fails the statement.
void ReqFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Blank means NULL or a text of zero bytes; a text of spaces passes. The second argument is the
  // field name for the message.
  int t = sqlite3_value_type(argv[0]);
  if (t == SQLITE_NULL || (t == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) == 0))
    return Fail(ctx, DBIERR_REQDERR, "Field: " + ToAnsi(argv[1]));
  sqlite3_result_value(ctx, argv[0]);
}

}  // namespace

std::string QuoteId(std::string_view ansi) {
  std::string utf;
  AnsiToUtf8(ansi, utf);
  std::string q = "\"";
  for (char c : utf) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void RegisterSqlFunctions(sqlite3* db) {
  // The deterministic flag lets SQLite compute a call once for constant arguments and use it in
  // index expressions. The clock functions must go without it, because their results change
  // between calls with the same (empty) arguments.
  constexpr int kDet = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool det;
  };
  static const Fn fns[] = {
      {"zot_upper", 1, Upper, true},
      {"zot_lower", 1, Lower, true},
      {"zot_like", 2, LikeFn, true},
      {"zot_like", 3, LikeFn, true},
      {"zot_str", 2, StrFn, true},
      {"zot_date", 1, DayOrTimeFn<ParseEngineDate>, true},
      {"zot_time", 1, DayOrTimeFn<ParseEngineTime>, true},
      {"zot_stamp", 1, StampFn, true},
      {"zot_datestr", 2, DateStrFn, true},
      {"zot_extract", 3, ExtractFn, true},
      {"zot_today", 0, TodayFn, false},
      {"zot_nowtime", 0, NowTimeFn, false},
      {"zot_nowstamp", 0, NowStampFn, false},
      {"zot_req", 2, ReqFn, true},
  };
  for (const Fn& f : fns)
    sqlite3_create_function(db, f.name, f.args, f.det ? kDet : SQLITE_UTF8, nullptr, f.fn, nullptr, nullptr);
}

DBIResult TakeSqlFunctionError(AnsiString& context) {
  // Reading also resets, so that an old function error is not taken for the cause of a later
  // failure. With no error pending, `context` comes back empty.
  DBIResult r = g_error;
  context = g_context;
  g_error = DBIERR_NONE;
  g_context.clear();
  return r;
}

}  // namespace dbe
