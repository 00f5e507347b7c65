// The test server's table requests on its store: load (in parts for an
// entries table), refresh from a user's refresh point, transfer into an
// empty table, counts, apply with conflicts and rights, the decisions sent
// back after a conflict, and the user's rights. Each request's writes are
// one transaction over every file it writes, so a server killed part-way
// keeps all of a request or none of it.
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"
#include "platform/rtl/exceptions.h"
#include "sync/net/recpacket.h"
#include "tests/sync/tools/crserver/crstore.h"
#include "tests/sync/tools/crserver/crstore_p.h"

namespace crstore {

namespace {

using Bytes = std::vector<std::uint8_t>;

enum : int { kLive = 0, kDeletedState = 3 };

bool IsBlob(TFieldType t) { return dbe::IsBlobType(t); }

// These texts reach the client in conflict entries written by Apply. The three about rights are
// also raised as exceptions by Transfer or ApplyReconcile, where a missing right ends the whole
// request.
AnsiString SAlreadyAppended() { return AnsiString(CP1251("Запись уже добавлена другим пользователем")); }
AnsiString SChangedByOther() {
  return AnsiString(CP1251("С момента Вашего последнего обновления, запись была изменена другим пользователем"));
}
AnsiString SDeletedByOther() {
  return AnsiString(CP1251("С момента Вашего последнего обновления, запись была удалена другим пользователем"));
}
AnsiString SNoInsertRight() { return AnsiString(CP1251("Нет прав на добавление записи")); }
AnsiString SNoEditRight() { return AnsiString(CP1251("Нет прав на изменение записи")); }
AnsiString SNoDeleteRight() { return AnsiString(CP1251("Нет прав на удаление записи")); }

// Refresh points ("reloads"): the change number up to which a user has read.
void SetRefreshPoint(const std::string& path, dbe::Transaction& tx, const AnsiString& user, const AnsiString& table,
                     int year, std::int64_t change) {
  // The caller owns the transaction and commits it, so the point is kept together with the other
  // writes joined to tx. The file r is closed on return, before that commit, which is why the
  // table is joined through a shared pointer.
  TFile r(path);
  tx.Join(r.Cur->GetTable().shared_from_this());
  const AnsiString name = Upper(table);
  r.Cur->SetToBegin();
  while (r.Next()) {
    if (r.Str("USR") == user && r.Str("TNAME") == name && r.Int("YEAR") == year) {
      r.L.PutInt(r.Rec.data(), r.F("CHANGE_NO"), change);
      r.Cur->Modify(r.Rec.data());
      return;
    }
  }
  // No row matched the user, table and year, so the first point for the three is inserted. The
  // table name goes in as Upper gives it, the form in which the search above and ReadRefreshPoint
  // compare it.
  r.Blank();
  r.L.PutString(r.Rec.data(), r.F("USR"), user);
  r.L.PutString(r.Rec.data(), r.F("TNAME"), name);
  r.L.PutInt(r.Rec.data(), r.F("YEAR"), year);
  r.L.PutInt(r.Rec.data(), r.F("CHANGE_NO"), change);
  r.Cur->Insert(r.Rec.data());
}

std::int64_t ReadRefreshPoint(const std::string& path, const AnsiString& user, const AnsiString& table, int year) {
  TFile r(path);
  const AnsiString name = Upper(table);
  r.Cur->SetToBegin();
  while (r.Next())
    if (r.Str("USR") == user && r.Str("TNAME") == name && r.Int("YEAR") == year) return r.Int("CHANGE_NO");
  // Without a row the point is 0, below the first change number given out (MaxChange gives 0 for
  // an empty table and writers add one first), so a refresh then reports the whole year.
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSync

TSync::TSync(TStore& store, const TRequest& rq, bool mustExist) : Store(store), Rq(rq) {
  // With mustExist false and no such table, File and L stay null and the indexes stay -1, so none
  // of the methods that read records may be called on the object.
  if (!store.FindTable(rq.TableName, Entry)) {
    if (mustExist) throw Exception("Table " + rq.TableName + " does not exist on the server");
    return;
  }
  if (Entry.Entries != rq.Entries)
    throw Exception("Table " + rq.TableName + (Entry.Entries ? " is an entries table" : " is a glossary table"));
  File = std::make_unique<TFile>(Entry.Path);
  L = &File->L;
  YearF = File->F("SRV_YEAR");
  StateF = File->F("SRV_STATE");
  ChangeF = File->F("SRV_CHANGE");
  const dbe::Table& t = File->Cur->GetTable();
  KeyIx = t.FindIndex("SRV_KEY");
  ChangeIx = t.FindIndex("SRV_CHANGE");
  if (KeyIx < 0 || ChangeIx < 0) throw Exception("The store's table " + rq.TableName + " lacks its indexes");
  const dbe::IndexDesc& key = t.Indexes()[static_cast<std::size_t>(KeyIx)];
  // The key index starts with the year, so the loop begins at its second field. Index field
  // numbers count from 1 and layout fields from 0: FieldNos {5, 1, 2} gives KeyF {0, 1}.
  for (std::size_t k = 1; k < key.FieldNos.size(); ++k) KeyF.push_back(key.FieldNos[k] - 1);
  // Rights are read only for a table with an owner field. Otherwise OwnerF stays -1 and RightsFor
  // allows everything. A row with edit and insert but no delete becomes mask 1 | 4 = 5.
  if (!Entry.Owner.empty()) {
    OwnerF = L->IndexOf(Entry.Owner);
    if (OwnerF < 0) throw Exception("The owner field " + Entry.Owner + " is missing");
    for (const TRightRow& r : store.RightsOf(rq.UserID, rq.TableName))
      Rights.emplace_back(r.OwnerID, (r.Edit ? 1 : 0) | (r.Delete ? 2 : 0) | (r.Insert ? 4 : 0));
  }
}

// Checks the request's field list against the stored table and builds Wire and WireKey in the
// request's order. It must run before a TPacketOps reads or writes an image, because these lists
// alone say which fields the bytes belong to.
void TSync::MapFields() {
  Wire.clear();
  WireKey.clear();
  MaxImage = MaxKey = 0;
  std::vector<int> keys;
  for (const TWireField& w : Rq.Fields) {
    // The three SRV_ fields are refused like unknown ones, so a client can neither read nor set
    // the year, state or change number through its field list.
    int i = L->IndexOf(w.Name);
    if (i < 0 || i == YearF || i == StateF || i == ChangeF)
      throw Exception("Field " + w.Name + " is not in the server's table " + Rq.TableName);
    TImageField f = MakeImageField(*L, i);
    // Images carry values without names or types, so type and size must match exactly. A
    // difference let through here would shift the reading of every later field in the packet.
    if (static_cast<int>(f.Type) != w.DataType || f.DataSize != w.DataSize)
      throw Exception("Field " + w.Name + " differs from the server's table " + Rq.TableName);
    Wire.push_back(f);
    MaxImage += static_cast<std::size_t>(f.WireMax);
    if (w.Key) {
      WireKey.push_back(f);
      MaxKey += static_cast<std::size_t>(f.WireMax);
      keys.push_back(i);
    }
  }
  // Both lists are sorted, so the request may name its key fields in another order than the index:
  // {2, 1} matches {1, 2}. A key field left out, added or named twice still fails.
  std::vector<int> mine = KeyF;
  std::sort(keys.begin(), keys.end());
  std::sort(mine.begin(), mine.end());
  if (keys != mine) throw Exception("The key fields differ from the server's table " + Rq.TableName);
}

// The greatest change number is on the last entry of the change index, so one step back from the
// end finds it; an empty table gives 0. It spans all years and deleted records too. The cursor is
// left in change order, so a caller that walks by key must set its order again.
std::int64_t TSync::MaxChange() {
  File->Cur->SetOrder(ChangeIx);
  File->Cur->SetToEnd();
  Bytes rec = NewRec();
  if (File->Cur->Prior(rec.data()) != DBIERR_NONE || L->IsBlank(rec.data(), ChangeF)) return 0;
  return L->GetInt(rec.data(), ChangeF);
}

// Works on a copy of the key because the year is overwritten with the request's. A deleted record
// is found as well, so callers must look at SRV_STATE themselves. On success the cursor stands on
// the record, which the callers' following Modify relies on; the order is left on the key index.
bool TSync::Find(const std::uint8_t* key, std::uint8_t* out) {
  Bytes k(key, key + L->RecordSize());
  L->PutInt(k.data(), YearF, Rq.Year);
  File->Cur->SetOrder(KeyIx);
  DBIResult r = File->Cur->Seek(k.data(), 1 + static_cast<int>(KeyF.size()), 0, dbe::Cursor::SeekMode::Exact, out);
  return r == DBIERR_NONE;
}

// Gives the owner in the text form used by the rights rows, so a numeric owner 42 becomes "42".
// Needs OwnerF to be set, which RightsFor checks first. A blank owner gives an empty text.
AnsiString TSync::OwnerOf(const std::uint8_t* rec) const {
  if (L->IsBlank(rec, OwnerF)) return AnsiString();
  if (dbe::IsStringType(L->Field(OwnerF).Type)) return AnsiString(L->GetString(rec, OwnerF));
  return AnsiString(std::to_string(L->GetInt(rec, OwnerF)));
}

// A row for the exact owner wins, even when it grants nothing; the rows of owner "0" are tried
// only when there is none. With rows "7" = 0 and "0" = 5, a record of owner 7 gets 0 and one of
// owner 9 gets 5. With no matching row nothing is allowed.
int TSync::RightsFor(const std::uint8_t* rec) const {
  if (OwnerF < 0) return 7;
  const AnsiString owner = OwnerOf(rec);
  for (const auto& [id, mask] : Rights)
    if (id == owner) return mask;
  for (const auto& [id, mask] : Rights)
    if (id == "0") return mask;
  return 0;
}

namespace {

// Packet helpers over an open table.
struct TPacketOps {
  TSync& S;
  const dbe::RecordLayout& L;
  explicit TPacketOps(TSync& s) : S(s), L(*s.L) {}

  // The record is cleared first, so store fields which the request does not name stay blank
  // instead of keeping values from the previous record in the same buffer. Fields are read in Wire
  // order, the order WriteImage uses.
  void ReadImage(TCAStreamReader& r, Bytes& rec) {
    L.InitRecord(rec.data());
    for (const TImageField& f : S.Wire) ReadFieldItem(r, L, f, rec.data());
  }
  void ReadKey(TCAStreamReader& r, Bytes& rec) {
    L.InitRecord(rec.data());
    for (const TImageField& f : S.WireKey) ReadFieldItem(r, L, f, rec.data());
  }
  void WriteImage(TCAStreamWriter& w, const std::uint8_t* rec) {
    for (const TImageField& f : S.Wire) WriteFieldItem(w, L, f, rec);
  }
  void WriteKey(TCAStreamWriter& w, const std::uint8_t* rec) {
    for (const TImageField& f : S.WireKey) WriteFieldItem(w, L, f, rec);
  }
  // dst takes src's values of the request's fields; the others stay.
  void Merge(std::uint8_t* dst, const std::uint8_t* src) {
    for (const TImageField& f : S.Wire) {
      if (IsBlob(f.Type)) continue;
      const int i = f.FieldNo - 1;
      // The blank mark is carried over separately from the value bytes, so a field the client
      // emptied becomes blank in the store too, and a blank one that got a value stops being so.
      std::memcpy(L.Data(dst, i), L.Data(src, i), static_cast<std::size_t>(L.Field(i).Length));
      L.SetBlank(dst, i, L.IsBlank(src, i));
    }
  }
  // Tells whether a stored record still has the values the client last saw. A blank field differs
  // from any value, while two blank ones are equal whatever bytes lie under them.
  bool Differs(const std::uint8_t* a, const std::uint8_t* b) {
    for (const TImageField& f : S.Wire) {
      if (IsBlob(f.Type)) continue;
      const int i = f.FieldNo - 1;
      bool ba = L.IsBlank(a, i), bb = L.IsBlank(b, i);
      if (ba != bb) return true;
      if (!ba && L.CompareField(a, b, i, false) != 0) return true;
    }
    return false;
  }
  // Every write through a packet is stamped before it reaches the cursor. The year comes from the
  // request, and the new change number is what makes Refresh report the record to other users.
  void Stamp(std::uint8_t* rec, int state, std::int64_t change) {
    L.PutInt(rec, S.YearF, S.Rq.Year);
    L.PutInt(rec, S.StateF, state);
    L.PutInt(rec, S.ChangeF, change);
  }
};

// The key of a record as text, for a load's continuation.
AnsiString KeyText(const TSync& s, const std::uint8_t* rec) {
  Bytes raw;
  for (int i : s.KeyF) {
    const std::uint8_t* p = s.L->Data(rec, i);
    raw.insert(raw.end(), p, p + s.L->Field(i).Length);
    raw.push_back(s.L->IsBlank(rec, i) ? 1 : 0);
  }
  // One character more than the digits, for the closing zero that sodium_bin2hex writes; pop_back
  // then removes it from the text.
  std::string hex(raw.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return AnsiString(hex);
}

// Reverses KeyText. The text comes back from the client, so its length must fit this table's key
// exactly and each character must be a hex digit before anything is copied into the record. The
// year is not set here.
void KeyFromText(const TSync& s, const std::string& hex, std::uint8_t* rec) {
  std::size_t need = 0;
  for (int i : s.KeyF) need += static_cast<std::size_t>(s.L->Field(i).Length) + 1;
  Bytes raw(need);
  std::size_t got = 0;
  if (hex.size() != need * 2 ||
      sodium_hex2bin(raw.data(), raw.size(), hex.data(), hex.size(), nullptr, &got, nullptr) != 0 || got != need)
    throw Exception("Bad partial load id");
  s.L->InitRecord(rec);
  std::size_t at = 0;
  for (int i : s.KeyF) {
    std::size_t n = static_cast<std::size_t>(s.L->Field(i).Length);
    std::memcpy(s.L->Data(rec, i), raw.data() + at, n);
    s.L->SetBlank(rec, i, raw[at + n] != 0);
    at += n + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

TStore::TLoadReply TStore::Load(const TRequest& rq, const AnsiString& partialId, TPacketChunks& out) {
  CheckSession(rq.UserID, rq.SessionID);
  TSync s(*this, rq);
  s.MapFields();
  TPacketOps ops(s);
  out.Clear();
  std::int64_t snapshot = 0;
  Bytes rec = s.NewRec(), key = s.NewRec();
  s.File->Cur->SetOrder(s.KeyIx);
  DBIResult res;
  if (partialId.empty()) {
    snapshot = s.MaxChange();
    // MaxChange switched the cursor to the change index, so the key order is set again; otherwise
    // the search and the walk below would follow change numbers.
    s.File->Cur->SetOrder(s.KeyIx);
    s.L->InitRecord(key.data());
    s.L->PutInt(key.data(), s.YearF, rq.Year);
    // Only the year is searched for, which lands on the first record of that year or, when the
    // year has none, on a later one. The loop's year check then ends the load with no records.
    res = s.File->Cur->Seek(key.data(), 1, 0, dbe::Cursor::SeekMode::Nearest, rec.data());
  } else {
    if (!rq.Entries) throw Exception("Bad partial load id");
    const std::string id = partialId;
    // The id is the snapshot number, a colon and the key in hex. The first character that is no
    // digit must be the colon itself, and at most 18 digits are allowed, so stoll cannot overflow
    // a 64-bit number.
    std::size_t colon = id.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 18 ||
        id.find_first_not_of("0123456789") < colon)
      throw Exception("Bad partial load id");
    snapshot = std::stoll(id.substr(0, colon));
    KeyFromText(s, id.substr(colon + 1), key.data());
    s.L->PutInt(key.data(), s.YearF, rq.Year);
    // Continues behind the last record sent, by its full key with the year, so no record is sent
    // twice even if others were added in between.
    res = s.File->Cur->Seek(key.data(), 1 + static_cast<int>(s.KeyF.size()), 0, dbe::Cursor::SeekMode::After,
                            rec.data());
  }
  TCAStreamWriter w(&out, s.MaxImage + 1);
  w.Open();
  TLoadReply reply;
  Bytes last;
  for (; res == DBIERR_NONE; res = s.File->Cur->Next(rec.data())) {
    if (s.L->GetInt(rec.data(), s.YearF) != rq.Year) break;
    if (s.L->GetInt(rec.data(), s.StateF) != kLive) continue;
    // Tested only once a further live record is at hand, so Partial is never set without something
    // left to send. With LoadPartSize 2, two live records make one full reply; three make a part
    // of 2 and a last one of 1.
    if (rq.Entries && LoadPartSize > 0 && reply.RecCount == LoadPartSize) {
      reply.Partial = true;
      break;
    }
    ops.WriteImage(w, rec.data());
    w.CheckFlush();
    ++reply.RecCount;
    last = rec;
  }
  w.Flush();
  if (reply.Partial) {
    // The snapshot of the first part travels in the id through every part. With 57 at the start
    // the id begins "57:", and the last part stores 57 as the refresh point, so writes made
    // between the parts are reported by the next refresh.
    reply.PartialID = AnsiString(std::to_string(snapshot)) + ":" + KeyText(s, last.data());
  } else {
    // Loaded: what changes after the load's start comes with a refresh.
    dbe::Transaction tx;
    SetRefreshPoint(Path("reloads.db"), tx, rq.UserID, rq.TableName, rq.Year, snapshot);
    tx.Commit();
  }
  return reply;
}

// Walks the change index from the user's point upwards. A record holds only its last change
// number, so it is reported once, in its latest state, however often it was written since. New
// records go out as modified ones, and the client gets key and image for both.
int TStore::Refresh(const TRequest& rq, TPacketChunks& out) {
  CheckSession(rq.UserID, rq.SessionID);
  TSync s(*this, rq);
  s.MapFields();
  TPacketOps ops(s);
  out.Clear();
  const std::int64_t point = ReadRefreshPoint(Path("reloads.db"), rq.UserID, rq.TableName, rq.Year);
  const std::int64_t top = s.MaxChange();
  Bytes rec = s.NewRec(), key = s.NewRec();
  s.L->InitRecord(key.data());
  s.L->PutInt(key.data(), s.ChangeF, point);
  s.File->Cur->SetOrder(s.ChangeIx);
  TCAStreamWriter w(&out, 1 + s.MaxKey + s.MaxImage + 1);
  w.Open();
  int n = 0;
  for (DBIResult res = s.File->Cur->Seek(key.data(), 1, 0, dbe::Cursor::SeekMode::After, rec.data());
       res == DBIERR_NONE; res = s.File->Cur->Next(rec.data())) {
    // Writes that arrive after top was read are left for the next refresh, since the point is
    // moved only as far as top.
    if (s.L->GetInt(rec.data(), s.ChangeF) > top) break;
    // Change numbers are shared by all years of the table. With point 5 and changes 6 in 2023 and
    // 7 in 2024, a refresh of 2024 sends only 7 and still moves its point to 7.
    if (s.L->GetInt(rec.data(), s.YearF) != rq.Year) continue;
    const bool live = s.L->GetInt(rec.data(), s.StateF) == kLive;
    w.WriteByte(live ? kPacketModified : kPacketDeleted);
    ops.WriteKey(w, rec.data());
    if (live) ops.WriteImage(w, rec.data());
    w.CheckFlush();
    ++n;
  }
  w.Flush();
  dbe::Transaction tx;
  SetRefreshPoint(Path("reloads.db"), tx, rq.UserID, rq.TableName, rq.Year, top);
  tx.Commit();
  return n;
}

AnsiString TStore::Transfer(const TRequest& rq, bool first, const AnsiString& partialId, bool more, int recCount,
                            const TPacketChunks& in) {
  CheckSession(rq.UserID, rq.SessionID);
  // Binds a transfer id to its user, table and year, so a later part with the same id but another
  // of the three is refused.
  const std::string owner = rq.UserID + "|" + Upper(rq.TableName) + "|" + std::to_string(rq.Year);
  AnsiString id = partialId;
  if (first) {
    if (!TableExists(rq.TableName)) {
      // Made from the request's field list: types and sizes as the client has them.
      std::vector<TStoreField> fields;
      AnsiString keys;
      for (const TWireField& w : rq.Fields) {
        TStoreField f{w.Name, static_cast<TFieldType>(w.DataType), 0, 0};
        // BCD is refused because a wire field carries a single size and no decimals, so the store
        // could not make the field correctly.
        if (w.DataType < ftString || w.DataType > ftLargeint || w.DataType == ftBCD ||
            !dbe::IsStorableType(f.Type))
          throw Exception("Field " + w.Name + ": create the table on the server first");
        // Turns the client's buffer size into the declared length: a string of DataSize 21 gets
        // Size 20, and variable bytes of 12 get 10. MapFields compares the sizes again below, so a
        // wrong conversion would make the transfer fail there.
        if (f.Type == ftString) f.Size = w.DataSize - 1;
        if (f.Type == ftBytes) f.Size = w.DataSize;
        if (f.Type == ftVarBytes) f.Size = w.DataSize - 2;
        fields.push_back(f);
        if (w.Key) keys += (keys.empty() ? "" : ";") + w.Name;
      }
      if (keys.empty()) throw Exception("The transfer names no key field");
      // No owner field is passed, so writes to a table made this way are not limited by rights.
      CreateTable(rq.TableName, fields, keys, rq.Entries);
    }
    TSync s(*this, rq);
    Bytes rec = s.NewRec();
    s.File->Cur->SetToBegin();
    // Deleted records and those of other years do not count, so a year whose records were all
    // deleted can be filled again.
    while (s.File->Cur->Next(rec.data()) == DBIERR_NONE)
      if (s.L->GetInt(rec.data(), s.YearF) == rq.Year && s.L->GetInt(rec.data(), s.StateF) == kLive)
        throw Exception("Remote table is not empty");
    unsigned char raw[12];
    randombytes_buf(raw, sizeof raw);
    char hex[2 * sizeof raw + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    id = hex;
  } else {
    auto it = transfers_.find(id);
    if (it == transfers_.end() || it->second != owner) throw Exception("No transfer under way with this id");
  }
  TSync s(*this, rq);
  s.MapFields();
  TPacketOps ops(s);
  dbe::Transaction tx;
  tx.Join(s.File->Cur->GetTable().shared_from_this());
  std::int64_t change = s.MaxChange();
  Bytes cur = s.NewRec(), stored = s.NewRec();
  TCAStreamReader r(&in);
  int n = 0;
  while (!r.Eof()) {
    if (r.ReadByte() != kPacketInserted) throw Exception("Transfer packet corrupted");
    ops.ReadImage(r, cur);
    if ((s.RightsFor(cur.data()) & 4) == 0) throw Exception(SNoInsertRight());
    // The match may also be a deleted record, which this write brings back to life under its old
    // key.
    if (s.Find(cur.data(), stored.data())) {
      // The same record sent again: written over, not doubled.
      ops.Merge(stored.data(), cur.data());
      ops.Stamp(stored.data(), kLive, ++change);
      s.File->Cur->Modify(stored.data());
    } else {
      ops.Stamp(cur.data(), kLive, ++change);
      s.File->Cur->Insert(cur.data());
    }
    ++n;
  }
  // Raised before the commit, so a part cut short or overlong is not kept and can be sent again.
  if (n != recCount)
    throw Exception("Transfer part holds " + std::to_string(n) + " records, not " + std::to_string(recCount));
  SetRefreshPoint(Path("reloads.db"), tx, rq.UserID, rq.TableName, rq.Year, change);
  tx.Commit();
  // The id is registered only after the commit. It lives in this TStore's memory, so an open
  // transfer cannot be continued through another TStore. When a later part fails, the id stays and
  // that part may be repeated.
  if (more) transfers_[id] = owner;
  else transfers_.erase(id);
  return id;
}

int TStore::RecordsCount(const TRequest& rq) {
  CheckSession(rq.UserID, rq.SessionID);
  if (!TableExists(rq.TableName)) return 0;  // a transfer makes it
  TSync s(*this, rq);
  Bytes rec = s.NewRec();
  int n = 0;
  s.File->Cur->SetToBegin();
  while (s.File->Cur->Next(rec.data()) == DBIERR_NONE)
    if (s.L->GetInt(rec.data(), s.YearF) == rq.Year && s.L->GetInt(rec.data(), s.StateF) == kLive) ++n;
  return n;
}

// Counts what Refresh would report, deleted records included, but leaves the refresh point where
// it is. The field list is not checked, so the request may come without one.
int TStore::ChangeCount(const TRequest& rq) {
  CheckSession(rq.UserID, rq.SessionID);
  if (!TableExists(rq.TableName)) return 0;
  TSync s(*this, rq);
  const std::int64_t point = ReadRefreshPoint(Path("reloads.db"), rq.UserID, rq.TableName, rq.Year);
  Bytes rec = s.NewRec();
  int n = 0;
  s.File->Cur->SetToBegin();
  while (s.File->Cur->Next(rec.data()) == DBIERR_NONE)
    if (s.L->GetInt(rec.data(), s.YearF) == rq.Year && s.L->GetInt(rec.data(), s.ChangeF) > point) ++n;
  return n;
}

std::int64_t TStore::RefreshPoint(const AnsiString& userId, const AnsiString& table, int year) const {
  return ReadRefreshPoint(Path("reloads.db"), userId, table, year);
}

// Each change is judged by comparing the stored record with the values the client saw before
// editing. Refused changes go to conflicts and the others are still committed. The refresh point
// is not moved, so the user's own writes come back with the next Refresh.
int TStore::Apply(const TRequest& rq, const TPacketChunks& in, TPacketChunks& conflicts) {
  CheckSession(rq.UserID, rq.SessionID);
  TSync s(*this, rq);
  s.MapFields();
  TPacketOps ops(s);
  conflicts.Clear();
  dbe::Transaction tx;
  tx.Join(s.File->Cur->GetTable().shared_from_this());
  std::int64_t change = s.MaxChange();
  TCAStreamWriter w(&conflicts, 2 + 160 + s.MaxKey + s.MaxImage);
  w.Open();
  int n = 0;
  Bytes cur = s.NewRec(), before = s.NewRec(), stored = s.NewRec();
  // A refused change: its key as the update table has it, the server's
  // record when there is a live one.
  auto refuse = [&](int kind, int category, const AnsiString& text, const Bytes& keyRec, bool withServer) {
    // The top bit of the kind tells the reader that a server image follows the key. It is taken
    // from the shared buffer stored, so withServer requires that Find has just filled it with a
    // live record.
    w.WriteByte(static_cast<std::uint8_t>(kind | (withServer ? 0x80 : 0)));
    w.WriteByte(static_cast<std::uint8_t>(category));
    w.WriteText(text.substr(0, 149));
    ops.WriteKey(w, keyRec.data());
    if (withServer) ops.WriteImage(w, stored.data());
    w.CheckFlush();
    ++n;
  };
  // Writes (or refuses when the engine fails, e.g. a duplicate key).
  auto write = [&](int kind, const Bytes& keyRec, bool insert, bool found) {
    // An engine error on one change becomes a conflict entry, and the loop goes on with the next
    // one. Other exceptions leave Apply before its commit. An insert writes cur, a modify writes
    // stored, so the caller must have prepared and stamped the right buffer.
    try {
      if (insert) s.File->Cur->Insert(cur.data());
      else s.File->Cur->Modify(stored.data());
    } catch (const EDBEngineError& e) {
      int category = e.ErrorCount() > 0 ? e.Errors[0].Category() : ERRCAT_SYSTEM;
      refuse(kind, category, e.Message, keyRec, found);
    }
  };
  TCAStreamReader r(&in);
  while (!r.Eof()) {
    const int kind = r.ReadByte();
    if (kind == kPacketModified) {
      ops.ReadImage(r, cur);
      ops.ReadImage(r, before);
      // Looked up by the old image, so a record whose key the user has edited is still found;
      // Merge then puts the new key into it.
      const bool found = s.Find(before.data(), stored.data());
      const bool live = found && s.L->GetInt(stored.data(), s.StateF) == kLive;
      // A record marked deleted is a conflict, sent without a server image as no live one exists.
      // One the store never had is added as new, which needs the insert right.
      if (!live) {
        if (found) {
          refuse(kind, 0, SDeletedByOther(), before, false);
        } else if ((s.RightsFor(cur.data()) & 4) == 0) {
          refuse(kind, ERRCAT_SECURITY, SNoInsertRight(), before, false);
        } else {
          ops.Stamp(cur.data(), kLive, ++change);
          write(kind, before, true, false);
        }
      } else if (ops.Differs(stored.data(), before.data())) {
        refuse(kind, 0, SChangedByOther(), before, true);
      } else if ((s.RightsFor(stored.data()) & 1) == 0) {
        refuse(kind, ERRCAT_SECURITY, SNoEditRight(), before, true);
      } else {
        ops.Merge(stored.data(), cur.data());
        ops.Stamp(stored.data(), kLive, ++change);
        write(kind, before, false, true);
      }
    } else if (kind == kPacketInserted) {
      ops.ReadImage(r, cur);
      const bool found = s.Find(cur.data(), stored.data());
      const bool live = found && s.L->GetInt(stored.data(), s.StateF) == kLive;
      // A live record with the same key is a conflict in a glossary even when the values are
      // equal. In an entries table it is one only when they differ, so sending the same entry
      // again does no harm.
      if (live && (!rq.Entries || ops.Differs(stored.data(), cur.data()))) {
        refuse(kind, 0, SAlreadyAppended(), cur, true);
      } else if (live) {
        // An entry sent before under its own stamp: already there.
      } else if ((s.RightsFor(cur.data()) & 4) == 0) {
        refuse(kind, ERRCAT_SECURITY, SNoInsertRight(), cur, false);
      } else if (found) {
        // A deleted key is taken over.
        ops.Merge(stored.data(), cur.data());
        ops.Stamp(stored.data(), kLive, ++change);
        write(kind, cur, false, false);
      } else {
        ops.Stamp(cur.data(), kLive, ++change);
        write(kind, cur, true, false);
      }
    } else if (kind == kPacketDeleted) {
      ops.ReadImage(r, before);
      const bool found = s.Find(before.data(), stored.data());
      // A record that is already gone is what the user wanted, so it counts neither as a change
      // nor as a conflict.
      if (!found || s.L->GetInt(stored.data(), s.StateF) != kLive) continue;
      if (ops.Differs(stored.data(), before.data())) {
        refuse(kind, 0, SChangedByOther(), before, true);
      } else if ((s.RightsFor(stored.data()) & 2) == 0) {
        refuse(kind, ERRCAT_SECURITY, SNoDeleteRight(), before, true);
      } else {
        // The record stays in the file with its values. Its new change number lifts it above the
        // other users' refresh points, so their next Refresh sends them its key as deleted.
        ops.Stamp(stored.data(), kDeletedState, ++change);
        write(kind, before, false, true);
      }
    } else {
      throw Exception("Apply packet corrupted: change kind " + std::to_string(kind));
    }
  }
  w.Flush();
  tx.Commit();
  return n;
}

// Stores the user's decision without comparing old values, so it overwrites whatever the server
// holds now. Unlike in Apply, a missing right raises and the request ends before its commit.
void TStore::ApplyReconcile(const TRequest& rq, const TPacketChunks& in) {
  CheckSession(rq.UserID, rq.SessionID);
  TSync s(*this, rq);
  s.MapFields();
  TPacketOps ops(s);
  dbe::Transaction tx;
  tx.Join(s.File->Cur->GetTable().shared_from_this());
  std::int64_t change = s.MaxChange();
  Bytes cur = s.NewRec(), stored = s.NewRec();
  TCAStreamReader r(&in);
  while (!r.Eof()) {
    const int kind = r.ReadByte();
    if (kind == kPacketModified) {
      ops.ReadImage(r, cur);
      const bool found = s.Find(cur.data(), stored.data());
      const bool live = found && s.L->GetInt(stored.data(), s.StateF) == kLive;
      // Overwriting a live record needs the edit right on its stored owner. Reviving a deleted one
      // or adding a new one needs the insert right on the owner that was sent.
      if (live) {
        if ((s.RightsFor(stored.data()) & 1) == 0) throw Exception(SNoEditRight());
      } else if ((s.RightsFor(cur.data()) & 4) == 0) {
        throw Exception(SNoInsertRight());
      }
      if (found) {
        ops.Merge(stored.data(), cur.data());
        ops.Stamp(stored.data(), kLive, ++change);
        s.File->Cur->Modify(stored.data());
      } else {
        ops.Stamp(cur.data(), kLive, ++change);
        s.File->Cur->Insert(cur.data());
      }
    } else if (kind == kPacketDeleted) {
      // A delete decision carries the key alone, while a modify carries the full image. Reading
      // the wrong one would misplace everything that follows in the packet.
      ops.ReadKey(r, cur);
      if (!s.Find(cur.data(), stored.data()) || s.L->GetInt(stored.data(), s.StateF) != kLive) continue;
      if ((s.RightsFor(stored.data()) & 2) == 0) throw Exception(SNoDeleteRight());
      ops.Stamp(stored.data(), kDeletedState, ++change);
      s.File->Cur->Modify(stored.data());
    } else {
      throw Exception("Apply-reconcile packet corrupted: change kind " + std::to_string(kind));
    }
  }
  tx.Commit();
}

std::vector<TRightRow> TStore::Rights(const TRequest& rq) {
  CheckSession(rq.UserID, rq.SessionID);
  return RightsOf(rq.UserID, rq.TableName);
}

// ---------------------------------------------------------------------------
// Seeding and reading back

void TStore::AddRecord(const AnsiString& table, int year,
                       const std::function<void(const dbe::RecordLayout&, std::uint8_t*)>& fill) {
  AddRecords(table, year, 1, [&](const dbe::RecordLayout& l, std::uint8_t* rec, int) { fill(l, rec); });
}

void TStore::AddRecords(const AnsiString& table, int year, int count,
                        const std::function<void(const dbe::RecordLayout&, std::uint8_t*, int)>& fill) {
  TCatalogEntry e;
  if (!FindTable(table, e)) throw Exception("Table " + table + " does not exist");
  // A request without user, session or fields is enough here: no session or rights are checked and
  // MapFields is not called. Entries is copied from the catalogue so that TSync's check of the
  // table kind passes.
  TRequest rq;
  rq.TableName = table;
  rq.Year = year;
  rq.Entries = e.Entries;
  TSync s(*this, rq);
  std::int64_t change = s.MaxChange();
  Bytes rec = s.NewRec();
  dbe::Transaction tx;
  tx.Join(s.File->Cur->GetTable().shared_from_this());
  for (int i = 0; i < count; ++i) {
    s.File->Cur->InitRecord(rec.data());
    fill(*s.L, rec.data(), i);
    // Set after fill has run, so a callback that touches these fields cannot upset the year, state
    // or change order.
    s.L->PutInt(rec.data(), s.YearF, year);
    s.L->PutInt(rec.data(), s.StateF, kLive);
    s.L->PutInt(rec.data(), s.ChangeF, ++change);
    s.File->Cur->Insert(rec.data());
  }
  tx.Commit();
}

void TStore::ForEach(const AnsiString& table, const std::function<void(const TStoreRecord&)>& fn) const {
  TCatalogEntry e;
  if (!FindTable(table, e)) throw Exception("Table " + table + " does not exist");
  TFile f(e.Path);
  f.Cur->SetOrder(f.Cur->GetTable().FindIndex("SRV_KEY"));
  f.Cur->SetToBegin();
  const int yearF = f.F("SRV_YEAR"), stateF = f.F("SRV_STATE"), changeF = f.F("SRV_CHANGE");
  while (f.Next()) {
    TStoreRecord r;
    // Layout and Rec point into the file object and its one record buffer. The next step
    // overwrites them, so fn must copy what it wants to keep.
    r.Layout = &f.L;
    r.Rec = f.Rec.data();
    r.Year = static_cast<int>(f.L.GetInt(f.Rec.data(), yearF));
    r.Deleted = f.L.GetInt(f.Rec.data(), stateF) != kLive;
    r.Change = f.L.GetInt(f.Rec.data(), changeF);
    fn(r);
  }
}

}  // namespace crstore
