// The module list (Macros.xml) and the two launchers: which entries count,
// the module positions, page masks and filters, the search, the answers of
// the list page and of the hierarchy page's links.
#include <gtest/gtest.h>

#include "platform/rtl/stringlist.h"
#include "platform/rv/richview.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/zk_res.h"
#include "shell/run_mac.h"
#include "shell/run_mac2.h"
#include "uitest.h"

namespace {

// Element and attribute names in mixed case, as hand-edited files have them;
// skipped entries between the counted ones.
constexpr const char* kMacros =
    "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n"
    "<CONFIG><macros>\n"
    "  <Macro FileName=\"Sales.WZN\" ListCode=\"5\">Продажи</Macro>\n"
    "  <Macro FileName=\"\" ListCode=\"1\">Без файла</Macro>\n"
    "  <macro filename=\"Stock.WZN\" LISTCODE=\"2\">Склад</macro>\n"
    "  <Macro FileName=\"Empty.WZN\" ListCode=\"1\"></Macro>\n"
    "  <Item FileName=\"All.WZN\" ListCode=\"все\">Все страницы</Item>\n"
    "  <Macro FileName=\"None.WZN\" ListCode=\"0\">Ни одной</Macro>\n"
    "  <Macro FileName=\"NoCode.WZN\">Без кода</Macro>\n"
    "  <Macro FileName=\"sales.wzn\" ListCode=\"64\">Продажи 2</Macro>\n"
    "</macros></CONFIG>\n";

// The task tree, the module list and the page names are rebuilt before each test, so a test may
// overwrite Macros.xml freely. Five of the eight entries in kMacros count, and they take the
// positions 0 to 4 used below: Sales, Stock, All, None and the lower-case sales.
class Launchers : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(SetTaskDirectories(MakeTaskTree("task")));
    WriteText("task/Macro/Macros.xml", kMacros);
    // Name 0 stands for all pages and names 1 to 8 for the pages themselves, so a page's name
    // index is one above its zero-based number.
    for (int i = 0; i < 9; ++i)
      LocalConfig.MacroPageNames.Names[static_cast<std::size_t>(i)] = AnsiFromUtf8("Лист " + std::to_string(i));
  }
  // The lists hold ANSI strings, so they are turned into UTF-8 to compare with the literals in
  // this source.
  static std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(Utf8FromAnsi(list.Strings(i)));
    return out;
  }
  static std::vector<std::string> Items(TListBox* box) { return Lines(*box->Items()); }
};

using V = std::vector<std::string>;

// Positions count only the accepted entries: Stock is third in the file but second in the list. An
// entry is dropped when its file name or description is empty or its ListCode is absent; a
// ListCode of 0 is kept.
TEST_F(Launchers, ModuleListKeepsFileOrderAndSkipsIncompleteEntries) {
  std::vector<_TMacroListItem> list;
  ReadMacroListFile(MacroListPath(), list);
  // This must stop the test on a mismatch, because the loop below runs to list.size() and would
  // read past the five rows if the list were longer.
  ASSERT_EQ(list.size(), 5u);
  struct Row {
    const char* description;
    const char* file;
    int code;
  } rows[] = {{"Продажи", "Sales.WZN", 5},
              {"Склад", "Stock.WZN", 2},
              {"Все страницы", "All.WZN", 255},  // not a number: every page
              {"Ни одной", "None.WZN", 0},
              {"Продажи 2", "sales.wzn", 64}};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(Utf8FromAnsi(list[i].Description), rows[i].description) << i;
    EXPECT_EQ(list[i].FileName, rows[i].file) << i;
    EXPECT_EQ(list[i].ListCode, rows[i].code) << i;
  }
  // Missing, broken or foreign files give nothing.
  for (const char* text :
       {"<Config/>", "<Other><Macros><M FileName=\"a\" ListCode=\"1\">a</M></Macros></Other>", "<Config"}) {
    // The three texts are a right root without a module list, a module list under a foreign root,
    // and a tag that never closes.
    WriteText("task/Macro/Macros.xml", text);
    std::vector<_TMacroListItem> none;
    ReadMacroListFile(MacroListPath(), none);
    EXPECT_TRUE(none.empty()) << text;
  }
  std::vector<_TMacroListItem> none;
  ReadMacroListFile(Sys("task/Macro/missing.xml"), none);
  EXPECT_TRUE(none.empty());
}

