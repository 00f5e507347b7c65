// Memory tables as the saldo engine and the loaders' reconcile use them:
// a saldo table's structure, appends and a walk, indexes for lookups, extra
// fields beside copied ones with the record-level services, batch moves in.
#include "platform/db/bde.h"
#include "platform/db/memtable.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// Checks memory tables in the roles the program gives them: collecting netted balances, serving
// lookups through indexes, holding reconcile records and receiving batch moves. Saldo supplies an
// open table on disk whose structure or rows are then taken over into memory. Copied field
// definitions keep their order, so a field position or number found in the source table is valid
// in the memory table as well. The contents last only while a memory table is open.
class MemTableTest : public DbTest {
 protected:
  // A saldo table: key fields ACC, SUB; first debit and credit turnovers.
  TTable* Saldo(std::initializer_list<std::tuple<int, int, double, double>> rows) {
    TTable* t = NewTable("sld.dbf");
    t->FieldDefs().Add("ACC", ftInteger);
    t->FieldDefs().Add("SUB", ftInteger);
    t->FieldDefs().Add("DEB", ftFloat);
    t->FieldDefs().Add("CRED", ftFloat);
    t->FieldDefs().Add("SALDO", ftFloat);
    t->CreateTable();
    t->Open();
    // The last field is derived from the two before it: 70 and 100 give -30.
    for (auto& [acc, sub, deb, cred] : rows) t->AppendRecord({acc, sub, deb, cred, deb - cred});
    return t;
  }
};

TEST_F(MemTableTest, SaldoEngineNetsBalancesIntoTwoMemoryTables) {
  TTable* sld = Saldo({{1, 0, 100, 0}, {2, 0, 50, 0}, {3, 0, 0, 120}, {4, 0, 70, 100}, {5, 0, 10, 10}});
  TMemoryTable debit(nullptr), credit(nullptr);
  for (TMemoryTable* m : {&debit, &credit}) {
    // Must come before Open, which builds the table from these definitions. Taking over all five
    // keeps the positions equal to those of the saldo table.
    m->FieldDefs().Assign(&sld->FieldDefs());
    m->Open();
    m->DisableControls();
  }
  // The key and amount fields by the saldo table's field positions.
  const int acc = sld->FieldByName("ACC")->FieldNo() - 1, deb = sld->FieldByName("DEB")->FieldNo() - 1,
            cred = sld->FieldByName("CRED")->FieldNo() - 1;
  sld->First();
  while (!sld->Eof()) {
    double d = sld->FieldByName("DEB")->AsFloat(), k = sld->FieldByName("CRED")->AsFloat();
    // Equal turnovers leave no balance, so account 5 with 10 and 10 appears in neither table.
    if (d != k) {
      // The larger side decides: account 4 with 70 and 100 goes to the credit table with 30.
      TMemoryTable& m = d > k ? debit : credit;
      m.Append();
      m.Fields()[acc]->SetAsInteger(sld->FieldByName("ACC")->AsInteger());
      m.Fields()[d > k ? deb : cred]->SetAsFloat(d > k ? d - k : k - d);
      m.Post();
    }
    // Stands outside the condition, since a balanced record would otherwise hold the loop in place
    // for good.
    sld->Next();
  }
  auto walk = [](TMemoryTable& m, int amount) {
    std::string out;
    m.First();
    while (!m.Eof()) {
      out += m.Fields()[0]->AsString() + ":" + m.Fields()[amount]->AsString() + ";";
      m.Next();
    }
    return out;
  };
  EXPECT_EQ(walk(debit, deb), "1:100;2:50;");
  EXPECT_EQ(walk(credit, cred), "3:120;4:30;");
  EXPECT_EQ(debit.RecordCount(), 2);
  // Closing drops the data; the next open starts empty.
  debit.Close();
  // The field definitions survive the close, so the table can be opened again without setting them
  // up.
  debit.Open();
  EXPECT_TRUE(debit.IsEmpty());
  EXPECT_TRUE(debit.Exists());
  debit.Close();
  EXPECT_FALSE(debit.Exists());
}

TEST_F(MemTableTest, IndexesServeLookups) {
  TMemoryTable m(nullptr);
  m.FieldDefs().Add("CODE", ftString, 10);
  m.FieldDefs().Add("N", ftInteger);
  // Defined before the table is opened; BYN below is added while it is open, and both ways must
  // give a usable index.
  m.AddIndex("BYCODE", "CODE", {ixCaseInsensitive});
  m.SetIndexName("BYCODE");
  m.Open();
  for (auto [code, n] : {std::pair{"pear", 3}, {"Apple", 1}, {"fig", 2}}) m.AppendRecord({code, n});
  std::string order;
  m.First();
  while (!m.Eof()) {
    order += m.FieldByName("CODE")->AsString() + ";";
    m.Next();
  }
  EXPECT_EQ(order, "Apple;fig;pear;");
  // Matches the stored "fig" because the active index ignores case.
  ASSERT_TRUE(m.FindKey({Variant("FIG")}));
  EXPECT_EQ(m.FieldByName("N")->AsInteger(), 2);
  // N is not the field of the active index, so Locate has to work without help from the index
  // order.
  ASSERT_TRUE(m.Locate("N", 3, {}));
  EXPECT_EQ(m.FieldByName("CODE")->AsString(), "pear");
  EXPECT_EQ(m.Lookup("CODE", "Apple", "N").AsInteger(), 1);
  // An index added to the open table, and a range over it.
  m.AddIndex("BYN", "N", {});
  m.SetIndexName("BYN");
  // Both ends belong to the range: of the values 1, 2 and 3, two remain.
  m.SetRange({2}, {3});
  EXPECT_EQ(m.RecordCount(), 2);
  m.CancelRange();
  m.Last();
  EXPECT_EQ(m.FieldByName("N")->AsInteger(), 3);
  m.Delete();
  EXPECT_EQ(m.RecordCount(), 2);
}

