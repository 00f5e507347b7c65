// Batch moves: modes, mappings by name and by position, field conversion,
// problem, key-violation and changed tables, record limits and bad setups.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "platform/db/batchmove.h"
#include "platform/db/query.h"
#include "platform/db/rxquery.h"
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

// A destination without a database name is nobody's database: an unnamed
// database component of the same owner (a form's) is neither used nor
// connected by the move.
TEST_F(BatchMoveTest, DestinationWithoutDatabaseLeavesAnUnnamedDatabaseAlone) {
  std::filesystem::create_directories(dir_ + "/other");
  auto* unnamed = new TDatabase(owner_.get());
  SetTaskDatabasePath(unnamed, (dir_ + "/other").c_str());
  TTable* p = People();
  auto* d = new TTable(owner_.get());
  d->SetTableName((dir_ + "/bare.dbf").c_str());
  TBatchMove* m = NewMove(p, d, batCopy);
  m->Execute();
  EXPECT_EQ(m->MovedCount(), 3);
  EXPECT_FALSE(unnamed->Connected());
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/bare.dbf"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/other/bare.dbf"));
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

// Appends between two tables of the engine with nothing to convert run as
// one bulk write; they must give exactly the rows, order and count the
// record path gives (CommitCount > 0 keeps a move on the record path).
class BulkMoveTest : public BatchMoveTest {
 protected:
  TTable* Source(const char* name) {
    TTable* t = NewTable(name);
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("NAME", ftString, 6);
    t->FieldDefs().Add("AMT", ftFloat);
    t->FieldDefs().Add("D", ftDate);
    t->FieldDefs().Add("OK", ftBoolean);
    if (t->Kind() == dbe::TableKind::Paradox) t->IndexDefs().Add("", "ID", {ixPrimary});
    t->IndexDefs().Add("BYNAME", "NAME", {ixCaseInsensitive});
    t->IndexDefs().Add("BYAMT", "AMT", {ixDescending});
    t->CreateTable();
    t->Open();
    const struct { int id; const char* name; double amt; bool blank; } rows[] = {
        {5, "bob", 2.5, false}, {3, "Ann", -1, true}, {9, "", 7.25, false}, {1, "ann", 7.25, false},
        {4, "Zed", 0, true}, {2, "carl", 1e10, false}};
    for (const auto& r : rows) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(r.id);
      if (*r.name) t->FieldByName("NAME")->SetAsString(r.name);
      if (!r.blank) {
        t->FieldByName("AMT")->SetAsFloat(r.amt);
        t->FieldByName("D")->SetAsDateTime(40000.0 + r.id);
        t->FieldByName("OK")->SetAsBoolean(r.id % 2 != 0);
      }
      t->Post();
    }
    return t;
  }
  TTable* Target(const char* name, const char* nameField = "NAME", int nameSize = 6) {
    TTable* d = NewTable(name);
    d->FieldDefs().Add("ID", ftInteger);
    d->FieldDefs().Add(nameField, ftString, nameSize);
    d->FieldDefs().Add("AMT", ftFloat);
    d->FieldDefs().Add("D", ftDate);
    d->FieldDefs().Add("OK", ftBoolean);
    d->FieldDefs().Add("EXTRA", ftInteger);
    d->CreateTable();
    return d;
  }
  // Every record in physical order, blanks marked.
  std::string Rows(const char* name) {
    TTable* t = NewTable(name);
    t->Open();
    std::string out;
    for (; !t->Eof(); t->Next()) {
      for (int i = 0; i < t->FieldCount(); ++i)
        out += (i ? "|" : "") + (t->Fields()[i]->IsNull() ? std::string("-") : std::string(t->Fields()[i]->AsString()));
      out += ";";
    }
    delete t;
    return out;
  }
  // Moves `src` into fresh copies of the target both ways; returns the
  // bulk move's rows after checking them against the record path's.
  std::string Both(TBDEDataSet* src, const std::vector<const char*>& mappings, bool expectBulk) {
    std::string out[2];
    int moved[2];
    for (int path = 0; path < 2; ++path) {
      std::string name = path ? "slow" + std::to_string(++n_) + ".dbf" : "fast" + std::to_string(++n_) + ".dbf";
      TTable* d = Target(name.c_str());
      TBatchMove* m = NewMove(src, d, batAppend);
      for (const char* map : mappings) m->Mappings()->Add(map);
      if (path) m->CommitCount = 1 << 30;
      m->Execute();
      EXPECT_EQ(m->BulkMoved(), path == 0 && expectBulk);
      moved[path] = m->MovedCount();
      out[path] = Rows(name.c_str());
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(moved[0], moved[1]);
    return out[0];
  }
  int n_ = 0;
};

