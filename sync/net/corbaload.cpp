// The CORBA loaders of network tasks (see corbaload.h): one engine for both
// tables, written once over the server's operation objects; the entries and
// glossary requests differ only in `Year` and `Partial`, which the engine
// fills where the request has them.
#include "sync/net/corbaload.h"

#include <omniORB4/CORBA.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>

#include "crserver.hh"
#include "platform/db/bde.h"
#include "platform/db/bulkappend.h"
#include "platform/db/engine.h"
#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "platform/db/table.h"
#include "platform/os/registry.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "sync/net/recpacket.h"
#include "sync/net/sr_orbmn.h"
#include "sync/pdflload.h"
#include "sync/reconcile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// `Records` of an operation object: chunks as octet sequences in anys.
class TAnyChunks : public TPacketChunks {
 public:
  // Holds a reference to the request's or reply's `Records`, so that operation object has to
  // outlive this adapter and the readers and writers built on it.
  explicit TAnyChunks(CRServer::AnyRecords& records) : r_(records) {}
  std::size_t Count() const override { return r_.length(); }
  std::span<const std::uint8_t> Chunk(std::size_t index) const override {
    // The extraction hands out a pointer that the any still owns, so nothing is copied and nothing
    // is freed here. The returned span is good until the any is changed or `Records` is shortened.
    // The index is not checked; callers stay below Count().
    const CORBA::OctetSeq* s = nullptr;
    if (!(r_[static_cast<CORBA::ULong>(index)] >>= s) || !s) PacketCorrupted("a chunk is not an octet sequence");
    return {s->get_buffer(), s->length()};
  }
  void Append(const std::uint8_t* data, std::size_t size) override {
    const CORBA::ULong n = r_.length();
    r_.length(n + 1);
    const auto len = static_cast<CORBA::ULong>(size);
    // The bytes are copied, so the caller may reuse its buffer at once. Ownership then passes in
    // two steps: `true` gives the buffer to the sequence, which frees it with freebuf, and
    // inserting the sequence by pointer gives the sequence to the any. Deleting either one here
    // would free it twice.
    CORBA::Octet* buf = CORBA::OctetSeq::allocbuf(len);
    std::memcpy(buf, data, size);
    r_[n] <<= new CORBA::OctetSeq(len, len, buf, true);
  }
  void Clear() override { r_.length(0); }

 private:
  CRServer::AnyRecords& r_;
};

int RecSize(dbe::Cursor* c) {
  CURProps p;
  Check(DbiGetCursorProps(c, p));
  return p.iRecSize;
}

// A record buffer of the cursor's physical record size plus 16 spare bytes: a record of 100 bytes
// gets 116.
Bytes NewBuf(dbe::Cursor* c) { return Bytes(static_cast<std::size_t>(RecSize(c)) + 16); }

void InitRec(dbe::Cursor* c, Bytes& b) {
  // The whole buffer is zeroed first, the spare bytes included, and then the engine sets up the
  // record part. Buffers are reused from row to row, so without this a field that the next image
  // leaves out would keep the previous row's value.
  std::fill(b.begin(), b.end(), 0);
  Check(DbiInitRecord(c, b.data()));
}

struct Tx {
  dbe::Transaction tx;
  void Join(TTable* t) {
    // A null or closed table is passed over, so callers can join what they have without testing
    // it. Work done on a joined table counts once Commit() is reached; an exception leaves the
    // scope before that.
    if (t && t->Handle()) tx.Join(t->Handle()->GetTable().shared_from_this());
  }
};

// What one operation knows of its local table.
struct TNetTable {
  // The callbacks and the `Deleted` flag in here are the way back to the caller: the engine holds
  // this struct by reference, and the loader methods read `Deleted` after the run.
  TSyncTable Sync;
  AnsiString RemoteName;
  short Year = 0;
  int SyncNo = 0;                       // the sync field's number
  std::vector<TPacketFieldAttr> Attrs;  // the request's field list
  CRServer::FieldAttrs Wire;
  std::vector<TField*> Keys;  // the key fields of the local table
  std::size_t MaxEntry = 0;   // 10 x the data sizes of all fields
};

// Field attributes: every data field but the sync field, in field order.
void BuildFields(TNetTable& n) {
  TTable* t = n.Sync.Table;
  // Field numbers count from 1, while the record layout's indexes count from 0. Code that goes
  // from one to the other adds or subtracts 1.
  n.SyncNo = t->FieldByName(n.Sync.SyncFieldName)->FieldNo();
  std::size_t total = 0;
  n.Attrs.clear();
  for (int i = 0; i < t->FieldCount(); ++i) {
    TField* f = t->Fields().Fields(i);
    // The sum is taken before the filter, so the sync field and fields that are not data fields
    // count towards the entry size too. A negative size counts as 0.
    total += static_cast<std::size_t>(std::max(0, f->DataSize()));
    if (f->FieldKind() != fkData || f->FieldNo() == n.SyncNo) continue;
    // Keys are recognised by pointer, so `Keys` has to hold field objects of this very table, not
    // fields of the same name from another one.
    bool key = std::any_of(n.Keys.begin(), n.Keys.end(), [f](TField* k) { return k == f; });
    n.Attrs.push_back({f->FieldName(), key});
  }
  n.Wire.length(static_cast<CORBA::ULong>(n.Attrs.size()));
  CORBA::ULong i = 0;
  for (int j = 0; j < t->FieldCount(); ++j) {
    TField* f = t->Fields().Fields(j);
    // This must be the same test as in the first loop. `i` counts accepted fields and indexes both
    // lists; if the tests differed, names and key flags would be paired with the wrong fields or
    // `i` would run past the end.
    if (f->FieldKind() != fkData || f->FieldNo() == n.SyncNo) continue;
    CRServer::FieldAttr& a = n.Wire[i];
    a.FieldName = CORBA::string_dup(f->FieldName().c_str());
    a.DataType = static_cast<CORBA::Short>(f->DataType());
    a.DataSize = static_cast<CORBA::Short>(f->DataSize());
    a.Key = n.Attrs[i].Key;
    ++i;
  }
  // Ten times the data size, but at least 64 and at most the packet capacity less 4. Fields of 5
  // bytes in total give 50 and so 64; fields of 200 bytes give 2000, if the capacity allows it.
  n.MaxEntry = std::min<std::size_t>(std::max<std::size_t>(total * 10, 64), kPacketCapacity - 4);
}

// The members every request shares; Year and the partial members where the
// request has them.
template <class Obj>
void FillRequest(Obj& o, TORBManager* m, const TNetTable& n) {
  // The string members take ownership of the char* they are given, hence a string_dup for each of
  // them.
  o.UserID = CORBA::string_dup(m->UserID.c_str());
  o.SessionID = CORBA::string_dup(m->SessionID.c_str());
  o.TableName = CORBA::string_dup(n.RemoteName.c_str());
  // The `requires` tests are settled at compile time for each request type, so one function serves
  // requests with and without these members. Renaming such a member in the IDL would drop the
  // assignment silently instead of failing to compile.
  if constexpr (requires { o.Year; }) o.Year = n.Year;
  if constexpr (requires { o.Partial; }) o.Partial = false;
  if constexpr (requires { o.PartialID; }) o.PartialID = CORBA::string_dup("");
  if constexpr (requires { o.RecCount; }) o.RecCount = 0;
  if constexpr (requires { o.StampFieldIndex; }) o.StampFieldIndex = 0;
}

