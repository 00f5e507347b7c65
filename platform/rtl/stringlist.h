// TStrings (the abstract list of strings with objects, names and values,
// text forms and files) and TStringList (the stored, optionally sorted list
// with duplicate handling and change events), after the class library.
// Sorting and comparison use the program-wide locale comparison
// (AnsiCompareText, or AnsiCompareStr when CaseSensitive is set).
#pragma once

#include <vector>

#include "platform/rtl/classes.h"

class TStream;

class TStrings : public TPersistent {
  ZOT_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;

  virtual int Add(const AnsiString& s);
  virtual int AddObject(const AnsiString& s, TObject* object);
  void Append(const AnsiString& s) { Add(s); }
  virtual void AddStrings(TStrings* strings);
  // Copies the lines and objects of another TStrings; other sources go to
  // TPersistent::Assign.
  void Assign(TPersistent* source) override;
  void BeginUpdate();
  void EndUpdate();
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  // Same count and the same lines, compared exactly.
  bool Equals(const TStrings* strings) const;
  virtual void Exchange(int index1, int index2);
  // Linear search with CompareStrings.
  virtual int IndexOf(const AnsiString& s) const;
  virtual int IndexOfName(const AnsiString& name) const;
  virtual int IndexOfObject(const TObject* object) const;
  virtual void Insert(int index, const AnsiString& s) = 0;
  virtual void InsertObject(int index, const AnsiString& s, TObject* object);
  // Files are read and written as cp1251 bytes, lines separated by CR LF
  // (CR, LF and CR LF are all accepted when reading). File errors raise
  // EFOpenError "Cannot open file %s" / EFCreateError "Cannot create file %s".
  // SaveToFile replaces the file through a temporary file and a rename, so a
  // failed save leaves the old file.
  virtual void LoadFromFile(const AnsiString& fileName);
  virtual void LoadFromStream(TStream* stream);
  virtual void Move(int curIndex, int newIndex);
  virtual void SaveToFile(const AnsiString& fileName) const;
  virtual void SaveToStream(TStream* stream) const;

  int Count() const { return GetCount(); }
  AnsiString Strings(int index) const { return Get(index); }
  void SetStrings(int index, const AnsiString& s) { Put(index, s); }
  AnsiString operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }
  // The part of a line before the first NameValueSeparator ("" when none).
  AnsiString Names(int index) const;
  // The text after "name=" of the first line whose name matches, or "".
  AnsiString Values(const AnsiString& name) const;
  // Sets "name=value"; an empty value deletes the line.
  void SetValues(const AnsiString& name, const AnsiString& value);
  AnsiString ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const AnsiString& value);
  // Every line followed by CR LF.
  AnsiString Text() const { return GetTextStr(); }
  void SetText(const AnsiString& text) { SetTextStr(text); }
  // Lines joined by ",", quoted with '"' when they hold blanks, quotes or commas.
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);
  // The same with Delimiter and QuoteChar.
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& text);
  char Delimiter() const noexcept { return delimiter_; }
  void SetDelimiter(char c) noexcept { delimiter_ = c; }
  char QuoteChar() const noexcept { return quote_char_; }
  void SetQuoteChar(char c) noexcept { quote_char_ = c; }
  char NameValueSeparator() const noexcept { return name_value_separator_; }
  void SetNameValueSeparator(char c) noexcept { name_value_separator_ = c; }
  virtual int Capacity() const { return GetCount(); }
  virtual void SetCapacity(int /*newCapacity*/) {}

 protected:
  virtual AnsiString Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int /*index*/) const { return nullptr; }
  virtual void Put(int index, const AnsiString& s);
  virtual void PutObject(int /*index*/, TObject* /*object*/) {}
  virtual AnsiString GetTextStr() const;
  virtual void SetTextStr(const AnsiString& text);
  // Called with true when the first BeginUpdate starts and false when the last
  // EndUpdate ends.
  virtual void SetUpdateState(bool /*updating*/) {}
  // Case-insensitive locale comparison (AnsiCompareText).
  virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;
  int UpdateCount() const noexcept { return update_count_; }
  // Raises EStringListError with `messageFormat` formatted with `data` (%d).
  [[noreturn]] void Error(std::string_view messageFormat, int data) const;

 private:
  int update_count_ = 0;
  char delimiter_ = ',';
  char quote_char_ = '"';
  char name_value_separator_ = '=';
};

enum TDuplicates : int { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

class TStringList : public TStrings {
  ZOT_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;
  ~TStringList() override;

  // On a sorted list: finds the place; an equal string is ignored (returns its
  // index), accepted, or raises "String list does not allow duplicates".
  int Add(const AnsiString& s) override;
  int AddObject(const AnsiString& s, TObject* object) override;
  void Clear() override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  // Halving search over a sorted list: true when found; index is the first
  // equal string found (the leftmost one under dupAccept) or the insertion place.
  virtual bool Find(const AnsiString& s, int& index) const;
  // Find on a sorted list, a linear search otherwise.
  int IndexOf(const AnsiString& s) const override;
  // Raises "Operation not allowed on sorted list" on a sorted list.
  void Insert(int index, const AnsiString& s) override;
  void InsertObject(int index, const AnsiString& s, TObject* object) override;
  // Sorts with CompareStrings unless the list is already sorted.
  virtual void Sort();
  virtual void CustomSort(TStringListSortCompare compare);

  TDuplicates Duplicates() const noexcept { return duplicates_; }
  // Stores the mode as given, without re-sorting.
  void SetDuplicates(TDuplicates value) noexcept { duplicates_ = value; }
  bool Sorted() const noexcept { return sorted_; }
  // Switching on sorts the list.
  void SetSorted(bool value);
  bool CaseSensitive() const noexcept { return case_sensitive_; }
  // A sorted list is sorted again in the new comparison.
  void SetCaseSensitive(bool value);
  int Capacity() const override { return static_cast<int>(list_.capacity()); }
  void SetCapacity(int newCapacity) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changed();
  virtual void Changing();
  AnsiString Get(int index) const override;
  int GetCount() const override { return static_cast<int>(list_.size()); }
  TObject* GetObject(int index) const override;
  void Put(int index, const AnsiString& s) override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  // AnsiCompareStr when CaseSensitive, AnsiCompareText otherwise.
  int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
  virtual void InsertItem(int index, const AnsiString& s, TObject* object);
  void ExchangeItems(int index1, int index2);
  void QuickSort(int l, int r, TStringListSortCompare compare);

 private:
  // The comparison Sort passes to CustomSort: CompareStrings of two lines.
  static int CompareLines(TStringList* list, int index1, int index2);

  struct Item {
    AnsiString String;
    TObject* Object = nullptr;
  };
  std::vector<Item> list_;
  TDuplicates duplicates_ = dupIgnore;
  bool sorted_ = false;
  bool case_sensitive_ = false;
};

namespace rtl {
inline constexpr std::string_view kDuplicateString = SDuplicateString;
inline constexpr std::string_view kSortedListError = SSortedListError;
}  // namespace rtl
