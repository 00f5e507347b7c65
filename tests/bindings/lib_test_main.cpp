// Test program entry: one QApplication on Qt's offscreen platform (unless
// the caller chose another) for the tests that drive real forms.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  InitApplication(argc, argv);
  const int rc = RUN_ALL_TESTS();
  DoneApplication();
  return rc;
}
