// Test program entry: one QApplication for every widget test, on Qt's
// offscreen platform unless the caller chose another (Xvfb screenshots), with
// the widget layer's and the data controls' classes registered.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dbctrls/dbctrlsreg.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  RegisterVclClasses();
  RegisterDBControlClasses();
  int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
