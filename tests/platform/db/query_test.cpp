// Queries: the local SQL the balance engine and macros write, run through
// TQuery on small tables; answers made permanent; parameters; statements
// that write; names kept inside the database directory; bad SQL.
#include <filesystem>
#include <functional>

#include "platform/db/bde.h"
#include "platform/db/engine.h"
#include "platform/rtl/bcd.h"
#include "platform/db/query.h"
#include "platform/db/rxquery.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// Runs f and returns the code of the first entry in the engine error it throws, or DBIERR_NONE
// when it returns normally. The catch takes EDBEngineError alone, so an unrelated exception passes
// on to the test. message is written only when that error is caught.
DBIResult ErrorOf(const std::function<void()>& f, AnsiString* message = nullptr) {
  try {
    f();
  } catch (const EDBEngineError& e) {
    if (message) *message = e.Message;
    return e.Errors[0].ErrorCode;
  }
  return DBIERR_NONE;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  // Reserves the full length up front, since callers ask for 100000 copies. n must not be
  // negative: the cast would turn it into a huge size.
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Fixture whose helpers fill tables through TTable and close them again, so that the tests'
// queries then find them by file name in the database directory.
class QueryTest : public DbTest {
 protected:
  // A Stand-by table: debit and credit keys, an amount and a stamp.
  void MakeStand(std::initializer_list<std::tuple<int, int, int, int, double>> rows) {
    TTable* t = NewTable("stand.dbf");
    t->FieldDefs().Add("DACC", ftInteger);
    t->FieldDefs().Add("DSUB", ftInteger);
    t->FieldDefs().Add("KACC", ftInteger);
    t->FieldDefs().Add("KSUB", ftInteger);
    t->FieldDefs().Add("SUMMA", ftFloat);
    t->FieldDefs().Add("STAMP", ftString, 12);
    t->CreateTable();
    t->Open();
    // Numbers the stamps S1, S2 and so on in input order, so STAMP differs between rows even where
    // accounts and amounts repeat.
    int n = 0;
    for (auto& [da, ds, ka, ks, sum] : rows) {
      t->Append();
      t->FieldByName("DACC")->SetAsInteger(da);
      t->FieldByName("DSUB")->SetAsInteger(ds);
      t->FieldByName("KACC")->SetAsInteger(ka);
      t->FieldByName("KSUB")->SetAsInteger(ks);
      t->FieldByName("SUMMA")->SetAsFloat(sum);
      t->FieldByName("STAMP")->SetAsString("S" + std::to_string(++n));
      t->Post();
    }
    t->Close();
  }
  // people.db (Paradox): ID, NAME, CITY, SUM, D; cities.db: CITY, REGION.
  void MakeFixture() {
    TTable* p = MakePeople("people.db");
    p->Open();
    struct Row {
      int id;
      const char* name;  // UTF-8
      const char* city;
      double sum;
      int y, m, d;
    };
    // The expected rows throughout the tests rest on this data. Oslo occurs twice, for grouping.
    // Kiev has no entry in cities.db and Paris there has no person, so joins meet an unmatched row
    // on both sides. The dates 15 and 16 March sit next to each other to show whether a bound is
    // inclusive.
    const Row rows[] = {{1, "Ann", "Oslo", 10.5, 2004, 1, 15},
                        {2, "Bob", "Rome", 20, 2004, 3, 15},
                        {3, "Иванов", "Oslo", 5, 2004, 3, 16},
                        {4, "", "Kiev", 7.25, 2005, 12, 31}};
    for (const Row& r : rows) {
      p->Append();
      p->FieldByName("ID")->SetAsInteger(r.id);
      // An empty name is not assigned, so the field of row 4 stays NULL. The tests of NAME = ''
      // and NAME is null count on that row. The other names go from UTF-8 to the ANSI text the
      // fields hold.
      if (*r.name) p->FieldByName("NAME")->SetAsString(AnsiFromUtf8(r.name));
      p->FieldByName("CITY")->SetAsString(r.city);
      p->FieldByName("SUM")->SetAsFloat(r.sum);
      p->FieldByName("D")->SetAsDateTime(EncodeDate(r.y, r.m, r.d));
      p->Post();
    }
    p->Close();
    TTable* c = NewTable("cities.db");
    c->FieldDefs().Add("CITY", ftString, 20);
    c->FieldDefs().Add("REGION", ftString, 10);
    c->CreateTable();
    c->Open();
    // The first element alone spells out its type; the bare braces after it are converted to that
    // same pair of C strings.
    for (auto [city, region] : {std::pair{"Oslo", "N"}, {"Rome", "S"}, {"Paris", "W"}}) {
      c->Append();
      c->FieldByName("CITY")->SetAsString(city);
      c->FieldByName("REGION")->SetAsString(region);
      c->Post();
    }
    c->Close();
  }
  // Gives back a query that has its database and text but is not open, so a test can still set
  // parameters, prepare it or run it with ExecSQL. owner_ is passed as its owner, which is why
  // most tests leave it undeleted.
  TQuery* NewQuery(const AnsiString& sql) {
    auto* q = new TQuery(owner_.get());
    q->SetDatabaseName(alias_);
    q->SQL()->SetText(sql);
    return q;
  }
  // The rows of an open dataset as text, fields joined by "|", rows by ";".
  static std::string Rows(TDataSet* d) {
    std::string out;
    // Rewinds first, so the same open query can be read again after its answer has changed. The
    // dataset is left at its end.
    d->First();
    while (!d->Eof()) {
      // A NULL field adds empty text, so a row of 4 and NULL reads "4|;". An answer without rows
      // gives an empty string.
      for (int i = 0; i < d->FieldCount(); ++i) out += (i ? "|" : "") + d->Fields()[i]->AsString();
      out += ";";
      d->Next();
    }
    return out;
  }
  // Collects the rows into a string before the query is deleted, so nothing of it stays open when
  // the test goes on to change the tables. An error from Open reaches the caller, which is what
  // ErrorOf relies on.
  std::string Run(const AnsiString& sql) {
    TQuery* q = NewQuery(sql);
    q->Open();
    std::string r = Rows(q);
    delete q;
    return r;
  }
};

TEST_F(QueryTest, BalanceQueriesGroupByOutputNamesWithUnionAll) {
  // The first two rows share the debit key 10/1 and must be summed. The last has the same account
  // on both sides, so its balance comes out as zero.
  MakeStand({{10, 1, 20, 0, 10}, {10, 1, 30, 0, 5}, {20, 0, 10, 1, 7}, {40, 0, 40, 0, 3}});
  TQuery* q = NewQuery(
      "select DACC as ACC, DSUB as SUB, sum(SUMMA) as DEB, 0 as CRED, sum(SUMMA) as SALDO \n"
      "from 'stand.dbf'\n"
      "group by ACC, SUB \n"
      "union all\n"
      "select KACC as ACC, KSUB as SUB, 0 as DEB, sum(SUMMA) as CRED, -sum(SUMMA) as SALDO \n"
      "from 'stand.dbf'\n"
      "group by ACC, SUB \n");
  q->Open();
  ASSERT_EQ(q->FieldCount(), 5);
  EXPECT_EQ(q->Fields()[3]->DataType(), ftFloat);  // the constant 0 takes the sums' type
  // The debit half has the groups 10/1, 20/0 and 40/0, the credit half 10/1, 20/0, 30/0 and 40/0.
  // UNION ALL keeps both halves apart, so 3 + 4 = 7 rows.
  EXPECT_EQ(q->RecordCount(), 7);
  // Has to come before Close, because the answer is reached through the handle of the open query.
  // The second statement then reads the file as an ordinary table.
  ASSERT_EQ(DbiMakePermanent(q->Handle(), (dir_ + "/tbQuery.dbf").c_str(), true), DBIERR_NONE);
  q->Close();
  q->SQL()->SetText(
      "select ACC, SUB, sum(DEB) as DEB, sum(CRED) as CRED, sum(SALDO) as SALDO \n"
      "from 'tbQuery.dbf'\n"
      "group by ACC, SUB \n");
  q->Open();
  // SALDO is debit less credit. Account 10/1 has 10 + 5 = 15 in debit and 7 in credit, which gives
  // 8; 30/0 has credit only, so 0 - 5 = -5.
  EXPECT_EQ(Rows(q), "10|1|15|7|8;20|0|7|10|-3;30|0|0|5|-5;40|0|3|3|0;");
  // The .dbf extension of the name passed to DbiMakePermanent decided the kind of table written.
  EXPECT_EQ(dbe::Table::ReadInfo(dir_ + "/tbQuery.dbf").Kind, dbe::TableKind::DBase);
}

TEST_F(QueryTest, SelectsGiveTheExpectedRows) {
  MakeFixture();
  struct Case {
    const char* sql;
    std::string rows;
  };
  // These statements only read, so they share one fixture and their order does not matter. Some
  // results pin down a rule: 3 / 2 is 1.5, as integers are not divided as integers; cast(10.5 as
  // integer) drops the fraction; D + 1 moves a date by one day, so row 3 of 16 March matches the
  // 17th. LIKE respects case, so 'a%' misses Ann.
  const Case cases[] = {
      // Table references: quoted, double-quoted, bare, with and without extension.
      {"select NAME from 'people.db' where ID = 2", "Bob;"},
      {"select NAME from \"people.db\" where ID = 2", "Bob;"},
      {"select NAME from people where ID = 2", "Bob;"},
      {"select NAME from people.db p where p.ID = 2", "Bob;"},
      {"select p.NAME from people as p where people.ID = 1", "Ann;"},
      // Date literals in the engine's format (day first) against a date field.
      {"select ID from people where D >= '15/03/2004' and D < '31/12/2005' order by ID", "2;3;"},
      {"select ID from people where D = '16/3/04'", "3;"},
      {"select ID from people where D between '01/01/2004' and '15/03/2004' order by 1", "1;2;"},
      {"select ID from people where D in ('15/01/2004', '31/12/2005') order by ID desc", "4;1;"},
      {"select ID from people where D = cast('16/03/2004' as date)", "3;"},
      {"select count(*) from people where D + 1 = '17/03/2004'", "1;"},
      // String functions and casts.
      {"select ID from people where upper(NAME) = 'ИВАНОВ'", "3;"},
      {"select lower(NAME) from people where ID = 3", "иванов;"},
      {"select ID from people where NAME like 'A%'", "1;"},
      {"select ID from people where NAME like 'a%'", ""},
      {"select ID from people where NAME not like '%o%' order by ID", "1;3;"},
      {"select substring(CITY from 2 for 2) from people where ID = 2", "om;"},
      {"select trim(leading 'O' from CITY) from people where ID = 1", "slo;"},
      {"select CITY || '-' || cast(ID as char(3)) from people where ID = 4", "Kiev-4;"},
      {"select extract(year from D), extract(month from D) from people where ID = 4", "2005|12;"},
      {"select cast(SUM as integer) from people where ID = 1", "10;"},
      // Blank strings are NULL in the table files; '' asks for them.
      {"select ID from people where NAME = ''", "4;"},
      {"select count(*) from people where NAME is null", "1;"},
      {"select count(*) from people where NAME <> ''", "3;"},
      // Aggregates, grouping, ordering.
      {"select CITY, count(*), sum(SUM) from people group by CITY order by CITY",
       "Kiev|1|7.25;Oslo|2|15.5;Rome|1|20;"},
      {"select count(distinct CITY), min(ID), max(NAME), avg(ID) from people", "3|1|Иванов|2.5;"},
      {"select CITY, count(*) as N from people group by CITY having count(*) > 1", "Oslo|2;"},
      {"select ID, SUM from people order by SUM desc", "2|20;1|10.5;4|7.25;3|5;"},
      {"select ID / 2, ID * 2 - 1 from people where ID = 3", "1.5|5;"},
      {"select -sum(SUM) from people where CITY = 'Oslo'", "-15.5;"},
      // Joins, subqueries, unions.
      {"select p.ID, c.REGION from people p join cities c on p.CITY = c.CITY order by p.ID", "1|N;2|S;3|N;"},
      {"select p.ID, c.REGION from people p left join cities c on p.CITY = c.CITY where c.REGION is null", "4|;"},
      {"select CITY from cities where CITY not in (select CITY from people) ", "Paris;"},
      {"select ID from people p where exists (select * from cities c where c.CITY = p.CITY and REGION = 'S')", "2;"},
      {"select CITY from people union select CITY from cities order by 1", "Kiev;Oslo;Paris;Rome;"},
      {"select CITY from cities where CITY = 'Rome' union all select CITY from people where ID = 2", "Rome;Rome;"},
      {"select max(ID) from people where ID < (select max(ID) from people)", "3;"},
      // Parameters are text of the statement only inside strings.
      {"select 'a:b' from cities where CITY = 'Oslo'", "a:b;"},
  };
  for (const Case& c : cases) {
    // Puts the statement into the failure message, as the expectation below is the same source
    // line for the whole table.
    SCOPED_TRACE(c.sql);
    // Both sides are converted, because the literals here are UTF-8 while the query text and the
    // answers are ANSI.
    EXPECT_EQ(Run(AnsiFromUtf8(c.sql)), AnsiFromUtf8(c.rows));
  }
}

TEST_F(QueryTest, AnswerFieldsAndNames) {
  MakeFixture();
  // Grouping by each plain column keeps the four people apart. ID is selected twice on purpose, to
  // bring about a clash of names in the answer.
  TQuery* q = NewQuery("select ID, NAME, SUM * 2, count(*), p.ID, D from people p group by ID, NAME, SUM, p.ID, D");
  q->Open();
  ASSERT_EQ(q->FieldCount(), 6);
  EXPECT_EQ(q->Fields()[0]->FieldName(), "ID");
  EXPECT_EQ(q->Fields()[1]->DataType(), ftString);
  EXPECT_EQ(q->Fields()[1]->Size(), 20);
  // An expression without an alias is named EXPR, an aggregate after its function and argument,
  // and a repeated column gets a numbered suffix, here ID_1. Code that looks fields up by name
  // depends on these.
  EXPECT_EQ(q->Fields()[2]->FieldName(), "EXPR");
  EXPECT_EQ(q->Fields()[2]->DataType(), ftFloat);
  EXPECT_EQ(q->Fields()[3]->FieldName(), "COUNT OF *");
  EXPECT_EQ(q->Fields()[4]->FieldName(), "ID_1");
  EXPECT_EQ(q->Fields()[5]->DataType(), ftDate);
  q->First();
  // The groups come out by ID first, so the first row is Ann's with 15 January 2004.
  EXPECT_EQ(q->Fields()[5]->AsDateTime(), EncodeDate(2004, 1, 15));
  // An answer is read-only.
  EXPECT_FALSE(q->CanModify());
  EXPECT_THROW(q->Edit(), EDatabaseError);
  // Prepared: checked, not run; the field definitions without running.
  q->Close();
  q->SQL()->SetText("select NAME, count(*) from people group by NAME");
  // New text drops the prepared state, so Prepare has to be called again after each change of the
  // SQL.
  EXPECT_FALSE(q->Prepared());
  q->Prepare();
  EXPECT_TRUE(q->Prepared());
  // Works on the closed query: the definitions come from the prepared statement, without opening
  // an answer.
  q->FieldDefs().Update();
  ASSERT_EQ(q->FieldDefs().Count(), 2);
  EXPECT_EQ(q->FieldDefs()[1]->Name, "COUNT OF *");
  EXPECT_EQ(q->FieldDefs()[1]->DataType, ftInteger);
  q->SQL()->SetText("select NOSUCH from people");
  EXPECT_THROW(q->Prepare(), EDBEngineError);
  // A Prepare that throws must not leave the query marked as prepared.
  EXPECT_FALSE(q->Prepared());
}

TEST_F(QueryTest, Parameters) {
  MakeFixture();
  TQuery* q = NewQuery("select NAME from people where ID = :ID or D = :WHEN");
  // The parameter list is built as soon as the text is set, in the order of the names in the
  // statement and before any Prepare or Open.
  ASSERT_EQ(q->ParamCount(), 2);
  EXPECT_EQ(q->Params()->Items(1)->Name(), "WHEN");
  // Lower case on purpose: the lookup ignores case and finds :ID.
  q->ParamByName("id")->SetAsInteger(1);
  // The added 0.5 is noon. Bob's date of 15 March must match all the same, so the time of day does
  // not count against a date field.
  q->ParamByName("WHEN")->SetAsDateTime(EncodeDate(2004, 3, 15) + 0.5);
  q->Open();
  // Ann comes from ID = 1 and Bob from the date.
  EXPECT_EQ(Rows(q), "Ann;Bob;");
  q->Close();
  // A date given as text is read in the engine's format.
  q->ParamByName("WHEN")->SetAsString("16/03/2004");
  q->Open();
  EXPECT_EQ(Rows(q), AnsiFromUtf8("Ann;Иванов;"));
  q->Close();
  // Changing the text keeps the values of parameters of the same name.
  q->SQL()->SetText("select count(*) from people where ID > :ID");
  ASSERT_EQ(q->ParamCount(), 1);
  q->Open();
  // ID still holds 1 from the first statement, so rows 2, 3 and 4 are counted.
  EXPECT_EQ(Rows(q), "3;");
  q->Close();
  TQuery* q2 = NewQuery("select * from people where ID = :X");
  // The inner catch checks the message and then throws again, as EXPECT_THROW sees only an
  // exception that leaves the block.
  EXPECT_THROW(
      {
        try {
          q2->Open();
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message, "No value for parameter 'X'");
          throw;
        }
      },
      EDatabaseError);
  EXPECT_THROW(q2->ParamByName("Y"), EDatabaseError);
  // A string parameter is a value, never SQL text.
  q2->SQL()->SetText("select count(*) from people where NAME = :N");
  q2->ParamByName("N")->SetAsString("x' or '1'='1");
  q2->Open();
  // As a value the text equals no name, so the count is 0. Pasted into the statement, the
  // condition would hold for the four rows.
  EXPECT_EQ(Rows(q2), "0;");
}

