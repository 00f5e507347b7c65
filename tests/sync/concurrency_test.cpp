// Five workstation processes apply random edits to one shared store at the
// same time, twenty applies each; one of them is killed at a random moment
// in five of its applies and started again. Afterwards every change a
// workstation saw committed is in the store exactly once, and a final
// refresh makes every workstation equal the store.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "platform/db/fields.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "sync/flshared.h"
#include "tests/sync/childproc.h"
#include "tests/sync/syncfixture.h"

namespace fs = std::filesystem;

namespace {

class ConcurrencyTest : public SyncTest {};

TEST_F(ConcurrencyTest, FiveWorkstationsTwentyAppliesOneKilled) {
  constexpr int kStations = 5, kApplies = 20;
  std::vector<TestUser> users;
  for (int i = 0; i < kStations; ++i) users.push_back({"u" + std::to_string(i), std::to_string(11 + i)});
  WriteUsers(users);
  AnsiString sharedAlias = "CONC_SHARED";
  Session->AddStandardAlias(sharedAlias, Path("shared/Data"), "DBASE");
  CreateReloadsTable(sharedAlias);
  CreateRightsTable(sharedAlias);
  {
    TTable r(nullptr);
    r.SetDatabaseName(sharedAlias);
    r.SetTableName("rights");
    r.SetTableType(ttParadox);
    r.Open();
    for (const TestUser& u : users)
      r.AppendRecord({Variant(AnsiString(u.id)), Variant(AnsiString("ENTRIES")), Variant(AnsiString("0")), Variant(1),
                      Variant(1), Variant(1)});
    r.Close();
    // The shared copy, made from a local file of the same layout.
    fs::create_directories(Path("seed"));
    Session->AddStandardAlias("CONC_SEED", Path("seed"), "DBASE");
    TTable seed(nullptr);
    seed.SetDatabaseName("CONC_SEED");
    seed.SetTableName("entries.dbf");
    seed.SetTableType(ttDBase);
    seed.FieldDefs().Add("STAMP", ftString, 12);
    seed.FieldDefs().Add("USERID", ftString, 10);
    seed.FieldDefs().Add("OWNER", ftString, 10);
    seed.FieldDefs().Add("NOTE", ftString, 20);
    seed.FieldDefs().Add("SUMMA", ftFloat);
    seed.FieldDefs().Add("SYNC", ftSmallint);
    seed.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
    seed.CreateTable();
    seed.Open();
    CreateSharedCopy(&seed, sharedAlias, "STAMP", false, "SYNC");
    seed.Close();
    Session->DeleteAlias("CONC_SEED");
  }

  auto args = [&](int i, const char* mode) {
    std::string ws = Path("ws" + std::to_string(i));
    fs::create_directories(ws + "/Data");
    return std::vector<std::string>{ZOT_SYNC_STATION, mode, Path("shared"), ws, users[i].name, users[i].id,
                                    std::to_string(kApplies), std::to_string(1000 + i)};
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  std::vector<pid_t> pids;
  for (int i = 0; i < kStations; ++i) pids.push_back(Start(args(i, "apply")));
  // Station 0 is killed five times at random moments and started again.
  std::mt19937 rng(42);
  for (int k = 0; k < 5; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 500));
    kill(pids[0], SIGKILL);
    waitpid(pids[0], nullptr, 0);
    pids[0] = Start(args(0, "apply"));
  }
  for (int i = 0; i < kStations; ++i) ASSERT_EQ(WaitUntil(pids[i], deadline), 0) << "station " << i;
  // Every station has done all its rounds.
  for (int i = 0; i < kStations; ++i) EXPECT_EQ(ReadFile(Path("ws" + std::to_string(i) + "/round.txt")), "20");

  // The store: stamp -> (number of rows, note, deleted).
  struct Row {
    int count = 0;
    std::string note;
    bool deleted = false;
  };
  std::map<std::string, Row> store;
  {
    TTable s(nullptr);
    s.SetDatabaseName(sharedAlias);
    s.SetTableName("entries.dbf");
    s.Open();
    for (s.First(); !s.Eof(); s.Next()) {
      Row& r = store[s.FieldByName("STAMP")->AsString()];
      ++r.count;
      r.note = s.FieldByName("NOTE")->AsString();
      r.deleted = s.FieldByName("SYNC")->AsInteger() == 3;
    }
    s.Close();
  }
  ASSERT_FALSE(store.empty());
  auto roundOf = [](const std::string& note) {
    std::size_t a = note.find('-'), b = note.find('-', a + 1);
    return std::stoi(note.substr(a + 1, b - a - 1));
  };
  int seen = 0;
  for (int i = 0; i < kStations; ++i) {
    std::ifstream log(Path("ws" + std::to_string(i) + "/seen.log"));
    std::string kind, stamp, note;
    while (log >> kind >> stamp >> note) {
      ++seen;
      SCOPED_TRACE(kind + " " + stamp + " " + note);
      auto it = store.find(stamp);
      ASSERT_NE(it, store.end());
      EXPECT_EQ(it->second.count, 1);
      if (kind == "D") { EXPECT_TRUE(it->second.deleted); }
      if (kind == "M" && !it->second.deleted) { EXPECT_GE(roundOf(it->second.note), roundOf(note)); }
    }
  }
  EXPECT_GT(seen, kStations * kApplies);  // most applies were seen whole

  // A final refresh of every workstation gives exactly the live store.
  std::map<std::string, std::string> live;
  for (const auto& [stamp, r] : store)
    if (!r.deleted) live[stamp] = r.note;
  for (int i = 0; i < kStations; ++i) {
    ASSERT_EQ(WaitUntil(Start(args(i, "refresh")), deadline), 0);
    std::map<std::string, std::string> local;
    std::ifstream in(Path("ws" + std::to_string(i) + "/final.txt"));
    std::string stamp, note;
    while (in >> stamp >> note) local[stamp] = note;
    EXPECT_EQ(local, live) << "station " << i;
  }
  Session->DeleteAlias(sharedAlias);
}

}  // namespace
