// zrun with the task's databases: a macro's table without a database name
// lands in the Temp folder of the task tree (named with --task, or the
// current directory), and a module form's button handler fills its list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "tests/tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs zrun with `args` in the directory `cwd`.
Result Zrun(const fs::path& cwd, const std::string& args) {
  return RunCommand("cd " + Quote(cwd) + " && '" + ZRUN_PATH + "' " + args + " 2>/dev/null");
}

fs::path Fixture(const std::string& name) { return fs::path(ZOT_FIXTURES) / "macro" / "bind" / name; }

class ZrunTask : public ToolScratchTest {
 protected:
  static bool HasTable(const fs::path& folder, const std::string& name) {
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string file = e.path().filename().string();
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (file == name + ".dbf") return true;
    }
    return false;
  }
};

const char* const kPeopleOutput =
    "t = TTable\ndatabase = \"zkTemp\"\nname = \"Петров\"\nfilter = \"name = 'Иванов'\"\nfields = \"NAME\"\n"
    "desc = \"\"\ncount = 2\nmatches = 1\noptions = 8\nexists = true\nfound = true\nrenamed = true\n";

TEST_F(ZrunTask, TableLandsInTheCurrentTaskTreesTempFolder) {
  fs::copy_file(Fixture("people.z"), dir_ / "people.z");
  const Result r = Zrun(dir_, "exec people.z");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kPeopleOutput);
  ASSERT_TRUE(fs::is_directory(dir_ / "Temp"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Data"));
  EXPECT_TRUE(HasTable(dir_ / "Temp", "persons"));
  EXPECT_FALSE(HasTable(dir_ / "Temp", "people"));
}

TEST_F(ZrunTask, RunWithANamedTask) {
  fs::create_directories(dir_ / "build");
  fs::copy_file(Fixture("people.z"), dir_ / "build" / "people.z");
  ASSERT_EQ(Zrun(dir_ / "build", "compile people.z").exitCode, 0);
  fs::create_directories(dir_ / "Task" / "Macro");
  fs::copy_file(dir_ / "build" / "people.WZN", dir_ / "Task" / "Macro" / "people.WZN");
  const Result r = Zrun(dir_ / "build", "run " + Quote(dir_ / "Task/Macro/people.WZN") + " --task " + Quote(dir_ / "Task"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kPeopleOutput);
  EXPECT_TRUE(HasTable(dir_ / "Task" / "Temp", "persons"));
  EXPECT_FALSE(fs::exists(dir_ / "build" / "Temp" / "persons.dbf"));
}

TEST_F(ZrunTask, FormButtonHandlerFillsTheList) {
  fs::copy_file(Fixture("fill.z"), dir_ / "fill.z");
  {
    std::ifstream in(Fixture("fill.txt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    TStringStream input(AnsiFromUtf8(text.str()));
    TFileStream output((dir_ / "fill.DFM").string(), fmCreate);
    ObjectTextToResource(input, output);
  }
  const Result r = Zrun(dir_, "exec fill.z");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "FillForm = TForm\nEdit1 = TEdit\nListBox1 = TListBox\nButton1 = TButton\nclicks = 2\ncount = 2\n"
            "first = \"один\"\nlast = \"два\"\n");
}

}  // namespace
