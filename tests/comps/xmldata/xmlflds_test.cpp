// TXMLFields: a detail table per master record kept in numbered pieces of a
// blob table, loaded, saved, deleted, created, and following its master.
#include <gtest/gtest.h>

#include "comps/xmldata/xmlflds.h"
#include "platform/db/datasource.h"
#include "platform/db/memtable.h"
#include "tests/comps/xmldata/xmlfixture.h"

namespace {

const char kDefs[] =
    "<xmlData><TableDefs><T Name=\"Detail\"><FieldDefs><FD N=\"NAME\" T=\"1\" S=\"60\" /><FD N=\"QTY\" T=\"3\" />"
    "</FieldDefs></T></TableDefs></xmlData>";

class XmlFieldsTest : public XmlDataTest {
 protected:
  void SetUp() override {
    XmlDataTest::SetUp();
    defs_.LoadFromString(kDefs);
    master_ = NewTable("master.dbf");
    master_->FieldDefs().Add("ID", ftString, 5);
    master_->CreateTable();
    master_->Open();
    for (const char* id : {"A", "B", "C"}) master_->AppendRecord({id});
    master_->First();
    source_ = new TDataSource(owner_.get());
    source_->SetDataSet(master_);
    blob_ = NewTable("blob.dbf");
    blob_->FieldDefs().Add("KEY", ftString, 5);
    blob_->FieldDefs().Add("SEQ", ftString, 2);
    blob_->FieldDefs().Add("D1", ftString, 200);
    blob_->FieldDefs().Add("D2", ftString, 100);
    blob_->IndexDefs().Add("BYKEY", "KEY", {});
    blob_->CreateTable();
    blob_->Open();
    detail_ = new TMemoryTable(owner_.get());
    xf_ = new TXMLFields(owner_.get());
    xf_->SetMasterDataSource(source_);
    xf_->SetMasterFieldNames("ID");
    xf_->SetBlobDataSet(blob_);
    xf_->SetBlobFieldNames("KEY");
    xf_->SetBlobDataFieldNames("D1;D2");
    xf_->SetBlobIncFieldName("SEQ");
    xf_->SetXMLDataSet(detail_);
    xf_->SetFieldDefs(&defs_);
  }
  void TearDown() override {
    owner_.reset();
    XmlDataTest::TearDown();
  }

  // The pieces stored for a key: sequence text and the joined data fields.
  std::vector<std::pair<std::string, std::string>> Pieces(const char* key) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName("blob.dbf");
    t.SetIndexFieldNames("KEY");
    t.Open();
    t.SetRange({Variant(key)}, {Variant(key)});
    std::vector<std::pair<std::string, std::string>> out;
    for (t.First(); !t.Eof(); t.Next())
      out.emplace_back(t.FieldByName("SEQ")->AsString(),
                       t.FieldByName("D1")->AsString() + "|" + t.FieldByName("D2")->AsString());
    return out;
  }

  void AddRows(int from, int count) {
    for (int i = from; i < from + count; ++i)
      detail_->AppendRecord({Variant("row " + std::to_string(i) + std::string(40, 'x')), Variant(i)});
  }

  TXMLTree defs_;
  TTable* master_ = nullptr;
  TDataSource* source_ = nullptr;
  TTable* blob_ = nullptr;
  TMemoryTable* detail_ = nullptr;
  TXMLFields* xf_ = nullptr;
};

TEST_F(XmlFieldsTest, A100KbDocumentSplitsAcrossRecordsAndReadsBack) {
  xf_->CreateXMLTable("Detail");
  ASSERT_TRUE(detail_->Active());
  EXPECT_EQ(xf_->CurrentKey(), "A");
  // Stored empty, in the reference form.
  auto pieces = Pieces("A");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].first, "01");
  EXPECT_EQ(pieces[0].second, "<xmlData><FieldDefs Name=\"Detail\" /><Rows /></xmlData>|");

  AddRows(0, 1700);
  xf_->SaveXMLTable();
  AnsiString text;
  SaveToXMLStringNbEx(detail_, text, &defs_, AllXMLToolsOptions());
  ASSERT_GT(text.size(), 100000u);
  pieces = Pieces("A");
  const std::size_t expected = (text.size() + 299) / 300;
  ASSERT_EQ(pieces.size(), expected);
  // Sequence texts in base 62: 01..09, 0A..0Z, 0a..0z, 10...
  EXPECT_EQ(pieces[9].first, "0A");
  EXPECT_EQ(pieces[60].first, "0z");
  EXPECT_EQ(pieces[61].first, "10");
  std::string joined;
  for (const auto& p : pieces) {
    const std::size_t bar = p.second.find('|');
    std::string d1 = p.second.substr(0, bar), d2 = p.second.substr(bar + 1);
    joined += d1 + (d2.empty() ? "" : std::string(200 - d1.size(), ' ') + d2);
  }
  EXPECT_EQ(joined, text);  // every character stored, the last one included

  // Read back on a fresh load.
  xf_->InitXMLTable();
  detail_->Close();
  xf_->LoadXMLTable();
  ASSERT_TRUE(detail_->Active());
  EXPECT_EQ(detail_->RecordCount(), 1700);
  detail_->Last();
  EXPECT_EQ(detail_->FieldByName("QTY")->AsInteger(), 1699);

  // A shorter text reuses the first records and deletes the rest.
  for (int i = 0; i < 1690; ++i) {
    detail_->First();
    detail_->Delete();
  }
  xf_->SaveXMLTable();
  pieces = Pieces("A");
  ASSERT_LT(pieces.size(), 5u);
  EXPECT_EQ(pieces.back().first, "0" + std::to_string(pieces.size()));
}

