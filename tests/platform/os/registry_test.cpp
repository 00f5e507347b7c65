// The registry over its per-user store: round trips, paths, wrong-type and
// missing values with the class library's errors, the ini-style object,
// the store's text form, damaged stores and concurrent writers.
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/os/regstore.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "tests/platform/os/children.h"
#include "tests/platform/os/testdir.h"

namespace {

const AnsiString kCompanies = "\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies";

std::vector<std::string> Lines(TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.Message;
  }
  return "no error";
}

class Registry : public ::testing::Test {
 protected:
  TTestDir dir_;
  TScopedEnv env_{"ZOT_REGISTRY", dir_.Native("registry.txt")};
};

}  // namespace

TEST_F(Registry, RoundTripAndStoreText) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kCompanies, true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies");
    reg.WriteInteger("CompCount", 3);
    reg.WriteString("LastCompanyName", AnsiString(CP1251("Бухгалтерия \"Север\"\tи\\ко")));
    reg.WriteInteger("QuickLogin", -1);
    reg.WriteBool("Flag", true);
    reg.WriteString("CompCount2", "");
  }
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\ordwin systems\\ZOT-ACCOUNTING\\7.0\\companies", false));
  EXPECT_EQ(reg.ReadInteger("compcount"), 3);
  EXPECT_EQ(reg.ReadString("LASTCOMPANYNAME"), AnsiString(CP1251("Бухгалтерия \"Север\"\tи\\ко")));
  EXPECT_EQ(reg.ReadInteger("QuickLogin"), -1);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_TRUE(reg.ValueExists("CompCount2"));
  EXPECT_EQ(reg.GetDataType("CompCount"), rdInteger);
  EXPECT_EQ(reg.GetDataType("CompCount2"), rdString);
  EXPECT_EQ(reg.GetDataSize("CompCount2"), 1);
  EXPECT_EQ(reg.GetDataType("Nothing"), rdUnknown);
  TStringList names;
  reg.GetValueNames(&names);
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"CompCount", "LastCompanyName", "QuickLogin", "Flag", "CompCount2"}));

  EXPECT_EQ(dir_.Read("registry.txt"),
            "ZOT registry 1\n"
            "\n[HKEY_LOCAL_MACHINE\\Software]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Ordwin Systems]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Ordwin Systems\\ZOT-Accounting]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0]\n"
            "\n[HKEY_LOCAL_MACHINE\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies]\n"
            "\"CompCount\"=dword:00000003\n"
            "\"LastCompanyName\"=\"Бухгалтерия \\\"Север\\\"\\tи\\\\ко\"\n"
            "\"QuickLogin\"=dword:ffffffff\n"
            "\"Flag\"=dword:00000001\n"
            "\"CompCount2\"=\"\"\n");
}

TEST_F(Registry, ErrorsOfTheClassLibrary) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("Name", "x"); }), "Failed to set data for 'Name'");  // no key open
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Name"); }), "Failed to get data for 'Name'");
  EXPECT_EQ(reg.ReadString("Name"), "");
  EXPECT_FALSE(reg.OpenKey(kCompanies, false));
  EXPECT_FALSE(reg.OpenKeyReadOnly(kCompanies));
  ASSERT_TRUE(reg.OpenKey(kCompanies + "\\Company1", true));
  reg.WriteString("Type", "2");
  reg.WriteInteger("Number", 5);
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Type"); }), "Invalid data type for 'Type'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("Number"); }), "Invalid data type for 'Number'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadBool("Type"); }), "Invalid data type for 'Type'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  EXPECT_EQ(reg.ReadString("Missing"), "");

  ASSERT_TRUE(reg.OpenKeyReadOnly(kCompanies + "\\Company1"));
  EXPECT_EQ(reg.ReadString("Type"), "2");
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("Type", "1"); }), "Failed to set data for 'Type'");
  EXPECT_FALSE(reg.DeleteValue("Type"));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);  // closes the key
  EXPECT_EQ(reg.CurrentKey(), 0u);
  EXPECT_EQ(ErrorOf([&] { reg.CreateKey("\\Bad\x01Name"); }), "Failed to create key \\Bad\x01Name");
}

