// The decoder of a module's code into records (decoded.h): one walk over the
// instructions the stack-depth proof reached, which keeps the operands pushed
// since the last instruction of another kind and, at the instruction that
// consumes them, resolves them to their places.
#include "macro/runtime/decoded.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/variant.h"

namespace vmdecode {

using namespace macro;
using vmfuse::DepthAt;
using vmfuse::kNoDepth;

namespace {

bool DoesNothing(std::uint8_t op) {
  return op == opNop || op == opEnter || op == opXor || op == opNop53 || op == opNop54;
}

// A value or reference pushed by a pure instruction of the current run, or
// an element's index computed from values it pushed (kIndex) and the
// reference to that element (kElemRefAt).
struct Pushed {
  enum Kind : std::uint8_t { kValue, kRef, kElemRef, kIndex, kElemRefAt } kind;
  Place place;
  std::int16_t index;
  // An element reference's index operand.
  Place indexPlace;
  std::int16_t indexIndex;
  // The code offset of the first instruction that made it.
  std::int32_t at;
  // kIndex, kElemRefAt: the index, its operands as slot indexes.
  IndexExpr ix{};
};

// An operand of a consumer: a pushed entry, or a slot of the stack as it was
// when the run began.
struct Operand {
  Place place;
  std::int16_t index;
};

class Decoder {
 public:
  Decoder(const std::uint8_t* code, std::size_t end, const std::vector<std::int32_t>& labels,
          const std::vector<DepthAt>& depths, const std::vector<std::int32_t>& targets, std::int32_t nconsts,
          std::int32_t nglobals, std::vector<std::uint8_t>& map, bool besideFused, const Variant* constants,
          std::vector<Leaf>* leaves, std::size_t mostLaidOut, const LoopRoutineIndexes& loopRoutines)
      : code_(code),
        end_(end),
        labels_(labels),
        depths_(depths),
        targets_(targets),
        nconsts_(nconsts),
        nglobals_(nglobals),
        map_(map),
        besideFused_(besideFused),
        constants_(constants),
        leaves_(leaves),
        mostLaidOut_(mostLaidOut),
        loopRoutines_(loopRoutines),
        lands_(end + 1, false) {}

  std::vector<Record> Run() {
    MarkLandings();
    vmfuse::WalkInstructions(code_, end_, [&](std::size_t at, int op, std::size_t) {
      if (op < 0) {
        pushed_.clear();
        slot_.at = -1;
      } else {
        Step(at, static_cast<std::uint8_t>(op));
      }
    });
    EnterByJumps();
    return std::move(records_);
  }

 private:
  const std::uint8_t* code_;
  std::size_t end_;
  const std::vector<std::int32_t>& labels_;
  const std::vector<DepthAt>& depths_;
  const std::vector<std::int32_t>& targets_;
  std::int32_t nconsts_, nglobals_;
  std::vector<std::uint8_t>& map_;
  bool besideFused_;
  const Variant* constants_;
  std::vector<Leaf>* leaves_;
  // The most bytes the records may take laid out (LayOut).
  std::size_t mostLaidOut_;
  LoopRoutineIndexes loopRoutines_;
  // Where a jump, a switch's case, a call's return or a function's start
  // may lead: no run goes on across such a position.
  std::vector<bool> lands_;
  std::vector<Pushed> pushed_;
  // A call's result slot pushed (PushInt, PushFloat) just before the
  // present run of pushes, and what the run before it had pushed last; `at`
  // is -1 where the run began otherwise.
  struct ResultSlot {
    std::int32_t at = -1;
    std::int32_t entry = 0;  // where the pushes before it began
    std::optional<Pushed> below;
  } slot_;
  std::vector<Record> records_;
  // The bytes the records kept so far take laid out with their leaves.
  std::size_t laidOut_ = 0;

  int Operand16(std::size_t at) const { return GetInt16LE(&code_[at + 1]); }
  int DepthOf(std::size_t at) const { return at < depths_.size() ? depths_[at].depth : kNoDepth; }

  // A plain Jump to the start of a record becomes a copy of that record
  // which starts at the Jump (`lead`): the loop runs the record from there
  // at once, without the Jump's own step and the load of its target. The
  // copy's distances are measured from the Jump; everything else, and what
  // its operands were checked against, is the record's, since a Jump leaves
  // the depth as it is. Where it leaves its fast path the copy runs the
  // Jump alone, as every record runs its first instruction.
  void EnterByJumps() {
    std::vector<std::int32_t> startOf(end_ + 1, -1);
    const std::size_t made = records_.size();
    for (std::size_t i = 0; i < made; ++i)
      startOf[static_cast<std::size_t>(records_[i].start)] = static_cast<std::int32_t>(i);
    vmfuse::WalkInstructions(code_, end_, [&](std::size_t at, int op, std::size_t) {
      if (op != opJump || map_[at] != opJump || at + 1 >= targets_.size() || targets_[at + 1] < 0) return;
      const auto target = static_cast<std::size_t>(targets_[at + 1]);
      // A record starts only where the proof found a depth.
      if (target >= end_ || startOf[target] < 0 || DepthOf(target) != DepthOf(at)) return;
      Record r = records_[static_cast<std::size_t>(startOf[target])];
      r.start = static_cast<std::int32_t>(at);
      r.lead = 1;
      Keep(map_[target], r);
    });
  }

  void Land(std::size_t p) {
    if (p <= end_) lands_[p] = true;
  }
  void MarkLandings() {
    for (const std::int32_t l : labels_) {
      if (l < 0 || static_cast<std::size_t>(l) > end_) continue;
      std::size_t p = static_cast<std::size_t>(l);
      Land(p);
      while (p < end_ && DoesNothing(code_[p])) Land(++p);
    }
    vmfuse::WalkInstructions(code_, end_, [&](std::size_t at, int op, std::size_t next) {
      if (op < 0) return;
      if ((op == opJump || op == opJumpIfFalse || op == opJumpIfTrue || op == opCall) && at + 1 < targets_.size() &&
          targets_[at + 1] >= 0)
        Land(static_cast<std::size_t>(targets_[at + 1]));
      if (op == opCall || op == opCallImport || op == opCallFunc || op == opCallMethod) {
        // The return lands after the call, and past the caller's Drop.
        Land(next);
        if (next + 3 <= end_ && code_[next] == opDrop) Land(next + 3);
      }
      if (op == opSwitch)
        for (int k = 0; k <= Operand16(at) && next + 3 * static_cast<std::size_t>(k) <= end_; ++k)
          Land(next + 3 * static_cast<std::size_t>(k));
      if (op == opEnter || DoesNothing(static_cast<std::uint8_t>(op))) Land(next);
    });
  }

  // Whether an operand of a run that starts at depth `depth` may be read
  // in place when the consumer runs: a frame slot at or below that depth
  // (the run's own pushes lie above it and are never written), a constant
  // or a global inside its table.
  bool Readable(std::uint8_t place, int index, int depth) const {
    switch (place) {
      case kFrame:
        return index <= depth;
      case kConst:
        return index >= 0 && index < nconsts_;
      case kGlobal:
        return index >= 0 && index < nglobals_;
    }
    return false;
  }

  void Step(std::size_t at, std::uint8_t op) {
    const int depth = DepthOf(at);
    if (depth == kNoDepth || lands_[at]) {
      pushed_.clear();
      slot_.at = -1;
    }
    if (depth == kNoDepth) return;
    if (pushed_.empty()) Condition(at, depth);
    const auto at32 = static_cast<std::int32_t>(at);
    switch (op) {
      case opLoadLocal:
        pushed_.push_back({Pushed::kValue, kFrame, static_cast<std::int16_t>(Operand16(at)), kFrame, 0, at32});
        return;
      case opPushConst:
        pushed_.push_back({Pushed::kValue, kConst, static_cast<std::int16_t>(Operand16(at)), kFrame, 0, at32});
        return;
      case opLoadGlobal:
        pushed_.push_back({Pushed::kValue, kGlobal, static_cast<std::int16_t>(Operand16(at)), kFrame, 0, at32});
        return;
      case opRefLocal:
        pushed_.push_back({Pushed::kRef, kFrame, static_cast<std::int16_t>(Operand16(at)), kFrame, 0, at32});
        return;
      case opRefGlobal:
        pushed_.push_back({Pushed::kRef, kGlobal, static_cast<std::int16_t>(Operand16(at)), kFrame, 0, at32});
        return;
      case opRefLocalElem:
      case opRefGlobalElem: {
        if (!pushed_.empty() && pushed_.back().kind == Pushed::kIndex) {
          // A reference to the element at the index the run computed.
          Pushed& e = pushed_.back();
          e.kind = Pushed::kElemRefAt;
          e.place = ArrayPlace(op);
          e.index = static_cast<std::int16_t>(Operand16(at));
          return;
        }
        // The index on the top becomes an element reference.
        Pushed e{Pushed::kElemRef, ArrayPlace(op), static_cast<std::int16_t>(Operand16(at)),
                 kFrame, static_cast<std::int16_t>(depth), at32};
        if (!pushed_.empty() && pushed_.back().kind == Pushed::kValue) {
          e.indexPlace = pushed_.back().place;
          e.indexIndex = pushed_.back().index;
          e.at = pushed_.back().at;
          pushed_.pop_back();
        }
        pushed_.push_back(e);
        return;
      }
      case opAdd:
      case opSub:
      case opMul:
      case opDiv:
      case opIntDiv:
      case opRem:
        if (IndexPart(at, op)) return;
        break;
      case opPushInt:
      case opPushFloat:
        // A call's result slot: the run of the call's arguments begins after
        // it; the record of a routine the loop runs itself may take it in
        // (TextCall).
        slot_.at = static_cast<std::int32_t>(at);
        slot_.entry = pushed_.empty() ? slot_.at : pushed_.front().at;
        slot_.below = pushed_.empty() ? std::nullopt : std::optional<Pushed>(pushed_.back());
        pushed_.clear();
        return;
      default:
        break;
    }
    Consume(at, op, depth);
    pushed_.clear();
    slot_.at = -1;
  }

