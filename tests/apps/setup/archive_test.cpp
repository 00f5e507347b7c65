// Installing configuration archives, and the batch mode that creates a task
// from the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "apps/setup/macrolist.h"
#include "apps/setup/setupcore.h"
#include "setuptest.h"
#include "shell/core/companylist.h"

namespace {

// Builds small archives in a scratch tree, installs them into a task folder and checks the files,
// the module list, the registered tasks and the error texts. The same install is driven three
// ways: by direct calls, through the batch function that also registers the task, and by running
// the setup program as a separate process. Some tests kill an install half-way and call
// RecoverInstalls, after which the task must be wholly in its old or its new state. Names inside
// the tests are relative to the scratch root; Sys gives the form handed to the setup code, Native
// the one for the file system and the shell.
class Archives : public SetupTest {
 protected:
  // A base configuration: a module, a data file and the description.
  void MakeBaseConfig(const std::string& archive) {
    // The title and the number 3 are compiled into the module; the install test later expects 3 as
    // the ListCode in the refreshed module list.
    CompileModule("src/Macro/SALES.WZN", Program("Продажи", 3));
    WriteText("src/Data/table.txt", "rows");
    WriteText("src/System/datadefs.xml", "<?xml version=\"1.0\"?><Config/>");
    // Becomes the archive's description. It has two lines on purpose: the listing test expects
    // both back with the CR LF between them.
    WriteText("src/zcfg.txt", "Базовая конфигурация\r\nВторая строка");
    MakeArchive(archive, "src", {"Macro/SALES.WZN", "Data/table.txt", "System/datadefs.xml", "zcfg.txt"});
  }
};

TEST_F(Archives, InstallExpandsIntoTheTaskAndRefreshesTheModuleList) {
  MakeBaseConfig("dist/zotbase.zcf");
  // Not in the archive, so the install must leave it alone, while table.txt below is in the
  // archive and must be overwritten.
  WriteText("task/Data/mine.txt", "kept");
  WriteText("task/Data/table.txt", "old");
  std::vector<AnsiString> steps;
  TSetupProgress progress;
  progress.OnStart = [&](const AnsiString& c) { steps.push_back(c); };
  InstallArchive(Sys("task"), "zotbase.zcf", Sys("dist"), progress);
  EXPECT_TRUE(CheckTaskTree(Sys("task")));
  EXPECT_EQ(ReadText("task/Data/table.txt"), "rows");  // replaced
  EXPECT_EQ(ReadText("task/Data/mine.txt"), "kept");   // other files stay
  TMacroList list;
  // Has to be set before LoadFromXml, which gets no path of its own.
  list.TaskPath = Sys("task");
  list.LoadFromXml();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->FileName, "SALES.WZN");
  EXPECT_EQ(list.GetItem(0)->ListCode, 3);
  // Two steps are announced, and the second is the refresh of the module list, which follows the
  // unpacking because it covers the modules just installed.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(Utf8FromAnsi(steps[1]), "Обновление списка макро приложений...");
}

TEST_F(Archives, EscapingEntryIsRefusedAndNothingIsWritten) {
  // The harmless entry comes first, so an install that wrote entries while still checking names
  // would leave good.txt behind. The second archive tries an absolute path instead of a climb.
  WriteRawZip("dist/zotevil.zcf", {{"Data/good.txt", "good"}, {"../../escaped.txt", "evil"}});
  WriteRawZip("dist/zotabs.zcf", {{"/tmp/zot-setup-escaped.txt", "evil"}});
  EXPECT_ANY_THROW(InstallArchive(Sys("task"), "zotevil.zcf", Sys("dist")));
  EXPECT_ANY_THROW(InstallArchive(Sys("task"), "zotabs.zcf", Sys("dist")));
  EXPECT_FALSE(Exists("escaped.txt"));
  // From the task folder two steps up lead to the parent of the scratch root, so that is where the
  // file would land; the line above covers the root itself.
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "escaped.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/zot-setup-escaped.txt"));
  EXPECT_FALSE(Exists("task/Data/good.txt"));  // all or nothing
  // The refresh of the module list must not run either after a refusal.
  EXPECT_FALSE(Exists("task/Macro/Macros.xml"));
}

