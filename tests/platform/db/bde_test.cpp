// The record-level services: cursor properties, field descriptors, record
// buffers, reading and writing records, locks, keys, block writes, table
// operations, formats, the constraint layer and the missing-index request.
#include <sqlite3.h>

#include <cstring>

#include "platform/db/bde.h"
#include "platform/db/session.h"
#include "platform/rtl/datetime.h"
#include "tests/platform/db/dbfixture.h"

namespace {

// The helpers build records in raw byte buffers sized by the cursor's own layout and move them
// through the Dbi calls, so the tests see the engine's answers and not those of the data set above
// it. Put, Code and Walk need nothing but an open cursor handle on a table whose first field is
// CODE; Put needs N and AMOUNT as fields 2 and 3 as well.
class BdeTest : public DbTest {
 protected:
  // e.dbf: CODE string(4), N integer, AMOUNT float, D date, NOTE memo;
  // index BYKEY on CODE;N and the case-insensitive BYCODE on CODE.
  TTable* MakeE(const char* name = "e.dbf") {
    // The table is created but left closed, so a test can pick an index or exclusive use before
    // opening. The order of the definitions matters: the Dbi calls address fields by position from
    // 1 (CODE is 1, NOTE is 5), and the missing-index test drops zx2, which is BYCODE because it
    // is defined second.
    TTable* t = NewTable(name);
    t->FieldDefs().Add("CODE", ftString, 4);
    t->FieldDefs().Add("N", ftInteger);
    t->FieldDefs().Add("AMOUNT", ftFloat);
    t->FieldDefs().Add("D", ftDate);
    t->FieldDefs().Add("NOTE", ftMemo);
    t->IndexDefs().Add("BYKEY", "CODE;N", {});
    t->IndexDefs().Add("BYCODE", "CODE", {ixCaseInsensitive});
    t->CreateTable();
    return t;
  }
  // Appends (CODE, N, AMOUNT) records through the record services.
  static void Put(hDBICur c, std::initializer_list<std::tuple<const char*, int, double>> rows) {
    // One buffer serves each row in turn, so it is initialised inside the loop; otherwise a row
    // would start from the bytes of the row before. An ASSERT failing here leaves only Put, and
    // the calling test runs on.
    std::vector<std::uint8_t> rec(c->Layout().RecordSize());
    for (auto& [code, n, amount] : rows) {
      ASSERT_EQ(DbiInitRecord(c, rec.data()), DBIERR_NONE);
      // DbiPutField takes the address of the value: the characters themselves for a string, a
      // pointer to the variable for a number.
      DbiPutField(c, 1, rec.data(), code);
      DbiPutField(c, 2, rec.data(), &n);
      DbiPutField(c, 3, rec.data(), &amount);
      ASSERT_EQ(DbiAppendRecord(c, rec.data()), DBIERR_NONE);
    }
  }
  static std::string Code(hDBICur c, const std::uint8_t* rec) {
    // Eight zeroed bytes are enough for CODE's four characters and their terminator. The blank
    // flag, not an empty string, decides whether the field is reported as blank.
    char buf[8] = {};
    bool blank = false;
    DbiGetField(c, 1, rec, buf, &blank);
    return blank ? "<blank>" : buf;
  }
  // The CODEs of the cursor's records in its order.
  static std::string Walk(hDBICur c) {
    std::vector<std::uint8_t> rec(c->Layout().RecordSize());
    std::string out;
    // The start position is before the first record, so the first DbiGetNextRecord yields the
    // first record. The loop stops at whatever status is not DBIERR_NONE and leaves the cursor
    // past the last record; tests that go on using the cursor must position it again.
    DbiSetToBegin(c);
    while (DbiGetNextRecord(c, dbiNOLOCK, rec.data(), nullptr) == DBIERR_NONE) out += Code(c, rec.data()) + ";";
    return out;
  }
};

TEST_F(BdeTest, CursorPropertiesAndFieldDescriptors) {
  TTable* t = MakeE();
  t->SetIndexName("BYKEY");
  t->Open();
  CURProps p;
  ASSERT_EQ(DbiGetCursorProps(t->Handle(), p), DBIERR_NONE);
  EXPECT_EQ(p.szTableType, "DBASE");
  EXPECT_EQ(p.iFields, 5);
  EXPECT_EQ(p.iRecSize, t->Handle()->Layout().RecordSize());
  // CODE takes 5 bytes in the key (4 characters and a terminator) and N takes 4.
  EXPECT_EQ(p.iKeySize, 5 + 4);  // the key fields' data
  EXPECT_EQ(p.iIndexes, 2);
  EXPECT_TRUE(p.bSoftDeletes);
  EXPECT_FALSE(p.bDeletedOn);
  ASSERT_EQ(DbiValidateProp(t->Handle(), curSOFTDELETEON, true), DBIERR_NONE);
  ASSERT_EQ(DbiSetProp(t->Handle(), curSOFTDELETEON, 1), DBIERR_NONE);
  // The properties are a snapshot filled in by the call, so p has to be read again to show the
  // changed setting.
  DbiGetCursorProps(t->Handle(), p);
  EXPECT_TRUE(p.bDeletedOn);

  std::vector<FLDDesc> f;
  ASSERT_EQ(DbiGetFieldDescs(t->Handle(), f), DBIERR_NONE);
  ASSERT_EQ(f.size(), 5u);
  struct Want {
    int type, sub, units1, units2, len;
  };
  // The rows stand in field order. For the string, units1 is the declared 4 characters while len
  // is 5, as the buffer also holds the terminator.
  const Want want[] = {{fldZSTRING, 0, 4, 0, 5}, {fldINT32, 0, 11, 0, 4}, {fldFLOAT, 0, 20, 4, 8},
                       {fldDATE, 0, 0, 0, 4},    {fldBLOB, fldstMEMO, 0, 0, 8}};
  int offset = 1;  // after the deletion byte
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f[i].iFldNum, i + 1);
    EXPECT_EQ(f[i].iFldType, want[i].type);
    EXPECT_EQ(f[i].iSubType, want[i].sub);
    EXPECT_EQ(f[i].iUnits1, want[i].units1);
    EXPECT_EQ(f[i].iUnits2, want[i].units2);
    EXPECT_EQ(f[i].iLen, want[i].len);
    EXPECT_EQ(f[i].iOffset, offset);
    // The last five bytes of the record are null flags, one for each field in field order. The
    // data before them is packed without gaps: with lengths 5, 4, 8, 4 and 8, the offsets run 1,
    // 6, 10, 18, 22.
    EXPECT_EQ(f[i].iNullOffset, p.iRecSize - 5 + i);
    offset += f[i].iLen;
  }
  TTable* px = MakePeople("px.db");
  px->Open();
  DbiGetCursorProps(px->Handle(), p);
  EXPECT_EQ(p.szTableType, "PARADOX");
  // Soft deletion belongs to the dBASE table here; the Paradox cursor refuses the property at
  // validation, before anything is set.
  EXPECT_EQ(DbiValidateProp(px->Handle(), curSOFTDELETEON, true), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiGetCursorProps(nullptr, p), DBIERR_INVALIDHNDL);
}