TEST_F(QueryTest, ParametersFromADataSource) {
  MakeFixture();
  TTable* master = NewTable("cities.db");  // Oslo, Rome, Paris
  auto* src = new TDataSource(owner_.get());
  src->SetDataSet(master);
  // The test gives :CITY no value at first, so it is filled from the field of that name in the
  // master's current row.
  TQuery* q = NewQuery("select ID from people where CITY = :CITY order by ID");
  q->SetDataSource(src);
  // Opened before q, which needs a current row in the master to take its value from.
  master->Open();
  q->Open();
  EXPECT_EQ(Rows(q), "1;3;");  // Oslo
  // Moving the master is enough to run the detail query again; q is neither closed nor reopened
  // between the checks.
  master->Next();              // Rome
  EXPECT_EQ(Rows(q), "2;");
  master->Next();  // Paris
  EXPECT_EQ(Rows(q), "");
  // A value given directly wins.
  q->ParamByName("CITY")->SetAsString("Kiev");
  // The master is back on Oslo, which would give rows 1 and 3. Row 4 shows that the value Kiev set
  // above is the one used.
  master->First();
  EXPECT_EQ(Rows(q), "4;");
}

TEST_F(QueryTest, StatementsThatWrite) {
  MakeFixture();
  // The date is read day first, as 1 February 2006, hence the month 2 in the check. CITY and SUM
  // are not listed and get no value.
  TQuery* q = NewQuery("insert into people (ID, NAME, D) values (5, 'Eve', '01/02/2006')");
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 1);
  EXPECT_EQ(Run("select NAME, extract(month from D) from people where ID = 5"), "Eve|2;");
  // The later steps build on this result: SUM of row 1 becomes 21 and the city of row 2 becomes
  // ROME.
  q->SQL()->SetText("update people set SUM = SUM * 2, CITY = upper(CITY) where ID < 3");
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 2);
  EXPECT_EQ(Run("select ID, CITY, SUM from people where ID < 3 order by ID"), "1|OSLO|21;2|ROME|40;");
  // A text longer than the field is cut; a number into text takes the engine's form.
  q->SQL()->SetText("update people set NAME = 'A very long name that does not fit', CITY = SUM where ID = 1");
  q->ExecSQL();
  // NAME holds 20 characters, and "A very long name tha" is exactly 20 long. CITY receives the
  // doubled sum 21 as text.
  EXPECT_EQ(Run("select NAME, CITY from people where ID = 1"), "A very long name tha|21;");
  q->SQL()->SetText("delete from people where CITY = 'ROME'");
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 1);
  // Four people plus Eve less Bob leaves the IDs 1, 3, 4 and 5.
  EXPECT_EQ(Run("select count(*) from people"), "4;");
  // The primary key holds; the failed statement leaves no row behind.
  q->SQL()->SetText(
      "insert into people (ID, NAME) select ID + 10, NAME from people union all select 1, 'x' from cities");
  // The first half would add 11, 13, 14 and 15 without trouble; the second brings ID 1, which is
  // taken. The count of 4 afterwards shows that the good rows went too.
  EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }), DBIERR_KEYVIOL);
  EXPECT_EQ(Run("select count(*) from people"), "4;");
  // The same copy without the clashing half, so 4 + 4 = 8 rows.
  q->SQL()->SetText("insert into people (ID, NAME) select ID + 10, NAME from people");
  q->ExecSQL();
  EXPECT_EQ(Run("select count(*) from people"), "8;");
  // A required field left out fails.
  q->SQL()->SetText("insert into people (NAME) values ('x')");
  AnsiString msg;
  EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }, &msg), DBIERR_REQDERR);
  EXPECT_NE(msg.find("Field: ID"), AnsiString::npos);
  // An open table sees the change at once.
  TTable* t = NewTable("people.db");
  // Opened before the delete, to have a reader in place while another statement changes the file.
  t->Open();
  EXPECT_EQ(t->RecordCount(), 8);
  // Removes the copied rows 11, 13, 14 and 15 and leaves the four originals.
  q->SQL()->SetText("delete from people where ID > 10");
  q->ExecSQL();
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_F(QueryTest, WritesJoinTheDatabaseTransaction) {
  MakeFixture();
  auto* db = new TDatabase(owner_.get());
  // TXDB is a second name for the directory behind alias_. Queries that name TXDB work through
  // this TDatabase and its transaction, while those from Run go by the alias.
  db->SetDatabaseName("TXDB");
  db->SetAliasName(alias_);
  db->Open();
  TQuery* q = NewQuery("select * from people");
  q->SetDatabaseName("TXDB");
  q->Open();  // its answer takes no part in the transaction
  db->StartTransaction();
  // Takes out the IDs 2, 3 and 4. The test reads the table through the alias only after the
  // rollback.
  TQuery* w = NewQuery("delete from people where ID > 1");
  w->SetDatabaseName("TXDB");
  w->ExecSQL();
  EXPECT_EQ(w->RowsAffected(), 3);
  // q was opened before the delete, so its answer still holds four rows and is written with them
  // while the delete is pending.
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "snapshot.db", true), DBIERR_NONE);
  // Reading other tables cannot join a transaction of the written one.
  w->SQL()->SetText("delete from people where CITY in (select CITY from cities)");
  EXPECT_EQ(ErrorOf([&] { w->ExecSQL(); }), DBIERR_NA);
  // Brings back the three deleted people. The snapshot written in the meantime is no part of the
  // transaction and keeps its four rows.
  db->Rollback();
  EXPECT_EQ(Run("select count(*) from people"), "4;");
  EXPECT_EQ(Run("select count(*) from snapshot"), "4;");
}

