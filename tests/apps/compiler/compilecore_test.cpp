// The compiler program's commands without windows: the title rule, search,
// the compile command (errors, listings, the module kept on a failure),
// compile-all lists, the definitions file and its reading by the main
// program's reader, and the settings file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "apps/compiler/compilecore.h"
#include "bindings/registration.h"
#include "macro/common/moduleformat.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/mdefs.h"
#include "macro/runtime/runner.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/rtl/streams.h"
#include "tests/common/tempdir.h"

using namespace zotcomp;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF and module bytes exactly as stored. A file that can't be opened yields
// an empty string, the same as an empty file, so a test that must tell the two apart checks for
// existence or non-emptiness itself.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// step already sees the complete file. An existing file is truncated first.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Fixture for tests that touch the disk. googletest builds a new object for each test, so modules
// written by one test are not found by the next.
class ZcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zotcomp");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }
  // Gives the path in native form with "/" separators. Tests that need the "\" form pass the
  // result through os::PathFromNative.
  AnsiString P(const std::string& name) const { return (dir_ / name).string(); }
  // Compiles text held in memory. FileName only says where the source would be, and no source file
  // is written, so after a successful call the directory gains the module alone. Tests that count
  // files or compile through a list rely on this.
  TCompileResult Compile(const std::string& name, const std::string& text, bool listings = false) {
    TCompileRequest r;
    r.Text = text;
    r.FileName = P(name);
    r.Listings = listings;
    return CompileText(r);
  }
  // Optional so that the directory is made in SetUp and let go in TearDown, instead of living as
  // long as the fixture object. dir_ is a copy of its path and is meaningful only between those
  // two calls.
  std::optional<zottest::TempDir> tmp_;
  fs::path dir_;
};

}  // namespace

TEST(ZcRules, TitleAndUnnamed) {
  EXPECT_EQ(TitleFor(""), AnsiString(kAppTitle));
  // The literals here are UTF-8 while the title is Windows-1251, so the result is converted before
  // comparing.
  EXPECT_EQ(Utf8FromAnsi(TitleFor("noname.z")), "Компилятор.ЗОТ (noname.z)");
  EXPECT_EQ(Utf8FromAnsi(TitleFor("\\home\\a\\X.z")), "Компилятор.ЗОТ (\\home\\a\\X.z)");
  EXPECT_TRUE(IsUnnamed("noname.z"));
  EXPECT_FALSE(IsUnnamed("\\work\\noname.z"));  // the whole name is compared
  // Letter case counts too: only the exact lower-case name is taken as unnamed.
  EXPECT_FALSE(IsUnnamed("NONAME.Z"));
}

TEST(ZcRules, FindFrom) {
  // "Program x;" fills offsets 0 to 9 and CR LF 10 and 11, so "program" starts at 12. It and its
  // "y;" end at 21, a blank is at 22, and "PROGRAM" starts at 23, making 30 characters in all.
  const AnsiString text = "Program x;\r\nprogram y; PROGRAM";
  EXPECT_EQ(FindFrom(text, "program", 0, false), 0);
  // The start offset itself is included in the search. Starting at 1 therefore skips the match at
  // 0 and finds 12, which is how a repeated search moves on: previous match plus one.
  EXPECT_EQ(FindFrom(text, "program", 1, false), 12);
  EXPECT_EQ(FindFrom(text, "program", 0, true), 12);
  EXPECT_EQ(FindFrom(text, "program", 13, false), 23);
  EXPECT_EQ(FindFrom(text, "program", 24, false), -1);
  EXPECT_EQ(FindFrom(text, "m", static_cast<int>(text.size()), false), -1);  // at the end: nothing
  EXPECT_EQ(FindFrom(text, "", 0, false), -1);
  // Case folding has to work for Cyrillic in Windows-1251 as well. Six letters and a blank put the
  // second word at 7; without conversion to one byte per letter the offset would be different.
  EXPECT_EQ(FindFrom(AnsiFromUtf8("Привет ПРИВЕТ"), AnsiFromUtf8("привет"), 1, false), 7);
}