TEST_F(BdeTest, FieldsOfRecordBuffers) {
  TTable* t = MakeE();
  t->Open();
  hDBICur c = t->Handle();
  std::vector<std::uint8_t> rec(c->Layout().RecordSize());
  DbiInitRecord(c, rec.data());
  bool blank = false;
  for (int i = 1; i <= 5; ++i) {
    // With a null destination the call only answers whether the field is blank, which a freshly
    // initialised record must report for all five fields.
    DbiGetField(c, i, rec.data(), nullptr, &blank);
    EXPECT_TRUE(blank);
  }
  ASSERT_EQ(DbiPutField(c, 1, rec.data(), "ABCDEF"), DBIERR_NONE);  // cut to the field's size
  EXPECT_EQ(Code(c, rec.data()), "ABCD");
  // The values have the exact width of the field data, 32 bits for the integer and the date, since
  // the services copy through untyped pointers and cannot check the size.
  std::int32_t n = -7, got = 0;
  double amount = 12.5, gotAmount = 0;
  std::int32_t day = dbe::DateTimeToDays(EncodeDate(2004, 3, 15)), gotDay = 0;
  DbiPutField(c, 2, rec.data(), &n);
  DbiPutField(c, 3, rec.data(), &amount);
  DbiPutField(c, 4, rec.data(), &day);
  DbiGetField(c, 2, rec.data(), &got, &blank);
  EXPECT_EQ(got, -7);
  EXPECT_FALSE(blank);
  DbiGetField(c, 3, rec.data(), &gotAmount, nullptr);
  EXPECT_EQ(gotAmount, 12.5);
  DbiGetField(c, 4, rec.data(), &gotDay, nullptr);
  // 1 January 0001 counts as day 1. That makes 1 January 2004 day 731581, and 31 + 29 + 14 = 74
  // days later is 731655.
  EXPECT_EQ(gotDay, 731655);  // 15 March 2004, days from 1 January 0001
  // A null source blanks the field, which is different from storing zero.
  DbiPutField(c, 2, rec.data(), nullptr);
  DbiGetField(c, 2, rec.data(), &got, &blank);
  EXPECT_TRUE(blank);
  // Field numbers run from 1 to 5 here, so 6 and 0 are the nearest values outside the range on
  // either side.
  EXPECT_EQ(DbiGetField(c, 6, rec.data(), &got, &blank), DBIERR_OUTOFRANGE);
  EXPECT_EQ(DbiPutField(c, 0, rec.data(), &n), DBIERR_OUTOFRANGE);
}