// The server calls of one table interface.
struct PDApi {
  using Server = CRServer::PDTable;
  using Server_var = CRServer::PDTable_var;
  using Error = CRServer::PDTable::PDTableException;
  using Load = CRServer::LoadPDTableObject;
  using Transfer = CRServer::TransferPDTableObject;
  using Count = CRServer::RecordsCountPDTableObject;
  using Apply = CRServer::ApplyPDTableObject;
  using Reconcile = CRServer::ReconcilePDTableObject;
  using ApplyReconcile = CRServer::ApplyReconcilePDTableObject;
  using Changes = CRServer::ChangeCountPDTableObject;
  using Refresh = CRServer::RefreshPDTableObject;
  static constexpr const char* ObjectId = "PDTableObject";
  static constexpr const char* Name = "TPDCorbaLoader";
  // Selects the cached server reference in Ref() and the action first proposed for a conflict on
  // an inserted record in FillReconcileTable().
  static constexpr bool Entries = true;
};
struct GlsApi {
  using Server = CRServer::GlsTable;
  using Server_var = CRServer::GlsTable_var;
  using Error = CRServer::GlsTable::GlsTableException;
  using Load = CRServer::LoadGlsTableObject;
  using Transfer = CRServer::TransferGlsTableObject;
  using Count = CRServer::RecordsCountGlsTableObject;
  using Apply = CRServer::ApplyGlsTableObject;
  using Reconcile = CRServer::ReconcileGlsTableObject;
  using ApplyReconcile = CRServer::ApplyReconcileGlsTableObject;
  using Changes = CRServer::ChangeCountGlsTableObject;
  using Refresh = CRServer::RefreshGlsTableObject;
  static constexpr const char* ObjectId = "GlsTableObject";
  static constexpr const char* Name = "TGlsCorbaLoader";
  static constexpr bool Entries = false;
};

// The server's exception gives its text, any other CORBA exception (a
// time-out, a broken or refused connection) the ORB's name for it.
template <class Api, class F>
auto Guard(F&& f) -> decltype(f()) {
  // The order of the handlers matters: the server's exception is itself a CORBA::Exception, and
  // with the general handler first its text would be lost for a bare type name. Exceptions of
  // other kinds, such as those of DatabaseError or the local database checks, pass through
  // unchanged.
  try {
    return f();
  } catch (const typename Api::Error& e) {
    throw Exception(AnsiString(e.s.in()));
  } catch (const CORBA::Exception& e) {
    throw Exception(AnsiString(e._name()));
  }
}

}  // namespace

struct TCorbaLoaderCore::Impl {
  // The object references kept between operations. They start out nil, and Bind() fills the one
  // that its table interface uses.
  CRServer::PDTable_var PD;
  CRServer::GlsTable_var Gls;
};

namespace {

template <class Api>
typename Api::Server_var& Ref(TCorbaLoaderCore::Impl& impl) {
  // Returned by reference, because Bind() stores the new object reference through it.
  if constexpr (Api::Entries) return impl.PD;
  else return impl.Gls;
}

// The table object, bound once: found by its object id as an initial
// reference of the ORB (the server's address is ORB configuration, as for
// the session object). Every call on it is bounded by the loader's
// receive time-out and every connection it opens by the connection time-out.
template <class Api>
typename Api::Server::_ptr_type Bind(TCorbaLoaderCore& core) {
  // This sets a value for the whole process, in milliseconds: 30 seconds become 30000. It is set
  // again on each bind, so the loader that binds last decides it for connections opened
  // afterwards.
  omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(std::max(0, core.ConnectionTimeout)) * 1000u);
  typename Api::Server_var& ref = Ref<Api>(*core.GetImpl());
  if (CORBA::is_nil(ref)) {
    // InitORB() has to come first, so that the ORB_init() below, which passes no arguments, gets
    // the ORB already set up rather than creating one without its configuration.
    core.Manager->InitORB();
    int argc = 0;
    CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr);
    CORBA::Object_var obj = orb->resolve_initial_references(Api::ObjectId);
    // The unchecked narrow asks the server nothing about the object's type. A wrong or unreachable
    // object therefore shows up at the first real call, not here.
    typename Api::Server_var s = Api::Server::_unchecked_narrow(obj);
    if (CORBA::is_nil(s)) throw Exception("No connection");
    ref = s._retn();
  }
  // Set on the cached reference too, so a changed ReceiveTimeout takes effect with the next
  // operation. A value of 0, or a negative one raised to 0, means no limit to omniORB. The pointer
  // returned is borrowed: the loader keeps the reference, and callers must not release it.
  omniORB::setClientCallTimeout(ref.in(), static_cast<CORBA::ULong>(std::max(0, core.ReceiveTimeout)) * 1000u);
  return ref.in();
}

// The entries table's debug-log text of one decided conflict (the search
// result: a blank key, found or not found).
std::string ReconcileTraceText(int kind, int action, bool values, bool keyBlank, bool found) {
  std::string t = "TPDCorbaLoader::ApplyReconcile(), switch(";
  t += kind == pvInserted ? "pvInserted" : (kind == pvModified ? "pvModified" : "pvDeleted");
  t += "), ";
  const std::string search = keyBlank ? "if(!bBlank)->else, " :
                             found ? "if(!bBlank), switch(DBIERR_NONE/RECFOUND), " :
                                     "if(!bBlank), switch(DBIERR_RECNOTFOUND), ";
  // A local change is reported only when the key had a value and the record was found. The same
  // condition governs the changes to existing records in Engine::ApplyReconcile(), and the two
  // have to be kept in step.
  const bool change = !keyBlank && found;
  switch (action) {
    case qaFetchServer:
      t += "switch(qaFetchServer), if(flRecValues->AsInteger==1)";
      if (kind == pvDeleted) return t + (values ? ", tbl->append, upd->delete, AddBackRecords(...rsInserted)" : ", upd->delete");
      if (!values) return t + "->else, upd->delete";
      return t + ", " + search + (change ? "tbl->modify, upd->delete, AddBackRecords(...rsModified)" : "upd->delete");
    case qaSendServer:
      if (kind == pvDeleted) return t + "switch(qaSendServer), upd->WriteFields, upd->delete";
      return t + "switch(qaSendServer), " + search + (change ? "tbl->WriteFields, upd->delete" : "upd->delete");
    case qaSkip:
      return t + "switch(qaSkip), no action";
    case qaIgnore:
      return t + "switch(qaIgnore), upd->delete";
    case qaRestore:
      if (kind == pvDeleted) return t + "switch(qaRestore), tbl->append, upd->delete, AddBackRecords(...rsInserted)";
      if (!change) return t + "switch(qaRestore), " + search + "upd->delete";
      return t + "switch(qaRestore), " + search +
             (kind == pvInserted ? "tbl->delete, upd->delete, AddBackRecords(...rsDeleted)"
                                 : "tbl->modify, upd->delete, AddBackRecords(...rsModified)");
    default:
      return t + "switch(default), no action, " + (kind == pvModified ? "defaut: " : "default: ") +
             std::to_string(action);
  }
}

// --- the engine ----------------------------------------------------------------

template <class Api>
class Engine {
 public:
  // Keeps references to the loader and the table description, so both must outlive the engine.
  // Run() builds a new engine for each operation, and no row state is carried over from one to the
  // next.
  Engine(TCorbaLoaderCore& core, TNetTable& n) : core_(core), n_(n), t_(n.Sync.Table) {}

  void Prologue() {
    // Must run before any other method: the requests that carry rows copy `Wire`, and the readers
    // and writers need `SyncNo`, `Attrs` and `MaxEntry`, which BuildFields() sets.
    core_.Manager->CheckConnection();
    BuildFields(n_);
  }