TEST_F(QueryTest, DBaseDeletesAreSoftAndUniqueKeysAreChecked) {
  TTable* t = NewTable("e.dbf");
  t->FieldDefs().Add("N", ftAutoInc);
  t->FieldDefs().Add("CODE", ftString, 5);
  // The unique index on CODE is what the insert and the update below are checked against.
  t->IndexDefs().Add("BYCODE", "CODE", {ixUnique});
  t->CreateTable();
  // Only creates the query; cities.db does not exist yet. It has to be there by the time ExecSQL
  // runs.
  TQuery* q = NewQuery("insert into e (CODE) select CITY from cities");
  TTable* c = NewTable("cities.db");
  c->FieldDefs().Add("CITY", ftString, 20);
  c->CreateTable();
  c->Open();
  for (const char* s : {"a", "b", "c"}) c->AppendRecord({s});
  c->Close();
  q->ExecSQL();
  // N is not among the inserted columns, so the engine numbers the rows itself from 1.
  EXPECT_EQ(Run("select N, CODE from e order by N"), "1|a;2|b;3|c;");
  q->SQL()->SetText("delete from e where CODE = 'b'");
  q->ExecSQL();
  EXPECT_EQ(Run("select count(*) from e"), "2;");
  t->Open();
  t->SetShowDeleted(true);
  // Two live rows and the one marked as deleted, which a dBASE table keeps in its file.
  EXPECT_EQ(t->RecordCount(), 3);
  t->Close();
  // A deleted row does not hold its key; a live one does.
  q->SQL()->SetText("insert into e (CODE) values ('b')");
  q->ExecSQL();
  // The new row gets number 4: the 2 of the deleted row is not given out again.
  EXPECT_EQ(Run("select N from e where CODE = 'b'"), "4;");
  // The key 'a' belongs to the live row 1, so this update must fail.
  q->SQL()->SetText("update e set CODE = 'a' where CODE = 'c'");
  EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }), DBIERR_KEYVIOL);
  // The failed update left row 3 with 'c'. By N the rows are 1 a, 3 c and 4 b.
  EXPECT_EQ(Run("select CODE from e order by N"), "a;c;b;");
}

