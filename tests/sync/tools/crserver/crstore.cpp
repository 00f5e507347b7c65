// The test application server's store: system tables, sessions, settings
// and the catalogue (this file); the synchronised tables' requests are in
// crtables.cpp.
#include "tests/sync/tools/crserver/crstore.h"

#include <sodium.h>

#include <filesystem>

#include "platform/db/engine.h"
#include "platform/rtl/exceptions.h"
#include "tests/sync/tools/crserver/crstore_p.h"

namespace crstore {

using dbe::Cursor;
using dbe::OpenMode;
using dbe::Table;

// Folds byte by byte with the engine's own table. The cast to unsigned char keeps bytes above 127
// from turning into negative values.
AnsiString Upper(const AnsiString& s) {
  AnsiString out = s;
  for (char& c : out) c = static_cast<char>(dbe::FoldUpper(static_cast<unsigned char>(c)));
  return out;
}

// Opens a table together with a cursor and a buffer for one record. Each initialiser uses the one
// before it (the layout comes from the cursor, the buffer size from the layout), so the members
// must stay declared in this order.
TFile::TFile(const std::string& path, bool exclusive)
    : Cur(std::make_unique<Cursor>(Table::Open(path, exclusive ? OpenMode::Exclusive : OpenMode::Shared, false),
                                   exclusive ? OpenMode::Exclusive : OpenMode::Shared)),
      L(Cur->Layout()),
      Rec(static_cast<std::size_t>(L.RecordSize())) {}

int TFile::F(const char* name) const {
  int i = L.IndexOf(name);
  // Raises with the field's name, so that a negative index never reaches the layout's functions.
  if (i < 0) throw Exception(AnsiString("The store's table lacks the field ") + name);
  return i;
}

// A blank field reads as an empty string, so callers cannot tell the two apart.
AnsiString TFile::Str(const char* name) const {
  int i = F(name);
  return L.IsBlank(Rec.data(), i) ? AnsiString() : AnsiString(L.GetString(Rec.data(), i));
}

// A blank field reads as 0. A blank DISABLED therefore means an enabled user, and a blank right
// means one not granted.
std::int64_t TFile::Int(const char* name) const {
  int i = F(name);
  return L.IsBlank(Rec.data(), i) ? 0 : L.GetInt(Rec.data(), i);
}

// Moves on and fills Rec, which overwrites the record read before; copy out what is needed later.
// Scans call SetToBegin first so that they start with the first record.
bool TFile::Next() { return Cur->Next(Rec.data()) == DBIERR_NONE; }

// Clears only the buffer; the table changes on Insert or Modify. Call it before filling a new
// record, or fields left unset keep the values of the record read last.
void TFile::Blank() { Cur->InitRecord(Rec.data()); }

namespace {

// Size stays 0 for the numeric types, which have a fixed width.
dbe::FieldDesc Fd(const char* name, TFieldType type, int size = 0) {
  dbe::FieldDesc d;
  d.Name = name;
  d.Type = type;
  d.Size = size;
  return d;
}

// `fields` lists the index's fields separated by semicolons, as in "USR;TNAME;YEAR".
dbe::IndexDesc Ix(const char* name, const AnsiString& fields, TIndexOptions options) {
  dbe::IndexDesc ix;
  ix.Name = name;
  ix.Fields = fields;
  ix.Options = options;
  return ix;
}

void MakeTable(const std::string& path, std::vector<dbe::FieldDesc> fields, std::vector<dbe::IndexDesc> indexes = {}) {
  dbe::TableInfo info;
  info.Kind = dbe::TableKind::Paradox;
  info.Level = 7;
  info.Fields = std::move(fields);
  info.Indexes = std::move(indexes);
  Table::Create(path, info);
}

// Used for user names, setting sections and setting keys. User and session ids are compared
// exactly instead.
bool SameText(const AnsiString& a, const AnsiString& b) { return Upper(a) == Upper(b); }

}  // namespace

TStore::TStore(std::string dir) : dir_(std::move(dir)) {
  // Password hashes, session and transfer ids.
  if (sodium_init() < 0) throw Exception("libsodium cannot start");
}

std::string TStore::Path(const char* file) const { return dir_ + "/" + file; }

// Makes the empty system tables, with no users and no synchronised tables yet. Apart from
// reloads.db they have no index, and the methods here find their records by scanning from the
// start.
void TStore::Create(const std::string& dir) {
  std::filesystem::create_directories(dir);
  // PASSWORD holds libsodium's hash string, which takes at most crypto_pwhash_STRBYTES (128) bytes
  // with its terminator and so fits in 160.
  MakeTable(dir + "/users.db", {Fd("NAME", ftString, 40), Fd("PASSWORD", ftString, 160), Fd("ID", ftString, 20),
                                Fd("DISABLED", ftSmallint)});
  MakeTable(dir + "/rights.db", {Fd("USR", ftString, 20), Fd("TNAME", ftString, 64), Fd("OWR", ftString, 20),
                                 Fd("VIEW_RIGHT", ftSmallint), Fd("EDIT_RIGHT", ftSmallint),
                                 Fd("DELETE_RIGHT", ftSmallint), Fd("INSERT_RIGHT", ftSmallint)});
  // The unique index allows one record for each user, table and year.
  MakeTable(dir + "/reloads.db",
            {Fd("USR", ftString, 20), Fd("TNAME", ftString, 64), Fd("YEAR", ftSmallint), Fd("CHANGE_NO", ftLargeint)},
            {Ix("KEY", "USR;TNAME;YEAR", {ixUnique, ixOrdinal})});
  MakeTable(dir + "/sessions.db", {Fd("SESSION", ftString, 64), Fd("USR", ftString, 20)});
  MakeTable(dir + "/settings.db", {Fd("SECT", ftString, 120), Fd("IDENT", ftString, 120), Fd("VAL", ftString, 250)});
  MakeTable(dir + "/catalog.db", {Fd("TNAME", ftString, 64), Fd("ENTRIES", ftSmallint), Fd("OWNER", ftString, 64),
                                  Fd("FILE", ftString, 32)});
}

// ---------------------------------------------------------------------------
// Users, rights, sessions

void TStore::AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& id, bool disabled) {
  char hash[crypto_pwhash_STRBYTES];
  // The resulting string carries its own salt and cost settings, so Login can check a password
  // with nothing but this field. Hashing comes before the table is opened, and a failure, such as
  // too little memory, adds no user.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw Exception("Password hashing failed");
  TFile u(Path("users.db"));
  u.Blank();
  u.L.PutString(u.Rec.data(), u.F("NAME"), name);
  u.L.PutString(u.Rec.data(), u.F("PASSWORD"), hash);
  u.L.PutString(u.Rec.data(), u.F("ID"), id);
  u.L.PutInt(u.Rec.data(), u.F("DISABLED"), disabled ? 1 : 0);
  u.Cur->Insert(u.Rec.data());
}

