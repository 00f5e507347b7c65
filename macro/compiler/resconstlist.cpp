// The named-constant table.
#include "macro/compiler/resconstlist.h"

#include <memory>

#include "macro/compiler/mres.h"
#include "macro/compiler/symboltable.h"

// Keeps the named constants sorted by name and owns the item behind each: AddConst searches first
// and refuses a repeated name, while AppendSorted relies on the caller's order.
TResConstList::TResConstList() { macro::SetUpSymbolTable(*this); }

TResConstList::~TResConstList() { macro::FreeTableObjects(*this); }

int TResConstList::AddConst(const AnsiString& name, std::int32_t typeCode, const Variant& value) {
  int index;
  if (Find(name, index)) throw ECompilerError(Mres::Fmt(Mres::serrresconstdefined, {name}));
  auto item = std::make_unique<TResConstListItem>();
  item->ConstValue = value;
  item->ConstType = typeCode;
  try {
    // At the place Find gave: the name is absent, so no second search.
    InsertItem(index, name, item.get());
  } catch (const Exception&) {
    throw ECompilerError(Mres::Fmt(Mres::serrresconstdefined, {name}));
  }
  item.release();
  // The index holds only until a name sorting earlier is added: with A and C present, adding B
  // moves C from 1 to 2.
  return index;
}

void TResConstList::AppendSorted(const AnsiString& name, std::int32_t typeCode, const Variant& value) {
  auto item = std::make_unique<TResConstListItem>();
  item->ConstValue = value;
  item->ConstType = typeCode;
  InsertItem(Count(), name, item.get());
  item.release();
}
