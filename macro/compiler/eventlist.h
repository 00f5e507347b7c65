// TEventList: the event types a macro event handler may handle (with the
// adapter that carries a control's event into the macro handler), and, in a
// loaded module, the module's own event handlers. Sorted, case-sensitive,
// owns its items; a name registered twice is refused.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "macro/compiler/funlist.h"
#include "platform/rtl/csstringlist.h"

// The adapter of an event type: given the adapter object that the binder
// created (an instance of the event type's AdapterClass), the handler that
// the binder sets on the component's event property.
using TEventAdapter = TDynamicHandler (*)(TObject* adapterObject);

class TEventListItem : public TObject {
 public:
  TEventListItem() = default;

  std::int32_t HandlerLabel = 0;   // handler entries: the handler's entry label in its module
  TEventAdapter Adapter = nullptr; // event types: the adapter routine
  TClass AdapterClass = nullptr;   // event types: the class carrying the adapter
  PropArgType Result;              // event types: the handler's result type
  AnsiString HandlerEventType;     // handler entries: the event type handled
  PropArgTypes Args;               // event types: parameter types (mode 2 by reference)
  std::int32_t ArgCount = 0;
};

class TEventList : public TCSStringList {
 public:
  TEventList();
  ~TEventList() override;
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;

  // Adds an event type with args[0..highArg] (-1 for none). A name already
  // present raises ECompilerError(serreventdefined, name); more than 20
  // argument types raise ECompilerError(arg_limit); nothing is added then.
  void RegisterEventType(const AnsiString& name, TEventAdapter adapter, TClass adapterClass,
                         const PropArgType& result, const PropArgType* args, int highArg);
  void RegisterEventType(const AnsiString& name, TEventAdapter adapter, TClass adapterClass,
                         const PropArgType& result, std::initializer_list<PropArgType> args);
  // The entry when present; false and a null item otherwise.
  bool FindEvent(const AnsiString& name, TEventListItem*& item) const;
  // Adds a handler entry; a name already present raises
  // ECompilerError(serrhandlerdefined, name).
  void AddHandler(const AnsiString& handlerName, std::int32_t labelIndex, const AnsiString& eventTypeName);

  TEventListItem* Items(int index) const { return static_cast<TEventListItem*>(Objects(index)); }

 private:
  void AddEntry(const AnsiString& name, std::unique_ptr<TEventListItem> item, std::string_view duplicateMessage);
};
