// The redirect tables of the built-in numbering: built-in tables rebuilt in an
// older release's order of names, chosen by the loader for modules compiled
// against another set of built-ins (by version and table size).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"

class TFunList;
struct PropArgType;

class TFuncMapItem {
 public:
  TFuncMapItem();
  ~TFuncMapItem();
  std::unique_ptr<TFunList> List;  // owned
  std::int32_t Version = 0;
};

class TFuncMapList {
 public:
  TFuncMapList();
  ~TFuncMapList();
  // Appends a table for modules of `version`; the list owns it from now on.
  int AddMap(std::int32_t version, std::unique_ptr<TFunList> table);
  // The first table, in the order of adding, with that version and that many
  // entries.
  bool FindMap(std::int32_t version, std::int32_t functionCount, TFuncMapItem*& item) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TFuncMapItem* Items(int i) const { return items_.at(static_cast<std::size_t>(i)).get(); }

 private:
  std::vector<std::unique_ptr<TFuncMapItem>> items_;
};

// A built-in as an older release's definitions list it.
struct TOldBuiltin {
  AnsiString Name;         // the name it is filed under
  AnsiString Name2;        // looked up when Name is unknown; empty for none
  std::int32_t Kind = 0;   // TFunKind
  AnsiString ResultType;
  std::int32_t ArgCount = 0;
  // Argument i (type name and mode); asked only once kind, result type and
  // argument count matched, in order, until one differs.
  std::function<PropArgType(int i)> Arg;
};

// Files `old` under its name into the redirect table `table`: a copy of the
// current built-in it names when that is compatible (same kind, result type
// name without regard to case, argument count, and for every argument the
// same type name without regard to case and the same passing mode), else a
// copy of the current built-in "UknownItem" (an entry without a routine when
// that is not registered either: calling it fails the same way). Returns
// whether it was compatible; `nameFound` tells whether Name itself was in
// the current table. Duplicate names raise the table's duplicate error.
bool AddRedirect(TFunList& table, const TFunList& current, const TOldBuiltin& old, bool& nameFound);
