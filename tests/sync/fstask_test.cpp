// The file-server task's objects as the main window gets them (manager with
// its two loaders, conflict events on the dialog), and the conflict
// dialog's window: its choices, the grid filter and the answer it posts.
#include <memory>

#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "shell/companylist.h"
#include "shell/zk_res.h"
#include "sync/fsinstall.h"
#include "sync/recondlg.h"
#include "tests/sync/syncfixture.h"

namespace {

class FsTaskTest : public SyncTest {};

TEST_F(FsTaskTest, FileServerTaskGetsItsManagerAndLoaders) {
  TCompanyItem task;
  task.Name = "demo";
  task.Type = ctFileServer;
  task.RemotePath = SharedDir();
  std::unique_ptr<TNetworkManager> m = MakeSharedTaskManager(task);
  auto* fs = dynamic_cast<TFileServerTask*>(m.get());
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->SharedPath, SharedDir());
  EXPECT_EQ(m->EntriesLoader(), fs->PDLoader.get());
  EXPECT_EQ(m->GlossaryLoader(), fs->GlsLoader.get());
  EXPECT_NE(dynamic_cast<TPDFileLoader*>(m->EntriesLoader()), nullptr);
  task.Type = ctNetwork;
  EXPECT_THROW(MakeSharedTaskManager(task), Exception);
}

TEST_F(FsTaskTest, ConflictEventsReachTheDialog) {
  TfmReconcile dialog(nullptr);
  TFileServerTask task(nullptr, SharedDir(), &dialog);
  TMemoryTable record(nullptr), rec(nullptr);
  record.FieldDefs().Add("NOTE", ftString, 20);
  record.FieldDefs().Add("SUMMA", ftString, 20);
  record.Open();
  record.AppendRecord({Variant(AnsiString("local")), Variant(AnsiString("1"))});
  for (auto* f : {"NOTE", "SUMMA"}) rec.FieldDefs().Add(f, ftString, 20);
  rec.FieldDefs().Add("RecErrMsg", ftString, 150);
  for (auto* f : {"RecKind", "RecCategory", "RecValues", "RecAction"}) rec.FieldDefs().Add(f, ftSmallint);
  rec.Open();
  rec.AppendRecord({Variant(AnsiString("server")), Variant(AnsiString("1")), Variant(AnsiString("changed")),
                    Variant(2), Variant(0), Variant(1), Variant(1)});
  int shown = 0;
  dialog.ModalStep = [&](TfmReconcile& f) {
    ++shown;
    // What the window shows for a modification conflict.
    EXPECT_EQ(f.rgAction->Items()->Count(), 3);
    EXPECT_EQ(f.rgAction->Items()->Strings(1), AnsiString(Zk_res::SLocalValues));
    EXPECT_EQ(f.lbKind->Caption(), AnsiString(Zk_res::SModifyProblem));
    EXPECT_EQ(f.lbError->Caption(), "changed");
    EXPECT_TRUE(f.ckApplyToAll->Visible());
    EXPECT_EQ(f.sgFieldValues->RowCount(), 3);
    EXPECT_EQ(f.sgFieldValues->Cells(1, 1), "server");
    EXPECT_EQ(f.sgFieldValues->Cells(2, 1), "local");
    f.rgDisplayMode->SetItemIndex(1);
    f.FillGrid();
    EXPECT_EQ(f.sgFieldValues->RowCount(), 2);  // only NOTE differs
    f.rgDisplayMode->SetItemIndex(0);
    return TConflictAnswer{true, 1, false};
  };
  task.PDLoader->OnReconcileBegin();
  task.PDLoader->OnReconcileRecord(&record, &rec, true);
  task.PDLoader->OnReconcileEnd(task.PDLoader.get());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rec.FieldByName("RecAction")->AsInteger(), 2);
}

}  // namespace
