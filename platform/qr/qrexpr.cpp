// The report expression evaluator: tokenizer, recursive-descent parser with
// an explicit nesting counter, the prepared tree, and the evaluator's own
// functions (IF, STR, UPPER, LOWER, COPY, FORMATNUMERIC, DATE, TIME, TRUE,
// FALSE and the aggregates SUM, COUNT, MAX, MIN, AVERAGE).
#include "platform/qr/qrexpr.h"

#include <cmath>
#include <limits>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------
// Results

static AnsiString Cut(std::string_view s) {
  // Longer text is cut to kQRMaxResultString bytes instead of being refused. Str and Error both
  // build their text through here, so messages obey the same limit as values.
  return AnsiString(s.substr(0, std::min(s.size(), kQRMaxResultString)));
}

// Takes 64 bits so that callers can compute in std::int64_t and leave the range check to this
// place. A value outside 32 bits becomes a Double: 2147483647 + 1 arrives as 2147483648 and comes
// back as resDouble.
TQREvResult TQREvResult::Int(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return Double(static_cast<double>(v));
  TQREvResult r;
  r.Kind = resInt;
  r.intResult = static_cast<std::int32_t>(v);
  return r;
}
TQREvResult TQREvResult::Double(double v) {
  TQREvResult r;
  r.Kind = resDouble;
  r.dblResult = v;
  return r;
}
TQREvResult TQREvResult::Str(std::string_view v) {
  TQREvResult r;
  r.Kind = resString;
  r.strResult = Cut(v);
  return r;
}
TQREvResult TQREvResult::Bool(bool v) {
  TQREvResult r;
  r.Kind = resBool;
  r.booResult = v;
  return r;
}
TQREvResult TQREvResult::Error(std::string_view message) {
  TQREvResult r;
  r.Kind = resError;
  r.strResult = Cut(message);
  return r;
}

AnsiString TQREvResult::AsText() const {
  switch (Kind) {
    case resInt: return IntToStr(intResult);
    case resDouble: return FloatToStr(dblResult);
    case resBool: return booResult ? "True" : "False";
    // Strings and errors share strResult, so the text of an error result is its message.
    default: return strResult;
  }
}

// ---------------------------------------------------------------------------
// Function library

void TQRFunctionLibrary::Add(TQRLibraryEntry entry) {
  // Names are stored in upper case, which lets the loop below compare them with plain ==. An entry
  // of the same name is replaced in place and keeps its position in the library.
  entry.Name = UpperCase(entry.Name);
  for (auto& e : entries_)
    if (e.Name == entry.Name) {
      e = std::move(entry);
      return;
    }
  entries_.push_back(std::move(entry));
}

// The pointer refers into entries_, so a later Add may invalidate it. Use it at once, as
// MakeFunction does, and do not keep it.
const TQRLibraryEntry* TQRFunctionLibrary::Find(std::string_view name) const {
  for (const auto& e : entries_)
    if (SameText(e.Name, name)) return &e;
  return nullptr;
}

