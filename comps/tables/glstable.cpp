// The glossary table: properties, opening, rights, editing with the change
// cache and its journal.
#include "comps/tables/glstable.h"

#include <cstring>
#include <map>
#include <optional>

#include "comps/tables/resstrs.h"
#include "comps/tables/tb_exc.h"
#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"

// Keeps a Paradox table together with a cache of what was changed in it, one entry per record key.
// Opening resolves the configured field names, readies the journal and, with updates enabled,
// rebuilds the cache from it. A post or delete first checks the user's right, then computes the
// new cache entries as Change items, writes them to the journal, lets the base class write the
// file and only then applies them to the cache. That order lets a refused or interrupted operation
// be undone or recognised later. Closing leaves the journal in place while the cache holds
// entries.
ZOT_CLASS_INFO(TGlsLoader) {}

ZOT_CLASS_INFO(TGlsTableProps) {
  c.Property("UserFieldName", &TGlsTableProps::UserFieldName);
  c.Property("OwnerFieldName", &TGlsTableProps::OwnerFieldName);
  c.Property("KeyFieldNames", &TGlsTableProps::KeyFieldNames);
  c.Property("InfoFieldNames", &TGlsTableProps::InfoFieldNames);
  c.Property("SyncFieldName", &TGlsTableProps::SyncFieldName);
  c.Property("UserID", &TGlsTableProps::UserID);
}

ZOT_CLASS_INFO(TGlsTable) {
  c.Property("GlsTableProps", &TGlsTable::GlsTableProps, &TGlsTable::SetGlsTableProps);
  c.Property("LoadUserRights", &TGlsTable::LoadUserRights);
  c.Event("OnNoEditRight", &TGlsTable::OnNoEditRight);
  c.Event("OnNoInsertRight", &TGlsTable::OnNoInsertRight);
  c.Event("OnNoDeleteRight", &TGlsTable::OnNoDeleteRight);
  c.Property("UpdTableEnabled", &TGlsTable::UpdTableEnabled, &TGlsTable::SetUpdTableEnabled);
  c.Property("UpdTableName", &TGlsTable::UpdTableName);
  c.Property("RemoteTableName", &TGlsTable::RemoteTableName);
  c.Property("ProgressBar", &TGlsTable::GetProgressBar, &TGlsTable::SetProgressBar);
}

void TGlsTableProps::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TGlsTableProps*>(source)) {
    UserFieldName = p->UserFieldName;
    OwnerFieldName = p->OwnerFieldName;
    KeyFieldNames = p->KeyFieldNames;
    InfoFieldNames = p->InfoFieldNames;
    SyncFieldName = p->SyncFieldName;
    UserID = p->UserID;
    return;
  }
  AssignError(source);
}