// Adds a record without looking for an earlier one; RightsOf returns every record that matches.
void TStore::SetRight(const AnsiString& userId, const AnsiString& table, const AnsiString& ownerId, bool view,
                      bool edit, bool del, bool insert) {
  TFile r(Path("rights.db"));
  r.Blank();
  r.L.PutString(r.Rec.data(), r.F("USR"), userId);
  // Stored folded, and RightsOf folds its argument too, so the case of a table name does not
  // matter. User ids must match exactly.
  r.L.PutString(r.Rec.data(), r.F("TNAME"), Upper(table));
  r.L.PutString(r.Rec.data(), r.F("OWR"), ownerId);
  r.L.PutInt(r.Rec.data(), r.F("VIEW_RIGHT"), view);
  r.L.PutInt(r.Rec.data(), r.F("EDIT_RIGHT"), edit);
  r.L.PutInt(r.Rec.data(), r.F("DELETE_RIGHT"), del);
  r.L.PutInt(r.Rec.data(), r.F("INSERT_RIGHT"), insert);
  r.Cur->Insert(r.Rec.data());
}

std::vector<TRightRow> TStore::RightsOf(const AnsiString& userId, const AnsiString& table) const {
  std::vector<TRightRow> out;
  TFile r(Path("rights.db"));
  const AnsiString name = Upper(table);
  r.Cur->SetToBegin();
  while (r.Next()) {
    if (r.Str("USR") != userId || r.Str("TNAME") != name) continue;
    out.push_back(TRightRow{r.Str("OWR"), r.Int("VIEW_RIGHT") != 0, r.Int("EDIT_RIGHT") != 0,
                            r.Int("DELETE_RIGHT") != 0, r.Int("INSERT_RIGHT") != 0});
  }
  return out;
}