TEST_F(ZcTest, PathsOfACompile) {
  TCompSettings s;
  TCompilePaths p = PathsFor("\\w\\src\\Book.z", s);
  EXPECT_EQ(p.WorkDir, "\\w\\src\\");
  EXPECT_EQ(p.FormFile, "\\w\\src\\Book.DFM");
  EXPECT_EQ(p.ModuleFile, "\\w\\src\\Book.WZN");
  // With no directories set, both fall back to the source's own directory.
  EXPECT_EQ(p.SystemDir, "\\w\\src\\");
  EXPECT_EQ(p.UserDir, "\\w\\src\\");
  s.SystemDir = "\\sys";
  s.UserDir = "\\usr\\";
  p = PathsFor("noname.z", s);
  EXPECT_EQ(p.WorkDir, "");
  EXPECT_EQ(p.ModuleFile, "noname.WZN");
  EXPECT_EQ(p.SystemDir, "\\sys\\");
  EXPECT_EQ(p.UserDir, "\\usr\\");
}

TEST_F(ZcTest, CompileWritesTheModuleOfTheEditorText) {
  const TCompileResult r =
      Compile("Ok.z", "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n  var integer i;\r\n  i = 1;\r\n}\r\n}\r\n");
  ASSERT_TRUE(r.Ok) << Utf8FromAnsi(r.Message);
  const std::string bytes = ReadBytes(dir_ / "Ok.WZN");
  // More than a header must be there, so a file holding the header and no body would not pass. It
  // is an ASSERT because a missing file reads as empty.
  ASSERT_GT(bytes.size(), macro::kHeaderSize);
  EXPECT_EQ(r.ModuleFile, P("Ok.WZN"));
}

TEST_F(ZcTest, CompileErrorsGiveLineColumnAndOffset) {
  // An undeclared name on line 3: the error's offset points into that line.
  const std::string text = "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n  zz = 1;\r\n}\r\n}\r\n";
  const TCompileResult r = Compile("Bad.z", text);
  ASSERT_FALSE(r.Ok);
  // LoadError stays false because the source itself was at fault.
  EXPECT_FALSE(r.LoadError);
  EXPECT_FALSE(r.ErrorLines.empty());
  EXPECT_EQ(r.Line, 5);
  ASSERT_GT(r.ErrorPos, 0);
  // The offset lands on line 5 (index 4) of the text.
  const int line5 = static_cast<int>(text.find("  zz"));
  EXPECT_GE(r.ErrorPos, line5);
  EXPECT_LE(r.ErrorPos, line5 + 6);
  EXPECT_FALSE(fs::exists(dir_ / "Bad.WZN"));
}

TEST_F(ZcTest, AFailedCompileKeepsTheModule) {
  ASSERT_TRUE(Compile("Keep.z", "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n}\r\n}\r\n").Ok);
  const std::string before = ReadBytes(dir_ / "Keep.WZN");
  // Guards the comparison below: if the first compile had left no file, both reads would be empty
  // and would compare equal.
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(Compile("Keep.z", "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n  nope;\r\n}\r\n}\r\n").Ok);
  EXPECT_EQ(ReadBytes(dir_ / "Keep.WZN"), before);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  // The one file is Keep.WZN. The source was never written to disk, so a second file could only be
  // something left over from the failed compile.
  EXPECT_EQ(files, 1);
}

