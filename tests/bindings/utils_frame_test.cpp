// The general function library's frame: the 222 registrations with their
// signatures, duplicates, the method and result conventions, by-reference
// arguments and their refusal on error, the class test before any work, and
// calls into other modules.
#include <fstream>
#include <sstream>

#include "bindings/bindkit.h"
#include "macro/compiler/mres.h"
#include "macro/runtime/rres.h"
#include "platform/db/table.h"
#include "platform/rtl/stringlist.h"
#include "utils_fixture.h"

namespace {

using utilstest::CompileModule;
using utilstest::FakeEnvironment;
using utilstest::LibraryCalls;
using utilstest::MacroRunner;
using utilstest::ScratchDir;

// The golden text and the registrations are compared line by line and in order, so a new, renamed
// or moved built-in needs the same change in utils_functions.txt. Blank lines there are skipped. A
// golden file that cannot be opened leaves `expected` empty, which fails the comparison.
TEST(UtilsFrame, EveryNameWithItsSignature) {
  std::ifstream golden(std::string(ZOT_FIXTURES) + "/macro/utils_functions.txt");
  std::vector<std::string> expected;
  for (std::string line; std::getline(golden, line);)
    if (!line.empty()) expected.push_back(line);
  const std::vector<std::string> actual = bind::DescribeRegistration(RegisterUtilityFunctions);
  EXPECT_EQ(actual, expected);
  int functions = 0, methods = 0, byRef = 0;
  for (const std::string& line : actual) {
    (line[0] == 'F' ? functions : methods)++;
    // The search resumes one character after each hit, so a line with two by-reference arguments
    // adds two to the count.
    for (std::size_t at = line.find("ref "); at != std::string::npos; at = line.find("ref ", at + 1)) ++byRef;
  }
  // The two counts split the whole library: 184 functions and 38 methods make the 222 names
  // expected further down.
  EXPECT_EQ(functions, 184);
  EXPECT_EQ(methods, 38);
  EXPECT_EQ(byRef, 8);  // seven entries, ProblemEntries with two

  // Without the host functions five names stay out.
  TFunList without;
  RegisterUtilityFunctions(&without, false);
  EXPECT_EQ(without.Count(), 217);
}

// Registers each name again under a bare integer signature. The refused call must leave the list
// as it was: the loop bound is read from the same list, and the count is compared once more after
// the loop.
TEST(UtilsFrame, EveryNameRegisteredTwiceRaises) {
  TFunList list;
  RegisterUtilityFunctions(&list, true);
  for (int i = 0; i < list.Count(); ++i) {
    const AnsiString name = list.Strings(i);
    try {
      list.RegisterFunction(name, nullptr, PropArgType("integer"));
      ADD_FAILURE() << name;
    } catch (const ECompilerError& e) {
      // The name in angle brackets ties the error to this very entry, so an error raised for some
      // other reason does not pass.
      EXPECT_NE(e.Message.find("<" + name + ">"), std::string::npos) << e.Message;
    }
  }
  EXPECT_EQ(list.Count(), 222);
  // The whole library a second time fails at its first name.
  EXPECT_THROW(RegisterUtilityFunctions(&list, true), ECompilerError);
}

// `Call` puts the object in slot 10 and returns that same slot. What goes in as the object or the
// default is therefore what comes out unless the built-in overwrites it.
TEST(UtilsFrame, ResultAndObjectSlots) {
  LibraryCalls lib;
  // A method's result replaces the object value.
  EXPECT_EQ(lib.Call("string.Trim", {}, Variant(" ab\t")).AsString(), "ab");
  // A function that writes nothing leaves the default the compiled code pushed.
  ScratchDir dir;
  // The constructor installs the environment for the whole process, so it has to exist before a
  // settings built-in is called.
  FakeEnvironment env(dir.path());
  // The 0 passed as the object stands for the pushed default, and it comes back because erasing a
  // section writes no result on success.
  EXPECT_EQ(lib.Call("EraseSectionL", {Variant("none")}, Variant::FromInteger(0)).AsInteger(), 0);
}

TEST(UtilsFrame, ListArgumentCheckedBeforeAnyWork) {
  ScratchDir dir;
  FakeEnvironment env(dir.path());
  LibraryCalls lib;
  // A real object of the wrong class. The next call passes 0, which is no object at all, and both
  // must be refused alike.
  TTable table(nullptr);
  EXPECT_THROW(lib.Call("ReadSectionsL", {ObjectToVariant(&table)}), EInvalidCast);
  EXPECT_THROW(lib.Call("ReadSectionsN", {Variant::FromInteger(0)}), EInvalidCast);
  // `SettingsFile` counts each request, so zero shows that the cast failed before a settings file
  // was looked up.
  EXPECT_EQ(env.FileRequests, 0);
  EXPECT_TRUE(lib.Codes.empty());  // 1022 was not asked
  try {
    lib.Call("ReadSectionsG", {Variant::FromInteger(0)});
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message, AnsiString(Rres::ABadCast));
  }
}

