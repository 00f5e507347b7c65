// File and directory functions, module lists, table functions and the
// shared-file fetch functions of the general function library.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <vector>

#include "bindings/s_utils_p.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/stringlist.h"
#include "utils_fixture.h"

namespace {

using utilstest::FakeEnvironment;
using utilstest::LibraryCalls;
using utilstest::ScratchDir;

Variant I(int v) { return Variant::FromInteger(v); }
Variant S(const std::string& s) { return Variant(AnsiString(s)); }

// An existing file is truncated, so a second Touch replaces the text.
void Touch(const std::filesystem::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The steps build on each other: a.txt is copied over b.txt, b.txt becomes c.txt, and c.txt is
// deleted. Reordering them changes which files exist for the later checks.
TEST(UtilsFiles, FileRoutines) {
  ScratchDir dir;
  LibraryCalls lib;
  const auto a = dir.path() / "a.txt", b = dir.path() / "b.txt";
  Touch(a, "new");
  Touch(b, "old");
  EXPECT_TRUE(lib.Call("FileExists", {S(a)}).AsBoolean());
  // A directory does not count as a file.
  EXPECT_FALSE(lib.Call("FileExists", {S(dir.str())}).AsBoolean());
  EXPECT_TRUE(lib.Call("DirectoryExists", {S(dir.str())}).AsBoolean());

  // CopyFile overwrites; a missing source is false without an exception.
  EXPECT_TRUE(lib.Call("CopyFile", {S(a), S(b)}).AsBoolean());
  EXPECT_EQ(Slurp(b), "new");
  EXPECT_FALSE(lib.Call("CopyFile", {S(dir.path() / "none"), S(b)}).AsBoolean());

  EXPECT_TRUE(lib.Call("RenameFile", {S(b), S(dir.path() / "c.txt")}).AsBoolean());
  // The line above moved b.txt away, so this rename has no source and answers false instead of
  // raising.
  EXPECT_FALSE(lib.Call("RenameFile", {S(b), S(dir.path() / "d.txt")}).AsBoolean());
  EXPECT_TRUE(lib.Call("DeleteFile", {S(dir.path() / "c.txt")}).AsBoolean());
  EXPECT_FALSE(lib.Call("DeleteFile", {S(dir.path() / "c.txt")}).AsBoolean());

  // The missing parents x and x/y are created along the way.
  EXPECT_TRUE(lib.Call("ForceDirectories", {S(dir.path() / "x/y/z")}).AsBoolean());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x/y/z"));

  // A missing file answers -1, which cannot be mistaken for the 0 of a file without attributes.
  EXPECT_EQ(lib.Call("FileGetAttr", {S(dir.path() / "none")}).AsInteger(), -1);
  EXPECT_TRUE(lib.Call("FileSetAttr", {S(a), I(faReadOnly)}).AsBoolean());
  // The result is masked because the file may carry other attribute bits as well.
  EXPECT_EQ(lib.Call("FileGetAttr", {S(a)}).AsInteger() & faReadOnly, faReadOnly);
  EXPECT_TRUE(lib.Call("FileSetAttr", {S(a), I(0)}).AsBoolean());
  EXPECT_FALSE(lib.Call("FileSetAttr", {S(dir.path() / "none"), I(0)}).AsBoolean());

  // Names are Windows paths.
  EXPECT_EQ(lib.Call("ExtractFileName", {Variant("\\Task\\Macro\\calc.z")}).AsString(), "calc.z");
  EXPECT_EQ(lib.Call("ExtractFileExt", {Variant("\\Task\\calc.WZN")}).AsString(), ".WZN");
  EXPECT_EQ(lib.Call("ChangeFileExt", {Variant("calc.z"), Variant(".WZN")}).AsString(), "calc.WZN");
  EXPECT_EQ(lib.Call("ChangeFileExt", {Variant("calc.z"), Variant("")}).AsString(), "calc");
  // The pairs show when a backslash is added. Empty text, "C:" and a path that already ends in one
  // stay as they are, a lone letter "D" becomes the root "D:\", and "\Task" gains the ending. The
  // input is streamed so that a failure names its pair.
  for (const auto& [in, out] : std::initializer_list<std::pair<const char*, const char*>>{
           {"", ""}, {"C:", "C:"}, {"\\Task\\", "\\Task\\"}, {"D", "D:\\"}, {"\\Task", "\\Task\\"}})
    EXPECT_EQ(lib.Call("NormalDir", {Variant(in)}).AsString(), out) << in;
}

// The mask fits a.txt and b.txt, and both names are already in the list. The first match, a.txt,
// is added again and b.txt is skipped, so the call returns 1 and the count goes from 2 to 3. The
// hidden file and the directory dir.txt also end in .txt but are not listed.
TEST(UtilsFiles, FileListAddsNamesOnce) {
  ScratchDir dir;
  LibraryCalls lib;
  Touch(dir.path() / "a.txt");
  Touch(dir.path() / "b.txt");
  Touch(dir.path() / ".hidden.txt");
  std::filesystem::create_directories(dir.path() / "dir.txt");
  TStringList list;
  list.Add("a.txt");
  list.Add("b.txt");
  // The first match is added even when present; later ones only when new.
  EXPECT_EQ(lib.Call("FileList", {S(dir.path() / "*.txt"), ObjectToVariant(&list)}).AsInteger(), 1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(2), "a.txt");
  EXPECT_EQ(lib.Call("FileList", {S(dir.path() / "*.none"), ObjectToVariant(&list)}).AsInteger(), 0);
  EXPECT_EQ(list.Count(), 3);
  // A zero reference in place of the list raises instead of counting as an empty result.
  EXPECT_THROW(lib.Call("FileList", {S(dir.path() / "*.txt"), I(0)}), EInvalidCast);
}

TEST(UtilsFiles, ModuleListsThroughTheLauncher) {
  LibraryCalls lib;
  TStringList descriptions, files, names;
  // Without a host the lists stay empty; FilterMacroList keeps its mask lines.
  EXPECT_EQ(lib.Call("MacroList", {ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(), 0);
  // The mask 5 is written to the list as the line "5" for the host to replace. With no host the
  // line stays, so the count is 1.
  EXPECT_EQ(lib.Call("FilterMacroList", {I(5), ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(),
            1);
  EXPECT_EQ(files.Strings(0), "5");

  // A launcher of three modules with page masks 1, 2, 0.
  struct Module {
    const char* Description;
    const char* File;
    int Pages;
  };
  const Module modules[] = {{"One", "one.WZN", 1}, {"Two", "two.WZN", 2}, {"Three", "three.WZN", 0}};
  // This plays the launcher: it receives a request code and a list, and answers by changing that
  // list in place. In the range 1030 to 1033 even codes ask for descriptions and odd ones for file
  // names. Codes 1047 and 1048 do the same for a page mask, and 1049 asks for the page names.
  lib.OnHost = [&](std::int32_t code, Variant& v) {
    auto* list = VariantToObjectAs<TStrings>(v);
    if (!list) return;
    if (code >= 1030 && code <= 1033) {
      for (const Module& m : modules) list->Add(code % 2 == 0 ? m.Description : m.File);
    } else if (code == 1047 || code == 1048) {
      // The mask arrives as the first line of the list that also takes the answer, so it must be
      // read before Clear.
      const int mask = StrToInt(list->Strings(0));
      list->Clear();
      for (const Module& m : modules)
        if (m.Pages & mask) list->Add(code == 1047 ? m.Description : m.File);
    } else if (code == 1049) {
      for (int i = 0; i < 9; ++i) list->Add("page" + IntToStr(i));
    }
  };
  descriptions.Add("stale");
  EXPECT_EQ(lib.Call("MacroList", {ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(), 3);
  EXPECT_EQ(descriptions.Strings(0), "One");
  EXPECT_EQ(files.Strings(2), "three.WZN");
  EXPECT_EQ(lib.Call("RecentMacroList", {ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(), 3);
  // A mask of 0 shares no bit with a module's pages, so nothing is listed and the earlier file
  // names are gone.
  EXPECT_EQ(lib.Call("FilterMacroList", {I(0), ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(),
            0);
  EXPECT_EQ(files.Count(), 0);
  // With 255, masks 1 and 2 each share a bit and are listed. Three has mask 0, matches no filter
  // and is left out, which gives 2.
  EXPECT_EQ(
      lib.Call("FilterMacroList", {I(255), ObjectToVariant(&descriptions), ObjectToVariant(&files)}).AsInteger(), 2);
  EXPECT_EQ(files.Strings(1), "two.WZN");
  EXPECT_EQ(lib.Call("MacroFilterNameList", {ObjectToVariant(&names)}).AsInteger(), 9);

  // Both lists are tested before anything happens.
  lib.Codes.clear();
  EXPECT_THROW(lib.Call("MacroList", {ObjectToVariant(&descriptions), I(0)}), EInvalidCast);
  EXPECT_TRUE(lib.Codes.empty());
  // These are the two descriptions left by the call with mask 255. The refused call did not clear
  // them.
  EXPECT_EQ(descriptions.Count(), 2);
}

TEST(UtilsFiles, DirectoriesAndFetches) {
  ScratchDir dir;
  FakeEnvironment env(dir.path());
  LibraryCalls lib;
  // A real module is compiled and loaded, because the directory and fetch functions work from the
  // file name of the calling module.
  utilstest::CompileModule(dir.path(), "calc", "module\n{\nextfunc integer F()\n{\n  return 0;\n}\n}\n");
  const auto module = MModule::MModuleForImport(AnsiString((dir.path() / "calc.WZN").string()));
  // The library gets a plain pointer, so the local variable must keep the module alive for the
  // calls below.
  lib.Module = module.get();
  const AnsiString moduleDir = ExtractFilePath(module->FileName);
  // An empty directory would make the comparisons below pass without proving anything.
  ASSERT_FALSE(moduleDir.empty());
  EXPECT_EQ(lib.Call("GetDir", {I(11)}).AsString(), moduleDir);
  // The number 99 gives the same directory as 11 rather than an error.
  EXPECT_EQ(lib.Call("GetDir", {I(99)}).AsString(), moduleDir);
  EXPECT_EQ(lib.Call("GetDir", {I(2)}).AsString(), "\\Task\\Macro\\");
  EXPECT_EQ(lib.Call("GetDirConst", {Variant("2")}).AsString(), "\\Task\\Macro\\");
  // GetDirConst takes the number as text: "2" works like GetDir(2), while a word raises.
  EXPECT_THROW(lib.Call("GetDirConst", {Variant("macro")}), Exception);

  // A bare name is fetched into the module's directory; a path is kept.
  EXPECT_TRUE(lib.Call("lorsLoadIfNotExist", {Variant("rep.rvf")}).AsBoolean());
  // From here the environment answers false, and the fetch functions pass that answer on. The
  // requests are still recorded.
  env.FetchAnswer = false;
  EXPECT_FALSE(lib.Call("lorsLoadAlways", {Variant("\\Task\\Media\\a.bmp")}).AsBoolean());
  EXPECT_TRUE(lib.Call("lorsLoadIfUpdated", {Variant("x")}, Variant(true)).AsBoolean() == false);
  lib.Call("lorsLoadOnceIfUpdated", {Variant("y")});
  lib.Call("lorsLoadIfNecessary", {Variant("z")});
  // Fetches are kept in call order, one for each of the five calls, and the indexing below relies
  // on that count.
  ASSERT_EQ(env.Fetches.size(), 5u);
  EXPECT_EQ(env.Fetches[0].first, TLorsPolicy::IfNotExist);
  EXPECT_EQ(env.Fetches[0].second, moduleDir + "rep.rvf");
  EXPECT_EQ(env.Fetches[1].first, TLorsPolicy::Always);
  EXPECT_EQ(env.Fetches[1].second, "\\Task\\Media\\a.bmp");
  EXPECT_EQ(env.Fetches[2].first, TLorsPolicy::IfUpdated);
  EXPECT_EQ(env.Fetches[3].first, TLorsPolicy::OnceIfUpdated);
  EXPECT_EQ(env.Fetches[4].first, TLorsPolicy::IfNecessary);
}

// Two aliases lead to two separate scratch directories, so a table made in one must not be found
// through the other. zkTemp is the database that an empty name stands for.
class UtilsTables : public ::testing::Test {
 protected:
  void SetUp() override {
    Session->AddStandardAlias("zkTemp", AnsiString(dir_.str()), "PARADOX");
    Session->AddStandardAlias("zkUtilsOther", AnsiString(other_.str()), "PARADOX");
  }
  // The session outlives the test, so the aliases must be removed here, while the directories they
  // point to still exist.
  void TearDown() override {
    Session->DeleteAlias("zkTemp");
    Session->DeleteAlias("zkUtilsOther");
  }
  // The table is created but not opened, so a caller that needs its rows or fields must call Open.
  // Dropping the returned pointer frees the object and leaves the file on disk.
  std::unique_ptr<TTable> Make(const char* database, const char* name, std::initializer_list<const char*> fields) {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetDatabaseName(database);
    t->SetTableName(name);
    for (const char* f : fields) t->FieldDefs().Add(f, f[0] == 'N' ? ftInteger : ftString, f[0] == 'N' ? 0 : 10);
    t->CreateTable();
    return t;
  }
  ScratchDir dir_, other_;
  LibraryCalls lib;
};

TEST_F(UtilsTables, ExistDeleteRenameList) {
  Make("zkTemp", "people.db", {"NAME", "NUM"});
  EXPECT_TRUE(lib.Call("TableExists", {Variant(""), Variant("people.db")}).AsBoolean());
  // The same file name under the other alias is not found, so the lookup honours the database.
  EXPECT_FALSE(lib.Call("TableExists", {Variant("zkUtilsOther"), Variant("people.db")}).AsBoolean());
  // An unknown alias is an ordinary false and leaves no error text behind.
  EXPECT_FALSE(lib.Call("TableExists", {Variant("noSuchAlias"), Variant("people.db")}).AsBoolean());
  EXPECT_TRUE(lib.LastError.empty());

  EXPECT_EQ(lib.Call("GetDatabaseDir", {Variant("")}).AsString(), GetAliasPath("zkTemp"));

  TStringList list;
  EXPECT_EQ(lib.Call("TableList", {Variant(""), Variant("*.*"), ObjectToVariant(&list)}).AsInteger(), 1);
  EXPECT_EQ(list.Strings(0), "people.db");

  EXPECT_FALSE(lib.Call("RenameTable", {Variant(""), Variant("none.db"), Variant("x.db")}).AsBoolean());
  EXPECT_TRUE(lib.Call("RenameTable", {Variant(""), Variant("people.db"), Variant("folk.db")}).AsBoolean());
  EXPECT_FALSE(lib.Call("TableExists", {Variant(""), Variant("people.db")}).AsBoolean());
  EXPECT_TRUE(lib.Call("TableExists", {Variant(""), Variant("folk.db")}).AsBoolean());
  // Deleting a missing table also answers false without an error text, unlike the refusal of an
  // open table further down.
  EXPECT_FALSE(lib.Call("DeleteTable", {Variant(""), Variant("none.db")}).AsBoolean());
  EXPECT_TRUE(lib.LastError.empty());
  EXPECT_TRUE(lib.Call("DeleteTable", {Variant(""), Variant("folk.db")}).AsBoolean());
  EXPECT_FALSE(lib.Call("TableExists", {Variant(""), Variant("folk.db")}).AsBoolean());
}

// The task's databases are database components, not aliases: the empty
// name still finds the task's temporary folder, for the directory and the
// table list alike.
TEST_F(UtilsTables, TaskDatabaseWithoutAlias) {
  // With the alias gone, the component below is the one thing that can resolve zkTemp. It points
  // to other_ instead of dir_, so an answer taken from the old alias would show.
  Session->DeleteAlias("zkTemp");
  {
    TDatabase temp(nullptr);
    temp.SetDatabaseName("zkTemp");
    SetTaskDatabasePath(&temp, AnsiString(other_.str()) + "/");
    Make("zkTemp", "task.db", {"NAME"});
    EXPECT_EQ(lib.Call("GetDatabaseDir", {Variant("")}).AsString(), AnsiString(other_.str()) + "/");
    TStringList list;
    EXPECT_EQ(lib.Call("TableList", {Variant(""), Variant("*.db"), ObjectToVariant(&list)}).AsInteger(), 1);
    EXPECT_EQ(list.Text(), "task.db\r\n");
  }
  EXPECT_EQ(lib.Call("GetDatabaseDir", {Variant("")}).AsString(), "");  // neither database nor alias
  // The alias is put back because TearDown deletes it.
  Session->AddStandardAlias("zkTemp", AnsiString(dir_.str()), "PARADOX");
}

TEST_F(UtilsTables, CompareFields) {
  auto a = Make("zkTemp", "a.db", {"NAME", "NUM"});
  auto b = Make("zkTemp", "b.db", {"NUM", "name"});
  auto c = Make("zkTemp", "c.db", {"NAME", "NUM"});
  auto d = Make("zkTemp", "d.db", {"OTHER"});
  TStringList list;
  const auto common = [&](TTable& x, TTable& y) {
    return lib.Call("CommonFieldList", {ObjectToVariant(&x), ObjectToVariant(&y), ObjectToVariant(&list)})
        .AsInteger();
  };
  // The tables have fields in common, but none is counted until they are open.
  EXPECT_EQ(common(*a, *b), 0);  // closed
  a->Open();
  b->Open();
  c->Open();
  d->Open();
  EXPECT_EQ(common(*a, *b), 2);
  EXPECT_EQ(list.Strings(0), "NAME");
  EXPECT_EQ(common(*a, *d), 0);
  // A call that finds nothing in common leaves the two earlier names in the list.
  EXPECT_EQ(list.Count(), 2);
  // Unlike the common field list, this comparison is strict about the fields: a and c agree, while
  // b, with its fields swapped, does not.
  const auto same = [&](TTable& x, TTable& y) {
    return lib.Call("CompareDataSets", {ObjectToVariant(&x), ObjectToVariant(&y)}).AsBoolean();
  };
  EXPECT_TRUE(same(*a, *c));
  EXPECT_FALSE(same(*a, *b));  // other order, other case
  EXPECT_FALSE(same(*a, *d));
  EXPECT_THROW(lib.Call("CompareDataSets", {ObjectToVariant(&list), ObjectToVariant(a.get())}), EInvalidCast);
}

}  // namespace

namespace {

// Rows of people.db (NAME string, NUM integer) as NUM values.
std::vector<int> Nums(const char* database, const char* name) {
  // A table object of its own reads what is on disk. It closes when the function returns, so it
  // does not block a later delete or rename.
  TTable t(nullptr);
  t.SetDatabaseName(database);
  t.SetTableName(name);
  t.Open();
  std::vector<int> nums;
  for (t.First(); !t.Eof(); t.Next()) nums.push_back(t.FieldByName("NUM")->AsInteger());
  return nums;
}

}  // namespace

// Another process has the table open and has written to it: deleting it,
// renaming it, renaming or copying another file over it are all refused
// with the reason, and nothing moves. Closed, the table renames with every
// row the other process posted.
TEST_F(UtilsTables, TableOpenInAnotherProcessIsNotMovedDeletedOrReplaced) {
  // The returned object is dropped at once, so this process does not hold the table when the other
  // one opens it.
  Make("zkTemp", "held.db", {"NAME", "NUM"});
  Touch(dir_.path() / "other.txt", "another file");
  // One pipe runs each way: toParent reports that the rows are posted, and toChild tells the child
  // to close.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The code turns 0 only after the posts and the close have gone through. An exception leaves
    // it at 1, which the check on Release reports.
    int rc = 1;
    try {
      TTable t(nullptr);
      t.SetDatabaseName("zkTemp");
      t.SetTableName("held.db");
      t.Open();
      for (int i = 1; i <= 50; ++i) {
        t.Append();
        t.FieldByName("NUM")->SetAsInteger(i);
        t.Post();
      }
      char go = 1;
      (void)!write(toParent[1], &go, 1);
      (void)!read(toChild[0], &go, 1);  // held open until the parent is done
      t.Close();
      rc = 0;
    } catch (...) {
    }
    // _exit ends the child without returning into the test runner, which would otherwise go on
    // with the fixture's teardown and the remaining tests in a second process.
    _exit(rc);
  }
  // Lets the other process close and end, also when a check below fails.
  struct Holder {
    pid_t pid;
    int fd;
    // Returns the child's exit code, or -1 when it did not exit normally or was already released.
    int Release() {
      if (pid < 0) return -1;
      char go = 1;
      (void)!write(fd, &go, 1);
      int status = 0;
      const bool ended = waitpid(pid, &status, 0) == pid;
      // Marks the child as reaped, so the destructor does not signal and wait a second time after
      // an explicit Release.
      pid = -1;
      return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Holder() { Release(); }
  } holder{child, toChild[1]};
  char c = 0;
  // Blocks until the child has posted its 50 rows. Without this wait the calls below could run
  // before the table is open.
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  const std::filesystem::path held = dir_.path() / "held.db";
  std::error_code ec;
  const auto before = std::filesystem::file_size(held, ec);
  struct Case {
    const char* what;
    // The call is stored and not run here, so each one starts inside the loop with LastError
    // freshly cleared.
    std::function<bool()> call;
    const char* name;      // the name the message gives
    const char* refused;   // what the message says cannot be done
  };
  // In the two "over" cases the message names the target held.db, since that is the open table,
  // and not the file being moved or copied. The first case must yield "held.db: the table is open,
  // here or in another program, and cannot be deleted."
  const std::vector<Case> cases = {
      {"delete", [&] { return lib.Call("DeleteFile", {S(held)}).AsBoolean(); }, "held.db", "deleted"},
      {"rename", [&] { return lib.Call("RenameFile", {S(held), S(dir_.path() / "moved.db")}).AsBoolean(); },
       "held.db", "renamed"},
      {"rename over", [&] { return lib.Call("RenameFile", {S(dir_.path() / "gone.txt"), S(held)}).AsBoolean(); },
       "held.db", "replaced"},
      {"copy over", [&] { return lib.Call("CopyFile", {S(dir_.path() / "other.txt"), S(held)}).AsBoolean(); },
       "held.db", "replaced"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The source must exist, so that the refusal comes from the open target and not from a missing
    // file.
    if (std::string(k.what) == "rename over") Touch(dir_.path() / "gone.txt", "to go over");
    lib.LastError.clear();
    EXPECT_FALSE(k.call());
    // The first line of the error is the general message, and the line with the file name and the
    // refused action comes after it.
    EXPECT_EQ(lib.LastError.substr(0, lib.LastError.find('\n')), "Table is busy.");
    EXPECT_NE(lib.LastError.find(std::string(k.name) + ": the table is open, here or in another program, and cannot be " +
                                 k.refused + "."),
              std::string::npos)
        << lib.LastError;
    ASSERT_TRUE(std::filesystem::exists(held));
    // The size may grow but not shrink, which shows that a refused copy did not truncate the table
    // first.
    EXPECT_GE(std::filesystem::file_size(held, ec), before);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "moved.db"));
  }
  // The refused rename must also leave its source in place.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "gone.txt"));
  // The child has to end before the rename below can succeed. Exit code 0 also confirms that its
  // posts raised nothing.
  ASSERT_EQ(holder.Release(), 0);
  // Closed everywhere: the rename goes through and takes every post along.
  lib.LastError.clear();
  EXPECT_TRUE(lib.Call("RenameFile", {S(held), S(dir_.path() / "moved.db")}).AsBoolean());
  EXPECT_TRUE(lib.LastError.empty());
  // The expected values are 1 to 50 in the order the child posted them, so a lost, repeated or
  // reordered row fails.
  std::vector<int> expected(50);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(Nums("zkTemp", "moved.db"), expected);
  // The same refusal while this process has it open.
  {
    // The block limits how long the table is open: it closes at the brace, and the same delete
    // then succeeds.
    TTable t(nullptr);
    t.SetDatabaseName("zkTemp");
    t.SetTableName("moved.db");
    t.Open();
    EXPECT_FALSE(lib.Call("DeleteFile", {S(dir_.path() / "moved.db")}).AsBoolean());
    EXPECT_NE(lib.LastError.find("moved.db: the table is open"), std::string::npos) << lib.LastError;
  }
  EXPECT_TRUE(lib.Call("DeleteFile", {S(dir_.path() / "moved.db")}).AsBoolean());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "moved.db"));
}
