// TStrHolder: a non-visual component that carries a list of strings in its
// form (texts a form keeps for its code, such as SQL or messages).
#pragma once

#include <memory>

#include "platform/rtl/component.h"

class TStrings;

class TStrHolder : public TComponent {
  ZOT_CLASS(TStrHolder, TComponent)
 public:
  explicit TStrHolder(TComponent* owner);
  ~TStrHolder() override;
  TStrings* Strings() const noexcept { return strings_.get(); }
  void SetStrings(TStrings* value);
  int Capacity = 0;
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 private:
  std::unique_ptr<TStrings> strings_;
};