namespace {

constexpr std::string_view kVendor = "ZOT report engine";

TQREvResult ArgCountError(std::string_view name) { return TQREvResult::Error(Format(qr::kWrongArgs, {name})); }

struct FnIf : TQREvElementFunction {
  TQREvResult Calculate() override {
    // Eval has already computed all three arguments and returns the first error among them, so IF
    // does not shield the branch it does not take: IF(x = 0, 0, 1 / x) with x at 0 yields the
    // division error.
    if (ArgCount() != 3) return ArgCountError("IF");
    if (ArgList[0].Kind != resBool) return TQREvResult::Error(qr::kIncompatible);
    return ArgList[0].booResult ? ArgList[1] : ArgList[2];
  }
};
struct FnConst : TQREvElementFunction {
  explicit FnConst(bool v) : value(v) {}
  bool value;
  TQREvResult Calculate() override {
    if (ArgCount() != 0) return ArgCountError(value ? "TRUE" : "FALSE");
    return TQREvResult::Bool(value);
  }
};
struct FnStr : TQREvElementFunction {
  TQREvResult Calculate() override {
    if (ArgCount() != 1) return ArgCountError("STR");
    if (!ArgList[0].IsNumber()) return TQREvResult::Error(qr::kIncompatible);
    return TQREvResult::Str(ArgList[0].AsText());
  }
};
struct FnCase : TQREvElementFunction {
  explicit FnCase(bool up) : upper(up) {}
  bool upper;
  TQREvResult Calculate() override {
    if (ArgCount() != 1) return ArgCountError(upper ? "UPPER" : "LOWER");
    if (ArgList[0].Kind != resString) return TQREvResult::Error(qr::kIncompatible);
    return TQREvResult::Str(upper ? AnsiUpperCase(ArgList[0].strResult) : AnsiLowerCase(ArgList[0].strResult));
  }
};
// COPY(s, start, count): the class library's Copy, positions from 1.
struct FnCopy : TQREvElementFunction {
  TQREvResult Calculate() override {
    if (ArgCount() != 3) return ArgCountError("COPY");
    if (ArgList[0].Kind != resString || !ArgList[1].IsNumber() || !ArgList[2].IsNumber())
      return TQREvResult::Error(qr::kIncompatible);
    const AnsiString& s = ArgList[0].strResult;
    // Fractions are dropped, and a start below 1 is raised to 1 without shortening the count:
    // COPY('abcdef', 0, 2) gives 'ab'.
    double start = std::trunc(ArgList[1].AsDouble()), count = std::trunc(ArgList[2].AsDouble());
    if (start < 1) start = 1;
    // Must come before the substr call: a start past the end would make substr throw. An empty s
    // also leaves here, since start is at least 1.
    if (count <= 0 || start > static_cast<double>(s.size())) return TQREvResult::Str("");
    std::size_t from = static_cast<std::size_t>(start) - 1;
    // The count is compared as a double before it is cast, so a huge one such as 1e12 becomes
    // s.size() instead of overflowing the cast. substr then clips it to what remains after from.
    std::size_t n = count >= static_cast<double>(s.size()) ? s.size() : static_cast<std::size_t>(count);
    return TQREvResult::Str(s.substr(from, n));
  }
};
struct FnFormatNumeric : TQREvElementFunction {
  TQREvResult Calculate() override {
    if (ArgCount() != 2) return ArgCountError("FORMATNUMERIC");
    if (ArgList[0].Kind != resString || !ArgList[1].IsNumber()) return TQREvResult::Error(qr::kIncompatible);
    // A format that makes FormatFloat raise turns into an error result of this call, carrying the
    // exception's message.
    try {
      return TQREvResult::Str(FormatFloat(ArgList[0].strResult, ArgList[1].AsDouble()));
    } catch (const Exception& e) {
      return TQREvResult::Error(e.Message);
    }
  }
};
// Reads the clock at each evaluation, so a prepared expression gives a new time whenever its value
// is asked for.
struct FnNow : TQREvElementFunction {
  explicit FnNow(bool date) : date(date) {}
  bool date;
  TQREvResult Calculate() override {
    if (ArgCount() != 0) return ArgCountError(date ? "DATE" : "TIME");
    return TQREvResult::Str(date ? DateToStr(Date()) : TimeToStr(Time()));
  }
};

// Aggregates: Aggregate() sees the arguments of one record.
enum class AggKind { Sum, Count, Max, Min, Average };
// Works in two phases: DoAggregate fills ArgList and calls Aggregate for each record, while
// Calculate reads the accumulated state without changing it, so the value can be taken repeatedly,
// even between records. The state lives until Reset or until the prepared tree is freed.
struct FnAggregate : TQREvElementFunction {
  explicit FnAggregate(AggKind k) : kind(k) {}
  AggKind kind;
  int count = 0;
  // The running sum for Sum and Average, the extreme found so far for Max and Min. Count leaves it
  // at 0.
  double total = 0;
  bool all_int = true;
  // The first failure sticks: later records are ignored and Calculate returns this message until
  // Reset clears it.
  AnsiString error;
  bool IsAggreg() const override { return true; }
  void Reset() override {
    count = 0;
    total = 0;
    all_int = true;
    error.clear();
  }
  void Aggregate() override {
    if (!error.empty()) return;
    // COUNT leaves before the arguments are looked at, so it counts a record whatever its argument
    // holds, an error included.
    if (kind == AggKind::Count) {
      ++count;
      return;
    }
    if (ArgCount() != 1) {
      error = "Wrong number of arguments to aggregate";
      return;
    }
    const TQREvResult& a = ArgList[0];
    if (a.Kind == resError) {
      error = a.strResult;
      return;
    }
    if (!a.IsNumber()) {
      error = AnsiString(qr::kIncompatible);
      return;
    }
    double v = a.AsDouble();
    // One resDouble value makes the whole result a Double, even when the winning value of MAX or
    // MIN was an integer: MAX over 3 and 2.5 is the Double 3.
    if (a.Kind == resDouble) all_int = false;
    if (kind == AggKind::Max) {
      // The count == 0 test makes the first value the starting extreme. Without it the initial 0
      // would win, and MAX over -5 and -3 would be 0 instead of -3.
      if (count == 0 || v > total) total = v;
    } else if (kind == AggKind::Min) {
      if (count == 0 || v < total) total = v;
    } else {
      total += v;
    }
    ++count;
  }
  TQREvResult Calculate() override {
    if (!error.empty()) return TQREvResult::Error(error);
    switch (kind) {
      case AggKind::Count: return TQREvResult::Int(count);
      // With no records the average is 0 instead of a division by zero.
      case AggKind::Average: return TQREvResult::Double(count ? total / count : 0);
      default:
        // Below 9e15 a double still holds whole numbers exactly, and the cast fits 64 bits. Int
        // then decides whether the total fits 32 bits or goes back to Double. Without records,
        // SUM, MAX and MIN give the integer 0.
        if (all_int && std::abs(total) < 9e15) return TQREvResult::Int(static_cast<std::int64_t>(total));
        return TQREvResult::Double(total);
    }
  }
};

// The factory keeps copies of the constructor arguments and creates a new object at each call.
// Each function node therefore has its own state, and two SUMs in one expression do not mix their
// totals.
template <class T, class... A>
TQRFunctionFactory Make(A... a) {
  return [=] { return std::unique_ptr<TQREvElementFunction>(new T(a...)); };
}

TQRFunctionLibrary MakeStandardLibrary() {
  TQRFunctionLibrary lib;
  auto add = [&](TQRFunctionFactory f, const char* name, const char* desc, const char* args) {
    lib.Add({name, desc, AnsiString(kVendor), args, std::move(f)});
  };
  add(Make<FnIf>(), "IF", "IF(<Exp>, <X>, <Y>)| X when Exp is true, else Y", "5BVV");
  add(Make<FnConst>(true), "TRUE", "TRUE| Boolean true", "5");
  add(Make<FnConst>(false), "FALSE", "FALSE| Boolean false", "5");
  add(Make<FnStr>(), "STR", "STR(<X>)| X as text", "7N");
  add(Make<FnCase>(true), "UPPER", "UPPER(<X>)| X in upper case", "7S");
  add(Make<FnCase>(false), "LOWER", "LOWER(<X>)| X in lower case", "7S");
  add(Make<FnCopy>(), "COPY", "COPY(<X>, <Start>, <Len>)| part of X", "7SNN");
  add(Make<FnFormatNumeric>(), "FORMATNUMERIC", "FORMATNUMERIC(<F>, <X>)| X formatted by F", "7SN");
  add(Make<FnNow>(true), "DATE", "DATE| today's date", "6");
  add(Make<FnNow>(false), "TIME", "TIME| current time", "6");
  add(Make<FnAggregate>(AggKind::Sum), "SUM", "SUM(<X>)| sum of X", "3N");
  add(Make<FnAggregate>(AggKind::Count), "COUNT", "COUNT| number of records", "3");
  add(Make<FnAggregate>(AggKind::Max), "MAX", "MAX(<X>)| largest X", "3N");
  add(Make<FnAggregate>(AggKind::Min), "MIN", "MIN(<X>)| smallest X", "3N");
  add(Make<FnAggregate>(AggKind::Average), "AVERAGE", "AVERAGE(<X>)| average of X", "3N");
  return lib;
}

}  // namespace

