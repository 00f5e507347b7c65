// TTable over table files: the state machine and its messages, editing,
// navigation, soft delete, indexes, keys and ranges.
#include <functional>

#include "platform/db/dbconsts.h"
#include "tests/platform/db/dbfixture.h"

namespace {
// The rows are picked for their contrasts. By ID they run 1 to 4, by name without regard to case
// 4, 2, 1, 3, and the lower-case "ivanov" would sort last if case counted. Record 3 has a null
// CITY for the blank-value checks.
const auto kFour = {std::make_tuple(1, "Petrov", "Kiev", 10.0), std::make_tuple(2, "ivanov", "Minsk", 20.0),
                    std::make_tuple(3, "Sidorov", (const char*)nullptr, 5.0), std::make_tuple(4, "Abramov", "Kiev", 1.0)};
}

// One table goes through the whole list, so each case starts in the state the case before it left.
// Adding, removing or moving a case changes what the later ones test.
TEST_F(DbTest, StateMachine_CaseTable) {
  TTable* t = MakePeople("people.db");
  Fill(t, kFour);
  struct Case {
    const char* name;
    std::function<void(TTable*)> act;
    TDataSetState state;
    const char* error;  // expected message, nullptr for none
  };
  // The insert runs over several cases. Post fails while ID is blank, "q1" is refused, ID 2
  // collides with an existing record, and the same pending record is then posted with ID 5. Later
  // the key search lands on record 3, which the delete case removes.
  std::vector<Case> cases = {
      {"closed edit", [](TTable* x) { x->Edit(); }, dsInactive, "Cannot perform this operation on a closed dataset"},
      {"closed next", [](TTable* x) { x->Next(); }, dsInactive, "Cannot perform this operation on a closed dataset"},
      {"open", [](TTable* x) { x->Open(); }, dsBrowse, nullptr},
      {"write in browse", [](TTable* x) { x->FieldByName("NAME")->SetAsString("x"); }, dsBrowse,
       "Dataset not in edit or insert mode"},
      {"edit", [](TTable* x) { x->Edit(); }, dsEdit, nullptr},
      {"edit again", [](TTable* x) { x->Edit(); }, dsEdit, nullptr},
      {"cancel", [](TTable* x) { x->Cancel(); }, dsBrowse, nullptr},
      {"insert", [](TTable* x) { x->Insert(); }, dsInsert, nullptr},
      {"post without required", [](TTable* x) { x->Post(); }, dsInsert, "Field 'ID' must have a value"},
      {"bad integer", [](TTable* x) { x->FieldByName("ID")->SetAsString("q1"); }, dsInsert,
       "'q1' is not a valid integer value for field 'ID'"},
      {"key violation", [](TTable* x) { x->FieldByName("ID")->SetAsInteger(2); x->Post(); }, dsInsert,
       "Key violation."},
      {"post new", [](TTable* x) { x->FieldByName("ID")->SetAsInteger(5); x->Post(); }, dsBrowse, nullptr},
      {"unknown field", [](TTable* x) { x->FieldByName("NOPE"); }, dsBrowse, "Field 'NOPE' not found"},
      {"set key", [](TTable* x) { x->SetKey(); }, dsSetKey, nullptr},
      {"set key field", [](TTable* x) { x->FieldByName("ID")->SetAsInteger(3); }, dsSetKey, nullptr},
      {"goto key", [](TTable* x) { EXPECT_TRUE(x->GotoKey()); }, dsBrowse, nullptr},
      {"delete", [](TTable* x) { x->Delete(); }, dsBrowse, nullptr},
      {"close", [](TTable* x) { x->Close(); }, dsInactive, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error) {
      try {
        c.act(t);
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        // Only the text before the first newline is compared, so detail lines that follow the main
        // message do not matter.
        EXPECT_EQ(e.Message.substr(0, e.Message.find('\n')), c.error);
      }
    } else {
      c.act(t);
    }
    // The state is checked after failures too: a refused call must leave the table in the state
    // listed for it, such as dsInsert after a key violation.
    EXPECT_EQ(t->State(), c.state);
  }
  t->Open();
  // The four starting rows, plus 5 from the insert, less 3 from the delete.
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_F(DbTest, NamedComponentPrefixesItsMessages) {
  TTable* t = MakePeople("named.db");
  t->SetName("tbPeople");
  try {
    t->Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message, "tbPeople: Cannot perform this operation on a closed dataset");
  }
}