TEST_F(BdeTest, ReadingWritingAndPositioning) {
  TTable* t = MakeE();
  t->Open();
  hDBICur c = t->Handle();
  Put(c, {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}});
  std::vector<std::uint8_t> rec(c->Layout().RecordSize());
  RECProps props;
  DbiSetToBegin(c);
  // Before the first record there is no current record, so reading in place and stepping back both
  // report the beginning of the file.
  EXPECT_EQ(DbiGetRecord(c, dbiNOLOCK, rec.data(), nullptr), DBIERR_BOF);
  EXPECT_EQ(DbiGetPriorRecord(c, dbiNOLOCK, rec.data(), nullptr), DBIERR_BOF);
  ASSERT_EQ(DbiGetNextRecord(c, dbiNOLOCK, rec.data(), &props), DBIERR_NONE);
  EXPECT_EQ(props.iPhyRecNum, 1);
  ASSERT_EQ(DbiSetToRecordNo(c, 2), DBIERR_NONE);
  ASSERT_EQ(DbiGetRecord(c, dbiWRITELOCK, rec.data(), &props), DBIERR_NONE);
  EXPECT_EQ(Code(c, rec.data()), "B");
  DbiPutField(c, 1, rec.data(), "BB");
  // The last argument releases the write lock taken by the read above once the record is written.
  ASSERT_EQ(DbiModifyRecord(c, rec.data(), true), DBIERR_NONE);
  EXPECT_EQ(Walk(c), "A;BB;C;");
  // Walk has left the cursor past the last record, so one more step still reports the end.
  EXPECT_EQ(DbiGetNextRecord(c, dbiNOLOCK, rec.data(), nullptr), DBIERR_EOF);
  // Soft delete: the record stays, counted by the plain count only.
  ASSERT_EQ(DbiSetToRecordNo(c, 1), DBIERR_NONE);
  // The null buffer means the deleted record is not wanted back; the cursor's current record is
  // the one deleted.
  ASSERT_EQ(DbiDeleteRecord(c, nullptr), DBIERR_NONE);
  std::uint32_t all = 0, visible = 0;
  DbiGetRecordCount(c, all);
  DbiGetExactRecordCount(c, visible);
  EXPECT_EQ(all, 3u);
  EXPECT_EQ(visible, 2u);
  // While deleted rows are hidden, a deleted record's number answers exactly like the number 99
  // that was never used. Turning curSOFTDELETEON on below makes record 1 reachable again, which
  // undeleting it requires.
  EXPECT_EQ(DbiSetToRecordNo(c, 1), DBIERR_RECNOTFOUND);
  EXPECT_EQ(DbiSetToRecordNo(c, 99), DBIERR_RECNOTFOUND);
  DbiSetProp(c, curSOFTDELETEON, 1);
  ASSERT_EQ(DbiSetToRecordNo(c, 1), DBIERR_NONE);
  ASSERT_EQ(DbiGetRecord(c, dbiNOLOCK, rec.data(), &props), DBIERR_NONE);
  EXPECT_TRUE(props.bDeleteFlag);
  ASSERT_EQ(DbiUndeleteRecord(c), DBIERR_NONE);
  EXPECT_EQ(DbiUndeleteRecord(c), DBIERR_NA);  // not deleted any more
  DbiSetProp(c, curSOFTDELETEON, 0);
  EXPECT_EQ(Walk(c), "A;BB;C;");
  // Insert, with its lock; the current record is the new one.
  DbiInitRecord(c, rec.data());
  DbiPutField(c, 1, rec.data(), "D");
  ASSERT_EQ(DbiInsertRecord(c, dbiWRITELOCK, rec.data()), DBIERR_NONE);
  ASSERT_EQ(DbiGetRecord(c, dbiNOLOCK, rec.data(), &props), DBIERR_NONE);
  // Record numbers follow the file: three rows already exist, so the inserted one is number 4.
  EXPECT_EQ(props.iPhyRecNum, 4);
  EXPECT_EQ(DbiRelRecordLock(c, false), DBIERR_NONE);
  // Paradox tables give sequence numbers.
  TTable* px = MakePeople("px.db");
  Fill(px, {{5, "E", nullptr, 0}, {3, "C", nullptr, 0}});
  px->Open();
  ASSERT_EQ(DbiSetToSeqNo(px->Handle(), 2), DBIERR_NONE);
  ASSERT_EQ(DbiGetRecord(px->Handle(), dbiNOLOCK, nullptr, &props), DBIERR_NONE);
  // A sequence number is the record's place in the cursor's current order, so moving to 2 must
  // read back as 2 both from the record properties and from DbiGetSeqNo.
  EXPECT_EQ(props.iSeqNum, 2);
  std::int64_t seq = 0;
  DbiGetSeqNo(px->Handle(), seq);
  EXPECT_EQ(seq, 2);
}

TEST_F(BdeTest, LocksAndTheirErrors) {
  TTable* t = MakeE();
  // The second table object names the same file, giving two independent cursors that compete for
  // its record locks.
  TTable* t2 = NewTable("e.dbf");
  t->Open();
  Put(t->Handle(), {{"A", 1, 1}});
  t2->Open();
  hDBICur a = t->Handle(), b = t2->Handle();
  std::vector<std::uint8_t> rec(a->Layout().RecordSize());
  // Both cursors must stand on the same record for the lock of one to be in the way of the other.
  DbiSetToRecordNo(a, 1);
  DbiSetToRecordNo(b, 1);
  ASSERT_EQ(DbiGetRecord(a, dbiWRITELOCK, rec.data(), nullptr), DBIERR_NONE);
  EXPECT_EQ(DbiGetRecord(b, dbiWRITELOCK, rec.data(), nullptr), DBIERR_LOCKED);
  EXPECT_EQ(DbiModifyRecord(b, rec.data(), true), DBIERR_LOCKED);
  EXPECT_EQ(DbiDeleteRecord(b, nullptr), DBIERR_LOCKED);
  // Check raises the kept error: lock category, with the table's name.
  try {
    Check(DbiModifyRecord(b, rec.data(), true));
    FAIL();
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].Category(), 40);
    EXPECT_NE(e.Message.find("e.dbf"), AnsiString::npos);
  }
  ASSERT_EQ(DbiModifyRecord(a, rec.data(), true), DBIERR_NONE);  // frees the lock
  EXPECT_EQ(DbiGetRecord(b, dbiWRITELOCK, rec.data(), nullptr), DBIERR_NONE);
}