// The library is built on the first call, so a registration made during another file's static
// initialisation already finds the standard functions in it.
TQRFunctionLibrary& QRFunctionLibrary() {
  static TQRFunctionLibrary lib = MakeStandardLibrary();
  return lib;
}

// Registering a standard name such as SUM replaces that function for expressions prepared
// afterwards. Trees prepared earlier keep the function objects they already hold.
void RegisterQRFunction(TQRFunctionFactory factory, std::string_view name, std::string_view description,
                        std::string_view vendor, std::string_view arguments) {
  QRFunctionLibrary().Add({AnsiString(name), AnsiString(description), AnsiString(vendor), AnsiString(arguments),
                           std::move(factory)});
}

// ---------------------------------------------------------------------------
// Prepared tree

namespace qr {

enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Neg, Not, Plus };

// One node of the prepared tree; kind tells which members count. Unary and Binary use op and kids,
// Func uses fn with its arguments in kids. The tree owns its kids and function objects but not
// field, so the data set's field must outlive the tree or the next Prepare.
struct Node {
  enum Kind { Const, Field, Unary, Binary, Func, Named } kind = Const;
  Op op = Op::Add;
  TQREvResult value;  // Const
  TField* field = nullptr;
  std::vector<std::unique_ptr<Node>> kids;
  std::unique_ptr<TQREvElementFunction> fn;
  std::function<TQREvResult()> named;  // Named: the value's getter
  // Levels in the subtree, 1 for a leaf. The parser limits it because Eval and the destruction of
  // the tree recurse this deep.
  int height = 1;
};

