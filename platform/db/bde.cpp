// The record-level services over engine cursors: records, fields, keys,
// positions, counts and cursor properties. Engine errors become result codes
// here; the error itself is kept for Check (dbierrors.h).
#include "platform/db/bde.h"

#include <cstring>

#include "platform/db/bde_p.h"
#include "platform/db/recordlayout.h"

namespace {

using dbe::Cursor;
using dbe::Guard;
using dbe::RecordLayout;

// Hands out one buffer per thread, sized to the cursor's record, for services whose caller passed
// none. The next call on the same thread overwrites or moves it, so the pointer must not be kept
// beyond the service that asked for it.
std::uint8_t* Scratch(const Cursor* c) {
  thread_local std::vector<std::uint8_t> buf;
  buf.resize(static_cast<std::size_t>(c->Layout().RecordSize()));
  return buf.data();
}

// Takes the record number and sequence number from the cursor but the delete flag from rec, so the
// cursor must still stand on the record that rec was read from.
void FillProps(Cursor* c, const std::uint8_t* rec, RECProps* props) {
  if (!props) return;
  *props = RECProps{};
  props->iPhyRecNum = c->RowId();
  props->bDeleteFlag = c->Layout().IsDeleted(rec);
  // Sequence numbers are those of Paradox tables; finding one walks the
  // records before it.
  if (c->GetTable().Kind() == dbe::TableKind::Paradox) props->iSeqNum = c->SeqNo();
}

// Adds up the fixed lengths of the key fields, which is exactly the number of bytes DbiExtractKey
// writes. Key fields of 10 and 4 bytes give 14; a cursor without key fields gives 0.
int KeySize(const Cursor* c) {
  int n = 0;
  for (int k = 0; k < c->KeyFieldCount(); ++k) n += c->Layout().Field(c->KeyField(k)).Length;
  return n;
}

const char* TypeName(dbe::TableKind k) {
  switch (k) {
    case dbe::TableKind::DBase: return "DBASE";
    case dbe::TableKind::FoxPro: return "FOXPRO";
    case dbe::TableKind::Ascii: return "ASCIIDRV";
    default: return "PARADOX";
  }
}

// The width and decimals a field descriptor reports for a number field
// created without them.
void DefaultUnits(const dbe::FieldDesc& f, int& units1, int& units2) {
  // A width given at creation wins and keeps its own decimals. ftFloat with Size 8 and Units2 2
  // stays 8 and 2, while with Size 0 it becomes 20 and 4.
  units1 = f.Size;
  units2 = f.Units2;
  if (units1 > 0) return;
  switch (f.Type) {
    case ftSmallint: units1 = 6; break;
    case ftWord: units1 = 5; break;
    case ftInteger: case ftAutoInc: units1 = 11; break;
    case ftLargeint: units1 = 20; break;
    case ftFloat: case ftCurrency: units1 = 20; units2 = 4; break;
    default: break;
  }
}

// Several field types share one logical type and are told apart by the sub-type: ftInteger and
// ftAutoInc both give fldINT32, the latter with fldstAUTOINC. The sub-type is cleared first, so a
// case sets it only where it needs one.
void LogicalType(TFieldType t, int& type, int& sub) {
  sub = 0;
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: type = fldZSTRING; break;
    case ftDate: type = fldDATE; break;
    case ftBoolean: type = fldBOOL; break;
    case ftSmallint: type = fldINT16; break;
    case ftInteger: type = fldINT32; break;
    case ftAutoInc: type = fldINT32; sub = fldstAUTOINC; break;
    case ftWord: type = fldUINT16; break;
    case ftLargeint: type = fldINT64; break;
    case ftFloat: type = fldFLOAT; break;
    case ftCurrency: type = fldFLOAT; sub = fldstMONEY; break;
    case ftBCD: type = fldBCD; break;
    case ftBytes: type = fldBYTES; break;
    case ftVarBytes: type = fldVARBYTES; break;
    case ftTime: type = fldTIME; break;
    case ftDateTime: type = fldTIMESTAMP; break;
    case ftMemo: type = fldBLOB; sub = fldstMEMO; break;
    case ftFmtMemo: type = fldBLOB; sub = fldstFMTMEMO; break;
    case ftGraphic: type = fldBLOB; sub = fldstGRAPHIC; break;
    case ftParadoxOle: type = fldBLOB; sub = fldstOLEOBJ; break;
    case ftDBaseOle: type = fldBLOB; sub = fldstDBSOLEOBJ; break;
    case ftTypedBinary: type = fldBLOB; sub = fldstTYPEDBINARY; break;
    case ftBlob: type = fldBLOB; sub = fldstBINARY; break;
    default: type = fldUNKNOWN;
  }
}

