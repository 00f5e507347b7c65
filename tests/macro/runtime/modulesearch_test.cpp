// The module list and the module search: the order of the task, user and
// system macro directories, names and paths found without regard to case,
// modules run by path, the host notices, and recursive import linking with
// exact signatures.
#include <filesystem>

#include "macro/compiler/impexplist.h"
#include "platform/os/paths.h"
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::Arg;
using testasm::ModuleAsm;

namespace {

class SearchTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    os::InstallFileNameMapper();
    task_ = dir_ / "Task";
    for (auto d : {"Macro", "Users/User1/Macro.sys", "System/Macro.sys"})
      std::filesystem::create_directories(task_ / d);
    // The directories as the configuration spells them: another case than on disk.
    runner_ = std::make_unique<Runner>((task_ / "SYSTEM/macro.SYS").string(),
                                       (task_ / "users/user1/Macro.sys").string(), (task_ / "macro").string());
    runner_->Reset();
    runner_->HostClosure = [this](std::int32_t code, Variant* v) {
      notices_.push_back(std::to_string(code) + ":" + (v->IsEmpty() ? std::string() : v->AsString()));
    };
  }
  // A library module whose main sets global 1 to `tag` and which exports
  // id() returning `tag`.
  static ModuleAsm Tagged(int tag) {
    ModuleAsm a;
    a.Global("tag", "integer");
    const int main = a.Here();
    a.Op(opRefGlobal, 1).Op(opPushConst, a.ConstInt(tag)).Op(opAssign).Op(opPop).Op(opHalt);
    const int id = a.Here();
    a.Op(opPushConst, a.ConstInt(tag)).Op(opReturnValue, 0);
    a.Export("id", "integer", {}, id);
    (void)main;
    return a;
  }
  std::string Put(const std::string& subdir, const std::string& file, const ModuleAsm& a) {
    const auto path = task_ / subdir / file;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const auto bytes = a.Bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // The tag of the module of that name as loaded (0 when its main did not run).
  int IdOf(const char* name) {
    MModule* m = R().Modules->FindModule(name);
    if (!m) return -1;
    TImpExpItem* exp = nullptr;
    m->Exports->Find("id", exp);
    R().Modules->CurrentIndex = R().Modules->IndexOfModule(name);
    return Call(exp->Address).AsInteger();
  }
  std::filesystem::path task_;
  std::vector<std::string> notices_;
};

TEST_F(SearchTest, DirectoryOrder) {
  // Tags: 1 task Macro, 2 user Macro.sys, 3 system Macro.sys.
  const char* dirs[] = {"Macro", "Users/User1/Macro.sys", "System/Macro.sys"};
  const struct {
    std::vector<int> present;
    bool temporary;
    int expected;  // -1: not found
  } rows[] = {
      {{1, 2, 3}, true, 1},  {{2, 3}, true, 2},   {{3}, true, 3},     {{1, 3}, true, 1},
      {{1, 2, 3}, false, 2}, {{1, 3}, false, 3},  {{1}, false, -1},   {{}, true, -1},
  };
  for (const auto& row : rows) {
    Fresh();
    for (int tag : row.present) Put(dirs[tag - 1], "Lib.WZN", Tagged(tag));
    const std::string what = ::testing::PrintToString(row.present) + (row.temporary ? " temporary" : " permanent");
    if (row.expected < 0) {
      EXPECT_EQ(RunError([&] { R().FindOrLoadModule("Lib", row.temporary); }), "Невозможно загрузить Модуль.ЗОТ <Lib>")
          << what;
      continue;
    }
    const int index = R().FindOrLoadModule("Lib", row.temporary);
    EXPECT_EQ(IdOf("Lib"), row.expected) << what;
    EXPECT_EQ(R().Modules->GetModule(index)->Temporary, row.temporary) << what;
    // The entry points always start at the task's directory.
    Fresh();
    for (int tag : row.present) Put(dirs[tag - 1], "Lib.WZN", Tagged(tag));
    R().RunModule("Lib", "id");
    EXPECT_EQ(IdOf("Lib"), row.present.front()) << what;
  }
}

TEST_F(SearchTest, NamesWithoutRegardToCase) {
  Put("System/Macro.sys", "REPORTS.wzn", Tagged(3));
  const int index = R().FindOrLoadModule("Reports", false);
  EXPECT_EQ(R().Modules->Names(index), "Reports");
  EXPECT_EQ(IdOf("reports"), 3);
  // A name in another case finds the loaded module and loads nothing more.
  EXPECT_EQ(R().FindOrLoadModule("rEpOrTs", true), index);
  EXPECT_EQ(R().Modules->Count(), 1);
  EXPECT_EQ(R().Modules->IndexOfModule("REPORTS"), index);
  // Host notices: 4 and 5 around the one load, none for the loaded module.
  EXPECT_EQ(notices_, (std::vector<std::string>{"4:Reports", "5:"}));
  notices_.clear();
  EXPECT_THROW(R().FindOrLoadModule("Missing", false), ERunError);
  EXPECT_EQ(notices_, (std::vector<std::string>{"4:Missing", "5:"}));
}

TEST_F(SearchTest, FetchBeforeTheExistenceTest) {
  std::vector<std::string> asked;
  MModuleList::FetchIfNecessary = [&](const AnsiString& path) {
    asked.push_back(std::filesystem::path(std::string(path)).filename().string());
    // The shared store delivers the file on demand.
    if (asked.size() == 2) Put("Users/User1/Macro.sys", "Shared.WZN", Tagged(2));
    return true;
  };
  const int index = R().FindOrLoadModule("Shared", true);
  MModuleList::FetchIfNecessary = nullptr;
  EXPECT_EQ(asked, (std::vector<std::string>{"Shared.WZN", "Shared.WZN"}));
  EXPECT_EQ(IdOf("Shared"), 2);
  EXPECT_GE(index, 0);
}