namespace {

TQREvResult FieldValue(TField* f) {
  switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return TQREvResult::Int(f->AsInteger());
    case ftLargeint: {
      // Read as a double; the bound keeps the cast inside the 64-bit range, and Int turns whatever
      // exceeds 32 bits into a Double.
      double v = f->AsFloat();
      return std::abs(v) < 9e18 ? TQREvResult::Int(static_cast<std::int64_t>(v)) : TQREvResult::Double(v);
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: return TQREvResult::Double(f->AsFloat());
    case ftBoolean: return TQREvResult::Bool(f->AsBoolean());
    default: return TQREvResult::Str(f->AsString());
  }
}

// Returns a negative, zero or positive number like a three-way comparison. Kinds that do not
// match, such as a string and a number, set ok to false, and the returned 0 must then not be taken
// for equality.
int Compare(const TQREvResult& a, const TQREvResult& b, bool& ok) {
  ok = true;
  if (a.IsNumber() && b.IsNumber()) {
    if (a.Kind == resInt && b.Kind == resInt) return (a.intResult > b.intResult) - (a.intResult < b.intResult);
    double x = a.AsDouble(), y = b.AsDouble();
    return (x > y) - (x < y);
  }
  if (a.Kind == resString && b.Kind == resString) {
    if (a.strResult == b.strResult) return 0;
    int c = AnsiCompareStr(a.strResult, b.strResult);
    // The locale's collation may rank two different strings as equal. Falling back to the byte
    // order keeps "=" true for identical strings alone and gives the others a definite order.
    return c != 0 ? c : (a.strResult < b.strResult ? -1 : 1);
  }
  if (a.Kind == resBool && b.Kind == resBool) return int(a.booResult) - int(b.booResult);
  ok = false;
  return 0;
}

TQREvResult Arith(Op op, const TQREvResult& a, const TQREvResult& b) {
  // "+" joins two strings; a string and a number are not converted to each other and end in the
  // incompatible error below.
  if (op == Op::Add && a.Kind == resString && b.Kind == resString) return TQREvResult::Str(a.strResult + b.strResult);
  if (!a.IsNumber() || !b.IsNumber()) return TQREvResult::Error(kIncompatible);
  if (op == Op::Div) {
    if (b.AsDouble() == 0) return TQREvResult::Error(kDivByZero);
    // Division gives a Double even for integers that divide evenly: 6 / 3 is the Double 2.
    return TQREvResult::Double(a.AsDouble() / b.AsDouble());
  }
  if (a.Kind == resInt && b.Kind == resInt) {
    // Widened to 64 bits, the sum, difference or product of two 32-bit values cannot overflow.
    // 100000 * 100000 is computed as 10000000000, which Int returns as a Double.
    std::int64_t x = a.intResult, y = b.intResult;
    return TQREvResult::Int(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
  }
  double x = a.AsDouble(), y = b.AsDouble();
  return TQREvResult::Double(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
}

// Computes a node from its kids, depth first and left to right. Errors travel as ordinary results:
// each operator hands back the first error it meets unchanged. The node is not const because a
// function node keeps its current arguments in fn.
TQREvResult Eval(Node& n) {
  switch (n.kind) {
    case Node::Const: return n.value;
    case Node::Field: return FieldValue(n.field);
    case Node::Named: return n.named();
    case Node::Unary: {
      TQREvResult a = Eval(*n.kids[0]);
      if (a.Kind == resError) return a;
      if (n.op == Op::Not) return a.Kind == resBool ? TQREvResult::Bool(!a.booResult) : TQREvResult::Error(kIncompatible);
      if (!a.IsNumber()) return TQREvResult::Error(kIncompatible);
      if (n.op == Op::Plus) return a;
      // Negating in 64 bits covers the smallest integer: -2147483648 becomes 2147483648, which Int
      // returns as a Double.
      return a.Kind == resInt ? TQREvResult::Int(-static_cast<std::int64_t>(a.intResult)) : TQREvResult::Double(-a.dblResult);
    }
    case Node::Binary: {
      TQREvResult a = Eval(*n.kids[0]);
      if (a.Kind == resError) return a;
      if (n.op == Op::And || n.op == Op::Or) {
        if (a.Kind != resBool) return TQREvResult::Error(kIncompatible);
        // When the left side settles the result, the right side is not evaluated and its errors do
        // not show: False and (1 / 0 = 1) is False.
        if (n.op == Op::And && !a.booResult) return a;
        if (n.op == Op::Or && a.booResult) return a;
        TQREvResult b = Eval(*n.kids[1]);
        if (b.Kind == resError) return b;
        return b.Kind == resBool ? b : TQREvResult::Error(kIncompatible);
      }
      TQREvResult b = Eval(*n.kids[1]);
      if (b.Kind == resError) return b;
      switch (n.op) {
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div: return Arith(n.op, a, b);
        default: {
          bool ok;
          int c = Compare(a, b, ok);
          if (!ok) return TQREvResult::Error(kIncompatible);
          switch (n.op) {
            case Op::Eq: return TQREvResult::Bool(c == 0);
            case Op::Ne: return TQREvResult::Bool(c != 0);
            case Op::Lt: return TQREvResult::Bool(c < 0);
            case Op::Gt: return TQREvResult::Bool(c > 0);
            case Op::Le: return TQREvResult::Bool(c <= 0);
            default: return TQREvResult::Bool(c >= 0);
          }
        }
      }
    }
    case Node::Func: {
      // An aggregate's arguments are not evaluated here; its value comes from the records
      // DoAggregate has fed it. In SUM(a) + b, a is thus the accumulated part while b is read from
      // the current record.
      if (n.fn->IsAggreg()) return n.fn->Calculate();
      n.fn->ArgList.resize(n.kids.size());
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        n.fn->ArgList[i] = Eval(*n.kids[i]);
        if (n.fn->ArgList[i].Kind == resError) return n.fn->ArgList[i];
      }
      TQREvResult r = n.fn->Calculate();
      // Functions registered from elsewhere may fill strResult without going through Str, so the
      // length limit is applied again here.
      if (r.strResult.size() > kQRMaxResultString) r.strResult.resize(kQRMaxResultString);
      return r;
    }
  }
  return TQREvResult::Error(kSyntaxError);
}

// Walks the aggregate function nodes (aggregates inside aggregates are not
// stepped separately: the outer one sees the inner one's value).
void ForAggregates(Node& n, const std::function<void(Node&)>& f) {
  if (n.kind == Node::Func && n.fn->IsAggreg()) {
    f(n);
    return;
  }
  for (auto& k : n.kids) ForAggregates(*k, f);
}

// ---------------------------------------------------------------------------
// Tokenizer and parser

struct ParseError {
  // Carries a parse failure from any depth up to Prepare, which stores the message. It does not
  // derive from Exception, so it needs a catch clause of its own.
  AnsiString message;
};

enum class Tok { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot };

// Counting these high bytes as letters lets names outside ASCII stand without quotes. The
// parameter is unsigned because std::isalpha needs a non-negative value and the comparisons would
// fail on a signed char.
bool IsIdentStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c >= 0xC0 || c == 0xA8 || c == 0xB8;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c); }