// Locks the current record for a write unless the cursor holds its lock;
// true when it took the lock here.
bool LockForWrite(Cursor* c) {
  // A lock held from before belongs to an earlier call and should outlive this write, so the
  // caller is told not to release it.
  if (c->HoldsLock()) return false;
  c->LockCurrent();
  return true;
}

}  // namespace

DBIResult DbiGetCursorProps(hDBICur c, CURProps& p) {
  if (!c) return DBIERR_INVALIDHNDL;
  const dbe::Table& t = c->GetTable();
  // Starting from a fresh struct gives the members not set below their declared defaults, such as
  // iBookMarkSize 8, whatever the caller passed in.
  p = CURProps{};
  p.szName = t.IsTemporary() ? AnsiString() : AnsiString(t.Path());
  p.szTableType = TypeName(t.Kind());
  p.iFields = c->Layout().FieldCount();
  p.iRecSize = p.iRecBufSize = c->Layout().RecordSize();
  p.iKeySize = KeySize(c);
  p.iIndexes = static_cast<int>(t.Indexes().size());
  // The order is an index's place in the table's list; a negative one means that no index is in
  // use.
  p.bIndexed = c->Order() >= 0;
  p.bSoftDeletes = dbe::HasSoftDelete(t.Kind());
  p.bDeletedOn = c->ShowDeleted();
  p.bTempTable = t.IsTemporary();
  p.bExclusive = c->Mode() == dbe::OpenMode::Exclusive;
  p.bReadOnly = t.ReadOnly();
  p.iTblLevel = t.Level();
  p.iSeqNums = t.Kind() == dbe::TableKind::Paradox ? 1 : 0;
  return DBIERR_NONE;
}

DBIResult DbiGetFieldDescs(hDBICur c, std::vector<FLDDesc>& fields) {
  if (!c) return DBIERR_INVALIDHNDL;
  const RecordLayout& l = c->Layout();
  fields.clear();
  for (int i = 0; i < l.FieldCount(); ++i) {
    const dbe::FieldDesc& f = l.Field(i);
    FLDDesc d;
    d.iFldNum = i + 1;
    d.szName = f.Name;
    LogicalType(f.Type, d.iFldType, d.iSubType);
    // These types report the stored size and units as they are, even when zero; the remaining
    // types may get a usual width from DefaultUnits.
    if (dbe::IsStringType(f.Type) || f.Type == ftBytes || f.Type == ftVarBytes || f.Type == ftBCD) {
      d.iUnits1 = f.Size;
      d.iUnits2 = f.Units2;
    } else {
      DefaultUnits(f, d.iUnits1, d.iUnits2);
    }
    d.iOffset = f.Offset;
    d.iLen = f.Length;
    // The blank flags are the last bytes of the record, one per field in field order. In a 50-byte
    // record with 4 fields they lie at 46 to 49, so the second field (i = 1) has its flag at 47.
    d.iNullOffset = l.RecordSize() - l.FieldCount() + i;
    d.bRequired = f.Required;
    fields.push_back(d);
  }
  return DBIERR_NONE;
}

DBIResult DbiInitRecord(hDBICur c, pBYTE rec) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    c->InitRecord(rec);
    return DBIERR_NONE;
  });
}

