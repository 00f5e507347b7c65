// A small application server for the loader tests: the session object and
// both table objects over IIOP, tables held in memory in the layout the
// requests' field lists describe. It follows what the loaders expect of a
// server: records by key, change numbers per write, a refresh point per
// user, conflicts with the server's values, and it takes a change it
// already holds (a re-sent row) as applied. A switch makes it misbehave:
//
//   net_table_server PORT [--parts N]
//
// --parts N splits a load of an entries table into parts of N records.
// Tables whose names begin so misbehave: ENDLESS (a load never ends: every
// part holds one record and announces more), BADREFRESH (a refresh reply
// begins with an insert entry), BADRECONCILE (an apply reply ends with a
// conflict of no known kind), REFUSED (a record count raises the
// interface's exception).
// Prints "READY" once it accepts requests.
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "crserver.hh"
#include "platform/db/recordlayout.h"
#include "sync/net/recpacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Guards g_tables and the session counter. The servant methods that reach them take it first,
// because the ORB may run calls on several threads at once.
std::mutex g_mu;
// Most records one part of a load may hold. Main sets it before the ORB runs, so later reads see a
// fixed value.
long g_parts = 1000000;

// Lets the packet reader and writer work directly on a request's sequence of Anys, each holding
// one octet sequence. It keeps only a reference, so the sequence must outlive it.
class AnyChunks : public TPacketChunks {
 public:
  explicit AnyChunks(CRServer::AnyRecords& r) : r_(r) {}
  std::size_t Count() const override { return r_.length(); }
  std::span<const std::uint8_t> Chunk(std::size_t i) const override {
    const CORBA::OctetSeq* s = nullptr;
    // The extracted pointer still belongs to the Any, so the returned span is good only until that
    // element is replaced or cleared.
    if (!(r_[static_cast<CORBA::ULong>(i)] >>= s) || !s) PacketCorrupted("not octets");
    return {s->get_buffer(), s->length()};
  }
  void Append(const std::uint8_t* d, std::size_t n) override {
    CORBA::ULong k = r_.length();
    r_.length(k + 1);
    auto len = static_cast<CORBA::ULong>(n);
    CORBA::Octet* b = CORBA::OctetSeq::allocbuf(len);
    std::memcpy(b, d, n);
    // The true flag hands the buffer to the OctetSeq, and inserting by pointer hands the OctetSeq
    // to the Any, so nothing is freed here.
    r_[k] <<= new CORBA::OctetSeq(len, len, b, true);
  }
  void Clear() override { r_.length(0); }

 private:
  CRServer::AnyRecords& r_;
};

// A deleted record stays in its table with Deleted set, since Refresh must still be able to report
// the deletion. Change is the table's change number at the last write.
struct Rec {
  Bytes Data;
  bool Deleted = false;
  long Change = 0;
};

// One table: records by key in a layout made of the field list.
struct Table {
  std::vector<dbe::FieldDesc> Desc;
  dbe::RecordLayout Layout;
  std::vector<TPacketFieldAttr> Attrs;
  // Ordered by the key bytes from KeyOf. Load relies on this fixed order to continue a partial
  // load by position.
  std::map<std::string, Rec> Rows;
  std::map<std::string, long> ReadPoint;  // user -> change read up to
  long LastChange = 0;
  bool Made = false;