TEST_F(Archives, MissingArchiveIsReportedAfterTheTreeIsMade) {
  try {
    InstallArchive(Sys("task"), "zotnone.zcf", Sys("dist"));
    // Reached only if no exception came; it records the failure and leaves the test.
    FAIL() << "no error";
  } catch (const ESetupError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Не возможно создать базовую кофигурацию, отсутствует файл 'zotnone.zcf'");
  }
  // The folders are made before the archive is looked for, so they are there in spite of the
  // error.
  EXPECT_TRUE(CheckTaskTree(Sys("task")));
}

TEST_F(Archives, ListsArchivesWithTheirDescriptions) {
  MakeBaseConfig("dist/zotbase.zcf");
  WriteText("dist/plain/a.txt", "a");
  // Has no zcfg.txt, so the listing must fall back to the default description.
  MakeArchive("dist/zotplain.zcf", "dist/plain", {"a.txt"});
  WriteText("dist/zotbad.zcf", "not an archive");
  WriteText("dist/other.zip", "ignored");
  std::vector<AnsiString> errors;
  // The unreadable zotbad.zcf goes to the error callback and the scan goes on. other.zip has
  // another extension and gives neither a result nor an error, hence two found and one error.
  auto found = ScanArchives(Sys("dist"), [&](const AnsiString& e) { errors.push_back(e); });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].FileName, "zotbase.zcf");
  EXPECT_EQ(Utf8FromAnsi(found[0].Description), "Базовая конфигурация\r\nВторая строка");
  EXPECT_EQ(found[1].FileName, "zotplain.zcf");
  EXPECT_EQ(Utf8FromAnsi(found[1].Description), "Без описания");
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Archives, BatchCreatesTheTaskOnceAndInstalls) {
  MakeBaseConfig("dist/zotxm.zcf");
  // Registers the task and installs the archive in one call.
  CreateTaskFromCommandLine(BatchTaskName(), Sys("task"), "zotxm.zcf", Sys("dist"));
  // The same path in another case and with a trailing backslash: no second entry.
  CreateTaskFromCommandLine(BatchTaskName(), AnsiUpperCase(Sys("task")) + "\\", "zotxm.zcf", Sys("dist"));
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(Utf8FromAnsi(tasks.GetItem(0)->Name), "Без имени");
  // The entry keeps the path as first given; the upper-case spelling of the second call does not
  // replace it.
  EXPECT_EQ(tasks.GetItem(0)->Path, Sys("task"));
  EXPECT_EQ(tasks.GetItem(0)->Type, ctLocal);
  EXPECT_TRUE(Exists("task/Macro/Macros.xml"));
}

// A failed install (no such archive, a file that is no archive) leaves no
// task behind; a task listed before stays listed.
TEST_F(Archives, FailedBatchInstallLeavesNoTaskBehind) {
  WriteText("dist/zotbad.zcf", "not an archive");
  // Two kinds of failure: the archive is not there at all, or it is found but cannot be read.
  for (const char* archive : {"zotmissing.zcf", "zotbad.zcf"}) {
    SCOPED_TRACE(archive);
    EXPECT_ANY_THROW(CreateTaskFromCommandLine(BatchTaskName(), Sys("task"), archive, Sys("dist")));
    TCompanyList tasks;
    tasks.LoadFromRegistry();
    EXPECT_EQ(tasks.Count(), 0);
  }
  MakeBaseConfig("dist/zotxm.zcf");
  CreateTaskFromCommandLine(BatchTaskName(), Sys("task"), "zotxm.zcf", Sys("dist"));
  // Here the task was listed before the failing call, so undoing that call must not remove the
  // entry.
  EXPECT_ANY_THROW(CreateTaskFromCommandLine(BatchTaskName(), Sys("task"), "zotmissing.zcf", Sys("dist")));
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  ASSERT_EQ(tasks.Count(), 1);
  EXPECT_EQ(tasks.GetItem(0)->Path, Sys("task"));
}

