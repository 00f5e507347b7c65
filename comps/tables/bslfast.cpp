// The incremental balance update, record by record: the case table of
// cache status x Stand-by row x entries record. The Stand-by rows are
// written as each cache entry is processed; the balance rows are read once
// (the first time a key is looked up), changed in memory in the same order
// and with the same arithmetic as row-by-row writes would apply, and
// written once each at the end, inside the same transaction.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "comps/tables/baltable.h"
#include "comps/tables/bslfast_p.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/resstrs.h"
#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"

namespace {

const char* const kTrace[] = {
    "",
    "switch->case(rsModified)->if( result == DBIERR_NONE )->else(emergency), return false",
    "switch->case(rsModified)->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE )(db)->else, return false",
    "switch->case(rsModified)->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE )(kr)->else, return false",
    "switch->case(rsInserted)->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE )(db)->else, return false",
    "switch->case(rsInserted)->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE )(kr)->else, return false",
    "switch->case(rsDeleted)->if( result == DBIERR_NONE )(db)->else, return false",
    "switch->case(rsDeleted)->if( result == DBIERR_NONE )(kr)->else, return false",
    "switch->case(rsUnmodified)->if( result == DBIERR_NONE )->if( !rpPD.bDeleteFlag ), return false",
    "switch->case(rsUnmodified)->if( rpPD.bDeleteFlag )->else->if( rpSt.bDeleteFlag )->else->if( result == "
    "DBIERR_NONE )(db)->else, return false",
    "switch->case(rsUnmodified)->if( rpPD.bDeleteFlag )->else->if( rpSt.bDeleteFlag )->else->if( result == "
    "DBIERR_NONE )(kr)->else, return false",
    "switch->case(rsUnmodified)->if( rpPD.bDeleteFlag )->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE "
    ")(db)->else, return false",
    "switch->case(rsUnmodified)->if( rpPD.bDeleteFlag )->if( rpSt.bDeleteFlag )->else->if( result == DBIERR_NONE "
    ")(kr)->else, return false",
};

using Stop = bslfast::Stop;

void Ok(DBIResult rc) {
  if (rc != DBIERR_NONE) DbiError(rc);
}

}  // namespace

void TBslExec::FastRun::Begin() {
  balSize_ = balBuf.size();
  keyLen_ = 0;
  const dbe::RecordLayout& l = bc->Layout();
  bool integerKey = true;
  for (int k = 0; k < bc->KeyFieldCount(); ++k) {
    const dbe::FieldDesc& f = l.Field(bc->KeyField(k));
    keyLen_ += static_cast<std::size_t>(f.Length);
    TFieldType t = f.Type;
    integerKey = integerKey && (t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint);
  }
  // A filter or range may depend on the amounts: then every lookup goes to
  // the file and every change is written at once.
  direct_ = bc->HasFilter() || bc->HasRange();
  intKey_ = integerKey && bc->KeyFieldCount() == n;
  for (int i = 0; i < n && intKey_; ++i) {
    int len = l.Field(bc->KeyField(i)).Length;
    intKey_ = bc->KeyField(i) == balKey[i] - 1 && sc->Layout().Field(stDb[i] - 1).Length == len &&
              sc->Layout().Field(stKr[i] - 1).Length == len;
  }
  if (direct_ || !integerKey) return;
  // A walk over every balance row costs about as much as looking up a
  // sixth of them one by one: once that many keys were looked up, the run
  // reads them all. Only integer keys are matched in memory (their stored
  // bytes are their value; texts compare by collation).
  std::uint32_t count = 0;
  if (DbiGetRecordCount(bc, count) == DBIERR_NONE) walkAfter_ = std::max<std::size_t>(count / 6, 16);
}