  // The first non-empty field list fixes the layout for the life of the process. Later lists are
  // ignored, so clients of one table must send the same fields in the same order.
  void Make(const CRServer::FieldAttrs& f) {
    if (Made) return;
    Desc.clear();
    Attrs.clear();
    for (CORBA::ULong i = 0; i < f.length(); ++i) {
      dbe::FieldDesc d;
      d.FieldNo = static_cast<int>(i) + 1;
      d.Name = f[i].FieldName.in();
      d.Type = static_cast<TFieldType>(f[i].DataType);
      // For a string DataSize is one more than the layout's size: 21 gives 20. Byte fields keep
      // their size, and the other types pass 0.
      d.Size = d.Type == ftString ? f[i].DataSize - 1 : (d.Type == ftBytes || d.Type == ftVarBytes ? f[i].DataSize : 0);
      Desc.push_back(d);
      Attrs.push_back({d.Name, static_cast<bool>(f[i].Key)});
    }
    Layout = dbe::RecordLayout(Desc, false);
    Made = true;
  }
  Bytes NewRec() const {
    Bytes b(static_cast<std::size_t>(Layout.RecordSize()) + 16);
    Layout.InitRecord(b.data());
    return b;
  }
  // Joins the raw bytes of the key fields. Each has a fixed length in the layout, so no separator
  // is needed: key fields of 12 and 10 bytes give 22 bytes. With no key field every record would
  // share the empty key.
  std::string KeyOf(const Bytes& r) const {
    std::string k;
    for (std::size_t i = 0; i < Attrs.size(); ++i)
      if (Attrs[i].Key) {
        const auto& d = Layout.Field(static_cast<int>(i));
        k.append(reinterpret_cast<const char*>(r.data() + d.Offset), static_cast<std::size_t>(d.Length));
      }
    return k;
  }
  // Two records hold the same values (the blank flags and the data).
  bool Same(const Bytes& a, const Bytes& b) const {
    for (int i = 0; i < Layout.FieldCount(); ++i) {
      bool ba = Layout.IsBlank(a.data(), i), bb = Layout.IsBlank(b.data(), i);
      if (ba != bb) return false;
      // Two blank fields are equal whatever bytes lie under them.
      if (ba) continue;
      const auto& d = Layout.Field(i);
      if (d.Type == ftString) {
        if (Layout.GetString(a.data(), i) != Layout.GetString(b.data(), i)) return false;
      } else if (std::memcmp(a.data() + d.Offset, b.data() + d.Offset, static_cast<std::size_t>(d.Length)) != 0) {
        return false;
      }
    }
    return true;
  }
  // Every write, a deletion included, takes the next change number; Refresh and Changes find new
  // work by it alone. A row that exists under the key is overwritten.
  void Put(const Bytes& r, bool deleted) {
    Rec& x = Rows[KeyOf(r)];
    // A deletion passes the row's own Data as r, so this can be a self-assignment, which
    // std::vector leaves intact.
    x.Data = r;
    x.Deleted = deleted;
    x.Change = ++LastChange;
  }
  long Live() const {
    long n = 0;
    for (auto& [k, r] : Rows) n += r.Deleted ? 0 : 1;
    return n;
  }
};

// Tables appear on first use. A std::map does not move its elements, so a reference from TableOf
// stays good when other tables are added.
std::map<std::string, Table> g_tables;

Table& TableOf(const char* name, const CRServer::FieldAttrs* fields) {
  Table& t = g_tables[std::string(name) + (fields ? "" : "")];
  // The count calls pass no field list, so they can meet a table that has no layout yet; they read
  // only the row flags and change numbers.
  if (fields && fields->length() > 0) t.Make(*fields);
  return t;
}

// Holds the shared logic of both table interfaces. Api supplies the skeleton to derive from and
// the exception to raise, and the methods are templates because each interface has its own request
// types.
template <class Api>
class Tables : public Api::Skeleton {
 public:
  using Error = typename Api::Error;
  // Turns an Exception into the interface's declared exception, so its message reaches the client.
  // Nothing is rolled back: rows written before the throw stay written.
  template <class F>
  static void Safe(F&& f) {
    try {
      f();
    } catch (const Exception& e) {
      throw Error(e.Message.c_str());
    }
  }
  // Tables named so misbehave (the test's number follows the name).
  template <class Obj>
  static bool Named(const Obj& o, const char* prefix) {
    return std::string(o.TableName.in()).rfind(prefix, 0) == 0;
  }

