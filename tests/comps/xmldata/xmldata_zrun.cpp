// The macro library's dataset XML functions run through zrun as the main
// program runs them: the task's definitions tree from its System folder,
// the table in the task's temporary database, failures as false and the
// last error text, tables outside the task refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/rtl/ansistring.h"
#include "tests/common/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Runs a macro in a separate zrun process and judges it from outside, by its printed variables and
// the files it leaves. The fixture lays out a task folder in a temporary directory, Write puts the
// definitions and the macro there, Zrun starts the program and collects its output, and Slurp
// reads back the saved XML. Text is UTF-8 in this source and in the output compared, but ANSI in
// the files, so Write and the file comparison convert it.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Binary mode keeps the "\r\n" line ends that the expected XML spells out; a file that cannot be
// opened gives an empty text.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class XmlDataMacro : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-xmlmacro");
    dir_ = tmp_->path();
    // Write does not create folders, so System has to exist before the definitions are written.
    fs::create_directories(dir_ / "Task" / "System" / "Macro.sys");
  }
  void TearDown() override { tmp_.reset(); }
  void Write(const fs::path& to, const std::string& utf8) {
    std::ofstream(dir_ / to, std::ios::binary) << AnsiFromUtf8(utf8);
  }
  std::string Zrun(const std::string& args) {
    // The cd lets the macro be named by a relative path, and 2>&1 brings error messages into the
    // text shown when a check fails.
    const std::string command = "cd " + Quote(dir_) + " && '" + ZRUN_PATH + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    // exit_ keeps its -1 here, so a command that could not start fails the exit check on the first
    // run.
    if (pipe == nullptr) return out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the process and returns its wait status, not the bare exit code; 0 still
    // means a normal end with code 0.
    exit_ = ::pclose(pipe);
    return out;
  }
  std::optional<zottest::TempDir> tmp_;
  fs::path dir_;
  int exit_ = -1;
};

TEST_F(XmlDataMacro, TheFiveFunctionsThroughZrun) {
  // Other stands before Acc, so taking simply the first table would fail. The macro later asks for
  // "acc", so the name must be found whatever its case.
  Write("Task/System/datadefs.xml",
        "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<xmlData><TableDefs>"
        "<Table Name=\"Other\"><FieldDefs><FD N=\"ID\" T=\"1\" S=\"4\" /></FieldDefs></Table>"
        "<Table Name=\"Acc\"><FieldDefs><FD N=\"ID\" T=\"3\" /><FD N=\"NOTE\" T=\"1\" S=\"20\" "
        "DisplayLabel=\"Примечание\" /></FieldDefs><IndexDefs><IX N=\"BYID\" F=\"ID\" /></IndexDefs></Table>"
        "</TableDefs></xmlData>");
  // Full paths, because they are pasted into the macro text and out is read again by this process.
  const std::string out = (dir_ / "out.xml").string(), none = (dir_ / "none.xml").string();
  // One record is posted to t, saved in two forms and loaded into u, hence the count of 1.
  // GetLastError is read right after each failing load, so the second failure cannot hide the
  // first message. From the task's Temp folder "../../outside" leads to the test directory itself,
  // above the task.
  Write("xml.z",
        "program(\"XmlData\", 1)\n{\n"
        "var TTable t, u, v;\n"
        "var bool created, checked, other, saved, plain, loaded, missing, outside;\n"
        "var string label, missingError, outsideError;\n"
        "var integer count;\n"
        "main\n{\n"
        "  t.TableName = \"acc\";\n"
        "  created = CreateFromDatadefs(t, \"Acc\", xttFieldDefs + xttFieldProperties + xttIndexDefs + xttData, "
        "true);\n"
        "  label = t.FieldByName(\"NOTE\").DisplayLabel;\n"
        "  t.Append();\n  t.FieldByName(\"ID\").AsInteger = 7;\n  t.FieldByName(\"NOTE\").AsString = \"семь\";\n"
        "  t.Post();\n"
        "  checked = CheckFromDatadefs(t, \"acc\", xttFieldDefs + xttIndexDefs);\n"
        "  other = CheckFromDatadefs(t, \"Other\", xttFieldDefs);\n"
        "  saved = SaveToXMLFile(t, \"" +
            out +
            "\", xttFieldDefs + xttData + 64);\n"
            "  plain = SaveToXMLFileEx(t, \"" +
            out +
            ".plain\", xttFieldDefs + xttData, false);\n"
            "  u.TableName = \"copy\";\n"
            "  loaded = LoadFromXMLFile(u, \"" +
            out +
            "\", 63);\n"
            "  count = u.RecordCount;\n"
            "  missing = LoadFromXMLFile(u, \"" +
            none +
            "\", 63);\n"
            "  missingError = GetLastError();\n"
            "  v.TableName = \"../../outside\";\n"
            "  outside = LoadFromXMLFile(v, \"" +
            out +
            "\", 63);\n"
            "  outsideError = GetLastError();\n"
            "}\n}\n");
  const std::string got = Zrun("exec xml.z --task " + Quote(dir_ / "Task"));
  EXPECT_EQ(exit_, 0) << got;
  // Each variable is looked for as a "name = value" line anywhere in the output, so their order
  // does not matter.
  for (const char* line :
       {"created = true\n", "label = \"Примечание\"\n", "checked = true\n", "other = false\n", "saved = true\n",
        "plain = true\n", "loaded = true\n", "count = 1\n", "missing = false\n", "outside = false\n"})
    EXPECT_NE(got.find(line), std::string::npos) << line << got;
  // The closing quote is left out of the searched text, so more may follow the path in the
  // message.
  EXPECT_NE(got.find("missingError = \"Cannot open file " + none), std::string::npos) << got;
  EXPECT_NE(got.find("outsideError = \"Таблица вне каталогов задачи"), std::string::npos) << got;
  // SaveToXMLFile writes with the definitions: the reference form.
  EXPECT_EQ(
      Slurp(out),
      "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<xmlData>\r\n<FieldDefs Name=\"Acc\" />\r\n<Rows>\r\n"
      "<R>\r\n<F N=\"ID\" V=\"7\" />\r\n<F N=\"NOTE\" V=\"" +
          AnsiFromUtf8("семь") + "\" />\r\n</R>\r\n</Rows>\r\n</xmlData>\r\n");
  // With false as its last argument SaveToXMLFileEx writes the fields out in full, where the form
  // above only names the table.
  EXPECT_NE(Slurp(out + ".plain").find("<FD Name=\"NOTE\" Type=\"1\" Size=\"20\" />"), std::string::npos);
  // The bare name "copy" ended up as a file in the task's Temp folder, and the refused load left
  // nothing outside it.
  EXPECT_TRUE(fs::exists(dir_ / "Task" / "Temp" / "copy.dbf"));
  EXPECT_FALSE(fs::exists(dir_ / "outside.dbf"));
}

}  // namespace
