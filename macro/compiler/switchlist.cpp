// The case label list of a switch.
#include "macro/compiler/switchlist.h"

#include "macro/compiler/mres.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysconst.h"

// Collects a switch's cases in the order added, comparing constants as text, so the number 1 and
// the string "1" clash.
void TSwitchList::AddCase(const TToken& caseToken, std::uint8_t pushOpcode, std::int32_t labelIndex,
                          std::int32_t constIndex) {
  const AnsiString text = VarToStr(caseToken.Value);
  for (const TSwitchLabel& label : items_)
    if (VarToStr(label.CaseToken.Value) == text) throw ECompilerError(AnsiString(Mres::duplicate_case), -1, 1);
  // The two indexes change places here to follow TSwitchLabel's field order; both are 32-bit
  // integers, so the compiler would accept a mix-up.
  items_.push_back(TSwitchLabel{caseToken, pushOpcode, constIndex, labelIndex});
}

const TSwitchLabel& TSwitchList::Items(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}
