// Fused steps against single steps on generated code: straight-line programs
// (forward jumps only, so every run ends) assembled from the compiler's
// common sequences with operands, value kinds and stack depths drawn from a
// fixed seed; each must leave the same outcome run whole and step by step.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/moduleasm.h"
#include "tests/macro/runtime/vmhelpers.h"

using namespace macro;
using testasm::ModuleAsm;
using vmtest::LoadInto;
using vmtest::Proven;
using vmtest::Show;

namespace {

// The slots above sp are compared unless the module passes the proof.
std::string Outcome(Runner& r, const std::string& error, bool proven) {
  std::string o = error + "|sp " + std::to_string(r.SP) + "|depth " + std::to_string(r.CallDepth) + "|";
  for (int i = 0; i < (proven ? r.SP + 1 : 40); ++i) o += Show(r.Stack[i]) + " ";
  o += "|";
  for (const Variant& g : r.CurrentModule->Globals) o += Show(g) + " ";
  return o;
}

std::string RunWhole(Runner& r, int label) {
  const bool proven = Proven(*r.CurrentModule, label);
  r.Push(Variant::FromInteger(0));
  std::string error;
  try {
    r.RunFrom(label);
  } catch (const Exception& e) {
    error = Utf8FromAnsi(e.Message);
  }
  return Outcome(r, error, proven);
}

std::string RunStepped(Runner& r, int label) {
  const bool proven = Proven(*r.CurrentModule, label);
  r.Push(Variant::FromInteger(0));
  const std::string error = vmtest::StepThrough(r, label);
  return Outcome(r, error, proven);
}

// One generated program: a few locals of drawn kinds, then drawn sequences.
// Local 1 is the array `arrayOp` makes.
void Generate(std::mt19937& rng, ModuleAsm& a, int& line, Opcode arrayOp) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto op = [&](Opcode o, std::initializer_list<int> operands = {}) {
    a.Line(line++);
    if (operands.size() == 0) a.Op(o);
    else if (operands.size() == 1) a.Op(o, *operands.begin());
    else a.Op(o, *operands.begin(), *(operands.begin() + 1));
  };
  const int ints[] = {0, 1, 2, 3, 7, -1, 255, 2147483647, -2147483647 - 1, 65536};
  std::vector<int> consts;
  for (int v : ints) consts.push_back(a.ConstInt(v));
  consts.push_back(a.ConstDouble(2.5));
  consts.push_back(a.ConstDouble(-0.0));
  consts.push_back(a.ConstString("3"));
  consts.push_back(a.ConstBool(true));
  const int text = a.ConstString("abc");
  // Now and then a constant outside the table or a text no number reads.
  auto anyConst = [&] {
    if (pick(60) == 0) return 40 + pick(3);
    if (pick(40) == 0) return text;
    return consts[static_cast<std::size_t>(pick(int(consts.size())))];
  };
  const int nglobals = 3;
  a.Global("g1", "variant");
  a.Global("g2", "integer");
  a.Global("arr", "integer", 4);
  // Local 1 is an array; locals 2 and up hold drawn values.
  const int locals = 2 + pick(4);
  op(arrayOp, {3});
  for (int i = 0; i < locals; ++i) {
    if (pick(8) == 0) op(opPushDate);
    else op(opPushConst, {anyConst()});
  }
  op(opRefGlobal, {1});
  op(opPushConst, {consts[static_cast<std::size_t>(pick(int(consts.size())))]});
  op(opAssign);
  op(opPop);
  // Now and then a local above the top or the array, a global outside the table.
  auto local = [&] {
    if (pick(50) == 0) return locals + 2 + pick(3);
    if (pick(50) == 0) return 1;
    return 2 + pick(locals);
  };
  auto array = [&] { return pick(20) == 0 ? local() : 1; };
  auto global = [&] { return pick(50) == 0 ? nglobals + 1 : 1 + pick(2); };
  const Opcode cmps[] = {opEq, opNe, opLt, opGt, opLe, opGe};
  const Opcode ariths[] = {opAdd, opSub, opMul, opBitAnd, opBitOr};
  const int count = 4 + pick(10);
  std::vector<int> pending;  // labels placed further on
  for (int k = 0; k < count; ++k) {
    if (!pending.empty() && pick(3) == 0) {
      a.Place(pending.back());
      pending.pop_back();
    }
    switch (pick(18)) {
      case 0: {  // if (x CMP y) ...
        const int l = a.NewLabel();
        pending.insert(pending.begin(), l);
        op(opLoadLocal, {local()});
        if (pick(2)) op(opPushConst, {anyConst()});
        else op(opLoadLocal, {local()});
        op(cmps[pick(6)]);
        op(pick(2) ? opJumpIfFalse : opJumpIfTrue, {l});
        break;
      }
      case 1: {  // if (g CMP c) ...
        const int l = a.NewLabel();
        pending.insert(pending.begin(), l);
        op(opLoadGlobal, {global()});
        op(opPushConst, {anyConst()});
        op(cmps[pick(6)]);
        op(pick(2) ? opJumpIfFalse : opJumpIfTrue, {l});
        break;
      }
      case 2:  // x = y OP z;
        op(opRefLocal, {local()});
        op(opLoadLocal, {local()});
        if (pick(2)) op(opPushConst, {anyConst()});
        else op(opLoadLocal, {local()});
        op(ariths[pick(5)]);
        op(opAssign);
        op(opPop);
        break;
      case 3:  // r = y OP z;
        op(opRefGlobal, {global()});
        op(opLoadLocal, {local()});
        op(opLoadLocal, {local()});
        op(ariths[pick(5)]);
        op(opAssign);
        op(opPop);
        break;
      case 4:  // x++; x--; g++;
        op(pick(3) ? opRefLocal : opRefGlobal, {pick(2) ? local() : global()});
        op(pick(2) ? opIncRef : opDecRef);
        op(opPop);
        break;
      case 5:  // a[i] = x; a[i] = c; the statement may close with a jump
        op(opLoadLocal, {local()});
        if (pick(2)) op(opRefGlobalElem, {3});
        else op(opRefLocalElem, {array()});
        if (pick(2)) op(opLoadLocal, {local()});
        else op(opPushConst, {anyConst()});
        op(opAssign);
        op(opPop);
        if (pick(3) == 0) {
          const int l = a.NewLabel();
          pending.insert(pending.begin(), l);
          op(opJump, {l});
        }
        break;
      case 12: {  // if (a[i] CMP x | c) ...
        const int l = a.NewLabel();
        pending.insert(pending.begin(), l);
        op(opLoadLocal, {local()});
        if (pick(2)) op(opLoadGlobalElem, {3});
        else op(opLoadLocalElem, {array()});
        if (pick(2)) op(opLoadLocal, {local()});
        else op(opPushConst, {anyConst()});
        op(cmps[pick(6)]);
        op(pick(2) ? opJumpIfFalse : opJumpIfTrue, {l});
        break;
      }
      case 13: {  // if (x OP y|c CMP c) ...; x CMP c as a value, or both joined by and
        const Opcode all[] = {opAdd, opSub, opMul, opBitAnd, opBitOr, opRem, opIntDiv};
        op(opLoadLocal, {local()});
        if (pick(2) == 0) {
          if (pick(2)) op(opLoadLocal, {local()});
          else op(opPushConst, {anyConst()});
          op(all[pick(7)]);
        }
        op(opPushConst, {anyConst()});
        op(cmps[pick(6)]);
        if (pick(2)) {
          const int l = a.NewLabel();
          pending.insert(pending.begin(), l);
          if (pick(2)) {
            op(opLoadLocal, {local()});
            op(pick(2) ? opPushConst : opLoadLocal, {pick(2) ? anyConst() : local()});
            op(cmps[pick(6)]);
            op(opAnd);
          }
          op(pick(2) ? opJumpIfFalse : opJumpIfTrue, {l});
        } else {
          op(opPop);
        }
        break;
      }
      case 14: {  // x = y; x = c + y; ending with a jump, or a jump to a jump
        op(opRefLocal, {local()});
        if (pick(2)) {
          op(opLoadLocal, {local()});
        } else {
          op(opPushConst, {anyConst()});
          op(opLoadLocal, {local()});
          op(ariths[pick(3)]);
        }
        op(opAssign);
        op(opPop);
        const int l = a.NewLabel();
        op(opJump, {l});
        if (pick(2)) {
          a.Place(l);
          const int m = a.NewLabel();
          pending.insert(pending.begin(), m);
          op(opNop);
          op(opJump, {m});
        } else {
          pending.insert(pending.begin(), l);
        }
        break;
      }
      case 16:  // x + y * z; the statement before an if's end (a Nop)
        op(opLoadLocal, {local()});
        op(opLoadLocal, {local()});
        op(opLoadLocal, {local()});
        op(opMul);
        op(pick(2) ? opAdd : opSub);
        op(opPop);
        op(opRefLocal, {local()});
        op(opLoadLocal, {local()});
        op(opAssign);
        op(opPop);
        op(opNop);
        break;
      case 15: {  // x = y OP z with every operation, a float or an integer on each side
        const Opcode all[] = {opAdd, opSub, opMul, opBitAnd, opBitOr, opRem, opIntDiv};
        op(opRefLocal, {local()});
        op(opLoadLocal, {local()});
        if (pick(2)) op(opPushConst, {anyConst()});
        else op(opLoadLocal, {local()});
        op(all[pick(7)]);
        op(opAssign);
        op(opPop);
        break;
      }
      case 6:  // x = a[i];
        op(opRefLocal, {local()});
        op(opLoadLocal, {local()});
        if (pick(2)) op(opLoadGlobalElem, {3});
        else op(opLoadLocalElem, {array()});
        op(pick(2) ? opAssign : opAdd);
        op(opPop);
        break;
      case 7:  // g = g + h;
        op(opRefGlobal, {global()});
        op(opLoadGlobal, {global()});
        op(opLoadGlobal, {global()});
        op(pick(2) ? opAdd : opSub);
        op(opAssign);
        op(opPop);
        break;
      case 8:  // stack games: near the top, or below the frame
        if (pick(4) == 0) op(opReserve, {990 + pick(9)});
        else if (pick(2) == 0) op(opDrop, {pick(4)});
        else op(opPushSlot);
        break;
      case 9: op(opPushSlot); break;
      case 10:  // x CMP y as a value
        op(opLoadLocal, {local()});
        op(opLoadLocal, {local()});
        op(cmps[pick(6)]);
        op(opPop);
        break;
      default:  // return early
        op(opLoadLocal, {local()});
        if (pick(2)) {
          op(opPushConst, {anyConst()});
          op(opAdd);
        }
        op(opReturnValue, {0});
        break;
    }
  }
  for (int l : pending) a.Place(l);
  op(opLoadLocal, {2});
  op(opReturnValue, {0});
}