  void Trace(const char* text, const char* t1, const std::uint8_t* r1, const char* t2 = "",
             const std::uint8_t* r2 = nullptr) {
    // Tracing costs one test when no callback is set. The record pointers are passed on as they
    // are, so they need to be valid for the length of the call.
    if (n_.Sync.Trace) n_.Sync.Trace(text, t1, r1, t2, r2);
  }
  void AddBack(dbe::Cursor* c, TRecordStatus s) {
    if (!n_.Sync.AddBack) return;
    RECProps props;
    // The cursor must stand on the record just written. Without a record buffer the call fetches
    // the properties alone, of which the physical record number is wanted.
    Check(DbiGetRecord(c, dbiNOLOCK, nullptr, &props));
    n_.Sync.AddBack(props.iPhyRecNum, s);
  }
  // Deletes the record the local cursor stands on, noted as deleted.
  void DeleteLocal(dbe::Cursor* c) {
    RECProps props;
    // The record number is read before the deletion, since afterwards the cursor no longer stands
    // on that record. `Deleted` is set even without an AddBack callback; it goes to BeforeCommit
    // and, for the entries table, to the caller.
    Check(DbiGetRecord(c, dbiNOLOCK, nullptr, &props));
    Check(DbiDeleteRecord(c, nullptr));
    if (n_.Sync.AddBack) n_.Sync.AddBack(props.iPhyRecNum, rsDeleted);
    n_.Sync.Deleted = true;
  }

  // The server's record count of the table, and its count of changes.
  int RecordsCount(typename Api::Server::_ptr_type server) {
    typename Api::Count obj;
    FillRequest(obj, core_.Manager, n_);
    server->RecordsCount(obj);
    return static_cast<int>(obj.RecCount);
  }
  int ChangeCount(typename Api::Server::_ptr_type server) {
    typename Api::Changes obj;
    FillRequest(obj, core_.Manager, n_);
    server->GetChangeCount(obj);
    return static_cast<int>(obj.RecCount);
  }

  // Appends every record image of `records` to the local table in blocks of
  // 1000 records, each written in one go; the number of records read.
  long ReadLoadReply(CRServer::AnyRecords& records, Bytes& block, int recSize, dbe::BulkAppender& out) {
    // `block` must have room for 1000 records of `recSize` bytes. A reply of 2500 records is
    // written as 1000, 1000 and 500. An empty reply appends nothing and returns 0, which Load()
    // uses to detect a server that makes no progress.
    TAnyChunks chunks(records);
    TCAStreamReader reader(&chunks);
    dbe::Cursor* lc = t_->Handle();
    TRecordImageReader images(&reader, lc->Layout(), n_.SyncNo);
    long total = 0;
    while (!reader.Eof()) {
      std::uint32_t count = 0;
      while (count < 1000 && !reader.Eof()) {
        // With records of 120 bytes, the fourth one (count 3) starts at byte 360. The slot is
        // initialised again because it still holds a record of the previous block.
        std::uint8_t* slot = block.data() + static_cast<std::size_t>(count) * recSize;
        Check(DbiInitRecord(lc, slot));
        images.Read(slot);
        ++count;
      }
      out.Append(block.data(), count);
      total += count;
    }
    return total;
  }

  void Load(typename Api::Server::_ptr_type server) {
    typename Api::Load obj;
    FillRequest(obj, core_.Manager, n_);
    obj.Fields = n_.Wire;
    dbe::Cursor* lc = t_->Handle();
    const int recSize = RecSize(lc);
    // One block serves all parts of the load: records of 120 bytes take 120016 bytes.
    Bytes block(static_cast<std::size_t>(recSize) * 1000 + 16);
    Tx tx;
    tx.Join(t_);
    // The blocks go in many rows per statement, inside the transaction.
    dbe::BulkAppender out(*lc);
    server->LoadTable(obj);
    if constexpr (requires { obj.Partial; }) {
      // While one part is written locally the next one is already asked
      // for (the request goes back with what the server returned in it).
      typename Api::Load other;
      // The two objects take turns: `cur` is being written locally while `next` is being filled by
      // the server. Swapping the pointers at the end of a round avoids copying the records.
      typename Api::Load* cur = &obj;
      typename Api::Load* next = &other;
      for (int parts = 1;; ++parts) {
        // Read before the fetch begins and kept for the whole round, as it decides both whether to
        // fetch and whether to stop.
        const bool more = cur->Partial;
        std::thread fetch;
        std::exception_ptr failed;
        if (more) {
          // Checked before the thread starts, so that nothing needs joining when this raises. With
          // MaxLoadParts at 3, parts 2 and 3 are fetched, and the error comes if part 3 still
          // announces another.
          if (parts >= core_.MaxLoadParts)
            DatabaseError("Load: the server sent more than " + std::to_string(core_.MaxLoadParts) + " parts of " +
                          std::string(n_.RemoteName));
          *next = *cur;
          // The copy carries over whatever the server set in the request to continue the load. The
          // records that came with it have already arrived in `cur` and must not travel back.
          next->Records.length(0);
          // The thread uses `next`, `failed` and the server reference, and this thread leaves
          // `next` and `failed` alone until the join. That division is why no lock is needed;
          // local database work must stay out of the lambda.
          fetch = std::thread([&] {
            try {
              server->LoadTablePartial(*next);
            } catch (...) {
              // An exception that left the thread function would end the process, so it is kept
              // here and raised again after the join.
              failed = std::current_exception();
            }
          });
        }
        long n = 0;
        try {
          n = ReadLoadReply(cur->Records, block, recSize, out);
        } catch (...) {
          // Destroying a thread that can still be joined also ends the process, so the fetch is
          // waited for before the local error goes on. The local error wins; a failure of the
          // fetch is dropped in that case.
          if (fetch.joinable()) fetch.join();
          throw;
        }
        if (fetch.joinable()) fetch.join();
        // Raised again on the calling thread, where Guard() can turn a CORBA exception into its
        // text. It is looked at only after the join, which makes the other thread's write visible
        // here.
        if (failed) std::rethrow_exception(failed);
        if (!more) break;
        // A part that brings nothing and still promises more never ends.
        if (parts > 1 && n == 0)
          DatabaseError("Load: the server sent an empty part of " + std::string(n_.RemoteName) +
                        " and announced more");
        std::swap(cur, next);
      }
    } else {
      ReadLoadReply(obj.Records, block, recSize, out);
    }
    // A single commit covers all parts. If any part fails to arrive or to be written, this line is
    // not reached and the parts already written are not committed.
    tx.tx.Commit();
  }

  // Reads the image over a record: every field the image covers starts
  // blank, so a value the server cleared is cleared here too.
  void ReadOver(TRecordImageReader& images, std::uint8_t* rec) {
    // Blanking leaves out two kinds of field: the sync field and blobs. They keep what the record
    // held unless the image itself sets them, so `rec` has to contain the current record on entry.
    const dbe::RecordLayout& l = t_->Handle()->Layout();
    for (int i = 0; i < l.FieldCount(); ++i)
      if (i + 1 != n_.SyncNo && !dbe::IsBlobType(l.Field(i).Type)) l.SetBlank(rec, i, true);
    images.Read(rec);
  }