// Looks one token ahead: tok_ and text_ hold the current, unconsumed token. Each parse method
// starts on the first token of its construct and leaves the token after it as current. The methods
// call each other from the loosest binding to the tightest: or, and, not, comparison, sum, term,
// unary, primary.
class Parser {
 public:
  // Reads the first token, so the constructor itself can throw ParseError and must run inside
  // Prepare's try block.
  Parser(std::string_view text, TList* datasets, TQREvaluator* ev) : s_(text), datasets_(datasets), ev_(ev) {
    Next();
  }

  std::unique_ptr<Node> Parse() {
    auto n = ParseOr();
    // Text left over after a complete expression is an error, so "1 2" does not pass as 1.
    if (tok_ != Tok::End) Fail(kSyntaxError);
    return n;
  }
  bool aggregate = false;

 private:
  [[noreturn]] void Fail(std::string_view m) { throw ParseError{AnsiString(m)}; }

  // Overwrites text_, so a caller that needs the current operator or name must take it before
  // calling.
  void Next() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    text_.clear();
    if (pos_ >= s_.size()) {
      tok_ = Tok::End;
      return;
    }
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (std::isdigit(c)) {
      std::size_t b = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // The dot belongs to the number only when a digit follows it; in "1." it stays behind as a
      // Dot token.
      if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
        ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
      if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        std::size_t e = pos_ + 1;
        if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
        // pos_ moves past the "e" only when digits follow. Otherwise the number ends before it,
        // and "2e" reads as 2 and the identifier e.
        if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
          pos_ = e;
          while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
      }
      text_ = AnsiString(s_.substr(b, pos_ - b));
      tok_ = Tok::Number;
      return;
    }
    if (c == '\'' || c == '"') {
      char q = static_cast<char>(c);
      ++pos_;
      for (;;) {
        if (pos_ >= s_.size()) Fail(kSyntaxError);
        if (s_[pos_] == q) {
          // A doubled quote stands for one quote character: 'it''s' reads as it's. The other kind
          // of quote needs no doubling.
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
            text_ += q;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        text_ += s_[pos_++];
      }
      tok_ = Tok::String;
      return;
    }
    if (IsIdentStart(c)) {
      std::size_t b = pos_;
      while (pos_ < s_.size() && IsIdentChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      text_ = AnsiString(s_.substr(b, pos_ - b));
      tok_ = Tok::Ident;
      return;
    }
    ++pos_;
    switch (c) {
      case '(': tok_ = Tok::LParen; return;
      case ')': tok_ = Tok::RParen; return;
      case ',': tok_ = Tok::Comma; return;
      case '.': tok_ = Tok::Dot; return;
      case '+': case '-': case '*': case '/': case '=':
        tok_ = Tok::Op;
        text_ = AnsiString(1, static_cast<char>(c));
        return;
      case '<': case '>':
        tok_ = Tok::Op;
        text_ = AnsiString(1, static_cast<char>(c));
        // pos_ already stands after the first character, so this looks at the second one and takes
        // "<=", ">=" or "<>" as a single token.
        if (pos_ < s_.size() && (s_[pos_] == '=' || (c == '<' && s_[pos_] == '>'))) text_ += s_[pos_++];
        return;
      default: Fail(kSyntaxError);
    }
  }

  bool IsKeyword(std::string_view kw) const { return tok_ == Tok::Ident && SameText(text_, kw); }
  bool IsOp(std::string_view op) const { return tok_ == Tok::Op && text_ == op; }

  // Counts one level of nesting for the span of a recursive parse step.
  struct Nest {
    // Limits the parser's own recursion, and so its stack use. If Fail throws here the destructor
    // does not run and depth_ stays raised, which does no harm because the parse is abandoned.
    explicit Nest(Parser& p) : p(p) {
      if (++p.depth_ > kQRMaxNesting) p.Fail(kQRTooDeep);
    }
    ~Nest() { --p.depth_; }
    Parser& p;
  };

  std::unique_ptr<Node> MakeBinary(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    auto n = std::make_unique<Node>();
    n->kind = Node::Binary;
    n->op = op;
    // The nesting counter does not see long chains, because they are built in a loop: 1 + 2 + 3 +
    // 4 needs no deeper recursion but gives a tree of height 4. Hence this separate limit.
    n->height = 1 + std::max(a->height, b->height);
    if (n->height > kQRMaxTreeHeight) Fail(kQRTooDeep);
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    return n;
  }

  // or-expr: and-expr { "or" and-expr }
  std::unique_ptr<Node> ParseOr() {
    // Parentheses and function arguments come back through here, so their depth is counted at this
    // point. ParseAnd, ParseCompare, ParseSum and ParseTerm need no counter, since recursion
    // reaches them through a method that has one.
    Nest nest(*this);
    auto n = ParseAnd();
    while (IsKeyword("or")) {
      Next();
      n = MakeBinary(Op::Or, std::move(n), ParseAnd());
    }
    return n;
  }
  // and-expr: not-expr { "and" not-expr }
  std::unique_ptr<Node> ParseAnd() {
    auto n = ParseNot();
    while (IsKeyword("and")) {
      Next();
      n = MakeBinary(Op::And, std::move(n), ParseNot());
    }
    return n;
  }
  // not-expr: "not" not-expr | comparison
  std::unique_ptr<Node> ParseNot() {
    if (IsKeyword("not")) {
      Nest nest(*this);
      Next();
      // The operand may be a whole comparison, so not a = b means not (a = b).
      return MakeUnary(Op::Not, ParseNot());
    }
    return ParseCompare();
  }
  // comparison: sum [ ("=" | "<>" | "<" | ">" | "<=" | ">=") sum ]
  std::unique_ptr<Node> ParseCompare() {
    auto n = ParseSum();
    if (tok_ == Tok::Op) {
      static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt},
                                                       {">", Op::Gt},  {"<=", Op::Le}, {">=", Op::Ge}};
      for (auto& [t, op] : ops)
        if (text_ == t) {
          Next();
          // Takes at most one comparison. In 1 < 2 < 3 the second "<" is left over and ends in a
          // syntax error.
          return MakeBinary(op, std::move(n), ParseSum());
        }
    }
    return n;
  }
  // sum: term { ("+" | "-") term }
  std::unique_ptr<Node> ParseSum() {
    auto n = ParseTerm();
    while (IsOp("+") || IsOp("-")) {
      Op op = text_ == "+" ? Op::Add : Op::Sub;
      Next();
      // The tree so far becomes the left operand, which makes the operators group to the left: 10
      // - 4 - 3 is (10 - 4) - 3 = 3.
      n = MakeBinary(op, std::move(n), ParseTerm());
    }
    return n;
  }
  // term: unary { ("*" | "/") unary }
  std::unique_ptr<Node> ParseTerm() {
    auto n = ParseUnary();
    while (IsOp("*") || IsOp("/")) {
      Op op = text_ == "*" ? Op::Mul : Op::Div;
      Next();
      n = MakeBinary(op, std::move(n), ParseUnary());
    }
    return n;
  }
  std::unique_ptr<Node> MakeUnary(Op op, std::unique_ptr<Node> a) {
    auto n = std::make_unique<Node>();
    n->kind = Node::Unary;
    n->op = op;
    n->height = a->height + 1;
    if (n->height > kQRMaxTreeHeight) Fail(kQRTooDeep);
    n->kids.push_back(std::move(a));
    return n;
  }
  // unary: ("-" | "+") unary | primary
  std::unique_ptr<Node> ParseUnary() {
    if (IsOp("-") || IsOp("+")) {
      Nest nest(*this);
      Op op = text_ == "-" ? Op::Neg : Op::Plus;
      Next();
      return MakeUnary(op, ParseUnary());
    }
    return ParsePrimary();
  }
  // primary: number | string | "(" or-expr ")" | name [ "." name ] | name "(" [ args ] ")"
  std::unique_ptr<Node> ParsePrimary() {
    auto n = std::make_unique<Node>();
    switch (tok_) {
      case Tok::Number: {
        // Nine digits reach at most 999999999, which fits 32 bits, so std::stoll cannot fail.
        // Longer literals become Double, even one like 2000000000 that would fit.
        if (text_.find_first_of(".eE") == AnsiString::npos && text_.size() <= 9) {
          n->value = TQREvResult::Int(std::stoll(text_));
        } else {
          n->value = TQREvResult::Double(std::strtod(text_.c_str(), nullptr));
        }
        Next();
        return n;
      }
      case Tok::String:
        n->value = TQREvResult::Str(text_);
        Next();
        return n;
      case Tok::LParen: {
        Next();
        auto inner = ParseOr();
        if (tok_ != Tok::RParen) Fail(kSyntaxError);
        Next();
        // Parentheses leave no node of their own: they add to the nesting count but not to the
        // tree height.
        return inner;
      }
      case Tok::Ident: return ParseName();
      default: Fail(kSyntaxError);
    }
  }

  // The token after the name decides the lookup: a dot allows a field of the named data set alone,
  // a parenthesis a function alone. If a field is called Count, the bare name thus means the field
  // while COUNT() still reaches the function.
  std::unique_ptr<Node> ParseName() {
    AnsiString name = text_;
    Next();
    if (tok_ == Tok::Dot) {
      Next();
      if (tok_ != Tok::Ident) Fail(kSyntaxError);
      AnsiString fieldName = text_;
      Next();
      TField* f = FindField(name, fieldName);
      if (!f) Fail(Format(kUnknownName, {name + "." + fieldName}));
      auto n = std::make_unique<Node>();
      n->kind = Node::Field;
      n->field = f;
      return n;
    }
    if (tok_ == Tok::LParen) {
      Nest nest(*this);
      Next();
      // The function is looked up before its arguments are read, so an unknown function is
      // reported ahead of errors inside the parentheses. The number of arguments is not checked
      // here; the standard functions check it when they run.
      auto n = MakeFunction(name);
      if (tok_ != Tok::RParen) {
        for (;;) {
          auto arg = ParseOr();
          n->height = std::max(n->height, arg->height + 1);
          if (n->height > kQRMaxTreeHeight) Fail(kQRTooDeep);
          n->kids.push_back(std::move(arg));
          if (tok_ == Tok::Comma) {
            Next();
            continue;
          }
          break;
        }
      }
      if (tok_ != Tok::RParen) Fail(kSyntaxError);
      Next();
      return n;
    }
    // A bare name: a field of one of the data sets, else a name the
    // evaluator's resolver knows, else a function without arguments (TRUE,
    // DATE, COUNT...).
    if (TField* f = FindField("", name)) {
      auto n = std::make_unique<Node>();
      n->kind = Node::Field;
      n->field = f;
      return n;
    }
    if (ev_ && ev_->GetNameResolver()) {
      // The resolver is asked once, while parsing, and the getter it returns is called at each
      // evaluation. An empty getter means the name is unknown to it, and the search goes on to the
      // functions.
      if (std::function<TQREvResult()> getter = ev_->GetNameResolver()(name)) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Named;
        n->named = std::move(getter);
        return n;
      }
    }
    return MakeFunction(name);
  }

  std::unique_ptr<Node> MakeFunction(const AnsiString& name) {
    const TQRLibraryEntry* e = QRFunctionLibrary().Find(name);
    if (!e || !e->Factory) Fail(Format(kUnknownName, {name}));
    auto n = std::make_unique<Node>();
    n->kind = Node::Func;
    n->fn = e->Factory();
    n->fn->Evaluator = ev_;
    // One aggregate anywhere marks the whole expression; Prepare copies the flag so that
    // DoAggregate and Reset can skip expressions without one.
    if (n->fn->IsAggreg()) aggregate = true;
    return n;
  }

  TField* FindField(std::string_view table, std::string_view field) const {
    if (!datasets_) return nullptr;
    for (int i = 0; i < datasets_->Count(); ++i) {
      auto* ds = static_cast<TDataSet*>(datasets_->Items(i));
      // An empty table name matches each data set, so the first in list order that has the field
      // wins. The list must hold TDataSet pointers, as the cast is unchecked; null entries are
      // skipped.
      if (!ds || (!table.empty() && !SameText(ds->Name(), table))) continue;
      if (TField* f = ds->FindField(field)) return f;
    }
    return nullptr;
  }

  // A view of the caller's text, which must outlive the parser. The nodes copy what they need, so
  // the finished tree does not depend on it.
  std::string_view s_;
  std::size_t pos_ = 0;
  Tok tok_ = Tok::End;
  AnsiString text_;
  int depth_ = 0;
  TList* datasets_;
  TQREvaluator* ev_;
};

}  // namespace
}  // namespace qr

