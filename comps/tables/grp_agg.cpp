// Group entries, running totals and group values of the grouping engines.
#include "comps/tables/grp_agg.h"

#include "comps/tables/resstrs.h"
#include "platform/db/fields.h"
#include "platform/rtl/sysutils.h"

namespace {
// Holds the group values and running totals that the grouping engines compare and add up. A
// TGroupFieldEntry describes how a composite value is cut into parts. A TGroupField keeps one
// level's value with one set of totals, or one set per part, and TGroupFields lines the levels up
// from outermost to deepest. An engine compares a new record's TGroupFields with the current one
// to learn which levels ended, then adds to and clears their TAggFields. Out-of-range indexes end
// in IndexError, which throws EGroupTableError.
[[noreturn]] void IndexError(const char* message) { throw EGroupTableError(message); }
}  // namespace

// ---------------------------------------------------------------------------
// TGroupFieldEntry

const TGroupFieldPart& TGroupFieldEntry::GetPart(int index) const {
  if (index < 0 || index >= PartCount()) IndexError(SGroupFieldEntryIndex);
  return parts_[static_cast<std::size_t>(index)];
}

// A changed count discards all parts and starts with blank ones, so set the count before calling
// SetPart. The same count leaves the parts as they are, and a negative one gives an empty list.
void TGroupFieldEntry::SetPartCount(int count) {
  if (count == PartCount()) return;
  parts_.assign(static_cast<std::size_t>(count > 0 ? count : 0), TGroupFieldPart{});
}

void TGroupFieldEntry::SetPart(int index, int width, int start, int end) {
  if (index < 0 || index >= PartCount()) IndexError(SGroupFieldEntryIndex);
  parts_[static_cast<std::size_t>(index)] = {width, start, end};
}

// ---------------------------------------------------------------------------
// TAggField, TAggFields

TAggField::TAggField(const TField* field) : Value(0), FieldIndex(field->Index()) {}

TAggFields::TAggFields(const std::vector<TField*>& fields) {
  items_.reserve(fields.size());
  for (const TField* f : fields) items_.emplace_back(f);
}

TAggFields::TAggFields(const std::vector<TField*>& fields, const std::vector<TField*>* saldoFields,
                       const std::vector<TField*>* saldoDbFields, const std::vector<TField*>* saldoKrFields)
    : TAggFields(fields) {
  // Without saldo fields the other two lists are not touched and may be null. Otherwise they need
  // an entry for each saldo field, since index i links the three.
  if (!saldoFields || saldoFields->empty()) return;
  for (std::size_t i = 0; i < saldoFields->size(); ++i) {
    // The saldo lists point into items_, which the delegated constructor has already filled. Each
    // saldo field must therefore be among the aggregate fields too, and items_ must not grow
    // afterwards.
    saldo_.push_back(FindByField((*saldoFields)[i]));
    saldo_db_.push_back(FindByField((*saldoDbFields)[i]));
    saldo_kr_.push_back(FindByField((*saldoKrFields)[i]));
  }
}

TAggField& TAggFields::GetItem(int index) {
  if (index < 0 || index >= Count()) IndexError(SAggFieldsIndex);
  return items_[static_cast<std::size_t>(index)];
}

const TAggField& TAggFields::GetItem(int index) const {
  if (index < 0 || index >= Count()) IndexError(SAggFieldsIndex);
  return items_[static_cast<std::size_t>(index)];
}

TAggField& TAggFields::Saldo(std::vector<TAggField*>& list, int i) {
  if (i < 0 || i >= SaldoCount()) IndexError(SSldFieldsIndex);
  return *list[static_cast<std::size_t>(i)];
}
TAggField& TAggFields::GetSaldo(int i) { return Saldo(saldo_, i); }
TAggField& TAggFields::GetSaldoDb(int i) { return Saldo(saldo_db_, i); }
TAggField& TAggFields::GetSaldoKr(int i) { return Saldo(saldo_kr_, i); }

TAggField* TAggFields::FindByField(const TField* field) {
  int index = field->Index();
  for (TAggField& a : items_)
    if (a.FieldIndex == index) return &a;
  return nullptr;
}

