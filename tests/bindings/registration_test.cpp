// The registration hubs: the compiler and the run time get the same
// built-ins, event types and named constants in the same order; the named
// constants' values and types; duplicates; the host-functions flag.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "bindings/registration.h"
#include "bindings/s_utils.h"
#include "macro/common/looproutines.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/mres.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/token.h"
#include "macro/compiler/typelist.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/qr/qrexpr.h"
#include "platform/rtl/streams.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/moduleasm.h"

using namespace macro;

namespace {

// Fills compiler and run-time tables through the registration hubs and checks them from three
// sides. Describe flattens a table into lines of text, so two tables are compared entry by entry
// and in order. Other tests look entries up by name and check their types, values, callbacks and
// the errors a repeated registration raises. The last fixture assembles a small module by hand,
// with table positions as operands, and runs it on a filled Runner. The tables must therefore be
// filled before a module is assembled, because its code refers to built-ins and constants by
// position.
std::string U8(std::string_view s) { return Utf8FromAnsi(s); }

// The compiler is given the addresses of both streams, so callers declare them before it and they
// are destroyed after it.
std::unique_ptr<Compiler> NewCompiler(TMemoryStream& source, TMemoryStream& out) {
  return std::make_unique<Compiler>(&source, &out, "", "", "", "");
}

// Everything a table entry carries that both sides must agree on.
std::vector<std::string> Describe(const TFunList& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.Count(); ++i) {
    const TFunListItem* item = t.Items(i);
    std::string d = t.Strings(i) + " " + std::to_string(item->Kind) + " " + item->Result.TypeName + "(";
    // Each argument adds its type and passing mode, so a value argument on one side and a ref
    // argument on the other give different lines.
    for (int a = 0; a < item->ArgCount; ++a)
      d += item->Args[a].TypeName + "/" + std::to_string(item->Args[a].Mode) + ",";
    // Just the presence of a callback and a setter goes into the line; the callback addresses are
    // compared separately in CompilerAndRunnerTablesAgree.
    out.push_back(d + ")" + (item->Callback ? "" : " no routine") + (item->Setter ? " setter" : ""));
  }
  return out;
}
std::vector<std::string> Describe(const TEventList& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.Count(); ++i) out.push_back(t.Strings(i) + " " + std::to_string(t.Items(i)->ArgCount));
  return out;
}
std::vector<std::string> Describe(const TResConstList& t) {
  std::vector<std::string> out;
  // The constant's macro type and the type its Variant stores are both written, so 16 held as
  // varShortInt and 16 held as varInteger do not count as equal.
  for (int i = 0; i < t.Count(); ++i)
    out.push_back(t.Strings(i) + " " + std::to_string(t.Items(i)->ConstType) + " " +
                  std::to_string(t.Items(i)->ConstValue.Type()) + " " + t.Items(i)->ConstValue.AsString());
  return out;
}

TEST(Registration, CompilerAndRunnerTablesAgree) {
  Runner runner("", "", "");
  runner.Reset();
  RegisterRunnerLibraries(&runner, true);
  TMemoryStream source, out;
  auto compiler = NewCompiler(source, out);
  RegisterCompilerLibraries(compiler.get(), true);

  // Order matters as much as content: compiled code calls a built-in by its position in this
  // table, so one extra entry on either side would shift the calls to those after it.
  EXPECT_EQ(Describe(*runner.FunList), Describe(*compiler->FunList));
  EXPECT_EQ(Describe(*runner.EventTypes), Describe(*compiler->Events));
  EXPECT_EQ(Describe(*runner.ResConsts), Describe(*compiler->ResConsts));
  // The compiler alone receives the builder classes and the type tree.
  EXPECT_EQ(compiler->Builders->Count(), 19);
  // These totals are pinned, so adding or dropping a type, constant or event means changing the
  // number here too. The 177 constants are counted again in NamedConstants.
  EXPECT_EQ(compiler->TypeTree->Count(), 268);
  EXPECT_EQ(runner.ResConsts->Count(), 177);
  EXPECT_EQ(runner.EventTypes->Count(), 6);
  // Same callbacks on both sides: a module compiled against one runs on the other.
  for (int i = 0; i < runner.FunList->Count(); ++i)
    EXPECT_EQ(runner.FunList->Items(i)->Callback, compiler->FunList->Items(i)->Callback);
}

