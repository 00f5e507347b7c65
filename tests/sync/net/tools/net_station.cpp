// One workstation of the network crash test: a process of its own with its
// own local database, CORBA manager and entries loader, against the
// application server at <address> (corbaloc::host:port).
//   net_station apply <address> <ws> <user> <id> <applies> <seed>
//     makes random edits of its own records (2 inserts, a modification,
//     every third round a deletion), saves and applies, `applies` times;
//     after each apply that went through whole it appends the changes to
//     <ws>/seen.log ("I|M|D stamp note"). Resumes after a kill: the round
//     counter is kept in <ws>/round.txt and pending changes are sent first.
//   net_station refresh <address> <ws> <user> <id>
//     refreshes from the server and writes the live records to <ws>/final.txt.
// Conflicts (none expected: every station edits its own records) take the
// server's values.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "comps/tables/pdtable.h"
#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/rtl/formatsettings.h"
#include "sync/net/corbaload.h"
#include "sync/net/sr_orbmn.h"
#include "tests/sync/stationrun.h"

namespace {

std::mt19937 rng;


// Runs an operation (no lock to wait for in network mode).
template <class F>
auto Retry(F f) -> decltype(f()) {
  return f();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  std::string mode = argv[1], shared = argv[2], ws = argv[3], user = argv[4];
  int id = std::atoi(argv[5]);
  int applies = argc > 6 ? std::atoi(argv[6]) : 0;
  rng.seed(argc > 7 ? static_cast<unsigned>(std::atoi(argv[7])) + static_cast<unsigned>(getpid()) : 1u);
  setenv("ZOT_STAMP_COUNTERS", (ws + "/stamps.cnt").c_str(), 1);
  setenv("ZOT_REGISTRY", (ws + "/registry.txt").c_str(), 1);
  FormatSettings.DecimalSeparator = '.';

  AnsiString alias = AnsiString("WS") + std::to_string(id);
  Session->AddStandardAlias(alias, ws + "/Data", "DBASE");
  std::string init = shared;
  char a0[] = "net_station", a1[] = "-ORBDefaultInitRef";
  char* orbArgv[] = {a0, a1, init.data(), nullptr};
  TORBManager::SetOrbArguments(3, orbArgv);
  TORBManager manager;
  // The log-out of this user's previous run is one-way: it may still be on its way.
  int code = -1;
  for (int i = 0; i < 200 && (code = manager.Login(user, "")) == -1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (code != 0) return 3;
  TPDCorbaLoader loader(&manager);
  TComponent owner(nullptr);

  auto retry = [](auto f) { return Retry(f); };
  std::unique_ptr<TPDTable> t = OpenStation(&owner, alias, id, &loader, ws, retry);
  if (mode == "refresh") {
    WriteFinalRecords(t.get(), ws, retry);
    manager.Logout();
    return 0;
  }
  ApplyRounds(t.get(), ws, id, applies, rng, retry);
  t.reset();
  manager.Logout();
  return 0;
}
