// The permanent query.
#include "comps/tables/pquery.h"

#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TPQuery) {
  c.Property("OverWrite", &TPQuery::OverWrite);
  c.Property("TableName", &TPQuery::TableName);
}

namespace {

// A name the answer may take: a table name, optionally after folders inside
// the database's directory ("sub\\perm"). Absolute names, drives and ".."
// parts are refused, so that a macro cannot write a table anywhere else on
// the disk.
bool NameInsideDatabase(const AnsiString& name) {
  if (name.empty()) return true;  // the engine answers for a missing name
  if (name[0] == '\\' || name[0] == '/' || name.find(':') != AnsiString::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find_first_of("\\/", start);
    const AnsiString part = name.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    if (part == "..") return false;
    if (end == AnsiString::npos) return !part.empty() && part != ".";
    start = end + 1;
  }
}

}  // namespace

void TPQuery::MakePermanent() {
  CheckActive();
  if (!NameInsideDatabase(TableName)) DatabaseError(Format("Invalid table name '%s'", {TableName}), this);
  // A relative name lies in the query's database directory (DbiMakePermanent).
  DBIResult rc = DbiMakePermanent(Handle(), TableName.empty() ? nullptr : TableName.c_str(), OverWrite);
  if (rc != DBIERR_NONE) DbiError(rc);
}