void TAggFields::Clear() {
  for (TAggField& a : items_) a.Clear();
}

void TAggFields::NullsToZero() {
  for (TAggField& a : items_) a.NullToZero();
}

bool TAggFields::HasNull() const {
  for (const TAggField& a : items_)
    if (a.IsNull()) return true;
  return false;
}

// Adds by position, so `other` needs at least as many items; a shorter list makes GetItem throw. A
// Null in `other` leaves the total unchanged. An integer total of 2 plus the double 0.5 becomes
// the double 2.5, and later doubles then take the first branch.
void TAggFields::Add(const TAggFields& other) {
  for (int i = 0; i < Count(); ++i) {
    const Variant& v = other.GetItem(i).Value;
    if (v.IsNull()) continue;
    Variant& total = items_[static_cast<std::size_t>(i)].Value;
    // The common case of two integers or two doubles without the general
    // operator's dispatch; the sum is the one VarAdd gives.
    if (total.Type() == varDouble && v.Type() == varDouble)
      total = Variant(total.VDouble() + v.VDouble());
    else if (total.Type() == varInteger && v.Type() == varDouble)
      total = Variant(total.VInteger() + v.VDouble());
    else
      total = total + v;
  }
}

bool TAggFields::Equals(const TAggFields& other) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)].Value != other.GetItem(i).Value) return false;
  return true;
}

// Splits each signed balance into two non-negative columns: 125.5 gives 125.5 and 0, while -40
// gives 0 and 40. Anything from -0.0001 to 0.0001 counts as zero in both, which absorbs rounding
// left over from summing doubles.
void TAggFields::SplitSaldo() {
  for (int i = 0; i < SaldoCount(); ++i) {
    double x = GetSaldo(i).Value.AsDouble();
    if (x > 0.0001) {
      GetSaldoDb(i).Value = Variant(x);
      GetSaldoKr(i).Value = Variant(0);
    } else if (x < -0.0001) {
      GetSaldoDb(i).Value = Variant(0);
      GetSaldoKr(i).Value = Variant(-x);
    } else {
      GetSaldoDb(i).Value = Variant(0);
      GetSaldoKr(i).Value = Variant(0);
    }
  }
}

// ---------------------------------------------------------------------------
// TGroupField

TGroupField::TGroupField(TGroupFieldEntry* entry)
    : Entry(entry), Count(entry->PartCount()), FieldIndex(entry->Field->Index()) {}

// Count becomes 1 for a plain field whatever its entry's part count, so index 0 is valid for its
// single set of totals.
TGroupField::TGroupField(TGroupFieldEntry* entry, const std::vector<TField*>& aggFields) : TGroupField(entry) {
  if (entry->IsComposite()) {
    Count = entry->PartCount();
    for (int k = 0; k < Count; ++k) part_aggs_.push_back(std::make_unique<TAggFields>(aggFields));
  } else {
    Count = 1;
    aggs_ = std::make_unique<TAggFields>(aggFields);
  }
}

TAggFields& TGroupField::GetAggFields(int index) {
  // Also throws for a field built without totals, such as those of a record used only for
  // comparison.
  if (index < 0 || index >= Count || (!aggs_ && part_aggs_.empty())) IndexError(SGroupFieldIndex);
  if (IsComposite()) return *part_aggs_[static_cast<std::size_t>(index)];
  return *aggs_;
}

// The finest totals of this level. Source records are added here on the deepest level, and deeper
// levels roll up into it; for a composite field the earlier parts get their share when the last
// part closes.
TAggFields& TGroupField::GetLastAggFields() {
  if (!aggs_ && part_aggs_.empty()) IndexError(SGroupFieldIndex);  // built without totals
  if (IsComposite()) return *part_aggs_.back();
  return *aggs_;
}

void TGroupField::ClearAggFields() {
  for (auto& a : part_aggs_) a->Clear();
  if (aggs_) aggs_->Clear();
}

// Value and Text must change together: Compare tests Value first, but the parts are cut from Text.
void TGroupField::SetValue(const Variant& v) {
  Value = v;
  Text = VarToStr(v);
}

