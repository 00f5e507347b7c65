// The application server the network-mode client is tested against: a plain
// omniORB program that serves the session object and the two table objects
// over IIOP on a loopback port, over a store directory (crstore.h).
//
//   crserver_test_server PORT STORE_DIR [--load-part N] [--relogin]
//
// The objects live in the INS POA under the ids "ZActiveSyncServerObject",
// "PDTableObject" and "GlsTableObject" (corbaloc::127.0.0.1:PORT/<id>).
// --load-part sets the records of one part of an entries table's load
// (default 20000). --relogin lets a user whose session is open log in
// again (a workstation that crashed), ending the old session; without it
// such a log-in is refused with -1. Prints "READY" on standard output once it accepts
// requests. Requests run one at a time; each table request's writes are one
// transaction, so a server killed at any point keeps what it answered.
#include <malloc.h>
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "crserver.hh"
#include "platform/rtl/exceptions.h"
#include "sync/net/recpacket.h"
#include "tests/sync/tools/crserver/anychunks.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace {

// Serve and Logout take it around their store calls. A sequence such as the log-in's check for an
// open session and the insert of a new one therefore runs without another request of this process
// in between.
std::mutex g_mu;  // one request at a time on the store
// Stays nil until main makes the type code, and TAnyChunks::Append leaves a chunk's own type code
// in place while it is nil. main sets it before the POA manager is activated, so requests find it
// ready.
CORBA::TypeCode_ptr g_octets = CORBA::TypeCode::_nil();

// Wraps a request's incoming records for reading. The cast is needed because TAnyChunks takes a
// writable sequence, as it also serves for replies; use the result through Count and Chunk and
// leave the argument unmodified. It refers to `r`, so it must not outlive the request's argument.
TAnyChunks In(const CRServer::AnyRecords& r) { return TAnyChunks(const_cast<CRServer::AnyRecords&>(r), g_octets); }

// Field order is kept. The wire's Key is a number, and any value other than 0 marks a key field.
std::vector<crstore::TWireField> Fields(const CRServer::FieldAttrs& f) {
  std::vector<crstore::TWireField> out;
  for (CORBA::ULong i = 0; i < f.length(); ++i)
    out.push_back(crstore::TWireField{AnsiString(f[i].FieldName.in()), f[i].DataType, f[i].DataSize, f[i].Key != 0});
  return out;
}

// A template because the request structures are separate IDL types that merely have the same three
// identifying members. `entries` tells the store which kind of table is meant: the PDTable servant
// passes true, the GlsTable servant false.
template <class O>
crstore::TRequest Who(const O& o, bool entries) {
  crstore::TRequest rq;
  rq.UserID = o.UserID.in();
  rq.SessionID = o.SessionID.in();
  rq.TableName = o.TableName.in();
  rq.Entries = entries;
  return rq;
}
// For the requests that read or write records and so need the client's field list. The counting
// and rights requests use Who alone.
template <class O>
crstore::TRequest WithFields(const O& o, bool entries) {
  crstore::TRequest rq = Who(o, entries);
  rq.Fields = Fields(o.Fields);
  return rq;
}

// Runs a request on the store; its failures go back as the interface's
// exception with their text (a damaged packet included).
template <class Ex, class F>
void Serve(F&& f) {
  try {
    // Taken inside the try block, so a failure in `f` releases the lock during unwinding, before
    // the handler builds the interface's exception.
    std::lock_guard<std::mutex> lock(g_mu);
    f();
  } catch (const std::exception& e) {
    // Ex is the exception declared by the servant's own interface, which is why each servant names
    // its own as `Ex`. The text is what the client gets to see.
    throw Ex(e.what());
  }
}

// Call it from within Serve: it takes no lock itself and lets the store's exceptions through.
void FillRights(crstore::TStore& store, CRServer::UserRightsTableObject& obj, bool entries) {
  std::vector<crstore::TRightRow> rows = store.Rights(Who(obj, entries));
  // The sequence gets its length first, because elements beyond the length may not be accessed.
  obj.RightsItems.length(static_cast<CORBA::ULong>(rows.size()));
  for (CORBA::ULong i = 0; i < rows.size(); ++i) {
    CRServer::UserRightItem& it = obj.RightsItems[i];
    // The string member takes ownership of the pointer assigned to it and frees it later, so it
    // needs a copy from the ORB's allocator.
    it.OwnerID = CORBA::string_dup(rows[i].OwnerID.c_str());
    it.bView = rows[i].View;
    it.bEdit = rows[i].Edit;
    it.bDelete = rows[i].Delete;
    it.bInsert = rows[i].Insert;
  }
}

