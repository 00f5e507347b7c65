// Fused steps of the instruction loop: a run (which takes the compiler's
// common sequences in one step) must leave exactly what single steps leave
// (one instruction at a time, never fused): the same result or error with the
// same line, the same sp, stack slots (those above sp included, unless the
// module passes the stack-depth proof) and globals.
// Rows cover each fused sequence on its fast path and on every way off it:
// other value kinds, overflow to real, stack limits, slots out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "macro/runtime/dispatchmap.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "macro/runtime/vmops.h"
#include "macro/runtime/vmsteps.h"
#include "platform/rtl/variant_fast.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/allocatedbytes.h"
#include "tests/macro/runtime/compilerun.h"
#include "tests/macro/runtime/moduleasm.h"
#include "tests/macro/runtime/vmhelpers.h"
#include "tests/macro/runtime/wholestepped.h"

using namespace macro;
using testasm::ModuleAsm;
using vmtest::LoadInto;
using vmtest::Proven;
using vmtest::Show;

namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// An assembler that gives every instruction its own source line, so that an
// error's line names the failing instruction.
struct Prog {
  ModuleAsm a;
  int line = 1;
  Prog& Op(Opcode op) {
    a.Line(line++);
    a.Op(op);
    return *this;
  }
  Prog& Op(Opcode op, int x) {
    a.Line(line++);
    a.Op(op, x);
    return *this;
  }
  Prog& Op(Opcode op, int x, int y) {
    a.Line(line++);
    a.Op(op, x, y);
    return *this;
  }
  // The constant table entry of a float, an integer or (any other value) a text.
  int Const(const Variant& v) {
    if (v.Type() == varDouble) return a.ConstDouble(v.VDouble());
    if (v.Type() == varInteger) return a.ConstInt(v.VInteger());
    return a.ConstString(v.AsString());
  }
};

using wholestepped::Both;
using wholestepped::Outcome;
using wholestepped::RunStepped;
using wholestepped::RunWhole;

class FusedSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-fused");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }

  Outcome Both(const Prog& p, int label, const std::vector<Variant>& args = {}) {
    const auto path = dir_ / ("T" + std::to_string(files_++) + ".WZN");
    const auto bytes = p.a.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return wholestepped::Both(path.string(), label, args);
  }

  // A test that ends in a jump to `taken` when it holds (built by `test`
  // after an optional Enter), in a program that returns 1 when the jump is
  // not taken and 2 when it is, run whole and step by step.
  Outcome TwoWays(bool enter, const std::function<void(Prog&, int taken)>& test) {
    return Entered(enter, [&](Prog& p) {
      const int taken = p.a.NewLabel();
      test(p, taken);
      p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
      p.a.Place(taken);
      p.Op(opPushConst, p.a.ConstInt(2)).Op(opReturnValue, 0);
    });
  }
  // The program `body` builds, after an Enter when `enter` (a function: lean
  // where the proof holds), run whole and step by step from its start.
  Outcome Entered(bool enter, const std::function<void(Prog&)>& body) {
    Prog p;
    const int entry = p.a.Here();
    if (enter) p.Op(opEnter);
    body(p);
    return Both(p, entry);
  }

  // Whether the program passes the stack-depth proof from `label`, so that
  // its steps run lean.
  bool ProvenAt(const Prog& p, int label) {
    const auto path = dir_ / ("P" + std::to_string(files_++) + ".WZN");
    const auto bytes = p.a.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Proven(*LoadInto(path.string())->CurrentModule, label);
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  int files_ = 0;
};

// Pushes a local's first value: the kinds a comparison or an operation meets.
enum class Kind { Int2, Int3, Real2, Real25, Str2, Str10, True, Date0 };
void PushValue(Prog& p, Kind k) {
  ModuleAsm& a = p.a;
  switch (k) {
    case Kind::Int2: p.Op(opPushConst, a.ConstInt(2)); break;
    case Kind::Int3: p.Op(opPushConst, a.ConstInt(3)); break;
    case Kind::Real2: p.Op(opPushConst, a.ConstDouble(2.0)); break;
    case Kind::Real25: p.Op(opPushConst, a.ConstDouble(2.5)); break;
    case Kind::Str2: p.Op(opPushConst, a.ConstString("2")); break;
    case Kind::Str10: p.Op(opPushConst, a.ConstString("10")); break;
    case Kind::True: p.Op(opPushConst, a.ConstBool(true)); break;
    case Kind::Date0: p.Op(opPushDate); break;
  }
}

const Kind kKinds[] = {Kind::Int2, Kind::Int3,  Kind::Real2, Kind::Real25,
                       Kind::Str2, Kind::Str10, Kind::True,  Kind::Date0};
const Opcode kCompares[] = {opEq, opNe, opLt, opGt, opLe, opGe};

// if (left CMP right) return 1 else return 2, with left a local and right a
// constant, a local or (for a global left) a constant; and CMP alone on two
// pushed values before the jump.
TEST_F(FusedSteps, CompareAndJumpOverEveryKindPair) {
  int rows = 0, jumped = 0;
  for (Kind left : kKinds)
    for (Kind right : kKinds)
      for (Opcode cmp : kCompares)
        for (Opcode jump : {opJumpIfFalse, opJumpIfTrue})
          for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(::testing::Message() << "left " << int(left) << " right " << int(right) << " op " << int(cmp)
                                              << " jump " << int(jump) << " form " << form);
            Prog p;
            const int other = p.a.NewLabel();
            const int entry = p.a.Here();
            const int g = p.a.Global("g", "variant");
            if (form == 3) {  // global on the left
              p.Op(opRefGlobal, g);
              PushValue(p, left);
              p.Op(opAssign).Op(opPop);
            } else {
              PushValue(p, left);  // local 1
            }
            if (form == 1 || form == 2) PushValue(p, right);  // local 2
            if (form == 3) p.Op(opLoadGlobal, g);
            else p.Op(opLoadLocal, 1);
            if (form == 1) {
              p.Op(opLoadLocal, 2);
            } else if (form == 2) {
              p.Op(opLoadLocal, 2).Op(opNop);  // CMP and the jump fuse alone
            } else {
              // the right side as a constant: the kinds a constant can have
              ModuleAsm& a = p.a;
              int c = 0;
              switch (right) {
                case Kind::Int2: c = a.ConstInt(2); break;
                case Kind::Int3: c = a.ConstInt(3); break;
                case Kind::Real2: c = a.ConstDouble(2.0); break;
                case Kind::Real25: c = a.ConstDouble(2.5); break;
                case Kind::Str2: c = a.ConstString("2"); break;
                case Kind::Str10: c = a.ConstString("10"); break;
                case Kind::True: c = a.ConstBool(true); break;
                case Kind::Date0: c = a.ConstInt(0); break;
              }
              p.Op(opPushConst, c);
            }
            p.Op(cmp).Op(jump, other);
            p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
            p.a.Place(other);
            p.Op(opPushConst, p.a.ConstInt(2)).Op(opReturnValue, 0);
            const Outcome o = Both(p, entry);
            ++rows;
            if (o.error.empty() && o.slots[1] == "3:2") ++jumped;
          }
  // Both branches were taken many times.
  EXPECT_GT(jumped, rows / 4);
}

// Integer arithmetic that leaves 32 bits goes on in real, inside the fused
// increment, the fused local-and-constant operations and the fused
// assignment statements alike.
TEST_F(FusedSteps, OverflowToRealInsideFusedSteps) {
  const struct {
    const char* name;
    std::function<void(Prog&)> body;  // leaves the result on the stack's top
    const char* result;
  } rows[] = {
      {"x++ at the top",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opLoadLocal, 1);
       },
       "5:2147483648"},
      {"x-- at the bottom",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMinInt)).Op(opRefLocal, 1).Op(opDecRef).Op(opPop).Op(opLoadLocal, 1);
       },
       "5:-2147483649"},
      {"x++ on a string",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstString("41")).Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opLoadLocal, 1);
       },
       "5:42"},
      {"x + constant at the top",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd);
       },
       "5:2147483648"},
      {"x - y at the bottom",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMinInt)).Op(opPushConst, p.a.ConstInt(1));
         p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opSub);
       },
       "5:-2147483649"},
      {"x * x",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(65536)).Op(opLoadLocal, 1).Op(opLoadLocal, 1).Op(opMul); },
       "5:4294967296"},
      {"x * constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(-65536)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(65536)).Op(opMul);
       },
       "5:-4294967296"},
      {"x bitAnd a string",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(14)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("7")).Op(opBitAnd);
       },
       "3:6"},
      {"real x bitOr y",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(8.0)).Op(opPushConst, p.a.ConstInt(3));
         p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opBitOr);
       },
       "3:11"},
      {"x = x + 1 at the top",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opRefLocal, 1).Op(opLoadLocal, 1);
         p.Op(opPushConst, p.a.ConstInt(1)).Op(opAdd).Op(opAssign).Op(opPop).Op(opLoadLocal, 1);
       },
       "5:2147483648"},
      {"x = x - y at the bottom",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(kMinInt)).Op(opPushConst, p.a.ConstInt(1));
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opSub).Op(opAssign).Op(opPop);
         p.Op(opLoadLocal, 1);
       },
       "5:-2147483649"},
      // A value on the top with a constant: each operation, overflow and
      // other kinds on either side.
      {"top + constant at the top",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd); },
       "5:2147483648"},
      {"top - constant",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(5)).Op(opPushConst, p.a.ConstInt(7)).Op(opSub); }, "3:-2"},
      {"top * constant at the bottom",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(kMinInt)).Op(opPushConst, p.a.ConstInt(2)).Op(opMul); },
       "5:-4294967296"},
      {"top bitAnd constant",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(300)).Op(opPushConst, p.a.ConstInt(255)).Op(opBitAnd); }, "3:44"},
      {"top bitOr a string constant",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(8)).Op(opPushConst, p.a.ConstString("3")).Op(opBitOr); }, "3:11"},
      {"real top + constant",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstDouble(0.5)).Op(opPushConst, p.a.ConstInt(2)).Op(opAdd); }, "5:2,5"},
      {"float x * float y",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(1.5)).Op(opPushConst, p.a.ConstDouble(2.5));
         p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opMul);
       },
       "5:3,75"},
      {"float x - float constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(1.5)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstDouble(0.25)).Op(opSub);
       },
       "5:1,25"},
      {"float x + integer constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(1.5)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(2)).Op(opAdd);
       },
       "5:3,5"},
      {"float x bitAnd float y",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(6.0)).Op(opPushConst, p.a.ConstDouble(3.0));
         p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opBitAnd);
       },
       "3:2"},
      {"x rem constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(-17)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opRem);
       },
       "3:-2"},
      {"x mod constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstInt(-17)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opIntDiv);
       },
       "3:-3"},
      {"real x rem constant",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstDouble(17.0)).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opRem);
       },
       "3:2"},
      {"top mod a string constant",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(17)).Op(opPushConst, p.a.ConstString("5")).Op(opIntDiv); },
       "3:3"},
      {"top rem -1 at the top",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opPushConst, p.a.ConstInt(-1)).Op(opRem); }, "3:0"},
      {"top mod -1",
       [](Prog& p) { p.Op(opPushConst, p.a.ConstInt(kMaxInt)).Op(opPushConst, p.a.ConstInt(-1)).Op(opIntDiv); },
       "3:-2147483647"},
      {"two locals pushed",
       [](Prog& p) {
         p.Op(opPushConst, p.a.ConstString("a")).Op(opPushConst, p.a.ConstInt(4));
         p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opPop);
       },
       "256:a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Prog p;
    const int entry = p.a.Here();
    row.body(p);
    p.Op(opReturnValue, 0);
    const Outcome o = Both(p, entry);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.slots[1], row.result);
  }
}

