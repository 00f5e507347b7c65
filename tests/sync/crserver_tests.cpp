// The test application server over real IIOP: a child process on a
// loopback port over a seeded store, asked through the server's own
// interface as the network loaders ask it (packets made with the record
// packet classes). Log-in and sessions, each table call on a seeded store,
// writes seen by a second session, conflicts and rights, damaged packets,
// and a server killed and started again over the same store.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "crserver.hh"
#include "platform/db/recordlayout.h"
#include "platform/rtl/exceptions.h"
#include "sync/net/recpacket.h"
#include "tests/common/tempdir.h"
#include "tests/sync/tools/crserver/anychunks.h"
#include "tests/sync/tools/crserver/crchild.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// --- the workstation's side: a local layout and packets made from it ------

// Entries table as a workstation has it: the record stamp, the owner, an
// amount, a date, a note, and its sync field (never sent).
const std::vector<dbe::FieldDesc>& EntryFields() {
  // The numbers are left 0 here and set by TLocal::Numbered. The order matters: Entry, Str and
  // StampFieldIndex use the positions, with STAMP at 0, OWNER at 1 and NOTE at 4, and SYNC has to
  // stay last.
  static const std::vector<dbe::FieldDesc> f = {{0, "STAMP", ftString, 12}, {0, "OWNER", ftString, 10},
                                                {0, "AMOUNT", ftFloat},     {0, "D", ftDate},
                                                {0, "NOTE", ftString, 30},  {0, "SYNC", ftSmallint}};
  return f;
}
const std::vector<dbe::FieldDesc>& GoodsFields() {
  // CODE is the key, at position 0. As in the entries table, the sync field comes last so that the
  // positions before it match those on the wire.
  static const std::vector<dbe::FieldDesc> f = {{0, "CODE", ftInteger},
                                                {0, "NAME", ftString, 30},
                                                {0, "PRICE", ftFloat},
                                                {0, "SYNC", ftSmallint}};
  return f;
}

// What a workstation knows of one table: the record layout, the number of its sync field and the
// fields that travel. The packet functions take all three from here, so both directions agree on
// what is left out.
struct TLocal {
  dbe::RecordLayout L;
  int SyncNo;
  std::vector<TPacketFieldAttr> Attrs;
  TLocal(std::vector<dbe::FieldDesc> fields, const char* key) : L(Numbered(std::move(fields)), false) {
    // Field numbers start at 1, so the count is also the number of the last field: 6 for entries,
    // 4 for goods. The loop below stops one short, which keeps the sync field out of Attrs.
    SyncNo = L.FieldCount();
    for (int i = 0; i + 1 < L.FieldCount(); ++i) Attrs.push_back({L.Field(i).Name, L.Field(i).Name == key});
  }
  static std::vector<dbe::FieldDesc> Numbered(std::vector<dbe::FieldDesc> f) {
    for (std::size_t i = 0; i < f.size(); ++i) f[i].FieldNo = static_cast<int>(i + 1);
    return f;
  }
  // Describes the sent fields in the form the server compares with its own table. Position i of
  // Attrs is also position i of the layout, because the one field left out is the last.
  CRServer::FieldAttrs Wire() const {
    CRServer::FieldAttrs out;
    out.length(static_cast<CORBA::ULong>(Attrs.size()));
    for (CORBA::ULong i = 0; i < out.length(); ++i) {
      TImageField f = MakeImageField(L, static_cast<int>(i));
      // A CORBA string member takes ownership of the char pointer assigned to it and frees it
      // later, so it must be given a copy made by string_dup.
      out[i].FieldName = CORBA::string_dup(Attrs[i].Name.c_str());
      out[i].DataType = static_cast<CORBA::Short>(f.Type);
      out[i].DataSize = static_cast<CORBA::Short>(f.DataSize);
      out[i].Key = Attrs[i].Key;
    }
    return out;
  }
  // Builds a whole entries record. The date is the 738000 that SetUp stores, so with the seeded
  // amount and note the result can serve as the old image of a seeded record: "S003", 30, "n3".
  Bytes Entry(const char* stamp, const char* owner, double amount, const char* note) const {
    Bytes r(static_cast<std::size_t>(L.RecordSize()));
    // Gives all fields a defined starting value; SYNC is not set below and keeps it.
    L.InitRecord(r.data());
    L.PutString(r.data(), 0, stamp);
    L.PutString(r.data(), 1, owner);
    L.PutFloat(r.data(), 2, amount);
    L.PutInt(r.data(), 3, 738000);
    L.PutString(r.data(), 4, note);
    return r;
  }
  Bytes Good(int code, const char* name, double price) const {
    Bytes r(static_cast<std::size_t>(L.RecordSize()));
    L.InitRecord(r.data());
    L.PutInt(r.data(), 0, code);
    L.PutString(r.data(), 1, name);
    L.PutFloat(r.data(), 2, price);
    return r;
  }
};

const TLocal& Entries() {
  static const TLocal t(EntryFields(), "STAMP");
  return t;
}
const TLocal& Goods() {
  static const TLocal t(GoodsFields(), "CODE");
  return t;
}

// Both stay nil until Server::SetUp has created the ORB. Pack, Unpack and UnpackChanges need
// g_octets, so they can be called just from running tests.
CORBA::ORB_ptr g_orb = CORBA::ORB::_nil();
CORBA::TypeCode_ptr g_octets = CORBA::TypeCode::_nil();

// One packet entry: a kind byte (0: none) and the images after it.
struct TEntry {
  int Kind;
  // In an apply, a modification holds two images, the new record first and then the record as the
  // user last saw it; insertions and deletions hold one. A decision sent by ApplyReconcileEntries
  // has one image for a modification too.
  std::vector<Bytes> Images;
  bool KeyOnly = false;  // the image is a key image
};

// Writes the entries one after another into the records of a request. Record and key images go
// through the same stream writer, so a packet can mix them in any order.
void Pack(const TLocal& t, CRServer::AnyRecords& records, const std::vector<TEntry>& entries) {
  TAnyChunks chunks(records, g_octets);
  // Drops what the records held before; the transfer test packs several parts into the same
  // request object.
  chunks.Clear();
  TCAStreamWriter w(&chunks, 4096);
  w.Open();
  TRecordImageWriter image(&w, t.L, t.SyncNo);
  TKeyImageWriter key(&w, t.L, t.Attrs, t.SyncNo);
  for (const TEntry& e : entries) {
    if (e.Kind) w.WriteByte(static_cast<std::uint8_t>(e.Kind));
    for (const Bytes& r : e.Images) e.KeyOnly ? key.Write(r.data()) : image.Write(r.data());
    w.CheckFlush();
  }
  // Hands over what the writer still holds after the last entry.
  w.Flush();
}