  // Load: every live record's image, in parts for an entries table.
  template <class Obj>
  void Load(Obj& o, bool first) {
    Safe([&] {
      Table& t = TableOf(o.TableName.in(), &o.Fields);
      AnyChunks c(o.Records);
      // Records travels in both directions, so whatever the client sent is dropped before the
      // reply is built.
      c.Clear();
      TCAStreamWriter w(&c, 100000);
      w.Open();
      TRecordImageWriter img(&w, t.Layout, 0);
      long skip = 0;
      // The check is made at compile time, as not every load object has a PartialID. A first load
      // ignores the field and starts at the first row.
      if constexpr (requires { o.PartialID; })
        if (!first) skip = std::atol(o.PartialID.in());
      long n = 0, seen = 0;
      bool more = false;
      bool partial = false, endless = false;
      if constexpr (requires { o.Partial; }) {
        partial = true;
        endless = std::string(o.TableName.in()).rfind("ENDLESS", 0) == 0;
      }
      for (auto& [k, r] : t.Rows) {
        if (r.Deleted) continue;
        // Counts live rows only, matching how PartialID was built. With parts of 2 and five live
        // rows the replies hold 2, 2 and 1 records, with PartialID "2", "4" and "5".
        if (seen++ < skip) continue;
        // Tested only when another live row is at hand, so a table that ends exactly on a part
        // boundary is not followed by an empty part.
        if (partial && n >= g_parts) {
          more = true;
          break;
        }
        img.Write(r.Data.data());
        w.CheckFlush();
        ++n;
      }
      w.Flush();
      o.RecCount = static_cast<CORBA::Long>(n);
      if constexpr (requires { o.Partial; }) {
        o.Partial = more || endless;
        o.PartialID = CORBA::string_dup(std::to_string(skip + n).c_str());
        if (endless && n == 0) {  // keeps sending the first record
          for (auto& [k, r] : t.Rows) {
            img.Write(r.Data.data());
            break;
          }
          w.Flush();
        }
      }
      // Only the last part moves the user's refresh point. An endless load never gets here, so its
      // user keeps the old one.
      if (!more && !endless) t.ReadPoint[o.UserID.in()] = t.LastChange;
    });
  }

  template <class Obj>
  void Transfer(Obj& o) {
    Safe([&] {
      Table& t = TableOf(o.TableName.in(), &o.Fields);
      AnyChunks c(o.Records);
      TCAStreamReader r(&c);
      TRecordImageReader img(&r, t.Layout, 0);
      while (!r.Eof()) {
        // Each record in a transfer follows a kind byte, and insertion is the only kind accepted.
        if (r.ReadByte() != kPacketInserted) PacketCorrupted("transfer kind");
        Bytes b = t.NewRec();
        img.Read(b.data());
        // Written without comparison: a row with the same key is replaced, and a deleted one
        // becomes live again.
        t.Put(b, false);
      }
      o.PartialID = CORBA::string_dup("T");
      // After the last part the refresh point passes the rows just sent, so the next refresh does
      // not return them to their sender.
      if (!o.Partial) t.ReadPoint[o.UserID.in()] = t.LastChange;
    });
  }

  template <class Obj>
  void Refresh(Obj& o) {
    Safe([&] {
      Table& t = TableOf(o.TableName.in(), &o.Fields);
      // A user not seen before gets 0 here. Change numbers start at 1, so such a user receives
      // every row, deleted ones too.
      long from = t.ReadPoint[o.UserID.in()];
      AnyChunks c(o.Records);
      c.Clear();
      TCAStreamWriter w(&c, 100000);
      w.Open();
      TRecordImageWriter img(&w, t.Layout, 0);
      TKeyImageWriter key(&w, t.Layout, t.Attrs, 0);
      std::vector<const Rec*> changed;
      for (auto& [k, r] : t.Rows)
        if (r.Change > from) changed.push_back(&r);
      // The map is in key order, while the reply goes in the order of writing. Change numbers are
      // unique within a table, so there are no ties.
      std::sort(changed.begin(), changed.end(), [](const Rec* a, const Rec* b) { return a->Change < b->Change; });
      if (Named(o, "BADREFRESH") && !changed.empty()) {  // an insert kind, which a refresh never holds
        w.WriteByte(kPacketInserted);
        key.Write(changed[0]->Data.data());
        img.Write(changed[0]->Data.data());
      }
      for (const Rec* r : changed) {
        // New rows also go out as modified, since the server does not track which rows the user
        // has. A deletion carries only the key.
        w.WriteByte(r->Deleted ? kPacketDeleted : kPacketModified);
        key.Write(r->Data.data());
        if (!r->Deleted) img.Write(r->Data.data());
        w.CheckFlush();
      }
      w.Flush();
      o.RecCount = static_cast<CORBA::Long>(changed.size());
      // With a refresh point of 4 and LastChange 7, rows numbered 5 to 7 were sent, and the point
      // becomes 7. A repeat without new writes returns nothing.
      t.ReadPoint[o.UserID.in()] = t.LastChange;
    });
  }

