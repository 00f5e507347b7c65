// The demo task of the run command: built from examples/demo, registered
// once, and its menu items run the compiled modules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "platform/rtl/stringlist.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "reports/rp_edit.h"
#include "shell/core/companylist.h"
#include "shell/core/zk_res.h"
#include "shell/demotask.h"
#include "shell/run_mac2.h"
#include "tasktest.h"

using namespace tasktest;

namespace {

class DemoTask : public TaskTest {
 protected:
  AnsiString Examples() const { return os::PathFromNative(ZOT_SOURCE_DIR "/examples/demo"); }
};

TEST_F(DemoTask, BuiltOnceRegisteredOnce) {
  ASSERT_TRUE(PrepareDemoTask(Sys("demo"), Examples()));
  EXPECT_TRUE(Exists("demo/Macro/DEMO.WZN"));
  EXPECT_TRUE(Exists("demo/Macro/DEMO.DFM"));
  EXPECT_TRUE(Exists("demo/Macro/FAULTY.WZN"));
  EXPECT_TRUE(Exists("demo/System/Macro.sys/ZK_START.WZN"));
  EXPECT_TRUE(Exists("demo/Report/Work"));
  EXPECT_FALSE(PrepareDemoTask(Sys("demo"), Examples()));

  TCompanyList tasks;
  tasks.LoadFromRegistry();
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(Utf8FromAnsi(tasks.GetItem(0)->Name), "Демонстрация");
  EXPECT_EQ(tasks.GetItem(0)->Type, 0);
  EXPECT_TRUE(SameText(tasks.GetItem(0)->Path, Sys("demo")));
}

// An ordinary user prepares the demo over a machine-wide task list they may
// not write (read-only file): the task goes to their own list, once.
TEST_F(DemoTask, RegisteredInTheUsersOwnListWhenTheMachinesIsReadOnly) {
  WriteText("machine/registry.txt", "ZOT registry 1\n");
  ASSERT_EQ(::chmod(Native("machine/registry.txt").c_str(), 0444), 0);
  setenv("ZOT_MACHINE_REGISTRY", Native("machine/registry.txt").c_str(), 1);
  const bool built = PrepareDemoTask(Sys("demo"), Examples());
  EXPECT_FALSE(PrepareDemoTask(Sys("demo"), Examples()));
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  unsetenv("ZOT_MACHINE_REGISTRY");
  ASSERT_TRUE(built);
  EXPECT_EQ(ReadText("machine/registry.txt"), "ZOT registry 1\n");
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(Utf8FromAnsi(tasks.GetItem(0)->Name), "Демонстрация");
  EXPECT_FALSE(tasks.GetItem(0)->ForAllUsers);
}

// The help pages the program carries go into the task's Media folder and
// replace older copies; without them nothing is copied.
TEST_F(DemoTask, HelpPagesGoIntoTheMediaFolder) {
  WriteText("pages/zref.xml", "<zotbook><p>new</p></zotbook>");
  WriteText("pages/zrefwords.txt", "IntToStr\tzref_f_IntToStr.xml\n");
  WriteText("demo/Media/zref.xml", "old");
  WriteText("demo/Media/index.xml", "the task's own");
  EXPECT_EQ(InstallHelpPages(Sys("demo"), (root_ / "pages").string()), 2);
  EXPECT_EQ(ReadText("demo/Media/zref.xml"), "<zotbook><p>new</p></zotbook>");
  EXPECT_EQ(ReadText("demo/Media/index.xml"), "the task's own");
  EXPECT_TRUE(Exists("demo/Media/zrefwords.txt"));
  EXPECT_EQ(InstallHelpPages(Sys("demo"), (root_ / "none").string()), 0);
}

// The launchers have something to show: the module list as the settings
// program's scan writes it, and the task's pages in Windows-1251. A demo
// task of an earlier set-up gets what it lacks, its own files stay.
TEST_F(DemoTask, CarriesTheModuleListAndThePages) {
  ASSERT_TRUE(PrepareDemoTask(Sys("demo"), Examples()));
  LocalConfig.User.Directory = 1;
  ASSERT_TRUE(SetTaskDirectories(Sys("demo")));
  TfmRunMacro launcher(nullptr);
  TStringList names, titles;
  launcher.GetMacroFileNames(&names);
  launcher.GetMacroDescriptions(&titles);
  std::vector<std::string> got;
  for (int i = 0; i < names.Count(); ++i) got.push_back(Utf8FromAnsi(names.Strings(i) + "=" + titles.Strings(i)));
  EXPECT_EQ(got, (std::vector<std::string>{"DEMO.WZN=Пример Модуля.ЗОТ", "DEMOREP.WZN=Отчет примера",
                                           "DEMOTAB.WZN=Таблица примера", "FAULTY.WZN=Пример ошибки",
                                           "SYNCDEMO.WZN=Общие записи"}));
  TStringList page1;
  launcher.GetPageMacroFileNames(1, &page1);
  EXPECT_EQ(page1.Count(), 5);
  for (const char* page : {"runmacro.xml", "active.xml"}) {
    TRichView view(nullptr);
    TRichViewXML xml(nullptr);
    xml.SetRichView(&view);
    xml.RootElement = "zotbook";
    xml.LoadTags = true;
    view.Options << rvoTagsArePChars;
    xml.LoadFromFile(LocalConfig.Directories.MediaDir() + page);
    EXPECT_GT(view.ItemCount(), 3) << page;
    EXPECT_EQ(Utf8FromAnsi(view.GetItemText(0)).rfind(page[0] == 'r' ? "Модули" : "Демо", 0), 0u) << page;
  }
  // An older demo task: list and pages come back, a changed page stays.
  ASSERT_TRUE(std::filesystem::remove(Native("demo/Macro/Macros.xml")));
  ASSERT_TRUE(std::filesystem::remove(Native("demo/Media/active.xml")));
  WriteText("demo/Media/runmacro.xml", "<zotbook><p>own</p></zotbook>");
  EXPECT_FALSE(PrepareDemoTask(Sys("demo"), Examples()));
  EXPECT_TRUE(Exists("demo/Macro/Macros.xml"));
  EXPECT_TRUE(Exists("demo/Media/active.xml"));
  EXPECT_EQ(ReadText("demo/Media/runmacro.xml"), "<zotbook><p>own</p></zotbook>");
}

TEST_F(DemoTask, MenuRunsTheDemoModules) {
  ASSERT_TRUE(PrepareDemoTask(Sys("demo"), Examples()));
  window.task.Path = Sys("demo");
  LocalConfig.User.Directory = 1;
  ASSERT_TRUE(SetTaskDirectories(window.task.Path));
  ASSERT_TRUE(SetUserDirectories(window.task.Path));
  ASSERT_TRUE(shell->LoadTask());
  // The start module ran at the end of loading.
  EXPECT_NE(std::find(window.Events.begin(), window.Events.end(), "status Выполняется: ZK_START"),
            window.Events.end());

  TMenuItem* example = shell->GetMacroMenu()->Items()->Items(0);
  ASSERT_EQ(example->Count(), 6);
  example->Items(0)->Click();
  MModule* demo = shell->GetRunner()->Modules->FindModule("DEMO");
  ASSERT_NE(demo, nullptr);
  ASSERT_NE(demo->Form, nullptr);
  EXPECT_EQ(Utf8FromAnsi(demo->Form->Caption()), "Пример Модуля.ЗОТ");
  EXPECT_EQ(demo->Globals.back().AsInteger(), 1);
  EXPECT_TRUE(window.Errors.empty());

  // The table module shows its form with the demo table's records, made in
  // the task's temporary database.
  example->Items(1)->Click();
  MModule* table = shell->GetRunner()->Modules->FindModule("DEMOTAB");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->Form, nullptr);
  EXPECT_TRUE(table->Form->Visible());
  auto* records = ObjectAs<TListBox>(table->Form->FindComponent("Records"));
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->Items()->Count(), 4);
  EXPECT_TRUE(Exists("demo/Temp/demopeople.dbf") || Exists("demo/Temp/DEMOPEOPLE.DBF"));
  EXPECT_TRUE(window.Errors.empty());
  table->Form->Hide();

  // The report module builds the demo report over the table; the report
  // window shows it.
  example->Items(2)->Click();
  EXPECT_TRUE(window.Errors.empty());
  ASSERT_TRUE(Exists("demo/Report/PEOPLE.rvf"));
  const std::string report = Utf8FromAnsi(ReportEditor()->RichViewEdit1->GetPlainText());
  EXPECT_NE(report.find("Отчет: Люди и суммы"), std::string::npos) << report;
  EXPECT_NE(report.find("Петрова, Тверь: 75"), std::string::npos) << report;
  EXPECT_NE(report.find("Итого: 547"), std::string::npos) << report;
  EXPECT_EQ(Utf8FromAnsi(ReportEditor()->Caption()), "Отчет: Люди и суммы");
  ReportEditor()->Hide();

  example->Items(3)->Click();
  EXPECT_EQ(window.Errors.size(), 1u);
  EXPECT_EQ(window.MacroErrors, std::vector<std::string>{U8(Zk_res::SSysMacroErr) + " [abort]"});
  example->Items(5)->Click();
  EXPECT_EQ(window.Events.back(), "about");
}

}  // namespace