TEST_F(BulkMoveTest, GivesTheRecordPathsRowsOrderAndCount) {
  TTable* src = Source("src.dbf");
  src->First();
  src->Next();
  src->Delete();  // Ann (3): soft-deleted
  // Physical order, deleted rows left out, blanks kept blank, extra blank.
  std::string rows = Both(src, {}, true);
  EXPECT_EQ(rows.rfind("5|bob|2.5|", 0), 0u) << rows;
  EXPECT_EQ(rows.find("|Ann|"), std::string::npos);
  EXPECT_NE(rows.find("9|-|7.25|"), std::string::npos);
  EXPECT_NE(rows.find("4|Zed|-|-|-|-;"), std::string::npos);
  // Deleted rows shown: they arrive as live rows.
  DataSetShowDeleted(src, true);
  EXPECT_NE(Both(src, {}, true).find("3|Ann|-|-|-|-;"), std::string::npos);
  DataSetShowDeleted(src, false);
  // The source's index order: case-insensitive text, ties by record number.
  src->SetIndexName("BYNAME");
  std::string byName = Both(src, {"ID", "NAME", "AMT"}, true);
  EXPECT_EQ(byName.substr(0, 2), "9|");
  EXPECT_LT(byName.find("1|ann"), byName.find("5|bob"));
  // A descending index.
  src->SetIndexName("BYAMT");
  EXPECT_EQ(Both(src, {"ID", "AMT"}, true).substr(0, 2), "2|");
  src->SetIndexName({});
  // A Paradox source in its primary order.
  TTable* px = Source("src.db");
  EXPECT_EQ(Both(px, {}, true).substr(0, 2), "1|");
  // A query's answer.
  auto* q = new TQuery(owner_.get());
  q->SetDatabaseName(alias_);
  q->SQL()->SetText("select ID, AMT from 'src.db' where ID > 2");
  q->Open();
  std::string answer = Both(q, {"ID", "AMT"}, true);
  EXPECT_EQ(std::count(answer.begin(), answer.end(), ';'), 4) << answer;
  // Every type of an answer, blanks and empty texts among them.
  q->Close();
  q->SQL()->SetText("select ID, NAME, AMT, D, OK from 'src.db' where ID <> 5");
  q->Open();
  answer = Both(q, {"ID", "NAME", "AMT", "D", "OK"}, true);
  EXPECT_EQ(std::count(answer.begin(), answer.end(), ';'), 5) << answer;
  EXPECT_NE(answer.find("9|-|7.25|"), std::string::npos) << answer;
  EXPECT_NE(answer.find("4|Zed|-|-|-|-;"), std::string::npos) << answer;
}

TEST_F(BulkMoveTest, RefusedWhereTheRecordPathDiffers) {
  TTable* src = Source("src.dbf");
  // A shorter text field: values are cut, which is a problem record.
  TTable* d = Target("short.dbf", "NAME", 3);
  TBatchMove* m = NewMove(src, d, batAppend);
  m->AbortOnProblem = false;
  m->Execute();
  EXPECT_FALSE(m->BulkMoved());
  EXPECT_EQ(m->ProblemCount(), 1);  // "carl"
  EXPECT_EQ(m->MovedCount(), 5);
  // Other types, a filter, a range, a limit: the record path.
  Both(src, {"ID", "NAME", "AMT=ID"}, false);
  src->SetFilter("ID > 2");
  src->SetFiltered(true);
  EXPECT_EQ(Both(src, {}, false).substr(0, 2), "5|");
  src->SetFiltered(false);
  src->SetIndexName("BYNAME");
  src->SetRange({"b"}, {"c"});
  Both(src, {}, false);
  src->CancelRange();
  src->SetIndexName({});
  // A destination with a unique key or an auto-increment field.
  for (int kind = 0; kind < 2; ++kind) {
    TTable* u = NewTable(kind ? "auto.db" : "uniq.db");
    u->FieldDefs().Add("ID", kind ? ftAutoInc : ftInteger);
    u->FieldDefs().Add("AMT", ftFloat);
    if (!kind) u->IndexDefs().Add("", "ID", {ixPrimary});
    u->CreateTable();
    TBatchMove* k = NewMove(src, u, batAppend);
    k->Mappings()->Add("AMT");
    if (!kind) k->Mappings()->Add("ID");
    k->Execute();
    EXPECT_FALSE(k->BulkMoved());
    EXPECT_EQ(k->MovedCount(), 6);
  }
  TBatchMove* lim = NewMove(src, Target("lim.dbf"), batAppend);
  lim->RecordCount = 2;
  src->First();
  lim->Execute();
  EXPECT_FALSE(lim->BulkMoved());
  EXPECT_EQ(lim->MovedCount(), 2);
}

