// The general function library's functions that reach the program around
// the macro: settings in their three places (with a fake environment and a
// fake network manager), dataset XML, calculator, main-window services,
// errors, problem entries and users.
#include <map>

#include "macro/runtime/rres.h"
#include "platform/db/table.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "shell/core/netmn.h"
#include "shell/core/regionalformats.h"
#include "utils_fixture.h"

namespace {

using utilstest::FakeEnvironment;
using utilstest::LibraryCalls;
using utilstest::ScratchDir;

// As the third argument of `Call` this fills the result slot: `HostInt(0)` stands for the default
// pushed by compiled code, so a built-in that writes nothing returns 0.
Variant HostInt(int v) { return Variant::FromInteger(v); }

// A shared store kept in memory: values by "section\nkey" as text.
class FakeManager : public TNetworkManager {
 public:
  // Tests also read this map directly, for example under "S\nn", to see that a value really
  // reached the shared store.
  std::map<std::string, std::string> Values;
  // Goes up by one with each settings operation, reads and writes alike, so an unchanged number
  // proves that a built-in did not come here.
  int Calls = 0;

  int Login(AnsiString, AnsiString) override { return lcOk; }
  void Logout() override {}
  void GetUsers(Variant&) override {}
  // The newline belongs to the prefix, so section "S" does not match a key of section "S2".
  // Erasing a section and listing its values use the same prefix.
  bool SectionExistsN(AnsiString section) override {
    ++Calls;
    for (const auto& [k, v] : Values)
      if (k.rfind(section + "\n", 0) == 0) return true;
    return false;
  }
  bool ValueExistsN(AnsiString section, AnsiString ident) override {
    // The comma operator counts the call first and then gives the lookup as the result.
    return ++Calls, Values.count(Key(section, ident)) > 0;
  }
  void EraseSectionN(AnsiString section) override {
    ++Calls;
    std::erase_if(Values, [&](const auto& kv) { return kv.first.rfind(section + "\n", 0) == 0; });
  }
  void DeleteKeyN(AnsiString section, AnsiString ident) override { ++Calls, Values.erase(Key(section, ident)); }
  // Each key is cut at its newline, so "S\nn" gives "S", one line per stored value.
  void ReadSectionsN(TStrings* list) override {
    ++Calls;
    list->Clear();
    for (const auto& [k, v] : Values) list->Add(k.substr(0, k.find('\n')));
  }
  // Turns "S\nn" with the value "shared" into the line "n=shared". It adds to the list without
  // clearing it.
  void ReadSectionValuesN(AnsiString section, TStrings* list) override {
    ++Calls;
    for (const auto& [k, v] : Values)
      if (k.rfind(section + "\n", 0) == 0) list->Add(k.substr(k.find('\n') + 1) + "=" + v);
  }
  // All typed reads share this pattern: `Has` counts the call and looks up the key, the stored
  // text is converted, and a missing key gives the caller's default.
  void ReadIntegerN(AnsiString s, AnsiString i, long& value, long def) override {
    value = Has(s, i) ? std::stol(Values[Key(s, i)]) : def;
  }
  void ReadDoubleN(AnsiString s, AnsiString i, double& value, double def) override {
    value = Has(s, i) ? std::stod(Values[Key(s, i)]) : def;
  }
  void ReadBoolN(AnsiString s, AnsiString i, bool& value, bool def) override {
    // Only the text "1" reads as true, which matches what `WriteBoolN` stores.
    value = Has(s, i) ? Values[Key(s, i)] == "1" : def;
  }
  void ReadStringN(AnsiString s, AnsiString i, AnsiString& value, AnsiString def) override {
    value = Has(s, i) ? AnsiString(Values[Key(s, i)]) : def;
  }
  void ReadDateN(AnsiString s, AnsiString i, TDateTime& value, TDateTime def) override {
    value = Has(s, i) ? std::stod(Values[Key(s, i)]) : def;
  }
  void WriteIntegerN(AnsiString s, AnsiString i, long value) override { Put(s, i, std::to_string(value)); }
  // The text has six decimals, so 2.25 is stored as "2.250000". Dates are stored the same way, as
  // a plain number.
  void WriteDoubleN(AnsiString s, AnsiString i, double value) override { Put(s, i, std::to_string(value)); }
  void WriteBoolN(AnsiString s, AnsiString i, bool value) override { Put(s, i, value ? "1" : "0"); }
  void WriteStringN(AnsiString s, AnsiString i, AnsiString value) override { Put(s, i, value); }
  void WriteDateN(AnsiString s, AnsiString i, TDateTime value) override { Put(s, i, std::to_string(value)); }
  // The loading calls answer true and touch neither `Values` nor `Calls`, so they cannot disturb
  // the counts.
  bool lorsLoadIfNecessary(const AnsiString) override { return true; }
  bool lorsLoadIfNotExist(const AnsiString) override { return true; }
  bool lorsLoadIfUpdated(const AnsiString) override { return true; }
  bool lorsLoadOnceIfUpdated(const AnsiString) override { return true; }
  bool lorsLoadAlways(const AnsiString) override { return true; }
  bool lorsFileExists(const AnsiString) override { return true; }

