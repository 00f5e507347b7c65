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
#include "tests/sync/entriesfile.h"

namespace fs = std::filesystem;

namespace {

std::mt19937 rng;


// Runs an operation (no lock to wait for in network mode).
template <class F>
auto Retry(F f) -> decltype(f()) {
  return f();
}

std::unique_ptr<TPDTable> Table(TComponent* owner, const AnsiString& alias, int id, TPDLoader* loader) {
  auto t = std::make_unique<TPDTable>(owner);
  t->SetDatabaseName(alias);
  t->SetTableName("entries.dbf");
  t->SetStampFieldName("STAMP");
  t->SetUserFieldName("USERID");
  t->SetOwnerFieldName("OWNER");
  t->SetSyncFieldName("SYNC");
  t->UpdTableName = "upd.dbf";
  t->RemoteTableName = "ENTRIES";
  t->SetUserID(id);
  t->SetBackupEnabled(true);
  t->SetUpdTableEnabled(true);
  t->SetRemoteLoader(loader);
  t->LoadUserRights = true;
  return t;
}

void MakeLocalFile(const AnsiString& alias) {
  TTable t(nullptr);
  CreateEntriesFile(t, alias);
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

  bool fresh = !fs::exists(ws + "/Data/entries.dbf");
  if (fresh) MakeLocalFile(alias);
  std::unique_ptr<TPDTable> t = Table(&owner, alias, id, &loader);
  if (fresh) Retry([&] { t->LoadFromServer(); });
  t->Open();
  // What a killed run left: unsaved changes, then unsent ones.
  if (t->IsChanged()) {
    t->SaveChanges();
    t->Open();
  }
  if (t->IsUpdTableChanged()) {
    Retry([&] { return t->ApplyToServer(); });
    if (!t->Active()) t->Open();
  }

  if (mode == "refresh") {
    Retry([&] { t->RefreshFromServer(); });
    if (!t->Active()) t->Open();
    std::ofstream out(ws + "/final.txt", std::ios::trunc);
    for (t->First(); !t->Eof(); t->Next())
      out << t->FieldByName("STAMP")->AsString() << " " << t->FieldByName("NOTE")->AsString() << "\n";
    manager.Logout();
    return 0;
  }

  int round = 0;
  {
    std::ifstream in(ws + "/round.txt");
    in >> round;
  }
  for (; round < applies; ++round) {
    std::vector<std::string> lines;
    for (int k = 0; k < 2; ++k) {
      t->Append();
      std::string note = "w" + std::to_string(id) + "-" + std::to_string(round) + "-" + std::to_string(k);
      t->FieldByName("NOTE")->SetAsString(note);
      t->FieldByName("SUMMA")->SetAsFloat(round);
      t->Post();
      lines.push_back("I " + std::string(t->FieldByName("STAMP")->AsString()) + " " + note);
    }
    // One of the own records, picked at random, is modified; every third
    // round another one is deleted.
    std::vector<std::string> own;
    for (t->First(); !t->Eof(); t->Next())
      if (t->FieldByName("OWNER")->AsString() == std::to_string(id) && t->RecordStatus() == 0)
        own.push_back(t->FieldByName("STAMP")->AsString());
    if (!own.empty()) {
      std::string s = own[rng() % own.size()];
      t->Locate("STAMP", Variant(AnsiString(s)), {});
      std::string note = "w" + std::to_string(id) + "-" + std::to_string(round) + "-m";
      t->Edit();
      t->FieldByName("NOTE")->SetAsString(note);
      t->Post();
      lines.push_back("M " + s + " " + note);
      if (round % 3 == 2 && own.size() > 1) {
        std::string d = own[rng() % own.size()];
        if (d != s) {
          t->Locate("STAMP", Variant(AnsiString(d)), {});
          t->Delete();
          lines.push_back("D " + d + " -");
        }
      }
    }
    t->SaveChanges();
    t->Open();
    int refused = Retry([&] { return t->ApplyToServer(); });
    if (!t->Active()) t->Open();
    if (refused == 0) {
      std::ofstream log(ws + "/seen.log", std::ios::app);
      for (const std::string& l : lines) log << l << "\n";
      log.flush();
    }
    {
      std::ofstream r(ws + "/round.txt.tmp", std::ios::trunc);
      r << round + 1;
    }
    fs::rename(ws + "/round.txt.tmp", ws + "/round.txt");
    if (rng() % 3 == 0) {
      Retry([&] { t->RefreshFromServer(); });
      if (!t->Active()) t->Open();
    }
  }
  t.reset();
  manager.Logout();
  return 0;
}
