// The instruction loop's dispatch entries and lean bodies, counted in test
// builds: with ZOT_VM_ENTRY_CHECK set, the end of the whole test program
// checks that every entry (each opcode's handler, each fused step, the entry
// of the bytes that are no opcode) and every lean body ran at least once,
// and names those that did not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "macro/runtime/dispatchmap.h"

namespace {

class EveryEntryRuns : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!std::getenv("ZOT_VM_ENTRY_CHECK")) return;
    const vmfuse::EntryCounts* const counts = vmfuse::DispatchEntryCounts();
    if (!counts) {
      ADD_FAILURE() << "this build does not count the dispatch entries (ZOT_VM_ENTRY_COUNTS)";
      return;
    }
    int entries = 0, leanBodies = 0, leanTotal = 0;
    std::string neverEntered, neverLean;
    for (int i = 0; i < vmfuse::kDispatchCount; ++i) {
      if (counts->entries[i] > 0) ++entries;
      else neverEntered += std::string(" ") + vmfuse::DispatchName(i);
      if (!counts->hasLeanBody[i]) continue;
      ++leanTotal;
      if (counts->leanBodies[i] > 0) ++leanBodies;
      else neverLean += std::string(" ") + vmfuse::DispatchName(i);
    }
    std::cout << "dispatch entries run: " << entries << " of " << vmfuse::kDispatchCount
              << "; lean bodies run: " << leanBodies << " of " << leanTotal << "\n";
    EXPECT_EQ(neverEntered, "") << "dispatch entries no test runs";
    EXPECT_EQ(neverLean, "") << "lean bodies no test runs";
    EXPECT_GT(leanTotal, 0) << "no step has a lean body: the handler tables were never compared";
  }
};

[[maybe_unused]] ::testing::Environment* const kEveryEntryRuns =
    ::testing::AddGlobalTestEnvironment(new EveryEntryRuns);

}  // namespace