// Floats, and floats against integers, are compared inline: every
// comparison opcode, alone and before a jump, gives what the general
// comparison gives (order tests of an integer and a float compare them as
// floats), NaN, infinities and signed zeros included.
TEST_F(FusedSteps, FloatComparisonsAgreeWithTheGeneralComparison) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<Variant> values = {Variant(1.5),
                                       Variant(-0.0),
                                       Variant(0.0),
                                       Variant(nan),
                                       Variant(inf),
                                       Variant(-inf),
                                       Variant::FromInteger(1),
                                       Variant::FromInteger(2),
                                       Variant(2.0),
                                       Variant(1e300)};
  const auto constant = [](Prog& p, const Variant& v) {
    return v.Type() == varDouble ? p.a.ConstDouble(v.VDouble()) : p.a.ConstInt(v.VInteger());
  };
  for (const Variant& l : values) {
    for (const Variant& r : values) {
      if (l.Type() == varInteger && r.Type() == varInteger) continue;
      for (const Opcode op : kCompares) {
        SCOPED_TRACE(::testing::Message() << Show(l) << " " << int(op) << " " << Show(r));
        // The general comparison; an integer and a float in an order test
        // are both floats.
        const bool mixed = l.Type() != r.Type() && op != opEq && op != opNe;
        const int c = mixed ? vm::Compare(Variant(l.AsDouble()), Variant(r.AsDouble())) : vm::Compare(l, r);
        const bool expected = op == opEq   ? c == 0
                              : op == opNe ? c != 0
                              : op == opLt ? c < 0
                              : op == opGt ? c > 0
                              : op == opLe ? c <= 0
                                           : c >= 0;
        // CMP; JumpIfFalse on two locals, and CMP alone.
        Prog p;
        const int entry = p.a.Here(), no = p.a.NewLabel();
        p.Op(opPushConst, constant(p, l)).Op(opPushConst, constant(p, r));
        p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(op).Op(opJumpIfFalse, no);
        p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
        p.a.Place(no);
        p.Op(opPushConst, p.a.ConstInt(0)).Op(opReturnValue, 0);
        const Outcome jumped = Both(p, entry);
        EXPECT_EQ(jumped.error, "");
        EXPECT_EQ(jumped.slots[1], expected ? "3:1" : "3:0");
        Prog q;
        const int start = q.a.Here();
        q.Op(opPushConst, constant(q, l)).Op(opPushConst, constant(q, r));
        q.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(op).Op(opReturnValue, 0);
        const Outcome alone = Both(q, start);
        EXPECT_EQ(alone.error, "");
        EXPECT_EQ(alone.slots[1], Show(Variant(expected)));
      }
    }
  }
}

// rem and mod by 0 and -1 inside the fused steps fail (or not) as the plain
// instructions do, at their own line.
TEST_F(FusedSteps, RemAndModByZeroAndMinusOne) {
  for (const Opcode op : {opRem, opIntDiv}) {
    for (const std::int32_t left : {7, kMinInt}) {
      for (const std::int32_t divisor : {0, -1}) {
        for (const bool local : {true, false}) {
          SCOPED_TRACE(::testing::Message()
                       << int(op) << " " << left << " by " << divisor << (local ? " local" : ""));
          Prog p;
          const int entry = p.a.Here();
          p.Op(opPushConst, p.a.ConstInt(left));
          if (local) p.Op(opLoadLocal, 1);
          p.Op(opPushConst, p.a.ConstInt(divisor)).Op(op).Op(opReturnValue, 0);
          const Outcome o = Both(p, entry);
          const bool fails = divisor == 0 || left == kMinInt;
          EXPECT_EQ(o.error.empty(), !fails) << o.error;
          if (fails) {
            EXPECT_NE(o.error.find(local ? "Строка: 5" : "Строка: 4"), std::string::npos) << o.error;
          }
        }
      }
    }
  }
}

// "if (x OP c CMP d)" in one step: the remainder (built apart) and the other
// operations, equality and the order tests, the divisors the plain
// instruction handles, a real x; each also after Enter, where it runs lean.
TEST_F(FusedSteps, ArithmeticTestsAndTheirJumps) {
  const struct {
    const char* name;
    Opcode op;
    Variant x;
    std::int32_t c;
    Opcode compare, jump;
    std::int32_t d;
    const char* result;  // 1 when the jump is not taken, 2 when it is; "!" an error at the operation
  } rows[] = {
      {"remainder equal", opRem, Variant::FromInteger(7), 3, opEq, opJumpIfFalse, 1, "3:1"},
      {"remainder not equal", opRem, Variant::FromInteger(9), 3, opEq, opJumpIfFalse, 1, "3:2"},
      {"remainder of a negative", opRem, Variant::FromInteger(-7), 3, opEq, opJumpIfTrue, -1, "3:2"},
      {"remainder less", opRem, Variant::FromInteger(7), 3, opLt, opJumpIfFalse, 2, "3:1"},
      {"remainder unequal", opRem, Variant::FromInteger(7), 3, opNe, opJumpIfFalse, 1, "3:2"},
      {"remainder by -1", opRem, Variant::FromInteger(7), -1, opEq, opJumpIfFalse, 0, "3:1"},
      {"remainder by zero", opRem, Variant::FromInteger(7), 0, opEq, opJumpIfFalse, 0, "!"},
      {"remainder of the bottom by -1", opRem, Variant::FromInteger(kMinInt), -1, opEq, opJumpIfFalse, 0, "!"},
      {"remainder of a real", opRem, Variant::FromDouble(7.0), 3, opEq, opJumpIfFalse, 1, "3:1"},
      {"quotient equal", opIntDiv, Variant::FromInteger(7), 2, opEq, opJumpIfFalse, 3, "3:1"},
      {"quotient greater", opIntDiv, Variant::FromInteger(7), 2, opGt, opJumpIfTrue, 3, "3:1"},
      {"quotient by zero", opIntDiv, Variant::FromInteger(7), 0, opEq, opJumpIfFalse, 0, "!"},
      {"mask equal", opBitAnd, Variant::FromInteger(6), 3, opEq, opJumpIfTrue, 2, "3:2"},
      {"sum at most", opAdd, Variant::FromInteger(6), 3, opLe, opJumpIfFalse, 9, "3:1"},
  };
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
      const Outcome o = TwoWays(enter, [&](Prog& p, int taken) {
        p.Op(opPushConst, p.Const(row.x));
        p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(row.c)).Op(row.op);
        p.Op(opPushConst, p.a.ConstInt(row.d)).Op(row.compare).Op(row.jump, taken);
      });
      if (std::string(row.result) == "!") {
        EXPECT_NE(o.error.find("Строка: " + std::to_string(enter ? 6 : 5)), std::string::npos) << o.error;
      } else {
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.slots[1], row.result);
      }
    }
}

// "if (b and x * x CMP c)": the comparison with the constant goes on into
// the And and its jump when b is a boolean; any other b takes the plain And
// (a text that is no boolean fails there). Each also after Enter (lean).
TEST_F(FusedSteps, SecondPartOfAnAndGoesOnIntoItsJump) {
  const struct {
    const char* name;
    Variant b, x, c;
    Opcode compare, jump;
    const char* result;  // 1 when the jump is not taken, 2 when it is; "!" an error
  } rows[] = {
      {"both true, jump if false", Variant(true), Variant::FromDouble(1.5), Variant::FromDouble(4.0), opLe,
       opJumpIfFalse, "3:1"},
      {"comparison false", Variant(true), Variant::FromDouble(2.5), Variant::FromDouble(4.0), opLe, opJumpIfFalse,
       "3:2"},
      {"first part false", Variant(false), Variant::FromDouble(1.5), Variant::FromDouble(4.0), opLe, opJumpIfFalse,
       "3:2"},
      {"both true, jump if true", Variant(true), Variant::FromInteger(3), Variant::FromInteger(9), opEq,
       opJumpIfTrue, "3:2"},
      {"integers, not equal", Variant(true), Variant::FromInteger(3), Variant::FromInteger(9), opNe, opJumpIfTrue,
       "3:1"},
      {"integer first part", Variant::FromInteger(2), Variant::FromInteger(3), Variant::FromInteger(10), opLt,
       opJumpIfFalse, "3:1"},
      {"text first part", Variant(AnsiString("abc")), Variant::FromInteger(3), Variant::FromInteger(10), opLt,
       opJumpIfFalse, "!"},
      {"mixed kinds compared", Variant(true), Variant::FromInteger(3), Variant::FromDouble(9.5), opLt,
       opJumpIfFalse, "3:1"},
  };
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
      const Outcome o = TwoWays(enter, [&](Prog& p, int taken) {
        const int b = row.b.Type() == varBoolean ? p.a.ConstBool(row.b.VBoolean()) : p.Const(row.b);
        p.Op(opPushConst, b).Op(opPushConst, p.Const(row.x));
        p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opLoadLocal, 2).Op(opMul);
        p.Op(opPushConst, p.Const(row.c)).Op(row.compare).Op(opAnd).Op(row.jump, taken);
      });
      if (std::string(row.result) == "!") {
        EXPECT_NE(o.error, "");
      } else {
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.slots[1], row.result);
      }
    }
}

// "if (i > 5 and (v > w or v < w))" with i = 1: the first comparison
// decides, and the others are not read where they cannot fail. A text
// compared with a number can: it is read as a number, and one that is none
// raises its error as the plain instructions do, whole and step by step
// alike.
TEST_F(FusedSteps, LeavesAfterADecidingLeafAreReadWhereTheyCanFail) {
  const struct {
    const char* name;
    Variant v;
    const char* result;  // 1 when the jump is not taken, 2 when it is; "!" an error
  } rows[] = {
      {"an integer", Variant::FromInteger(3), "3:2"},
      {"a float", Variant::FromDouble(3.5), "3:2"},
      {"a text that is a number", Variant(AnsiString("7")), "3:2"},
      {"a text that is none", Variant(AnsiString("abc")), "!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = TwoWays(true, [&](Prog& p, int taken) {
      p.Op(opPushConst, p.a.ConstInt(1)).Op(opPushConst, p.Const(row.v)).Op(opPushConst, p.a.ConstInt(1));
      // The condition starts where a jump lands, as a statement does.
      const int test = p.a.NewLabel();
      p.Op(opJump, test);
      p.a.Place(test);
      p.Op(opLoadLocal, 0).Op(opPushConst, p.a.ConstInt(5)).Op(opGt);
      p.Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opGt).Op(opLoadLocal, 1).Op(opLoadLocal, 2).Op(opLt).Op(opOr);
      p.Op(opAnd).Op(opJumpIfFalse, taken);
    });
    if (std::string(row.result) == "!") {
      EXPECT_NE(o.error, "");
    } else {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.slots[1], row.result);
    }
  }
}

// "while (not x)": Not negates a boolean inline; any other kind takes the
// library's NOT (a number's bitwise not, a text's error). The jump after it
// sees the value either way, also on a stack with nothing left to pop.
TEST_F(FusedSteps, NotOfEveryKindBeforeAJump) {
  const struct {
    const char* name;
    Variant x;
    Opcode jump;
    const char* result;  // 1 when the jump is not taken, 2 when it is; "!" an error
  } rows[] = {
      {"true, jump if false", Variant(true), opJumpIfFalse, "3:2"},
      {"false, jump if false", Variant(false), opJumpIfFalse, "3:1"},
      {"true, jump if true", Variant(true), opJumpIfTrue, "3:1"},
      {"false, jump if true", Variant(false), opJumpIfTrue, "3:2"},
      {"integer 0 (not is -1)", Variant::FromInteger(0), opJumpIfFalse, "3:1"},
      {"integer -1 (not is 0)", Variant::FromInteger(-1), opJumpIfFalse, "3:2"},
      {"float 0 (not is -1)", Variant::FromDouble(0.0), opJumpIfTrue, "3:2"},
      {"text", Variant(AnsiString("abc")), opJumpIfFalse, "!"},
  };
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
      const Outcome o = TwoWays(enter, [&](Prog& p, int taken) {
        const int x = row.x.Type() == varBoolean ? p.a.ConstBool(row.x.VBoolean()) : p.Const(row.x);
        p.Op(opPushConst, x).Op(opNot).Op(row.jump, taken);
      });
      if (std::string(row.result) == "!") {
        EXPECT_NE(o.error, "");
      } else {
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.slots[1], row.result);
      }
    }
  // A Not of a boolean in the bottom slot (the local below the frame, set
  // through its reference) negates it; the jump then has nothing to pop.
  Prog p;
  const int entry = p.a.Here(), done = p.a.NewLabel();
  p.Op(opRefLocal, -1).Op(opPushConst, p.a.ConstBool(true)).Op(opAssign).Op(opPop).Op(opPop);
  p.Op(opNot).Op(opJumpIfFalse, done);
  p.a.Place(done);
  p.Op(opHalt);
  EXPECT_NE(Both(p, entry).error, "");
}