// An install killed on the way is undone when the program starts again: the
// task's files are those of the install before, and no temporary file stays.
TEST_F(Archives, KilledInstallIsUndoneAtTheNextStart) {
  MakeBaseConfig("dist/zotxm.zcf");
  CreateTaskFromCommandLine(BatchTaskName(), Sys("task"), "zotxm.zcf", Sys("dist"));
  WriteText("upd/Data/table.txt", "updated rows");
  WriteText("upd/Data/new1.txt", "new");
  WriteText("upd/Data/new2.txt", "new");
  // table.txt stands between two new files, so when the third file is reached the install has both
  // added a file and replaced one, and recovery has to undo both kinds of change.
  MakeArchive("dist/zotupd.zcf", "upd", {"Data/new1.txt", "Data/table.txt", "Data/new2.txt"});
  const pid_t child = fork();
  if (child == 0) {
    TSetupProgress progress;
    int files = 0;
    progress.OnFile = [&](const AnsiString&) {
      // SIGKILL cannot be caught, so no destructor or handler tidies up and the disk stays as the
      // install left it.
      if (++files == 3) raise(SIGKILL);  // two files written, the third begun
    };
    try {
      InstallArchive(Sys("task"), "zotupd.zcf", Sys("dist"), progress);
    } catch (...) {
    }
    // Leaves the child without running the test framework's exit work a second time. A child that
    // gets here has not been killed, which the WIFSIGNALED check in the parent reports.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  RecoverInstalls();
  EXPECT_EQ(ReadText("task/Data/table.txt"), "rows");
  EXPECT_FALSE(Exists("task/Data/new1.txt"));
  // rfind with position 0 is a prefix test: it gives 0 just for names that begin with ".zot-". The
  // whole task tree is walked, not only Data.
  for (const auto& e : std::filesystem::recursive_directory_iterator(Native("task")))
    EXPECT_NE(e.path().filename().string().rfind(".zot-", 0), 0u) << e.path();
}

#ifdef ZOTSETUP_PROGRAM
// The program itself, without a display: exit code 0 and the task made, or
// a message and a non-zero code.
TEST_F(Archives, BatchModeRunsWithoutADisplay) {
  // The archive lies beside the program copied below, while the commands run in the scratch root.
  // The first run names no archive and must still find this one.
  MakeBaseConfig("bin/zotxm.zcf");
  std::filesystem::copy_file(ZOTSETUP_PROGRAM, Native("bin/zotsetup"));
  auto run = [&](const std::string& args, std::string& output) {
    // The cd gives relative paths a known base. The display variables are removed for the run, and
    // ZOT_REGISTRY points it to the test's registry. The error stream is merged into the output so
    // that messages can be checked.
    const std::string cmd =
        "cd '" + root_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ZOT_REGISTRY='" +
        Native("registry").string() + "' '" + Native("bin/zotsetup").string() + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    output.clear();
    while (fgets(buf, sizeof buf, p)) output += buf;
    // pclose waits for the command and returns a wait status, not an exit code; a shell that did
    // not exit normally gives -1.
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  EXPECT_EQ(run("-z '" + Native("task").string() + "'", out), 0) << out;
  EXPECT_TRUE(Exists("task/Macro/SALES.WZN"));
  EXPECT_TRUE(Exists("task/Macro/Macros.xml"));
  TCompanyList tasks;
  tasks.LoadFromRegistry();
  EXPECT_EQ(tasks.Count(), 1);
  // A relative path is registered as the absolute path it names.
  EXPECT_EQ(run("-z rel/task", out), 0) << out;
  // Loading again into the same list replaces its contents: the count is 2, not 1 + 2.
  tasks.LoadFromRegistry();
  ASSERT_EQ(tasks.Count(), 2);
  EXPECT_EQ(tasks.GetItem(1)->Path, Sys("rel/task"));
  EXPECT_TRUE(Exists("rel/task/Macro/Macros.xml"));
  // The failure must show in the exit code and the message must name the archive, as a calling
  // script has nothing else to go by.
  EXPECT_NE(run("-Z '" + Native("task2").string() + "' zotmissing.zcf", out), 0);
  EXPECT_NE(out.find("zotmissing.zcf"), std::string::npos) << out;
}

// "zotsetup -Z" killed at random moments: after the recovery the program
// runs at its next start, the task's files are all those of before the
// install or all those after it, and no temporary file is left.
TEST_F(Archives, BatchInstallKilledAtRandomMoments) {
  std::map<std::string, std::string> before, after;
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    // Spreads the files over four folders: i = 5 gives Data/d1/f5.txt.
    const std::string name = "Data/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt";
    WriteText("src/" + name, "new " + std::to_string(i));
    names.push_back(name);
    after[name] = "new " + std::to_string(i);
    // Half of the files exist beforehand, so the install replaces 200 and adds 200. With different
    // bytes in each state, a half-done install equals neither map.
    if (i % 2 == 0) before[name] = "old " + std::to_string(i);
  }
  MakeArchive("bin/zotupd.zcf", "src", names);
  std::filesystem::copy_file(ZOTSETUP_PROGRAM, Native("bin/zotsetup"));
  // Reads the task's data folder into a map with the same keys as before and after, so whole
  // states compare with ==. A missing folder gives an empty map.
  auto files = [&] {
    std::map<std::string, std::string> now;
    const auto data = Native("task/Data");
    if (std::filesystem::exists(data))
      for (const auto& e : std::filesystem::recursive_directory_iterator(data))
        if (e.is_regular_file())
          now["Data/" + std::filesystem::relative(e.path(), data).string()] =
              ReadText("task/" + ("Data/" + std::filesystem::relative(e.path(), data).string()));
    return now;
  };
  // Counts over the whole task folder, as temporary files need not lie under Data.
  auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Native("task")))
      if (e.path().filename().string().rfind(".zot-", 0) == 0) ++n;
    return n;
  };
  // Puts back the old state of Data only. The other task folders and the registry entry stay from
  // the runs before.
  auto reset = [&] {
    std::filesystem::remove_all(Native("task/Data"));
    for (const auto& [name, bytes] : before) WriteText("task/" + name, bytes);
  };
  auto start = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      // Set after the fork, so the environment of the test process itself does not change.
      setenv("ZOT_REGISTRY", Native("registry").c_str(), 1);
      unsetenv("DISPLAY");
      const std::string prog = Native("bin/zotsetup").string(), task = Native("task").string();
      execl(prog.c_str(), prog.c_str(), "-Z", task.c_str(), "zotupd.zcf", static_cast<char*>(nullptr));
      // Reached only if execl fails; the code 127 then fails the check of the first, undisturbed
      // run.
      _exit(127);
    }
    return pid;
  };
  reset();
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  // This run is left to finish: it shows that the install works and gives the time span from which
  // the moments of the kills are drawn.
  waitpid(start(), &status, 0);
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(files(), after);
  // A fixed seed gives the same series of random numbers, though the moments still vary with the
  // measured span.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<long> at(0, span);
  // Counted for the printed summary only. How many runs fall on each side depends on timing, so
  // the test sets no condition on it.
  int undone = 0, done = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    reset();
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
    // May come after the program has ended. That does no harm: until waitpid collects the child
    // its process number is not given to another process.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // Must come before the files are read, as a killed install may have left a mixture.
    RecoverInstalls();  // what the program does when it starts
    const auto now = files();
    EXPECT_TRUE(now == before || now == after) << now.size() << " files";
    EXPECT_EQ(leftovers(), 0);
    (now == before ? undone : done)++;
  }
  std::printf("install %lld us; killed installs: %d undone, %d finished\n", static_cast<long long>(span), undone,
              done);
}
#endif

