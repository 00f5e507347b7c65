// Test program entry of the shell: one QApplication for the window tests, on
// Qt's offscreen platform unless the caller chose another (Xvfb runs), and the
// class library's file-name mapping the program itself installs at start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/paths.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  RegisterVclClasses();
  os::InstallFileNameMapper();
  int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
