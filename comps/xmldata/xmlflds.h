// TXMLFields: for every record of a master dataset, a small detail table in
// the dataset XML form kept in pieces in a blob table. The master record's
// key selects the pieces; the pieces, joined in the order of their
// two-character sequence texts, are the document, which is loaded into the
// XML dataset and edited there. With AutoUpdate the component follows the
// master: a move to another master record saves pending changes under the
// previous key and loads the detail table of the new one.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/component.h"

class TCSStringList;
class TDataSet;
class TField;
class TTable;
class TXMLFields;
class TXMLTree;

// The component's link to its master data source (a link of a visual
// control: it hears nothing while the master's controls are disabled).
class TXMLFieldsDataLink : public TDataLink {
 public:
  explicit TXMLFieldsDataLink(TXMLFields* owner);

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;

 private:
  TXMLFields* owner_;
};

class TXMLFields : public TComponent {
  ZOT_CLASS(TXMLFields, TComponent)
 public:
  explicit TXMLFields(TComponent* owner);
  ~TXMLFields() override;

  // --- the six table operations; each does nothing (ExistsXMLTable answers
  // false) unless the master source's dataset and the blob table are open,
  // an XML dataset is set and the three field-name lists are not empty.
  // Load the detail table of the current master record unless it is the one loaded.
  void LoadXMLTable();
  // Save pending changes and forget the current key.
  void InitXMLTable();
  // Store the detail table under the current key now.
  void SaveXMLTable();
  // Delete the pieces of the current key and close the XML dataset.
  void DeleteXMLTable();
  // Define the XML dataset from the catalogue definition `name` and store it
  // empty under the current master key.
  void CreateXMLTable(const AnsiString& name);
  // Whether pieces are stored for the current master record.
  bool ExistsXMLTable();
  // Use this catalogue (never freed by the component; it wins over FieldDefsFile).
  void SetFieldDefs(TXMLTree* tree);

  // --- properties
  const AnsiString& MasterFieldNames() const { return master_field_names_; }
  void SetMasterFieldNames(const AnsiString& value);
  TDataSource* GetMasterDataSource() const;
  void SetMasterDataSource(TDataSource* value);
  const AnsiString& BlobFieldNames() const { return blob_field_names_; }
  void SetBlobFieldNames(const AnsiString& value);
  const AnsiString& BlobDataFieldNames() const { return blob_data_field_names_; }
  void SetBlobDataFieldNames(const AnsiString& value);
  const AnsiString& BlobIncFieldName() const { return blob_inc_field_name_; }
  void SetBlobIncFieldName(const AnsiString& value) { blob_inc_field_name_ = value; }
  TTable* BlobDataSet() const { return blob_; }
  void SetBlobDataSet(TTable* value);
  TDataSet* XMLDataSet() const { return xml_; }
  void SetXMLDataSet(TDataSet* value);
  const AnsiString& FieldDefsFile() const { return field_defs_file_; }
  void SetFieldDefsFile(const AnsiString& value);
  bool AutoUpdate() const { return auto_update_; }
  void SetActive(bool value);

  // State, for the component's users and tests.
  const AnsiString& CurrentKey() const { return key_; }
  bool XMLModified() const { return modified_; }
  TXMLTree* FieldDefsTree() const { return defs_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TXMLFieldsDataLink;
  friend struct TXMLFieldsHook;

  void ActiveChanged();
  void DataChanged();
  void XMLDataSetChanged();  // the XML dataset posted or deleted a record
  void BlobBeforeClose();

  bool CheckProperties() const;
  void Resolve();
  void ResolveBlobFields();
  AnsiString MasterKey() const;
  void Forget();
  void ForgetLists();
  // Saving the detail table under the current key (steps 1 to 8), its
  // second half (the pieces written from the text buffer) and the pending form.
  void Save();
  void WriteText();
  void SavePending();
  void Load();
  void SetBlobRange(const AnsiString& key);
  void Unhook(TDataSet* ds);

  AnsiString master_field_names_;
  AnsiString blob_field_names_;
  AnsiString blob_data_field_names_;
  AnsiString blob_inc_field_name_;
  AnsiString field_defs_file_;
  TTable* blob_ = nullptr;
  TDataSet* xml_ = nullptr;
  bool auto_update_ = false;

  std::unique_ptr<TXMLFieldsDataLink> link_;
  TXMLTree* defs_ = nullptr;
  bool owns_defs_ = false;
  std::vector<TField*> master_fields_, blob_key_fields_, blob_data_fields_;
  AnsiString key_;
  AnsiString text_;
  bool loading_ = false;
  bool modified_ = false;
  std::unique_ptr<TCSStringList> pieces_;
};
