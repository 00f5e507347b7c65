// The report expression evaluator: one parser and one function library shared
// by reports (TQRExpr, group expressions), grid conditions, lookup
// definitions and the calculated lookup fields. Expressions are prepared once
// against a list of data sets and evaluated for each current record; every
// failure is an error result, never an exception or a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

class TList;
class TDataSet;

// Result kinds, numbered as stored results and macro code expect them.
enum TQREvResultType : int { resInt = 0, resDouble = 1, resString = 2, resBool = 3, resError = 4 };

// Longest string value or error message a result holds; longer texts are cut.
inline constexpr std::size_t kQRMaxResultString = 5120;

// Deepest nesting the parser accepts (parentheses, function arguments, unary
// operators); deeper text answers the error kQRTooDeep. A separate bound caps
// the height of the prepared expression tree (long operator chains), so that
// evaluation recursion stays within a few hundred kilobytes of stack.
inline constexpr int kQRMaxNesting = 256;
inline constexpr int kQRMaxTreeHeight = 1024;
inline constexpr std::string_view kQRTooDeep = "Expression too deeply nested";

struct TQREvResult {
  TQREvResultType Kind = resError;
  std::int32_t intResult = 0;
  double dblResult = 0;
  bool booResult = false;
  AnsiString strResult;  // the string value, or the error message

  static TQREvResult Int(std::int64_t v);  // out of 32-bit range: a double
  static TQREvResult Double(double v);
  static TQREvResult Str(std::string_view v);
  static TQREvResult Bool(bool v);
  static TQREvResult Error(std::string_view message);
  bool IsNumber() const noexcept { return Kind == resInt || Kind == resDouble; }
  // The value as a double (integers widened); 0 for other kinds.
  double AsDouble() const noexcept { return Kind == resInt ? intResult : Kind == resDouble ? dblResult : 0; }
  // Text of the value as reports print it (booleans "True"/"False").
  AnsiString AsText() const;
};

class TQREvaluator;

// A function of the expression language. Calculate reads its evaluated
// arguments from ArgList and answers a result (resError with a message on
// failure). Aggregate functions answer IsAggreg, accumulate one record's
// arguments in Aggregate and restart in Reset; Calculate gives the total.
class TQREvElementFunction {
 public:
  virtual ~TQREvElementFunction() = default;
  virtual TQREvResult Calculate() = 0;
  virtual bool IsAggreg() const { return false; }
  virtual void Aggregate() {}
  virtual void Reset() {}

  std::vector<TQREvResult> ArgList;
  int ArgCount() const noexcept { return static_cast<int>(ArgList.size()); }
  const TQREvResult& Argument(int index) const { return ArgList.at(static_cast<std::size_t>(index)); }
  // The evaluator this instance belongs to (set when prepared).
  TQREvaluator* Evaluator = nullptr;
};

using TQRFunctionFactory = std::function<std::unique_ptr<TQREvElementFunction>()>;

// One entry of the function library.
struct TQRLibraryEntry {
  AnsiString Name;         // upper case, as written in expressions
  AnsiString Description;  // "NAME(<ARGS>)| what it does"
  AnsiString Vendor;
  AnsiString Arguments;    // group digit, then one letter per argument
  TQRFunctionFactory Factory;
};

// The function library: the evaluator's own functions first, then every
// later registration in order. A name registered again replaces the entry.
class TQRFunctionLibrary {
 public:
  void Add(TQRLibraryEntry entry);
  const TQRLibraryEntry* Find(std::string_view name) const;
  int Count() const noexcept { return static_cast<int>(entries_.size()); }
  const TQRLibraryEntry& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<TQRLibraryEntry> entries_;
};
TQRFunctionLibrary& QRFunctionLibrary();

void RegisterQRFunction(TQRFunctionFactory factory, std::string_view name, std::string_view description,
                        std::string_view vendor, std::string_view arguments);
template <class T>
void RegisterQRFunction(std::string_view name, std::string_view description, std::string_view vendor,
                        std::string_view arguments) {
  RegisterQRFunction([] { return std::make_unique<T>(); }, name, description, vendor, arguments);
}

namespace qr {
struct Node;
}

// Prepares an expression against data sets and evaluates it.
//   language: literals 12, 1.5, 'text' or "text" (a doubled quote inside);
//   field references Table.Field (Table: the data set's component name) and
//   bare field names (first data set that has the field); + - * / (with
//   string concatenation by +), = <> < > <= >=, and or not, parentheses and
//   FUNC(arg, ...). Names and keywords ignore case.
class TQREvaluator {
 public:
  TQREvaluator();
  ~TQREvaluator();
  TQREvaluator(const TQREvaluator&) = delete;
  TQREvaluator& operator=(const TQREvaluator&) = delete;

  // The data sets field references resolve against (not owned; a TList of
  // TDataSet*). Takes effect at the next Prepare.
  TList* DataSets() const noexcept { return datasets_; }
  void SetDataSets(TList* list) noexcept { datasets_ = list; }
  void SetDataSets(std::vector<TDataSet*> list);

  // Names that are neither fields nor functions (a report's strings band
  // stands for its current string): the resolver answers a getter of the
  // name's current value, or an empty function for an unknown name. Takes
  // effect at the next Prepare.
  using NameResolver = std::function<std::function<TQREvResult()>(std::string_view name)>;
  void SetNameResolver(NameResolver resolver) { resolver_ = std::move(resolver); }
  const NameResolver& GetNameResolver() const noexcept { return resolver_; }

  // Parses the expression. A syntax error or an unknown name is kept and
  // answered by every Value() as the error result.
  void Prepare(std::string_view expression);
  void UnPrepare();
  bool Prepared() const noexcept { return prepared_; }
  const AnsiString& Expression() const noexcept { return expression_; }
  // The error found while preparing, or empty.
  const AnsiString& PrepareError() const noexcept { return prepare_error_; }

  // The value for the data sets' current records.
  TQREvResult Value();
  // Prepare + Value + UnPrepare.
  TQREvResult Calculate(std::string_view expression);

  // Aggregates: whether the expression holds one, one record's step, restart.
  bool IsAggreg() const noexcept { return aggregate_; }
  void DoAggregate();
  void Reset();

 private:
  TList* datasets_ = nullptr;
  NameResolver resolver_;
  std::unique_ptr<TList> own_list_;
  std::unique_ptr<qr::Node> root_;
  AnsiString expression_;
  AnsiString prepare_error_;
  bool prepared_ = false;
  bool aggregate_ = false;
};

namespace qr {
// Messages of the evaluator.
inline constexpr std::string_view kSyntaxError = "Syntax error in expression";
inline constexpr std::string_view kUnknownName = "Unknown identifier %s";
inline constexpr std::string_view kIncompatible = "Incompatible types";
inline constexpr std::string_view kDivByZero = "Division by zero";
inline constexpr std::string_view kWrongArgs = "Wrong number of arguments to %s";
inline constexpr std::string_view kNotPrepared = "Expression not prepared";
}  // namespace qr