DBIResult DbiGetField(hDBICur c, int iField, const std::uint8_t* rec, void* dest, bool* blank) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  const RecordLayout& l = c->Layout();
  // Callers count fields from 1 and the layout from 0. The check comes before any access to the
  // buffer, so 0 and FieldCount + 1 are refused.
  if (iField < 1 || iField > l.FieldCount()) return DBIERR_OUTOFRANGE;
  int i = iField - 1;
  bool b = l.IsBlank(rec, i);
  if (blank) *blank = b;
  // The field's whole fixed width is copied, however short the string in it, so dest must have
  // room for Length bytes. For a blob field dest is left untouched and only the blank flag is
  // told.
  if (dest && !dbe::IsBlobType(l.Field(i).Type)) std::memcpy(dest, l.Data(rec, i), l.Field(i).Length);
  return DBIERR_NONE;
}

DBIResult DbiPutField(hDBICur c, int iField, pBYTE rec, const void* src) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  const RecordLayout& l = c->Layout();
  if (iField < 1 || iField > l.FieldCount()) return DBIERR_OUTOFRANGE;
  int i = iField - 1;
  const dbe::FieldDesc& f = l.Field(i);
  // Tested before the blob check, so a blob field can be made blank here although a value for it
  // is refused.
  if (!src) {
    l.SetBlank(rec, i, true);
    return DBIERR_NONE;
  }
  if (dbe::IsBlobType(f.Type)) return DBIERR_NA;  // blob data goes through the dataset
  if (dbe::IsStringType(f.Type)) {
    auto s = static_cast<const char*>(src);
    // The scan for the NUL stops at the field's length, so a source string that fills the field
    // needs no terminator. For a field of length 10, at most 10 characters are passed on.
    l.PutString(rec, i, std::string_view(s, strnlen(s, static_cast<std::size_t>(f.Length))));
    return DBIERR_NONE;
  }
  // Nothing is converted: src must hold Length bytes already in the record's encoding. The flag is
  // cleared as well, because a field whose flag is set reads as blank whatever its data.
  std::memcpy(l.Data(rec, i), src, static_cast<std::size_t>(f.Length));
  l.SetBlank(rec, i, false);
  return DBIERR_NONE;
}

DBIResult DbiGetRecord(hDBICur c, DBILockType lock, pBYTE rec, RECProps* props) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    // The cursor needs somewhere to put the record even when the caller wants only the lock or the
    // properties.
    std::uint8_t* buf = rec ? rec : Scratch(c);
    if (lock == dbiWRITELOCK) {
      // The position is checked before locking, as there is no record to lock off either end; the
      // code tells which end it is.
      if (!c->OnRecord()) return c->AtBof() ? DBIERR_BOF : (c->AtEof() ? DBIERR_EOF : DBIERR_NOCURRREC);
      LockForWrite(c);
      c->Invalidate();  // the locked record is read again from the file
    }
    DBIResult r = c->Current(buf);
    if (r != DBIERR_NONE) return r;
    // The caller's image carries the blob values (docs/db-storage.md).
    if (rec) c->CaptureBlobs(buf);
    FillProps(c, buf, props);
    return DBIERR_NONE;
  });
}

namespace {
DBIResult Move(hDBICur c, int dir, DBILockType lock, pBYTE rec, RECProps* props) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    std::uint8_t* buf = rec ? rec : Scratch(c);
    // The step comes first and its code is returned as it is, so running off an end asks for no
    // lock.
    DBIResult r = dir > 0 ? c->Next(buf) : c->Prior(buf);
    if (r != DBIERR_NONE) return r;
    if (lock == dbiWRITELOCK) {
      LockForWrite(c);
      // The image from the step was read before the lock was held and another user may have
      // changed the record since. It is dropped and read again under the lock.
      c->Invalidate();
      if ((r = c->Current(buf)) != DBIERR_NONE) return r;
    }
    FillProps(c, buf, props);
    return DBIERR_NONE;
  });
}
}  // namespace