// ---------------------------------------------------------------------------
// TQREvaluator

TQREvaluator::TQREvaluator() = default;
TQREvaluator::~TQREvaluator() = default;

// The evaluator owns the new list but not the data sets in it. A tree that is already prepared
// keeps its fields; the new list takes effect at the next Prepare.
void TQREvaluator::SetDataSets(std::vector<TDataSet*> list) {
  own_list_ = std::make_unique<TList>();
  for (TDataSet* ds : list) own_list_->Add(ds);
  datasets_ = own_list_.get();
}

// Reports failure through state instead of an exception: root_ stays empty and prepare_error_
// holds the message. A new tree also means new aggregate objects, so totals start from zero.
void TQREvaluator::Prepare(std::string_view expression) {
  UnPrepare();
  expression_ = AnsiString(expression);
  try {
    qr::Parser p(expression, datasets_, this);
    root_ = p.Parse();
    aggregate_ = p.aggregate;
  } catch (const qr::ParseError& e) {
    prepare_error_ = e.message;
  } catch (const Exception& e) {  // a data set that fails to list its fields
    prepare_error_ = e.Message;
  }
  // Set after a failed parse too, so that Value returns the parser's message and not the "not
  // prepared" error.
  prepared_ = true;
}

void TQREvaluator::UnPrepare() {
  root_.reset();
  prepare_error_.clear();
  prepared_ = false;
  aggregate_ = false;
}

