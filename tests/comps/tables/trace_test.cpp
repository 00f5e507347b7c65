// The per-table debug trace: the entries a table writes, compared with the
// expected text (the date and time of each entry masked).
#include <regex>

#include "comps/tables/logfile.h"
#include "platform/rtl/datetime.h"
#include "comps/tables/mtable.h"
#include "tests/comps/tables/tablefixture.h"

// Drives a TMTable with tracing on through open, append, post, delete and close, then compares the
// whole log as one text. The table has a field for each type whose printed form is checked. Two
// direct debug calls add entries of their own, and a last part tries the cases that must write
// nothing.
TEST_F(TablesTest, TraceOfAMaintenanceTable) {
  {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("tr.dbf");
    t.FieldDefs().Add("S", ftString, 8);
    t.FieldDefs().Add("N", ftSmallint);
    t.FieldDefs().Add("I", ftInteger);
    t.FieldDefs().Add("B", ftBoolean);
    t.FieldDefs().Add("F", ftFloat);
    t.FieldDefs().Add("D", ftDate);
    t.FieldDefs().Add("T", ftTime);
    t.FieldDefs().Add("DT", ftDateTime);
    t.FieldDefs().Add("C", ftCurrency);
    t.CreateTable();
  }
  // The expected dates and times depend on these settings; the fixture's TearDown puts the old
  // ones back.
  FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  FormatSettings.DateSeparator = '/';
  FormatSettings.LongTimeFormat = "hh:mm:ss";
  auto* t = new TMTable(owner_.get());
  t->SetDatabaseName(alias_);
  t->SetTableName("tr.dbf");
  // Tracing is set up before Open so that the opening itself is the first entry.
  t->_LogEnabled = true;
  t->_LogFileName = Path("trace.log");
  t->Open();
  t->Append();
  t->FieldByName("S")->SetAsString("abc");
  t->FieldByName("N")->SetAsInteger(-3);
  t->FieldByName("B")->SetAsBoolean(true);
  t->FieldByName("F")->SetAsFloat(2.5);
  t->FieldByName("D")->SetAsDateTime(EncodeDate(2004, 3, 15));
  t->FieldByName("T")->SetAsDateTime(EncodeTime(14, 25, 36, 0));
  t->FieldByName("DT")->SetAsDateTime(EncodeDate(2004, 3, 15) + EncodeTime(1, 2, 3, 0));
  t->FieldByName("C")->SetAsFloat(1);
  t->Post();
  t->Delete();
  t->_DebugWriteInfo("extra", "", "");
  t->_DebugWriteRecord("nulls", -1, "first", nullptr, "", nullptr);
  t->Close();
  // Only the rest of a line that starts with "> " is masked, so everything else must match
  // exactly.
  std::string got = std::regex_replace(ReadFile(Path("trace.log")), std::regex("\n> [^\n]*"), "\n> TIME");
  const std::string rec = "abc;-3;<NULL>;TRUE;2.5;15/03/2004;14:25:36;15/03/2004 01:02:03;<UNKNOWNFIELDTYPE>;";
  // The "extra" text has no time line of its own. At closing the deleted record still counts in
  // DbiGetRecordCount, 1, but not in the exact count, 0.
  std::string expected =
      "\n> TIME\n\ttr.dbf->InternalOpen()\n\tDbiGetRecordCount: 0\n\tDbiGetExactRecordCount: 0"
      "\n> TIME\n\ttr.dbf->InternalInsert()"
      "\n> TIME\n\ttr.dbf->InternalPost()\n\tActiveBuffer()\n\t\t" + rec +
      "\n> TIME\n\ttr.dbf->InternalDelete()\n\tActiveBuffer()\n\t\t" + rec +
      "\n\textra"
      "\n> TIME\n\ttr.dbf->nulls\n\tfirst\n\t\t<RECORD1 IS NULL>"
      "\n> TIME\n\ttr.dbf->InternalClose()\n\tDbiGetRecordCount: 1\n\tDbiGetExactRecordCount: 0";
  EXPECT_EQ(got, expected);
  // Nothing is written without a file name, nor for a closed table.
  t->_LogFileName = "";
  t->_DebugWriteNewInfo("x");
  t->_LogFileName = Path("trace2.log");
  t->_DebugWriteRecord("closed", 1, "a", nullptr, "", nullptr);
  // ReadFile gives an empty text for a missing file as well, so this holds whether or not the file
  // was created.
  EXPECT_EQ(ReadFile(Path("trace2.log")), "");
  logFileWriteInfo(Path("trace2.log"), "", "", "");
  EXPECT_EQ(ReadFile(Path("trace2.log")), "");
}