TEST_F(ZcTest, ListingsGolden) {
  // The source uses globals, an array, a function with parameters, a string constant, a condition
  // and a forward goto, so that both listings have labels and variables to show. Changing it
  // changes the golden file.
  const std::string source =
      "program(\"Listing\", 1)\r\n{\r\nvar integer total, squares[3];\r\nvar string label;\r\n\r\n"
      "func integer Twice(integer n, string s)\r\n{\r\n  return n + n;\r\n}\r\n\r\n"
      "main\r\n{\r\n  total = Twice(21, \"x\");\r\n  squares[1] = total;\r\n  label = \"done\";\r\n"
      "  if (total > 40) { goto fin; }\r\n  total = 0;\r\n:fin;\r\n  total = total + 1;\r\n}\r\n}\r\n";
  const TCompileResult r = Compile("Listing.z", source, true);
  ASSERT_TRUE(r.Ok) << Utf8FromAnsi(r.Message);
  std::string got = "OP\n";
  for (const AnsiString& l : r.OpLines) got += Utf8FromAnsi(l) + "\n";
  got += "VARS\n";
  for (const AnsiString& l : r.VarLines) {
    // Stopping here keeps the golden file independent of the library's constants, which may grow
    // without any change to the compiler's listing.
    if (l == "ResConsts:") break;  // the library constants are listed after this
    got += Utf8FromAnsi(l) + "\n";
  }
  const std::string golden = std::string(ZOT_SOURCE_DIR) + "/tests/apps/compiler/golden/listing.txt";
  // Setting this variable rewrites the golden file from the current output before the comparison,
  // so such a run always agrees with itself. The rewritten file has to be read through before it
  // is kept.
  if (std::getenv("ZOT_UPDATE_GOLDEN")) WriteBytes(golden, got);
  EXPECT_EQ(got, ReadBytes(golden));
  // The named constants follow, numbered from 0.
  const auto rc = std::find(r.VarLines.begin(), r.VarLines.end(), AnsiString("ResConsts:"));
  ASSERT_NE(rc, r.VarLines.end());
  EXPECT_TRUE((rc + 1)->starts_with("0:-"));

  WriteLines(P("ops.txt"), r.OpLines);
  const std::string ops = ReadBytes(dir_ / "ops.txt");
  // WriteLines must end a line with CR LF. The slice is the first line's length plus 2, so it
  // takes in exactly that line and its line end.
  EXPECT_EQ(ops.substr(0, Utf8FromAnsi(r.OpLines[0]).size() + 2), Utf8FromAnsi(r.OpLines[0]) + "\r\n");
}

TEST(ZcRules, OpcodeNames) {
  EXPECT_EQ(OpcodeName(0), "opNoOp");
  EXPECT_EQ(OpcodeName(29), "opStartFunc-----------");
  EXPECT_EQ(OpcodeName(71), "opCaseIncPos");
  // 71 is the last number here that has a name. The numbers after it give an empty string and do
  // not fail, so a listing can ask about an unknown opcode.
  EXPECT_EQ(OpcodeName(72), "");
  EXPECT_EQ(OpcodeName(73), "");
}

TEST_F(ZcTest, EmptyTablesInTheListing) {
  // A library module without variables or labels.
  const TCompileResult r = Compile("Lib.z", "module\r\n{\r\n}\r\n", true);
  ASSERT_TRUE(r.Ok) << Utf8FromAnsi(r.Message);
  // Checked with ASSERT because the next lines index the first four entries.
  ASSERT_GE(r.VarLines.size(), 4u);
  EXPECT_EQ(r.VarLines[0], "Labels:");
  EXPECT_EQ(r.VarLines[1], "No labels");
  EXPECT_EQ(r.VarLines[2], "Vars:");
  EXPECT_EQ(r.VarLines[3], "No Vars");
}