// The records of a load reply, as the workstation reads them.
std::vector<Bytes> Unpack(const TLocal& t, CRServer::AnyRecords& records) {
  TAnyChunks chunks(records, g_octets);
  TCAStreamReader r(&chunks);
  TRecordImageReader image(&r, t.L, t.SyncNo);
  std::vector<Bytes> out;
  // The packet carries no count of its own, so reading goes on to the end of the stream; callers
  // compare the number with RecCount.
  while (!r.Eof()) {
    Bytes rec(static_cast<std::size_t>(t.L.RecordSize()));
    // The sync field is not in the packet, so the record is initialised first and the image then
    // fills in the other fields.
    t.L.InitRecord(rec.data());
    image.Read(rec.data());
    out.push_back(rec);
  }
  return out;
}

std::string Str(const TLocal& t, const Bytes& r, int i) { return std::string(t.L.GetString(r.data(), i)); }

// A refresh or reconcile entry as read back.
struct TChange {
  // Head is the kind of change. In a conflict entry the bit 0x80 is added when the server's record
  // follows the key.
  int Head = 0, Category = 0;
  std::string Text;
  Bytes Key, Rec;
};

// The two replies differ in shape. A refresh entry is head, key and, for a modification, the
// record. A conflict entry is head, category, text, key and, if 0x80 is set, the server's record.
std::vector<TChange> UnpackChanges(const TLocal& t, CRServer::AnyRecords& records, bool reconcile) {
  TAnyChunks chunks(records, g_octets);
  TCAStreamReader r(&chunks);
  TRecordImageReader image(&r, t.L, t.SyncNo);
  TKeyImageReader key(&r, t.L, t.Attrs, t.SyncNo);
  std::vector<TChange> out;
  while (!r.Eof()) {
    TChange c;
    c.Head = r.ReadByte();
    if (reconcile) {
      c.Category = r.ReadByte();
      c.Text = std::string(r.ReadText());
    }
    // The key image fills just the key fields of a buffer of full record size, so the usual layout
    // functions can read it.
    c.Key.assign(static_cast<std::size_t>(t.L.RecordSize()), 0);
    t.L.InitRecord(c.Key.data());
    key.Read(c.Key.data());
    // Rec stays empty when no record follows, which the tests use to tell a deletion from a
    // modification. Reading an image that was not sent would take the bytes of the next entry.
    if (reconcile ? (c.Head & 0x80) != 0 : c.Head == kPacketModified) {
      c.Rec.assign(static_cast<std::size_t>(t.L.RecordSize()), 0);
      t.L.InitRecord(c.Rec.data());
      image.Read(c.Rec.data());
    }
    out.push_back(std::move(c));
  }
  return out;
}

// --- the server ------------------------------------------------------------

class Server : public ::testing::Environment {
 public:
  // Optional, so that the folder is created in SetUp and not while static objects are being set
  // up, and can be removed in TearDown at a chosen moment.
  static inline std::optional<zottest::TempDir> tmp_;
  static inline fs::path dir;
  static inline std::unique_ptr<crstore::TServerProcess> proc;

  // Opens the store's folder directly, past the server. The tests use it to check what was really
  // written, also while the server is down.
  static crstore::TStore Store() { return crstore::TStore(dir.string()); }

  void SetUp() override {
    tmp_.emplace("zot_crs");
    dir = tmp_->path();
    // The store is created and filled completely before the server process starts over it.
    crstore::TStore::Create(dir.string());
    crstore::TStore s = Store();
    s.AddUser("ivan", "secret", "17");
    s.AddUser("olga", "pw", "18");
    // The extra true is what makes his log-in end with -2 although the password is right.
    s.AddUser("boris", "x", "19", true);
    s.AddUser("petr", "p", "20");
    s.AddUser("vera", "v", "21");
    // Entries: ivan may do anything; olga only with her own records.
    s.CreateTable("Entries",
                  {{"STAMP", ftString, 12},
                   {"OWNER", ftString, 10},
                   {"AMOUNT", ftFloat},
                   {"D", ftDate},
                   {"NOTE", ftString, 30}},
                  "STAMP", true, "OWNER");
    s.SetRight("17", "ENTRIES", "0", true, true, true, true);
    // Olga has two lines: everything on records of owner 18, which is herself, and just the first
    // right, shown later as bView, on owner "0". Ivan and petr have all rights under "0". The
    // letter case of the table name differs on purpose of the rows and is ignored.
    s.SetRight("18", "entries", "18", true, true, true, true);
    s.SetRight("18", "entries", "0", true, false, false, false);
    s.SetRight("20", "ENTRIES", "0", true, true, true, true);
    // Seven records for 2024: S001 to S007 with amounts 10 to 70 and notes n1 to n7. S007 belongs
    // to olga, the others to ivan. The tests write these values again as old images, so a change
    // here must be made there too.
    for (int i = 1; i <= 7; ++i)
      s.AddRecord("Entries", 2024, [&](const dbe::RecordLayout& l, std::uint8_t* rec) {
        l.PutString(rec, l.IndexOf("STAMP"), "S00" + std::to_string(i));
        l.PutString(rec, l.IndexOf("OWNER"), i == 7 ? "18" : "17");
        l.PutFloat(rec, l.IndexOf("AMOUNT"), i * 10.0);
        l.PutInt(rec, l.IndexOf("D"), 738000);
        l.PutString(rec, l.IndexOf("NOTE"), "n" + std::to_string(i));
      });
    // One record in another year, to show that loads and counts keep the years apart.
    s.AddRecord("Entries", 2023, [](const dbe::RecordLayout& l, std::uint8_t* rec) {
      l.PutString(rec, l.IndexOf("STAMP"), "S000");
      l.PutString(rec, l.IndexOf("OWNER"), "17");
    });
    s.CreateTable("Goods", {{"CODE", ftInteger}, {"NAME", ftString, 30}, {"PRICE", ftFloat}}, "CODE", false);
    // Codes 1 to 4 with prices 1.5, 3, 4.5 and 6. The glossary is stored under year 0, and its
    // requests carry no year.
    for (int i = 1; i <= 4; ++i)
      s.AddRecord("Goods", 0, [&](const dbe::RecordLayout& l, std::uint8_t* rec) {
        l.PutInt(rec, 0, i);
        l.PutString(rec, 1, "good " + std::to_string(i));
        l.PutFloat(rec, 2, i * 1.5);
      });

    // ORB_init takes an array of writable char pointers, so string literals cannot be passed. The
    // limit for one message is raised to 268435456 bytes, 256 MiB, because an apply sends all its
    // records in one request, 20000 of them in the last test.
    static char a0[] = "crserver_tests", a1[] = "-ORBgiopMaxMsgSize", a2[] = "268435456";
    static char* argv[] = {a0, a1, a2, nullptr};
    int argc = 3;
    g_orb = CORBA::ORB_init(argc, argv);
    // The bound 0 means a sequence of octets of any length.
    g_octets = g_orb->create_sequence_tc(0, CORBA::_tc_octet);
    // With a load part of 3, the seven entries of 2024 must arrive in three replies of 3, 3 and 1.
    proc = std::make_unique<crstore::TServerProcess>(ZOT_CRSERVER, dir.string(), crstore::FreeLoopbackPort(),
                                                     std::vector<std::string>{"--load-part", "3"});
    proc->Start();
  }
  void TearDown() override {
    // The server is ended before the folder it works in is removed.
    proc.reset();
    tmp_.reset();
  }
};