// The library marks its Length, SubString, Pos, StringGetChar, IntToFloat,
// FloatToInt and Round as the routines the instruction loop runs itself:
// the routines registered under those names.
TEST(Registration, LoopRoutinesAreMarked) {
  Runner runner("", "", "");
  runner.Reset();
  RegisterRunnerLibraries(&runner, true);
  const char* const names[] = {"string.Length", "string.SubString", "string.Pos", "StringGetChar",
                               "IntToFloat",    "FloatToInt",       "Round"};
  // Names and gLoopRoutines are paired by position. A routine added to the loop stops this from
  // compiling until its name is added to the list, at the same place.
  static_assert(std::size(names) == macro::kLoopRoutines);
  for (int k = 0; k < macro::kLoopRoutines; ++k) {
    TFunListItem* item = nullptr;
    int index = -1;
    // ASSERT rather than EXPECT, because item stays null when the name is not found and the next
    // line reads through it.
    ASSERT_TRUE(runner.FunList->FindItem(names[k], item, index)) << names[k];
    EXPECT_EQ(item->Callback, macro::gLoopRoutines[k]) << names[k];
  }
}

// Every type a registration names (results, property values, arguments,
// the class of a member, event parameters) is one the compiler knows:
// otherwise a macro can neither read nor pass the value.
TEST(Registration, EveryRegisteredTypeIsACompilerType) {
  TMemoryStream source, out;
  auto compiler = NewCompiler(source, out);
  RegisterCompilerLibraries(compiler.get(), true);
  std::vector<std::string> unknown;
  // Unknown types are collected with the entry that names them instead of failing at once, so a
  // single run lists them all. "__VOID__" passes without being a type the compiler knows.
  auto check = [&](const AnsiString& typeName, const AnsiString& where) {
    if (typeName == "__VOID__" || compiler->IsTypeName(typeName)) return;
    unknown.push_back(U8(where) + ": " + U8(typeName));
  };
  const TFunList& funs = *compiler->FunList;
  for (int i = 0; i < funs.Count(); ++i) {
    const AnsiString name = funs.Strings(i);
    const TFunListItem* item = funs.Items(i);
    check(item->Result.TypeName, name);
    for (int a = 0; a < item->ArgCount; ++a) check(item->Args[a].TypeName, name);
    // A member is registered as class.member, so the part before the dot must be a type as well:
    // "string.Length" checks "string". A plain function such as "Round" has no dot and skips this.
    if (const auto dot = name.find('.'); dot != AnsiString::npos) check(name.substr(0, dot), name);
  }
  const TEventList& events = *compiler->Events;
  for (int i = 0; i < events.Count(); ++i) {
    const TEventListItem* item = events.Items(i);
    check(item->Result.TypeName, events.Strings(i));
    for (int a = 0; a < item->ArgCount; ++a) check(item->Args[a].TypeName, events.Strings(i));
  }
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// The report functions of the system come with the libraries, in any
// program that sets them up (not only the main program), and only once.
TEST(Registration, ReportFunctionsComeWithTheLibraries) {
  Runner runner("", "", "");
  RegisterRunnerLibraries(&runner, true);
  // The library is shared by the whole process, so the count is taken after the first
  // registration. That way the test holds even when earlier tests have already filled it.
  const int count = QRFunctionLibrary().Count();
  Runner second("", "", "");
  RegisterRunnerLibraries(&second, true);
  EXPECT_EQ(QRFunctionLibrary().Count(), count);
  TQREvaluator ev;
  const struct {
    const char* expression;
    bool holds;
  } rows[] = {
      {"IN(2, '1,2,3')", true},
      {"IN(4, '1,2,3')", false},
      {"BETWEEN(5, 1, 10)", true},
      {"BETWEEN(11, 1, 10)", false},
  };
  for (const auto& r : rows) {
    const TQREvResult v = ev.Calculate(r.expression);
    // The kind is checked along with the value, since booResult says something about the
    // expression when the result is a boolean. The string result is printed to help explain a
    // mismatch.
    EXPECT_EQ(v.Kind, resBool) << r.expression << ": " << U8(v.strResult);
    EXPECT_EQ(v.booResult, r.holds) << r.expression;
  }
}

TEST(Registration, NamedConstants) {
  TResConstList list;
  RegisterConstants(&list);
  ASSERT_EQ(list.Count(), 177);
  // type is what the macro compiler sees and varType is how the value is stored; the two can
  // differ, as with rvsBreak, a kwInteger held as varShortInt. The string constants have their own
  // name as value.
  const struct {
    const char* name;
    std::int32_t type;
    TVarType varType;
    std::string value;
  } rows[] = {
      {"zkPrimDocs", kwString, varString, "zkPrimDocs"}, {"zkTemp", kwString, varString, "zkTemp"},
      {"zkShared", kwString, varString, "zkShared"},     {"taCenter", kwInteger, varInteger, "2"},
      {"ftMemo", kwInteger, varInteger, "16"},           {"clTeeColor", kwInteger, varInteger, "-2147483648"},
      {"clNavy", kwInteger, varInteger, "8388608"},      {"mbbHelp", kwInteger, varInteger, "1024"},
      {"pcUserDefBase", kwInteger, varInteger, "100"},   {"dcReportWorkDir", kwInteger, varInteger, "12"},
      {"rvsBreak", kwInteger, varShortInt, "-1"},        {"rvsListMarker", kwInteger, varShortInt, "-11"},
      {"faDirectory", kwInteger, varShortInt, "16"},     {"faAnyFile", kwInteger, varShortInt, "63"},
      {"wsMaximized", kwInteger, varInteger, "2"},       {"xttIndexDefs", kwInteger, varInteger, "32"},
      {"dupAccept", kwInteger, varInteger, "1"},         {"rvtbLoweredColor", kwInteger, varInteger, "4"},
  };
  for (const auto& row : rows) {
    int index = 0;
    ASSERT_TRUE(list.Find(row.name, index)) << row.name;
    EXPECT_EQ(list.Items(index)->ConstType, row.type) << row.name;
    EXPECT_EQ(list.Items(index)->ConstValue.Type(), row.varType) << row.name;
    EXPECT_EQ(list.Items(index)->ConstValue.AsString(), row.value) << row.name;
  }
  // Registering them again fails on the first name.
  try {
    RegisterConstants(&list);
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    EXPECT_NE(U8(e.Message).find("zkPrimDocs"), std::string::npos);
  }
}

TEST(Registration, HubsRefuseASecondRunOnOneTable) {
  Runner runner("", "", "");
  RegisterRunnerLibraries(&runner, true);
  try {
    RegisterRunnerLibraries(&runner, true);
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    // The run-time hub also reports a duplicate as ECompilerError. The name at the end is the
    // entry the second run stumbles on first, so this text depends on the order of registration.
    EXPECT_EQ(
        U8(e.Message),
        "Функция (метод, своейство) уже определена/Function (method, property) already defined: <SectionExistsG>");
  }
  // Two compilers one after the other register the form classes twice.
  for (int i = 0; i < 2; ++i) {
    // Each pass has fresh streams and a fresh compiler, so its own tables start out empty. The
    // form classes are shared between passes, and meeting them again must not throw, unlike a
    // repeated name in one table.
    TMemoryStream source, out;
    auto compiler = NewCompiler(source, out);
    EXPECT_NO_THROW(RegisterCompilerLibraries(compiler.get(), true));
  }
}

TEST(Registration, HostFunctionsFlag) {
  TFunList without, with;
  RegisterUtilityFunctions(&without, false);
  // Two separate lists take the same registration with the flag off and on, so the flag is the one
  // difference between them.
  RegisterUtilityFunctions(&with, true);
  TFunListItem* item = nullptr;
  int index = 0;
  for (const char* name : {"SysGenException", "UknownItem"}) {
    EXPECT_FALSE(without.FindItem(name, item, index)) << name;
    ASSERT_TRUE(with.FindItem(name, item, index)) << name;
    EXPECT_EQ(item->Kind, fkFunction);
    EXPECT_EQ(item->Result.TypeName, "integer");
    EXPECT_EQ(item->ArgCount, 0);
  }
}

// A module run on a Runner the hub filled: named constants and the two host
// functions as compiled code meets them.
class HubRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-hub");
    dir_ = tmp_->path();
    runner_.Reset();
    RegisterRunnerLibraries(&runner_, true);
  }
  void TearDown() override { tmp_.reset(); }
  // Returns the position that opCallFunc takes as operand. EXPECT does not stop the test, so a
  // missing name is reported and the method still returns.
  int Builtin(const char* name) {
    TFunListItem* item = nullptr;
    int index = -1;
    EXPECT_TRUE(runner_.FunList->FindItem(name, item, index)) << name;
    return index;
  }
  int Const(const char* name) {
    int index = -1;
    EXPECT_TRUE(runner_.ResConsts->Find(name, index)) << name;
    return index;
  }
  MModule* Load(const testasm::ModuleAsm& a) {
    const auto path = dir_ / "M.WZN";
    const auto bytes = a.Bytes();
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // LoadModule reads it. The name M.WZN reappears in the expected error texts.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    runner_.Modules->CurrentIndex = runner_.Modules->LoadModule(path.string(), false);
    return runner_.Modules->CurrentModule();
  }
  // Runs from a label with a result slot and returns it, or the error text.
  std::string Run(int label) {
    // With SP at 0 this slot becomes Stack[1], where the result is read after the run.
    runner_.Push(Variant::FromInteger(0));
    try {
      runner_.RunFrom(label);
    } catch (const ERunError& e) {
      // An error can leave values on the stack. Setting SP back to 0 lets the next Run find its
      // result in Stack[1] again, which matters because one test runs four labels on the same
      // Runner.
      runner_.SP = 0;
      return U8(e.Message);
    }
    const std::string result = U8(runner_.Stack[1].AsString());
    runner_.SP = 0;
    return result;
  }
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  Runner runner_{"", "", ""};
};

