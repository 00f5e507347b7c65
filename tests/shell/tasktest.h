// Fixture of the task tests: a task tree with users, menu, environment and
// compiled macro modules, the data module's databases, and a fake main
// window that records what the task shell asks of it, in order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "macro/runtime/runner.h"
#include "platform/db/dbformats.h"
#include "platform/db/session.h"
#include "platform/rtl/formatsettings.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "shell/core/global.h"
#include "shell/core/netmn.h"
#include "shell/demotask.h"
#include "shell/dmodule.h"
#include "shell/taskshell.h"
#include "shelltest.h"

namespace tasktest {

// The main window as the task shell sees it. Every request is appended to
// Events as one line, so tests can check both what happened and in which
// order.
class TFakeTaskWindow : public TTaskWindow {
 public:
  TFakeTaskWindow() : progress(std::make_unique<TProgressBar>(nullptr)) {}

  const TCompanyItem& Task() const override { return task; }
  TNetworkManager* NetworkManager() const override { return manager; }
  void FreeSharedObjects() override { Events.push_back("free shared"); }
  void SplashStep(const AnsiString& m) override { Events.push_back("step " + Utf8FromAnsi(m)); }
  void SplashMessage(const AnsiString& m) override { Events.push_back("splash " + Utf8FromAnsi(m)); }
  void HideSplash() override { Events.push_back("hide splash"); }
  void ShowMessageText(const AnsiString& t) override {
    Messages.push_back(Utf8FromAnsi(t));
    Events.push_back("message " + Utf8FromAnsi(t));
  }
  void ShowExceptionBox(const std::exception& e) override {
    Errors.push_back(Utf8FromAnsi(e.what()));
    Events.push_back("error box");
  }
  int ShowMacroError(const AnsiString& m, bool abortAllowed) override {
    MacroErrors.push_back(Utf8FromAnsi(m) + (abortAllowed ? " [abort]" : ""));
    Events.push_back("macro error dialog");
    return OnMacroError ? OnMacroError(m, abortAllowed) : 1;
  }
  void CloseMainWindow() override {
    ++Closes;
    Events.push_back("close");
  }
  void SetMainCaption(const AnsiString& c) override { Caption = Utf8FromAnsi(c); }
  void ShowMacroMenu(TMainMenu* m) override {
    Menu = m;
    Events.push_back(m ? "menu user" : "menu start");
  }
  void SetStatusText(const AnsiString& t) override {
    Status = Utf8FromAnsi(t);
    if (!t.empty()) Events.push_back("status " + Status);
  }
  TProgressBar* ProgressBar() override { return progress.get(); }
  bool AlignUnderMainDown() const override { return alignUnderMain; }
  void ShowAbout() override { Events.push_back("about"); }
  void PlayAnimation(int r) override {
    playing = true;
    Plays.push_back(r);
  }
  void StopAnimationClip() override {
    playing = false;
    ++Stops;
  }
  bool AnimationActive() const override { return playing; }
  void SaveRecentLists(const AnsiString&) override { Events.push_back("save recent"); }
  void RunTimeChanged(Runner* r) override {
    Events.push_back(r ? "run time" : "run time gone");
    if (r && FailRunTime) throw Exception("no run time");
  }

  // Back to the state of a fresh window (the task and manager stay).
  void Reset() {
    playing = false;
    FailRunTime = false;
    alignUnderMain = true;
    OnMacroError = nullptr;
    Events.clear();
    Messages.clear();
    Errors.clear();
    MacroErrors.clear();
    Plays.clear();
    Stops = Closes = 0;
    Caption.clear();
    Status.clear();
    Menu = nullptr;
  }

  TCompanyItem task;
  TNetworkManager* manager = nullptr;
  std::unique_ptr<TProgressBar> progress;
  bool alignUnderMain = true;
  bool playing = false;
  bool FailRunTime = false;
  std::function<int(const AnsiString&, bool)> OnMacroError;

  std::vector<std::string> Events, Messages, Errors, MacroErrors;
  std::vector<int> Plays;
  int Stops = 0;
  int Closes = 0;
  std::string Caption, Status;
  TMainMenu* Menu = nullptr;
};

// A task "Склад" with user "Иванов" (directory 1) in the test's folder.
class TaskTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedFormats_ = FormatSettings;
    savedDate_ = dbe::EngineDateFormat();
    savedNumber_ = dbe::EngineNumberFormat();
    FormatSettings.DateSeparator = '/';
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.ThousandSeparator = ' ';
    FormatSettings.CurrencyDecimals = 2;
    dbe::SetEngineDateFormat(FMTDate{});
    FMTNumber number;
    number.cThousandSeparator = ' ';
    dbe::SetEngineNumberFormat(number);

    for (const char* sub :
         {"Data", "Macro", "Media", "Report/Work", "Temp", "System/Macro.sys", "Users/User1/Macro.sys"})
      MakeDirs("task/" + std::string(sub));
    WriteText("task/System/datadefs.xml", "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<TableDefs/>\n");
    WriteText("task/Users/Users.ini", "[Users]\nUserCount=1\n[User_1]\nName=Иванов\nPassword=\nDirectory=1\nID=7\n");
    window.Reset();
    window.task.Name = AnsiFromUtf8("Склад");
    window.task.Path = Sys("task");
    LocalConfig.User = {};
    LocalConfig.User.Name = AnsiFromUtf8("Иванов");
    LocalConfig.User.Directory = 1;
    LocalConfig.User.ID = "7";
    ASSERT_TRUE(SetTaskDirectories(window.task.Path));
    ASSERT_TRUE(SetUserDirectories(window.task.Path));
    DataModule1 = new TDataModule1(nullptr);
    shell = std::make_unique<TTaskShell>(window);
  }
  void TearDown() override {
    shell.reset();
    delete DataModule1;
    FormatSettings = savedFormats_;
    dbe::SetEngineDateFormat(savedDate_);
    dbe::SetEngineNumberFormat(savedNumber_);
    LocalConfig.Directories = {};
    LocalConfig.User = {};
    ShellTest::TearDown();
  }

  // The menu file of the user (UTF-8 text).
  void WriteMenu(std::string_view utf8) { WriteText("task/Users/User1/Menu.ini", utf8); }
  // A menu of one item running `module`.`function`.
  void WriteOneItemMenu(const std::string& module, const std::string& function) {
    WriteMenu("[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=Пуск\nModuleName=" + module + "\nFuncName=" + function +
              "\n");
  }

  // Compiles macro source text into `<dir>/<name>.WZN` of the task (dir
  // "Macro" or "System/Macro.sys"); an optional text form goes with it.
  void CompileModule(const std::string& dir, const std::string& name, const std::string& source,
                     const std::string& form = "") {
    WriteText("build/" + name + ".z", source);
    if (!form.empty()) WriteText("build/" + name + ".txt", form);
    AnsiString error;
    ASSERT_TRUE(CompileMacroSource(Sys("build/" + name + ".z"), Sys("task/" + dir + "/" + name + ".WZN"), error))
        << Utf8FromAnsi(error);
  }

  bool DatabasesConnected() const {
    return DataModule1->PDocDBase->Connected() || DataModule1->TempDBase->Connected();
  }

  TFakeTaskWindow window;
  std::unique_ptr<TTaskShell> shell;

 private:
  TFormatSettings savedFormats_;
  FMTDate savedDate_;
  FMTNumber savedNumber_;
};

inline std::string U8(std::string_view ansi) { return Utf8FromAnsi(ansi); }

}  // namespace tasktest