void TBslExec::FastRun::ReadAllRows() {
  const dbe::RecordLayout& l = bc->Layout();
  const auto size = static_cast<std::size_t>(l.RecordSize());
  DBIResult failed = DBIERR_NONE;
  // In physical order: of rows with equal keys the first taken is the one
  // a lookup finds (the index orders them so); a row already in memory
  // keeps the run's changes (TakeRow keeps the first of both).
  Ok(DbiScanRecords(bc, [&](const std::uint8_t* rec, std::int64_t recNo) {
    std::memcpy(balBuf.data(), rec, size);
    bool whole = true;
    for (int k = 0; k < bc->KeyFieldCount(); ++k) whole = whole && !l.IsBlank(balBuf.data(), bc->KeyField(k));
    if (whole) {
      failed = DbiExtractKey(bc, balBuf.data(), scratch.data());
      if (failed != DBIERR_NONE) return false;
      key_.assign(reinterpret_cast<const char*>(scratch.data()), keyLen_);
    }
    TakeRow(recNo, whole);
    return true;
  }));
  Ok(failed);
  all_ = true;
}

void TBslExec::FastRun::Trace(int no) {
  if (pd->TraceOn()) pd->_DebugWriteInfo(kTrace[no], {}, {});
}

void TBslExec::FastRun::Get(hDBICur c, int f, const std::uint8_t* buf) {
  bool blank = true;
  std::fill(scratch.begin(), scratch.end(), 0);
  Ok(DbiGetField(c, f, buf, scratch.data(), &blank));
}

double TBslExec::FastRun::GetFloat(hDBICur c, int f, const std::uint8_t* buf) {
  bool blank = true;
  double v = 0;
  Ok(DbiGetField(c, f, buf, &v, &blank));
  return blank ? 0.0 : v;  // a blank amount counts as zero
}

// Puts one side's key of a Stand-by image into balBuf's key fields.
// Answers whether every key value is present (a blank key is searched as
// the engine searches it, never answered from memory).
bool TBslExec::FastRun::PutKey(bool debit, const std::uint8_t* image) {
  bool whole = true;
  const dbe::RecordLayout& l = bc->Layout();
  for (int i = 0; i < n; ++i) {
    bool blank = true;
    std::fill(scratch.begin(), scratch.end(), 0);
    Ok(DbiGetField(sc, debit ? stDb[i] : stKr[i], image, scratch.data(), &blank));
    Ok(DbiPutField(bc, balKey[i], balBuf.data(), blank ? nullptr : scratch.data()));
    if (blank || (dbe::IsStringType(l.Field(balKey[i] - 1).Type) && scratch[0] == 0)) whole = false;
  }
  return whole;
}

std::uint8_t* TBslExec::FastRun::Current() {
  return direct_ ? balBuf.data() : images_.data() + cur_ * balSize_;
}

void TBslExec::FastRun::TakeCurrentRow(bool keyed) {
  if (!direct_) TakeRow(bc->RowId(), keyed);
}

void TBslExec::FastRun::TakeRow(std::int64_t rowid, bool keyed) {
  auto [it, added] = byRowid_.try_emplace(rowid, rows_.size());
  if (added) {
    rows_.push_back({rowid, false});
    images_.insert(images_.end(), balBuf.begin(), balBuf.end());
    read_.insert(read_.end(), balBuf.begin(), balBuf.end());
  }
  cur_ = it->second;
  if (keyed) byKey_.emplace(key_, cur_);
}

// Finds the balance row of one side of the Stand-by image: from memory when
// the run has found it before, else by a key lookup (the tables are open
// exclusively: what the lookup reads is what a locked read would give).
DBIResult TBslExec::FastRun::MakeBalKey(bool debit) {
  if (walkAfter_ && !all_ && (walkNow_ || seeks_ >= walkAfter_)) ReadAllRows();
  if (intKey_ && !direct_) {
    // A key found before is taken from memory without building a balance
    // record (a blank key field takes the way below).
    const dbe::RecordLayout& l = sc->Layout();
    bool whole = true;
    key_.clear();
    for (int i = 0; i < n && whole; ++i) {
      int f = (debit ? stDb[i] : stKr[i]) - 1;
      whole = !l.IsBlank(stBuf.data(), f);
      key_.append(reinterpret_cast<const char*>(l.Data(stBuf.data(), f)), static_cast<std::size_t>(l.Field(f).Length));
    }
    if (whole) {
      auto it = byKey_.find(key_);
      if (it != byKey_.end()) {
        cur_ = it->second;
        return DBIERR_NONE;
      }
    }
  }
  Ok(DbiInitRecord(bc, balBuf.data()));
  bool whole = PutKey(debit, stBuf.data());
  std::fill(scratch.begin(), scratch.end(), 0);
  if (DbiExtractKey(bc, balBuf.data(), scratch.data()) != DBIERR_NONE) DatabaseError(SExtractKeyError);
  bool keyed = whole && !direct_;
  if (keyed) {
    key_.assign(reinterpret_cast<const char*>(scratch.data()), keyLen_);
    auto it = byKey_.find(key_);
    if (it != byKey_.end()) {
      cur_ = it->second;
      return DBIERR_NONE;
    }
    if (all_) return DBIERR_RECNOTFOUND;
    ++seeks_;
  }
  DBIResult r = DbiGetRecordForKey(bc, true, 0, 0, scratch.data(), balBuf.data());
  if (r == DBIERR_NONE) TakeCurrentRow(keyed);
  return r;
}