  // The `n` operands of a consumer at depth `depth`, left to right: the last
  // pushed entries, the stack's own slots for those the run did not push.
  // `first` receives the run's start (the earliest entry taken, or `at`),
  // `below` the entry under the operands (null when none).
  bool Take(int n, std::size_t at, int depth, Operand* ops, const Pushed** kinds, std::int32_t& first,
            const Pushed*& below) const {
    const int have = std::min<int>(n, static_cast<int>(pushed_.size()));
    first = static_cast<std::int32_t>(at);
    for (int j = 0; j < n; ++j) {
      const int fromTop = n - 1 - j;  // 0: the rightmost operand
      if (fromTop < have) {
        const Pushed& p = pushed_[pushed_.size() - 1 - static_cast<std::size_t>(fromTop)];
        ops[j] = {p.place, p.index};
        kinds[j] = &p;
        first = std::min(first, p.at);
      } else {
        // A slot the stack held before the run.
        ops[j] = {kFrame, static_cast<std::int16_t>(depth - fromTop)};
        kinds[j] = nullptr;
      }
    }
    below = pushed_.size() > static_cast<std::size_t>(have) ? &pushed_[pushed_.size() - 1 - static_cast<std::size_t>(have)]
                                                           : nullptr;
    return true;
  }

  // Whether the instruction at p continues the run: reached, and no jump
  // lands on it.
  bool Continues(std::size_t p, std::uint8_t op) const {
    return p < end_ && code_[p] == op && !lands_[p] && DepthOf(p) != kNoDepth;
  }
  bool ContinuesJump(std::size_t p) const {
    return p + 3 <= end_ && (code_[p] == opJumpIfFalse || code_[p] == opJumpIfTrue) && !lands_[p] &&
           DepthOf(p) != kNoDepth;
  }

  // The jump at p as the record's: its target is an instruction reached
  // with the depth the jump leaves.
  bool TakeJump(std::size_t p, int after, Record& r) const {
    if (p + 1 >= targets_.size() || targets_[p + 1] < 0) return false;
    const std::size_t t = static_cast<std::size_t>(targets_[p + 1]);
    if (t >= end_ || DepthOf(t) != after) return false;
    r.jump = static_cast<std::int32_t>(t);
    r.jumpOn = code_[p] == opJumpIfTrue;
    return true;
  }

  // Where the step the map starts at p ends: past its fused step's sequence,
  // or past the instruction there.
  std::size_t StepEnd(std::size_t p) const {
    const std::uint8_t m = map_[p];
    if (!vmfuse::IsFusedStep(m)) return p + static_cast<std::size_t>(InstructionLength(code_[p]));
    for (int k = vmfuse::SequenceLength(vmfuse::kSequences[m - kOpcodeCount]); k > 0 && p < end_; --k)
      p += static_cast<std::size_t>(InstructionLength(code_[p]));
    return p;
  }

  // Whether the map as it stands takes `least` dispatches or more (two: the
  // record then saves at least one) from `start` to `end` (the run's), with
  // no fused step running on past `end`. A run the map already takes in
  // fewer steps, or whose end lies inside a step, keeps the map's steps.
  bool FewerDispatches(std::size_t start, std::size_t end, int least = 2) const {
    int dispatches = 0;
    std::size_t p = start;
    while (p < end) {
      const std::uint8_t m = map_[p];
      if (vmfuse::IsFusedStep(m) ? vmfuse::kFoundBy[m - kOpcodeCount] != vmfuse::kByMatch : m >= kOpcodeCount)
        return false;  // a step found by a switch, another record, or a byte that is no opcode
      p = StepEnd(p);
      ++dispatches;
    }
    return p == end && dispatches >= least;
  }

  // Keeps the record `r` of kind `kind`, made whole, where the loop can
  // find it (by its distance in an int32 from the jump table's entry, the
  // records laid out with their leaves after the table, LayOut) and move pc
  // past it (StepsFit); its kind goes into the map at its start.
  bool Keep(std::uint8_t kind, Record& r) {
    const auto s = static_cast<std::size_t>(r.start);
    const std::size_t bytes = LaidOutBytes(r);
    // One record a start: a condition's leaves may make their own records
    // further on, but none where the condition starts.
    if (laidOut_ + bytes > mostLaidOut_ || !StepsFit(r) || map_[s] >= vmfuse::kFirstRecordOp) return false;
    laidOut_ += bytes;
    r.under = map_[s];
    map_[s] = kind;
    records_.push_back(r);
    return true;
  }

  // Makes the record of the run from `start` to `next`; false where it
  // makes none.
  bool Emit(std::uint8_t kind, std::int32_t start, std::size_t next, int after, Record r, int least = 2) {
    const auto s = static_cast<std::size_t>(start);
    // Every operand read in place must be there when the run starts.
    const int d0 = DepthOf(s);
    if (d0 == kNoDepth || after < 0) return false;
    if (besideFused_ && !FewerDispatches(s, next, least)) return false;
    constexpr std::int32_t kSlot = sizeof(Variant);
    r.a *= kSlot, r.b *= kSlot, r.c *= kSlot, r.d *= kSlot;
    r.ix.x *= kSlot, r.ix.y *= kSlot, r.ix.z *= kSlot;
    r.after = after * kSlot;
    r.start = start;
    r.end = static_cast<std::int32_t>(next);
    r.next = static_cast<std::int32_t>(next);
    // A plain Jump after the run (the end of a loop's body or of a branch)
    // is the record's: it goes on where the jump leads.
    if (next + 3 <= end_ && code_[next] == opJump && !lands_[next] && DepthOf(next) == after &&
        next + 1 < targets_.size() && targets_[next + 1] >= 0) {
      const auto t = static_cast<std::size_t>(targets_[next + 1]);
      if (t < end_ && DepthOf(t) == after) {
        r.next = static_cast<std::int32_t>(t);
        r.nextBack = t < next + 1;
      }
    }
    return Keep(kind, r);
  }

  // The place of the array an element load or reference names
  // (LoadLocalElem, RefLocalElem: the frame; the global ones: the globals).
  static Place ArrayPlace(std::uint8_t op) {
    return op == opLoadLocalElem || op == opRefLocalElem ? kFrame : kGlobal;
  }
  // The place a plain push reads its operand from (LoadLocal, PushConst,
  // LoadGlobal); false for any other instruction.
  static bool PushPlace(std::uint8_t op, Place& place) {
    if (op == opLoadLocal) place = kFrame;
    else if (op == opPushConst) place = kConst;
    else if (op == opLoadGlobal) place = kGlobal;
    else return false;
    return true;
  }
  // The operand a plain push at p reads, the push continuing the run.
  bool PlainPush(std::size_t p, Operand& o) const {
    if (p >= end_ || !PushPlace(code_[p], o.place) || !Continues(p, code_[p])) return false;
    o.index = static_cast<std::int16_t>(Operand16(p));
    return true;
  }
  // The array an element load at p reads (LoadLocalElem, LoadGlobalElem
  // continuing the run).
  bool ElementLoad(std::size_t p, Operand& o) const {
    if (p >= end_) return false;
    const std::uint8_t op = code_[p];
    if (op != opLoadLocalElem && op != opLoadGlobalElem) return false;
    if (!Continues(p, op)) return false;
    o = {ArrayPlace(op), static_cast<std::int16_t>(Operand16(p))};
    return true;
  }
  // The right operand of an element record from p: a plain push (`b`),
  // and the element it indexes when an element load follows (`d`, with
  // bit 2 of `elements`); p moves past them.
  bool RightOperand(std::size_t& p, Record& r) const {
    Operand y, array;
    if (!PlainPush(p, y)) return false;
    r.b = y.index, r.bPlace = y.place;
    p += 3;
    if (ElementLoad(p, array)) {
      r.d = array.index, r.dPlace = array.place;
      r.elements |= 2;
      p += 3;
    }
    return true;
  }
  // After an element update's element load, from p: the value added or
  // subtracted (RightOperand), then Add or Sub (`op`), Assign and Pop; p
  // moves to the Add or Sub.
  bool UpdateOperation(std::size_t& p, Record& r) const {
    if (!RightOperand(p, r) || p >= end_ || (code_[p] != opAdd && code_[p] != opSub) || !Continues(p, code_[p]) ||
        !Continues(p + 1, opAssign) || !Continues(p + 2, opPop))
      return false;
    r.op = code_[p];
    return true;
  }
  bool ContinuesCompare(std::size_t p) const {
    return p < end_ && code_[p] >= opEq && code_[p] <= opNe && Continues(p, code_[p]);
  }

