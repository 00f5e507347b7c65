// The event types and their adapters. An adapter turns the TCompEvent the
// binder created into the handler set on the component's event property: it
// receives the event's arguments as Variants (objects as handles) and writes a
// by-reference boolean back into its argument, also when the handler fails.
#include "macro/runtime/s_events.h"

#include <span>

#include "macro/common/moduleformat.h"
#include "macro/compiler/eventlist.h"
#include "macro/runtime/comp_ev.h"
#include "platform/rtl/object.h"

namespace {

TObject* ObjectArg(std::span<Variant> args, std::size_t i) {
  return i < args.size() ? VariantToObject(args[i]) : nullptr;
}

// The handler for one TCompEvent. It holds the adapter's handle, not its
// address: an adapter freed before its component's event is cleared makes
// the event do nothing.
template <class Forward>
TDynamicHandler Bind(TObject* adapter, Forward forward) {
  const Variant handle = ObjectToVariant(adapter);
  return [handle, forward](std::span<Variant> args, Variant&) {
    TCompEvent* event = VariantToObjectAs<TCompEvent>(handle);
    if (!event || !event->runner) return;
    forward(*event, args);
  };
}

// Calls `call` with the boolean of argument i and stores it back there.
template <class Call>
void WithByRefBool(std::span<Variant> args, std::size_t i, Call call) {
  bool value = i < args.size() ? args[i].AsBoolean() : false;
  try {
    call(value);
  } catch (...) {
    if (i < args.size()) args[i] = Variant(value);
    throw;
  }
  if (i < args.size()) args[i] = Variant(value);
}

TDynamicHandler NotifyAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) { e.HandleNotify(ObjectArg(args, 0)); });
}

TDynamicHandler CloseQueryAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) {
    TObject* sender = ObjectArg(args, 0);
    WithByRefBool(args, 1, [&](bool& canClose) { e.HandleCloseQuery(sender, canClose); });
  });
}

TDynamicHandler DataSetNotifyAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) { e.HandleDataSetNotify(ObjectArg(args, 0)); });
}

TDynamicHandler DBEditShowAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) {
    TObject* sender = ObjectArg(args, 0);
    TObject* field = ObjectArg(args, 1);
    WithByRefBool(args, 2, [&](bool& allowEdit) { e.HandleDBEditShow(sender, field, allowEdit); });
  });
}

TDynamicHandler FlashFSCommandAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) {
    auto text = [&](std::size_t i) { return i < args.size() ? Utf16FromAnsi(args[i].AsString()) : std::u16string(); };
    e.HandleFlashFSCommand(ObjectArg(args, 0), text(1), text(2));
  });
}

TDynamicHandler BGridHeaderAdapter(TObject* adapter) {
  return Bind(adapter, [](TCompEvent& e, std::span<Variant> args) {
    e.HandleBGridHeader(args.empty() ? 0 : args[0].AsInteger());
  });
}

}  // namespace

void RegisterEventTypes(TEventList* list) {
  const PropArgType result("integer");
  const PropArgType object("TObject");
  const PropArgType byRefBool("bool", macro::kByRef);
  const TClass adapterClass = TCompEvent::StaticClass();
  list->RegisterEventType("TNotifyEvent", NotifyAdapter, adapterClass, result, {object});
  list->RegisterEventType("TCloseQueryEvent", CloseQueryAdapter, adapterClass, result, {object, byRefBool});
  list->RegisterEventType("TDataSetNotifyEvent", DataSetNotifyAdapter, adapterClass, result,
                          {PropArgType("TDataSet")});
  list->RegisterEventType("TDBEditShowEvent", DBEditShowAdapter, adapterClass, result,
                          {object, PropArgType("TField"), byRefBool});
  list->RegisterEventType("TFlashFSCommand", FlashFSCommandAdapter, adapterClass, result,
                          {object, PropArgType("string"), PropArgType("string")});
  list->RegisterEventType("TZGridHeaderEvent", BGridHeaderAdapter, adapterClass, result,
                          {PropArgType("integer")});
}