  template <class Obj>
  void Count(Obj& o) {
    // Thrown outside Safe, as it already is the interface's own exception type.
    if (Named(o, "REFUSED")) throw Error("Refused by the server");
    Table& t = TableOf(o.TableName.in(), nullptr);
    o.RecCount = static_cast<CORBA::Long>(t.Live());
  }
  // Uses the same test as Refresh but leaves the refresh point alone, so asking does not use up
  // the changes. A row written several times counts once.
  template <class Obj>
  void Changes(Obj& o) {
    Table& t = TableOf(o.TableName.in(), nullptr);
    long from = t.ReadPoint[o.UserID.in()];
    long n = 0;
    for (auto& [k, r] : t.Rows) n += r.Change > from ? 1 : 0;
    o.RecCount = static_cast<CORBA::Long>(n);
  }

  // Apply: each change, or a conflict entry carrying the server's values.
  template <class Obj, class Rc>
  void Apply(const Obj& in, Rc& rc) {
    Safe([&] {
      // AnyChunks needs a non-const sequence, although Records is only read here.
      Obj& o = const_cast<Obj&>(in);
      Table& t = TableOf(o.TableName.in(), &o.Fields);
      AnyChunks c(o.Records);
      TCAStreamReader r(&c);
      TRecordImageReader img(&r, t.Layout, 0);
      AnyChunks out(rc.Records);
      out.Clear();
      TCAStreamWriter w(&out, 100000);
      w.Open();
      TRecordImageWriter outImg(&w, t.Layout, 0);
      TKeyImageWriter outKey(&w, t.Layout, t.Attrs, 0);
      int errors = 0;
      // Writes one reply entry: kind, a zero byte, text, key. The 0x80 bit tells the reader that
      // the server's record follows the key; it is left out when the row is missing or deleted.
      auto conflict = [&](int kind, const Bytes& keyRec, const Rec* server) {
        w.WriteByte(static_cast<std::uint8_t>(kind | (server && !server->Deleted ? 0x80 : 0)));
        w.WriteByte(0);
        w.WriteText("changed by another user");
        outKey.Write(keyRec.data());
        if (server && !server->Deleted) outImg.Write(server->Data.data());
        w.CheckFlush();
        ++errors;
      };
      while (!r.Eof()) {
        const int kind = r.ReadByte();
        Bytes now = t.NewRec();
        img.Read(now.data());
        // For a modification this looks up the key of the new values, so a modification must not
        // change key fields.
        auto it = t.Rows.find(t.KeyOf(now));
        Rec* cur = it == t.Rows.end() ? nullptr : &it->second;
        if (kind == kPacketInserted) {
          // An equal live row means the insertion was sent again. It is accepted, though it takes
          // a new change number.
          if (!cur || cur->Deleted || t.Same(cur->Data, now)) t.Put(now, false);
          else conflict(kind, now, cur);
        } else if (kind == kPacketModified) {
          Bytes old = t.NewRec();
          // The old values must be read before any decision, or the continue below would leave the
          // reader in the middle of an entry.
          img.Read(old.data());
          if (cur && !cur->Deleted && t.Same(cur->Data, now)) continue;  // already there (sent before)
          // The stored row must still equal what the client started from. If one client turns A
          // into B, a second one sending A to C finds B and gets a conflict carrying B.
          if (!cur || cur->Deleted || !t.Same(cur->Data, old)) conflict(kind, now, cur);
          else t.Put(now, false);
        } else if (kind == kPacketDeleted) {
          if (!cur || cur->Deleted) continue;  // gone already
          // For a deletion the image holds the values the client last saw, so a row changed since
          // then is kept and reported.
          if (!t.Same(cur->Data, now)) conflict(kind, now, cur);
          else t.Put(cur->Data, true);
        } else {
          PacketCorrupted("apply kind");
        }
      }
      if (Named(o, "BADRECONCILE")) {  // a conflict of no known kind
        w.WriteByte(3);
        w.WriteByte(0);
        w.WriteText("?");
        ++errors;
      }
      w.Flush();
      // The reply lists conflicts only; accepted changes leave no entry. The user's refresh point
      // does not move, so the next refresh also returns the user's own changes.
      rc.ErrCount = errors;
    });
  }