TEST_F(QueryTest, TablesAndIndexesBySql) {
  TQuery* q = NewQuery("create table 'new.dbf' (ID integer, NAME char(10), AMOUNT numeric(10, 2), primary key (ID))");
  q->ExecSQL();
  // Read from the file itself, so the checks see what was stored and not what the statement asked
  // for.
  dbe::TableInfo info = dbe::Table::ReadInfo(dir_ + "/new.dbf");
  EXPECT_EQ(info.Kind, dbe::TableKind::DBase);
  ASSERT_EQ(info.Fields.size(), 3u);
  EXPECT_EQ(info.Fields[2].Type, ftBCD);
  // Units2 holds the digits after the decimal point, the 2 of numeric(10, 2).
  EXPECT_EQ(info.Fields[2].Units2, 2);
  // The primary key alone accounts for this one unique index. Creating BYNAME raises the count to
  // 2, and dropping it brings the count back to 1.
  ASSERT_EQ(info.Indexes.size(), 1u);
  EXPECT_TRUE(info.Indexes[0].Unique());
  // Runs the same create statement a second time, now that the file exists.
  EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }), DBIERR_TABLEEXISTS);
  q->SQL()->SetText("create index BYNAME on new (NAME)");
  q->ExecSQL();
  EXPECT_EQ(dbe::Table::ReadInfo(dir_ + "/new.dbf").Indexes.size(), 2u);
  q->SQL()->SetText("drop index new.BYNAME");
  q->ExecSQL();
  EXPECT_EQ(dbe::Table::ReadInfo(dir_ + "/new.dbf").Indexes.size(), 1u);
  q->SQL()->SetText("insert into new values (1, 'x', 12.346)");
  q->ExecSQL();
  // The column keeps two decimals, so 12.346 is rounded to 12.35 rather than cut to 12.34.
  EXPECT_EQ(Run("select AMOUNT from new"), "12.35;");
  q->SQL()->SetText("drop table 'new.dbf'");
  q->ExecSQL();
  EXPECT_FALSE(dbe::Table::Exists(dir_ + "/new.dbf"));
  // Opening a statement that returns no rows.
  q->SQL()->SetText("create table x (A integer)");
  EXPECT_THROW(q->Open(), EDatabaseError);
}

