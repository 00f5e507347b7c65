// A report built by a macro that zrun runs headlessly: the template beside
// the module in the task's macro folder, the report module generated,
// compiled and run, and the report saved in the task's report folder. The
// calling module has the template's name, as report macros often do: the
// report module of that name is still the one that runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "tests/tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

// Text styles 6 and 7 of the template are the marker and code styles.
void WriteTemplate(const fs::path& file) {
  TRVStyle style(nullptr);
  style.TextStyles()->Add()->StyleName = "_Mark";
  style.TextStyles()->Add()->StyleName = "_Code";
  TRVDocData doc(&style);
  doc.AddNL("Report [#Title]", 0, 0);
  doc.AddNL("[BAND1>]", 6, 0);
  doc.AddNL("[#Name] = [#Sum]", 0, 0);
  doc.AddNL("[<BAND1]", 6, 0);
  TRVFOptions o;
  o << rvfoSaveTextStyles << rvfoSaveParaStyles;
  std::ofstream(file, std::ios::binary) << RVFWrite(doc, &style, o, TRVFDocumentInfo());
}

const char* const kBuildReportSource =
    "program(\"sales\", 1)\n{\n"
    "var TDataObject d;\nvar variant v;\nvar integer r;\n"
    "main\n{\n"
    "  d.Values.AddValue(\"Title\", \"Sales\");\n"
    "  d.AppendRecordEx(1);\n"
    "  d.CurrentRecord.AddValue(\"Name\", \"N1\");\n"
    "  d.CurrentRecord.AddValue(\"Sum\", \"2\");\n"
    "  d.AppendRecordEx(1);\n"
    "  d.CurrentRecord.AddValue(\"Name\", \"N2\");\n"
    "  d.CurrentRecord.AddValue(\"Sum\", \"4\");\n"
    "  v = 0;\n"
    "  r = BuildReport(\"sales.rvf\", \"Sales report\", d, v, 1);\n"
    "}\n}\n";

class ZrunBuildReport : public ToolScratchTest {};

TEST_F(ZrunBuildReport, ReportBuiltRunAndSavedHeadless) {
  const fs::path task = dir_ / "Task";
  for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys"})
    fs::create_directories(task / d);
  WriteTemplate(task / "Macro" / "sales.rvf");
  std::ofstream(dir_ / "sales.z", std::ios::binary) << kBuildReportSource;
  const std::string zrun = std::string("'") + ZRUN_PATH + "'";
  const ToolResult compiled = RunCommand("cd " + ShellQuote(dir_) + " && " + zrun + " compile sales.z -o " +
                                         ShellQuote(task / "Macro" / "sales.WZN"));
  ASSERT_EQ(compiled.exitCode, 0) << compiled.out;
  const ToolResult r = RunCommand("cd " + ShellQuote(dir_) + " && " + zrun + " run " +
                                      ShellQuote(task / "Macro" / "sales.WZN") + " --task " + ShellQuote(task),
                                  dir_ / "err.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("r = 0\n"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::exists(task / "Report" / "Work" / "sales.WZN"));
  ASSERT_TRUE(fs::exists(task / "Report" / "sales.rvf")) << r.err;
  // The saved document holds the lines with their fields filled in.
  const std::string saved = ReadWholeFile(task / "Report" / "sales.rvf");
  for (const char* line : {"Report Sales", "N1 = 2", "N2 = 4"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  EXPECT_EQ(saved.find("[#Name]"), std::string::npos);
}

// The template is found where the main program finds it: beside the module
// (run) or beside the source, where the compiler program puts the module
// (exec): without a task in any folder, with a task in the task's macro
// folder. The report module built from it reads it there too, so the report
// holds the template's lines filled in.
TEST_F(ZrunBuildReport, TemplateBesideTheSourceOrModule) {
  const fs::path work = dir_ / "work";
  const fs::path task = dir_ / "Task";
  fs::create_directories(work);
  for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys"})
    fs::create_directories(task / d);
  WriteTemplate(work / "sales.rvf");
  WriteTemplate(task / "Macro" / "sales.rvf");
  // The report as built, copied to the current directory.
  std::string source = kBuildReportSource;
  source.insert(source.rfind("}\n}"), "  CopyFile(GetDir(dcReportDir) + \"sales.rvf\", \"built.rvf\");\n");
  std::ofstream(work / "sales.z", std::ios::binary) << source;
  std::ofstream(task / "Macro" / "sales.z", std::ios::binary) << source;
  const std::string zrun = std::string("'") + ZRUN_PATH + "'";
  ASSERT_EQ(RunCommand("cd " + ShellQuote(work) + " && " + zrun + " compile sales.z").exitCode, 0);
  struct Case {
    fs::path from;
    std::string args;
  };
  for (const Case& c : {Case{work, "exec sales.z"}, Case{dir_, "exec " + ShellQuote(work / "sales.z")},
                        Case{task / "Macro", "exec sales.z --task " + ShellQuote(task)}, Case{work, "run sales.WZN"},
                        Case{dir_, "run " + ShellQuote(work / "sales.WZN")}}) {
    SCOPED_TRACE(c.args);
    fs::remove(c.from / "built.rvf");
    const ToolResult r = RunCommand("cd " + ShellQuote(c.from) + " && " + zrun + " " + c.args, dir_ / "err.txt");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("r = 0\n"), std::string::npos) << r.out << r.err;
    const std::string built = ReadWholeFile(c.from / "built.rvf");
    for (const char* line : {"Report Sales", "N1 = 2", "N2 = 4"})
      EXPECT_NE(built.find(line), std::string::npos) << line << "\n" << r.err;
  }
}

}  // namespace
