// The event type and handler table.
#include "macro/compiler/eventlist.h"

#include <memory>

#include "macro/compiler/mres.h"
#include "macro/compiler/symboltable.h"

// Keeps event types and macro handlers in one sorted name table, so within one list the two kinds
// share their names. Both registering paths fill a new item and pass it to AddEntry, which refuses
// a duplicate name with the caller's message. Filling and freeing the table are left to the symbol
// table helpers called here and in the destructor.
TEventList::TEventList() { macro::SetUpSymbolTable(*this); }

TEventList::~TEventList() { macro::FreeTableObjects(*this); }

void TEventList::AddEntry(const AnsiString& name, std::unique_ptr<TEventListItem> item,
                          std::string_view duplicateMessage) {
  int index;
  if (Find(name, index)) throw ECompilerError(Mres::Fmt(duplicateMessage, {name}));
  try {
    // At the place Find gave: the name is absent, so no second search.
    InsertItem(index, name, item.get());
  } catch (const Exception&) {
    throw ECompilerError(Mres::Fmt(duplicateMessage, {name}));
  }
  // Ownership passes to the table only once InsertItem has succeeded; on any earlier throw the
  // unique_ptr still frees the item.
  item.release();
}

void TEventList::RegisterEventType(const AnsiString& name, TEventAdapter adapter, TClass adapterClass,
                                   const PropArgType& result, const PropArgType* args, int highArg) {
  // A null array or an index below -1 counts as no arguments, so the count highArg + 1 is never
  // negative.
  if (highArg < -1 || (highArg >= 0 && args == nullptr)) highArg = -1;
  if (highArg + 1 > kMaxBuiltinArgs) throw ECompilerError(AnsiString(Mres::arg_limit));
  auto item = std::make_unique<TEventListItem>();
  item->Adapter = adapter;
  item->AdapterClass = adapterClass;
  item->Result = result;
  item->Args.Assign(args, highArg + 1);
  item->ArgCount = highArg + 1;
  AddEntry(name, std::move(item), Mres::serreventdefined);
}

void TEventList::RegisterEventType(const AnsiString& name, TEventAdapter adapter, TClass adapterClass,
                                   const PropArgType& result, std::initializer_list<PropArgType> args) {
  // An empty list gives 0 - 1 = -1, the value for no arguments.
  RegisterEventType(name, adapter, adapterClass, result, args.begin(), static_cast<int>(args.size()) - 1);
}

bool TEventList::FindEvent(const AnsiString& name, TEventListItem*& item) const {
  int index;
  if (Find(name, index)) {
    item = Items(index);
    return true;
  }
  item = nullptr;
  return false;
}

void TEventList::AddHandler(const AnsiString& handlerName, std::int32_t labelIndex,
                            const AnsiString& eventTypeName) {
  auto item = std::make_unique<TEventListItem>();
  item->HandlerLabel = labelIndex;
  item->HandlerEventType = eventTypeName;
  AddEntry(handlerName, std::move(item), Mres::serrhandlerdefined);
}