  // Stores the client's decisions on conflicts. Unlike Apply it compares nothing, so these values
  // replace whatever the row holds by then.
  template <class Obj>
  void ApplyReconcile(const Obj& in) {
    Safe([&] {
      Obj& o = const_cast<Obj&>(in);
      Table& t = TableOf(o.TableName.in(), &o.Fields);
      AnyChunks c(o.Records);
      TCAStreamReader r(&c);
      TRecordImageReader img(&r, t.Layout, 0);
      TKeyImageReader key(&r, t.Layout, t.Attrs, 0);
      while (!r.Eof()) {
        const int kind = r.ReadByte();
        Bytes b = t.NewRec();
        if (kind == kPacketModified) {
          img.Read(b.data());
          t.Put(b, false);
        } else if (kind == kPacketDeleted) {
          key.Read(b.data());
          auto it = t.Rows.find(t.KeyOf(b));
          // Only the key fields were read into b, so the stored record is kept as the deleted
          // row's data. An unknown key is skipped.
          if (it != t.Rows.end()) t.Put(it->second.Data, true);
        } else {
          PacketCorrupted("reconcile kind");
        }
      }
    });
  }

  // Gives the same three owners whatever the request says: "7" and "8" with every right, "x9" with
  // all but view.
  template <class Obj>
  void Rights(Obj& o) {
    o.RightsItems.length(3);
    o.RightsItems[0].OwnerID = CORBA::string_dup("7");
    o.RightsItems[0].bView = true;
    o.RightsItems[0].bEdit = true;
    o.RightsItems[0].bDelete = true;
    o.RightsItems[0].bInsert = true;
    o.RightsItems[1].OwnerID = CORBA::string_dup("x9");
    o.RightsItems[1].bView = false;
    o.RightsItems[1].bEdit = o.RightsItems[1].bDelete = o.RightsItems[1].bInsert = true;
    o.RightsItems[2].OwnerID = CORBA::string_dup("8");
    o.RightsItems[2].bView = o.RightsItems[2].bEdit = o.RightsItems[2].bDelete = o.RightsItems[2].bInsert = true;
  }
};

// Declares a local guard that holds the lock until the calling method returns. The mutex is not
// recursive, so the shared methods in Tables must not take it again.
#define LOCKED std::lock_guard<std::mutex> lock(g_mu)

struct PDApi {
  using Skeleton = POA_CRServer::PDTable;
  using Error = CRServer::PDTable::PDTableException;
};
struct GlsApi {
  using Skeleton = POA_CRServer::GlsTable;
  using Error = CRServer::GlsTable::GlsTableException;
};

// Each override takes the lock and forwards to the shared code. The flag passed to Load tells a
// fresh load from a continued one.
class PD : public Tables<PDApi> {
 public:
  void LoadTable(CRServer::LoadPDTableObject& o) override { LOCKED; Load(o, true); }
  void LoadTablePartial(CRServer::LoadPDTableObject& o) override { LOCKED; Load(o, false); }
  void TransferTable(CRServer::TransferPDTableObject& o) override { LOCKED; Transfer(o); }
  void TransferTablePartial(CRServer::TransferPDTableObject& o) override { LOCKED; Transfer(o); }
  void RecordsCount(CRServer::RecordsCountPDTableObject& o) override { LOCKED; Count(o); }
  void ApplyTable(const CRServer::ApplyPDTableObject& o, CRServer::ReconcilePDTableObject& rc) override {
    LOCKED;
    Apply(o, rc);
  }
  void ApplyReconcileTable(const CRServer::ApplyReconcilePDTableObject& o) override { LOCKED; ApplyReconcile(o); }
  void RefreshTable(CRServer::RefreshPDTableObject& o) override { LOCKED; Refresh(o); }
  void GetChangeCount(CRServer::ChangeCountPDTableObject& o) override { LOCKED; Changes(o); }
  void GetUserRightsTable(CRServer::UserRightsTableObject& o) override { LOCKED; Rights(o); }
};