// Registers the environment before main runs; googletest owns the object and calls SetUp before
// the first test. The variable exists just to make the call happen.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Server);

template <class T>
typename T::_var_type Bind(const std::string& address, const char* id) {
  CORBA::Object_var o = g_orb->string_to_object((address + "/" + id).c_str());
  // An unchecked narrow sends no request to ask for the object's type, so binding alone does not
  // prove that the server answers; the first real call does.
  return T::_unchecked_narrow(o);
}

// A logged-in workstation.
struct TSession {
  // The default address is read each time a session is made, so Server::proc must exist by then.
  // All three objects of the server are bound here, before any log-in.
  explicit TSession(const std::string& address = Server::proc->Address())
      : S(Bind<CRServer::ZActiveSyncServer>(address, "ZActiveSyncServerObject")),
        PD(Bind<CRServer::PDTable>(address, "PDTableObject")),
        Gls(Bind<CRServer::GlsTable>(address, "GlsTableObject")) {}
  std::string User, Id, Session;
  CRServer::ZActiveSyncServer_var S;
  CRServer::PDTable_var PD;
  CRServer::GlsTable_var Gls;

  int Login(const char* name, const char* password) {
    CRServer::LoginZActiveSyncServerObject_var o = new CRServer::LoginZActiveSyncServerObject;
    o->UserName = CORBA::string_dup(name);
    o->Password = CORBA::string_dup(password);
    o->UserID = CORBA::string_dup("");
    o->SessionID = CORBA::string_dup("");
    o->Result = -1;
    S->Login(o.inout());
    // The identity is taken over on success and not otherwise, so a refused log-in leaves the
    // fields as they were.
    if (o->Result == 0) {
      User = name;
      Id = o->UserID.in();
      Session = o->SessionID.in();
    }
    return o->Result;
  }
  // User, Id and Session are kept after the log-out, so a test can go on using the closed session
  // and check that it is refused.
  void Logout() {
    CRServer::LoginZActiveSyncServerObject_var o = new CRServer::LoginZActiveSyncServerObject;
    o->UserName = CORBA::string_dup(User.c_str());
    o->Password = CORBA::string_dup("");
    o->UserID = CORBA::string_dup(Id.c_str());
    o->SessionID = CORBA::string_dup(Session.c_str());
    o->Result = -1;
    S->Logout(o.in());
  }
  // A template because the request types share these three member names but no common base that
  // could be used here. Before a log-in the id and session go out as empty strings.
  template <class O>
  void Who(O& o, const char* table) {
    o.UserID = CORBA::string_dup(Id.c_str());
    o.SessionID = CORBA::string_dup(Session.c_str());
    o.TableName = CORBA::string_dup(table);
  }

  // An entries load, all parts; `parts` counts the replies.
  std::vector<Bytes> LoadEntries(int year, int* parts = nullptr) {
    CRServer::LoadPDTableObject_var o = new CRServer::LoadPDTableObject;
    Who(o.inout(), "ENTRIES");
    o->Fields = Entries().Wire();
    o->Year = static_cast<CORBA::Short>(year);
    // Partial false with an empty id starts a new load. The server then sets Partial while more is
    // to come and gives the id for the next call, which is why the same object is sent back.
    o->Partial = false;
    o->PartialID = CORBA::string_dup("");
    o->RecCount = 0;
    PD->LoadTable(o.inout());
    std::vector<Bytes> all;
    int n = 1;
    for (;;) {
      std::vector<Bytes> part = Unpack(Entries(), o->Records);
      EXPECT_EQ(static_cast<int>(part.size()), o->RecCount);
      all.insert(all.end(), part.begin(), part.end());
      if (!o->Partial) break;
      // The object travels in both directions, so without this the part just read would be sent to
      // the server again.
      o->Records.length(0);
      PD->LoadTablePartial(o.inout());
      ++n;
    }
    if (parts) *parts = n;
    return all;
  }
  // Brings the changes this session has not yet received. The request holds no position, so the
  // server keeps track of it, and a second call right after the first brings nothing.
  std::vector<TChange> RefreshEntries(int year, int* count = nullptr) {
    CRServer::RefreshPDTableObject_var o = new CRServer::RefreshPDTableObject;
    Who(o.inout(), "ENTRIES");
    o->Fields = Entries().Wire();
    o->StampFieldIndex = 0;
    o->Year = static_cast<CORBA::Short>(year);
    o->RecCount = 0;
    PD->RefreshTable(o.inout());
    if (count) *count = o->RecCount;
    return UnpackChanges(Entries(), o->Records, false);
  }
  // An entries apply; the conflicts come back.
  std::vector<TChange> ApplyEntries(int year, const std::vector<TEntry>& entries, int* errCount = nullptr) {
    CRServer::ApplyPDTableObject_var o = new CRServer::ApplyPDTableObject;
    Who(o.inout(), "ENTRIES");
    o->Fields = Entries().Wire();
    o->StampFieldIndex = 0;
    o->Year = static_cast<CORBA::Short>(year);
    Pack(Entries(), o->Records, entries);
    CRServer::ReconcilePDTableObject_var rec = new CRServer::ReconcilePDTableObject;
    rec->ErrCount = 0;
    // The request goes in unchanged and the conflicts come back in the second object. Entries that
    // were written are not mentioned there, so an empty result means that everything was stored.
    PD->ApplyTable(o.in(), rec.inout());
    if (errCount) *errCount = rec->ErrCount;
    return UnpackChanges(Entries(), rec->Records, true);
  }
  // Sends decisions on earlier conflicts. No list of conflicts comes back; a refusal arrives as an
  // exception.
  void ApplyReconcileEntries(int year, const std::vector<TEntry>& entries) {
    CRServer::ApplyReconcilePDTableObject_var o = new CRServer::ApplyReconcilePDTableObject;
    Who(o.inout(), "ENTRIES");
    o->Fields = Entries().Wire();
    o->StampFieldIndex = 0;
    o->Year = static_cast<CORBA::Short>(year);
    Pack(Entries(), o->Records, entries);
    PD->ApplyReconcileTable(o.in());
  }
  int EntriesCount(int year, bool changes) {
    // The two counts answer different questions: changes this session has still to fetch, or live
    // records in the year.
    if (changes) {
      CRServer::ChangeCountPDTableObject_var o = new CRServer::ChangeCountPDTableObject;
      Who(o.inout(), "ENTRIES");
      o->Year = static_cast<CORBA::Short>(year);
      o->RecCount = 0;
      PD->GetChangeCount(o.inout());
      return o->RecCount;
    }
    CRServer::RecordsCountPDTableObject_var o = new CRServer::RecordsCountPDTableObject;
    Who(o.inout(), "ENTRIES");
    o->Year = static_cast<CORBA::Short>(year);
    o->RecCount = 0;
    PD->RecordsCount(o.inout());
    return o->RecCount;
  }
  std::vector<TChange> ApplyGoods(const std::vector<TEntry>& entries, int* errCount = nullptr) {
    CRServer::ApplyGlsTableObject_var o = new CRServer::ApplyGlsTableObject;
    Who(o.inout(), "GOODS");
    o->Fields = Goods().Wire();
    Pack(Goods(), o->Records, entries);
    CRServer::ReconcileGlsTableObject_var rec = new CRServer::ReconcileGlsTableObject;
    rec->ErrCount = 0;
    Gls->ApplyTable(o.in(), rec.inout());
    if (errCount) *errCount = rec->ErrCount;
    return UnpackChanges(Goods(), rec->Records, true);
  }
};

