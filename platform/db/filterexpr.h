// The engine's filter expression language, parsed once and evaluated per
// record: comparisons (= <> != < > <= >=), and/or/not, parentheses, + - * /,
// IS [NOT] NULL, LIKE with % and _, IN (list), string literals in single
// quotes ('' for a quote; a trailing * asks for a partial match), numbers,
// dates as strings in the program's date format compared with date fields,
// TRUE/FALSE/NULL, field names bare or in [brackets], and the functions
// UPPER, LOWER, TRIM, TRIMLEFT, TRIMRIGHT, SUBSTRING, YEAR, MONTH, DAY.
// A comparison with a blank operand is false (an empty string is blank),
// except "= NULL", "<> NULL" and IS [NOT] NULL. Keywords and field names
// are matched without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dbtypes.h"

namespace dbe {

struct FilterValue {
  enum Kind { Null, Int, Float, Str, Bool, Date } kind = Null;
  std::int64_t i = 0;
  double f = 0;        // Float, and Date as a TDateTime
  std::string_view s;  // Str: points into the record or into `own`
  std::string own;
  void SetStr(std::string_view v) { kind = Str; s = v; }
  void SetOwned(std::string v) { kind = Str; own = std::move(v); s = own; }
};

// Where field names and values come from (a record layout, a dataset).
class FilterSource {
 public:
  virtual ~FilterSource() = default;
  virtual int FieldIndex(std::string_view name) const = 0;  // -1: no such field
  virtual TFieldType FieldType(int id) const = 0;
  virtual void FieldValue(int id, const void* rec, FilterValue& out) const = 0;
};

// Deepest nesting of parentheses, "not" and signs in one filter expression,
// and the deepest expression tree (a chain of n operators is n deep).
inline constexpr int kMaxFilterNesting = 256;
inline constexpr int kMaxFilterDepth = 4096;

struct FilterOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
};

class FilterExpr {
 public:
  // Raises EDatabaseError with the class library's filter messages on a bad
  // expression and "Field '%s' not found" for an unknown field.
  FilterExpr(std::string_view text, const FilterSource& source, FilterOptions options);
  ~FilterExpr();
  FilterExpr(const FilterExpr&) = delete;
  FilterExpr& operator=(const FilterExpr&) = delete;
  bool Matches(const void* rec) const;
  struct Node;

 private:
  const FilterSource& source_;
  FilterOptions options_;
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  mutable std::vector<FilterValue> regs_;
  friend class FilterParser;
};

// Case-insensitive LIKE match of cp1251 text (% any run, _ one character).
bool LikeMatch(std::string_view text, std::string_view pattern, bool caseInsensitive);

}  // namespace dbe