  void Refresh(typename Api::Server::_ptr_type server) {
    typename Api::Refresh obj;
    FillRequest(obj, core_.Manager, n_);
    obj.Fields = n_.Wire;
    server->RefreshTable(obj);
    dbe::Cursor* lc = t_->Handle();
    TAnyChunks chunks(obj.Records);
    TCAStreamReader reader(&chunks);
    // Both readers draw on the same stream, so the calls must follow the order of an entry: the
    // kind byte, the key image and, for a modification alone, the record image. One read too many
    // or too few would shift everything after it.
    TKeyImageReader keys(&reader, lc->Layout(), n_.Attrs, n_.SyncNo);
    TRecordImageReader images(&reader, lc->Layout(), n_.SyncNo);
    Bytes key = NewBuf(lc), rec = NewBuf(lc);
    Tx tx;
    tx.Join(t_);
    while (!reader.Eof()) {
      const std::uint8_t kind = reader.ReadByte();
      if (kind != kPacketModified && kind != kPacketDeleted) DatabaseError("Refresh Packet corrupted, Refresh()");
      InitRec(lc, key);
      keys.Read(key.data());
      // `false` says that the buffer is a whole record from which the engine takes the key fields,
      // not a ready-made key. No record is fetched; the call positions the cursor, which the
      // branches below rely on.
      DBIResult r = DbiGetRecordForKey(lc, false, 0, 0, key.data(), nullptr);
      // Not finding the record is an ordinary outcome that the branches deal with. Any other code
      // stops the refresh before the commit.
      if (r != DBIERR_NONE && r != DBIERR_RECNOTFOUND) Check(r);
      if (kind == kPacketModified) {
        if (r == DBIERR_NONE) {
          RECProps props;
          // Read again with a write lock, so that the new values are laid over the record as it
          // stands now. The record number is taken at this point too, before the change; the
          // `true` in DbiModifyRecord releases the lock.
          Check(DbiGetRecord(lc, dbiWRITELOCK, rec.data(), &props));
          ReadOver(images, rec.data());
          Check(DbiModifyRecord(lc, rec.data(), true));
          Trace("TPDCorbaLoader::Refresh(), switch(pvModified), switch(DBIERR_NONE/RECFOUND), tbl->modify, "
                "AddBackRecords(...rsModified)",
                "ReadKeyFields()", key.data(), "DbiModifyRecord(tbl,...)", rec.data());
          if (n_.Sync.AddBack) n_.Sync.AddBack(props.iPhyRecNum, rsModified);
        } else {
          // A modification of a record that is missing here becomes an insertion. It starts from
          // an initialised record, so fields the image does not bring are blank rather than left
          // over from an earlier row.
          InitRec(lc, rec);
          images.Read(rec.data());
          Check(DbiAppendRecord(lc, rec.data()));
          Trace("TPDCorbaLoader::Refresh(), switch(pvModified), switch(DBIERR_RECNOTFOUND), tbl->append, "
                "AddBackRecords(...rsInserted)",
                "ReadKeyFields()", key.data(), "DbiAppendRecord(tbl,...)", rec.data());
          AddBack(lc, rsInserted);
        }
      } else if (r == DBIERR_NONE) {
        Trace("TPDCorbaLoader::Refresh(), switch(pvDeleted), switch(DBIERR_NONE/RECFOUND), tbl->delete, "
              "AddBackRecords(...rsDeleted)",
              "ReadKeyFields()", key.data());
        DeleteLocal(lc);
      } else {
        Trace("TPDCorbaLoader::Refresh(), switch(pvDeleted), switch(DBIERR_RECNOTFOUND), no action", "ReadKeyFields()",
              key.data());
      }
    }
    // Called after the last row and before the commit, even when nothing was deleted. An exception
    // from the callback prevents the commit.
    if (n_.Sync.BeforeCommit) n_.Sync.BeforeCommit(n_.Sync.Deleted);
    tx.tx.Commit();
  }

  void Transfer(typename Api::Server::_ptr_type server) {
    const long total = t_->RecordCount();
    // With an empty table no call is made at all, so the server's table is left as it is.
    if (total <= 0) return;
    // A setting of 0 or less is raised to 1, which also keeps the division below from dividing by
    // zero. With 45000 records and 20000 per part there are three parts, of 20000, 20000 and 5000.
    const long per = std::max(1, core_.PartialRecNumber);
    const long parts = total / per + (total % per ? 1 : 0);
    typename Api::Transfer obj;
    FillRequest(obj, core_.Manager, n_);
    obj.Fields = n_.Wire;
    TAnyChunks chunks(obj.Records);
    TCAStreamWriter writer(&chunks, n_.MaxEntry);
    writer.Open();
    dbe::Cursor* lc = t_->Handle();
    TRecordImageWriter images(&writer, lc->Layout(), n_.SyncNo);
    t_->First();
    for (long part = 0; part < parts; ++part) {
      // The request object is used again for all parts, so what it holds besides the records goes
      // on to the next call. The records and the writer's state are cleared together, because the
      // writer fills this same sequence.
      obj.Records.length(0);
      writer.Reset();
      long count = 0;
      for (; !t_->Eof() && count < per; ++count) {
        writer.WriteByte(kPacketInserted);
        images.Write(t_->ActiveBuffer());
        // Called after a complete entry, once its kind byte and its image have both been written.
        writer.CheckFlush();
        t_->Next();
      }
      writer.Flush();
      obj.RecCount = static_cast<CORBA::Long>(count);
      // Tells the server that more is to come: true, true, false for three parts. The number of
      // parts was fixed from the record count at the start.
      obj.Partial = part + 1 < parts;
      if (part == 0) {
        server->TransferTable(obj);
      } else {
        // The first part relies on the check in Prologue(). Writing a part takes time, so the
        // connection is checked again before each later one.
        core_.Manager->CheckConnection();
        server->TransferTablePartial(obj);
      }
    }
  }

  // --- apply and reconcile

  struct Row {
    Bytes Rec;
    std::string UpdKey;    // in the update table's index
    // Built by extracting the local index key from a record that holds this row's key fields.
    // FillReconcileTable() builds its keys in the same way, which is what lets a conflict be
    // matched to its row.
    std::string LocalKey;  // in the local table's active index
    int Sync = 0;
  };
  struct Conflict {
    int Kind = 0;
    bool Values = false;
    // Starts as the proposed action and is replaced by the decision taken in the reconcile pass.
    int Action = qaSkip;
    Bytes MemRec;
  };

  // The members from here on are filled by PrepareApply(), and the helper methods below depend on
  // them. They describe a single apply operation.
  TTable* upd_ = nullptr;
  dbe::Cursor *lc_ = nullptr, *uc_ = nullptr;
  std::vector<std::pair<TField*, TField*>> keyPairs_;  // local, update table
  std::vector<std::pair<TField*, TField*>> pairs_;     // every data field but the sync field
  std::vector<Row> rows_;
  int localKeySize_ = 0;

  void PrepareApply(TTable* upd) {
    upd_ = upd;
    lc_ = t_->Handle();
    uc_ = upd->Handle();
    keyPairs_.clear();
    pairs_.clear();
    for (TField* k : n_.Keys) keyPairs_.emplace_back(k, upd->FieldByName(k->FieldName()));
    for (int i = 0; i < t_->FieldCount(); ++i) {
      TField* l = t_->Fields().Fields(i);
      if (l->FieldKind() != fkData || l->FieldNo() == n_.SyncNo) continue;
      TField* u = upd->FindField(l->FieldName());
      if (u && u->DataType() == l->DataType() && u->DataSize() == l->DataSize()) pairs_.emplace_back(l, u);
    }
    CURProps lp;
    Check(DbiGetCursorProps(lc_, lp));
    localKeySize_ = lp.iKeySize;
    CURProps up;
    Check(DbiGetCursorProps(uc_, up));
    // The rows as they stand, in the update table's index order.
    rows_.clear();
    TField* updSync = upd->FieldByName(n_.Sync.SyncFieldName);
    upd->Refresh();
    // Shared by both indexes, so it takes the larger key size: keys of 12 and 40 bytes give a
    // buffer of 56.
    Bytes key(static_cast<std::size_t>(std::max(up.iKeySize, lp.iKeySize)) + 16);
    Bytes search = NewBuf(lc_);
    for (upd->First(); !upd->Eof(); upd->Next()) {
      Row r;
      const std::uint8_t* b = upd->ActiveBuffer();
      // A copy is needed because the active buffer holds another row after Next().
      r.Rec.assign(b, b + up.iRecSize);
      r.Rec.resize(r.Rec.size() + 16);
      // Zeroed before each extraction, so that bytes the engine may leave unwritten are the same
      // each time. The keys are compared byte by byte over their full size, and leftovers would
      // make equal keys differ.
      std::fill(key.begin(), key.end(), 0);
      Check(DbiExtractKey(uc_, r.Rec.data(), key.data()));
      r.UpdKey.assign(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(up.iKeySize));
      // The row has the update table's record layout, so its key fields are first copied into a
      // record of the local layout. Only then can the local index's key be extracted.
      LocalSearch(r.Rec.data(), search);
      std::fill(key.begin(), key.end(), 0);
      Check(DbiExtractKey(lc_, search.data(), key.data()));
      r.LocalKey.assign(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(lp.iKeySize));
      Check(static_cast<DBIResult>(GetIntValue(uc_, updSync, updSync->FieldNo(), r.Sync, r.Rec.data())));
      rows_.push_back(std::move(r));
    }
  }

