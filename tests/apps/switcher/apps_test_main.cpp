// Test program entry of the programs' tests: one QApplication on Qt's
// offscreen platform, as the programs' windows need.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/paths.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