// The checks run in a fixed order: unknown name, disabled user, wrong password, session already
// open. `userId` and `sessionId` are written only on success.
int TStore::Login(const AnsiString& name, const AnsiString& password, AnsiString& userId, AnsiString& sessionId) {
  AnsiString hash, id;
  bool found = false, disabled = false;
  try {
    TFile u(Path("users.db"));
    u.Cur->SetToBegin();
    // Stops at the first user with the name. `found` is tested before Next, so no further record
    // is read after the match.
    while (!found && u.Next()) {
      if (!SameText(u.Str("NAME"), name)) continue;
      found = true;
      hash = u.Str("PASSWORD");
      id = u.Str("ID");
      disabled = u.Int("DISABLED") != 0;
    }
  } catch (const std::exception&) {
    // A users table that cannot be opened or read gives a result code. Failures further down, on
    // sessions.db, raise instead.
    return kLoginFailed;
  }
  if (!found) return kLoginUnknown;
  if (disabled) return kLoginRefused;
  // Returns 0 when the password matches the hash.
  if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) return kLoginBadPassword;
  TFile s(Path("sessions.db"));
  s.Cur->SetToBegin();
  while (s.Next()) {
    if (s.Str("USR") != id) continue;
    // Without Relogin the first open session refuses the log-in. With it the scan goes on and
    // deletes every session of the user, so that one remains after the insert below.
    if (!Relogin) return kLoginActive;
    s.Cur->Delete();
  }
  // The session id is 16 random bytes written as 32 hex digits; the buffer's 33rd character is the
  // terminator.
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  char hex[2 * sizeof raw + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  // The buffer may still hold a session read by the scan above.
  s.Blank();
  s.L.PutString(s.Rec.data(), s.F("SESSION"), hex);
  s.L.PutString(s.Rec.data(), s.F("USR"), id);
  s.Cur->Insert(s.Rec.data());
  userId = id;
  sessionId = hex;
  return kLoginOk;
}

// Both ids must match, so a late log-out with the id of a replaced session leaves the new session
// open. No match is not an error.
void TStore::Logout(const AnsiString& userId, const AnsiString& sessionId) {
  TFile s(Path("sessions.db"));
  s.Cur->SetToBegin();
  while (s.Next())
    if (s.Str("USR") == userId && s.Str("SESSION") == sessionId) s.Cur->Delete();
}

// Once this has run, CheckSession raises for any session id the user held.
void TStore::EndSessions(const AnsiString& userId) {
  TFile s(Path("sessions.db"));
  s.Cur->SetToBegin();
  while (s.Next())
    if (s.Str("USR") == userId) s.Cur->Delete();
}

// In the table's order, disabled users included.
std::vector<std::pair<AnsiString, AnsiString>> TStore::Users() const {
  std::vector<std::pair<AnsiString, AnsiString>> out;
  TFile u(Path("users.db"));
  u.Cur->SetToBegin();
  while (u.Next()) out.emplace_back(u.Str("NAME"), u.Str("ID"));
  return out;
}

void TStore::CheckSession(const AnsiString& userId, const AnsiString& sessionId) const {
  // Empty ids are turned away before the scan. Str gives an empty string for a blank field, so an
  // empty id could otherwise match a blank one.
  if (!userId.empty() && !sessionId.empty()) {
    TFile s(Path("sessions.db"));
    s.Cur->SetToBegin();
    while (s.Next())
      if (s.Str("USR") == userId && s.Str("SESSION") == sessionId) return;
  }
  throw Exception("Session is not open: log in first");
}

// ---------------------------------------------------------------------------
// Shared settings

namespace {

// Positions `f` on the setting (section, key); false when there is none.
bool FindSetting(TFile& f, const AnsiString& section, const AnsiString& key) {
  // On success the cursor stands on the record and Rec holds its content. ReadSetting,
  // WriteSetting and DeleteKey depend on both.
  f.Cur->SetToBegin();
  while (f.Next())
    if (SameText(f.Str("SECT"), section) && SameText(f.Str("IDENT"), key)) return true;
  return false;
}

}  // namespace

// `value` is left alone when there is no such setting, so callers can keep a default.
bool TStore::ReadSetting(const AnsiString& section, const AnsiString& key, AnsiString& value) const {
  TFile f(Path("settings.db"));
  if (!FindSetting(f, section, key)) return false;
  value = f.Str("VAL");
  return true;
}

void TStore::WriteSetting(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
  TFile f(Path("settings.db"));
  // For an existing setting the buffer now holds its record and only VAL changes below, so section
  // and key keep their first spelling: writing "MAIN", "color" over "Main", "Color" still lists
  // "Main".
  bool found = FindSetting(f, section, key);
  if (!found) {
    f.Blank();
    f.L.PutString(f.Rec.data(), f.F("SECT"), section);
    f.L.PutString(f.Rec.data(), f.F("IDENT"), key);
  }
  f.L.PutString(f.Rec.data(), f.F("VAL"), value);
  // Modify rewrites the record on which FindSetting left the cursor.
  if (found) f.Cur->Modify(f.Rec.data());
  else f.Cur->Insert(f.Rec.data());
}

bool TStore::SectionExists(const AnsiString& section) const {
  TFile f(Path("settings.db"));
  f.Cur->SetToBegin();
  while (f.Next())
    if (SameText(f.Str("SECT"), section)) return true;
  return false;
}

// Like the other deleting scans, it relies on Next after Delete giving the record that followed
// the deleted one.
void TStore::EraseSection(const AnsiString& section) {
  TFile f(Path("settings.db"));
  f.Cur->SetToBegin();
  while (f.Next())
    if (SameText(f.Str("SECT"), section)) f.Cur->Delete();
}

