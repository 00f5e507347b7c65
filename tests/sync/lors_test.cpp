// On-demand fetching of shared files: the five policies, the dispatch on the
// task's fetch mode, the once-per-task list, paths outside the local root
// (also through ".."), and distinct names kept apart.
#include <filesystem>

#include "shell/core/global.h"
#include "shell/core/lors.h"
#include "sync/sr_flmn.h"
#include "tests/sync/syncfixture.h"

namespace fs = std::filesystem;

namespace {

class LorsTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    fs::create_directories(Path("ws/Macro"));
    fs::create_directories(Path("shared/Macro"));
    manager_ = std::make_unique<TFileServerManager>(nullptr, SharedDir());
    manager_->LocalRoot = Sys("ws") + "\\";
    saved_mode_ = LocalConfig.LORSMode;
  }
  void TearDown() override {
    LocalConfig.LORSMode = saved_mode_;
    manager_.reset();
    SyncTest::TearDown();
  }
  // Writes a file with an age in seconds relative to now.
  void Put(const std::string& rel, const std::string& text, int ageShift) {
    WriteFile(Path(rel), text);
    fs::last_write_time(Path(rel), fs::file_time_type::clock::now() + std::chrono::seconds(ageShift));
  }
  AnsiString Local(const std::string& rel) { return Sys("ws/" + rel); }
  std::string LocalText(const std::string& rel) { return ReadFile(Path("ws/" + rel)); }
  std::unique_ptr<TFileServerManager> manager_;
  int saved_mode_ = 2;
};

// Each policy over the four states of the two files.
TEST_F(LorsTest, PoliciesTable) {
  enum State { NoneNone, LocalOnly, SharedOnly, LocalOlder, LocalSame };
  enum Policy { IfNotExist, IfUpdated, OnceIfUpdated, Always, FileExistsP };
  struct Row {
    Policy policy;
    State state;
    bool result;
    const char* localAfter;  // "" = missing
  };
  const Row rows[] = {
      {IfNotExist, NoneNone, false, ""},      {IfNotExist, LocalOnly, true, "L"},
      {IfNotExist, SharedOnly, true, "S"},    {IfNotExist, LocalOlder, true, "L"},
      {IfUpdated, NoneNone, false, ""},       {IfUpdated, SharedOnly, true, "S"},
      {IfUpdated, LocalOlder, true, "S"},     {IfUpdated, LocalSame, true, "L"},
      {OnceIfUpdated, NoneNone, false, ""},   {OnceIfUpdated, SharedOnly, true, "S"},
      {OnceIfUpdated, LocalOlder, true, "S"}, {OnceIfUpdated, LocalOnly, true, "L"},
      {Always, NoneNone, true, ""},           {Always, LocalSame, true, "S"},
      {Always, LocalOnly, true, "L"},         {FileExistsP, SharedOnly, true, "S"},
      {FileExistsP, LocalOlder, true, "L"},
  };
  int n = 0;
  for (const Row& r : rows) {
    std::string name = "Macro/f" + std::to_string(n++) + ".wzn";
    if (r.state == LocalOnly || r.state == LocalOlder) Put("ws/" + name, "L", r.state == LocalOlder ? -100 : 0);
    if (r.state == SharedOnly || r.state == LocalOlder) Put("shared/" + name, "S", 0);
    if (r.state == LocalSame) {
      Put("shared/" + name, "S", -50);
      Put("ws/" + name, "L", 0);
      fs::last_write_time(Path("ws/" + name), fs::last_write_time(Path("shared/" + name)));
    }
    AnsiString p = Local(name);
    bool got = false;
    switch (r.policy) {
      case IfNotExist: got = manager_->lorsLoadIfNotExist(p); break;
      case IfUpdated: got = manager_->lorsLoadIfUpdated(p); break;
      case OnceIfUpdated: got = manager_->lorsLoadOnceIfUpdated(p); break;
      case Always: got = manager_->lorsLoadAlways(p); break;
      case FileExistsP: got = manager_->lorsFileExists(p); break;
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(got, r.result);
    EXPECT_EQ(LocalText(name), r.localAfter);
  }
  // A fetched copy carries the shared file's age, so the next update test finds it current.
  EXPECT_EQ(fs::last_write_time(Path("ws/Macro/f2.wzn")), fs::last_write_time(Path("shared/Macro/f2.wzn")));
}

TEST_F(LorsTest, FetchModeDispatch) {
  Put("shared/Macro/m.wzn", "S2", 0);
  Put("ws/Macro/m.wzn", "L1", -100);
  LocalConfig.LORSMode = 0;
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("Macro/m.wzn")));
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("Macro/missing.wzn")));
  EXPECT_EQ(LocalText("Macro/m.wzn"), "L1");
  LocalConfig.LORSMode = 1;  // present: the shared tree is not looked at
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("Macro/m.wzn")));
  EXPECT_EQ(LocalText("Macro/m.wzn"), "L1");
  LocalConfig.LORSMode = 3;
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("Macro/m.wzn")));
  EXPECT_EQ(LocalText("Macro/m.wzn"), "S2");
  // Mode 2: once checked, a later change on the server is not fetched again,
  // whatever the letter case of the request.
  LocalConfig.LORSMode = 2;
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("Macro/m.wzn")));
  Put("shared/Macro/m.wzn", "S3", 100);
  EXPECT_TRUE(manager_->lorsLoadIfNecessary(Local("MACRO/M.WZN")));
  EXPECT_EQ(LocalText("Macro/m.wzn"), "S2");
  EXPECT_TRUE(manager_->lorsLoadIfUpdated(Local("Macro/m.wzn")));
  EXPECT_EQ(LocalText("Macro/m.wzn"), "S3");
}