void TBslExec::FastRun::AppendToBal(bool debit) {
  Ok(DbiInitRecord(bc, balBuf.data()));
  bool whole = PutKey(debit, stBuf.data());
  for (int j = 0; j < m; ++j) {
    double v = GetFloat(sc, stSum[j], stBuf.data()), zero = 0, neg = -v;
    Ok(DbiPutField(bc, balDb[j], balBuf.data(), debit ? &v : &zero));
    Ok(DbiPutField(bc, balKr[j], balBuf.data(), debit ? &zero : &v));
    Ok(DbiPutField(bc, balSld[j], balBuf.data(), debit ? &v : &neg));
  }
  Ok(DbiAppendRecord(bc, balBuf.data()));
  // The new row as the file holds it; a later lookup of its key finds it
  // there once and then in memory (at once when every row is in memory).
  if (!direct_) {
    Ok(DbiGetRecord(bc, dbiNOLOCK, balBuf.data(), nullptr));
    bool keyed = all_ && whole;
    if (keyed) {
      Ok(DbiExtractKey(bc, balBuf.data(), scratch.data()));
      key_.assign(reinterpret_cast<const char*>(scratch.data()), keyLen_);
    }
    TakeCurrentRow(keyed);
  }
}

// Moves the current balance row by one side of the Stand-by image. The
// amounts are ftFloat, 8 bytes (TestNumberFields checked them before the
// run): read and written in place as GetFloat and DbiPutField would.
void TBslExec::FastRun::AddSub(bool add, bool debit) {
  std::uint8_t* row = Current();
  const dbe::RecordLayout& sl = sc->Layout();
  const dbe::RecordLayout& bl = bc->Layout();
  auto get = [](const dbe::RecordLayout& l, int f, const std::uint8_t* rec) {
    double v = 0;
    if (!l.IsBlank(rec, f - 1)) std::memcpy(&v, l.Data(rec, f - 1), sizeof v);
    return v;  // a blank amount counts as zero
  };
  auto put = [&](int f, double v) {
    std::memcpy(bl.Data(row, f - 1), &v, sizeof v);
    bl.SetBlank(row, f - 1, false);
  };
  for (int j = 0; j < m; ++j) {
    const int turnover = debit ? balDb[j] : balKr[j];
    double v = get(sl, stSum[j], stBuf.data());
    if (!add) v = -v;
    double t = get(bl, turnover, row) + v;
    double s = get(bl, balSld[j], row) + (debit ? v : -v);
    put(turnover, t);
    put(balSld[j], s);
  }
  if (direct_) Ok(DbiModifyRecord(bc, row, true));
  else rows_[cur_].dirty = true;
}

