// Ini files after the Windows profile rules: lookups (case, quotes, blanks,
// comments, duplicates, malformed lines), the read buffer limits, typed
// values, lists, minimal rewrites, write failures and concurrent writers.
#include "platform/os/inifile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "tests/platform/os/children.h"
#include "tests/platform/os/testdir.h"

namespace {

// The settings files' ini class reads through a 4095-character buffer.
class TBigBufferIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
  // The limit of 4095 counts the terminator too, so at most 4094 characters come back.
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override {
    return ReadProfileString(section, ident, def, 4095);
  }
};

// MacroPages stands here twice, with macroengine between the copies, so that reading, listing and
// erasing can each show how they treat a repeated section.
const std::string kSample = std::string(
    "; settings of the task\r\n"
    "[MacroPages]\r\n"
    "PageName_0 = ") + std::string(CP1251("Все")) + " \r\n"
    "PageName_1=\"  quoted  \"\r\n"
    "PageName_2='single'\r\n"
    "PageName_3=\"unbalanced\r\n"
    "Bare line without equals\r\n"
    "\r\n"
    "[macroengine]\r\n"
    "QuickLoad=1\r\n"
    "LORSMode=0x3\r\n"
    "Bad=abc\r\n"
    "Spaces =   padded value   \r\n"
    "Empty=\r\n"
    "  Indented=yes\r\n"
    "\r\n"
    "[MacroPages]\r\n"
    "PageName_9=second copy\r\n"
    "[Misc]\r\n"
    ";Comment=hidden\r\n"
    "Pct=;not a comment\r\n"
    "Float=1,5\r\n"
    "Date=31.12.2004\r\n";

// Copies the list into a vector so that one comparison covers count, order and text.
std::vector<std::string> Lines(TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

}  // namespace

