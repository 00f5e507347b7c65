// Fuzz target for the instruction loop's fast path: a module (a module file,
// or a macro source compiled first), with the module it imports when the
// input carries one, is loaded, and each of its entry points runs twice
// under the same budget, with fresh globals: whole, as a host runs it (the
// dispatch map, jump table, stack-depth proof and lean steps), and one
// instruction at a time. The two must end alike; the process aborts with
// both outcomes when they do not. A whole run that ends within its budget
// runs a third time without one, which takes what only such a run takes (a
// Jump into a record runs the record at once, the records' distances come
// from the jump table), and must end as the run with the budget did.
//
// The first input byte chooses the kind: bit 0 set, the rest is a source;
// clear, a module file, whose check sum is repaired first when bit 1 is set.
// With bit 2 set, two bytes (low first) give the length n of a second part
// of the same kind that follows them: the module "L" (source "L.z", module
// file "L.WZN" beside the first), which the first may import ("uses L;"),
// so that calls into another module and returns from it run both ways; the
// rest is the first module. Imports are linked before each run, from the
// scratch folder; a module whose imports do not link runs unlinked.
//
// The budget: every Call and CallImport, and every jump taken back, spends
// one unit, in both runs at the same instruction, with one exception. The
// jump table takes a jump whose label leads to a plain Jump on to that
// Jump's target in one move, spending one unit when the end lies before
// the jump; single steps take each Jump on the way and spend at each that
// leads back. The two spend alike unless such a Jump passed over leads back
// or the first jump leads back while the move's end does not (or the other
// way round); a Call never spends for its jump. SpendsAlike reads that from
// the jump table of every loaded module.
//
// What is compared (Compare):
// - neither run spent its budget, or the modules spend alike and both did
//   (both stopped at the same jump or call): the error message (with its
//   line), the failing module and code position, sp, the call depth, the
//   stack slots up to sp (every slot when the module fails the stack-depth
//   proof: a run that is never lean leaves the slots above sp as single
//   steps do), the globals of every loaded module, and what the run
//   printed: the host notices and the values its built-in calls saw (every
//   built-in of the module's table but the first three, the text methods
//   Length, Pos and SubString, prints the top slot and returns, PrintTop);
// - the modules spend alike and only one run spent its budget: a mismatch;
// - they do not spend alike: the single steps never spend less up to any
//   point, so when the whole run spent its budget the single steps must have
//   spent theirs; when only the single steps did, nothing is compared.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/typelist.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/s_events.h"
#include "platform/rtl/variant_p.h"
#include "tests/common/tempdir.h"
#include "tests/fuzz/fuzzmodule.h"
#include "tests/macro/runtime/textmethods.h"

// Huge allocations asked for by a module fail as exceptions instead of aborting.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Calls and jumps back a run may take: enough for the corpus's loops to go
// round many times, few enough that single steps under the sanitizers stay
// quick.
constexpr std::uint64_t kBudget = 1500;
// Entry points run per module: the main program and the first exports.
constexpr int kMaxEntries = 4;
// Elements of the global arrays of a module that is run.
constexpr std::size_t kMaxGlobalElements = 1 << 20;

const std::filesystem::path& ScratchDir() {
  static const zottest::TempDir dir("zot-fastpath-fuzz");
  return dir.path();
}