// Serves the tables of entries, whose requests carry a year. It keeps no state between calls: the
// id of a load or transfer in several parts travels in the request and reply, and the store does
// the work. Load and Transfer hold the code shared by the whole and the partial calls.
class PDTableImpl : public POA_CRServer::PDTable {
 public:
  explicit PDTableImpl(crstore::TStore& store) : s_(store) {}
  using Ex = CRServer::PDTable::PDTableException;

  void LoadTable(CRServer::LoadPDTableObject& obj) override { Load(obj, false); }
  void LoadTablePartial(CRServer::LoadPDTableObject& obj) override { Load(obj, true); }
  void TransferTable(CRServer::TransferPDTableObject& obj) override { Transfer(obj, true); }
  void TransferTablePartial(CRServer::TransferPDTableObject& obj) override { Transfer(obj, false); }
  void RecordsCount(CRServer::RecordsCountPDTableObject& obj) override {
    Serve<Ex>([&] { obj.RecCount = s_.RecordsCount(Year(Who(obj, true), obj.Year)); });
  }
  // The store appends the records it returns to `rec` through `out`, while the client's records
  // are read from `obj`. The return value becomes the error count.
  void ApplyTable(const CRServer::ApplyPDTableObject& obj, CRServer::ReconcilePDTableObject& rec) override {
    Serve<Ex>([&] {
      TAnyChunks out(rec.Records, g_octets);
      rec.ErrCount = s_.Apply(Year(WithFields(obj, true), obj.Year), In(obj.Records), out);
    });
  }
  void ApplyReconcileTable(const CRServer::ApplyReconcilePDTableObject& obj) override {
    Serve<Ex>([&] { s_.ApplyReconcile(Year(WithFields(obj, true), obj.Year), In(obj.Records)); });
  }
  void RefreshTable(CRServer::RefreshPDTableObject& obj) override {
    Serve<Ex>([&] {
      TAnyChunks out(obj.Records, g_octets);
      obj.RecCount = s_.Refresh(Year(WithFields(obj, true), obj.Year), out);
    });
  }
  void GetChangeCount(CRServer::ChangeCountPDTableObject& obj) override {
    Serve<Ex>([&] { obj.RecCount = s_.ChangeCount(Year(Who(obj, true), obj.Year)); });
  }
  void GetUserRightsTable(CRServer::UserRightsTableObject& obj) override {
    Serve<Ex>([&] { FillRights(s_, obj, true); });
  }

 private:
  // Takes the request by value and returns it, so the year can be added within the expression that
  // builds the request.
  static crstore::TRequest Year(crstore::TRequest rq, int year) {
    rq.Year = year;
    return rq;
  }
  void Load(CRServer::LoadPDTableObject& obj, bool partial) {
    Serve<Ex>([&] {
      // An empty id is how the store is told to begin a load. Without this check a continuation
      // that lost its id would begin again at the first part instead of failing.
      if (partial && !*obj.PartialID.in()) throw Exception("Bad partial load id");
      TAnyChunks out(obj.Records, g_octets);
      // LoadTable passes an empty id whatever the client left in PartialID; LoadTablePartial
      // passes the client's id on.
      crstore::TStore::TLoadReply r =
          s_.Load(Year(WithFields(obj, true), obj.Year), partial ? AnsiString(obj.PartialID.in()) : AnsiString(), out);
      obj.Partial = r.Partial;
      // Replaces the id that came in with the request. The client hands this one back in its next
      // LoadTablePartial.
      obj.PartialID = CORBA::string_dup(r.PartialID.c_str());
      obj.RecCount = r.RecCount;
    });
  }
  // `first` is true for TransferTable, which opens a transfer, and false for TransferTablePartial,
  // which continues the one named by PartialID.
  void Transfer(CRServer::TransferPDTableObject& obj, bool first) {
    Serve<Ex>([&] {
      AnsiString id = s_.Transfer(Year(WithFields(obj, true), obj.Year), first, obj.PartialID.in(), obj.Partial,
                                  obj.RecCount, In(obj.Records));
      obj.PartialID = CORBA::string_dup(id.c_str());
      // The structure travels in both directions, so the uploaded records would otherwise be sent
      // back to the client in the reply.
      obj.Records.length(0);
    });
  }
  // Owned by main, which creates it before the ORB and the servants; it must outlive them.
  crstore::TStore& s_;
};

