// Statements of a function body: blocks, expression statements, if, while,
// for, switch, break, continue, goto, labels and return. Flow of control is
// expressed with jump labels that are placed when the parser reaches the
// place they mark; no emitted instruction is patched afterwards.
#include "macro/common/opcodes.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/switchlist.h"
#include "platform/rtl/variant.h"

using namespace macro;

// statements: { statement } up to "}", which is left unread
void Compiler::CompileStatements() {
  while (Peek().Code != '}') CompileStatement();
}

// statement: block | ";" | label | expression ";" | if | while | for | switch
//          | break | continue | goto | return
void Compiler::CompileStatement() {
  const NestingLevel level(*this);
  switch (Peek().Code) {
    case '{':
      ExpectBegin();
      CompileStatements();
      ExpectEnd();
      return;
    case ';':
      Next();
      return;
    case ':': CompileLabel(); return;
    case tokIdentifier:
      CompileAssignment();
      ExpectDelimiter();
      EmitNoOperand(opPop);
      return;
    case kwIf: CompileIf(); return;
    case kwWhile: CompileWhile(); return;
    case kwFor: CompileFor(); return;
    case kwSwitch: CompileSwitch(); return;
    case kwBreak: CompileBreak(); return;
    case kwContinue: CompileContinue(); return;
    case kwGoto: CompileGoto(); return;
    case kwReturn: CompileReturn(); return;
    case kwCase: SyntaxError(Mres::case_err);
    case kwDefault: SyntaxError(Mres::default_err);
    default: SyntaxError(Mres::Fmt(Mres::unkn_id, {VarToStr(CurToken.Value)}));
  }
}

void Compiler::CompileBody() {
  if (Peek().Code == '{') {
    ExpectBegin();
    CompileStatements();
    ExpectEnd();
  } else {
    CompileStatement();
  }
}

// if: "if" "(" condition ")" body ["else" body]
//   condition, 10 L1, then-body, [1 L2,] L1: [else-body,] [L2:] 0
void Compiler::CompileIf() {
  Next();
  ExpectOpenParen();
  RequireType(CompileAssignment(), kwBool);
  ExpectCloseParen();
  const std::int32_t otherwise = JumpLabels->NewLabel();
  JumpLabels->MarkUsed(otherwise);
  EmitOneOperand(opJumpIfFalse, otherwise);
  CompileBody();
  std::int32_t elsePos = Prog->CodeSize();
  std::int32_t done = -1;
  if (Peek().Code == kwElse) {
    done = JumpLabels->NewLabel();
    JumpLabels->MarkUsed(done);
    EmitOneOperand(opJump, done);
    elsePos = Prog->CodeSize();
    Next();
    CompileBody();
  }
  JumpLabels->PlaceLabel(otherwise, elsePos);
  if (done >= 0) PlaceLabelHere(done);
  // A label at the end of the statement always designates an instruction.
  EmitNoOperand(opNop);
}

// while: "while" "(" condition ")" body
//   Ltop: condition, 10 Lexit, body, 1 Ltop, Lexit: 0
void Compiler::CompileWhile() {
  Next();
  ExpectOpenParen();
  const std::int32_t top = NewLabelHere();
  RequireType(CompileAssignment(), kwBool);
  ExpectCloseParen();
  const std::int32_t exit = JumpLabels->NewLabel();
  PushContinueTarget(top);
  PushBreakTarget(exit);
  JumpLabels->MarkUsed(exit);
  EmitOneOperand(opJumpIfFalse, exit);
  CompileBody();
  JumpLabels->MarkUsed(top);
  EmitOneOperand(opJump, top);
  PlaceLabelHere(exit);
  EmitNoOperand(opNop);
  PopBreakTarget();
  PopContinueTarget();
}

// for: "for" "(" initial ";" condition ";" step ")" body
//   initial, 16, Lcond: condition, 9 Lbody, 1 Lexit, Lstep: step, 16, 1 Lcond,
//   Lbody: body, 1 Lstep, Lexit: 0
void Compiler::CompileFor() {
  Next();
  ExpectOpenParen();
  CompileAssignment();
  EmitNoOperand(opPop);
  ExpectDelimiter();
  const std::int32_t condition = NewLabelHere();
  RequireType(CompileAssignment(), kwBool);
  ExpectDelimiter();
  const std::int32_t body = JumpLabels->NewLabel();
  JumpLabels->MarkUsed(body);
  EmitOneOperand(opJumpIfTrue, body);
  const std::int32_t exit = JumpLabels->NewLabel();
  JumpLabels->MarkUsed(exit);
  EmitOneOperand(opJump, exit);
  const std::int32_t step = NewLabelHere();
  PushContinueTarget(step);
  PushBreakTarget(exit);
  CompileAssignment();
  EmitNoOperand(opPop);
  ExpectCloseParen();
  JumpLabels->MarkUsed(condition);
  EmitOneOperand(opJump, condition);
  PlaceLabelHere(body);
  CompileBody();
  JumpLabels->MarkUsed(step);
  EmitOneOperand(opJump, step);
  PlaceLabelHere(exit);
  EmitNoOperand(opNop);
  PopBreakTarget();
  PopContinueTarget();
}

