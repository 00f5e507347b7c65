// TCSStringList: the three comparison modes, Find with duplicates, re-sorting
// when a mode changes, and the partition's exchanges.
#include "platform/rtl/csstringlist.h"

#include <gtest/gtest.h>

namespace {

std::string Lines(const TStrings& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += (i ? "|" : "") + list.Strings(i);
  return out;
}

// Counts the exchanges the sort makes through the virtual Exchange.
class CountingList : public TCSStringList {
 public:
  void Exchange(int a, int b) override {
    ++exchanges;
    TCSStringList::Exchange(a, b);
  }
  int exchanges = 0;
};

TEST(CSStringList, ModesOrderAndMatch) {
  struct Row {
    bool caseSensitive, localeSort;
    std::string sorted;
    int entries;  // after adding "a", "A", "b", "B" to a sorted list ignoring duplicates
  };
  const Row rows[] = {
      {false, true, "a|b", 2},
      {false, false, "a|b", 2},          // LocaleSort has no effect without CaseSensitive
      {true, true, "a|A|b|B", 4},        // the locale's case-sensitive collation
      {true, false, "A|B|a|b", 4},       // byte order: capitals first
  };
  for (const Row& r : rows) {
    TCSStringList list;
    list.SetCaseSensitive(r.caseSensitive);
    list.SetLocaleSort(r.localeSort);
    list.SetSorted(true);
    for (const char* s : {"a", "A", "b", "B"}) list.Add(s);
    EXPECT_EQ(list.Count(), r.entries);
    EXPECT_EQ(Lines(list), r.sorted) << r.caseSensitive << r.localeSort;
    int index;
    EXPECT_TRUE(list.Find("B", index));
    EXPECT_EQ(list.Strings(index), r.caseSensitive ? "B" : "b");
    EXPECT_EQ(list.IndexOf("A") >= 0, true);
    EXPECT_EQ(list.IndexOf("c"), -1);
  }
}

TEST(CSStringList, ByteOrderPutsEveryCapitalBeforeLowerCase) {
  TCSStringList list;
  list.SetCaseSensitive(true);
  list.SetLocaleSort(false);
  list.SetText("zeta\r\nAlpha\r\nbeta\r\nZulu\r\n_x\r\n");
  list.Sort();
  EXPECT_EQ(Lines(list), "Alpha|Zulu|_x|beta|zeta");
}

TEST(CSStringList, FindWithDuplicates) {
  struct Row {
    TDuplicates mode;
    int index;
  };
  // Five equal strings at 1..5 between "a" and "c".
  const Row rows[] = {{dupAccept, 1}, {dupIgnore, 3}, {dupError, 3}};
  for (bool locale : {true, false}) {
    for (const Row& r : rows) {
      TCSStringList list;
      list.SetCaseSensitive(true);
      list.SetLocaleSort(locale);
      list.SetDuplicates(dupAccept);
      list.SetSorted(true);
      for (const char* s : {"c", "b", "b", "a", "b", "b", "b"}) list.Add(s);
      list.SetDuplicates(r.mode);
      int index = -1;
      EXPECT_TRUE(list.Find("b", index));
      EXPECT_EQ(index, r.index) << r.mode << locale;
      EXPECT_FALSE(list.Find("B", index));  // case matters
      EXPECT_EQ(index, locale ? 6 : 0);     // after the b's in the locale order, first in byte order
      // IndexOf is a linear scan even on a sorted list: the first equal string.
      EXPECT_EQ(list.IndexOf("b"), 1);
    }
  }
}

TEST(CSStringList, SwitchingModesResorts) {
  TCSStringList list;
  list.SetDuplicates(dupAccept);
  list.SetSorted(true);
  for (const char* s : {"b", "B", "a", "A"}) list.Add(s);
  std::string before = Lines(list);

  list.SetLocaleSort(false);  // not case-sensitive: no re-sort
  EXPECT_EQ(Lines(list), before);
  list.SetCaseSensitive(true);  // re-sorted in byte order now
  EXPECT_EQ(Lines(list), "A|B|a|b");
  list.SetLocaleSort(true);
  EXPECT_EQ(Lines(list), "a|A|b|B");
  list.SetCaseSensitive(true);  // same value: nothing
  EXPECT_EQ(Lines(list), "a|A|b|B");
}

TEST(CSStringList, AddKeepsTheChosenComparison) {
  TCSStringList list;
  list.SetCaseSensitive(true);
  list.SetLocaleSort(false);
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.Add("b");
  list.Add("B");
  list.Add("a");
  EXPECT_EQ(Lines(list), "B|a|b");
  EXPECT_THROW(list.Add("B"), EStringListError);
}

TEST(CSStringList, SortingTwoReversedStringsExchangesOnce) {
  for (bool locale : {true, false}) {
    CountingList list;
    list.SetCaseSensitive(true);
    list.SetLocaleSort(locale);
    list.Add("b");
    list.Add("a");
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.Sort();
    EXPECT_EQ(Lines(list), "a|b");
    EXPECT_EQ(list.exchanges, 1);
    EXPECT_EQ(changes, 2);  // the exchange's own, then the sort's
  }
  CountingList sorted;
  sorted.SetCaseSensitive(true);
  sorted.SetSorted(true);
  sorted.Add("x");
  sorted.Sort();  // already sorted: nothing
  EXPECT_EQ(sorted.exchanges, 0);
}

TEST(CSStringList, LargeSortsAgreeWithTheComparison) {
  TCSStringList list;
  list.SetCaseSensitive(true);
  list.SetLocaleSort(false);
  unsigned seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 1103515245 + 12345;
    std::string s;
    for (int k = 0; k < 3; ++k) s += static_cast<char>("aAbBcC"[(seed >> (8 + 3 * k)) % 6]);
    list.Add(s);
  }
  list.Sort();
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(CompareStr(list.Strings(i - 1), list.Strings(i)), 0);
  list.SetLocaleSort(true);
  list.SortCSLoc();
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(AnsiCompareStr(list.Strings(i - 1), list.Strings(i)), 0);
}

}  // namespace
