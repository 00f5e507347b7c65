// Host services: the answers of every code built, their result types, the
// user lookups of local and shared tasks, the busy animation, the
// ownership of string lists, and the components of module forms.
#include <gtest/gtest.h>

#include <memory>

#include "comps/xmldata/xmlflds.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/os/clock.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "shell/m_error.h"
#include "shell/userwindows.h"
#include "fakenetmn.h"
#include "tasktest.h"

using namespace tasktest;

namespace {

// A manager that lists two server users: [n][2], name then id.
class TUsersManager : public TFakeNetworkManager {
 public:
  void GetUsers(Variant& users) override {
    ++GetUsersCalls;
    users = VarArrayCreate({0, 1, 0, 1}, varVariant);
    VarArrayPut(users, Variant(AnsiFromUtf8("Петров")), {0, 0});
    VarArrayPut(users, Variant("11"), {0, 1});
    VarArrayPut(users, Variant("Smith"), {1, 0});
    VarArrayPut(users, Variant("12"), {1, 1});
  }
  int GetUsersCalls = 0;
};

class HostServices : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    WriteOneItemMenu("Links", "Run");
  }
  Variant Call(std::int32_t code, Variant in = Variant()) {
    shell->HostService(code, &in);
    return in;
  }
  std::unique_ptr<TStringList> List(std::initializer_list<const char*> lines = {}) {
    auto list = std::make_unique<TStringList>();
    for (const char* l : lines) list->Add(AnsiFromUtf8(l));
    return list;
  }
};

