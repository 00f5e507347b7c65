// The local entries file the loader tests, the network workstations and the
// network benchmark share: STAMP, USERID, OWNER, NOTE, SUMMA, SYNC, with an
// index on STAMP.
#pragma once

#include "platform/db/fields.h"
#include "platform/db/table.h"

// Defines the entries file on `t` in database `alias` and creates it; `t` is
// left closed, ready to be opened for the first records.
inline void CreateEntriesFile(TTable& t, const AnsiString& alias) {
  t.SetDatabaseName(alias);
  t.SetTableName("entries.dbf");
  t.SetTableType(ttDBase);
  t.FieldDefs().Add("STAMP", ftString, 12);
  t.FieldDefs().Add("USERID", ftString, 10);
  t.FieldDefs().Add("OWNER", ftString, 10);
  t.FieldDefs().Add("NOTE", ftString, 20);
  t.FieldDefs().Add("SUMMA", ftFloat);
  t.FieldDefs().Add("SYNC", ftSmallint);
  t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
  t.CreateTable();
}
