// Five workstation processes apply random edits through the application
// server at the same time, twenty applies each; one of them is killed at a
// random moment five times and started again (as a new session: the killed
// one's stays open on the server). Afterwards every change a workstation
// saw committed is in the store exactly once, nothing deleted came back, no
// modification was lost, and a final refresh makes every workstation equal
// the store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "platform/db/recordlayout.h"
#include "tests/common/tempdir.h"
#include "tests/sync/childproc.h"
#include "tests/sync/tools/crserver/crchild.h"
#include "tests/sync/tools/crserver/crstore.h"

namespace fs = std::filesystem;

namespace {

TEST(NetCrash, FiveWorkstationsTwentyAppliesOneKilled) {
  constexpr int kStations = 5, kApplies = 20, kKills = 5;
  const zottest::TempDir scratch("zot_netcrash");
  const fs::path& dir = scratch.path();
  const std::string store = (dir / "store").string();
  crstore::TStore::Create(store);
  {
    crstore::TStore s(store);
    // Station i is user "u<i>" (id 11+i); station 0 comes back as "u0r<k>".
    std::vector<std::pair<std::string, std::string>> users;
    for (int i = 0; i < kStations; ++i) users.push_back({"u" + std::to_string(i), std::to_string(11 + i)});
    for (int k = 1; k <= kKills + 1; ++k) users.push_back({"u0r" + std::to_string(k), std::to_string(20 + k)});
    for (auto& [name, id] : users) {
      s.AddUser(name, "", id);
      s.SetRight(id, "ENTRIES", "0", true, true, true, true);
    }
    s.CreateTable("ENTRIES",
                  {{"STAMP", ftString, 12},
                   {"USERID", ftString, 10},
                   {"OWNER", ftString, 10},
                   {"NOTE", ftString, 20},
                   {"SUMMA", ftFloat}},
                  "STAMP", true);
  }
  crstore::TServerProcess server(ZOT_CRSERVER, store);
  server.Start();

  auto args = [&](int i, const char* mode, const std::string& user) {
    std::string ws = (dir / ("ws" + std::to_string(i))).string();
    fs::create_directories(ws + "/Data");
    return std::vector<std::string>{
        ZOT_NET_STATION,         mode, server.Address(), ws, user, std::to_string(11 + i), std::to_string(kApplies),
        std::to_string(1000 + i)};
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  std::vector<pid_t> pids;
  for (int i = 0; i < kStations; ++i) pids.push_back(Start(args(i, "apply", "u" + std::to_string(i))));
  std::mt19937 rng(42);
  for (int k = 1; k <= kKills; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 500));
    kill(pids[0], SIGKILL);
    waitpid(pids[0], nullptr, 0);
    pids[0] = Start(args(0, "apply", "u0r" + std::to_string(k)));
  }
  for (int i = 0; i < kStations; ++i) ASSERT_EQ(WaitUntil(pids[i], deadline), 0) << "station " << i;
  auto read = [](const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  for (int i = 0; i < kStations; ++i) EXPECT_EQ(read(dir / ("ws" + std::to_string(i)) / "round.txt"), "20");

  // The store: stamp -> (records, note, deleted).
  struct Row {
    int count = 0;
    std::string note;
    bool deleted = false;
  };
  std::map<std::string, Row> rows;
  crstore::TStore(store).ForEach("ENTRIES", [&](const crstore::TStoreRecord& r) {
    const int stamp = r.Layout->IndexOf("STAMP"), note = r.Layout->IndexOf("NOTE");
    Row& row = rows[std::string(r.Layout->GetString(r.Rec, stamp))];
    ++row.count;
    row.note = std::string(r.Layout->GetString(r.Rec, note));
    row.deleted = r.Deleted;
  });
  ASSERT_FALSE(rows.empty());
  auto roundOf = [](const std::string& note) {
    std::size_t a = note.find('-'), b = note.find('-', a + 1);
    return std::stoi(note.substr(a + 1, b - a - 1));
  };
  int seen = 0;
  for (int i = 0; i < kStations; ++i) {
    std::ifstream log(dir / ("ws" + std::to_string(i)) / "seen.log");
    std::string kind, stamp, note;
    while (log >> kind >> stamp >> note) {
      ++seen;
      SCOPED_TRACE(kind + " " + stamp + " " + note);
      auto it = rows.find(stamp);
      ASSERT_NE(it, rows.end());
      EXPECT_EQ(it->second.count, 1);
      if (kind == "D") EXPECT_TRUE(it->second.deleted);
      if (kind == "M" && !it->second.deleted) EXPECT_GE(roundOf(it->second.note), roundOf(note));
    }
  }
  EXPECT_GT(seen, kStations * kApplies);  // most applies were seen whole

  // A final refresh of every workstation gives exactly the live store.
  std::map<std::string, std::string> live;
  for (const auto& [stamp, r] : rows)
    if (!r.deleted) live[stamp] = r.note;
  for (int i = 0; i < kStations; ++i) {
    std::string user = i == 0 ? "u0r" + std::to_string(kKills + 1) : "u" + std::to_string(i);
    ASSERT_EQ(WaitUntil(Start(args(i, "refresh", user)), deadline), 0);
    std::map<std::string, std::string> local;
    std::ifstream in(dir / ("ws" + std::to_string(i)) / "final.txt");
    std::string stamp, note;
    while (in >> stamp >> note) local[stamp] = note;
    EXPECT_EQ(local, live) << "station " << i;
  }
  server.Stop();
}

}  // namespace