TEST_F(SearchTest, ModulesRunByPath) {
  const std::string path = Put("Users/User1/Macro.sys", "Job.WZN", Tagged(7));
  R().LoadModule(path, 42);
  // The run's module has left again; the host saw the start and the end.
  EXPECT_EQ(R().Modules->Count(), 0);
  EXPECT_EQ(notices_, (std::vector<std::string>{"2:Job", "3:Job"}));
  EXPECT_NO_THROW(R().LoadModule(path, 42));  // a second run works
  // Already loaded permanently: refused.
  R().FindOrLoadModule("Job", false);
  EXPECT_EQ(RunError([&] { R().LoadModule(path, 1); }),
            "Невозможно загрузить Модуль.ЗОТ <" + U8(path) + "> (он уже существует)");
  EXPECT_EQ(RunError([&] { R().LoadModule(dir_.string() + "/None.WZN", 1); }),
            "Невозможно загрузить Модуль.ЗОТ <" + dir_.string() + "/None.WZN>");
}

TEST_F(SearchTest, FailedRunByPathRestoresTheCurrentModule) {
  // The started module imports a helper; both leave when the run fails, and
  // the module current before is current again.
  Put("Users/User1/Macro.sys", "Keep.WZN", Tagged(1));
  const int keep = R().FindOrLoadModule("Keep", false);
  R().Modules->CurrentIndex = keep;
  ModuleAsm helper = Tagged(2);
  Put("Macro", "Helper.WZN", helper);
  ModuleAsm job;
  job.Import("id", "Helper", "integer", {});
  job.Here();
  job.Op(opPushConst, job.ConstInt(1)).Op(opPushConst, job.ConstInt(0)).Op(opIntDiv).Op(opHalt);
  const std::string path = Put("Macro", "Job.WZN", job);
  EXPECT_THROW(R().LoadModule(path, 0), ERunError);
  EXPECT_EQ(R().Modules->Count(), 1);
  EXPECT_EQ(R().Modules->CurrentIndex, keep);
  EXPECT_EQ(R().CurrentModule, R().Modules->GetModule(keep));
  EXPECT_EQ(R().CallDepth, 0);
  EXPECT_EQ(R().SP, 0);
}

TEST_F(SearchTest, RecursiveLinking) {
  // A imports B.fb, B imports C.fc; linking A loads and binds both.
  ModuleAsm a, b, c;
  a.Import("fb", "B", "integer", {{"string", kByValue}});
  a.Here();
  a.Op(opHalt);
  b.Import("fc", "C", "integer", {});
  const int fb = b.Here();
  b.Op(opPushInt).Op(opCallImport, 0).Op(opReturnValue, -2);
  b.Export("fb", "integer", {{"string", kByValue}}, fb);
  const int fc = c.Here();
  c.Op(opPushConst, c.ConstInt(5)).Op(opReturnValue, 0);
  c.Export("fc", "integer", {}, fc);
  Put("System/Macro.sys", "B.WZN", b);
  Put("System/Macro.sys", "C.WZN", c);
  MModule* ma = Load(a, "A");
  R().LinkImports(ma, false);
  ASSERT_NE(R().Modules->FindModule("C"), nullptr);
  EXPECT_EQ(R().Modules->FindModule("B")->Imports->Items(0)->Address, fc);
  EXPECT_EQ(ma->Imports->Items(0)->Address, fb);
}

TEST_F(SearchTest, SignaturesMustMatchExactly) {
  // The export: integer f(string, ref variant).
  const std::vector<Arg> exported = {{"string", kByValue}, {"variant", kByRef}};
  const struct {
    const char* what;
    std::string name, result;
    std::vector<Arg> args;
    bool links;
  } rows[] = {
      {"same", "f", "integer", exported, true},
      {"result type", "f", "float", exported, false},
      {"argument count", "f", "integer", {{"string", kByValue}}, false},
      {"type name case", "f", "integer", {{"String", kByValue}, {"variant", kByRef}}, false},
      {"passing mode", "f", "integer", {{"string", kByValue}, {"variant", kByValue}}, false},
      {"by reference for by value", "f", "integer", {{"string", kByRef}, {"variant", kByRef}}, false},
      {"missing export", "g", "integer", exported, false},
      {"function name case", "F", "integer", exported, false},
  };
  for (const auto& row : rows) {
    Fresh();
    ModuleAsm lib;
    const int f = lib.Here();
    lib.Op(opReturn);
    lib.Export("f", "integer", exported, f);
    Put("System/Macro.sys", "Lib.WZN", lib);
    ModuleAsm user;
    user.Import(row.name, "Lib", row.result, row.args);
    user.Here();
    user.Op(opHalt);
    MModule* m = Load(user, "User");
    const std::string error = RunError([&] { R().LinkImports(m, false); });
    EXPECT_EQ(error, row.links ? "" : "Внутренняя ошибка (невозможно разрешить внешние ссылки)") << row.what;
    EXPECT_FALSE(m->Linking) << row.what;
  }
}

TEST_F(SearchTest, CompilersListReadsInterfacesOnly) {
  const std::string path = Put("Macro", "Lib.WZN", Tagged(1));
  MModuleList list;
  EXPECT_EQ(list.LoadModule(dir_.string() + "/missing.WZN", false), -1);
  const int index = list.LoadModule(path, false);
  ASSERT_EQ(index, 0);
  MModule* m = list.GetModule(index);
  EXPECT_TRUE(m->InterfaceOnly);
  EXPECT_EQ(m->Exports->Count(), 1);
  EXPECT_TRUE(m->Globals.empty());
}

}  // namespace