// The same increments on a global, and a global loop's other sequences.
TEST_F(FusedSteps, GlobalCountersAndLoops) {
  Prog p;
  const int g = p.a.Global("g", "integer"), h = p.a.Global("h", "variant");
  const int entry = p.a.Here(), top = p.a.NewLabel(), done = p.a.NewLabel();
  // h = 0; g = MaxInt - 3; while (g < MaxInt + 2 as real) { h = h + g; g++; }
  p.Op(opRefGlobal, h).Op(opPushConst, p.a.ConstInt(0)).Op(opAssign).Op(opPop);
  p.Op(opRefGlobal, g).Op(opPushConst, p.a.ConstInt(kMaxInt - 3)).Op(opAssign).Op(opPop);
  p.a.Place(top);
  p.Op(opLoadGlobal, g).Op(opPushConst, p.a.ConstDouble(2147483649.0)).Op(opLt).Op(opJumpIfFalse, done);
  p.Op(opRefGlobal, h).Op(opLoadGlobal, h).Op(opLoadGlobal, g).Op(opAdd).Op(opAssign).Op(opPop);
  p.Op(opRefGlobal, g).Op(opIncRef).Op(opPop).Op(opJump, top);
  p.a.Place(done);
  p.Op(opRefGlobal, g).Op(opDecRef).Op(opPop);
  p.Op(opLoadGlobal, h).Op(opReturnValue, 0);
  const Outcome o = Both(p, entry);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.globals[1], "5:2147483648");  // back below after reaching MaxInt + 2
}

// A test of the top against a constant with nothing below it to pop fails at
// the jump, as it does one step at a time; so does a jump to a jump whose
// label is outside the table.
TEST_F(FusedSteps, EdgesOfTestsAndJumpChains) {
  const struct {
    const char* name;
    std::function<void(Prog&)> body;
    const char* error;  // the end of the error, with its line
  } rows[] = {
      {"constant test at the stack's bottom",
       [](Prog& p) {
         const int l = p.a.NewLabel();
         // slot 0, below the frame, holds an integer
         p.Op(opRefLocal, -1).Op(opPushConst, p.a.ConstInt(5)).Op(opAssign).Op(opPop);
         p.Op(opDrop, 1).Op(opPushConst, p.a.ConstInt(0)).Op(opEq).Op(opJumpIfFalse, l);
         p.a.Place(l);
         p.Op(opLoadLocal, 1).Op(opReturnValue, 0);
       },
       "(переполнение стека переменных)"},
      {"jump to a jump outside the labels",
       [](Prog& p) {
         const int l = p.a.NewLabel();
         p.Op(opJump, l);
         p.a.Place(l);
         p.Op(opNop).Op(opJump, 999);
       },
       "выход за пределы кода"},
      // A function whose only fault is the label: the proof refuses it, so
      // the step's jump is not taken as a lean one (which trusts its entry).
      {"fused test jumping outside the labels after Enter",
       [](Prog& p) {
         p.Op(opEnter).Op(opPushInt);
         p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(0)).Op(opEq).Op(opJumpIfTrue, 999);
         p.Op(opLoadLocal, 1).Op(opReturnValue, 0);
       },
       "выход за пределы кода"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Prog p;
    const int entry = p.a.Here();
    row.body(p);
    const Outcome o = Both(p, entry);
    EXPECT_NE(o.error.find(row.error), std::string::npos) << o.error;
  }
}

// A local counter stepped at the end of a loop body ("i++;", "i--;" or
// "i = i + n;" with n a constant or a local) and tested at the loop's head:
// the step runs on into the test. Rows leave that path each way: a real
// bound, a step past MaxInt, a head that tests another local, a counter
// turned real.
TEST_F(FusedSteps, CountingLoopsOnLocals) {
  const struct {
    const char* name;
    Opcode compare, jump, step;
    std::int32_t start;
    double bound;  // an integer constant unless it has a fraction or leaves 32 bits
    bool testOther;
    const char* sum;
    std::int32_t add = 0;  // "i = i + add;" in place of the step when not 0
    bool addLocal = false;  // add read from a local
  } rows[] = {
      {"up to a bound", opLt, opJumpIfFalse, opIncRef, 0, 5, false, "3:10"},
      {"up to and with it", opLe, opJumpIfFalse, opIncRef, 0, 5, false, "3:15"},
      {"down", opGt, opJumpIfFalse, opDecRef, 5, 0, false, "3:15"},
      {"down to and with it", opGe, opJumpIfFalse, opDecRef, 3, 0, false, "3:6"},
      {"leaving on true", opGe, opJumpIfTrue, opIncRef, 0, 4, false, "3:6"},
      {"until equal", opNe, opJumpIfFalse, opIncRef, -3, 0, false, "3:-6"},
      {"while equal", opEq, opJumpIfFalse, opIncRef, 7, 7, false, "3:7"},
      {"real bound", opLt, opJumpIfFalse, opIncRef, 0, 2.5, false, "3:3"},
      {"up to MaxInt", opLt, opJumpIfFalse, opIncRef, kMaxInt - 2, kMaxInt, false, "5:4294967291"},
      {"past MaxInt", opLt, opJumpIfFalse, opIncRef, kMaxInt - 2, 2147483649.0, false, "5:8589934586"},
      {"head tests another local", opLt, opJumpIfFalse, opIncRef, 1, 3, true, "3:3"},
      {"add up to a bound", opLt, opJumpIfFalse, opIncRef, 0, 10, false, "3:18", 3},
      {"add a local up to and with it", opLe, opJumpIfFalse, opIncRef, 0, 9, false, "3:18", 3, true},
      {"add down", opGt, opJumpIfFalse, opIncRef, 10, 0, false, "3:30", -2},
      {"add a local down to and with it", opGe, opJumpIfFalse, opIncRef, 6, 0, false, "3:9", -3, true},
      {"add, leaving on true", opGe, opJumpIfTrue, opIncRef, 0, 7, false, "3:12", 2},
      {"add, real bound", opLt, opJumpIfFalse, opIncRef, 0, 2.5, false, "3:3", 1, true},
      {"add up to MaxInt", opLe, opJumpIfFalse, opIncRef, kMaxInt - 1, kMaxInt, false, "5:4294967293", 1},
      {"add past MaxInt, the counter real", opLt, opJumpIfFalse, opIncRef, kMaxInt - 4, 2147483655.0, false,
       "5:12884901888", 2},
      {"add, head tests another local", opLt, opJumpIfFalse, opIncRef, 1, 3, true, "3:3", 1},
  };
  // Each as it is and as a function starting with Enter, which the
  // stack-depth proof accepts: the lean run's loop steps.
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
    SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
    Prog p;
    const bool integral = row.bound == static_cast<double>(static_cast<std::int32_t>(row.bound));
    const int bound = integral ? p.a.ConstInt(static_cast<std::int32_t>(row.bound)) : p.a.ConstDouble(row.bound);
    const int entry = p.a.Here(), head = p.a.NewLabel(), done = p.a.NewLabel();
    if (enter) p.Op(opEnter);
    // locals: 1 the counter, 2 the sum, 3 a second counter, 4 the step
    p.Op(opPushConst, p.a.ConstInt(row.start)).Op(opPushInt).Op(opPushInt).Op(opPushConst, p.a.ConstInt(row.add));
    p.a.Place(head);
    p.Op(opLoadLocal, 1).Op(opPushConst, bound).Op(row.compare).Op(row.jump, done);
    p.Op(opRefLocal, 2).Op(opLoadLocal, 2).Op(opLoadLocal, 1).Op(opAdd).Op(opAssign).Op(opPop);
    const auto step = [&](int local) {
      if (row.add == 0) {
        p.Op(opRefLocal, local).Op(row.step).Op(opPop);
        return;
      }
      p.Op(opRefLocal, local).Op(opLoadLocal, local);
      if (row.addLocal) p.Op(opLoadLocal, 4);
      else p.Op(opPushConst, p.a.ConstInt(row.add));
      p.Op(opAdd).Op(opAssign).Op(opPop);
    };
    step(1);
    if (row.testOther) step(3);
    p.Op(opJump, head);
    p.a.Place(done);
    p.Op(opLoadLocal, 2).Op(opReturnValue, 0);
    const Outcome o = Both(p, entry);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.slots[1], row.sum);
  }
}

// "t = x +|- (y OP k);" on locals in one step: every operation inside, the
// right operand a constant or a local, and each way off the fast path
// (overflow inside or outside, other kinds, a local above the top).
TEST_F(FusedSteps, LocalUpdates) {
  const Variant two = Variant::FromInteger(2), big = Variant::FromInteger(kMaxInt - 1);
  const struct {
    const char* name;
    int target;  // local 1..4: x, y, z, t
    Opcode inner, outer;
    bool localRight;  // z (local 3) rather than the constant k
    Variant x, y, k;
    const char* result;
  } rows[] = {
      {"sum of a masked value", 1, opBitAnd, opAdd, false, Variant::FromInteger(10), Variant::FromInteger(300),
       Variant::FromInteger(255), "3:54"},
      {"or", 4, opBitOr, opSub, false, Variant::FromInteger(10), Variant::FromInteger(1), Variant::FromInteger(6),
       "3:3"},
      {"product of locals", 4, opMul, opSub, true, Variant::FromInteger(10), Variant::FromInteger(3), two, "3:4"},
      {"sum of locals", 1, opAdd, opAdd, true, Variant::FromInteger(10), Variant::FromInteger(3), two, "3:15"},
      {"difference", 2, opSub, opAdd, false, Variant::FromInteger(1), Variant::FromInteger(3), two, "3:2"},
      {"overflow inside", 1, opMul, opAdd, false, Variant::FromInteger(1), big, two, "5:4294967293"},
      {"overflow outside", 1, opAdd, opAdd, true, big, two, two, "5:2147483650"},
      {"real left", 1, opAdd, opAdd, false, Variant::FromDouble(0.5), two, two, "5:4,5"},
      {"remainder", 1, opRem, opAdd, false, Variant::FromInteger(10), Variant::FromInteger(-23),
       Variant::FromInteger(7), "3:8"},
      {"quotient of locals", 4, opIntDiv, opSub, true, Variant::FromInteger(10), Variant::FromInteger(23), two,
       "3:-1"},
      {"remainder by zero", 1, opRem, opAdd, false, two, two, Variant::FromInteger(0), "?"},
      {"quotient by -1 at the bottom", 1, opIntDiv, opAdd, true, two, Variant::FromInteger(kMinInt),
       Variant::FromInteger(-1), "?"},
      {"remainder by -1", 1, opRem, opAdd, false, two, Variant::FromInteger(kMinInt), Variant::FromInteger(-1), "?"},
      {"string constant", 4, opAdd, opAdd, false, two, two, Variant(AnsiString("5")), "?"},
      {"local above the top", 1, opAdd, opAdd, true, two, two, two, "?"},
  };
  // Each also as a function starting with Enter: lean where the proof holds.
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
    SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
    const bool above = std::string(row.name) == "local above the top";
    const Outcome o = Entered(enter, [&](Prog& p) {
      p.Op(opPushConst, p.Const(row.x)).Op(opPushConst, p.Const(row.y));
      if (!above) p.Op(opPushConst, p.Const(row.k)).Op(opPushInt);
      p.Op(opRefLocal, row.target).Op(opLoadLocal, 1).Op(opLoadLocal, 2);
      if (row.localRight) p.Op(opLoadLocal, 3);
      else p.Op(opPushConst, p.Const(row.k));
      p.Op(row.inner).Op(row.outer).Op(opAssign).Op(opPop);
      p.Op(opLoadLocal, row.target).Op(opReturnValue, 0);
    });
    if (std::string(row.result) != "?") {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.slots[1], row.result);
    }
  }
}