 private:
  static std::string Key(const AnsiString& s, const AnsiString& i) { return s + "\n" + i; }
  bool Has(const AnsiString& s, const AnsiString& i) { return ++Calls, Values.count(Key(s, i)) > 0; }
  // Creates the key or overwrites it. Like `Has`, it is the one place where its group of methods
  // counts a call.
  void Put(const AnsiString& s, const AnsiString& i, const std::string& v) { ++Calls, Values[Key(s, i)] = v; }
};

// The host of a task: shared or local (service 1022), with or without a
// manager (service 1029).
class UtilsSettings : public ::testing::Test {
 protected:
  // `FormatSettings` is shared by the whole process, so it is saved before the regional formats
  // are set, and `TearDown` puts it back for the tests that follow.
  void SetUp() override {
    saved_ = FormatSettings;
    SetRegionalFormats();
    // Without this cast the environment answers null for every object, and the manager handed out
    // by service 1029 would never be recognised.
    env_.ManagerCast = [](TObject* o) { return ObjectAs<TNetworkManager>(o); };
    // The closure reads `shared_` on each request, so a test can turn the task from local to
    // shared after the fixture is set up.
    lib_.OnHost = [this](std::int32_t code, Variant& v) {
      if (code == 1022) v = Variant(shared_);
      if (code == 1029) v = ObjectToVariant(shared_ ? &manager_ : nullptr);
    };
  }
  void TearDown() override { FormatSettings = saved_; }
  // All reads and writes go to section "S". The default travels as the third argument, not in the
  // result slot.
  Variant Read(const char* fn, const char* key, const Variant& def) {
    return lib_.Call(fn, {Variant("S"), Variant(key), def});
  }
  // The result slot starts at 0 and a failed write puts -1 there, so 0 means that the value was
  // stored.
  Variant Write(const char* fn, const char* key, const Variant& value) {
    return lib_.Call(fn, {Variant("S"), Variant(key), value}, HostInt(0));
  }