TEST_F(Launchers, QueriesOfTheModuleList) {
  // The list is not loaded explicitly here; the first query reads the file itself.
  TfmRunMacro w(nullptr);
  AnsiString file;
  EXPECT_TRUE(w.GetMacroFileName(1, file));
  EXPECT_EQ(file, "Stock.WZN");
  // Position 5 is one past the last entry. The failed call also clears the name left by the
  // previous one, so a caller cannot go on with a stale file.
  EXPECT_FALSE(w.GetMacroFileName(5, file));
  EXPECT_TRUE(file.empty());
  EXPECT_FALSE(w.GetMacroFileName(-1, file));
  // Case ignored; the first of two entries with the same file wins.
  EXPECT_EQ(w.IndexOfMacroFile("SALES.wzn"), 0);
  // The file does contain this entry, but without a ListCode it never received a position.
  EXPECT_EQ(w.IndexOfMacroFile("NoCode.WZN"), -1);

  struct Row {
    // A list code has one bit per page, and an entry matches when it shares a bit with the mask.
    // Mask 6 is 2 + 4: it meets code 5 (1 + 4) in bit 4, code 2 in bit 2, and 255. Code 0 shares
    // no bit with any mask, so None.WZN appears only when all entries are asked for.
    int mask;  // -1: all entries
    bool files;
    V expected;
  } rows[] = {
      {-1, false, {"Продажи", "Склад", "Все страницы", "Ни одной", "Продажи 2"}},
      {-1, true, {"Sales.WZN", "Stock.WZN", "All.WZN", "None.WZN", "sales.wzn"}},
      {6, true, {"Sales.WZN", "Stock.WZN", "All.WZN"}},  // pages 2 or 3
      {5, false, {"Продажи", "Все страницы"}},           // pages 1 or 3
      {64, false, {"Все страницы", "Продажи 2"}},
      {0, true, {}},
  };
  for (const Row& r : rows) {
    TStringList list;
    // The line added beforehand must survive, since the queries append to the caller's list and do
    // not clear it.
    list.Add("kept");
    if (r.mask < 0) {
      if (r.files) w.GetMacroFileNames(&list);
      else w.GetMacroDescriptions(&list);
    } else {
      if (r.files) w.GetPageMacroFileNames(r.mask, &list);
      else w.GetPageMacroDescriptions(r.mask, &list);
    }
    V expected{"kept"};
    expected.insert(expected.end(), r.expected.begin(), r.expected.end());
    EXPECT_EQ(Lines(list), expected) << r.mask << " " << r.files;
  }
}

// A form that holds entries keeps them, and so their positions, while Macros.xml changes on disk.
// Only a form whose list is empty looks at the file again on the next query.
TEST_F(Launchers, ModuleListIsReadAgainOnlyWhileEmpty) {
  WriteText("task/Macro/Macros.xml", "<Config/>");
  TfmRunMacro w(nullptr);
  EXPECT_EQ(w.IndexOfMacroFile("Sales.WZN"), -1);
  WriteText("task/Macro/Macros.xml", kMacros);
  EXPECT_EQ(w.IndexOfMacroFile("Stock.WZN"), 1);  // still empty: read again
  WriteText("task/Macro/Macros.xml", "<Config/>");
  EXPECT_EQ(w.IndexOfMacroFile("Stock.WZN"), 1);  // kept
}

TEST_F(Launchers, ListPageFiltersRemembersAndAnswers) {
  TfmRunMacro w(nullptr);
  // The box is filled from the loaded list through the chosen filter, so both are prepared before
  // FillListBox.
  w.LoadMacroList();
  w.FillPageFilter();
  ASSERT_EQ(w.cbPageFilter->Items()->Count(), 9);
  EXPECT_EQ(w.PageFilter(), -1);
  w.FillListBox();
  // Sorted by description; page name 0 lists all, also list code 0.
  EXPECT_EQ(Items(w.ListBox1), (V{"Все страницы", "Ни одной", "Продажи", "Продажи 2", "Склад"}));
  TRunRequest none;
  EXPECT_FALSE(w.GetRunRequest(none));  // nothing selected
  EXPECT_EQ(none.Kind, rkNone);

  w.cbPageFilter->SetItemIndex(3);  // page 3
  w.FillListBox();
  EXPECT_EQ(w.PageFilter(), 2);
  // The filter is the combo index less one, so item 3 gives 2 and tests bit 1 << 2 = 4. Codes 5
  // and 255 have that bit; 2, 0 and 64 do not.
  EXPECT_EQ(Items(w.ListBox1), (V{"Все страницы", "Продажи"}));
  w.ListBox1->SetItemIndex(1);
  TRunRequest r;
  ASSERT_TRUE(w.GetRunRequest(r));
  EXPECT_EQ(r.Kind, rkModuleFile);
  EXPECT_EQ(Utf8FromAnsi(r.Text1), "Продажи");
  EXPECT_EQ(r.Text2, "Sales.WZN");
  EXPECT_EQ(r.PageFilter, 2);
  EXPECT_EQ(r.ListCode, 5);
  // The position refers to the module list, not to the sorted box: the selected row is 1, the
  // module's position is 0.
  EXPECT_EQ(r.ModulePosition, 0);
  // The selection comes back with the same filter, not with "all".
  w.cbPageFilter->SetItemIndex(0);
  w.FillListBox();
  EXPECT_EQ(w.ListBox1->ItemIndex(), -1);
  w.cbPageFilter->SetItemIndex(3);
  w.FillListBox();
  EXPECT_EQ(w.ListBox1->ItemIndex(), 1);
}