// An all-or-none append into a table whose file keeps its unique keys runs
// as one bulk write; into an empty table the indexes are made after the
// rows and come out as they were. A duplicate key leaves the table as it was.
TEST_F(BulkMoveTest, AllOrNoneAppendKeepsKeysAndIndexes) {
  TTable* src = Source("src.dbf");
  TTable* d = Source("keyed.db");  // primary ID, BYNAME (ci), BYAMT (desc)
  d->EmptyTable();
  d->Close();
  auto indexSql = [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((std::string(dir_) + "/keyed.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE type = 'index' "
                           "AND sql IS NOT NULL ORDER BY name)", -1, &st, nullptr);
    std::string out = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)
                          ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  };
  auto order = [&](const char* index) {
    TTable* t = NewTable("keyed.db");
    t->SetIndexName(index);
    t->Open();
    std::string ids;
    for (; !t->Eof(); t->Next()) ids += t->FieldByName("ID")->AsString() + ",";
    delete t;
    return ids;
  };
  std::string indexes = indexSql();
  ASSERT_NE(indexes.find("UNIQUE"), std::string::npos);
  TBatchMove* m = NewMove(src, d, batAppend);
  m->AllOrNone = true;
  m->Execute();
  EXPECT_TRUE(m->BulkMoved());
  EXPECT_EQ(m->MovedCount(), 6);
  EXPECT_EQ(indexSql(), indexes);
  EXPECT_EQ(order(""), "1,2,3,4,5,9,");
  EXPECT_EQ(order("BYNAME"), "9,3,1,5,2,4,");  // blank first, "Ann"/"ann" by record number
  EXPECT_EQ(order("BYAMT"), "2,1,9,5,4,3,");  // ties by record number, backwards
  // Every key again: a key violation, nothing appended, indexes kept.
  TBatchMove* again = NewMove(src, d, batAppend);
  again->AllOrNone = true;
  try {
    again->Execute();
    ADD_FAILURE() << "duplicate keys accepted";
  } catch (const EDBEngineError& e) {
    ASSERT_FALSE(e.Errors.empty());
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_KEYVIOL);
  }
  EXPECT_EQ(order(""), "1,2,3,4,5,9,");
  EXPECT_EQ(indexSql(), indexes);
  // The same into the emptied table inside a transaction that rolls back:
  // rows and indexes as before.
  auto* db = Session->OpenDatabase(alias_);
  d->Open();
  db->StartTransaction();
  d->EmptyTable();
  TBatchMove* in = NewMove(src, d, batAppend);
  in->AllOrNone = true;
  in->Execute();
  EXPECT_TRUE(in->BulkMoved());
  db->Rollback();
  d->Close();
  Session->CloseDatabase(db);
  EXPECT_EQ(order("BYNAME"), "9,3,1,5,2,4,");
  EXPECT_EQ(indexSql(), indexes);
}

// A bulk move reads the source as its own connection sees it (pending
// writes of an exclusive opener, rows written inside a transaction), and
// leaves its file free for writers when the move's write has ended.
TEST_F(BulkMoveTest, SeesTheSourcesOwnWritesAndFreesItAfter) {
  TTable* src = Source("src.dbf");
  src->Close();
  src->SetExclusive(true);
  src->Open();
  auto add = [&](int id) {
    src->Append();
    src->FieldByName("ID")->SetAsInteger(id);
    src->Post();
  };
  add(7);  // pending in the exclusive opener's open write
  EXPECT_NE(Both(src, {}, true).find("7|"), std::string::npos);
  // Into an exclusive destination (which keeps its writes open): the source
  // takes writes again at once, not after the lock time-out.
  TTable* d = Target("excl.dbf");
  d->SetExclusive(true);
  d->Open();
  TBatchMove* m = NewMove(src, d, batAppend);
  m->Execute();
  EXPECT_TRUE(m->BulkMoved());
  EXPECT_EQ(m->MovedCount(), 7);
  src->Close();
  src->SetExclusive(false);
  src->Open();
  add(8);
  d->Close();
  std::string excl = Rows("excl.dbf");
  EXPECT_EQ(std::count(excl.begin(), excl.end(), ';'), 7) << excl;

  // Inside a transaction: rows the source wrote in it arrive (also when the
  // caller says it keeps the source still); a source that wrote nothing is
  // read from its file, and the transaction commits and rolls back whole.
  auto* db = Session->OpenDatabase(alias_);
  for (bool still : {false, true}) {
    TTable* t = Target(still ? "tx2.dbf" : "tx1.dbf");
    t->Open();
    db->StartTransaction();
    add(still ? 10 : 9);
    TBatchMove* w = NewMove(src, t, batAppend);
    w->SourceStill = still;
    w->Execute();
    EXPECT_TRUE(w->BulkMoved());
    EXPECT_EQ(w->MovedCount(), 9);
    db->Rollback();
    t->Close();
    EXPECT_EQ(Rows(still ? "tx2.dbf" : "tx1.dbf"), "");
  }
  TTable* t = Target("tx3.dbf");
  t->Open();
  db->StartTransaction();
  t->EmptyTable();
  TBatchMove* w = NewMove(src, t, batAppend);
  w->SourceStill = true;
  w->Execute();
  EXPECT_TRUE(w->BulkMoved());
  db->Commit();
  t->Close();
  Session->CloseDatabase(db);
  std::string moved = Rows("tx3.dbf");
  EXPECT_EQ(std::count(moved.begin(), moved.end(), ';'), 8) << moved;
  EXPECT_NE(moved.find("8|"), std::string::npos);
  add(11);  // the source is free again
  EXPECT_EQ(src->RecordCount(), 9);
}

}  // namespace
