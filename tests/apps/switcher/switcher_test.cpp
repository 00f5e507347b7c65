// The restart program's window: its probes once a second, the progress line,
// when it starts the main program and when it gives up.
#include <gtest/gtest.h>

#include <memory>

#include "apps/switcher/switcher.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

struct Outcome {
  int probes;
  bool started;
  int line;
};

// Runs the window's ticks with a main program that is still running at the
// first `runningProbes` probes, until the timer stops.
Outcome Drive(int runningProbes) {
  auto form = std::make_unique<TfmSwitcher>(Application);
  int starts = 0;
  form->MainProgramRunning = [&] { return form->Probes <= runningProbes; };
  form->StartMainProgram = [&] { ++starts; };
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 1000);
  EXPECT_EQ(form->Bevel1->Width(), 0);
  for (int tick = 0; tick < 30 && form->Timer1->Enabled(); ++tick) form->Timer1Timer(form->Timer1);
  EXPECT_LE(starts, 1);
  return {form->Probes, starts == 1, form->Bevel1->Width()};
}

TEST(Switcher, ProbesOnceASecondUntilTheMainProgramHasEnded) {
  const struct {
    const char* name;
    int running;  // probes that still find the main program
    Outcome expected;
  } rows[] = {
      {"already gone at the first tick", 0, {1, true, 360}},
      {"running for 4.5 seconds", 4, {5, true, 360}},
      {"gone just before the eleventh tick", 10, {11, true, 360}},
      {"still running after eleven seconds", 11, {11, false, 396}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome got = Drive(row.running);
    EXPECT_EQ(got.probes, row.expected.probes);
    EXPECT_EQ(got.started, row.expected.started);
    EXPECT_EQ(got.line, row.expected.line);
  }
}

TEST(Switcher, WindowAndVersionLine) {
  auto form = std::make_unique<TfmSwitcher>(Application);
  form->MainProgramRunning = [] { return true; };
  EXPECT_EQ(Utf8FromAnsi(form->Caption()), "ЗОТ - Switcher");
  EXPECT_EQ(form->ClientWidth(), 382);
  EXPECT_EQ(form->ClientHeight(), 375);
  EXPECT_EQ(Utf8FromAnsi(form->MsgLabel->Caption()), "Загрузка...");
  form->Show();
  EXPECT_EQ(Utf8FromAnsi(form->Copyrights->Caption()), "Ordwin Systems, © 2026. Все права защищены.");
  form->Hide();
}

TEST(Switcher, MainProgramLiesBesideTheRestartProgram) {
  const AnsiString file = MainProgramFile();
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(file.size() - 4), "\\ZOT");
  EXPECT_EQ(file[0], '\\');  // an absolute path, never a search
}

}  // namespace
