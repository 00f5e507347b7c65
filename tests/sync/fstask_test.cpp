// The file-server task's objects as the main window gets them (manager with
// its two loaders, conflict events on the dialog), and the conflict
// dialog's window: its choices, the grid filter and the answer it posts.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>

#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/db/session.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/companylist.h"
#include "shell/core/zk_res.h"
#include "shell/dmodule.h"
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
  std::unique_ptr<TNetworkManager> m = MakeSharedTaskManager(task, DataModule1 ? DataModule1->SharedDBase : nullptr);
  auto* fs = dynamic_cast<TFileServerTask*>(m.get());
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->SharedPath, SharedDir());
  EXPECT_EQ(m->EntriesLoader(), fs->PDLoader.get());
  EXPECT_EQ(m->GlossaryLoader(), fs->GlsLoader.get());
  EXPECT_NE(dynamic_cast<TPDFileLoader*>(m->EntriesLoader()), nullptr);
  task.Type = ctNetwork;
  EXPECT_THROW(MakeSharedTaskManager(task, DataModule1 ? DataModule1->SharedDBase : nullptr), Exception);
}

// The factory the program gives the main window asks for the shared
// database when a task starts, not when it is made (the data module that
// holds it comes later), and refuses a network task.
TEST_F(FsTaskTest, TheFactoryTakesTheSharedDatabaseWhenATaskStarts) {
  TDatabase first(nullptr), second(nullptr);
  TDatabase* current = nullptr;
  int asked = 0;
  const TNetworkManagerFactory factory = InstallSyncModes([&] {
    ++asked;
    return current;
  });
  ASSERT_TRUE(factory);
  EXPECT_EQ(asked, 0);
  TCompanyItem task;
  task.Type = ctFileServer;
  task.RemotePath = SharedDir();
  for (TDatabase* db : {&first, &second}) {
    current = db;
    std::unique_ptr<TNetworkManager> m = factory(task);
    auto* fs = dynamic_cast<TFileServerTask*>(m.get());
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->SharedDatabase, db);
  }
  EXPECT_EQ(asked, 2);
  task.Type = ctNetwork;
  EXPECT_THROW(factory(task), Exception);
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

// With ZOT_SCREENSHOT set (and a display: Xvfb with QT_QPA_PLATFORM=xcb)
// shows the dialog for a modification conflict and saves the screen there.
TEST_F(FsTaskTest, ConflictDialogScreenshot) {
  const char* path = std::getenv("ZOT_SCREENSHOT");
  if (!path) GTEST_SKIP() << "set ZOT_SCREENSHOT to a .png path";
  TfmReconcile dialog(nullptr);
  TConflictPlan plan = PlanConflict(0, pvModified);
  std::vector<TCompareRow> rows = {{AnsiString(CP1251("Дата")), "14.12.2026", "14.12.2026"},
                                   {AnsiString(CP1251("Сумма")), "1500.00", "1750.00"},
                                   {AnsiString(CP1251("Примечание")), AnsiString(CP1251("аванс")),
                                    AnsiString(CP1251("аванс, доплата"))}};
  dialog.Prepare(plan, rows, SRecordAlreadyChanged());
  dialog.SetPosition(poDesigned);
  dialog.SetLeft(40);
  dialog.SetTop(40);
  dialog.Show();
  QTest::qWait(500);
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_TRUE(shot.save(path));
}

}  // namespace
