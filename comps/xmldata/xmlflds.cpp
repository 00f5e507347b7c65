// TXMLFields: a detail table per master record, stored as dataset XML text
// in numbered pieces of a blob table.
#include "comps/xmldata/xmlflds.h"

#include "comps/tables/st_tools.h"
#include "comps/xmldata/xmltools.h"
#include "platform/db/dataset.h"
#include "platform/db/dbconsts.h"
#include "platform/db/dbierrors.h"
#include "platform/db/table.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/csstringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

namespace {

// One piece of the document gathered during a load.
class TXMLPiece : public TObject {
  ZOT_CLASS(TXMLPiece, TObject)
 public:
  TXMLPiece() = default;
  // The data fields of one blob record joined in field order.
  AnsiString Text;
};

}  // namespace

ZOT_CLASS_INFO(TXMLPiece) {}

// The component's handlers in the datasets' events: a callable of its own
// type, so that the component can tell its handlers from others.
struct TXMLFieldsHook {
  enum Kind { XMLChange, BlobClose };
  TXMLFields* Owner;
  Kind What;
  void operator()(TDataSet*) const {
    if (What == XMLChange) Owner->XMLDataSetChanged();
    else Owner->BlobBeforeClose();
  }
};

namespace {

// target yields null for a handler of another type, and the owner check leaves the hooks of
// another TXMLFields alone.
bool IsOurs(const TDataSetNotifyEvent& event, const TXMLFields* owner) {
  const auto* hook = event.Handler.target<TXMLFieldsHook>();
  return hook && hook->Owner == owner;
}

}  // namespace

ZOT_CLASS_INFO(TXMLFields) {
  c.Property("MasterFieldNames", &TXMLFields::MasterFieldNames, &TXMLFields::SetMasterFieldNames);
  c.Property("MasterSource", &TXMLFields::GetMasterDataSource, &TXMLFields::SetMasterDataSource);
  c.Property("BlobFieldNames", &TXMLFields::BlobFieldNames, &TXMLFields::SetBlobFieldNames);
  c.Property("BlobDataFieldNames", &TXMLFields::BlobDataFieldNames, &TXMLFields::SetBlobDataFieldNames);
  c.Property("BlobIncFieldName", &TXMLFields::BlobIncFieldName, &TXMLFields::SetBlobIncFieldName);
  c.Property("BlobDataSet", &TXMLFields::BlobDataSet, &TXMLFields::SetBlobDataSet);
  c.Property("XMLDataSet", &TXMLFields::XMLDataSet, &TXMLFields::SetXMLDataSet);
  c.Property("FieldDefsFile", &TXMLFields::FieldDefsFile, &TXMLFields::SetFieldDefsFile);
  c.Property("AutoUpdate", &TXMLFields::AutoUpdate, &TXMLFields::SetActive);
}

TXMLFieldsDataLink::TXMLFieldsDataLink(TXMLFields* owner) : owner_(owner) { VisualControl = true; }

void TXMLFieldsDataLink::ActiveChanged() { owner_->ActiveChanged(); }

// Raised for data changes, scrolling and layout changes alike.
void TXMLFieldsDataLink::DataSetChanged() { owner_->DataChanged(); }

TXMLFields::TXMLFields(TComponent* owner)
    : TComponent(owner), link_(std::make_unique<TXMLFieldsDataLink>(this)), pieces_(std::make_unique<TCSStringList>()) {
  // Byte order matches the digit order of stampToolsGenerateStamp2ch ('0'-'9', 'A'-'Z', 'a'-'z').
  // Ignoring case would take piece 10, "0A", and piece 36, "0a", for duplicates and lose one.
  pieces_->SetCaseSensitive(true);
  pieces_->SetLocaleSort(false);
  pieces_->SetDuplicates(dupIgnore);
  pieces_->SetSorted(true);
}

TXMLFields::~TXMLFields() {
  // Neither dataset may call into a destroyed component.
  if (blob_ && IsOurs(blob_->BeforeClose, this)) blob_->BeforeClose = nullptr;
  Unhook(xml_);
  link_->SetDataSource(nullptr);
  // Deleted last, because ActiveChanged, which the link can call, may still save with defs_.
  if (owns_defs_) delete defs_;
}

// --- properties

void TXMLFields::SetMasterFieldNames(const AnsiString& value) {
  master_field_names_ = value;
  // An empty list makes the next Resolve look the fields up under the new names.
  master_fields_.clear();
}

TDataSource* TXMLFields::GetMasterDataSource() const { return link_->DataSource(); }

