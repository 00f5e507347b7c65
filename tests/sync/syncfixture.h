// A shared directory (Users\Users.ini, System, Data) and workstation trees
// in a fresh temporary directory; system paths use backslashes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "tests/common/tempdirtest.h"

struct TestUser {
  std::string name, id;
};

class SyncTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    setenv("ZOT_REGISTRY", Path("registry.txt").c_str(), 1);
    setenv("ZOT_STAMP_COUNTERS", Path("stamps.cnt").c_str(), 1);
    std::filesystem::create_directories(Path("shared/Users"));
    std::filesystem::create_directories(Path("shared/System"));
    std::filesystem::create_directories(Path("shared/Data"));
  }
  // The system form of a path below the test directory ("" = the directory).
  AnsiString Sys(const std::string& rel) const { return os::PathFromNative(rel.empty() ? dir_ : Path(rel)); }
  AnsiString SharedDir() const { return Sys("shared") + "\\"; }

  // Users without passwords (the users file's plain form).
  void WriteUsers(const std::vector<TestUser>& users) {
    std::ofstream f(Path("shared/Users/Users.ini"), std::ios::binary);
    f << "[Users]\r\nUserCount=" << users.size() << "\r\n";
    for (std::size_t i = 0; i < users.size(); ++i)
      f << "[User_" << i + 1 << "]\r\nName=" << users[i].name << "\r\nPassword=\r\nDirectory=" << i + 1
        << "\r\nID=" << users[i].id << "\r\n";
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
};