// A session for each user, logged in once for the whole program.
TSession& As(const char* user) {
  // The sessions live until the program ends, so what a user has loaded or changed carries over
  // from one test to the next. The tests build on each other's data and on their order in the
  // file.
  static std::map<std::string, std::unique_ptr<TSession>> sessions;
  // at() throws for a name that is not listed, so a new user must be added here as well as in
  // SetUp.
  static const std::map<std::string, std::string> passwords = {{"ivan", "secret"}, {"olga", "pw"}, {"petr", "p"}};
  auto& s = sessions[user];
  if (!s) {
    s = std::make_unique<TSession>();
    int code = -1;  // a one-way log-out of an earlier test may still be on its way
    // Up to 50 tries with 20 ms between them, about a second in all, until the server has let go
    // of the user's older session.
    for (int i = 0; i < 50 && (code = s->Login(user, passwords.at(user).c_str())) != 0; ++i) usleep(20000);
    EXPECT_EQ(code, 0);
  }
  return *s;
}

// The store's record of an entries stamp as text: "note amount owner",
// "deleted" or "none".
std::string StoredEntry(const char* stamp) {
  std::string out = "none";
  Server::Store().ForEach("ENTRIES", [&](const crstore::TStoreRecord& r) {
    const dbe::RecordLayout& l = *r.Layout;
    // ForEach also gives deleted records and other years, so the year and stamp are compared here
    // and the deleted mark below.
    if (r.Year != 2024 || l.GetString(r.Rec, l.IndexOf("STAMP")) != stamp) return;
    char amount[32];
    // %g drops trailing zeros, so an amount of 11.0 reads "11" and the whole text is, for example,
    // "changed 11 17".
    std::snprintf(amount, sizeof amount, "%g", l.GetFloat(r.Rec, l.IndexOf("AMOUNT")));
    out = r.Deleted ? "deleted"
                    : std::string(l.GetString(r.Rec, l.IndexOf("NOTE"))) + " " + amount + " " +
                          std::string(l.GetString(r.Rec, l.IndexOf("OWNER")));
  });
  return out;
}

// --- tests ----------------------------------------------------------------

TEST(CrServer, LoginCodesAndSessions) {
  TSession a;
  struct Case {
    const char* user;
    const char* password;
    // -4 is an unknown name, -3 a wrong password. "IVAN" gets -3 and not -4, so names are found
    // whatever their letter case. The successful row stands last and leaves the session open for
    // the checks below.
    int code;
  } cases[] = {{"nobody", "x", -4}, {"IVAN", "wrong", -3}, {"boris", "x", -2}, {"Ivan", "secret", 0}};
  for (const Case& c : cases) EXPECT_EQ(a.Login(c.user, c.password), c.code) << c.user;
  EXPECT_EQ(a.Id, "17");
  EXPECT_EQ(a.Session.size(), 32u);
  TSession b;
  EXPECT_EQ(b.Login("ivan", "secret"), -1);  // one session per user

  // A table request needs an open session of that user.
  TSession forged;
  // Three mixtures follow: a right id with an invented session, a real session with another user's
  // id, and both right. The last works from a different client object, so the pair itself is what
  // counts.
  forged.Id = "17";
  forged.Session = "00000000000000000000000000000000";
  EXPECT_THROW(forged.EntriesCount(2024, false), CRServer::PDTable::PDTableException);
  forged.Session = a.Session;
  forged.Id = "18";
  EXPECT_THROW(forged.EntriesCount(2024, false), CRServer::PDTable::PDTableException);
  forged.Id = "17";
  EXPECT_EQ(forged.EntriesCount(2024, false), 7);

  a.Logout();  // one-way: the next log-in may come before it is done
  int code = -1;
  for (int i = 0; i < 50 && (code = b.Login("ivan", "secret")) != 0; ++i) usleep(20000);
  EXPECT_EQ(code, 0);
  EXPECT_THROW(a.EntriesCount(2024, false), CRServer::PDTable::PDTableException);
  b.Logout();

  CRServer::GetUsersZActiveSyncServerObject_var users = new CRServer::GetUsersZActiveSyncServerObject;
  a.S->GetUsers(users.inout());
  // Boris is in the list although he cannot log in. The order is that of the AddUser calls, so
  // index 1 is olga.
  ASSERT_EQ(users->Users.length(), 5u);
  EXPECT_STREQ(users->Users[1].UserName.in(), "olga");
  EXPECT_STREQ(users->Users[1].UserID.in(), "18");
  EXPECT_EQ(a.S->CheckConnection(999), 999);
}