TEST_F(BdeTest, KeysAreByteStableAndFindRecords) {
  TTable* t = MakeE();
  t->SetIndexName("BYKEY");
  t->Open();
  hDBICur c = t->Handle();
  Put(c, {{"ab", 7, 1}, {"ab", 8, 2}, {"x", 1, 3}});
  // The key buffers hold the 5 bytes of CODE and the 4 of N. DbiExtractKey writes through a bare
  // pointer, so a buffer must be at least as long as the key of the active index.
  std::vector<std::uint8_t> rec(c->Layout().RecordSize()), key(9), again(9);
  DbiInitRecord(c, rec.data());
  DbiPutField(c, 1, rec.data(), "ab");
  std::int32_t n = 7;
  DbiPutField(c, 2, rec.data(), &n);
  double junk = 99;
  DbiPutField(c, 3, rec.data(), &junk);  // not a key field: no part of the key
  ASSERT_EQ(DbiExtractKey(c, rec.data(), key.data()), DBIERR_NONE);
  // "ab" is padded with zeros to its 5 bytes, then 7 follows as a 32-bit integer with its low byte
  // first. Key bytes can be compared with memcmp only because the unused string bytes are zeroed.
  const std::uint8_t golden[9] = {'a', 'b', 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(std::memcmp(key.data(), golden, 9), 0);
  // The key of the stored record is the same bytes.
  ASSERT_EQ(DbiGetRecordForKey(c, true, 0, 0, key.data(), rec.data()), DBIERR_NONE);
  std::int32_t got = 0;
  DbiGetField(c, 2, rec.data(), &got, nullptr);
  EXPECT_EQ(got, 7);
  // A null record buffer asks for the key of the cursor's current record, here the one the search
  // by key has just found.
  ASSERT_EQ(DbiExtractKey(c, nullptr, again.data()), DBIERR_NONE);
  EXPECT_EQ(key, again);
  // By record buffer, by the first key field only, and a missing key.
  DbiPutField(c, 2, rec.data(), nullptr);
  ASSERT_EQ(DbiGetRecordForKey(c, false, 1, 0, rec.data(), nullptr), DBIERR_NONE);
  // The search was given no output buffer, so it only moved the cursor and the record is fetched
  // afterwards. Both "ab" records match the first key field; the one with N = 7 is found because
  // BYKEY places it before N = 8.
  DbiGetRecord(c, dbiNOLOCK, rec.data(), nullptr);
  DbiGetField(c, 2, rec.data(), &got, nullptr);
  EXPECT_EQ(got, 7);
  DbiPutField(c, 1, rec.data(), "zz");
  EXPECT_EQ(DbiGetRecordForKey(c, false, 0, 0, rec.data(), nullptr), DBIERR_RECNOTFOUND);
  // A case-insensitive index keys upper case.
  t->SetIndexName("BYCODE");
  // The handle is taken from the table again after the index change, so that the calls below work
  // on the cursor for BYCODE and not on one remembered from before.
  c = t->Handle();
  DbiInitRecord(c, rec.data());
  DbiPutField(c, 1, rec.data(), "AB");
  std::vector<std::uint8_t> ci(5), lower(5);
  DbiExtractKey(c, rec.data(), ci.data());
  DbiPutField(c, 1, rec.data(), "ab");
  DbiExtractKey(c, rec.data(), lower.data());
  // The two buffers differ only in letter case, so equal keys show that case is folded while the
  // key is extracted and not just during the search.
  EXPECT_EQ(ci, lower);
  EXPECT_EQ(DbiGetRecordForKey(c, true, 0, 0, ci.data(), nullptr), DBIERR_NONE);
  // A field's value read from a record is a direct key of a one-field index.
  DbiGetRecord(c, dbiNOLOCK, rec.data(), nullptr);
  // The buffer must be exactly the string field's 5 bytes. It receives the stored "ab" in lower
  // case, and the search still succeeds on the case-insensitive index.
  char code[5] = {};
  DbiGetField(c, 1, rec.data(), code, nullptr);
  EXPECT_EQ(DbiGetRecordForKey(c, true, 0, 0, code, nullptr), DBIERR_NONE);
  // The two written zeros and the literal's own terminator bring "zz" to the full 5 bytes of the
  // key.
  EXPECT_EQ(DbiGetRecordForKey(c, true, 0, 0, "zz\0\0", nullptr), DBIERR_RECNOTFOUND);
  t->SetIndexName("");
  // Without an active index there is no key definition to extract by, even though the table has
  // indexes.
  EXPECT_EQ(DbiExtractKey(t->Handle(), rec.data(), key.data()), DBIERR_NOASSOCINDEX);
}

// The physical scan: every record shown, in file order whatever the index,
// with its record number; deleted rows as the cursor shows them; writes
// pending in the transaction seen; the cursor unmoved; stopped by the sink.
TEST_F(BdeTest, ScanGivesRecordsInFileOrder) {
  TTable* t = MakeE();
  t->SetIndexName("BYKEY");
  t->Open();
  hDBICur c = t->Handle();
  Put(c, {{"x", 1, 1}, {"ab", 8, 2}, {"ab", 7, 3}, {"", 5, 4}});
  // Returns the record number and CODE of each record given to the sink. A sink stops the scan by
  // returning false: with stopAfter 2 the second call returns false, yet its record is already in
  // the text. With 0 the counter, which starts at 1, never matches, so the scan runs to the end. A
  // stopped scan still reports DBIERR_NONE.
  auto scan = [&](int stopAfter) {
    std::string out;
    int n = 0;
    EXPECT_EQ(DbiScanRecords(c, [&](const std::uint8_t* r, std::int64_t recNo) {
      out += std::to_string(recNo) + Code(c, r) + ";";
      return ++n != stopAfter;
    }), DBIERR_NONE);
    return out;
  };
  // The empty CODE of the fourth row reads back as blank and sorts first in the index; the two
  // "ab" rows follow in order of N.
  EXPECT_EQ(Walk(c), "<blank>;ab;ab;x;");
  ASSERT_EQ(DbiSetToRecordNo(c, 2), DBIERR_NONE);
  EXPECT_EQ(scan(0), "1x;2ab;3ab;4<blank>;");
  EXPECT_EQ(c->RowId(), 2);
  std::vector<std::uint8_t> rec(c->Layout().RecordSize());
  ASSERT_EQ(DbiGetNextRecord(c, dbiNOLOCK, rec.data(), nullptr), DBIERR_NONE);
  EXPECT_EQ(c->RowId(), 1);  // the walk goes on from where it was: (ab 8) then x
  EXPECT_EQ(scan(2), "1x;2ab;");
  ASSERT_EQ(DbiSetToRecordNo(c, 3), DBIERR_NONE);
  ASSERT_EQ(DbiDeleteRecord(c, nullptr), DBIERR_NONE);
  // Hiding the deleted record leaves a gap at 3; the other records keep their numbers.
  EXPECT_EQ(scan(0), "1x;2ab;4<blank>;");
  DbiSetProp(c, curSOFTDELETEON, 1);
  EXPECT_EQ(scan(0), "1x;2ab;3ab;4<blank>;");
  DbiSetProp(c, curSOFTDELETEON, 0);
  // A filter is honoured.
  c->SetFilter([&](const std::uint8_t* r) { return Code(c, r) != "x"; });
  EXPECT_EQ(scan(0), "2ab;4<blank>;");
  c->SetFilter(nullptr);
  // The database is opened here to reach its transaction and is given back by the CloseDatabase
  // below.
  TDatabase* db = Session->OpenDatabase(alias_);
  db->StartTransaction();
  Put(c, {{"new", 3, 5}});
  ASSERT_EQ(DbiSetToRecordNo(c, 1), DBIERR_NONE);
  DbiGetRecord(c, dbiNOLOCK, rec.data(), nullptr);
  DbiPutField(c, 1, rec.data(), "y");
  ASSERT_EQ(DbiModifyRecord(c, rec.data(), true), DBIERR_NONE);
  // Uncommitted work shows up in place: the changed record keeps number 1 and the added one comes
  // last as 5. After the rollback the same scan must give the earlier text.
  EXPECT_EQ(scan(0), "1y;2ab;4<blank>;5new;");
  db->Rollback();
  Session->CloseDatabase(db);
  EXPECT_EQ(scan(0), "1x;2ab;4<blank>;");
  // Under a wholly descending index equal keys come last row first: the
  // file is read backwards.
  t->AddIndex("DOWN", "N", {ixDescending});
  t->SetIndexName("DOWN");
  c = t->Handle();
  // The scan is the file order reversed, not the index order: by descending N the rows would come
  // as 2 (N = 8), 4 (N = 5), 1 (N = 1).
  EXPECT_EQ(scan(0), "4<blank>;2ab;1x;");
  EXPECT_EQ(DbiScanRecords(nullptr, [](const std::uint8_t*, std::int64_t) { return true; }), DBIERR_INVALIDHNDL);
}

TEST_F(BdeTest, BlockWrites) {
  TTable* t = MakePeople("blk.db");
  t->Open();
  hDBICur c = t->Handle();
  const int size = c->Layout().RecordSize();
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size) * 1000);
  // The counter lives outside the lambda so the IDs go on from block to block and stay unique: 1
  // to 1000, 1001 to 2000, 2001 to 2500.
  int next = 0;
  auto fill = [&](std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Records lie end to end in the block, each exactly one record size long, so record i starts
      // at i * size.
      std::uint8_t* r = block.data() + i * size;
      DbiInitRecord(c, r);
      std::int32_t id = ++next;
      DbiPutField(c, 1, r, &id);
    }
  };
  for (std::uint32_t count : {1000u, 1000u, 500u}) {
    fill(count);
    // The count is passed both ways: the number of records offered goes in, the number written
    // comes back.
    std::uint32_t n = count;
    ASSERT_EQ(DbiWriteBlock(c, &n, block.data()), DBIERR_NONE);
    EXPECT_EQ(n, count);
  }
  std::uint32_t total = 0;
  DbiGetExactRecordCount(c, total);
  EXPECT_EQ(total, 2500u);
  // A key violation in a block: the records before it stay.
  fill(3);
  std::int32_t dup = 1;
  // The fill gives IDs 2501 to 2503 and the third is then overwritten with 1, which is already
  // stored. Two records go in before the violation, hence n = 2 and a total of 2502.
  DbiPutField(c, 1, block.data() + 2 * size, &dup);
  std::uint32_t n = 3;
  EXPECT_EQ(DbiWriteBlock(c, &n, block.data()), DBIERR_KEYVIOL);
  EXPECT_EQ(n, 2u);
  DbiGetExactRecordCount(c, total);
  EXPECT_EQ(total, 2502u);
}

