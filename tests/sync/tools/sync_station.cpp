// One workstation of the concurrency test: a process of its own with its
// own local database, manager and entries loader over the shared store.
//   sync_station apply <shared> <ws> <user> <id> <applies> <seed>
//     makes random edits of its own records (2 inserts, a modification,
//     every third round a deletion), saves and applies, `applies` times;
//     after each apply that went through whole it appends the changes to
//     <ws>/seen.log ("I|M|D stamp note"). Resumes after a kill: the round
//     counter is kept in <ws>/round.txt and pending changes are sent first.
//   sync_station refresh <shared> <ws> <user> <id>
//     refreshes from the store and writes the live records to <ws>/final.txt.
// Lock refusals (another workstation is applying) are retried after a pause.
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
#include "platform/os/paths.h"
#include "platform/rtl/formatsettings.h"
#include "sync/flshared.h"
#include "sync/lockfiles.h"
#include "sync/pdflload.h"
#include "sync/sr_flmn.h"
#include "tests/sync/stationrun.h"

namespace {

std::mt19937 rng;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 30)); }

// Runs an operation, retrying while another workstation holds the lock.
template <class F>
auto Retry(F f) -> decltype(f()) {
  for (int i = 0;; ++i) {
    try {
      return f();
    } catch (const EUserLockFileError&) {
    } catch (const ELockFileError&) {
    }
    if (i > 4000) throw std::runtime_error("lock never free");
    Pause();
  }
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
  TDatabase sharedDb(nullptr);
  sharedDb.SetDatabaseName("SHARED");
  SetTaskDatabasePath(&sharedDb, os::PathFromNative(shared + "/Data") + "\\");
  TFileServerManager manager(&sharedDb, os::PathFromNative(shared) + "\\");
  manager.UpdateLock().Timing.RetryDelayMs = 20;
  if (manager.Login(user, "") != 0) return 3;
  TPDFileLoader loader(&manager);
  TComponent owner(nullptr);

  auto retry = [](auto f) { return Retry(f); };
  std::unique_ptr<TPDTable> t = OpenStation(&owner, alias, id, &loader, ws, retry);
  if (mode == "refresh") {
    WriteFinalRecords(t.get(), ws, retry);
    return 0;
  }
  ApplyRounds(t.get(), ws, id, applies, rng, retry);
  return 0;
}