TEST_F(QueryTest, NamesStayInsideTheDatabaseDirectory) {
  MakeFixture();
  zottest::TempDir outside_dir("QueryTest.outside");
  const std::string outside = outside_dir.str();
  dbe::TableInfo info;
  info.Fields.push_back({0, "A", ftInteger});
  // A real table outside the database directory. The checks below expect the code for a bad name,
  // DBIERR_QRYTABLENAME, and not the one for a missing table.
  dbe::Table::Create(outside + "/secret.db", info);
  // Three ways to point elsewhere: a parent with a slash, an absolute path and a parent with a
  // backslash. The first is written as two adjacent literals, which join into '../x/secret.db'.
  for (const char* sql : {"select * from '../"
                          "x/secret.db'",
                          "select * from \"/etc/passwd\"", "select * from '..\\secret.db'"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { Run(sql); }), DBIERR_QRYTABLENAME);
  }
  EXPECT_EQ(ErrorOf([&] {
              Run("select * from '" + ("../" + std::filesystem::path(outside).filename().string()) + "/secret.db'");
            }),
            DBIERR_QRYTABLENAME);
  // Another database by its alias is fine.
  EXPECT_EQ(Run("select count(*) from \":" + alias_ + ":people.db\""), "4;");
  // An alias nobody defined gives the same code as a name that leaves the directory.
  EXPECT_EQ(ErrorOf([&] { Run("select * from \":NOALIAS:people.db\""); }), DBIERR_QRYTABLENAME);
  // A permanent answer stays in the directory too.
  TQuery* q = NewQuery("select * from cities");
  q->Open();
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "../escaped.db", true), DBIERR_QRYTABLENAME);
  EXPECT_EQ(DbiMakePermanent(q->Handle(), (outside + "/escaped.db").c_str(), true), DBIERR_QRYTABLENAME);
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "", true), DBIERR_INVALIDPARAM);
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "copy", true), DBIERR_NONE);  // no extension: the answer's kind
  EXPECT_TRUE(dbe::Table::Exists(dir_ + "/copy.db"));
  // The last argument allows overwriting. With false an existing file is an error; the calls above
  // pass true.
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "copy.db", false), DBIERR_TABLEEXISTS);
  // A ".." is accepted as long as the path ends up inside: sub\.. cancels out and leaves copy2.db
  // in the directory, even though the test makes no sub.
  EXPECT_EQ(DbiMakePermanent(q->Handle(), "sub\\..\\copy2.db", false), DBIERR_NONE);
  TTable* t = NewTable("cities.db");
  t->Open();
  EXPECT_EQ(DbiMakePermanent(t->Handle(), "x.db", true), DBIERR_NA);  // not a query's answer
}

