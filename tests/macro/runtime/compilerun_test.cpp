// Compile, load and run: sample programs compiled from source and run to
// their end, a program using a library module (compiled against its
// interface, linked and run), and run-time errors that name the module file
// and the source line, also inside an imported function.
#include <fstream>
#include <sstream>

#include "tests/macro/runtime/compilerun.h"

using namespace compilerun;

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(ZOT_FIXTURES) + "/macro/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return Utf8FromAnsi(s.str());
}

class CompileRun : public CompileRunTest {
 protected:
  // Runs the program at `modulePath` as the main window does: loaded by path,
  // its imports linked, main run. Returns the run's error ("" when none);
  // `globals` receives the program's globals while it is still loaded.
  std::string Run(const std::string& modulePath, std::vector<Variant>* globals = nullptr) {
    Runner& r = NewRunner();
    r.HostClosure = [&](std::int32_t code, Variant*) {
      if (code == 3 && globals) *globals = r.Modules->FindModule(ModuleNameOfPath(modulePath))->Globals;
    };
    try {
      r.LoadModule(modulePath, 0);
    } catch (const Exception& e) {
      return U8(e.Message);
    }
    return "";
  }
};

TEST_F(CompileRun, SamplePrograms) {
  const std::string sample = Put("sample.z", Fixture("sample.z"));
  ASSERT_EQ(Compile(sample), "");
  std::vector<Variant> g;
  ASSERT_EQ(Run(ModuleFileFor(sample), &g), "");
  // total, squares, label, average in declaration order
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[1].AsInteger(), 30);
  EXPECT_EQ(VarArrayGet(g[2], {4}).AsInteger(), 16);
  EXPECT_EQ(U8(g[3].AsString()), "тридцать");
  EXPECT_DOUBLE_EQ(g[4].AsDouble(), 6.0);

  const struct {
    const char* body;
    const char* type;
    const char* expected;
  } rows[] = {
      {"r = 7.0 / 2 * 4;", "float", "14"},
      {"r = 1; for (i = 0; i < 10; i++) r = r * 2;", "integer", "1024"},
      {"r = \"a\"; i = 3; while (i > 0) { r = r + \"b\"; i--; }", "string", "abbb"},
      {"r = 10 rem 3 == 1 and not false;", "bool", "True"},
      {"switch (3) { case 1: r = 1; break; case 3: r = 3; default: r = r + 1; }", "integer", "4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src = Put("row.z", std::string("program(\"Row\", 1) {\nvar ") + row.type +
                                             " r;\nmain { var integer i; " + row.body + " }\n}\n");
    ASSERT_EQ(Compile(src), "");
    ASSERT_EQ(Run(ModuleFileFor(src), &g), "");
    EXPECT_EQ(U8(g[1].AsString()), row.expected);
  }
}

TEST_F(CompileRun, ProgramUsingALibrary) {
  const std::string lib = Put("library.z", Fixture("library.z"));
  ASSERT_EQ(Compile(lib), "");
  const std::string prog = Put("Prog.z",
                               "program(\"Prog\", 1)\n{\nuses library;\nvar integer twice;\nvar string hello;\n"
                               "main\n{\n  twice = Twice(21);\n  hello = Greeting(\"мир\");\n}\n}\n");
  ASSERT_EQ(Compile(prog), "");
  std::vector<Variant> g;
  ASSERT_EQ(Run(ModuleFileFor(prog), &g), "");
  EXPECT_EQ(g[1].AsInteger(), 42);
  EXPECT_EQ(U8(g[2].AsString()), "Привет, мир");
  // The library was loaded for the run and is gone with it.
  EXPECT_EQ(runner_->Modules->Count(), 0);
}