// By-reference arguments through compiled code: write-back on success, the
// caller's variable untouched when the built-in raises.
class UtilsByRef : public ::testing::Test {
 protected:
  void SetUp() override {
    // `Init` fills the globals, `Put` is the successful case and the `Bad` functions raise.
    // `State` and `Gi` then read the globals in a separate call, which is how a test sees what a
    // failed call left behind.
    CompileModule(dir_.path(), "Refs",
                  "module\n{\n"
                  "var string g;\n"
                  "var variant arr, num;\n"
                  "var integer gi;\n"
                  "extfunc integer Init()\n{\n"
                  "  g = \"abc\";\n  arr = ArrayVariants0(2);\n  num = 4;\n  return 0;\n}\n"
                  "extfunc integer Put(variant ref data)\n{\n"
                  "  var string s;\n  var integer r;\n  s = \"xyz\";\n"
                  "  r = StringPutChar(s, 321, 2);\n"
                  "  data = Variants4(r, s, VariantPutElement(arr, 7, 1), VariantGetElement(arr, 1));\n"
                  "  return 0;\n}\n"
                  "extfunc integer BadChar(variant ref data)\n{\n  StringPutChar(g, 65, 4);\n  return 0;\n}\n"
                  "extfunc integer BadElement(variant ref data)\n{\n  VariantPutElement(num, 7, 1);\n  return 0;\n}\n"
                  "extfunc integer State(variant ref data)\n{\n  data = Variants3(g, num, arr);\n  return 0;\n}\n"
                  "extfunc integer Problems(variant ref data)\n{\n"
                  "  var string n;\n  var integer c;\n  var bool h;\n  n = \"x\";\n  c = -1;\n"
                  "  h = ProblemEntries(0, n, c);\n  data = Variants3(h, n, c);\n  return 0;\n}\n"
                  "extfunc integer BadProblem(variant ref data)\n{\n"
                  "  gi = 11;\n  ProblemEntries(ProblemEntryCount(), g, gi);\n  return 0;\n}\n"
                  "extfunc integer Gi(variant ref data)\n{\n  data = Variants2(g, gi);\n  return 0;\n}\n"
                  "extfunc integer Trimmed(variant ref data)\n{\n"
                  "  var string s;\n  s = \"  a  \";\n  data = Variants2(s.Trim(), s);\n  return 0;\n}\n"
                  "}\n");
    // The runner takes the scratch directory as its task macro directory, so `Refs` must be
    // compiled there before `RunModule` asks for it.
    run_ = std::make_unique<MacroRunner>(dir_.path());
    run_->runner->RunModule("Refs", "Init");  // loaded for good: its globals persist
  }
  // Each call starts from an empty `data`. The function's integer result is dropped, while an
  // exception passes through to the test.
  Variant Call(const char* function) {
    Variant data;
    run_->runner->CallFunction("Refs", function, data);
    return data;
  }
  // Declared before `run_`, so the runner is destroyed first and the directory outlives it.
  ScratchDir dir_;
  std::unique_ptr<MacroRunner> run_;
};

// The steps depend on each other: `Put` stores 7 in the global array, the two refused calls
// follow, and `State` then shows all three globals at once.
TEST_F(UtilsByRef, WriteBackAndRefusal) {
  const Variant put = Call("Put");
  EXPECT_EQ(VarArrayGet(put, {0}).AsInteger(), 321);   // the code as given
  // 321 is 256 + 65, so the low byte is 65, the letter A. Positions count from 1, so position 2 of
  // "xyz" is the y.
  EXPECT_EQ(VarArrayGet(put, {1}).AsString(), "xAz");  // its low byte stored
  // Storing an element returns the stored value, and the next element of the result reads it back
  // from the array.
  EXPECT_EQ(VarArrayGet(put, {2}).AsInteger(), 7);
  EXPECT_EQ(VarArrayGet(put, {3}).AsInteger(), 7);

  // Position 4 lies just past the three characters of "abc". The following call fails because
  // `num` holds the number 4 and not an array.
  EXPECT_THROW(Call("BadChar"), ERunError);
  EXPECT_THROW(Call("BadElement"), ERunError);
  const Variant state = Call("State");
  EXPECT_EQ(VarArrayGet(state, {0}).AsString(), "abc");
  EXPECT_EQ(VarArrayGet(state, {1}).AsInteger(), 4);
  EXPECT_EQ(VarArrayGet(VarArrayGet(state, {2}), {1}).AsInteger(), 7);  // the earlier Put's element

  const Variant trimmed = Call("Trimmed");
  // The trimmed text replaces the object's value on the stack only, which is why the variable
  // keeps its blanks.
  EXPECT_EQ(VarArrayGet(trimmed, {0}).AsString(), "a");
  EXPECT_EQ(VarArrayGet(trimmed, {1}).AsString(), "  a  ");  // the variable itself unchanged
}