DBIResult DbiGetNextRecord(hDBICur c, DBILockType lock, pBYTE rec, RECProps* props) {
  return Move(c, 1, lock, rec, props);
}

DBIResult DbiGetPriorRecord(hDBICur c, DBILockType lock, pBYTE rec, RECProps* props) {
  return Move(c, -1, lock, rec, props);
}

DBIResult DbiModifyRecord(hDBICur c, pBYTE rec, bool bFreeLock) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    // A lock taken here is released after the write whatever bFreeLock says; one the caller
    // already held is released only when bFreeLock asks for it.
    bool took = LockForWrite(c);
    try {
      c->Modify(rec);
    } catch (...) {
      // After a failed write only a lock taken here is given back. The caller's own lock stays, so
      // the record can be corrected and written again.
      if (took) c->UnlockCurrent();
      throw;
    }
    if (bFreeLock || took) c->UnlockCurrent();
    return DBIERR_NONE;
  });
}

DBIResult DbiAppendRecord(hDBICur c, pBYTE rec) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    c->Insert(rec);
    return DBIERR_NONE;
  });
}

DBIResult DbiInsertRecord(hDBICur c, DBILockType lock, pBYTE rec) {
  if (!c || !rec) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    c->Insert(rec);
    // The lock follows the insert because before it there is no record to lock. It falls on the
    // record the cursor stands on afterwards.
    if (lock == dbiWRITELOCK) c->LockCurrent();
    return DBIERR_NONE;
  });
}

DBIResult DbiDeleteRecord(hDBICur c, pBYTE rec) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    // The image is fetched while the record still exists; if that read fails, nothing is deleted.
    if (rec) {
      DBIResult r = c->Current(rec);
      if (r != DBIERR_NONE) return r;
    }
    if (!c->OnRecord()) return DBIERR_NOCURRREC;
    LockForWrite(c);
    c->Delete();  // releases the lock
    return DBIERR_NONE;
  });
}

DBIResult DbiUndeleteRecord(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    if (!dbe::HasSoftDelete(c->GetTable().Kind())) return DBIERR_NA;
    std::uint8_t* cur = Scratch(c);
    DBIResult r = c->Current(cur);
    if (r != DBIERR_NONE) return r;
    if (!c->Layout().IsDeleted(cur)) return DBIERR_NA;  // not a deleted record
    c->Undelete();
    return DBIERR_NONE;
  });
}

DBIResult DbiWriteBlock(hDBICur c, std::uint32_t* piRecords, const std::uint8_t* buf) {
  // A null buffer is accepted only with a count of zero, where the loop below never touches it.
  if (!c || !piRecords || (!buf && *piRecords)) return DBIERR_INVALIDHNDL;
  const std::uint32_t total = *piRecords;
  const auto size = static_cast<std::size_t>(c->Layout().RecordSize());
  // Kept outside the guarded body so that the count survives an exception. It grows only after an
  // insert has returned: when the third of five records fails, *piRecords comes back as 2.
  std::uint32_t done = 0;
  dbe::Table& t = c->GetTable();
  DBIResult r = Guard([&] {
    // One transaction for the block unless the table keeps one open (an
    // exclusive table); what went in before a failure stays.
    bool own = !t.OpenedExclusive();
    if (own) t.StartTransaction();
    try {
      // Each record goes through a private copy, since the caller's block is const and Insert is
      // given a writable buffer.
      std::vector<std::uint8_t> rec(size);
      for (; done < total; ++done) {
        std::memcpy(rec.data(), buf + done * size, size);
        c->Insert(rec.data());
      }
    } catch (...) {
      // Committed rather than rolled back, so that the records counted in done are really in the
      // table when the error is reported.
      if (own) t.Commit();
      throw;
    }
    if (own) t.Commit();
    return DBIERR_NONE;
  });
  *piRecords = done;
  return r;
}

