// The table of built-in functions, methods and properties of the macro
// language. A built-in's number in compiled code is its position in this
// sorted, case-sensitive table (locale collation shared by the compiler, the
// run time and the tools), so the compiler and the run time fill their tables
// with the same registrations in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "macro/common/callback.h"
#include "platform/rtl/csstringlist.h"
#include "platform/rtl/object.h"

// Type descriptor of a built-in's argument or result: a type keyword,
// "__VOID__" for no result, or a class name of the type tree; mode 1 is by
// value, 2 by reference (used by event types).
struct PropArgType {
  PropArgType() = default;
  PropArgType(AnsiString typeName, std::uint8_t mode = 1) : TypeName(std::move(typeName)), Mode(mode) {}

  AnsiString TypeName = "NoType";
  std::uint8_t Mode = 1;
};

// Argument slots of a built-in (and of an event type).
inline constexpr int kMaxBuiltinArgs = 20;

// The argument types of an entry: its kMaxBuiltinArgs slots read like a fixed
// array, but only the types given are stored (a slot past them reads as the
// default descriptor, "NoType" by value). Two thousand entries of twenty
// fixed slots were a megabyte of memory to fill for every process that loads
// the tables.
class PropArgTypes {
 public:
  // Slot `i` (0 <= i < kMaxBuiltinArgs).
  const PropArgType& operator[](std::size_t i) const { return i < types_.size() ? types_[i] : DefaultType(); }
  // The stored types, in order (as many as were assigned).
  const PropArgType* data() const { return types_.data(); }
  // Sets slots 0..count-1 to args[0..count-1]; every later slot reads as the default.
  void Assign(const PropArgType* args, int count) { types_.assign(args, args + (count > 0 ? count : 0)); }
  // Appends the next slot (loaders that read one type at a time).
  PropArgType& Append() { return types_.emplace_back(); }

 private:
  static const PropArgType& DefaultType();
  std::vector<PropArgType> types_;
};

// Kinds of built-in entries.
enum TFunKind : std::uint8_t {
  fkMethod = 1,
  fkProperty = 2,
  fkIndexedProperty = 3,
  fkIndexedProperty2 = 4,
  fkFunction = 5,
};

// One registered name.
class TFunListItem : public TObject {
 public:
  TFunListItem() = default;

  TFunCallback Callback = nullptr;  // function or method routine; property getter
  TFunCallback Setter = nullptr;    // property setter; null when read-only
  PropArgType Result;               // result type, or the value type of a property
  std::uint8_t Kind = 0;            // TFunKind
  PropArgTypes Args;                // argument types; index types of properties
  std::int32_t ArgCount = 0;        // used Args slots

  // Copies every field (the redirect tables file copies of current entries).
  void CopyFrom(const TFunListItem& other);
};

// Sorted, case-sensitive table of built-ins; owns its items. Registering a
// name already present raises ECompilerError(serrfundefined, name) with
// source position -1 and keeps the first registration.
class TFunList final : public TCSStringList {
 public:
  TFunList();
  ~TFunList() override;
  TFunList(const TFunList&) = delete;
  TFunList& operator=(const TFunList&) = delete;

  // Global function (kind 5): argument types args[0..highArg], highArg -1 for none.
  // More than 20 argument types raise ECompilerError(arg_limit) and add nothing.
  void RegisterFunction(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                        const PropArgType* args, int highArg);
  void RegisterFunction(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                        std::initializer_list<PropArgType> args = {});
  // Method (kind 1) of a class or built-in type: "TStrings.Add", "date.DateString".
  void RegisterMethod(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                      const PropArgType* args, int highArg);
  void RegisterMethod(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                      std::initializer_list<PropArgType> args = {});
  // Plain property (kind 2); a null setter makes it read-only.
  void RegisterProperty(const AnsiString& name, TFunCallback getter, const PropArgType& valueType,
                        TFunCallback setter);
  // Property with one index (kind 3).
  void RegisterIndexedProperty(const AnsiString& name, TFunCallback getter, const PropArgType& valueType,
                               const PropArgType& indexType, TFunCallback setter);
  // Property with two indices (kind 4).
  void RegisterIndexedProperty2(const AnsiString& name, TFunCallback getter, const PropArgType& valueType,
                                const PropArgType& index1Type, const PropArgType& index2Type,
                                TFunCallback setter);
  // Files a copy of an existing item under `name` (redirect tables).
  void AddItemCopy(const AnsiString& name, const TFunListItem& item);

  // Sorted search: the item and its index when present; otherwise a null item,
  // false, and the insertion position in `index`.
  bool FindItem(const AnsiString& name, TFunListItem*& item, int& index) const;
  // Callback / setter of the entry at `index`; an index outside the list raises
  // the list's index error.
  TFunCallback GetCallback(int index) const;
  TFunCallback GetSetter(int index) const;
  // The item at `index` (list index error outside).
  TFunListItem* Items(int index) const;
  // Count(), read without the virtual call (the list does not change how
  // it counts).
  int EntryCount() const noexcept { return TStringList::GetCount(); }
  // The table's stamp, new at every change: every addition, removal,
  // exchange and sort takes one, since any of them can move entries. Stamps
  // come from one count of the whole process, so no two tables, and no two
  // states of one table, ever share one (0 is none's): what the instruction
  // loop read of a table by index holds while the stamp of the module's
  // table is the one it read it under.
  std::uint64_t Edits() const noexcept { return edits_; }

 protected:
  void Changing() override;

 private:
  std::uint64_t edits_;
  void Register(const AnsiString& name, TFunCallback callback, TFunCallback setter, const PropArgType& result,
                std::uint8_t kind, const PropArgType* args, int highArg);
  void AddEntry(const AnsiString& name, std::unique_ptr<TFunListItem> item);
  void InsertEntry(int index, const AnsiString& name, std::unique_ptr<TFunListItem> item);

 public:
  // Bulk filling from a finished table's copy: files the item at the end,
  // without a search. The caller guarantees that `name` sorts after every
  // name present (so the list stays sorted and free of duplicates).
  void AppendSorted(const AnsiString& name, std::unique_ptr<TFunListItem> item);
};