TEST_F(UtilsByRef, ProblemEntriesWriteBothOrNeither) {
  FakeEnvironment env(dir_.path());
  env.AddProblemEntry("Zeta", 2);
  env.AddProblemEntry("alpha", 4);
  env.HandleProblemEntry("alpha");
  const Variant first = Call("Problems");
  EXPECT_TRUE(VarArrayGet(first, {0}).AsBoolean());
  // "alpha" was added second and is already handled, yet it is entry 0. Indexes do not follow the
  // order of adding, and handled entries can still be read.
  EXPECT_EQ(VarArrayGet(first, {1}).AsString(), "alpha");
  EXPECT_EQ(VarArrayGet(first, {2}).AsInteger(), 4);

  // Two entries give the valid indexes 0 and 1, so the count itself, 2, is the first index to be
  // refused.
  EXPECT_THROW(Call("BadProblem"), ERunError);  // index == count
  const Variant after = Call("Gi");
  EXPECT_EQ(VarArrayGet(after, {0}).AsString(), "abc");
  // `BadProblem` sets `gi` to 11 before the failing call, and that earlier assignment stays.
  EXPECT_EQ(VarArrayGet(after, {1}).AsInteger(), 11);
}

TEST(UtilsModuleCalls, CallExternalFunc) {
  ScratchDir dir;
  CompileModule(dir.path(), "Callee",
                "module\n{\n"
                "extfunc integer Five(variant ref data)\n{\n  data = 5;\n  return 1;\n}\n"
                "extfunc integer ByValue(variant data)\n{\n  return 1;\n}\n"
                "extfunc integer WithSender(TObject sender, variant ref data)\n{\n"
                "  data = IsAssign(sender);\n  return 2;\n}\n"
                "extfunc integer Fails(variant ref data)\n{\n  data = 9;\n  return SysGenException();\n}\n"
                "}\n");
  CompileModule(dir.path(), "Caller",
                "module\n{\n"
                "var TTable sender;\n"
                "extfunc integer Go(variant ref data)\n{\n"
                "  var variant v, w, x, y;\n  var integer a, b, c, d, e;\n"
                "  v = 0; w = 0; x = 0; y = 3;\n"
                "  a = CallExternalFunc(\"Callee\", \"Five\", v);\n"
                "  b = CallExternalFunc(\"Missing\", \"Five\", w);\n"
                "  c = CallExternalFunc(\"Callee\", \"ByValue\", x);\n"
                "  d = CallExternalFuncEx(\"Callee.WZN\", \"WithSender\", sender, w);\n"
                "  e = CallExternalFunc(\"Callee\", \"Fails\", y);\n"
                "  data = Variants9(a, v, b, c, x, d, w, e, y);\n"
                "  return 0;\n}\n"
                "extfunc integer LastError(variant ref data)\n{\n"
                "  CallExternalFunc(\"Missing\", \"Five\", data);\n  data = GetLastError();\n  return 0;\n}\n"
                "extfunc integer Report(variant ref data)\n{\n  var variant v;\n  v = 1;\n"
                "  data = Variants2(BuildReport(\"rep.rvf\", \"R\", sender, v, 0), v);\n  return 0;\n}\n"
                "}\n");
  MacroRunner run(dir.path());
  Variant data;
  // `Go` itself returns 0 although three of its inner calls fail: a failed external call becomes
  // -1 and the calling macro runs on. The indexes below follow the argument order of `Variants9`.
  ASSERT_EQ(run.runner->CallFunction("Caller", "Go", data), 0);
  EXPECT_EQ(VarArrayGet(data, {0}).AsInteger(), 1);
  EXPECT_EQ(VarArrayGet(data, {1}).AsInteger(), 5);
  EXPECT_EQ(VarArrayGet(data, {2}).AsInteger(), -1);
  // `ByValue` exists, but its parameter is not by reference, so the call is refused and `x` keeps
  // its 0.
  EXPECT_EQ(VarArrayGet(data, {3}).AsInteger(), -1);
  EXPECT_EQ(VarArrayGet(data, {4}).AsInteger(), 0);
  // The module was named "Callee.WZN" here, so a name with an extension is accepted too.
  EXPECT_EQ(VarArrayGet(data, {5}).AsInteger(), 2);
  EXPECT_TRUE(VarArrayGet(data, {6}).AsBoolean());  // the sender object arrived
  EXPECT_EQ(VarArrayGet(data, {7}).AsInteger(), -1);
  // `Fails` sets its `data` to 9 before raising, yet `y` still holds the 3 from before the call.
  EXPECT_EQ(VarArrayGet(data, {8}).AsInteger(), 3);  // a failed call does not write back
  EXPECT_NE(run.LastError.find("Macro exception"), std::string::npos) << run.LastError;

  ASSERT_EQ(run.runner->CallFunction("Caller", "LastError", data), 0);
  // The macro's `data` went into the failed call and was then replaced by the last error text,
  // fetched through service 1007.
  EXPECT_EQ(data.AsString(), Rres::Fmt(Rres::inval_findmodulename, {"Missing"}));

  // No task report directories: -1, a message, the value kept.
  ASSERT_EQ(run.runner->CallFunction("Caller", "Report", data), 0);
  EXPECT_EQ(VarArrayGet(data, {0}).AsInteger(), -1);
  EXPECT_EQ(VarArrayGet(data, {1}).AsInteger(), 1);
  EXPECT_NE(run.LastError.find("rep.rvf"), std::string::npos);
}

}  // namespace