// The counterpart of PDTableImpl for the tables without a year. Its requests go to the store with
// Entries false, and there is no partial load call here, though transfers can come in parts.
class GlsTableImpl : public POA_CRServer::GlsTable {
 public:
  explicit GlsTableImpl(crstore::TStore& store) : s_(store) {}
  using Ex = CRServer::GlsTable::GlsTableException;

  void LoadTable(CRServer::LoadGlsTableObject& obj) override {
    Serve<Ex>([&] {
      TAnyChunks out(obj.Records, g_octets);
      // Begins with an empty id, and the record count is the one part of the store's reply that is
      // passed on.
      obj.RecCount = s_.Load(WithFields(obj, false), AnsiString(), out).RecCount;
    });
  }
  void TransferTable(CRServer::TransferGlsTableObject& obj) override { Transfer(obj, true); }
  void TransferTablePartial(CRServer::TransferGlsTableObject& obj) override { Transfer(obj, false); }
  void RecordsCount(CRServer::RecordsCountGlsTableObject& obj) override {
    Serve<Ex>([&] { obj.RecCount = s_.RecordsCount(Who(obj, false)); });
  }
  void ApplyTable(const CRServer::ApplyGlsTableObject& obj, CRServer::ReconcileGlsTableObject& rec) override {
    Serve<Ex>([&] {
      TAnyChunks out(rec.Records, g_octets);
      rec.ErrCount = s_.Apply(WithFields(obj, false), In(obj.Records), out);
    });
  }
  void ApplyReconcileTable(const CRServer::ApplyReconcileGlsTableObject& obj) override {
    Serve<Ex>([&] { s_.ApplyReconcile(WithFields(obj, false), In(obj.Records)); });
  }
  void RefreshTable(CRServer::RefreshGlsTableObject& obj) override {
    Serve<Ex>([&] {
      TAnyChunks out(obj.Records, g_octets);
      obj.RecCount = s_.Refresh(WithFields(obj, false), out);
    });
  }
  void GetChangeCount(CRServer::ChangeCountGlsTableObject& obj) override {
    Serve<Ex>([&] { obj.RecCount = s_.ChangeCount(Who(obj, false)); });
  }
  void GetUserRightsTable(CRServer::UserRightsTableObject& obj) override {
    Serve<Ex>([&] { FillRights(s_, obj, false); });
  }

 private:
  void Transfer(CRServer::TransferGlsTableObject& obj, bool first) {
    Serve<Ex>([&] {
      AnsiString id =
          s_.Transfer(WithFields(obj, false), first, obj.PartialID.in(), obj.Partial, obj.RecCount, In(obj.Records));
      obj.PartialID = CORBA::string_dup(id.c_str());
      // As in PDTableImpl, the uploaded records are not echoed in the reply.
      obj.Records.length(0);
    });
  }
  crstore::TStore& s_;
};

// Log-in, log-out, the user list and the shared settings. The typed settings calls all go through
// Read and Write, which store each value as text, so every writer's format must stay readable by
// the reader of the same type.
class SessionImpl : public POA_CRServer::ZActiveSyncServer {
 public:
  explicit SessionImpl(crstore::TStore& store) : s_(store) {}
  using Ex = CRServer::ZActiveSyncServer::ZActiveSyncServerException;

  void Login(CRServer::LoginZActiveSyncServerObject& obj) override {
    Serve<Ex>([&] {
      AnsiString id, session;
      // A refused log-in is an ordinary reply with a result other than 0, and the ids are then
      // left as the client sent them. An exception means that the store itself failed.
      obj.Result = static_cast<CORBA::Short>(s_.Login(obj.UserName.in(), obj.Password.in(), id, session));
      if (obj.Result == 0) {
        obj.UserID = CORBA::string_dup(id.c_str());
        obj.SessionID = CORBA::string_dup(session.c_str());
      }
      // The server's clock: milliseconds of the day and the day number
      // (1 = 1 January of year 1; 719163 is 1 January 1970).
      std::time_t now = std::time(nullptr);
      // The clock is UTC and is filled in for refused log-ins too. For example, now = 90061 gives
      // 90061 % 86400 = 3661 seconds, so Time is 3661000, and 90061 / 86400 = 1, so Date is
      // 719164, which is 2 January 1970.
      obj.ServerDateTime.Time = static_cast<CORBA::Long>((now % 86400) * 1000);
      obj.ServerDateTime.Date = static_cast<CORBA::Long>(now / 86400 + 719163);
    });
  }
  // Does not go through Serve: a store failure is written to standard error and the client sees a
  // normal return. It therefore has to take the lock itself.
  void Logout(const CRServer::LoginZActiveSyncServerObject& obj) override {
    try {
      std::lock_guard<std::mutex> lock(g_mu);
      s_.Logout(obj.UserID.in(), obj.SessionID.in());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crserver_test_server: log-out: %s\n", e.what());
    }
  }
  void GetUsers(CRServer::GetUsersZActiveSyncServerObject& obj) override {
    Serve<Ex>([&] {
      auto users = s_.Users();
      obj.Users.length(static_cast<CORBA::ULong>(users.size()));
      for (CORBA::ULong i = 0; i < users.size(); ++i) {
        obj.Users[i].UserName = CORBA::string_dup(users[i].first.c_str());
        obj.Users[i].UserID = CORBA::string_dup(users[i].second.c_str());
      }
    });
  }