  // Whether an element load or reference that continues the run is at p.
  // A reference that an increment or decrement takes ("n[h rem k]++") is
  // none: no record takes the element so reached, and the map's steps
  // compute its index.
  bool IndexUse(std::size_t p) const {
    if (p >= end_) return false;
    const std::uint8_t op = code_[p];
    if (op == opRefLocalElem || op == opRefGlobalElem)
      return Continues(p, op) && !(p + 3 < end_ && (code_[p + 3] == opIncRef || code_[p + 3] == opDecRef));
    return (op == opLoadLocalElem || op == opLoadGlobalElem) && Continues(p, op);
  }
  // The operations that join a computed index and one more value ("t[i *
  // n + j]", "t[(i + k) rem n]"): Add, Sub, Div, IntDiv and Rem.
  static bool SecondIndexOperation(std::uint8_t op) {
    return op == opAdd || op == opSub || op == opDiv || op == opIntDiv || op == opRem;
  }
  // At Add, Sub, Mul, Div, IntDiv or Rem `at`: the two values pushed last
  // joined as an element's index, where an element load or reference
  // follows, or a plain push, a second operation (SecondIndexOperation) and
  // then one ("i * n" of "t[i * n + j]"); or the index so made and the value
  // pushed after it joined by a second operation, where the element load or
  // reference follows. The index stays a pushed entry (kIndex) for the
  // element's record; false where the run is no such index, and the
  // operation is consumed as any other.
  bool IndexPart(std::size_t at, std::uint8_t op) {
    if (pushed_.size() < 2) return false;
    const Pushed& y = pushed_.back();
    Pushed& x = pushed_[pushed_.size() - 2];
    if (y.kind != Pushed::kValue) return false;
    const std::size_t p = at + 1;
    if (x.kind == Pushed::kIndex) {
      if (x.ix.op2 != 0 || !SecondIndexOperation(op) || !IndexUse(p)) return false;
      x.ix.z = y.index, x.ix.zPlace = y.place, x.ix.op2 = op;
      pushed_.pop_back();
      return true;
    }
    if (x.kind != Pushed::kValue) return false;
    Operand z;
    if (!IndexUse(p) && !(PlainPush(p, z) && p + 4 <= end_ && SecondIndexOperation(code_[p + 3]) &&
                          Continues(p + 3, code_[p + 3]) && IndexUse(p + 4)))
      return false;
    IndexExpr e;
    e.x = x.index, e.xPlace = x.place;
    e.y = y.index, e.yPlace = y.place;
    e.op = op;
    x.kind = Pushed::kIndex;
    x.ix = e;
    pushed_.pop_back();
    return true;
  }
  // Whether a computed index's operands may be read in place at depth d0.
  bool IndexReadable(const IndexExpr& e, int d0) const {
    return Readable(e.xPlace, e.x, d0) && Readable(e.yPlace, e.y, d0) && (e.op2 == 0 || Readable(e.zPlace, e.z, d0));
  }
  // Whether the element a record reads (array `c`, index `a`, or with `at`
  // the computed `ix`) may be read in place at depth d0.
  bool ElementReadable(const Record& r, bool at, int d0) const {
    return (at ? IndexReadable(r.ix, d0) : Readable(r.aPlace, r.a, d0)) && Readable(r.cPlace, r.c, d0);
  }
  // At an element load whose index the run computed, `r` holding the array
  // and the index: "x CMP a[idx]" (x pushed before the index, or on the
  // stack) or "a[idx] CMP y" (y a plain push after it), as a value or with
  // the conditional jump after it.
  bool CompareAt(int depth, std::size_t next, Record r) {
    const std::size_t n = pushed_.size();
    const Pushed* const below = n >= 2 ? &pushed_[n - 2] : nullptr;
    std::size_t p = next;
    std::int32_t first = pushed_[n - 1].at;
    Operand y;
    if (ContinuesCompare(p)) {
      if (below && below->kind != Pushed::kValue) return false;
      if (below) {
        r.b = below->index, r.bPlace = below->place;
        first = below->at;
      } else {
        r.b = static_cast<std::int16_t>(depth - 1), r.bPlace = kFrame;
      }
      r.elements = 2;
    } else if (PlainPush(p, y) && ContinuesCompare(p + 3)) {
      r.b = y.index, r.bPlace = y.place;
      r.elements = 1;
      p += 3;
    } else {
      return false;
    }
    const int d0 = DepthOf(static_cast<std::size_t>(first));
    if (!IndexReadable(r.ix, d0) || !Readable(r.cPlace, r.c, d0) || !Readable(r.bPlace, r.b, d0)) return false;
    r.op = code_[p];
    const int result = DepthOf(p) - 1;
    const std::size_t past = p + static_cast<std::size_t>(InstructionLength(code_[p]));
    if (ContinuesJump(past))
      return TakeJump(past, result - 1, r) && Emit(vmfuse::rElemCmpJumpAt, first, past + 3, result - 1, r);
    return Emit(vmfuse::rElemCompareAt, first, past, result, r);
  }
  // Whether an Add, Sub, Mul or Div that continues the run is at p.
  bool ContinuesArith(std::size_t p) const {
    return p < end_ && (code_[p] == opAdd || code_[p] == opSub || code_[p] == opMul || code_[p] == opDiv) &&
           Continues(p, code_[p]);
  }
  // At an element load whose index the run computed, `r` holding the
  // array and the index: "t = x OP a[idx];" (x pushed before the index) or
  // "t = a[idx] OP y;" (y a plain push after it), OP Add, Sub, Mul or Div,
  // t the variable whose reference lies below the operands, as one record
  // (rAddElemAt .. rDivElemAt). Only into a variable: into a stack slot the
  // record saved less than the call of its handler costs (MatMul's "sum +
  // a[..] * b[..]" ran 5.8% more instructions than with the element read
  // alone).
  // With `at` false, the element's index is the plain push `a` on the top
  // instead ("t = t + amount[i];", the running total of every ledger).
  bool ArithmeticAt(int depth, std::size_t next, Record r, bool at = true) {
    const std::size_t n = pushed_.size();
    if (n < 2) return false;
    const Pushed* const below = &pushed_[n - 2];
    std::size_t op;        // the operation's position
    const Pushed* target;  // the entry below the operands
    if (ContinuesArith(next)) {
      // The element on the right.
      if (below->kind != Pushed::kValue || n < 3) return false;
      r.b = below->index, r.bPlace = below->place;
      r.elements = 2;
      op = next;
      target = &pushed_[n - 3];
    } else {
      Operand y;
      if (!PlainPush(next, y) || !ContinuesArith(next + 3)) return false;
      r.b = y.index, r.bPlace = y.place;
      r.elements = 1;
      op = next + 3;
      target = below;
    }
    if (target->kind != Pushed::kRef || !Continues(op + 1, opAssign) || !Continues(op + 2, opPop)) return false;
    r.op = code_[op];
    r.d = target->index, r.dPlace = target->place;
    const int d0 = DepthOf(static_cast<std::size_t>(target->at));
    if (!ElementReadable(r, at, d0) || !Readable(r.bPlace, r.b, d0) || !Readable(r.dPlace, r.d, d0)) return false;
    // The operation's result at the depth below its two operands, then
    // Assign and Pop take it and the reference.
    const int result = r.elements == 2 ? depth - 1 : depth;
    if (!at) return Emit(vmfuse::rArithElem, target->at, op + 3, result - 2, r);
    const std::uint8_t kind = r.op == opAdd   ? vmfuse::rAddElemAt
                              : r.op == opSub ? vmfuse::rSubElemAt
                              : r.op == opMul ? vmfuse::rMulElemAt
                                              : vmfuse::rDivElemAt;
    return Emit(kind, target->at, op + 3, result - 2, r);
  }
  // "a[idx] = a[idx] +|- y;" from the reference `ref` to the element that
  // `r` (its array and index) loads, y a value or an element.
  bool UpdateAt(const Pushed& ref, std::size_t next, Record r) {
    std::size_t p = next;
    if (!UpdateOperation(p, r)) return false;
    const int d0 = DepthOf(static_cast<std::size_t>(ref.at));
    if (!IndexReadable(r.ix, d0) || !Readable(r.cPlace, r.c, d0) || !Readable(r.bPlace, r.b, d0) ||
        ((r.elements & 2) && !Readable(r.dPlace, r.d, d0)))
      return false;
    return Emit(vmfuse::rElemUpdateAt, ref.at, p + 3, d0, r);
  }
  // At an element load (`r` holding its array `c` and its index, `a` or
  // `ix`) with the reference to another element below its index and Assign
  // and Pop after it: "a[i] = b[j];" as one record that stores the element
  // read into the element referred to (array `d`, index `b`). Sorts, shifts
  // and copies between arrays took a dispatch each for the reference, the
  // read and the store.
  bool CopyElement(const Pushed* ref, std::size_t next, int depth, std::uint8_t kind, Record r) {
    if (!ref || ref->kind != Pushed::kElemRef || !Continues(next, opAssign) || !Continues(next + 1, opPop))
      return false;
    r.d = ref->index, r.dPlace = ref->place;
    r.b = ref->indexIndex, r.bPlace = ref->indexPlace;
    const int d0 = DepthOf(static_cast<std::size_t>(ref->at));
    if (!ElementReadable(r, kind == vmfuse::rCopyElemAt, d0) || !Readable(r.dPlace, r.d, d0) ||
        !Readable(r.bPlace, r.b, d0))
      return false;
    return Emit(kind, ref->at, next + 2, depth - 2, r);
  }
  // At the element load `at` whose index the run computed (kIndex on the
  // top): "a[i * n + j] = a[i * n + j] +|- y;", a comparison with the
  // element as a value or with its jump, the element tested by a jump, or
  // the element into a stack slot or the variable assigned, as one record.
  void ElementAt(std::size_t at, std::uint8_t op, int depth, std::size_t next) {
    const Pushed& index = pushed_.back();
    Record r;
    r.ix = index.ix;
    r.c = static_cast<std::int16_t>(Operand16(at)), r.cPlace = ArrayPlace(op);
    const Pushed* const below = pushed_.size() >= 2 ? &pushed_[pushed_.size() - 2] : nullptr;
    // The update: the reference to the same element pushed just before.
    if (below && below->kind == Pushed::kElemRefAt && below->place == r.cPlace && below->index == r.c &&
        below->ix == index.ix && UpdateAt(*below, next, r))
      return;
    if (CopyElement(below, next, depth, vmfuse::rCopyElemAt, r)) return;
    if (ArithmeticAt(depth, next, r)) return;
    // A comparison: the element on the right, the left pushed before its
    // index or on the stack; or on the left, a plain push after it.
    if (CompareAt(depth, next, r)) return;
    const std::int32_t first = index.at;
    const int d0 = DepthOf(static_cast<std::size_t>(first));
    if (!IndexReadable(r.ix, d0) || !Readable(r.cPlace, r.c, d0)) return;
    if (ContinuesJump(next)) {
      Record t = r;
      if (TakeJump(next, depth - 1, t) && Emit(vmfuse::rElemJumpAt, first, next + 3, depth - 1, t)) return;
    }
    // The element assigned to the variable whose reference lies below.
    if (below && below->kind == Pushed::kRef && Continues(next, opAssign) && Continues(next + 1, opPop)) {
      const int b0 = DepthOf(static_cast<std::size_t>(below->at));
      if (!IndexReadable(r.ix, b0) || !Readable(r.cPlace, r.c, b0) || !Readable(below->place, below->index, b0)) return;
      r.d = below->index, r.dPlace = below->place;
      Emit(vmfuse::rLoadElemAt, below->at, next + 2, depth - 2, r);
      return;
    }
    r.d = static_cast<std::int16_t>(depth), r.dPlace = kFrame;
    Emit(vmfuse::rLoadElemAt, first, next, depth, r);
  }