  ScratchDir dir_;
  // Its initializer uses `dir_`, so it must stay declared after it.
  FakeEnvironment env_{dir_.path()};
  FakeManager manager_;
  LibraryCalls lib_;
  bool shared_ = false;
  TFormatSettings saved_;
};

TEST_F(UtilsSettings, UserFileRoundTrip) {
  EXPECT_EQ(Write("WriteStringL", "k", Variant("text")).AsInteger(), 0);
  EXPECT_EQ(Read("ReadStringL", "k", Variant("def")).AsString(), "text");
  EXPECT_EQ(Read("ReadStringL", "missing", Variant("def")).AsString(), "def");
  EXPECT_EQ(Write("WriteIntegerL", "i", HostInt(-5)).AsInteger(), 0);
  EXPECT_EQ(Read("ReadIntegerL", "i", HostInt(0)).AsInteger(), -5);
  EXPECT_EQ(Write("WriteBoolL", "b", Variant(true)).AsInteger(), 0);
  EXPECT_TRUE(Read("ReadBoolL", "b", Variant(false)).AsBoolean());
  EXPECT_EQ(Write("WriteFloatL", "f", Variant(2.25)).AsInteger(), 0);
  EXPECT_DOUBLE_EQ(Read("ReadFloatL", "f", Variant(0.0)).AsDouble(), 2.25);
  const TDateTime day = EncodeDate(2004, 3, 5);
  EXPECT_EQ(Write("WriteDateL", "d", Variant::FromDate(day)).AsInteger(), 0);
  EXPECT_EQ(Read("ReadDateL", "d", Variant::FromDate(0)).AsDate(), day);
  EXPECT_TRUE(lib_.Call("SectionExistsL", {Variant("S")}).AsBoolean());
  EXPECT_TRUE(lib_.Call("ValueExistsL", {Variant("S"), Variant("k")}).AsBoolean());
  TStringList list;
  lib_.Call("ReadSectionValuesL", {Variant("S"), ObjectToVariant(&list)});
  // The five keys are k, i, b, f and d. Reading "missing" with a default did not create an entry.
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Strings(0), "k=text");
  EXPECT_EQ(lib_.Call("DeleteKeyL", {Variant("S"), Variant("k")}, HostInt(0)).AsInteger(), 0);
  EXPECT_FALSE(lib_.Call("ValueExistsL", {Variant("S"), Variant("k")}).AsBoolean());
  EXPECT_EQ(lib_.Call("EraseSectionL", {Variant("S")}, HostInt(0)).AsInteger(), 0);
  EXPECT_FALSE(lib_.Call("SectionExistsL", {Variant("S")}).AsBoolean());
  // The user's file, not the task-wide one.
  EXPECT_EQ(Read("ReadStringG", "k", Variant("none")).AsString(), "none");
  EXPECT_TRUE(lib_.Codes.empty());  // the L and G forms on a local task ask no service
}

TEST_F(UtilsSettings, PlacesOnALocalTask) {
  // G and N reach the task-wide file while RemoteSettings is off.
  EXPECT_EQ(Write("WriteStringG", "g", Variant("G")).AsInteger(), 0);
  // Written through G and read through N, so both forms must reach the same file.
  EXPECT_EQ(Read("ReadStringN", "g", Variant("")).AsString(), "G");
  EXPECT_EQ(Read("ReadStringG", "missing", Variant("def")).AsString(), "def");

  // RemoteSettings on a local task: G reaches no file and gives fixed values.
  env_.Remote = true;
  // The default of 9 is ignored: when G reaches no file, an integer reads as 0, a date as 1
  // January 1980 and a string as empty, even though the file still holds "G" under g.
  EXPECT_EQ(Read("ReadIntegerG", "i", HostInt(9)).AsInteger(), 0);
  EXPECT_EQ(Read("ReadDateG", "d", Variant::FromDate(5)).AsDate(), EncodeDate(1980, 1, 1));
  EXPECT_EQ(Read("ReadStringG", "g", Variant("def")).AsString(), "");
  EXPECT_FALSE(lib_.Call("SectionExistsG", {Variant("S")}).AsBoolean());
  // A write that reaches nothing says so: -1 and the last error text.
  EXPECT_EQ(Write("WriteStringG", "g", Variant("lost")).AsInteger(), -1);
  // The text names the form that failed, here "(G)" and further down "(L)", which tells the
  // macro's writer which place was out of reach.
  EXPECT_NE(lib_.LastError.find("(G)"), std::string::npos);
  EXPECT_EQ(lib_.Call("EraseSectionG", {Variant("S")}, HostInt(0)).AsInteger(), -1);
  // The N forms on the same task still use the task-wide file.
  EXPECT_EQ(Read("ReadStringN", "g", Variant("")).AsString(), "G");
  // A result of 0 shows that `RemoteSettings` does not block the N forms on a local task, for
  // writing as well as reading.
  EXPECT_EQ(Write("WriteIntegerN", "n", HostInt(3)).AsInteger(), 0);

  // Without any settings file: reads give the default, writes fail loudly.
  env_.FilesAvailable = false;
  EXPECT_EQ(Read("ReadStringL", "k", Variant("def")).AsString(), "def");
  EXPECT_EQ(Write("WriteStringL", "k", Variant("v")).AsInteger(), -1);
  EXPECT_NE(lib_.LastError.find("(L)"), std::string::npos);
}

