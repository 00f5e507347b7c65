// Type tree, builder classes and event types: the registered contents,
// ancestor walks, the repeated-name rule of the tree and the duplicate errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "macro/compiler/eventlist.h"
#include "macro/compiler/mres.h"
#include "macro/compiler/typelist.h"

namespace {

// The chain from `type` up to its root, the type itself first.
std::vector<std::string> Ancestry(const TTypeCastList& tree, const AnsiString& type) {
  std::vector<std::string> chain{type};
  // The same variable is argument and result of ParentOf, so each pass climbs one step. The limit
  // of 100 names ends the walk if the tree ever contained a cycle. A name without an entry gives a
  // chain of just itself.
  AnsiString current = type;
  while (tree.ParentOf(current, current) && chain.size() < 100) chain.push_back(current);
  return chain;
}

// GoogleTest builds a new fixture for each test, so every TEST_F here starts from a freshly
// registered tree.
struct TreeFixture : ::testing::Test {
  TreeFixture() { RegisterTypeTree(&tree); }
  TTypeCastList tree;
};

}  // namespace

TEST_F(TreeFixture, RootsAndValueTypes) {
  // The exact count makes any type added to or removed from the registration show up here; update
  // it together with the tree.
  EXPECT_EQ(tree.Count(), 268);
  // The two roots occur only as parents and have no entries of their own, so IsType denies them.
  // "__NULL__" is an ordinary entry whose parent is "__VOID__".
  EXPECT_FALSE(tree.IsType("variant"));
  EXPECT_FALSE(tree.IsType("__VOID__"));
  EXPECT_TRUE(tree.IsType("__NULL__"));
  EXPECT_FALSE(tree.IsType("NoType"));
  // The preset text shows that a failed ParentOf leaves its output argument alone.
  AnsiString parent = "unchanged";
  EXPECT_FALSE(tree.ParentOf("variant", parent));
  EXPECT_FALSE(tree.ParentOf("__VOID__", parent));
  EXPECT_EQ(parent, "unchanged");
  for (const char* value : {"integer", "float", "string", "bool", "date"}) {
    ASSERT_TRUE(tree.ParentOf(value, parent)) << value;
    EXPECT_EQ(parent, "variant");
  }
  // Names are case-sensitive.
  EXPECT_FALSE(tree.IsType("Integer"));
  EXPECT_FALSE(tree.IsType("tobject"));
}

TEST_F(TreeFixture, AncestorWalks) {
  using Chain = std::vector<std::string>;
  EXPECT_EQ(Ancestry(tree, "TPDTable"),
            (Chain{"TPDTable", "TListTable", "TTable", "TDBDataSet", "TBDEDataSet", "TDataSet", "TComponent",
                   "TPersistent", "TObject", "__NULL__", "__VOID__"}));
  // The deepest chain: 14 names.
  EXPECT_EQ(Ancestry(tree, "TRxCalcEdit"),
            (Chain{"TRxCalcEdit", "TRxCustomCalcEdit", "TCustomNumEdit", "TCustomDateEdit", "TCustomComboEdit",
                   "TCustomMaskEdit", "TCustomEdit", "TWinControl", "TControl", "TComponent", "TPersistent",
                   "TObject", "__NULL__", "__VOID__"}));
  // Element 0 is the type itself, so element 1 is its direct parent.
  EXPECT_EQ(Ancestry(tree, "TzDBGrid")[1], "TRxDBGrid");
  EXPECT_EQ(Ancestry(tree, "integer"), (Chain{"integer", "variant"}));

  // Every entry walks up to one of the two roots; classes pass "__NULL__",
  // value types never do; no chain is deeper than 14 names.
  std::size_t deepest = 0;
  for (int i = 0; i < tree.Count(); ++i) {
    const Chain chain = Ancestry(tree, tree.Strings(i));
    deepest = std::max(deepest, chain.size());
    // The last name of the chain decides the kind: a chain ending in "variant" is a value type,
    // anything else must end in "__VOID__".
    const bool value = chain.back() == "variant";
    EXPECT_TRUE(value || chain.back() == "__VOID__") << tree.Strings(i);
    // The search starts after the first element, so a type does not count as its own ancestor.
    // That is why "__NULL__", whose chain is just itself and "__VOID__", is excepted in the
    // comparison below.
    const bool passesNull = std::find(chain.begin() + 1, chain.end(), "__NULL__") != chain.end();
    EXPECT_EQ(passesNull, !value && tree.Strings(i) != "__NULL__") << tree.Strings(i);
  }
  EXPECT_EQ(deepest, 14u);

  EXPECT_TRUE(tree.DescendsFrom("TButton", "TControl"));
  // A type counts as its own descendant, and the relation runs only upwards. An unknown name gives
  // false instead of an error.
  EXPECT_TRUE(tree.DescendsFrom("TButton", "TButton"));
  EXPECT_FALSE(tree.DescendsFrom("TControl", "TButton"));
  EXPECT_FALSE(tree.DescendsFrom("integer", "__NULL__"));
  EXPECT_FALSE(tree.DescendsFrom("Unknown", "TObject"));
}