// switch: "switch" "(" selector ")" "{" group { group } "}"
//   group: label { label } { statement }   label: "case" constant ":" | "default" ":"
//   selector, 1 Ltest, groups, 1 Lexit, Ltest: push case 1 .. push case n,
//   71 n, 1 default-or-Lexit, 1 L1 .. 1 Ln, Lexit: 0
void Compiler::CompileSwitch() {
  Next();
  ExpectOpenParen();
  const std::int32_t test = JumpLabels->NewLabel();
  const AnsiString selector = CompileAssignment();
  if (!IsSimpleType(selector)) SyntaxError(Mres::type_expected, true);
  const std::int32_t switchCode = TypeCode(selector);
  ExpectCloseParen();
  JumpLabels->MarkUsed(test);
  EmitOneOperand(opJump, test);
  const std::int32_t exit = JumpLabels->NewLabel();
  PushBreakTarget(exit);
  ExpectBegin();
  TSwitchList cases;
  std::int32_t otherwise = -1;
  for (;;) {
    Next();
    if (CurToken.Code == kwCase) {
      TToken token;
      std::uint8_t pushOpcode;
      std::int32_t constIndex;
      const AnsiString type = CompileConstant(token, pushOpcode, constIndex);
      RequireType(type, switchCode);
      ExpectColon();
      const std::int32_t label = JumpLabels->NewLabel();
      cases.AddCase(token, pushOpcode, label, constIndex);
      PlaceLabelHere(label);
    } else if (CurToken.Code == kwDefault) {
      if (otherwise >= 0) SyntaxError(Mres::duplicate_default, true);
      ExpectColon();
      otherwise = NewLabelHere();
    } else {
      SyntaxError(Mres::case_expected, true);
    }
    std::int32_t next = Peek().Code;
    if (next == kwCase || next == kwDefault) continue;
    while (next != '}' && next != kwCase && next != kwDefault) {
      CompileStatement();
      next = Peek().Code;
    }
    if (next == '}') break;
  }
  ExpectEnd();
  JumpLabels->MarkUsed(exit);
  EmitOneOperand(opJump, exit);
  PlaceLabelHere(test);
  if (cases.Count() == 0 || (otherwise < 0 && cases.Count() < 2)) SyntaxError(Mres::twocase_expected);
  for (int i = 0; i < cases.Count(); ++i)
    EmitOneOperand(cases.Items(i).CasePushOpcode, cases.Items(i).CaseConstIndex);
  // opSwitch skips 3 bytes per jump: the jumps below must stay one-operand jumps.
  EmitOneOperand(opSwitch, cases.Count());
  const std::int32_t fallback = otherwise >= 0 ? otherwise : exit;
  JumpLabels->MarkUsed(fallback);
  EmitOneOperand(opJump, fallback);
  for (int i = 0; i < cases.Count(); ++i) {
    JumpLabels->MarkUsed(cases.Items(i).CaseLabel);
    EmitOneOperand(opJump, cases.Items(i).CaseLabel);
  }
  PlaceLabelHere(exit);
  EmitNoOperand(opNop);
  PopBreakTarget();
}

// break: "break" ";"
void Compiler::CompileBreak() {
  Next();
  ExpectDelimiter();
  const std::int32_t target = BreakTarget();
  JumpLabels->MarkUsed(target);
  EmitOneOperand(opJump, target);
}

// continue: "continue" ";"
void Compiler::CompileContinue() {
  Next();
  ExpectDelimiter();
  const std::int32_t target = ContinueTarget();
  JumpLabels->MarkUsed(target);
  EmitOneOperand(opJump, target);
}

// goto: "goto" name ";"   (the label may be defined later in the function)
void Compiler::CompileGoto() {
  Next();
  Next();
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::labname_exp);
  const AnsiString key = MakeInternalName(CurToken.Value.AsString(), nkLabel);
  std::int32_t label;
  if (!LabelNames->FindPosition(key, label)) {
    label = JumpLabels->NewLabel();
    LabelNames->Add(key, label);
  }
  JumpLabels->MarkUsed(label);
  ExpectDelimiter();
  EmitOneOperand(opJump, label);
}

// label: ":" name ";"   (designates the instruction of the next statement)
void Compiler::CompileLabel() {
  Next();
  Next();
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::labname_exp);
  const AnsiString name = CurToken.Value.AsString();
  const AnsiString key = MakeInternalName(name, nkLabel);
  std::int32_t label;
  if (LabelNames->FindPosition(key, label)) {
    if (JumpLabels->IsPlaced(label)) SyntaxError(Mres::Fmt(Mres::label_already, {name}));
  } else {
    label = JumpLabels->NewLabel();
    LabelNames->Add(key, label);
  }
  PlaceLabelHere(label);
  ExpectDelimiter();
}

// return: "return" [or-expr] ";"
void Compiler::CompileReturn() {
  if (CurFunction == nullptr) SyntaxError(Mres::return_without);
  Next();
  AnsiString type = "NoType";
  if (Peek().Code != ';') type = CompileOr();
  ExpectDelimiter();
  // The value's type or one of its ancestors must be the result type.
  RequireAncestor(type, CurFunction->TypeDesc.TypeName);
  EmitRefParamStores();
  if (InMain) EmitNoOperand(opHalt);
  else EmitOneOperand(opReturnValue, -CurFunction->ParamCount);
}
