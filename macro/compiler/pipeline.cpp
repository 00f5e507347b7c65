// The compile pipeline: the phases of a compile, the top level of a source
// (header, "{", uses, global variables, routines, "}"), the expect
// operations of the parser, and the link checks that run after parsing.
#include <cassert>

#include "macro/compiler/compiler.h"

void Compiler::Compile() {
  ParseProgram();
  CheckFunctionBodies();
  CheckLabels();
  if (Form != nullptr && CheckFormEventsHook) CheckFormEventsHook(*this);
}

// program-file: ("program" program-params | "module") "{" [uses-clause]
//               var-section declarations "}" end-of-text
void Compiler::ParseProgram() {
  // The identifier table is filled unsorted while parsing and sorted once
  // when parsing ends, also when it ends with an error.
  struct SortWhenDone {
    TIdentList& table;
    ~SortWhenDone() { table.SetSorted(true); }
  } sortWhenDone{*Idents};
  Idents->SetSorted(false);
  Next();
  if (CurToken.Code == kwProgram) {
    mainLabel = JumpLabels->NewLabel();
    JumpLabels->MarkUsed(mainLabel);
    EnterScope({});
    ParseProgramParams();
  } else if (CurToken.Code == kwModule) {
    IsModule = true;
    EnterScope({});
  } else {
    SyntaxError(Mres::bad_prog);
  }
  ExpectBegin();
  NextSlot = 1;
  GlobalArrayElements = 0;
  CompileUses();
  CompileVarSection(true);
  CompileDeclarations();
  ExpectEnd();
  ExpectEof();
}

void Compiler::ExpectBegin() {
  Next();
  if (CurToken.Code != '{') SyntaxError(Mres::begin_expected);
}

void Compiler::ExpectEnd() {
  Next();
  if (CurToken.Code != '}') SyntaxError(Mres::end_expected);
}

void Compiler::ExpectOpenParen() {
  Next();
  if (CurToken.Code != '(') SyntaxError(Mres::need_opbr);
}

void Compiler::ExpectCloseParen() {
  Next();
  if (CurToken.Code != ')') SyntaxError(Mres::need_clbr);
}

void Compiler::ExpectOpenBracket() {
  Next();
  if (CurToken.Code != '[') SyntaxError(Mres::need_opsq, true);
}

void Compiler::ExpectCloseBracket() {
  Next();
  if (CurToken.Code != ']') SyntaxError(Mres::need_clsq);
}

void Compiler::ExpectComma() {
  Next();
  if (CurToken.Code != ',') SyntaxError(Mres::comma_expected, true);
}

void Compiler::ExpectColon() {
  Next();
  if (CurToken.Code != ':') SyntaxError(Mres::points_expected, true);
}

void Compiler::ExpectDelimiter() {
  Next();
  if (CurToken.Code != ';') SyntaxError(Mres::delimeter_expected, true);
}

void Compiler::ExpectEof() {
  Next();
  if (CurToken.Code != tokEnd) SyntaxError(Mres::eof_expected);
}

void Compiler::CheckFunctionBodies() {
  for (int i = 0; i < Idents->Count(); ++i) {
    const TIdentListItem* item = Idents->Items(i);
    if (item->IdKind == ikFunction && item->FuncKind == fnDeclared)
      BuildError(Mres::Fmt(Mres::func_not_exists, {item->FullName}));
  }
}

void Compiler::CheckLabels() {
  for (int i = 0; i < JumpLabels->Count(); ++i) {
    const TIDLabelItem& label = JumpLabels->Items(i);
    if (label.Used == 0 || label.Placed != 0) continue;
    AnsiString name;
    if (LabelNames->NameOfNumber(i, name)) BuildError(Mres::Fmt(Mres::linker_error2, {name}));
    // Only the main label of a program has no name: a program without main.
    SyntaxError(Mres::linker_error);
  }
}
