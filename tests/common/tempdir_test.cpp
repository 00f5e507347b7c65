// The tests' scratch folders: where they are made, what they hold, and that
// they go away (read-only content and links included) unless asked to stay.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/tempdirtest.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Notes whether the variable was set at all, so that an empty value and an unset one are each
  // restored as they were. The old value is copied because setenv may overwrite the text getenv
  // points to.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a literal does.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(TempDir, UniqueFolderUnderTmpdirWithFilesInIt) {
  const zottest::TempDir base("base");
  // base was made before this change, so it lies in the usual temporary folder and the folders
  // below are made inside it.
  const ScopedEnv tmpdir("TMPDIR", base.str().c_str());
  const ScopedEnv keep("ZOT_KEEP_TEST_DIRS", nullptr);
  fs::path first;
  {
    const zottest::TempDir a("Suite.Case/0"), b("Suite.Case/0"), c(std::string(60, 'n'));
    // The tag of 60 letters is cut to 48 before the dash and the unique ending.
    EXPECT_EQ(c.path().filename().string().rfind(std::string(48, 'n') + "-", 0), 0u) << c.str();
    first = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().parent_path(), base.path());
    EXPECT_EQ(a.path().filename().string().rfind("Suite.Case_0-", 0), 0u) << a.str();
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_EQ(a.File("x/y.txt"), a.str() + "/x/y.txt");
    EXPECT_EQ(a.File(), a.str());
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    EXPECT_EQ(a.Write("x/y.txt", std::string("a\0b\r\n", 5)), a.str() + "/x/y.txt");
    EXPECT_EQ(a.Read("x/y.txt"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(a.Read("none"), "");
    EXPECT_TRUE(a.Exists("x"));
    EXPECT_FALSE(a.Exists("none"));
    fs::create_symlink("gone", a.path() / "dangling");
    EXPECT_TRUE(a.Exists("dangling"));
    EXPECT_TRUE(fs::is_directory(a.MakeDir("p/q")));
  }
  EXPECT_FALSE(fs::exists(first));
  // An empty base shows that b and c were removed too, not only a.
  EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(TempDir, ReadOnlyContentGoesButLinkTargetsKeepTheirRights) {
  const zottest::TempDir outside("outside");
  const std::string target = outside.Write("target.txt", "t");
  ::chmod(target.c_str(), 0400);
  fs::path gone;
  {
    const zottest::TempDir dir("readonly");
    gone = dir.path();
    dir.Write("ro/inner/f.txt", "x");
    // The link must be made while "ro" is still writable.
    fs::create_symlink(target, dir.path() / "ro" / "link");
    ::chmod(dir.File("ro/inner/f.txt").c_str(), 0400);
    ::chmod(dir.File("ro/inner").c_str(), 0500);
    ::chmod(dir.File("ro").c_str(), 0500);
  }
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(outside.Read("target.txt"), "t");
  // Had the removal followed the link, the target would now have 0600 instead of 0400.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read);
  ::chmod(target.c_str(), 0600);
}

TEST(TempDir, KeptWhenTheEnvironmentAsks) {
  struct Case {
    const char* value;
    bool kept;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    fs::path path;
    {
      // Declared before dir, so it is destroyed after it: dir's destructor still sees the value
      // under test.
      const ScopedEnv keep("ZOT_KEEP_TEST_DIRS", c.value);
      const zottest::TempDir dir("keep");
      path = dir.path();
      dir.Write("f", "x");
    }
    EXPECT_EQ(fs::exists(path / "f"), c.kept);
    // Clears away the folders that were kept; for those already gone it does nothing.
    zottest::TempDir::Remove(path);
  }
}

class TempDirFixture : public TempDirTest {};

TEST_F(TempDirFixture, OwnFolderPerTest) {
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_EQ(fs::path(dir_).filename().string().rfind("TempDirFixture.OwnFolderPerTest-", 0), 0u) << dir_;
  EXPECT_EQ(Path("a.db"), dir_ + "/a.db");
  // A copy is needed because SetUp below gives dir_ a new value.
  const std::string dir = dir_;
  TearDown();
  EXPECT_FALSE(fs::exists(dir));
  SetUp();  // the framework's own TearDown follows
  EXPECT_NE(dir_, dir);
}

}  // namespace