TEST_F(UtilsSettings, SharedTaskUsesTheManager) {
  // The host now answers true for 1022 and hands out `manager_` for 1029, which sends the N forms
  // to the shared store.
  shared_ = true;
  EXPECT_EQ(Write("WriteStringN", "n", Variant("shared")).AsInteger(), 0);
  EXPECT_EQ(manager_.Values["S\nn"], "shared");
  EXPECT_EQ(Read("ReadStringN", "n", Variant("")).AsString(), "shared");
  EXPECT_EQ(Read("ReadStringN", "none", Variant("def")).AsString(), "def");
  EXPECT_EQ(Write("WriteIntegerN", "i", HostInt(12)).AsInteger(), 0);
  EXPECT_EQ(Read("ReadIntegerN", "i", HostInt(0)).AsInteger(), 12);
  EXPECT_TRUE(lib_.Call("ValueExistsN", {Variant("S"), Variant("i")}).AsBoolean());
  // G follows the manager only with RemoteSettings on.
  EXPECT_EQ(Read("ReadStringG", "n", Variant("file")).AsString(), "file");
  env_.Remote = true;
  EXPECT_EQ(Read("ReadStringG", "n", Variant("file")).AsString(), "shared");
  // L stays on the user's file on every kind of task.
  const int calls = manager_.Calls;
  EXPECT_EQ(Write("WriteStringL", "n", Variant("mine")).AsInteger(), 0);
  EXPECT_EQ(Read("ReadStringL", "n", Variant("")).AsString(), "mine");
  EXPECT_EQ(manager_.Calls, calls);
  TStringList sections;
  lib_.Call("ReadSectionsN", {ObjectToVariant(&sections)});
  // "S" is there because n and i were stored in the manager above.
  EXPECT_GE(sections.Count(), 1);
}

