// Helpers of the tests that run a module whole and one step at a time: a
// value shown with its kind, a module file loaded into a fresh Runner, and
// whether the module's code passes the stack-depth proof from a label.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "tests/macro/runtime/testlibrary.h"

namespace vmtest {

// A value as its type code and text; an array as its elements in order.
inline std::string Show(const Variant& v) {
  std::string s = std::to_string(v.Type()) + ":";
  if (v.IsArray()) {
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) s += Show(VarArrayGet(v, {i})) + ",";
    return s;
  }
  if (v.Type() == varInt64) return s + std::to_string(v.VInt64());
  try {
    return s + Utf8FromAnsi(v.AsString());
  } catch (const Exception&) {
    return s + "?";
  }
}

// Runs the code at `label` (-1: the main program, from the code's start)
// one instruction at a time in a frame of its own, until it halts, finishes
// or returns from that frame; the error as a run reports it (with its module
// and line), "" for none. What the caller pushed stays below the frame.
inline std::string StepThrough(Runner& r, int label) {
  r.Halted = false;
  r.Finished = false;
  const int base = r.PushFrame();
  r.CurrentModule->JumpToLabel(label < 0 ? 0 : label);
  std::string error;
  try {
    for (;;) {
      r.Step();
      if (r.Halted || r.Finished || (label >= 0 && r.CallDepth < base)) break;
    }
  } catch (const ERunError& e) {
    error = Utf8FromAnsi(Rres::Fmt(Rres::runtime_error, {e.Message}));
  } catch (const Exception& e) {
    MModule* m = r.CurrentModule;
    error = Utf8FromAnsi(
        Rres::Fmt(Rres::runtime_error2, {e.Message, m->GetFileName(), std::to_string(m->GetCurrentLine())}));
  }
  r.PopFrame(base);
  return error;
}

// A fresh Runner with the module file loaded and current.
inline std::unique_ptr<Runner> LoadInto(const std::string& path) {
  auto r = std::make_unique<Runner>("", "", "");
  r->Reset();
  if (gTestLibrary) gTestLibrary(r->FunList.get());
  const int index = r->Modules->LoadModule(path, false);
  r->Modules->CurrentIndex = index;
  r->CurrentModule = r->Modules->GetModule(index);
  return r;
}

// Whether the module passes the stack-depth proof with its code at `label`
// (-1: the main program's label 0) run at depth 0, as an entry point is: its
// fused steps may then leave the slots above sp as they were.
inline bool Proven(const MModule& m, int label) {
  const auto depths = vmfuse::ProveStackDepths(
      m.Code.data(), m.Code.size(), m.CodeSize, m.LabelTargets,
      vmfuse::BuildDispatchMap(m.Code.data(), m.Code.size(), m.CodeSize),
      static_cast<std::int32_t>(m.Constants.size()), static_cast<std::int32_t>(m.Globals.size()));
  const std::size_t at = static_cast<std::size_t>(m.LabelTargets[static_cast<std::size_t>(std::max(label, 0))]);
  return !depths.empty() && at < depths.size() && depths[at].depth == 0;
}

}  // namespace vmtest
