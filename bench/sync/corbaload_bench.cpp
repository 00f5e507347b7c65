// Network mode: the load of an entries table of 250,000 records in parts of
// 20,000 through the test application server (a child process over IIOP on
// a loopback port), against the same requests made raw: the same chunks of
// octets over the same ORB and server, neither decoded nor written locally.
// The ratio is the loader's cost over the transfer itself.
//
//   corbaload_bench [benchmark options]   (the server's path is built in)
#include <benchmark/benchmark.h>
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/db/ratioreporter.h"
#include "comps/tables/pdtable.h"
#include "crserver.hh"
#include "platform/db/bde.h"
#include "platform/db/engine.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "sync/net/corbaload.h"
#include "sync/net/sr_orbmn.h"
#include "tests/sync/entriesfile.h"
#include "tests/sync/tools/crserver/crchild.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 250000;
// Given both to the server as --load-part and to the loader as PartialRecNumber; change the two
// together. 250,000 / 20,000 is 12.5, so a full load needs at least 13 parts.
constexpr int kPart = 20000;

std::string g_dir;
std::unique_ptr<crstore::TServerProcess> g_server;
std::unique_ptr<TORBManager> g_manager;
std::unique_ptr<TPDCorbaLoader> g_loader;
std::unique_ptr<TComponent> g_owner;
// Set by BM_RawTransfer and read by BM_CorbaLoad for its byte rate, so the raw benchmark has to
// run first. If a filter selects the loader alone, this stays 0 and so does the rate.
long long g_bytes = 0;

// Creates the entries table under the alias and fills it with numbered rows. With rows == 0 it
// stops after the creation, which gives BM_CorbaLoad its empty target; main calls it with kRecords
// for the table to be sent to the server.
void MakeLocal(const AnsiString& alias, int rows) {
  TTable t(nullptr);
  CreateEntriesFile(t, alias);
  if (rows == 0) return;
  t.SetExclusive(true);
  t.Open();
  dbe::Transaction tx;
  // The transaction joins the engine's table behind the open handle, so this comes after Open. All
  // rows are posted within it and committed together before Close.
  tx.Join(t.Handle()->GetTable().shared_from_this());
  char buf[24];
  for (int i = 0; i < rows; ++i) {
    t.Append();
    // Zero padding makes text order equal number order: the stamps run from R0000000 to R0249999.
    std::snprintf(buf, sizeof buf, "R%07d", i);
    t.FieldByName("STAMP")->SetAsString(buf);
    t.FieldByName("OWNER")->SetAsString("1");
    std::snprintf(buf, sizeof buf, "note %d", i);
    t.FieldByName("NOTE")->SetAsString(buf);
    t.FieldByName("SUMMA")->SetAsFloat(i * 1.5);
    t.Post();
  }
  tx.Commit();
  t.Close();
}

// Returns a configured but still closed table. Its owner is g_owner, yet both callers also hold it
// in a unique_ptr and delete it themselves, before g_owner goes. RemoteTableName has to match the
// name main grants the right for and the one BM_RawTransfer requests.
TPDTable* Table(const AnsiString& alias) {
  auto* t = new TPDTable(g_owner.get());
  t->SetDatabaseName(alias);
  t->SetTableName("entries.dbf");
  t->SetStampFieldName("STAMP");
  t->SetUserFieldName("USERID");
  t->SetOwnerFieldName("OWNER");
  t->SetSyncFieldName("SYNC");
  t->UpdTableName = "upd.dbf";
  t->RemoteTableName = "BENCH";
  t->SetUserID(1);
  t->SetUpdTableEnabled(true);
  t->SetRemoteLoader(g_loader.get());
  return t;
}

// The loader: every part read, decoded and written into the local table.
void BM_CorbaLoad(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    // Every pass needs a new, empty local table, or the record count checked below would not show
    // what this load brought. Making the folder, alias and file is kept out of the time.
    state.PauseTiming();
    const AnsiString alias = AnsiString("BL") + std::to_string(n);
    fs::create_directories(g_dir + "/l" + std::to_string(n));
    Session->AddStandardAlias(alias, g_dir + "/l" + std::to_string(n), "DBASE");
    MakeLocal(alias, 0);
    std::unique_ptr<TPDTable> t(Table(alias));
    state.ResumeTiming();
    t->LoadFromServer();
    state.PauseTiming();
    t->Open();
    if (t->RecordCount() != kRecords) state.SkipWithError("not every record arrived");
    // The table goes first, while its alias and files still exist; then the alias, then the
    // folder.
    t.reset();
    Session->DeleteAlias(alias);
    fs::remove_all(g_dir + "/l" + std::to_string(n));
    ++n;
    // The clock must be running at the end of the body, because the next pass begins by pausing
    // it.
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * g_bytes);
}

