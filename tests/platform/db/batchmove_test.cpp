// Batch moves: modes, mappings by name and by position, field conversion,
// problem, key-violation and changed tables, record limits and bad setups.
#include "platform/db/batchmove.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "tests/platform/db/dbfixture.h"

namespace {

class BatchMoveTest : public DbTest {
 protected:
  TBatchMove* NewMove(TBDEDataSet* src, TTable* dst, TBatchMode mode) {
    auto* m = new TBatchMove(owner_.get());
    m->SetSource(src);
    m->SetDestination(dst);
    m->SetMode(mode);
    return m;
  }
  // Text of every record of a table: fields joined by "|", records by ";".
  std::string Dump(const char* name) {
    TTable* t = NewTable(name);
    t->Open();
    std::string out;
    while (!t->Eof()) {
      for (int i = 0; i < t->FieldCount(); ++i) out += (i ? "|" : "") + t->Fields()[i]->AsString();
      out += ";";
      t->Next();
    }
    delete t;
    return out;
  }
  TTable* People() {
    TTable* p = MakePeople("people.db");
    Fill(p, {{1, "Ann", "Oslo", 1.5}, {2, "Bartholomew", "Rome", 2}, {3, "Cy", nullptr, 3}});
    return p;
  }
  TTable* Dest(const char* name, bool primary) {
    TTable* d = NewTable(name);
    d->FieldDefs().Add("PID", ftInteger);
    d->FieldDefs().Add("WHO", ftString, 8);
    d->FieldDefs().Add("AMOUNT", ftFloat);
    if (primary) d->IndexDefs().Add("", "PID", {ixPrimary});
    d->CreateTable();
    return d;
  }
};

TEST_F(BatchMoveTest, AppendMapsByNameAndLeavesOthersBlank) {
  TTable* p = People();
  TTable* d = Dest("d.db", true);
  TBatchMove* m = NewMove(p, d, batAppend);
  m->Mappings()->Add("PID=ID");
  m->Mappings()->Add("AMOUNT=SUM");
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 3);
  EXPECT_EQ(Dump("d.db"), "1||1.5;2||2;3||3;");
  EXPECT_FALSE(p->Active());  // both are left as they were found
  EXPECT_FALSE(d->Active());
}

TEST_F(BatchMoveTest, ProblemsAbortOrGoToTheProblemTable) {
  TTable* p = People();
  TTable* d = Dest("d.db", false);
  TBatchMove* m = NewMove(p, d, batAppend);
  m->Mappings()->Add("PID=ID");
  m->Mappings()->Add("WHO=NAME");  // "Bartholomew" does not fit 8 characters
  try {
    m->Execute();
    FAIL();
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_FLDDATALOSS);
    EXPECT_NE(e.Message.find("WHO"), AnsiString::npos);
  }
  EXPECT_EQ(m->MovedCount(), 1);
  EXPECT_EQ(m->ProblemCount(), 1);
  d->EmptyTable();
  m->AbortOnProblem = false;
  m->ProblemTableName = "PROB";
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 2);
  EXPECT_EQ(m->ProblemCount(), 1);
  EXPECT_EQ(Dump("d.db"), "1|Ann|;3|Cy|;");
  EXPECT_EQ(Dump("PROB.db"), "2|Bartholomew|Rome|2|;");  // the source record, whole
}

TEST_F(BatchMoveTest, KeyViolationsAbortOrGoToTheKeyViolationTable) {
  TTable* p = People();
  TTable* d = Dest("d.db", true);
  d->Open();
  d->AppendRecord({2, "old", 9});
  d->Close();
  TBatchMove* m = NewMove(p, d, batAppend);
  m->Mappings()->SetText("PID=ID\r\nAMOUNT=SUM\r\n");
  EXPECT_THROW(m->Execute(), EDBEngineError);
  EXPECT_EQ(m->KeyViolCount(), 1);
  EXPECT_EQ(m->MovedCount(), 1);
  m->AbortOnKeyViol = false;
  m->KeyViolTableName = "KEYVIOL.db";
  d->EmptyTable();
  d->Open();
  d->AppendRecord({2, "old", 9});
  d->Close();
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 2);
  EXPECT_EQ(m->KeyViolCount(), 1);
  EXPECT_EQ(Dump("d.db"), "1||1.5;2|old|9;3||3;");
  EXPECT_EQ(Dump("KEYVIOL.db"), "2||2;");
}

TEST_F(BatchMoveTest, UpdateAppendUpdateAndDeleteMatchOnTheIndex) {
  TTable* p = People();
  TTable* d = Dest("d.db", true);
  d->Open();
  d->AppendRecord({2, "two", 20});
  d->AppendRecord({5, "five", 50});
  d->Close();
  TBatchMove* m = NewMove(p, d, batUpdate);
  m->Mappings()->SetText("PID=ID\r\nAMOUNT=SUM\r\n");
  m->ChangedTableName = "CHANGED";
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 1);
  EXPECT_EQ(m->ChangedCount(), 1);
  EXPECT_EQ(Dump("d.db"), "2|two|2;5|five|50;");  // unmapped fields keep their values
  EXPECT_EQ(Dump("CHANGED.db"), "2|two|20;");
  m->SetMode(batAppendUpdate);
  m->ChangedTableName = "";
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 3);
  EXPECT_EQ(Dump("d.db"), "1||1.5;2|two|2;3||3;5|five|50;");
  m->SetMode(batDelete);
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 3);
  EXPECT_EQ(Dump("d.db"), "5|five|50;");
  // Without any index nothing can be matched.
  TTable* plain = Dest("plain.db", false);
  m->SetDestination(plain);
  m->SetMode(batUpdate);
  try {
    m->Execute();
    FAIL();
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_NOASSOCINDEX);
  }
}