TEST_F(TreeFixture, ListedChildren) {
  // Each row gives the complete set of direct children of one parent. Grandchildren belong to the
  // row of their own parent, so TPDTable is listed under TListTable and not under TTable.
  const struct {
    const char* parent;
    std::vector<std::string> children;
  } rows[] = {
      {"variant", {"integer", "string", "date", "bool", "float"}},
      {"__VOID__", {"__NULL__"}},
      {"__NULL__", {"TObject"}},
      {"TObject", {"TPersistent", "TDataObjectRecord"}},
      {"TChartSeries", {"TCustomSeries", "TCustomBarSeries", "TCircledSeries", "TFastLineSeries", "TChartShape"}},
      {"TLabel", {"TLookupLabel", "TLookupDigit"}},
      {"TField", {"TNumericField", "TStringField", "TBooleanField", "TDateTimeField"}},
      {"TNumericField", {"TFloatField", "TIntegerField"}},
      {"TListTable", {"TGTable", "TPDTable", "TMTable", "TGlsTable"}},
      {"TGTable", {"TGrpTable", "TAnlTable"}},
      {"TTable", {"TListTable", "TBalTable"}},
      {"TRxQuery", {"TPQuery"}},
      {"TQRCustomLabel",
       {"TQRLabel", "TQRDBText", "TQRExpr", "TQRSysData", "TQRMemo", "TQRExprMemo", "TQRShape", "TQRDBLookupText",
        "TQRDBLookupDigit"}},
      {"TDataSetAction",
       {"TDataSetFirst", "TDataSetNext", "TDataSetLast", "TDataSetInsert", "TDataSetDelete", "TDataSetEdit",
        "TDataSetPost", "TDataSetCancel", "TDataSetRefresh"}},
      {"TzDBGrid", {"TPdDBGrid", "TColorDBGrid", "TGrpDBGrid"}},
      {"TCustomForm", {"TForm"}},
      {"TStrings", {"TStringList"}},
      {"TComponent",
       {"TControl", "TCustomImageList", "TMenu", "TMenuItem", "TCustomActionList", "TBasicAction", "TDataSet",
        "TDataSource", "TBatchMove", "TField", "TQRCompositeReport", "TRxCalculator", "TPageManager",
        "TStrHolder", "TFormPlacement", "TGroupBy", "TAnlExec", "TFmMacro", "TDatabase", "TFmMinMax", "TBslExec", "TSldExec", "TCompress",
        "TRichViewBrowser", "TXMLFields", "TDataObject", "TRichViewHolder", "TRVStyle", "TRichViewXML",
        "TChartSeries"}},
  };
  for (const auto& r : rows) {
    // Sets make the order of the rows and of the tree irrelevant. Comparing them whole fails on an
    // extra child as well as on a missing one.
    std::set<std::string> expected(r.children.begin(), r.children.end());
    std::set<std::string> found;
    for (int i = 0; i < tree.Count(); ++i) {
      AnsiString parent;
      // Every entry must have a parent, since the roots are not entries. The assertion ends the
      // test at the first one that has none.
      ASSERT_TRUE(tree.ParentOf(tree.Strings(i), parent));
      if (parent == r.parent) found.insert(tree.Strings(i));
    }
    EXPECT_EQ(found, expected) << r.parent;
  }
}

// Adding a name again replaces its parent in place: the count stays 2, the index of "b" does not
// move, and its parent changes from "x" to "y".
TEST(TypeCastList, RepeatedNameTakesTheNewParent) {
  TTypeCastList tree;
  tree.AddType("b", "x");
  tree.AddType("a", "x");
  int before;
  // The index is taken after both names are in, so a shift caused by adding "a" cannot disturb the
  // comparison.
  ASSERT_TRUE(tree.Find("b", before));
  tree.AddType("b", "y");
  EXPECT_EQ(tree.Count(), 2);
  int after;
  ASSERT_TRUE(tree.Find("b", after));
  EXPECT_EQ(after, before);
  AnsiString parent;
  ASSERT_TRUE(tree.ParentOf("b", parent));
  EXPECT_EQ(parent, "y");
}

