// Test program entry: one QApplication on the offscreen platform unless the
// caller chose another (Xvfb screenshots), with the class library's, the
// rich-text pack's, the data controls' and the library's own control
// classes registered.
#include <gtest/gtest.h>

#include <cstdlib>

#include "comps/controls/controlsreg.h"
#include "platform/dbctrls/dbctrlsreg.h"
#include "platform/rv/richview.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  RegisterVclClasses();
  RegisterRichViewClasses();
  RegisterDBControlClasses();
  RegisterDataAwareControlClasses();
  int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