namespace {

void CheckDbi(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

// A Size of -1 stands for no entry at all. ReplayJournal skips such an entry, so a key whose first
// change was reverted comes back with nothing cached.
TBakRecord ErasedEntry() {
  TBakRecord r;
  r.Size = -1;
  return r;
}

// The length is passed explicitly, so zero bytes inside a key survive; an empty key gives an empty
// string.
std::string KeyBytes(const TRecordKey& key) {
  return key.Length() > 0 ? std::string(reinterpret_cast<const char*>(key.Key()), static_cast<std::size_t>(key.Length()))
                          : std::string();
}

}  // namespace

// One cache change of an operation: the entry of a key before and after.
struct TGlsTable::Change {
  TRecordKey key;
  // Empty when the cache held nothing for the key, which is not the same as holding an
  // rsUnmodified entry.
  std::optional<TBakRecord> before;
  TBakRecord after;
  // False when the cached entry already says what is needed. Journal and Apply then skip the item,
  // while its title still serves the trace.
  bool change = true;
  const char* title = nullptr;
};

TGlsTable::TGlsTable(TComponent* owner)
    : TListTable(owner),
      props_(std::make_unique<TGlsTableProps>()),
      rights_(std::make_unique<TTableRightsList>(TClientRightItem::StaticClass())) {}

TGlsTable::~TGlsTable() {
  // The table is closed here because in the base destructor a virtual call would no longer reach
  // this class's InternalClose, and the journal would be left unattended. An exception must not
  // leave a destructor, so a failing close is swallowed.
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TGlsTable::SetUpdTableEnabled(bool value) {
  if (value == upd_table_enabled_) return;
  // InternalOpen decides by this switch whether to replay the journal, so it may change only while
  // the table is closed. Setting the value it already has is accepted at any time.
  CheckInactive();
  upd_table_enabled_ = value;
}

void TGlsTable::SetProgressBar(TProgressBar* value) {
  progress_bar_ = value;
  // The bar belongs to someone else. FreeNotification makes it announce its destruction, and
  // Notification then drops the pointer before it can dangle.
  if (value) value->FreeNotification(this);
}

void TGlsTable::Notification(TComponent* component, TOperation operation) {
  TListTable::Notification(component, operation);
  if (operation == opRemove && component == progress_bar_) progress_bar_ = nullptr;
}

void TGlsTable::SetRemoteLoader(TGlsLoader* loader) {
  if (loader == loader_) return;
  // A loader can be taken away from an open table but not given to one: rights are fetched in
  // OpenCursor, and CheckRight refuses everything when a loader is present and the rights list is
  // empty.
  if (loader) CheckInactive();
  loader_ = loader;
}

TField* TGlsTable::GetUserField() const {
  if (!user_field_) DatabaseError(SNoUserField, this);
  return user_field_;
}
TField* TGlsTable::GetOwnerField() const {
  if (!owner_field_) DatabaseError(SNoOwnerField, this);
  return owner_field_;
}

TField* TGlsTable::GetKeyField(int index) const { return ListedField(key_fields_, index, SKeyFieldArray); }
TField* TGlsTable::GetInfoField(int index) const { return ListedField(info_fields_, index, SInfoFieldArray); }

// Both id fields are strings, so the number is kept as decimal text: a UserID of 42 becomes "42".
// The longest 32-bit value, -2147483648, needs 12 bytes with its terminator, well within the
// buffer. A UserID changed later reaches the buffer only when this runs again.
void TGlsTable::InitUserBuffer() { std::snprintf(user_buffer_, sizeof user_buffer_, "%d", props_->UserID); }

int TGlsTable::NumberChanges() const {
  CheckActive();
  return static_cast<int>(bak_records_.size());
}

// ---------------------------------------------------------------------------
// Opening and closing

void TGlsTable::parseKeyFields() {
  // The old list goes first and the new one is stored only when complete, so a failure leaves no
  // list instead of pointers to fields of an earlier opening.
  key_fields_.reset();
  if (props_->KeyFieldNames.empty()) DatabaseError(SNoKeyField, this);
  auto list = std::make_unique<std::vector<TField*>>();
  try {
    GetFieldList(*list, props_->KeyFieldNames);
  } catch (const EDatabaseError&) {
    // Only EDatabaseError is replaced by the table's own message; other exceptions pass through
    // unchanged.
    DatabaseError(SKeyFieldError, this);
  }
  key_fields_ = std::move(list);
}

void TGlsTable::parseInfoFields() {
  info_fields_.reset();
  if (props_->InfoFieldNames.empty()) DatabaseError(SNoInfoField, this);
  auto list = std::make_unique<std::vector<TField*>>();
  try {
    GetFieldList(*list, props_->InfoFieldNames);
  } catch (const EDatabaseError&) {
    DatabaseError(SInfoFieldError, this);
  }
  info_fields_ = std::move(list);
}

void TGlsTable::OpenCursor(bool infoQuery) {
  // Zero and below mean "no such field" to InternalPost, which tests for field numbers above 0.
  user_field_no_ = owner_field_no_ = -1;
  user_field_ = owner_field_ = nullptr;
  // Rights are fetched before the base opens its cursor, so a failure here leaves no cursor to
  // close.
  if (LoadUserRights && loader_) ReceiveUserRights();
  TListTable::OpenCursor(infoQuery);
  if (infoQuery) return;
  // From here on the cursor is open, and a failed check has to close it before the error travels
  // on.
  try {
    parseKeyFields();
    parseInfoFields();
    if (!props_->UserFieldName.empty()) {
      user_field_ = FieldByName(props_->UserFieldName);
      // InternalPost puts the text of user_buffer_ straight into the record, which only a string
      // field can take.
      if (user_field_->DataType() != ftString) DatabaseError(SBadUserFieldType, this);
      user_field_no_ = user_field_->FieldNo();
      InitUserBuffer();
    }
    if (!props_->OwnerFieldName.empty()) {
      owner_field_ = FieldByName(props_->OwnerFieldName);
      if (owner_field_->DataType() != ftString) DatabaseError(SBadOwnerFieldType, this);
      owner_field_no_ = owner_field_->FieldNo();
      InitUserBuffer();
    }
    // Saving needs a table to write to and a field for the status. Checking at opening keeps
    // changes from piling up in a cache that could never be saved.
    if (upd_table_enabled_ && (props_->SyncFieldName.empty() || UpdTableName.empty()))
      DatabaseError(SSyncFieldUpdTable, this);
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TGlsTable::CloseCursor() {
  // These lists only borrow the dataset's fields, so they are dropped before the base closes the
  // cursor.
  key_fields_.reset();
  info_fields_.reset();
  TListTable::CloseCursor();
  user_field_no_ = owner_field_no_ = -1;
  user_field_ = owner_field_ = nullptr;
}

void TGlsTable::InternalOpen() {
  // Applied at each opening, whatever a form or a caller had set: the class keeps its own change
  // cache and works on Paradox tables only.
  CachedUpdates = false;
  if (TableType() != ttParadox) SetTableType(ttParadox);
  ResetConstraintMark();
  AnsiString all, exact;
  TListTable::InternalOpen();
  try {
    // RecordSize is known only once the base has opened. DeleteTransition later takes the size of
    // its entries from bak_record_.
    bak_record_.setSize(RecordSize());
    bak_records_.clear();
    journal_.SetTablePath(TableFilePath());
    // The replay looks up keys in the file, so it needs the cursor that the base has just opened.
    if (upd_table_enabled_) ReplayJournal();
  } catch (...) {
    bak_records_.clear();
    journal_.Close();
    // The base close is called directly. This class's own InternalClose would see the emptied
    // cache and remove the journal, losing the changes it still holds.
    TListTable::InternalClose();
    throw;
  }
  if (TraceOn()) {
    TraceCounts(all, exact);
    _DebugWriteNewInfo("InternalOpen()", all, exact);
  }
}

void TGlsTable::InternalClose() {
  AnsiString all, exact;
  // The counts are taken while the cursor is still open, although the trace line is written after
  // closing.
  if (TraceOn()) TraceCounts(all, exact);
  TListTable::InternalClose();
  journal_.Close();
  // Must come before the cache is cleared below. Entries still cached mean unsaved changes, and
  // their journal has to stay for the next opening; with an empty cache it has nothing left to
  // tell.
  if (bak_records_.empty() && !journal_.Path().empty() && journal_.Exists()) journal_.Remove();
  bak_records_.clear();
  _DebugWriteNewInfo("InternalClose()", all, exact);
}

// The cache as the journal left it: the last change of each key counts when
// the file agrees (an inserted key exists, a deleted one does not), else the
// entry before it.
void TGlsTable::ReplayJournal() {
  TChangeJournal::Contents contents;
  if (!journal_.Exists() || !journal_.Read(contents)) return;
  std::map<std::string, const TChangeJournal::Change*> last;
  // Later changes overwrite earlier ones, so a key that was inserted and then deleted is judged by
  // the deletion alone. The pointers refer into contents, which must outlive the map.
  for (const TChangeJournal::Change& c : contents.Changes) last[c.Key] = &c;
  for (auto& [bytes, c] : last) {
    const TBakRecord* entry = &c->After;
    // Only inserts and deletes can be tested by existence, since a modified record exists before
    // and after. Suppose the last change says rsInserted but the key is not in the file: the
    // program stopped between journal and file, exists is false where true was expected, and the
    // entry before the change is used. If there was none, the key is left out.
    if (entry->Size >= 0 && (entry->RecordStatus == rsInserted || entry->RecordStatus == rsDeleted)) {
      bool exists = !bytes.empty() &&
                    DbiGetRecordForKey(Handle(), true, 0, 0, bytes.data(), nullptr) == DBIERR_NONE;
      if (exists != (entry->RecordStatus == rsInserted)) entry = c->Before ? &*c->Before : nullptr;
    }
    if (!entry || entry->Size < 0) continue;
    TRecordKey key(static_cast<std::int32_t>(bytes.size()));
    key.CopyKey(bytes.data());
    bak_records_[key] = *entry;
  }
  // The lookups moved the cursor, so it is set back before the first record.
  Handle()->SetToBegin();
}

// ---------------------------------------------------------------------------
// Keys

bool TGlsTable::TryExtractKey(const std::uint8_t* record, TRecordKey& key) {
  CURProps props;
  if (DbiGetCursorProps(Handle(), props) != DBIERR_NONE || props.iKeySize <= 0) return false;
  // DbiExtractKey writes the whole key into the caller's buffer, so the memory has to be there
  // first. A cursor without an index reports no key size and has already been turned away.
  key.AllocMemory(props.iKeySize);
  return DbiExtractKey(Handle(), record, static_cast<std::uint8_t*>(static_cast<void*>(key))) == DBIERR_NONE;
}

// The key of a record in the current index; a table without one cannot keep
// its changes, so the operation fails instead of caching them under no key.
TRecordKey TGlsTable::ExtractKey(const std::uint8_t* record) {
  TRecordKey key;
  if (!TryExtractKey(record, key)) DbiError(DBIERR_NOASSOCINDEX);
  return key;
}

// ---------------------------------------------------------------------------
// Rights

void TGlsTable::ReceiveUserRights() {
  // Cleared even when no loader is set, so that rights from an earlier one do not linger.
  rights_->Clear();
  if (loader_) loader_->UserRights(this);
}

bool TGlsTable::CheckRight(int mask, bool current) {
  // Rights bind only when a loader, an owner field and an open table come together; otherwise
  // everything is allowed. Once they bind, an empty list refuses everything.
  if (!loader_ || !owner_field_ || !Active()) return true;
  if (rights_->Count() == 0) return false;
  // Edits and deletions are judged by the record's owner. A new record has none yet, so an insert
  // is judged by the user's own id, with 0 and negative ids turned into -1.
  int id = current ? OwnerOfStoredRecord(owner_field_no_, owner_field_) : (props_->UserID > 0 ? props_->UserID : -1);
  return rights_->CheckRight(id, mask);
}

bool TGlsTable::EditRight() { return CheckRight(rightEdit, true); }
bool TGlsTable::DeleteRight() { return CheckRight(rightDelete, true); }
bool TGlsTable::InsertRight() { return CheckRight(rightInsert, false); }

// ---------------------------------------------------------------------------
// Editing

void TGlsTable::InternalEdit() {
  if (!EditRight()) RefuseRight(OnNoEditRight, rightEdit);
  TListTable::InternalEdit();
  // Taken before the user can change the buffer. InternalPost reads the old key from this copy,
  // and it becomes the before-image of a first modification.
  if (upd_table_enabled_) bak_record_.setData(ActiveBuffer());
  _DebugWriteRecord("InternalEdit()", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
}

void TGlsTable::InternalInsert() {
  TListTable::InternalInsert();
  _DebugWriteNewInfo("InternalInsert()");
}

void TGlsTable::InternalCancel() {
  TListTable::InternalCancel();
  _DebugWriteNewInfo("InternalCancel()");
}

// Works out what a post does to the entry of one key without touching the cache; the result is
// only appended to changes. A failure later in the operation therefore leaves the cache as it was.
void TGlsTable::PostTransition(const TRecordKey& key, bool insert, std::vector<Change>& changes) {
  Change c;
  c.key = key;
  auto it = bak_records_.find(key);
  if (it != bak_records_.end()) c.before = it->second;
  if (insert) {
    if (!c.before) {
      c.after = bak_record_;
      // An inserted record needs no before-image: saving reads its content from the table itself.
      c.after.clear();
      c.after.SetRecordStatus(rsInserted);
      c.title = "InternalPost(), bInsert=true, new entry, set status: rsInserted";
    } else {
      c.after = *c.before;
      c.after.clearStatus();
      c.after.SetRecordStatus(rsInserted);
      c.title = "InternalPost(), bInsert=true, , clear status, change status: rsModified";
    }
  } else if (!c.before) {
    // The copy brings along the record as InternalEdit saw it, which becomes the before-image.
    c.after = bak_record_;
    c.after.clearStatus();
    c.after.SetRecordStatus(rsModified);
    c.title = "InternalPost(), bInsert=false, new entry, set status: rsModified";
  } else {
    c.after = *c.before;
    // Two ways to restart an entry: cleared replaces the image with the one from InternalEdit,
    // while statusCleared keeps the older image already held and resets only the status.
    auto cleared = [&](TRecordStatus s) {
      c.after.clear();
      c.after.setData(bak_record_.getData());
      c.after.SetRecordStatus(s);
    };
    auto statusCleared = [&](TRecordStatus s) {
      c.after.clearStatus();
      c.after.SetRecordStatus(s);
    };
    switch (c.before->RecordStatus) {
      case rsUnmodified:
        cleared(rsModified);
        c.title = "InternalPost(), bInsert=false, switch(rsUnmodified), clear entry, change status: rsModified";
        break;
      case rsModified:
        // The first before-image must survive, so a second edit of the same record changes
        // nothing. An inserted record likewise stays an insert however often it is edited.
        c.change = false;
        c.title = "InternalPost(), bInsert=false, switch(rsModified), no action";
        break;
      case rsInserted:
        c.change = false;
        c.title = "InternalPost(), bInsert=false, switch(rsInserted), no action";
        break;
      case rsDeleted:
        // The status before the deletion decides. With rsInserted behind it the entry becomes an
        // insert again, and with rsModified it resumes as a modification with its older image.
        switch (c.before->PrevRecordStatus) {
          case rsUnmodified:
            cleared(rsModified);
            c.title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsUnmodified), clear entry, change "
                      "status: rsModified";
            break;
          case rsModified:
            statusCleared(rsModified);
            c.title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsModified), clear status, change "
                      "status: rsModified";
            break;
          case rsInserted:
            statusCleared(rsInserted);
            c.title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsInserted), clear status, change "
                      "status: rsInserted";
            break;
          case rsDeleted:
            cleared(rsModified);
            c.title = "InternalPost(), bInsert=false, switch(rsDeleted), switch(rsDeleted), clear entry, change "
                      "status: rsModified";
            break;
          default: DatabaseError(SUnknownPrevRecordStatus, this);
        }
        break;
      default: DatabaseError(SUnknownRecordStatus, this);
    }
  }
  changes.push_back(std::move(c));
}

// Works out what a deletion does to the entry of one key; image is the record as it stands before.
// It is stored only when the key has no entry or an rsUnmodified one, because a modified entry
// already holds an older image that must be kept.
void TGlsTable::DeleteTransition(const TRecordKey& key, const std::uint8_t* image, std::vector<Change>& changes) {
  Change c;
  c.key = key;
  auto it = bak_records_.find(key);
  if (it != bak_records_.end()) c.before = it->second;
  auto setImage = [&] {
    // setData gets no length, so Size has to be set before it.
    c.after.Size = bak_record_.Size;
    c.after.setData(image);
  };
  if (!c.before) {
    c.after.Size = bak_record_.Size;
    c.after.SetRecordStatus(rsDeleted);
    setImage();
    c.title = "InternalDelete(), (itr!=BakRecords.end())==false (new entry), set status: rsDeleted";
  } else {
    c.after = *c.before;
    switch (c.before->RecordStatus) {
      case rsUnmodified:
        c.after.clear();
        setImage();
        c.after.SetRecordStatus(rsDeleted);
        c.title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsUnmodified), clear entry, "
                  "set data: ActiveBuffer(), set status: rsDeleted";
        break;
      case rsModified:
        c.after.SetRecordStatus(rsDeleted);
        c.title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsModified), set status: "
                  "rsDeleted";
        break;
      case rsInserted:
        // The entry is kept, not dropped. Through PrevRecordStatus the save recognises an insert
        // that was deleted again, and removes its logged row or logs nothing.
        c.after.SetRecordStatus(rsDeleted);
        c.title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsInserted), set status: "
                  "rsDeleted";
        break;
      case rsDeleted:
        c.change = false;
        c.title = "InternalDelete(), (itr!=BakRecords.end())==true (entry exists), switch(rsDeleted), set status: "
                  "rsDeleted";
        break;
      default: DatabaseError(SUnknownRecordStatus, this);
    }
  }
  changes.push_back(std::move(c));
}

