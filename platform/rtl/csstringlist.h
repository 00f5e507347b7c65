// TCSStringList: the string list with a choice of comparison, the base of the
// macro language's symbol tables. Not case-sensitive: the inherited
// comparison (AnsiCompareText). Case-sensitive with LocaleSort: the locale's
// case-sensitive collation (AnsiCompareStr). Case-sensitive without it: byte
// order (CompareStr). The inherited Add, AddObject and SetSorted call the
// virtual Find and Sort, so a sorted list keeps order and duplicate rule in
// the chosen comparison.
#pragma once

#include "platform/rtl/stringlist.h"

class TCSStringList : public TStringList {
  ZOT_CLASS(TCSStringList, TStringList)
 public:
  TCSStringList() = default;

  // CaseSensitive (inherited, default false) re-sorts a sorted list when it changes.
  bool LocaleSort() const noexcept { return locale_sort_; }
  // No change when equal; otherwise stores it and re-sorts a sorted,
  // case-sensitive list by switching Sorted off and on.
  void SetLocaleSort(bool value);

  // Dispatch by mode (inherited when not case-sensitive).
  int IndexOf(const AnsiString& s) const override;
  bool Find(const AnsiString& s, int& index) const override;
  void Sort() override;

  // The mode operations; the two families differ only in the comparison.
  // IndexOf*: linear scan from 0, first equal string or -1 (also when sorted).
  int IndexOfCSLoc(const AnsiString& s) const;
  int IndexOfCS(const AnsiString& s) const;
  // Find*: halving search; index is the first equal string found (leftmost
  // under dupAccept) or the insertion position.
  bool FindCSLoc(const AnsiString& s, int& index) const;
  bool FindCS(const AnsiString& s, int& index) const;
  // Sort*: nothing when already sorted or under two strings; otherwise
  // Changing, the quick sort over the whole list, Changed.
  void SortCSLoc();
  void SortCS();
  // The class library's string-list partition; exchanges through the virtual Exchange.
  void QuickSortCSLoc(int l, int r);
  void QuickSortCS(int l, int r);

 private:
  template <class Compare>
  int IndexOfWith(const AnsiString& s, Compare compare) const;
  template <class Compare>
  bool FindWith(const AnsiString& s, int& index, Compare compare) const;
  template <class Compare>
  void QuickSortWith(int l, int r, Compare compare);

  bool locale_sort_ = true;
};