// Works on the same g_tables as PD, so one name used through both interfaces means one table.
class Gls : public Tables<GlsApi> {
 public:
  void LoadTable(CRServer::LoadGlsTableObject& o) override { LOCKED; Load(o, true); }
  void TransferTable(CRServer::TransferGlsTableObject& o) override { LOCKED; Transfer(o); }
  void TransferTablePartial(CRServer::TransferGlsTableObject& o) override { LOCKED; Transfer(o); }
  void RecordsCount(CRServer::RecordsCountGlsTableObject& o) override { LOCKED; Count(o); }
  void ApplyTable(const CRServer::ApplyGlsTableObject& o, CRServer::ReconcileGlsTableObject& rc) override {
    LOCKED;
    Apply(o, rc);
  }
  void ApplyReconcileTable(const CRServer::ApplyReconcileGlsTableObject& o) override { LOCKED; ApplyReconcile(o); }
  void RefreshTable(CRServer::RefreshGlsTableObject& o) override { LOCKED; Refresh(o); }
  void GetChangeCount(CRServer::ChangeCountGlsTableObject& o) override { LOCKED; Changes(o); }
  void GetUserRightsTable(CRServer::UserRightsTableObject& o) override { LOCKED; Rights(o); }
};

// Accepts every login. The user name doubles as the user id, under which the tables keep refresh
// points when requests carry it back.
class Session : public POA_CRServer::ZActiveSyncServer {
 public:
  void Login(CRServer::LoginZActiveSyncServerObject& o) override {
    LOCKED;
    o.UserID = CORBA::string_dup(o.UserName.in());
    o.SessionID = CORBA::string_dup(("S" + std::to_string(++sessions_)).c_str());
    o.Result = 0;
  }
  // Refresh points outlive the session: a user who logs in again continues from the old one.
  void Logout(const CRServer::LoginZActiveSyncServerObject&) override {}
  void GetUsers(CRServer::GetUsersZActiveSyncServerObject&) override {}
  void SectionExistsN(const char*, CORBA::Boolean& e) override { e = false; }
  void ValueExistsN(const char*, const char*, CORBA::Boolean& e) override { e = false; }
  void EraseSectionN(const char*) override {}
  void DeleteKeyN(const char*, const char*) override {}
  void ReadSectionsN(CRServer::Strings&) override {}
  void ReadSectionValuesN(const char*, CRServer::Strings&) override {}
  void ReadIntegerN(const char*, const char*, CORBA::Long&) override {}
  void ReadDoubleN(const char*, const char*, CORBA::Double&) override {}
  void ReadBoolN(const char*, const char*, CORBA::Boolean&) override {}
  void ReadStringN(const char*, const char*, char*&) override {}
  void ReadDateN(const char*, const char*, CRServer::TimeStamp&) override {}
  void WriteIntegerN(const char*, const char*, CORBA::Long) override {}
  void WriteDoubleN(const char*, const char*, CORBA::Double) override {}
  void WriteBoolN(const char*, const char*, CORBA::Boolean) override {}
  void WriteStringN(const char*, const char*, const char*) override {}
  void WriteDateN(const char*, const char*, const CRServer::TimeStamp&) override {}
  CORBA::Long CheckConnection(CORBA::Long probe) override { return probe; }

 private:
  int sessions_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: net_table_server PORT [--parts N]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    // N must be at least 1; with 0 a partial load would stop before its first record and still
    // announce more. A final --parts without a number is ignored.
    if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < argc) g_parts = std::atol(argv[++i]);
  }
  std::string endpoint = std::string("giop:tcp:127.0.0.1:") + argv[1];
  const char* orbArgs[] = {argv[0], "-ORBendPoint", endpoint.c_str(), nullptr};
  int orbArgc = 3;
  CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, const_cast<char**>(orbArgs));
  // Objects in omniORB's omniINSPOA are reached by a plain corbaloc address with the object id as
  // its key, so the three ids below are part of what clients must use.
  CORBA::Object_var obj = orb->resolve_initial_references("omniINSPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
  PortableServer::ObjectId_var sid = PortableServer::string_to_ObjectId("ZActiveSyncServerObject");
  PortableServer::ObjectId_var pid = PortableServer::string_to_ObjectId("PDTableObject");
  PortableServer::ObjectId_var gid = PortableServer::string_to_ObjectId("GlsTableObject");
  poa->activate_object_with_id(sid, new Session);
  poa->activate_object_with_id(pid, new PD);
  poa->activate_object_with_id(gid, new Gls);
  // Requests are held back until the manager is active, so the objects are registered first.
  poa->the_POAManager()->activate();
  std::printf("READY\n");
  // Output to a pipe is buffered and run() blocks, so without the flush a waiting parent would not
  // see the line.
  std::fflush(stdout);
  // Nothing here shuts the ORB down, so the process serves until it is ended from outside.
  orb->run();
  return 0;
}