void TXMLFields::SetMasterDataSource(TDataSource* value) {
  if (value == link_->DataSource()) return;
  link_->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

void TXMLFields::SetBlobFieldNames(const AnsiString& value) {
  blob_field_names_ = value;
  blob_key_fields_.clear();
}

void TXMLFields::SetBlobDataFieldNames(const AnsiString& value) {
  blob_data_field_names_ = value;
  blob_data_fields_.clear();
}

void TXMLFields::SetBlobDataSet(TTable* value) {
  if (value == blob_) return;
  // The table this component stops using no longer calls it.
  if (blob_ && IsOurs(blob_->BeforeClose, this)) blob_->BeforeClose = nullptr;
  blob_ = value;
  if (!blob_) return;
  blob_->FreeNotification(this);
  blob_->BeforeClose = TXMLFieldsHook{this, TXMLFieldsHook::BlobClose};
}

void TXMLFields::Unhook(TDataSet* ds) {
  if (!ds) return;
  if (IsOurs(ds->AfterPost, this)) ds->AfterPost = nullptr;
  if (IsOurs(ds->AfterDelete, this)) ds->AfterDelete = nullptr;
}

void TXMLFields::SetXMLDataSet(TDataSet* value) {
  if (value == xml_) return;
  Unhook(xml_);
  xml_ = value;
  if (!xml_) return;
  xml_->FreeNotification(this);
  xml_->AfterPost = TXMLFieldsHook{this, TXMLFieldsHook::XMLChange};
  xml_->AfterDelete = TXMLFieldsHook{this, TXMLFieldsHook::XMLChange};
}

void TXMLFields::SetFieldDefsFile(const AnsiString& value) {
  if (value == field_defs_file_) return;
  // Dropping the loaded tree makes Resolve read the new file. A tree from SetFieldDefs is kept and
  // goes before the file, as Resolve loads one just when defs_ is null.
  if (owns_defs_) {
    delete defs_;
    defs_ = nullptr;
    owns_defs_ = false;
  }
  field_defs_file_ = value;
}

// The caller keeps ownership of the tree. Forget also drops the mark for pending changes, so they
// are not saved with the new definitions.
void TXMLFields::SetFieldDefs(TXMLTree* tree) {
  if (tree == defs_) return;
  Forget();
  if (owns_defs_) delete defs_;
  defs_ = tree;
  owns_defs_ = false;
}

void TXMLFields::SetActive(bool value) {
  auto_update_ = value;
  if (auto_update_ && link_->Active()) {
    ActiveChanged();
    return;
  }
  // Also reached when value is true but the link is inactive. The save comes first because
  // WriteText needs key_.
  SavePending();
  modified_ = false;
  key_.clear();
  if (blob_) blob_->SetIndexFieldNames("");
}

void TXMLFields::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Pending changes are dropped, not saved, when one of the three partners is being destroyed.
  if (operation != opRemove) return;
  if (component == link_->DataSource()) {
    Forget();
    link_->SetDataSource(nullptr);
  }
  if (component == blob_) {
    Forget();
    blob_ = nullptr;
  }
  if (component == xml_) {
    Forget();
    xml_ = nullptr;
  }
}

// --- state

void TXMLFields::ForgetLists() {
  master_fields_.clear();
  blob_key_fields_.clear();
  blob_data_fields_.clear();
}

void TXMLFields::Forget() {
  ForgetLists();
  // No key counts as loaded, so the next comparison with a non-empty master key leads to a load.
  key_.clear();
  loading_ = false;
  modified_ = false;
}

// The XML dataset need not be open: Load closes and refills it, and Save checks for itself.
bool TXMLFields::CheckProperties() const {
  TDataSet* master = link_->DataSet();
  return master && master->Active() && blob_ && blob_->Active() && xml_ && !master_field_names_.empty() &&
         !blob_field_names_.empty() && !blob_data_field_names_.empty();
}

void TXMLFields::Resolve() {
  if (!field_defs_file_.empty() && !defs_) {
    // Held by a unique_ptr until the load has succeeded, so a failing file leaves defs_ null and
    // the next call tries again.
    auto tree = std::make_unique<TXMLTree>("Windows-1251");
    tree->LoadFromFile(field_defs_file_);
    defs_ = tree.release();
    owns_defs_ = true;
  }
  if (master_fields_.empty())
    if (TDataSet* master = link_->DataSet()) {
      // Gathered in a local list first: if GetFieldList raises, the member stays empty instead of
      // half filled.
      std::vector<TField*> fields;
      master->GetFieldList(fields, master_field_names_);
      master_fields_ = std::move(fields);
    }
  ResolveBlobFields();
}