TEST_F(BdeTest, TableOperations) {
  TTable* t = MakeE();
  t->Open();
  Put(t->Handle(), {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}});
  DbiSetToRecordNo(t->Handle(), 2);
  DbiDeleteRecord(t->Handle(), nullptr);
  // Packing and rebuilding indexes need the table to themselves, so on a shared handle both are
  // refused and the deleted row is still there for the pack below.
  EXPECT_EQ(DbiPackTable(nullptr, t->Handle(), "", "", true), DBIERR_NEEDEXCLACCESS);
  EXPECT_EQ(DbiRegenIndexes(t->Handle()), DBIERR_NEEDEXCLACCESS);
  t->Close();
  t->SetExclusive(true);
  t->Open();
  ASSERT_EQ(DbiPackTable(nullptr, t->Handle(), "", "", true), DBIERR_NONE);
  std::uint32_t n = 0;
  DbiGetRecordCount(t->Handle(), n);
  // The plain count includes soft-deleted rows, so a drop from 3 to 2 shows that the pack really
  // removed the row.
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(DbiSetToRecordNo(t->Handle(), 2), DBIERR_NONE);  // renumbered
  std::vector<std::uint8_t> rec(t->Handle()->Layout().RecordSize());
  DbiGetRecord(t->Handle(), dbiNOLOCK, rec.data(), nullptr);
  EXPECT_EQ(Code(t->Handle(), rec.data()), "C");
  EXPECT_EQ(DbiRegenIndexes(t->Handle()), DBIERR_NONE);
  EXPECT_EQ(DbiDeleteIndex(nullptr, t->Handle(), "", "", "BYCODE", "", 0), DBIERR_NONE);
  EXPECT_EQ(DbiDeleteIndex(nullptr, t->Handle(), "", "", "BYCODE", "", 0), DBIERR_NOSUCHINDEX);
  ASSERT_EQ(DbiSaveChanges(t->Handle()), DBIERR_NONE);
  // The exclusive handle is given up before the calls below, which reach the same file by name
  // through the database.
  t->Close();
  // By name in a database.
  TDatabase* db = Session->OpenDatabase(alias_);
  AnsiString dir;
  ASSERT_EQ(DbiGetDirectory(db, false, dir), DBIERR_NONE);
  EXPECT_EQ(dir, AnsiString(dir_));
  EXPECT_EQ(DbiDeleteIndex(db, nullptr, "e.dbf", "", "BYKEY", "", 0), DBIERR_NONE);
  EXPECT_TRUE(dbe::Table::ReadInfo(dir_ + "/e.dbf").Indexes.empty());
  // The last member asks for a pack. With it set the restructure is carried out; the same
  // descriptor without it is refused as not supported.
  CRTblDesc pack{"e.dbf", "", true};
  EXPECT_EQ(DbiDoRestructure(db, 1, &pack, "", "", "", false), DBIERR_NONE);
  CRTblDesc change{"e.dbf", "", false};
  EXPECT_EQ(DbiDoRestructure(db, 1, &change, "", "", "", false), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(DbiEmptyTable(db, nullptr, "e", "DBASE"), DBIERR_NONE);
  // The physical count of 0 shows that emptying leaves no soft-deleted rows behind. The call named
  // the table "e" without an extension and the type DBASE led it to e.dbf.
  EXPECT_EQ(dbe::Table::Open(dir_ + "/e.dbf", dbe::OpenMode::Shared, false)->PhysicalCount(), 0);
  EXPECT_EQ(DbiDeleteTable(db, "e.dbf", ""), DBIERR_NONE);
  EXPECT_FALSE(dbe::Table::Exists(dir_ + "/e.dbf"));
  EXPECT_EQ(DbiDeleteTable(db, "e.dbf", ""), DBIERR_NOSUCHTABLE);
  Session->CloseDatabase(db);
}