TEST_F(XmlFieldsTest, AutoUpdateFollowsTheMaster) {
  xf_->CreateXMLTable("Detail");
  AddRows(0, 3);
  xf_->SaveXMLTable();
  xf_->SetActive(true);  // loads A
  ASSERT_TRUE(detail_->Active());
  EXPECT_EQ(detail_->RecordCount(), 3);
  AddRows(3, 1);
  EXPECT_TRUE(xf_->XMLModified());

  master_->Next();  // B: A saved under its own key, B has nothing stored
  EXPECT_EQ(xf_->CurrentKey(), "B");
  EXPECT_FALSE(detail_->Active());
  EXPECT_EQ(detail_->FieldCount(), 0);
  EXPECT_FALSE(xf_->ExistsXMLTable());
  xf_->CreateXMLTable("Detail");
  AddRows(100, 2);

  master_->Prior();  // back to A: B saved, A loaded with its four rows
  EXPECT_EQ(xf_->CurrentKey(), "A");
  EXPECT_EQ(detail_->RecordCount(), 4);
  EXPECT_EQ(Pieces("B").size(), 1u);

  // ExistsXMLTable clears the modified mark: the edit is not saved on the move.
  AddRows(4, 1);
  EXPECT_TRUE(xf_->ExistsXMLTable());
  EXPECT_FALSE(xf_->XMLModified());
  master_->Next();
  EXPECT_EQ(detail_->RecordCount(), 2);  // B
  master_->Prior();
  EXPECT_EQ(detail_->RecordCount(), 4);  // A without the unsaved row

  // A record being edited when a save runs is cancelled, not posted.
  detail_->Append();
  detail_->FieldByName("NAME")->SetAsString("half");
  xf_->SaveXMLTable();
  EXPECT_EQ(detail_->RecordCount(), 4);

  // Switching AutoUpdate off saves pending changes and forgets the key.
  AddRows(5, 1);
  xf_->SetActive(false);
  EXPECT_EQ(xf_->CurrentKey(), "");
  xf_->LoadXMLTable();
  EXPECT_EQ(detail_->RecordCount(), 5);

  // Closing the blob table discards pending changes and closes the detail.
  xf_->SetActive(true);
  AddRows(6, 1);
  blob_->Close();
  EXPECT_FALSE(detail_->Active());
  EXPECT_FALSE(xf_->XMLModified());
}

TEST_F(XmlFieldsTest, PiecesAreJoinedInSequenceOrderFirstPieceWinning) {
  xf_->CreateXMLTable("Detail");
  AddRows(0, 10);  // over 900 characters: several records
  xf_->SaveXMLTable();
  // Stored again in reverse physical order, then a second "02" that must
  // lose to the first one read.
  struct Piece {
    AnsiString seq, d1, d2;
  };
  std::vector<Piece> pieces;
  blob_->CancelRange();
  for (blob_->First(); !blob_->Eof(); blob_->Next())
    pieces.push_back({blob_->FieldByName("SEQ")->AsString(), blob_->FieldByName("D1")->AsString(),
                      blob_->FieldByName("D2")->AsString()});
  ASSERT_GE(pieces.size(), 3u);
  while (!blob_->IsEmpty()) blob_->Delete();
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
    blob_->AppendRecord({"A", Variant(it->seq), Variant(it->d1), Variant(it->d2)});
  blob_->AppendRecord({"A", "02", "garbage"});
  xf_->InitXMLTable();
  xf_->LoadXMLTable();
  ASSERT_TRUE(detail_->Active());
  EXPECT_EQ(detail_->RecordCount(), 10);
}

TEST_F(XmlFieldsTest, DeleteAndIncompleteProperties) {
  xf_->CreateXMLTable("Detail");
  AddRows(0, 2);
  xf_->SaveXMLTable();
  xf_->DeleteXMLTable();
  EXPECT_FALSE(detail_->Active());
  EXPECT_TRUE(Pieces("A").empty());
  // Without names or with a closed master the operations do nothing.
  xf_->SetBlobDataFieldNames("");
  xf_->CreateXMLTable("Detail");
  EXPECT_FALSE(xf_->ExistsXMLTable());
  EXPECT_TRUE(Pieces("A").empty());
  xf_->SetBlobDataFieldNames("D1;NOPE");
  EXPECT_THROW(xf_->SaveXMLTable(), EDatabaseError);
}

TEST_F(XmlFieldsTest, CatalogueFromAFileAndTheDatasetsLetGo) {
  {
    std::ofstream(Path("defs.xml"), std::ios::binary) << kDefs;
  }
  TXMLFields own(nullptr);
  own.SetFieldDefsFile(Path("defs.xml"));
  own.SetMasterDataSource(source_);
  own.SetMasterFieldNames("ID");
  own.SetBlobDataSet(blob_);
  own.SetBlobFieldNames("KEY");
  own.SetBlobDataFieldNames("D1;D2");
  own.SetBlobIncFieldName("SEQ");
  xf_->SetXMLDataSet(nullptr);
  own.SetXMLDataSet(detail_);
  own.CreateXMLTable("Detail");
  ASSERT_NE(own.FieldDefsTree(), nullptr);
  EXPECT_TRUE(detail_->Active());
  EXPECT_EQ(Pieces("A").size(), 1u);
  // A handed-in tree wins and is not freed by the component.
  own.SetFieldDefs(&defs_);
  EXPECT_EQ(own.FieldDefsTree(), &defs_);
  // Another component now serves the blob table; a destroyed one is not called.
  {
    TXMLFields gone(nullptr);
    gone.SetBlobDataSet(blob_);
  }
  blob_->Close();
}

}  // namespace
