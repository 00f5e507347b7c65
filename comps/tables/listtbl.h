// TListTable: the base of every data table of the library. A TTable with
// list fields (a numeric field whose id is shown and entered as the id's
// text from a fixed list), calculated lookup fields (DBCalcFields,
// calcfields.h), an on-demand constraint layer of the engine, and the
// per-table debug trace. TDBListFieldDefs/TDBListFieldDef/
// TDBListFieldValues/TDBListFieldValue describe the lists.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/table.h"
#include "platform/rtl/collection.h"

class TListTable;
class TDBCalcFields;

class TDBListFieldValue : public TCollectionItem {
  ZOT_CLASS(TDBListFieldValue, TCollectionItem)
 public:
  explicit TDBListFieldValue(TCollection* collection) : TCollectionItem(collection) {}
  int FieldID = 0;
  AnsiString FieldValue;
  void Assign(TPersistent* source) override;
};

class TDBListFieldValues : public TCollection {
  ZOT_CLASS(TDBListFieldValues, TCollection)
 public:
  explicit TDBListFieldValues(TPersistent* owner = nullptr)
      : TCollection(TDBListFieldValue::StaticClass()), owner_(owner) {}
  TDBListFieldValue* Items(int index) const { return static_cast<TDBListFieldValue*>(TCollection::Items(index)); }
  TDBListFieldValue* Add() { return static_cast<TDBListFieldValue*>(TCollection::Add()); }
  // The first value with that id / exactly that text, or nullptr.
  TDBListFieldValue* FindByID(int id) const;
  TDBListFieldValue* FindByValue(const AnsiString& text) const;
  // The id's text is replaced, or (id, text) appended.
  void AddListFieldValue(int id, const AnsiString& text);
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

class TDBListFieldDef : public TCollectionItem {
  ZOT_CLASS(TDBListFieldDef, TCollectionItem)
 public:
  explicit TDBListFieldDef(TCollection* collection);
  ~TDBListFieldDef() override;
  AnsiString FieldName;
  AnsiString EmptyString;
  TDBListFieldValues* DBListFieldValues() const { return values_.get(); }
  void SetDBListFieldValues(TDBListFieldValues* value) { values_->Assign(value); }
  // The id's text (true); else EmptyString when not empty (true); else false.
  bool FindFieldValue(int id, AnsiString& text) const;
  // The id of the first value whose text equals `text` byte for byte.
  bool FindFieldID(const AnsiString& text, int& id) const;
  void Assign(TPersistent* source) override;

 private:
  std::unique_ptr<TDBListFieldValues> values_;
};

class TDBListFieldDefs : public TCollection {
  ZOT_CLASS(TDBListFieldDefs, TCollection)
 public:
  explicit TDBListFieldDefs(TPersistent* owner = nullptr)
      : TCollection(TDBListFieldDef::StaticClass()), owner_(owner) {}
  TDBListFieldDef* Items(int index) const { return static_cast<TDBListFieldDef*>(TCollection::Items(index)); }
  TDBListFieldDef* Add() { return static_cast<TDBListFieldDef*>(TCollection::Add()); }
  // Case-insensitive (AnsiCompareText); nullptr when none.
  TDBListFieldDef* FindField(const AnsiString& fieldName) const;
  // The definition of that name (values emptied) or a new one; one value per
  // line, the id being the line's index.
  void AddListFieldDef(const AnsiString& fieldName, TStrings* values);
  void AddListFieldDef(const AnsiString& fieldName, int id, const AnsiString& value);
  // No definition: false, value untouched. Id listed: its text, true.
  // Otherwise: the definition's EmptyString, false.
  bool FindFieldValue(const AnsiString& fieldName, int id, AnsiString& value) const;
  void ClearListFieldDef(const AnsiString& fieldName);
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

class TListTable : public TTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TListTable, TTable)
 public:
  explicit TListTable(TComponent* owner);
  ~TListTable() override;