TEST_F(DbTest, EditPostCancelAndNavigation) {
  TTable* t = MakePeople("nav.db");
  Fill(t, kFour);
  t->Open();
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Petrov");
  // MoveBy returns the records actually moved over. Two steps from record 1 reach 3; from there a
  // request for 5 finds only record 4 ahead, so it returns 1 and sets Eof.
  EXPECT_EQ(t->MoveBy(2), 2);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(t->FieldByName("CITY")->IsNull());
  EXPECT_EQ(t->MoveBy(5), 1);
  EXPECT_TRUE(t->Eof());
  t->Last();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
  t->Prior();
  t->Edit();
  t->FieldByName("CITY")->SetAsString("Tver");
  // During the edit OldValue still gives the stored value, null for record 3, although the field
  // already holds "Tver".
  EXPECT_EQ(t->FieldByName("CITY")->OldValue().IsNull(), true);
  t->Post();
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "Tver");
  t->Edit();
  t->FieldByName("CITY")->SetAsString("Lost");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "Tver");
  // Reopening shows that the posted city reached the file and was not just left in the record
  // buffer.
  t->Close();
  t->Open();
  ASSERT_TRUE(t->Locate("ID", 3, {}));
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "Tver");
  EXPECT_EQ(t->RecNo(), 3);  // Paradox: position in the primary index
}

TEST_F(DbTest, NextGoesOnFromTheShownRecordAfterTheCursorMoved) {
  // Testing a bookmark moves the table's cursor to that record without
  // moving the shown one: the next step must go on from the shown record,
  // in both kinds of table and whether the step fetches or not.
  for (const char* name : {"after.db", "after.dbf"}) {
    SCOPED_TRACE(name);
    TTable* t = MakePeople(name);
    Fill(t, kFour);
    t->Open();
    t->Last();
    const TBookmarkStr last = t->Bookmark();
    t->First();
    t->Next();
    // The cursor now stands on record 4 while 2 is shown. A step taken from the cursor would run
    // off the end instead of reaching 3.
    EXPECT_TRUE(t->BookmarkValid(last));
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(t->MoveBy(1), 1);
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(t->BookmarkValid(last));
    t->Next();
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
    // Reaching the last record does not set Eof. The next step, which finds nothing more, does,
    // and record 4 stays shown.
    EXPECT_FALSE(t->Eof());
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 4);
    t->Close();
  }
}

TEST_F(DbTest, DBaseSoftDeleteShowDeletedAndPhysicalNumbers) {
  TTable* t = MakePeople("soft.dbf");
  EXPECT_EQ(t->Kind(), dbe::TableKind::DBase);
  Fill(t, kFour);
  t->Open();
  t->Next();
  EXPECT_EQ(t->RecNo(), 2);
  t->Delete();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(t->RecNo(), 3);  // physical numbers stay
  // The table counts only the records it shows, while the handle still counts the deleted row,
  // hence 3 against 4.
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->Handle()->RecordCount(), 4);
  t->SetShowDeleted(true);
  EXPECT_EQ(t->RecordCount(), 4);
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3, 4}));
  t->SetShowDeleted(false);
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 3, 4}));
  t->Close();
  t->SetExclusive(true);
  t->Open();
  // Packing drops the deleted row for good and closes the gap, so the last record, ID 4, goes from
  // physical number 4 to 3.
  t->Handle()->GetTable().Pack();
  t->Refresh();
  t->Last();
  EXPECT_EQ(t->RecNo(), 3);
}