TEST_F(BdeTest, EngineFormats) {
  FMTDate d;
  ASSERT_EQ(DbiGetDateFormat(d), DBIERR_NONE);
  // The defaults pass the main program's check.
  EXPECT_EQ(d.szDateSeparator, "/");
  EXPECT_EQ(d.iDateMode, 1);
  EXPECT_FALSE(d.bFourDigitYear);
  EXPECT_TRUE(d.bYearBiased);
  EXPECT_FALSE(d.bMonthLeadingZero);
  EXPECT_FALSE(d.bDayLeadingZero);
  // Starting from the valid format and changing one member makes the refusal attributable to the
  // date mode alone.
  FMTDate bad = d;
  bad.iDateMode = 3;
  EXPECT_EQ(DbiSetDateFormat(bad), DBIERR_INVALIDPARAM);
  // The number format is set without a handle and so is not tied to one table. The original is
  // kept in n and put back before the test ends.
  FMTNumber n, set;
  DbiGetNumberFormat(n);
  set = n;
  set.cDecimalSeparator = ',';
  set.cThousandSeparator = ' ';
  set.iDecimalDigits = 3;
  ASSERT_EQ(DbiSetNumberFormat(set), DBIERR_NONE);
  FMTNumber back;
  DbiGetNumberFormat(back);
  EXPECT_EQ(back.cDecimalSeparator, ',');
  EXPECT_EQ(back.iDecimalDigits, 3);
  // Three decimal digits are set, yet 1.5 is written with one: the setting does not pad with
  // zeros.
  EXPECT_EQ(dbe::FormatEngineNumber(1.5), "1,5");
  DbiSetNumberFormat(n);
  // The copy still has a comma as its decimal separator, so this makes the two separators equal,
  // which would leave a number ambiguous and is refused.
  set.cThousandSeparator = ',';
  EXPECT_EQ(DbiSetNumberFormat(set), DBIERR_INVALIDPARAM);
}

// The constraint layer over a table's own answers (the class library's).
DBIResult TableConstraints(DsInfoReq req, DataSources& info, std::uintptr_t data) {
  // The data value is the address handed over when the layer was begun. The table must therefore
  // outlive the layer.
  return reinterpret_cast<TBDEDataSet*>(data)->ConstraintCallBack(req, info);
}

