// TCSStringList: the case-sensitive modes of the string list.
#include "platform/rtl/csstringlist.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Dispatches lookup, search and sort on two flags: the inherited case-sensitive switch first, then
// locale_sort_. The locale and byte families run the same templates and differ only in the
// comparison passed in. Find's halving relies on the order that Sort left behind, so both must use
// the same comparison; that is why a change of mode sorts a sorted list again.
ZOT_CLASS_INFO(TCSStringList) {}

namespace {
int CompareLocale(const AnsiString& a, const AnsiString& b) { return AnsiCompareStr(a, b); }
int CompareBytes(const AnsiString& a, const AnsiString& b) { return CompareStr(a, b); }
}  // namespace

void TCSStringList::SetLocaleSort(bool value) {
  if (locale_sort_ == value) return;
  locale_sort_ = value;
  if (Sorted() && CaseSensitive()) {
    // Sort returns at once while Sorted is on, so the flag has to go off first. locale_sort_ is
    // already stored, so the new sort uses the new comparison.
    SetSorted(false);
    SetSorted(true);
  }
}

int TCSStringList::IndexOf(const AnsiString& s) const {
  if (!CaseSensitive()) return TStringList::IndexOf(s);
  return locale_sort_ ? IndexOfCSLoc(s) : IndexOfCS(s);
}

bool TCSStringList::Find(const AnsiString& s, int& index) const {
  if (!CaseSensitive()) return TStringList::Find(s, index);
  return locale_sort_ ? FindCSLoc(s, index) : FindCS(s, index);
}

void TCSStringList::Sort() {
  if (!CaseSensitive()) TStringList::Sort();
  else if (locale_sort_) SortCSLoc();
  else SortCS();
}

template <class Compare>
int TCSStringList::IndexOfWith(const AnsiString& s, Compare compare) const {
  for (int i = 0; i < GetCount(); ++i)
    if (compare(Get(i), s) == 0) return i;
  return -1;
}

template <class Compare>
bool TCSStringList::FindWith(const AnsiString& s, int& index, Compare compare) const {
  bool result = false;
  int low = 0, high = GetCount() - 1;
  while (low <= high) {
    int middle = (low + high) >> 1;
    int c = compare(Get(middle), s);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        result = true;
        // Without dupAccept, this and high = middle - 1 end the loop on the match. With dupAccept
        // the search goes on to the left: for b in a, b, b, c it probes 1, then 0, and ends with
        // index 1.
        if (Duplicates() != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return result;
}

template <class Compare>
void TCSStringList::QuickSortWith(int l, int r, Compare compare) {
  int i, j;
  do {
    i = l;
    j = r;
    // Held as a string, not an index, because an exchange may move the middle entry.
    AnsiString pivot = Get((l + r) >> 1);
    do {
      while (compare(Get(i), pivot) < 0) ++i;
      while (compare(Get(j), pivot) > 0) --j;
      if (i <= j) {
        Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortWith(l, j, compare);
    l = i;
  } while (i < r);
}

int TCSStringList::IndexOfCSLoc(const AnsiString& s) const { return IndexOfWith(s, CompareLocale); }
int TCSStringList::IndexOfCS(const AnsiString& s) const { return IndexOfWith(s, CompareBytes); }
bool TCSStringList::FindCSLoc(const AnsiString& s, int& index) const { return FindWith(s, index, CompareLocale); }
bool TCSStringList::FindCS(const AnsiString& s, int& index) const { return FindWith(s, index, CompareBytes); }
void TCSStringList::QuickSortCSLoc(int l, int r) { QuickSortWith(l, r, CompareLocale); }
void TCSStringList::QuickSortCS(int l, int r) { QuickSortWith(l, r, CompareBytes); }

void TCSStringList::SortCSLoc() {
  // The count test also protects the partition, which reads a middle string and so needs a
  // non-empty range.
  if (Sorted() || GetCount() < 2) return;
  Changing();
  QuickSortCSLoc(0, GetCount() - 1);
  Changed();
}

void TCSStringList::SortCS() {
  if (Sorted() || GetCount() < 2) return;
  Changing();
  QuickSortCS(0, GetCount() - 1);
  Changed();
}