TEST_F(DbTest, IndexesKeysNearestAndRanges) {
  TTable* t = MakePeople("keys.db");
  Fill(t, kFour);
  Fill(t, {{5, "Ivanova", "Omsk", 2}, {6, "Kuznetsov", "Kiev", 3}});
  t->SetIndexName("BYNAME");
  t->Open();
  // Name order ignores case: Abramov, ivanov, Ivanova, Kuznetsov, Petrov, Sidorov.
  EXPECT_EQ(Ids(t), (std::vector<int>{4, 2, 5, 6, 1, 3}));
  EXPECT_TRUE(t->FindKey({Variant("IVANOVA")}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  EXPECT_FALSE(t->FindKey({Variant("Ivanovs")}));
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);  // unmoved
  // No name begins with J, so the search stops at the first greater key, Kuznetsov.
  t->FindNearest({Variant("J")});
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Kuznetsov");
  t->FindNearest({Variant("zzz")});
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);  // past the end: the last record
  t->SetKey();
  t->FieldByName("NAME")->SetAsString("ivanov");
  // An exclusive key skips records equal to it: "ivanov" matches record 2, so the search lands on
  // the next one, Ivanova (5).
  t->SetKeyExclusive(true);
  t->GotoNearest();
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 5);
  // Both bounds compare without case. The names from "i" up to "J" are ivanov and Ivanova;
  // Kuznetsov sorts after "J".
  t->SetRange({Variant("i")}, {Variant("J")});
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 5}));
  EXPECT_EQ(t->RecordCount(), 2);
  t->CancelRange();
  EXPECT_EQ(t->RecordCount(), 6);
  t->SetIndexFieldNames("ID");
  t->SetRange({Variant(2)}, {Variant(4)});
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 3, 4}));
  // Only the start of the range is changed; the end set before, 4, still applies. Making the start
  // exclusive drops record 2 from 2, 3, 4.
  t->SetRangeStart();
  t->FieldByName("ID")->SetAsInteger(2);
  t->SetKeyExclusive(true);
  t->ApplyRange();
  EXPECT_EQ(Ids(t), (std::vector<int>{3, 4}));
  TStringList names;
  t->GetIndexNames(&names);
  EXPECT_EQ(names.Count(), 1);
  t->Close();
  t->AddIndex("BYSUM", "SUM", {ixDescending});
  t->SetIndexName("BYSUM");
  t->Open();
  // Sums from high to low: 20, 10, 5, 3, 2, 1.
  EXPECT_EQ(Ids(t), (std::vector<int>{2, 1, 3, 6, 5, 4}));
  t->Close();
  t->DeleteIndex("BYSUM");
  t->SetIndexName("");
  t->Open();
  EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Byte fields of an open table keep their declared size, so they hold and
// give back what was written (a Bytes field is padded with zero bytes).
TEST_F(DbTest, BytesFieldsKeepTheirSizeWhenOpen) {
  TTable* t = NewTable("bytes.db");
  t->FieldDefs().Add("ID", ftInteger);
  t->FieldDefs().Add("B", ftBytes, 4);
  t->FieldDefs().Add("VB", ftVarBytes, 6);
  t->CreateTable();
  t->Open();
  EXPECT_EQ(t->FieldDefs().Find("B")->Size, 4);
  EXPECT_EQ(t->FieldDefs().Find("VB")->Size, 6);
  EXPECT_EQ(t->FieldByName("B")->Size(), 4);
  EXPECT_EQ(t->FieldByName("VB")->Size(), 6);
  t->Append();
  t->FieldByName("ID")->SetAsInteger(1);
  // The length is passed because the value contains a zero byte; without it the string would end
  // after "ab".
  t->FieldByName("B")->SetAsString(AnsiString("ab\0c", 4));
  t->FieldByName("VB")->SetAsString("xyz");
  t->Post();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("B")->AsString(), AnsiString("ab\0c", 4));
  // The variable-length field returns just the three bytes written, not padded to its size of 6.
  EXPECT_EQ(t->FieldByName("VB")->AsString(), "xyz");
}