TEST_F(BdeTest, ConstraintLayerDefaultsAndChecks) {
  TTable* t = MakePeople("c.db");
  t->Open();
  // Defaults are written as expressions, so text and dates need their own quotes inside the
  // string. The date is read as day, month, year.
  t->FieldByName("CITY")->DefaultExpression = "'Oslo'";
  t->FieldByName("SUM")->DefaultExpression = "1.5";
  t->FieldByName("D")->DefaultExpression = "'15/03/2004'";
  t->FieldByName("SUM")->CustomConstraint = "x > 0";
  t->FieldByName("SUM")->ConstraintErrorMessage = "The sum must be positive";
  TCheckConstraint* rc = t->Constraints()->Add();
  rc->CustomConstraint = "ID < 100";
  rc->ErrorMessage = "ID too large";
  hDBICur layered = nullptr;
  ASSERT_EQ(DbiBeginConstraintLayer(nullptr, t->Handle(), TableConstraints, reinterpret_cast<std::uintptr_t>(t),
                                    &layered),
            DBIERR_NONE);
  // The layer goes over the existing cursor and returns the same handle, which is why the table's
  // own Append and Post pass through it from here on.
  EXPECT_EQ(layered, t->Handle());
  t->Append();
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "Oslo");
  EXPECT_EQ(t->FieldByName("SUM")->AsFloat(), 1.5);
  EXPECT_EQ(t->FieldByName("D")->AsDateTime(), EncodeDate(2004, 3, 15));
  t->FieldByName("ID")->SetAsInteger(1);
  t->Post();
  struct Case {
    int id;
    double sum;
    const char* message;
  };
  // Each case breaks one rule and keeps the other: ID 2 is below 100 but its sum is negative,
  // while ID 200 is too large with a valid sum. The message then tells which constraint refused
  // the record.
  const Case cases[] = {{2, -1, "The sum must be positive"}, {200, 5, "ID too large"}};
  for (const Case& c : cases) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(c.id);
    t->FieldByName("SUM")->SetAsFloat(c.sum);
    try {
      t->Post();
      ADD_FAILURE() << c.id;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_CONSTRAINTFAILED);
      EXPECT_EQ(e.Message, c.message);
    }
    // The refused record is still being inserted after the failed Post; cancelling drops it before
    // the next round appends another.
    t->Cancel();
  }
  // A blank field skips its constraint; the record-level services are checked too.
  std::vector<std::uint8_t> rec(t->Handle()->Layout().RecordSize());
  DbiInitRecord(t->Handle(), rec.data());
  // SUM stays blank in this buffer, so its constraint is passed over and the refusal comes from ID
  // = 300 against ID < 100.
  std::int32_t id = 300;
  DbiPutField(t->Handle(), 1, rec.data(), &id);
  EXPECT_EQ(DbiAppendRecord(t->Handle(), rec.data()), DBIERR_CONSTRAINTFAILED);
  // Without the layer nothing is checked.
  ASSERT_EQ(DbiEndConstraintLayer(t->Handle()), DBIERR_NONE);
  t->Append();
  EXPECT_TRUE(t->FieldByName("CITY")->IsNull());
  t->FieldByName("ID")->SetAsInteger(500);
  t->FieldByName("SUM")->SetAsFloat(-1);
  t->Post();
  // The two records are ID 1 and ID 500; the three refused ones left nothing behind.
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_F(BdeTest, MissingIndexAsksTheInputRequestCallback) {
  auto make = [&](const char* name) {
    // Builds a table whose own description still lists BYCODE while the index behind it is gone.
    // The index is dropped through SQLite directly because the engine's delete would also remove
    // it from the description.
    TTable* t = MakeE(name);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/" + name).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX zx2", nullptr, nullptr, nullptr), SQLITE_OK);  // BYCODE
    sqlite3_close(db);
    (void)t;
  };
  make("m1.dbf");
  TTable* t = NewTable("m1.dbf");
  try {
    t->Open();
    FAIL();
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_NOSUCHINDEX);
    EXPECT_NE(e.Message.find("BYCODE"), AnsiString::npos);
  }
  struct Answer {
    const char* keyword;  // the choice taken, nullptr: the engine's default
    bool opens, readOnly, detached;
  };
  const Answer answers[] = {{"Open and Detach", true, false, true},
                            {"open read only", true, true, false},
                            {nullptr, false, false, false}};
  int k = 0;
  for (const Answer& a : answers) {
    SCOPED_TRACE(k);
    // The counter is raised first and then has 1 added, so the rounds use m2.dbf, m3.dbf and
    // m4.dbf and do not touch the m1.dbf made above.
    std::string name = "m" + std::to_string(++k + 1) + ".dbf";
    make(name.c_str());
    CBInputDesc desc;
    int asked = 0;
    // The callback is registered for as long as cb lives, which is one round of the loop. The
    // descriptor is shared with the engine: it arrives with the choices, and the callback writes
    // its answer into it.
    TBDECallback cb(nullptr, cbINPUTREQ, &desc, sizeof desc, [&](void* info) {
      auto* d = static_cast<CBInputDesc*>(info);
      ++asked;
      EXPECT_EQ(d->eCbInputId, cbiMDXMISSING);
      if (!a.keyword) return cbrUSEDEF;
      for (int i = 0; i < d->iCount; ++i)
        if (AnsiSameText(d->acbEntry[i].szKeyWord, a.keyword)) {
          // The selection counts from 1 while the entries are indexed from 0. Returning
          // cbrCHKINPUT makes the engine read the selection; cbrUSEDEF leaves the choice to its
          // default, which here refuses to open.
          d->iSelection = i + 1;
          d->bSave = false;
          return cbrCHKINPUT;
        }
      return cbrUSEDEF;
    }, false);
    TTable* m = NewTable(name.c_str());
    bool opened = true;
    try {
      m->Open();
    } catch (const EDBEngineError& e) {
      opened = false;
      EXPECT_EQ(e.Errors[0].ErrorCode, DBIERR_NOSUCHINDEX);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opened, a.opens);
    if (!opened) continue;
    EXPECT_EQ(m->CanModify(), !a.readOnly);
    m->UpdateIndexDefs();
    // Only BYKEY is offered in both successful cases, so an index that is missing is not listed
    // even when the file still describes it.
    EXPECT_EQ(m->IndexDefs().Count(), 1);
    m->Close();
    // Detaching removes BYCODE from the stored description, leaving 1 index; opening read only
    // leaves the file as it was, with 2.
    EXPECT_EQ(dbe::Table::ReadInfo(dir_ + "/" + name).Indexes.size(), a.detached ? 1u : 2u);
  }
  // The callback is gone with its object: the default answer again.
  make("m9.dbf");
  EXPECT_THROW(NewTable("m9.dbf")->Open(), EDBEngineError);
  EXPECT_EQ(DbiRegisterCallBack(nullptr, cbGENERAL, 0, 0, nullptr, nullptr), DBIERR_NOTSUPPORTED);
}

}  // namespace

TEST_F(BdeTest, RecordImagesCarryMemoAndBlobValues) {
  // Both tables get the same fields in the same order, which copying a raw record image between
  // them depends on.
  auto make = [&](const char* name) {
    TTable* x = NewTable(name);
    x->FieldDefs().Add("CODE", ftString, 4);
    x->FieldDefs().Add("NOTE", ftMemo);
    x->FieldDefs().Add("PIC", ftBlob);
    x->CreateTable();
    return x;
  };
  TTable* t = make("m.dbf");
  TTable* copy = make("copy.dbf");
  t->Open();
  t->Append();
  t->FieldByName("CODE")->SetAsString("A");
  t->FieldByName("NOTE")->SetAsString(CP1251("Первая заметка").data());
  // The explicit length keeps the zero byte inside the value; built from the bare literal, the
  // string would end after its first byte.
  t->FieldByName("PIC")->SetAsString(std::string("\x01\x00\xFF", 3));
  t->Post();
  t->Append();
  t->FieldByName("CODE")->SetAsString("B");
  t->Post();
  // The image taken before a change (a change cache does this).
  t->First();
  // For memo and blob fields the image holds references to captured values, not the values
  // themselves, so this buffer alone is not a lasting copy.
  std::vector<std::uint8_t> image(t->Handle()->Layout().RecordSize());
  ASSERT_EQ(DbiGetRecord(t->Handle(), dbiNOLOCK, image.data(), nullptr), DBIERR_NONE);
  t->Edit();
  t->FieldByName("NOTE")->SetAsString("changed");
  t->FieldByName("PIC")->Clear();
  t->Post();
  EXPECT_EQ(t->FieldByName("NOTE")->AsString(), "changed");
  // Restoring the image brings the old memo and blob back.
  ASSERT_EQ(DbiModifyRecord(t->Handle(), image.data(), true), DBIERR_NONE);
  // The record was changed through the handle, beneath the data set, so its buffers must be
  // refreshed before the fields show the restored values.
  t->Refresh();
  t->First();
  EXPECT_EQ(t->FieldByName("NOTE")->AsString(), AnsiString(CP1251("Первая заметка")));
  EXPECT_EQ(t->FieldByName("PIC")->AsString(), std::string("\x01\x00\xFF", 3));
  // A blank memo in the image blanks the memo written since.
  t->Last();
  std::vector<std::uint8_t> blank(image.size());
  ASSERT_EQ(DbiGetRecord(t->Handle(), dbiNOLOCK, blank.data(), nullptr), DBIERR_NONE);
  t->Edit();
  t->FieldByName("NOTE")->SetAsString("added");
  t->Post();
  ASSERT_EQ(DbiModifyRecord(t->Handle(), blank.data(), true), DBIERR_NONE);
  t->Refresh();
  t->Last();
  EXPECT_TRUE(t->FieldByName("NOTE")->IsNull());
  // The image copied into another table of the same structure.
  copy->Open();
  ASSERT_EQ(DbiAppendRecord(copy->Handle(), image.data()), DBIERR_NONE);
  copy->Refresh();
  copy->First();
  EXPECT_EQ(copy->FieldByName("NOTE")->AsString(), AnsiString(CP1251("Первая заметка")));
  EXPECT_EQ(copy->FieldByName("PIC")->AsString(), std::string("\x01\x00\xFF", 3));
  // Once the tables that captured the values are closed, the reference is
  // refused rather than written as blank.
  t->Close();
  copy->Edit();
  copy->Cancel();
  EXPECT_EQ(DbiAppendRecord(copy->Handle(), image.data()), DBIERR_INVALIDPARAM);
}