// The host records each service code with its argument as text, and the whole sequence is compared
// at once. A missing, extra or reordered request therefore fails the test.
TEST(UtilsHost, MainWindowServices) {
  LibraryCalls lib;
  std::vector<std::pair<std::int32_t, std::string>> seen;
  lib.OnHost = [&](std::int32_t code, Variant& v) {
    // Recorded before the lines below overwrite `v` with the answer. An empty variant is kept
    // apart from an empty string, because some services get no argument at all and others get "".
    seen.push_back({code, v.IsEmpty() ? "<empty>" : std::string(VarToStr(v))});
    // The comparison ignores case, so "FMMAIN" finds the form while "other" does not.
    if (code == 1002 || code == 1003) v = Variant(SameText(VarToStr(v), "fmMain"));
    if (code == 1008) v = Variant(true);
  };
  EXPECT_EQ(lib.Call("StartAnimation", {}, HostInt(0)).AsInteger(), 0);
  lib.Call("StopAnimation", {}, HostInt(0));
  EXPECT_TRUE(lib.Call("IsFormVisible", {Variant("FMMAIN")}).AsBoolean());
  EXPECT_FALSE(lib.Call("SetFormFocus", {Variant("other")}).AsBoolean());
  EXPECT_EQ(lib.Call("SetTitle", {Variant("")}, HostInt(0)).AsInteger(), 0);
  lib.Call("SetStatusText", {Variant("busy")}, HostInt(0));
  lib.Call("BRWExecute", {Variant("page.xml")}, HostInt(0));
  lib.Call("BRWRefresh", {}, HostInt(0));
  lib.Call("BRWBack", {}, HostInt(0));
  lib.Call("BRWForward", {}, HostInt(0));
  EXPECT_TRUE(lib.Call("IsAlignUnderMain", {}).AsBoolean());
  // 1044 to 1046 carry an empty string although their built-ins take no arguments, whereas 1027,
  // 1028 and 1008 carry an empty variant.
  const std::vector<std::pair<std::int32_t, std::string>> expected = {
      {1027, "<empty>"},  {1028, "<empty>"}, {1002, "FMMAIN"}, {1003, "other"}, {1004, ""},        {1005, "busy"},
      {1043, "page.xml"}, {1044, ""},        {1045, ""},       {1046, ""},      {1008, "<empty>"},
  };
  EXPECT_EQ(seen, expected);

  // The integer 0 counts as no object. These calls come after the comparison, so they play no part
  // in the expected sequence.
  EXPECT_FALSE(lib.Call("IsAssign", {HostInt(0)}).AsBoolean());
  TStringList list;
  EXPECT_TRUE(lib.Call("IsAssign", {ObjectToVariant(&list)}).AsBoolean());
  // `Module` is null in this fixture, which is the case answered with -1.
  EXPECT_EQ(lib.Call("GetMacroStartPage", {}).AsInteger(), -1);  // no running module
  // Without a host the text passed comes back.
  LibraryCalls bare;
  bare.runner().HostClosure = nullptr;
  // The argument is handed to the host in a variant that also carries the answer. With nobody to
  // overwrite it, the form's name itself becomes the result.
  EXPECT_EQ(bare.Call("IsFormVisible", {Variant("x")}).AsString(), "x");
  EXPECT_EQ(bare.Call("GetProgressBar", {}).AsInteger(), 0);
}

// The message box handler captures nothing, so it leaves the arguments of the latest box in these
// variables for the test to check.
int g_boxType = 0, g_boxButtons = 0, g_boxHelp = 0;
AnsiString g_boxText;

TEST(UtilsHost, MessageBoxesHideTheSplashFirst) {
  LibraryCalls lib;
  // Stands in for the real box and always answers 6, so the results below show that the handler's
  // answer reaches the macro unchanged.
  SetMessageBoxHandler([](const AnsiString& text, int type, int buttons, int help) {
    g_boxText = text, g_boxType = type, g_boxButtons = buttons, g_boxHelp = help;
    return 6;
  });
  EXPECT_EQ(lib.Call("MessageDlg", {Variant("Go?"), HostInt(3), HostInt(3)}).AsInteger(), 6);
  EXPECT_EQ(g_boxType, 3);
  EXPECT_EQ(g_boxButtons, 3);
  // `MessageDlg` has no help argument and passes 0. The next call shows that `MessageDlgHelp`
  // passes its own number on.
  EXPECT_EQ(g_boxHelp, 0);
  EXPECT_EQ(lib.Call("MessageDlgHelp", {Variant("Help?"), HostInt(2), HostInt(1024), HostInt(77)}).AsInteger(), 6);
  EXPECT_EQ(g_boxHelp, 77);
  lib.Call("ShowMessage", {Variant("Hi")}, HostInt(0));
  EXPECT_EQ(g_boxText, "Hi");
  // `ShowMessage` takes only a text and marks the box with type -1, which differs from the types
  // the macro passed above.
  EXPECT_EQ(g_boxType, -1);
  // Three boxes made three 1014 requests and no others, one for each built-in that shows a box.
  EXPECT_EQ(lib.Codes, (std::vector<std::int32_t>{1014, 1014, 1014}));
  // The handler is installed outside the fixture, so it is removed here to keep it from answering
  // boxes in later tests.
  SetMessageBoxHandler(nullptr);
}

