// The redirect tables of the built-in numbering: built-in tables rebuilt in an
// older release's order of names, chosen by the loader for modules compiled
// against another set of built-ins (by version and table size).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TFunList;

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