TEST_F(HostServices, WindowTaskAndErrorCodes) {
  WriteText("task/Users/Users.ini",
            "[Users]\nUserCount=2\n[User_1]\nName=Иванов\nDirectory=1\nID=7\n[User_2]\nName=Петров\nDirectory=2\nID=9\n");
  ASSERT_TRUE(shell->LoadTask());
  // Results and their variant types.
  const struct {
    std::int32_t code;
    Variant in;
    TVarType type;
    std::string text;
  } rows[] = {
      {1007, Variant(), varString, ""},
      {1008, Variant(), varBoolean, "True"},
      {1016, Variant(AnsiFromUtf8("ПЕТРОВ")), varString, "9"},
      {1016, Variant("nobody"), varString, ""},
      {1020, Variant(AnsiFromUtf8("Иванов")), varInteger, "-1"},  // local task
      {1021, Variant("7"), varOleStr, ""},
      {1022, Variant(), varBoolean, "False"},
      {1023, Variant(), varInteger, "0"},
      {1024, Variant(), varInteger, "0"},
      {1025, Variant(), varInteger, "0"},
      {1029, Variant(), varInteger, "0"},
      {1026, Variant(), varString, "Склад"},
      {9999, Variant("kept"), varString, "kept"},
      {1013, Variant("kept"), varString, "kept"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    const Variant out = Call(row.code, row.in);
    EXPECT_EQ(out.Type(), row.type);
    EXPECT_EQ(Utf8FromAnsi(VarToStr(out)), row.text);
  }
  Call(1006, Variant(AnsiFromUtf8("ошибка")));
  EXPECT_EQ(Utf8FromAnsi(VarToStr(Call(1007))), "ошибка");
  Call(1005, Variant(AnsiFromUtf8("строка")));
  EXPECT_EQ(window.Status, "строка");
  Call(1004, Variant("2"));
  EXPECT_EQ(window.Caption, "Платформа ЗОТ - Склад - Иванов (2)");
  Call(1004, Variant(""));
  EXPECT_EQ(window.Caption, "Платформа ЗОТ - Склад - Иванов");
  Call(1014);
  EXPECT_EQ(window.Events.back(), "hide splash");
  EXPECT_EQ(VariantToObject(Call(1001)), window.progress.get());
  EXPECT_EQ(VariantToObject(Call(1042)), shell->Environment());
  Call(1);
  EXPECT_EQ(window.Closes, 1);

  // 1015 empties the list first; 1019 on a local task leaves it alone; 1049
  // appends the nine page names.
  auto list = List({"old"});
  Call(1015, ObjectToVariant(list.get()));
  EXPECT_EQ(Utf8FromAnsi(list->Text()), "Иванов\r\nПетров\r\n");
  Call(1019, ObjectToVariant(list.get()));
  EXPECT_EQ(list->Count(), 2);
  Call(1049, ObjectToVariant(list.get()));
  ASSERT_EQ(list->Count(), 11);
  EXPECT_EQ(Utf8FromAnsi(list->Strings(2)), "Закладка 0");
  EXPECT_EQ(Utf8FromAnsi(list->Strings(10)), "Закладка 8");
  // A value that is no string list is left alone.
  EXPECT_EQ(VarToStr(Call(1015, Variant("text"))), "text");
}

// 1042 answers the task's datadefs.xml as a TXMLTree: a caller that casts the
// answer reads the catalogue in cp1251; after the task closes the handle no
// longer finds the tree.
TEST_F(HostServices, EnvironmentTreeAsXMLTree) {
  WriteText("task/System/datadefs.xml",
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
            "<xmlData><TableDefs><Def Name=\"Остатки\"><FieldDefs><FD N=\"СЧЕТ\" T=\"1\" S=\"10\"/></FieldDefs>"
            "</Def></TableDefs></xmlData>\r\n");
  ASSERT_TRUE(shell->LoadTask());
  const Variant answer = Call(1042);
  TXMLTree* tree = VariantToObjectAs<TXMLTree>(answer);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Encoding, "Windows-1251");
  const TXMLTag* defs = tree->Items()->Find("xmldata")->Items()->Find("TableDefs");
  ASSERT_NE(defs, nullptr);
  ASSERT_EQ(defs->Items()->Count(), 1);
  EXPECT_EQ(defs->Items()->Items(0)->Attr()->Value("Name"), AnsiFromUtf8("Остатки"));
  EXPECT_EQ(defs->Items()->Items(0)->Items()->Find("FieldDefs")->Items()->Items(0)->Attr()->Value("N"),
            AnsiFromUtf8("СЧЕТ"));
  shell->FreeEnvironment();
  EXPECT_EQ(VariantToObjectAs<TXMLTree>(answer), nullptr);
  EXPECT_EQ(VariantToObject(Call(1042)), nullptr);
}