  // At the element load `at`, with the reference to the same element
  // (the same array, the same variable or constant as its index) pushed
  // just before: "a[i] = a[i] + y;" or "- y", y a value or an element
  // "b[j]", as one record that updates the element in place.
  bool ElementUpdate(std::size_t at, std::uint8_t op) {
    if (pushed_.size() < 2) return false;
    const Pushed& index = pushed_.back();
    const Pushed& ref = pushed_[pushed_.size() - 2];
    const Operand array{ArrayPlace(op), static_cast<std::int16_t>(Operand16(at))};
    // The reference's index must be one the run pushed, not a slot the
    // stack held: only then do the two name the same element.
    if (index.kind != Pushed::kValue || ref.kind != Pushed::kElemRef || ref.place != array.place ||
        ref.index != array.index || code_[static_cast<std::size_t>(ref.at)] == opRefLocalElem ||
        code_[static_cast<std::size_t>(ref.at)] == opRefGlobalElem || ref.indexPlace != index.place ||
        ref.indexIndex != index.index)
      return false;
    Record r;
    r.a = index.index, r.aPlace = index.place;
    r.c = array.index, r.cPlace = array.place;
    std::size_t p = at + static_cast<std::size_t>(InstructionLength(op));
    if (!UpdateOperation(p, r)) return false;
    const int d0 = DepthOf(static_cast<std::size_t>(ref.at));
    if (!Readable(r.aPlace, r.a, d0) || !Readable(r.cPlace, r.c, d0) || !Readable(r.bPlace, r.b, d0) ||
        ((r.elements & 2) && !Readable(r.dPlace, r.d, d0)))
      return false;
    return Emit(vmfuse::rElemUpdate, ref.at, p + 3, d0, r);
  }

  // At the element load `at`: "a[i] CMP y", "x CMP b[j]" or "a[i] CMP
  // b[j]" as one record of the element reads and the comparison, as a value
  // or with the conditional jump after it. False where the run is no such
  // comparison or makes no record.
  bool ElementCompare(std::size_t at, std::uint8_t op, int depth) {
    const Operand array{ArrayPlace(op), static_cast<std::int16_t>(Operand16(at))};
    std::size_t p = at + static_cast<std::size_t>(InstructionLength(op));
    Operand o[2];
    const Pushed* k[2] = {nullptr, nullptr};
    std::int32_t first;
    const Pushed* below;
    Record r;
    if (ContinuesCompare(p)) {
      // This element is the right operand: the left and the index below it.
      Take(2, at, depth, o, k, first, below);
      r.a = o[0].index, r.aPlace = o[0].place;
      r.b = o[1].index, r.bPlace = o[1].place;
      r.d = array.index, r.dPlace = array.place;
      r.elements = 2;
    } else {
      // The left operand: its index, then the right one pushed after it.
      Take(1, at, depth, o, k, first, below);
      r.a = o[0].index, r.aPlace = o[0].place;
      r.c = array.index, r.cPlace = array.place;
      r.elements = 1;
      if (!RightOperand(p, r) || !ContinuesCompare(p)) return false;
    }
    for (const Pushed* taken : k)
      if (taken && taken->kind != Pushed::kValue) return false;
    const int d0 = DepthOf(static_cast<std::size_t>(first));
    if (!Readable(r.aPlace, r.a, d0) || !Readable(r.bPlace, r.b, d0) ||
        ((r.elements & 1) && !Readable(r.cPlace, r.c, d0)) || ((r.elements & 2) && !Readable(r.dPlace, r.d, d0)))
      return false;
    r.op = code_[p];
    const int result = DepthOf(p) - 1;
    const std::size_t next = p + static_cast<std::size_t>(InstructionLength(code_[p]));
    if (ContinuesJump(next))
      return TakeJump(next, result - 1, r) && Emit(vmfuse::rElemCmpJump, first, next + 3, result - 1, r);
    return Emit(vmfuse::rElemCompare, first, next, result, r);
  }

  // A value on the stack of a condition being read: an operand (LeafOperand,
  // its offsets still slot indexes), two joined by an arithmetic operation,
  // or a truth (a node of the condition's tree).
  struct CondValue {
    enum Kind : std::uint8_t { kOperand, kArith, kTruth } kind;
    LeafOperand u, v;
    std::uint8_t op;
    int node;
  };
  // A node of a condition's tree: leaf `a` (op 0), not `a` (opNot), `a`
  // and `b` (opAnd), `a` or `b` (opOr).
  struct CondNode {
    std::uint8_t op;
    int a, b;
  };
  // The most instructions one condition record takes.
  static constexpr int kMostConditionRun = 64;
  std::vector<CondValue> condStack_;
  std::vector<Leaf> condLeaves_;
  std::vector<CondNode> condNodes_;

  // At `at`, where a run starts at depth `depth`: a condition of two to
  // kMostLeaves leaves, comparisons ("x CMP y", each side an operand pushed
  // or an element read, or two of those joined by Add, Sub, Mul or Rem) and
  // truths of an operand, joined by And, Or and Not, then its conditional
  // jump, as one rCondJump record. Every leaf's operands are read in place,
  // so each must be readable at `depth`; the run ends at that depth.
  bool Condition(std::size_t at, int depth) {
    if (!leaves_) return false;
    // Tried wherever a run starts: the vectors of one try serve the next.
    std::vector<CondValue>& stack = condStack_;
    std::vector<Leaf>& leaves = condLeaves_;
    std::vector<CondNode>& nodes = condNodes_;
    stack.clear(), leaves.clear(), nodes.clear();
    // A value as a truth: an operand becomes a leaf of its own.
    const auto truth = [&](CondValue& e) {
      if (e.kind == CondValue::kTruth) return true;
      if (e.kind != CondValue::kOperand || leaves.size() >= static_cast<std::size_t>(kMostLeaves)) return false;
      Leaf f;
      f.x = e.u;
      leaves.push_back(f);
      nodes.push_back({0, static_cast<int>(leaves.size()) - 1, 0});
      e.kind = CondValue::kTruth;
      e.node = static_cast<int>(nodes.size()) - 1;
      return true;
    };
    std::size_t p = at;
    for (int n = 0; n < kMostConditionRun; ++n) {
      if (p >= end_) return false;
      const std::uint8_t op = code_[p];
      if ((p != at && !Continues(p, op)) || DepthOf(p) != depth + static_cast<int>(stack.size())) return false;
      Place place;
      if (PushPlace(op, place)) {
        CondValue e{CondValue::kOperand, {}, {}, 0, 0};
        e.u.at = Operand16(p), e.u.place = place;
        stack.push_back(e);
      } else if (op == opLoadLocalElem || op == opLoadGlobalElem) {
        // The index on the top, an operand pushed, becomes the element.
        if (stack.empty() || stack.back().kind != CondValue::kOperand || stack.back().u.element) return false;
        LeafOperand& o = stack.back().u;
        o.index = o.at, o.indexPlace = o.place;
        o.at = Operand16(p), o.place = ArrayPlace(op);
        o.element = 1;
      } else if (op == opAdd || op == opSub || op == opMul || op == opRem) {
        if (stack.size() < 2) return false;
        const CondValue r = stack.back();
        stack.pop_back();
        CondValue& l = stack.back();
        if (l.kind != CondValue::kOperand || r.kind != CondValue::kOperand) return false;
        l.kind = CondValue::kArith, l.v = r.u, l.op = op;
      } else if (op >= opEq && op <= opNe) {
        if (stack.size() < 2 || leaves.size() >= static_cast<std::size_t>(kMostLeaves)) return false;
        const CondValue r = stack.back();
        stack.pop_back();
        CondValue& l = stack.back();
        if (l.kind == CondValue::kTruth || r.kind == CondValue::kTruth) return false;
        Leaf f;
        f.x = l.u, f.y = r.u;
        if (l.kind == CondValue::kArith) f.x2 = l.v, f.xOp = l.op;
        if (r.kind == CondValue::kArith) f.y2 = r.v, f.yOp = r.op;
        f.op = op;
        f.accepts = static_cast<std::uint8_t>(kCompareMask[op - opEq]);
        if (!f.xOp && !f.yOp && !f.x.element && !f.y.element) f.accepts |= kPlainLeaf;
        leaves.push_back(f);
        nodes.push_back({0, static_cast<int>(leaves.size()) - 1, 0});
        l.kind = CondValue::kTruth;
        l.node = static_cast<int>(nodes.size()) - 1;
      } else if (op == opNot) {
        if (stack.empty() || !truth(stack.back())) return false;
        nodes.push_back({opNot, stack.back().node, 0});
        stack.back().node = static_cast<int>(nodes.size()) - 1;
      } else if (op == opAnd || op == opOr) {
        if (stack.size() < 2) return false;
        CondValue r = stack.back();
        stack.pop_back();
        if (!truth(stack.back()) || !truth(r)) return false;
        nodes.push_back({op, stack.back().node, r.node});
        stack.back().node = static_cast<int>(nodes.size()) - 1;
      } else if (op == opJumpIfFalse || op == opJumpIfTrue) {
        // One comparison is a record of its own, or the fused steps' (with
        // a computed side they run fewer instructions than a leaf).
        if (stack.size() != 1 || !truth(stack.back()) || leaves.size() < 2) return false;
        return KeepCondition(at, p, depth, leaves, nodes, stack.back().node);
      } else {
        return false;
      }
      p += static_cast<std::size_t>(InstructionLength(op));
    }
    return false;
  }

