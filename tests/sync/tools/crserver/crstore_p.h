// Inside the test server's store: one open store file, and one open
// synchronised table with the mapping of a request's fields onto it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/engine.h"
#include "sync/net/recpacket.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace crstore {

AnsiString Upper(const AnsiString& s);

// A cursor over one store file in physical order, with a record buffer.
struct TFile {
  explicit TFile(const std::string& path, bool exclusive = false);
  std::unique_ptr<dbe::Cursor> Cur;
  const dbe::RecordLayout& L;
  std::vector<std::uint8_t> Rec;
  int F(const char* name) const;  // field index; raises when missing
  AnsiString Str(const char* name) const;
  std::int64_t Int(const char* name) const;
  bool Next();
  void Blank();
};

// An open synchronised table.
struct TSync {
  TSync(TStore& store, const TRequest& rq, bool mustExist = true);
  TStore& Store;
  const TRequest& Rq;
  TStore::TCatalogEntry Entry;
  std::unique_ptr<TFile> File;
  const dbe::RecordLayout* L = nullptr;
  int YearF = -1, StateF = -1, ChangeF = -1, OwnerF = -1;
  int KeyIx = -1, ChangeIx = -1;
  std::vector<int> KeyF;  // store fields of the key, after the year
  // The request's fields on the store's layout.
  std::vector<TImageField> Wire, WireKey;
  std::size_t MaxImage = 0, MaxKey = 0;
  // Owner id -> rights mask (1 edit, 2 delete, 4 insert) of the user.
  std::vector<std::pair<AnsiString, int>> Rights;

  void MapFields();
  std::int64_t MaxChange();
  // Finds the record whose key `key` (a record of this layout) holds, in
  // the request's year; `out` gets it.
  bool Find(const std::uint8_t* key, std::uint8_t* out);
  int RightsFor(const std::uint8_t* rec) const;
  AnsiString OwnerOf(const std::uint8_t* rec) const;
  std::vector<std::uint8_t> NewRec() const { return std::vector<std::uint8_t>(static_cast<std::size_t>(L->RecordSize())); }
};

}  // namespace crstore