TEST(FusedRandom, GeneratedProgramsRunAsSingleSteps) {
  const zottest::TempDir scratch("zot-fusedrandom");
  const std::filesystem::path& dir = scratch.path();
  std::mt19937 rng(20240611);
  // Integer arrays first; then arrays of variants, floats and strings, whose
  // elements take some of the stored values as they are and convert others.
  const Opcode otherArrays[] = {opNewVariantArray, opNewFloatArray, opNewStringArray};
  // Each program twice: as it is, and as a function that starts with Enter,
  // which the stack-depth proof then accepts unless the program reads a
  // local above the top or plays with the stack.
  int proven = 0;
  for (int n = 0; n < 4200; ++n) {
    const std::mt19937 start = rng;
    for (const bool enter : {false, true}) {
      rng = start;
      ModuleAsm a;
      int line = 1;
      const int entry = a.Here();
      if (enter) a.Op(opEnter);
      Generate(rng, a, line, n < 3000 ? opNewIntArray : otherArrays[n % 3]);
      const auto path = (dir / ("R" + std::to_string(n) + (enter ? "e" : "") + ".WZN")).string();
      const auto bytes = a.Bytes();
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      auto whole = LoadInto(path);
      auto stepped = LoadInto(path);
      if (Proven(*whole->CurrentModule, entry)) ++proven;
      const std::string w = RunWhole(*whole, entry);
      const std::string s = RunStepped(*stepped, entry);
      ASSERT_EQ(w, s) << "program " << n << (enter ? " with Enter" : "");
    }
  }
  // Both kinds were met often.
  EXPECT_GT(proven, 1000);
  EXPECT_LT(proven, 3500);
}

}  // namespace
