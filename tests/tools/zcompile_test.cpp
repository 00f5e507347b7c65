// zcompile: the snapshot of the library tables equals the live registration,
// and zcompile (and zrun compile, which runs it) writes what the full
// program's compile writes (modules, messages, exit codes), handing sources
// with a uses clause or a form element to the full program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bindings/registration.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/libsnapshot.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "tests/common/tempdir.h"
#include "tests/tools/libsnapshot_data.h"
#include "tests/tools/toolrun.h"

namespace {

std::shared_ptr<const CompilerLibraryTables> LiveTables() {
  TMemoryStream none;
  Compiler compiler(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
  RegisterCompilerLibraries(&compiler, true);
  return compiler.LibraryTables();
}

using Result = ToolResult;

// Runs a program with the arguments; standard error joins the output.
Result RunProgram(const std::string& program, const std::string& args) {
  return RunCommand(ShellQuote(program) + " " + args + " 2>&1");
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(LibrarySnapshot, EqualsTheLiveRegistration) {
  const auto live = LiveTables();
  const auto snap = LibraryTablesFromSnapshot(std::string_view(kLibrarySnapshot, kLibrarySnapshotSize));
  ASSERT_GT(live->FunList->Count(), 100);
  EXPECT_EQ(snap->ResConsts->Count(), live->ResConsts->Count());
  EXPECT_EQ(snap->FunList->Count(), live->FunList->Count());
  EXPECT_EQ(snap->Builders->Count(), live->Builders->Count());
  EXPECT_EQ(snap->TypeTree->Count(), live->TypeTree->Count());
  EXPECT_EQ(snap->Events->Count(), live->Events->Count());
  // Every name at its position with its kinds, types, modes and values.
  EXPECT_TRUE(LibrarySnapshotText(*snap) == LibrarySnapshotText(*live));
  EXPECT_TRUE(LibrarySnapshotText(*live) == std::string_view(kLibrarySnapshot, kLibrarySnapshotSize));
  // Read-only properties stay read-only (the compiler refuses assigning them).
  for (int i = 0; i < live->FunList->Count(); ++i)
    ASSERT_EQ(snap->FunList->Items(i)->Setter == nullptr, live->FunList->Items(i)->Setter == nullptr) << i;
}

TEST(LibrarySnapshot, ValuesAndMalformedLines) {
  // A string constant with a tab and a line break, a float, and a byte-sized integer.
  const std::string text =
      "C\tcText\t1034\t256\t610962\nC\tcHalf\t1033\t5\t0x1p-1\nC\tcMinus\t1032\t16\t-3\n"
      "F\tFoo.Bar\t2\t1\t0\tinteger\t1\t0\nT\tTFoo\tTObject\nB\tTFoo\n";
  const auto tables = LibraryTablesFromSnapshot(text);
  int index;
  ASSERT_TRUE(tables->ResConsts->Find("cText", index));
  EXPECT_EQ(tables->ResConsts->Items(index)->ConstValue.AsString(), "a\tb");
  ASSERT_TRUE(tables->ResConsts->Find("cHalf", index));
  EXPECT_EQ(tables->ResConsts->Items(index)->ConstValue.AsDouble(), 0.5);
  ASSERT_TRUE(tables->ResConsts->Find("cMinus", index));
  EXPECT_EQ(tables->ResConsts->Items(index)->ConstValue.Type(), varShortInt);
  EXPECT_EQ(tables->ResConsts->Items(index)->ConstValue.AsInt64(), -3);
  EXPECT_EQ(tables->FunList->Items(0)->Setter, nullptr);
  EXPECT_EQ(LibrarySnapshotText(*tables),
            "C\tcHalf\t1033\t5\t0x1p-1\nC\tcMinus\t1032\t16\t-3\nC\tcText\t1034\t256\t610962\n"
            "F\tFoo.Bar\t2\t1\t0\tinteger\t1\t0\nB\tTFoo\nT\tTFoo\tTObject\n");
  for (const char* bad : {"X\tname\n", "F\tFoo\t2\t1\n", "C\tc\t1032\t3\t12x\n", "B\ta\tb\n", "C\tc\t1034\t256\t6\n",
                          "C\tc\t1032\t3\t-\n", "F\tFoo\t\t1\t0\tinteger\t1\t0\n"})
    EXPECT_THROW(LibraryTablesFromSnapshot(bad), Exception) << bad;
}

namespace {

// The look-up index of a table gives every name's position in the table.
void ExpectIndexed(const TCSStringList& table, const WordPositions& index) {
  EXPECT_EQ(index.Size(), static_cast<std::size_t>(table.Count()));
  for (int i = 0; i < table.Count(); ++i) {
    const int* position = index.Find(table.Strings(i));
    ASSERT_NE(position, nullptr) << table.Strings(i);
    EXPECT_EQ(*position, i) << table.Strings(i);
  }
}

void ExpectIndexed(const CompilerLibraryTables& tables) {
  ExpectIndexed(*tables.ResConsts, *tables.ConstIndex);
  ExpectIndexed(*tables.FunList, *tables.FunListIndex);
  ExpectIndexed(*tables.TypeTree, *tables.TypeTreeIndex);
}

}  // namespace

TEST(LibrarySnapshot, EntriesInAndOutOfOrder) {
  // The build's text is in table order throughout.
  ExpectIndexed(*LibraryTablesFromSnapshot(std::string_view(kLibrarySnapshot, kLibrarySnapshotSize)));
  // Each table starts in order, then meets a name that sorts before one
  // already read; the type tree names a type twice (the second parent wins).
  const std::string text =
      "C\tcB\t1032\t3\t2\nC\tcC\t1032\t3\t3\nC\tcA\t1032\t3\t1\nC\tcD\t1032\t3\t4\n"
      "F\tb.X\t5\t1\t0\tinteger\t1\t0\nF\tc.Y\t5\t1\t0\tinteger\t1\t0\nF\ta.Z\t5\t1\t0\tstring\t1\t1\tdate\t1\n"
      "F\td.W\t2\t1\t1\tinteger\t1\t0\n"
      "B\tTB\nB\tTA\n"
      "T\tTB\tTObject\nT\tTC\tTObject\nT\tTA\tTObject\nT\tTC\tTB\nT\tTD\tTC\n";
  const auto tables = LibraryTablesFromSnapshot(text);
  EXPECT_EQ(LibrarySnapshotText(*tables),
            "C\tcA\t1032\t3\t1\nC\tcB\t1032\t3\t2\nC\tcC\t1032\t3\t3\nC\tcD\t1032\t3\t4\n"
            "F\ta.Z\t5\t1\t0\tstring\t1\t1\tdate\t1\nF\tb.X\t5\t1\t0\tinteger\t1\t0\n"
            "F\tc.Y\t5\t1\t0\tinteger\t1\t0\nF\td.W\t2\t1\t1\tinteger\t1\t0\n"
            "B\tTA\nB\tTB\n"
            "T\tTA\tTObject\nT\tTB\tTObject\nT\tTC\tTB\nT\tTD\tTC\n");
  ExpectIndexed(*tables);
  // A name twice among the built-ins, the builder classes or the named
  // constants is refused, as registering it twice is, in order or not.
  for (const char* twice :
       {"F\ta\t5\t1\t0\tinteger\t1\t0\nF\ta\t5\t1\t0\tinteger\t1\t0\n",
        "F\tb\t5\t1\t0\tinteger\t1\t0\nF\ta\t5\t1\t0\tinteger\t1\t0\nF\tb\t5\t1\t0\tinteger\t1\t0\n",
        "B\tTA\nB\tTA\n", "C\tc\t1032\t3\t1\nC\tc\t1032\t3\t1\n",
        "C\tc\t1032\t3\t1\nC\tb\t1032\t3\t1\nC\tc\t1032\t3\t1\n"})
    EXPECT_THROW(LibraryTablesFromSnapshot(twice), ECompilerError) << twice;
}

class ZcompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-zcompile");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }
  static std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(ZOT_FIXTURES) / "macro" / name;
  }
  static std::string Full() { return (std::filesystem::path(ZRUN_PATH).parent_path() / "zrun_full").string(); }
  // Compiles with zcompile, zrun compile and the full program's compile; the
  // outputs, exit codes and modules agree.
  void ExpectSame(const std::filesystem::path& source, const std::string& flags) {
    const Result full = RunProgram(Full(), "compile " + Quote(source) + " -o " + Quote(dir_ / "full.WZN") + flags);
    const std::string expected = Read(dir_ / "full.WZN");
    const bool written = std::filesystem::exists(dir_ / "full.WZN");
    for (const std::string& command : {Quote(ZCOMPILE_PATH) + " ", Quote(ZRUN_PATH) + " compile "}) {
      const Result r = RunCommand(command + Quote(source) + " -o " + Quote(dir_ / "a.WZN") + flags + " 2>&1");
      EXPECT_EQ(r.exitCode, full.exitCode) << command << source;
      EXPECT_EQ(r.out, full.out) << command << source;
      EXPECT_EQ(std::filesystem::exists(dir_ / "a.WZN"), written) << command << source;
      EXPECT_TRUE(Read(dir_ / "a.WZN") == expected) << command << source;
      std::filesystem::remove(dir_ / "a.WZN");
    }
    std::filesystem::remove(dir_ / "full.WZN");
  }
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
};

TEST_F(ZcompileTest, WritesWhatTheFullProgramWrites) {
  for (const char* name : {"sample.z", "library.z", "golden.z", "empty.z", "errors/bad_type.z", "errors/bad_column.z",
                           "errors/undefined.z", "errors/no_main.z", "nosuch.z"})
    for (const char* flags : {"", " --debug"}) ExpectSame(Fixture(name), flags);
}

TEST_F(ZcompileTest, UsesAndFormsAndUsageGoToTheFullProgram) {
  // A used module is found beside the source only by the full program's
  // module loader.
  std::ofstream(dir_ / "Lib.z") << "module\n{\nextfunc integer Twice(integer n)\n{\n  return n * 2;\n}\n}\n";
  ASSERT_EQ(RunProgram(ZRUN_PATH, "compile " + Quote(dir_ / "Lib.z")).exitCode, 0);
  std::ofstream(dir_ / "User.z")
      << "program(\"User\", 1)\n{\nuses Lib;\nvar integer n;\nmain\n{\n  n = Twice(4);\n}\n}\n";
  const Result uses = RunProgram(ZCOMPILE_PATH, Quote(dir_ / "User.z"));
  EXPECT_EQ(uses.exitCode, 0) << uses.out;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "User.WZN"));
  ExpectSame(dir_ / "User.z", "");
  // A form element without its form file: the full program's message.
  std::ofstream(dir_ / "Form.z") << "program(\"F\", 1)\n{\nuses form;\nmain\n{\n}\n}\n";
  ExpectSame(dir_ / "Form.z", "");
  for (const char* args : {"", "a.z b.z", "a.z -o", "a.z --fast"})
    EXPECT_EQ(RunProgram(ZCOMPILE_PATH, args).exitCode, 2) << args;
}