TEST_F(QueryTest, SyntaxErrorsGiveTheEngineErrorWithTheText) {
  MakeFixture();
  struct Case {
    const char* sql;
    DBIResult code;
    const char* token;
  };
  const Case cases[] = {
      {"select from people", DBIERR_QRYSYNTAX, "Token: from"},
      {"select ID\nfrom people\nwhere ID = = 2", DBIERR_QRYSYNTAX, "Line Number: 3"},
      {"select NOSUCH from people", DBIERR_QRYUNKNOWNFIELD, "Token: NOSUCH"},
      {"select CITY from people, cities", DBIERR_QRYAMBIGFIELD, "Token: CITY"},
      {"select * from nosuch", DBIERR_NOSUCHTABLE, "nosuch"},
      {"select * from people where D = '31/02/2004'", DBIERR_QRYINVALIDDATE, "'31/02/2004'"},
      {"select 'open string from people", DBIERR_QRYSYNTAX, "Line Number: 1"},
      {"select NAME + 1 from people", DBIERR_QRYTYPEMISMATCH, ""},
      {"", DBIERR_QRYEMPTY, ""},
      {"select * from people where ID = 1 garbage", DBIERR_QRYSYNTAX, "Token: garbage"},
      {"select soundex(NAME) from people", DBIERR_NOTSUPPORTED, "soundex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    AnsiString msg;
    EXPECT_EQ(ErrorOf([&] { Run(c.sql); }, &msg), c.code);
    // An empty token is found in any message, so for those cases this line checks nothing beyond
    // the code.
    EXPECT_NE(msg.find(c.token), AnsiString::npos) << msg;
    // With no line break, find gives npos and substr keeps the whole text, so first is the whole
    // of a one-line statement.
    std::string first = std::string(c.sql).substr(0, std::string(c.sql).find('\n'));
    // Leaves out the empty statement, which has no text to quote, and the missing table, whose
    // message is checked for the table name alone.
    if (*c.sql && c.code != DBIERR_NOSUCHTABLE) {
      EXPECT_NE(msg.find("SQL: " + first), AnsiString::npos) << msg;
    }
  }
}

// Nesting is bounded: any depth of outside text ends in the engine's error,
// never in a stack overflow, while real depths still run.
TEST_F(QueryTest, NestingBeyondTheLimitIsRefused) {
  MakeFixture();
  const int deep = 100000;
  // Four ways to nest: parentheses, a prefix NOT, a unary minus and subqueries. The space in "- "
  // matters, since two minus signs in a row start an SQL comment. The subqueries are never closed,
  // so the nesting error has to come before the end of the text can count as a syntax error.
  const std::string cases[] = {
      "select upper(" + std::string(deep, '(') + "NAME" + std::string(deep, ')') + ") from people",
      "select ID from people where " + Repeat("not ", deep) + "ID = 1",
      "select " + Repeat("- ", deep) + "ID from people",
      "select ID from people where ID in " + Repeat("(select ID from people where ID in ", deep) + "(1)",
  };
  for (const std::string& sql : cases) {
    // Keeps the trace to 40 characters, as the statements are over 100 KB long.
    SCOPED_TRACE(sql.substr(0, 40));
    AnsiString msg;
    EXPECT_EQ(ErrorOf([&] { Run(sql); }, &msg), DBIERR_QRYNESTING);
    // Compares the first line of the message, the part before the details of the statement.
    EXPECT_EQ(msg.substr(0, msg.find('\n')), "Query nested too deeply.");
  }
  // A chain of operators is as deep as it is long: long chains are refused
  // the same way (SQLite refuses chains of some dozens in its own words).
  auto chain = [](int terms) {
    std::string sql = "select ID from people where ID = 1";
    // Starts at 1 because the first comparison is already in place, so chain(3) holds three
    // comparisons joined by two ORs.
    for (int i = 1; i < terms; ++i) sql += " or ID = 1";
    return sql;
  };
  EXPECT_EQ(ErrorOf([&] { Run(chain(100000)); }), DBIERR_QRYNESTING);
  EXPECT_EQ(ErrorOf([&] { Run("select ID" + Repeat(" + 1", 100000) + " from people"); }), DBIERR_QRYNESTING);
  // Forty terms must still run. They repeat one condition, so the answer is just row 1.
  EXPECT_EQ(Run(chain(40)), "1;");
  // Stays two levels under the limit to leave room for the expressions inside. The expected single
  // row also needs this number to be even: pairs of "not" cancel out and leave ID = 1, giving 1 +
  // 1 = 2. With an odd number the other three rows would match, so a changed kMaxQueryNesting has
  // to stay even.
  const int ok = kMaxQueryNesting - 2;
  EXPECT_EQ(Run("select " + std::string(ok, '(') + "ID + 1" + std::string(ok, ')') + " as N from people where " +
                Repeat("not ", ok) + "ID = 1"),
            "2;");
}

TEST_F(QueryTest, ReadsTablesThisProcessHoldsExclusively) {
  MakeStand({{1, 0, 2, 0, 5}});
  TTable* t = NewTable("stand.dbf");
  // Set before Open, as it decides how the file is opened.
  t->SetExclusive(true);
  t->Open();
  t->Append();
  t->FieldByName("DACC")->SetAsInteger(7);
  t->FieldByName("SUMMA")->SetAsFloat(1);
  t->Post();  // pending in the exclusive table's open transaction
  // The sum 5 + 1 = 6 and the maximum 7 both need the pending row, so the query has to see what t
  // has not yet committed.
  EXPECT_EQ(Run("select sum(SUMMA), max(DACC) from 'stand.dbf'"), "6|7;");
  TQuery* q = NewQuery("update stand set SUMMA = 0");
  q->ExecSQL();
  // The update went through the query, so t must read its rows again before the value is checked.
  t->Refresh();
  t->First();
  EXPECT_EQ(t->FieldByName("SUMMA")->AsFloat(), 0);
}

// BCD values of more than 15 digits are stored as text: local SQL still
// compares, sorts and takes MIN/MAX of them as numbers, in one select and
// in a UNION.
TEST_F(QueryTest, LongBcdValuesCompareAndSortAsNumbers) {
  dbe::TableInfo info;
  info.Kind = dbe::TableKind::Paradox;
  // N takes 32 digits with 4 after the point, enough for the longest value below.
  info.Fields = {{0, "ID", ftInteger}, {0, "N", ftBCD, 32, 4}};
  dbe::Table::Create(dir_ + "/amounts.db", info);
  {
    // Writes the records through the engine's cursor and layout instead of a TTable. The enclosing
    // braces end the cursor before the first query runs.
    dbe::Cursor c(dbe::Table::Open(dir_ + "/amounts.db", dbe::OpenMode::Shared, false), dbe::OpenMode::Shared);
    const dbe::RecordLayout& l = c.Layout();
    std::vector<std::uint8_t> rec(l.RecordSize());
    // By value the order is 2, 4, 6, 1, 5, 3. Sorted as text, the long numbers would fall among
    // the short ones by their first characters.
    const std::pair<int, const char*> rows[] = {{1, "5"},
                                                {2, "-12345678901234567.8901"},
                                                {3, "123456789012345678901.5"},
                                                {4, "-1.25"},
                                                {5, "99999999999999999"},
                                                {6, "0"}};
    for (auto [id, n] : rows) {
      // One buffer serves the six rows, so it is reset before each to keep nothing of the last
      // one.
      l.InitRecord(rec.data());
      l.PutInt(rec.data(), 0, id);
      l.PutBcd(rec.data(), 1, StrToBCD(n));
      c.Insert(rec.data());
    }
  }
  // The bounds are chosen so that doubles would fail. As doubles, -12345678901234567 and row 2's
  // -12345678901234567.8901 are the same number, and >= would wrongly take row 2. Likewise
  // 99999999999999999 rounds to 100000000000000000, and < would lose row 5.
  const std::pair<const char*, std::string> cases[] = {
      {"select ID from amounts order by N", "2;4;6;1;5;3;"},
      {"select ID from amounts order by N desc", "3;5;1;6;4;2;"},
      {"select ID, N from amounts order by 2", "2;4;6;1;5;3;"},
      {"select ID, N as AMOUNT from amounts order by AMOUNT desc, ID", "3;5;1;6;4;2;"},
      {"select ID from amounts where N > 10 order by ID", "3;5;"},
      {"select ID from amounts where N < 0 order by ID", "2;4;"},
      {"select ID from amounts where N >= -12345678901234567 and N < '100000000000000000' order by ID", "1;4;5;6;"},
      {"select ID from amounts where N between -2 and 99999999999999999 order by ID", "1;4;5;6;"},
      {"select ID from amounts where N in (99999999999999999, 5) order by ID", "1;5;"},
      {"select ID from amounts where N = (select min(N) from amounts) or N = (select max(N) from amounts) "
       "order by ID",
       "2;3;"},
      {"select ID, N from amounts where ID < 3 union select ID, N from amounts where ID > 4 order by 2 desc",
       "5;1;6;2;"},
  };
  for (const auto& [sql, want] : cases) {
    SCOPED_TRACE(sql);
    // Declared outside the expectation, so after an error it is empty, the comparison below fails
    // as well, and the loop goes on to the next statement.
    std::string got;
    EXPECT_NO_THROW(got = Run(sql));
    // The ids only, where the answer also holds the amounts.
    for (std::size_t bar; (bar = got.find('|')) != std::string::npos;) got.erase(bar, got.find(';', bar) - bar);
    // By now each row is cut from its first bar to its semicolon, so "4|-1.25;" has become "4;".
    EXPECT_EQ(got, want);
  }
}

TEST_F(QueryTest, DateLiteralsFollowTheEngineFormat) {
  MakeFixture();
  FMTDate saved;
  // The format is a setting of the engine, not of a query, so it is kept here and set back at the
  // end for the tests that read dates day first.
  DbiGetDateFormat(saved);
  FMTDate mdy = saved;
  // Mode 0 puts the month first and mode 2 the year. What is not changed here stays as saved.
  mdy.iDateMode = 0;
  mdy.szDateSeparator = "-";
  ASSERT_EQ(DbiSetDateFormat(mdy), DBIERR_NONE);
  EXPECT_EQ(Run("select ID from people where D = '03-16-2004'"), "3;");
  // The leading zeros and the four-digit year are off in the saved format, so 16 March 2004 is
  // written 3-16-04. Reading accepts the long form all the same, as the line above shows.
  EXPECT_EQ(Run("select cast(D as char(10)) from people where ID = 3"), "3-16-04;");
  FMTDate ymd = saved;
  // Starts again from the saved format, not from mdy, so the separator is a slash once more.
  ymd.iDateMode = 2;
  ymd.bFourDigitYear = true;
  ymd.bMonthLeadingZero = ymd.bDayLeadingZero = true;
  DbiSetDateFormat(ymd);
  EXPECT_EQ(Run("select cast(D as char(10)) from people where D = '2004/03/16'"), "2004/03/16;");
  DbiSetDateFormat(saved);
}

}  // namespace