TEST_F(ZcTest, CompileAllStopsAtTheFirstError) {
  const std::string ok = "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n}\r\n}\r\n";
  WriteBytes(dir_ / "A.Z", ok);
  WriteBytes(dir_ / "B.Z", "program(\"T\", 1)\r\n{\r\nmain\r\n{\r\n  bad;\r\n}\r\n}\r\n");
  WriteBytes(dir_ / "C.Z", ok);
  WriteBytes(dir_ / "D.Z", ok);
  fs::permissions(dir_ / "D.Z", fs::perms::owner_write, fs::perm_options::remove);
  std::vector<TListEntry> list = ScanDirectory(dir_.string());
  std::vector<std::string> names;
  for (auto& e : list) names.push_back(e.Name);
  // A directory is read in no fixed order, so names are sorted before comparing. The list itself
  // is sorted further down for the same reason: which files get compiled before the error depends
  // on its order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.Z", "B.Z", "C.Z"}));  // read-only D.Z is not listed
  for (auto& e : list) e.Checked = true;
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  std::vector<std::string> seen;
  // The run goes A, B, then stops. A leaves a module, B is handed to the callback before its
  // compile fails, and C is never reached, so it is neither seen nor compiled.
  const TCompileResult r = CompileAll(dir_.string(), list, {}, false,
                                      [&](const AnsiString& path, const AnsiString&, const TSourceFormat&) { seen.push_back(path); });
  EXPECT_FALSE(r.Ok);
  const std::string base = NormalDir(dir_.string());
  EXPECT_EQ(seen, (std::vector<std::string>{base + "A.Z", base + "B.Z"}));
  EXPECT_TRUE(fs::exists(dir_ / "A.WZN"));
  EXPECT_FALSE(fs::exists(dir_ / "C.WZN"));
  // Nothing checked: done at once.
  for (auto& e : list) e.Checked = false;
  // The callback may be null, and a list with nothing checked counts as success.
  EXPECT_TRUE(CompileAll(dir_.string(), list, {}, false, nullptr).Ok);
}

TEST_F(ZcTest, IgnoreVersionsSwitch) {
  // A library compiled now, then stamped as a newer format version.
  ASSERT_TRUE(
      Compile("Lib.z", "module\r\n{\r\nextfunc integer Twice(integer n)\r\n{\r\n  return n + n;\r\n}\r\n}\r\n").Ok);
  std::string lib = ReadBytes(dir_ / "Lib.WZN");
  const std::int32_t newer = macro::kModuleVersion + 1;
  // The version is the header's first field, right after the prefix.
  ASSERT_EQ(macro::GetInt32LE(reinterpret_cast<const std::uint8_t*>(lib.data()) + macro::kPrefixSize),
            macro::kModuleVersion);
  auto* bytes = reinterpret_cast<std::uint8_t*>(lib.data());
  macro::PutInt32LE(bytes + macro::kPrefixSize, newer);
  // The checksum covers everything after the prefix, including the version just changed, and is
  // itself stored inside the prefix. It has to be recomputed after the edit; otherwise the file
  // would be damaged as well as newer, and the test would no longer be about the version alone.
  const std::uint32_t crc =
      macro::CrcUpdate(macro::kModuleCrcSeed, bytes + macro::kPrefixSize, lib.size() - macro::kPrefixSize);
  macro::PutInt32LE(bytes + macro::kPrefixCrcOffset, static_cast<std::int32_t>(crc));
  WriteBytes(dir_ / "Lib.WZN", lib);
  const std::string user =
      "program(\"U\", 1)\r\n{\r\nuses Lib;\r\nvar integer r;\r\nmain\r\n{\r\n  r = Twice(2);\r\n}\r\n}\r\n";
  WriteBytes(dir_ / "User.Z", user);
  // Only the user program is listed, and the library has no source on disk. The stamped Lib.WZN is
  // therefore what "uses Lib" reads, and it is not compiled afresh.
  std::vector<TListEntry> list = {{"User.Z", true}};
  const TCompileResult refused = CompileAll(dir_.string(), list, {}, false, nullptr);
  ASSERT_FALSE(refused.Ok);
  EXPECT_NE(refused.Message.find("Lib.WZN"), AnsiString::npos) << Utf8FromAnsi(refused.Message);
  // The fourth argument is the only difference from the refused run: true makes the compiler take
  // a library whose version differs from its own.
  const TCompileResult accepted = CompileAll(dir_.string(), list, {}, true, nullptr);
  EXPECT_TRUE(accepted.Ok) << Utf8FromAnsi(accepted.Message);
  EXPECT_TRUE(fs::exists(dir_ / "User.WZN"));
}

