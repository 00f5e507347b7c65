// Runs of a module file whole (dispatch map, fused steps, decoded records)
// and one instruction at a time, and the comparison of what the two leave:
// the result or error with its line, sp, the call depth, the stack slots and
// the globals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "tests/macro/runtime/vmhelpers.h"

namespace wholestepped {

using vmtest::LoadInto;
using vmtest::Proven;
using vmtest::Show;

// What a run leaves behind.
struct Outcome {
  std::string error;
  int sp = 0;
  int depth = 0;
  std::vector<std::string> slots;
  std::vector<std::string> globals;
};

inline Outcome Capture(Runner& r, std::string error) {
  Outcome o;
  o.error = std::move(error);
  o.sp = r.SP;
  o.depth = r.CallDepth;
  for (int i = 0; i < 64; ++i) o.slots.push_back(Show(r.Stack[i]));
  for (const Variant& g : r.CurrentModule->Globals) o.globals.push_back(Show(g));
  return o;
}

// The function at `label` run as an entry point does (a result slot and the
// arguments pushed, then the run), or with `label` -1 the main program.
inline Outcome RunWhole(Runner& r, int label, const std::vector<Variant>& args) {
  r.Push(Variant::FromInteger(0));
  for (const auto& v : args) r.Push(v);
  std::string error;
  try {
    if (label < 0) r.Run();
    else r.RunFrom(label);
  } catch (const Exception& e) {
    error = Utf8FromAnsi(e.Message);
  }
  return Capture(r, error);
}

// The same run one instruction at a time, with the run's error wrapping.
inline Outcome RunStepped(Runner& r, int label, const std::vector<Variant>& args) {
  r.Push(Variant::FromInteger(0));
  for (const auto& v : args) r.Push(v);
  const std::string error = vmtest::StepThrough(r, label);
  return Capture(r, error);
}

// Runs the module file both ways and expects the same outcome; returns it.
// Every slot is compared where the proof fails; where it holds, what a
// program can see: the slots up to sp.
inline Outcome Both(const std::string& path, int label, const std::vector<Variant>& args = {}) {
  auto whole = LoadInto(path);
  auto stepped = LoadInto(path);
  const Outcome w = RunWhole(*whole, label, args);
  const Outcome s = RunStepped(*stepped, label, args);
  EXPECT_EQ(w.error, s.error);
  EXPECT_EQ(w.sp, s.sp);
  EXPECT_EQ(w.depth, s.depth);
  if (Proven(*whole->CurrentModule, label)) {
    const auto seen = std::min(static_cast<std::size_t>(std::max(0, s.sp) + 1), s.slots.size());
    EXPECT_EQ(std::vector<std::string>(w.slots.begin(), w.slots.begin() + seen),
              std::vector<std::string>(s.slots.begin(), s.slots.begin() + seen));
  } else {
    EXPECT_EQ(w.slots, s.slots);
  }
  EXPECT_EQ(w.globals, s.globals);
  return w;
}

}  // namespace wholestepped
