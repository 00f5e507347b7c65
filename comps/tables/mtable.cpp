// The maintenance table and the missing-index detacher.
#include "comps/tables/mtable.h"

#include "platform/db/rxquery.h"
#include "platform/db/session.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Runs maintenance on a table and traces its record operations. The table overrides wrap the
// inherited steps with trace entries, while index deletion, rebuilding and some packs need
// exclusive use: they close the table, reopen it exclusively, work, then put back the earlier
// exclusive setting. The detacher is separate: while registered as an engine callback it picks the
// detaching answer when a production index is missing, and opening with detachment holds one for
// just that call.
ZOT_CLASS_INFO(TDetachMDXIndex) {}
ZOT_CLASS_INFO(TMTable) {}

namespace {

// The three answers the engine offers for a missing production index.
constexpr const char* kDetachAnswers[] = {"Open Read Only", "Fail Open", "Open and Detach"};

void CheckDbi(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// TDetachMDXIndex

TDetachMDXIndex::~TDetachMDXIndex() { DeinitDetach(); }

void TDetachMDXIndex::InitDetach() {
  // The callback is given desc_ and a lambda holding this, so the object must outlive the
  // registration.
  callback_ = std::make_unique<TBDECallback>(nullptr, cbINPUTREQ, &desc_, static_cast<int>(sizeof desc_),
                                             [this](void* info) { return InputRequestCallBack(info); }, false);
}

void TDetachMDXIndex::DeinitDetach() {
  // Without an active session the callback is not released here but stays with callback_ until the
  // member is destroyed.
  if (callback_ && Session && Session->Active()) callback_.reset();
}

CBRType TDetachMDXIndex::InputRequestCallBack(void* info) {
  try {
    return InputRequest(*static_cast<CBInputDesc*>(info));
  } catch (...) {
    return cbrUSEDEF;
  }
}

CBRType TDetachMDXIndex::InputRequest(CBInputDesc& desc) {
  if (desc.eCbInputId != cbiMDXMISSING) return cbrUSEDEF;
  // The offered answers are searched by text, ignoring case, so their order does not matter; at
  // most four entries are read even if iCount is larger.
  for (int i = 0; i < desc.iCount && i < 4; ++i) {
    if (AnsiCompareText(desc.acbEntry[i].szKeyWord, kDetachAnswers[2]) == 0) {
      // Selections count from one: a match at i = 2 is answered as 3.
      desc.iSelection = i + 1;
      desc.bSave = false;
      return cbrCHKINPUT;
    }
  }
  return cbrUSEDEF;
}

// ---------------------------------------------------------------------------
// TMTable

TMTable::~TMTable() {
  // Closing here, while the object is still a TMTable, lets the InternalClose() override run; a
  // base destructor would no longer reach it. Exceptions are swallowed because one leaving a
  // destructor ends the program.
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

void TMTable::InternalOpen() {
  AnsiString all, exact;
  ResetConstraintMark();
  TListTable::InternalOpen();
  if (TraceOn()) {
    TraceCounts(all, exact);
    _DebugWriteNewInfo("InternalOpen()", all, exact);
  }
}

void TMTable::InternalClose() {
  AnsiString all, exact;
  // The counts need the open cursor, so they are taken before the inherited close and written
  // after it.
  if (TraceOn()) TraceCounts(all, exact);
  TListTable::InternalClose();
  _DebugWriteNewInfo("InternalClose()", all, exact);
}

void TMTable::InternalEdit() {
  TListTable::InternalEdit();
  _DebugWriteRecord("InternalEdit()", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
}

void TMTable::InternalInsert() {
  TListTable::InternalInsert();
  _DebugWriteNewInfo("InternalInsert()");
}

void TMTable::InternalCancel() {
  TListTable::InternalCancel();
  _DebugWriteNewInfo("InternalCancel()");
}

void TMTable::InternalPost() {
  TListTable::InternalPost();
  _DebugWriteRecord("InternalPost()", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
}

void TMTable::InternalDelete() {
  // Traced before the inherited delete, while the active buffer still holds the record being
  // removed.
  _DebugWriteRecord("InternalDelete()", "ActiveBuffer()", ActiveBuffer(), {}, nullptr);
  TListTable::InternalDelete();
}

// Removes the deleted records: a dBASE table is reopened exclusively for the
// pack and given back its exclusive setting; a Paradox table is packed by a
// restructure while it is closed.
void TMTable::PackTable() {
  _DebugWriteNewInfo("PackTable()");
  CheckActive();
  CURProps props;
  CheckDbi(DbiGetCursorProps(Handle(), props));
  bool exclusive = Exclusive();
  // Only a soft-delete table not yet exclusive takes the reopening path; others go straight to the
  // pack.
  if (props.bSoftDeletes && !exclusive) {
    Close();
    try {
      SetExclusive(true);
      Open();
      ::PackTable(this);
    } catch (...) {
      // The earlier exclusive setting is restored and the table reopened before the pack's error
      // is passed on.
      Close();
      SetExclusive(exclusive);
      Open();
      throw;
    }
    Close();
    SetExclusive(exclusive);
    Open();
  } else {
    ::PackTable(this);
  }
}

void TMTable::ShowDeleted(bool show) {
  CheckActive();
  DataSetShowDeleted(this, show);
}

void TMTable::DeleteAll() {
  _DebugWriteNewInfo("DeleteAll()->begin");
  CheckActive();
  CheckBrowseMode();
  CURProps props;
  CheckDbi(DbiGetCursorProps(Handle(), props));
  DisableControls();
  try {
    First();
    while (!Eof() && !IsEmpty()) {
      // The row id tells whether Delete() moved on. Where deleted records stay visible, Next()
      // must step past them. Elsewhere the following record should move up: after row 5, finding
      // row 6 continues the loop, but finding row 5 again ends it, which prevents an endless loop.
      std::int64_t at = RecordRowId(ActiveBuffer());
      Delete();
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

// Deletes the named indexes first, then the unnamed primary index.
void TMTable::DeleteIndexes() {
  _DebugWriteNewInfo("DeleteIndexes()->begin");
  bool wasOpen = Active(), exclusive = Exclusive();
  if (wasOpen) {
    UpdateIndexDefs();
    // An open table without indexes leaves here, before it is closed or its exclusive setting
    // changes.
    if (IndexDefs().Count() == 0) return;
  }
  // False only when the table was already open exclusively; it then stays open throughout and
  // needs no restoring.
  bool reopened = !(wasOpen && exclusive);
  try {
    if (reopened) {
      if (Active()) Close();
      SetExclusive(true);
      Open();
    }
    UpdateIndexDefs();
    bool primary = false;
    // Each pass deletes the first named index and reads the definitions again, since positions
    // shift. With definitions "", "A", "B" it deletes A, then B, then finds only the unnamed one
    // and breaks with primary set.
    while (IndexDefs().Count() > 0) {
      int named = -1;
      for (int i = 0; i < IndexDefs().Count(); ++i) {
        if (IndexDefs().Items(i)->Name.empty()) {
          primary = true;
        } else if (named < 0) {
          named = i;
        }
      }
      if (named < 0) break;
      AnsiString name = IndexDefs().Items(named)->Name;
      // An index in use is deselected before it is deleted.
      if (IndexName() == name) SetIndexName("");
      DeleteIndex(name);
      UpdateIndexDefs();
    }
    if (primary) DeleteIndex("");
  } catch (...) {
    if (reopened) {
      Close();
      SetExclusive(exclusive);
      if (wasOpen) Open();
    }
    throw;
  }
  if (reopened) {
    Close();
    SetExclusive(exclusive);
    if (wasOpen) Open();
  }
  _DebugWriteNewInfo("DeleteIndexes()->end");
}

void TMTable::RebuildIndexes() {
  bool wasOpen = Active(), exclusive = Exclusive();
  // As in DeleteIndexes(), a table already open exclusively is reindexed in place; one that was
  // closed is opened for the work and left closed afterwards.
  bool reopen = !(wasOpen && exclusive);
  try {
    if (reopen) {
      if (Active()) Close();
      SetExclusive(true);
      Open();
    }
    ReindexTable(this);
  } catch (...) {
    if (reopen) {
      Close();
      SetExclusive(exclusive);
      if (wasOpen) Open();
    }
    throw;
  }
  if (reopen) {
    Close();
    SetExclusive(exclusive);
    if (wasOpen) Open();
  }
  _DebugWriteNewInfo("RebuildIndexes()");
}

void TMTable::OpenDetach() {
  _DebugWriteNewInfo("OpenDetach()");
  // A local object, so its destructor runs DeinitDetach() on return and also when Open() raises.
  TDetachMDXIndex detach;
  detach.InitDetach();
  Open();
}