// An archive stores files only: the users its users file lists get their
// folders Users\User<N>\Macro.sys when it is installed, so they can log in.
TEST_F(Archives, InstalledUsersGetTheirFolders) {
  // Directory differs from both the section number and the ID for the second user, so the test
  // shows which value names the folder: User_2 with Directory=3 gets User3, and User2 must not
  // appear.
  WriteText("src/Users/Users.ini",
            "[Users]\nUserCount=2\n[User_1]\nName=A\nDirectory=1\nID=1\n"
            "[User_2]\nName=B\nDirectory=3\nID=2\n");
  MakeArchive("dist/zotusers.zcf", "src", {"Users/Users.ini"});
  InstallArchive(Sys("task"), "zotusers.zcf", Sys("dist"));
  EXPECT_TRUE(Exists("task/Users/User1/Macro.sys"));
  EXPECT_TRUE(Exists("task/Users/User3/Macro.sys"));
  EXPECT_FALSE(Exists("task/Users/User2"));
}

#ifdef ZOTMKCFG_PROGRAM
// The build's standard configuration: the demo task as an archive with its
// description and module list, the extra folders merged under their task
// folder, nothing of the staging Temp folder; a folder outside the task is
// refused.
TEST_F(Archives, StandardConfigurationToolMergesExtraFolders) {
  WriteText("help/index.xml", "<page/>");
  WriteText("help/sub/a.xml", "<page/>");
  // The extra argument has the form folder=task folder: "help=Media" puts help/sub/a.xml into the
  // archive as Media/sub/a.xml.
  auto run = [&](const std::string& extra) {
    const std::string cmd = "'" + std::string(ZOTMKCFG_PROGRAM) + "' '" + Native("out/zotxm.zcf").string() + "' '" +
                            ZOT_DEMO_SOURCES + "' '" + extra + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The output folder is made before the tool is run.
  MakeDirs("out");
  ASSERT_EQ(run(Native("help").string() + "=Media"), 0);
  TCompress reader(nullptr);
  TStringList entries;
  reader.ScanCompressedFile(Sys("out/zotxm.zcf"), &entries);
  std::vector<std::string> names;
  // The names are copied out first, because FreeFileList below releases the scanned list.
  for (int i = 0; i < entries.Count(); ++i) names.push_back(Utf8FromAnsi(entries.Strings(i)));
  TCompress::FreeFileList(&entries);
  // Compares with forward slashes, whichever separator the archive's names use. The loop takes
  // each name by value, so the stored names stay unchanged.
  auto has = [&](const std::string& n) {
    for (std::string x : names) {
      std::replace(x.begin(), x.end(), '\\', '/');
      if (x == n) return true;
    }
    return false;
  };
  for (const char* n :
       {"zcfg.txt", "Macro/Macros.xml", "Macro/DEMO.WZN", "Macro/PEOPLE.rvf", "System/datadefs.xml",
        "System/Macro.sys/ZK_START.WZN", "Users/User1/Menu.ini", "Media/index.xml", "Media/sub/a.xml"})
    EXPECT_TRUE(has(n)) << n;
  for (const std::string& n : names) EXPECT_NE(n.rfind("Temp", 0), 0u) << n;
  EXPECT_NE(Utf8FromAnsi(ReadArchiveDescription(Sys("out/zotxm.zcf"))).find("Стандартная конфигурация"),
            std::string::npos);
  // The target climbs out of the task folder, so the tool must end with code 1, not merely leave
  // the folder out.
  EXPECT_EQ(run(Native("help").string() + "=../elsewhere"), 1);
  // The staging tree beside the archive must be gone even after the refused run.
  EXPECT_FALSE(Exists("out/zotxm.zcf.tree"));
}
#endif

}  // namespace
