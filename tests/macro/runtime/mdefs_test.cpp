// Definitions files and redirect tables: an old module calling the right
// routines through a definitions file that renumbers the built-ins, which
// files are read, what a file adds, its failures and the log lines written.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "macro/compiler/funlist.h"
#include "macro/compiler/mres.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/mdefs.h"
#include "platform/os/paths.h"
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

// Calling convention of the test routines: the arguments are on top of the stack, the last one at
// *sp, and the result goes into the slot below the first argument. With two arguments that is *sp
// - 2. The caller reserves the slot and drops the arguments afterwards.
void Add(Variant* s, std::int32_t* sp, TExtraParams*) {
  s[*sp - 2] = Variant::FromInteger(s[*sp - 1].AsInteger() + s[*sp].AsInteger());
}
void Mul(Variant* s, std::int32_t* sp, TExtraParams*) {
  s[*sp - 2] = Variant::FromInteger(s[*sp - 1].AsInteger() * s[*sp].AsInteger());
}
// With one argument the result slot is *sp - 1.
void Neg(Variant* s, std::int32_t* sp, TExtraParams*) { s[*sp - 1] = Variant::FromInteger(-s[*sp].AsInteger()); }
// A property getter does not count back from the stack top; it stores its value in the slot named
// by ValueSlot.
void Value(Variant* s, std::int32_t*, TExtraParams* x) { s[x->ValueSlot] = Variant::FromInteger(42); }
// Stands in the table for built-ins that have no match. Its message is the reason
// RenumberedBuiltinsReachTheirRoutines expects in the run error.
void Unknown(Variant*, std::int32_t*, TExtraParams*) { throw Exception(AnsiString(Rres::inter_cantrunmodule)); }

std::string ReadText(const std::filesystem::path& p) {
  // Binary mode keeps the line ends as written, which Entries() searches for. A file that cannot
  // be opened gives an empty text and so no entries.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The texts of a log's entries ("\n> date time\ntext" each), in UTF-8.
std::vector<std::string> Entries(const std::filesystem::path& p) {
  std::vector<std::string> out;
  const std::string text = ReadText(p);
  std::size_t pos = 0;
  while ((pos = text.find("\n> ", pos)) != std::string::npos) {
    // Skips "\n> " and finds the end of the date line. In "\n> d t\nA\n> d t\nB" the first entry
    // has pos 0, body 6 and next 8, so its text is the 8 - 6 - 1 = 1 character at 7, "A". The last
    // entry has no next and runs to the end of the file.
    const std::size_t body = text.find('\n', pos + 3);
    const std::size_t next = text.find("\n> ", body);
    out.push_back(Utf8FromAnsi(text.substr(body + 1, next == std::string::npos ? std::string::npos : next - body - 1)));
    // Continues from the end of the date line, not from behind the text, so the "\n> " that ends
    // this entry is found again as the start of the next one.
    pos = body;
  }
  return out;
}

// Sets up a System directory and five current built-ins. A test writes definitions files there,
// calls LoadDefs(), and then checks three results: the redirect tables in FuncMaps, the log files,
// and the errors collected in errors_.
class DefsTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    os::InstallFileNameMapper();
    sys_ = dir_ / "System";
    std::filesystem::create_directories(sys_);
    // The current built-ins: "Mul" is new, "Minus" became "Neg", "Gone" left.
    const PropArgType i("integer");
    // The entries in the rows of WhatAFileAdds are matched against these signatures, and its first
    // row depends on there being exactly five built-ins. Adding one here changes which row counts
    // as the current table.
    R().FunList->RegisterFunction("Add", ::Add, i, {i, i});
    R().FunList->RegisterFunction("Mul", ::Mul, i, {i, i});
    R().FunList->RegisterFunction("Neg", ::Neg, i, {i});
    R().FunList->RegisterProperty("TThing.Value", ::Value, i, nullptr);
    // Redirect entries without a match are pointed at this name, so the spelling has to stay as it
    // is.
    R().FunList->RegisterFunction("UknownItem", ::Unknown, i);
    errors_.clear();
    // LoadDefinitions() reports a bad file through this closure and goes on, so the tests count
    // the entries here instead of catching exceptions.
    R().LogExceptionClosure = [this](const std::exception& e) { errors_.push_back(U8(e.what())); };
  }
  void PutFile(const std::string& name, const std::string& utf8) {
    // Defs() declares Windows-1251 in its XML header, so the UTF-8 text is converted before it is
    // written.
    std::ofstream(sys_ / name, std::ios::binary) << AnsiFromUtf8(utf8);
  }
  // A definitions file listing `methods` (XML of the method elements).
  static std::string Defs(const std::string& methods, const std::string& version = "600221") {
    return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><Config><info version=\"" + version +
           "\"/><methods>" + methods + "</methods></Config>";
  }
  void LoadDefs() { LoadDefinitions(R(), sys_.string()); }
  // The redirect table added last, as "name>routine" pairs of its entries.
  std::vector<std::string> LastTable() {
    std::vector<std::string> out;
    const TFunList* t = R().FuncMaps->Items(R().FuncMaps->Count() - 1)->List.get();
    for (int i = 0; i < t->Count(); ++i) {
      // Stays "?" when no current built-in has the entry's callback.
      std::string routine = "?";
      // Finds the routine by comparing callbacks. SetUp() registers each callback once, so at most
      // one name matches.
      for (int j = 0; j < R().FunList->Count(); ++j)
        if (R().FunList->Items(j)->Callback == t->Items(i)->Callback) routine = R().FunList->Strings(j);
      out.push_back(t->Strings(i) + ">" + routine);
    }
    return out;
  }
  std::filesystem::path sys_;
  std::vector<std::string> errors_;
};

