// The database engine's result codes, their categories and message texts, and
// the two database exceptions: EDatabaseError (the class library's, with the
// "Name: " prefix rule) and EDBEngineError (an engine failure with its stack
// of errors, each with category, code and message).
// Codes are category * 256 + code, after the engine the system was written for.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

class TComponent;

using DBIResult = std::uint16_t;

// Error categories.
inline constexpr int ERRCAT_NONE = 0x00;
inline constexpr int ERRCAT_SYSTEM = 0x21;
inline constexpr int ERRCAT_NOTFOUND = 0x22;
inline constexpr int ERRCAT_DATACORRUPT = 0x23;
inline constexpr int ERRCAT_IO = 0x24;
inline constexpr int ERRCAT_LIMIT = 0x25;
inline constexpr int ERRCAT_INTEGRITY = 0x26;
inline constexpr int ERRCAT_INVALIDREQ = 0x27;
inline constexpr int ERRCAT_LOCKCONFLICT = 0x28;  // 40
inline constexpr int ERRCAT_SECURITY = 0x29;
inline constexpr int ERRCAT_INVALIDCONTEXT = 0x2A;
inline constexpr int ERRCAT_OS = 0x2B;
inline constexpr int ERRCAT_QUERY = 0x2E;
inline constexpr int ERRCAT_CAPABILITY = 0x30;

// Result codes the layer and its callers use.
inline constexpr DBIResult DBIERR_NONE = 0;
inline constexpr DBIResult DBIERR_NODISKSPACE = 0x2103;   // the disk of the file is full
inline constexpr DBIResult DBIERR_BOF = 0x2201;
inline constexpr DBIResult DBIERR_EOF = 0x2202;
inline constexpr DBIResult DBIERR_NOCURRREC = 0x2205;
inline constexpr DBIResult DBIERR_RECNOTFOUND = 0x2206;
inline constexpr DBIResult DBIERR_HEADERCORRUPT = 0x2301;
inline constexpr DBIResult DBIERR_FILECORRUPT = 0x2302;
inline constexpr DBIResult DBIERR_READERR = 0x2401;
inline constexpr DBIResult DBIERR_WRITEERR = 0x2402;
inline constexpr DBIResult DBIERR_DIRNOACCESS = 0x2403;
inline constexpr DBIResult DBIERR_FILEDELETEFAIL = 0x2404;
inline constexpr DBIResult DBIERR_FILENOACCESS = 0x2405;
inline constexpr DBIResult DBIERR_TOOMANYFIELDS = 0x2502;  // more fields than a table may have
inline constexpr DBIResult DBIERR_VALUETOOBIG = 0x2503;    // a value longer than a file may hold
inline constexpr DBIResult DBIERR_NOFILEHANDLES = 0x2508;  // out of file descriptors
inline constexpr DBIResult DBIERR_KEYVIOL = 0x2601;
inline constexpr DBIResult DBIERR_MINVALERR = 0x2602;
inline constexpr DBIResult DBIERR_MAXVALERR = 0x2603;
inline constexpr DBIResult DBIERR_REQDERR = 0x2604;
inline constexpr DBIResult DBIERR_CONSTRAINTFAILED = 0x2609;
inline constexpr DBIResult DBIERR_FLDDATALOSS = 0x260A;   // a value would be cut to fit
inline constexpr DBIResult DBIERR_INVALIDPARAM = 0x2702;
inline constexpr DBIResult DBIERR_OUTOFRANGE = 0x2703;
inline constexpr DBIResult DBIERR_INVALIDHNDL = 0x2706;
inline constexpr DBIResult DBIERR_NOSUCHINDEX = 0x270D;
inline constexpr DBIResult DBIERR_NOASSOCINDEX = 0x2710;
inline constexpr DBIResult DBIERR_INVALIDFLDTYPE = 0x2712;
inline constexpr DBIResult DBIERR_INVALIDINDEXDESC = 0x2714;
inline constexpr DBIResult DBIERR_INVALIDFLDXFORM = 0x2715;
inline constexpr DBIResult DBIERR_NOSUCHTABLE = 0x2729;
inline constexpr DBIResult DBIERR_TABLEEXISTS = 0x2738;  // refused rename target
inline constexpr DBIResult DBIERR_NAMENOTUNIQUE = 0x2740;
inline constexpr DBIResult DBIERR_INVALIDFIELDNAME = 0x2749;
inline constexpr DBIResult DBIERR_NOTSUFFTABLERIGHTS = 0x2A06;
inline constexpr DBIResult DBIERR_NA = 0x2A04;           // request not applicable
inline constexpr DBIResult DBIERR_LOCKED = 0x2801;       // record locked by another user
inline constexpr DBIResult DBIERR_FILEBUSY = 0x2803;     // table is busy (exclusive conflict)
inline constexpr DBIResult DBIERR_FILELOCKED = 0x2805;
inline constexpr DBIResult DBIERR_NEEDEXCLACCESS = 0x280D;
inline constexpr DBIResult DBIERR_READONLYFLD = 0x2A09;
inline constexpr DBIResult DBIERR_TABLEREADONLY = 0x2A0B;
inline constexpr DBIResult DBIERR_NOTSUPPORTED = 0x3D01;
// Local SQL.
inline constexpr DBIResult DBIERR_QRYSYNTAX = 0x2E01;
inline constexpr DBIResult DBIERR_QRYUNKNOWNFIELD = 0x2E02;
inline constexpr DBIResult DBIERR_QRYAMBIGFIELD = 0x2E03;
inline constexpr DBIResult DBIERR_QRYTYPEMISMATCH = 0x2E04;
inline constexpr DBIResult DBIERR_QRYEMPTY = 0x2E05;
inline constexpr DBIResult DBIERR_QRYINVALIDDATE = 0x2E06;
inline constexpr DBIResult DBIERR_QRYTABLENAME = 0x2E07;
inline constexpr DBIResult DBIERR_QRYNESTING = 0x2E50;  // nesting beyond kMaxQueryNesting
// Deepest nesting of expressions, subqueries, NOT and signs in one statement,
// and the deepest tree of one statement (a chain of n operators is n deep;
// SQLite's own expression limit is 1000).
inline constexpr int kMaxQueryNesting = 32;
inline constexpr int kMaxQueryDepth = 1000;