TEST_F(ZcTest, OlderHeaderReadWhenVersionsAreIgnored) {
  ASSERT_TRUE(
      Compile("Old.z", "module\r\n{\r\nextfunc integer Twice(integer n)\r\n{\r\n  return n + n;\r\n}\r\n}\r\n").Ok);
  const std::string now = ReadBytes(dir_ / "Old.WZN");
  const auto* cur = reinterpret_cast<const std::uint8_t*>(now.data()) + macro::kPrefixSize;
  const macro::ModuleHeader h =
      macro::ModuleHeader::Decode(*reinterpret_cast<const macro::ModuleHeader::Block*>(cur));
  // The same module with the 285-byte header of format 600220.
  std::string old(macro::kOldHeaderSize, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(old.data());
  macro::PutInt32LE(o, 600220);
  o[119] = (h.Flags & macro::kFlagLibrary) ? 1 : 0;
  std::memcpy(o + 120, "Old", 3);
  const std::int32_t counts[] = {h.ExportCount, h.ImportCount, h.EventCount,       h.ConstCount,
                                 h.LabelCount,  h.GlobalCount, h.InstructionCount, h.CodeSize};
  // Eight 4-byte counts start at offset 252: the first is at 252 and the last at 280, ending at
  // 283. The debug byte at 284 is then the last of the 285. The order of the array above is the
  // order in the header, so it must not be rearranged.
  for (int i = 0; i < 8; ++i) macro::PutInt32LE(o + 252 + 4 * i, counts[i]);
  o[284] = (h.Flags & macro::kFlagDebug) ? 1 : 0;
  // Only the header is swapped. The prefix and the body after the current header are taken over
  // byte for byte, and since the prefix still carries the checksum of the current module, it is
  // replaced afterwards.
  std::string file = now.substr(0, macro::kPrefixSize) + old + now.substr(macro::kPrefixSize + macro::kHeaderSize);
  auto* bytes = reinterpret_cast<std::uint8_t*>(file.data());
  const std::uint32_t crc =
      macro::CrcUpdate(macro::kModuleCrcSeed, bytes + macro::kPrefixSize, file.size() - macro::kPrefixSize);
  macro::PutInt32LE(bytes + macro::kPrefixCrcOffset, static_cast<std::int32_t>(crc));
  WriteBytes(dir_ / "Old.WZN", file);
  WriteBytes(dir_ / "User.Z",
             "program(\"U\", 1)\r\n{\r\nuses Old;\r\nvar integer r;\r\nmain\r\n{\r\n  r = Twice(2);\r\n}\r\n}\r\n");
  const std::vector<TListEntry> list = {{"User.Z", true}};
  // A single compile refuses it as an older version.
  TCompileRequest single;
  single.FileName = P("User.Z");
  single.Text = ReadTextFile(single.FileName);
  const TCompileResult refused = CompileText(single);
  ASSERT_FALSE(refused.Ok);
  EXPECT_NE(refused.Message.find("Old.WZN"), AnsiString::npos);
  const TCompileResult accepted = CompileAll(dir_.string(), list, {}, true, nullptr);
  EXPECT_TRUE(accepted.Ok) << Utf8FromAnsi(accepted.Message);
}

TEST_F(ZcTest, ListFiles) {
  SaveList(P("l.zml"), {{"A.Z", true}, {"B.Z", false}, {"C.Z", true}, {"D.Z", false}, {"E.Z", true}});
  // Saving over a longer list: the count becomes 3 and entries 1 to 3 are replaced. An entry with
  // an empty name keeps its place and is counted.
  SaveList(P("l.zml"), {{"X.Z", false}, {"Y.Z", true}, {"", true}});
  const auto back = LoadList(P("l.zml"));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].Name, "X.Z");
  EXPECT_FALSE(back[0].Checked);
  EXPECT_TRUE(back[1].Checked);
  EXPECT_EQ(back[2].Name, "");
  // The longer list's keys stay in the file.
  TIniFile ini(P("l.zml"));
  // Keys are numbered from 1, so the fifth entry of the first list is FileName_5. LoadList goes by
  // MacroCount, which is why this leftover does not show up in the result above.
  EXPECT_EQ(ini.ReadString("Macros", "FileName_5", ""), "E.Z");
  EXPECT_EQ(ini.ReadInteger("Macros", "MacroCount", 0), 3);
  // A missing file loads as an empty list, not as an error.
  EXPECT_TRUE(LoadList(P("missing.zml")).empty());
}

