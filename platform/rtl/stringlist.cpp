// TStrings and TStringList.
#include "platform/rtl/stringlist.h"

#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace {

// GetTextStr writes this pair after each line; SetTextStr also accepts a lone CR or LF when
// reading.
constexpr std::string_view kLineBreak = "\r\n";

// The index of the first `c` in `s`, or npos.
std::size_t FindChar(const AnsiString& s, char c) { return s.find(c); }

}  // namespace

// ---------------------------------------------------------------------------
// TStrings

// Form files keep a string list's lines as the "Strings" property: an array
// of strings.
ZOT_CLASS_INFO(TStrings) {
  // Reading the property builds a zero-based variant array with one element per line, so three
  // lines give bounds 0 to 2. Writing clears the list and adds the elements back in order. Objects
  // are not part of the value.
  c.Property(
       "Strings",
       [](TStrings& s) {
         Variant a = VarArrayCreate({0, s.Count() - 1}, varVariant);
         for (int i = 0; i < s.Count(); ++i) VarArrayPut(a, Variant(s.Strings(i)), {i});
         return a;
       },
       [](TStrings& s, const Variant& v) {
         s.BeginUpdate();
         try {
           s.Clear();
           if (v.IsArray()) {
             // The bounds come from the array itself, so one that starts at 1 loads as well as one
             // that starts at 0.
             int lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
             for (int i = lo; i <= hi; ++i) s.Add(VarArrayGet(v, {i}).AsString());
           } else if (!VarIsClear(v)) {
             // A value that is not an array is taken as one text and split at its line breaks; a
             // cleared variant leaves the list empty.
             s.SetTextStr(v.AsString());
           }
         } catch (...) {
           s.EndUpdate();
           throw;
         }
         s.EndUpdate();
       })
      .FilerOnly();
}

void TStrings::Error(std::string_view messageFormat, int data) const {
  throw EStringListError(Format(messageFormat, {data}));
}

int TStrings::Add(const AnsiString& s) {
  int result = GetCount();
  Insert(result, s);
  return result;
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
  int result = Add(s);
  PutObject(result, object);
  return result;
}

