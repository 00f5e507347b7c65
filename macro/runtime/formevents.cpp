// The Runner's form event dispatchers: a fired event of a module form's
// component runs its macro handler in a frame of its own. Events with a
// by-reference boolean pass it as a reference to its slot and read it back
// from there, also when the handler fails.
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/object.h"

void Runner::FireEvent(const AnsiString& moduleName, std::int32_t label, bool* byRefBool,
                       const std::function<void()>& pushArgs) {
  const int base = PushFrame();
  const int sp0 = SP;
  const int boolSlot = sp0 + 1;
  try {
    if (byRefBool) PushValue(ptBool, Variant(*byRefBool));
    PushDefault(ptInteger);
    pushArgs();
    if (byRefBool) PushLocalRef(ptBool, 1);
    SwitchModule(moduleName);
    RunFrom(label);
  } catch (...) {
    if (byRefBool && SP >= boolSlot) {
      // The handler's failure is what the caller must see, not a conversion
      // of whatever it left in the slot.
      try {
        *byRefBool = Stack[boolSlot].AsBoolean();
      } catch (const std::exception&) {
      }
    }
    SP = sp0;
    PopFrame(base);
    throw;
  }
  const Variant back = byRefBool ? Stack[boolSlot] : Variant();
  SP = sp0;
  PopFrame(base);
  if (byRefBool) *byRefBool = back.AsBoolean();
}

void Runner::FireNotifyEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender) {
  FireEvent(moduleName, label, nullptr, [&] { PushValue(ptObject, ObjectToVariant(sender)); });
}

void Runner::FireCloseQueryEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender,
                                 bool& canClose) {
  FireEvent(moduleName, label, &canClose, [&] { PushValue(ptObject, ObjectToVariant(sender)); });
}

void Runner::FireDataSetNotifyEvent(const AnsiString& moduleName, std::int32_t label, TObject* dataSet) {
  FireEvent(moduleName, label, nullptr, [&] { PushValue(ptObject, ObjectToVariant(dataSet)); });
}

void Runner::FireDBEditShowEvent(const AnsiString& moduleName, std::int32_t label, TObject* sender,
                                 TObject* field, bool& allowEdit) {
  FireEvent(moduleName, label, &allowEdit, [&] {
    PushValue(ptObject, ObjectToVariant(sender));
    PushValue(ptObject, ObjectToVariant(field));
  });
}

void Runner::FireFlashFSCommand(const AnsiString& moduleName, std::int32_t label, TObject* sender,
                                const AnsiString& command, const AnsiString& args) {
  FireEvent(moduleName, label, nullptr, [&] {
    PushValue(ptObject, ObjectToVariant(sender));
    PushValue(ptString, Variant(command));
    PushValue(ptString, Variant(args));
  });
}

void Runner::FireBGridHeaderEvent(const AnsiString& moduleName, std::int32_t label, std::int32_t header) {
  FireEvent(moduleName, label, nullptr, [&] { PushValue(ptInteger, Variant::FromInteger(header)); });
}
