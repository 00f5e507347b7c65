// Filter expressions: a recursive-descent parser into a node tree and an
// evaluator that keeps one value slot per node, so evaluating a record
// allocates nothing for field values and short texts.
#include "platform/db/filterexpr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/db/dbconsts.h"
#include "platform/db/dbierrors.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"

namespace dbe {

// Every operator listed here needs a case in Evaluator::Eval. The comparison operators share one
// case there and are told apart in Compare, whose default branch stands for Ge.
enum class Op {
  Const, Field, Not, Neg, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Add, Sub, Mul, Div, IsNull, IsNotNull,
  Like, In, Upper, Lower, Trim, TrimLeft, TrimRight, Substring, Year, Month, Day
};

// The args are plain pointers, because FilterExpr owns all nodes in one flat list. How many args a
// node has depends on op and is fixed by the parser, so the evaluator indexes args without
// checking the size.
struct FilterExpr::Node {
  Op op = Op::Const;
  // Index of this node's slot in regs_, equal to its position in nodes_. No two nodes share a
  // slot, so the result of one operand survives the evaluation of the other.
  int reg = 0;
  int field = -1;
  bool partial = false;  // string constant with a trailing '*'
  FilterValue value;     // constants
  std::vector<Node*> args;
};

namespace {

bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }
bool IsNumType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
         t == ftAutoInc || t == ftLargeint;
}

// Takes an unsigned char because std::isalnum is undefined for negative values. Digits and the dot
// count too, so Orders.Total reads as one name, and Advance has to test for numbers before it
// tests for identifiers.
bool IsIdentChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c == '.' || c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

struct Token {
  // Name is a bracketed name and Ident a bare one. Keywords, literals and functions are looked up
  // for Ident only, so [null] or [and] can still name a field.
  enum Kind { End, Ident, Name, String, Number, Symbol } kind = End;
  std::string text;
};

}  // namespace

class FilterParser {
 public:
  // Reads the first token at once. From then on each rule starts with tok_ on its first token and
  // leaves tok_ on the first token it did not use.
  FilterParser(FilterExpr& e, std::string_view text) : e_(e), src_(text) { Advance(); }

  FilterExpr::Node* Parse() {
    FilterExpr::Node* n = ParseOr();
    // Anything left after a complete expression is an error. In "A = 1 B" the rules stop at B, and
    // without this test the rest would be silently ignored.
    if (tok_.kind != Token::End) DatabaseError(dbconsts::SExprTermination);
    return n;
  }

 private:
  using Node = FilterExpr::Node;