TEST_F(BdeTest, BcdValuesStayExactThroughTablesAndImages) {
  auto* db = new TDatabase(owner_.get());
  db->SetDatabaseName("money");
  db->Params()->Add("PATH=" + dir_);
  db->Params()->Add("ENABLE BCD=TRUE");  // BCD fields are TBCDField, not float fields
  db->Open();
  TTable* t = NewTable("money.db");
  t->SetDatabaseName("money");
  t->FieldDefs().Add("ID", ftInteger);
  // Of the 24 digits 4 are decimals, which leaves 20 for the integer part. The first test value
  // fills both completely.
  t->FieldDefs().Add("SUM", ftBCD, 4)->Precision = 24;
  t->IndexDefs().Add("", "ID", {ixPrimary});
  t->IndexDefs().Add("BYSUM", "SUM", {});
  t->CreateTable();
  const char* values[] = {"99999999999999999999.9999", "-0.0001", "12345.6789", "0"};
  t->Open();
  for (int i = 0; i < 4; ++i) {
    t->Append();
    t->FieldByName("ID")->SetAsInteger(i);
    static_cast<TBCDField*>(t->FieldByName("SUM"))->SetAsBCD(StrToBCD(values[i]));
    t->Post();
  }
  // Reopening makes the comparisons below read what was stored rather than what the data set still
  // had in its buffers.
  t->Close();
  t->Open();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(t->FindKey({i}));
    auto* f = static_cast<TBCDField*>(t->FieldByName("SUM"));
    EXPECT_EQ(f->AsString(), values[i]);
    EXPECT_EQ(BCDToStr(f->AsBCD()), values[i]);
    // The record image holds the 34-byte value; DbiGetField hands it out.
    std::vector<std::uint8_t> rec(t->Handle()->Layout().RecordSize());
    ASSERT_EQ(DbiGetRecord(t->Handle(), dbiNOLOCK, rec.data(), nullptr), DBIERR_NONE);
    TBcd b;
    bool blank = true;
    ASSERT_EQ(DbiGetField(t->Handle(), 2, rec.data(), &b, &blank), DBIERR_NONE);
    EXPECT_FALSE(blank);
    EXPECT_EQ(BCDToStr(b), values[i]);
    // The precision is the field's declared 24, whatever the number of digits in the value. The
    // low six bits of SignSpecialPlaces hold the count of decimal places.
    EXPECT_EQ(b.Precision, 24);
    EXPECT_EQ(b.SignSpecialPlaces & 0x3F, 4);
    // Written back through the image into a new record.
    int id = 10 + i;
    // A new ID, 10 to 13, is put into the image so the copy does not collide with the primary key;
    // SUM goes along untouched.
    DbiPutField(t->Handle(), 1, rec.data(), &id);
    ASSERT_EQ(DbiAppendRecord(t->Handle(), rec.data()), DBIERR_NONE);
  }
  t->Refresh();
  ASSERT_TRUE(t->FindKey({10}));
  EXPECT_EQ(t->FieldByName("SUM")->AsString(), values[0]);
  ASSERT_TRUE(t->FindKey({11}));
  // A currency is an integer count of ten-thousandths, so -0.0001 is exactly -1.
  EXPECT_EQ(t->FieldByName("SUM")->AsCurrency().Raw(), -1);
  // Currency in and out without a double.
  t->Edit();
  // The raw amount is 9223372036854775807, the largest 64-bit integer. Its 19 digits are more than
  // a double can hold, so a detour through one would change the last digits.
  t->FieldByName("SUM")->SetAsCurrency(Currency::FromRaw(922337203685477LL * 10000 + 5807));
  t->Post();
  EXPECT_EQ(t->FieldByName("SUM")->AsString(), "922337203685477.5807");
  // The index orders the values numerically.
  t->SetIndexName("BYSUM");
  t->First();
  EXPECT_EQ(t->FieldByName("SUM")->AsString(), "-0.0001");
  t->Last();
  EXPECT_EQ(t->FieldByName("SUM")->AsString(), values[0]);
  // Too many integer digits for the field's precision.
  t->Edit();
  // 1e21 has 22 integer digits against the 20 the field allows, so the assignment itself throws
  // and nothing reaches Post.
  EXPECT_THROW(static_cast<TBCDField*>(t->FieldByName("SUM"))->SetAsBCD(StrToBCD("1e21")), EDatabaseError);
  t->Cancel();
}