  // The condition read from `start` to its conditional jump at `jump`:
  // its leaves checked and kept, the truth table of its tree (`root`).
  bool KeepCondition(std::size_t start, std::size_t jump, int depth, std::vector<Leaf>& leaves,
                     const std::vector<CondNode>& nodes, int root) {
    // Two variables joined by And or Or are rAndJump's and rOrJump's.
    const CondNode& top = nodes[static_cast<std::size_t>(root)];
    const auto plainTruth = [&](int node) {
      const CondNode& n = nodes[static_cast<std::size_t>(node)];
      const Leaf& f = leaves[static_cast<std::size_t>(n.a)];
      return n.op == 0 && f.op == 0 && !f.x.element;
    };
    if ((top.op == opAnd || top.op == opOr) && plainTruth(top.a) && plainTruth(top.b)) return false;
    Record r;
    // The guards of the leaves after the first and after the second.
    Leaf guards[2];
    bool guarded[2];
    for (std::size_t k = 0; k < 2; ++k) guarded[k] = k + 1 < leaves.size() && Guard(leaves, k + 1, depth, guards[k]);
    constexpr std::int32_t kSlot = sizeof(Variant);
    const auto readable = [&](LeafOperand& o) {
      if (!Readable(o.place, o.at, depth) || (o.element && !Readable(o.indexPlace, o.index, depth))) return false;
      o.at *= kSlot, o.index *= kSlot;
      return true;
    };
    for (Leaf& f : leaves)
      if (!readable(f.x) || (f.xOp && !readable(f.x2)) || (f.op && !readable(f.y)) || (f.yOp && !readable(f.y2)))
        return false;
    for (Leaf& g : guards) {
      LeafOperand* const o[4] = {&g.x, &g.x2, &g.y, &g.y2};
      for (int i = 0; i < g.op; ++i)
        if (!readable(*o[i])) return false;
    }
    const auto value = [&](const auto& self, int node, unsigned m) -> bool {
      const CondNode& x = nodes[static_cast<std::size_t>(node)];
      if (x.op == 0) return (m >> x.a) & 1;
      if (x.op == opNot) return !self(self, x.a, m);
      const bool a = self(self, x.a, m), b = self(self, x.b, m);
      return x.op == opAnd ? a && b : a || b;
    };
    const unsigned all = 1u << leaves.size();
    for (unsigned m = 0; m < all; ++m)
      if (value(value, root, m)) r.truth |= 1u << m;
    // Where the truths v of the first k + 1 leaves decide the condition:
    // every m with v in its low bits has the same value.
    for (unsigned k = 0; k < 2; ++k) {
      const unsigned low = 2u << k;
      for (unsigned v = 0; guarded[k] && v < low; ++v) {
        bool decides = true;
        for (unsigned m = v; m < all; m += low)
          if (((r.truth >> m) & 1) != ((r.truth >> v) & 1)) decides = false;
        if (decides) r.decided = static_cast<std::uint8_t>(r.decided | 1u << (low - 2 + v));
      }
    }
    r.leaves = static_cast<std::uint8_t>(leaves.size());
    if (r.decided) leaves.insert(leaves.end(), guards, guards + 2);
    if (leaves_->size() + leaves.size() > INT32_MAX / sizeof(Leaf) || !TakeJump(jump, depth, r)) return false;
    r.leaf = static_cast<std::int32_t>(leaves_->size() * sizeof(Leaf));
    if (!Emit(vmfuse::rCondJump, static_cast<std::int32_t>(start), jump + 3, depth, r)) return false;
    leaves_->insert(leaves_->end(), leaves.begin(), leaves.end());
    return true;
  }

  // The guard of a condition's leaves from `from` on (Record::decided), in
  // `g`: their operands, at most four and no constant among them, each a
  // number (an integer, a float or a date), or a boolean where its leaf is a
  // truth (bit i of `g.accepts`), their count in `g.op`. False where a
  // constant is neither or there are more operands.
  bool Guard(const std::vector<Leaf>& leaves, std::size_t from, int depth, Leaf& g) const {
    LeafOperand* const to[4] = {&g.x, &g.x2, &g.y, &g.y2};
    int n = 0;
    unsigned truths = 0;
    const auto same = [](const LeafOperand& a, const LeafOperand& b) {
      return a.place == b.place && a.at == b.at && a.element == b.element &&
             (!a.element || (a.indexPlace == b.indexPlace && a.index == b.index));
    };
    const auto take = [&](const LeafOperand& o, bool truth) {
      if (!Readable(o.place, o.at, depth)) return false;
      if (o.place == kConst && !o.element) {
        if (!constants_) return false;
        const TVarType t = constants_[o.at].Type();
        return truth ? t == varBoolean : t == varInteger || t == varDouble || t == varDate;
      }
      for (int i = 0; i < n; ++i)
        if (same(*to[i], o)) return ((truths >> i) & 1) == truth;
      if (n == 4) return false;
      *to[n] = o;
      truths |= static_cast<unsigned>(truth) << n;
      ++n;
      return true;
    };
    for (std::size_t k = from; k < leaves.size(); ++k) {
      const Leaf& f = leaves[k];
      // A remainder fails on a divisor of 0: its leaf is always read.
      if (f.xOp == opRem || f.yOp == opRem) return false;
      if (!take(f.x, f.op == 0) || (f.xOp && !take(f.x2, false)) || (f.op && !take(f.y, false)) ||
          (f.yOp && !take(f.y2, false)))
        return false;
    }
    g.op = static_cast<std::uint8_t>(n);
    g.accepts = static_cast<std::uint8_t>(truths);
    // Operands read in place that are all numbers, at least one of them.
    bool plain = n > 0 && truths == 0;
    for (int i = 0; i < n; ++i) plain = plain && !to[i]->element;
    g.xOp = plain;
    return true;
  }

  // Whether the loop, entering at `from`, takes a step at `to`: each step
  // moves past its instruction or its fused step's sequence (StepEnd).
  bool DispatchesAt(std::size_t from, std::size_t to) const {
    std::size_t p = from;
    while (p < to) {
      if (map_[p] >= vmfuse::kFirstRecordOp) return false;
      p = StepEnd(p);
    }
    return p == to;
  }

