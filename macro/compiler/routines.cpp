// Routines of a module: functions and exported functions (defined or only
// declared ahead), event handlers and main; their identifier entries, frames
// and the code at their entry and exit.
//
// Frame of a routine with n parameters, from its frame base: the result slot
// at -n, parameter j at j - n + 1, then the locals from 1 in push order (one
// copy per by-reference parameter first, then the declared locals).
#include <cassert>

#include "macro/common/opcodes.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/variant.h"

using namespace macro;

// declarations: { event | func | extfunc | main | "declare" ("func" | "extfunc") }
void Compiler::CompileDeclarations() {
  for (;;) {
    GiveBackRead();
    switch (Peek().Code) {
      case kwEvent:
        Next();
        ClearJumpTargets();
        CompileEvent();
        break;
      case kwFunc:
        Next();
        ClearJumpTargets();
        CompileFunc(false);
        break;
      case kwExtfunc:
        Next();
        ClearJumpTargets();
        CompileExtFunc(false);
        break;
      case kwMain:
        Next();
        ClearJumpTargets();
        CompileMain();
        break;
      case kwDeclare:
        Next();
        Next();
        if (CurToken.Code == kwFunc) CompileFunc(true);
        else if (CurToken.Code == kwExtfunc) CompileExtFunc(true);
        else SyntaxError(Mres::func_exp, true);
        break;
      default:
        return;
    }
  }
}

// func: "func" type name "(" parameters ")" (";" when declared ahead | body)
void Compiler::CompileFunc(bool declareOnly) { CompileFunctionRoutine(false, declareOnly); }

// extfunc: "extfunc" type name "(" parameters ")" (";" when declared ahead | body)
void Compiler::CompileExtFunc(bool declareOnly) { CompileFunctionRoutine(true, declareOnly); }

void Compiler::CompileFunctionRoutine(bool exported, bool declareOnly) {
  Next();
  const AnsiString resultType = VarToStr(CurToken.Value);
  if (!IsTypeName(resultType)) SyntaxError(Mres::unknown_type);
  Next();
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::funcname_exp);
  const AnsiString name = CurToken.Value.AsString();
  AnsiString key(1, '_');
  key += name;
  key += "_fn";
  const std::uint8_t global = exported ? 1 : 0;

  if (declareOnly) {
    if (FindIdent(key) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {name}));
    TIdentListItem* entry = AddFunction(key, JumpLabels->NewLabel(), fnDeclared, name, resultType);
    entry->IsGlobal = global;
    CurFunction = entry;
    ExpectOpenParen();
    CompileParamList(entry, true);
    ExpectCloseParen();
    ExpectDelimiter();
    CurFunction = nullptr;
    return;
  }

  TIdentListItem* entry = FindIdent(key);
  if (entry != nullptr) {
    // Only the body of a forward declaration of the same kind and type.
    if (entry->FuncKind != fnDeclared || entry->IsGlobal != global || entry->TypeDesc.TypeName != resultType)
      SyntaxError(Mres::Fmt(Mres::serrfundefined, {name}));
    PlaceLabelHere(entry->Number);
  } else {
    entry = AddFunction(key, NewLabelHere(), exported ? fnExported : fnModule, name, resultType);
    if (exported) entry->IsGlobal = 1;
  }
  CurFunction = entry;
  EnterScope(name);
  BeginRoutineNames();
  EmitNoOperand(opEnter);
  ExpectOpenParen();
  CompileParamList(entry, false);
  ExpectCloseParen();
  entry->FuncKind = exported ? fnExported : fnModule;
  CompileRoutineBody();
  EmitNoOperand(opReturn);
  EndRoutineNames();
  CurFunction = nullptr;
  EnterScope({});
}

// body: "{" var-section statements "}", with the by-reference parameters
// copied in at the start and written back at the end.
void Compiler::CompileRoutineBody() {
  ExpectBegin();
  NextSlot = 1;
  EmitRefParamLoads();
  CompileVarSection(false);
  CompileStatements();
  ExpectEnd();
  EmitRefParamStores();
}

// event: "event" event-type name "(" parameters ")" body
void Compiler::CompileEvent() {
  Next();
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::type_expected);
  const AnsiString eventType = CurToken.Value.AsString();
  TEventListItem* type;
  if (!Events->FindEvent(eventType, type)) SyntaxError(Mres::unknown_event);
  Next();
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::funcname_exp);
  const AnsiString name = CurToken.Value.AsString();
  AnsiString key(1, '_'), labelName(1, '_');
  key += name;
  key += "_ev";
  labelName += name;
  labelName += "_lb";
  if (FindIdent(key) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {name}));
  // A form component may have named the handler already and made its label.
  std::int32_t label;
  if (!LabelNames->FindPosition(labelName, label)) {
    label = JumpLabels->NewLabel();
    LabelNames->Add(labelName, label);
  }
  PlaceLabelHere(label);
  TIdentListItem* entry = AddEvent(key, label, name, eventType);
  CurFunction = entry;
  EnterScope(name);
  BeginRoutineNames();
  EmitNoOperand(opEnter);
  ExpectOpenParen();
  CompileParamList(entry, false);
  if (entry->ParamCount != type->ArgCount) SyntaxError(Mres::wrong_ev_argcount);
  for (int i = 0; i < entry->ParamCount; ++i) {
    const ArgType& param = entry->Params[static_cast<std::size_t>(i)];
    const PropArgType& wanted = type->Args[static_cast<std::size_t>(i)];
    if (param.TypeName != wanted.TypeName || param.Mode != wanted.Mode) SyntaxError(Mres::wrong_ev_argtype);
  }
  ExpectCloseParen();
  CompileRoutineBody();
  EmitNoOperand(opReturn);
  EndRoutineNames();
  CurFunction = nullptr;
  EnterScope({});
}

// main: "main" "{" var-section statements "}"
void Compiler::CompileMain() {
  const AnsiString key = "_main_fn";
  if (FindIdent(key) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {VarToStr(CurToken.Value)}));
  if (IsModule) SyntaxError(Mres::wrong_mainuse);
  assert(mainLabel != -1 && "mainLabel != -1");
  PlaceLabelHere(mainLabel);
  CurFunction = AddFunction(key, mainLabel, fnModule, AnsiString(), "NoType");
  EnterScope("main");
  BeginRoutineNames();
  EmitNoOperand(opEnter);
  ExpectBegin();
  NextSlot = 1;
  CompileVarSection(false);
  InMain = true;
  CompileStatements();
  InMain = false;
  ExpectEnd();
  EmitNoOperand(opHalt);
  EndRoutineNames();
  CurFunction = nullptr;
  EnterScope({});
}