  // A local search record holding the key fields of an update-table row.
  void LocalSearch(const std::uint8_t* updRec, Bytes& search) {
    InitRec(lc_, search);
    for (auto& [l, u] : keyPairs_) CopyFieldValue(lc_, l, l->FieldNo(), search.data(), uc_, u, u->FieldNo(), updRec);
  }
  bool KeyBlank(const Bytes& search) {
    // A key counts as blank when all of its fields are blank; a single value is enough to search
    // with.
    for (auto& kp : keyPairs_)
      if (!lc_->Layout().IsBlank(search.data(), kp.first->FieldNo() - 1)) return false;
    return true;
  }
  // Positions the local cursor on the row's record; rec receives it.
  bool FindLocal(const Row& row, Bytes& search, Bytes* rec) {
    // `search` is left filled on return, and ApplyReconcile() tests it with KeyBlank() straight
    // afterwards. A blank key counts as not found without a search. On success the local cursor
    // stands on the record, which DeleteLocal() and TakeValues() need; use `rec` only when the
    // result is true.
    LocalSearch(row.Rec.data(), search);
    if (KeyBlank(search)) return false;
    DBIResult r = DbiGetRecordForKey(lc_, false, 0, 0, search.data(), rec ? rec->data() : nullptr);
    if (r == DBIERR_RECNOTFOUND) return false;
    Check(r);
    return true;
  }
  void DeleteUpdRow(const Row& row) {
    // `true` says that the buffer is the index key itself, as PrepareApply() extracted it. A row
    // that is already gone is accepted, so asking for the same deletion twice does no harm.
    DBIResult r = DbiGetRecordForKey(uc_, true, 0, 0, row.UpdKey.data(), nullptr);
    if (r == DBIERR_RECNOTFOUND) return;
    Check(r);
    Check(DbiDeleteRecord(uc_, nullptr));
  }

  int Apply(typename Api::Server::_ptr_type server, TTable* upd) {
    PrepareApply(upd);
    typename Api::Apply obj;
    FillRequest(obj, core_.Manager, n_);
    obj.Fields = n_.Wire;
    TAnyChunks chunks(obj.Records);
    TCAStreamWriter writer(&chunks, n_.MaxEntry);
    writer.Open();
    TRecordImageWriter localImages(&writer, lc_->Layout(), n_.SyncNo);
    // The sync field can have a different number in the update table, so it is looked up there and
    // the update rows get a writer of their own.
    const int updSyncNo = upd->FieldByName(n_.Sync.SyncFieldName)->FieldNo();
    TRecordImageWriter updImages(&writer, uc_->Layout(), updSyncNo);
    Bytes search = NewBuf(lc_), local = NewBuf(lc_);
    for (const Row& row : rows_) {
      switch (row.Sync) {
        case rsUnmodified:
          Trace("TPDCorbaLoader::Apply(), switch(rsUnmodified), no action", "upd->ActiveBuffer()", row.Rec.data());
          break;
        case rsModified:
          if (FindLocal(row, search, &local)) {
            Trace("TPDCorbaLoader::Apply(), switch(rsMmodified), switch(DBIERR_NONE/RECFOUND), tbl->WriteFields, "
                  "upd->WriteFields",
                  "DbiGetRecord(tbl,...)", local.data(), "upd->ActiveBuffer()", row.Rec.data());
            // A modification carries two images after its kind byte: first the local record as it
            // is now, then the row of the update table. The order is part of the packet's format.
            writer.WriteByte(kPacketModified);
            localImages.Write(local.data());
            updImages.Write(row.Rec.data());
            writer.CheckFlush();
          } else {
            Trace("TPDCorbaLoader::Apply(), switch(rsModified), switch(DBIERR_RECNOTFOUND), no action",
                  "upd->ActiveBuffer()", row.Rec.data());
          }
          break;
        case rsInserted:
          if (FindLocal(row, search, &local)) {
            Trace("TPDCorbaLoader::Apply(), switch(rsInserted), switch(DBIERR_NONE/RECFOUND), tbl->WriteFields",
                  "DbiGetRecord(tbl,...)", local.data(), "upd->ActiveBuffer()", row.Rec.data());
            // An insertion sends the local record as it stands now; the update row serves to find
            // it.
            writer.WriteByte(kPacketInserted);
            localImages.Write(local.data());
            writer.CheckFlush();
          } else {
            Trace("TPDCorbaLoader::Apply(), switch(rsInserted), switch(DBIERR_RECNOTFOUND), no action",
                  "upd->ActiveBuffer()", row.Rec.data());
          }
          break;
        case rsDeleted:
          Trace("TPDCorbaLoader::Apply(), switch(rsDeleted), upd->WriteFields", "upd->ActiveBuffer()", row.Rec.data());
          // The image comes from the update table, and the local table is not searched for a
          // deletion.
          writer.WriteByte(kPacketDeleted);
          updImages.Write(row.Rec.data());
          writer.CheckFlush();
          break;
        default:
          DatabaseError("Update table corrupted (sync field), Apply()");
      }
    }
    writer.Flush();
    typename Api::Reconcile rec;
    rec.ErrCount = 0;
    // The request must be flushed before this call, or entries still in the writer would be
    // missing. The server reports its conflicts in `rec`. When it reports none, this method
    // removes no rows from the update table itself.
    server->ApplyTable(obj, rec);
    const int errors = rec.ErrCount;
    if (errors > 0) ResolveConflicts(server, obj, rec.Records);
    // The number of conflicts the server reported, whatever was then decided about them.
    return errors;
  }