// "t = k * a * b + c;": three "LoadLocal x; OP" steps in a row, each
// operation a step of its own; each way off the fast path (overflow, another
// kind, a local above the top) in the middle of the chain goes on with the
// plain instructions from there.
TEST_F(FusedSteps, ArithmeticChains) {
  const Variant two = Variant::FromInteger(2), half = Variant::FromDouble(0.5);
  const struct {
    const char* name;
    Opcode op1, op2, op3;
    Variant k, a, b, c;
    const char* result;
  } rows[] = {
      {"floats", opMul, opMul, opAdd, Variant::FromDouble(2.0), Variant::FromDouble(1.5), half, Variant::FromDouble(-0.25),
       "5:1,25"},
      {"floats, each operation after each", opSub, opAdd, opSub, Variant::FromDouble(2.0), Variant::FromDouble(1.5), half,
       Variant::FromDouble(-0.25), "5:1,25"},
      {"floats, the same operation in a row", opSub, opSub, opMul, Variant::FromDouble(2.0), half,
       Variant::FromDouble(0.25), Variant::FromDouble(4.0), "5:5"},
      {"integers", opMul, opSub, opAdd, two, Variant::FromInteger(7), Variant::FromInteger(3), Variant::FromInteger(-4),
       "3:7"},
      {"overflow in the middle", opMul, opMul, opSub, Variant::FromInteger(1), Variant::FromInteger(kMaxInt / 2 + 1),
       two, two, "5:2147483646"},
      {"integer after float", opMul, opAdd, opMul, half, Variant::FromDouble(3.0), two, Variant::FromInteger(4), "5:14"},
      {"text in the middle", opAdd, opAdd, opAdd, two, two, Variant(AnsiString("5")), two, "?"},
      {"local above the top", opAdd, opAdd, opAdd, two, two, two, two, "?"},
  };
  // Each also as a function starting with Enter: lean where the proof holds.
  for (const auto& row : rows)
    for (const bool enter : {false, true}) {
    SCOPED_TRACE(::testing::Message() << row.name << (enter ? " with Enter" : ""));
    const bool above = std::string(row.name) == "local above the top";
    std::int32_t steps[3];
    const Outcome o = Entered(enter, [&](Prog& p) {
      // locals: 1 a, 2 b, 3 c, 4 t (c and t missing where c lies above the top)
      p.Op(opPushConst, p.Const(row.a)).Op(opPushConst, p.Const(row.b));
      if (!above) p.Op(opPushConst, p.Const(row.c)).Op(opPushInt);
      p.Op(opRefLocal, above ? 2 : 4).Op(opPushConst, p.Const(row.k));
      steps[0] = p.a.Offset();
      p.Op(opLoadLocal, 1).Op(row.op1);
      steps[1] = p.a.Offset();
      p.Op(opLoadLocal, 2).Op(row.op2);
      steps[2] = p.a.Offset();
      p.Op(opLoadLocal, 3).Op(row.op3);
      p.Op(opAssign).Op(opPop).Op(opLoadLocal, above ? 2 : 4).Op(opReturnValue, 0);
    });
    // The three steps are the chain's.
    const auto r = LoadInto((dir_ / ("T" + std::to_string(files_ - 1) + ".WZN")).string());
    const MModule& m = *r->CurrentModule;
    const auto map = vmfuse::BuildDispatchMap(m.Code.data(), m.Code.size(), m.CodeSize);
    // Each operation has its own step.
    const Opcode ops[3] = {row.op1, row.op2, row.op3};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(map[static_cast<std::size_t>(steps[i])],
                ops[i] == opAdd ? vmfuse::xLocalAdd : (ops[i] == opSub ? vmfuse::xLocalSub : vmfuse::xLocalMul))
          << steps[i];
    if (std::string(row.result) != "?") {
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.slots[1], row.result);
    }
  }
}

// A text constant pushed again into the slot it was last popped from (a
// built-in's argument in a loop) stays there without counting its holders up
// and down; another text replaces it. The holders' counts stay exact.
TEST_F(FusedSteps, TextConstantsPushedOverTexts) {
  for (const bool endWithB : {false, true}) {
    SCOPED_TRACE(endWithB ? "ends with b" : "ends with a");
    Prog p;
    // Texts of two bytes: one of one byte has a holder of the process's own.
    const int ca = p.a.ConstString("ax"), cb = p.a.ConstString("bx");
    const int entry = p.a.Here();
    p.Op(opPushConst, ca).Op(opPop).Op(opPushConst, ca).Op(opPop).Op(opPushConst, cb).Op(opPop);
    p.Op(opPushConst, endWithB ? cb : ca).Op(opReturnValue, 0);
    const auto path = dir_ / ("C" + std::to_string(files_++) + ".WZN");
    const auto bytes = p.a.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto r = LoadInto(path.string());
    const Outcome o = RunWhole(*r, entry, {});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.slots[1], endWithB ? "256:bx" : "256:ax");
    EXPECT_EQ(o.slots[2], o.slots[1]);  // the pushed copy above the top
    const std::vector<Variant>& c = r->CurrentModule->Constants;
    // The constant, the result and the copy above the top; the other only the constant.
    EXPECT_EQ(VarStringHolders(c[static_cast<std::size_t>(ca)]), endWithB ? 1 : 3);
    EXPECT_EQ(VarStringHolders(c[static_cast<std::size_t>(cb)]), endWithB ? 3 : 1);
  }
}

// A text built by "s = s + x + ..." grows in place when the variable and the
// operand are its only holders and nothing but string constants follow before
// the assignment; every other shape copies as before. Each statement runs
// three times; locals: s (1) = "ab", u (2) = "", and the global g = "ab".
TEST_F(FusedSteps, TextsBuiltPieceByPiece) {
  const struct {
    const char* name;
    std::function<void(Prog&, int)> statement;  // g: the global's number
    int result;                                 // returned: local 1 or 2, or 0 for g
    const char* text;
  } rows[] = {
      {"s = s + x + \",\"",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstString(",")).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "abx,x,x,"},
      {"s = s + x",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1)
             .Op(opLoadLocal, 1)
             .Op(opPushConst, p.a.ConstString("x"))
             .Op(opAdd)
             .Op(opAssign)
             .Op(opPop);
       },
       1, "abxxx"},
      {"g = g + x + \",\"",
       [](Prog& p, int g) {
         p.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstString(",")).Op(opAdd).Op(opAssign).Op(opPop);
       },
       0, "abx,x,x,"},
      {"s = s + s",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opLoadLocal, 1).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "abababababababab"},
      {"s = s + \"-\" + s reads s after the first Add",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("-")).Op(opAdd);
         p.Op(opLoadLocal, 1).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "ab-ab-ab-ab-ab-ab-ab-ab"},
      {"u = s; s = s + x leaves u alone",
       [](Prog& p, int) {
         p.Op(opRefLocal, 2).Op(opLoadLocal, 1).Op(opAssign).Op(opPop);
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstString("y")).Op(opAdd).Op(opAssign).Op(opPop);
       },
       2, "abxyxy"},
      {"u = s + x leaves s alone",
       [](Prog& p, int) {
         p.Op(opRefLocal, 2).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstString("y")).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "ab"},
      {"s = s + x + u with u a text local",
       [](Prog& p, int) {
         p.Op(opRefLocal, 2).Op(opPushConst, p.a.ConstString("y")).Op(opAssign).Op(opPop);
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opLoadLocal, 2).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "abxyxyxy"},
      {"s = s + x + g with g a text global",
       [](Prog& p, int g) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opLoadGlobal, g).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "abxabxabxab"},
      {"g = g + x + g reads g after the first Add",
       [](Prog& p, int g) {
         p.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opLoadGlobal, g).Op(opAdd).Op(opAssign).Op(opPop);
       },
       0, "abxabxabxabxabxabxabxab"},
      {"s = s + x + u with u a number fails with s as it was",
       [](Prog& p, int) {
         p.Op(opRefLocal, 2).Op(opPushConst, p.a.ConstInt(7)).Op(opAssign).Op(opPop);
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opLoadLocal, 2).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "ab"},
      {"s = s + 5 fails with s as it was",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "ab"},
      {"g = g + 5 fails with g as it was",
       [](Prog& p, int g) {
         p.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, p.a.ConstInt(5)).Op(opAdd).Op(opAssign).Op(opPop);
       },
       0, "ab"},
      {"g = g + x + 5 fails with g as it was",
       [](Prog& p, int g) {
         p.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstInt(5)).Op(opAdd).Op(opAssign).Op(opPop);
       },
       0, "ab"},
      {"s = s + x + 5 fails with s as it was",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("x")).Op(opAdd);
         p.Op(opPushConst, p.a.ConstInt(5)).Op(opAdd).Op(opAssign).Op(opPop);
       },
       1, "ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Prog p;
    const int g = p.a.Global("g", "string");
    const int entry = p.a.Here();
    // "ab" made by an Add: held by s alone, not by the constant table as well
    const int a = p.a.ConstString("a"), b = p.a.ConstString("b");
    // A function's start, so that the code passes the stack-depth proof,
    // which a chain of pieces other than texts needs to let go of a text.
    p.Op(opEnter);
    p.Op(opPushConst, a).Op(opPushConst, b).Op(opAdd).Op(opPushConst, p.a.ConstString(""));
    p.Op(opRefGlobal, g).Op(opPushConst, a).Op(opPushConst, b).Op(opAdd).Op(opAssign).Op(opPop);
    for (int i = 0; i < 3; ++i) row.statement(p, g);
    if (row.result == 0) p.Op(opLoadGlobal, g);
    else p.Op(opLoadLocal, row.result);
    p.Op(opReturnValue, 0);
    const Outcome o = Both(p, entry);
    const bool fails = std::string(row.name).find("fails") != std::string::npos;
    EXPECT_EQ(o.error.empty(), !fails) << o.error;
    // The value returned lands in slot 1, local n in slot n + 1.
    if (!fails || row.result != 0) {
      EXPECT_EQ(o.slots[fails ? row.result + 1 : 1], std::string("256:") + row.text);
    }
    if (row.result == 0) {
      EXPECT_EQ(o.globals[static_cast<std::size_t>(g)], std::string("256:") + row.text);
    }
  }
}