  // Nodes are held through unique_ptr, so the returned pointer stays valid while nodes_ grows. If
  // parsing fails halfway, the nodes made so far are still owned by the list.
  Node* Make(Op op) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->reg = static_cast<int>(e_.nodes_.size());
    e_.nodes_.push_back(std::move(n));
    return e_.nodes_.back().get();
  }

  AnsiString Describe() const {
    if (tok_.kind == Token::End) return dbconsts::SExprNothing;
    if (tok_.kind == Token::String) return "'" + tok_.text + "'";
    return tok_.text;
  }

  void Advance() {
    while (pos_ < src_.size() && static_cast<unsigned char>(src_[pos_]) <= ' ') ++pos_;
    // The token is reset before the end test, so at the end of the text it stays End however often
    // Advance is called.
    tok_ = Token{};
    if (pos_ >= src_.size()) return;
    char c = src_[pos_];
    if (c == '\'' || c == '"') {
      char q = c;
      std::string s;
      ++pos_;
      for (;;) {
        if (pos_ >= src_.size()) DatabaseError(dbconsts::SExprStringError);
        if (src_[pos_] == q) {
          // A doubled quote stands for one quote character: 'it''s' gives it's. The other kind of
          // quote needs no doubling inside the string.
          if (pos_ + 1 < src_.size() && src_[pos_ + 1] == q) {
            s += q;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        s += src_[pos_++];
      }
      tok_ = {Token::String, s};
      return;
    }
    if (c == '[') {
      // The first closing bracket ends the name, as there is no escape for it. Spaces inside the
      // brackets are kept as part of the name.
      std::size_t end = src_.find(']', pos_);
      if (end == std::string_view::npos) DatabaseError(dbconsts::SExprNameError);
      tok_ = {Token::Name, std::string(src_.substr(pos_ + 1, end - pos_ - 1))};
      pos_ = end + 1;
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
      std::size_t s = pos_;
      while (pos_ < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.')) ++pos_;
      if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
        while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      }
      tok_ = {Token::Number, std::string(src_.substr(s, pos_ - s))};
      return;
    }
    if (IsIdentChar(static_cast<unsigned char>(c))) {
      std::size_t s = pos_;
      while (pos_ < src_.size() && IsIdentChar(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      tok_ = {Token::Ident, std::string(src_.substr(s, pos_ - s))};
      return;
    }
    // Two-character operators are tried before single characters; otherwise "<=" would be read as
    // "<" followed by "=".
    static const char* two[] = {"<>", "<=", ">=", "!="};
    for (const char* t : two)
      if (src_.substr(pos_, 2) == t) {
        tok_ = {Token::Symbol, t};
        pos_ += 2;
        return;
      }
    if (std::string_view("=<>()+-*/,").find(c) != std::string_view::npos) {
      tok_ = {Token::Symbol, std::string(1, c)};
      ++pos_;
      return;
    }
    DatabaseError(Format(dbconsts::SExprInvalidChar, {AnsiString(1, c)}));
  }

  // One level of nesting (parentheses, "not", a sign) for the scope of a
  // recursive rule; deeper than kMaxFilterNesting is refused with its own
  // message, so no filter text can exhaust the stack.
  class Nest {
   public:
    // The count goes up in the constructor and down in the destructor, so the guard must be a
    // named local that lives across the recursive call it protects.
    explicit Nest(FilterParser& p) : p_(p) {
      if (++p_.depth_ > kMaxFilterNesting) DatabaseError(dbconsts::SExprTooDeep);
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    FilterParser& p_;
  };

  bool IsWord(const char* w) const { return tok_.kind == Token::Ident && SameText(tok_.text, w); }
  bool IsSym(const char* s) const { return tok_.kind == Token::Symbol && tok_.text == s; }

  // or-expr: and-expr { "or" and-expr }
  Node* ParseOr() {
    // Parentheses come back into this rule through ParseFactor, so this one guard counts each
    // parenthesis level, and the outermost expression already counts as one.
    Nest nest(*this);
    Node* l = ParseAnd();
    while (IsWord("or")) {
      Advance();
      Node* n = Make(Op::Or);
      n->args = {l, ParseAnd()};
      // The finished node becomes the left operand of the next one, which makes chains lean to the
      // left: "a or b or c" becomes Or(Or(a, b), c).
      l = n;
    }
    return l;
  }
  // and-expr: not-expr { "and" not-expr }
  Node* ParseAnd() {
    Node* l = ParseNot();
    while (IsWord("and")) {
      Advance();
      Node* n = Make(Op::And);
      n->args = {l, ParseNot()};
      l = n;
    }
    return l;
  }
  // not-expr: "not" not-expr | comparison
  Node* ParseNot() {
    // "not" binds looser than a comparison and tighter than "and", so "not A = 1 and B = 2" means
    // (not (A = 1)) and (B = 2).
    if (IsWord("not")) {
      Advance();
      Node* n = Make(Op::Not);
      Nest nest(*this);
      n->args = {ParseNot()};
      return n;
    }
    return ParseCompare();
  }
  // comparison: sum [ relop sum | "is" ["not"] "null" | ["not"] "like" sum | ["not"] "in" "(" list ")" ]
  Node* ParseCompare() {
    Node* l = ParseSum();
    if (IsWord("is")) {
      Advance();
      bool neg = false;
      if (IsWord("not")) { neg = true; Advance(); }
      if (!IsWord("null")) DatabaseError(dbconsts::SExprIncorrect);
      Advance();
      Node* n = Make(neg ? Op::IsNotNull : Op::IsNull);
      n->args = {l};
      return n;
    }
    bool negate = false;
    // This is the infix "not" of "A not like B" and "A not in (...)". It must be followed by one
    // of those two words, which is why a set flag is an error further down.
    if (IsWord("not")) { negate = true; Advance(); }
    if (IsWord("like")) {
      Advance();
      Node* n = Make(Op::Like);
      n->args = {l, ParseSum()};
      return negate ? Wrap(Op::Not, n) : n;
    }
    if (IsWord("in")) {
      Advance();
      if (!IsSym("(")) DatabaseError(dbconsts::SExprIncorrect);
      Advance();
      Node* n = Make(Op::In);
      n->args = {l};
      for (;;) {
        Node* item = ParseSum();
        // The left side is passed as the field, so with a date or number field each text item in
        // the list is converted once, during parsing.
        Coerce(l, item);
        n->args.push_back(item);
        if (IsSym(",")) { Advance(); continue; }
        if (!IsSym(")")) DatabaseError(Format(dbconsts::SExprNoRParenOrComma, {Describe()}));
        Advance();
        break;
      }
      return negate ? Wrap(Op::Not, n) : n;
    }
    if (negate) DatabaseError(dbconsts::SExprIncorrect);
    static const std::pair<const char*, Op> rel[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"!=", Op::Ne}, {"<", Op::Lt},
                                                     {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
    for (auto& [s, op] : rel) {
      if (!IsSym(s)) continue;
      Advance();
      Node* r = ParseSum();
      // A comparison with a constant null becomes a blank test, because Compare yields false
      // whenever an operand is blank. "Name = null" turns into IsNull(Name) and "null <> Name"
      // into IsNotNull(Name). An empty string literal is stored as Null and takes the same way;
      // ordering against null is refused.
      bool lnull = l->op == Op::Const && l->value.kind == FilterValue::Null;
      bool rnull = r->op == Op::Const && r->value.kind == FilterValue::Null;
      if (lnull || rnull) {
        if (op != Op::Eq && op != Op::Ne) DatabaseError(dbconsts::SExprBadNullTest);
        Node* n = Make(op == Op::Eq ? Op::IsNull : Op::IsNotNull);
        n->args = {lnull ? r : l};
        return n;
      }
      // Called in both directions because the field may stand on either side, as in "Price >
      // '1.5'" and "'1.5' < Price". Coerce does nothing unless its first argument is a field and
      // its second a constant.
      Coerce(l, r);
      Coerce(r, l);
      Node* n = Make(op);
      n->args = {l, r};
      return n;
    }
    return l;
  }
  Node* Wrap(Op op, Node* a) {
    Node* n = Make(op);
    n->args = {a};
    return n;
  }
  // sum: term { ("+"|"-") term }
  Node* ParseSum() {
    Node* l = ParseTerm();
    while (IsSym("+") || IsSym("-")) {
      Op op = IsSym("+") ? Op::Add : Op::Sub;
      Advance();
      Node* n = Make(op);
      n->args = {l, ParseTerm()};
      l = n;
    }
    return l;
  }
  // term: factor { ("*"|"/") factor }
  Node* ParseTerm() {
    Node* l = ParseFactor();
    while (IsSym("*") || IsSym("/")) {
      Op op = IsSym("*") ? Op::Mul : Op::Div;
      Advance();
      Node* n = Make(op);
      n->args = {l, ParseFactor()};
      l = n;
    }
    return l;
  }
  // factor: "-" factor | "(" or-expr ")" | literal | function "(" args ")" | field
  Node* ParseFactor() {
    // The sign applies to the next factor only, so -2 * 3 is parsed as (-2) * 3. It always makes a
    // Neg node, so a negative number is never a single constant.
    if (IsSym("-")) {
      Advance();
      Nest nest(*this);
      return Wrap(Op::Neg, ParseFactor());
    }
    if (IsSym("(")) {
      Advance();
      Node* n = ParseOr();
      if (!IsSym(")")) DatabaseError(Format(dbconsts::SExprNoRParen, {Describe()}));
      Advance();
      return n;
    }
    if (tok_.kind == Token::String) {
      Node* n = Make(Op::Const);
      std::string s = tok_.text;
      // The star is removed and remembered as a flag: 'Smi*' is stored as Smi with partial set,
      // and Order then compares only that many characters. With NoPartialCompare the star stays an
      // ordinary character.
      if (!s.empty() && s.back() == '*' && !e_.options_.NoPartialCompare) {
        n->partial = true;
        s.pop_back();
      }
      if (s.empty() && !n->partial) n->value.kind = FilterValue::Null;  // '' is a blank
      else n->value.SetOwned(s);
      Advance();
      return n;
    }
    if (tok_.kind == Token::Number) {
      Node* n = Make(Op::Const);
      const std::string& t = tok_.text;
      // A 64-bit integer holds any number of up to 18 digits, so strtoll cannot overflow here.
      // From 19 digits on, leading zeros included, or with a point or exponent, the constant
      // becomes a float.
      if (t.find_first_of(".eE") == std::string::npos && t.size() < 19) {
        n->value.kind = FilterValue::Int;
        n->value.i = std::strtoll(t.c_str(), nullptr, 10);
      } else {
        n->value.kind = FilterValue::Float;
        n->value.f = std::strtod(t.c_str(), nullptr);
      }
      Advance();
      return n;
    }
    if (tok_.kind == Token::Name || tok_.kind == Token::Ident) {
      std::string name = tok_.text;
      bool bracketed = tok_.kind == Token::Name;
      Advance();
      if (!bracketed) {
        // The node keeps its default FilterValue, so this relies on a fresh value being of kind
        // Null.
        if (SameText(name, "null")) return Make(Op::Const);
        if (SameText(name, "true") || SameText(name, "false")) {
          Node* n = Make(Op::Const);
          n->value.kind = FilterValue::Bool;
          n->value.i = SameText(name, "true");
          return n;
        }
        static const std::pair<const char*, Op> fns[] = {
            {"upper", Op::Upper}, {"lower", Op::Lower}, {"trim", Op::Trim}, {"trimleft", Op::TrimLeft},
            {"trimright", Op::TrimRight}, {"substring", Op::Substring}, {"year", Op::Year},
            {"month", Op::Month}, {"day", Op::Day}};
        // A function name counts only when a parenthesis follows, so a field called Year can be
        // used without brackets.
        if (IsSym("(")) {
          for (auto& [fname, op] : fns) {
            if (!SameText(name, fname)) continue;
            Advance();
            Node* n = Make(op);
            if (!IsSym(")")) {
              for (;;) {
                n->args.push_back(ParseSum());
                if (IsSym(",")) { Advance(); continue; }
                break;
              }
            }
            if (!IsSym(")")) DatabaseError(Format(dbconsts::SExprNoRParenOrComma, {Describe()}));
            Advance();
            // Substring takes a text, a start and an optional length; the other functions take
            // exactly one argument. The evaluator reads args by index and depends on this check.
            std::size_t want = op == Op::Substring ? 2 : 1;
            if (n->args.size() < want || n->args.size() > (op == Op::Substring ? 3u : 1u))
              DatabaseError(dbconsts::SExprIncorrect);
            return n;
          }
        }
      }
      // The name is resolved once here, so evaluation works with the index and an unknown field is
      // reported while the filter is being built.
      int id = e_.source_.FieldIndex(name);
      if (id < 0) DatabaseError(Format(dbconsts::SFieldNotFound, {name}));
      Node* n = Make(Op::Field);
      n->field = id;
      return n;
    }
    DatabaseError(Format(dbconsts::SExprExpected, {Describe()}));
  }

  // Turns a string constant compared with a date or number field into that type.
  void Coerce(Node* field, Node* c) {
    if (field->op != Op::Field || c->op != Op::Const || c->value.kind != FilterValue::Str || c->partial) return;
    TFieldType t = e_.source_.FieldType(field->field);
    if (IsDateType(t)) {
      TDateTime d;
      // The fullest form is tried first, then a date alone, then a time alone.
      if (!TryStrToDateTime(c->value.s, d) && !TryStrToDate(c->value.s, d) && !TryStrToTime(c->value.s, d))
        DatabaseError(dbconsts::SExprTypeMis);
      // The text has been parsed into d by now, so the value can be reset; this drops the old
      // string before the kind changes.
      c->value = FilterValue();
      c->value.kind = FilterValue::Date;
      c->value.f = d;
    } else if (IsNumType(t)) {
      double v;
      if (!TryStrToFloat(c->value.s, v)) DatabaseError(dbconsts::SExprTypeMis);
      c->value = FilterValue();
      c->value.kind = FilterValue::Float;
      c->value.f = v;
    }
  }

  FilterExpr& e_;
  // Only a view, so the filter text must outlive the parser. Tokens copy their text, and the
  // finished tree does not refer to it.
  std::string_view src_;
  std::size_t pos_ = 0;
  Token tok_;
  int depth_ = 0;  // current nesting, see Nest
};

FilterExpr::FilterExpr(std::string_view text, const FilterSource& source, FilterOptions options)
    : source_(source), options_(options) {
  FilterParser p(*this, text);
  root_ = p.Parse();
  // Long chains of operators ("a or b or c ...") are built by loops, not by
  // recursion, but make the tree as deep as they are long; evaluation walks
  // the tree recursively, so the depth is bounded too (measured here without
  // recursion).
  std::vector<std::pair<const Node*, int>> stack{{root_, 1}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    // The root counts as depth 1 and "a or b or c" has depth 3. Every node is reached from the
    // root, so the deepest path is what is measured.
    if (depth > kMaxFilterDepth) DatabaseError(dbconsts::SExprTooDeep);
    for (const Node* a : n->args) stack.push_back({a, depth + 1});
  }
  // Sized once the node list is final. Eval hands out references into regs_, so the vector must
  // not be resized during evaluation.
  regs_.resize(nodes_.size());
}

// Defined here because destroying the owned nodes needs the complete Node type, which exists only
// in this file.
FilterExpr::~FilterExpr() = default;

namespace {

// A blank counts as false, and so does an empty text. Any other text is true, whatever it says.
bool Truth(const FilterValue& v) {
  switch (v.kind) {
    case FilterValue::Bool: case FilterValue::Int: return v.i != 0;
    case FilterValue::Float: case FilterValue::Date: return v.f != 0;
    case FilterValue::Str: return !v.s.empty();
    default: return false;
  }
}

// Text is converted on the fly and raises a type error if it is not a number; a blank gives 0, so
// callers that must tell blank from zero test IsNull first.
double Num(const FilterValue& v) {
  switch (v.kind) {
    case FilterValue::Int: case FilterValue::Bool: return static_cast<double>(v.i);
    case FilterValue::Float: case FilterValue::Date: return v.f;
    case FilterValue::Str: {
      double d;
      if (TryStrToFloat(v.s, d)) return d;
      DatabaseError(dbconsts::SExprTypeMis);
    }
    default: return 0;
  }
}

// An empty text and Null are the same blank, which matches the parser storing '' as Null.
bool IsNull(const FilterValue& v) { return v.kind == FilterValue::Null || (v.kind == FilterValue::Str && v.s.empty()); }

}  // namespace

// Matches without recursion by remembering only the latest '%'. On a mismatch that '%' takes one
// more character and the rest is retried. With text abcab and pattern %ab, the first ab matches
// but text remains, so the start moves on from 0 to 3, where ab reaches the end of both.
bool LikeMatch(std::string_view t, std::string_view p, bool ci) {
  std::size_t ti = 0, pi = 0, star = std::string_view::npos, mark = 0;
  auto eq = [&](char a, char b) {
    return ci ? FoldUpper(static_cast<unsigned char>(a)) == FoldUpper(static_cast<unsigned char>(b)) : a == b;
  };
  while (ti < t.size()) {
    // The '%' is excluded from the literal comparison, so a percent sign in the text cannot use up
    // the wildcard. An underscore takes exactly one char.
    if (pi < p.size() && (p[pi] == '_' || (p[pi] != '%' && eq(p[pi], t[ti])))) {
      ++ti;
      ++pi;
    } else if (pi < p.size() && p[pi] == '%') {
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  // Trailing '%' may match nothing, so they are skipped first; any other pattern character left
  // over means the text was too short.
  return pi == p.size();
}

namespace {

struct Evaluator {
  const FilterSource& src;
  FilterOptions opt;
  std::vector<FilterValue>& regs;
  const void* rec;

  // Returns a reference either to the node's own slot or to the value inside a constant node. It
  // is valid until the same node is evaluated again, normally for the next record.
  const FilterValue& Eval(const FilterExpr::Node* n) {
    FilterValue& out = regs[n->reg];
    switch (n->op) {
      case Op::Const: return n->value;
      case Op::Field:
        // Cleared first, so that a source which sets nothing leaves a blank instead of the value
        // of the previous record.
        out.kind = FilterValue::Null;
        src.FieldValue(n->field, rec, out);
        return out;
      // There is no third logical state. For a blank A, "A <> 1" is false, but "not A = 1" is
      // true, because the inner comparison is already false.
      case Op::Not: return SetBool(out, !Truth(Eval(n->args[0])));
      // The right side is evaluated only if the left side is true, so a type error in it does not
      // show up when the left side already decides the result. Or works the same way round.
      case Op::And: return SetBool(out, Truth(Eval(n->args[0])) && Truth(Eval(n->args[1])));
      case Op::Or: return SetBool(out, Truth(Eval(n->args[0])) || Truth(Eval(n->args[1])));
      case Op::IsNull: return SetBool(out, IsNull(Eval(n->args[0])));
      case Op::IsNotNull: return SetBool(out, !IsNull(Eval(n->args[0])));
      case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
        return SetBool(out, Compare(n));
      case Op::Like: {
        const FilterValue& a = Eval(n->args[0]);
        const FilterValue& b = Eval(n->args[1]);
        if (IsNull(a) || IsNull(b)) return SetBool(out, false);
        return SetBool(out, LikeMatch(a.s, b.s, opt.CaseInsensitive));
      }
      case Op::In: {
        for (std::size_t i = 1; i < n->args.size(); ++i)
          if (Order(Eval(n->args[0]), Eval(n->args[i]), false) == 0) return SetBool(out, true);
        return SetBool(out, false);
      }
      case Op::Neg: {
        const FilterValue& a = Eval(n->args[0]);
        if (IsNull(a)) { out.kind = FilterValue::Null; return out; }
        // The smallest 64-bit integer has no positive counterpart, so negating it goes on to the
        // float branch instead of overflowing.
        if (a.kind == FilterValue::Int && a.i != INT64_MIN) { out.kind = FilterValue::Int; out.i = -a.i; return out; }
        out.kind = FilterValue::Float;
        out.f = -Num(a);
        return out;
      }
      case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: {
        const FilterValue& a = Eval(n->args[0]);
        const FilterValue& b = Eval(n->args[1]);
        if (IsNull(a) || IsNull(b)) { out.kind = FilterValue::Null; return out; }
        if (n->op == Op::Add && a.kind == FilterValue::Str && b.kind == FilterValue::Str) {
          // The joined text is built in a local string and then moved into the slot, which has to
          // own it because no operand holds the whole text.
          std::string s(a.s);
          s += b.s;
          out.SetOwned(std::move(s));
          return out;
        }
        double x = Num(a), y = Num(b), r = 0;
        switch (n->op) {
          case Op::Add: r = x + y; break;
          case Op::Sub: r = x - y; break;
          case Op::Mul: r = x * y; break;
          default:
            // Division by zero gives a blank, so a comparison with the result is false and the
            // record scan goes on without an error.
            if (y == 0) { out.kind = FilterValue::Null; return out; }
            r = x / y;
        }
        // Integer operands give an integer while the result fits one; past
        // the 64-bit range the result stays a float.
        if (a.kind == FilterValue::Int && b.kind == FilterValue::Int && n->op != Op::Div &&
            r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
          // The upper bound is exclusive because 9223372036854775807 is not representable as a
          // double and rounds up to 2^63, which does not fit this cast. Division never comes here:
          // 7 / 2 gives the float 3.5.
          out.kind = FilterValue::Int;
          out.i = static_cast<std::int64_t>(r);
        } else {
          out.kind = (a.kind == FilterValue::Date || b.kind == FilterValue::Date) && n->op != Op::Mul
                         ? FilterValue::Date : FilterValue::Float;
          out.f = r;
        }
        return out;
      }
      case Op::Upper: case Op::Lower: case Op::Trim: case Op::TrimLeft: case Op::TrimRight: {
        const FilterValue& a = Eval(n->args[0]);
        // Values that are not text pass through unchanged, and a blank or empty text comes out as
        // Null.
        if (IsNull(a) || a.kind != FilterValue::Str) { out = FilterValue(); if (!IsNull(a)) out = a; return out; }
        std::string s(a.s);
        if (n->op == Op::Upper) s = AnsiUpperCase(s);
        else if (n->op == Op::Lower) s = AnsiLowerCase(s);
        else if (n->op == Op::Trim) s = Trim(s);
        else if (n->op == Op::TrimLeft) s = TrimLeft(s);
        else s = TrimRight(s);
        out.SetOwned(std::move(s));
        return out;
      }
      case Op::Substring: {
        const FilterValue& a = Eval(n->args[0]);
        if (IsNull(a)) { out.kind = FilterValue::Null; return out; }
        std::string s(a.s);
        // Positions and lengths past any text are clamped before they become
        // integers (a double beyond the 64-bit range has no integer value).
        const auto position = [](double v) {
          // Only NaN differs from itself. It becomes 0, since clamp would let it through to the
          // cast.
          return v != v ? 0LL : static_cast<long long>(std::clamp(v, -1e15, 1e15));
        };
        auto from = position(Num(Eval(n->args[1])));
        // Without a length, a number larger than any real text stands for "up to the end".
        long long len = n->args.size() > 2 ? position(Num(Eval(n->args[2]))) : 1LL << 40;
        // Positions count from 1, and a smaller start is raised to 1 without shortening the
        // length. For abcdef with start 2 and length 3, substr(1, 3) gives bcd; a start past the
        // end gives an empty text, and a negative length counts as 0.
        if (from < 1) from = 1;
        s = from - 1 < static_cast<long long>(s.size()) ? s.substr(from - 1, std::max(0LL, len)) : std::string();
        out.SetOwned(std::move(s));
        return out;
      }
      case Op::Year: case Op::Month: case Op::Day: {
        const FilterValue& a = Eval(n->args[0]);
        if (IsNull(a)) { out.kind = FilterValue::Null; return out; }
        std::uint16_t y, m, d;
        DecodeDate(Num(a), y, m, d);
        out.kind = FilterValue::Int;
        out.i = n->op == Op::Year ? y : (n->op == Op::Month ? m : d);
        return out;
      }
    }
    return out;
  }

  static const FilterValue& SetBool(FilterValue& out, bool b) {
    out.kind = FilterValue::Bool;
    out.i = b;
    return out;
  }

  // Three-way order of two non-blank values; `partial` compares only the
  // length of b's text.
  int Order(const FilterValue& a, const FilterValue& b, bool partial) {
    if (a.kind == FilterValue::Str && b.kind == FilterValue::Str) {
      std::string_view x = a.s;
      // Only a longer left text is cut: Smithson against Smith* compares as Smith and is equal,
      // while Smi stays whole and sorts before it.
      if (partial && x.size() > b.s.size()) x = x.substr(0, b.s.size());
      return CompareAnsi(x, b.s, opt.CaseInsensitive);
    }
    if (a.kind == FilterValue::Int && b.kind == FilterValue::Int) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    double x = Num(a), y = Num(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }

  bool Compare(const FilterExpr::Node* n) {
    const FilterValue& a = Eval(n->args[0]);
    const FilterValue& b = Eval(n->args[1]);
    // A blank on either side makes every comparison false, including Ne. Order depends on this
    // test, because Num would turn a blank into 0.
    if (IsNull(a) || IsNull(b)) return false;
    // Only a star on the right-hand constant counts, and it applies to all six operators, not just
    // to equality.
    bool partial = n->args[1]->partial;
    int c = Order(a, b, partial);
    switch (n->op) {
      case Op::Eq: return c == 0;
      case Op::Ne: return c != 0;
      case Op::Lt: return c < 0;
      case Op::Gt: return c > 0;
      case Op::Le: return c <= 0;
      default: return c >= 0;
    }
  }
};

}  // namespace

// Although const, this overwrites the shared slots in regs_, so one FilterExpr can evaluate only
// one record at a time; parallel scans need an instance each.
bool FilterExpr::Matches(const void* rec) const {
  Evaluator ev{source_, options_, regs_, rec};
  return Truth(ev.Eval(root_));
}

}  // namespace dbe