  void ResolveConflicts(typename Api::Server::_ptr_type server, const typename Api::Apply& request,
                        CRServer::AnyRecords& records) {
    std::unique_ptr<TMemoryTable> mem = CreateReconcileTable(t_, localKeySize_);
    std::vector<Conflict> conflicts;
    std::map<std::string, std::size_t> byKey;
    // Has to come before the deletions below: a row counts as applied when its key is missing from
    // `byKey`. A corrupted reply raises in here, before any row has been removed.
    FillReconcileTable(mem.get(), request, records, conflicts, byKey);
    // Rows the server applied leave the update table now, whatever happens
    // to the conflicts: they must never be sent again.
    {
      Tx tx;
      tx.Join(upd_);
      for (const Row& row : rows_)
        if (!byKey.count(row.LocalKey)) {
          Trace("TPDCorbaLoader::ApplyReconcile(), mem->Eof=true, deleted upd", "DbiGetRecord(upd,...)",
                row.Rec.data());
          DeleteUpdRow(row);
        }
      // Committed before the reconcile pass starts, so a pass that is called off, or a later
      // failure, does not bring the applied rows back.
      tx.tx.Commit();
    }
    bool go = ReconcilePass(t_, upd_, mem.get(), n_.Sync.KeyFields, core_.OnReconcileRecord, core_.OnReconcileBegin,
                            core_.OnReconcileEnd, core_.Sender);
    // When the pass is called off, the rows in conflict stay in the update table and go out again
    // with the next apply.
    if (!go) return;
    std::size_t i = 0;
    // Decisions are matched to conflicts by position. This relies on the reconcile table giving
    // its rows in the order they were appended, so neither that order nor the one push per
    // appended row may change.
    for (mem->First(); !mem->Eof() && i < conflicts.size(); mem->Next(), ++i)
      conflicts[i].Action = mem->FieldByName("RecAction")->AsInteger();
    ApplyReconcile(server, mem.get(), conflicts, byKey);
  }

  // The reconcile table from the reply's conflict entries: head (kind and,
  // in bit 7, whether the server's values follow), category, error text,
  // key image, maybe the record image. The row holds the server's values,
  // or at least the key fields, so that the pass can find the record.
  void FillReconcileTable(TMemoryTable* mem, const typename Api::Apply& request, CRServer::AnyRecords& records,
                          std::vector<Conflict>& conflicts, std::map<std::string, std::size_t>& byKey) {
    TAnyChunks chunks(records);
    TCAStreamReader reader(&chunks);
    TKeyImageReader keys(&reader, lc_->Layout(), n_.Attrs, n_.SyncNo);
    TRecordImageReader images(&reader, lc_->Layout(), n_.SyncNo);
    (void)request;
    dbe::Cursor* mc = mem->Handle();
    Bytes memRec = NewBuf(mc), kb = NewBuf(lc_), vb = NewBuf(lc_);
    Bytes key(static_cast<std::size_t>(localKeySize_) + 16);
    TField* fKeys = mem->FieldByName("RecKeys");
    auto putSmall = [&](const char* name, int v) {
      TField* f = mem->FieldByName(name);
      PutIntValue(mc, f, f->FieldNo(), v, memRec.data());
    };
    while (!reader.Eof()) {
      // With a head of 0x80 + pvModified, the lower three bits give the kind and bit 7 says that a
      // record image follows the key image. The parts must be read in exactly this order, since
      // both image readers share the stream.
      const std::uint8_t head = reader.ReadByte();
      const int category = reader.ReadByte();
      const int kind = head & 7;
      if (kind != pvInserted && kind != pvModified && kind != pvDeleted)
        DatabaseError("Reconcile Packet corrupted, FillReconcileTable()");
      // The proposed action: a category other than 0 suggests skipping, category 0 suggests taking
      // the server's state. For a glossary record that was inserted here, category 0 suggests
      // restoring instead, which deletes the local record.
      int action = category != 0 ? qaSkip : qaFetchServer;
      if (!Api::Entries && category == 0 && kind == pvInserted) action = qaRestore;
      AnsiString text(reader.ReadText());
      InitRec(lc_, kb);
      keys.Read(kb.data());
      const bool values = (head & 0x80) != 0;
      if (values) {
        InitRec(lc_, vb);
        images.Read(vb.data());
      }
      InitRec(mc, memRec);
      // Without the server's values the row shows the key fields alone, and the other fields stay
      // blank.
      const Bytes& src = values ? vb : kb;
      for (int f = 0; f < t_->FieldCount(); ++f) {
        TField* l = t_->Fields().Fields(f);
        if (l->FieldKind() != fkData || l->FieldNo() == n_.SyncNo) continue;
        TField* m = mem->FindField(l->FieldName());
        if (!m || m->DataType() != l->DataType()) continue;
        CopyFieldValue(mc, m, m->FieldNo(), memRec.data(), lc_, l, l->FieldNo(), src.data());
      }
      // The error text is cut to its first 150 characters before it is stored.
      Check(DbiPutField(mc, mem->FieldByName("RecErrMsg")->FieldNo(), memRec.data(), text.substr(0, 150).c_str()));
      std::fill(key.begin(), key.end(), 0);
      // The key comes from the key image even when a record image is present, through the same
      // index as Row::LocalKey.
      Check(DbiExtractKey(lc_, kb.data(), key.data()));
      Bytes keyField(static_cast<std::size_t>(fKeys->DataSize()) + 2, 0);
      std::memcpy(keyField.data(), key.data(), std::min<std::size_t>(keyField.size(), localKeySize_));
      Check(DbiPutField(mc, fKeys->FieldNo(), memRec.data(), keyField.data()));
      putSmall("RecKind", kind);
      putSmall("RecCategory", category);
      putSmall("RecValues", values ? 1 : 0);
      putSmall("RecAction", action);
      putSmall("RecSrvDel", 0);
      Check(DbiAppendRecord(mc, memRec.data()));
      Conflict c;
      c.Kind = kind;
      c.Values = values;
      c.Action = action;
      // A copy, because `memRec` is filled anew for the next entry. TakeValues() later reads the
      // server's values from it.
      c.MemRec = memRec;
      // If two entries have the same key, the later one takes the place in the map. The earlier
      // one stays in `conflicts`, which keeps the positions in line with the rows of the reconcile
      // table.
      byKey[std::string(reinterpret_cast<const char*>(key.data()), static_cast<std::size_t>(localKeySize_))] =
          conflicts.size();
      conflicts.push_back(std::move(c));
    }
  }

  // The local record (current) takes the values of src (the reconcile row
  // or the update-table row); or a new local record is made of them.
  void TakeValues(dbe::Cursor* srcCur, TDataSet* srcSet, const std::uint8_t* src, bool append, Bytes& work) {
    // To modify, the local cursor must already stand on the record, as it does after a successful
    // FindLocal(). The locked read brings in the current values, so fields without a match in the
    // source, and the sync field, keep what they have. `props` is filled and used in this case
    // alone.
    RECProps props;
    if (append) InitRec(lc_, work);
    else Check(DbiGetRecord(lc_, dbiWRITELOCK, work.data(), &props));
    for (int i = 0; i < t_->FieldCount(); ++i) {
      TField* l = t_->Fields().Fields(i);
      if (l->FieldKind() != fkData || l->FieldNo() == n_.SyncNo) continue;
      TField* s = srcSet->FindField(l->FieldName());
      // A source field that is missing or of another type is passed over without an error.
      if (!s || s->DataType() != l->DataType()) continue;
      CopyFieldValue(lc_, l, l->FieldNo(), work.data(), srcCur, s, s->FieldNo(), src);
    }
    if (append) {
      Check(DbiAppendRecord(lc_, work.data()));
      AddBack(lc_, rsInserted);
    } else {
      Check(DbiModifyRecord(lc_, work.data(), true));
      if (n_.Sync.AddBack) n_.Sync.AddBack(props.iPhyRecNum, rsModified);
    }
  }