// "s = s + x + t;" and "s = s + x;" repeated: the text grows in place, so
// building it costs about its own size in allocations, not the sum of all
// its lengths.
TEST_F(FusedSteps, TextsBuiltFromSeveralPiecesGrowInPlace) {
  constexpr int kPieces = 20000;
  for (const bool global : {false, true}) {
    for (const bool onePiece : {false, true}) {
      SCOPED_TRACE(global ? "a global text" : "a local text");
      SCOPED_TRACE(onePiece ? "s = s + x" : "s = s + x + t");
      const std::size_t perPiece = onePiece ? 1 : 7;
      Prog p;
      const int g = p.a.Global("g", "string");
      const int entry = p.a.Here();
      const int test = p.a.NewLabel(), done = p.a.NewLabel();
      const int a = p.a.ConstString("a");
      p.Op(opEnter);
      // locals: 1 s, 2 t = "bcdefg", 3 i
      p.Op(opPushConst, p.a.ConstString(""))
          .Op(opPushConst, p.a.ConstString("bcdefg"))
          .Op(opPushConst, p.a.ConstInt(0));
      p.a.Place(test);
      p.Op(opLoadLocal, 3).Op(opPushConst, p.a.ConstInt(kPieces)).Op(opLt).Op(opJumpIfFalse, done);
      if (global)
        p.Op(opRefGlobal, g).Op(opLoadGlobal, g).Op(opPushConst, a).Op(opAdd);
      else
        p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, a).Op(opAdd);
      if (!onePiece) p.Op(opLoadLocal, 2).Op(opAdd);
      p.Op(opAssign).Op(opPop);
      p.Op(opRefLocal, 3).Op(opIncRef).Op(opPop).Op(opJump, test);
      p.a.Place(done);
      if (global) p.Op(opLoadGlobal, g);
      else p.Op(opLoadLocal, 1);
      p.Op(opReturnValue, 0);
      const auto path = dir_ / ("A" + std::to_string(files_++) + ".WZN");
      const auto bytes = p.a.Bytes();
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      auto r = LoadInto(path.string());
      const std::size_t before = AllocatedBytes();
      const Outcome o = RunWhole(*r, entry, {});
      const std::size_t allocated = AllocatedBytes() - before;
      EXPECT_EQ(o.error, "");
      EXPECT_EQ(o.slots[1].size(), 4 + perPiece * kPieces);  // "256:" and the text
      // 140,000 bytes of text; copied at every step it would be 1.4 GB (20,000
      // bytes and 200 MB for one byte a step). The text itself was allocated
      // at least once (the count works).
      EXPECT_GE(allocated, perPiece * kPieces);
      EXPECT_LT(allocated, 4u << 20) << allocated << " bytes allocated";
    }
  }
}

// Two texts added: a text held by the left value alone grows in place;
// one held elsewhere too (a variable's, a constant's) is left as it is and
// the sum is a new text, of one byte the shared one of its byte; an OLE
// string on either side gives the system's string.
TEST(VmSteps, TextsJoinedByAdd) {
  const struct {
    Variant left, right;
    const char* sum;
  } rows[] = {
      {Variant("abc"), Variant("defghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrstuvwxyz"},
      {Variant(""), Variant("x"), "x"},
      {Variant("x"), Variant(""), "x"},
      {Variant(""), Variant(""), ""},
      {Variant::FromOleStr("ole"), Variant("str"), "olestr"},
      {Variant("str"), Variant::FromOleStr("ole"), "strole"},
  };
  for (const auto& row : rows) {
    const Variant kept = row.left;  // the left text held elsewhere too
    Variant sum = row.left;
    vm::Add(sum, row.right);
    EXPECT_EQ(sum.Type(), varString) << row.sum;
    EXPECT_EQ(VarToStr(sum), row.sum);
    EXPECT_TRUE(kept == row.left) << row.sum;
    if (VarToStr(sum).size() == 1) {
      EXPECT_EQ(sum.StringRep(), Variant("x").StringRep());
    }
  }
  Variant alone = Variant(std::string("made by an earlier step"));
  const void* const rep = alone.StringRep();
  vm::Add(alone, Variant(", grown in place"));
  EXPECT_EQ(alone.StringRep(), rep);
  EXPECT_EQ(VarStringHolders(alone), 1);
  EXPECT_EQ(VarToStr(alone), "made by an earlier step, grown in place");
}

// Whether a value may own a shared text or array, for every type the
// machine holds: only the two string types and the arrays do (booleans,
// whose type code shares a bit with the OLE string's, own nothing).
TEST(VmSteps, OnlyTextsAndArraysAreShared) {
  for (TVarType t = varEmpty; t <= varInt64; ++t) {
    EXPECT_EQ(vmstep::Shared(t), t == varOleStr) << t;
    EXPECT_EQ(vmstep::OwnsShared(t), t == varOleStr) << t;
  }
  EXPECT_TRUE(vmstep::Shared(varString));
  for (const TVarType e : {varInteger, varDouble, varBoolean, varOleStr, varString, varVariant, varByte})
    EXPECT_TRUE(vmstep::Shared(static_cast<TVarType>(varArray | e))) << e;
}

// Each fused sequence with the stack nearly full: the push that does not fit
// fails at its own instruction (and line), as it does one step at a time.
TEST_F(FusedSteps, StackLimitInsideFusedSequences) {
  const struct {
    const char* name;
    std::function<void(Prog&, int)> body;  // local 1 is the integer 1; `end` a label
  } sequences[] = {
      {"compare and jump",
       [](Prog& p, int end) {
         p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opLt).Op(opJumpIfFalse, end);
       }},
      {"two locals compared",
       [](Prog& p, int end) { p.Op(opLoadLocal, 1).Op(opLoadLocal, 1).Op(opGe).Op(opJumpIfTrue, end); }},
      {"local plus constant", [](Prog& p, int) { p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opAdd); }},
      {"reference and load", [](Prog& p, int) { p.Op(opRefLocal, 1).Op(opLoadLocal, 1); }},
      {"increment", [](Prog& p, int) { p.Op(opRefLocal, 1).Op(opIncRef).Op(opPop); }},
      {"increment and jump", [](Prog& p, int end) { p.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, end); }},
      {"two locals pushed", [](Prog& p, int) { p.Op(opLoadLocal, 1).Op(opLoadLocal, 1); }},
      {"top and constant", [](Prog& p, int) { p.Op(opPushInt).Op(opPushConst, p.a.ConstInt(5)).Op(opMul); }},
      {"local update",
       [](Prog& p, int) {
         p.Op(opRefLocal, 1).Op(opLoadLocal, 1).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5));
         p.Op(opBitAnd).Op(opAdd).Op(opAssign).Op(opPop);
       }},
      {"counting loop",
       [](Prog& p, int end) {
         const int head = p.a.NewLabel();
         p.a.Place(head);
         p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(3)).Op(opLt).Op(opJumpIfFalse, end);
         p.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, head);
       }},
      {"element load", [](Prog& p, int) { p.Op(opLoadLocal, 1).Op(opLoadGlobalElem, 1); }},
      {"element reference", [](Prog& p, int) { p.Op(opLoadLocal, 1).Op(opRefGlobalElem, 1); }},
  };
  for (const auto& s : sequences) {
    for (int reserve = 993; reserve <= 997; ++reserve) {
      SCOPED_TRACE(::testing::Message() << s.name << ", reserve " << reserve);
      Prog p;
      p.a.Global("a", "integer", 4);
      const int entry = p.a.Here(), end = p.a.NewLabel();
      p.Op(opPushConst, p.a.ConstInt(1)).Op(opReserve, reserve);
      s.body(p, end);
      p.a.Place(end);
      p.Op(opReturn);
      Both(p, entry);
    }
  }
}

// Sequences on a stack too short for them, locals above the top, labels in
// the middle of a sequence: the fused step steps aside.
TEST_F(FusedSteps, OddCodeTakesTheSingleSteps) {
  const struct {
    const char* name;
    std::function<int(Prog&)> body;  // returns the entry label
    bool fails;
  } rows[] = {
      {"compare and jump with one value on the stack",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel();
         p.Op(opLt).Op(opJumpIfFalse, l);
         p.a.Place(l);
         p.Op(opReturn);
         return e;
       },
       true},
      {"assignment statement with one value on the stack",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opAssign).Op(opPop).Op(opReturn);
         return e;
       },
       true},
      {"a local above the top",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opPushConst, p.a.ConstInt(7)).Op(opPushConst, p.a.ConstInt(8)).Op(opPop).Op(opPop);
         p.Op(opLoadLocal, 2).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd).Op(opReturnValue, 0);
         return e;
       },
       false},
      {"a return onto a drop below the stack",
       [](Prog& p) {
         const int f = p.a.NewLabel();
         const int e = p.a.Here();
         p.Op(opPushInt).Op(opCall, f).Op(opDrop, 50).Op(opReturn);
         p.a.Place(f);
         p.Op(opEnter).Op(opReturn);
         return e;
       },
       true},
      {"a return onto a drop that raises sp",
       [](Prog& p) {
         const int f = p.a.NewLabel();
         const int e = p.a.Here();
         p.Op(opPushInt).Op(opCall, f).Op(opDrop, -2).Op(opReturn);
         p.a.Place(f);
         p.Op(opEnter).Op(opReturn);
         return e;
       },
       false},
      {"a jump onto no-operations before a sequence",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel(), end = p.a.NewLabel();
         p.Op(opPushConst, p.a.ConstInt(4)).Op(opJump, l).Op(opPushInt);
         p.a.Place(l);
         p.Op(opNop).Op(opEnter).Op(opXor).Op(opNop53).Op(opNop54);
         p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(5)).Op(opLt).Op(opJumpIfFalse, end);
         p.Op(opLoadLocal, 1).Op(opReturnValue, 0);
         p.a.Place(end);
         p.Op(opReturn);
         return e;
       },
       false},
      {"a jump onto no-operations up to the code's end",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel();
         p.Op(opPushInt).Op(opJump, l).Op(opReturn);
         p.a.Place(l);
         p.Op(opNop).Op(opNop);
         return e;
       },
       true},
      {"a local below the stack",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opLoadLocal, -5).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd).Op(opReturnValue, 0);
         return e;
       },
       true},
      {"a constant outside the table",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel();
         p.Op(opPushInt).Op(opLoadLocal, 1).Op(opPushConst, 99).Op(opEq).Op(opJumpIfTrue, l);
         p.a.Place(l);
         p.Op(opReturn);
         return e;
       },
       true},
      {"a jump to a label outside the table",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opPushInt).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstInt(1)).Op(opLt).Op(opJumpIfTrue, 77);
         p.Op(opReturn);
         return e;
       },
       true},
      {"a jump into the middle of a sequence",
       [](Prog& p) {
         const int e = p.a.Here(), mid = p.a.NewLabel(), l = p.a.NewLabel();
         p.Op(opPushConst, p.a.ConstInt(4)).Op(opPushConst, p.a.ConstInt(9)).Op(opJump, mid);
         p.Op(opLoadLocal, 1);
         p.a.Place(mid);
         p.Op(opPushConst, p.a.ConstInt(5)).Op(opGt).Op(opJumpIfFalse, l);
         p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
         p.a.Place(l);
         p.Op(opPushConst, p.a.ConstInt(2)).Op(opReturnValue, 0);
         return e;
       },
       false},
      {"a stale slot pushed again",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel();
         p.Op(opPushConst, p.a.ConstString("s")).Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstString("t"));
         p.Op(opLt).Op(opJumpIfFalse, l);
         p.a.Place(l);
         p.Op(opRefLocal, 1)
             .Op(opLoadLocal, 1)
             .Op(opPushConst, p.a.ConstString("u"))
             .Op(opAdd)
             .Op(opAssign)
             .Op(opPop);
         p.Op(opReserve, 3).Op(opReturnValue, 0);  // returns the slot the sequences left
         return e;
       },
       false},
      {"an increment whose jump back names a label outside the table",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opPushInt).Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, 77);
         p.Op(opReturn);
         return e;
       },
       true},
      {"an increment of a local above the top before a jump",
       [](Prog& p) {
         const int e = p.a.Here(), l = p.a.NewLabel();
         p.Op(opRefLocal, 3).Op(opIncRef).Op(opPop).Op(opJump, l);
         p.a.Place(l);
         p.Op(opReturn);
         return e;
       },
       true},
      {"a local loop counted past MaxInt by increment and jump",
       [](Prog& p) {
         // x = MaxInt - 2; while (x < MaxInt + 2 as real) x++;  return x
         const int e = p.a.Here(), top = p.a.NewLabel(), done = p.a.NewLabel();
         p.Op(opPushConst, p.a.ConstInt(kMaxInt - 2));
         p.a.Place(top);
         p.Op(opLoadLocal, 1).Op(opPushConst, p.a.ConstDouble(2147483649.0)).Op(opLt).Op(opJumpIfFalse, done);
         p.Op(opRefLocal, 1).Op(opIncRef).Op(opPop).Op(opJump, top);
         p.a.Place(done);
         p.Op(opLoadLocal, 1).Op(opReturnValue, 0);
         return e;
       },
       false},
      {"an unknown opcode after a sequence",
       [](Prog& p) {
         const int e = p.a.Here();
         p.Op(opPushInt).Op(opRefLocal, 1).Op(opIncRef).Op(opPop);
         p.a.Line(p.line++);
         p.a.Raw({200});
         return e;
       },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Prog p;
    const int entry = row.body(p);
    const Outcome o = Both(p, entry);
    EXPECT_EQ(o.error.empty(), !row.fails) << o.error;
  }
}

