// The permanent query.
#include "comps/tables/pquery.h"

#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TPQuery) {
  c.Property("OverWrite", &TPQuery::OverWrite);
  c.Property("TableName", &TPQuery::TableName);
}

// The answer goes into the database's own directory under a bare name: a
// name with a directory part, a drive or ".." is refused, so that a macro
// cannot write a table anywhere else on the disk.
void TPQuery::MakePermanent() {
  CheckActive();
  if (TableName.find_first_of("\\/:") != AnsiString::npos || TableName == "." || TableName == "..")
    DatabaseError(Format("Invalid table name '%s'", {TableName}), this);
  // A relative name lies in the query's database directory (DbiMakePermanent).
  DBIResult rc = DbiMakePermanent(Handle(), TableName.empty() ? nullptr : TableName.c_str(), OverWrite);
  if (rc != DBIERR_NONE) DbiError(rc);
}