void TXMLFields::ResolveBlobFields() {
  if (!blob_) return;
  if (blob_key_fields_.empty()) {
    std::vector<TField*> fields;
    blob_->GetFieldList(fields, blob_field_names_);
    blob_key_fields_ = std::move(fields);
  }
  if (blob_data_fields_.empty()) {
    std::vector<TField*> fields;
    blob_->GetFieldList(fields, blob_data_field_names_);
    blob_data_fields_ = std::move(fields);
  }
}

// Just the first master field makes up the key; further names do not change it.
AnsiString TXMLFields::MasterKey() const {
  return master_fields_.empty() ? AnsiString() : master_fields_.front()->AsString();
}

// --- the blob table

void TXMLFields::SetBlobRange(const AnsiString& key) {
  // The index comes first because SetRange works on the current index's fields. Start and end are
  // the same key, which limits the table to the records of one master.
  blob_->SetIndexFieldNames(blob_field_names_);
  blob_->CancelRange();
  ResolveBlobFields();
  if (blob_key_fields_.empty()) DatabaseError(Format(dbconsts::SFieldNotFound, {blob_field_names_}), blob_);
  blob_->SetRange({Variant(key)}, {Variant(key)});
}

// Steps 5 to 8: the text buffer goes into the range of the current key, each
// data field taking as much as its size (a field without a size, such as a
// memo, the rest), sequence texts counted anew from 1.
void TXMLFields::WriteText() {
  // Example with two data fields of size 100 and a text of 250 characters: the first record takes
  // 200 and gets "01", the second takes 50 and gets "02", and a third record left from a longer
  // text is deleted.
  SetBlobRange(key_);
  TField* seq = blob_->FieldByName(blob_inc_field_name_);
  TField* keyField = blob_key_fields_.front();
  std::size_t pos = 0;
  int number = 1;
  char stamp[3];
  // clearRest is for reused records, whose unfilled fields still hold old text; in an appended
  // record they are empty already.
  auto fill = [&](bool clearRest) {
    for (TField* f : blob_data_fields_) {
      // For a field without a size this moves pos to or past the end, so the fields after it get
      // no text. The test on pos below keeps substr in range.
      const std::size_t size = f->Size() > 0 ? static_cast<std::size_t>(f->Size()) : text_.size();
      if (pos < text_.size()) f->SetAsString(text_.substr(pos, size));
      else if (clearRest) f->SetAsString(AnsiString());
      else break;
      pos += size;
    }
    stampToolsGenerateStamp2ch(stamp, number++);
    seq->SetAsString(stamp);
  };
  // Taken before the loop changes the set. Each pass either rewrites a record and steps on, or
  // deletes it, which itself brings up the following one.
  const int held = blob_->RecordCount();
  blob_->First();
  for (int i = 0; i < held && !blob_->Eof(); ++i) {
    if (pos < text_.size()) {
      blob_->Edit();
      fill(true);
      blob_->Post();
      blob_->Next();
    } else {
      blob_->Delete();
    }
  }
  while (pos < text_.size()) {
    blob_->Append();
    fill(false);
    // Without the key the new record would fall outside the range that Load reads.
    keyField->SetAsString(key_);
    blob_->Post();
  }
  // Not reached when a Post raises, so the changes stay pending.
  modified_ = false;
}

void TXMLFields::Save() {
  if (!blob_ || !blob_->Active() || !xml_ || !xml_->Active()) return;
  TDataSet* master = link_->DataSet();
  // key_ is empty after InitXMLTable, for instance; the text then goes to the current master
  // record.
  if (key_.empty() && master && master->Active()) key_ = MasterKey();
  if (key_.empty()) return;
  const TDataSetState state = xml_->State();
  // An edit that was not posted is discarded, so the saved text holds posted records alone.
  if (state == dsEdit || state == dsInsert || state == dsSetKey) xml_->Cancel();
  text_.clear();
  SaveToXMLStringNbEx(xml_, text_, defs_, AllXMLToolsOptions());
  WriteText();
}

void TXMLFields::SavePending() {
  if (modified_) Save();
}