TEST_F(LorsTest, PathsOutsideTheLocalRootAreNeverFetched) {
  Put("shared/secret.txt", "S", 0);
  Put("outside.txt", "O", 0);
  Put("shared/Macro/x.wzn", "S", 0);
  // ".." climbing out of the root, a sibling directory, another letter case of the root.
  EXPECT_FALSE(manager_->lorsLoadIfNotExist(Local("Macro/../../outside2.txt")));
  EXPECT_FALSE(fs::exists(Path("outside2.txt")));
  EXPECT_TRUE(manager_->lorsLoadAlways(Local("../outside.txt")));
  EXPECT_EQ(ReadFile(Path("outside.txt")), "O");
  EXPECT_FALSE(manager_->lorsLoadIfNotExist(Sys("ws2") + "\\x.wzn"));
  AnsiString upper = Sys("WS") + "\\Macro\\x.wzn";
  EXPECT_FALSE(manager_->lorsLoadIfNotExist(upper));
  // ".." that stays inside the root maps to the canonical place.
  EXPECT_TRUE(manager_->lorsLoadIfNotExist(Local("Macro/../Macro/./x.wzn")));
  EXPECT_EQ(LocalText("Macro/x.wzn"), "S");
  // A file directly in the root maps to the shared directory itself.
  EXPECT_TRUE(manager_->lorsLoadIfNotExist(Local("secret.txt")));
  EXPECT_EQ(LocalText("secret.txt"), "S");
  // No temporary file is left beside a fetched one.
  for (auto& e : fs::directory_iterator(Path("ws/Macro")))
    EXPECT_EQ(e.path().filename().string().rfind(".zot-fetch", 0), std::string::npos);
}

TEST_F(LorsTest, DistinctNamesStayDistinctInTheOnceList) {
  Put("shared/Macro/a.txt", "S-a", 0);
  Put("shared/Macro/A.TXT", "S-A", 0);
  Put("ws/Macro/a.txt", "L-a", -100);
  Put("ws/Macro/A.TXT", "L-A", -100);
  EXPECT_TRUE(manager_->lorsLoadOnceIfUpdated(Local("Macro/a.txt")));
  EXPECT_TRUE(manager_->lorsLoadOnceIfUpdated(Local("Macro/A.TXT")));
  EXPECT_EQ(LocalText("Macro/a.txt"), "S-a");
  EXPECT_EQ(LocalText("Macro/A.TXT"), "S-A");
}

TEST_F(LorsTest, WithoutAManagerEveryFetchAnswersTrue) {
  SetCurrentNetworkManagerSource(nullptr);
  EXPECT_TRUE(LorsFetchIfNotExist(Local("Macro/none.wzn")));
  EXPECT_TRUE(LorsFetchAlways(Local("Macro/none.wzn")));
  EXPECT_FALSE(fs::exists(Path("ws/Macro/none.wzn")));
  Put("shared/Macro/r.wzn", "S", 0);
  SetCurrentNetworkManagerSource([this] { return manager_.get(); });
  EXPECT_TRUE(LorsFetchIfNotExist(Local("Macro/r.wzn")));
  EXPECT_EQ(LocalText("Macro/r.wzn"), "S");
  SetCurrentNetworkManagerSource(nullptr);
}

}  // namespace
