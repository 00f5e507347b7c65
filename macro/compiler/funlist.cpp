// The built-in table: registration with its duplicate check, look-ups by
// name and by number.
#include "macro/compiler/funlist.h"

#include <atomic>

#include "macro/compiler/mres.h"
#include "macro/compiler/symboltable.h"

// Keeps built-ins sorted by name and hands them out by name or position. The public registration
// calls funnel into Register, which checks the arguments, searches once and passes the position
// found to InsertEntry; AddItemCopy reaches it through AddEntry, and AppendSorted bypasses the
// search. An item stays with its unique_ptr until the list has accepted it, and the destructor
// frees what the list holds. Changes renew edits_, which tells a reader that positions it
// remembered may be stale.
void TFunListItem::CopyFrom(const TFunListItem& other) {
  Callback = other.Callback;
  Setter = other.Setter;
  Result = other.Result;
  Kind = other.Kind;
  // Args and ArgCount must travel together: a slot past the stored types reads as the default
  // descriptor, so a count that is too high would raise no error.
  Args = other.Args;
  ArgCount = other.ArgCount;
}

const PropArgType& PropArgTypes::DefaultType() {
  // One shared instance that outlives every entry, so operator[] can return a reference even for a
  // slot that is not stored.
  static const PropArgType kDefault;
  return kDefault;
}

namespace {
std::uint64_t NewStamp() noexcept {
  static std::atomic<std::uint64_t> last{0};
  // The first stamp is 1, which keeps 0 free. Relaxed order is enough because only the uniqueness
  // of the number matters, and the atomic addition gives that.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TFunList::TFunList() : edits_(NewStamp()) { macro::SetUpSymbolTable(*this); }

void TFunList::Changing() {
  // Taken before the base call, so whatever that call sets off already sees the new stamp.
  edits_ = NewStamp();
  TCSStringList::Changing();
}

TFunList::~TFunList() { macro::FreeTableObjects(*this); }

void TFunList::AddEntry(const AnsiString& name, std::unique_ptr<TFunListItem> item) {
  int index;
  if (Find(name, index)) throw ECompilerError(Mres::Fmt(Mres::serrfundefined, {name}));
  InsertEntry(index, name, std::move(item));
}

// The name is absent and `index` is its place in the sorted list (what Find
// gave): one search per registration instead of three.
void TFunList::InsertEntry(int index, const AnsiString& name, std::unique_ptr<TFunListItem> item) {
  try {
    // If this throws, item still owns the entry and frees it; releasing before the insertion would
    // leak it.
    InsertItem(index, name, item.get());
  } catch (const Exception&) {
    throw ECompilerError(Mres::Fmt(Mres::serrfundefined, {name}));
  }
  item.release();
}

void TFunList::Register(const AnsiString& name, TFunCallback callback, TFunCallback setter,
                        const PropArgType& result, std::uint8_t kind, const PropArgType* args, int highArg) {
  // highArg is the last index, not a count: three types come as 2 and are stored with ArgCount 3.
  // A null array or an index below -1 is treated as no arguments.
  if (highArg < -1 || (highArg >= 0 && args == nullptr)) highArg = -1;
  // The argument array has 20 slots; a longer list is refused rather than cut.
  if (highArg + 1 > kMaxBuiltinArgs) throw ECompilerError(AnsiString(Mres::arg_limit));
  int index;
  // The position found here is reused by InsertEntry, so nothing in between may change the table.
  if (Find(name, index)) throw ECompilerError(Mres::Fmt(Mres::serrfundefined, {name}));
  auto item = std::make_unique<TFunListItem>();
  item->Callback = callback;
  item->Setter = setter;
  item->Result = result;
  item->Kind = kind;
  item->Args.Assign(args, highArg + 1);
  item->ArgCount = highArg + 1;
  InsertEntry(index, name, std::move(item));
}

void TFunList::RegisterFunction(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                                const PropArgType* args, int highArg) {
  Register(name, callback, nullptr, result, fkFunction, args, highArg);
}

void TFunList::RegisterFunction(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                                std::initializer_list<PropArgType> args) {
  // The cast comes before the subtraction so that an empty list gives -1; an unsigned size would
  // wrap around.
  Register(name, callback, nullptr, result, fkFunction, args.begin(), static_cast<int>(args.size()) - 1);
}

void TFunList::RegisterMethod(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                              const PropArgType* args, int highArg) {
  Register(name, callback, nullptr, result, fkMethod, args, highArg);
}

void TFunList::RegisterMethod(const AnsiString& name, TFunCallback callback, const PropArgType& result,
                              std::initializer_list<PropArgType> args) {
  Register(name, callback, nullptr, result, fkMethod, args.begin(), static_cast<int>(args.size()) - 1);
}

void TFunList::RegisterProperty(const AnsiString& name, TFunCallback getter, const PropArgType& valueType,
                                TFunCallback setter) {
  Register(name, getter, setter, valueType, fkProperty, nullptr, -1);
}

void TFunList::RegisterIndexedProperty(const AnsiString& name, TFunCallback getter,
                                       const PropArgType& valueType, const PropArgType& indexType,
                                       TFunCallback setter) {
  // The single descriptor serves as an array of one, hence highArg 0. Register copies it, so the
  // reference need only last for the call.
  Register(name, getter, setter, valueType, fkIndexedProperty, &indexType, 0);
}

void TFunList::RegisterIndexedProperty2(const AnsiString& name, TFunCallback getter,
                                        const PropArgType& valueType, const PropArgType& index1Type,
                                        const PropArgType& index2Type, TFunCallback setter) {
  const PropArgType indices[2] = {index1Type, index2Type};
  Register(name, getter, setter, valueType, fkIndexedProperty2, indices, 1);
}

void TFunList::AddItemCopy(const AnsiString& name, const TFunListItem& item) {
  // The copy is needed because a table deletes its own items: one item filed twice would be
  // deleted twice.
  auto copy = std::make_unique<TFunListItem>();
  copy->CopyFrom(item);
  AddEntry(name, std::move(copy));
}

bool TFunList::FindItem(const AnsiString& name, TFunListItem*& item, int& index) const {
  if (Find(name, index)) {
    // The cast is unchecked and relies on the table holding only TFunListItem objects, which is
    // what the insertion functions here file.
    item = static_cast<TFunListItem*>(Objects(index));
    return true;
  }
  item = nullptr;
  return false;
}

TFunListItem* TFunList::Items(int index) const { return static_cast<TFunListItem*>(Objects(index)); }

TFunCallback TFunList::GetCallback(int index) const { return Items(index)->Callback; }

TFunCallback TFunList::GetSetter(int index) const { return Items(index)->Setter; }

void TFunList::AppendSorted(const AnsiString& name, std::unique_ptr<TFunListItem> item) {
  // Neither order nor duplicates are tested. A name out of place would mislead the sorted search
  // of Find and shift the numbers of built-ins.
  InsertItem(Count(), name, item.get());
  item.release();
}
