// Test program entry: one QApplication on the offscreen platform, with the
// class library's and the rich-text pack's classes registered.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rv/richview.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  RegisterVclClasses();
  RegisterRichViewClasses();
  int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