void TStore::DeleteKey(const AnsiString& section, const AnsiString& key) {
  TFile f(Path("settings.db"));
  if (FindSetting(f, section, key)) f.Cur->Delete();
}

std::vector<AnsiString> TStore::Sections() const {
  std::vector<AnsiString> out;
  TFile f(Path("settings.db"));
  f.Cur->SetToBegin();
  while (f.Next()) {
    AnsiString s = f.Str("SECT");
    bool seen = false;
    // Sections that differ only in case count as one, under the spelling met first: records in
    // "A", "b" and "a" give "A" and "b".
    for (const AnsiString& o : out) seen = seen || SameText(o, s);
    if (!seen) out.push_back(s);
  }
  return out;
}

std::vector<AnsiString> TStore::SectionValues(const AnsiString& section) const {
  std::vector<AnsiString> out;
  TFile f(Path("settings.db"));
  // One "key=value" text per setting, in the table's order; an unknown section gives an empty
  // list.
  f.Cur->SetToBegin();
  while (f.Next())
    if (SameText(f.Str("SECT"), section)) out.push_back(f.Str("IDENT") + "=" + f.Str("VAL"));
  return out;
}

// ---------------------------------------------------------------------------
// Catalogue of synchronised tables

bool TStore::FindTable(const AnsiString& name, TCatalogEntry& out) const {
  TFile c(Path("catalog.db"));
  // CreateTable stores names folded, so folding the argument is enough for a match in any case.
  const AnsiString upper = Upper(name);
  c.Cur->SetToBegin();
  while (c.Next()) {
    if (c.Str("TNAME") != upper) continue;
    out.Entries = c.Int("ENTRIES") != 0;
    out.Owner = c.Str("OWNER");
    // The catalogue holds the bare file name, which is joined to the store's directory here.
    out.Path = Path(c.Str("FILE").c_str());
    return true;
  }
  return false;
}

bool TStore::TableExists(const AnsiString& name) const {
  TCatalogEntry e;
  return FindTable(name, e);
}

void TStore::CreateTable(const AnsiString& name, const std::vector<TStoreField>& fields, const AnsiString& keyFields,
                         bool entries, const AnsiString& ownerField) {
  // The file is named by the catalogue, never by the client's table name.
  if (name.empty() || name.size() > 64) throw Exception("Bad table name");
  if (TableExists(name)) throw Exception("Table " + name + " exists already");
  std::vector<dbe::FieldDesc> defs;
  for (const TStoreField& f : fields) {
    // Tests for the prefix after folding, so "srv_year" is refused as well. It would clash with
    // the server's own fields added below.
    if (AnsiString(Upper(f.Name)).rfind("SRV_", 0) == 0) throw Exception("Field names starting SRV_ are reserved");
    dbe::FieldDesc d = Fd(f.Name.c_str(), f.Type, f.Size);
    d.Units2 = f.Units2;
    defs.push_back(d);
  }
  // The server's fields come after the client's, whose positions therefore stay the same as in
  // `fields`.
  defs.push_back(Fd("SRV_YEAR", ftSmallint));
  defs.push_back(Fd("SRV_STATE", ftSmallint));
  defs.push_back(Fd("SRV_CHANGE", ftLargeint));
  TIndexOptions keyOptions{ixUnique};
  if (entries) keyOptions = TIndexOptions{ixUnique, ixOrdinal};
  // Opened exclusively, so nobody else can add a table between the choice of the number and the
  // insert at the end.
  TFile c(Path("catalog.db"), true);
  // Numbering starts at one more than the count of catalogued tables: with two tables the first
  // try is t_3.db, and if that file exists, t_4.db follows.
  int n = 1;
  c.Cur->SetToBegin();
  while (c.Next()) ++n;
  std::string file = "t_" + std::to_string(n) + ".db";
  while (Table::Exists(Path(file.c_str()))) file = "t_" + std::to_string(++n) + ".db";
  // The year leads the unique key, so the same client key may occur once in each year. The file is
  // made before its catalogue record, and a failure here leaves no record pointing to a missing
  // table.
  MakeTable(Path(file.c_str()), defs,
            {Ix("SRV_KEY", "SRV_YEAR;" + keyFields, keyOptions), Ix("SRV_CHANGE", "SRV_CHANGE", {})});
  c.Blank();
  c.L.PutString(c.Rec.data(), c.F("TNAME"), Upper(name));
  c.L.PutInt(c.Rec.data(), c.F("ENTRIES"), entries ? 1 : 0);
  c.L.PutString(c.Rec.data(), c.F("OWNER"), ownerField);
  c.L.PutString(c.Rec.data(), c.F("FILE"), file);
  // From here on FindTable sees the new table.
  c.Cur->Insert(c.Rec.data());
}

}  // namespace crstore