// With --relogin a workstation that lost its session (a crash) logs in
// again; the old session ends.
TEST(CrServer, ReloginEndsTheOldSession) {
  // A second server process over the same store on its own port. Vera is used because no other
  // test logs her in, so the shared sessions are not disturbed.
  crstore::TServerProcess relogin(ZOT_CRSERVER, Server::dir.string(), crstore::FreeLoopbackPort(),
                                  std::vector<std::string>{"--relogin"});
  relogin.Start();
  TSession first(relogin.Address()), second(relogin.Address());
  ASSERT_EQ(first.Login("vera", "v"), 0);
  EXPECT_EQ(first.EntriesCount(2024, false), 7);
  ASSERT_EQ(second.Login("vera", "v"), 0);
  EXPECT_NE(second.Session, first.Session);
  EXPECT_THROW(first.EntriesCount(2024, false), CRServer::PDTable::PDTableException);
  EXPECT_EQ(second.EntriesCount(2024, false), 7);
  // Sessions are ended in the store itself, past the server, and its next request already refuses
  // them: the running server does not rely on what it remembers.
  Server::Store().EndSessions("21");
  EXPECT_THROW(second.EntriesCount(2024, false), CRServer::PDTable::PDTableException);
}

TEST(CrServer, SettingsKeepTheDefaultUntilWritten) {
  TSession a;
  CORBA::Long n = 7;
  a.S->ReadIntegerN("Main", "N", n);
  // A setting that does not exist leaves the passed value as it was, so the caller's 7 is the
  // default.
  EXPECT_EQ(n, 7);
  a.S->WriteIntegerN("Main", "N", 42);
  a.S->WriteStringN("main", "Title", "\xCA\xEE\xEC");  // cp1251 bytes unchanged
  a.S->ReadIntegerN("MAIN", "n", n);
  EXPECT_EQ(n, 42);
  // The variable must own a string from string_dup, because an inout call may free it and put
  // another in its place.
  CORBA::String_var title = CORBA::string_dup("default");
  a.S->ReadStringN("Main", "Title", title.inout());
  EXPECT_STREQ(title.in(), "\xCA\xEE\xEC");
  CRServer::Strings_var values = new CRServer::Strings;
  a.S->ReadSectionValuesN("Main", values.inout());
  // Two values prove that "Main" and "main" are one section; otherwise the title would have gone
  // into a section of its own.
  ASSERT_EQ(values->length(), 2u);
  EXPECT_STREQ(values[0u].in(), "N=42");
  a.S->EraseSectionN("Main");
  // Starts as true so that the false checked below must come from the server.
  CORBA::Boolean exists = true;
  a.S->SectionExistsN("Main", exists);
  EXPECT_FALSE(exists);
}

// The entries load comes in parts (3 records here) and holds only the
// live records of the year asked for, in stamp order.
TEST(CrServer, EntriesLoadInPartsAndCounts) {
  TSession& ivan = As("ivan");
  int parts = 0;
  std::vector<Bytes> recs = ivan.LoadEntries(2024, &parts);
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(parts, 3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Str(Entries(), recs[i], 0), "S00" + std::to_string(i + 1));
  EXPECT_EQ(Str(Entries(), recs[6], 1), "18");
  EXPECT_DOUBLE_EQ(Entries().L.GetFloat(recs[2].data(), 2), 30.0);
  EXPECT_EQ(ivan.LoadEntries(2023).size(), 1u);
  // A year without records gives an empty load, not an error.
  EXPECT_EQ(ivan.LoadEntries(1999).size(), 0u);
  EXPECT_EQ(ivan.EntriesCount(2024, false), 7);
  EXPECT_EQ(ivan.EntriesCount(2024, true), 0);  // nothing changed since the load

  // A continuation the server did not give out is refused.
  for (const char* id : {"", "5", "x:00", "5:zz", "5:0011"}) {
    CRServer::LoadPDTableObject_var o = new CRServer::LoadPDTableObject;
    ivan.Who(o.inout(), "ENTRIES");
    o->Fields = Entries().Wire();
    o->Year = 2024;
    o->Partial = true;
    o->PartialID = CORBA::string_dup(id);
    o->RecCount = 0;
    EXPECT_THROW(ivan.PD->LoadTablePartial(o.inout()), CRServer::PDTable::PDTableException) << id;
  }
}

TEST(CrServer, GlossaryLoadIsOneReply) {
  TSession& ivan = As("ivan");
  CRServer::LoadGlsTableObject_var o = new CRServer::LoadGlsTableObject;
  ivan.Who(o.inout(), "goods");
  o->Fields = Goods().Wire();
  o->RecCount = 0;
  ivan.Gls->LoadTable(o.inout());
  std::vector<Bytes> recs = Unpack(Goods(), o->Records);
  // Four records in one reply although the server's load part is 3: the limit applies to entries
  // and not to glossaries.
  ASSERT_EQ(o->RecCount, 4);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(Goods().L.GetInt(recs[3].data(), 0), 4);
  EXPECT_EQ(Str(Goods(), recs[3], 1), "good 4");

  // The field list must match the server's table.
  CRServer::FieldAttrs bad = Goods().Wire();
  // Everything else in the list is right, so the refusal comes from this one size.
  bad[1].DataSize = 99;
  o->Fields = bad;
  EXPECT_THROW(ivan.Gls->LoadTable(o.inout()), CRServer::GlsTable::GlsTableException);
  o->Fields = Goods().Wire();
  o->TableName = CORBA::string_dup("ENTRIES");  // an entries table asked as a glossary
  EXPECT_THROW(ivan.Gls->LoadTable(o.inout()), CRServer::GlsTable::GlsTableException);
}

