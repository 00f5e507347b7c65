// The components' message table: every name once, the texts as the user
// sees them.
#include <set>

#include <gtest/gtest.h>

#include "comps/tables/resstrs.h"

// The table is searched by name, so a name may occur only once, but texts may repeat:
// SVisibleFieldError and SBalanceFieldError share one. A message added or removed changes the
// expected count.
TEST(TableMessages, TableIsComplete) {
  const auto& all = TableMessages();
  EXPECT_EQ(all.size(), 103u);
  std::set<std::string_view> names;
  for (const auto& m : all) {
    // insert reports false for a name already in the set.
    EXPECT_TRUE(names.insert(m.Name).second) << m.Name;
    // The texts hold no format placeholders and can be shown as they are.
    EXPECT_EQ(m.Text.find('%'), std::string_view::npos) << m.Name;
  }
  struct Row {
    const char* name;
    const char* text;
  };
  for (Row r : {Row{"SSyncFieldUpdTable", "SyncFieldName or UpdTableName  not specified"},
                Row{"SUnknownRecordStatus", "Uknown record status"},
                Row{"SVisibleFieldError", "One of fields do not exist (visible)"},
                Row{"SBalanceFieldError", "One of fields do not exist (visible)"},
                Row{"SDbKrSldFieldTypesError", "Types of PD&Sld fields does not suit"},
                Row{"SPDIsOpen", "PrimDoc is open"}, Row{"SErrorOffsetList", "Offset list not properly specified"}})
    EXPECT_EQ(LoadTableMessage(r.name), r.text) << r.name;
  // An unknown name gives an empty text and no error.
  EXPECT_EQ(LoadTableMessage("SNoSuchMessage"), "");
  EXPECT_STREQ(SNoInsertRight, "No right (insert/append denied)");
}