  // Carries out the decisions on the rows they were made for (matched by
  // key); the records to be stored or deleted on the server go in one
  // request. The local changes commit only once the server has them.
  void ApplyReconcile(typename Api::Server::_ptr_type server, TMemoryTable* mem, const std::vector<Conflict>& conflicts,
                      const std::map<std::string, std::size_t>& byKey) {
    // The handlers of the reconcile pass ran since the last call to the server, so the connection
    // is checked anew.
    core_.Manager->CheckConnection();
    typename Api::ApplyReconcile obj;
    FillRequest(obj, core_.Manager, n_);
    obj.Fields = n_.Wire;
    TAnyChunks chunks(obj.Records);
    TCAStreamWriter writer(&chunks, n_.MaxEntry);
    writer.Open();
    TRecordImageWriter localImages(&writer, lc_->Layout(), n_.SyncNo);
    const int updSyncNo = upd_->FieldByName(n_.Sync.SyncFieldName)->FieldNo();
    TKeyImageWriter updKeys(&writer, uc_->Layout(), n_.Attrs, updSyncNo);
    dbe::Cursor* mc = mem->Handle();
    Bytes search = NewBuf(lc_), local = NewBuf(lc_), work = NewBuf(lc_);
    // Both tables join one transaction, so a local change and the removal of its update row are
    // committed together. With separate commits, a failure in between could leave a row that is
    // sent again although its decision was carried out.
    Tx tx;
    tx.Join(t_);
    tx.Join(upd_);
    for (const Row& row : rows_) {
      auto it = byKey.find(row.LocalKey);
      // Rows without a conflict were deleted by ResolveConflicts() already, although the copy in
      // `rows_` still lists them.
      if (it == byKey.end()) continue;
      const Conflict& c = conflicts[it->second];
      const bool found = FindLocal(row, search, &local);
      if (n_.Sync.Trace)
        Trace(ReconcileTraceText(c.Kind, c.Action, c.Values, KeyBlank(search), found).c_str(), "DbiGetRecord(upd,...)",
              row.Rec.data(), found ? "DbiGetRecord(tbl,...)" : "", found ? local.data() : nullptr);
      switch (c.Action) {
        case qaFetchServer:
          if (c.Kind == pvDeleted) {
            // The record was deleted here and the server still has values for it, so it is added
            // again. If a record with that key exists locally after all, it is left alone; either
            // way the update row goes.
            if (c.Values && !found) TakeValues(mc, mem, c.MemRec.data(), true, work);
          } else if (c.Values && found) {
            // Without server values, or without a local record to change, nothing is written
            // locally and the update row alone is dropped.
            TakeValues(mc, mem, c.MemRec.data(), false, work);
          }
          break;
        case qaSendServer:
          if (c.Kind == pvDeleted) {
            // A deletion sends the key image, not a full record as in Apply(), and does not depend
            // on a local record being found.
            writer.WriteByte(kPacketDeleted);
            updKeys.Write(row.Rec.data());
            writer.CheckFlush();
          } else if (found) {
            // The local state goes as a modification, also for an insert.
            writer.WriteByte(kPacketModified);
            localImages.Write(local.data());
            writer.CheckFlush();
          }
          break;
        case qaRestore:
          // Restoring undoes the local edit from the update row, without the server's values: an
          // insertion is deleted, a modification gets the stored values back, a deletion is
          // appended again.
          if (c.Kind == pvInserted) {
            if (found) DeleteLocal(lc_);
          } else if (c.Kind == pvModified) {
            if (found) TakeValues(uc_, upd_, row.Rec.data(), false, work);
          } else if (!found) {
            TakeValues(uc_, upd_, row.Rec.data(), true, work);
          }
          break;
        case qaIgnore:
          break;
        default:
          // This continues the row loop, not the switch, and so passes over the DeleteUpdRow()
          // below. The other cases leave the switch with `break` to reach it.
          continue;  // skipped (or an unknown decision): the row stays for the next apply
      }
      DeleteUpdRow(row);
    }
    // Before the server learns anything: a journal that cannot be written
    // stops the reconcile here.
    if (n_.Sync.BeforeCommit) n_.Sync.BeforeCommit(n_.Sync.Deleted);
    writer.Flush();
    // No call is made when no decision produced an entry for the server. If the call fails, the
    // exception skips the commit, so the local changes and the update rows are not settled without
    // the server.
    if (!writer.IsEmpty()) server->ApplyReconcileTable(obj);
    tx.tx.Commit();
  }

  TCorbaLoaderCore& core_;
  TNetTable& n_;
  TTable* t_;
};

template <class Api, class F>
auto Run(TCorbaLoaderCore& core, TNetTable& n, F&& body) {
  // The order is fixed: the connection check and field lists first, then the server reference,
  // then the operation. All of it runs inside Guard(), so errors while binding are translated as
  // well. `n` belongs to the caller, who can read its flags afterwards.
  return Guard<Api>([&] {
    Engine<Api> e(core, n);
    e.Prologue();
    auto server = Bind<Api>(core);
    return body(e, server);
  });
}

TNetTable PDTarget(TPDTable* table) {
  TNetTable n;
  n.Sync.Table = table;
  n.Sync.SyncFieldName = table->GetSyncFieldName();
  n.Sync.UserID = table->GetUserID();
  n.Sync.Entries = true;
  // The entries table is matched by a single key, its stamp field.
  TField* stamp = table->GetStampField();
  n.Sync.KeyFields = stamp->FieldName();
  n.Keys = {stamp};
  // The callbacks keep the plain table pointer, so the description must not be used after the
  // table is gone. In the loaders it lives for one call.
  n.Sync.AddBack = [table](std::int64_t recNo, TRecordStatus s) { TPDFileLoader::AddBackRecords(table, recNo, s); };
  n.Sync.BeforeCommit = [table](bool deleted) { table->BeforeLoaderCommit(deleted); };
  // Left empty unless tracing is on, which spares the engine from building the reconcile texts.
  if (table->TraceOn())
    n.Sync.Trace = [table](const AnsiString& text, const char* title1, const std::uint8_t* rec1, const char* title2,
                           const std::uint8_t* rec2) { table->_DebugWriteRecord(text, title1, rec1, title2, rec2); };
  n.RemoteName = table->RemoteTableName;
  n.Year = table->RemoteYear;
  return n;
}

TNetTable GlsTarget(TGlsTable* table) {
  TNetTable n;
  n.Sync.Table = table;
  n.Sync.SyncFieldName = table->GetSyncFieldName();
  n.Sync.UserID = table->GetUserID();
  n.Sync.Entries = false;
  // The glossary target sets no AddBack, BeforeCommit or Trace, and the engine tests each of them
  // before calling. The key may consist of several fields, whose order follows the table's key
  // list.
  n.Sync.KeyFields = table->GetKeyFieldNames();
  for (int i = 0; i < table->GetKeyFieldCount(); ++i) n.Keys.push_back(table->GetKeyField(i));
  n.RemoteName = table->RemoteTableName;
  return n;
}

// The rights of the current user on a table, asked once per remote name.
template <class Api>
void UserRightsOf(TCorbaLoaderCore& core, const AnsiString& remoteName, TTableRightsList* own,
                  const std::function<void(TTableRightsList*)>& setRights) {
  // A hit in the cache is handed over without any contact with the server. The cache belongs to
  // the loader, so rights changed on the server are not noticed while the entry stays there.
  if (TTableRightsList* cached = core.RightsCache->GetTableRights(remoteName)) {
    setRights(cached);
    return;
  }
  Guard<Api>([&] {
    core.Manager->CheckConnection();
    CRServer::UserRightsTableObject obj;
    obj.UserID = CORBA::string_dup(core.Manager->UserID.c_str());
    obj.SessionID = CORBA::string_dup(core.Manager->SessionID.c_str());
    obj.TableName = CORBA::string_dup(remoteName.c_str());
    obj.RightsItems.length(0);
    // Emptied before the call, so entries of an earlier request cannot mix with the new ones. If
    // the call fails, the list stays empty.
    own->Clear();
    Bind<Api>(core)->GetUserRightsTable(obj);
    for (CORBA::ULong i = 0; i < obj.RightsItems.length(); ++i) {
      const CRServer::UserRightItem& it = obj.RightsItems[i];
      const char* s = it.OwnerID.in();
      char* end = nullptr;
      errno = 0;
      long id = std::strtol(s, &end, 10);
      // An owner id counts only if the whole text is a number in the 32-bit range: an empty text,
      // "12x" and an overflowing number are skipped, and so is -1. The errno test is needed
      // because strtol() returns a limit value on overflow, which fits the range where long has 32
      // bits.
      if (!*s || *end || errno || id < INT32_MIN || id > INT32_MAX || id == -1) continue;
      // The rights are packed into bits: edit is 1, delete is 2, insert is 4. Edit and insert
      // together give 5.
      own->AddClientRight(static_cast<int>(id), (it.bEdit ? 1 : 0) + (it.bDelete ? 2 : 0) + (it.bInsert ? 4 : 0));
    }
  });
  // Reached only when the request succeeded, so a failed one is not remembered and the next call
  // asks again.
  core.RightsCache->AssignTableRights(remoteName, own);
}

}  // namespace

