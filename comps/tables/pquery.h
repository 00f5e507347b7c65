// TPQuery: an SQL query whose answer can be stored as a table of the
// query's database (MakePermanent). The target is a table name, optionally
// after folders, inside the database's directory.
#pragma once

#include "platform/db/rxquery.h"

class TPQuery : public TRxQuery {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TPQuery, TRxQuery)
 public:
  explicit TPQuery(TComponent* owner) : TRxQuery(owner) {}
  bool OverWrite = true;
  // "perm.dbf" or "sub\\perm.dbf" below the database's directory; absolute
  // names, drives and ".." are refused.
  AnsiString TableName;
  // Stores the open query's answer as the table TableName.
  void MakePermanent();
};
