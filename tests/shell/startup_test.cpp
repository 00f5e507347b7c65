// Start-up: the single instance between two real processes, the lors
// routing, and the steps of the application exception handler.

#include "shell/startup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fakenetmn.h"
#include "platform/rtl/exceptions.h"
#include "shell/core/global.h"
#include "shell/core/lors.h"
#include "shell/core/zk_res.h"
#include "shelltest.h"

namespace {

using Startup = ShellTest;

// Checks start-up with a real second process, recorded callbacks and a fake network manager. The
// instance tests build the guard's name from the process id, so test runs at the same time do not
// meet. The exception handler gets hooks that log each step, so the order can be compared as a
// list. The routing test swaps the process-wide source of the current manager and clears it at the
// end.
TEST_F(Startup, SecondProcessRaisesTheFirstAndEnds) {
  const std::string name = "WZOT-test-" + std::to_string(getpid());
  os::TInstanceGuard first(name);
  ASSERT_TRUE(ObtainSingleInstance(first));
  int raised = 0;
  first.OnRaise = [&raised] { ++raised; };

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::TInstanceGuard second(name);
    // _exit ends the child at once, without running the exit handlers and test reporting it
    // inherited through fork.
    _exit(ObtainSingleInstance(second) ? 1 : 0);  // 0: refused, as it must be
  }
  int status = -1;
  // The parent must serve the request before it waits for the child, since nothing would process
  // requests during waitpid. 200 rounds of 10 ms limit this to about two seconds.
  for (int i = 0; i < 200 && raised == 0; ++i) {
    first.ProcessRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(raised, 1);
}

TEST_F(Startup, GuardIsFreeAgainAfterTheFirstEnds) {
  const std::string name = "WZOT-test2-" + std::to_string(getpid());
  {
    // The guard lives only in this block, so its destructor has to give the name back before the
    // next guard asks for it.
    os::TInstanceGuard first(name);
    ASSERT_TRUE(ObtainSingleInstance(first));
  }
  os::TInstanceGuard again(name);
  EXPECT_TRUE(ObtainSingleInstance(again));
}

TEST_F(Startup, ExceptionHandlerSteps) {
  MakeDirs("System");
  // LocalConfig is shared by the whole process, so the directories are saved here and put back at
  // the end.
  _Directories saved = LocalConfig.Directories;
  LocalConfig.Directories.SystemDir() = Sys("System") + "\\";
  struct Row {
    int dialogResult;
    bool closes;
  };
  // Only the dialog answer 3 closes the main form and sets the force flag; 1 and 2 end with the
  // reset.
  for (Row row : {Row{1, false}, Row{2, false}, Row{3, true}}) {
    std::vector<std::string> steps;
    TAppExceptionHooks hooks;
    hooks.ShowException = [&](const std::exception& e) { steps.push_back(std::string("show:") + e.what()); };
    hooks.ShowMacroError = [&](const AnsiString& text, bool abortAllowed) {
      EXPECT_EQ(text, Zk_res::SMacroErr);
      EXPECT_TRUE(abortAllowed);
      steps.push_back("dialog");
      return row.dialogResult;
    };
    hooks.EndMacroRunOnException = [&] { steps.push_back("reset"); };
    hooks.CloseMainForm = [&] { steps.push_back("close"); };
    bool force = false;
    HandleApplicationException(Exception("boom"), hooks, force);
    std::vector<std::string> expected{"show:boom", "dialog", "reset"};
    if (row.closes) expected.push_back("close");
    EXPECT_EQ(steps, expected) << row.dialogResult;
    EXPECT_EQ(force, row.closes);
  }
  EXPECT_NE(ReadText("System/errors.log").find("boom"), std::string::npos);
  LocalConfig.Directories = saved;
}

TEST(Lors, RoutesToTheCurrentManagerOrAnswersTrue) {
  SetCurrentNetworkManagerSource(nullptr);
  EXPECT_TRUE(LorsFetchIfNecessary("x"));
  TFakeNetworkManager* current = nullptr;
  // The lambda holds current by reference, so setting the pointer later takes effect without
  // registering the source again.
  SetCurrentNetworkManagerSource([&current]() -> TNetworkManager* { return current; });
  EXPECT_TRUE(LorsFetchAlways("x"));  // no manager yet: nothing happens
  TFakeNetworkManager manager;
  current = &manager;
  // True is the answer without a manager, so false shows that the call reached the fake one.
  EXPECT_FALSE(LorsFetchIfNecessary("x"));
  EXPECT_FALSE(LorsFetchIfNotExist("x"));
  EXPECT_FALSE(LorsFetchIfUpdated("x"));
  EXPECT_FALSE(LorsFetchOnceIfUpdated("x"));
  EXPECT_FALSE(LorsFetchAlways("x"));
  EXPECT_EQ(manager.Fetches, 5);
  // The source refers to a local variable and must be removed before the test returns.
  SetCurrentNetworkManagerSource(nullptr);
}

}  // namespace