  // "s.Length()", "s.SubString(i, 1)", "s.Pos(t)", "StringGetChar(s, i)",
  // "IntToFloat(i)", "FloatToInt(x)", "Round(x, 2)": a call of one of the
  // library's routines that the loop runs itself (its index in the table of
  // built-ins is the CallMethod's or CallFunc's operand) whose text or
  // arguments the run pushed or the stack held before it, with the Drop of
  // the arguments after it. A method's value goes where the text was pushed,
  // a function's into its result slot below the arguments (the PushInt or
  // PushFloat before the run, which the record then takes in); or, with
  // `elements` 2, into the
  // variable `d` where a reference to it lies below and Assign and Pop
  // follow. Where a method's text's push is the second of a fused step's two
  // pushes, the record makes the first push too: of `d` (`elements` 1) or of
  // a reference to it (3), so that the loop, which enters the fused step
  // there, enters the record.
  void TextCall(std::size_t at, int depth, std::size_t next) {
    const int routine = Operand16(at);
    int kind = 0;
    while (kind < macro::kLoopRoutines && loopRoutines_.at[kind] != routine) ++kind;
    if (kind == macro::kLoopRoutines) return;
    const bool function = macro::kLoopRoutineIsFunction[kind];
    if (function != (code_[at] == opCallFunc)) return;
    const int n = macro::kLoopRoutineArgs[kind];
    Operand o[3];
    const Pushed* k[3];
    std::int32_t first;
    const Pushed* below;
    Take(n + 1, at, depth, o, k, first, below);
    // The call's return lands past it and past its Drop; the map keeps
    // those instructions as they are, so a run that comes back there from
    // the plain call goes on with them.
    const auto follows = [&](std::size_t p, std::uint8_t op) {
      return p < end_ && code_[p] == op && DepthOf(p) != kNoDepth;
    };
    // The caller's Drop of the arguments (a function's first is one).
    const int dropped = function ? n + 1 : n;
    if (dropped > 0) {
      if (!follows(next, opDrop) || next + 3 > end_ || DepthOf(next) != depth || Operand16(next) != dropped) return;
      next += 3;
    }
    Record r;
    r.op = static_cast<std::uint8_t>(kind);
    r.routine = routine;
    int after = depth - dropped;
    // The loop enters the run where the pushes before it began, and goes on
    // by steps: the record starts where one does.
    std::size_t entry = static_cast<std::size_t>(pushed_.empty() ? first : pushed_.front().at);
    if (function) {
      // The result slot's push just before the arguments, all of them
      // pushed by the run: the record starts there, and what lay below the
      // slot is what lies below the call.
      if (slot_.at < 0 || below || !k[0] || DepthOf(static_cast<std::size_t>(slot_.at)) != after - 1) {
        below = nullptr;
      } else {
        first = slot_.at;
        entry = static_cast<std::size_t>(slot_.entry);
        below = slot_.below ? &*slot_.below : nullptr;
      }
    }
    // "t.Pos(s.SubString(i, n))": the part is Pos's argument, with its
    // text pushed below the part's; the record takes Pos's call and Drop
    // in, and the part is never made. The part's return lands at Pos's
    // call, which the map keeps.
    if (kind == macro::kTextSubString && below && below->kind == Pushed::kValue && follows(next, opCallMethod) &&
        loopRoutines_.at[macro::kTextPos] == Operand16(next) && DepthOf(next) == after && follows(next + 3, opDrop) &&
        next + 6 <= end_ && DepthOf(next + 3) == after && Operand16(next + 3) == 1) {
      r.op = kTextPosOfPart;
      r.ix.y = below->index, r.ix.yPlace = below->place;
      first = below->at;
      below = below == pushed_.data() ? nullptr : below - 1;
      next += 6;
      after -= 1;
    }
    if (below && below->kind == Pushed::kRef && (k[0] || function) && follows(next, opAssign) &&
        follows(next + 1, opPop) && DispatchesAt(entry, static_cast<std::size_t>(below->at))) {
      // "t = s.SubString(i, 1);", "c = StringGetChar(s, i);": the value
      // goes into the variable.
      r.d = below->index, r.dPlace = below->place;
      r.elements = 2;
      first = below->at;
      next += 2;
      after -= 2;
    } else if (!DispatchesAt(entry, static_cast<std::size_t>(first))) {
      // The text's push is the second of a fused step's two.
      if (function || !below || (below->kind != Pushed::kValue && below->kind != Pushed::kRef) ||
          !DispatchesAt(entry, static_cast<std::size_t>(below->at)) ||
          StepEnd(static_cast<std::size_t>(below->at)) <= static_cast<std::size_t>(first))
        return;
      r.d = below->index, r.dPlace = below->place;
      r.elements = below->kind == Pushed::kValue ? 1 : 3;
      first = below->at;
    }
    const int d0 = DepthOf(static_cast<std::size_t>(first));
    for (int j = 0; j <= n; ++j)
      if ((k[j] && k[j]->kind != Pushed::kValue) || !Readable(o[j].place, o[j].index, d0)) return;
    if (r.elements && !Readable(r.dPlace, r.d, d0)) return;
    if (r.op == kTextPosOfPart && !Readable(r.ix.yPlace, r.ix.y, d0)) return;
    r.a = o[0].index, r.aPlace = o[0].place;
    if (n >= 1) r.b = o[1].index, r.bPlace = o[1].place;
    if (n >= 2) r.c = o[2].index, r.cPlace = o[2].place;
    // A number conversion's value is compared by the plain instructions.
    if (kind < macro::kFirstNumberRoutine && (r.elements == 0 || r.elements == 1) && Comparison(next, after, d0, r)) {
      Emit(vmfuse::rTextCallJump, first, next, after, r);
      return;
    }
    // A call alone saves no dispatch, but the call itself.
    Emit(kind < macro::kFirstNumberRoutine ? vmfuse::rTextCall : vmfuse::rNumberCall, first, next, after, r, 1);
  }

  // After a text call whose value lies at depth `after`: a comparison, with
  // the value on the comparison's left and a plain push on its right
  // ("s.SubString(i, 1) == c"), or on its right and the value below it on
  // its left ("i <= s.Length()": the push the record makes, or the stack's
  // slot: `d` either way). The comparison goes into `compare`, with the
  // value's side in `ix.op` (1 left, 2 right) and the push on the right in
  // `ix.x`. With its conditional jump after it the jump is the record's;
  // without one ("ok = s.Length() > 0;", an `and` after it) the truth stays
  // on the stack and `jumpOn` is kTruthKept, on which no jump is taken.
  // `next` and `after` move past what the record takes. The call's return
  // lands after it, which the map keeps as it is (TextCall).
  bool Comparison(std::size_t& next, int& after, int d0, Record& r) const {
    std::size_t p = next;
    Operand y{};
    const bool pushed = p + 3 <= end_ && PushPlace(code_[p], y.place) && DepthOf(p) == after;
    if (pushed) {
      y.index = static_cast<std::int16_t>(Operand16(p));
      if (!Readable(y.place, y.index, d0)) return false;
      p += 3;
    } else if (r.elements == 0) {
      // The left operand: the stack's slot below the value, which the run
      // began with.
      if (after - 1 < 0 || after - 1 > d0) return false;
      r.d = static_cast<std::int16_t>(after - 1), r.dPlace = kFrame;
    }
    const int atCompare = after + (pushed ? 1 : 0);
    if (p >= end_ || code_[p] < opEq || code_[p] > opNe || DepthOf(p) != atCompare) return false;
    const bool jumps = p + 4 <= end_ && (code_[p + 1] == opJumpIfFalse || code_[p + 1] == opJumpIfTrue) &&
                       DepthOf(p + 1) == atCompare - 1 && TakeJump(p + 1, atCompare - 2, r);
    r.compare = code_[p];
    if (pushed) {
      r.ix.x = y.index, r.ix.xPlace = y.place;
      r.ix.op = 1;
    } else {
      r.ix.op = 2;
    }
    if (!jumps) {
      r.jump = kNoJump;
      r.jumpOn = kTruthKept;
      next = p + 1;
      after = atCompare - 1;
      return true;
    }
    next = p + 4;
    after = atCompare - 2;
    return true;
  }