TEST_F(DefsTest, RenumberedBuiltinsReachTheirRoutines) {
  std::filesystem::copy_file(std::string(ZOT_FIXTURES) + "/mdefs/mdefs600221_4.xml", sys_ / "mdefs600221_4.xml");
  LoadDefs();
  ASSERT_EQ(R().FuncMaps->Count(), 1);
  // The table keeps the old names in the left half, while the right half shows which current
  // routine a call reaches.
  EXPECT_EQ(LastTable(), (std::vector<std::string>{"Add>Add", "Gone>UknownItem", "Minus>Neg", "TThing.Value>TThing.Value"}));
  EXPECT_EQ(Entries(sys_ / "mdefs.log"), (std::vector<std::string>{"Загрузка mdefs600221_4.xml", "Отсутствует: Gone"}));
  EXPECT_TRUE(errors_.empty());

  // A module compiled against the old table: Add is 0, Gone 1, Minus 2,
  // TThing.Value 3, four built-ins in all.
  ModuleAsm a;
  // The table is chosen by version and number of built-ins, so this count has to equal the four
  // entries of the definitions file.
  a.FunctionCount = 4;
  const int f = a.Here();
  // opPushInt reserves the result slot, 2 and 3 are the arguments, and call 0 is the old number of
  // Add. After opDrop removes both arguments, 5 is on top.
  a.Op(opPushInt).Op(opPushConst, a.ConstInt(2)).Op(opPushConst, a.ConstInt(3)).Op(opCallFunc, 0).Op(opDrop, 2);
  // Old number 2 is Minus, which now runs Neg: 7 becomes -7, and opAdd gives 5 - 7 = -2.
  a.Op(opPushInt).Op(opPushConst, a.ConstInt(7)).Op(opCallFunc, 2).Op(opDrop, 1).Op(opAdd);
  // Old number 3 is the property TThing.Value, which yields 42, so the function returns -2 + 42 =
  // 40. Without the redirect table these numbers would mean other built-ins.
  a.Op(opPushConst, a.ConstInt(0)).Op(opGetProp, 3).Op(opAdd).Op(opReturnValue, 0);
  // A separate function, so the load and the calls above succeed even though one built-in is gone.
  // The failure comes when the missing one is called.
  const int gone = a.Here();
  a.Op(opPushInt).Op(opCallFunc, 1).Op(opReturnValue, 0);
  MModule* m = Load(a, "Old");
  EXPECT_EQ(m->FunList, R().FuncMaps->Items(0)->List.get());
  EXPECT_EQ(Call(f).AsInteger(), 5 - 7 + 42);
  // The module has no Line() call and so no debug section, which is why the message gives the line
  // -1.
  EXPECT_EQ(RunError([&] { Call(gone); }),
            "Ошибка выполнения: Невозможно выполнить Модуль.ЗОТ, нет функции/метода/свойства, неверная версия, "
            "Модуль: Old.WZN, Строка: -1");
  // A module of another count still finds no table.
  ModuleAsm b;
  // Three fits neither the redirect table with four entries nor the five current built-ins.
  b.FunctionCount = 3;
  b.Here();
  b.Op(opHalt);
  EXPECT_THROW(Load(b, "Other"), ELoadError);
}