TEST(IniFile, Lookups) {
  TTestDir dir;
  dir.Write("zot.ini", kSample);
  // The file was written as zot.ini, so every lookup below also depends on the name being resolved
  // without regard to case.
  TIniFile ini(dir.Sys() + "\\ZOT.INI");
  struct Row {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } rows[] = {
      {"MacroPages", "PageName_0", "", std::string(CP1251("Все"))},  // blanks around trimmed
      {"macropages", "pagename_1", "", "  quoted  "},                 // quotes removed, inside kept
      {"MacroPages", "PageName_2", "", "single"},
      {"MacroPages", "PageName_3", "", "\"unbalanced"},
      {"MacroPages", "Bare line without equals", "def", "def"},
      {"MacroPages", "PageName_9", "def", "def"},  // only the first section of a name counts
      {"MACROENGINE", "quickload", "", "1"},
      {"MacroEngine", "Spaces", "", "padded value"},
      {"MacroEngine", "Empty", "def", ""},  // present and empty is not missing
      {"MacroEngine", "Indented", "", "yes"},
      {"MacroEngine", "Missing", "abc  ", "abc"},  // the default loses trailing blanks
      {"NoSection", "x", "d", "d"},
      {"Misc", ";Comment", "def", "def"},
      {"Misc", "Pct", "", ";not a comment"},  // no comments after a value
  };
  for (const Row& r : rows) EXPECT_EQ(ini.ReadString(r.section, r.key, r.def), r.expected) << r.section << "/" << r.key;

  EXPECT_EQ(ini.ReadInteger("MacroEngine", "LORSMode", 2), 3);  // hex after 0x
  // Text that is no number gives the default, and so does an empty value, although ReadString
  // returns the same empty value as it is.
  EXPECT_EQ(ini.ReadInteger("MacroEngine", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("MacroEngine", "Empty", 5), 5);
  EXPECT_TRUE(ini.ReadBool("MacroEngine", "QuickLoad", false));
  EXPECT_TRUE(ini.ReadBool("MacroEngine", "Missing", true));
  EXPECT_FALSE(ini.ReadBool("MacroEngine", "Bad", false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Misc", "Float", 0), 1.5);  // the regional decimal comma
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Misc", "Pct", -1), -1);
  EXPECT_DOUBLE_EQ(ini.ReadDate("Misc", "Date", 0), EncodeDate(2004, 12, 31));
  EXPECT_DOUBLE_EQ(ini.ReadDate("Misc", "Pct", 2), 2);

  EXPECT_TRUE(ini.SectionExists("MISC"));
  EXPECT_FALSE(ini.SectionExists("Nope"));
  EXPECT_TRUE(ini.ValueExists("MacroEngine", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("MacroPages", "Bare line without equals"));

  TStringList list;
  // The stale entry shows that ReadSection empties the list before filling it.
  list.Add("stale");
  ini.ReadSection("MacroPages", &list);
  // PageName_9 is absent because only the first copy of the section is read, and the line without
  // an equals sign is no key.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"PageName_0", "PageName_1", "PageName_2", "PageName_3"}));
  ini.ReadSections(&list);
  // The repeated MacroPages is listed once, and names keep the spelling of the file.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"MacroPages", "macroengine", "Misc"}));
  ini.ReadSectionValues("MacroEngine", &list);
  // Blanks around key and value are dropped in the list: "Spaces =   padded value   " becomes
  // "Spaces=padded value".
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"QuickLoad=1", "LORSMode=0x3", "Bad=abc", "Spaces=padded value",
                                                    "Empty=", "Indented=yes"}));
}

TEST(IniFile, ChangesRewriteOnlyWhatTheyMust) {
  TTestDir dir;
  dir.Write("zot.ini", kSample);
  TIniFile ini(dir.Sys() + "\\zot.ini");
  ini.WriteString("MACROENGINE", "quickload", "0");  // keeps the key's spelling
  // The new line goes in before the blank line that closes the section, not after it.
  ini.WriteString("MacroEngine", "NewKey", "v");     // after the section's last entry
  ini.WriteString("New Section", "k", "v");
  ini.DeleteKey("MacroEngine", "Bad");
  ini.DeleteKey("MacroEngine", "NoSuchKey");
  // Reading uses the first MacroPages only, but erasing removes both copies, along with the blank
  // line that ended the first. The comment above the first header belongs to no section and stays.
  ini.EraseSection("macropages");  // every section of the name
  // Comparing the whole file shows that untouched lines keep their odd spacing, such as "Spaces =
  // padded value   ", which a full rewrite from parsed values would lose.
  EXPECT_EQ(dir.Read("zot.ini"),
            "; settings of the task\r\n"
            "[macroengine]\r\n"
            "QuickLoad=0\r\n"
            "LORSMode=0x3\r\n"
            "Spaces =   padded value   \r\n"
            "Empty=\r\n"
            "  Indented=yes\r\n"
            "NewKey=v\r\n"
            "\r\n"
            "[Misc]\r\n"
            ";Comment=hidden\r\n"
            "Pct=;not a comment\r\n"
            "Float=1,5\r\n"
            "Date=31.12.2004\r\n"
            "[New Section]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini.ReadString("macroengine", "NEWKEY", ""), "v");
  EXPECT_FALSE(ini.SectionExists("MacroPages"));

  // Typed writes in the class library's text forms.
  ini.WriteBool("T", "b", true);
  ini.WriteInteger("T", "i", -42);
  // Written with the regional decimal comma, so 2.25 is stored as "2,25", the same form ReadFloat
  // accepts.
  ini.WriteFloat("T", "f", 2.25);
  ini.WriteDate("T", "d", EncodeDate(2004, 2, 29));
  EXPECT_EQ(ini.ReadString("T", "b", ""), "1");
  EXPECT_EQ(ini.ReadString("T", "f", ""), "2,25");
  EXPECT_EQ(ini.ReadString("T", "d", ""), "29.02.2004");
  EXPECT_EQ(ini.ReadInteger("T", "i", 0), -42);
}

TEST(IniFile, LongValuesThroughTheReadBuffer) {
  TTestDir dir;
  TIniFile ini(dir.Sys() + "\\settings.ini");
  TBigBufferIniFile big(dir.Sys() + "\\settings.ini");
  std::string v3000(3000, 'a'), v5000(5000, 'b');
  // Writing stores values at full length. Only reading cuts them, which is why two objects with
  // different buffers see different lengths of the same v3000.
  ini.WriteString("S", "v3000", v3000);
  ini.WriteString("S", "v5000", v5000);
  // The quotes are removed before the cut. Cutting first would return the opening quote and 4093
  // letters instead of 4094 letters.
  ini.WriteString("S", "quoted", "\"" + v5000 + "\"");
  // The longest value that still fits: 4095 less one place for the terminator.
  ini.WriteString("S", "v4094", std::string(4094, 'c'));
  EXPECT_EQ(big.ReadString("S", "v3000", ""), v3000);
  EXPECT_EQ(big.ReadString("S", "v5000", ""), v5000.substr(0, 4094));
  EXPECT_EQ(big.ReadString("S", "quoted", ""), v5000.substr(0, 4094));
  EXPECT_EQ(big.ReadString("S", "v4094", "").size(), 4094u);
  // The default passes through the same buffer and is cut like a stored value.
  EXPECT_EQ(big.ReadString("S", "missing", std::string(5000, 'd')).size(), 4094u);
  // The class library's own buffer holds 2047 characters.
  EXPECT_EQ(ini.ReadString("S", "v3000", ""), v3000.substr(0, 2047));
}

TEST(IniFile, MissingFileAndWriteFailures) {
  TTestDir dir;
  TIniFile missing(dir.Sys() + "\\System\\zot.ini");
  EXPECT_EQ(missing.ReadString("MacroPages", "PageName_0", "def"), "def");
  EXPECT_EQ(missing.ReadInteger("MacroEngine", "LORSMode", 2), 2);
  EXPECT_FALSE(missing.SectionExists("MacroPages"));
  TStringList list;
  list.Add("x");
  // A missing file still empties the list, so the old entry does not survive.
  missing.ReadSections(&list);
  EXPECT_EQ(list.Count(), 0);
  try {
    missing.WriteString("S", "k", "v");  // the directory does not exist
    // Without this line the test would pass silently if the write did not throw.
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    // The message names the file in its OS form, not in the backslash form given to the
    // constructor.
    EXPECT_EQ(e.Message, "Unable to write to " + dir.Native("System/zot.ini"));
  }

  dir.MakeDir("System");
  // The same object is used again after its failed write, so a failure must not stop later writes
  // once the directory exists.
  missing.WriteString("S", "k", "v");  // the first write creates the file
  EXPECT_EQ(dir.Read("System/zot.ini"), "[S]\r\nk=v\r\n");

  ::chmod(dir.Native("System/zot.ini").c_str(), 0444);
  EXPECT_THROW(missing.WriteString("S", "k", "w"), EIniFileException);
  EXPECT_THROW(missing.EraseSection("S"), EIniFileException);
  // The key exists and the file is read-only, so this deletion fails without an exception, whereas
  // EraseSection above reports the same failure.
  missing.DeleteKey("S", "k");  // ignored, as the class library does
  missing.EraseSection("Absent");  // nothing to change: no write, no error
  EXPECT_EQ(dir.Read("System/zot.ini"), "[S]\r\nk=v\r\n");
}

TEST(IniFile, BareNameLivesInTheConfigDirectory) {
  TTestDir dir;
  // Redirects the configuration directory into the test directory, so that the bare name does not
  // end up among the user's real settings.
  TScopedEnv env("XDG_CONFIG_HOME", dir.Native());
  dir.MakeDir("zot");
  TIniFile ini("bare.ini");
  ini.WriteString("A", "b", "c");
  EXPECT_EQ(dir.Read("zot/bare.ini"), "[A]\r\nb=c\r\n");
}

TEST(IniFile, LineEndsOfTheFileAreKept) {
  TTestDir dir;
  dir.Write("unix.ini", "[A]\nx=1");  // LF ends, no final line end
  TIniFile ini(dir.Sys() + "\\unix.ini");
  // The last line has no line end, so it must get its LF before the new entry; otherwise the two
  // would join as "x=1y=2".
  ini.WriteString("A", "y", "2");
  EXPECT_EQ(dir.Read("unix.ini"), "[A]\nx=1\ny=2\n");
}

TEST(IniFile, MalformedLinesAreSkipped) {
  TTestDir dir;
  // The broken headers stand before [Good], where they must neither open a section nor hide the
  // one that follows.
  std::string junk =
      "\x01\x02\xff\xfe garbage\r\n"
      "[\r\n"
      "]\r\n"
      "[]\r\n"
      "=no key\r\n"
      "[Good]\r\n"
      "a=1\r\n"
      "lone\rCR=2\r\n";
  // The explicit length of 9 keeps the zero byte and what follows it. Without it the string would
  // end after "nul=x".
  junk += std::string("nul=x\0y\r\n", 9);
  // With no closing bracket this is not a header but an entry whose key is "[Unclosed", so [Good]
  // stays open and b=2 further down still belongs to it.
  junk += "[Unclosed=3\r\n";
  // The very long line comes before b=2, so finding b proves that the reader gets past it whole.
  junk += std::string(100000, 'z') + "\r\n" + "b=2\r\n";
  dir.Write("bad.ini", junk);
  TIniFile ini(dir.Sys() + "\\bad.ini");
  EXPECT_EQ(ini.ReadString("Good", "a", ""), "1");
  EXPECT_EQ(ini.ReadString("Good", "nul", ""), "x");  // cut at the zero byte
  EXPECT_EQ(ini.ReadString("Good", "b", ""), "2");
  EXPECT_EQ(ini.ReadString("Good", "[Unclosed", ""), "3");
  TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Good"}));
  ini.WriteString("Good", "a", "changed");
  std::string after = dir.Read("bad.ini");
  // "changed" has 7 characters and "1" has one, hence 6 more bytes.
  EXPECT_EQ(after.size(), junk.size() + 6);  // "1" became "changed", the rest kept byte for byte
  EXPECT_EQ(after.substr(0, 20), junk.substr(0, 20));
}

// Several processes writing the same file at once: every write survives.
TEST(IniFile, ConcurrentWritersLoseNothing) {
  // The file does not exist at the start, so the processes also compete to create it.
  TTestDir dir;
  AnsiString name = dir.Sys() + "\\settings.ini";
  constexpr int kProcesses = 4, kKeys = 40;
  ASSERT_NO_FATAL_FAILURE(RunInChildren(kProcesses, [&](int p) {
    TIniFile ini(name);
    // Each write changes a file that the other processes are changing too. The process number in
    // the key keeps names distinct, so a write based on old contents would show up as a missing
    // key.
    for (int k = 0; k < kKeys; ++k) ini.WriteString("Shared", "p" + std::to_string(p) + "_" + std::to_string(k), "v");
    return true;
  }));
  TIniFile ini(name);
  TStringList keys;
  ini.ReadSection("Shared", &keys);
  // 4 processes with 40 keys each must leave 160 entries.
  EXPECT_EQ(keys.Count(), kProcesses * kKeys);
}