TEST_F(Registry, PathsKeysAndDeletion) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  ASSERT_TRUE(reg.OpenKey("Ordwin Systems\\ZOT-Accounting\\7.0\\Companies", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\Companies");
  for (const char* k : {"Company2", "company10", "Company1", "Company1\\Deep\\Deeper"}) EXPECT_TRUE(reg.CreateKey(k));
  EXPECT_TRUE(reg.KeyExists("COMPANY1\\deep"));
  EXPECT_TRUE(reg.KeyExists(kCompanies));  // absolute, whatever is open
  EXPECT_TRUE(reg.HasSubKeys());
  TStringList names;
  reg.GetKeyNames(&names);
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"Company1", "company10", "Company2"}));

  EXPECT_TRUE(reg.DeleteKey("company1"));  // with all its subkeys
  EXPECT_FALSE(reg.KeyExists("Company1\\Deep\\Deeper"));
  EXPECT_TRUE(reg.KeyExists("Company10"));
  EXPECT_FALSE(reg.DeleteKey("Company1"));
  reg.CloseKey();
  EXPECT_FALSE(reg.KeyExists("Company2"));  // relative to the root again
  EXPECT_TRUE(reg.KeyExists("Software\\Ordwin Systems"));

  // Roots are apart from each other.
  TRegistry user;  // HKEY_CURRENT_USER
  EXPECT_FALSE(user.KeyExists("\\Software"));
}

// The settings program's task list writer through the ini-style object:
// a list that shrank from five tasks to three leaves exactly three keys, and
// the main program's reader finds the count as an integer.
TEST_F(Registry, IniStyleTaskListWriter) {
  auto save = [](int count) {
    TRegIniFile ini("Software", HKEY_LOCAL_MACHINE);
    int old = 0;
    {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (reg.OpenKey(kCompanies, false)) {
        try {
          old = reg.ReadInteger("CompCount");
        } catch (const ERegistryException&) {
        }
      }
    }
    const AnsiString base = "Ordwin Systems\\ZOT-Accounting\\7.0\\Companies";
    for (int n = 1; n <= old; ++n) ini.EraseSection(base + "\\Company" + std::to_string(n));
    for (int n = 1; n <= count; ++n) {
      AnsiString key = base + "\\Company" + std::to_string(n);
      ini.WriteString(key, "Name", AnsiString(CP1251("Задача ")) + std::to_string(n));
      ini.WriteString(key, "Path", "\\data\\t" + std::to_string(n));
      ini.WriteString(key, "RemotePath", "");
      ini.WriteString(key, "Type", "0");
    }
    ini.WriteInteger(base, "CompCount", count);
  };
  save(5);
  save(3);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kCompanies, false));
  EXPECT_EQ(reg.ReadInteger("CompCount"), 3);
  TStringList names;
  reg.GetKeyNames(&names);
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"Company1", "Company2", "Company3"}));
  ASSERT_TRUE(reg.OpenKey("Company3", false));
  EXPECT_EQ(reg.ReadString("Name"), AnsiString(CP1251("Задача 3")));

  TRegIniFile ini("Software\\Ordwin Systems\\ZOT-Accounting\\7.0", HKEY_LOCAL_MACHINE);
  EXPECT_EQ(ini.ReadString("Companies\\Company2", "Path", "d"), "\\data\\t2");
  EXPECT_EQ(ini.ReadString("Companies\\Company9", "Path", "d"), "d");
  EXPECT_EQ(ini.ReadString("Companies", "CompCount", "d"), "3");  // an integer as its text
  EXPECT_EQ(ini.ReadInteger("Companies\\Company2", "Type", 7), 0);  // a number kept as text
  EXPECT_EQ(ini.ReadInteger("Companies", "Missing", 7), 7);
  EXPECT_THROW(ini.ReadInteger("Companies\\Company2", "Name", 7), EConvertError);
  EXPECT_TRUE(ini.ReadBool("Companies", "CompCount", false));
  TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Companies"}));
  ini.ReadSection("Companies\\Company1", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Name", "Path", "RemotePath", "Type"}));
  ini.ReadSectionValues("Companies", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"CompCount=3"}));
  ini.DeleteKey("Companies\\Company1", "RemotePath");
  ini.ReadSection("Companies\\Company1", &list);
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(Registry, DamagedStoreIsSkippedAndKept) {
  std::string damaged =
      "not the header\n"
      "\"Orphan\"=\"before any key\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Good]\n"
      "\"A\"=\"1\"\n"
      "\"B\"=dword:zz\n"
      "\"C\"=hex:01,02\n"
      "\"D\"=\"bad \\q escape\"\n"
      "\"E\"=dword:0000002a\n"
      "\"F\"=\"unterminated\n"
      "garbage \x01\xff line\n"
      "[NO_SUCH_ROOT\\x]\n"
      "\"G\"=\"of a bad key\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Good]\n"
      "\"H\"=\"same key again\"\n";
  dir_.Write("registry.txt", damaged);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Good", false));
  EXPECT_EQ(reg.ReadString("A"), "1");
  EXPECT_EQ(reg.ReadInteger("E"), 42);
  EXPECT_EQ(reg.ReadString("H"), "same key again");
  for (const char* gone : {"B", "C", "D", "F", "Orphan"}) EXPECT_FALSE(reg.ValueExists(gone)) << gone;
  EXPECT_FALSE(reg.KeyExists("\\x"));

  reg.WriteString("New", "v");  // the first rewrite keeps the damaged original aside
  EXPECT_EQ(dir_.Read("registry.txt.damaged"), damaged);
  os::TRegData clean;
  clean.Parse(dir_.Read("registry.txt"));
  EXPECT_EQ(clean.DamagedLines(), 0);
  EXPECT_EQ(reg.ReadString("New"), "v");

  // Bytes that are no text at all read as an empty store.
  dir_.Write("registry.txt", std::string("\0\xff\xfe\x00\x10garbage", 12));
  TRegistry again;
  again.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(again.KeyExists("\\Software"));
}