  void Consume(std::size_t at, std::uint8_t op, int depth) {
    const std::size_t next = at + static_cast<std::size_t>(InstructionLength(op));
    Operand o[2];
    const Pushed* k[2];
    std::int32_t first;
    const Pushed* below;
    Record r;
    const auto readable = [&](int n, std::int32_t start) {
      const int d0 = DepthOf(static_cast<std::size_t>(start));
      for (int j = 0; j < n; ++j)
        if ((k[j] && k[j]->kind != Pushed::kValue) || !Readable(o[j].place, o[j].index, d0)) return false;
      return true;
    };
    switch (op) {
      case opAdd:
      case opSub:
      case opMul:
      case opDiv:
      case opIntDiv:
      case opRem:
      case opBitAnd:
      case opBitOr:
      case opEq:
      case opLt:
      case opGt:
      case opLe:
      case opGe:
      case opNe:
      case opAnd:
      case opOr: {
        Take(2, at, depth, o, k, first, below);
        const int result = depth - 1;  // where the result lies
        r.a = o[0].index, r.aPlace = o[0].place;
        r.b = o[1].index, r.bPlace = o[1].place;
        r.op = op;
        const bool compare = op >= opEq && op <= opNe;
        const bool logic = op == opAnd || op == opOr;
        if ((compare || logic) && ContinuesJump(next)) {
          if (!readable(2, first) || !TakeJump(next, result - 1, r)) return;
          Emit(compare ? static_cast<std::uint8_t>(vmfuse::rEqJump + (op - opEq))
                       : static_cast<std::uint8_t>(op == opAnd ? vmfuse::rAndJump : vmfuse::rOrJump),
               first, next + 3, result - 1, r);
          return;
        }
        if (logic) return;
        // "t = t + y;" | "t = t - y;" closing a loop's body.
        if ((op == opAdd || op == opSub) && below && below->kind == Pushed::kRef && k[0] && k[1] &&
            k[0]->kind == Pushed::kValue && k[1]->kind == Pushed::kValue &&
            k[0]->place == below->place && k[0]->index == below->index && Continues(next, opAssign) &&
            Continues(next + 1, opPop) && Readable(r.bPlace, r.b, DepthOf(static_cast<std::size_t>(below->at))) &&
            LoopStep(*below, next + 1, r))
          return;
        if (!compare && ArithChain(op, next)) return;
        const std::uint8_t kind = compare ? static_cast<std::uint8_t>(vmfuse::rCompare) : ArithKind(op);
        // "t = x OP y;": the reference below the operands names the target.
        if (below && below->kind == Pushed::kRef && Continues(next, opAssign) && Continues(next + 1, opPop)) {
          const std::int32_t start = std::min(first, below->at);
          if (!readable(2, start) || !Readable(below->place, below->index, DepthOf(static_cast<std::size_t>(start))))
            return;
          r.d = below->index, r.dPlace = below->place;
          Emit(kind, start, next + 2, result - 2, r);
          return;
        }
        if (!readable(2, first)) return;
        r.d = static_cast<std::int16_t>(result), r.dPlace = kFrame;
        Emit(kind, first, next, result, r);
        return;
      }
      case opCallMethod:
      case opCallFunc:
        TextCall(at, depth, next);
        return;
      case opLoadLocalElem:
      case opLoadGlobalElem: {
        if (!pushed_.empty() && pushed_.back().kind == Pushed::kIndex) {
          ElementAt(at, op, depth, next);
          return;
        }
        if (ElementCompare(at, op, depth) || ElementUpdate(at, op)) return;
        Take(1, at, depth, o, k, first, below);
        r.a = o[0].index, r.aPlace = o[0].place;
        r.c = static_cast<std::int16_t>(Operand16(at)), r.cPlace = ArrayPlace(op);
        if (k[0] && (CopyElement(below, next, depth, vmfuse::rCopyElem, r) || ArithmeticAt(depth, next, r, false)))
          return;
        if (ContinuesJump(next)) {
          if (!readable(1, first) || !Readable(r.cPlace, r.c, DepthOf(static_cast<std::size_t>(first))) ||
              !TakeJump(next, depth - 1, r))
            return;
          Emit(vmfuse::rElemJump, first, next + 3, depth - 1, r);
          return;
        }
        if (below && below->kind == Pushed::kRef && Continues(next, opAssign) && Continues(next + 1, opPop)) {
          const std::int32_t start = std::min(first, below->at);
          const int d0 = DepthOf(static_cast<std::size_t>(start));
          if (!readable(1, start) || !Readable(r.cPlace, r.c, d0) || !Readable(below->place, below->index, d0)) return;
          r.d = below->index, r.dPlace = below->place;
          Emit(vmfuse::rLoadElem, start, next + 2, depth - 2, r);
          return;
        }
        if (!readable(1, first) || !Readable(r.cPlace, r.c, DepthOf(static_cast<std::size_t>(first)))) return;
        r.d = static_cast<std::int16_t>(depth), r.dPlace = kFrame;
        Emit(vmfuse::rLoadElem, first, next, depth, r);
        return;
      }
      case opReturnValue: {
        // "return x;": the value pushed just before, into the result slot
        // (the instruction's operand, below the frame).
        if (pushed_.empty() || pushed_.back().kind != Pushed::kValue) return;
        Take(1, at, depth, o, k, first, below);
        r.a = o[0].index, r.aPlace = o[0].place;
        r.d = static_cast<std::int16_t>(Operand16(at)), r.dPlace = kFrame;
        if (!readable(1, first) || !Readable(r.dPlace, r.d, DepthOf(static_cast<std::size_t>(first)))) return;
        Emit(vmfuse::rReturn, first, next, depth - 1, r);
        return;
      }
      case opJumpIfFalse:
      case opJumpIfTrue: {
        // A value pushed by the run, tested: "if (flag)".
        if (pushed_.empty() || pushed_.back().kind != Pushed::kValue) return;
        Take(1, at, depth, o, k, first, below);
        r.a = o[0].index, r.aPlace = o[0].place;
        if (!readable(1, first) || !TakeJump(at, depth - 1, r)) return;
        Emit(vmfuse::rTestJump, first, next, depth - 1, r);
        return;
      }
      case opAssign: {
        // "t = x;" and "a[i] = x;": a reference and a value, then Pop.
        if (pushed_.size() < 2 || !Continues(next, opPop)) return;
        const Pushed& ref = pushed_[pushed_.size() - 2];
        const Pushed& value = pushed_.back();
        if (value.kind != Pushed::kValue ||
            (ref.kind != Pushed::kRef && ref.kind != Pushed::kElemRef && ref.kind != Pushed::kElemRefAt))
          return;
        const int d0 = DepthOf(static_cast<std::size_t>(ref.at));
        if (!Readable(value.place, value.index, d0) || !Readable(ref.place, ref.index, d0)) return;
        r.a = value.index, r.aPlace = value.place;
        if (ref.kind == Pushed::kRef) {
          r.d = ref.index, r.dPlace = ref.place;
          Emit(vmfuse::rMove, ref.at, next + 1, depth - 2, r);
          return;
        }
        if (ref.kind == Pushed::kElemRefAt) {
          // "a[i * n + j] = x;"
          if (!IndexReadable(ref.ix, d0)) return;
          r.a = 0, r.aPlace = kFrame;
          r.b = value.index, r.bPlace = value.place;
          r.c = ref.index, r.cPlace = ref.place;
          r.ix = ref.ix;
          Emit(vmfuse::rStoreElemAt, ref.at, next + 1, depth - 2, r);
          return;
        }
        if (!Readable(ref.indexPlace, ref.indexIndex, d0)) return;
        r.b = value.index, r.bPlace = value.place;
        r.a = ref.indexIndex, r.aPlace = ref.indexPlace;
        r.c = ref.index, r.cPlace = ref.place;
        Emit(vmfuse::rStoreElem, ref.at, next + 1, depth - 2, r);
        return;
      }
      case opIncRef:
      case opDecRef: {
        if (pushed_.empty() || (pushed_.back().kind != Pushed::kRef && pushed_.back().kind != Pushed::kElemRef) ||
            !Continues(next, opPop))
          return;
        const Pushed& ref = pushed_.back();
        const int d0 = DepthOf(static_cast<std::size_t>(ref.at));
        if (!Readable(ref.place, ref.index, d0)) return;
        r.step = op == opIncRef ? 1 : -1;
        // "t++;" on a variable is one fused step already, unless it closes
        // a loop's body and leads to the loop's test.
        if (ref.kind == Pushed::kRef) {
          r.op = op;
          LoopStep(ref, next, r);
          return;
        }
        if (!Readable(ref.indexPlace, ref.indexIndex, d0)) return;
        r.a = ref.indexIndex, r.aPlace = ref.indexPlace;
        r.c = ref.index, r.cPlace = ref.place;
        Emit(vmfuse::rIncDecElem, ref.at, next + 1, depth - 1, r);
        return;
      }
      default:
        return;
    }
  }

  // An operation's position in kChainOperationCodes (ChainOf), -1 for an
  // operation no chain takes.
  static int ChainOperation(std::uint8_t op) {
    for (int i = 0; i < kChainOperations; ++i)
      if (kChainOperationCodes[i] == op) return i;
    return -1;
  }
  // Whether an operation of a chain that continues the run is at p.
  bool ContinuesChain(std::size_t p) const {
    return p < end_ && ChainOperation(code_[p]) >= 0 && Continues(p, code_[p]);
  }
  // At the operation `op`, `next` past it: "t = x OP y OP2 z;" (at OP, a
  // plain push and OP2 after it) or "t = x OP (y OP2 z);" (at OP2, OP after
  // it), each of x, y and z pushed by the run, then Assign and Pop, as one
  // record (rArithChain).
  bool ArithChain(std::uint8_t op, std::size_t next) {
    const std::size_t n = pushed_.size();
    const int first = ChainOperation(op);
    if (first < 0 || n < 3) return false;
    const auto value = [&](std::size_t fromTop) { return pushed_[n - 1 - fromTop].kind == Pushed::kValue; };
    Record r;
    const Pushed* target;
    std::size_t last;  // the second operation's position
    bool rightFirst;
    Operand z;
    if (value(0) && value(1) && pushed_[n - 3].kind == Pushed::kRef && PlainPush(next, z) &&
        ContinuesChain(next + 3)) {
      // (x OP y) OP2 z
      r.a = pushed_[n - 2].index, r.aPlace = pushed_[n - 2].place;
      r.b = pushed_[n - 1].index, r.bPlace = pushed_[n - 1].place;
      r.c = z.index, r.cPlace = z.place;
      target = &pushed_[n - 3];
      last = next + 3;
      rightFirst = false;
    } else if (n >= 4 && value(0) && value(1) && value(2) && pushed_[n - 4].kind == Pushed::kRef &&
               ContinuesChain(next)) {
      // x OP (y OP2 z)
      r.a = pushed_[n - 3].index, r.aPlace = pushed_[n - 3].place;
      r.b = pushed_[n - 2].index, r.bPlace = pushed_[n - 2].place;
      r.c = pushed_[n - 1].index, r.cPlace = pushed_[n - 1].place;
      target = &pushed_[n - 4];
      last = next;
      rightFirst = true;
    } else {
      return false;
    }
    if (!Continues(last + 1, opAssign) || !Continues(last + 2, opPop)) return false;
    const int second = ChainOperation(code_[last]);
    r.chain = rightFirst ? ChainOf(second, first, true) : ChainOf(first, second, false);
    r.d = target->index, r.dPlace = target->place;
    const int d0 = DepthOf(static_cast<std::size_t>(target->at));
    if (!Readable(r.aPlace, r.a, d0) || !Readable(r.bPlace, r.b, d0) || !Readable(r.cPlace, r.c, d0) ||
        !Readable(r.dPlace, r.d, d0))
      return false;
    // A text joined ("s = s + \"a\" + t;") keeps the steps that append in
    // place: the record would only find the text and leave it to them.
    const auto text = [&](std::uint8_t place, int index) {
      if (place != kConst || !constants_) return false;
      const TVarType t = constants_[index].Type();
      return t == varString || t == varOleStr;
    };
    if (text(r.aPlace, r.a) || text(r.bPlace, r.b) || text(r.cPlace, r.c)) return false;
    return Emit(vmfuse::rArithChain, target->at, last + 3, d0, r);
  }

