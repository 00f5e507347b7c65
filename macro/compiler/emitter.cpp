// Code emission: the three emitters that append instructions and record
// their source lines, the opcodes of initial values and new arrays, the
// reference form of the last load, the copy-in and copy-out of by-reference
// parameters, and the break and continue target stacks.
#include <cassert>
#include <string>

#include "macro/common/opcodes.h"
#include "macro/compiler/compiler.h"

using namespace macro;

namespace {

// An instruction carries signed 16-bit operands; a label number, constant
// index, slot or array bound beyond that range would be cut short and the
// module would jump or load elsewhere, so the compile stops instead.
constexpr std::string_view kOperandRange =
    CP1251("Значение не помещается в операнд команды/Value does not fit an instruction operand: <%s>");

}  // namespace

void Compiler::EmitNoOperand(std::uint8_t opcode) {
  Prog->Append(opcode);
  if (RecordLines) DebugInfo->AddLine(CodeLine(), Prog->LastAddress());
}

void Compiler::EmitOneOperand(std::uint8_t opcode, std::int32_t operand) {
  if (operand < INT16_MIN || operand > INT16_MAX) SyntaxError(Mres::Fmt(kOperandRange, {std::to_string(operand)}));
  Prog->Append1(opcode, static_cast<std::int16_t>(operand));
  if (RecordLines) DebugInfo->AddLine(CodeLine(), Prog->LastAddress());
}

void Compiler::EmitTwoOperands(std::uint8_t opcode, std::int32_t operand1, std::int32_t operand2) {
  for (std::int32_t operand : {operand1, operand2})
    if (operand < INT16_MIN || operand > INT16_MAX) SyntaxError(Mres::Fmt(kOperandRange, {std::to_string(operand)}));
  Prog->Append2(opcode, static_cast<std::int16_t>(operand1), static_cast<std::int16_t>(operand2));
  if (RecordLines) DebugInfo->AddLine(CodeLine(), Prog->LastAddress());
}

std::uint8_t Compiler::DefaultValueOpcode(const AnsiString& typeName) {
  switch (TypeCode(typeName)) {
    case kwInteger: return opPushInt;
    case kwFloat: return opPushFloat;
    case kwString: return opPushString;
    case kwBool: return opPushBool;
    case kwDate: return opPushDate;
    case kwVariant: return opPushVariant;
    default: break;
  }
  // Classes (and the type of null) are the type tree's names.
  if (typetree_index_.Find(*TypeTree, typeName) >= 0) return opPushNullObject;
  // A built-in without a result still gets a result slot, which its
  // callback leaves alone: an empty value.
  if (typeName == "__VOID__") return opPushVariant;
  SyntaxError(Mres::unknown_return);
}

std::uint8_t Compiler::NewArrayOpcode(const AnsiString& elementType) {
  switch (TypeCode(elementType)) {
    case kwInteger: return opNewIntArray;
    case kwFloat: return opNewFloatArray;
    case kwString: return opNewStringArray;
    case kwBool: return opNewBoolArray;
    case kwDate: return opNewDateArray;
    case kwVariant: return opNewVariantArray;
    default: SyntaxError(Mres::unknown_return);
  }
}

std::int32_t Compiler::HexValue(std::string_view digits) noexcept {
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
    value = value * 16 + d;  // 32-bit: digits beyond the eighth shift out
  }
  return static_cast<std::int32_t>(value);
}

void Compiler::MakeLValue() {
  switch (Prog->LastOpcode()) {
    case opLoadGlobal: Prog->SetLastOpcode(opRefGlobal); return;
    case opLoadLocal: Prog->SetLastOpcode(opRefLocal); return;
    case opLoadGlobalElem: Prog->SetLastOpcode(opRefGlobalElem); return;
    case opLoadLocalElem: Prog->SetLastOpcode(opRefLocalElem); return;
    case opGetProp:
    case opGetIndexedProp:
    case opGetIndexedProp2: {
      // Only a property with a setter can be written through.
      if (Prog->Count() == 0 || FunList->GetSetter(Prog->LastOperand()) == nullptr) SyntaxError(Mres::lvalue_exp);
      const std::uint8_t op = Prog->LastOpcode();
      Prog->SetLastOpcode(op == opGetProp ? opRefProp : op == opGetIndexedProp ? opRefIndexedProp : opRefIndexedProp2);
      return;
    }
    default: SyntaxError(Mres::lvalue_exp);
  }
}

void Compiler::EmitRefParamLoads() {
  assert(CurFunction != nullptr);
  for (int j = 0; j < CurFunction->ParamCount; ++j) {
    const ArgType& param = CurFunction->Params[static_cast<std::size_t>(j)];
    if (param.Mode != 2) continue;
    TIdentListItem* var = FindIdent(param.VarName);
    if (var == nullptr) SyntaxError(Mres::inter_var);
    EmitOneOperand(opLoadByRefArg, var->Number);
    // From here on the name stands for the copy just pushed.
    var->Number = NextSlot++;
  }
}

void Compiler::EmitRefParamStores() {
  assert(CurFunction != nullptr);
  const int argc = CurFunction->ParamCount;
  for (int j = 0; j < argc; ++j) {
    const ArgType& param = CurFunction->Params[static_cast<std::size_t>(j)];
    if (param.Mode != 2) continue;
    TIdentListItem* var = FindIdent(param.VarName);
    if (var == nullptr) SyntaxError(Mres::inter_var);
    EmitTwoOperands(opStoreByRefArg, var->Number, j - argc + 1);
  }
}

void Compiler::ClearJumpTargets() noexcept {
  BreakPos = -1;
  ContinuePos = -1;
}

void Compiler::PushBreakTarget(std::int32_t label) {
  if (BreakPos + 1 >= kMaxJumpTargets) SyntaxError(Mres::toomanywhile_err);
  BreakLabels[static_cast<std::size_t>(++BreakPos)] = label;
}

void Compiler::PushContinueTarget(std::int32_t label) {
  if (ContinuePos + 1 >= kMaxJumpTargets) SyntaxError(Mres::toomanywhile_err);
  ContinueLabels[static_cast<std::size_t>(++ContinuePos)] = label;
}

void Compiler::PopBreakTarget() noexcept {
  assert(BreakPos >= -1);
  if (BreakPos >= 0) --BreakPos;
}

void Compiler::PopContinueTarget() noexcept {
  assert(ContinuePos >= -1);
  if (ContinuePos >= 0) --ContinuePos;
}

std::int32_t Compiler::BreakTarget() {
  if (BreakPos < 0) SyntaxError(Mres::break_err);
  return BreakLabels[static_cast<std::size_t>(BreakPos)];
}

std::int32_t Compiler::ContinueTarget() {
  if (ContinuePos < 0) SyntaxError(Mres::continue_err);
  return ContinueLabels[static_cast<std::size_t>(ContinuePos)];
}

std::int32_t Compiler::NewLabelHere() {
  const std::int32_t label = JumpLabels->NewLabel();
  JumpLabels->PlaceLabel(label, Prog->CodeSize());
  return label;
}

void Compiler::PlaceLabelHere(std::int32_t label) { JumpLabels->PlaceLabel(label, Prog->CodeSize()); }