// An empty root_ on a prepared evaluator means the parse failed. Exceptions raised while fields
// are read become error results, so the caller has one way to check for failure.
TQREvResult TQREvaluator::Value() {
  if (!prepared_) return TQREvResult::Error(qr::kNotPrepared);
  if (!root_) return TQREvResult::Error(prepare_error_);
  try {
    return qr::Eval(*root_);
  } catch (const Exception& e) {  // a field that cannot be read
    return TQREvResult::Error(e.Message);
  }
}

// Replaces whatever was prepared before and leaves the evaluator unprepared. No record is fed to
// aggregates on this path, so SUM(x) gives 0 here.
TQREvResult TQREvaluator::Calculate(std::string_view expression) {
  Prepare(expression);
  TQREvResult r = Value();
  UnPrepare();
  return r;
}

// Call once per record, while the data sets stand on it, with Reset before the first record of a
// new group. After records with x at 2, 3 and 7, SUM(x) is 12, COUNT is 3 and AVERAGE(x) is 4.
void TQREvaluator::DoAggregate() {
  if (!root_ || !aggregate_) return;
  qr::ForAggregates(*root_, [](qr::Node& n) {
    n.fn->ArgList.resize(n.kids.size());
    try {
      // Unlike Eval, this does not stop at an error result: it is passed on as an argument so that
      // Aggregate can record it.
      for (std::size_t i = 0; i < n.kids.size(); ++i) n.fn->ArgList[i] = qr::Eval(*n.kids[i]);
    } catch (const Exception& e) {
      // A raised exception is turned into a single error argument, which Aggregate keeps as its
      // message. The other aggregates of the expression are still stepped.
      n.fn->ArgList.assign(1, TQREvResult::Error(e.Message));
    }
    n.fn->Aggregate();
  });
}

// Clears the accumulated state but keeps the tree, so the next group needs no new Prepare.
void TQREvaluator::Reset() {
  if (!root_ || !aggregate_) return;
  qr::ForAggregates(*root_, [](qr::Node& n) { n.fn->Reset(); });
}