void TBslExec::FastRun::Flush() {
  if (direct_) return;
  std::vector<std::size_t> dirty;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].dirty) dirty.push_back(i);
  std::sort(dirty.begin(), dirty.end(), [&](std::size_t a, std::size_t b) { return rows_[a].rowid < rows_[b].rowid; });
  const auto size = static_cast<std::size_t>(bc->Layout().RecordSize());
  for (std::size_t i : dirty) {
    // A row whose changes cancelled out (the same cache applied again)
    // keeps what it has.
    if (std::memcmp(images_.data() + i * balSize_, read_.data() + i * balSize_, size) == 0) continue;
    // The row is there as the run read it: the run found it or appended
    // it, rows are only ever added meanwhile, and this is its only write.
    Ok(bc->SetToReadRow(read_.data() + i * balSize_, rows_[i].rowid));
    Ok(DbiModifyRecord(bc, images_.data() + i * balSize_, true));
  }
}

void TBslExec::FastRun::RemoveOld(int traceDb, int traceKr) {
  for (bool debit : {true, false}) {
    if (MakeBalKey(debit) != DBIERR_NONE) {
      Trace(debit ? traceDb : traceKr);
      throw Stop{};
    }
    AddSub(false, debit);
  }
}

void TBslExec::FastRun::AddNew() {
  for (bool debit : {true, false}) {
    if (MakeBalKey(debit) == DBIERR_NONE)
      AddSub(true, debit);
    else
      AppendToBal(debit);
  }
}

// The entries record's values into the Stand-by buffer: what reading each
// field (DbiGetField) and putting it (DbiPutField) does, without the
// round trip through the scratch buffer.
void TBslExec::FastRun::FillStand() {
  Ok(DbiInitRecord(sc, stBuf.data()));
  const dbe::RecordLayout& from = pc->Layout();
  const dbe::RecordLayout& to = sc->Layout();
  auto copy = [&](int fromNo, int toNo) {
    const int i = fromNo - 1, j = toNo - 1;
    const dbe::FieldDesc& f = from.Field(i);
    const dbe::FieldDesc& t = to.Field(j);
    if (dbe::IsBlobType(f.Type) || dbe::IsBlobType(t.Type)) {
      bool blank = true;
      std::fill(scratch.begin(), scratch.end(), 0);
      Ok(DbiGetField(pc, fromNo, pdBuf.data(), scratch.data(), &blank));
      Ok(DbiPutField(sc, toNo, stBuf.data(), blank ? nullptr : scratch.data()));
      return;
    }
    if (from.IsBlank(pdBuf.data(), i)) {
      to.SetBlank(stBuf.data(), j, true);
      return;
    }
    const auto* src = from.Data(pdBuf.data(), i);
    const auto fromLen = static_cast<std::size_t>(f.Length), toLen = static_cast<std::size_t>(t.Length);
    if (dbe::IsStringType(t.Type)) {
      auto s = reinterpret_cast<const char*>(src);
      to.PutString(stBuf.data(), j, std::string_view(s, strnlen(s, std::min(fromLen, toLen))));
      return;
    }
    std::uint8_t* dst = to.Data(stBuf.data(), j);
    std::memcpy(dst, src, std::min(fromLen, toLen));
    if (toLen > fromLen) std::memset(dst + fromLen, 0, toLen - fromLen);
    to.SetBlank(stBuf.data(), j, false);
  };
  for (int i = 0; i < n; ++i) {
    copy(pdDb[i], stDb[i]);
    copy(pdKr[i], stKr[i]);
  }
  for (int j = 0; j < m; ++j) copy(pdSum[j], stSum[j]);
  copy(pdStamp, stStamp);
}

void TBslExec::FastRun::Copy() {
  const auto size = static_cast<std::size_t>(sc->Layout().RecordSize());
  stRead_.assign(stBuf.begin(), stBuf.begin() + static_cast<std::ptrdiff_t>(size));
  FillStand();
  // A row that already holds the record (the same cache applied again)
  // is not written.
  if (std::memcmp(stRead_.data(), stBuf.data(), size) == 0) return;
  Ok(DbiModifyRecord(sc, stBuf.data(), true));
}

void TBslExec::FastRun::NewRow() {
  FillStand();
  Ok(DbiAppendRecord(sc, stBuf.data()));
}

