// A GoogleTest fixture with a scratch folder of its own for every test, named
// after the test (see tempdir.h for where it lives and how to keep it).
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/tempdir.h"

namespace zottest {

// The test's name for its scratch folder: "Suite.Case", or "zot" outside a test.
inline std::string CurrentTestTag() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "zot";
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace zottest

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace(zottest::CurrentTestTag());
    dir_ = tmp_->str();
  }
  void TearDown() override { tmp_.reset(); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::optional<zottest::TempDir> tmp_;
  std::string dir_;
};