TEST(UtilsHost, Calculator) {
  LibraryCalls lib;
  // Starting at -1 makes a lost clear request visible: without 1010 the two additions would end at
  // a memory of 3.0 and a count of 1, not at 4.0 and 2.
  double memory = -1, value = 0;
  int count = -1;
  lib.OnHost = [&](std::int32_t code, Variant& v) {
    if (code == 1009) v = Variant(value);
    if (code == 1010) memory = 0, count = 0;
    if (code == 1011) memory += v.AsDouble(), ++count;
    // Running the calculator changes its value and answers 1 in the same variant. `CalcValue` then
    // fetches the 42.5 with a separate request, 1009, so it has to be called after `CalcExecute`.
    if (code == 1012) value = 42.5, v = HostInt(1);
  };
  EXPECT_EQ(lib.Call("CalcClearMem", {}, HostInt(0)).AsInteger(), 0);
  EXPECT_EQ(lib.Call("CalcAddMem", {Variant(1.5)}, HostInt(0)).AsInteger(), 0);
  lib.Call("CalcAddMem", {Variant(2.5)}, HostInt(0));
  EXPECT_DOUBLE_EQ(memory, 4.0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(lib.Call("CalcExecute", {}).AsInteger(), 1);
  EXPECT_DOUBLE_EQ(lib.Call("CalcValue", {}).AsDouble(), 42.5);
}

// Goes from the last error to the problem list and then to the users. The first part runs without
// `OnHost`, since the fixture answers 1006 and 1007 itself.
TEST(UtilsHost, ErrorsProblemEntriesAndUsers) {
  ScratchDir dir;
  FakeEnvironment env(dir.path());
  LibraryCalls lib;
  EXPECT_EQ(lib.Call("GetLastError", {}).AsString(), "");
  EXPECT_THROW(lib.Call("SysGenException", {}), Exception);
  try {
    lib.Call("UknownItem", {});
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, AnsiString(Rres::inter_cantrunmodule));
  }

  lib.Call("AddProblemEntry", {Variant("DATA"), HostInt(3)}, HostInt(0));
  lib.Call("AddProblemEntry", {Variant("data"), HostInt(5)}, HostInt(0));  // a higher code leaves 3
  lib.Call("AddProblemEntry", {Variant("Other"), HostInt(1)}, HostInt(0));
  // "DATA" and "data" are one entry because names are compared without regard to case. With
  // "Other" that makes two.
  EXPECT_EQ(lib.Call("ProblemEntryCount", {}).AsInteger(), 2);
  lib.Call("HandleProblemEntry", {Variant("data")}, HostInt(0));
  EXPECT_EQ(lib.Call("HandledProblemEntryCount", {}).AsInteger(), 1);
  lib.Call("AddProblemEntry", {Variant("Data"), HostInt(5)}, HostInt(0));  // handled: replaced, flag cleared
  // Adding the handled entry again makes it open once more, so the handled count drops from 1 to
  // 0.
  EXPECT_EQ(lib.Call("HandledProblemEntryCount", {}).AsInteger(), 0);

  EXPECT_EQ(lib.Call("GetUserName", {}).AsString(), "Ivanov");
  EXPECT_EQ(lib.Call("GetUserID", {}).AsString(), "17");

  // Users through services 1015/1016 and the server ones 1019-1021.
  lib.OnHost = [&](std::int32_t code, Variant& v) {
    // The host only adds names. That "ann" ends up at index 0 shows that the built-in removed
    // "old" before asking.
    if (code == 1015) VariantToObjectAs<TStrings>(v)->Add("ann");
    if (code == 1016) v = Variant(VarToStr(v) == "ann" ? "3" : "");
    if (code == 1019) throw Exception("server down");
    if (code == 1020) v = HostInt(-1);
    if (code == 1021) v = Variant(VarToStr(v) == "7" ? "bob" : "");
    if (code == 1022) v = Variant(false);
    if (code == 1026) v = Variant("Firm");
  };
  TStringList list;
  list.Add("old");
  // The result 1 is the number of names now in the list.
  EXPECT_EQ(lib.Call("GetUserList", {ObjectToVariant(&list)}).AsInteger(), 1);
  EXPECT_EQ(list.Strings(0), "ann");
  EXPECT_EQ(lib.Call("GetIDByUser", {Variant("ann")}).AsString(), "3");
  EXPECT_EQ(lib.Call("GetIDByUser", {Variant("zed")}).AsString(), "");
  // The exception thrown for 1019 does not reach the macro: the result is -1 and the message
  // becomes the last error text.
  EXPECT_EQ(lib.Call("GetServerUserList", {ObjectToVariant(&list)}).AsInteger(), -1);
  EXPECT_EQ(lib.LastError, "server down");
  // A wrong argument is treated differently from a failing server: the list's class is tested
  // outside that protection, so the cast error does reach the caller.
  EXPECT_THROW(lib.Call("GetServerUserList", {HostInt(0)}), EInvalidCast);
  // The host answered with the integer -1, and the macro receives it as text.
  EXPECT_EQ(lib.Call("GetServerIDByUser", {Variant("zed")}).AsString(), "-1");
  // The text is turned into a number before the request: "007" reaches the host as 7, which is why
  // the comparison with "7" matches. Text that is no number, such as "abc" below, raises.
  EXPECT_EQ(lib.Call("GetServerUserByID", {Variant("007")}).AsString(), "bob");
  EXPECT_THROW(lib.Call("GetServerUserByID", {Variant("abc")}), Exception);
  EXPECT_FALSE(lib.Call("IsNetFunctionality", {}).AsBoolean());
  EXPECT_EQ(lib.Call("GetCompanyName", {}).AsString(), "Firm");
}