  // Shared settings, kept in the store as text.
  void SectionExistsN(const char* s, CORBA::Boolean& b) override { Serve<Ex>([&] { b = s_.SectionExists(s); }); }
  // The value read is dropped; a setting that is present with an empty text counts as existing.
  void ValueExistsN(const char* s, const char* k, CORBA::Boolean& b) override {
    Serve<Ex>([&] {
      AnsiString v;
      b = s_.ReadSetting(s, k, v);
    });
  }
  void EraseSectionN(const char* s) override { Serve<Ex>([&] { s_.EraseSection(s); }); }
  void DeleteKeyN(const char* s, const char* k) override { Serve<Ex>([&] { s_.DeleteKey(s, k); }); }
  void ReadSectionsN(CRServer::Strings& out) override { Serve<Ex>([&] { Put(out, s_.Sections()); }); }
  void ReadSectionValuesN(const char* s, CRServer::Strings& out) override {
    Serve<Ex>([&] { Put(out, s_.SectionValues(s)); });
  }
  void ReadIntegerN(const char* s, const char* k, CORBA::Long& v) override {
    Read(s, k, [&](const AnsiString& t) {
      char* end = nullptr;
      long x = std::strtol(t.c_str(), &end, 10);
      // Accepts the text only when digits were found and nothing follows them. "42" sets 42, while
      // "" and "42x" leave the caller's default in `v`.
      if (end != t.c_str() && !*end) v = static_cast<CORBA::Long>(x);
    });
  }
  void ReadDoubleN(const char* s, const char* k, CORBA::Double& v) override {
    Read(s, k, [&](const AnsiString& t) {
      char* end = nullptr;
      double x = std::strtod(t.c_str(), &end);
      // The same rule as for integers: text that is not wholly a number leaves the default.
      if (end != t.c_str() && !*end) v = x;
    });
  }
  void ReadBoolN(const char* s, const char* k, CORBA::Boolean& v) override {
    // Any stored text other than "0" reads as true, an empty one included.
    Read(s, k, [&](const AnsiString& t) { v = t != "0"; });
  }
  void ReadStringN(const char* s, const char* k, char*& v) override {
    Read(s, k, [&](const AnsiString& t) {
      // An inout string belongs to the callee while it runs, so the old one is freed before the
      // pointer is replaced. When the setting is absent neither line runs and the default goes
      // back unchanged.
      CORBA::string_free(v);
      v = CORBA::string_dup(t.c_str());
    });
  }
  void ReadDateN(const char* s, const char* k, CRServer::TimeStamp& v) override {
    Read(s, k, [&](const AnsiString& t) {
      int time = 0, date = 0;
      // Reads the "time,date" form that WriteDateN stores, such as "3661000,719164". Both numbers
      // must be there, or the default stays whole.
      if (std::sscanf(t.c_str(), "%d,%d", &time, &date) == 2) {
        v.Time = time;
        v.Date = date;
      }
    });
  }
  void WriteIntegerN(const char* s, const char* k, CORBA::Long v) override { Write(s, k, std::to_string(v)); }
  void WriteDoubleN(const char* s, const char* k, CORBA::Double v) override {
    char buf[64];
    // Seventeen significant digits are enough for a double to read back as exactly the same value;
    // 0.1 is stored as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    Write(s, k, buf);
  }
  void WriteBoolN(const char* s, const char* k, CORBA::Boolean v) override { Write(s, k, v ? "1" : "0"); }
  void WriteStringN(const char* s, const char* k, const char* v) override { Write(s, k, v); }
  void WriteDateN(const char* s, const char* k, const CRServer::TimeStamp& v) override {
    Write(s, k, std::to_string(v.Time) + "," + std::to_string(v.Date));
  }
  // Answers without the store or the lock, so it does not wait for a request that is holding the
  // lock.
  CORBA::Long CheckConnection(CORBA::Long probe) override { return probe; }

