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

#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "shell/demotask.h"
#include "sync/fsdemo.h"
#include "tests/tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

// Quotes one shell word, so spaces and Cyrillic letters pass unchanged. The text must not contain
// a single quote, which would end the word early.
std::string TaskQuote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs zrun with `args` in the directory `cwd`.
Result Zrun(const fs::path& cwd, const std::string& args) {
  // The directory change happens in the command's shell, so the test process keeps its own current
  // directory. If cd fails, && keeps zrun from running in the wrong tree.
  return RunCommand("cd " + TaskQuote(cwd) + " && '" + ZRUN_PATH + "' " + args + " 2>/dev/null");
}

fs::path TaskFixture(const std::string& name) { return fs::path(ZOT_FIXTURES) / "macro" / "bind" / name; }

class ZrunTask : public ToolScratchTest {
 protected:
  // Looks for a table file whatever the case of its name on disk: "PERSONS.DBF" is lowered to
  // "persons.dbf" and matches the name "persons". `name` must be given in lower case without
  // extension, and `folder` must exist, because directory_iterator throws otherwise.
  static bool HasTable(const fs::path& folder, const std::string& name) {
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string file = e.path().filename().string();
      // The cast to unsigned char matters for non-ASCII file names, as tolower is undefined for
      // negative values other than EOF.
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (file == name + ".dbf") return true;
    }
    return false;
  }
};

// Shared by the exec and run tests, since the same source must print the same values whether it is
// compiled on the fly or beforehand.
const char* const kPeopleOutput =
    "t = TTable\ndatabase = \"zkTemp\"\nname = \"Петров\"\nfilter = \"name = 'Иванов'\"\nfields = \"NAME\"\n"
    "desc = \"\"\ncount = 2\nmatches = 1\noptions = 8\nexists = true\nfound = true\nrenamed = true\n";

TEST_F(ZrunTask, TableLandsInTheCurrentTaskTreesTempFolder) {
  fs::copy_file(TaskFixture("people.z"), dir_ / "people.z");
  const Result r = Zrun(dir_, "exec people.z");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kPeopleOutput);
  // Fatal on purpose: HasTable below would throw on a missing folder.
  ASSERT_TRUE(fs::is_directory(dir_ / "Temp"));
  EXPECT_TRUE(fs::is_directory(dir_ / "Data"));
  EXPECT_TRUE(HasTable(dir_ / "Temp", "persons"));
  // The macro reports renamed = true, so the table must be found under its new name only.
  EXPECT_FALSE(HasTable(dir_ / "Temp", "people"));
}

TEST_F(ZrunTask, RunWithANamedTask) {
  fs::create_directories(dir_ / "build");
  fs::copy_file(TaskFixture("people.z"), dir_ / "build" / "people.z");
  // Fatal because the copy below needs the people.WZN that compile writes beside the source.
  ASSERT_EQ(Zrun(dir_ / "build", "compile people.z").exitCode, 0);
  fs::create_directories(dir_ / "Task" / "Macro");
  fs::copy_file(dir_ / "build" / "people.WZN", dir_ / "Task" / "Macro" / "people.WZN");
  // zrun starts in "build" while --task names another tree, which shows that the named task takes
  // precedence over the current directory.
  const Result r =
      Zrun(dir_ / "build", "run " + TaskQuote(dir_ / "Task/Macro/people.WZN") + " --task " + TaskQuote(dir_ / "Task"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kPeopleOutput);
  EXPECT_TRUE(HasTable(dir_ / "Task" / "Temp", "persons"));
  // A plain exists is used here because "build/Temp" may not have been created at all, and it then
  // simply returns false.
  EXPECT_FALSE(fs::exists(dir_ / "build" / "Temp" / "persons.dbf"));
}

TEST_F(ZrunTask, FormButtonHandlerFillsTheList) {
  fs::copy_file(TaskFixture("fill.z"), dir_ / "fill.z");
  {
    // The form fixture is UTF-8 and is converted to the ANSI code page before it becomes binary.
    // The block closes fill.DFM before zrun reads it.
    std::ifstream in(TaskFixture("fill.txt"), std::ios::binary);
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

// A workstation folder of a file-server task (the demo's): zrun sets up the
// manager and loaders as the main program does for that type, so a macro
// reaches the shared store (its three records) without the windows, and
// loads them into the workstation's copy.
class ZrunSharedTask : public ToolScratchTest {};

TEST_F(ZrunSharedTask, FileServerWorkstationReachesTheSharedStore) {
  os::InstallFileNameMapper();
  PrepareFileServerDemo((dir_ / "fs").string(), ZOT_SOURCE_DIR "/examples/demo", PrepareDemoTask);
  // The macro takes the server's record count before LoadFromServer and the local count after it,
  // so equal numbers show that the records arrived. It reopens the table only if loading left it
  // inactive. The source is stored in the ANSI code page because it contains Cyrillic user names.
  std::ofstream(dir_ / "count.z", std::ios::binary) << AnsiFromUtf8(
      "program(\"count\", 1)\n{\nvar TPDTable t;\nvar integer server, local;\nvar bool shared;\n"
      "var string anna, two;\nmain\n{\n"
      "  shared = IsNetFunctionality();\n  anna = GetServerIDByUser(\"анна\");\n  two = GetServerUserByID(\"2\");\n"
      "  t.DatabaseName = \"zkPrimDocs\";\n  t.TableName = \"entries.dbf\";\n"
      "  t.StampFieldName = \"STAMP\";\n  t.UserFieldName = \"USERID\";\n  t.OwnerFieldName = \"OWNER\";\n"
      "  t.SyncFieldName = \"SYNC\";\n  t.UpdTableName = \"entupd.dbf\";\n  t.RemoteTableName = \"ENTRIES\";\n"
      "  t.BackupEnabled = true;\n  t.UpdTableEnabled = true;\n  t.Open();\n"
      "  server = t.ServerRecordsCount();\n  t.LoadFromServer();\n  if (not t.Active) t.Open();\n"
      "  local = t.RecordCount;\n  t.Active = false;\n}\n}\n");
  const fs::path ws = dir_ / "fs" / "ws2";
  // The ZOT_REGISTRY assignment applies to this one command. The registry file holds the task
  // list, in which OpenSharedTask looks for an entry whose path is the --task directory, so both
  // must belong to the same workstation. Standard error is not discarded here and is shown if the
  // exit code is wrong.
  const Result r = RunCommand("ZOT_REGISTRY=" + TaskQuote(ws / "registry.txt") + " '" + ZRUN_PATH + "' exec " +
                              TaskQuote(dir_ / "count.z") + " --task " + TaskQuote(ws) + " --user " + TaskQuote("Борис"));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Globals are printed in declaration order: the table, the integers, the bool, then the strings.
  // Three records on the server and three locally mean the whole store was loaded.
  EXPECT_EQ(r.out, "t = TPDTable\nserver = 3\nlocal = 3\nshared = true\nanna = \"1\"\ntwo = \"Борис\"\n");
}
