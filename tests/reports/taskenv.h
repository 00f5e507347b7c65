// The utility environment of a scratch task for the report tests, the
// report window pictures and the report benchmark: the task's standard
// directories under one root, user "User" (id "1"), no settings file, no
// network, no problem entries, and every fetch succeeds.
#pragma once

#include <filesystem>

#include "bindings/s_utils_env.h"

class ScratchTaskEnvironment : public TUtilityEnvironment {
 public:
  explicit ScratchTaskEnvironment(std::filesystem::path root) : root_(std::move(root)) {}
  TIniFile* SettingsFile(bool) override { return nullptr; }
  bool RemoteSettings() override { return false; }
  TNetworkManager* AsNetworkManager(TObject*) override { return nullptr; }
  void AddProblemEntry(const AnsiString&, int) override {}
  int ProblemEntryCount() override { return 0; }
  int HandledProblemEntryCount() override { return 0; }
  void HandleProblemEntry(const AnsiString&) override {}
  bool GetProblemEntry(int, AnsiString&, int&) override { return false; }
  AnsiString UserName() override { return "User"; }
  AnsiString UserID() override { return "1"; }
  bool Fetch(TLorsPolicy, const AnsiString&) override { return true; }
  // The directory of a kind with a trailing slash; "" for kinds it has not.
  AnsiString Directory(int kind) override {
    static const char* const dirs[] = {"",
                                       "Data",
                                       "Macro",
                                       "Media",
                                       "Report",
                                       "Temp",
                                       "System",
                                       "System/Macro.sys",
                                       "Users",
                                       "Users/User1",
                                       "Users/User1/Macro.sys",
                                       "",
                                       "Report/Work"};
    if (kind < 0 || kind > 12 || kind == 11) return "";
    return (root_ / dirs[kind]).string() + "/";
  }
  bool DeleteReportSource() override { return DeleteSource; }
  bool DeleteSource = true;

 private:
  std::filesystem::path root_;
};
