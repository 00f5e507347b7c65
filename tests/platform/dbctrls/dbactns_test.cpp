// Focus: the dataset actions enabling themselves from the dataset's state in
// the update pass, executing on their dataset, and handlers taking over.
#include <gtest/gtest.h>

#include "platform/dbctrls/dbactns.h"
#include "tests/platform/dbctrls/dbfixture.h"

TEST_F(DbCtrlTest, DataSetActionsFollowTheDatasetState) {
  CountingTable* t = People(3);
  auto* list = new TActionList(form);
  std::vector<TDataSetAction*> acts = {new TDataSetFirst(form), new TDataSetPrior(form), new TDataSetNext(form),
                                       new TDataSetLast(form),  new TDataSetInsert(form), new TDataSetDelete(form),
                                       new TDataSetEdit(form),  new TDataSetPost(form),  new TDataSetCancel(form),
                                       new TDataSetRefresh(form)};
  for (TDataSetAction* a : acts) {
    a->SetActionList(list);
    a->SetDataSource(source);
  }
  auto enabled = [&] {
    list->UpdateActions();
    std::string s;
    for (TDataSetAction* a : acts) s += a->Enabled() ? '1' : '0';
    return s;
  };
  // first prior next last insert delete edit post cancel refresh
  EXPECT_EQ(enabled(), "0011111001");
  EXPECT_TRUE(acts[2]->Execute());  // Next
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(enabled(), "1111111001");
  acts[3]->Execute();  // Last
  EXPECT_EQ(enabled(), "1100111001");
  acts[6]->Execute();  // Edit
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(enabled(), "1100010110");
  t->FieldByName("NAME")->SetAsString("Vera");
  acts[7]->Execute();  // Post
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Vera");
  acts[4]->Execute();  // Insert
  EXPECT_EQ(t->State(), dsInsert);
  acts[8]->Execute();  // Cancel
  EXPECT_EQ(t->State(), dsBrowse);
  // A disabled action does nothing.
  EXPECT_FALSE(acts[7]->Execute());
  acts[5]->Execute();  // Delete
  EXPECT_EQ(t->RecordCount(), 2);

  // A disabled data source, a closed dataset or none: all disabled.
  source->SetEnabled(false);
  EXPECT_EQ(enabled(), "0000000000");
  source->SetEnabled(true);
  t->Close();
  EXPECT_EQ(enabled(), "0000000000");
  t->SetReadOnly(true);
  t->Open();
  EXPECT_EQ(enabled(), "0011000001");
  acts[0]->SetDataSource(nullptr);
  acts[0]->Update();
  EXPECT_FALSE(acts[0]->Enabled());

  // Handlers take over both the update and the work.
  int runs = 0;
  acts[2]->OnUpdate = [&](TObject*) { acts[2]->SetEnabled(true); };
  acts[2]->OnExecute = [&](TObject*) { ++runs; };
  t->Last();
  EXPECT_EQ(enabled()[2], '1');
  EXPECT_TRUE(acts[2]->Execute());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(acts[0]->Caption(), "&First");
  // The data source going away leaves the action without one.
  delete source;
  source = nullptr;
  EXPECT_EQ(acts[1]->DataSource(), nullptr);
}