// Elements read and written through an integer local index: in range, out of
// range (the error names the assigning or reading instruction's line), and
// with an index of another kind.
TEST_F(FusedSteps, ElementsByLocalIndex) {
  for (bool global : {true, false}) {
    for (Kind index : {Kind::Int2, Kind::Int3, Kind::Str2, Kind::Real25}) {
      for (int bound : {2, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << (global ? "global" : "local") << " index " << int(index) << " bound " << bound);
        Prog p;
        if (global) p.a.Global("a", "integer", bound + 1);
        const int entry = p.a.Here();
        if (!global) p.Op(opNewIntArray, bound);  // local 1
        else p.Op(opPushInt);
        PushValue(p, index);  // local 2
        // a[i] = i + 1; result = a[i] + a[i]
        p.Op(opLoadLocal, 2).Op(global ? opRefGlobalElem : opRefLocalElem, 1);
        p.Op(opLoadLocal, 2).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd).Op(opAssign).Op(opPop);
        p.Op(opLoadLocal, 2).Op(global ? opLoadGlobalElem : opLoadLocalElem, 1);
        p.Op(opLoadLocal, 2).Op(global ? opLoadGlobalElem : opLoadLocalElem, 1);
        p.Op(opAdd).Op(opReturnValue, 0);
        const Outcome o = Both(p, entry);
        if (index == Kind::Int3 && bound == 2) {
          EXPECT_NE(o.error.find(", Строка: "), std::string::npos) << o.error;
        }
        if (index == Kind::Int2 || index == Kind::Str2) {
          EXPECT_EQ(o.slots[1], "3:6") << o.error;
        }
      }
    }
  }
}

// "a[k] = v;" in a loop stepped by "k = k + 1;", for every element type and
// every kind of value, from a constant and from a local, into an array held
// alone and into one shared with another local (copied before the write):
// the fused store writes only a value the element takes as it is, into an
// array held alone; the rest goes to the plain instructions.
TEST_F(FusedSteps, ElementStoresInALoop) {
  for (Opcode make : {opNewIntArray, opNewFloatArray, opNewStringArray, opNewVariantArray}) {
    for (Kind value : kKinds) {
      for (bool fromLocal : {false, true}) {
        for (int form = 0; form < 4; ++form) {
          const bool shared = form & 1, lean = form & 2;  // lean: a function the stack-depth proof accepts
          SCOPED_TRACE(::testing::Message() << "array " << int(make) << " value " << int(value) << " local "
                                            << fromLocal << " shared " << shared << " lean " << lean);
          Prog p;
          const int entry = p.a.Here(), top = p.a.NewLabel(), done = p.a.NewLabel();
          if (lean) p.Op(opEnter);
          const int zero = p.a.ConstInt(0), one = p.a.ConstInt(1), two = p.a.ConstInt(2), three = p.a.ConstInt(3);
          p.Op(make, 3);  // local 1
          if (shared) p.Op(opLoadLocal, 1);  // local 2: a second holder of the array
          else p.Op(opPushInt);
          PushValue(p, value);           // local 3
          p.Op(opPushConst, zero);       // local 4: k
          // a[0] = "s": an element of a variant array that owns its text before the loop
          if (make == opNewVariantArray)
            p.Op(opLoadLocal, 4).Op(opRefLocalElem, 1).Op(opPushConst, p.a.ConstString("s")).Op(opAssign).Op(opPop);
          p.a.Place(top);
          p.Op(opLoadLocal, 4).Op(opPushConst, three).Op(opLt).Op(opJumpIfFalse, done);
          p.Op(opLoadLocal, 4).Op(opRefLocalElem, 1);
          if (fromLocal) p.Op(opLoadLocal, 3);
          else PushValue(p, value);
          p.Op(opAssign).Op(opPop);
          p.Op(opRefLocal, 4).Op(opLoadLocal, 4).Op(opPushConst, one).Op(opAdd).Op(opAssign).Op(opPop);
          p.Op(opJump, top);
          p.a.Place(done);
          p.Op(opPushConst, two).Op(opLoadLocalElem, shared ? 2 : 1).Op(opReturnValue, 0);
          const Outcome o = Both(p, entry);
          if (lean) {
            EXPECT_TRUE(Proven(*LoadInto(dir_ / ("T" + std::to_string(files_ - 1) + ".WZN"))->CurrentModule, entry));
          }
          if (make == opNewIntArray && value == Kind::Int3) {
            EXPECT_EQ(o.error, "");
            EXPECT_EQ(o.slots[1], shared ? "3:0" : "3:3");
          }
          if (make == opNewVariantArray && value == Kind::Real25) {
            EXPECT_EQ(o.error, "");
            EXPECT_EQ(o.slots[1], shared ? "0:" : "5:2,5");
          }
        }
      }
    }
  }
}

// "if (a[i] CMP v)": an element of every kind against an integer, a float
// and a text, a constant or a local, each comparison and each jump, in a
// function the stack-depth proof accepts and in code it does not; then
// indices outside the bounds and of other kinds, into local and global
// arrays (the error names the element read's line).
TEST_F(FusedSteps, ElementComparesAndJumps) {
  struct Elem {
    Opcode make;
    Kind value;
  };
  std::vector<Elem> elems = {{opNewIntArray, Kind::Int3}, {opNewFloatArray, Kind::Real25}};
  for (Kind k : kKinds) elems.push_back({opNewVariantArray, k});
  int rows = 0, jumped = 0;
  for (const Elem& e : elems)
    for (Kind right : {Kind::Int2, Kind::Int3, Kind::Real25, Kind::Str2})
      for (Opcode cmp : kCompares)
        for (Opcode jump : {opJumpIfFalse, opJumpIfTrue})
          for (int form = 0; form < 4; ++form) {
            const bool fromLocal = form & 1, lean = form & 2;
            SCOPED_TRACE(::testing::Message() << "array " << int(e.make) << " element " << int(e.value) << " right "
                                              << int(right) << " op " << int(cmp) << " jump " << int(jump)
                                              << " local " << fromLocal << " lean " << lean);
            Prog p;
            const int other = p.a.NewLabel();
            const int entry = p.a.Here();
            if (lean) p.Op(opEnter);
            p.Op(e.make, 3);                      // local 1
            p.Op(opPushConst, p.a.ConstInt(1));   // local 2: i
            PushValue(p, right);                  // local 3
            p.Op(opLoadLocal, 2).Op(opRefLocalElem, 1);
            PushValue(p, e.value);
            p.Op(opAssign).Op(opPop);
            p.Op(opLoadLocal, 2).Op(opLoadLocalElem, 1);
            if (fromLocal) p.Op(opLoadLocal, 3);
            else PushValue(p, right);
            p.Op(cmp).Op(jump, other);
            p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
            p.a.Place(other);
            p.Op(opPushConst, p.a.ConstInt(2)).Op(opReturnValue, 0);
            const Outcome o = Both(p, entry);
            if (lean) {
              EXPECT_TRUE(Proven(*LoadInto(dir_ / ("T" + std::to_string(files_ - 1) + ".WZN"))->CurrentModule, entry));
            }
            ++rows;
            if (o.error.empty() && o.slots[1] == "3:2") ++jumped;
            // 3 against 2, 3 and 2.5: the integer path's answers
            if (e.make == opNewIntArray && right != Kind::Str2) {
              const bool less = false, equal = right == Kind::Int3;
              bool v = false;
              switch (cmp) {
                case opEq: v = equal; break;
                case opNe: v = !equal; break;
                case opLt: v = less; break;
                case opGt: v = !less && !equal; break;
                case opLe: v = less || equal; break;
                default: v = !less; break;
              }
              EXPECT_EQ(o.error, "");
              EXPECT_EQ(o.slots[1], (jump == opJumpIfTrue) == v ? "3:2" : "3:1");
            }
          }
  EXPECT_GT(jumped, rows / 4);
  EXPECT_LT(jumped, rows * 3 / 4);

  for (bool global : {false, true})
    for (Kind index : {Kind::Int2, Kind::Int3, Kind::Str2, Kind::Real25})
      for (bool lean : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (global ? "global" : "local") << " index " << int(index) << " lean "
                                          << lean);
        Prog p;
        if (global) p.a.Global("a", "integer", 3);
        const int other = p.a.NewLabel();
        const int entry = p.a.Here();
        if (lean) p.Op(opEnter);
        if (global) p.Op(opPushInt);
        else p.Op(opNewIntArray, 2);  // local 1: a[0..2]
        PushValue(p, index);          // local 2
        p.Op(opLoadLocal, 2).Op(global ? opLoadGlobalElem : opLoadLocalElem, 1);
        p.Op(opPushConst, p.a.ConstInt(0)).Op(opEq).Op(opJumpIfTrue, other);
        p.Op(opPushConst, p.a.ConstInt(1)).Op(opReturnValue, 0);
        p.a.Place(other);
        p.Op(opPushConst, p.a.ConstInt(2)).Op(opReturnValue, 0);
        const Outcome o = Both(p, entry);
        if (index == Kind::Int3) {
          EXPECT_NE(o.error.find(", Строка: "), std::string::npos) << o.error;
        } else {
          EXPECT_EQ(o.error, "");
          EXPECT_EQ(o.slots[1], "3:2");
        }
      }
}

// A module that passes the stack-depth proof, run from a label inside its
// main program, where the proof counts two locals that the run does not
// have: there the fused steps leave the slots above sp as the separate
// instructions do, and local 2, above the top, reads what the constant's push
// left in it.
TEST_F(FusedSteps, ProvenCodeEnteredAtAnotherDepthLeavesEverySlot) {
  Prog p;
  const int main = p.a.Here(), inside = p.a.NewLabel();
  p.Op(opEnter).Op(opPushInt).Op(opPushInt);
  p.a.Place(inside);
  p.Op(opLoadLocal, 0).Op(opPushConst, p.a.ConstInt(7)).Op(opAdd).Op(opPop);
  p.Op(opLoadLocal, 2).Op(opReturnValue, 0);
  EXPECT_EQ(Both(p, main).slots[1], "3:0");
  EXPECT_EQ(Both(p, inside).slots[1], "3:7");
}

// A function that reads arguments below its frame, run with fewer values on
// the stack than it names: the run is not lean, and the fused step's check
// sends the read to the plain instruction, which fails as a single step does.
TEST_F(FusedSteps, ProvenCodeWithArgumentsBelowTheStack) {
  Prog p;
  const int f = p.a.Here();
  p.Op(opEnter).Op(opLoadLocal, -3).Op(opPushConst, p.a.ConstInt(1)).Op(opAdd).Op(opReturnValue, -3);
  EXPECT_NE(Both(p, f).error, "");
  EXPECT_EQ(Both(p, f, {Variant::FromInteger(5), Variant::FromInteger(6), Variant::FromInteger(7)}).slots[1], "3:1");
}

// Function calls whose bodies end in the fused returns.
TEST_F(FusedSteps, RecursiveCallsWithFusedReturns) {
  Prog p;
  const int fib = p.a.NewLabel(), rec = p.a.NewLabel();
  const int one = p.a.ConstInt(1), two = p.a.ConstInt(2);
  p.a.Place(fib);
  p.Op(opEnter).Op(opLoadLocal, 0).Op(opPushConst, two).Op(opLt).Op(opJumpIfFalse, rec);
  p.Op(opLoadLocal, 0).Op(opReturnValue, -1);
  p.a.Place(rec);
  p.Op(opNop).Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, one).Op(opSub).Op(opCall, fib).Op(opDrop, 1);
  p.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, two).Op(opSub).Op(opCall, fib).Op(opDrop, 1);
  p.Op(opAdd).Op(opReturnValue, -1).Op(opReturn);
  EXPECT_EQ(Both(p, fib, {Variant::FromInteger(15)}).slots[1], "3:610");
  EXPECT_EQ(Both(p, fib, {Variant::FromDouble(6.0)}).slots[1], "5:8");
  const Outcome text = Both(p, fib, {Variant(AnsiString("x"))});
  EXPECT_NE(text.error, "");
}