TEST_F(ZcTest, SettingsSavedAndRestored) {
  {
    TIniFile ini(P("zotcomp.INI"));
    ini.WriteString("Other", "Keep", "1");
    EXPECT_FALSE(LoadSettings(ini).ExtraInfo);  // no "Options" section
    TCompSettings s;
    s.WorkDir = "\\w";
    SaveSettings(ini, s);
  }
  TIniFile ini(P("zotcomp.INI"));
  // A directory that is empty is still written as a key. The "x" default on the next line works
  // the same way: it would come back if ExtraInfo had not been written, so "0" proves that false
  // is stored.
  EXPECT_TRUE(ini.ValueExists("Directories", "SystemDir"));
  EXPECT_EQ(ini.ReadString("Options", "ExtraInfo", "x"), "0");
  // Saving replaces only the program's own keys; sections it does not know stay in the file.
  EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "1");
  TCompSettings s = LoadSettings(ini);
  EXPECT_EQ(s.WorkDir, "\\w");
  s.ExtraInfo = true;
  s.UserDir = AnsiFromUtf8("\\Пользователь");
  SaveSettings(ini, s);
  const TCompSettings back = LoadSettings(ini);
  EXPECT_TRUE(back.ExtraInfo);
  EXPECT_EQ(back.UserDir, s.UserDir);
}