  TDBListFieldDefs* DBListFieldDefs() const { return list_defs_.get(); }
  // Copies the definitions; rebuilds the list-field index of an open table.
  void SetDBListFieldDefs(TDBListFieldDefs* value);
  // The calculated lookup fields (owned); writing copies the collection.
  TDBCalcFields* DBCalcFields() const { return calc_fields_.get(); }
  void SetDBCalcFields(TDBCalcFields* value);

  // The calculated lookup fields join the default fields, drop their ready
  // state with them, and are computed after OnCalcFields.
  void CreateFields() override;
  void DestroyFields() override;
  void DoOnCalcFields() override;

  // Debug trace switch and file.
  bool _LogEnabled = false;
  AnsiString _LogFileName;
  bool TraceOn() const { return _LogEnabled && !_LogFileName.empty(); }

  // A different number of definitions than indexed fields: RefreshListFields.
  void CheckListFields();
  void RefreshListFields();
  void parseListFields();
  virtual void SetupFieldHandler();
  void OnGetFieldText(TField* sender, AnsiString& text, bool displayText);
  void OnSetFieldText(TField* sender, const AnsiString& text);
  // Begins the engine's constraint layer on the table (true when active).
  virtual bool SetupConstraints();
  virtual void RemoveConstraints();
  bool ConstraintsInstalled() const { return constraints_installed_; }

  // The debug trace (written only when _LogEnabled and _LogFileName is set).
  void _DebugWriteNewInfo(const AnsiString& operation, const AnsiString& info1 = {},
                          const AnsiString& info2 = {});
  void _DebugWriteInfo(const AnsiString& operation, const AnsiString& info1 = {}, const AnsiString& info2 = {});
  void _DebugWriteRecord(const AnsiString& operation, int recNo, const AnsiString& firstTitle,
                         const std::uint8_t* firstRecord, const AnsiString& secondTitle,
                         const std::uint8_t* secondRecord);
  void _DebugWriteRecord(const AnsiString& operation, const AnsiString& firstTitle,
                         const std::uint8_t* firstRecord, const AnsiString& secondTitle,
                         const std::uint8_t* secondRecord);
  // The trace image of one record buffer: each field's text and ";".
  AnsiString RecordImage(const std::uint8_t* record);

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Descendants call this where their open resets the constraint mark.
  void ResetConstraintMark() { constraints_installed_ = false; }
  // The record counts of the trace: "DbiGetRecordCount: n" and "DbiGetExactRecordCount: m".
  void TraceCounts(AnsiString& all, AnsiString& exact);
  // The constraint layer with the browse-mode step given (post or cancel).
  bool SetupConstraintsWith(bool cancelPending);
  // The index-th field of a field list parsed at open: `message` when the
  // list is not there (the table was never opened), the list's index error
  // when the index is outside it.
  TField* ListedField(const std::unique_ptr<std::vector<TField*>>& list, int index, const char* message) const;
  // A refused right ends the operation: with a handler assigned, the handler
  // runs and the operation is aborted silently (EAbort), so that the dataset
  // does not carry on as after a successful step; without one, the rights
  // exception of `which` (rightEdit, rightDelete, rightInsert) is raised.
  [[noreturn]] void RefuseRight(TDataSetNotifyEvent& event, int which);
  // The owner id as the file holds it in field `ownerFieldNo` (-1 when there
  // is none or it is not a number): while a record is edited, the record as
  // it was read when the edit began, so that an owner typed into the edited
  // buffer never decides the right to write it.
  int OwnerOfStoredRecord(int ownerFieldNo, const TField* ownerField);
  bool constraints_installed_ = false;

 private:
  void DropListIndex() {
    list_fields_.clear();
    list_field_defs_.clear();
    list_index_ = false;
  }
  TDBListFieldDef* ListDefOf(TField* field) const;

  std::unique_ptr<TDBListFieldDefs> list_defs_;
  std::unique_ptr<TDBCalcFields> calc_fields_;
  bool list_index_ = false;
  std::vector<TField*> list_fields_;
  std::vector<TDBListFieldDef*> list_field_defs_;
};