TEST_F(Registry, DefaultStoreInTheConfigDirectory) {
  ::unsetenv("ZOT_REGISTRY");
  TScopedEnv config("XDG_CONFIG_HOME", dir_.Native("config"));
  TRegistry reg;
  EXPECT_EQ(reg.StorePath(), dir_.Native("config/zot/registry.txt"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));  // creates the directory
  reg.WriteInteger("X", 1);
  EXPECT_TRUE(dir_.Exists("config/zot/registry.txt"));
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 4, kValues = 25;
  ASSERT_NO_FATAL_FAILURE(RunInChildren(kProcesses, [&](int p) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    bool opened = reg.OpenKey(kCompanies, true);
    for (int v = 0; v < kValues; ++v) reg.WriteInteger("p" + std::to_string(p) + "_" + std::to_string(v), v);
    return opened;
  }));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kCompanies, false));
  TStringList names;
  reg.GetValueNames(&names);
  EXPECT_EQ(names.Count(), kProcesses * kValues);
}

TEST_F(Registry, MachineKeysLiveInTheMachineStore) {
  TScopedEnv machine("ZOT_MACHINE_REGISTRY", dir_.Native("machine/registry.txt"));
  {
    // The settings program writes the task list...
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.StorePath(), dir_.Native("machine/registry.txt"));
    ASSERT_TRUE(reg.OpenKey(kCompanies, true));
    reg.WriteInteger("CompCount", 2);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.StorePath(), dir_.Native("registry.txt"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Mine", true));
    reg.WriteInteger("X", 1);
  }
  EXPECT_TRUE(dir_.Exists("machine/registry.txt"));
  // ...and another user's program reads it; that user's own keys are apart.
  TScopedEnv other("ZOT_REGISTRY", dir_.Native("other.txt"));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kCompanies));
  EXPECT_EQ(reg.ReadInteger("CompCount"), 2);
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Mine"));
  // Without ZOT_MACHINE_REGISTRY: the user's store when ZOT_REGISTRY is
  // set, else the machine-wide file.
  ::unsetenv("ZOT_MACHINE_REGISTRY");
  EXPECT_EQ(os::TRegStore::MachinePath(), dir_.Native("other.txt"));
  ::unsetenv("ZOT_REGISTRY");
  EXPECT_EQ(os::TRegStore::MachinePath(), "/etc/zot/registry.txt");
}