TEST_F(QueryTest, RxQueryMacros) {
  MakeFixture();
  auto* q = new TRxQuery(owner_.get());
  q->SetDatabaseName(alias_);
  // Macros, marked with %, are replaced as text before the statement is parsed, so they can hold a
  // whole condition or sort order. The parameter :MAXID stays a value.
  q->SQL()->SetText("select ID from people where %WHERE and ID < :MAXID order by %ORDER");
  ASSERT_EQ(q->MacroCount(), 2);
  EXPECT_EQ(q->Macros()->Items(0)->Name(), "WHERE");
  q->ParamByName("MAXID")->SetAsInteger(100);
  // Table of macro values and the rows they give; a macro never set is
  // "0=0"; text inside string literals is not a macro.
  struct Case {
    const char* where;
    const char* order;
    const char* rows;
  } cases[] = {
      {nullptr, "ID", "1;2;3;4;"},
      {"CITY = 'Oslo'", "ID desc", "3;1;"},
      {"NAME like '%b'", "ID", "2;"},
  };
  for (const Case& c : cases) {
    // The case without a condition has to come first: a macro keeps its value between runs, so
    // after the others it would no longer be unset.
    if (c.where) q->MacroByName("WHERE")->SetAsString(c.where);
    q->MacroByName("ORDER")->SetAsString(c.order);
    q->Open();
    std::string rows = Rows(q);
    q->Close();
    EXPECT_EQ(rows, c.rows) << q->ExpandMacros().c_str();
  }
  // The text passes through a list of lines, which ends the line with "\r\n". The % inside '%b' is
  // left alone, and :MAXID is still a parameter here.
  EXPECT_EQ(q->ExpandMacros(), "select ID from people where NAME like '%b' and ID < :MAXID order by ID\r\n");
  // Values survive a change of the SQL for macros of the same name.
  q->SQL()->SetText("select count(*) from people where %WHERE");
  ASSERT_EQ(q->MacroCount(), 1);
  EXPECT_EQ(q->MacroByName("WHERE")->AsString(), "NAME like '%b'");
  // The new text has no %ORDER, so that macro is gone along with its value.
  EXPECT_THROW(q->MacroByName("ORDER"), EDatabaseError);
  q->SetMacrosEnabled(false);
  // With macros off, %WHERE reaches the engine as written and is a syntax error.
  EXPECT_EQ(ErrorOf([&] { q->Open(); }), DBIERR_QRYSYNTAX);
}

TEST_F(QueryTest, ShowDeletedPackAndReindexHelpers) {
  TTable* t = MakePeople("p.dbf");
  Fill(t, {{1, "A", nullptr, 1}, {2, "B", nullptr, 2}, {3, "C", nullptr, 3}, {4, "D", nullptr, 4}});
  t->Open();
  t->First();
  t->Delete();
  // No move in between: after the first delete the table stands on the next row, so IDs 1 and 2
  // are deleted.
  t->Delete();
  EXPECT_EQ(t->RecordCount(), 2);
  DataSetShowDeleted(t, true);
  EXPECT_EQ(t->RecordCount(), 4);
  DataSetShowDeleted(t, false);
  EXPECT_EQ(t->RecordCount(), 2);
  // Packing and reindexing need the table to themselves.
  EXPECT_EQ(ErrorOf([&] { PackTable(t); }), DBIERR_NEEDEXCLACCESS);
  EXPECT_EQ(ErrorOf([&] { ReindexTable(t); }), DBIERR_NEEDEXCLACCESS);
  t->Close();
  // Exclusive use is set while the table is closed and takes effect at the next Open.
  t->SetExclusive(true);
  t->Open();
  PackTable(t);
  // Counts the rows in the file with the deleted ones included; it was 4 before packing.
  EXPECT_EQ(t->Handle()->GetTable().PhysicalCount(), 2);
  t->SetIndexName("BYNAME");
  ReindexTable(t);
  // Read in the order of BYNAME, C before D, which shows that the rebuilt index covers the rows
  // that remain.
  EXPECT_EQ(Ids(t), (std::vector<int>{3, 4}));
  t->Close();
  // A closed table raises EDatabaseError in the helper, unlike the open but shared one above,
  // which gives an engine error code.
  EXPECT_THROW(PackTable(t), EDatabaseError);
}

namespace {

// Everything a reader can see of an answer: rows both ways, counts, record
// numbers, a bookmark, a filter, memo values, and the answer made permanent.
std::string Observe(TQuery* q, const std::string& dir) {
  // The query passed in must have an integer first column, for the filter, and at least two rows,
  // for the bookmark.
  std::string out;
  q->Open();
  out += "count=" + std::to_string(q->RecordCount()) + ";";
  for (q->First(); !q->Eof(); q->Next()) {
    out += std::to_string(q->RecNo()) + ":";
    for (int i = 0; i < q->FieldCount(); ++i) out += (i ? "|" : "") + q->Fields()[i]->AsString();
    out += ";";
  }
  out += "back:";
  for (q->Last(); !q->Bof(); q->Prior()) out += q->Fields()[0]->AsString() + ",";
  q->First();
  q->Next();
  // Marks the second row, moves away to the last and comes back, so a bookmark that did nothing
  // would show the last row's ID.
  TBookmarkStr mark = q->GetBookmark();
  q->Last();
  q->GotoBookmark(mark);
  out += "mark=" + q->Fields()[0]->AsString() + ";";
  q->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->Fields()[0]->AsInteger() % 2 == 1; };
  q->SetFiltered(true);
  out += "odd:";
  for (q->First(); !q->Eof(); q->Next()) out += q->Fields()[0]->AsString() + ",";
  // The filter is taken off before the answer is made permanent, so that step runs on the
  // unfiltered query.
  q->SetFiltered(false);
  q->OnFilterRecord = nullptr;
  // Overwrites kept.db, as the function runs twice on the same directory.
  EXPECT_EQ(DbiMakePermanent(q->Handle(), (dir + "/kept.db").c_str(), true), DBIERR_NONE);
  q->Close();
  // Lives on the stack without an owner and takes the directory itself as its database name
  // instead of an alias.
  TTable kept(nullptr);
  kept.SetDatabaseName(dir);
  kept.SetTableName("kept.db");
  kept.Open();
  out += "kept:";
  for (kept.First(); !kept.Eof(); kept.Next()) {
    for (int i = 0; i < kept.FieldCount(); ++i) out += (i ? "|" : "") + kept.Fields()[i]->AsString();
    out += ";";
  }
  kept.Close();
  return out;
}

}  // namespace

