// The record data link of the lookup labels.
#include "comps/controls/reclink.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Sorts data set events into two owner callbacks, OnReset to drop prepared state and OnChange to
// show the record, and splits the field lists the lookups are set up with.
ZOT_CLASS_INFO(TRecDataLink) {}

void TRecDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  TDataLink::DataEvent(event, info);
  if (!VisualControl) return;
  if (!Active()) {
    LabelReset();
    return;
  }
  switch (event) {
    case deDataSetScroll:
    case deUpdateRecord: LabelChanged(); break;
    case deDataSetChange:
    case deLayoutChange:
    case deUpdateState:
    case dePropertyChange:
    case deFieldListChange:
      // Reset goes first, so the change that follows is handled without the old prepared state.
      LabelReset();
      LabelChanged();
      break;
    default: break;
  }
}

void TRecDataLink::LabelChanged() {
  if (Active() && VisualControl && OnChange) OnChange(this);
}

void TRecDataLink::LabelReset() {
  if (OnReset) OnReset(this);
}

std::vector<AnsiString> SplitFieldNames(const AnsiString& names) {
  std::vector<AnsiString> out;
  std::size_t start = 0;
  // A start equal to the size is still allowed: "A;" yields "A" and then an empty last item, which
  // is dropped.
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == AnsiString::npos) end = names.size();
    AnsiString item = Trim(names.substr(start, end - start));
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}
