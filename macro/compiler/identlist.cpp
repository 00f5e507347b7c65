// The compiler's name tables: entry kinds, the replacement rule for a key
// entered twice, and the reverse look-up from numbers to keys.
#include "macro/compiler/identlist.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macro/compiler/mres.h"
#include "macro/compiler/symboltable.h"
#include "platform/rtl/collatekey.h"
#include "platform/rtl/sysutils.h"

TIdentList::TIdentList() { macro::SetUpSymbolTable(*this); }

TIdentList::~TIdentList() { macro::FreeTableObjects(*this); }

void TIdentList::Sort() {
  if (Sorted() || GetCount() < 2 || !CaseSensitive() || !LocaleSort()) {
    TCSStringList::Sort();
    return;
  }
  // Each key's collation sort key made once; byte comparisons of the sort
  // keys order as the collation does. The entries are sorted by the first
  // eight bytes of their keys as one number (zero-padded, most significant
  // first: it orders as those bytes do), the whole keys deciding only ties.
  const int n = GetCount();
  // The sort keys side by side in one buffer (key i is the bytes from
  // starts[i] to starts[i + 1]), not a string each.
  std::string keys;
  // A key takes at most three bytes a character and two: room for all of
  // them at once, where doubling would hold up to twice that (and both
  // buffers while it copies) at the compile's peak.
  std::size_t room = 0;
  for (int i = 0; i < n; ++i) room += 3 * Get(i).size() + 2;
  keys.reserve(room);
  std::vector<std::uint32_t> starts;
  starts.reserve(static_cast<std::size_t>(n) + 1);
  struct Entry {
    std::uint64_t Head;
    int Index;
  };
  std::vector<Entry> order;
  order.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    starts.push_back(static_cast<std::uint32_t>(keys.size()));
    const AnsiString key = CollationKey(Get(i));
    keys += key;
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
    order.push_back(Entry{head, i});
  }
  starts.push_back(static_cast<std::uint32_t>(keys.size()));
  auto keyOf = [&keys, &starts](const Entry& e) {
    const auto i = static_cast<std::size_t>(e.Index);
    return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]);
  };
  std::sort(order.begin(), order.end(), [&keyOf](const Entry& a, const Entry& b) {
    if (a.Head != b.Head) return a.Head < b.Head;
    return keyOf(a) < keyOf(b);
  });
  // Equal keys would leave their order to the sort algorithm: the list's own
  // sort decides then, as it always did.
  for (std::size_t k = 1; k < order.size(); ++k)
    if (order[k - 1].Head == order[k].Head && keyOf(order[k - 1]) == keyOf(order[k])) {
      TCSStringList::Sort();
      return;
    }
  std::string().swap(keys);
  std::vector<std::uint32_t>().swap(starts);
  // The entries move to their places along the cycles of the permutation,
  // one entry in hand at a time; a moved entry is marked by -1.
  BeginUpdate();
  for (int i = 0; i < n; ++i) {
    if (order[static_cast<std::size_t>(i)].Index < 0) continue;
    AnsiString heldKey = Get(i);
    TObject* heldObject = Objects(i);
    int to = i;
    for (;;) {
      Entry& e = order[static_cast<std::size_t>(to)];
      const int from = e.Index;
      e.Index = -1;
      if (from == i) {
        Put(to, heldKey);
        PutObject(to, heldObject);
        break;
      }
      Put(to, Get(from));
      PutObject(to, Objects(from));
      to = from;
    }
  }
  EndUpdate();
}

int TIdentList::AddItem(const AnsiString& key, std::unique_ptr<TIdentListItem> item) {
  int index;
  if (Find(key, index)) {
    // The key keeps its place; the new item takes over and the old one goes.
    TObject* old = Objects(index);
    SetObjects(index, item.release());
    delete old;
    return index;
  }
  index = AddObject(key, item.get());
  item.release();
  return index;
}