// ---------------------------------------------------------------------------

TCorbaLoaderCore::TCorbaLoaderCore(TORBManager* manager, int receiveTimeout)
    : Manager(manager),
      RightsCache(std::make_unique<TRightsList>()),
      ReceiveTimeout(receiveTimeout),
      impl_(std::make_unique<Impl>()) {}

TCorbaLoaderCore::~TCorbaLoaderCore() { RightsCache->ClearObjects(); }

// 660 is the receive time-out in seconds; ApplyLoaderSettings() can replace it. `Sender` is what
// ReconcilePass() receives along with the event handlers.
TPDCorbaLoader::TPDCorbaLoader(TORBManager* manager) : TCorbaLoaderCore(manager, 660) { Sender = this; }
TPDCorbaLoader::~TPDCorbaLoader() = default;

void TPDCorbaLoader::Load(TPDTable* table) {
  TNetTable n = PDTarget(table);
  if (table->_LogEnabled) table->_DebugWriteNewInfo("TPDCorbaLoader::Load()", "", "");
  Run<PDApi>(*this, n, [](Engine<PDApi>& e, CRServer::PDTable_ptr s) { e.Load(s); });
}

void TPDCorbaLoader::Refresh(TPDTable* table, bool& deleted) {
  TNetTable n = PDTarget(table);
  Run<PDApi>(*this, n, [](Engine<PDApi>& e, CRServer::PDTable_ptr s) { e.Refresh(s); });
  // `deleted` is raised to true but not reset, so one flag can collect the result of several
  // operations. The caller sets it to false at the start. If the run raises, it stays unchanged.
  if (n.Sync.Deleted) deleted = true;
}

void TPDCorbaLoader::Transfer(TPDTable* table) {
  TNetTable n = PDTarget(table);
  Run<PDApi>(*this, n, [](Engine<PDApi>& e, CRServer::PDTable_ptr s) { e.Transfer(s); });
}

int TPDCorbaLoader::RecordsCount(TPDTable* table) {
  TNetTable n = PDTarget(table);
  return Run<PDApi>(*this, n, [](Engine<PDApi>& e, CRServer::PDTable_ptr s) { return e.RecordsCount(s); });
}

int TPDCorbaLoader::Apply(TPDTable* table, TTable* updTable, bool& deleted) {
  TNetTable n = PDTarget(table);
  int r = Run<PDApi>(*this, n, [&](Engine<PDApi>& e, CRServer::PDTable_ptr s) { return e.Apply(s, updTable); });
  // Records are deleted locally during an apply when an insertion in conflict is restored; the
  // flag reports just that, not deletions sent to the server.
  if (n.Sync.Deleted) deleted = true;
  return r;
}

void TPDCorbaLoader::UserRights(TPDTable* table) {
  // The first argument pair names the remote table and the list that a fresh answer fills in
  // place. The callback is used for a cached list alone.
  UserRightsOf<PDApi>(*this, table->RemoteTableName, table->TableRightsList(),
                      [table](TTableRightsList* l) { table->SetTableRightsList(l); });
}

int TPDCorbaLoader::ChangeCount(TPDTable* table) {
  TNetTable n = PDTarget(table);
  return Run<PDApi>(*this, n, [](Engine<PDApi>& e, CRServer::PDTable_ptr s) { return e.ChangeCount(s); });
}

// Starts with a shorter receive time-out than the entries loader, 360 seconds.
TGlsCorbaLoader::TGlsCorbaLoader(TORBManager* manager) : TCorbaLoaderCore(manager, 360) { Sender = this; }
TGlsCorbaLoader::~TGlsCorbaLoader() = default;

void TGlsCorbaLoader::Load(TGlsTable* table) {
  TNetTable n = GlsTarget(table);
  Run<GlsApi>(*this, n, [](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { e.Load(s); });
}

void TGlsCorbaLoader::Refresh(TGlsTable* table) {
  // The glossary has no `deleted` result to report, so the flag in the table description is not
  // read after the run.
  TNetTable n = GlsTarget(table);
  Run<GlsApi>(*this, n, [](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { e.Refresh(s); });
}

void TGlsCorbaLoader::Transfer(TGlsTable* table) {
  TNetTable n = GlsTarget(table);
  Run<GlsApi>(*this, n, [](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { e.Transfer(s); });
}

int TGlsCorbaLoader::RecordsCount(TGlsTable* table) {
  TNetTable n = GlsTarget(table);
  return Run<GlsApi>(*this, n, [](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { return e.RecordsCount(s); });
}

int TGlsCorbaLoader::Apply(TGlsTable* table, TTable* updTable) {
  TNetTable n = GlsTarget(table);
  return Run<GlsApi>(*this, n, [&](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { return e.Apply(s, updTable); });
}

void TGlsCorbaLoader::UserRights(TGlsTable* table) {
  UserRightsOf<GlsApi>(*this, table->RemoteTableName, table->TableRightsList(),
                       [table](TTableRightsList* l) { table->SetTableRightsList(l); });
}

int TGlsCorbaLoader::ChangeCount(TGlsTable* table) {
  TNetTable n = GlsTarget(table);
  return Run<GlsApi>(*this, n, [](Engine<GlsApi>& e, CRServer::GlsTable_ptr s) { return e.ChangeCount(s); });
}

void ApplyLoaderSettings(TCorbaLoaderCore* loader, const char* prefix) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // If the key cannot be opened, the loader keeps the values it has.
  if (!reg.OpenKey("\\Software\\Ordwin Systems\\ZOT-Accounting\\7.0\\CORBASettings", true)) return;
  auto read = [&](const char* name, int def) {
    AnsiString key = AnsiString(prefix) + name;
    // A missing value and a stored -1 are treated alike: the default is written to the registry
    // and used, so the settings can be found and edited there afterwards. Names are the prefix
    // followed by the setting, so loaders with different prefixes have separate values.
    if (!reg.ValueExists(key) || reg.ReadInteger(key) == -1) {
      reg.WriteInteger(key, def);
      return def;
    }
    return reg.ReadInteger(key);
  };
  loader->ConnectionTimeout = read("ConnTimeout", 30);
  loader->SendTimeout = read("SendTimeout", 60);
  // This replaces the time-out given in the constructor, with 180 seconds when the registry held
  // no value. It takes effect at the next Bind().
  loader->ReceiveTimeout = read("ReceiveTimeout", 180);
  loader->PartialRecNumber = read("PartialRecNumber", 20000);
}

ZOT_CLASS_INFO(TPDCorbaLoader) {}
ZOT_CLASS_INFO(TGlsCorbaLoader) {}