TEST_F(DefsTest, WhatAFileAdds) {
  const std::string add2 =
      "<m ID='0' Name='Add' Type='5' ReturnType='integer'><a type='integer' stype='1'/><a type='integer' stype='1'/></m>";
  // Each row loads a single file. A built-in matches when its kind, result type, argument count,
  // argument types and modes agree with SetUp(). Otherwise the entry is still added, but it leads
  // to UknownItem and the name is logged. Type names are compared without regard to case, and ID
  // has to be present but need not be a number, as 'zz' shows.
  const struct {
    const char* what;
    std::string methods;
    std::vector<std::string> table;    // empty: no table added
    std::vector<std::string> missing;  // "Отсутствует" lines
  } rows[] = {
      {"current version and count adds nothing",
       add2 + "<m ID='1' Name='B' Type='5' ReturnType='integer'/><m ID='2' Name='C' Type='5' ReturnType='integer'/>"
              "<m ID='3' Name='D' Type='5' ReturnType='integer'/><m ID='4' Name='E' Type='5' ReturnType='integer'/>",
       {}, {}},
      {"kind differs", "<m ID='0' Name='Neg' Type='1' ReturnType='integer'><a type='integer' stype='1'/></m>",
       {"Neg>UknownItem"}, {"Neg"}},
      {"result type differs", "<m ID='0' Name='Neg' Type='5' ReturnType='float'><a type='integer' stype='1'/></m>",
       {"Neg>UknownItem"}, {"Neg"}},
      {"argument count differs", "<m ID='0' Name='Neg' Type='5' ReturnType='integer'/>", {"Neg>UknownItem"}, {"Neg"}},
      {"same type, other mode", "<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a type='integer' stype='2'/></m>",
       {"Neg>UknownItem"}, {"Neg"}},
      {"same mode, other type", "<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a type='string' stype='1'/></m>",
       {"Neg>UknownItem"}, {"Neg"}},
      {"type and mode agree", "<m ID='zz' Name='Neg' Type='5' ReturnType='INTEGER'><a type='Integer' stype='1'/></m>",
       {"Neg>Neg"}, {}},
      {"names in the writer's case: Type and SType", "<m ID='0' NAME='Neg' Type='5' returntype='integer'>"
       "<argument Type='integer' SType='1'/></m>", {"Neg>Neg"}, {}},
      {"found by the second name, filed under the first",
       "<m ID='0' Name='Old' Name2='Neg' Type='5' ReturnType='integer'><a type='integer' stype='1'/></m>",
       {"Old>Neg"}, {}},
      {"both names unknown", "<m ID='0' Name='Old' Name2='Older' Type='5' ReturnType='integer'/>", {"Old>UknownItem"},
       {"Old", "Older"}},
      {"second name known but not matching",
       "<m ID='0' Name='Old' Name2='Neg' Type='5' ReturnType='integer'/>", {"Old>UknownItem"}, {"Old", "Neg"}},
      {"arguments without type are not read when the kind differs",
       "<m ID='0' Name='Neg' Type='1' ReturnType='integer'><a/></m>", {"Neg>UknownItem"}, {"Neg"}},
  };
  for (const auto& row : rows) {
    Fresh();
    PutFile("mdefs1.xml", Defs(row.methods));
    LoadDefs();
    std::vector<std::string> expectedLog = {"Загрузка mdefs1.xml"};
    // Missing names follow the loading line in the order they were tried, the first name before
    // Name2.
    for (const auto& name : row.missing) expectedLog.push_back("Отсутствует: " + name);
    EXPECT_EQ(Entries(sys_ / "mdefs.log"), expectedLog) << row.what;
    // In this row the version and the count of five equal the current table. B to E are unknown
    // names, yet they are not logged as missing.
    if (row.table.empty()) {
      EXPECT_EQ(R().FuncMaps->Count(), 0) << row.what;
    } else {
      ASSERT_EQ(R().FuncMaps->Count(), 1) << row.what;
      EXPECT_EQ(LastTable(), row.table) << row.what;
      // Taken from the info element of the file, which is the default version of Defs().
      EXPECT_EQ(R().FuncMaps->Items(0)->Version, 600221);
    }
    // A missing built-in is a log line, not an error.
    EXPECT_TRUE(errors_.empty()) << row.what;
  }
}