TEST(TypeList, BuilderClasses) {
  TTypeList builders;
  RegisterBuilderClasses(&builders);
  EXPECT_EQ(builders.Count(), kBuilderClassCount);
  for (const char* name : {"TQuery", "TTable", "TPDTable", "TBalTable", "TGrpTable", "TGlsTable", "TAnlTable",
                           "TPQuery", "TBatchMove", "TMTable", "TField", "TStringField", "TIntegerField",
                           "TNumericField", "TDateTimeField", "TFloatField", "TBooleanField", "TDataObject",
                           "TRichViewHolder"})
    EXPECT_TRUE(builders.IsBuilder(name)) << name;
  EXPECT_FALSE(builders.IsBuilder("TForm"));
  // Builder names are matched with case, like the type names of the tree.
  EXPECT_FALSE(builders.IsBuilder("tquery"));
  EXPECT_FALSE(builders.IsBuilder("TQUERY"));
  try {
    builders.AddBuilder("TQuery");
    // Reached only if the repeated AddBuilder returned normally, which would otherwise let the
    // test pass without any error raised.
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    EXPECT_EQ(e.Message, "Builder <TQuery> is already defined");
    // Position -1 stands for an error raised outside any source text, as happens during
    // registration.
    EXPECT_EQ(e.SourcePos, -1);
  }
  // The rejected name must not leave a second entry behind.
  EXPECT_EQ(builders.Count(), kBuilderClassCount);
}

TEST(EventList, EventTypesAndHandlers) {
  TEventList events;
  const PropArgType closeQuery[] = {PropArgType("TObject"), PropArgType("bool", 2)};
  // With a plain array the last argument is the highest index, not the count: 1 here gives an
  // ArgCount of 2. The brace-list form below needs no such number.
  events.RegisterEventType("TCloseQueryEvent", nullptr, nullptr, PropArgType("integer"), closeQuery, 1);
  events.RegisterEventType("TNotifyEvent", nullptr, nullptr, PropArgType("integer"), {PropArgType("TObject")});
  // No arguments are written as a null array with highest index -1, which gives an ArgCount of 0.
  events.RegisterEventType("TNoArgs", nullptr, nullptr, PropArgType("integer"), nullptr, -1);

  TEventListItem* item;
  ASSERT_TRUE(events.FindEvent("TCloseQueryEvent", item));
  EXPECT_EQ(item->ArgCount, 2);
  EXPECT_EQ(item->Args[0].TypeName, "TObject");
  EXPECT_EQ(item->Args[0].Mode, 1);
  EXPECT_EQ(item->Args[1].TypeName, "bool");
  EXPECT_EQ(item->Args[1].Mode, 2);
  EXPECT_EQ(item->Result.TypeName, "integer");
  // Label 0 and an empty handler type are what an event type's entry holds; these two fields are
  // filled by AddHandler.
  EXPECT_EQ(item->HandlerLabel, 0);
  EXPECT_TRUE(item->HandlerEventType.empty());
  ASSERT_TRUE(events.FindEvent("TNoArgs", item));
  EXPECT_EQ(item->ArgCount, 0);

  // Any non-null address serves here, and it is never dereferenced. It proves that a failed
  // FindEvent resets the pointer to null, unlike ParentOf, which leaves its output unchanged.
  item = reinterpret_cast<TEventListItem*>(&events);
  EXPECT_FALSE(events.FindEvent("TUnknownEvent", item));
  EXPECT_EQ(item, nullptr);
  EXPECT_FALSE(events.FindEvent("tnotifyevent", item));

  try {
    // The repeated registration differs in result type and arguments on purpose, so the checks
    // after it can tell which of the two survived.
    events.RegisterEventType("TNotifyEvent", nullptr, nullptr, PropArgType("string"), nullptr, -1);
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    // The message is held in the ANSI code page, so it is converted before being compared with the
    // UTF-8 literal.
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Тип событие уже определен/Event type is already defined: <TNotifyEvent>");
    EXPECT_EQ(e.SourcePos, -1);
  }
  ASSERT_TRUE(events.FindEvent("TNotifyEvent", item));
  EXPECT_EQ(item->Result.TypeName, "integer");  // the first registration stays
  EXPECT_EQ(item->ArgCount, 1);

  // A module's handler entries.
  TEventList handlers;
  // Handlers use the same list class but their own list. No event type is registered in this one,
  // so AddHandler stores the type name without requiring an entry for it.
  handlers.AddHandler("OnOk", 4, "TNotifyEvent");
  ASSERT_TRUE(handlers.FindEvent("OnOk", item));
  EXPECT_EQ(item->HandlerLabel, 4);
  EXPECT_EQ(item->HandlerEventType, "TNotifyEvent");
  EXPECT_EQ(item->Adapter, nullptr);
  try {
    // The handler's name alone is the key: a different label and event type do not make the second
    // entry acceptable.
    handlers.AddHandler("OnOk", 5, "TCloseQueryEvent");
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Обработчик события уже определен/Event handler is already defined: <OnOk>");
  }
  EXPECT_EQ(handlers.Count(), 1);
}
