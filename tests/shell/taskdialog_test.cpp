// Focus: the task dialog: a lone task taken without asking, choosing a task
// with the description following the selection, and an empty task list.
#include <QListWidget>

#include "shell/companyform.h"
#include "shell/core/zk_res.h"
#include "shell/descview.h"
#include "uitest.h"

namespace {

namespace GS = GlobalStrings;
using uitest::Click;
using uitest::WithDialog;

// Drives the real task dialog against a registry filled by WriteTask and WriteCount, then checks
// the returned TCompanyItem and the name stored for next time. Execute blocks in a modal loop, so
// each scripted answer is queued with WithDialog before the call and runs from inside that loop.
// Some readings taken while the dialog is up are kept in locals and compared after Execute
// returns.
class TaskDialog : public UiTest {};

void ClickRow(TListBox* list, int row) {
  // Item clicks go to the viewport, and visualItemRect is in its coordinates, so the click lands
  // on the centre of the row. The row must exist.
  auto* w = static_cast<QListWidget*>(list->Widget());
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(row)).center());
}

TEST_F(TaskDialog, LoneTaskIsTakenWithoutAskingAndRemembered) {
  WriteTask(1, "Склад", "/data/sklad");
  WriteCount(1);
  TCompanyForm form(nullptr);
  TCompanyItem task;
  {
    // The guard lives only for this Execute call. Should a dialog appear, it records a failure and
    // cancels it, so the call returns instead of hanging.
    uitest::NoDialogGuard guard;
    ASSERT_TRUE(form.Execute(task));
  }
  EXPECT_EQ(Utf8FromAnsi(task.Name), "Склад");
  EXPECT_EQ(task.Path, "/data/sklad");
  EXPECT_EQ(Utf8FromAnsi(RegString(GS::RegLastCompanyName)), "Склад");
}

TEST_F(TaskDialog, ChoosingATaskFollowsTheSelection) {
  std::string remote = "/srv/" + std::string(95, 'r');
  WriteTask(1, "A", "/data/a");
  WriteTask(2, "B", "/data/b", 2, AnsiString(remote));
  WriteTask(3, "C", "/data/c", 1);
  WriteCount(3);
  RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, "b");
  TCompanyForm form(nullptr);
  TCompanyItem task;
  std::vector<std::string> seen;
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(f, &form);
    EXPECT_EQ(form.lbComps->Items()->Count(), 3);
    EXPECT_EQ(form.lbComps->ItemIndex(), 1);  // the remembered task, case ignored
    seen.push_back(Utf8FromAnsi(form.rv->ParagraphText(2)));
    seen.push_back(Utf8FromAnsi(form.rv->ParagraphText(4)));
    ClickRow(form.lbComps, 2);
    seen.push_back(Utf8FromAnsi(form.rv->ParagraphText(2)));
    seen.push_back(Utf8FromAnsi(form.rv->ParagraphText(4)));
    Click(f, "btOk");
  });
  ASSERT_TRUE(form.Execute(task));
  // The 100-character remote path is expected as its first 3 characters, three dots and its last
  // 54, 60 characters in all.
  std::string shortened = "/sr..." + remote.substr(46);
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "Сетевая, " + shortened, "C", "Сетевая, сервер"}));
  EXPECT_EQ(task.Name, "C");
  EXPECT_EQ(task.Type, ctNetwork);
  EXPECT_EQ(RegString(GS::RegLastCompanyName), "C");

  // Cancel leaves the remembered task as it was.
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(form.lbComps->ItemIndex(), 2);
    Click(f, "btCancel");
  });
  TCompanyItem untouched;
  EXPECT_FALSE(form.Execute(untouched));
  EXPECT_TRUE(untouched.Name.empty());
  EXPECT_EQ(RegString(GS::RegLastCompanyName), "C");
}

TEST_F(TaskDialog, EmptyTaskListExplainsItselfAndOnlyCancelEndsIt) {
  // A machine where no task was ever registered: no Companies key at all.
  TCompanyForm form(nullptr);
  TCompanyItem task;
  std::vector<std::string> messages;
  bool stillOpen = false;
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(form.lbComps->Items()->Count(), 0);
    EXPECT_EQ(form.rv->PlainText(), Zk_res::SNoCompanies);
    // A double click on the empty list does nothing.
    auto* w = static_cast<QListWidget*>(form.lbComps->Widget());
    QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    // Queued before the OK click, because the message box opens inside that click and blocks it
    // until its own OK is pressed.
    uitest::CollectMessage(messages);
    Click(f, "btOk");
    stillOpen = f->FormState().Contains(fsModal);
    Click(f, "btCancel");
  });
  EXPECT_FALSE(form.Execute(task));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(messages, (std::vector<std::string>{"Выберите Компанию из списка"}));
  EXPECT_TRUE(RegString(GS::RegLastCompanyName).empty());
}

}  // namespace