void TStrings::AddStrings(TStrings* strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
  if (auto* other = ObjectAs<TStrings>(source)) {
    // Without this check Clear would empty the source before AddStrings reads it.
    if (other == this) return;
    BeginUpdate();
    try {
      Clear();
      delimiter_ = other->delimiter_;
      quote_char_ = other->quote_char_;
      name_value_separator_ = other->name_value_separator_;
      // The lines go in through AddObject, so a TStringList target applies its own sorting and
      // duplicate rules, which are not copied from the source.
      AddStrings(other);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::BeginUpdate() {
  // The notification goes out before the count rises, because TStringList::Changing stays silent
  // while the count is above zero. A nested call just raises the count.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TStrings::EndUpdate() {
  // The count drops first so that TStringList::Changed sees zero and fires. Each BeginUpdate needs
  // its own EndUpdate, also when an exception passes, hence the catch blocks around the callers'
  // work.
  --update_count_;
  if (update_count_ == 0) SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* strings) const {
  if (!strings) return false;
  int n = GetCount();
  if (n != strings->GetCount()) return false;
  // Objects are not compared, and the lines are compared without CompareStrings, so "A" and "a"
  // differ here although IndexOf may match them.
  for (int i = 0; i < n; ++i)
    if (Get(i) != strings->Get(i)) return false;
  return true;
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    // The first line and its object are saved because the next two calls overwrite them.
    AnsiString s = Get(index1);
    TObject* o = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(const AnsiString& s) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    AnsiString s = Get(i);
    std::size_t p = FindChar(s, name_value_separator_);
    // A line without a separator has no name and is passed over, while "=x" has an empty name and
    // matches an empty search.
    if (p != AnsiString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  int n = GetCount();
  // Objects are matched by address; a null argument finds the first line that has no object.
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream* stream) {
  // The stream is read before the update begins, so a failed read leaves the old lines in place
  // and sends no change events.
  AnsiString text = stream->ReadAll();
  BeginUpdate();
  try {
    SetTextStr(text);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    AnsiString s = Get(curIndex);
    TObject* o = GetObject(curIndex);
    Delete(curIndex);
    // The target index counts positions after the removal: moving 0 to 2 in A, B, C leaves B, C
    // and puts A at 2, giving B, C, A.
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
  TMemoryStream stream;
  // The whole text is built in memory first, so the target file is not touched until every line
  // has been collected.
  SaveToStream(&stream);
  SaveBytesToFile(fileName, std::string_view(stream.Memory(), static_cast<std::size_t>(stream.Size())));
}

void TStrings::SaveToStream(TStream* stream) const { stream->WriteBytes(GetTextStr()); }

void TStrings::Put(int index, const AnsiString& s) {
  // Delete drops the object along with the line, so it is fetched beforehand and put back with the
  // new text.
  TObject* o = GetObject(index);
  Delete(index);
  InsertObject(index, s, o);
}

AnsiString TStrings::GetTextStr() const {
  AnsiString out;
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    out += Get(i);
    // The last line gets a break too, so a list holding one empty line gives CR LF, which
    // SetTextStr reads back as one empty line; an empty list gives an empty text.
    out += kLineBreak;
  }
  return out;
}

void TStrings::SetTextStr(const AnsiString& text) {
  BeginUpdate();
  try {
    Clear();
    // A NUL ends the text, as it does for the class library's character pointers.
    std::size_t end = text.find('\0');
    if (end == AnsiString::npos) end = text.size();
    std::size_t p = 0;
    while (p < end) {
      std::size_t start = p;
      while (p < end && text[p] != '\n' && text[p] != '\r') ++p;
      // Each turn takes one line and then at most one CR and one LF. "a", CR LF, CR LF, "b" gives
      // "a", "" and "b", while a break at the very end adds no further line.
      Add(text.substr(start, p - start));
      if (p < end && text[p] == '\r') ++p;
      if (p < end && text[p] == '\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return AnsiCompareText(s1, s2);
}

AnsiString TStrings::Names(int index) const {
  AnsiString s = Get(index);
  std::size_t p = FindChar(s, name_value_separator_);
  return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::Values(const AnsiString& name) const {
  int i = IndexOfName(name);
  if (i < 0) return AnsiString();
  AnsiString s = Get(i);
  // IndexOfName returns only lines that contain the separator, so the search cannot give npos
  // here.
  return s.substr(FindChar(s, name_value_separator_) + 1);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    // A new name first gets an empty line, so that Put has an index to fill; an empty value for an
    // unknown name changes nothing.
    if (i < 0) i = Add(AnsiString());
    Put(i, name + name_value_separator_ + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

AnsiString TStrings::ValueFromIndex(int index) const {
  if (index < 0) return AnsiString();
  AnsiString s = Get(index);
  std::size_t p = FindChar(s, name_value_separator_);
  return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const AnsiString& value) {
  if (!value.empty()) {
    // A negative index appends a line. Its name is empty, so the value "5" is stored as "=5" with
    // the default separator.
    if (index < 0) index = Add(AnsiString());
    Put(index, Names(index) + name_value_separator_ + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

namespace {
// Lines joined by `delimiter`; a line holding a blank, control character,
// quote or delimiter is quoted. One empty line alone is written as two quotes.
AnsiString JoinDelimited(const TStrings& list, char delimiter, char quoteChar) {
  int n = list.Count();
  // Without this case one empty line would be written like an empty list, as an empty string.
  if (n == 1 && list.Strings(0).empty()) return AnsiString(2, quoteChar);
  AnsiString out;
  for (int i = 0; i < n; ++i) {
    AnsiString s = list.Strings(i);
    bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      // The unsigned cast keeps letters above 127 from counting as control characters where char
      // is signed.
      return static_cast<unsigned char>(c) <= ' ' || c == quoteChar || c == delimiter;
    });
    if (i > 0) out += delimiter;
    out += quote ? AnsiQuotedStr(s, quoteChar) : s;
  }
  return out;
}
}  // namespace

AnsiString TStrings::DelimitedText() const { return JoinDelimited(*this, delimiter_, quote_char_); }

void TStrings::SetDelimitedText(const AnsiString& text) {
  // NUL is not a blank here: it ends the text, so the skipping loops must stop at it.
  auto blank = [](char c) { return c >= 1 && static_cast<unsigned char>(c) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && blank(*p)) ++p;
    while (p < end && *p != '\0') {
      AnsiString s;
      if (*p == quote_char_) {
        s = AnsiExtractQuotedStr(p, end, quote_char_);
      } else {
        // An unquoted item ends at a blank as well as at the delimiter, so "a b,c" gives three
        // lines.
        const char* start = p;
        while (p < end && static_cast<unsigned char>(*p) > ' ' && *p != delimiter_) ++p;
        s.assign(start, p);
      }
      Add(s);
      while (p < end && blank(*p)) ++p;
      if (p < end && *p == delimiter_) {
        // A delimiter at the very end stands for one more empty line: "a," gives "a" and "". The
        // outer loop would stop before adding it.
        if (p + 1 == end || p[1] == '\0') Add(AnsiString());
        do {
          ++p;
        } while (p < end && blank(*p));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TStrings::CommaText() const { return JoinDelimited(*this, ',', '"'); }

void TStrings::SetCommaText(const AnsiString& text) {
  // SetDelimitedText reads the delimiter and quote from the fields, so they are switched for the
  // call and restored on both the normal and the exception path.
  char d = delimiter_, q = quote_char_;
  delimiter_ = ',';
  quote_char_ = '"';
  try {
    SetDelimitedText(text);
  } catch (...) {
    delimiter_ = d;
    quote_char_ = q;
    throw;
  }
  delimiter_ = d;
  quote_char_ = q;
}

// ---------------------------------------------------------------------------
// TStringList

ZOT_CLASS_INFO(TStringList) {}

// The list does not own the objects attached to its lines; they are not deleted here, nor by Clear
// or Delete.
TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::Changed() {
  // Inside BeginUpdate and EndUpdate single changes are silent; SetUpdateState sends one pair of
  // events for the whole group.
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

int TStringList::Add(const AnsiString& s) {
  int result;
  if (!sorted_) {
    result = GetCount();
  } else if (Find(s, result)) {
    // On a match, result already holds the index of the equal line. dupIgnore returns it, Error
    // does not return, and dupAccept goes on to insert the new line there.
    switch (duplicates_) {
      case dupIgnore: return result;
      case dupError: Error(SDuplicateString, 0);
      default: break;
    }
  }
  // InsertItem is called directly because Insert refuses a sorted list.
  InsertItem(result, s, nullptr);
  return result;
}

int TStringList::AddObject(const AnsiString& s, TObject* object) {
  // As the class library: an ignored duplicate gets the new object.
  int result = Add(s);
  // This sends a second pair of change events after the one from Add, unless an update is open.
  PutObject(result, object);
  return result;
}

void TStringList::Clear() {
  // Clearing an empty list sends no events.
  if (list_.empty()) return;
  Changing();
  list_.clear();
  Changed();
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  Changing();
  list_.erase(list_.begin() + index);
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= GetCount()) Error(SListIndexError, index1);
  if (index2 < 0 || index2 >= GetCount()) Error(SListIndexError, index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

// Text and object move together. No events are sent and no indexes checked; Exchange and
// CustomSort take care of that.
void TStringList::ExchangeItems(int index1, int index2) { std::swap(list_[index1], list_[index2]); }

// The list must already be in CompareStrings order; Add and IndexOf call this only when sorted_ is
// set.
bool TStringList::Find(const AnsiString& s, int& index) const {
  bool result = false;
  int l = 0, h = GetCount() - 1;
  while (l <= h) {
    int i = (l + h) >> 1;
    int c = CompareStrings(list_[i].String, s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        result = true;
        // Setting l to i, now above h, ends the loop at this match. Under dupAccept the search
        // goes on to the left: for b in a, b, b, b, c it returns 1, otherwise the first hit, 2.
        if (duplicates_ != dupAccept) l = i;
      }
    }
  }
  index = l;
  return result;
}

int TStringList::IndexOf(const AnsiString& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Insert(int index, const AnsiString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const AnsiString& s, TObject* object) {
  if (sorted_) Error(SSortedListError, 0);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) Error(SListIndexError, index);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
  Changing();
  list_.insert(list_.begin() + index, Item{s, object});
  Changed();
}

AnsiString TStringList::Get(int index) const {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  return list_[index].String;
}

TObject* TStringList::GetObject(int index) const {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  return list_[index].Object;
}

void TStringList::Put(int index, const AnsiString& s) {
  // New text could break the sorted order that Find relies on; PutObject has no such check because
  // objects play no part in the order.
  if (sorted_) Error(SSortedListError, 0);
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  Changing();
  list_[index].String = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
  Changing();
  list_[index].Object = object;
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

int TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
  return case_sensitive_ ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

// It is static so that it fits the plain function pointer CustomSort takes; the list comes in as
// an argument.
int TStringList::CompareLines(TStringList* list, int index1, int index2) {
  return list->CompareStrings(list->list_[index1].String, list->list_[index2].String);
}

void TStringList::Sort() { CustomSort(CompareLines); }

void TStringList::CustomSort(TStringListSortCompare compare) {
  if (sorted_ || GetCount() <= 1) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

// The comparison takes indexes, not strings, and must return 0 for a line against itself, which
// stops the scans at the pivot. Equal lines may change their relative order.
void TStringList::QuickSort(int l, int r, TStringListSortCompare compare) {
  int i, j;
  do {
    i = l;
    j = r;
    int p = (l + r) >> 1;
    do {
      while (compare(this, i, p) < 0) ++i;
      while (compare(this, j, p) > 0) --j;
      if (i <= j) {
        ExchangeItems(i, j);
        // The pivot is known by its index, so p must follow when the pivot line is swapped. For c,
        // a, b the pivot is a at 1; swapping 0 and 1 gives a, c, b and p becomes 0.
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSort(l, j, compare);
    // The left part is sorted by recursion, the right part by another turn of the loop.
    l = i;
  } while (i < r);
}

void TStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sorting comes before the flag is set, because CustomSort returns at once on a sorted list.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (case_sensitive_ == value) return;
  case_sensitive_ = value;
  if (sorted_) {
    // Turning the flag off and on again is what forces a new sort in the changed comparison.
    SetSorted(false);
    SetSorted(true);
  }
}

void TStringList::SetCapacity(int newCapacity) {
  if (newCapacity < GetCount()) Error(SListCapacityError, newCapacity);
  // A vector's reserve does not shrink, so a value between the count and the present capacity has
  // no effect. Negative values were refused above.
  list_.reserve(static_cast<std::size_t>(newCapacity));
}