int TGroupField::GetPartValue(int index) const {
  if (Count < 2) return StrToInt(Text);
  int length = static_cast<int>(Text.size());
  const TGroupFieldPart& p = Entry->GetPart(index);
  // Positions count from the right end of the text. For 10203 and a part with End 4 and Width 2,
  // first is 2 and last is 3, which gives "02" and so 2.
  int first = length - p.End + 1;
  int last = first + p.Width - 1;
  // A text too short to reach the part counts as 0 there, as if it had leading zeros. A part only
  // partly covered is cut to the digits present: the same part of 203 reads "2".
  if (last <= 0) return 0;
  if (first < 1) first = 1;
  return StrToInt(std::string_view(Text).substr(static_cast<std::size_t>(first - 1),
                                                static_cast<std::size_t>(last - first + 1)));
}

// Keeps the digits from part 0 through the given part and replaces the Start digits to their right
// with zeros. With End 5 for part 0 and Start 2 for part 1, 10203 gives 10200 and 203 gives 200.
// Text left of part 0 is dropped.
AnsiString TGroupField::GetPartText(int index) const {
  if (Count < 2) return Text;
  int length = static_cast<int>(Text.size());
  int e0 = Entry->GetPart(0).End;
  int s = Entry->GetPart(index).Start;
  int first = length - e0 + 1;
  int last = length - s;
  if (last <= 0) return "0";
  if (first < 1) first = 1;
  AnsiString out = Text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
  out.append(static_cast<std::size_t>(s), '0');
  return out;
}

bool TGroupField::Compare(const TGroupField& previous, int& subLevel) const {
  subLevel = -1;
  if (!IsComposite()) return Value != previous.Value;
  if (Value == previous.Value) return false;
  for (int k = 0; k < Count; ++k) {
    if (GetPartValue(k) != previous.GetPartValue(k)) {
      // The parts before k are equal, so k - 1 is the last unchanged one. Going from 10203 to
      // 10305, cut as 1-02-03, part 1 differs and subLevel is 0; a change in part 0 gives -1.
      subLevel = k - 1;
      return true;
    }
  }
  // The values differ only outside the parts, for example left of part 0. subLevel stays -1, so
  // the whole level closes.
  return true;
}

// ---------------------------------------------------------------------------
// TGroupFields

TGroupFields::TGroupFields(const std::vector<TGroupFieldEntry*>& entries, const std::vector<TField*>& aggFields) {
  for (TGroupFieldEntry* e : entries) items_.push_back(std::make_unique<TGroupField>(e, aggFields));
}

TGroupFields::TGroupFields(const std::vector<TGroupFieldEntry*>& entries) {
  for (TGroupFieldEntry* e : entries) items_.push_back(std::make_unique<TGroupField>(e));
}

TGroupField& TGroupFields::GetItem(int index) {
  if (index < 0 || index >= Count()) IndexError(SGroupFieldsIndex);
  return *items_[static_cast<std::size_t>(index)];
}

const TGroupField& TGroupFields::GetItem(int index) const {
  if (index < 0 || index >= Count()) IndexError(SGroupFieldsIndex);
  return *items_[static_cast<std::size_t>(index)];
}

// Returns the deepest level above the first difference, because a change in an outer level ends
// every level inside it. With three levels, a change in level 1 returns 0, one in level 0 returns
// -1, and no change returns 2. subLevel comes from the level that changed.
int TGroupFields::Compare(const TGroupFields& previous, int& subLevel) const {
  subLevel = -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)]->Compare(previous.GetItem(i), subLevel)) return i - 1;
  return Count() - 1;
}

// Copies values and texts only; the totals stay, so the caller must clear those of closed groups
// itself. `source` may be built without totals but needs the same levels.
void TGroupFields::AssignValues(const TGroupFields& source) {
  for (int i = 0; i < Count(); ++i) {
    const TGroupField& s = source.GetItem(i);
    TGroupField& d = *items_[static_cast<std::size_t>(i)];
    d.Value = s.Value;
    d.Text = s.Text;
  }
}

void TGroupFields::ClearAggFields() {
  for (auto& i : items_) i->ClearAggFields();
}