int TIdentList::Add(const AnsiString& key, std::int32_t number) {
  auto item = std::make_unique<TIdentListItem>();
  item->Number = number;
  item->IdKind = ikPlain;
  return AddItem(key, std::move(item));
}

std::unique_ptr<TIdentListItem> TIdentList::NewVariable(std::int32_t slot, const AnsiString& typeName, bool isGlobal,
                                                        bool isFormComponent) {
  auto item = std::make_unique<TIdentListItem>();
  item->Number = slot;
  item->IdKind = ikVariable;
  item->TypeDesc = ArgType(typeName, 2);
  item->IsGlobal = isGlobal ? 1 : 0;
  item->IsFormComponent = isFormComponent ? 1 : 0;
  return item;
}

std::unique_ptr<TIdentListItem> TIdentList::NewArray(std::int32_t slot, const AnsiString& elementType,
                                                     std::int32_t highIndex, bool isGlobal) {
  auto item = std::make_unique<TIdentListItem>();
  item->Number = slot;
  item->IdKind = ikArray;
  item->TypeDesc = ArgType(elementType, 2);
  item->ArraySize = highIndex;
  item->IsGlobal = isGlobal ? 1 : 0;
  return item;
}

std::unique_ptr<TIdentListItem> TIdentList::NewFunction(std::int32_t entryLabel, const AnsiString& resultType,
                                                        std::uint8_t funcKind, const AnsiString& fullName) {
  auto item = std::make_unique<TIdentListItem>();
  item->Number = entryLabel;
  item->IdKind = ikFunction;
  item->TypeDesc = ArgType(resultType, 1);
  item->FuncKind = funcKind;
  item->FullName = fullName;
  return item;
}

std::unique_ptr<TIdentListItem> TIdentList::NewEventHandler(std::int32_t entryLabel, const AnsiString& eventType,
                                                            const AnsiString& handlerName) {
  auto item = std::make_unique<TIdentListItem>();
  item->Number = entryLabel;
  item->IdKind = ikEventHandler;
  item->TypeDesc = ArgType("integer", 1);
  item->FuncKind = 1;
  item->EventTypeName = eventType;
  item->FullName = handlerName;
  return item;
}

int TIdentList::AddVariable(const AnsiString& key, std::int32_t slot, const AnsiString& typeName, bool isGlobal,
                            bool isFormComponent) {
  return AddItem(key, NewVariable(slot, typeName, isGlobal, isFormComponent));
}

int TIdentList::AddArray(const AnsiString& key, std::int32_t slot, const AnsiString& elementType,
                         std::int32_t highIndex, bool isGlobal) {
  return AddItem(key, NewArray(slot, elementType, highIndex, isGlobal));
}

int TIdentList::AddFunction(const AnsiString& key, std::int32_t entryLabel, const AnsiString& resultType,
                            std::uint8_t funcKind, const AnsiString& fullName) {
  return AddItem(key, NewFunction(entryLabel, resultType, funcKind, fullName));
}

int TIdentList::AddEventHandler(const AnsiString& key, std::int32_t entryLabel, const AnsiString& eventType,
                                const AnsiString& handlerName) {
  return AddItem(key, NewEventHandler(entryLabel, eventType, handlerName));
}

bool TIdentList::FindPosition(const AnsiString& key, std::int32_t& number) const {
  int index;
  if (!Find(key, index)) return false;
  number = Items(index)->Number;
  return true;
}

bool TIdentList::FindItem(const AnsiString& key, TIdentListItem*& item) const {
  int index;
  if (Find(key, index)) {
    item = Items(index);
    return true;
  }
  item = nullptr;
  return false;
}

bool TIdentList::NameOfNumber(std::int32_t number, AnsiString& key) const {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->Number == number) {
      key = Strings(i);
      return true;
    }
  }
  return false;
}

AnsiString TIdentList::NameOfNumberOrFail(std::int32_t number) const {
  AnsiString key;
  if (!NameOfNumber(number, key)) throw ECompilerError(AnsiString(Mres::inter_base));
  return key;
}