  // A loop's counter step: the counter `t` (a reference pushed at the
  // run's start), stepped by r.step (IncRef, DecRef) or by the operand
  // r.b (Add, Sub: r.op), the Pop at `pop`, then a Jump to the loop's test
  // "X; Y; CMP; JumpIfFalse|JumpIfTrue", each of X and Y "LoadLocal |
  // LoadGlobal | PushConst", or "that; PushConst k; Add|Sub" with k an
  // integer (the bound "n - 1"), with t alone as X or Y. Made into one
  // rLoopStep record when every part checks: the Jump and the test reached
  // with the depth at the run's start, the bound readable there and not t
  // itself, the test's jump target reached with that depth.
  bool LoopStep(const Pushed& t, std::size_t pop, Record r) {
    const auto start = static_cast<std::size_t>(t.at);
    const int d0 = DepthOf(start);
    const std::size_t jump = pop + 1;
    if (d0 == kNoDepth || !Readable(t.place, t.index, d0) || !Continues(pop, opPop) || !Continues(jump, opJump) ||
        jump + 3 > end_ || DepthOf(jump) != d0 || jump + 1 >= targets_.size() || targets_[jump + 1] < 0)
      return false;
    const auto test = static_cast<std::size_t>(targets_[jump + 1]);
    if (test >= end_ || DepthOf(test) != d0) return false;
    // One side of the test from p: its operand, the integer added to it
    // (the negated constant of a Sub, whose lowest value has no negation),
    // or the operand's length where the library's Length is called on it
    // ("i <= s.Length()"), and where the side ends; false when it is
    // neither form.
    struct Side {
      Place place;
      int index;
      std::int32_t add;
      bool added;
      std::size_t end;
      bool length = false;
    };
    const auto reached = [&](std::size_t p, std::uint8_t o) {
      return p < end_ && code_[p] == o && DepthOf(p) != kNoDepth;
    };
    const auto side = [&](std::size_t p, Side& s) {
      Place place;
      if (p + 3 > end_ || DepthOf(p) == kNoDepth || !PushPlace(code_[p], place)) return false;
      s = {place, Operand16(p), 0, false, p + 3};
      if (reached(p + 3, opCallMethod) && p + 6 <= end_ && Operand16(p + 3) == loopRoutines_.at[macro::kTextLength] &&
          loopRoutines_.at[macro::kTextLength] >= 0) {
        s.length = true;
        s.end = p + 6;
        return true;
      }
      if (!reached(p + 3, opPushConst) || p + 7 > end_ || (!reached(p + 6, opAdd) && !reached(p + 6, opSub)))
        return true;
      const int k = Operand16(p + 3);
      if (!constants_ || !Readable(kConst, k, d0) || constants_[k].Type() != varInteger) return true;
      const std::int32_t v = constants_[k].VInteger();
      if (code_[p + 6] == opSub && v == INT32_MIN) return true;
      s.add = code_[p + 6] == opAdd ? v : -v;
      s.added = true;
      s.end = p + 7;
      return true;
    };
    Side x, y;
    if (!side(test, x) || !side(x.end, y) || y.end + 4 > end_) return false;
    const std::size_t at = y.end;  // the comparison; its jump follows
    const std::uint8_t cmp = code_[at], on = code_[at + 1];
    if (cmp < opEq || cmp > opNe || (on != opJumpIfFalse && on != opJumpIfTrue) || DepthOf(at) == kNoDepth ||
        DepthOf(at + 1) != d0 + 1)
      return false;
    const Place xp = x.place, yp = y.place;
    const int xi = x.index, yi = y.index;
    const bool counterLeft = xp == t.place && xi == t.index && !x.added && !x.length;
    const bool counterRight = yp == t.place && yi == t.index && !y.added && !y.length;
    if (counterLeft == counterRight) return false;
    const Side& bound = counterLeft ? y : x;
    if ((counterLeft ? x : y).added || (bound.place == t.place && bound.index == t.index)) return false;
    const Place bp = bound.place;
    const int bi = bound.index;
    if (!Readable(bp, bi, d0)) return false;
    // The orders of counter and bound that the comparison accepts, read
    // from the counter's side, then those the jump is taken on.
    auto accepts = static_cast<std::uint8_t>(kCompareMask[cmp - opEq]);
    if (counterRight) accepts = static_cast<std::uint8_t>((accepts & 2) | ((accepts & 1) << 2) | ((accepts & 4) >> 2));
    r.orders = on == opJumpIfTrue ? accepts : static_cast<std::uint8_t>(~accepts & 7);
    // Where the test's jump leads, and where the loop goes on past it (on
    // along a plain Jump forward: a for loop's way out).
    if (at + 2 >= targets_.size() || targets_[at + 2] < 0) return false;
    const auto target = static_cast<std::size_t>(targets_[at + 2]);
    std::size_t past = at + 4;
    if (target >= end_ || DepthOf(target) != d0 || DepthOf(past) != d0) return false;
    if (past + 3 <= end_ && code_[past] == opJump && past + 1 < targets_.size() && targets_[past + 1] > 0) {
      const auto on2 = static_cast<std::size_t>(targets_[past + 1]);
      if (on2 > past && on2 < end_ && DepthOf(on2) == d0) past = on2;
    }
    constexpr std::int32_t kSlot = sizeof(Variant);
    // A step by 1 or by an integer constant is a number in the record.
    if (r.step != 0) {
      r.a = r.step;
    } else if (r.bPlace == kConst && constants_ && constants_[r.b].Type() == varInteger &&
               (r.op == opAdd || constants_[r.b].VInteger() != INT32_MIN)) {
      r.a = r.op == opAdd ? constants_[r.b].VInteger() : -constants_[r.b].VInteger();
      r.step = 1;
    } else {
      r.a = 0;
    }
    r.aPlace = kFrame;
    r.d = t.index * kSlot, r.dPlace = t.place;
    r.b *= kSlot;
    r.c = bi * kSlot, r.cPlace = bp;
    r.boundAdd = bound.add;
    r.boundType = bound.add == 0 && !bound.length ? static_cast<std::uint16_t>(varInteger) : std::uint16_t{0xFFFF};
    r.chain = bound.length;
    r.testLength = static_cast<std::uint8_t>(at + 4 - test);
    r.start = t.at;
    r.end = static_cast<std::int32_t>(jump);
    r.nextBack = test < jump + 1;
    r.test = static_cast<std::int32_t>(test);
    r.jump = static_cast<std::int32_t>(target);
    r.next = static_cast<std::int32_t>(past);
    return Keep(vmfuse::rLoopStep, r);
  }

  static std::uint8_t ArithKind(std::uint8_t op) {
    switch (op) {
      case opAdd:
        return vmfuse::rAdd;
      case opSub:
        return vmfuse::rSub;
      case opMul:
        return vmfuse::rMul;
      case opDiv:
        return vmfuse::rDiv;
      case opIntDiv:
        return vmfuse::rIntDiv;
      case opRem:
        return vmfuse::rRem;
      case opBitAnd:
        return vmfuse::rBitAnd;
      default:
        return vmfuse::rBitOr;
    }
  }
};

}  // namespace

std::vector<Record> DecodeRecords(const std::uint8_t* code, std::size_t size, std::int32_t codeSize,
                                  const std::vector<std::int32_t>& labels, const std::vector<DepthAt>& depths,
                                  const std::vector<std::int32_t>& targets, std::int32_t nconsts, std::int32_t nglobals,
                                  std::vector<std::uint8_t>& map, bool besideFused, const Variant* constants,
                                  std::vector<Leaf>* leaves, const LoopRoutineIndexes* loopRoutines) {
  if (depths.empty()) return {};
  const std::size_t end = std::min(vmfuse::WalkEnd(codeSize, size), map.size());
  // The loop lays the records out after the jump table: a record's distance
  // from its entry fits an int32.
  const std::size_t table = size * kJumpEntryBytes;
  const std::size_t most = table < INT32_MAX ? INT32_MAX - table : 0;
  return Decoder(code, end, labels, depths, targets, nconsts, nglobals, map, besideFused, constants, leaves, most,
                 loopRoutines ? *loopRoutines : LoopRoutineIndexes{})
      .Run();
}

LoopRoutineIndexes LoopRoutinesOf(const TFunList* list) {
  LoopRoutineIndexes found;
  if (!list || std::none_of(std::begin(macro::gLoopRoutines), std::end(macro::gLoopRoutines),
                            [](TFunCallback r) { return r != nullptr; }))
    return found;
  const int count = list->EntryCount();
  for (int i = 0; i < count; ++i) {
    const TFunCallback routine = list->Items(i)->Callback;
    for (int k = 0; k < macro::kLoopRoutines; ++k)
      if (routine && routine == macro::gLoopRoutines[k] && found.at[k] < 0) found.at[k] = i;
  }
  return found;
}

LaidOut LayOut(const std::vector<Record>& records, const std::vector<Leaf>& leaves) {
  static_assert(alignof(Record) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && alignof(Leaf) <= alignof(Record));
  LaidOut out;
  std::size_t total = 0;
  for (const Record& r : records) total += LaidOutBytes(r);
  out.bytes.resize(total);
  out.at.reserve(records.size());
  std::size_t at = 0;
  for (const Record& r : records) {
    out.at.push_back(static_cast<std::int32_t>(at));
    ::new (out.bytes.data() + at) Record(r);
    at += sizeof(Record);
    const std::size_t first = static_cast<std::size_t>(r.leaf) / sizeof(Leaf);
    for (std::size_t k = 0; k < LeafCountAfter(r); ++k, at += sizeof(Leaf))
      ::new (out.bytes.data() + at) Leaf(leaves[first + k]);
  }
  return out;
}

}  // namespace vmdecode