// The engine's own text of a code ("Key violation.").
const char* DbiErrorText(DBIResult code);

// One entry of an engine error.
struct TDBError {
  DBIResult ErrorCode = 0;
  int NativeError = 0;
  AnsiString Message;
  int Category() const { return ErrorCode >> 8; }
  int SubCode() const { return ErrorCode & 0xFF; }
};

// The class library's database error.
ZOT_DECLARE_EXCEPTION(EDatabaseError, Exception);

// An engine failure. Message is the first entry's text followed by the
// context lines ("Table: ..."), each on its own line.
class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(DBIResult code, AnsiString context = {}, int nativeError = 0);
  const char* ClassName() const noexcept override { return "EDBEngineError"; }
  bool InheritsFrom(std::string_view name) const noexcept override {
    return name == "EDBEngineError" || EDatabaseError::InheritsFrom(name);
  }
  int ErrorCount() const { return static_cast<int>(Errors.size()); }
  std::vector<TDBError> Errors;
};

// Raises EDatabaseError; when `component` has a name the text becomes
// "Name: message" (the class library's rule).
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
// Raises EDBEngineError for a non-zero code (the class library's Check).
// When the code is the one of the last error a record-level service
// answered on this thread, that error is raised with its context.
void Check(DBIResult code);
// Keeps an error a record-level service turned into its result code.
void SetLastDbiError(const EDBEngineError& e);
[[noreturn]] void DbiError(DBIResult code, std::string_view context = {}, int nativeError = 0);
