// File search: Windows mask rules, the attribute filter of FindFirst, order
// and error codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/platform/os/testdir.h"

// Checks the mask matcher on plain strings first, then the FindFirst, FindNext and FindClose cycle
// on files in a temporary directory. The Search helper runs one whole cycle and returns the names
// in the order found, so the filter test can compare lists, order included. The last tests look at
// single records and at the codes that tell the kinds of failure apart.
TEST(FileSearch, MaskRules) {
  struct Row {
    const char* name;
    const char* mask;
    bool match;
  } rows[] = {
      {"report.txt", "*.*", true},
      {"README", "*.*", true},
      {"README", "*", true},
      {"a.txt", "*.TXT", true},
      {"A.TXT", "*.txt", true},
      {"a.b.txt", "*.txt", true},
      {"a.txt.bak", "*.txt", false},
      {"atxt", "*.txt", false},
      {"user_7.lck", "user_*.lck", true},
      {"USER_17.LCK", "user_*.lck", true},
      {"user_.lck", "user_*.lck", true},
      {"user7.lck", "user_*.lck", false},
      {"a.txt", "a?.txt", true},   // "?" before "." may match nothing
      {"ab.txt", "a?.txt", true},
      {"abc.txt", "a?.txt", false},
      {"ab", "????", true},        // trailing "?"s may match nothing
      {"abcde", "????", false},
      {"abc", "abc.*", true},      // ".*" at the end also matches no extension
      {"abc.d", "abc.*", true},
      {"abcd", "abc.*", false},
      {"abc", "*.", true},         // "*." means: no extension
      {"abc.txt", "*.", false},
      {"x.WZN", "*.wzn", true},
      {"x.WZNX", "*.wzn", false},
      {"ab", "?", false},
      {"mdefs12.xml", "mdefs*.xml", true},
      {"mdefs.xml", "mdefs*.xml", true},
      {"zot1.zcf", "zot*.zcf", true},
      {"Итог.rvf", "итог.*", false},  // UTF-8 here: only cp1251 names are compared
  };
  for (const Row& r : rows) EXPECT_EQ(os::MatchesMask(r.name, r.mask), r.match) << r.name << " ~ " << r.mask;
  // In cp1251 the letters Ё and ё lie outside the block of the other Russian letters and 16 apart
  // instead of 32, so the second check fails if case folding covers only the main block.
  EXPECT_TRUE(os::MatchesMask(AnsiString(CP1251("Итог.rvf")), AnsiString(CP1251("итог.*"))));
  EXPECT_TRUE(os::MatchesMask(AnsiString(CP1251("ЁЛКА.txt")), AnsiString(CP1251("ёлка.TXT"))));
  // Long names do not blow up the matcher.
  EXPECT_FALSE(os::MatchesMask(std::string(200, 'a') + "b", "*a*a*a*a*a*a*a*a*c"));
}

namespace {

// Collects names until a call returns non-zero. That last code must be 18, so a search that fails
// at once with 2 or 3 also fails the test here.
std::vector<std::string> Search(const AnsiString& path, int attr, int* firstResult = nullptr) {
  std::vector<std::string> names;
  TSearchRec sr;
  int rc = FindFirst(path, attr, sr);
  if (firstResult != nullptr) *firstResult = rc;
  while (rc == 0) {
    names.push_back(sr.Name);
    rc = FindNext(sr);
  }
  EXPECT_EQ(rc, 18);
  FindClose(sr);
  return names;
}

}  // namespace

TEST(FileSearch, AttributeFilterAndOrder) {
  TTestDir dir;
  dir.Write("Data/b.txt", "22");
  dir.Write("Data/A.txt", "1");
  dir.Write("Data/c.TXT", "");
  dir.Write("Data/.hidden.txt", "");
  dir.Write("Data/sys.txt", "");
  dir.Write("Data/ro.txt", "");
  dir.MakeDir("Data/sub.txt");
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\Data\\ro.txt", faReadOnly | faArchive), 0);
  // Setting the system attribute may fail. The result is kept because sys.txt then counts as an
  // ordinary file and appears in the plain search as well.
  bool haveSys = FileSetAttr(dir.Sys() + "\\Data\\sys.txt", faSysFile) == 0;

  // Normal, read-only and archive entries always; hidden, system and
  // directories only when asked for.
  std::vector<std::string> plain = Search(dir.Sys() + "\\DATA\\*.txt", faReadOnly | faArchive);
  // The files were written as b, A, c, so this order does not come from their creation. Appending
  // sys.txt keeps the list sorted, since it follows ro.txt.
  std::vector<std::string> expected = {"A.txt", "b.txt", "c.TXT", "ro.txt"};
  if (!haveSys) expected.push_back("sys.txt");
  EXPECT_EQ(plain, expected);

  std::vector<std::string> all = Search(dir.Sys() + "\\data\\*.*", faAnyFile);
  std::vector<std::string> allExpected = {".", "..", ".hidden.txt", "A.txt", "b.txt", "c.TXT", "ro.txt", "sub.txt",
                                          "sys.txt"};
  EXPECT_EQ(all, allExpected);

  // faDirectory adds directories to the ordinary files and does not leave the files out: 4 + 3 = 7
  // names, or 5 + 3 = 8 when sys.txt is ordinary.
  std::vector<std::string> dirs = Search(dir.Sys() + "\\Data\\*", faDirectory);
  EXPECT_EQ(dirs.size(), expected.size() + 3);  // plus ".", ".." and sub.txt

  TSearchRec sr;
  ASSERT_EQ(FindFirst(dir.Sys() + "\\Data\\B.TXT", 0, sr), 0);  // no wildcard: one name, any case
  EXPECT_EQ(sr.Name, "b.txt");
  EXPECT_EQ(sr.Size, 2);
  EXPECT_EQ(sr.Attr, faArchive);
  EXPECT_EQ(sr.Time, FileAge(dir.Sys() + "\\Data\\b.txt"));
  EXPECT_EQ(FindNext(sr), 18);
  FindClose(sr);
}

TEST(FileSearch, ErrorCodes) {
  TTestDir dir;
  dir.Write("Data/.only-hidden", "");
  TSearchRec sr;
  // 2 means the directory exists but no name fits, 3 that the directory itself is missing.
  EXPECT_EQ(FindFirst(dir.Sys() + "\\Data\\*.zzz", faAnyFile, sr), 2);
  EXPECT_EQ(FindFirst(dir.Sys() + "\\NoDir\\*.*", faAnyFile, sr), 3);
  EXPECT_EQ(FindFirst(dir.Sys() + "\\Data\\.only*", 0, sr), 18);  // found, but hidden
  EXPECT_EQ(FindNext(sr), 18);
}