// A proven function that calls itself until the stack runs out, entered at
// several heights: a lean run trusts the stack to have room for the
// module's deepest push above its frame, and a call that leaves less ends
// it, so the deepest frames' steps fail as the plain instructions do. The
// error unwinds the stack; a global counted up between the steps shows how
// far the run got.
TEST_F(FusedSteps, RecursionUpToTheStackLimit) {
  Prog p;
  const int g = p.a.Global("g", "integer");
  const int f = p.a.NewLabel(), done = p.a.NewLabel();
  const int zero = p.a.ConstInt(0), one = p.a.ConstInt(1);
  const auto count = [&] { p.Op(opRefGlobal, g).Op(opIncRef).Op(opPop); };
  p.a.Place(f);
  p.Op(opEnter).Op(opPushInt).Op(opPushInt);
  count();
  p.Op(opRefLocal, 1).Op(opLoadLocal, 0).Op(opPushConst, one).Op(opAdd).Op(opAssign).Op(opPop);
  count();
  p.Op(opLoadLocal, 0).Op(opPushConst, zero).Op(opGt).Op(opJumpIfFalse, done);
  count();
  p.Op(opPushInt).Op(opLoadLocal, 0).Op(opPushConst, one).Op(opSub);
  count();
  p.Op(opCall, f).Op(opDrop, 1).Op(opPop);
  p.Op(opRefLocal, 2).Op(opLoadLocal, 1).Op(opLoadLocal, 0).Op(opPushConst, one).Op(opBitAnd).Op(opAdd);
  p.Op(opAssign).Op(opPop);
  p.a.Place(done);
  p.Op(opLoadLocal, 1).Op(opReturnValue, -1).Op(opReturn);
  ASSERT_TRUE(ProvenAt(p, f));
  // Shallow enough to finish, then each height to run out at, from the
  // stack's bottom and (entered there) near its top.
  EXPECT_EQ(Both(p, f, {Variant::FromInteger(5)}).slots[1], "3:6");
  for (const int below : {0, 1, 2, 3, 4, 5, 6, 7, 986, 987, 988, 989, 990, 991, 992, 993}) {
    SCOPED_TRACE(::testing::Message() << below << " slots below");
    std::vector<Variant> args(static_cast<std::size_t>(below), Variant::FromInteger(0));
    args.push_back(Variant::FromInteger(400));
    const Outcome o = Both(p, f, args);
    EXPECT_NE(o.error.find("(переполнение стека переменных)"), std::string::npos) << o.error;
  }
}

// Compiled programs, run whole and one step at a time: a failure inside a
// fused statement names the same source line; fused increments and
// comparisons keep the language's kinds.
class FusedCompiled : public compilerun::CompileRunTest {
 protected:
  // Compiles a row's program, runs it both ways and checks the global r
  // (after its kind) or, for an expected text naming the module, the error.
  void ExpectRow(const std::string& src, const std::string& expected) {
    ASSERT_EQ(Compile(src), "");
    const Outcome o = Both(ModuleFileFor(src), -1);
    if (expected.find("Row.WZN") != std::string::npos) {
      EXPECT_NE(o.error.find(expected), std::string::npos) << o.error;
    } else {
      EXPECT_EQ(o.error, "");
      ASSERT_GE(o.globals.size(), 2u);
      EXPECT_EQ(o.globals[1].substr(o.globals[1].find(':') + 1), expected);
    }
  }
};

TEST_F(FusedCompiled, ErrorsAndKinds) {
  const struct {
    const char* body;
    const char* type;
    const char* expected;  // the global r, or the end of the error
  } rows[] = {
      {"i = 2147483646;\n  while (k < 3) { i++; k++; }\n  r = i;", "variant", "2147483649"},
      {"i = 2;\n  if (i < 2.5) r = 1; else r = 2;", "integer", "1"},
      {"i = 2;\n  if (i == 2.0) r = 1; else r = 2;", "integer", "1"},
      {"while (k < 10) {\n    r = r + k * k;\n    k++;\n  }", "integer", "285"},
      {"k = 3;\n  r = a[k] + a[k + 2];", "integer", ", Модуль: Row.WZN, Строка: 9"},
      {"while (k < 10) {\n    a[k] = k bitAnd 3;\n    k++;\n  }", "integer", "Модуль: Row.WZN"},
      // element stores and tests in loops stepped by "k = k + n;"
      {"while (k < 4) {\n    a[k] = 1;\n    k = k + 1;\n  }\n  a[2] = 0;\n"
       "  for (i = 0; i < 4; i++) if (a[i] == 1) r = r + i;",
       "integer", "4"},
      {"while (k < 9) {\n    a[k] = 7;\n    k = k + 2;\n  }", "integer", ", Модуль: Row.WZN, Строка: 9"},
      {"a[1] = 2;\n  if (a[1] > 1.5) r = 1; else r = 2;", "integer", "1"},
      // an element store into a variant array over a text
      {"var variant v[3];\n  v[0] = \"s\";\n  v[2] = 2.5;\n  while (k < 3) {\n    v[k] = k;\n    k = k + 1;\n  }\n"
       "  r = v[0];",
       "variant", "0"},
      // counters stepped on into their loop's test against a bound in a local,
      // an integer and a float
      {"var integer n;\n  n = 7;\n  for (i = 0; i < n; i++) r = r + i;\n  while (k <= n) k = k + 3;\n"
       "  r = r * 100 + k;",
       "integer", "2109"},
      {"var float m;\n  m = 2.5;\n  for (i = 0; i < m; i++) r = r + 1;\n  while (k < m) k = k + 2;\n"
       "  r = r * 10 + k;",
       "integer", "34"},
      // a constant added to, taken from or multiplied with a date or a float
      // the stack holds: a date some days on or back, a date and a fraction
      // of a day, floats with integer and float constants
      {"var date d[2];\n  d[0] = d[0] + 45000;\n  d[1] = d[0] + 30;\n"
       "  if (d[1] - 7 > d[0] + 22 and d[1] - 8 == d[0] + 22 and d[0] + 0.5 < d[0] + 1) r = 1; else r = 2;",
       "integer", "1"},
      {"var float x[2];\n  x[0] = 1.5;\n  x[1] = x[0] * 3 + 0.25 - 1;\n  r = x[1] * 2.0 - 0.5;", "float", "7"},
      // a float kernel: comparisons joined by and, updates of float locals
      {"var float x, y;\n  x = 0.5;\n  while (k < 5 and x * x <= 100.0) {\n    y = x * 2.0;\n"
       "    x = y + 0.25;\n    k++;\n  }\n  r = x;",
       "float", "11,75"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src =
        Put("Row.z", std::string("program(\"Row\", 1) {\nvar ") + row.type +
                         " r;\nvar integer a[4];\n\nmain\n{\n  var integer i, k;\n  " + row.body + "\n}\n}\n");
    ExpectRow(src, row.expected);
  }
}

// Counting loops compiled from source: each comparison of a for loop's
// test, whose step ("i++", "i--", "i = i + d") runs on into the test when
// it jumps back on true, and a while loop's on false; a counter that leaves
// the integers at the bound; element reads by a counter inside a sum.
TEST_F(FusedCompiled, LoopStepsIntoTheirTests) {
  const struct {
    const char* body;
    const char* expected;  // the global r, or the end of the error
  } rows[] = {
      {"for (i = 0; i < 4; i++) r = r + i;", "6"},
      {"for (i = 5; i > 0; i--) r = r * 2 + i;", "129"},
      {"for (i = 0; i <= 5; i++) r = r + i;", "15"},
      {"for (i = 6; i >= 0; i--) r = r + i;", "21"},
      {"for (i = 0; i < 9; i = i + 2) r = r + i;", "20"},
      {"d = -3;\n  for (i = 10; i > 0; i = i + d) r = r + i;", "22"},
      {"for (i = 1; i <= 10; i = i + 3) r = r + i;", "22"},
      {"d = -2;\n  for (i = 6; i >= 0; i = i + d) r = r + i;", "12"},
      {"while (i <= 5) i++;\n  while (k > -4) k = k + -2;\n  r = i * 10 + k;", "56"},
      // an empty loop, and a bound of another kind
      {"for (i = 3; i <= 2; i++) r = r + 1;\n  r = r * 10 + i;", "3"},
      {"for (i = 0; i <= 2.5; i++) r = r + 1;", "3"},
      {"for (i = 2147483645; i <= 2147483647; i++) r = r + 1;", "3"},
      {"for (i = 2147483645; i <= 2147483647; i = i + 1) r = r + 1;", "3"},
      // "s = s + a[i]": the element read by a counter after the sum's load
      {"for (i = 0; i < 6; i++) a[i] = i * i;\n  for (i = 0; i < 6; i++) r = r + a[i];", "55"},
      {"for (i = 0; i < 6; i++) a[i] = i;\n  k = 6;\n  r = r + a[k];", ", Модуль: Row.WZN, Строка: 9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src = Put("Row.z", std::string("program(\"Row\", 1) {\nvar integer r;\n\nmain\n{\n"
                                                     "  var integer i, k, d, a[6];\n  ") +
                                             row.body + "\n}\n}\n");
    ExpectRow(src, row.expected);
  }
}

// switch on integers, texts, floats and booleans, with and without a
// default, falling through, in a function and in the main program: each
// case read from the constants without pushing them, or (other kinds) by
// the plain instructions, the same as one step at a time.
TEST_F(FusedCompiled, SwitchesOnEveryKind) {
  const std::string src = Put("Sw.z", R"(program("Sw", 1) {
var integer r;
var string t;
var string codes[2];

func integer Code(integer k)
{
  switch (k) {
    case 1: return 10;
    case 2:
    case 3: return 20;
    case -4: return 30;
    default: return 99;
  }
  return 0;
}

func integer Name(string s)
{
  var integer n;
  switch (s) {
    case "ab": n = 1; break;
    case "abc": n = 2;
    case "": n = n + 3; break;
  }
  return n;
}

func integer Real(float x)
{
  switch (x) { case 0.5: return 1; case -2.0: return 2; }
  return 3;
}

func integer Flag(bool b)
{
  switch (b) { case true: return 1; case false: return 2; }
  return 3;
}

main
{
  var integer i;
  for (i = -5; i < 6; i++) r = (r * 7 + Code(i)) rem 1000003;
  codes[0] = "abc";
  r = r * 10 + Name("ab") * 1000 + Name("abc") * 100 + Name("") * 10 + Name("x") + Name("AB") + Name(codes[0]) * 10000;
  r = r * 10 + Real(0.5) * 100 + Real(-2.0) * 10 + Real(2.0);
  r = r * 10 + Flag(true) * 10 + Flag(false);
  switch (i) { case 6: t = t + "six"; break; case 5: t = "five"; }
}
}
)");
  ASSERT_EQ(Compile(src), "");
  const Outcome o = Both(ModuleFileFor(src), -1);
  EXPECT_EQ(o.error, "");
  ASSERT_GE(o.globals.size(), 4u);
  int expected = 0;
  for (int i = -5; i < 6; ++i) {
    const int code = i == 1 ? 10 : i == 2 || i == 3 ? 20 : i == -4 ? 30 : 99;
    expected = (expected * 7 + code) % 1000003;
  }
  expected = expected * 10 + 1000 + 500 + 30 + 0 + 0 + 50000;
  expected = expected * 10 + 100 + 20 + 3;
  expected = expected * 10 + 10 + 2;
  EXPECT_EQ(o.globals[1], "3:" + std::to_string(expected));
  EXPECT_EQ(o.globals[2], "256:six");
}

