// Macro bindings of the RX tools: the calculator dialog, the form placement
// and form storage, and the string holder.
#include "bindings/s_rxtool.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/packs/rx/strhlder.h"

using namespace bind;

namespace {

// What the stored-value properties read for a bad index or an unknown name.
constexpr const char* kOutOfBounds = "Out of bounds";

void StoredValuesNamesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  TStoredValues* values = p.Self<TFormStorage>()->StoredValues();
  const int i = p.Index1().AsInteger();
  // Both bounds are tested before Items is called, so a bad index gives the fixed text instead of
  // an error. With three stored values, 0 to 2 give names, while -1 and 3 give the text.
  p.Value() = Variant(AnsiString(i >= 0 && i < values->Count() ? values->Items(i)->Name : AnsiString(kOutOfBounds)));
}

// StoredValues[name]: the index is a name (letter case ignored).
void StoredValuesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  TStoredValues* values = p.Self<TFormStorage>()->StoredValues();
  // FindValue gives null for a name that is not stored, and both accessors rely on that to tell a
  // miss.
  TStoredValue* v = values->FindValue(p.Index1().AsString());
  // The value is always read as a string, as the row declares, whatever type it was stored with. A
  // macro that writes the integer 5 reads back "5".
  p.Value() = v ? Variant(v->Value.AsString()) : Variant(AnsiString(kOutOfBounds));
}

// The value goes into the stored value unchanged; an unknown name adds nothing.
void StoredValuesSet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  TStoredValues* values = p.Self<TFormStorage>()->StoredValues();
  // For an unknown name the assignment is skipped without an error, and a later read still gives
  // the out-of-bounds text. Values have to exist in the form storage before a macro can set them.
  if (TStoredValue* v = values->FindValue(p.Index1().AsString())) v->Value = p.Value();
}

// StoredCount and StoredValuesNames let a macro walk the storage: indexes 0 to StoredCount - 1
// give the names, and each name then serves as the index of StoredValues. Precision passes through
// eight bits both ways, so it ranges from 0 to 255. Memory and Strings have no setter, though a
// macro can still work on the TStrings object it gets. The form placement methods go through
// Action and declare an empty parameter list.
const Row kRows[] = {
    // TRxCalculator
    PropRow("TRxCalculator.Memory", "float", Get<TRxCalculator, &TRxCalculator::Memory>),
    PropRow("TRxCalculator.Precision", "integer",
            Get<TRxCalculator, [](TRxCalculator* c) { return static_cast<std::uint8_t>(c->Precision); }>,
            Set<TRxCalculator, [](TRxCalculator* c, std::uint8_t v) { c->Precision = v; }>),
    PropRow("TRxCalculator.Title", "string", Get<TRxCalculator, [](TRxCalculator* c) { return c->Title; }>,
            SetMember<TRxCalculator, &TRxCalculator::Title>),
    PropRow("TRxCalculator.Value", "float", Get<TRxCalculator, [](TRxCalculator* c) { return c->Value; }>,
            SetMember<TRxCalculator, &TRxCalculator::Value>),
    MethRow("TRxCalculator.Execute", "bool", "", Method<TRxCalculator, &TRxCalculator::Execute>),
    // TFormPlacement
    PropRow("TFormPlacement.Active", "bool", Get<TFormPlacement, [](TFormPlacement* f) { return f->Active; }>,
            SetMember<TFormPlacement, &TFormPlacement::Active>),
    PropRow("TFormPlacement.IniFileName", "string", Get<TFormPlacement, &TFormPlacement::IniFileName>,
            Set<TFormPlacement, &TFormPlacement::SetIniFileName>),
    PropRow("TFormPlacement.IniSection", "string", Get<TFormPlacement, &TFormPlacement::IniSection>,
            Set<TFormPlacement, &TFormPlacement::SetIniSection>),
    MethRow("TFormPlacement.RestoreFormPlacement", "integer", "",
            Action<TFormPlacement, &TFormPlacement::RestoreFormPlacement>),
    MethRow("TFormPlacement.SaveFormPlacement", "integer", "",
            Action<TFormPlacement, &TFormPlacement::SaveFormPlacement>),
    // TFormStorage
    PropRow("TFormStorage.StoredCount", "integer",
            Get<TFormStorage, [](TFormStorage* f) { return f->StoredValues()->Count(); }>),
    IdxRow("TFormStorage.StoredValuesNames", "string", "integer", StoredValuesNamesGet),
    IdxRow("TFormStorage.StoredValues", "string", "string", StoredValuesGet, StoredValuesSet),
    // TStrHolder
    PropRow("TStrHolder.Strings", "TStrings", Get<TStrHolder, &TStrHolder::Strings>),
};

}  // namespace

// Registers every row above, whatever the flag says.
void RegisterRxToolsBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