 private:
  // Replaces the whole content of `out`. Called within Serve.
  static void Put(CRServer::Strings& out, const std::vector<AnsiString>& values) {
    out.length(static_cast<CORBA::ULong>(values.size()));
    for (CORBA::ULong i = 0; i < values.size(); ++i) out[i] = CORBA::string_dup(values[i].c_str());
  }
  // A read keeps the caller's default unless the store holds the value.
  template <class F>
  void Read(const char* s, const char* k, F&& set) {
    // `set` runs under the lock and inside Serve, so a failure in it also reaches the client as
    // the interface's exception.
    Serve<Ex>([&] {
      AnsiString t;
      if (s_.ReadSetting(s, k, t)) set(t);
    });
  }
  void Write(const char* s, const char* k, const std::string& v) {
    Serve<Ex>([&] { s_.WriteSetting(s, k, v); });
  }
  crstore::TStore& s_;
};

}  // namespace

// Returns 2 for bad arguments and 1 for a CORBA failure. The order of the steps matters: the ORB,
// the type code, the three objects, the POA manager, and then the "READY" that the starting test
// waits for.
int main(int argc, char** argv) {
  // Chunks and messages of a load are megabytes each: keep freed memory for
  // the next one instead of mapping and faulting in fresh pages every time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Made before the arguments are checked so that the loop below can set its options. The
  // constructor opens no table, so an empty directory name does no harm on the way to the usage
  // message.
  crstore::TStore store(argc >= 3 ? argv[2] : "");
  bool ok = argc >= 3;
  for (int i = 3; ok && i < argc; ++i) {
    // Takes the following argument as its value and skips over it. As the last argument it has no
    // value, falls through to the final branch and ends in the usage message.
    if (std::strcmp(argv[i], "--load-part") == 0 && i + 1 < argc) store.LoadPartSize = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--relogin") == 0) store.Relogin = true;
    else ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "usage: crserver_test_server PORT STORE_DIR [--load-part N] [--relogin]\n");
    return 2;
  }
  // Loopback only; messages up to 256 MB (a load part of 20,000 records).
  std::string endpoint = std::string("giop:tcp:127.0.0.1:") + argv[1];
  // The ORB gets an argument list of its own, not the program's. 268435456 is 256 * 1024 * 1024,
  // and the count of 5 leaves out the closing null pointer.
  const char* orbArgs[] = {argv[0], "-ORBendPoint", endpoint.c_str(), "-ORBgiopMaxMsgSize", "268435456", nullptr};
  int orbArgc = 5;
  try {
    CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, const_cast<char**>(orbArgs));
    // A bound of 0 means an unbounded sequence.
    g_octets = orb->create_sequence_tc(0, CORBA::_tc_octet);
    // The INS POA: objects reachable as corbaloc::host:port/<object id>.
    CORBA::Object_var poaObj = orb->resolve_initial_references("omniINSPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(poaObj);
    auto activate = [&](PortableServer::ServantBase* servant, const char* id) {
      PortableServer::ObjectId_var oid = PortableServer::string_to_ObjectId(id);
      poa->activate_object_with_id(oid, servant);
      // The POA holds its own reference to an activated servant. Dropping the one from `new`
      // leaves the POA as owner, and the servant goes when the POA lets go of it.
      servant->_remove_ref();
    };
    activate(new SessionImpl(store), "ZActiveSyncServerObject");
    activate(new PDTableImpl(store), "PDTableObject");
    activate(new GlsTableImpl(store), "GlsTableObject");
    // A POA manager starts out holding requests back. Activating it after the three objects are
    // registered means that no request can arrive for an object still missing.
    poa->the_POAManager()->activate();
    std::printf("READY\n");
    // Standard output is a pipe when a test starts the server, and so fully buffered. Without the
    // flush the parent would keep waiting for "READY".
    std::fflush(stdout);
    // Blocks here while the ORB's threads handle the requests; a test ends the process with a
    // signal.
    orb->run();
  } catch (const CORBA::Exception& e) {
    std::fprintf(stderr, "crserver_test_server: %s\n", e._name());
    return 1;
  }
  return 0;
}