// One user's apply is what another user's refresh brings, once.
TEST(CrServer, AppliedChangesReachAnotherSessionsRefresh) {
  TSession& ivan = As("ivan");
  TSession& petr = As("petr");
  // Both load first, so that petr's pending changes are counted from here and do not include
  // anything written earlier.
  petr.LoadEntries(2024);
  ivan.LoadEntries(2024);
  const TLocal& t = Entries();
  int errors = -1;
  std::vector<TChange> conflicts =
      ivan.ApplyEntries(2024,
                        {{kPacketInserted, {t.Entry("S100", "17", 5, "new")}},
                         {kPacketModified, {t.Entry("S001", "17", 11, "changed"), t.Entry("S001", "17", 10, "n1")}},
                         {kPacketDeleted, {t.Entry("S002", "17", 20, "n2")}}},
                        &errors);
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(conflicts.empty());
  EXPECT_EQ(StoredEntry("S100"), "new 5 17");
  EXPECT_EQ(StoredEntry("S001"), "changed 11 17");
  EXPECT_EQ(StoredEntry("S002"), "deleted");

  // One insertion, one modification and one deletion wait for petr. Asking for the number does not
  // use them up, as the refresh below still brings all three.
  EXPECT_EQ(petr.EntriesCount(2024, true), 3);
  int count = 0;
  std::vector<TChange> changes = petr.RefreshEntries(2024, &count);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(changes.size(), 3u);  // in the order of the writes
  // The insertion arrives as a modification: the refresh tells the receiver the record's present
  // state, not how it came about.
  EXPECT_EQ(changes[0].Head, kPacketModified);
  EXPECT_EQ(Str(t, changes[0].Key, 0), "S100");
  EXPECT_EQ(Str(t, changes[0].Rec, 4), "new");
  EXPECT_EQ(Str(t, changes[1].Rec, 4), "changed");
  EXPECT_EQ(changes[2].Head, kPacketDeleted);
  EXPECT_EQ(Str(t, changes[2].Key, 0), "S002");
  EXPECT_TRUE(changes[2].Rec.empty());
  EXPECT_EQ(petr.EntriesCount(2024, true), 0);
  EXPECT_TRUE(petr.RefreshEntries(2024).empty());
  // Still seven: S100 was added and S002 deleted.
  EXPECT_EQ(petr.EntriesCount(2024, false), 7);
}

// A change made over another user's change comes back as a conflict with
// the server's record; the decision sent back is stored.
TEST(CrServer, ConflictsCarryTheServersRecord) {
  TSession& ivan = As("ivan");
  TSession& petr = As("petr");
  const TLocal& t = Entries();
  // Ivan takes S003 from 30 to 31. Petr's old image below still says 30 and "n3", so his change
  // and his deletion of S003 no longer fit the stored record.
  ivan.ApplyEntries(2024, {{kPacketModified, {t.Entry("S003", "17", 31, "ivan"), t.Entry("S003", "17", 30, "n3")}}});
  int errors = 0;
  std::vector<TChange> c =
      petr.ApplyEntries(2024,
                        {{kPacketModified, {t.Entry("S003", "17", 32, "petr"), t.Entry("S003", "17", 30, "n3")}},
                         {kPacketInserted,
                          {t.Entry("S004", "17", 1, "other")}},  // the stamp is taken by another record
                         {kPacketDeleted, {t.Entry("S003", "17", 30, "n3")}},
                         {kPacketModified, {t.Entry("S005", "17", 51, "fine"), t.Entry("S005", "17", 50, "n5")}}},
                        &errors);
  // Three of the four entries are refused, each on its own. S005 has a matching old image and is
  // written.
  ASSERT_EQ(errors, 3);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Head, 0x80 | kPacketModified);
  EXPECT_EQ(c[0].Category, 0);
  EXPECT_FALSE(c[0].Text.empty());
  EXPECT_EQ(Str(t, c[0].Key, 0), "S003");
  EXPECT_EQ(Str(t, c[0].Rec, 4), "ivan");
  EXPECT_EQ(c[1].Head, 0x80 | kPacketInserted);
  // For the refused insertion the record returned is the one that already holds the stamp, here
  // the seeded S004.
  EXPECT_EQ(Str(t, c[1].Rec, 4), "n4");
  EXPECT_EQ(c[2].Head, 0x80 | kPacketDeleted);
  EXPECT_EQ(StoredEntry("S003"), "ivan 31 17");
  EXPECT_EQ(StoredEntry("S005"), "fine 51 17");  // the rest was written

  // Petr sends his record over ivan's, then deletes another one.
  petr.ApplyReconcileEntries(2024, {{kPacketModified, {t.Entry("S003", "17", 32, "petr")}},
                                    {kPacketDeleted, {t.Entry("S006", "", 0, "")}, true}});
  // The decision carried no old image, so nothing was compared and petr's 32 replaced ivan's 31.
  // S006 was sent as a key image, which is why its owner, amount and note could be left blank.
  EXPECT_EQ(StoredEntry("S003"), "petr 32 17");
  EXPECT_EQ(StoredEntry("S006"), "deleted");

  // A glossary key inserted twice.
  const TLocal& g = Goods();
  // Code 2 is in the seeded glossary, so the insertion comes back with that record, "good 2".
  std::vector<TChange> gc = ivan.ApplyGoods({{kPacketInserted, {g.Good(2, "twice", 1)}}}, &errors);
  ASSERT_EQ(errors, 1);
  EXPECT_EQ(gc[0].Head, 0x80 | kPacketInserted);
  EXPECT_EQ(g.L.GetInt(gc[0].Key.data(), 0), 2);
  EXPECT_EQ(Str(g, gc[0].Rec, 1), "good 2");

  // A key changed onto another record's key: the engine refuses the write,
  // the entry comes back refused and the rest of the apply stands.
  gc = ivan.ApplyGoods({{kPacketModified, {g.Good(4, "moved", 3), g.Good(3, "good 3", 4.5)}},
                        {kPacketInserted, {g.Good(10, "ten", 10)}}},
                       &errors);
  ASSERT_EQ(errors, 1);
  EXPECT_NE(gc[0].Category, 0);
  // The entry is named by the old key 3, under which the user knows the record, and not by the
  // wanted key 4.
  EXPECT_EQ(g.L.GetInt(gc[0].Key.data(), 0), 3);
  int goods = 0;
  Server::Store().ForEach("GOODS", [&](const crstore::TStoreRecord& r) { goods += r.Deleted ? 0 : 1; });
  // Four seeded goods and the new code 10; neither refused entry changed the number.
  EXPECT_EQ(goods, 5);
}

