// Names used as operands: variables and array elements, calls of the
// module's own and imported functions, calls of built-in functions (with the
// "ToObject" cast), and the member chains of methods and properties that
// the type tree resolves.
#include "macro/common/opcodes.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/variant.h"

using namespace macro;

namespace {
const AnsiString kStringTypeName = "string";
}  // namespace

void Compiler::CompileArguments(const ArgType* params, int count) {
  for (int i = 0; i < count; ++i) {
    const AnsiString& type = CompileOr();
    RequireAncestor(type, params[i].TypeName);
    if (params[i].Mode == 2) MakeLValue();
    if (i < count - 1) ExpectComma();
  }
}

void Compiler::CompileBuiltinArguments(const TFunListItem& item, bool cast, AnsiString* castType) {
  for (int i = 0; i < item.ArgCount; ++i) {
    const PropArgType& arg = item.Args[static_cast<std::size_t>(i)];
    const AnsiString* type;
    if (cast && i == 0) {
      // The class of a cast is a string literal, and the call's type.
      const std::int32_t next = Peek().Code;
      const bool constantStart = next == '-' || next == '(' || next == tokString || next == tokNumber ||
                                 next == tokHexNumber || next == tokNamedConst || next == kwTrue ||
                                 next == kwFalse || next == kwNull;
      if (!constantStart) SyntaxError(Mres::str_const_expected, true);
      TToken token;
      std::uint8_t pushOpcode;
      std::int32_t constIndex;
      CompileConstant(token, pushOpcode, constIndex);
      if (token.Code != tokString) SyntaxError(Mres::str_const_expected, true);
      EmitOneOperand(opPushConst, constIndex);
      *castType = token.Value.AsString();
      type = &kStringTypeName;
    } else {
      type = &CompileOr();
    }
    RequireAncestor(*type, arg.TypeName);
    if (arg.Mode == 2) MakeLValue();
    if (i < item.ArgCount - 1) ExpectComma();
  }
}

// name: variable | array "[" index "]" | function "(" args ")" | builtin "(" args ")"
//       followed by { "." member }
const AnsiString& Compiler::CompileName() {
  // An identifier's value is always a string: the name shares its text.
  const Variant nameValue = CurToken.Value;
  const AnsiString& name = nameValue.VString();
  const AnsiString* type;
  if (TIdentListItem* item = FindIdentifier(name)) {
    switch (item->IdKind) {
      case ikVariable:
        EmitOneOperand(item->IsGlobal ? opLoadGlobal : opLoadLocal, item->Number);
        type = &item->TypeDesc.TypeName;
        break;
      case ikArray: {
        ExpectOpenBracket();
        const AnsiString& index = CompileOr();
        RequireType(index, kwInteger);
        ExpectCloseBracket();
        EmitOneOperand(item->IsGlobal ? opLoadGlobalElem : opLoadLocalElem, item->Number);
        type = &item->TypeDesc.TypeName;
        break;
      }
      case ikFunction: {
        const bool imported = item->FuncKind == fnImported;
        const int importIndex = imported ? Imports->AddImport(*item) : -1;
        // The result slot the called function fills, below the arguments.
        EmitNoOperand(DefaultValueOpcode(item->TypeDesc.TypeName));
        ExpectOpenParen();
        CompileArguments(item->Params.data(), item->ParamCount);
        ExpectCloseParen();
        if (imported) EmitOneOperand(opCallImport, importIndex);
        else EmitOneOperand(opCall, item->Number);
        if (item->ParamCount > 0) EmitOneOperand(opDrop, item->ParamCount);
        type = &item->TypeDesc.TypeName;
        break;
      }
      case ikEventHandler:
        SyntaxError(Mres::in_evuse);
      default:
        SyntaxError(Mres::Fmt(Mres::unkn_id, {name}));
    }
  } else {
    const int index = funlist_index_.Find(*FunList, name);
    if (index < 0 || FunList->Items(index)->Kind != fkFunction) SyntaxError(Mres::Fmt(Mres::unkn_id, {name}));
    const TFunListItem& builtin = *FunList->Items(index);
    const bool cast = name == "ToObject";
    type = &builtin.Result.TypeName;
    EmitNoOperand(DefaultValueOpcode(*type));
    ExpectOpenParen();
    AnsiString castType;
    CompileBuiltinArguments(builtin, cast, &castType);
    ExpectCloseParen();
    EmitOneOperand(opCallFunc, index);
    if (builtin.ArgCount > 0) EmitOneOperand(opDrop, builtin.ArgCount);
    if (cast) type = &KeepTypeName(castType);
  }
  return CompileMembers(*type);
}

// member: "." name (method "(" args ")" | property | indexed "[" i "]" | two-index "[" i "]" "[" j "]")
const AnsiString& Compiler::CompileMembers(const AnsiString& objectType) {
  const AnsiString* type = &objectType;
  while (Peek().Code == '.') {
    Next();
    Next();
    const AnsiString member = VarToStr(CurToken.Value);
    // The member of the type, or of the nearest ancestor that has one.
    AnsiString owner = *type;
    int index;
    for (;;) {
      AnsiString& qualified = key_buffer_;
      qualified.assign(owner);
      qualified += '.';
      qualified += member;
      index = funlist_index_.Find(*FunList, qualified);
      if (index >= 0) break;
      if (!TypeParent(owner, owner)) SyntaxError(Mres::Fmt(Mres::unkn_id, {member}));
    }
    const TFunListItem& item = *FunList->Items(index);
    switch (item.Kind) {
      case fkMethod:
        // The object below the arguments receives the result: no result slot.
        ExpectOpenParen();
        CompileBuiltinArguments(item, false, nullptr);
        ExpectCloseParen();
        EmitOneOperand(opCallMethod, index);
        if (item.ArgCount > 0) EmitOneOperand(opDrop, item.ArgCount);
        break;
      case fkProperty:
        EmitOneOperand(opGetProp, index);
        break;
      case fkIndexedProperty:
      case fkIndexedProperty2: {
        const int indices = item.Kind == fkIndexedProperty ? 1 : item.ArgCount;
        for (int k = 0; k < indices; ++k) {
          ExpectOpenBracket();
          const AnsiString& indexType = CompileOr();
          const AnsiString& wanted = item.Args[static_cast<std::size_t>(k)].TypeName;
          if (indexType != wanted) SyntaxError(Mres::Fmt(Mres::type_exp, {wanted}));
          ExpectCloseBracket();
        }
        EmitOneOperand(item.Kind == fkIndexedProperty ? opGetIndexedProp : opGetIndexedProp2, index);
        break;
      }
      default:
        break;
    }
    type = &item.Result.TypeName;
  }
  return *type;
}
