// Calculated lookup fields of a list table: each TDBCalcField becomes an extra
// string field whose text, for every record, is looked up in a glossary data
// set. A field holds several conditional lookups (TCFGlosDef); the first one
// whose report expression holds gives the text. Each lookup keeps the texts
// it found by key while the glossary is unchanged (TCFGlosDef::Lookup); a
// field that is not ready tries its preparation again on every record.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/collection.h"
#include "platform/rtl/variant.h"

class TComponent;
class TDataSet;
class TField;
class TListTable;
class TQREvaluator;
class TStringField;
class TList;
class TDBCalcField;
class TDBCalcFields;

// One conditional lookup of a calculated field.
class TCFGlosDef : public TCollectionItem {
  ZOT_CLASS(TCFGlosDef, TCollectionItem)
 public:
  explicit TCFGlosDef(TCollection* collection);
  ~TCFGlosDef() override;

  // The glossary searched (not owned). Writing clears the ready flag.
  TDataSet* GlosDataSet() const noexcept { return glos_data_set_; }
  void SetLookupDataSet(TDataSet* value);
  // Stored as they are (form files and the macro bindings write them so).
  AnsiString LookupFields;       // glossary key fields, "A;B"
  AnsiString KeyFields;          // the table's fields searched for, same order
  AnsiString LookupResultField;  // the glossary field shown
  AnsiString Expression;         // condition over the table's fields; empty: always
  // Store the value and clear the ready flag.
  void SetKeyFields(const AnsiString& value);
  void SetLookupFields(const AnsiString& value);
  void SetLookupResultField(const AnsiString& value);

  bool Ready() const noexcept { return ready_; }
  void ResetReady() noexcept { ready_ = false; }
  // Resolves the field lists against the table and the glossary and prepares
  // the condition; the ready flag tells whether all of it holds.
  void PrepareEval();
  // Whether the condition holds for the table's current record.
  bool ExecEval();
  // The glossary's text for the current record (EmptyString when not ready,
  // the key counts differ, or nothing matches). Texts found are kept by key
  // and given again while the glossary reads the same: same file, no write
  // of this process, same order, filter text and deleted-rows switch, no
  // range or filter handler, in browse mode; a commit of another process is
  // looked for whenever the list table read rows from its file, so the
  // records read in one step see the glossary of one moment, as their own
  // rows are.
  AnsiString Lookup();
  void CheckKeyList();
  void CheckLookupList();
  // Empties `list`, then appends DataSet->FieldByName of each name of
  // `fieldNames` (raises the data set's field-not-found error).
  static void GetFieldList(TDataSet* dataSet, std::vector<TField*>& list, const AnsiString& fieldNames);
  void Assign(TPersistent* source) override;

  int KeyCount() const noexcept { return key_count_; }
  int LookupCount() const noexcept { return lookup_count_; }

 private:
  // The calculated field, its collection and the table up the ownership
  // chain (nullptr where a chain is broken: a free-standing collection).
  TDBCalcField* CalcField() const;
  TListTable* Table() const;

  TDataSet* glos_data_set_ = nullptr;
  std::unique_ptr<TQREvaluator> evaluator_;
  std::vector<TField*> key_list_;
  std::vector<TField*> lookup_list_;
  int key_count_ = 0;
  int lookup_count_ = 0;
  Variant key_value_;
  Variant key_values_;
  bool ready_ = false;
  struct Cache;
  std::unique_ptr<Cache> cache_;
  // The cache when the glossary allows one (made, checked and emptied as
  // its state asks), else nullptr.
  Cache* UsableCache();
};

// The lookups of one calculated field, in the order they are tried.
class TCFGlosDefs : public TCollection {
  ZOT_CLASS(TCFGlosDefs, TCollection)
 public:
  explicit TCFGlosDefs(TDBCalcField* owner = nullptr);
  TCFGlosDef* Add() { return static_cast<TCFGlosDef*>(TCollection::Add()); }
  TCFGlosDef* Items(int index) const { return static_cast<TCFGlosDef*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;
  TDBCalcField* CalcField() const noexcept { return owner_; }
  // Sets the field's ready flag, prepares each definition in order and
  // clears the flag at the first one that is not ready (no definitions:
  // never ready).
  void PrepareEval();
  // Clears the ready flag of every definition and of the field.
  void ResetReady();
  // The text of the current record: the first definition whose condition
  // holds and whose glossary is open answers, even when it finds nothing;
  // none: the field's EmptyString.
  AnsiString GetCaption();

 private:
  TDBCalcField* owner_;
};

// One calculated lookup field.
class TDBCalcField : public TCollectionItem {
  ZOT_CLASS(TDBCalcField, TCollectionItem)
 public:
  explicit TDBCalcField(TCollection* collection);
  ~TDBCalcField() override;

  AnsiString EmptyString;
  AnsiString FieldName;  // "CalcField<id>" at creation
  int Size = 10;
  TCFGlosDefs* GlosDefs() const noexcept { return glos_defs_.get(); }
  // Copies the definitions and clears the ready flag.
  void SetGlosDefs(TCFGlosDefs* value);

  bool Ready() const noexcept { return ready_; }
  void SetReady(bool value) noexcept { ready_ = value; }
  TStringField* Field() const noexcept { return field_; }
  void SetField(TStringField* value) noexcept { field_ = value; }

  TDBCalcFields* CalcFields() const;
  TList* GetDataSets() const;
  void PrepareEval();
  void ResetReady();
  void Assign(TPersistent* source) override;

 private:
  std::unique_ptr<TCFGlosDefs> glos_defs_;
  TStringField* field_ = nullptr;
  bool ready_ = false;
};

// The calculated lookup fields of a table (the table owns the collection).
class TDBCalcFields : public TCollection {
  ZOT_CLASS(TDBCalcFields, TCollection)
 public:
  explicit TDBCalcFields(TListTable* owner = nullptr);
  ~TDBCalcFields() override;
  TDBCalcField* Add() { return static_cast<TDBCalcField*>(TCollection::Add()); }
  TDBCalcField* Items(int index) const { return static_cast<TDBCalcField*>(TCollection::Items(index)); }
  TPersistent* GetOwner() const override;
  TListTable* Table() const noexcept { return owner_; }
  // The data sets of every condition: the owning table alone (made on the
  // first call).
  TList* GetDataSets();
  void PrepareEval();
  void ResetReady();

  // The table's hooks: the string fields made after the table's own fields;
  // the ready flags and field references dropped when the fields go; each
  // record's texts computed.
  void CreateFields();
  void DestroyFields();
  void ResetReadyFields();
  void CalcFields();
  // The table was told that `component` is going away: lookups that search
  // it lose their glossary (as if it were closed) instead of reaching a
  // freed object.
  void ComponentRemoved(TComponent* component);

 private:
  TListTable* owner_;
  std::unique_ptr<TList> data_sets_;
};
