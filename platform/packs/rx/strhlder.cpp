// The string holder: its lines stream as "Strings.Strings" in form files.
#include "platform/packs/rx/strhlder.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"

ZOT_CLASS_INFO(TStrHolder) {
  c.Property("Capacity", &TStrHolder::Capacity);
  c.Property("Strings", &TStrHolder::Strings, &TStrHolder::SetStrings);
  c.Event("OnChange", &TStrHolder::OnChange);
  c.Event("OnChanging", &TStrHolder::OnChanging);
}

TStrHolder::TStrHolder(TComponent* owner) : TComponent(owner) {
  auto list = std::make_unique<TStringList>();
  list->OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
  list->OnChanging = [this](TObject*) {
    if (OnChanging) OnChanging(this);
  };
  strings_ = std::move(list);
}

TStrHolder::~TStrHolder() = default;

void TStrHolder::SetStrings(TStrings* value) { strings_->Assign(value); }