TEST_F(BatchMoveTest, CopyCreatesTheDestinationFromTheMappedFields) {
  TTable* p = People();
  TTable* d = NewTable("copy.dbf");
  TBatchMove* m = NewMove(p, d, batCopy);
  m->Mappings()->SetText("KEY=ID\r\nNAME\r\n");
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 3);
  dbe::TableInfo info = dbe::Table::ReadInfo(dir_ + "/copy.dbf");
  EXPECT_EQ(info.Kind, dbe::TableKind::DBase);
  ASSERT_EQ(info.Fields.size(), 2u);
  EXPECT_EQ(info.Fields[0].Name, "KEY");
  EXPECT_EQ(info.Fields[1].Size, 20);
  EXPECT_EQ(Dump("copy.dbf"), "1|Ann;2|Bartholomew;3|Cy;");
  // Without mappings the whole structure, replacing the old table.
  m->Mappings()->Clear();
  m->Execute();
  EXPECT_EQ(dbe::Table::ReadInfo(dir_ + "/copy.dbf").Fields.size(), 5u);
}

TEST_F(BatchMoveTest, ByPositionFromTheCurrentRecordAndFromAQuery) {
  TTable* p = People();
  TTable* d = Dest("d.db", false);
  p->Open();
  p->Next();  // Bartholomew
  TBatchMove* m = NewMove(p, d, batAppend);
  m->AbortOnProblem = false;
  m->RecordCount = 2;
  // By position: ID, NAME, CITY into PID, WHO, AMOUNT; two records read from
  // Bartholomew on: his name does not fit, Cy's does (and has no city).
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 1);
  EXPECT_EQ(m->ProblemCount(), 1);
  EXPECT_EQ(Dump("d.db"), "3|Cy|;");
  EXPECT_TRUE(p->Active());
  EXPECT_EQ(p->FieldByName("ID")->AsInteger(), 2);  // the source stays where it was
  // A query's answer, bare names mapping to the same names.
  auto* q = new TQuery(owner_.get());
  q->SetDatabaseName(alias_);
  q->SQL()->SetText("select ID as PID, sum(SUM) as AMOUNT from people group by ID");
  q->Open();
  m->SetSource(q);
  m->Mappings()->SetText("PID\r\nAMOUNT\r\n");
  m->RecordCount = 0;
  m->Execute();
  EXPECT_EQ(m->MovedCount(), q->RecordCount());
  EXPECT_EQ(Dump("d.db"), "3|Cy|;1||1.5;2||2;3||3;");
}

TEST_F(BatchMoveTest, FieldConversions) {
  TTable* s = NewTable("s.db");
  s->FieldDefs().Add("I", ftInteger);
  s->FieldDefs().Add("T", ftString, 12);
  s->FieldDefs().Add("F", ftFloat);
  s->FieldDefs().Add("D", ftDate);
  s->FieldDefs().Add("M", ftMemo);
  s->CreateTable();
  s->Open();
  s->AppendRecord({70000, "15/03/2004", 2.0, EncodeDate(2004, 3, 15), "memo text"});
  s->AppendRecord({1, "12", 2.5, Variant::Null(), Variant::Null()});
  s->Close();
  TTable* d = NewTable("c.db");
  d->FieldDefs().Add("S", ftSmallint);   // from I: 70000 does not fit
  d->FieldDefs().Add("DT", ftDate);      // from T: a date text
  d->FieldDefs().Add("N", ftInteger);    // from F: 2.5 has a fraction
  d->FieldDefs().Add("DS", ftString, 10);  // from D
  d->FieldDefs().Add("NOTE", ftMemo);    // from M
  d->FieldDefs().Add("IT", ftInteger);   // from T: "12" is a number, the date text is not
  d->CreateTable();
  TBatchMove* m = NewMove(s, d, batAppend);
  m->Mappings()->SetText("S=I\r\nDT=T\r\nN=F\r\nDS=D\r\nNOTE=M\r\n");
  m->AbortOnProblem = false;
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 0);
  EXPECT_EQ(m->ProblemCount(), 2);
  m->Mappings()->SetText("DT=T\r\nDS=D\r\nNOTE=M\r\n");
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 1);  // "12" is no date
  d->Open();
  EXPECT_EQ(d->FieldByName("DT")->AsDateTime(), EncodeDate(2004, 3, 15));
  EXPECT_EQ(d->FieldByName("DS")->AsString(), "15/3/04");
  EXPECT_EQ(d->FieldByName("NOTE")->AsString(), "memo text");
  d->Close();
  m->Mappings()->SetText("S=I\r\nIT=T\r\nN=F\r\n");
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 0);
  EXPECT_EQ(m->ProblemCount(), 2);
}

TEST_F(BatchMoveTest, BadParameters) {
  TTable* p = People();
  auto* m = new TBatchMove(owner_.get());
  m->SetName("Mover");
  EXPECT_THROW(
      {
        try {
          m->Execute();
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message, "Mover: Invalid batch move parameters");
          throw;
        }
      },
      EDatabaseError);
  m->SetSource(p);
  m->SetDestination(p);
  EXPECT_THROW(m->Execute(), EDatabaseError);
  EXPECT_THROW(m->SetMode(static_cast<TBatchMode>(7)), EDatabaseError);
  m->SetDestination(Dest("d.db", false));
  m->Mappings()->Add("NOPE=ID");
  EXPECT_THROW(m->Execute(), EDatabaseError);  // "Field 'NOPE' not found"
  delete p;  // the move forgets a destroyed source
  EXPECT_EQ(m->Source(), nullptr);
}

}  // namespace
