// Internals the table engine's files share (engine.cpp, cursor.cpp,
// tablerows.cpp, appendrows.cpp); private to the db layer.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/enginetable_p.h"
#include "platform/os/paths.h"

namespace dbe {

// Guards the registry of open tables and the blob store (engine.cpp).
extern std::recursive_mutex& g_registry_mutex;

inline AnsiString Ctx(const std::string& path) { return "Table: " + os::PathFromNative(path); }

// Blob values that record images refer to (Cursor::CaptureBlobs), with the
// tables that captured each; a value goes when its last table closes.
struct BlobEntry {
  std::string value;
  std::vector<const Table*> owners;
};
// Never destroyed, as the registry (engine.cpp).
std::unordered_map<std::uint64_t, BlobEntry>& BlobStore();

// A bind SQLite refused: a text or blob longer than the connection's length
// limit raises DBIERR_VALUETOOBIG naming the field and both sizes (`size`
// bytes); any other code the engine error it maps to (tablerows.cpp).
[[noreturn]] void BindFailed(int rc, sqlite3_stmt* st, std::string_view field, std::uint64_t size);
inline void CheckBind(int rc, sqlite3_stmt* st, std::string_view field = {}, std::uint64_t size = 0) {
  if (rc != SQLITE_OK) [[unlikely]]
    BindFailed(rc, st, field, size);
}
// Binds text (UTF-8) or bytes of any length; refused as CheckBind says.
void BindText(sqlite3_stmt* st, int p, std::string_view text, std::string_view field);
void BindBytes(sqlite3_stmt* st, int p, std::string_view bytes, std::string_view field);
// Tells what recovery did or left alone (SetRecoveryReport, else the
// standard error).
void ReportRecovery(const std::string& what);

// Resets a statement when it leaves scope, so no read transaction stays open.
struct ResetGuard {
  sqlite3_stmt* s;
  ~ResetGuard() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace dbe