TEST_F(Launchers, HierarchyPageLinksBecomeRequests) {
  TfmRunMacro w(nullptr);
  w.PageControl1->SetActivePage(w.TabSheet2);
  w.PageControl1Change(nullptr);
  // No link has been followed yet, so the hierarchy page has nothing to answer and OK stays
  // disabled.
  EXPECT_FALSE(w.btOk->Enabled());
  struct Row {
    const char* p1;
    const char* p2;
    const char* p3;
    bool ok;
    TRunKind kind;
    const char* text1;
    const char* text2;
  } rows[] = {
      {"RUN", "stock.wzn", "", true, rkModuleFile, "Склад", "Stock.WZN"},  // under the list's letter case
      {"run", "Unknown.WZN", "", false, rkNone, "", ""},                   // not in the list
      {"Std", "stdAbout", "", true, rkStdCommand, "Std", "stdAbout"},
      {"evnt", "Mod", "OnTick", true, rkNotifyHandler, "evnt", "Mod"},
      {"Mod", "Func", "arg", true, rkModuleFunction, "Mod", "Func"},
  };
  for (const Row& row : rows) {
    // The first parameter decides the kind of request. "run" looks the second one up in the module
    // list, "std" and "evnt" give a command and a handler, and any other word is taken as a module
    // name with a function. The unknown module follows a successful link on purpose: the earlier
    // request must not remain in force.
    w.RichViewBrowser1RVBrowserFuncEvent("", row.p1, row.p2, row.p3);
    TRunRequest r;
    EXPECT_EQ(w.GetRunRequest(r), row.ok) << row.p1 << row.p2;
    EXPECT_EQ(r.Kind, row.kind) << row.p1;
    EXPECT_EQ(Utf8FromAnsi(r.Text1), row.text1) << row.p1;
    EXPECT_EQ(r.Text2, row.text2) << row.p1;
  }
  TRunRequest link;
  w.RichViewBrowser1RVBrowserFuncEvent("", "run", "SALES.WZN", "");
  ASSERT_TRUE(w.GetRunRequest(link));
  // Both Sales.WZN and sales.wzn match when case is ignored; the first one wins, which gives
  // position 0 and code 5, not 4 and 64.
  EXPECT_EQ(link.ModulePosition, 0);
  EXPECT_EQ(link.ListCode, 5);
  EXPECT_EQ(link.PageFilter, -1);  // not written: the caller's value stays
  // A macro tag met while loading is never an answer.
  w.FRunKind = rkMacroTag;
  TRunRequest tag;
  EXPECT_FALSE(w.GetRunRequest(tag));
}

TEST_F(Launchers, ExecuteShowsRunmacroPageAndAnswersTheChoice) {
  WriteText("task/Media/runmacro.xml", "<zotbook><p>Модули</p></zotbook>");
  TfmRunMacro w(nullptr);
  // The callback is set up before Execute, because Execute returns only once the dialog has been
  // closed from inside its modal loop.
  uitest::WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(f, &w);
    w.edSearch->SetText(AnsiFromUtf8("ск"));  // first letters, any case
    EXPECT_EQ(Utf8FromAnsi(w.ListBox1->Items()->Strings(w.ListBox1->ItemIndex())), "Склад");
    w.edSearch->SetText(AnsiFromUtf8("xyz"));  // no match: the selection stays
    EXPECT_EQ(w.ListBox1->ItemIndex(), 4);
    uitest::Click(f, "btOk");
  });
  TRunRequest r;
  ASSERT_TRUE(w.Execute("", r));
  // The hierarchy page's text is loaded although the test never turned to that page.
  EXPECT_EQ(Utf8FromAnsi(w.rv->GetItemText(0)), "Модули");
  EXPECT_EQ(r.Text2, "Stock.WZN");
  // Row 4 of the sorted box is the module at position 1 in the file's order.
  EXPECT_EQ(r.ModulePosition, 1);
  EXPECT_EQ(r.PageFilter, -1);
  // Cancelled: false.
  uitest::WithDialog([&](TCustomForm* f) { uitest::Click(f, "btCancel"); });
  TRunRequest c;
  EXPECT_FALSE(w.Execute("", c));
}

