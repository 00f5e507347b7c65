// The store of the test application server: one directory of table files
// (the database layer) holding the task's users, their rights, their
// sessions, the shared settings, a catalogue of the synchronised tables and
// one file per synchronised table with its change numbers. The server
// program (crserver_main.cpp) answers the network requests from it; tests
// link it to seed a store before the server starts and to read it back.
//
// Plain state only: no component, dataset or object handle; every call
// opens the files it needs and closes them again, so a test process and the
// server process can both use one store.
//
// A synchronised table's file holds the fields the table was made with
// (the client's data fields, without its sync field) and three of its own:
// SRV_YEAR (the year partition of an entries table; 0 for a glossary),
// SRV_STATE (0 live, 3 deleted: deleted records stay, so that a refresh can
// report them) and SRV_CHANGE (the change number of the record's last
// write, one above the greatest of the table). A user's refresh point in
// "reloads" is the change number up to which that user has read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/rtl/ansistring.h"

class TPacketChunks;
namespace dbe {
class RecordLayout;
}

namespace crstore {

// A field of a synchronised table as the store keeps it (Size: string and
// bytes length, BCD precision; Units2: BCD decimals).
struct TStoreField {
  AnsiString Name;
  TFieldType Type = ftUnknown;
  int Size = 0;
  int Units2 = 0;
};

// A request's field list entry (FieldAttr).
struct TWireField {
  AnsiString Name;
  int DataType = 0;
  int DataSize = 0;
  bool Key = false;
};

// Who asks and about what.
struct TRequest {
  AnsiString UserID, SessionID, TableName;
  int Year = 0;         // 0 for glossary tables
  bool Entries = true;  // entries table (PDTable) or glossary (GlsTable)
  std::vector<TWireField> Fields;
};

struct TRightRow {
  AnsiString OwnerID;
  bool View = false, Edit = false, Delete = false, Insert = false;
};

// One record of a synchronised table as read back.
struct TStoreRecord {
  const dbe::RecordLayout* Layout = nullptr;
  const std::uint8_t* Rec = nullptr;
  int Year = 0;
  bool Deleted = false;
  std::int64_t Change = 0;
};

// Log-in codes.
enum : int { kLoginOk = 0, kLoginActive = -1, kLoginRefused = -2, kLoginBadPassword = -3,
             kLoginUnknown = -4, kLoginFailed = -5 };

class TStore {
 public:
  explicit TStore(std::string dir);

  // Makes an empty store in `dir` (created when missing).
  static void Create(const std::string& dir);
  const std::string& Dir() const { return dir_; }

  // --- seeding and reading back (tests) ----------------------------------
  // The password is kept as a salted hash.
  void AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& id, bool disabled = false);
  void SetRight(const AnsiString& userId, const AnsiString& table, const AnsiString& ownerId, bool view, bool edit,
                bool del, bool insert);
  // keyFields: "A;B" (an entries table: its record-stamp field). With an
  // owner field, writes need the user's rights on the record's owner
  // (its value as text; rights of owner "0" stand for the others).
  void CreateTable(const AnsiString& name, const std::vector<TStoreField>& fields, const AnsiString& keyFields,
                   bool entries, const AnsiString& ownerField = AnsiString());
  bool TableExists(const AnsiString& name) const;
  // Appends a live record; `fill` gets the table's layout and a blank record.
  void AddRecord(const AnsiString& table, int year,
                 const std::function<void(const dbe::RecordLayout&, std::uint8_t*)>& fill);
  // Appends `count` live records in one transaction (large seeds); `fill`
  // also gets the record's number from 0.
  void AddRecords(const AnsiString& table, int year, int count,
                  const std::function<void(const dbe::RecordLayout&, std::uint8_t*, int)>& fill);
  // Every record, deleted ones too, in key order (year, then key).
  void ForEach(const AnsiString& table, const std::function<void(const TStoreRecord&)>& fn) const;
  // The refresh point of a user (0: none).
  std::int64_t RefreshPoint(const AnsiString& userId, const AnsiString& table, int year) const;

  // --- session ------------------------------------------------------------
  // A log-in of a user whose session is open: ends that session (true) or
  // is refused with -1 (false).
  bool Relogin = false;
  // Returns a log-in code; on success fills the user id and a new session id.
  int Login(const AnsiString& name, const AnsiString& password, AnsiString& userId, AnsiString& sessionId);
  void Logout(const AnsiString& userId, const AnsiString& sessionId);
  // Ends every session of the user (a workstation known to be gone).
  void EndSessions(const AnsiString& userId);
  // Name and id of every user, in the users table's order.
  std::vector<std::pair<AnsiString, AnsiString>> Users() const;
  // Raises unless the session is open for the user.
  void CheckSession(const AnsiString& userId, const AnsiString& sessionId) const;

  // Shared settings: sections of named values, kept as text.
  bool ReadSetting(const AnsiString& section, const AnsiString& key, AnsiString& value) const;
  void WriteSetting(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  bool SectionExists(const AnsiString& section) const;
  void EraseSection(const AnsiString& section);
  void DeleteKey(const AnsiString& section, const AnsiString& key);
  std::vector<AnsiString> Sections() const;
  std::vector<AnsiString> SectionValues(const AnsiString& section) const;  // "key=value"

  // --- table requests (the session is checked first) ---------------------
  // Records in one reply of an entries table's load; further parts follow.
  int LoadPartSize = 20000;
  struct TLoadReply {
    bool Partial = false;
    AnsiString PartialID;
    int RecCount = 0;
  };
  // The live records of the table (and year), in key order. partialId is
  // empty for the first part, else the one the previous part returned.
  TLoadReply Load(const TRequest& rq, const AnsiString& partialId, TPacketChunks& out);
  // The changes since the user's refresh point: kind 2 with key and record
  // image for a live record, kind 4 with the key for a deleted one. Moves
  // the point. Returns their number.
  int Refresh(const TRequest& rq, TPacketChunks& out);
  // One part of a transfer into an empty table (made from the request's
  // fields when the store has none). Returns the transfer's id, which every
  // further part must bring back.
  AnsiString Transfer(const TRequest& rq, bool first, const AnsiString& partialId, bool more, int recCount,
                      const TPacketChunks& in);
  // Both 0 for a table the store does not have (yet).
  int RecordsCount(const TRequest& rq);
  int ChangeCount(const TRequest& rq);
  // Writes the apply packet's changes in one transaction; the changes that
  // meet another user's change, or that the user has no right to make,
  // become reconcile entries in `conflicts`. Returns their number.
  int Apply(const TRequest& rq, const TPacketChunks& in, TPacketChunks& conflicts);
  // The user's decisions: kind 2 stores the record, kind 4 deletes it.
  void ApplyReconcile(const TRequest& rq, const TPacketChunks& in);
  std::vector<TRightRow> Rights(const TRequest& rq);

 private:
  struct TCatalogEntry {
    bool Entries = true;
    AnsiString Owner;
    std::string Path;
  };
  std::string Path(const char* file) const;
  bool FindTable(const AnsiString& name, TCatalogEntry& out) const;
  std::vector<TRightRow> RightsOf(const AnsiString& userId, const AnsiString& table) const;
  friend struct TSync;
  std::string dir_;
  // Transfers under way: id -> "user|TABLE|year".
  std::map<std::string, std::string> transfers_;
};

}  // namespace crstore
