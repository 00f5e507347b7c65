// The value classes of grouping: TGroupFieldEntry (a group-by field of a
// grouped table, with the parts of a composite field), TAggField/TAggFields
// (running totals, with the saldo triples of the analytic table),
// TGroupField/TGroupFields (the current group values with their totals, one
// per group level) and EGroupTableError, raised by their index checks.
// The grouping engines build TGroupFields and TAggFields for one run; the
// tables own the entries from open to close.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

class TField;

ZOT_DECLARE_EXCEPTION(EGroupTableError, Exception);

// One part of a composite value, measured from the right end of its text:
// Start characters stand to the right of the part, End = Start + Width.
struct TGroupFieldPart {
  int Width = 0;
  int Start = 0;
  int End = 0;
};

class TGroupFieldEntry {
 public:
  explicit TGroupFieldEntry(TField* field) : Field(field) {}

  TField* Field;
  int PartCount() const { return static_cast<int>(parts_.size()); }
  bool IsComposite() const { return !parts_.empty(); }
  // "Bad index (GroupFieldEntry)" outside 0..PartCount-1.
  const TGroupFieldPart& GetPart(int index) const;
  // New, unset parts (nothing when the count is unchanged).
  void SetPartCount(int count);
  void SetPart(int index, int width, int start, int end);

 private:
  std::vector<TGroupFieldPart> parts_;
};

class TAggField {
 public:
  explicit TAggField(const TField* field);
  Variant Value;  // the running total: integer 0 when new or cleared
  int FieldIndex;
  void Clear() { Value = Variant(0); }
  void NullToZero() {
    if (Value.IsNull()) Value = Variant(0);
  }
  bool IsNull() const { return Value.IsNull(); }
};

class TAggFields {
 public:
  explicit TAggFields(const std::vector<TField*>& fields);
  // With the saldo lists of an analytic table: every saldo, debit-saldo and
  // credit-saldo field is one of `fields` (the table checks that at open).
  TAggFields(const std::vector<TField*>& fields, const std::vector<TField*>* saldoFields,
             const std::vector<TField*>* saldoDbFields, const std::vector<TField*>* saldoKrFields);

  int Count() const { return static_cast<int>(items_.size()); }
  int SaldoCount() const { return static_cast<int>(saldo_.size()); }
  // "Bad index (AggFields)".
  TAggField& GetItem(int index);
  const TAggField& GetItem(int index) const;
  // "Bad index (SldFields, SldDbFields, SldKrFields)".
  TAggField& GetSaldo(int i);
  TAggField& GetSaldoDb(int i);
  TAggField& GetSaldoKr(int i);
  TAggField* FindByField(const TField* field);

  void Clear();
  void NullsToZero();
  bool HasNull() const;
  // Adds the other set's totals that are not Null.
  void Add(const TAggFields& other);
  bool Equals(const TAggFields& other) const;
  // Splits every saldo into a debit saldo (above 0.0001) or a credit saldo
  // (below -0.0001, negated); the other one, or both, become integer 0.
  void SplitSaldo();

 private:
  TAggField& Saldo(std::vector<TAggField*>& list, int i);
  std::vector<TAggField> items_;
  std::vector<TAggField*> saldo_, saldo_db_, saldo_kr_;
};

class TGroupField {
 public:
  // Without totals: Count is the entry's PartCount.
  explicit TGroupField(TGroupFieldEntry* entry);
  // With totals: one set per part of a composite entry, one for a plain one.
  TGroupField(TGroupFieldEntry* entry, const std::vector<TField*>& aggFields);

  TGroupFieldEntry* Entry;
  int Count;
  Variant Value;
  AnsiString Text;
  int FieldIndex;

  bool IsComposite() const { return Entry && Entry->IsComposite(); }
  // "Bad index (GroupField)" outside 0..Count-1.
  TAggFields& GetAggFields(int index);
  TAggFields& GetLastAggFields();
  void ClearLastAggFields() { GetLastAggFields().Clear(); }
  void ClearAggFields();
  void SetValue(const Variant& v);
  // The integer value of part `index` of the text (0 when the part lies
  // wholly left of it).
  int GetPartValue(int index) const;
  // The value of the sub-group of part `index`: the composite code up to the
  // end of that part, the rest filled with zero digits.
  AnsiString GetPartText(int index) const;
  // Whether this value differs from the previous one; subLevel gets the
  // last unchanged part of a composite field (-1 when part 0 changed).
  bool Compare(const TGroupField& previous, int& subLevel) const;

 private:
  std::vector<std::unique_ptr<TAggFields>> part_aggs_;
  std::unique_ptr<TAggFields> aggs_;
};

class TGroupFields {
 public:
  TGroupFields(const std::vector<TGroupFieldEntry*>& entries, const std::vector<TField*>& aggFields);
  explicit TGroupFields(const std::vector<TGroupFieldEntry*>& entries);

  int Count() const { return static_cast<int>(items_.size()); }
  // "Bad index (GroupFields)".
  TGroupField& GetItem(int index);
  const TGroupField& GetItem(int index) const;
  // The deepest level whose value, and every value above it, is unchanged
  // (-1: level 0 changed; Count-1: nothing changed); subLevel as
  // TGroupField::Compare gives it for the changed level.
  int Compare(const TGroupFields& previous, int& subLevel) const;
  void AssignValues(const TGroupFields& source);
  void ClearAggFields();

 private:
  std::vector<std::unique_ptr<TGroupField>> items_;
};