void TXMLFields::Load() {
  if (!blob_ || !blob_->Active() || !xml_) return;
  // Records posted while the dataset is being filled must not count as changes in
  // XMLDataSetChanged.
  loading_ = true;
  try {
    key_ = MasterKey();
    text_.clear();
    SetBlobRange(key_);
    TField* seq = blob_->FieldByName(blob_inc_field_name_);
    // Owns the pieces while pieces_ holds bare pointers; hence pieces_ is cleared once the text is
    // joined, before this goes out of scope.
    std::vector<std::unique_ptr<TXMLPiece>> owned;
    pieces_->Clear();
    blob_->First();
    while (!blob_->Eof()) {
      auto piece = std::make_unique<TXMLPiece>();
      for (TField* f : blob_data_fields_) {
        AnsiString part = f->AsString();
        // The database drops trailing spaces: a short piece gets them back.
        if (!part.empty() && f->Size() > 0 && part.size() < static_cast<std::size_t>(f->Size()))
          part.resize(static_cast<std::size_t>(f->Size()), ' ');
        piece->Text += part;
      }
      // A sequence text already present keeps its first piece (the list's
      // AddObject would give an ignored duplicate the new object).
      const AnsiString number = seq->AsString();
      int at = 0;
      if (!pieces_->Find(number, at)) pieces_->AddObject(number, piece.get());
      owned.push_back(std::move(piece));
      blob_->Next();
    }
    xml_->Close();
    // pieces_ is sorted by sequence text, so the order of the records in the table does not
    // matter.
    for (int i = 0; i < pieces_->Count(); ++i) text_ += static_cast<TXMLPiece*>(pieces_->Objects(i))->Text;
    pieces_->Clear();
    LoadFromXMLStringEx(xml_, text_, defs_, AllXMLToolsOptions());
  } catch (...) {
    pieces_->Clear();
    loading_ = false;
    modified_ = false;
    throw;
  }
  loading_ = false;
  modified_ = false;
}

// --- the six operations

void TXMLFields::LoadXMLTable() {
  if (!CheckProperties()) return;
  Resolve();
  // The detail of this master is already loaded, so its dataset is left untouched. Calling
  // InitXMLTable first forces a reload.
  if (MasterKey() == key_) return;
  SavePending();
  Load();
}

void TXMLFields::InitXMLTable() {
  if (!CheckProperties()) return;
  Resolve();
  SavePending();
  // Makes a later LoadXMLTable read the blob table even for the same master record; the XML
  // dataset itself is left as it is.
  key_.clear();
  loading_ = false;
  modified_ = false;
}

void TXMLFields::SaveXMLTable() {
  if (!CheckProperties()) return;
  Resolve();
  // Writes even when nothing is pending, and under key_, the master record last loaded, if there
  // is one.
  Save();
}

void TXMLFields::DeleteXMLTable() {
  if (!CheckProperties()) return;
  Resolve();
  SetBlobRange(key_);
  blob_->First();
  while (!blob_->IsEmpty()) blob_->Delete();
  modified_ = false;
  xml_->Close();
}

void TXMLFields::CreateXMLTable(const AnsiString& name) {
  if (!CheckProperties()) return;
  Resolve();
  TDataSet* master = link_->DataSet();
  if (key_.empty() && master && master->Active()) key_ = MasterKey();
  if (key_.empty()) return;
  CreateFromXMLFileEx(xml_, name, true, defs_, AllXMLToolsOptions());
  // The new dataset is serialised and stored at once, so the blob table holds it without waiting
  // for a change.
  text_.clear();
  SaveToXMLStringNbEx(xml_, text_, defs_, AllXMLToolsOptions());
  WriteText();
}

bool TXMLFields::ExistsXMLTable() {
  if (!CheckProperties()) return false;
  Resolve();
  if (master_fields_.empty()) return false;
  loading_ = true;
  bool exists = false;
  try {
    // Leaves the blob table on this range; Load and WriteText set their own before they use it.
    SetBlobRange(MasterKey());
    exists = !blob_->IsEmpty();
  } catch (...) {
    loading_ = false;
    modified_ = false;
    throw;
  }
  loading_ = false;
  modified_ = false;
  return exists;
}

// --- following the master

void TXMLFields::ActiveChanged() {
  if (link_->Active() && auto_update_ && CheckProperties()) {
    // Field pointers from before may be stale once a dataset was reopened. Since this also empties
    // key_, the test below skips the load just when the master's key is empty.
    Forget();
    Resolve();
    if (MasterKey() != key_) Load();
    return;
  }
  SavePending();
  if (xml_) xml_->Close();
  Forget();
}

void TXMLFields::DataChanged() {
  if (!link_->Active() || !auto_update_ || !CheckProperties()) return;
  Resolve();
  // Filters out notifications that leave the master record's key as it was.
  if (MasterKey() == key_) return;
  // Pending changes belong to the previous master record, whose key is current.
  SavePending();
  Load();
}

void TXMLFields::XMLDataSetChanged() {
  // With AutoUpdate off nothing becomes pending, so edits reach the blob table through
  // SaveXMLTable.
  if (!loading_ && auto_update_) modified_ = true;
}

// Pending changes are not saved when the blob table closes.
void TXMLFields::BlobBeforeClose() {
  // The fields may not outlive the open table; ResolveBlobFields looks them up again later.
  blob_key_fields_.clear();
  blob_data_fields_.clear();
  loading_ = false;
  modified_ = false;
  if (xml_) xml_->Close();
}
