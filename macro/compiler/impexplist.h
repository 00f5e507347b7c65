// TImpExpList: the functions a module imports from other modules, or, in a
// loaded module, those it exports. Names compare exactly (case-sensitive);
// entries keep their order and their addresses in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "macro/compiler/identlist.h"

struct TImpExpItem {
  ArgType ResultDesc;
  std::array<ArgType, kMaxParams> Params;
  std::int32_t ParamCount = 0;
  AnsiString FuncName;    // the key
  AnsiString ModuleName;  // imports: the exporting module
  std::int32_t Address = -1;  // code address in its module; -1 until known
};

class TImpExpList {
 public:
  // The index of the entry named like the item's FullName, or a new entry
  // copied from the identifier item of an imported function.
  int AddImport(const TIdentListItem& item);
  // The first entry of that name, or a new entry with only the name set.
  int FindOrAdd(const AnsiString& name, TImpExpItem*& item);
  // The first entry of that name; -1 and a null item when absent.
  int Find(const AnsiString& name, TImpExpItem*& item) const;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TImpExpItem* Items(int index) const;  // EListError outside the list
  void Clear() noexcept { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TImpExpItem>> items_;
};