// The settings live beside the program where this user may write there;
// beside an installed program the user may not change (here a settings file
// without a write bit, read-only even for root), in the user's
// configuration folder, starting from the installed settings.
TEST_F(ZcTest, SettingsFileBesideTheProgramOrInTheUsersFolder) {
  fs::create_directories(dir_ / "bin");
  const AnsiString program = os::PathFromNative(P("bin/zotcomp"));
  // No settings file exists yet, but one could be created in this folder, and that is enough for
  // the place beside the program to be chosen.
  EXPECT_EQ(SettingsFileFor(program), os::PathFromNative(P("bin/zotcomp.INI")));
  std::ofstream(dir_ / "bin" / "zotcomp.INI") << "[Directories]\r\nWorkDir=\\w\r\n";
  fs::permissions(dir_ / "bin" / "zotcomp.INI", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards "old" serves
  // only to tell a variable that was unset from one that was set but empty.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
  const AnsiString own = SettingsFileFor(program);
  // Put back straight after the call, so the changed variable does not leak into other tests in
  // this process.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(own, os::PathFromNative(P("config/zot/zotcomp.INI")));
  TIniFile ini(own);
  EXPECT_EQ(ini.ReadString("Directories", "WorkDir", ""), "\\w");
  ini.WriteString("Directories", "WorkDir", "\\mine");
  // The user's file is a copy: writing "\mine" to it must leave the installed value as it was.
  EXPECT_EQ(TIniFile(os::PathFromNative(P("bin/zotcomp.INI"))).ReadString("Directories", "WorkDir", ""), "\\w");
  // Without installed settings (and no place beside the program: here its
  // "folder" is a plain file) the user's folder is made for the first write.
  std::ofstream(dir_ / "plain") << "x";
  setenv("XDG_CONFIG_HOME", P("fresh").c_str(), 1);
  const AnsiString fresh = SettingsFileFor(os::PathFromNative(P("plain/zotcomp")));
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(fresh, os::PathFromNative(P("fresh/zot/zotcomp.INI")));
  TIniFile(fresh).WriteString("Directories", "WorkDir", "\\first");
}

// --- Definitions file -----------------------------------------------------------

TEST(ZcDefinitions, LayoutOfASmallTable) {
  TMemoryStream source;
  // The compiler is here only for its function table; the stream is empty and nothing is compiled.
  // The three registrations below get IDs 0, 1 and 2 in that order.
  Compiler compiler(&source, nullptr, "", "", "", "");
  compiler.FunList->RegisterFunction("Abs", nullptr, PropArgType("float"),
                                     {PropArgType("float"), PropArgType("string", 2)});
  compiler.FunList->RegisterMethod("TForm.Show", nullptr, PropArgType("integer"));
  compiler.FunList->RegisterIndexedProperty("TStrings.Strings", nullptr, PropArgType("string"),
                                            PropArgType("integer"), nullptr);
  const zottest::TempDir scratch("zotcomp_defs");
  const fs::path& dir = scratch.path();
  SaveDefinitions((dir / "d.xml").string(), compiler, "7.0.1.15");
  SaveDefinitions((dir / "n.xml").string(), compiler, "");
  // Compared byte for byte, tabs and CR LF included. In the output a function has Type 5, a method
  // 1 and an indexed property 3, with its index written as an argument. SType is 1 unless the
  // registration gives another value, as the 2 of Abs's string. An entry without arguments closes
  // itself.
  EXPECT_EQ(ReadBytes(dir / "d.xml"),
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
            "<Config>\r\n"
            "\t<info version=\"600221\" build=\"7.0.1.15\" />\r\n"
            "\t<methods>\r\n"
            "\t\t<method ID=\"0\" Name=\"Abs\" Type=\"5\" ReturnType=\"float\">\r\n"
            "\t\t\t<argument Type=\"float\" SType=\"1\" />\r\n"
            "\t\t\t<argument Type=\"string\" SType=\"2\" />\r\n"
            "\t\t</method>\r\n"
            "\t\t<method ID=\"1\" Name=\"TForm.Show\" Type=\"1\" ReturnType=\"integer\" />\r\n"
            "\t\t<method ID=\"2\" Name=\"TStrings.Strings\" Type=\"3\" ReturnType=\"string\">\r\n"
            "\t\t\t<argument Type=\"integer\" SType=\"1\" />\r\n"
            "\t\t</method>\r\n"
            "\t</methods>\r\n"
            "</Config>\r\n");
  // An empty build leaves the attribute out instead of writing an empty one.
  EXPECT_NE(ReadBytes(dir / "n.xml").find("\t<info version=\"600221\" />\r\n"), std::string::npos);
}

TEST(ZcDefinitions, TheMainProgramReadsItBackEntryForEntry) {
  const zottest::TempDir scratch("zotcomp_rt");
  const fs::path& dir = scratch.path();
  // A file under this name must be gone once the definitions are written.
  WriteBytes(dir / "metadefs.xml", "old");
  const AnsiString path = WriteDefinitionsFile(dir.string(), "");
  EXPECT_FALSE(fs::exists(dir / "metadefs.xml"));

  Runner runner("", "", "");
  runner.Reset();
  RegisterRunnerLibraries(&runner, true);
  const int count = runner.FunList->Count();
  // Keeps the later comparison from passing on an empty or nearly empty table.
  ASSERT_GT(count, 100);
  EXPECT_EQ(ExtractFileName(path), DefinitionsFileName(macro::kModuleVersion, count));
  // Written twice: the same name, overwritten.
  EXPECT_EQ(WriteDefinitionsFile(dir.string(), ""), path);

  // As written, for the main program's own version and count: no table.
  EXPECT_TRUE(fs::exists(dir / std::string(ExtractFileName(path))));
  LoadDefinitionsFile(runner, path, (dir / "mdefs.log").string());
  EXPECT_EQ(runner.FuncMaps->Count(), 0);

  // The same table under an older version: a redirect table in which every
  // number reaches the main program's own routine of that number.
  std::string text = ReadBytes(dir / std::string(ExtractFileName(path)));
  const std::size_t v = text.find("version=\"600221\"");
  ASSERT_NE(v, std::string::npos);
  // The pattern is 16 characters, 8 for "version=" plus 6 digits and 2 quotes, and so is the
  // replacement. Because the number is part of the pattern, the version in the XML declaration
  // can't match.
  text.replace(v, 16, "version=\"600219\"");
  WriteBytes(dir / "old.xml", text);
  LoadDefinitionsFile(runner, (dir / "old.xml").string(), (dir / "mdefs.log").string());
  ASSERT_EQ(runner.FuncMaps->Count(), 1);
  const TFunList* map = runner.FuncMaps->Items(0)->List.get();
  ASSERT_EQ(map->Count(), count);
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    // The setter is compared as well as the callback, so a property that could be read correctly
    // but written through the wrong routine would count. Mismatches are summed to give one failure
    // instead of one per entry.
    if (map->Items(i)->Callback != runner.FunList->Items(i)->Callback ||
        map->Items(i)->Setter != runner.FunList->Items(i)->Setter)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  // No built-in was reported missing.
  const std::string log = fs::exists(dir / "mdefs.log") ? ReadBytes(dir / "mdefs.log") : std::string();
  EXPECT_EQ(log.find(std::string(MDefs::kMissing)), std::string::npos);
}

// Compile-all reads each file as the editor does: a UTF-8 source with LF
// line ends compiles to the right strings and the window is given its
// Windows-1251 text and format; a UTF-8 source the compiler refuses ends the
// run with the compiler's message, the file named, without being shown.
TEST_F(ZcTest, CompileAllReadsSourcesInTheirEncoding) {
  WriteBytes(dir_ / "A.Z", "program(\"Касса\", 1)\n{\nvar string s;\nmain\n{\n  s = \"приход\";\n}\n}\n");
  WriteBytes(dir_ / "B.Z", "module\n{\n// Касса → банк\n}\n");
  std::vector<AnsiString> texts;
  std::vector<TSourceFormat> formats;
  const TCompileResult r =
      CompileAll(dir_.string(), {{"A.Z", true}, {"B.Z", true}}, {}, false,
                 [&](const AnsiString&, const AnsiString& text, const TSourceFormat& format) {
                   texts.push_back(text);
                   formats.push_back(format);
                 });
  // Only A.Z reaches the callback. B.Z can't be turned into Windows-1251, so there is no text to
  // show, unlike a source that converts and then fails to compile.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Utf8FromAnsi(texts[0]), "program(\"Касса\", 1)\r\n{\r\nvar string s;\r\nmain\r\n{\r\n  s = \"приход\";\r\n}\r\n}\r\n");
  EXPECT_TRUE(formats[0].Utf8);
  // The format describes the file on disk, not the text handed over: the text has CR LF on every
  // line, while CrLf stays false so that the file can be saved back with LF.
  EXPECT_FALSE(formats[0].CrLf);
  // The module holds strings in Windows-1251: the word's 12 UTF-8 bytes become 6.
  EXPECT_NE(ReadBytes(dir_ / "A.WZN").find(AnsiFromUtf8("приход")), std::string::npos);
  ASSERT_FALSE(r.Ok);
  EXPECT_NE(r.Message.find("B.Z"), AnsiString::npos) << Utf8FromAnsi(r.Message);
  EXPECT_NE(r.Message.find("U+2192"), AnsiString::npos) << Utf8FromAnsi(r.Message);
  // The arrow stands in a comment on the third line. A character without a code is refused there
  // too, since the whole source is converted before it is compiled.
  EXPECT_EQ(r.Line, 3);
  EXPECT_FALSE(fs::exists(dir_ / "B.WZN"));
}