TEST_F(CompileRun, RunErrorsNameFileAndLine) {
  const std::string lib = Put("Checks.z",
                              "module\n{\n"
                              "extfunc integer Ratio(integer a, integer b)\n"
                              "{\n"
                              "  b = a mod b; return b;\n"
                              "}\n}\n");
  ASSERT_EQ(Compile(lib), "");
  const struct {
    const char* name;
    const char* main;
    const char* file;
    int line;
  } rows[] = {
      {"in main", "  x = 1;\n  x = x mod (x - 1);\n", "Prog.WZN", 9},
      {"in an imported function", "  x = 0;\n  x = Ratio(1, x);\n", "Checks.WZN", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string prog =
        Put("Prog.z", std::string("program(\"Prog\", 1)\n{\nuses Checks;\nvar integer x;\n\nmain\n{\n") + row.main +
                          "}\n}\n");
    ASSERT_EQ(Compile(prog), "");
    const std::string error = Run(ModuleFileFor(prog));
    const std::string place = ", Модуль: " + std::string(row.file) + ", Строка: " + std::to_string(row.line);
    EXPECT_EQ(error.rfind("Ошибка выполнения: ", 0), 0u) << error;
    ASSERT_GE(error.size(), place.size()) << error;
    EXPECT_EQ(error.substr(error.size() - place.size()), place) << error;
    EXPECT_EQ(runner_->SP, 0);
    EXPECT_EQ(runner_->CallDepth, 0);
  }
}

// An error in the last instruction of a statement that ends its line names
// that line, whatever the line ends with; the instructions emitted after the
// ";" or "}" was read belong to the statement before it.
TEST_F(CompileRun, ErrorInAStatementsLastInstructionNamesItsLine) {
  const struct {
    const char* name;
    const char* source;
    int line;
  } rows[] = {
      {"return", "program(\"Prog\", 1)\n{\nfunc integer F(integer d)\n{\n  var integer x;\n  return 5 rem d;\n}\n"
                 "main\n{\n  F(0);\n}\n}\n", 6},
      {"return, CR LF", "program(\"Prog\", 1)\r\n{\r\nfunc integer F(integer d)\r\n{\r\n  var integer x;\r\n"
                        "  return 5 rem d;\r\n}\r\nmain\r\n{\r\n  F(0);\r\n}\r\n}\r\n", 6},
      {"by-reference write-back", "program(\"Prog\", 1)\n{\nvar integer x;\nfunc integer F(integer ref d)\n{\n"
                                  "  return 7 mod d;\n}\nmain\n{\n  F(x);\n}\n}\n", 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string prog = Put("Prog.z", row.source);
    ASSERT_EQ(Compile(prog), "");
    const std::string error = Run(ModuleFileFor(prog));
    const std::string place = ", Модуль: Prog.WZN, Строка: " + std::to_string(row.line);
    ASSERT_GE(error.size(), place.size()) << error;
    EXPECT_EQ(error.substr(error.size() - place.size()), place) << error;
  }
}

// Every type's initial value: a plain variable, each element of a new array
// (global and local) and each element an array gains when it grows hold the
// same zero; a string's is the empty string.
TEST_F(CompileRun, InitialValuesOfEveryType) {
  const struct {
    const char* type;
    TVarType varType;
    const char* text;
  } rows[] = {
      {"integer", varInteger, "0"}, {"float", varDouble, "0"},  {"string", varOleStr, ""},
      {"bool", varBoolean, "False"}, {"date", varDate, ""},     {"variant", varEmpty, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const std::string t = row.type;
    const std::string prog = Put("Zero.z", "program(\"Zero\", 1)\n{\nvar " + t + " g, ga[2], l, le;\n"
                                           "main\n{\n  var " + t + " x, xa[3];\n  l = x;\n  le = xa[2];\n}\n}\n");
    ASSERT_EQ(Compile(prog), "");
    std::vector<Variant> g;
    ASSERT_EQ(Run(ModuleFileFor(prog), &g), "");
    ASSERT_EQ(g.size(), 5u);
    Variant grown = g[2];
    VarArrayRedim(grown, 4);
    const Variant values[] = {g[1], VarArrayGet(g[2], {0}), VarArrayGet(g[2], {1}), g[3], g[4],
                              VarArrayGet(grown, {4})};
    for (const Variant& v : values) {
      EXPECT_EQ(VarType(v), row.varType == varOleStr && VarType(v) == varString ? varString : row.varType);
      if (row.varType != varDate) EXPECT_EQ(U8(v.AsString()), row.text);
      else EXPECT_EQ(v.AsDouble(), 0.0);
    }
  }
}

// By-reference arguments reach the caller's own variables: globals of the
// calling module (not of the module the routine lives in), locals of the
// calling frame, elements of both, passed on from one routine to the next,
// and two elements swapped. A reference to an element outside its array is
// refused in the routine that copies it in.
TEST_F(CompileRun, ByReferenceArgumentsReachTheCallersVariables) {
  const std::string lib = Put("Refs.z",
                              "module\n{\nvar integer own;\n"
                              "extfunc integer Bump(integer ref n, string ref s)\n{\n"
                              "  own = own + 1;\n  n = n * 10 + own;\n  s = s + \"!\";\n  return n;\n}\n}\n");
  ASSERT_EQ(Compile(lib), "");
  const std::string head =
      "program(\"Prog\", 1)\n{\nuses Refs;\nvar integer g, gi[3], total;\nvar string gs, ga[3], joined;\n"
      "func integer Swap(string ref a, string ref b)\n{\n  var string t;\n  t = a; a = b; b = t;\n  return 0;\n}\n"
      "func integer Twice(integer ref n, string ref s)\n{\n  Bump(n, s);\n  return Bump(n, s);\n}\n"
      "main\n{\n  var integer l, li[2];\n  var string ls, la[2];\n";
  const std::string prog = Put("Prog.z", head +
                                             "  g = 0; gs = \"g\";\n  Bump(g, gs);\n  Twice(g, gs);\n"
                                             "  l = 5; ls = \"l\";\n  Twice(l, ls);\n"
                                             "  gi[1] = 7; ga[2] = \"q\";\n  Bump(gi[1], ga[2]);\n"
                                             "  li[1] = 8; la[1] = \"x\";\n  Bump(li[1], la[1]);\n"
                                             "  ga[0] = \"z\";\n  Swap(ga[0], la[1]);\n"
                                             "  total = g + l + gi[1] + li[1];\n"
                                             "  joined = gs + \",\" + ls + \",\" + ga[2] + ga[0] + \",\" + la[1];\n}\n}\n");
  ASSERT_EQ(Compile(prog), "");
  std::vector<Variant> g;
  ASSERT_EQ(Run(ModuleFileFor(prog), &g), "");
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(g[1].AsInteger(), 123);
  EXPECT_EQ(g[3].AsInteger(), 123 + 545 + 76 + 87);
  EXPECT_EQ(U8(g[4].AsString()), "g!!!");
  EXPECT_EQ(U8(g[6].AsString()), "g!!!,l!!,q!x!,z");

  for (const char* call : {"Bump(gi[3], gs);", "Bump(li[2], ls);"}) {
    SCOPED_TRACE(call);
    const std::string bad = Put("Prog.z", head + "  " + call + "\n}\n}\n");
    ASSERT_EQ(Compile(bad), "");
    const std::string error = Run(ModuleFileFor(bad));
    EXPECT_NE(error.find("Модуль: Refs.WZN"), std::string::npos) << error;
    EXPECT_EQ(runner_->SP, 0);
    EXPECT_EQ(runner_->CallDepth, 0);
  }
}

}  // namespace