// An ordinary user's programs over a machine store they may not write (no
// write bit: read-only even for root): their writes land in the user's own
// store, which they read first; the machine store and other users stay as
// they were, and who may write it writes there.
TEST_F(Registry, UserLayerKeepsWritesTheMachineStoreRefuses) {
  TScopedEnv machine("ZOT_MACHINE_REGISTRY", dir_.Native("machine/registry.txt"));
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kCompanies, true));
    reg.WriteInteger("CompCount", 2);
    reg.WriteString("LastCompanyName", "Machine");
  }
  EXPECT_FALSE(dir_.Exists("registry.txt"));  // who may write the machine store writes only there
  ASSERT_TRUE(os::TRegStore::Open(dir_.Native("machine/registry.txt")).Writable());
  ASSERT_EQ(::chmod(dir_.Native("machine/registry.txt").c_str(), 0444), 0);
  EXPECT_FALSE(os::TRegStore::Open(dir_.Native("machine/registry.txt")).Writable());
  const std::string before = dir_.Read("machine/registry.txt");
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kCompanies, false));
    reg.WriteString("LastCompanyName", "Mine");
    reg.WriteInteger("QuickLogin", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", true));
    reg.WriteInteger("PDLoaderSendTimeout", 60);
  }
  EXPECT_EQ(dir_.Read("machine/registry.txt"), before);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kCompanies, false));
  EXPECT_EQ(reg.ReadString("LastCompanyName"), "Mine");
  EXPECT_EQ(reg.ReadInteger("QuickLogin"), 1);
  EXPECT_EQ(reg.ReadInteger("CompCount"), 2);
  TStringList names;
  reg.GetValueNames(&names);
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"CompCount", "LastCompanyName", "QuickLogin"}));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings"));
  // Deleting what the machine store holds is refused; the user's own goes.
  EXPECT_FALSE(reg.DeleteValue("CompCount"));
  EXPECT_TRUE(reg.DeleteValue("QuickLogin"));
  EXPECT_FALSE(reg.ValueExists("QuickLogin"));
  // Without the layer the machine store is read alone.
  TRegistry plain;
  plain.SetRootKey(HKEY_LOCAL_MACHINE);
  plain.SetUserLayer(false);
  ASSERT_TRUE(plain.OpenKey(kCompanies, false));
  EXPECT_EQ(plain.ReadString("LastCompanyName"), "Machine");
  EXPECT_THROW(plain.WriteString("LastCompanyName", "x"), ERegistryException);
  // Another user sees the machine's value.
  TScopedEnv other("ZOT_REGISTRY", dir_.Native("other.txt"));
  TRegistry theirs;
  theirs.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(theirs.OpenKey(kCompanies, false));
  EXPECT_EQ(theirs.ReadString("LastCompanyName"), "Machine");
}

// Who may write a store: a file with a write bit in a writable folder, a
// file not made yet under a folder that can be made; not a file under a
// plain file.
TEST_F(Registry, StoreTellsWhetherItMayBeWritten) {
  dir_.Write("plain", "x");
  EXPECT_TRUE(os::TRegStore::Open(dir_.Native("a/b/registry.txt")).Writable());
  EXPECT_FALSE(os::TRegStore::Open(dir_.Native("plain/registry.txt")).Writable());
  dir_.Write("ro.txt", "ZOT registry 1\n");
  EXPECT_TRUE(os::TRegStore::Open(dir_.Native("ro.txt")).Writable());
  ASSERT_EQ(::chmod(dir_.Native("ro.txt").c_str(), 0444), 0);
  EXPECT_FALSE(os::TRegStore::Open(dir_.Native("ro.txt")).Writable());
}