bool TBslExec::FastRun::Prefetch(const std::vector<std::pair<std::int32_t, TRecordStatus>>& todo) {
  // At most 64 MiB of records are kept; the rest are read as processed.
  constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  const std::size_t size = pdBuf.size();
  const dbe::RecordLayout& l = pc->Layout();
  std::unordered_set<std::string> keys;
  std::string key;
  std::size_t standWrites = 0;
  for (const auto& [recNo, status] : todo) {
    if ((prefetched_ + 1) * size > kMaxBytes) break;
    if (DbiSetToRecordNo(pc, recNo) != DBIERR_NONE) break;
    // No record properties: a Paradox row's sequence number costs a walk;
    // the deletion flag is in the record.
    if (DbiGetRecord(pc, dbiNOLOCK, pdBuf.data(), nullptr) != DBIERR_NONE) break;
    pdImages_.insert(pdImages_.end(), pdBuf.begin(), pdBuf.end());
    ++prefetched_;
    if (status > rsDeleted) continue;
    ++standWrites;
    if (status == rsDeleted || l.IsDeleted(pdBuf.data())) continue;
    // The balance keys the record goes to (the keys it leaves are
    // reckoned as many).
    for (const std::vector<int>* side : {&pdDb, &pdKr}) {
      key.clear();
      for (int f : *side) {
        key.push_back(l.IsBlank(pdBuf.data(), f - 1) ? 0 : 1);
        key.append(reinterpret_cast<const char*>(l.Data(pdBuf.data(), f - 1)),
                   static_cast<std::size_t>(l.Field(f - 1).Length));
      }
      keys.insert(key);
    }
  }
  // Keys enough to make the walk pay are known to come: it is taken at the
  // first lookup.
  walkNow_ = walkAfter_ && keys.size() >= walkAfter_;
  return 2 * keys.size() < standWrites;
}

void TBslExec::FastRun::Process(std::size_t index, std::int32_t recNo, TRecordStatus status) {
  if (index < prefetched_) {
    std::memcpy(pdBuf.data(), pdImages_.data() + index * pdBuf.size(), pdBuf.size());
  } else {
    if (DbiSetToRecordNo(pc, recNo) != DBIERR_NONE) throw Stop{};
    Ok(DbiGetRecord(pc, dbiNOLOCK, pdBuf.data(), nullptr));
  }
  if (status > rsDeleted) return;
  // The Stand-by row of the record's stamp.
  Get(pc, pdStamp, pdBuf.data());
  Ok(DbiInitRecord(sc, stBuf.data()));
  Ok(DbiPutField(sc, stStamp, stBuf.data(), scratch.data()));
  std::fill(scratch.begin(), scratch.end(), 0);
  if (DbiExtractKey(sc, stBuf.data(), scratch.data()) != DBIERR_NONE) DatabaseError(SStampKeyError);
  bool found = DbiGetRecordForKey(sc, true, 0, 0, scratch.data(), stBuf.data()) == DBIERR_NONE;
  bool stDeleted = found && sc->Layout().IsDeleted(stBuf.data());
  bool pdDeleted = pc->Layout().IsDeleted(pdBuf.data());
  auto undelete = [&] { Ok(DbiUndeleteRecord(sc)); };
  auto remove = [&] { Ok(DbiDeleteRecord(sc, nullptr)); };
  switch (status) {
    case rsModified:
    case rsInserted:
      if (!found && status == rsModified) {
        Trace(1);
        throw Stop{};
      }
      if (!found) {
        NewRow();
        AddNew();
      } else if (stDeleted) {
        undelete();
        Copy();
        AddNew();
      } else {
        RemoveOld(status == rsModified ? 2 : 4, status == rsModified ? 3 : 5);
        Copy();
        AddNew();
      }
      break;
    case rsDeleted:
      if (found && !stDeleted) {
        remove();
        RemoveOld(6, 7);
      }
      break;
    case rsUnmodified:
      if (!found) {
        if (!pdDeleted) {
          Trace(8);
          throw Stop{};
        }
      } else if (!pdDeleted) {
        if (stDeleted) {
          undelete();
          Copy();
          AddNew();
        } else {
          RemoveOld(9, 10);
          Copy();
          AddNew();
        }
      } else if (!stDeleted) {
        remove();
        RemoveOld(11, 12);
      }
      break;
  }
}
