// Internals the table engine's files share (engine.cpp, cursor.cpp,
// tablerows.cpp, appendrows.cpp); private to the db layer.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/engine.h"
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