TEST_F(DefsTest, MalformedFiles) {
  // A correct method element. It serves in the good second file, and twice in one file for the
  // duplicate row.
  const std::string neg = "<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a type='integer' stype='1'/></m>";
  // An empty message means that the text is not compared, as for the XML parser's own error. The
  // count of errors and the log are still checked in that row.
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } rows[] = {
      {"not XML", "<Config><info", ""},
      {"no Config", "<Other><info version='1'/><methods/></Other>",
       "Файл определений поврежден (config, info, methods)"},
      {"no info", "<Config><methods/></Config>", "Файл определений поврежден (config, info, methods)"},
      {"no methods", "<Config><info version='600221'/></Config>", "Файл определений поврежден (config, info, methods)"},
      {"no version", "<Config><info/><methods/></Config>", "Файл определений поврежден (version)"},
      {"version not a number", Defs("", "abc"), "'abc' is not a valid integer value"},
      {"method without ReturnType", Defs("<m ID='0' Name='Neg' Type='5'/>"),
       "Файл определений поврежден (method - ID, Name, Type, ReturnType)"},
      {"method without ID", Defs("<m Name='Neg' Type='5' ReturnType='integer'/>"),
       "Файл определений поврежден (method - ID, Name, Type, ReturnType)"},
      {"kind not a number", Defs("<m ID='0' Name='Neg' Type='five' ReturnType='integer'/>"),
       "'five' is not a valid integer value"},
      {"argument without stype", Defs("<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a type='integer'/></m>"),
       "Файл определений поврежден (argument - Type, ReturnType)"},
      {"argument without type", Defs("<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a stype='1'/></m>"),
       "Файл определений поврежден (argument - Type, ReturnType)"},
      {"duplicate name", Defs(neg + neg),
       "Функция (метод, своейство) уже определена/Function (method, property) already defined: <Neg>"},
  };
  for (const auto& row : rows) {
    // The rows need a clean start: mdefs1.log is appended to, and one entry is expected in it
    // below.
    Fresh();
    PutFile("mdefs1.xml", row.text);
    PutFile("mdefs2.xml", Defs(neg));  // read after the bad one
    LoadDefs();
    // Exactly one error shows that the good file behind the bad one loads without a report. The
    // test has to stop here otherwise, since errors_[0] is read next.
    ASSERT_EQ(errors_.size(), 1u) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(errors_[0], row.message) << row.what;
    }
    // The bad file gets a log of its own, named after it, with the same text as the reported
    // error.
    EXPECT_EQ(Entries(sys_ / "mdefs1.log"), std::vector<std::string>{errors_[0]}) << row.what;
    // Only the good file's table was added, and the loading log shows it.
    ASSERT_EQ(R().FuncMaps->Count(), 1) << row.what;
    // A file that fails halfway adds nothing: in the duplicate row the first Neg is valid, but its
    // table is not kept.
    EXPECT_EQ(LastTable(), std::vector<std::string>{"Neg>Neg"}) << row.what;
    // The loading log is written anew for the second file, so the line for mdefs1.xml is gone.
    EXPECT_EQ(Entries(sys_ / "mdefs.log"), std::vector<std::string>{"Загрузка mdefs2.xml"}) << row.what;
  }
  // The file's own log is appended, not started afresh.
  errors_.clear();
  // Reads the two files of the last row again without Fresh(), so the bad one fails a second time
  // and its log grows to two entries.
  LoadDefs();
  EXPECT_EQ(Entries(sys_ / "mdefs1.log").size(), 2u);
}