// Answers are read from memory until something needs them in a file; an
// answer past the memory limit goes on into its file. Readers see the same.
TEST_F(QueryTest, AnswersInMemoryAndInTheirFileReadAlike) {
  TTable* t = NewTable("notes.db");
  t->FieldDefs().Add("ID", ftInteger);
  t->FieldDefs().Add("TXT", ftString, 10);
  t->FieldDefs().Add("NUM", ftString, 10);
  t->FieldDefs().Add("NOTE", ftMemo);
  t->FieldDefs().Add("AMT", ftFloat);
  t->CreateTable();
  t->Open();
  // Inputs for the integer cast: a plain number, an exponent, text that is no number, nothing at
  // all and a fraction.
  const char* nums[] = {"12", "1e3", "x7", "", "2.5"};
  for (int i = 1; i <= 5; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(i);
    t->FieldByName("TXT")->SetAsString(AnsiFromUtf8("Запись ") + std::to_string(i));
    if (*nums[i - 1]) t->FieldByName("NUM")->SetAsString(nums[i - 1]);
    // The notes grow by 40 characters a row, and row 3 gets none, so both runs meet memos of
    // different lengths and a NULL one.
    if (i != 3) t->FieldByName("NOTE")->SetAsString("note " + std::string(static_cast<std::size_t>(i) * 40, 'n'));
    t->FieldByName("AMT")->SetAsFloat(i * 1.25);
    t->Post();
  }
  t->Close();
  const char* sql =
      "select ID, TXT || ' and more text' as LONGER, cast(NUM as integer) as N, NOTE, AMT * 2 as TWICE "
      "from notes order by ID";
  std::string inMemory = Observe(NewQuery(sql), dir_);
  dbe::SetAnswerMemoryLimit(0);  // every answer goes on into its file after its first row
  std::string inFile = Observe(NewQuery(sql), dir_);
  // Sets 64 << 20 = 67108864 bytes, because the limit is not tied to a query and zero would go on
  // applying to later ones.
  dbe::SetAnswerMemoryLimit(std::size_t{64} << 20);
  // Comparing the two strings covers reading, moving, bookmark, filter and the kept copy at once.
  // The checks after it make sure that the two are not merely wrong in the same way.
  EXPECT_EQ(inMemory, inFile);
  EXPECT_NE(inMemory.find("1:1|" + AnsiFromUtf8("Запись 1 and more text") + "|12|note nnn"), std::string::npos)
      << inMemory;
  EXPECT_NE(inMemory.find("3:3|" + AnsiFromUtf8("Запись 3 and more text") + "|0||7.5;"), std::string::npos);
  EXPECT_NE(inMemory.find("back:5,4,3,2,1,mark=2;odd:1,3,5,"), std::string::npos) << inMemory;
  EXPECT_NE(inMemory.find("count=5;"), std::string::npos);
}

// Statements share the thread's query connections: a run that fails leaves
// nothing attached for the next one, answers stay apart from each other,
// and an answer without rows reads, counts and is kept as an empty table.
TEST_F(QueryTest, RunsShareConnectionsAndEmptyAnswersWork) {
  MakeFixture();
  // "Ann" is no date, so the cast fails while the statement is running, after its tables have been
  // attached.
  EXPECT_EQ(ErrorOf([&] { Run("select ID from people where D = cast(NAME as date)"); }), DBIERR_QRYINVALIDDATE);
  EXPECT_EQ(Run("select REGION from cities where CITY = 'Rome'"), "S;");
  TQuery* a = NewQuery("select ID from people where CITY = 'Oslo' order by ID");
  TQuery* b = NewQuery("select p.ID, c.REGION from people p, cities c where p.CITY = c.CITY order by 1");
  // Both queries are open at the same time and both read people, so neither answer may disturb the
  // other.
  a->Open();
  b->Open();
  EXPECT_EQ(Rows(a), "1;3;");
  EXPECT_EQ(Rows(b), "1|N;2|S;3|N;");
  delete a;
  delete b;

  TQuery* e = NewQuery("select ID, NAME from people where ID < 0");
  e->Open();
  EXPECT_TRUE(e->Eof());
  // With no rows, the beginning and the end are both true at once.
  EXPECT_TRUE(e->Bof());
  EXPECT_EQ(e->RecordCount(), 0);
  e->Last();
  EXPECT_TRUE(e->Eof());
  EXPECT_EQ(DbiMakePermanent(e->Handle(), (dir_ + "/none.dbf").c_str(), true), DBIERR_NONE);
  e->Close();
  // Reading the file back shows that the table was created with its fields although it holds no
  // rows.
  EXPECT_EQ(Run("select count(*) from none"), "0;");
  delete e;
}

// A run leaves its tables attached to the thread's query connection: the
// next run over the same file sees what was written meanwhile, and a file
// put in the table's place (here behind the engine's back) is read anew.
TEST_F(QueryTest, KeptAttachmentsFollowTheFileUnderTheName) {
  MakeFixture();
  const char* sql = "select CITY, REGION from cities order by CITY";
  // This first run is what leaves cities.db attached for the runs that follow.
  EXPECT_EQ(Run(sql), "Oslo|N;Paris|W;Rome|S;");
  TTable* c = NewTable("cities.db");
  c->Open();
  c->Append();
  c->FieldByName("CITY")->SetAsString("Kiev");
  c->FieldByName("REGION")->SetAsString("E");
  c->Post();
  c->Close();
  EXPECT_EQ(Run(sql), "Kiev|E;Oslo|N;Paris|W;Rome|S;");

  // Gives the new table the same two columns, so the unchanged statement still fits once the file
  // takes the place of cities.db.
  for (const char* w : {"create table \"other.db\" (CITY char(20), REGION char(10))",
                        "insert into \"other.db\" values ('Lund', 'N')"}) {
    TQuery* q = NewQuery(w);
    q->ExecSQL();
    delete q;
  }
  // Replaces the existing cities.db with another file under the same name.
  std::filesystem::rename(dir_ + "/other.db", dir_ + "/cities.db");
  // Lund alone must appear. A row from the old file would mean that the earlier attachment was
  // still being read.
  EXPECT_EQ(Run(sql), "Lund|N;");
}

// A table without indexes whose file holds no soft-deleted rows is read
// without the live-rows filter: each run looks again once the file changed,
// and a string that reads like the filter stays as it is.
TEST_F(QueryTest, SoftDeletedRowsStayOutAsTheFileChanges) {
  // Deletes each query as soon as it has run, so none is left open while the file changes.
  auto exec = [&](const char* sql) {
    TQuery* q = NewQuery(sql);
    q->ExecSQL();
    delete q;
  };
  exec("create table \"plain.dbf\" (ID integer, T char(10))");
  exec("insert into \"plain.dbf\" values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
  const char* sql = "select ID, T from \"plain.dbf\" order by ID";
  EXPECT_EQ(Run(sql), "1|a;2|b;3|c;4|d;");
  exec("delete from \"plain.dbf\" where ID = 2");
  EXPECT_EQ(Run(sql), "1|a;3|c;4|d;");
  // The same statement once more with the file unchanged: what was found out about deleted rows in
  // the run before must still keep row 2 out.
  EXPECT_EQ(Run(sql), "1|a;3|c;4|d;");
  TTable* t = NewTable("plain.dbf");
  t->Open();
  t->First();
  t->Delete();  // ID 1, through the table's own connection
  // Four rows less the one deleted by SQL and the one deleted through t, which is still open here.
  EXPECT_EQ(Run("select count(*) from \"plain.dbf\""), "2;");
  t->Close();
  // The string holds the text of the filter itself. This table has soft-deleted rows, so the
  // filter is needed for the table while the literal must come back unchanged.
  EXPECT_EQ(
      Run("select ID, 'x (SELECT * FROM \"s1\".data WHERE \"zot$del\" = 0) y' as S from \"plain.dbf\" where ID = 4"),
      "4|x (SELECT * FROM \"s1\".data WHERE \"zot$del\" = 0) y;");
  // A table without deleted rows, for the opposite case: here the filter is left out of the
  // statement, and the same words inside the string must not be taken out with it.
  exec("create table \"fresh.dbf\" (ID integer)");
  exec("insert into \"fresh.dbf\" values (7)");
  EXPECT_EQ(Run("select ID, 'x (SELECT * FROM \"s1\".data WHERE \"zot$del\" = 0) y' as S from \"fresh.dbf\""),
            "7|x (SELECT * FROM \"s1\".data WHERE \"zot$del\" = 0) y;");
}