// Writes the user has no right to make are refused as conflicts of the
// security category; the store keeps its record.
TEST(CrServer, WritesWithoutRightsAreRefused) {
  TSession& olga = As("olga");
  const TLocal& t = Entries();
  int errors = 0;
  std::vector<TChange> c =
      olga.ApplyEntries(2024,
                        {{kPacketModified, {t.Entry("S004", "17", 41, "olga"), t.Entry("S004", "17", 40, "n4")}},
                         {kPacketInserted, {t.Entry("S200", "17", 1, "theirs")}},
                         {kPacketInserted, {t.Entry("S201", "18", 1, "mine")}},
                         {kPacketModified, {t.Entry("S007", "18", 71, "mine too"), t.Entry("S007", "18", 70, "n7")}}},
                        &errors);
  // S004 belongs to owner 17 and S200 would be inserted for owner 17, so both are refused. S201
  // and S007 carry olga's own 18 and go through in the same apply.
  ASSERT_EQ(errors, 2);
  EXPECT_EQ(c[0].Category, 41);
  EXPECT_EQ(c[0].Head, 0x80 | kPacketModified);
  EXPECT_EQ(c[1].Category, 41);
  EXPECT_EQ(c[1].Head, kPacketInserted);  // nothing on the server to show
  EXPECT_EQ(StoredEntry("S004"), "n4 40 17");
  EXPECT_EQ(StoredEntry("S200"), "none");
  EXPECT_EQ(StoredEntry("S201"), "mine 1 18");
  EXPECT_EQ(StoredEntry("S007"), "mine too 71 18");
  // Without a conflict list to put the refusal in, a decision the user may not make ends the whole
  // request with an exception.
  EXPECT_THROW(olga.ApplyReconcileEntries(2024, {{kPacketDeleted, {t.Entry("S004", "", 0, "")}, true}}),
               CRServer::PDTable::PDTableException);
  EXPECT_EQ(StoredEntry("S004"), "n4 40 17");

  CRServer::UserRightsTableObject_var r = new CRServer::UserRightsTableObject;
  olga.Who(r.inout(), "Entries");
  olga.PD->GetUserRightsTable(r.inout());
  // One line for each owner entry given in SetUp, her own records first and then "0", which lets
  // her look but not change.
  ASSERT_EQ(r->RightsItems.length(), 2u);
  EXPECT_STREQ(r->RightsItems[0].OwnerID.in(), "18");
  EXPECT_TRUE(r->RightsItems[0].bEdit && r->RightsItems[0].bDelete && r->RightsItems[0].bInsert);
  EXPECT_STREQ(r->RightsItems[1].OwnerID.in(), "0");
  EXPECT_TRUE(r->RightsItems[1].bView);
  EXPECT_FALSE(r->RightsItems[1].bEdit || r->RightsItems[1].bDelete || r->RightsItems[1].bInsert);
}

// A whole table sent in parts into a table the store did not have.
TEST(CrServer, TransferInPartsIntoAnEmptyTable) {
  TSession& ivan = As("ivan");
  const TLocal& g = Goods();
  CRServer::RecordsCountGlsTableObject_var n = new CRServer::RecordsCountGlsTableObject;
  ivan.Who(n.inout(), "UNITS");
  ivan.Gls->RecordsCount(n.inout());
  // Counting a table the store does not have gives 0 instead of an exception.
  EXPECT_EQ(n->RecCount, 0);  // not there yet
  CRServer::TransferGlsTableObject_var o = new CRServer::TransferGlsTableObject;
  ivan.Who(o.inout(), "UNITS");
  o->Fields = g.Wire();
  o->PartialID = CORBA::string_dup("");
  // An empty id with Partial set opens the transfer and says that more parts follow; the server
  // answers with the id the next parts must carry.
  o->Partial = true;
  o->RecCount = 2;
  Pack(g, o->Records, {{kPacketInserted, {g.Good(1, "kg", 1)}}, {kPacketInserted, {g.Good(2, "m", 2)}}});
  ivan.Gls->TransferTable(o.inout());
  EXPECT_STRNE(o->PartialID.in(), "");

  // A part under another id, or with a wrong count, is refused.
  CRServer::TransferGlsTableObject_var forged = new CRServer::TransferGlsTableObject(o.in());
  forged->PartialID = CORBA::string_dup("0123");
  forged->RecCount = 1;
  Pack(g, forged->Records, {{kPacketInserted, {g.Good(9, "x", 9)}}});
  EXPECT_THROW(ivan.Gls->TransferTablePartial(forged.inout()), CRServer::GlsTable::GlsTableException);
  // Partial false marks the last part. It is first sent with a count of 2 for one record; the
  // refusal does not end the transfer, and the same part is accepted below with the count 1.
  o->Partial = false;
  o->RecCount = 2;
  Pack(g, o->Records, {{kPacketInserted, {g.Good(3, "l", 3)}}});
  EXPECT_THROW(ivan.Gls->TransferTablePartial(o.inout()), CRServer::GlsTable::GlsTableException);
  o->RecCount = 1;
  Pack(g, o->Records, {{kPacketInserted, {g.Good(3, "l", 3)}}});
  ivan.Gls->TransferTablePartial(o.inout());

  ivan.Gls->RecordsCount(n.inout());
  // Two records from the first part and one from the last; nothing of the refused parts was kept.
  EXPECT_EQ(n->RecCount, 3);
  // The sender is up to date; another user's first refresh brings it all.
  auto refresh = [&](TSession& who) {
    CRServer::RefreshGlsTableObject_var r = new CRServer::RefreshGlsTableObject;
    who.Who(r.inout(), "UNITS");
    r->Fields = g.Wire();
    r->RecCount = 0;
    who.Gls->RefreshTable(r.inout());
    return UnpackChanges(g, r->Records, false);
  };
  EXPECT_TRUE(refresh(ivan).empty());
  std::vector<TChange> all = refresh(As("petr"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].Head, kPacketModified);
  EXPECT_EQ(g.L.GetInt(all[2].Key.data(), 0), 3);
  EXPECT_EQ(Str(g, all[2].Rec, 1), "l");

  // Into a table that holds records: refused.
  CRServer::TransferGlsTableObject_var again = new CRServer::TransferGlsTableObject(o.in());
  // The table now holds three records, and a transfer is meant to fill an empty one.
  EXPECT_THROW(ivan.Gls->TransferTable(again.inout()), CRServer::GlsTable::GlsTableException);
}