// Order tests of texts, elements of a string array and locals, as the
// general comparison makes them: byte by byte, unsigned (a Cyrillic letter
// after every Latin one), a text before the longer ones it begins, the
// empty text first; whether they differ in their first bytes, further on,
// or only in length.
TEST_F(FusedCompiled, TextsInOrder) {
  const std::string src = Put("Row.z", R"(program("Row", 1) {
var string r;

main
{
  var string a[10], b[10];
  var string x, y;
  var integer i;
  a[0] = "abc"; b[0] = "abd";
  a[1] = "b"; b[1] = "a";
  a[2] = ""; b[2] = "a";
  a[3] = "a"; b[3] = "";
  a[4] = "ab"; b[4] = "a";
  a[5] = "Ж"; b[5] = "z";
  a[6] = "z"; b[6] = "Жа";
  a[7] = "x"; b[7] = "x";
  a[8] = "ledger 2024-12"; b[8] = "ledger 2024-11";
  a[9] = "ledger 20"; b[9] = "ledger 2024";
  for (i = 0; i < 10; i++) {
    x = a[i];
    y = b[i];
    if (a[i] < y) r = r + "<";
    if (x <= b[i]) r = r + "l";
    if (x > y) r = r + ">";
    if (x >= y) r = r + "g";
    r = r + ",";
  }
}
}
)");
  ExpectRow(src, "<l,>g,<l,>g,>g,>g,<l,lg,>g,<l,");
}

// Equality of texts of one to ten bytes that differ in one byte only, at
// each place in turn, and of equal texts joined apart (no holder shared):
// every byte decides, whatever the length, for elements, for two locals and
// for a local and a constant (the compare-and-jump steps).
TEST_F(FusedCompiled, TextsEqualByEveryByte) {
  const std::string letters = "abcdefghij";
  std::string pairs, expected;
  int k = 0;
  for (std::size_t n = 1; n <= letters.size(); ++n) {
    // Its equal text joined from two pieces.
    pairs += "  a[" + std::to_string(k) + "] = \"" + letters.substr(0, n) + "\"; b[" + std::to_string(k) + "] = \"" +
             letters.substr(0, n - 1) + "\" + \"" + letters.substr(n - 1, 1) + "\";\n";
    expected += n == 4 ? "==c" : "==";
    ++k;
    for (std::size_t at = 0; at < n; ++at, ++k) {
      std::string other = letters.substr(0, n);
      other[at] = 'X';
      pairs += "  a[" + std::to_string(k) + "] = \"" + letters.substr(0, n) + "\"; b[" + std::to_string(k) +
               "] = \"" + other + "\";\n";
      expected += "##";
    }
  }
  const std::string count = std::to_string(k);
  const std::string src = Put("Row.z", "program(\"Row\", 1) {\nvar string r;\n\nmain\n{\n  var string a[" + count +
                                           "], b[" + count + "];\n  var string x, y;\n  var integer i;\n" + pairs +
                                           "  for (i = 0; i < " + count +
                                           "; i++) {\n    if (a[i] == b[i]) r = r + \"=\";\n"
                                           "    if (a[i] != b[i]) r = r + \"#\";\n    x = a[i];\n    y = b[i];\n"
                                           "    if (x == y) r = r + \"=\";\n    if (x != y) r = r + \"#\";\n"
                                           "    if (y == \"abcd\") r = r + \"c\";\n  }\n}\n}\n");
  ExpectRow(src, expected);
}

// "a[k]++;" and "a[k]--;" on elements of integer and float arrays,
// local and global, at the integer limits and outside
// the bounds: in place where the element is an integer of an array held
// alone, the checked way otherwise, the same as one step at a time.
TEST_F(FusedCompiled, ElementIncrements) {
  const struct {
    const char* body;
    const char* expected;  // the global r, or the end of the error
  } rows[] = {
      {"for (i = 0; i < 20; i++) a[i rem 4]++;\n  r = a[0] * 1000 + a[1] * 100 + a[3];", "5505"},
      {"for (i = 0; i < 7; i++) g[i rem 3]--;\n  r = g[0] * 100 + g[2];", "-302"},
      {"f[1] = 1.5;\n  f[1]++;\n  if (f[1] == 2.5) r = 25;", "25"},
      {"a[2] = 2147483647;\n  a[2]++;", ", Модуль: Row.WZN, Строка: 10"},
      {"a[2] = -2147483647;\n  a[2]--;\n  r = a[2] + 1;", "-2147483647"},
      {"k = 4;\n  a[k]++;", ", Модуль: Row.WZN, Строка: 10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src = Put("Row.z", std::string("program(\"Row\", 1) {\nvar integer r;\nvar integer g[3];\n"
                                                     "var variant v[3];\nvar float f[2];\nmain\n{\n"
                                                     "  var integer i, k, x, a[4];\n  ") +
                                             row.body + "\n}\n}\n");
    ExpectRow(src, row.expected);
  }
}

// Boolean arrays, element tests joined by "and" and "or", and elements
// compared with locals: the values, kinds and holders' counts of the plain
// and the fused ways agree.
TEST_F(FusedCompiled, BooleanElementsAndCompoundTests) {
  const std::string src = Put("Bo.z", R"(program("Bo", 1) {
var integer r;
var string s[4];

main
{
  var bool flags[50], seen;
  var integer i, k, n, c, limit, cust[8], inv[8];
  var string name;
  for (i = 2; i < 50; i++) flags[i] = true;
  i = 2;
  while (i * i < 50) {
    if (flags[i]) {
      k = i * i;
      while (k < 50) { flags[k] = false; k = k + i; }
    }
    i++;
  }
  for (i = 0; i < 50; i++) if (flags[i]) n++;
  seen = flags[3] and not flags[4];
  for (i = 0; i < 8; i++) { cust[i] = i rem 3; inv[i] = i * 10; }
  c = 1;
  limit = 45;
  k = 0;
  while (k < 8 and (cust[k] != c or inv[k] < limit)) k++;
  name = "x";
  s[1] = name;
  s[2] = s[1] + "y";
  // a string array's element (an OLE string) against texts
  name = s[2];
  if (name == "xy") k = k + 10;
  if (name != s[1] and name > "xa") k = k + 100;
  if (s[2] == "xy" and seen or cust[7] > 5) r = n * 100 + k; else r = -1;
}
}
)");
  ASSERT_EQ(Compile(src), "");
  const Outcome o = Both(ModuleFileFor(src), -1);
  EXPECT_EQ(o.error, "");
  ASSERT_GE(o.globals.size(), 2u);
  EXPECT_EQ(o.globals[1], "3:1617");
}

// A program whose main part runs `body` (its first line the 15th) with the
// module-level text r, locals i and k, a text s and the texts n[0] "a" and
// n[1] "b", and a function Tag(t) giving "<t>".
std::string AppendsProgram(const std::string& name, const std::string& body) {
  return "program(\"" + name + "\", 1) {\nvar string r;\n\nfunc string Tag(string t)\n{\n"
         "  return \"<\" + t + \">\";\n}\n\nmain\n{\n  var integer i, k;\n  var string s, n[2];\n"
         "  n[0] = \"a\";\n  n[1] = \"b\";\n  " + body + "\n}\n}\n";
}

// "v = v + ...;" with pieces that are elements, calls and other variables:
// v lets go of its text before the Assign only where nothing up to it reads
// v, and a module-level v whose statement fails keeps its old text.
TEST_F(FusedCompiled, TextsAppendedFromElementsAndCalls) {
  const struct {
    const char* body;
    const char* expected;  // the global r, or the error
    const char* kept = nullptr;  // after an error, r
  } rows[] = {
      // a local built from elements and a macro function's results
      {"for (i = 0; i < 4; i++) s = s + n[i rem 2] + Tag(n[1 - i rem 2]) + \";\";\n  r = s;",
       "a<b>;b<a>;a<b>;b<a>;"},
      // the module-level text built from elements
      {"for (i = 0; i < 4; i++) r = r + n[i rem 2] + \"-\" + n[1 - i rem 2] + \";\";", "a-b;b-a;a-b;b-a;"},
      // the text read again inside its own statement, after the first Add
      {"r = \"x\";\n  for (i = 0; i < 3; i++) r = r + \",\" + r;", "x,x,x,x,x,x,x,x"},
      {"s = \"x\";\n  for (i = 0; i < 3; i++) s = s + n[0] + s + Tag(s);\n  r = s;",
       "xax<x>axax<x><xax<x>>axax<x>axax<x><xax<x>><xax<x>axax<x><xax<x>>>"},
      // an element outside its array after the first Add: the statement fails
      // and the module-level text is the one it had before
      {"r = \"keep\";\n  r = r + \"!\";\n  k = 5;\n  r = r + \"-\" + n[k] + \"?\";", "Row.WZN, Строка: 18", "keep!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src = Put("Row.z", AppendsProgram("Row", row.body));
    ExpectRow(src, row.expected);
    if (row.kept != nullptr) {
      const Outcome o = Both(ModuleFileFor(src), -1);
      ASSERT_GE(o.globals.size(), 2u);
      EXPECT_EQ(o.globals[1].substr(o.globals[1].find(':') + 1), row.kept);
    }
  }
}

// The same statements repeated 20,000 times: the text grows in place, for a
// local (pieces from elements and a macro function) and for the
// module-level text (pieces from elements), as "s = s + x;" does.
TEST_F(FusedCompiled, TextsAppendedFromElementsAndCallsGrowInPlace) {
  const struct {
    const char* statements;
    std::size_t length;
  } rows[] = {
      {"s = s + n[i rem 2] + Tag(n[1 - i rem 2]) + \";\";\n  r = s;", 100000},
      {"r = r + n[i rem 2] + \"-\" + n[1 - i rem 2] + \";\";", 80000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.statements);
    const std::string src =
        Put("Grow.z", AppendsProgram("Grow", std::string("for (i = 0; i < 20000; i++) ") + row.statements));
    ASSERT_EQ(Compile(src), "");
    auto r = LoadInto(ModuleFileFor(src));
    const std::size_t before = AllocatedBytes();
    const Outcome o = RunWhole(*r, -1, {});
    const std::size_t allocated = AllocatedBytes() - before;
    EXPECT_EQ(o.error, "");
    ASSERT_GE(o.globals.size(), 2u);
    EXPECT_EQ(o.globals[1].size(), 4 + row.length);  // "256:" and the text
    // Copied at every statement the text would cost about 1 GB.
    EXPECT_GE(allocated, row.length);
    EXPECT_LT(allocated, 4u << 20) << allocated << " bytes allocated";
  }
}

// "a[k]++" costs about what "a[k] = a[k] + 1" costs: no slower than twice
// its time (the checked way, which reads and writes the element through the
// library twice, took four times as long).
TEST_F(FusedCompiled, ElementIncrementsAreNoSlowerThanTheLongForm) {
  const auto build = [&](const std::string& name, const std::string& statement) {
    const std::string src = Put(name + ".z", "program(\"" + name + "\", 1) {\nvar integer r;\nmain\n{\n"
                                "  var integer i, a[64];\n  for (i = 0; i < 200000; i++) " + statement +
                                "\n  r = a[5];\n}\n}\n");
    EXPECT_EQ(Compile(src), "");
    return ModuleFileFor(src);
  };
  const std::string shortForm = build("Inc", "a[i bitAnd 63]++;");
  const std::string longForm = build("Add", "a[i bitAnd 63] = a[i bitAnd 63] + 1;");
  const auto cpu = [](const std::string& path) {
    auto r = LoadInto(path);
    timespec a{}, b{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    const Outcome o = RunWhole(*r, -1, {});
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.globals[1], "3:3125");
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
  };
  double best[2] = {1e9, 1e9};
  for (int k = 0; k < 5; ++k) {
    best[0] = std::min(best[0], cpu(shortForm));
    best[1] = std::min(best[1], cpu(longForm));
  }
  EXPECT_LT(best[0], 2.0 * best[1]) << "a[k]++ " << best[0] << " s, a[k] = a[k] + 1 " << best[1] << " s";
}

}  // namespace