// Without runmacro.xml the list page works as usual and turning to the
// hierarchy page gives the plain message naming the file natively, never
// the browser's read-error page.
TEST_F(Launchers, MissingHierarchyPageGivesThePlainMessage) {
  TfmRunMacro w(nullptr);
  std::vector<std::string> messages;
  uitest::WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(f, &w);
    EXPECT_EQ(w.ListBox1->Items()->Count(), 5);
    // The collector has to be waiting before the page is turned, since the message appears during
    // that change.
    uitest::CollectMessage(messages);
    w.PageControl1->SetActivePage(w.TabSheet2);
    w.PageControl1Change(nullptr);
    w.PageControl1->SetActivePage(w.TabSheet1);
    w.PageControl1Change(nullptr);
    uitest::Click(f, "btCancel");
  });
  TRunRequest r;
  EXPECT_FALSE(w.Execute("", r));
  const AnsiString page = LocalConfig.Directories.MediaDir() + "runmacro.xml";
  // Exactly one message: opening the dialog and turning back to the list page add none.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Utf8FromAnsi(MissingPageText(Zk_res::SNoHierarchyPage, page)));
  EXPECT_EQ(messages[0].find('\\'), std::string::npos) << messages[0];
  EXPECT_EQ(w.rv->ItemCount(), 0);
  // Once the page is there, the next opening shows it.
  WriteText("task/Media/runmacro.xml", "<zotbook><p>Модули</p></zotbook>");
  // The same form is opened a second time, so the missing page noted by the first opening must be
  // cleared.
  uitest::WithDialog([&](TCustomForm* f) { uitest::Click(f, "btCancel"); });
  EXPECT_FALSE(w.Execute("", r));
  EXPECT_TRUE(w.MissingPage().empty());
  EXPECT_EQ(Utf8FromAnsi(w.rv->GetItemText(0)), "Модули");
}

TEST_F(Launchers, PageLauncherListsEachPageAndAnswersModuleAndPage) {
  TRunMacroForm w(nullptr);
  w.LoadMacroList();
  w.SetPageCaptions();
  EXPECT_EQ(Utf8FromAnsi(w.TabSheet[2]->Caption()), "Лист 3");
  // Box p lists the entries whose code has bit 1 << p, sorted by description. Code 5 puts one
  // module into boxes 0 and 2, and code 0 puts its entry into none.
  EXPECT_EQ(Items(w.ListBox[0]), (V{"Все страницы", "Продажи"}));
  EXPECT_EQ(Items(w.ListBox[1]), (V{"Все страницы", "Склад"}));
  EXPECT_EQ(Items(w.ListBox[2]), (V{"Все страницы", "Продажи"}));
  EXPECT_EQ(Items(w.ListBox[6]), (V{"Все страницы", "Продажи 2"}));
  EXPECT_EQ(Items(w.ListBox[7]), (V{"Все страницы"}));
  // Position by exact file name: "sales.wzn" is the fifth entry.
  EXPECT_EQ(w.IndexOfMacroFile("sales.wzn"), 4);
  // Unlike the list page's launcher, this one compares letter case, so the two Sales entries stay
  // distinct.
  EXPECT_EQ(w.IndexOfMacroFile("SALES.WZN"), -1);

  AnsiString description, file;
  int index = -1, page = -1;
  EXPECT_FALSE(w.GetRunRequest(description, file, index, page));  // nothing selected
  // The same module is chosen from two pages: its index stays 0 while the answered page follows
  // the active tab.
  for (int p : {0, 2}) {
    w.PageControl1->SetActivePageIndex(p);
    w.ListBox[static_cast<std::size_t>(p)]->SetItemIndex(1);
    ASSERT_TRUE(w.GetRunRequest(description, file, index, page));
    EXPECT_EQ(Utf8FromAnsi(description), "Продажи");
    EXPECT_EQ(file, "Sales.WZN");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(page, p);
  }
  uitest::WithDialog([&](TCustomForm* f) {
    w.PageControl1->SetActivePageIndex(1);
    w.edSearch->SetText(AnsiFromUtf8("СК"));
    // The search works in the active page's box, where the match is row 1 below "Все страницы".
    EXPECT_EQ(w.ListBox[1]->ItemIndex(), 1);
    uitest::Click(f, "Button1");
  });
  ASSERT_TRUE(w.Execute(description, file, index, page));
  EXPECT_EQ(file, "Stock.WZN");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(page, 1);
}

}  // namespace
