// Module structure: the program parameters of a program heading (short and
// named forms), the uses clause, and the variable sections shared by the
// module level and the functions' locals.
#include "macro/compiler/compiler.h"

#include <string>

#include "macro/common/moduleformat.h"
#include "platform/rtl/variant.h"

namespace {

// A page mask given as decimal digits: 1..255, anything else 255.
std::int32_t PageMaskOf(const AnsiString& digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > 255) return 255;
  }
  return value >= 1 ? static_cast<std::int32_t>(value) : 255;
}

}  // namespace

// program-params: "(" (short-params | named-params) ")"
void Compiler::ParseProgramParams() {
  ExpectOpenParen();
  if (Peek().Code == tokString) ParseShortProgramParams();
  else ParseNamedProgramParams();
  ExpectCloseParen();
}

// short-params: string "," digits
void Compiler::ParseShortProgramParams() {
  Next();
  if (CurToken.Code != tokString) SyntaxError(Mres::bad_progparms);
  MacroName = CurToken.Value.AsString();
  ExpectComma();
  Next();
  if (CurToken.Code != tokNumber) SyntaxError(Mres::bad_progparms);
  MacroFilter = PageMaskOf(CurToken.Value.AsString());
}

// named-params: "_macro" ":" string { ";" entry }
//   entry: "_keywords" ":" keyword-list | "_filter" ":" digits
//        | "_document" ":" string | "_menu" ":" string
void Compiler::ParseNamedProgramParams() {
  NamedParams = true;
  Next();
  if (CurToken.Code != kwMacro) SyntaxError(Mres::bad_progparms);
  ExpectColon();
  Next();
  if (CurToken.Code != tokString) SyntaxError(Mres::bad_progparms);
  MacroName = CurToken.Value.AsString();
  MacroKeywords.clear();
  MacroDocument.clear();
  MacroMenu.clear();
  MacroFilter = 255;
  while (Peek().Code == ';') {
    Next();
    Next();
    switch (CurToken.Code) {
      case kwKeywords:
        ExpectColon();
        ParseKeywordList();
        break;
      case kwFilter:
        ExpectColon();
        Next();
        if (CurToken.Code != tokNumber) SyntaxError(Mres::bad_progparms);
        MacroFilter = PageMaskOf(CurToken.Value.AsString());
        break;
      case kwDocument:
      case kwMenu: {
        const bool document = CurToken.Code == kwDocument;
        ExpectColon();
        Next();
        if (CurToken.Code != tokString) SyntaxError(Mres::bad_progparms);
        (document ? MacroDocument : MacroMenu) = CurToken.Value.AsString();
        break;
      }
      default: SyntaxError(Mres::bad_progparms);
    }
  }
}

// keyword-list: string { "," string }; each joins the keywords after a ","
void Compiler::ParseKeywordList() {
  for (;;) {
    Next();
    if (CurToken.Code != tokString) SyntaxError(Mres::bad_progparms);
    if (!MacroKeywords.empty()) MacroKeywords += ',';
    MacroKeywords += CurToken.Value.AsString();
    if (Peek().Code != ',') return;
    Next();
  }
}

// uses-clause: "uses" element { "," element } ";"   element: module-name | "form"
void Compiler::CompileUses() {
  if (Peek().Code != kwUses) return;
  Next();
  for (;;) {
    Next();
    if (CurToken.Code == tokIdentifier) {
      const AnsiString module = CurToken.Value.AsString();
      if (ImportModuleHook) {
        ImportModuleHook(*this, module);
      } else {
        // No module loader is installed, so no directory can hold the module.
        SyntaxError(Mres::Fmt(Mres::module_error, {module + ".WZN", Mres::module_notexists}));
      }
    } else if (CurToken.Code == kwForm) {
      if (DeclareFormHook) DeclareFormHook(*this);
      else SyntaxError(Mres::bad_fm_format);
    }
    // Any other element is passed over.
    if (Peek().Code != ',') break;
    Next();
  }
  ExpectDelimiter();
}

// var-section: { "var" (type-keyword var-list | class-name object-var-list) ";" }
void Compiler::CompileVarSection(bool global) {
  GlobalMode = global;
  while (Peek().Code == kwVar) {
    Next();
    switch (Peek().Code) {
      case kwInteger:
      case kwFloat:
      case kwString:
      case kwBool:
      case kwDate:
      case kwVariant:
        CompileVarList();
        break;
      case tokIdentifier:
        if (GlobalMode) {
          CompileObjectVarList();
          break;
        }
        [[fallthrough]];
      default:
        SyntaxError(Mres::type_expected);
    }
    ExpectDelimiter();
  }
}

// var-list: type-keyword var { "," var }   var: name ["[" digits "]"]
void Compiler::CompileVarList() {
  Next();
  const AnsiString typeName = CurToken.Value.AsString();
  for (;;) {
    Next();
    if (CurToken.Code != tokIdentifier) SyntaxError(Mres::varname_exp);
    const AnsiString name = CurToken.Value.AsString();
    const AnsiString key = MakeInternalName(name, nkVariable);
    if (FindIdent(key) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {name}));
    if (Peek().Code == '[') {
      Next();
      Next();
      if (CurToken.Code != tokNumber) SyntaxError(Mres::num_expected);
      // The element count: at least 1 (a module file tells a one-element
      // array from a plain variable by its count), at most what an int32 holds.
      std::int64_t count = 0;
      const AnsiString digits = CurToken.Value.AsString();
      for (char c : digits) {
        count = count * 10 + (c - '0');
        if (count > INT32_MAX)
          SyntaxError(Mres::Fmt(Mres::array_too_big, {digits, std::to_string(std::int64_t{INT32_MAX})}));
      }
      if (count == 0) SyntaxError(Mres::num_expected);
      if (GlobalMode) {
        // The loader refuses a module whose global arrays hold more than
        // kMaxGlobalElements together: say so here, at the declaration.
        GlobalArrayElements += count;
        if (GlobalArrayElements > macro::kMaxGlobalElements)
          SyntaxError(Mres::Fmt(Mres::global_arrays_too_big, {std::to_string(macro::kMaxGlobalElements)}));
      }
      ExpectCloseBracket();
      const auto high = static_cast<std::int32_t>(count - 1);
      AddArray(key, NextSlot, GlobalMode, high, typeName);
      if (!GlobalMode) EmitOneOperand(NewArrayOpcode(typeName), high);
    } else {
      AddVariable(key, NextSlot, GlobalMode, false, typeName);
      if (!GlobalMode) EmitNoOperand(DefaultValueOpcode(typeName));
    }
    ++NextSlot;
    if (Peek().Code != ',') return;
    Next();
  }
}

// object-var-list: builder-class-name name { "," name }   (module level only)
void Compiler::CompileObjectVarList() {
  Next();
  const AnsiString className = CurToken.Value.AsString();
  if (!Builders->IsBuilder(className)) SyntaxError(Mres::obj_expected);
  for (;;) {
    Next();
    if (CurToken.Code != tokIdentifier) SyntaxError(Mres::varname_exp);
    const AnsiString name = CurToken.Value.AsString();
    if (FindIdent(name) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {name}));
    AddVariable(name, NextSlot, true, false, className);
    ++NextSlot;
    if (Peek().Code != ',') return;
    Next();
  }
}
