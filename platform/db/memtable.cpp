// TMemoryTable over an in-memory engine table.
#include "platform/db/memtable.h"

#include "platform/rtl/classinfo.h"

// Opening builds a temporary engine table from the current field and index definitions and puts a
// cursor on it, so the definitions must be in place before the open. Copying a structure fills
// them from another dataset, and the batch move chains copy, open and transfer.
ZOT_CLASS_INFO(TMemoryTable) {}

TMemoryTable::TMemoryTable(TComponent* owner) : TTable(owner) {}

TMemoryTable::~TMemoryTable() {
  Destroying();
  if (Active()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

std::unique_ptr<dbe::Cursor> TMemoryTable::CreateHandle() {
  std::shared_ptr<dbe::Table> t = dbe::Table::CreateTemporary(TableInfoFromDefs(), true);
  // The table arrives already held, so a cursor that cannot be made must give that hold back.
  try {
    return std::make_unique<dbe::Cursor>(t, dbe::OpenMode::Shared);
  } catch (...) {
    t->Release(dbe::OpenMode::Shared);
    throw;
  }
}

void TMemoryTable::InternalInitFieldDefs() {
  // Closed, the definitions are the ones given; open, those of the table.
  if (cursor_) TTable::InternalInitFieldDefs();
}

void TMemoryTable::CopyStructure(TDataSet* source) {
  CheckInactive();
  FieldDefs().Clear();
  IndexDefs().Clear();
  if (!source->Active()) {
    FieldDefs().Assign(&source->FieldDefs());
    return;
  }
  for (int i = 0; i < source->FieldCount(); ++i) {
    TField* f = source->Fields()[i];
    // Calculated and lookup fields have no stored column to copy.
    if (f->FieldKind() != fkData) continue;
    TFieldDef* src = source->FieldDefs().IndexOf(f->FieldName()) >= 0 ? source->FieldDefs().Find(f->FieldName())
                                                                       : nullptr;
    // An auto-increment field becomes a plain integer in the copy.
    TFieldDef* d = FieldDefs().Add(f->FieldName(), f->DataType() == ftAutoInc ? ftInteger : f->DataType(),
                                   src ? src->Size : f->Size(), f->Required());
    if (src) d->Precision = src->Precision;
  }
}

int TMemoryTable::BatchMove(TBDEDataSet* source, TBatchMode mode, int recordCount) {
  // The table stays open: closed, its records would be gone.
  if (mode == batCopy) {
    // CopyStructure refuses an open table. The source is opened for its fields and closed again
    // only if it was closed before.
    Close();
    bool was = source->Active();
    source->Open();
    CopyStructure(source);
    if (!was) source->Close();
    mode = batAppend;
  }
  Open();
  TBatchMove move(nullptr);
  move.SetSource(source);
  move.SetDestination(this);
  move.SetMode(mode);
  move.RecordCount = recordCount;
  move.Execute();
  return move.MovedCount();
}

void TMemoryTable::GotoRecord(int recordNo) { SetRecNo(recordNo); }