TEST_F(MemTableTest, ReconcileTableWithCopiedAndOwnFields) {
  TTable* local = MakePeople("local.db");
  Fill(local, {{7, "Ann", "Oslo", 1}});
  local->Open();
  CURProps props;
  // The key size is asked of the open cursor, as it sets the width of RecKeys and of the key
  // buffers below.
  DbiGetCursorProps(local->Handle(), props);
  local->FieldDefs().Update();
  TMemoryTable rec(nullptr);
  // The copied fields go in first and the table's own are added after them, which keeps the copied
  // field numbers the same as in the local table.
  rec.FieldDefs().Assign(&local->FieldDefs());
  rec.FieldDefs().Add("RecErrMsg", ftString, 150);
  rec.FieldDefs().Add("RecKeys", ftBytes, props.iKeySize);
  rec.FieldDefs().Add("RecKind", ftSmallint);
  rec.FieldDefs().Add("RecAction", ftSmallint);
  rec.SetDatabaseName(alias_);
  rec.Open();
  hDBICur c = rec.Handle();
  // Field numbers of the copied fields are the local table's.
  EXPECT_EQ(rec.FieldByName("NAME")->FieldNo(), local->FieldByName("NAME")->FieldNo());
  std::vector<std::uint8_t> buf(c->Layout().RecordSize());
  std::vector<std::uint8_t> key(props.iKeySize);
  local->First();
  // With no record buffer given, the key is taken from the cursor's current record, so First has
  // to come before it.
  ASSERT_EQ(DbiExtractKey(local->Handle(), nullptr, key.data()), DBIERR_NONE);
  // Starts from a blank record; fields that are not put below, such as NAME, stay blank.
  DbiInitRecord(c, buf.data());
  DbiPutField(c, rec.FieldByName("RecErrMsg")->FieldNo(), buf.data(), "changed elsewhere");
  DbiPutField(c, rec.FieldByName("RecKeys")->FieldNo(), buf.data(), key.data());
  std::int32_t id = 7;
  DbiPutField(c, rec.FieldByName("ID")->FieldNo(), buf.data(), &id);
  // 16-bit variables for the ftSmallint fields, while ID takes a 32-bit one: the field data is
  // passed by address in its native width.
  std::int16_t kind = 2, action = 1;
  DbiPutField(c, rec.FieldByName("RecKind")->FieldNo(), buf.data(), &kind);
  DbiPutField(c, rec.FieldByName("RecAction")->FieldNo(), buf.data(), &action);
  ASSERT_EQ(DbiAppendRecord(c, buf.data()), DBIERR_NONE);
  // The record was appended through the handle, behind the dataset's back, so the dataset has to
  // reread before it can show it.
  rec.Refresh();
  rec.First();
  EXPECT_EQ(rec.FieldByName("RecErrMsg")->AsString(), "changed elsewhere");
  rec.Edit();
  rec.FieldByName("RecAction")->SetAsInteger(3);
  rec.Post();
  EXPECT_EQ(rec.FieldByName("RecAction")->AsInteger(), 3);
  // Its key bytes find the local record again.
  std::vector<std::uint8_t> stored(props.iKeySize);
  // Starts as true, so the check below passes only if the call really reports a value.
  bool blank = true;
  DbiGetRecord(c, dbiNOLOCK, buf.data(), nullptr);
  DbiGetField(c, rec.FieldByName("RecKeys")->FieldNo(), buf.data(), stored.data(), &blank);
  EXPECT_FALSE(blank);
  EXPECT_EQ(stored, key);
  local->Last();
  // The flag says that the bytes are a finished key, so the field count and partial length are
  // passed as 0.
  ASSERT_EQ(DbiGetRecordForKey(local->Handle(), true, 0, 0, stored.data(), nullptr), DBIERR_NONE);
}

TEST_F(MemTableTest, BatchMovesAndStructureCopies) {
  TTable* sld = Saldo({{1, 0, 5, 0}, {2, 1, 0, 7}});
  TMemoryTable m(nullptr);
  // The target has neither definitions nor an open cursor: batCopy creates the structure from the
  // source and leaves the table open. A count of 0 moves all records.
  EXPECT_EQ(m.BatchMove(sld, batCopy, 0), 2);
  ASSERT_TRUE(m.Active());
  EXPECT_EQ(m.FieldCount(), 5);
  m.GotoRecord(2);
  EXPECT_EQ(m.FieldByName("CRED")->AsFloat(), 7);
  // Adds the same two records to those already there, so the count becomes 4.
  EXPECT_EQ(m.BatchMove(sld, batAppend, 0), 2);
  EXPECT_EQ(m.RecordCount(), 4);
  m.Close();
  TMemoryTable copy(nullptr);
  // Takes over the definitions without any records, and the table still has to be opened.
  copy.CopyStructure(sld);
  EXPECT_EQ(copy.FieldDefs().Count(), 5);
  copy.Open();
  EXPECT_EQ(copy.FieldByName("SALDO")->DataType(), ftFloat);
}

}  // namespace