TEST_F(HubRunTest, ConstantsAndHostFunctionsInCompiledCode) {
  testasm::ModuleAsm a;
  a.FunctionCount = runner_.FunList->Count();
  a.Line(3);
  const int dirTest = a.Here();
  // Here() is taken before the code it labels. This piece pushes 16 from the constant table and 16
  // from the module, compares them and returns the boolean, which reads as "True".
  a.Op(opPushNamedConst, Const("faDirectory")).Op(opPushConst, a.ConstInt(16)).Op(opEq).Op(opReturnValue, 0);
  const int breakTest = a.Here();
  // The named constant is stored as varShortInt and the module's -1 comes from ConstInt, so this
  // also checks that opEq compares by value across stored types.
  a.Op(opPushNamedConst, Const("rvsBreak")).Op(opPushConst, a.ConstInt(-1)).Op(opEq).Op(opReturnValue, 0);
  const int fail = a.Here();
  // opPushInt makes room for the integer result that the called function is to fill; neither host
  // function takes arguments, so nothing else is pushed.
  a.Op(opPushInt).Op(opCallFunc, Builtin("SysGenException")).Op(opReturnValue, 0);
  const int unknown = a.Here();
  a.Op(opPushInt).Op(opCallFunc, Builtin("UknownItem")).Op(opReturnValue, 0);
  Load(a);
  EXPECT_EQ(Run(dirTest), "True");
  EXPECT_EQ(Run(breakTest), "True");
  EXPECT_EQ(Run(fail), "Ошибка выполнения: Macro exception, Модуль: M.WZN, Строка: 3");
  EXPECT_EQ(Run(unknown),
            "Ошибка выполнения: Невозможно выполнить Модуль.ЗОТ, нет функции/метода/свойства, неверная версия, "
            "Модуль: M.WZN, Строка: 3");
}

}  // namespace