TEST_F(HostServices, ServerUsersOfASharedTask) {
  TUsersManager manager;
  window.manager = &manager;
  window.task.Type = 2;
  ASSERT_TRUE(shell->LoadTask());
  auto list = List({"kept"});
  Call(1019, ObjectToVariant(list.get()));
  EXPECT_EQ(Utf8FromAnsi(list->Text()), "kept\r\nПетров\r\nSmith\r\n");
  const struct {
    std::int32_t code;
    const char* in;
    TVarType type;
    const char* out;
  } rows[] = {
      {1020, "петров", varString, "11"}, {1020, "smith", varString, "12"}, {1020, "Jones", varInteger, "-1"},
      {1021, "12", varString, "Smith"}, {1021, "99", varOleStr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    const Variant out = Call(row.code, Variant(AnsiFromUtf8(row.in)));
    EXPECT_EQ(out.Type(), row.type);
    EXPECT_EQ(Utf8FromAnsi(VarToStr(out)), row.out);
  }
  // The list is asked for once and kept.
  EXPECT_EQ(manager.GetUsersCalls, 1);
  EXPECT_TRUE(Call(1022).AsBoolean());
  EXPECT_EQ(VariantToObject(Call(1025)), &manager);
  EXPECT_EQ(VariantToObject(Call(1029)), &manager);
  window.manager = nullptr;
}

TEST_F(HostServices, UserWindowsByName) {
  ASSERT_TRUE(shell->LoadTask());
  auto* sales = new TForm(Application);
  sales->SetName("Sales");
  auto* hidden = new TForm(Application);
  hidden->SetName("Hidden");
  sales->Show();
  // A window of the program itself is never found.
  auto* own = new TMacroError(Application);
  own->SetName("Calculator");
  own->Show();
  const struct {
    std::int32_t code;
    const char* name;
    bool answer;
  } rows[] = {{1002, "SALES", true}, {1002, "Hidden", false}, {1002, "Nowhere", false},
              {1002, "Calculator", false}, {1003, "sales", true}, {1003, "Hidden", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Variant out = Call(row.code, Variant(row.name));
    EXPECT_EQ(out.Type(), varBoolean);
    EXPECT_EQ(out.AsBoolean(), row.answer);
  }
  delete own;
  delete hidden;
  delete sales;
}

TEST_F(HostServices, StringListsStayTheCallers) {
  CompileModule("Macro", "Links", "program(\"Links\", 1)\n{\nextfunc integer Run() { return 0; }\nmain { }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  window.Events.clear();
  // Two texts: nothing happens. Three: the run happens. Either way the list
  // is still the caller's and usable afterwards.
  auto two = List({"", "stdAbout"});
  Call(1037, ObjectToVariant(two.get()));
  EXPECT_TRUE(window.Events.empty());
  EXPECT_EQ(two->Count(), 2);
  auto three = List({"", "stdAbout", ""});
  Call(1037, ObjectToVariant(three.get()));
  EXPECT_EQ(window.Events, std::vector<std::string>{"about"});
  EXPECT_EQ(three->Count(), 3);
  auto run = List({"Links", "Run", ""});
  Call(1040, ObjectToVariant(run.get()));
  EXPECT_EQ(run->Strings(0), "Links");
  EXPECT_TRUE(window.Errors.empty());
  // A macro tag: [list, sender]; a missing sender does nothing.
  Call(1041, VarArrayOf({ObjectToVariant(run.get()), Variant::FromInteger(0)}));
  EXPECT_TRUE(window.Errors.empty());
  EXPECT_EQ(run->Count(), 3);
}

TEST_F(HostServices, MacroTagErrorsAreLoggedAndRaised) {
  ASSERT_TRUE(shell->LoadTask());
  auto tag = List({"Nowhere", "Run", "x"});
  TStringList sender;
  EXPECT_THROW(Call(1041, VarArrayOf({ObjectToVariant(tag.get()), ObjectToVariant(&sender)})), Exception);
  EXPECT_TRUE(window.Errors.empty());
  EXPECT_TRUE(window.MacroErrors.empty());
  EXPECT_NE(ReadText("task/System/errors.log").find("Nowhere"), std::string::npos);
}

TEST_F(HostServices, BusyAnimation) {
  std::uint32_t now = 100000;
  os::TScopedTickCount clock([&] { return now; });
  ASSERT_TRUE(shell->LoadTask());
  window.Plays.clear();
  window.Stops = 0;
  // A module's start plays the clip once; an imported module's end leaves
  // it playing, the end of the run stops it at once.
  Call(2, Variant("Demo"));
  Call(3);
  EXPECT_EQ(window.Plays, std::vector<int>{1});
  EXPECT_TRUE(window.playing);
  shell->EndMacroRun();
  EXPECT_FALSE(window.playing);
  // Endless play replaces it; stopping stops it at once.
  Call(1027);
  EXPECT_EQ(window.Plays, (std::vector<int>{1, 0}));
  Call(1028);
  EXPECT_FALSE(window.playing);

  // While a clip plays: a higher count restarts it, a lower one does not,
  // endless replaces a counted one, and a clip past its time restarts.
  window.Plays.clear();
  shell->StartAnimation(1);
  shell->StartAnimation(2);
  shell->StartAnimation(1);
  EXPECT_EQ(window.Plays, (std::vector<int>{1, 2}));
  now += 1000;
  shell->StartAnimation(0);
  shell->StartAnimation(3);
  EXPECT_EQ(window.Plays, (std::vector<int>{1, 2, 0, 3}));
  // (3 + 2) * 45 / 12 = 18 seconds.
  now += 18000;
  shell->StartAnimation(1);
  EXPECT_EQ(window.Plays.size(), 4u);
  now += 1000;
  shell->StartAnimation(1);
  EXPECT_EQ(window.Plays, (std::vector<int>{1, 2, 0, 3, 3}));
}

// A placement on a module's form stores beside the module file, in the
// module's section, and is active only when the task stores window positions.
TEST_F(HostServices, FormPlacementOfAModuleForm) {
  CompileModule("Macro", "Sales", "program(\"Sales\", 1)\n{\nmain { }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  const AnsiString path = Sys("task/Macro/Sales.WZN");
  std::unique_ptr<MModule> module = MModule::MModuleForImport(path);
  TForm form(nullptr);
  form.SetName("SalesForm");
  module->Form = &form;
  struct Row {
    const char* ini;
    const char* section;
    bool storeSetting;
    std::string iniOut;
    const char* sectionOut;
  } rows[] = {
      {"", "", false, "task/Macro/Sales.SR", "Sales"},
      {"C:\\X\\forms.ini", "Own", true, "task/Macro/forms.ini", "Own"},
  };
  for (const Row& row : rows) {
    auto* placement = new TFormPlacement(&form);
    placement->SetIniFileName(row.ini);
    placement->SetIniSection(row.section);
    shell->FRunner->LoadStringResource = row.storeSetting;
    shell->PrepareModuleComponent(module.get(), placement);
    EXPECT_EQ(placement->IniFileName(), Sys(row.iniOut)) << row.ini;
    EXPECT_EQ(placement->IniSection(), row.sectionOut) << row.ini;
    EXPECT_EQ(placement->Active, row.storeSetting) << row.ini;
  }
  module->Form = nullptr;
}

// An XML detail table on a module's form defines itself from the task's
// definitions tree, the object host service 1042 hands out.
TEST_F(HostServices, XMLFieldsOfAModuleFormGetTheDefinitionsTree) {
  CompileModule("Macro", "Sales", "program(\"Sales\", 1)\n{\nmain { }\n}\n");
  ASSERT_TRUE(shell->LoadTask());
  ASSERT_NE(shell->Environment(), nullptr);
  std::unique_ptr<MModule> module = MModule::MModuleForImport(Sys("task/Macro/Sales.WZN"));
  TForm form(nullptr);
  module->Form = &form;
  auto* fields = new TXMLFields(&form);
  shell->PrepareModuleComponent(module.get(), fields);
  EXPECT_EQ(fields->FieldDefsTree(), shell->Environment());
  EXPECT_EQ(VariantToObject(Call(1042)), shell->Environment());
  module->Form = nullptr;
}

TEST(ModuleComponents, PlacementNames) {
  const struct {
    const char* ini;
    const char* section;
    const char* iniOut;
    const char* sectionOut;
  } rows[] = {
      {"", "", "\\t\\Macro\\Sales.SR", "Sales"},
      {"ZOT.INI", "TSalesForm", "\\t\\Macro\\Sales.SR", "Sales"},
      {"C:\\X\\forms.ini", "tsalesform", "\\t\\Macro\\forms.ini", "Sales"},
      {"forms.ini", "Own", "\\t\\Macro\\forms.ini", "Own"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ini);
    EXPECT_EQ(PlacementIniFileName(row.ini, "zot.ini", "\\t\\Macro\\Sales.WZN"), row.iniOut);
    EXPECT_EQ(PlacementSection(row.section, "TSalesForm", "\\t\\Macro\\Sales.WZN"), row.sectionOut);
  }
}

}  // namespace