// The same requests, their chunks only counted.
void BM_RawTransfer(benchmark::State& state) {
  int argc = 0;
  // ORB_init for an ORB that already exists returns that same ORB, so this relies on the log-in in
  // main having set it up with the server's address. No arguments are needed here.
  CORBA::ORB_var orb = CORBA::ORB_init(argc, nullptr);
  CORBA::Object_var obj = orb->resolve_initial_references("PDTableObject");
  CRServer::PDTable_var pd = CRServer::PDTable::_narrow(obj);
  // The field list the loader sends.
  CRServer::FieldAttrs fields;
  // The three arrays are read index by index: entry 3 is NOTE, ftString, 21. SYNC is not among the
  // fields requested.
  const char* names[] = {"STAMP", "USERID", "OWNER", "NOTE", "SUMMA"};
  const short types[] = {ftString, ftString, ftString, ftString, ftFloat};
  const short sizes[] = {13, 11, 11, 21, 8};
  fields.length(5);
  for (CORBA::ULong i = 0; i < 5; ++i) {
    fields[i].FieldName = CORBA::string_dup(names[i]);
    fields[i].DataType = types[i];
    fields[i].DataSize = sizes[i];
    // Only STAMP, at index 0, is marked as the key.
    fields[i].Key = i == 0;
  }
  long long bytes = 0;
  for (auto _ : state) {
    CRServer::LoadPDTableObject o;
    o.Fields = fields;
    // The structure's string members take ownership of the char* they are given and free it, so
    // each needs a copy from string_dup.
    o.UserID = CORBA::string_dup(g_manager->UserID.c_str());
    o.SessionID = CORBA::string_dup(g_manager->SessionID.c_str());
    o.TableName = CORBA::string_dup("BENCH");
    o.Partial = false;
    o.PartialID = CORBA::string_dup("");
    o.Year = 0;
    o.RecCount = 0;
    bytes = 0;
    bool first = true;
    // The test stands at the end because Partial is false before the first call; the server's
    // answer in o then decides whether another part is asked for. LoadTable starts the series and
    // LoadTablePartial continues it with the same o, whose other fields carry over from the
    // previous answer.
    do {
      // o travels in both directions, so the chunks of the previous part are dropped first;
      // otherwise they would be sent back with the next request.
      o.Records.length(0);
      if (first) pd->LoadTable(o);
      else pd->LoadTablePartial(o);
      first = false;
      for (CORBA::ULong i = 0; i < o.Records.length(); ++i) {
        const CORBA::OctetSeq* s = nullptr;
        // The extraction yields a pointer into the Any, which keeps ownership, so nothing is
        // copied or freed here. An element of another type gives false and is not counted.
        if (o.Records[i] >>= s) bytes += s->length();
      }
    } while (o.Partial);
    benchmark::DoNotOptimize(bytes);
  }
  g_bytes = bytes;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Wall time is used because much of the work happens in the server process, which this process's
// CPU time does not include.
BENCHMARK(BM_RawTransfer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CorbaLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  g_dir = (fs::temp_directory_path() / ("zot_corbaload_bench_" + std::to_string(getpid()))).string();
  fs::create_directories(g_dir + "/src");
  setenv("ZOT_REGISTRY", (g_dir + "/registry.txt").c_str(), 1);
  setenv("ZOT_STAMP_COUNTERS", (g_dir + "/stamps.cnt").c_str(), 1);
  // Fixes the decimal point regardless of the locale.
  FormatSettings.DecimalSeparator = '.';
  const std::string store = g_dir + "/store";
  // The store is created and given its user and right before the server starts; the inner block
  // closes it again before the child process opens it.
  crstore::TStore::Create(store);
  {
    crstore::TStore s(store);
    s.AddUser("bench", "", "1");
    s.SetRight("1", "BENCH", "0", true, true, true, true);
  }
  g_server = std::make_unique<crstore::TServerProcess>(ZOT_CRSERVER, store, crstore::FreeLoopbackPort(),
                                                      std::vector<std::string>{"--load-part", std::to_string(kPart)});
  g_server->Start();
  // The argument array holds bare pointers into these buffers, so they are static and last as long
  // as the process. The arguments must be set before the TORBManager is constructed and logs in.
  static std::string init = g_server->Address();
  static char a0[] = "bench", a1[] = "-ORBDefaultInitRef";
  // -ORBDefaultInitRef makes omniORB look up initial references at the server's address, which is
  // how BM_RawTransfer finds PDTableObject by name alone. The closing null is not included in the
  // count of 3.
  static char* orbArgv[] = {a0, a1, init.data(), nullptr};
  TORBManager::SetOrbArguments(3, orbArgv);
  g_manager = std::make_unique<TORBManager>();
  if (g_manager->Login("bench", "") != 0) {
    std::fprintf(stderr, "log-in failed\n");
    return 1;
  }
  g_loader = std::make_unique<TPDCorbaLoader>(g_manager.get());
  g_loader->PartialRecNumber = kPart;
  g_owner = std::make_unique<TComponent>(nullptr);
  // The server's table, sent by the loader's transfer.
  Session->AddStandardAlias("BSRC", g_dir + "/src", "DBASE");
  // Fills the server before any measurement: the rows are written to a local table first and then
  // sent over by TransferToServer, which needs the loader and the log-in from above.
  MakeLocal("BSRC", kRecords);
  {
    std::unique_ptr<TPDTable> t(Table("BSRC"));
    t->Open();
    t->TransferToServer();
  }

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("CORBA load of 250,000 records in parts of 20,000 over the raw transfer (target <= 2)", 32,
                         {{"loader / raw transfer", "BM_CorbaLoad", "BM_RawTransfer"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Taken down in reverse order of dependence: the loader points to the manager, the log-out needs
  // a running server, and the server's store lies in the folder removed last.
  g_loader.reset();
  g_manager->Logout();
  g_server.reset();
  fs::remove_all(g_dir);
  return 0;
}