// Damaged packets are answered with the table's exception; the request's
// writes are undone and the server goes on answering.
TEST(CrServer, DamagedPacketsAreRefused) {
  TSession& ivan = As("ivan");
  const TLocal& t = Entries();
  // Returns the text of the server's exception, or "accepted", so that the cases below can be
  // compared as plain strings.
  auto apply = [&](const CRServer::AnyRecords& records) {
    CRServer::ApplyPDTableObject_var o = new CRServer::ApplyPDTableObject;
    ivan.Who(o.inout(), "ENTRIES");
    o->Fields = t.Wire();
    o->Year = 2024;
    o->Records = records;
    CRServer::ReconcilePDTableObject_var rec = new CRServer::ReconcilePDTableObject;
    try {
      ivan.PD->ApplyTable(o.in(), rec.inout());
    } catch (const CRServer::PDTable::PDTableException& e) {
      return std::string(e.s.in());
    }
    return std::string("accepted");
  };
  auto raw = [&](Bytes bytes) {
    CRServer::AnyRecords r;
    r.length(1);
    auto n = static_cast<CORBA::ULong>(bytes.size());
    // The buffer comes from allocbuf because the sequence is made with the release flag and frees
    // it itself. Inserting the sequence by pointer then hands it to the any, so nothing is deleted
    // here.
    CORBA::Octet* buf = CORBA::OctetSeq::allocbuf(n);
    std::memcpy(buf, bytes.data(), bytes.size());
    r[0] <<= new CORBA::OctetSeq(n, n, buf, true);
    return r;
  };
  CRServer::AnyRecords good;
  Pack(t, good, {{kPacketInserted, {t.Entry("S300", "17", 1, "ok")}}});
  auto goodBytes = [&] {
    const CORBA::OctetSeq* s = nullptr;
    // The extracted pointer still belongs to the any, so the bytes are copied out. Reading the
    // first element is enough for one short entry.
    good[0] >>= s;
    return Bytes(s->get_buffer(), s->get_buffer() + s->length());
  };
  Bytes cut = goodBytes();
  // Takes the end off the record's image, so the reader runs out of data inside it.
  cut.resize(cut.size() - 3);
  Bytes badKind = goodBytes();
  // The good entry stays whole and is followed by a kind byte that must be refused, so the damage
  // is found after one entry has been read.
  badKind.push_back(9);
  Bytes longText = goodBytes();
  longText.push_back(kPacketInserted);
  longText.push_back(0);
  longText.insert(longText.end(), 200, 'A');  // a stamp of 200 characters, no end
  CRServer::AnyRecords notOctets;
  notOctets.length(1);
  // An any that holds a number where a sequence of octets is expected.
  notOctets[0] <<= static_cast<CORBA::Long>(5);

  for (const CRServer::AnyRecords* r :
       {new CRServer::AnyRecords(raw(cut)), new CRServer::AnyRecords(raw(badKind)),
        new CRServer::AnyRecords(raw(longText)), new CRServer::AnyRecords(notOctets)}) {
    // Takes over the object made in the list above and frees it at the end of each round.
    std::unique_ptr<const CRServer::AnyRecords> own(r);
    EXPECT_NE(apply(*r), "accepted");
    EXPECT_EQ(StoredEntry("S300"), "none");  // the good entry before the damage is undone
  }
  EXPECT_EQ(ivan.S->CheckConnection(999), 999);
  // The undamaged packet is accepted by the same server, so the refusals came from the damage, and
  // S300 was not left behind by an earlier round.
  EXPECT_EQ(apply(good), "accepted");
  EXPECT_EQ(StoredEntry("S300"), "ok 1 17");
}

// A server killed at once and started again over the same store keeps what
// it answered, and the sessions it had.
TEST(CrServer, KilledServerKeepsCommittedWork) {
  TSession& ivan = As("ivan");
  const TLocal& t = Entries();
  ivan.ApplyEntries(2024, {{kPacketInserted, {t.Entry("S400", "17", 4, "kept")}}});
  Server::proc->Kill();
  // The same process object is started again, and the references ivan already holds work
  // afterwards, so the address must not change.
  Server::proc->Start();
  // Read straight from the store, before any client has spoken to the new server.
  EXPECT_EQ(StoredEntry("S400"), "kept 4 17");
  // The connection the workstation held died with the server: its next
  // request fails at once; the one after it opens a new connection.
  try {
    ivan.S->CheckConnection(999);
  } catch (const CORBA::COMM_FAILURE&) {
  }
  std::vector<Bytes> recs = ivan.LoadEntries(2024);  // the same session
  bool found = false;
  for (const Bytes& r : recs) found = found || Str(t, r, 0) == "S400";
  EXPECT_TRUE(found);
}

// A server killed while it writes a large apply keeps all of it or none.
TEST(CrServer, KilledDuringAnApplyKeepsAllOrNothing) {
  TSession& ivan = As("ivan");
  const TLocal& t = Entries();
  const int before = ivan.EntriesCount(2024, false);
  std::vector<TEntry> entries;
  for (int i = 0; i < 20000; ++i) {
    char stamp[16];
    // Stamps run from K0000000 to K0019999: eight characters, within the field's 12, and different
    // from the seeded ones that begin with S.
    std::snprintf(stamp, sizeof stamp, "K%07d", i);
    entries.push_back({kPacketInserted, {t.Entry(stamp, "17", i, "bulk")}});
  }
  // The apply waits for the server's answer, so it needs a thread of its own while this one ends
  // the server.
  std::thread apply([&] {
    try {
      ivan.ApplyEntries(2024, entries);
    } catch (const CORBA::Exception&) {
      // the connection went with the server
    }
  });
  usleep(300000);  // the server is writing by then (20,000 records take it longer)
  Server::proc->Kill();
  // The thread uses ivan and entries, so it has to finish before the server is started again and
  // the session is used here.
  apply.join();
  Server::proc->Start();
  int bulk = 0;
  Server::Store().ForEach("ENTRIES", [&](const crstore::TStoreRecord& r) {
    bulk += r.Layout->GetString(r.Rec, r.Layout->IndexOf("NOTE")) == "bulk" ? 1 : 0;
  });
  // Counted by the note that no other test writes. Any number between 0 and 20000 would mean that
  // part of an apply had been kept.
  EXPECT_TRUE(bulk == 0 || bulk == 20000) << bulk;
  try {
    ivan.S->CheckConnection(999);
  } catch (const CORBA::COMM_FAILURE&) {
  }
  // The server's own count must agree with what was found in the store, under the session opened
  // before the server was ended.
  EXPECT_EQ(ivan.EntriesCount(2024, false), before + bulk);
}

}  // namespace
