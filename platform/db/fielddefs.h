// Field and index definitions of a dataset (TFieldDefs, TIndexDefs): what a
// table is created from and what an open table reports about itself.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/rtl/classes.h"

class TDataSet;
class TField;

class TFieldDef : public TPersistent {
  ZOT_CLASS(TFieldDef, TPersistent)
 public:
  TFieldDef() = default;
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  int FieldNo = 0;
  // The field this definition would make, owned by `owner`.
  TField* CreateField(TComponent* owner, TDataSet* dataset) const;
  void Assign(TPersistent* source) override;
};

class TFieldDefs : public TPersistent {
  ZOT_CLASS(TFieldDefs, TPersistent)
 public:
  explicit TFieldDefs(TDataSet* dataset = nullptr) : dataset_(dataset) {}
  // The class library's Add: Size is kept for string, bytes, BCD and blob
  // types. Raises "Duplicate field name '%s'".
  TFieldDef* Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
  TFieldDef* AddFieldDef();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef* Items(int index) const;  // "List index out of bounds (%d)"
  TFieldDef* operator[](int index) const { return Items(index); }
  TFieldDef* Find(std::string_view name) const;  // "Field '%s' not found"
  int IndexOf(std::string_view name) const;
  void Delete(int index);
  // Refreshes the definitions from the dataset's storage.
  void Update();
  void Assign(TPersistent* source) override;
  bool Updated = false;

 private:
  TDataSet* dataset_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

class TIndexDef : public TPersistent {
  ZOT_CLASS(TIndexDef, TPersistent)
 public:
  TIndexDef() = default;
  AnsiString Name;
  AnsiString Fields;
  AnsiString DescFields;
  AnsiString Expression;
  TIndexOptions Options;
  // Fields, or the expression of an expression index.
  AnsiString FieldExpression() const { return Options.Contains(ixExpression) ? Expression : Fields; }
  void Assign(TPersistent* source) override;
};

class TIndexDefs : public TPersistent {
  ZOT_CLASS(TIndexDefs, TPersistent)
 public:
  explicit TIndexDefs(TDataSet* dataset = nullptr) : dataset_(dataset) {}
  TIndexDef* Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
  TIndexDef* AddIndexDef();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef* Items(int index) const;
  TIndexDef* operator[](int index) const { return Items(index); }
  TIndexDef* Find(std::string_view name) const;  // "Index '%s' not found"
  int IndexOf(std::string_view name) const;
  // The first index whose leading fields are `fields` (all of them when
  // caseInsensitive is not asked for; nullptr when none).
  TIndexDef* FindIndexForFields(std::string_view fields) const;
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
  void Delete(int index);
  void Update();
  void Assign(TPersistent* source) override;
  bool Updated = false;

 private:
  TDataSet* dataset_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

// Splits "A;B;C" into trimmed names (the class library's field-list rule).
std::vector<AnsiString> SplitFieldNames(std::string_view list);
