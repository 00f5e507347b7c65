// Expressions: the precedence levels from assignment down to the primary
// level, the pairing of two-character operators, literals and named
// constants, the constant form of case labels, and the static type rules
// (operator type table, tree assignment, required types, type walk).
#include <charconv>
#include <string>

#include "macro/common/opcodes.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"

using namespace macro;

namespace {

// Compiles expressions in one pass by recursive descent, from assignment down to primary. Each
// level calls the next tighter one for its operands, emits its instruction after them, and returns
// the static type of the result. Types travel as references, so each name returned must outlive
// the call: it comes from the operator table, a namespace constant or KeepTypeName. Writing to a
// variable relies on MakeLValue, which rewrites the load emitted last, so it must run before
// anything else is emitted.
struct BinaryOperator {
  std::int32_t Token;
  const char* Text;
  Opcode Op;
};

// Operators in one table bind equally tightly. Text is the spelling that goes into the operator
// type key, so it must match the keys of OpTypes.
constexpr BinaryOperator kAdditive[] = {
    {'+', "+", opAdd}, {'-', "-", opSub}, {kwBitOr, "bitOr", opBitOr}, {kwXor, "xor", opXor}};
constexpr BinaryOperator kMultiplicative[] = {{'*', "*", opMul},       {'/', "/", opDiv},
                                              {kwRem, "rem", opRem},   {kwMod, "mod", opIntDiv},
                                              {kwShl, "shl", opShl},   {kwShr, "shr", opShr},
                                              {kwBitAnd, "bitAnd", opBitAnd}};

template <std::size_t N>
const BinaryOperator* FindOperator(const BinaryOperator (&table)[N], std::int32_t token) {
  for (const BinaryOperator& op : table)
    if (op.Token == token) return &op;
  // Null is the normal end of a level: the token belongs to a looser operator or closes the
  // expression.
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Type rules.

std::int32_t Compiler::TypeCode(std::string_view typeName) noexcept {
  // The six type keywords of the keyword table (whose contents are fixed).
  switch (typeName.size()) {
    // The length is tested first, so a name is compared with two keywords at most; the comparison
    // is case-sensitive.
    case 4:
      if (typeName == "bool") return kwBool;
      if (typeName == "date") return kwDate;
      return 0;
    case 5: return typeName == "float" ? kwFloat : 0;
    case 6: return typeName == "string" ? kwString : 0;
    case 7:
      if (typeName == "integer") return kwInteger;
      if (typeName == "variant") return kwVariant;
      return 0;
    default: return 0;
  }
}

// Callers climb the tree by passing one string as both arguments. That works because the lookup is
// finished before parent is written; on failure parent keeps its old value.
bool Compiler::TypeParent(const AnsiString& typeName, AnsiString& parent) {
  const int index = typetree_index_.Find(*TypeTree, typeName);
  if (index < 0) return false;
  parent = static_cast<const TTypeCastItem*>(TypeTree->Objects(index))->ParentType;
  return true;
}

bool Compiler::IsSimpleType(const AnsiString& typeName) {
  switch (TypeCode(typeName)) {
    case kwInteger:
    case kwFloat:
    case kwString:
    case kwBool:
    case kwDate:
    case kwVariant:
      return true;
    default:
      return false;
  }
}

bool Compiler::IsTypeName(const AnsiString& typeName) {
  return IsSimpleType(typeName) || typetree_index_.Find(*TypeTree, typeName) >= 0;
}

namespace {

// Place of a simple type in the operator memo (kwInteger .. kwVariant), -1
// for any other type.
int MemoOperand(std::string_view typeName) noexcept {
  // These places index the operator memo and simple_in_tree_, so their order must stay that of
  // kSimple in InTypeTree.
  switch (Compiler::TypeCode(typeName)) {
    case kwInteger: return 0;
    case kwFloat: return 1;
    case kwString: return 2;
    case kwBool: return 3;
    case kwDate: return 4;
    case kwVariant: return 5;
    default: return -1;
  }
}

// Place of a binary operator in the operator memo, -1 for another text.
int MemoBinaryOp(std::string_view op) noexcept {
  // The numbers are rows of the memo: each must be distinct and stay clear of 20 to 23, which
  // MemoUnaryOp uses.
  switch (op.size()) {
    case 1:
      switch (op[0]) {
        case '+': return 0;
        case '-': return 1;
        case '*': return 2;
        case '/': return 3;
        case '<': return 15;
        case '>': return 16;
        case '=': return 19;
        default: return -1;
      }
    case 2:
      if (op == "or") return 12;
      if (op == "==") return 13;
      if (op == "!=") return 14;
      if (op == "<=") return 17;
      if (op == ">=") return 18;
      return -1;
    case 3:
      if (op == "rem") return 4;
      if (op == "mod") return 5;
      if (op == "shl") return 6;
      if (op == "shr") return 7;
      if (op == "xor") return 10;
      if (op == "and") return 11;
      return -1;
    case 5: return op == "bitOr" ? 9 : -1;
    case 6: return op == "bitAnd" ? 8 : -1;
    default: return -1;
  }
}

// Place of a unary operator in the operator memo (after the binary ones).
int MemoUnaryOp(std::string_view op) noexcept {
  if (op == "-") return 20;
  if (op == "++") return 21;
  if (op == "--") return 22;
  if (op == "not") return 23;
  return -1;
}

}  // namespace

int Compiler::OpTypeIndex(std::string_view op, const AnsiString& left, const AnsiString* right) {
  int cell = -1;
  const int memoOp = right != nullptr ? MemoBinaryOp(op) : MemoUnaryOp(op);
  if (memoOp >= 0) {
    const int l = MemoOperand(left);
    // A unary operator has no right operand and takes the last place as a filler; its own row
    // keeps it apart from binary cells. With six operand places, float * integer lands in cell (2
    // * 6 + 1) * 6 + 0 = 78.
    const int r = right != nullptr ? MemoOperand(*right) : kMemoOperands - 1;
    if (l >= 0 && r >= 0) cell = (memoOp * kMemoOperands + l) * kMemoOperands + r;
  }
  if (cell >= 0) {
    // A change in the table's size drops all remembered answers, so an operator type added later
    // is found even if an earlier lookup of it had failed.
    if (optype_memo_count_ != OpTypes->Size()) {
      optype_memo_.fill(kOpNotLooked);
      optype_memo_count_ = OpTypes->Size();
    }
    const std::int16_t known = optype_memo_[static_cast<std::size_t>(cell)];
    // A remembered failure is returned here too, as a negative index, so a missing combination is
    // not searched again.
    if (known != kOpNotLooked) return known;
  }
  // The key "op_left_right" ("op__operand" for a unary operator), built in
  // a reused buffer.
  AnsiString& key = key_buffer_;
  // Examples: "+_integer_float" for a binary operator and "-__integer" for a unary one, where the
  // doubled underscore marks the absent left operand.
  key.assign(op);
  key += '_';
  if (right != nullptr) {
    key += left;
    key += '_';
    key += *right;
  } else {
    key += '_';
    key += left;
  }
  const int index = optype_index_.Find(*OpTypes, key);
  // The memo holds 16-bit values, so an index into OpTypes must fit in that range.
  if (cell >= 0) optype_memo_[static_cast<std::size_t>(cell)] = static_cast<std::int16_t>(index);
  return index;
}

const AnsiString& Compiler::BinaryOpType(std::string_view op, const AnsiString& left, const AnsiString& right) {
  const int index = OpTypeIndex(op, left, &right);
  if (index < 0) SyntaxError(Mres::Fmt(Mres::wrong_type, {op}));
  return OpTypes->Items(index)->TypeDesc.TypeName;
}

const AnsiString& Compiler::UnaryOpType(std::string_view op, const AnsiString& operand) {
  const int index = OpTypeIndex(op, operand, nullptr);
  if (index < 0) SyntaxError(Mres::Fmt(Mres::wrong_type, {op}));
  return OpTypes->Items(index)->TypeDesc.TypeName;
}

bool Compiler::InTypeTree(const AnsiString& typeName) {
  const int slot = MemoOperand(typeName);
  if (slot < 0) return typetree_index_.Find(*TypeTree, typeName) >= 0;
  // Simple type names are asked for constantly, so their six answers are kept until the number of
  // tree entries changes.
  if (simple_tree_count_ != TypeTree->Count()) {
    static constexpr const char* kSimple[] = {"integer", "float", "string", "bool", "date", "variant"};
    for (int i = 0; i < 6; ++i) simple_in_tree_[static_cast<std::size_t>(i)] = typetree_index_.Find(*TypeTree, kSimple[i]) >= 0;
    simple_tree_count_ = TypeTree->Count();
  }
  return simple_in_tree_[static_cast<std::size_t>(slot)];
}

AnsiString Compiler::ClassAssignType(const AnsiString& left, const AnsiString& right) {
  if (left == right) return left;
  // A descendant may be assigned to an ancestor.
  AnsiString type = right;
  // Climbs from right towards the root, with type as both input and output of TypeParent. Meeting
  // left on the way proves that right descends from it; the loop ends at a name that is not in the
  // tree.
  while (TypeParent(type, type))
    if (type == left) return left;
  // null may be assigned to every class (everything below "__NULL__").
  if (right == "__NULL__") {
    // For null the climb starts from left instead: left accepts it when "__NULL__" is among its
    // ancestors.
    type = left;
    while (TypeParent(type, type))
      if (type == "__NULL__") return left;
  }
  SyntaxError(Mres::wrong_cast, true);
}

void Compiler::RequireType(const AnsiString& typeName, std::int32_t keywordCode) {
  // Only the exact type passes, with no conversion: an integer is refused where float is required.
  if (TypeCode(typeName) == keywordCode) return;
  SyntaxError(Mres::Fmt(Mres::type_exp, {KeywordText(keywordCode)}));
}

void Compiler::RequireAncestor(const AnsiString& typeName, const AnsiString& wanted) {
  if (typeName == wanted) return;
  AnsiString type = typeName;
  // null goes wherever a class goes, as in an assignment.
  if (typeName == "__NULL__") {
    type = wanted;
    while (TypeParent(type, type))
      if (type == "__NULL__") return;
    // The climb for null used up type, so it is reset before the ordinary search.
    type = typeName;
  }
  // Ends either at wanted or, when no parent is left, in the error that names wanted.
  while (type != wanted)
    if (!TypeParent(type, type)) SyntaxError(Mres::Fmt(Mres::type_exp, {wanted}));
}

// ---------------------------------------------------------------------------
// Literals.

Variant Compiler::IntegerValue(const AnsiString& digits) {
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  // The sign must already be part of the text: "-2147483648" fits in 32 bits, while "2147483648"
  // alone is out of range. Comparing the end pointer refuses text that is only partly a number.
  const auto result = std::from_chars(digits.data(), end, value);
  // A number beyond 32 bits is refused, as the conversion would refuse it.
  if (result.ec != std::errc() || result.ptr != end)
    SyntaxError(Mres::Fmt(CP1251("'%s' is not a valid integer value"), {digits}), true);
  return Variant(static_cast<int>(value));
}

Variant Compiler::FloatValue(const AnsiString& text) {
  // "." is the decimal separator whatever the workstation's settings.
  double value = 0;
  const char* end = text.data() + text.size();
  // The fixed format takes no exponent, so parsing would stop at an "e" and the end check below
  // would refuse the text.
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != end) SyntaxError(Mres::bad_realconst);
  return Variant(value);
}

// ---------------------------------------------------------------------------
// Precedence levels.

// The type names of literals, held for the whole process.
namespace {
// The levels return these by reference, so they cannot be locals or temporaries.
const AnsiString kIntegerType = "integer";
const AnsiString kFloatType = "float";
const AnsiString kStringType = "string";
const AnsiString kBoolType = "bool";
const AnsiString kNullType = "__NULL__";
}  // namespace

// assignment: or-expr ["=" or-expr]
const AnsiString& Compiler::CompileAssignment() {
  const AnsiString& left = CompileOr();
  if (Peek().Code != '=') return left;
  Next();
  // Must come before the right side is compiled: it turns the last instruction, still the load of
  // the left side, into its reference form.
  MakeLValue();
  // The right side is an or-expression, so in a = b = c the second "=" is not consumed here but
  // left to the caller.
  const AnsiString& right = CompileOr();
  // Two types of the tree follow the inheritance rule; otherwise the operator table must hold an
  // entry such as "=_float_integer".
  if (InTypeTree(left) && InTypeTree(right))
    ClassAssignType(left, right);
  else BinaryOpType("=", left, right);
  EmitNoOperand(opAssign);
  return left;
}

// or-expr: and-expr { "or" and-expr }
const AnsiString& Compiler::CompileOr() {
  // Held until return. Each parenthesized expression comes back through CompileOr, so nested
  // parentheses hold one level each.
  const NestingLevel level(*this);
  const AnsiString* left = &CompileAnd();
  while (Peek().Code == kwOr) {
    Next();
    const AnsiString& right = CompileAnd();
    // No jump is emitted around the right operand, so both sides are evaluated at run time.
    EmitNoOperand(opOr);
    left = &BinaryOpType("or", *left, right);
  }
  return *left;
}

// and-expr: comparison { "and" comparison }
const AnsiString& Compiler::CompileAnd() {
  const AnsiString* left = &CompileComparison();
  // Binds tighter than "or": a or b and c emits a, b, c, opAnd, opOr.
  while (Peek().Code == kwAnd) {
    Next();
    const AnsiString& right = CompileComparison();
    EmitNoOperand(opAnd);
    left = &BinaryOpType("and", *left, right);
  }
  return *left;
}

// comparison: additive { ("==" | "!=" | "<" | "<=" | ">" | ">=") additive }
// The operators arrive as single characters and are paired here; a lone
// "=" is put back for the assignment level.
const AnsiString& Compiler::CompileComparison() {
  const AnsiString* left = &CompileAdditive();
  for (;;) {
    // Remembered so that a lone "=" can be given back after it has been consumed.
    const std::int32_t before = Cursor;
    const std::int32_t first = Peek().Code;
    const char* text;
    Opcode op;
    if (first == '!') {
      Next();
      // The first Next takes the "!", the second the token that must be "=".
      Next();
      if (CurToken.Code != '=') SyntaxError(Mres::op_invalid);
      text = "!=";
      op = opNe;
    } else if (first == '<' || first == '>') {
      Next();
      const bool orEqual = Peek().Code == '=';
      if (orEqual) Next();
      if (first == '<') {
        text = orEqual ? "<=" : "<";
        op = orEqual ? opLe : opLt;
      } else {
        text = orEqual ? ">=" : ">";
        op = orEqual ? opGe : opGt;
      }
    } else if (first == '=') {
      Next();
      if (Peek().Code != '=') {
        // Only Cursor goes back, while CurToken stays on the "=", so the assignment level has to
        // look at the token through Peek.
        Cursor = before;
        return *left;
      }
      Next();
      text = "==";
      op = opEq;
    } else {
      return *left;
    }
    const AnsiString& right = CompileAdditive();
    EmitNoOperand(op);
    left = &BinaryOpType(text, *left, right);
  }
}

// additive: multiplicative { ("+" | "-" | "bitOr" | "xor") multiplicative }
const AnsiString& Compiler::CompileAdditive() {
  const AnsiString* left = &CompileMultiplicative();
  // The loop makes the operators group from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5. The result
  // type of each step is the left operand type of the next.
  while (const BinaryOperator* op = FindOperator(kAdditive, Peek().Code)) {
    Next();
    const AnsiString& right = CompileMultiplicative();
    EmitNoOperand(op->Op);
    left = &BinaryOpType(op->Text, *left, right);
  }
  return *left;
}

// multiplicative: unary { ("*" | "/" | "rem" | "mod" | "shl" | "shr" | "bitAnd") unary }
const AnsiString& Compiler::CompileMultiplicative() {
  const AnsiString* left = &CompileUnary();
  while (const BinaryOperator* op = FindOperator(kMultiplicative, Peek().Code)) {
    Next();
    const AnsiString& right = CompileUnary();
    EmitNoOperand(op->Op);
    left = &BinaryOpType(op->Text, *left, right);
  }
  return *left;
}

// unary: ["-" | "not"] primary ["++" | "--"]
// A "-" right before decimal digits is the sign of a literal.
const AnsiString& Compiler::CompileUnary() {
  const AnsiString* type;
  const std::int32_t first = Peek().Code;
  if (first == '-') {
    Next();
    // The sign is joined to the digits before conversion, so -5 becomes one pooled constant
    // without opNeg, and the lowest 32-bit integer can be written.
    if (Peek().Code == tokNumber) {
      Next();
      AnsiString text = "-";
      text += CurToken.Value.AsString();
      Variant value;
      if (Peek().Code == '.') {
        Next();
        Next();
        if (CurToken.Code != tokNumber) SyntaxError(Mres::bad_realconst);
        text += '.';
        text += CurToken.Value.AsString();
        value = FloatValue(text);
        type = &kFloatType;
      } else {
        value = IntegerValue(text);
        type = &kIntegerType;
      }
      EmitOneOperand(opPushConst, Consts->AddValue(value));
    } else {
      // The operand is a primary, not another unary expression, so a second sign or "not" needs
      // parentheses.
      type = &CompilePrimary();
      UnaryOpType("-", *type);
      EmitNoOperand(opNeg);
    }
  } else if (first == kwNot) {
    Next();
    type = &CompilePrimary();
    UnaryOpType("not", *type);
    EmitNoOperand(opNot);
  } else {
    type = &CompilePrimary();
  }

  // Postfix "++" / "--"; a lone "+" or "-" is put back for the additive level.
  const std::int32_t before = Cursor;
  const std::int32_t sign = Peek().Code;
  if (sign == '+' || sign == '-') {
    Next();
    if (Peek().Code == sign) {
      Next();
      const bool increment = sign == '+';
      UnaryOpType(increment ? "++" : "--", *type);
      // Works on the instruction emitted last, so the operand must end in a load that has a
      // reference form; a literal is refused here.
      MakeLValue();
      EmitNoOperand(increment ? opIncRef : opDecRef);
    } else {
      Cursor = before;
    }
  }
  // The operator table was only asked whether the operator is allowed; the result keeps the
  // operand's type.
  return *type;
}

// primary: "(" or-expr ")" | name | string | digits ["." digits] | hex
//        | "true" | "false" | "null" | named-constant
const AnsiString& Compiler::CompilePrimary() {
  Next();
  switch (CurToken.Code) {
    case '(': {
      // Parentheses hold an or-expression, not an assignment: in (a = b) the "=" is put back and
      // then meets ExpectCloseParen.
      const AnsiString& type = CompileOr();
      ExpectCloseParen();
      return type;
    }
    case tokIdentifier:
      return CompileName();
    case tokString:
      EmitOneOperand(opPushConst, Consts->AddValue(CurToken.Value));
      return kStringType;
    case tokNumber: {
      AnsiString text = CurToken.Value.AsString();
      if (Peek().Code == '.') {
        Next();
        Next();
        if (CurToken.Code != tokNumber) SyntaxError(Mres::bad_realconst);
        text += '.';
        text += CurToken.Value.AsString();
        EmitOneOperand(opPushConst, Consts->AddValue(FloatValue(text)));
        return kFloatType;
      }
      EmitOneOperand(opPushConst, Consts->AddValue(IntegerValue(text)));
      return kIntegerType;
    }
    case tokHexNumber:
      // All 32 bits are used, so the digits FFFFFFFF give -1.
      EmitOneOperand(opPushConst, Consts->AddValue(Variant(static_cast<int>(HexValue(CurToken.Value.AsString())))));
      return kIntegerType;
    case kwTrue:
    case kwFalse:
      EmitOneOperand(opPushConst, Consts->AddValue(Variant(CurToken.Code == kwTrue)));
      return kBoolType;
    case kwNull:
      // At run time null is the integer 0 and shares its pool entry; only the static type
      // "__NULL__" tells them apart.
      EmitOneOperand(opPushConst, Consts->AddValue(Variant(0)));
      return kNullType;
    case tokNamedConst: {
      // The token carries an index into ResConsts, not into the literal pool, hence the separate
      // opcode.
      const std::int32_t index = CurToken.Value.AsInteger();
      EmitOneOperand(opPushNamedConst, index);
      return KeepTypeName(Keywords->NameOfNumberOrFail(ResConsts->Items(index)->ConstType));
    }
    default:
      SyntaxError(Mres::unexpected_token, true);
  }
}

// Keeps one copy of each type name on the heap. The map holds only pointers, so references handed
// out stay valid when it moves its entries.
const AnsiString& Compiler::KeepTypeName(const AnsiString& typeName) {
  if (std::unique_ptr<AnsiString>* kept = kept_type_names_.Find(typeName)) return **kept;
  auto text = std::make_unique<AnsiString>(typeName);
  const AnsiString& held = *text;
  kept_type_names_.Set(typeName, std::move(text));
  return held;
}

// constant: ["-"] digits ["." digits] | "(" constant ")" | string | hex
//         | named-constant | "true" | "false" | "null"
AnsiString Compiler::CompileConstant(TToken& token, std::uint8_t& pushOpcode, std::int32_t& constIndex) {
  // Emits no code: the opcode and index go back to the caller, which can push the constant where
  // it needs it.
  Next();
  bool negative = false;
  if (CurToken.Code == '-') {
    // A minus is accepted only right before decimal digits, so -(5) and a negated hex number are
    // refused.
    if (Peek().Code != tokNumber) SyntaxError(Mres::const_expected, true);
    Next();
    negative = true;
  }
  AnsiString type;
  pushOpcode = opPushConst;
  switch (CurToken.Code) {
    case '(':
      // The inner call sets the opcode and index, so a named constant in parentheses keeps its own
      // push opcode.
      type = CompileConstant(token, pushOpcode, constIndex);
      ExpectCloseParen();
      token = CurToken;
      return type;
    case tokString:
      constIndex = Consts->AddValue(CurToken.Value);
      type = "string";
      break;
    case tokNumber: {
      AnsiString text = negative ? "-" : "";
      text += CurToken.Value.AsString();
      if (Peek().Code == '.') {
        Next();
        Next();
        if (CurToken.Code != tokNumber) SyntaxError(Mres::bad_realconst);
        text += '.';
        text += CurToken.Value.AsString();
        constIndex = Consts->AddValue(FloatValue(text));
        type = "float";
      } else {
        constIndex = Consts->AddValue(IntegerValue(text));
        type = "integer";
      }
      token = CurToken;
      // CurToken holds only the last digits read; for -1.5 that is "5", so the whole text replaces
      // the value.
      token.Value = text;
      return type;
    }
    case tokHexNumber:
      constIndex = Consts->AddValue(Variant(static_cast<int>(HexValue(CurToken.Value.AsString()))));
      type = "integer";
      break;
    case tokNamedConst:
      constIndex = CurToken.Value.AsInteger();
      // The index now refers to ResConsts, and the changed opcode is what tells the caller so.
      pushOpcode = opPushNamedConst;
      type = Keywords->NameOfNumberOrFail(ResConsts->Items(constIndex)->ConstType);
      break;
    case kwTrue:
    case kwFalse:
      constIndex = Consts->AddValue(Variant(CurToken.Code == kwTrue));
      type = "bool";
      break;
    case kwNull:
      constIndex = Consts->AddValue(Variant(0));
      // Here null has the type integer, unlike in CompilePrimary, where it is "__NULL__".
      type = "integer";
      break;
    default:
      SyntaxError(Mres::const_expected, true);
  }
  token = CurToken;
  return type;
}