DBIResult DbiRelRecordLock(hDBICur c, bool bAll) {
  if (!c) return DBIERR_INVALIDHNDL;
  if (bAll) c->UnlockAllRecords();
  else c->UnlockCurrent();
  return DBIERR_NONE;
}

DBIResult DbiSetToBegin(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  c->SetToBegin();
  return DBIERR_NONE;
}

DBIResult DbiSetToEnd(hDBICur c) {
  if (!c) return DBIERR_INVALIDHNDL;
  c->SetToEnd();
  return DBIERR_NONE;
}

DBIResult DbiSetToRecordNo(hDBICur c, std::int64_t recNo) {
  if (!c) return DBIERR_INVALIDHNDL;
  // Record numbers start at 1, so a lower one lies before the first record and is answered without
  // a seek.
  if (recNo < 1) return DBIERR_BOF;
  return Guard([&] { return c->SetToRowId(recNo); });
}

DBIResult DbiGetSeqNo(hDBICur c, std::int64_t& seq) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    seq = c->SeqNo();
    // A negative sequence number is the cursor's way of saying that it stands on no record.
    return seq < 0 ? DBIERR_NOCURRREC : DBIERR_NONE;
  });
}

DBIResult DbiSetToSeqNo(hDBICur c, std::int64_t seq) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] { return c->SetToSeqNo(seq); });
}

DBIResult DbiExtractKey(hDBICur c, const std::uint8_t* rec, pBYTE key) {
  if (!c || !key) return DBIERR_INVALIDHNDL;
  // The key's format comes from the current index, so without key fields there is none to write.
  if (c->KeyFieldCount() == 0) return DBIERR_NOASSOCINDEX;
  return Guard([&] {
    // With no record given, the current one is read into the thread's scratch buffer, which stays
    // valid here because nothing below asks for it again.
    if (!rec) {
      std::uint8_t* cur = Scratch(c);
      DBIResult r = c->Current(cur);
      if (r != DBIERR_NONE) return r;
      rec = cur;
    }
    const RecordLayout& l = c->Layout();
    std::uint8_t* p = key;
    for (int k = 0; k < c->KeyFieldCount(); ++k) {
      int i = c->KeyField(k);
      const dbe::FieldDesc& f = l.Field(i);
      // A blank field's data is zeros in the record already.
      std::memcpy(p, l.Data(rec, i), static_cast<std::size_t>(f.Length));
      // Folding stops at the first NUL or at the field's end. On such an index "Smith" and "SMITH"
      // therefore give the same bytes.
      if (c->KeyCaseInsensitive(k))
        for (int b = 0; b < f.Length && p[b]; ++b) p[b] = dbe::FoldUpper(p[b]);
      // Fields follow each other at their full width with no separators: with lengths 10 and 4 the
      // second starts at byte 10 of the key.
      p += f.Length;
    }
    return DBIERR_NONE;
  });
}