// The routines of tests/macro/runtime/textmethods.h, which the loop runs
// itself where their operands allow: marked, and the first entries of
// every run's table of built-ins (FillBuiltins), where a source compiled
// here finds them.
void Register(Compiler& c) {
  RegisterTypeTree(c.TypeTree.get());
  RegisterBuilderClasses(c.Builders.get());
  RegisterEventTypes(c.Events.get());
  // "uses L;" reads L's interface from the module file beside the source.
  InstallCompilerHooks(c);
  testlib::RegisterTextMethods(c.FunList.get());
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// ---------------------------------------------------------------------------
// Values: compared exactly (the bits of floats, so NaN equals itself), shown
// for the message of a mismatch.

bool Same(const Variant& a, const Variant& b);

bool SameArray(const Variant& a, const Variant& b) {
  const rtl::VarArrayRep& x = rtl::VariantAccess::Array(a);
  const rtl::VarArrayRep& y = rtl::VariantAccess::Array(b);
  if (x.elementType != y.elementType || x.bounds.size() != y.bounds.size() || x.items.size() != y.items.size())
    return false;
  for (std::size_t i = 0; i < x.bounds.size(); ++i)
    if (x.bounds[i].low != y.bounds[i].low || x.bounds[i].count != y.bounds[i].count) return false;
  for (std::size_t i = 0; i < x.items.size(); ++i)
    if (!Same(x.items[i], y.items[i])) return false;
  return true;
}

bool Same(const Variant& a, const Variant& b) {
  if (a.Type() != b.Type()) return false;
  if (a.IsArray()) return SameArray(a, b);
  switch (a.Type()) {
    case varEmpty:
    case varNull: return true;
    case varSmallint: return a.VSmallint() == b.VSmallint();
    case varInteger: return a.VInteger() == b.VInteger();
    case varBoolean: return a.VBoolean() == b.VBoolean();
    case varInt64:
    case varCurrency: return a.VInt64() == b.VInt64();
    case varDouble:
    case varDate: {
      const double x = a.VDouble(), y = b.VDouble();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case varString:
    case varOleStr: return a.VString() == b.VString();
    default: break;
  }
  try {
    return a.AsString() == b.AsString();
  } catch (const Exception&) {
    return true;  // neither has a text; the kinds agree
  }
}

std::string Show(const Variant& v) {
  std::string s = std::to_string(v.Type()) + ":";
  if (v.IsArray()) {
    const rtl::VarArrayRep& x = rtl::VariantAccess::Array(v);
    s += "[";
    for (std::size_t i = 0; i < x.items.size() && i < 16; ++i) s += Show(x.items[i]) + ",";
    return s + (x.items.size() > 16 ? "...]" : "]");
  }
  if (v.Type() == varInt64) return s + std::to_string(v.VInt64());
  try {
    return s + Utf8FromAnsi(v.AsString());
  } catch (const Exception&) {
    return s + "?";
  }
}

// ---------------------------------------------------------------------------
// One run of one entry point.

struct Outcome {
  bool spent = false;  // the budget ran out
  std::string error;   // the run error's message as the host sees it; "" for none
  std::int32_t errorModule = -1, errorPC = -1;
  std::int32_t sp = 0, depth = 0;
  std::vector<Variant> stack;                 // the slots compared
  std::vector<std::vector<Variant>> globals;  // per loaded module
  std::vector<std::string> notices;           // host notices and logged failures
};

// What the built-ins of the current run print: each call writes the value
// in the top slot (the last argument, or the object of a property read).
std::vector<std::string>* gPrinted = nullptr;

void PrintTop(Variant* stack, std::int32_t* sp, TExtraParams*) {
  if (gPrinted && *sp >= 0 && *sp < Runner::kStackSlots) gPrinted->push_back("print " + Show(stack[*sp]));
}

// The number of built-ins the module was compiled against (its header),
// when the file is a current one and the number is one a library has.
int BuiltinCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t head[macro::kPrefixSize + macro::hdr::FunctionCount + 4] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return 0;
  if (macro::GetInt32LE(head) == macro::kOldPrefixMark) return 0;
  const std::int32_t n = macro::GetInt32LE(head + macro::kPrefixSize + macro::hdr::FunctionCount);
  return n > 0 && n <= 4000 ? n : 0;
}

// A built-in table of `count` entries, in the place of the library the
// module was compiled against: the text methods first, then entries that
// print (PrintTop).
void FillBuiltins(TFunList& table, int count) {
  testlib::MarkTextMethods();
  table.SetCapacity(count);
  char name[] = "#0000000";
  char* const last = name + sizeof name - 2;
  for (int i = 0; i < count; ++i) {
    auto item = std::make_unique<TFunListItem>();
    item->Callback = i < static_cast<int>(std::size(testlib::kTextMethods)) ? testlib::kTextMethods[i] : PrintTop;
    item->Setter = PrintTop;
    table.AppendSorted(AnsiString(name, sizeof name - 1), std::move(item));
    for (char* digit = last; digit != name && ++*digit > '9'; --digit) *digit = '0';
  }
}

struct Entry {
  int label = 0;
  bool main = false;
  const TImpExpItem* item = nullptr;  // an export: its parameters
};

// Loads the module at `path` and links its imports (from the scratch folder,
// where the imported module of an input lies); a link failure is noted and
// the module runs with what was bound.
std::unique_ptr<Runner> LoadInto(const std::string& path, std::vector<std::string>* notices) {
  const AnsiString dir(ScratchDir().string());
  auto r = std::make_unique<Runner>(dir, dir, dir);
  r->Reset();
  FillBuiltins(*r->FunList, BuiltinCount(path));
  gPrinted = notices;
  const int index = r->Modules->LoadModule(path, false);
  if (index < 0) return nullptr;
  r->Modules->CurrentIndex = index;
  r->CurrentModule = r->Modules->GetModule(index);
  r->HostClosure = [notices](std::int32_t code, Variant* value) {
    notices->push_back("host " + std::to_string(code) + " " + (value ? Show(*value) : std::string()));
  };
  r->LogExceptionClosure = [notices](const std::exception& e) { notices->push_back(std::string("log ") + e.what()); };
  try {
    r->LinkImports(r->CurrentModule, false);
  } catch (const Exception& x) {
    notices->push_back("link " + Utf8FromAnsi(x.Message));
  }
  r->Modules->CurrentIndex = index;
  r->CurrentModule = r->Modules->GetModule(index);
  r->RunBudget = kBudget;
  return r;
}

// Pushes a result slot and the export's arguments, as a caller does.
void PushArguments(Runner& r, const Entry& e) {
  r.Push(Variant::FromInteger(0));
  if (!e.item) return;
  for (int k = 0; k < e.item->ParamCount; ++k) {
    if (e.item->Params[static_cast<std::size_t>(k)].Mode == macro::kByRef)
      r.Push(vmref::Make(vmref::kLocal, 1));
    else
      r.Push(Variant::FromInteger(7 * (k + 1)));
  }
}

void Finish(Runner& r, bool allSlots, Outcome& o) {
  o.sp = r.SP;
  o.depth = r.CallDepth;
  o.stack.assign(r.Stack, r.Stack + (allSlots ? Runner::kStackSlots : r.SP + 1));
  for (int i = 0; i < r.Modules->Count(); ++i) o.globals.push_back(r.Modules->GetModule(i)->Globals);
}

// With `budgeted` false, the run has no budget (RunBudget 0).
Outcome RunWhole(const std::string& path, const Entry& e, bool allSlots, bool budgeted) {
  Outcome o;
  auto r = LoadInto(path, &o.notices);
  if (!budgeted) r->RunBudget = 0;
  PushArguments(*r, e);
  try {
    if (e.main)
      r->Run();
    else
      r->RunFrom(e.label);
  } catch (const Exception& x) {
    o.error = Utf8FromAnsi(x.Message);
    o.errorModule = r->ErrorModuleIndex;
    o.errorPC = r->ErrorPC;
  } catch (const std::exception& x) {
    o.error = std::string("std: ") + x.what();
  }
  o.spent = r->BudgetSpent > r->RunBudget;
  Finish(*r, allSlots, o);
  r.reset();
  gPrinted = nullptr;
  return o;
}

// As Run and RunFrom, one Step at a time; the failure worded as RunLoop's.
Outcome RunStepped(const std::string& path, const Entry& e, bool allSlots) {
  Outcome o;
  auto r = LoadInto(path, &o.notices);
  PushArguments(*r, e);
  if (e.main) r->CurrentModule = r->Modules->CurrentModule();
  const int base = r->PushFrame();
  const int stopBelow = e.main ? 0 : base;  // the main program runs to its Halt
  try {
    r->CurrentModule->JumpToLabel(e.main ? 0 : e.label);
    for (;;) {
      r->Step();
      if (r->Halted || r->Finished || r->CallDepth < stopBelow) break;
    }
  } catch (const Exception& x) {
    MModule* m = r->CurrentModule;
    if (dynamic_cast<const ERunError*>(&x) || !m)
      o.error = Utf8FromAnsi(Rres::Fmt(Rres::runtime_error, {x.Message}));
    else
      o.error = Utf8FromAnsi(
          Rres::Fmt(Rres::runtime_error2, {x.Message, m->GetFileName(), std::to_string(m->GetCurrentLine())}));
    o.errorModule = m ? r->Modules->CurrentIndex : -1;
    o.errorPC = m ? m->PC : -1;
  } catch (const std::exception& x) {
    o.error = std::string("std: ") + x.what();
  }
  o.spent = r->BudgetSpent > r->RunBudget;
  r->PopFrame(base);
  Finish(*r, allSlots, o);
  r.reset();
  gPrinted = nullptr;
  return o;
}

// The two runs compared, as a mismatch names them.
struct Runs {
  const char* both;
  const char* first;
  const char* second;
};
constexpr Runs kWholeAndSteps{"fast path and single steps", "whole: ", "steps: "};
constexpr Runs kFreeAndBounded{"a whole run without a budget and one with it", "free:  ", "whole: "};

[[noreturn]] void Mismatch(const std::string& what, const Entry& e, const Outcome& w, const Outcome& s,
                           const Runs& runs) {
  std::fprintf(stderr,
               "%s differ at entry label %d%s: %s\n"
               "  %s error \"%s\" module %d pc %d sp %d depth %d\n"
               "  %s error \"%s\" module %d pc %d sp %d depth %d\n",
               runs.both, e.label, e.main ? " (main)" : "", what.c_str(), runs.first, w.error.c_str(), w.errorModule,
               w.errorPC, w.sp, w.depth, runs.second, s.error.c_str(), s.errorModule, s.errorPC, s.sp, s.depth);
  std::abort();
}

void Compare(const Entry& e, bool spendAlike, const Outcome& w, const Outcome& s, const Runs& runs = kWholeAndSteps) {
  if (spendAlike) {
    if (w.spent != s.spent)
      Mismatch(w.spent ? "the whole run spent its budget, the single steps did not"
                       : "the single steps spent their budget, the whole run did not",
               e, w, s, runs);
  } else if (w.spent) {
    if (!s.spent) Mismatch("the whole run spent its budget, the single steps did not", e, w, s, runs);
    return;
  } else if (s.spent) {
    return;
  }
  if (w.error != s.error) Mismatch("error", e, w, s, runs);
  if (!w.error.empty() && (w.errorModule != s.errorModule || w.errorPC != s.errorPC))
    Mismatch("error position", e, w, s, runs);
  if (w.sp != s.sp || w.depth != s.depth) Mismatch("sp or call depth", e, w, s, runs);
  for (std::size_t i = 0; i < w.stack.size() && i < s.stack.size(); ++i)
    if (!Same(w.stack[i], s.stack[i]))
      Mismatch("stack slot " + std::to_string(i) + ": " + Show(w.stack[i]) + " / " + Show(s.stack[i]), e, w, s, runs);
  if (w.globals.size() != s.globals.size()) Mismatch("loaded modules", e, w, s, runs);
  for (std::size_t m = 0; m < w.globals.size(); ++m) {
    if (w.globals[m].size() != s.globals[m].size()) Mismatch("globals", e, w, s, runs);
    for (std::size_t g = 0; g < w.globals[m].size(); ++g)
      if (!Same(w.globals[m][g], s.globals[m][g]))
        Mismatch("global " + std::to_string(g) + " of module " + std::to_string(m) + ": " +
                     Show(w.globals[m][g]) + " / " + Show(s.globals[m][g]),
                 e, w, s, runs);
  }
  if (w.notices != s.notices) Mismatch("host notices", e, w, s, runs);
}

// Whether the module passes the stack-depth proof (its lean runs may leave
// the slots above sp otherwise than single steps).
bool PassesProof(const MModule& m) {
  return !vmfuse::ProveStackDepths(m.Code.data(), m.Code.size(), m.CodeSize, m.LabelTargets,
                                   vmfuse::BuildDispatchMap(m.Code.data(), m.Code.size(), m.CodeSize),
                                   static_cast<std::int32_t>(m.Constants.size()),
                                   static_cast<std::int32_t>(m.Globals.size()))
              .empty();
}

// Whether a whole run of module `m` spends its budget at the same jumps as
// single steps (the header): for each jump the jump table takes, the path
// single steps take from its label to the table's target passes over no
// Jump that leads back, and the jump itself spends as the whole move does.
bool SpendsAlike(const MModule& m) {
  const std::uint8_t* const code = m.Code.data();
  const std::size_t size = m.Code.size();
  const std::size_t end = m.CodeSize < 0 ? 0 : std::min(static_cast<std::size_t>(m.CodeSize), size);
  const std::vector<std::int32_t>& labels = m.LabelTargets;
  const std::vector<std::int32_t> targets = vmfuse::BuildJumpTargets(code, size, m.CodeSize, labels);
  const auto labelAt = [&](std::size_t operand, std::size_t& to) {
    if (operand + 2 > size) return false;
    const int l = macro::GetInt16LE(code + operand);
    if (l < 0 || static_cast<std::size_t>(l) >= labels.size() || labels[static_cast<std::size_t>(l)] < 0)
      return false;
    to = static_cast<std::size_t>(labels[static_cast<std::size_t>(l)]);
    return true;
  };
  for (std::size_t at = 1; at < targets.size(); ++at) {
    if (targets[at] < 0) continue;
    const std::size_t target = static_cast<std::size_t>(targets[at]);
    std::size_t pos = 0;
    if (!labelAt(at, pos)) return false;
    if (code[at - 1] != macro::opCall && (pos < at) != (target < at)) return false;
    for (int n = 0; pos != target; ++n) {
      if (n > 64 || pos >= end || code[pos] >= macro::kOpcodeCount) return false;
      if (code[pos] != macro::opJump) {
        pos += static_cast<std::size_t>(macro::InstructionLength(code[pos]));
        continue;
      }
      std::size_t to = 0;
      if (!labelAt(pos + 1, to) || to < pos + 1) return false;
      pos = to;
    }
  }
  return true;
}

void RunEntries(const std::string& path) {
  std::vector<std::string> ignored;
  std::unique_ptr<Runner> probe;
  try {
    probe = LoadInto(path, &ignored);
  } catch (const Exception& x) {
    if (std::getenv("ZOT_FASTPATH_TRACE")) std::fprintf(stderr, "load: %s\n", Utf8FromAnsi(x.Message).c_str());
    return;
  }
  if (!probe) return;
  const MModule& m = *probe->CurrentModule;
  // Every run loads the module again: global arrays of millions of elements
  // would spend the fuzzer's time in the allocator, not in the loop.
  std::size_t elements = 0;
  for (const Variant& g : m.Globals)
    if (g.IsArray()) elements += rtl::VariantAccess::Array(g).items.size();
  if (elements > kMaxGlobalElements) return;
  // Every slot is compared when no run can be lean: no loaded module
  // passes the proof.
  bool allSlots = true;
  for (int i = 0; i < probe->Modules->Count() && allSlots; ++i)
    allSlots = !PassesProof(*probe->Modules->GetModule(i));
  bool spendAlike = true;
  for (int i = 0; i < probe->Modules->Count() && spendAlike; ++i)
    spendAlike = SpendsAlike(*probe->Modules->GetModule(i));
  std::vector<Entry> entries;
  if (!m.IsLibrary) entries.push_back({0, true, nullptr});
  if (m.Exports)
    for (int i = 0; i < m.Exports->Count() && static_cast<int>(entries.size()) < kMaxEntries; ++i) {
      const TImpExpItem* item = m.Exports->Items(i);
      if (item && item->Address >= 0) entries.push_back({item->Address, false, item});
    }
  for (const Entry& e : entries) {
    const Outcome w = RunWhole(path, e, allSlots, true);
    const Outcome s = RunStepped(path, e, allSlots);
    if (std::getenv("ZOT_FASTPATH_TRACE"))
      std::fprintf(stderr, "entry %d%s%s%s: whole \"%s\" sp %d; steps \"%s\" sp %d\n", e.label,
                   e.main ? " (main)" : "", allSlots ? "" : " (passes the proof)",
                   spendAlike ? " (spends alike)" : "", w.error.c_str(), w.sp, s.error.c_str(), s.sp);
    Compare(e, spendAlike, w, s);
    // A whole run that ended within its budget runs again without one: the
    // same instructions, now through what only a run without a budget takes
    // (a Jump into a record runs the record at once; the records' distances
    // are read from the jump table). It must end as the run with a budget
    // did, which the single steps have just checked.
    if (!w.spent) Compare(e, true, RunWhole(path, e, allSlots, false), w, kFreeAndBounded);
  }
}

// Writes one part of the input as the source `source` (compiled beside
// it) or as its module file. False when there is no module to run.
bool MakeModule(const std::uint8_t* data, std::size_t size, bool isSource, bool repair, const std::string& source) {
  const std::string module = ModuleFileFor(AnsiString(source)).c_str();
  if (!isSource) {
    std::vector<std::uint8_t> file(data, data + size);
    if (repair) zotfuzz::RepairCheckSum(file);
    WriteFile(module, file.data(), file.size());
    return true;
  }
  WriteFile(source, data, size);
  TCompileFileOptions options;
  options.Debug = true;
  options.Register = Register;
  try {
    return CompileSourceFile(AnsiString(source), AnsiString(module), options);
  } catch (const Exception& x) {
    if (std::getenv("ZOT_FASTPATH_TRACE")) std::fprintf(stderr, "compile: %s\n", Utf8FromAnsi(x.Message).c_str());
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool isSource = data[0] & 1, repair = data[0] & 2, imports = data[0] & 4;
  const std::string source = (ScratchDir() / "P.z").string();
  const std::string module = ModuleFileFor(AnsiString(source)).c_str();
  const std::string libSource = (ScratchDir() / "L.z").string();
  const std::string libModule = ModuleFileFor(AnsiString(libSource)).c_str();
  const zotfuzz::RemoveWhenDone cleanup{source, module, libSource, libModule};
  std::size_t at = 1;
  if (imports) {
    if (size < 3) return 0;
    const std::size_t n = data[1] | static_cast<std::size_t>(data[2]) << 8;
    at = 3 + n;
    if (at > size) return 0;
    // A library that does not compile leaves the first module unlinked.
    MakeModule(data + 3, n, isSource, repair, libSource);
  }
  if (!MakeModule(data + at, size - at, isSource, repair, source)) return 0;
  RunEntries(module);
  return 0;
}
