// The decoded records of the instruction loop (macro/runtime/decoded.h):
// what the decoder makes of compiled statements (the kind, where each
// operand lies), what it refuses, and programs that run every kind on its
// fast path and off it (other value kinds, overflow, an index outside the
// bounds, a shared array), whole and one instruction at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "macro/common/opcodes.h"
#include "macro/compiler/funlist.h"
#include "macro/common/looproutines.h"
#include "macro/runtime/decoded.h"
#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/mmodule.h"
#include "platform/rtl/variant_fast.h"
#include "tests/macro/runtime/compilerun.h"
#include "tests/macro/runtime/moduleasm.h"
#include "tests/macro/runtime/testlibrary.h"
#include "tests/macro/runtime/textmethods.h"
#include "tests/macro/runtime/vmhelpers.h"
#include "tests/macro/runtime/wholestepped.h"

using namespace macro;

namespace {

// The records of a module as the loop makes them at its first run.
struct Decoded {
  std::vector<vmdecode::Record> records;
  std::vector<std::uint8_t> map;
  std::vector<vmdecode::Leaf> leaves;
  // The jump table by operand position, as absolute code offsets.
  std::vector<std::int32_t> targets;
};
Decoded Decode(const MModule& m) {
  Decoded d;
  const std::uint8_t* const code = m.Code.data();
  d.map = vmfuse::BuildDispatchMap(code, m.Code.size(), m.CodeSize);
  d.targets = vmfuse::BuildJumpTargets(code, m.Code.size(), m.CodeSize, m.LabelTargets);
  const auto depths =
      vmfuse::ProveStackDepths(code, m.Code.size(), m.CodeSize, m.LabelTargets, d.map,
                               static_cast<std::int32_t>(m.Constants.size()), static_cast<std::int32_t>(m.Globals.size()));
  const vmdecode::LoopRoutineIndexes routines = vmdecode::LoopRoutinesOf(m.FunList);
  d.records = vmdecode::DecodeRecords(code, m.Code.size(), m.CodeSize, m.LabelTargets, depths, d.targets,
                                      static_cast<std::int32_t>(m.Constants.size()),
                                      static_cast<std::int32_t>(m.Globals.size()), d.map, true, m.Constants.data(),
                                      &d.leaves, &routines);
  return d;
}

// A record in words: its kind and its operands' places ("rAdd a=frame
// b=const d=global").
std::string Describe(const vmdecode::Record& r, std::uint8_t kind, const std::vector<vmdecode::Leaf>& leaves) {
  static const char* const kPlace[] = {"frame", "const", "global"};
  std::string s = vmfuse::DispatchName(kind);
  const auto place = [&](const char* name, std::uint8_t p) { s += std::string(" ") + name + "=" + kPlace[p]; };
  const bool arith = kind >= vmfuse::rAdd && kind <= vmfuse::rCompare;
  const bool compare = kind >= vmfuse::rEqJump && kind <= vmfuse::rOrJump;
  const bool elem = kind == vmfuse::rLoadElem || kind == vmfuse::rElemJump || kind == vmfuse::rStoreElem ||
                    kind == vmfuse::rIncDecElem;
  if (kind == vmfuse::rElemCompare || kind == vmfuse::rElemCmpJump || kind == vmfuse::rElemUpdate) {
    // Each side an element (its array, then its index) or a value.
    if ((r.elements & 1) || kind == vmfuse::rElemUpdate) place("c", r.cPlace);
    place("a", r.aPlace);
    if (r.elements & 2) place("d", r.dPlace);
    place("b", r.bPlace);
    return s;
  }
  if (kind >= vmfuse::rLoadElemAt && kind <= vmfuse::rDivElemAt) {
    // The array, its index ("ix=frame*frame+const"), then the other side
    // of a comparison (left or right of the element), the value stored or
    // added, or the destination.
    const auto op = [&](std::uint8_t o) -> std::string {
      switch (o) {
        case opAdd: return "+";
        case opSub: return "-";
        case opMul: return "*";
        case opDiv: return "/";
        case opIntDiv: return " mod ";
        case opRem: return " rem ";
      }
      return "?";
    };
    place("c", r.cPlace);
    s += std::string(" ix=") + kPlace[r.ix.xPlace] + op(r.ix.op) + kPlace[r.ix.yPlace];
    if (r.ix.op2) s += op(r.ix.op2) + std::string(kPlace[r.ix.zPlace]);
    if (kind == vmfuse::rElemCompareAt || kind == vmfuse::rElemCmpJumpAt || kind >= vmfuse::rAddElemAt) {
      s += r.elements == 1 ? " left" : " right";
      place("b", r.bPlace);
      if (kind >= vmfuse::rAddElemAt) place("d", r.dPlace);
    } else if (kind == vmfuse::rStoreElemAt || kind == vmfuse::rElemUpdateAt) {
      place("b", r.bPlace);
      if (r.elements & 2) place("d", r.dPlace);
    } else if (kind == vmfuse::rLoadElemAt) {
      place("d", r.dPlace);
    }
    return s;
  }
  if (kind == vmfuse::rArithElem) {
    // The operation, the array and its index, the element's side, the
    // other operand and the destination.
    s += std::string(" ") + (r.op == opAdd ? "+" : r.op == opSub ? "-" : r.op == opMul ? "*" : "/");
    place("c", r.cPlace);
    place("a", r.aPlace);
    s += r.elements == 1 ? " left" : " right";
    place("b", r.bPlace);
    place("d", r.dPlace);
    return s;
  }
  if (kind == vmfuse::rCopyElem || kind == vmfuse::rCopyElemAt) {
    // The element read (its array, then its index or "ix" and how many
    // operands it has), then the element written.
    place("c", r.cPlace);
    if (kind == vmfuse::rCopyElem) place("a", r.aPlace);
    else s += std::string(" ix=") + kPlace[r.ix.xPlace] + "," + kPlace[r.ix.yPlace] + (r.ix.op2 ? "," : "") +
              (r.ix.op2 ? kPlace[r.ix.zPlace] : "");
    place("d", r.dPlace);
    place("b", r.bPlace);
    return s;
  }
  if (kind == vmfuse::rTextCall || kind == vmfuse::rNumberCall || kind == vmfuse::rTextCallJump) {
    // The method, its text and arguments, and where its value goes: into
    // the variable `d`, or onto the stack (after the push of `d` or of a
    // reference to it).
    // "PosOfPart": Pos of SubString's part, sought in the text `t`.
    static const char* const kMethod[] = {"Length",     "SubString",  "Pos",   "CharCode",
                                          "IntToFloat", "FloatToInt", "Round", "PosOfPart"};
    static_assert(std::size(kMethod) == vmdecode::kTextPosOfPart + 1);
    s += std::string(" ") + kMethod[r.op];
    place("a", r.aPlace);
    if (macro::kLoopRoutineArgs[r.op == vmdecode::kTextPosOfPart ? macro::kTextSubString : r.op] > 0)
      place("b", r.bPlace);
    if (r.op == macro::kTextSubString || r.op == vmdecode::kTextPosOfPart) place("c", r.cPlace);
    if (r.op == vmdecode::kTextPosOfPart) s += std::string(" in t=") + kPlace[r.ix.yPlace];
    if (r.elements) {
      s += r.elements == 2 ? " into" : r.elements == 1 ? " after" : " after ref";
      place("d", r.dPlace);
    }
    if (kind == vmfuse::rTextCallJump) {
      // The comparison, with the call's value on its left and `x` on its
      // right, or `d` on its left.
      static const char* const kCompare[] = {"==", "<", ">", "<=", ">=", "!="};
      s += std::string(" ") + kCompare[r.compare - opEq];
      if (r.ix.op == 1) s += std::string(" x=") + kPlace[r.ix.xPlace];
      else s += std::string(" left d=") + kPlace[r.dPlace];
      // No jump after it: the truth stays on the stack.
      if (r.jumpOn == vmdecode::kTruthKept) s += " kept";
    }
    return s;
  }
  if (kind == vmfuse::rArithChain) {
    // The operations in their order ("(a+b)-c", "a*(b+c)"), then the
    // operands' places and the destination's.
    static const char* const kOp[] = {"+", "-", "*", "/", " mod ", " rem "};
    const std::string op = kOp[(r.chain >> 3) & 7], op2 = kOp[r.chain & 7];
    s += (r.chain & 64) ? " a" + op + "(b" + op2 + "c)" : " (a" + op + "b)" + op2 + "c";
    place("a", r.aPlace);
    place("b", r.bPlace);
    place("c", r.cPlace);
    place("d", r.dPlace);
    return s;
  }
  if (kind == vmfuse::rCondJump) {
    // The number of leaves and the condition's value for each set of their
    // truths (bit m for leaf k true where bit k of m is).
    char truth[16];
    std::snprintf(truth, sizeof truth, "%x", r.truth);
    s += " leaves=" + std::to_string(r.leaves) + " truth=" + truth;
    // Where the truths of the first leaf (bits 0-1) or the first two (bits
    // 2-5) decide it, and how many operands the guards of the others read.
    if (r.decided) {
      const auto* const g = &leaves[static_cast<std::size_t>(r.leaf) / sizeof(vmdecode::Leaf) + r.leaves];
      s += " decided=" + std::to_string(r.decided) + " guards=" + std::to_string(g[0].op) + "," +
           std::to_string(g[1].op);
    }
    return s;
  }
  if (arith || compare || elem || kind == vmfuse::rTestJump || kind == vmfuse::rMove || kind == vmfuse::rReturn)
    place("a", r.aPlace);
  if (arith || compare || kind == vmfuse::rStoreElem) place("b", r.bPlace);
  if (elem) place("c", r.cPlace);
  if (arith || kind == vmfuse::rLoadElem || kind == vmfuse::rMove || kind == vmfuse::rReturn) place("d", r.dPlace);
  if (kind == vmfuse::rLoopStep) {
    // The counter, the step (a number, or the operand added or subtracted)
    // and the bound.
    place("d", r.dPlace);
    if (r.step != 0) s += " step=" + std::to_string(r.a);
    else place(r.op == opAdd ? "b+" : "b-", r.bPlace);
    place("c", r.cPlace);
    if (r.boundAdd != 0) s += (r.boundAdd > 0 ? "+" : "") + std::to_string(r.boundAdd);
    if (r.chain) s += ".Length()";
  }
  return s;
}

class Records : public compilerun::CompileRunTest {
 protected:
  // The program of a row: globals g, h (integers), gf (a float), gb (a
  // boolean), ga (an integer array) and the integer r, the row's body in
  // main with locals of each kind.
  std::string Program(const std::string& body, const std::string& rType = "integer") {
    return Put("Row.z", "program(\"Row\", 1) {\nvar " + rType +
                            " r;\nvar integer g, h, ga[4];\nvar float gf;\nvar bool gb;\n\nmain\n{\n"
                            "  var integer i, k, a[4];\n  var float x, y, amounts[3];\n  var bool b, c, flags[4];\n"
                            "  var string s, t, names[3];\n  var variant v, w, va[3];  var date d, e, f, dates[4];\n  " +
                            body + "\n}\n}\n");
  }
  // A row of a table for ExpectRows: statements, r's type, and r (the text
  // after its kind) or the end of the error.
  struct Row {
    const char* body;
    const char* type;
    const char* expected;
  };
  void ExpectRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.body);
      ExpectRow(row.body, row.expected, row.type);
    }
  }
  // Runs a row both ways; checks r (the text after its kind) or, for an
  // expected text naming the module, the error.
  void ExpectRow(const std::string& body, const std::string& expected, const std::string& rType = "integer") {
    const std::string src = Program(body, rType);
    ASSERT_EQ(Compile(src), "");
    const wholestepped::Outcome o = wholestepped::Both(ModuleFileFor(src), -1);
    if (expected.find("Row.WZN") != std::string::npos) {
      EXPECT_NE(o.error.find(expected), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      ASSERT_GE(o.globals.size(), 2u);
      EXPECT_EQ(o.globals[1].substr(o.globals[1].find(':') + 1), expected);
    }
  }
  // The records the decoder makes of a row's body, in code order; with
  // `copies`, only the copies that start at a Jump into a record, each
  // as "copy of " and the record it copies.
  std::vector<std::string> RecordsOf(const std::string& body, bool copies = false) {
    const std::string src = Program(body);
    EXPECT_EQ(Compile(src), "");
    auto runner = vmtest::LoadInto(ModuleFileFor(src));
    const Decoded d = Decode(*runner->CurrentModule);
    const std::uint8_t* const code = runner->CurrentModule->Code.data();
    std::vector<std::string> out;
    for (const auto& r : d.records) {
      if ((r.lead != 0) != copies) continue;
      const std::string described = Describe(r, d.map[static_cast<std::size_t>(r.start)], d.leaves);
      if (!copies) {
        out.push_back(described);
        continue;
      }
      EXPECT_EQ(code[r.start], opJump);
      // The record it copies: the one at the Jump's target.
      const std::int32_t target = d.targets[static_cast<std::size_t>(r.start) + 1];
      const vmdecode::Record* original = nullptr;
      for (const auto& o : d.records)
        if (!o.lead && o.start == target) original = &o;
      EXPECT_NE(original, nullptr) << described;
      if (original) {
        EXPECT_EQ(Describe(*original, d.map[static_cast<std::size_t>(original->start)], d.leaves), described);
        out.push_back("copy of " + described);
      }
    }
    return out;
  }
  // Runs `src` whole and gives its globals as texts. The run leaves values
  // in the stack's slots (the locals, the operands' copies); once they are
  // let go of, every global that holds a text holds it alone unless a step
  // lost count of its holders.
  std::vector<std::string> TextsHeldAlone(const std::string& src) {
    EXPECT_EQ(Compile(src), "");
    auto runner = vmtest::LoadInto(ModuleFileFor(src));
    const wholestepped::Outcome o = wholestepped::RunWhole(*runner, -1, {});
    EXPECT_EQ(o.error, "");
    for (int i = 0; i < Runner::kStackSlots; ++i) runner->Stack[i] = Variant();
    std::vector<std::string> out;
    for (const Variant& g : runner->CurrentModule->Globals) {
      if (g.Type() == varString && !VarToStr(g).empty()) {
        EXPECT_EQ(VarStringHolders(g), 1) << VarToStr(g);
      }
      out.push_back(VarToStr(g));
    }
    return out;
  }
  // Rows of a body and the records of one kind it makes ("" for none);
  // every record of the body is shown where they differ.
  struct KindRow {
    const char* body;
    const char* records;
  };
  void ExpectKind(const std::string& kind, std::initializer_list<KindRow> rows) {
    for (const KindRow& row : rows) {
      SCOPED_TRACE(row.body);
      std::string all, ofKind;
      for (const auto& r : RecordsOf(row.body)) {
        all += r + "; ";
        if (r.rfind(kind, 0) == 0) ofKind += r;
      }
      EXPECT_EQ(ofKind, row.records) << all;
    }
  }
};