DBIResult DbiGetRecordForKey(hDBICur c, bool direct, int iFields, int iLen, const void* pKey, pBYTE rec) {
  if (!c || !pKey) return DBIERR_INVALIDHNDL;
  if (c->KeyFieldCount() == 0) return DBIERR_NOASSOCINDEX;
  return Guard([&] {
    const RecordLayout& l = c->Layout();
    // Zero, a negative count or more fields than the index has all mean the whole key.
    int fields = iFields <= 0 || iFields > c->KeyFieldCount() ? c->KeyFieldCount() : iFields;
    std::vector<std::uint8_t> key(static_cast<std::size_t>(l.RecordSize()));
    // Seek compares against a record image, so the key is built in one. The layout's plain blank
    // record is used here, not the cursor's, which may carry the constraint layer's defaults.
    l.InitRecord(key.data());
    if (direct) {
      // The direct key must hold the full widths of the first `fields` key fields, as p advances
      // by each field's length even when a string in it is shorter.
      auto p = static_cast<const std::uint8_t*>(pKey);
      for (int k = 0; k < fields; ++k) {
        int i = c->KeyField(k);
        const dbe::FieldDesc& f = l.Field(i);
        std::memcpy(l.Data(key.data(), i), p, static_cast<std::size_t>(f.Length));
        // A string key field ends at its NUL (as the field's value is read);
        // an empty one is blank.
        if (dbe::IsStringType(f.Type)) {
          std::uint8_t* d = l.Data(key.data(), i);
          // The scan leaves out the last byte, so a NUL always remains, and the rest is zeroed so
          // that leftovers cannot affect the comparison. In a field of length 6 holding "AB", a
          // NUL and "xyz", n is 2 and bytes 2 to 5 are cleared.
          std::size_t n = strnlen(reinterpret_cast<const char*>(d), static_cast<std::size_t>(f.Length - 1));
          std::memset(d + n, 0, static_cast<std::size_t>(f.Length) - n);
          l.SetBlank(key.data(), i, n == 0);
        } else {
          // Other types have no empty form in a direct key: all zeros search for the value zero,
          // not for a blank.
          l.SetBlank(key.data(), i, false);
        }
        p += f.Length;
      }
    } else {
      // Here pKey must be a whole record buffer of RecordSize bytes; its blank flags come along
      // with the data.
      std::memcpy(key.data(), pKey, key.size());
    }
    return c->Seek(key.data(), fields, iLen, Cursor::SeekMode::Exact, rec);
  });
}

DBIResult DbiScanRecords(hDBICur c, const std::function<bool(const std::uint8_t*, std::int64_t)>& sink) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    // The sink runs inside the guard, so an engine error it raises also ends the scan and becomes
    // the result code.
    c->ScanRows(sink);
    return DBIERR_NONE;
  });
}

DBIResult DbiGetRecordCount(hDBICur c, std::uint32_t& n) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    n = static_cast<std::uint32_t>(c->RecordCount());
    return DBIERR_NONE;
  });
}

DBIResult DbiGetExactRecordCount(hDBICur c, std::uint32_t& n) {
  if (!c) return DBIERR_INVALIDHNDL;
  return Guard([&] {
    n = static_cast<std::uint32_t>(c->ExactRecordCount());
    return DBIERR_NONE;
  });
}

DBIResult DbiValidateProp(hDBICur c, CursorProp prop, bool bSetting) {
  if (!c) return DBIERR_INVALIDHNDL;
  switch (prop) {
    // The deleted switch may be both read and set, but only on table kinds that keep deleted
    // records; the other two properties can only be read.
    case curSOFTDELETEON: return dbe::HasSoftDelete(c->GetTable().Kind()) ? DBIERR_NONE : DBIERR_NOTSUPPORTED;
    case curMAXFIELDID: case curTABLETYPE: return bSetting ? DBIERR_READONLYFLD : DBIERR_NONE;
  }
  return DBIERR_NOTSUPPORTED;
}

DBIResult DbiGetProp(hDBICur c, CursorProp prop, std::uint32_t& value) {
  if (!c) return DBIERR_INVALIDHNDL;
  switch (prop) {
    case curSOFTDELETEON: value = c->ShowDeleted() ? 1 : 0; return DBIERR_NONE;
    case curMAXFIELDID: value = static_cast<std::uint32_t>(c->Layout().FieldCount()); return DBIERR_NONE;
    case curTABLETYPE: value = static_cast<std::uint32_t>(c->GetTable().Kind()); return DBIERR_NONE;
  }
  return DBIERR_NOTSUPPORTED;
}

DBIResult DbiSetProp(hDBICur c, CursorProp prop, std::uint32_t value) {
  // Validation for setting lets only curSOFTDELETEON through and refuses a null cursor, which is
  // why the rest needs neither a switch nor a check. A further settable property would need its
  // own branch here.
  DBIResult r = DbiValidateProp(c, prop, true);
  if (r != DBIERR_NONE) return r;
  c->SetShowDeleted(value != 0);
  return DBIERR_NONE;
}