// The journal learns a change before the file does; `revert` writes the
// entries back as they were (the file refused the operation).
void TGlsTable::Journal(const std::vector<Change>& changes, bool revert) {
  if (!journal_.Begun()) journal_.Begin(0);
  if (!revert) {
    for (const Change& c : changes)
      if (c.change) journal_.Append(KeyBytes(c.key), c.before ? &*c.before : nullptr, c.after);
    return;
  }
  // Undone from last to first with before and after swapped. After a failed key change the insert
  // of the new key is reverted first, then the deletion of the old one.
  for (auto i = changes.size(); i-- > 0;) {
    const Change& c = changes[i];
    if (c.change) journal_.Append(KeyBytes(c.key), &c.after, c.before ? *c.before : ErasedEntry());
  }
}

void TGlsTable::Apply(std::vector<Change>& changes) {
  // The after entries are moved out, so code that reads them, such as the trace in InternalDelete,
  // has to run before this.
  for (Change& c : changes)
    if (c.change) bak_records_[c.key] = std::move(c.after);
}

void TGlsTable::InternalPost() {
  bool insert = State() != dsEdit;
  if (insert ? !InsertRight() : !EditRight())
    RefuseRight(insert ? OnNoInsertRight : OnNoEditRight, insert ? rightInsert : rightEdit);
  // The writer's id is stamped on every post, the owner's only on an insert, so a later edit by
  // someone else leaves the owner alone. Both go into the buffer before the key is extracted and
  // the record written.
  if (user_field_no_ > 0) CheckDbi(DbiPutField(Handle(), user_field_no_, ActiveBuffer(), user_buffer_));
  if (insert && owner_field_no_ > 0) CheckDbi(DbiPutField(Handle(), owner_field_no_, ActiveBuffer(), user_buffer_));
  if (!upd_table_enabled_) {
    TListTable::InternalPost();
    _DebugWriteRecord("InternalPost(), FUpdTableEnabled=false", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
    return;
  }
  std::vector<Change> changes;
  TRecordKey key = ExtractKey(ActiveBuffer());
  if (!insert) {
    // A changed key is a deletion of the old key and an insert of the new
    // one: the store must drop the old record, not only learn the new one.
    TRecordKey oldKey = ExtractKey(bak_record_.getData());
    // Two keys are equal when neither is less than the other. Changing an uncached key 5 to an
    // uncached 8 gives two items: rsDeleted for 5 with its old image, and rsInserted for 8.
    if (oldKey < key || key < oldKey) {
      DeleteTransition(oldKey, bak_record_.getData(), changes);
      PostTransition(key, true, changes);
    } else {
      PostTransition(key, false, changes);
    }
  } else {
    PostTransition(key, true, changes);
  }
  // Journal, file, cache: a stop after this line leaves a change that ReplayJournal can hold
  // against the file. The cache follows last, so a refused post needs only the journal put right.
  Journal(changes, false);
  try {
    TListTable::InternalPost();
  } catch (...) {
    Journal(changes, true);
    throw;
  }
  // After a key change the last item is the one for the new key, the same key the trace looks up
  // below.
  const char* title = changes.back().title;
  bool present = changes.back().before.has_value();
  Apply(changes);
  if (TraceOn()) {
    auto e = bak_records_.find(key);
    _DebugWriteRecord(title, "ActiveBuffer()", ActiveBuffer(), present ? "itr->second.getData()" : "BakRecord.getData()",
                      present && e != bak_records_.end() ? e->second.getData() : bak_record_.getData());
  }
}

void TGlsTable::InternalDelete() {
  if (!DeleteRight()) RefuseRight(OnNoDeleteRight, rightDelete);
  if (!upd_table_enabled_) {
    _DebugWriteRecord("InternalDelete(), FUpdTableEnabled=false", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
    TListTable::InternalDelete();
    return;
  }
  std::vector<Change> changes;
  TRecordKey key = ExtractKey(ActiveBuffer());
  // Built while the record still exists, since its key and image can be had only from the buffer.
  DeleteTransition(key, ActiveBuffer(), changes);
  const char* title = changes.back().title;
  Journal(changes, false);
  try {
    TListTable::InternalDelete();
  } catch (...) {
    Journal(changes, true);
    throw;
  }
  if (TraceOn()) {
    const Change& c = changes.back();
    _DebugWriteRecord(title, "ActiveBuffer()", ActiveBuffer(), "itr->second.getData()",
                      c.change ? c.after.getData() : (c.before ? c.before->getData() : nullptr));
  }
  Apply(changes);
}

int TGlsTable::RecordStatus() {
  if (!upd_table_enabled_) return rsUnmodified;
  TRecordKey key;
  // Without a current record or a usable key there is nothing to look up, and 4 is returned.
  if (!ActiveBuffer() || !TryExtractKey(ActiveBuffer(), key)) return 4;
  auto it = bak_records_.find(key);
  return it == bak_records_.end() ? rsUnmodified : it->second.RecordStatus;
}

void TGlsTable::DeleteAll() {
  _DebugWriteNewInfo("DeleteAll()->begin");
  CheckActive();
  CheckBrowseMode();
  CURProps props;
  CheckDbi(DbiGetCursorProps(Handle(), props));
  DisableControls();
  try {
    while (!Eof() && !IsEmpty()) {
      // Remembered to notice a Delete that leaves the same record current; the loop then stops
      // instead of running forever.
      std::int64_t at = RecordRowId(ActiveBuffer());
      try {
        Delete();
      } catch (const EAbort&) {
        break;  // a refused deletion ends the run
      }
      // When the cursor shows deleted records, the current one stays in view after its deletion
      // and has to be stepped over.
      if (props.bDeletedOn) Next();
      else if (!IsEmpty() && RecordRowId(ActiveBuffer()) == at) break;
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  _DebugWriteNewInfo("DeleteAll()->end");
}