bool Has(const std::vector<std::string>& records, const std::string& what) {
  for (const auto& r : records)
    if (r == what) return true;
  return false;
}

// Statements and the record each becomes: the kind by the operation, the
// operands wherever they lie (a local, a constant, a global, a value the
// stack holds), the destination a stack slot or the variable assigned.
TEST_F(Records, StatementsDecodeByTheirOperation) {
  const struct {
    const char* body;
    const char* record;
  } rows[] = {
      {"g = h + i;", "rAdd a=global b=frame d=global"},
      {"i = g * 3;", "rMul a=global b=const d=frame"},
      {"x = x / y;", "rDiv a=frame b=frame d=frame"},
      {"i = (i + 1) * (g - h);", "rSub a=global b=global d=frame"},
      {"i = g mod h;", "rIntDiv a=global b=global d=frame"},
      {"i = k rem g;", "rRem a=frame b=global d=frame"},
      {"b = g < h;", "rCompare a=global b=global d=frame"},
      {"if (g >= h) r = 1;", "rGeJump a=global b=global"},
      {"if (b and gb) r = 1;", "rAndJump a=frame b=global"},
      {"if (b or gb) r = 1;", "rOrJump a=frame b=global"},
      {"if (gb) r = 1;", "rTestJump a=global"},
      {"i = ga[k];", "rLoadElem a=frame c=global d=frame"},
      {"g = a[h];", "rLoadElem a=global c=frame d=global"},
      {"if (flags[g]) r = 1;", "rElemJump a=global c=frame"},
      {"ga[i] = g;", "rStoreElem a=frame b=global c=global"},
      {"a[g] = 2;", "rStoreElem a=global b=const c=frame"},
      {"ga[g]++;", "rIncDecElem a=global c=global"},
      {"g = h;", "rMove a=global d=global"},
      // comparisons with elements on either side or both, as values and
      // tested
      {"b = a[i] < ga[k];", "rElemCompare c=frame a=frame d=global b=frame"},
      {"b = g < h and a[i] == 3;", "rElemCompare c=frame a=frame b=const"},
      {"b = g < h and x >= amounts[k];", "rElemCompare a=frame d=frame b=frame"},
      {"if (a[i] > ga[g]) r = 1;", "rElemCmpJump c=frame a=frame d=global b=global"},
      {"b = names[k] != s;", "rElemCompare c=frame a=frame b=frame"},
      {"if (g <= ga[2]) r = 1;", "rElemCmpJump a=global d=global b=const"},
      // an element updated by a value or an element
      {"a[i] = a[i] + 1;", "rElemUpdate c=frame a=frame b=const"},
      {"ga[k] = ga[k] - g;", "rElemUpdate c=global a=frame b=global"},
      {"amounts[g] = amounts[g] + amounts[i];", "rElemUpdate c=frame a=global d=frame b=frame"},
      // Runs of locals the sequence table leaves to the records: a test of
      // a computed value and a constant, a bit-and.
      {"if (i + k == 4) r = 1;", "rEqJump a=frame b=const"},
      {"r = 1 + (k bitAnd 3);", "rBitAnd a=frame b=const d=frame"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const auto records = RecordsOf(row.body);
    std::string all;
    for (const auto& r : records) all += r + "; ";
    EXPECT_TRUE(Has(records, row.record)) << all;
  }
}

// A loop's counter step with its jump back and the loop's test is one
// record, for a local or global counter, a step by 1, by a constant (taken
// as a number) or by a variable, and a bound in a constant, a local or a
// global on either side of any comparison; a test of another variable, a
// compound test or a step that is no counter's keeps the plain records.
TEST_F(Records, LoopStepsDecodeWithTheirTest) {
  ExpectKind("rLoopStep", {
      {"for (i = 0; i < 10; i++) r = r + i;", "rLoopStep d=frame step=1 c=const"},
      {"for (i = 0; i < k; i++) r = r + i;", "rLoopStep d=frame step=1 c=frame"},
      {"for (i = 0; i <= g; i++) r = r + i;", "rLoopStep d=frame step=1 c=global"},
      {"for (i = 10; 0 != i; i--) r = r + i;", "rLoopStep d=frame step=-1 c=const"},
      {"while (k >= g) k = k - 3;", "rLoopStep d=frame step=-3 c=global"},
      {"while (k < 100) k = k + i;", "rLoopStep d=frame b+=frame c=const"},
      {"for (g = 0; g < k; g = g - h) r = r + 1;", "rLoopStep d=global b-=global c=frame"},
      {"for (g = 0; h > g; g++) r = r + 1;", "rLoopStep d=global step=1 c=global"},
      {"while (k == 0) k++;", "rLoopStep d=frame step=1 c=const"},
      {"while (i < 10) { i++; k++; }", ""},
      {"while (i < 10 and b) i++;", ""},
      {"while (i < k - 1) i++;", "rLoopStep d=frame step=1 c=frame-1"},
      {"for (i = 0; i <= k + 2; i++) r = r + i;", "rLoopStep d=frame step=1 c=frame+2"},
      {"for (i = 0; i < g - 3; i = i + k) r = r + i;", "rLoopStep d=frame b+=frame c=global-3"},
      {"for (i = 9; k - 1 < i; i--) r = r + i;", "rLoopStep d=frame step=-1 c=frame-1"},
      {"while (i < k - 2147483647 - 1) i++;", ""},
      {"while (i + 1 < k) i++;", ""},
      {"while (i < i - 1) i++;", ""},
      {"while (i < k * 2) i++;", ""},
      {"while (i < k - 1.5) i++;", ""},
      {"for (i = 0; i < 10; i = k + 1) r = 1;", ""},
      {"for (i = 0; i < 10; i = i * 2) r = 1;", ""},
      {"for (i = 0; i < i; i++) r = 1;", ""},
      {"for (x = 0.0; x < 3; x++) r = 1;", "rLoopStep d=frame step=1 c=const"},
  });
}

// A condition of comparisons and truths joined by and, or and not, with its
// conditional jump, is one record: its truth table is the condition's value
// for each set of its leaves' truths (leaf k is bit k, in the order the
// code completes them). A single comparison keeps its own record; an
// operand computed from a computed value, a negation, a call, a computed
// index or more than five leaves make none.
TEST_F(Records, ConditionsDecodeAsOneRecord) {
  ExpectKind("rCondJump", {
      {"if (i < k and g > h) r = 1;", "rCondJump leaves=2 truth=8 decided=1 guards=2,0"},
      {"if (i < k or g > h) r = 1;", "rCondJump leaves=2 truth=e decided=2 guards=2,0"},
      {"if (not (i < k) and not b) r = 1;", "rCondJump leaves=2 truth=1 decided=2 guards=1,0"},
      {"while (i < 4 and not b) i++;", "rCondJump leaves=2 truth=2 decided=1 guards=1,0"},
      {"if (a[i] == 3 or flags[k] and x > 1.5) r = 1;", "rCondJump leaves=3 truth=ea decided=46 guards=2,1"},
      {"if (i + k > 9 and (g - 1 == h or amounts[i] * 2.0 < x)) r = 1;",
       "rCondJump leaves=3 truth=a8 decided=53 guards=4,2"},
      {"if (gb and dates[i] + 7 >= d or names[k] != s) r = 1;", "rCondJump leaves=3 truth=f8 decided=32 guards=3,2"},
      {"if (i < 1 or i < 2 or i < 3 or i < 4 or i < 5) r = 1;",
       "rCondJump leaves=5 truth=fffffffe decided=58 guards=1,1"},
      // A remainder's leaf can fail (a divisor of 0): no guard covers it.
      {"if (i rem 2 == 0 or k > 3) r = 1;", "rCondJump leaves=2 truth=e decided=2 guards=1,0"},
      {"if (i < k and g rem h == 0) r = 1;", "rCondJump leaves=2 truth=8"},
      // The others read a text constant, or more than four operands: no
      // guard, those leaves are read.
      {"if (i < k and s == \"x\") r = 1;", "rCondJump leaves=2 truth=8"},
      {"if (i < k and (g < h or x < y or a[i] < 3)) r = 1;", "rCondJump leaves=4 truth=aaa8 decided=52 guards=0,3"},
      {"if (i < k) r = 1;", ""},
      {"if (dates[i] + 30 >= d) r = 1;", ""},
      {"if (i < 1 or i < 2 or i < 3 or i < 4 or i < 5 or i < 6) r = 1;", ""},
      {"if (i < k and -g > h) r = 1;", ""},
      {"if (i < k and g * h + 1 > h) r = 1;", ""},
      {"if (i < k and a[i + 1] > h) r = 1;", ""},
      {"if (i < k and (g < h) == b) r = 1;", ""},
  });
}

// Conditions run whole and one instruction at a time: every leaf kind
// (integers, floats, a float and an integer in order, dates, texts,
// elements, computed sides, booleans tested), and off the fast path: each
// leaf is evaluated as the language evaluates both sides, so an error in a
// leaf whose value no longer matters (an index outside the bounds) is still
// raised with its line, and what the record does not take (a float equal
// to an integer, a side whose integer arithmetic overflows into a real)
// goes to the plain instructions.
TEST_F(Records, ConditionsOnAndOffTheirFastPath) {
  ExpectRows({
      {"for (i = 0; i < 4; i++) a[i] = i * 3;\n  for (i = 0; i < 4; i++) {\n"
       "    if (a[i] > 2 and (i + 1 < 4 or not b)) r = r * 10 + 1;\n"
       "    if (not (a[i] == 6) and i < 3 or i == 3 and a[i] != 9) r = r * 10 + 2;\n    b = true;\n  }",
       "integer", "2121"},
      {"x = 2.5;\n  g = 2;\n  amounts[1] = 0.5;\n  if (x > g and amounts[1] * 4.0 < x) r = 1;\n"
       "  if (g <= x or x == g) r = r + 10;\n  if (x > 3 or amounts[1] + x >= 3.0) r = r + 100;",
       "integer", "111"},
      {"x = 2.0;\n  g = 2;\n  if (x == g and g > 1) r = 1;\n  if (x != g or g < 1) r = r + 10;", "integer", "1"},
      // Float elements less than, equal to and greater than the other side
      // under each test, and an integer against a float.
      {"amounts[0] = 1.5;\n  amounts[1] = 2.5;\n  amounts[2] = 3.5;\n  x = 2.5;\n  g = 2;\n"
       "  for (i = 0; i < 3; i++) {\n    if (amounts[i] == x and i >= 0) r = r * 10 + 1;\n"
       "    if (amounts[i] < x and i >= 0) r = r * 10 + 2;\n    if (amounts[i] >= x or i < 0) r = r * 10 + 3;\n"
       "    if (amounts[i] != x and g <= x) r = r * 10 + 4;\n    if (x > amounts[i] or g > x) r = r * 10 + 5;\n  }",
       "integer", "2451334"},
      {"dates[0] = d + 3;\n  dates[1] = d + 5;\n  e = d + 8;\n  i = 1;\n"
       "  if (dates[i] + 3 == e and dates[0] < dates[i]) r = 1;\n  if (e - 4 > dates[i] or dates[0] >= e) r = r + 10;",
       "integer", "1"},
      {"names[0] = \"abc\";\n  s = \"abd\";\n  k = 0;\n  if (names[k] < s and s != \"\") r = 1;\n"
       "  if (names[k] == s or s <= \"abc\") r = r + 10;",
       "integer", "1"},
      {"flags[2] = true;\n  gb = true;\n  k = 2;\n  while (k >= 0 and (flags[k] or not gb)) k--;\n  r = k;", "integer",
       "1"},
      {"k = 4;\n  if (i > 5 and a[k] > 0) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      // The first leaf decides; the others are not read where they cannot
      // fail (numbers, dates, booleans, an integer sum past 32 bits), and
      // are where they can (an index outside the bounds).
      {"k = 2147483647;\n  dates[1] = d + 2;\n  x = 1.5;\n"
       "  if (i > 5 and (dates[1] + 3 > d or x * k < 2.0 and b or k + 1 > 0)) r = 1; else r = 2;\n"
       "  if (i < 5 or amounts[2] > x) r = r + 10;",
       "integer", "12"},
      {"k = 1;\n  if (i < 5 or not flags[k]) r = 1;\n  k = -1;\n  if (i < 5 or not flags[k]) r = 2;", "integer",
       "Модуль: Row.WZN, Строка: 17"},
      {"k = 2147483647;\n  if (i > 5 or k + 1 > 0) r = 1;\n  if (i > 5 or k * 2 < 0) r = r + 10;", "integer", "1"},
      // A remainder as a side: of integers, negative ones too; by -1
      // through the plain instructions; by 0 the error, though the first
      // leaf decides.
      {"for (i = -3; i < 8; i++)\n    if (i rem 3 == 0 or i rem 4 == 1 and i > 2) r = r * 10 + i + 4;", "integer",
       "14800"},
      {"h = -1;\n  g = 7;\n  if (g rem h == 0 and i < 9) r = 1;", "integer", "1"},
      {"g = 7;\n  h = 0;\n  if (i > 5 and g rem h == 1) r = 1;", "integer", "Модуль: Row.WZN, Строка: 16"},
  });
}

// The Nops at the ends of nested ifs, and the loop's Jump back after them,
// are gone past in one step wherever the loop reaches them: after a record,
// after a fused step, after a Nop the step before did not pass; the
// results are those of the plain instructions.
TEST_F(Records, NestedIfsEndInOneStep) {
  ExpectRows({
      {"names[0] = \"CASH\";\n  names[1] = \"BANK\";\n  names[2] = \"TAX\";\n"
       "  for (i = 0; i < 30; i++) {\n    s = names[i * 5 rem 3];\n    if (s == \"CASH\") g = g + i;\n"
       "    else if (s == \"BANK\") h = h + 1;\n    else if (s == \"SALE\" or s == \"TAX\") r = r + i;\n"
       "    else r = r - 1000;\n  }\n  r = r * 10000 + g * 100 + h;",
       "integer", "1463510"},
      {"for (i = 0; i < 40; i++) {\n    if (i rem 2 == 0) {\n      if (i rem 3 == 0) k++;\n"
       "      else if (i rem 5 == 0) g++;\n    } else if (i > 30) a[1] = i;\n  }\n  r = k * 10000 + g * 100 + a[1];",
       "integer", "70239"},
      {"k = 0;\n  while (k < 20) {\n    if (k > 15) { if (k > 17) r = r + 100; else r = r + 10; }\n"
       "    else { if (k < 3) r = r + 1; }\n    k++;\n  }",
       "integer", "223"},
  });
  const vmfuse::EntryCounts* const counts = vmfuse::DispatchEntryCounts();
  if (!counts) return;  // a build that does not count them
  const std::uint64_t nops = counts->entries[opNop], goOns = counts->entries[vmfuse::kGoOn];
  ExpectRow("for (i = 0; i < 100; i++) {\n    if (i < 10) g++;\n    else if (i < 20) h++;\n    else k++;\n  }\n"
            "  r = k * 10000 + g * 100 + h;",
            "801010");
  // Each turn ends its ifs in one step at most; the Nops alone would be two
  // steps, and the Jump a third, in 80 turns.
  EXPECT_LE(counts->entries[opNop] - nops + counts->entries[vmfuse::kGoOn] - goOns, 100u);
}

// The loop moves pc past a record by distances of 16 bits: a loop step or
// a test whose jump leads across more than 32 KB of code makes no record,
// while the statements inside such a block still make theirs, and the
// program runs the same whole and one instruction at a time.
TEST_F(Records, JumpsAcrossFarCodeMakeNoRecord) {
  std::string block;
  for (int n = 0; n < 4000; ++n) block += "r = r + k;\n";
  const struct {
    std::string body;
    const char* refused;
    const char* expected;
  } rows[] = {
      {"k = 1;\n  for (i = 0; i < 3; i++) {\n" + block + "}", "rLoopStep", "12000"},
      {"k = 2;\n  if (i < k) {\n" + block + "}", "rLtJump", "8000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.refused);
    const auto records = RecordsOf(row.body);
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [&](const std::string& r) { return r.rfind(row.refused, 0) == 0; }),
              0);
    EXPECT_GE(std::count_if(records.begin(), records.end(),
                            [](const std::string& r) { return r.rfind("rAdd", 0) == 0; }),
              3999);  // the loop's last may take its far jump back
    ExpectRow(row.body, row.expected);
  }
}

// A run is never folded across an instruction a jump lands on: the loop's
// test at the label of "while" starts a record of its own, and the body's
// statement, which the jump back ends, takes that jump.
TEST_F(Records, RunsStartWhereJumpsLand) {
  const std::string src = Program("while (g < h) h = g + 2;\n  while (g < h) g = g + 2;");
  ASSERT_EQ(Compile(src), "");
  auto runner = vmtest::LoadInto(ModuleFileFor(src));
  const MModule& m = *runner->CurrentModule;
  const Decoded d = Decode(m);
  std::vector<bool> lands(m.Code.size() + 1, false);
  for (const std::int32_t l : m.LabelTargets)
    if (l >= 0 && static_cast<std::size_t>(l) <= m.Code.size()) lands[static_cast<std::size_t>(l)] = true;
  ASSERT_FALSE(d.records.empty());
  bool test = false, update = false, step = false;
  for (const auto& r : d.records) {
    for (std::int32_t p = r.start + 1; p < r.end; ++p) EXPECT_FALSE(lands[static_cast<std::size_t>(p)]) << p;
    const std::uint8_t kind = d.map[static_cast<std::size_t>(r.start)];
    if (kind == vmfuse::rLtJump) test = true;
    // The second loop's counter step takes its jump back and reads the test
    // there, which stays a record of its own for the jumps that land on it.
    if (kind == vmfuse::rLoopStep) {
      step = true;
      EXPECT_LT(r.test, r.start);
      EXPECT_EQ(r.nextBack, 1);
      EXPECT_EQ(d.map[static_cast<std::size_t>(r.test)], vmfuse::rLtJump);
    }
    if (kind == vmfuse::rAdd) {
      update = true;
      EXPECT_LT(r.next, r.start) << "the jump back after the update is the record's";
      EXPECT_EQ(r.nextBack, 1);
    }
  }
  EXPECT_TRUE(test);
  EXPECT_TRUE(update);
  EXPECT_TRUE(step);
}

// Every kind on its fast path with operands in each place, and off it:
// overflow to real, other kinds, an index outside the bounds, a divisor of
// 0, an array shared with another variable; whole and step by step.
TEST_F(Records, EveryKindOnAndOffItsFastPath) {
  ExpectRows({
      // arithmetic, into locals, globals and stack slots
      {"g = 7;\n  h = 3;\n  i = g - h;\n  k = g * i + h;\n  r = k mod h * 10 + k rem 4 + (g bitAnd 6) + (g bitOr 8);",
       "integer", "124"},
      {"g = 2147483647;\n  h = 1;\n  v = g + h;\n  r = v;", "variant", "2147483648"},
      {"g = -2147483647;\n  v = g - 2;\n  r = v;", "variant", "-2147483649"},
      {"g = 65536;\n  v = g * g;\n  r = v;", "variant", "4294967296"},
      {"g = -2147483647 - 1;\n  h = -1;\n  r = g mod h;", "integer", "Модуль: Row.WZN, Строка: 16"},
      {"h = 0;\n  r = g rem h;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"x = 7.5;\n  y = 2.5;\n  gf = x / y + x * y - y;\n  r = gf;", "float", "19,25"},
      {"x = 1.0;\n  y = 0.0;\n  gf = x / y;", "float", "Модуль: Row.WZN, Строка: 16"},
      {"x = 1.5;\n  g = 2;\n  gf = x + g;\n  r = gf * g;", "float", "7"},
      // a float and an integer, either side, every operation
      {"g = 3;\n  x = 2.5;\n  gf = g * x + x * g - g / x;\n  y = x - g;\n  r = gf + y + (g - x) + g / 0.5;", "float",
       "19,8"},
      {"x = 1.5;\n  g = 0;\n  gf = x / g;", "float", "Модуль: Row.WZN, Строка: 16"},
      {"g = 3;\n  y = 0.0;\n  gf = g / y;", "float", "Модуль: Row.WZN, Строка: 16"},
      {"s = \"ab\";\n  t = s + \"c\";\n  r = t;", "string", "abc"},
      // comparisons: values, jumps, every kind pair the fast path takes and
      // some it leaves to the plain instructions
      {"g = 3;\n  h = 4;\n  b = g < h;\n  c = g == h;\n  if (b) r = r + 1;\n  if (c) r = r + 10;\n"
       "  if (g <= h) r = r + 100;\n  if (g != h) r = r + 1000;\n  if (g > h) r = r + 10000;",
       "integer", "1101"},
      {"x = 2.5;\n  g = 2;\n  if (x > g) r = 1;\n  if (x >= 2.5) r = r + 10;\n  if (g < x) r = r + 100;", "integer",
       "111"},
      {"s = \"b\";\n  t = \"a\";\n  if (s > t) r = 1;\n  if (s == \"b\") r = r + 10;", "integer", "11"},
      {"b = true;\n  gb = false;\n  if (b and gb) r = 1;\n  if (b or gb) r = r + 10;\n  if (gb or b) r = r + 100;",
       "integer", "110"},
      {"gb = true;\n  if (gb) r = 1;\n  b = false;\n  if (b) r = r + 10;", "integer", "1"},
      // element reads, tests, stores and increments
      {"ga[1] = 5;\n  a[2] = 6;\n  g = 1;\n  i = ga[g] + a[g + 1];\n  r = i;", "integer", "11"},
      {"g = 4;\n  r = ga[g];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"flags[2] = true;\n  g = 2;\n  if (flags[g]) r = 1;\n  if (flags[g - 1]) r = r + 10;", "integer", "1"},
      {"g = 5;\n  if (flags[g]) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"g = 2;\n  amounts[g] = 1.5;\n  x = amounts[2];\n  va[g] = x;\n  va[g - 1] = \"t\";\n  r = x * 2;", "float", "3"},
      {"names[1] = \"x\";\n  s = \"y\";\n  names[2] = s;\n  r = names[1] + names[2];", "string", "xy"},
      {"i = 4;\n  a[i] = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"ga[2] = 2147483647;\n  g = 2;\n  ga[g]++;", "integer", "Модуль: Row.WZN"},
      {"g = 1;\n  ga[g]++;\n  ga[g]++;\n  a[g]--;\n  r = ga[g] * 10 + a[g];", "integer", "19"},
      // copies and counters
      {"s = \"text\";\n  t = s;\n  v = t;\n  r = t + s;", "string", "texttext"},
      {"g = 4;\n  g++;\n  g++;\n  h--;\n  r = g * 10 + h;", "integer", "59"},
  });
}

// Element reads, tests, stores and increments of every element kind, with
// the index in a global (so that each is a record): inside the bounds, at
// both sides outside them (the error names the plain instruction's line), a
// text element overwritten, and a variant array holding mixed kinds.
TEST_F(Records, ElementsOfEveryKind) {
  ExpectRows({
      // tests: a boolean array, every item tested
      {"flags[1] = true;\n  flags[3] = true;\n  g = 0;\n  while (g < 4) {\n    if (flags[g]) r = r * 10 + g;\n"
       "    g = g + 1;\n  }",
       "integer", "13"},
      {"g = -1;\n  if (flags[g]) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"g = 4;\n  if (flags[g]) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      // reads into variables and slots, each kind
      {"a[3] = 7;\n  g = 3;\n  i = a[g];\n  k = a[g] + a[g];\n  r = i * 100 + k;", "integer", "714"},
      {"amounts[2] = 1.25;\n  g = 2;\n  x = amounts[g];\n  r = amounts[g] + x;", "float", "2,5"},
      {"names[0] = \"ab\";\n  g = 0;\n  s = names[g];\n  r = s + names[g];", "string", "abab"},
      {"va[0] = 2;\n  va[1] = \"x\";\n  va[2] = 0.5;\n  g = 0;\n  v = va[g];\n  g = 2;\n  w = va[g];\n  g = 1;\n"
       "  va[0] = va[g];\n  va[1] = v;\n  va[2] = w;\n  g = 0;\n  r = va[g];",
       "variant", "x"},
      {"g = -2147483647 - 1;\n  i = a[g];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"g = 2147483647;\n  s = names[g];", "integer", "Модуль: Row.WZN, Строка: 15"},
      // stores: each kind, texts over texts, other kinds over texts in a
      // variant array
      {"g = 1;\n  a[g] = 5;\n  amounts[g] = 2.5;\n  flags[g] = true;\n  x = amounts[1];\n  r = a[1];\n"
       "  if (flags[1]) r = r * 10;",
       "integer", "50"},
      {"g = 2;\n  names[g] = \"one\";\n  s = \"two\";\n  names[g] = s;\n  t = names[2];\n  names[g] = \"three\";\n"
       "  r = t + names[g];",
       "string", "twothree"},
      {"g = 0;\n  s = \"a\";\n  va[g] = s;\n  va[g] = \"b\";\n  v = va[g];\n  va[g] = s;\n  va[1] = v;\n  r = va[1];",
       "variant", "b"},
      {"g = 0;\n  va[g] = \"a\";\n  va[g] = 1.5;\n  va[g] = true;\n  va[g] = 3;\n  r = va[0];", "variant", "3"},
      {"g = 3;\n  names[g] = \"x\";", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"g = -1;\n  va[g] = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      // increments: integers, a float (the plain instructions) and out of range
      {"g = 2;\n  a[g]++;\n  a[g]++;\n  a[g]--;\n  a[g]++;\n  r = a[2];", "integer", "2"},
      {"g = 1;\n  amounts[g] = 0.5;\n  amounts[g]++;\n  r = amounts[1];", "float", "1,5"},
      {"g = 4;\n  a[g]++;", "integer", "Модуль: Row.WZN, Строка: 15"},
  });
}

// An element at an index computed from two or three operands ("t[i * n +
// j]", "a[i + 1]", "c[i - w - 1]") is read, tested, compared, stored and
// updated in one record with its index; an index of another form, or an
// update of another element, makes none of these.
TEST_F(Records, ComputedIndexesDecodeWithTheirElement) {
  ExpectKind("rLoadElemAt", {
      {"r = a[i * k + 1];", "rLoadElemAt c=frame ix=frame*frame+const d=global"},
      {"r = ga[g - 1] * (g + 2);", "rLoadElemAt c=global ix=global-const d=frame"},
      {"a[i * 2] = a[i * 2] * k;", "rLoadElemAt c=frame ix=frame*const d=frame"},
      {"r = a[(i + 1) * 2];", ""},
      {"r = a[i + k + g + 1];", ""},
      {"r = a[i * 2 * k];", ""},
      // divisions: alone, after another operation, before an addition
      {"r = a[i rem k];", "rLoadElemAt c=frame ix=frame rem frame d=global"},
      {"r = a[i * 5 rem 8];", "rLoadElemAt c=frame ix=frame*const rem const d=global"},
      {"r = a[(i + g) mod 4];", "rLoadElemAt c=frame ix=frame+global mod const d=global"},
      {"r = a[i / 2 + 1];", "rLoadElemAt c=frame ix=frame/const+const d=global"},
      {"r = a[i rem k * 2];", ""},
  });
  // "t = x OP a[idx];" and "t = a[idx] OP y;", into a variable only
  ExpectKind("rAddElemAt", {
      {"r = g + ga[i * k + 1];", "rAddElemAt c=global ix=frame*frame+const right b=global d=global"},
      {"s = s + names[i - 1];", "rAddElemAt c=frame ix=frame-const right b=frame d=frame"},
  });
  ExpectKind("rMulElemAt", {
      {"x = amounts[i * 2] * y;", "rMulElemAt c=frame ix=frame*const left b=frame d=frame"},
      {"x = amounts[i * 2] * y + 1.0;", ""},
  });
  ExpectKind("rDivElemAt", {{"x = y / amounts[i - 1];", "rDivElemAt c=frame ix=frame-const right b=frame d=frame"}});
  ExpectKind("rSubElemAt", {
      {"g = h - a[i + 1];", "rSubElemAt c=frame ix=frame+const right b=global d=global"},
      {"r = g * (h - a[i + 1]);", ""},
  });
  ExpectKind("rElemJumpAt", {{"if (flags[i - h - 1]) r = 1;", "rElemJumpAt c=frame ix=frame-global-const"}});
  ExpectKind("rElemCompareAt", {{"b = a[i + 1] < g;", "rElemCompareAt c=frame ix=frame+const left b=global"}});
  ExpectKind("rElemCmpJumpAt", {
      {"if (g < ga[i * 2 - k]) r = 1;", "rElemCmpJumpAt c=global ix=frame*const-frame right b=global"},
      {"if (a[k + 1] != 0) r = 1;", "rElemCmpJumpAt c=frame ix=frame+const left b=const"},
  });
  ExpectKind("rStoreElemAt", {{"a[i * 2 + k] = g;", "rStoreElemAt c=frame ix=frame*const+frame b=global"}});
  ExpectKind("rElemUpdateAt", {
      {"ga[g * 2 + 1] = ga[g * 2 + 1] + k;", "rElemUpdateAt c=global ix=global*const+const b=frame"},
      {"amounts[i * 2] = amounts[i * 2] - amounts[k];", "rElemUpdateAt c=frame ix=frame*const b=frame d=frame"},
      {"a[i + 1] = a[i + 2] + 1;", ""},
      {"a[i + 1] = a[k + 1] + 1;", ""},
      {"a[g rem 4] = a[g rem 4] + 1;", "rElemUpdateAt c=frame ix=global rem const b=const"},
  });
}

// "t = x OP y OP2 z;" with either operation first, OP and OP2 Add, Sub, Mul,
// Div, mod or rem, is one record; another operation, an element, a fourth operand, a
// text constant or a result that is no variable's keeps the steps of each
// operation.
TEST_F(Records, ChainsDecodeAsOneRecord) {
  ExpectKind("rArithChain", {
      {"x = x + y - gf;", "rArithChain (a+b)-c a=frame b=frame c=global d=frame"},
      {"x = y * (1.0 + x);", "rArithChain a*(b+c) a=frame b=const c=frame d=frame"},
      {"g = g - h * 2;", "rArithChain a-(b*c) a=global b=global c=const d=global"},
      {"gf = x / y / 12;", "rArithChain (a/b)/c a=frame b=frame c=const d=global"},
      {"i = k rem 3 + 1;", "rArithChain (a rem b)+c a=frame b=const c=const d=frame"},
      {"g = 1 + h mod 4;", "rArithChain a+(b mod c) a=const b=global c=const d=global"},
      {"i = (k + 1) mod g;", "rArithChain (a+b) mod c a=frame b=const c=global d=frame"},
      {"x = amounts[i] + y - 1.0;", ""},
      {"x = x + y + x + y;", ""},
      {"b = x + y > 1.0;", ""},
      {"ga[i] = g + h - 1;", ""},
      {"s = s + \"a\" + t;", ""},
      {"s = t + (\"a\" + s);", ""},
  });
}

// Chains run whole and one instruction at a time: integers, floats, an
// integer beside a float, dates, the destination among the operands;
// off the fast path the plain instructions' result: integers past 32 bits
// in either operation, texts joined, a division by 0 in either operation
// and the lowest integer divided by -1 (the error and its line).
TEST_F(Records, ChainsOnAndOffTheirFastPath) {
  ExpectRows({
      {"for (i = 1; i <= 10; i++) r = r + i * 2 - 1;\n  g = 7;\n  h = 3;\n  g = g - h * (g - 1);\n  r = r * 100 + g;",
       "integer", "9989"},
      {"x = 1.5;\n  y = 4.0;\n  for (i = 0; i < 3; i++) x = x * (1.0 + y);\n  gf = x / y / 2;\n  r = gf + x - 0.25;",
       "float", "210,6875"},
      {"k = 7;\n  x = 0.5;\n  r = k * x + k;", "float", "10,5"},
      {"e = d + 1 + 2;\n  f = e - 1 - 2;\n  if (f == d and e == d + 3) r = 1;", "integer", "1"},
      {"k = 2147483647;\n  i = 1;\n  r = k + i - 2;", "integer", "2147483646"},
      {"k = 2147483647;\n  i = 1;\n  r = i - 2 + k * 2;", "integer", "4294967293"},
      {"s = \"a\";\n  t = \"b\";\n  s = s + t + \"c\";\n  r = s + (t + s);", "string", "abcbabc"},
      {"for (i = 0; i < 20; i++) {\n    k = i * 31 rem 7;\n    g = g + k;\n    h = 1 + h mod 4;\n  }\n  r = g * 10 + h;",
       "integer", "591"},
      {"k = -7;\n  i = k rem 3 - 1;\n  h = (k - 2) mod 4;\n  r = i * 10 + h;", "integer", "-22"},
      {"k = 0;\n  i = 5;\n  i = i + 1 / k;", "integer", "Модуль: Row.WZN, Строка: 16"},
      {"k = 0;\n  i = 5 + i rem k;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 0;\n  i = (i - 2147483647) mod k;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = -1;\n  g = -2147483647;\n  i = (g - 1) mod k;", "integer", "Модуль: Row.WZN, Строка: 16"},
      {"k = 0;\n  x = 2.0;\n  x = x / 2 / k;", "integer", "Модуль: Row.WZN, Строка: 16"},
  });
}

// "return x;" of a constant, a local or a global is one record that writes
// the result slot and returns; a computed value returns through the plain
// instructions. Run whole and by single steps: numbers, booleans, texts
// (held alone once the stack lets go of its copies), recursion.
TEST_F(Records, ReturnsOfAValue) {
  const std::string src = Put(
      "Ret.z",
      "program(\"Ret\", 1) {\nvar integer r;\nvar string gs;\nvar string out;\n\n"
      "func integer Fib(integer n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\n"
      "func bool Odd(integer n) { if (n rem 2 == 1) return true; return false; }\n"
      "func string Name(integer n) {\n  var string s;\n  s = \"n\";\n  if (n == 0) return gs;\n"
      "  if (n == 1) return \"one\";\n  return s;\n}\n"
      "main\n{\n  var integer i;\n  gs = \"zer\";\n  gs = gs + \"o\";\n"
      "  for (i = 0; i < 4; i++) {\n    if (Odd(i)) r = r + Fib(i + 10);\n    out = out + Name(i);\n  }\n}\n}\n");
  ASSERT_EQ(Compile(src), "");
  auto runner = vmtest::LoadInto(ModuleFileFor(src));
  const Decoded d = Decode(*runner->CurrentModule);
  std::vector<std::string> returns;
  for (const auto& r : d.records) {
    const std::string described = Describe(r, d.map[static_cast<std::size_t>(r.start)], d.leaves);
    if (described.rfind("rReturn", 0) == 0) returns.push_back(described);
  }
  EXPECT_EQ(returns, (std::vector<std::string>{"rReturn a=frame d=frame", "rReturn a=const d=frame",
                                               "rReturn a=const d=frame", "rReturn a=global d=frame",
                                               "rReturn a=const d=frame", "rReturn a=frame d=frame"}));
  const wholestepped::Outcome o = wholestepped::Both(ModuleFileFor(src), -1);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(TextsHeldAlone(src), (std::vector<std::string>{"", "322", "zero", "zeroonenn"}));
}

// "t = x OP a[i];" and "t = a[i] OP y;" at a plain index, OP Add, Sub,
// Mul or Div, into a variable, are one record; into a stack slot, or with
// a third operand, the steps stay.
TEST_F(Records, ElementArithmeticDecodesAsOneRecord) {
  ExpectKind("rArithElem", {
      {"x = x + amounts[i];", "rArithElem + c=frame a=frame right b=frame d=frame"},
      {"gf = amounts[k] * y;", "rArithElem * c=frame a=frame left b=frame d=global"},
      {"g = h - ga[1];", "rArithElem - c=global a=const right b=global d=global"},
      {"x = amounts[g] / 2.0;", "rArithElem / c=frame a=global left b=const d=frame"},
      {"r = ga[i] rem 7;", ""},
      {"x = x + amounts[i] * y;", ""},
      {"b = x + amounts[i] > 1.0;", ""},
  });
}

// The same whole and one instruction at a time: integer and float totals,
// an integer beside a float, a date element plus days; off the fast path
// an integer sum past 32 bits, a division by 0 and an index outside the
// array (the plain instructions' result or error and line).
TEST_F(Records, ElementArithmeticOnAndOffItsFastPath) {
  ExpectRows({
      {"for (i = 0; i < 3; i++) amounts[i] = i + 0.5;\n  for (i = 0; i < 3; i++) x = x + amounts[i];\n"
       "  y = amounts[2] * 2;\n  r = x * 10 + y;",
       "float", "50"},
      {"for (i = 0; i < 4; i++) a[i] = i * 3;\n  for (i = 0; i < 4; i++) g = g + a[i];\n  k = 2;\n  h = 100 - a[k];\n"
       "  i = a[k] / 2;\n  r = g * 1000 + h * 10 + i;",
       "integer", "18943"},
      {"amounts[1] = 1.5;\n  k = 1;\n  i = 4;\n  x = i * amounts[k];\n  r = x - amounts[k];", "float", "4,5"},
      {"dates[1] = d + 10;\n  k = 1;\n  e = dates[k] + 5;\n  i = 3;\n  f = dates[k] - i;\n  if (e - f == d + 8) r = 1;",
       "integer", "1"},
      {"a[0] = 2147483647;\n  g = 1;\n  k = 0;\n  r = a[k] + g;", "integer", "2147483648"},
      {"k = 0;\n  i = 5;\n  i = i / a[k];", "integer", "Модуль: Row.WZN, Строка: 16"},
      {"k = 4;\n  i = i + a[k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      // texts joined: appended to the variable, put in front, into another
      {"names[0] = \"ab\";\n  names[1] = \"c\";\n  for (i = 0; i < 2; i++) s = s + names[i];\n"
       "  for (i = 0; i < 2; i++) s = names[i] + s;\n  k = 1;\n  t = s + names[k];\n  r = t + s;",
       "string", "cababcccababc"},
  });
}

// A text built by joining elements onto a global, with copies of it pushed
// as arguments between the joins: its holders stay counted, and it is held
// alone at the end.
TEST_F(Records, TextsJoinedFromElementsCountTheirHolders) {
  const std::string src = Put("Joined.z",
                              "program(\"Joined\", 1) {\nvar string s;\nvar integer g;\n\n"
                              "func integer Len(string x)\n{\n  return 11;\n}\n\nmain\n{\n"
                              "  var string names[3], t;\n  var integer i;\n  names[0] = \"a\";\n  names[1] = \"bc\";\n"
                              "  names[2] = names[1] + \"d\";\n  for (i = 0; i < 9; i++) {\n    s = s + names[i rem 3];\n"
                              "    g = g + Len(s);\n    t = names[i rem 3] + s;\n  }\n  t = \"\";\n}\n}\n");
  // Globals: the result, s, g.
  EXPECT_EQ(TextsHeldAlone(src), (std::vector<std::string>{"", "abcbcdabcbcdabcbcd", "99"}));
}

// "a[i] = b[j];" is one record, with the element read at a plain or a
// computed index; a computed index on the left, or anything done to the
// element before it is stored, keeps the steps it had.
TEST_F(Records, ElementCopiesDecodeAsOneRecord) {
  ExpectKind("rCopyElem", {
      {"a[i] = a[k];", "rCopyElem c=frame a=frame d=frame b=frame"},
      {"ga[g] = a[1];", "rCopyElem c=frame a=const d=global b=global"},
      {"names[i] = names[h];", "rCopyElem c=frame a=global d=frame b=frame"},
      {"a[i + 1] = a[k];", ""},
      {"a[i] = a[k] + 1;", ""},
      {"a[i] = -a[k];", ""},
  });
  ExpectKind("rCopyElemAt", {
      {"a[k] = a[k - g];", "rCopyElemAt c=frame ix=frame,global d=frame b=frame"},
      {"ga[h] = a[i * 2 + k];", "rCopyElemAt c=frame ix=frame,const,frame d=global b=global"},
      {"a[k + 1] = a[k - 1];", ""},
  });
}

// Copies run whole and one instruction at a time: integers shifted along
// their own array (a sort's step), an element onto itself, texts, a
// variant array taking an integer; either index outside its array takes
// the plain instructions (their error and line). The compiler lets only
// an element of the same type, or any into a variant array, be copied.
TEST_F(Records, ElementCopiesOnAndOffTheirFastPath) {
  ExpectRows({
      {"for (i = 0; i < 4; i++) a[i] = i + 1;\n  for (k = 3; k > 0; k--) a[k] = a[k - 1];\n"
       "  for (i = 0; i < 4; i++) r = r * 10 + a[i];",
       "integer", "1123"},
      {"for (i = 0; i < 4; i++) a[i] = 4 - i;\n  k = 2;\n  ga[0] = a[k];\n  a[k] = a[k];\n  g = 3;\n  a[1] = a[g];\n"
       "  r = ga[0] * 100 + a[1] * 10 + a[2];",
       "integer", "212"},
      {"names[0] = \"ab\";\n  names[0] = names[0] + \"c\";\n  k = 0;\n  names[2] = names[k];\n  names[k] = names[k];\n"
       "  names[1] = names[k + 2];\n  r = names[0] + names[1] + names[2];",
       "string", "abcabcabc"},
      {"a[2] = 7;\n  k = 2;\n  va[1] = a[k];\n  va[0] = va[1];\n  r = va[0];", "variant", "7"},
      {"k = 4;\n  a[0] = a[k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = -1;\n  a[k] = a[0];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 0;\n  a[1] = a[k - 1];", "integer", "Модуль: Row.WZN, Строка: 15"},
  });
}

// Elements at computed indexes, whole and one instruction at a time: each
// kind of record over integer, float, boolean and text arrays, and off the
// fast path: an index whose arithmetic overflows, an index outside the
// bounds (the plain instruction's error and line). Stores into a shared
// array: SharedArraysCopyBeforeTheRecordsWrite.
TEST_F(Records, ElementsAtComputedIndexes) {
  ExpectRows({
      // a 2 x 2 table kept row by row: written, read, compared, updated
      {"k = 2;\n  for (i = 0; i < 2; i++)\n    for (h = 0; h < 2; h++) a[i * k + h] = i * 10 + h;\n"
       "  for (i = 0; i < 2; i++)\n    for (h = 0; h < 2; h++) {\n      a[i * k + h] = a[i * k + h] + 5;\n"
       "      if (a[i * k + h] > 10) r = r * 100 + a[i * k + h];\n    }",
       "integer", "1516"},
      {"for (i = 0; i < 3; i++) amounts[i] = i * 1.5;\n  k = 1;\n  x = amounts[k * 2 - 1] + amounts[k + 1];\n"
       "  amounts[k - 1] = amounts[k - 1] + amounts[k];\n  b = amounts[k - 1] < x;\n  if (b) r = x + amounts[0];",
       "float", "6"},
      {"flags[2] = true;\n  for (i = 0; i < 3; i++) if (flags[i + 1]) r = r + i;\n"
       "  names[1] = \"b\";\n  s = \"a\";\n  if (s < names[i - 2]) r = r + 10;\n  names[i - 1] = names[i - 2];\n"
       "  if (names[2] == \"b\") r = r + 100;",
       "integer", "111"},
      {"ga[2] = 5;\n  k = 1;\n  g = 6;\n  b = ga[k + 1] < g;\n  if (b) r = 1;\n  b = g <= ga[k * 2];\n"
       "  if (b) r = r + 10;",
       "integer", "1"},
      // arithmetic with an element: integers, floats, a float and an
      // integer, dates, a text joined; a division by 0 (the plain error)
      {"for (i = 0; i < 4; i++) a[i] = i * i;\n  k = 2;\n  g = 100 - a[k * 2 - 1];\n  h = a[k + 1] * 3;\n"
       "  r = g * 1000 + h + a[k - 1] / 1;",
       "integer", "91028"},
      {"amounts[1] = 2.5;\n  k = 1;\n  x = 4 * amounts[k * 1];\n  y = amounts[k + 0] / 2;\n  r = x + y;",
       "float", "11,25"},
      {"dates[1] = d + 3;\n  k = 1;\n  e = dates[k + 0] + 2;\n  if (e == d + 5) r = 1;", "integer", "1"},
      {"names[1] = \"b\";\n  k = 1;\n  s = \"a\" + names[k * 1];\n  r = s + names[k - 0];", "string", "abb"},
      {"k = 2;\n  r = 7 / a[k - 1];", "integer", "Модуль: Row.WZN, Строка: 15"},
      // off the fast path: overflow, floats, outside the bounds
      {"k = 2147483647;\n  r = a[k * 2 - k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 2147483647;\n  i = 1;\n  a[1] = 9;\n  r = a[k + i - k];", "integer", "9"},
      {"k = 2;\n  r = a[k * 2 + 0];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 0;\n  if (flags[k - 1]) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 3;\n  a[k + 1] = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 3;\n  a[k + 1] = a[k + 1] + 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 1;\n  b = ga[k * 9] == 0;", "integer", "Модуль: Row.WZN, Строка: 15"},
      // indexes divided: a table of codes walked by a remainder, halves,
      // negative remainders and quotients; a divisor of 0, -1 and the
      // smallest integer (the plain instruction's error or value)
      {"for (i = 0; i < 4; i++) a[i] = i + 1;\n  for (i = 0; i < 9; i++) r = r * 10 + a[i * 3 rem 4];\n"
       "  for (i = 0; i < 8; i++) r = r + a[i / 2] + a[(i + 1) mod 4];",
       "integer", "143214355"},
      {"for (i = 0; i < 4; i++) a[i] = i * 10;\n  k = -7;\n  r = a[k rem 4 + 3] + a[k / -2 - 1] + a[-k mod 2];",
       "integer", "50"},
      {"k = 0;\n  r = a[5 rem k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 0;\n  r = a[(k + 1) / k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"a[0] = 6;\n  k = -1;\n  r = a[7 rem k] + a[k / k - 1];", "integer", "12"},
      {"a[2] = 4;\n  k = -2147483647;\n  k = k - 1;\n  i = -1;\n  r = a[k rem i + 2];", "integer",
       "Модуль: Row.WZN, Строка: 18"},
      // texts joined from elements at computed indexes, to the back and the front
      {"names[0] = \"ab\";\n  names[1] = \"c\";\n  for (i = 1; i < 3; i++) s = s + names[i - 1];\n"
       "  k = 0;\n  t = names[k + 1] + s;\n  r = s + t;",
       "string", "abccabc"},
  });
}

// Comparisons with elements, whole and one instruction at a time: each
// side an element or a value, every comparison, each kind of element
// (integers, floats, dates, texts), as values
// joined by and/or and as tests; an index outside the bounds on either side
// (the error of the plain instruction, at its line), and a float element
// compared with an integer, which the plain comparison makes.
TEST_F(Records, ElementComparisons) {
  ExpectRows({
      {"for (i = 0; i < 4; i++) a[i] = i * 3;\n  for (i = 0; i < 4; i++) ga[i] = 9 - i * 2;\n"
       "  for (i = 0; i < 4; i++) {\n    if (a[i] < ga[i]) r = r * 10 + 1;\n    if (a[i] >= ga[i]) r = r * 10 + 2;\n"
       "    b = a[i] == 6 or ga[i] != 7;\n    if (b) r = r * 10 + 3;\n  }",
       "integer", "1312323"},
      {"for (i = 0; i < 4; i++) a[i] = i;\n  k = 2;\n  b = k > a[1] and k <= a[2] and not (a[3] == k);\n"
       "  if (b) r = 1;\n  if (k == a[2]) r = r + 10;\n  if (a[0] != a[0]) r = r + 100;",
       "integer", "11"},
      {"amounts[0] = 1.5;\n  amounts[1] = 2.5;\n  x = 2.5;\n  b = amounts[0] < amounts[1] and amounts[1] == x;\n"
       "  if (b) r = 1;\n  if (amounts[1] > 2) r = r + 10;",
       "integer", "11"},
      {"dates[0] = d + 3;\n  dates[1] = d + 5;\n  e = d + 5;\n  if (dates[0] < dates[1]) r = 1;\n"
       "  if (dates[1] == e) r = r + 10;\n  b = e > dates[0];\n  if (b) r = r + 100;",
       "integer", "111"},
      {"names[0] = \"abc\";\n  names[1] = \"abd\";\n  s = \"abd\";\n  if (names[0] < names[1]) r = 1;\n"
       "  if (names[1] == s) r = r + 10;\n  b = s <= names[0];\n  if (not b) r = r + 100;",
       "integer", "111"},
      {"k = 4;\n  if (a[k] < ga[0]) r = 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = -1;\n  b = a[0] < ga[k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 3;\n  b = s == names[k];", "integer", "Модуль: Row.WZN, Строка: 15"},
  });
}

// Elements updated in place ("a[i] = a[i] + y;"), whole and one instruction
// at a time: integers and floats, by a value and by an element (the same
// one too), overflow (the plain instructions' result), an index outside the
// bounds on either side (the plain instruction's error and line), texts
// and other updates the record does not take ("a[i] = a[k] + 1", "a[i] = 1 + a[i]").
TEST_F(Records, ElementUpdates) {
  ExpectRows({
      {"for (i = 0; i < 12; i++) a[i rem 4] = a[i rem 4] + i;\n  k = 1;\n  a[k] = a[k] - 20;\n"
       "  r = a[0] * 1000000 + a[1] * 10000 + a[2] * 100 + a[3];",
       "integer", "11951821"},
      {"for (i = 0; i < 3; i++) amounts[i] = i * 0.5;\n  for (i = 0; i < 3; i++) amounts[i] = amounts[i] + amounts[2];\n"
       "  k = 2;\n  amounts[k] = amounts[k] + amounts[k];\n  x = 0.25;\n  amounts[k] = amounts[k] - x;\n"
       "  r = amounts[0] * 100 + amounts[1] * 10 + amounts[2];",
       "float", "118,75"},
      {"k = 1;\n  a[k] = 2147483647;\n  a[k] = a[k] + 1;", "integer", "Модуль: Row.WZN, Строка: 16"},
      // a float element and an integer, in place
      {"k = 1;\n  amounts[k] = 0.5;\n  g = 3;\n  amounts[k] = amounts[k] + g;\n  amounts[k] = amounts[k] - k * 4;\n"
       "  r = amounts[1];",
       "float", "-0,5"},
      {"k = 4;\n  a[k] = a[k] + 1;", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"k = 3;\n  amounts[0] = amounts[0] + amounts[k];", "integer", "Модуль: Row.WZN, Строка: 15"},
      {"names[1] = \"a\";\n  k = 1;\n  names[k] = names[k] + \"b\";\n  r = names[1];", "string", "ab"},
      {"a[0] = 1;\n  k = 0;\n  i = 1;\n  a[i] = a[k] + 1;\n  a[k] = 1 + a[k];\n  r = a[0] * 10 + a[1];", "integer", "22"},
  });
}

// Loops closed by their counter step, whole and one instruction at a time:
// each kind of counter, step and bound, each comparison with the jump out
// on false (while) and back on true (for), a counter overflowing at its
// bound (the error and line of the plain step), bounds that are no integer,
// counters of other kinds, and jumps into the loop's test from elsewhere.
TEST_F(Records, LoopStepsOnAndOffTheirFastPath) {
  ExpectRows({
      // bounds: constant, local, global, on either side
      {"for (i = 0; i < 10; i++) r = r + i;", "integer", "45"},
      {"k = 7;\n  for (i = 0; i < k; i++) r = r + i;", "integer", "21"},
      {"g = 5;\n  for (i = 1; i <= g; i++) r = r * 10 + i;", "integer", "12345"},
      {"g = 3;\n  while (g < k + 10) g = g + 4;\n  for (i = 0; 4 > i; i++) r = r + g;", "integer", "44"},
      // steps: ++, --, a constant, a local, a global, subtracted
      {"for (i = 10; i > 0; i--) r = r + i;", "integer", "55"},
      {"for (i = 0; i < 20; i = i + 3) r = r + 1;", "integer", "7"},
      {"for (i = 20; i >= 0; i = i - 7) r = r * 100 + i;", "integer", "201306"},
      {"k = 4;\n  for (i = 0; i < 30; i = i + k) r = r + 1;", "integer", "8"},
      {"h = 5;\n  for (i = 30; i >= 0; i = i - h) r = r + 1;", "integer", "7"},
      {"k = 0;\n  i = 0;\n  while (i < 3) { r = r + 1;\n i = i + k; k = k + 1; }", "integer", "3"},
      {"for (g = 0; g < 6; g++) r = r + g;\n  r = r * 10 + g;", "integer", "156"},
      {"h = 2;\n  for (g = 1; g < 100; g = g * h) r = r + g;\n  for (g = 100; g > 1; g = g - h) r = r + 1;",
       "integer", "177"},
      // each comparison, both jump senses
      {"for (i = 0; i != 6; i = i + 2) r = r + 1;", "integer", "3"},
      {"i = 0;\n  while (i == 0) { r = r + 1;\n i++; }", "integer", "1"},
      {"i = 5;\n  while (i != 0) i--;\n  r = i + 1;", "integer", "1"},
      {"for (i = 3; i >= -2; i--) r = r + 1;", "integer", "6"},
      {"i = -3;\n  while (i <= 2) i++;\n  r = i;", "integer", "3"},
      {"i = 9;\n  while (i > 2) i = i - 2;\n  r = i;", "integer", "1"},
      {"for (i = 0; 5 <= i; i++) r = 1;\n  for (i = 0; 0 == i; i++) r = r + 10;", "integer", "10"},
      // the counter overflows at the bound: the plain step makes it a real
      {"i = 2147483645;\n  while (i <= 2147483647)\n    i++;\n  r = i;", "variant", "2147483648"},
      {"i = -2147483646;\n  while (i >= -2147483647 - 1)\n    i--;\n  r = i;", "variant", "-2147483649"},
      {"k = 1000000000;\n  for (i = 0; i < 2147483647;\n i = i + k) g = g + 1;\n  r = i;", "variant",
       "3000000000"},
      {"h = -2147483647 - 1;\n  for (i = 5; i == 5; i = i - h) g = g + 1;\n  r = i;", "variant", "2147483653"},
      // bounds that are no integer, counters of other kinds
      {"x = 3.5;\n  for (i = 0; i < x; i++) r = r + 1;", "integer", "4"},
      {"gf = 2.0;\n  for (i = 5; i >= gf; i--) r = r + 1;", "integer", "4"},
      {"x = 0.5;\n  for (k = 0; k < 4; k++) x = x + 1;\n  r = x;\n  for (x = 0.5; x < 3; x++) r = r + 1;", "float",
       "7,5"},
      {"d = f + 1;\n  e = f + 5;\n  while (d < e) d++;\n  v = d - f;\n  r = v;", "variant", "5"},
      // bounds with a constant added or subtracted, either side; their
      // arithmetic overflowing or giving a real takes the plain test
      {"k = 6;\n  for (i = 0; i < k - 1; i++) r = r * 10 + i;", "integer", "1234"},
      {"k = 2;\n  for (i = 0; i <= k + 2; i++) r = r * 10 + i;", "integer", "1234"},
      {"g = 10;\n  for (i = 0; i < g - 3; i = i + 2) r = r * 10 + i;", "integer", "246"},
      {"k = 5;\n  for (i = 9; k - 1 < i; i--) r = r * 10 + i;", "integer", "98765"},
      {"k = 5;\n  for (i = 0; k + 1 > i; i++) r = r + 1;\n  i = 0;\n  while (i != k + 2) i++;\n  r = r * 10 + i;",
       "integer", "67"},
      {"k = 2147483647;\n  i = 2147483640;\n  while (i < k + 1) i++;\n  r = i;", "variant", "2147483648"},
      {"k = -2147483647 - 1;\n  i = 3;\n  while (i > k - 1) i = i - 1000000000;\n  r = i;", "variant",
       "-2999999997"},
      {"x = 4.5;\n  for (i = 0; i < x - 1; i++) r = r + 1;", "integer", "4"},
      // jumps into the loop's test from elsewhere: continue to the test,
      // two steps sharing one test, a break past it
      {"while (k < 10) {\n    if (k == 2) { k = k + 3; continue; }\n    r = r + k;\n    k++;\n  }", "integer",
       "36"},
      {"for (i = 0; i < 10; i++) {\n    if (i == 3) continue;\n    if (i == 8) break;\n    r = r + i;\n  }",
       "integer", "25"},
  });
}

// A plain Jump to the start of a record (the end of a loop's body, of an
// if's branch, of a while's body) starts a copy of that record, which runs
// from the Jump: the same operation, the same checks, and where it leaves
// its fast path the Jump runs alone and the record after it.
TEST_F(Records, JumpsIntoARecordRunIt) {
  const auto copies = [&](const std::string& body) {
    std::string s;
    for (const auto& c : RecordsOf(body, true)) s += c + "; ";
    return s;
  };
  EXPECT_EQ(copies("for (i = 0; i < k; i++) r = r + i;"), "copy of rLoopStep d=frame step=1 c=frame; ");
  EXPECT_EQ(copies("if (k > 0) r = 1; else r = 2;\n  r = r + k;"), "copy of rAdd a=global b=frame d=global; ");
  // a Jump to anything else than a record's start
  EXPECT_EQ(copies("if (k > 0) r = 1; else r = 2;"), "");
  ExpectRows({
      {"for (i = 0; i < 10; i++) r = r + i;", "integer", "45"},
      {"k = 3;\n  if (k > 0) r = 1; else r = 2;\n  r = r + k;", "integer", "4"},
      // a bound that is no integer: the copy goes on to the test's own
      // instructions
      {"x = 4.5;\n  for (i = 0; i < x - 1; i++) r = r + 1;", "integer", "4"},
      // a sum that overflows into a real where the copy runs it
      {"k = 2147483647;\n  if (k > 0) r = 1; else r = 2;\n  r = r + k;", "integer", "2147483648"},
      // an index outside the bounds in a copy of an element's record: the
      // error where the plain instructions raise it
      {"k = 7;\n  if (k > 0) r = 1; else r = 2;\n  r = a[k];", "integer", "Row.WZN"},
  });
}

// A loop's step record spends the run's budget where the plain jumps do:
// run whole and one instruction at a time with the same small budget, the
// run stops with the same error and units spent, whatever the length of the
// loop's test. Compiled loops jump back from their step; the module made by
// hand jumps back from its test ("LoadLocal 1; LoadLocal 3; PushConst 1;
// Sub; Lt; JumpIfTrue body"), and stops just past that jump.
TEST_F(Records, LoopStepsSpendTheBudgetAsThePlainJumps) {
  const auto expectSame = [](const std::string& path, int label, std::int32_t stopsAt) {
    for (const std::uint64_t budget : {1u, 2u, 3u, 7u}) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      auto whole = vmtest::LoadInto(path);
      auto stepped = vmtest::LoadInto(path);
      whole->RunBudget = stepped->RunBudget = budget;
      const wholestepped::Outcome w = wholestepped::RunWhole(*whole, label, {});
      const wholestepped::Outcome s = wholestepped::RunStepped(*stepped, label, {});
      EXPECT_NE(w.error, "");
      EXPECT_EQ(w.error, s.error);
      if (stopsAt >= 0) {
        EXPECT_EQ(whole->ErrorPC, stopsAt);
      }
      EXPECT_EQ(whole->BudgetSpent, stepped->BudgetSpent);
      // What a program can see: the slots up to sp, the globals.
      ASSERT_EQ(w.sp, s.sp);
      const auto seen = static_cast<std::ptrdiff_t>(std::min<std::size_t>(std::max(0, s.sp) + 1, s.slots.size()));
      EXPECT_EQ(std::vector<std::string>(w.slots.begin(), w.slots.begin() + seen),
                std::vector<std::string>(s.slots.begin(), s.slots.begin() + seen));
      EXPECT_EQ(w.globals, s.globals);
    }
  };
  for (const char* body : {"k = 50;\n  for (i = 0; i < k - 1; i++) r = r + i;",
                           "k = 50;\n  for (i = 0; k + 1 > i; i = i + 2) r = r + i;",
                           "k = 50;\n  for (i = 0; i < k; i++) r = r + i;", "k = 50;\n  while (i < k - 1) i++;",
                           // the body's Jump back starts a copy of the step's record
                           "for (i = 0; i < 50; i++) { g = i; k = i; }",
                           // the Nops at the ends of nested ifs, then the Jump back
                           "for (i = 0; i < 50; i++) {\n    if (i < 10) g = 1;\n    else if (i < 20) g = 2;\n"
                           "    else if (i < 30) k++;\n    else k = k + i;\n  }"}) {
    SCOPED_TRACE(body);
    const std::string src = Program(body);
    ASSERT_EQ(Compile(src), "");
    expectSame(ModuleFileFor(src), -1, -1);
  }
  testasm::ModuleAsm a;
  const int entry = a.Here();
  const int body = a.NewLabel(), test = a.NewLabel();
  a.Op(opEnter);
  a.Op(opPushInt).Op(opPushInt);  // local 1: the counter, local 2: the turns
  a.Op(opPushConst, a.ConstInt(50));  // local 3: the bound
  a.Op(opJump, test);
  a.Place(body);
  a.Op(opRefLocal, 2).Op(opIncRef).Op(opPop);
  const int step = a.Here();
  a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop);
  a.Op(opJump, test);
  a.Place(test);
  a.Op(opLoadLocal, 1).Op(opLoadLocal, 3).Op(opPushConst, a.ConstInt(1)).Op(opSub);
  a.Op(opLt);
  const std::int32_t testEnd = a.Offset() + 3;
  a.Op(opJumpIfTrue, body);
  a.Op(opLoadLocal, 2);
  a.Op(opReturnValue, 0);
  const auto path = dir_ / "Back.WZN";
  const auto bytes = a.Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto runner = vmtest::LoadInto(path.string());
  const Decoded d = Decode(*runner->CurrentModule);
  const auto at = static_cast<std::size_t>(runner->CurrentModule->LabelTargets[static_cast<std::size_t>(step)]);
  ASSERT_LT(at, d.map.size());
  EXPECT_EQ(d.map[at], vmfuse::rLoopStep);
  EXPECT_EQ(wholestepped::Both(path.string(), entry).slots[2], "3:49");
  expectSame(path.string(), entry, testEnd);
}

// A text stored into an element lets go of the text the element held
// before, and an element overwritten lets go of its own: the holders' counts
// stay exact.
TEST_F(Records, ElementStoresCountTheTextsHolders) {
  const std::string src = Put("Texts.z",
                              "program(\"Texts\", 1) {\nvar string s, t;\nvar integer g;\n\nmain\n{\n"
                              "  var variant va[3];\n  var string names[3];\n  var integer i;\n"
                              "  s = \"a\";\n  s = s + \"b\";\n  t = s + \"c\";\n  g = 1;\n"
                              "  for (i = 0; i < 3; i++) {\n    va[g] = s;\n    va[g] = t;\n    va[g] = 1;\n"
                              "    names[g] = t;\n    names[g] = s;\n    names[0] = names[g];\n"
                              "    va[0] = va[g];\n    names[g] = names[g];\n  }\n  va[g] = s;\n}\n}\n");
  // Globals: the result, s, t, g.
  EXPECT_EQ(TextsHeldAlone(src), (std::vector<std::string>{"", "ab", "abc", "1"}));
}

// A text local pushed as a call's argument, over a slot that owns nothing
// (the first turn) and over one that still holds the text of the turn
// before: once the stack lets go of its copies, the global that took the
// text holds it alone.
TEST_F(Records, TextLocalsPushedCountTheirHolders) {
  const std::string src = Put("Pushed.z",
                              "program(\"Pushed\", 1) {\nvar string s;\nvar integer g;\n\n"
                              "func integer Len(string x)\n{\n  return 1;\n}\n\nmain\n{\n"
                              "  var string t;\n  var integer i;\n  t = \"a\";\n  t = t + \"b\";\n"
                              "  for (i = 0; i < 3; i++) g = g + Len(t) + Len(t);\n  s = t;\n  t = \"\";\n}\n}\n");
  // Globals: the result, s, g.
  EXPECT_EQ(TextsHeldAlone(src), (std::vector<std::string>{"", "ab", "6"}));
}

// An array held by two locals (a second holder copied onto the stack, as a
// module may do): a store, an increment or an update through one, as a record, copies
// the array first, so the other keeps what it held; held alone, the element
// changes in place. Integers and variants, the value a constant integer or
// a text, the index a variable or computed ("g + 0"); whole and one
// instruction at a time.
TEST_F(Records, SharedArraysCopyBeforeTheRecordsWrite) {
  enum Write { kStore, kIncrement, kText, kUpdate, kCopy };
  for (const Opcode make : {opNewIntArray, opNewVariantArray}) {
    for (const Write write : {kStore, kIncrement, kText, kUpdate, kCopy}) {
      if (write == kText && make == opNewIntArray) continue;
      for (const bool shared : {false, true}) for (const bool computed : {false, true}) {
        if (computed && write == kIncrement) continue;
        SCOPED_TRACE(::testing::Message() << int(make) << " write " << int(write) << " shared " << shared
                                          << " computed " << computed);
        testasm::ModuleAsm a;
        const int g = a.Global("g", "integer");
        const int entry = a.Here();
        a.Op(opEnter).Op(opPushInt);                          // local 1: the result
        a.Op(make, 3);                                        // local 2: the array
        if (make == opNewVariantArray)  // an integer in the element written
          a.Op(opPushConst, a.ConstInt(1)).Op(opRefLocalElem, 2).Op(opPushConst, a.ConstInt(0)).Op(opAssign).Op(opPop);
        if (write == kCopy)  // the element copied: "a[2] = 7;"
          a.Op(opPushConst, a.ConstInt(2)).Op(opRefLocalElem, 2).Op(opPushConst, a.ConstInt(7)).Op(opAssign).Op(opPop);
        if (shared) a.Op(opLoadLocal, 2);                     // local 3: its second holder
        else a.Op(opPushInt);
        a.Op(opRefGlobal, g).Op(opPushConst, a.ConstInt(1)).Op(opAssign).Op(opPop);
        const int zero = a.ConstInt(0);
        const auto index = [&] {
          a.Op(opLoadGlobal, g);
          if (computed) a.Op(opPushConst, zero).Op(opAdd);
        };
        if (write == kCopy) a.Op(opLoadGlobal, g);  // the element written at a plain index
        else index();
        a.Op(opRefLocalElem, 2);
        if (write == kCopy) {  // "a[g] = a[2];", or "a[g] = a[2 + 0];"
          a.Op(opPushConst, a.ConstInt(2));
          if (computed) a.Op(opPushConst, zero).Op(opAdd);
          a.Op(opLoadLocalElem, 2).Op(opAssign).Op(opPop);
        } else if (write == kIncrement) {
          a.Op(opIncRef).Op(opPop);
        } else if (write == kUpdate) {  // "a[g] = a[g] + 5;"
          index();
          a.Op(opLoadLocalElem, 2).Op(opPushConst, a.ConstInt(5)).Op(opAdd).Op(opAssign).Op(opPop);
        } else {
          a.Op(opPushConst, write == kText ? a.ConstString("t") : a.ConstInt(5)).Op(opAssign).Op(opPop);
        }
        // The result: the second holder's element, or the array's own.
        a.Op(opRefLocal, 1).Op(opLoadGlobal, g).Op(opLoadLocalElem, shared ? 3 : 2).Op(opAssign).Op(opPop);
        a.Op(opLoadLocal, 1).Op(opReturnValue, 0);
        const auto path = dir_ / ("Shared" + std::to_string(int(make)) + "w" + std::to_string(int(write)) +
                                  (shared ? "s" : "") + (computed ? "c" : "") + ".WZN");
        const auto bytes = a.Bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        auto runner = vmtest::LoadInto(path.string());
        const Decoded d = Decode(*runner->CurrentModule);
        std::vector<std::string> kinds;
        for (const auto& r : d.records) kinds.push_back(vmfuse::DispatchName(d.map[static_cast<std::size_t>(r.start)]));
        const std::string kind = std::string(write == kIncrement ? "rIncDecElem"
                                             : write == kUpdate  ? "rElemUpdate"
                                             : write == kCopy    ? "rCopyElem"
                                                                 : "rStoreElem") +
                                 (computed ? "At" : "");
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end());
        const wholestepped::Outcome o = wholestepped::Both(path.string(), entry);
        EXPECT_EQ(o.error, "");
        if (shared) EXPECT_EQ(o.slots[1], "3:0");
        else EXPECT_EQ(o.slots[1], write == kText ? "256:t" : write == kIncrement ? "3:1" : write == kCopy ? "3:7" : "3:5");
      }
    }
  }
}

// Dates on the paths of integers and floats: compared by their day counts,
// a date plus or less an integer a date, a date less a date a float, date++
// and date-- a day on or back, past 32 bits either way, whole and one
// instruction at a time (f stays the date 0; the type of each slot and
// global is compared too).
TEST_F(Records, DatesTakeTheFastPathsAsTheGenericOperations) {
  ExpectRows({
      {"d = f + 44927;\n  e = d + 30;\n  v = e - d;\n  r = v;", "variant", "30"},
      {"d = f + 1;\n  e = d + 2;\n  i = 3;\n  e = e - i;\n  v = e - f;\n  w = e;\n  r = v;", "variant", "0"},
      {"d = f + 10;\n  e = d + 0;\n  f = d + 1;\n  b = d < f;\n  c = d == e;\n  if (b) r = r + 1;\n"
       "  if (c) r = r + 10;\n  if (d <= e) r = r + 100;\n  if (d != f) r = r + 1000;\n  if (f > d) r = r + 10000;\n"
       "  if (d >= f) r = r + 100000;\n  if (d > e) r = r + 1000000;",
       "integer", "11111"},
      {"dates[1] = d + 5;\n  dates[2] = d + 7;\n  e = d + 6;\n  i = 1;\n"
       "  if (dates[i] < e) r = r + 1;\n  if (dates[i + 1] <= e) r = r + 10;\n  if (dates[2] > e) r = r + 100;\n"
       "  if (dates[i] + 1 == e) r = r + 1000;\n  while (dates[i] <= e) i++;\n  r = r + i * 10000;",
       "integer", "21101"},
      {"d = f + 1;\n  d++;\n  d++;\n  d--;\n  dates[1] = d;\n  i = 1;\n  dates[i]++;\n  dates[i]++;\n"
       "  dates[i]--;\n  dates[i]++;\n  v = dates[i] - f;\n  r = v;",
       "variant", "4"},
      // past 32 bits either way: the day counts stay doubles
      {"d = f + 2147483647;\n  d = d + 1;\n  d++;\n  i = 2147483647;\n  d = d + i;\n  v = d - f;\n  r = v;",
       "variant", "4294967296"},
      {"i = -2147483647 - 1;\n  d = f + i;\n  d = d - 1;\n  d--;\n  e = d - i;\n  v = e - f;\n  r = v;", "variant",
       "-2"},
  });
}

// A jump that lands between a run's first instruction and its consumer:
// the run's tail runs as plain instructions there, and the record at the
// run's start still runs when the code reaches it from before.
TEST_F(Records, JumpIntoTheMiddleOfARun) {
  testasm::ModuleAsm a;
  const int entry = a.Here();
  const int mid = a.NewLabel();
  const int done = a.NewLabel();
  a.Op(opEnter);
  a.Op(opPushInt);                      // the result: local 1
  a.Op(opPushConst, a.ConstInt(10));    // local 2
  a.Op(opRefLocal, 1);                  // r1 = local2 + 5 (a run of four)
  a.Op(opLoadLocal, 2);
  a.Place(mid);                         // ... landed on by the jump below
  a.Op(opPushConst, a.ConstInt(5));
  a.Op(opAdd);
  a.Op(opAssign);
  a.Op(opPop);
  a.Op(opLoadLocal, 1);
  a.Op(opPushConst, a.ConstInt(100));
  a.Op(opGt);
  a.Op(opJumpIfTrue, done);
  a.Op(opRefLocal, 1);                  // the same depth as at `mid`: ref, value
  a.Op(opLoadLocal, 1);
  a.Op(opPushConst, a.ConstInt(50));
  a.Op(opMul);
  a.Op(opJump, mid);
  a.Place(done);
  a.Op(opLoadLocal, 1);
  a.Op(opReturnValue, 0);
  const auto path = dir_ / "Mid.WZN";
  const auto bytes = a.Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const wholestepped::Outcome o = wholestepped::Both(path.string(), entry);
  EXPECT_EQ(o.error, "");
  // 10 + 5 = 15, then 15 * 50 + 5 = 755.
  EXPECT_EQ(o.slots[1], "3:755");
}

// A loop step made from code no compiler wrote: the loop is entered in the
// middle of its test (the counter pushed before a jump there), and the
// bound is an integer, a real or a text constant; the record and the plain
// instructions give the same count, or the same error.
TEST_F(Records, LoopStepEnteredInsideItsTest) {
  const struct {
    int kind;  // 0 an integer bound, 1 a real, 2 a text
    const char* counted;  // local 2 at the end, or "" for an error
  } rows[] = {{0, "3:5"}, {1, "3:3"}, {2, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    testasm::ModuleAsm a;
    const int entry = a.Here();
    const int body = a.NewLabel(), mid = a.NewLabel(), done = a.NewLabel();
    const int bound = row.kind == 0 ? a.ConstInt(5) : row.kind == 1 ? a.ConstDouble(2.5) : a.ConstString("x");
    a.Op(opEnter);
    a.Op(opPushInt);  // local 1: the counter
    a.Op(opPushInt);  // local 2: the turns counted
    a.Op(opLoadLocal, 1);
    a.Op(opJump, mid);
    a.Place(body);
    a.Op(opRefLocal, 2).Op(opIncRef).Op(opPop);
    const int step = a.Here();
    a.Op(opRefLocal, 1).Op(opIncRef).Op(opPop);
    const int test = a.NewLabel();
    a.Op(opJump, test);
    a.Place(test);
    a.Op(opLoadLocal, 1);
    a.Place(mid);
    a.Op(opPushConst, bound);
    a.Op(opLt);
    a.Op(opJumpIfTrue, body);
    a.Place(done);
    a.Op(opLoadLocal, 2);
    a.Op(opReturnValue, 0);
    const auto path = dir_ / "Inside.WZN";
    const auto bytes = a.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto runner = vmtest::LoadInto(path.string());
    const Decoded d = Decode(*runner->CurrentModule);
    const auto at = static_cast<std::size_t>(runner->CurrentModule->LabelTargets[static_cast<std::size_t>(step)]);
    ASSERT_LT(at, d.map.size());
    EXPECT_EQ(d.map[at], vmfuse::rLoopStep);
    const wholestepped::Outcome o = wholestepped::Both(path.string(), entry);
    if (*row.counted) {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.slots[2], row.counted);
    } else {
      EXPECT_NE(o.error, "");
    }
  }
}

// A loop's test whose bound is the slot the test itself pushed (the
// counter's copy, above the depth where the step starts) makes no loop
// record: the step's run never writes that slot, which holds here the 100
// left by an earlier push. The plain test compares the counter, a global,
// with its copy and leaves the loop after one turn.
TEST_F(Records, LoopBoundAboveTheStepsDepthMakesNoRecord) {
  testasm::ModuleAsm a;
  const int g = a.Global("g", "integer");  // the counter
  const int entry = a.Here();
  const int body = a.NewLabel(), test = a.NewLabel();
  a.Op(opEnter);
  a.Op(opPushInt);  // local 1
  a.Op(opPushInt);  // local 2: the turns counted
  a.Op(opPushConst, a.ConstInt(100)).Op(opPop);
  a.Op(opJump, body);
  a.Place(body);
  a.Op(opRefLocal, 2).Op(opIncRef).Op(opPop);
  const int step = a.Here();
  a.Op(opRefGlobal, g).Op(opIncRef).Op(opPop);
  a.Op(opJump, test);
  a.Place(test);
  a.Op(opLoadGlobal, g);
  a.Op(opLoadLocal, 3);
  a.Op(opLt);
  a.Op(opJumpIfTrue, body);
  a.Op(opLoadLocal, 2);
  a.Op(opReturnValue, 0);
  const auto path = dir_ / "Above.WZN";
  const auto bytes = a.Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto runner = vmtest::LoadInto(path.string());
  const Decoded d = Decode(*runner->CurrentModule);
  ASSERT_TRUE(vmtest::Proven(*runner->CurrentModule, entry));
  const auto at = static_cast<std::size_t>(runner->CurrentModule->LabelTargets[static_cast<std::size_t>(step)]);
  EXPECT_NE(d.map[at], vmfuse::rLoopStep);
  const wholestepped::Outcome o = wholestepped::Both(path.string(), entry);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.slots[1], "3:1");
}

// Records run only where the run is lean. Entered at another depth than the
// proof's, a function runs its records' instructions one by one (the map's
// entries from before the records), leaving every slot above sp as single
// steps do: here the global's copy that "LoadLocal 2" reads back.
TEST_F(Records, CodeEnteredAtAnotherDepthRunsThePlainInstructions) {
  testasm::ModuleAsm a;
  const int g = a.Global("g", "variant");
  const int main = a.Here(), inside = a.NewLabel();
  a.Op(opEnter).Op(opPushInt).Op(opPushInt);
  a.Place(inside);
  a.Op(opRefGlobal, g).Op(opPushConst, a.ConstInt(5)).Op(opAssign).Op(opPop);
  a.Op(opPushConst, a.ConstInt(7)).Op(opLoadGlobal, g).Op(opAdd).Op(opPop);
  a.Op(opLoadLocal, 2).Op(opReturnValue, 0);
  const auto path = dir_ / "Depth.WZN";
  const auto bytes = a.Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto runner = vmtest::LoadInto(path.string());
  const Decoded d = Decode(*runner->CurrentModule);
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_EQ(wholestepped::Both(path.string(), main).slots[1], "3:0");
  EXPECT_EQ(wholestepped::Both(path.string(), inside).slots[1], "3:5");
}

class TextCalls : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    vmtest::gTestLibrary = testlib::RegisterTextMethods;
    testlib::gTextMethodCalls = 0;
  }
  void TearDown() override {
    vmtest::gTestLibrary = nullptr;
    for (TFunCallback& routine : macro::gLoopRoutines) routine = nullptr;
    Records::TearDown();
  }
};

// A call of Length, SubString or Pos is one record: its value into a
// variable, or left on the stack for what uses it (a comparison, another
// call, an operation); the text's push that a fused step makes with the one
// before it takes that push in.
TEST_F(TextCalls, DecodeAsOneRecord) {
  ExpectKind("rTextCall", {
      {"i = s.Length();", "rTextCall Length a=frame into d=frame"},
      {"g = s.Pos(t);", "rTextCall Pos a=frame b=frame into d=global"},
      {"t = s.SubString(i, 1);", "rTextCall SubString a=frame b=frame c=const into d=frame"},
      // Pos of a part: one record, the part never made; the lone Pos
      // after it is where the part's plain call returns
      {"k = t.Pos(s.SubString(i, 1));",
       "rTextCall PosOfPart a=frame b=frame c=const in t=frame into d=frame"
       "rTextCall Pos a=frame b=frame"},
      {"k = names[i].Length();", "rTextCall Length a=frame"},
      {"i = s.Length() + 1;", "rTextCall Length a=frame after ref d=frame"},
      {"names[0] = names[1].SubString(i, 1) + t;", "rTextCall SubString a=frame b=frame c=const"},
      {"g = s.Pos(t) - 1;", "rTextCall Pos a=frame b=frame"},
      // a function: its result slot's push taken in
      {"k = StringGetChar(s, i);", "rTextCall CharCode a=frame b=frame into d=frame"},
      {"g = StringGetChar(names[1], 2) * 10;", "rTextCall CharCode a=frame b=const"},
      {"k = StringGetChar(s, i + 1);", "rTextCall CharCode a=frame b=frame"},
  });
  // A loop's test against a text's length is the loop step's.
  ExpectKind("rLoopStep", {
      {"for (i = 1; i <= s.Length(); i++) k++;", "rLoopStep d=frame step=1 c=frame.Length()"},
      {"for (g = 0; names[1].Length() > g; g++) k++;", ""},
      {"while (k < s.Length() + 1) k++;", ""},
  });
  ExpectKind("rTextCallJump", {
      {"if (s.SubString(i, 2) == t) k = 1;", "rTextCallJump SubString a=frame b=frame c=const == x=frame"},
      {"if (i > s.Length()) k = 1;", "rTextCallJump Length a=frame after d=frame > left d=frame"},
      {"while (k <= s.Length()) k = k * 2 + 1;", "rTextCallJump Length a=frame after d=frame <= left d=frame"},
      {"if (t.Pos(s.SubString(i, 1)) == 0) k = 1;",
       "rTextCallJump PosOfPart a=frame b=frame c=const in t=frame == x=const"
       "rTextCallJump Pos a=frame b=frame == x=const"},
      {"if (s.Length() != g) k = 1;", "rTextCallJump Length a=frame != x=global"},
      {"b = s.Length() > 3;", ""},
      // no jump after the comparison: its truth stays for `and`, `or`
      {"if (s.Length() > 3 and k > 0) k = 1;", "rTextCallJump Length a=frame > x=const kept"},
      {"b = k > 0 and s.SubString(i, 1) == t;", "rTextCallJump SubString a=frame b=frame c=const == x=frame kept"},
      {"b = s.Pos(t) == 0 or k > 0;", ""},
      {"if (k > 0 or t != s.SubString(i, 2)) k = 1;",
       "rTextCallJump SubString a=frame b=frame c=const after d=frame != left d=frame kept"},
      {"if (StringGetChar(s, i) == 44) k = 1;", "rTextCallJump CharCode a=frame b=frame == x=const"},
      {"while (k < StringGetChar(s, 1)) k++;", "rTextCallJump CharCode a=frame b=const < left d=frame"},
  });
}

// The calls run whole and one instruction at a time: parts inside, across
// and outside the text, the empty text, a text cut into itself, a text
// element; their values compared and jumped on; character tests over a
// text in a loop. (The compiler lets only a text be the object, and only
// arguments of the routine's own kinds be passed.)
TEST_F(TextCalls, OnAndOffTheirFastPath) {
  ExpectRows({
      {"s = \"abcdef\";\n  r = s.SubString(2, 3) + s.SubString(0, 3) + s.SubString(5, 9) + s.SubString(2, -1) + "
       "s.SubString(7, 1);",
       "string", "bcdef"},
      {"s = \"abcdef\";\n  s = s.SubString(2, 3);\n  r = s + s.SubString(3, 1);", "string", "bcdd"},
      {"r = s.Length() * 100 + s.Pos(\"\") * 10 + t.Pos(s);", "integer", "0"},
      {"s = \"abcabc\";\n  t = \"ca\";\n  r = s.Length() * 100 + s.Pos(t) * 10 + s.Pos(\"x\");", "integer", "630"},
      {"names[1] = \"xyz\";\n  r = names[1].Length() * 10 + names[1].Pos(\"z\");", "integer", "33"},
      {"s = \"abcd\";\n  i = s.Length() + 1;\n  k = s.Pos(\"c\") - 1;\n  r = i * 10 + k;", "integer", "52"},
      {"s = \"a,b,,c\";\n  for (i = 1; i <= s.Length(); i++) if (s.SubString(i, 1) == \",\") k++;\n  r = k;",
       "integer", "3"},
      {"s = \"abc\";\n  if (s.Length() > 2) k = 1;\n  if (3 < s.Length()) k = k + 10;\n"
       "  if (s.SubString(2, 1) != \"b\") k = k + 100;\n  if (s.Pos(\"c\") >= 3) k = k + 1000;\n  r = k;",
       "integer", "1001"},
      {"s = \"abc\";\n  t = \"ab\";\n  if (s.SubString(1, 2) == t) r = \"same\"; else r = \"other\";", "string",
       "same"},
      // parts in order: alike past eight bytes, the other operand on
      // either side, a part that begins the other
      {"s = \"abcdefghijklmno\";\n  t = \"abcdefghijz\";\n  if (s.SubString(1, 11) < t) k = 1;\n"
       "  if (t > s.SubString(1, 11)) k = k + 10;\n  if (s.SubString(2, 2) > \"bb\") k = k + 100;\n"
       "  if (\"bcd\" <= s.SubString(2, 2)) k = k + 1000;\n  if (s.SubString(2, 2) < \"bcd\") k = k + 10000;\n"
       "  b = t <= s.SubString(1, 11) or k < 0;\n  if (not b) k = k + 100000;\n  r = k;",
       "integer", "110111"},
      // truths kept for `and` and `or`, each side deciding
      {"s = \"abcd\";\n  t = \"c\";\n  if (s.Length() > 3 and k == 0) k = 1;\n"
       "  b = k > 0 and s.SubString(3, 1) == t;\n  if (b) k = k + 10;\n"
       "  if (k > 100 or t != s.SubString(2, 2)) k = k + 100;\n"
       "  if (k > 1000 or t != s.SubString(3, 1)) k = k + 1000;\n"
       "  b = s.Pos(t) == 0 or k < 0;\n  if (not b) k = k + 10000;\n  r = k;",
       "integer", "10111"},
      {"s = \"abc\";\n  k = 2;\n  b = k < s.Length() or k > 5;\n  if (b) k = k + 10;\n"
       "  b = 4 <= s.Length() or k < 0;\n  if (b) k = k + 100;\n  r = k;",
       "integer", "12"},
      // the loop's bound a text's length, the text growing and emptied
      {"s = \"ab\";\n  for (i = 1; i <= s.Length(); i++) if (s.Length() < 6) s = s + \"x\";\n  k = i;\n"
       "  t = \"\";\n  for (i = 1; i <= t.Length(); i++) k = k + 100;\n  r = k * 10 + s.Length();",
       "integer", "76"},
      {"s = \"hello\";\n  while (k < s.Length()) {\n    k++;\n    if (s.SubString(k, 1) == \"l\") i++;\n  }\n"
       "  r = k * 10 + i;",
       "integer", "52"},
      {"t = \"0123456789\";\n  s = \"12a4x6\";\n  for (i = 1; i <= s.Length(); i++)\n"
       "    if (t.Pos(s.SubString(i, 1)) == 0) k++;\n  r = k;",
       "integer", "2"},
      // Pos of a part: found, not found, the empty part, a part of the
      // text sought in; as a value, a truth kept and a test
      {"t = \"0123456789\";\n  s = \"7x3\";\n  k = t.Pos(s.SubString(1, 1));\n  i = t.Pos(s.SubString(2, 1));\n"
       "  r = k * 100000 + i * 10000 + t.Pos(s.SubString(3, 1)) * 1000 + t.Pos(s.SubString(9, 1)) * 100 +\n"
       "      t.Pos(s.SubString(1, 0)) * 10 + s.Pos(s.SubString(2, 2));",
       "integer", "804002"},
      // character codes: a text walked, digits read into a number, the
      // code as a value, a truth kept and a test; positions 0 and past the
      // end are the routine's range error
      {"s = \"12a4,5\";\n  for (i = 1; i <= s.Length(); i++) {\n    k = StringGetChar(s, i);\n"
       "    if (k >= 48 and k <= 57) g = g * 10 + k - 48;\n    else if (StringGetChar(s, i) == 44) h = h + 1;\n"
       "    b = StringGetChar(s, i) > 96 or k < 0;\n    if (b) h = h + 100;\n  }\n"
       "  r = g * 1000 + h + StringGetChar(s, 3) * 10000000;",
       "integer", "971245101"},
      {"s = \"ab\";\n  r = StringGetChar(s, 0);", "integer", "Row.WZN"},
      {"s = \"ab\";\n  i = 3;\n  if (StringGetChar(s, i) == 98) r = 1;", "integer", "Row.WZN"},
      {"t = \"aeiou\";\n  s = \"education\";\n  for (i = 1; i <= s.Length(); i++) {\n"
       "    b = t.Pos(s.SubString(i, 1)) == 0 or i > 8;\n    if (b) k = k + 10;\n"
       "    if (t.Pos(s.SubString(i, 1)) > 2) k++;\n  }\n  r = k;",
       "integer", "43"},
  });
}

// Each part a call makes and each text it is cut from keep their holders:
// every global holds its text alone once the run's slots are let go of.
TEST_F(TextCalls, PartsCountTheirHolders) {
  const std::string src = Put("Parts.z",
                              "program(\"Parts\", 1) {\nvar string g1, g2, g3, g4;\n\nmain\n{\n"
                              "  var string s, t;\n  var integer i;\n  s = \"abcdefgh\";\n"
                              "  for (i = 1; i <= 3; i++) {\n    g1 = s.SubString(i, 4);\n    t = s;\n"
                              "    g2 = t.SubString(1, 8);\n    g3 = g1.SubString(1, 2);\n"
                              "    g4 = g4 + g3.SubString(1, 1) + t.SubString(i, 1);\n  }\n  s = \"\";\n  t = \"\";\n}\n}\n");
  // Globals: the result, g1 .. g4 (none of one byte: those are shared).
  EXPECT_EQ(TextsHeldAlone(src), (std::vector<std::string>{"", "cdef", "abcdefgh", "cd", "aabbcc"}));
}

// The loop does the routine's work only while the module's table of
// built-ins is the one its records were made against: once an entry is
// added, or entries are moved with no change of their number, the routine
// at the call's index is called again.
TEST_F(TextCalls, AChangedTableCallsTheRoutine) {
  const std::string src = Program("s = \"abc\";\n  for (i = 0; i < 10; i++) k = k + s.Length();\n  r = k;");
  ASSERT_EQ(Compile(src), "");
  for (const bool added : {true, false}) {
    SCOPED_TRACE(added ? "an entry added" : "two entries exchanged and back");
    testlib::gTextMethodCalls = 0;
    auto runner = vmtest::LoadInto(ModuleFileFor(src));
    EXPECT_EQ(wholestepped::RunWhole(*runner, -1, {}).globals[1], "3:30");
    EXPECT_EQ(testlib::gTextMethodCalls, 0);
    const int count = runner->FunList->Count();
    if (added) {
      runner->FunList->RegisterFunction("ZzAdded", testlib::TextLength, PropArgType("integer"));
    } else {
      runner->FunList->Exchange(0, 1);
      runner->FunList->Exchange(0, 1);
      EXPECT_EQ(runner->FunList->Count(), count);
    }
    runner->SP = 0;
    EXPECT_EQ(wholestepped::RunWhole(*runner, -1, {}).globals[1], "3:30");
    EXPECT_EQ(testlib::gTextMethodCalls, 10);
  }
}

// IntToFloat, FloatToInt and Round are records of their own: the value
// into a variable or left in the call's result slot for what uses it; a
// comparison of it stays the plain instructions'.
TEST_F(TextCalls, NumberConversionsDecodeAsOneRecord) {
  ExpectKind("rNumberCall", {
      {"x = IntToFloat(i);", "rNumberCall IntToFloat a=frame into d=frame"},
      {"k = FloatToInt(x);", "rNumberCall FloatToInt a=frame into d=frame"},
      {"gf = Round(x, 2);", "rNumberCall Round a=frame b=const into d=global"},
      {"y = x + IntToFloat(i) * 2.0;", "rNumberCall IntToFloat a=frame"},
      {"k = FloatToInt(x * 100.0 + 0.5);", "rNumberCall FloatToInt a=frame"},
  });
  ExpectKind("rTextCallJump", {{"if (FloatToInt(x) > 3) k = 1;", ""}});
}

// The conversions run whole and one instruction at a time give what the
// routines give: truncation toward zero and past 32 bits, rounding half
// away from zero at either sign (the compiler lets no argument of another
// kind be passed). Where the arguments are of the routines' own kinds the
// loop calls none of them.
TEST_F(TextCalls, NumberConversionsOnAndOffTheirFastPath) {
  ExpectRows({
      {"i = 7;\n  x = IntToFloat(i) / 2.0;\n  r = FloatToInt(x * 10.0) + FloatToInt(-x);", "integer", "32"},
      {"x = -2.9;\n  k = FloatToInt(x);\n  y = 1000000000000000000000.0;\n  i = FloatToInt(y);\n  x = 4294967298.0;\n"
       "  r = k * 1000 + i * 100 + FloatToInt(x);",
       "integer", "-1998"},
      {"x = 2.5;\n  y = -0.125;\n  r = FloatToInt(Round(x, 0) * 1000.0 + Round(y, 2) * 100.0 + Round(1234.5, -2));",
       "integer", "4187"},
      {"for (i = 0; i < 5; i++) x = x + IntToFloat(i) * 0.5;\n  gf = Round(x, 1);\n  r = FloatToInt(gf * 10.0);",
       "integer", "50"},
  });
  const std::string src = Program(
      "for (i = 0; i < 10; i++) {\n    x = x + IntToFloat(i) / 3.0;\n    k = k + FloatToInt(x);\n"
      "    y = Round(x, 2);\n  }\n  r = k + FloatToInt(y * 100.0);");
  ASSERT_EQ(Compile(src), "");
  testlib::gTextMethodCalls = 0;
  auto runner = vmtest::LoadInto(ModuleFileFor(src));
  EXPECT_EQ(wholestepped::RunWhole(*runner, -1, {}).globals[1], "3:1554");
  EXPECT_EQ(testlib::gTextMethodCalls, 0);
}

}  // namespace