TEST_F(DefsTest, WhichFilesAreRead) {
  // No definitions file: nothing read, no loading log.
  LoadDefs();
  EXPECT_FALSE(std::filesystem::exists(sys_ / "mdefs.log"));
  const std::string neg = "<m ID='0' Name='Neg' Type='5' ReturnType='integer'><a type='integer' stype='1'/></m>";
  // Add without arguments does not match the current Add with two, so this file leaves a missing
  // line in the log. That line tells it apart from the other files, which use Neg.
  const std::string add = "<m ID='0' Name='Add' Type='5' ReturnType='integer'/>";
  PutFile("MDEFS_a.XML", Defs(neg));  // the mask matches without regard to case
  PutFile("mdefs_b.xml", Defs(add));
  PutFile("mdefs_ro.xml", Defs(neg));
  // Without the owner's write permission the file is expected to be skipped, although its name
  // fits the mask.
  std::filesystem::permissions(sys_ / "mdefs_ro.xml", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // A directory whose name fits the mask must be skipped as well.
  std::filesystem::create_directories(sys_ / "mdefs_dir.xml");
  PutFile("other.xml", Defs(neg));
  LoadDefs();
  // MDEFS_a.XML and mdefs_b.xml are the two that count. The read-only file, the directory and
  // other.xml add no table.
  ASSERT_EQ(R().FuncMaps->Count(), 2);
  // Both tables have one entry and version 600221: the first added wins.
  TFuncMapItem* item = nullptr;
  ASSERT_TRUE(R().FuncMaps->FindMap(600221, 1, item));
  EXPECT_EQ(item, R().FuncMaps->Items(0));
  // The number of entries has to be equal, and so does the version in the next check. There is no
  // search for a nearest table.
  EXPECT_FALSE(R().FuncMaps->FindMap(600221, 2, item));
  EXPECT_FALSE(R().FuncMaps->FindMap(600222, 1, item));
  // The loading log shows the last file read only.
  // (the listing gives the names in upper-case order)
  EXPECT_EQ(Entries(sys_ / "mdefs.log"), (std::vector<std::string>{"Загрузка mdefs_b.xml", "Отсутствует: Add"}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(DefsTest, AddRedirectRefusesDuplicates) {
  TFunList table;
  TOldBuiltin old;
  old.Name = "Neg";
  old.Kind = fkFunction;
  old.ResultType = "integer";
  old.ArgCount = 1;
  // The argument types are asked for by index through a function. Neg has one argument, so the
  // same answer for any index is enough here.
  old.Arg = [](int) { return PropArgType("integer"); };
  bool found = false;
  EXPECT_TRUE(AddRedirect(table, *R().FunList, old, found));
  EXPECT_TRUE(found);
  // The first call put "Neg" into the table, and a name may be there once.
  EXPECT_THROW(AddRedirect(table, *R().FunList, old, found), ECompilerError);
  // Without a "UknownItem" the entry has no routine: calling it fails alike.
  TFunList bare;
  old.Name = "Gone";
  // The return value reports that no routine was found, but the entry is added all the same. This
  // keeps the numbers of the other old built-ins in step with the old module.
  EXPECT_FALSE(AddRedirect(table, bare, old, found));
  EXPECT_FALSE(found);
  TFunListItem* item = nullptr;
  int index = 0;
  ASSERT_TRUE(table.FindItem("Gone", item, index));
  EXPECT_EQ(item->Callback, nullptr);
}

}  // namespace
