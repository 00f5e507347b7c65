// The name table of the data-table components' messages.
#include "comps/tables/resstrs.h"

// Builds the name table once, on the first call, and finds a message by scanning its rows in list
// order for an exact name.
const std::vector<TTableMessage>& TableMessages() {
#define ZOT_TABLE_MESSAGE_ROW(name, text) {#name, name},
  static const std::vector<TTableMessage> table = {ZOT_TABLE_MESSAGES(ZOT_TABLE_MESSAGE_ROW)};
#undef ZOT_TABLE_MESSAGE_ROW
  return table;
}

AnsiString LoadTableMessage(std::string_view name) {
  for (const TTableMessage& m : TableMessages())
    if (m.Name == name) return AnsiString(m.Text);
  return {};
}
