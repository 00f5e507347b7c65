// Focus: one running instance per user: a second start of the real program
// asks the running instance to come to the front (its modal dialog on top)
// and ends at once without opening windows.
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <sys/stat.h>

#include "platform/os/instance.h"
#include "shell/instancewatch.h"
#include "uitest.h"

#ifdef ZOT_PROGRAM

namespace {

class SecondInstance : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeDirs("run");
    ::chmod(Native("run").c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    old_runtime_ = old ? old : "";
    had_runtime_ = old != nullptr;
    // The guard of this test lives in its own run-time directory.
    setenv("XDG_RUNTIME_DIR", Native("run").c_str(), 1);
  }
  void TearDown() override {
    if (had_runtime_) setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    ShellTest::TearDown();
  }
  // Starts the program with the test's registry and run-time directory.
  void Start(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Native("run").string()));
    env.insert("ZOT_REGISTRY", QString::fromStdString(Native("registry").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProgram(ZOT_PROGRAM);
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  std::string old_runtime_;
  bool had_runtime_ = false;
};

TEST_F(SecondInstance, SecondProgramEndsAndTheFirstKeepsRunning) {
  QProcess first, second;
  Start(first);
  ASSERT_TRUE(QTest::qWaitFor([] { return os::TInstanceGuard::IsRunning("WZOT"); }, 10000));

  QElapsedTimer clock;
  clock.start();
  Start(second);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_LT(clock.elapsed(), 5000);

  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_TRUE(os::TInstanceGuard::IsRunning("WZOT"));
  first.terminate();
  EXPECT_TRUE(first.waitForFinished(10000));
}

TEST_F(SecondInstance, RaiseRequestBringsTheWindowAndItsModalDialogForward) {
  // This test process is the running instance, with a main window and a
  // modal dialog over it; the real program is the second start.
  os::TInstanceGuard guard;
  ASSERT_EQ(guard.Acquire(), os::TInstanceGuard::TAcquire::Acquired);
  TRaiseListener listener(guard);
  int raised = 0;
  auto bring = guard.OnRaise;
  guard.OnRaise = [&] {
    ++raised;
    bring();
  };

  TCustomForm* main = Application->CreateForm(TForm::StaticClass());
  ASSERT_EQ(Application->MainForm(), main);
  main->SetCaption("Main");
  main->SetBounds(0, 0, 300, 100);
  main->Show();
  TForm dialog(nullptr);
  dialog.SetCaption("Dialog");
  dialog.SetBounds(50, 50, 200, 100);

  int exitCode = -1;
  bool dialogOnTop = false;
  uitest::WithDialog([&](TCustomForm* f) {
    ASSERT_EQ(f, &dialog);
    // The user minimised the program while the dialog waits.
    main->Widget()->showMinimized();
    QProcess second;
    Start(second);
    second.waitForFinished(10000);
    exitCode = second.exitCode();
    (void)QTest::qWaitFor([&] { return raised > 0; }, 5000);
    dialogOnTop = QTest::qWaitForWindowActive(dialog.Widget(), 3000);
    dialog.SetModalResult(mrOk);
  });
  dialog.ShowModal();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(dialogOnTop);
  EXPECT_FALSE(main->Widget()->isMinimized());
  delete main;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace

#endif
