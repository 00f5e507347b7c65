// TStrHolder: a non-visual component that carries a list of strings in its
// form (texts a form keeps for its code, such as SQL or messages).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/component.h"

class TStrings;
class TParams;

class TStrHolder : public TComponent {
  ZOT_CLASS(TStrHolder, TComponent)
 public:
  explicit TStrHolder(TComponent* owner);
  ~TStrHolder() override;
  TStrings* Strings() const noexcept { return strings_.get(); }
  void SetStrings(TStrings* value);
  int Capacity = 0;
  // Macros of the texts (named placeholders), as form files carry them.
  TParams* Macros() const noexcept { return macros_.get(); }
  void SetMacros(TParams* value);
  char MacroChar = '%';
  // The lines as form files keep them ("StrData"): a key first, then each
  // line as lower-case hex of its bytes XOR-ed with the key (older files
  // hold the XOR-ed bytes themselves). Written with an empty key.
  static std::vector<AnsiString> EncodeStrData(const TStrings& lines);
  static void DecodeStrData(const std::vector<AnsiString>& data, TStrings& lines);
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 private:
  std::unique_ptr<TStrings> strings_;
  std::unique_ptr<TParams> macros_;
};