TEST(UtilsHost, DatasetXmlFailuresBecomeFalseAndTheLastError) {
  LibraryCalls lib;
  TTable table(nullptr);
  TStringList notADataSet;
  // The directory does not exist, so neither reading nor writing this file can succeed.
  const Variant nowhere("/nonexistent-zot-dir/a.xml");
  const struct {
    const char* fn;
    bool reported;  // CheckFromDatadefs answers false without a tree: nothing raised
  } cases[] = {{"SaveToXMLFile", true}, {"LoadFromXMLFile", true}, {"CheckFromDatadefs", false}};
  for (const auto& c : cases) {
    // Both records are cleared for each built-in, so an error text or code from the previous round
    // cannot satisfy the checks of this one.
    lib.Codes.clear();
    lib.LastError.clear();
    EXPECT_FALSE(lib.Call(c.fn, {ObjectToVariant(&table), nowhere, HostInt(64 | 16)}).AsBoolean()) << c.fn;
    // All three answer false, but only those marked `reported` may leave an error text behind.
    EXPECT_EQ(!lib.LastError.empty(), c.reported) << c.fn << ": " << lib.LastError;
    EXPECT_EQ(lib.Codes.front(), 1042);  // the definitions tree is asked for first
    // A wrong data set raises before anything is asked or reported.
    lib.Codes.clear();
    // A string list is an object but no data set. It raises instead of giving false, and the empty
    // `Codes` shows that not even the definitions tree was requested.
    EXPECT_THROW(lib.Call(c.fn, {ObjectToVariant(&notADataSet), nowhere, HostInt(0)}), EInvalidCast);
    EXPECT_TRUE(lib.Codes.empty());
  }
  // The file cannot be written: false, reported.
  lib.LastError.clear();
  EXPECT_FALSE(lib.Call("SaveToXMLFileEx", {ObjectToVariant(&table), nowhere, HostInt(1), Variant(false)}).AsBoolean());
  EXPECT_FALSE(lib.LastError.empty());
  // No definition of that name without a tree: nothing to build, which is no failure.
  EXPECT_TRUE(
      lib.Call("CreateFromDatadefs", {ObjectToVariant(&table), Variant("a"), HostInt(1), Variant(true)}).AsBoolean());
}

}  // namespace
