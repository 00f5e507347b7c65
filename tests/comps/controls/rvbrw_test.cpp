// The page browser over three linked XML pages: history, action states,
// link grammar, unknown elements and the error page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comps/controls/rvbrw.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"

namespace {

// The form is declared first because the components below take it as their owner while the members
// are initialised; deleting it in TearDown frees them all.
struct Browser : ::testing::Test {
  TForm* form = new TForm(nullptr);
  TRVStyle* style = new TRVStyle(form);
  TRichView* view = new TRichView(form);
  TRichViewXML* xml = new TRichViewXML(form);
  TRichViewBrowser* brw = new TRichViewBrowser(form);
  TAction* acts[5];
  zottest::TempDir tmp{"rvbrw"};
  std::string dir;

  void SetUp() override {
    view->SetStyle(style);
    view->Options << rvoTagsArePChars;
    xml->SetRichView(view);
    brw->SetRichView(view);
    brw->SetRichViewXml(xml);
    brw->HistoryEnabled = true;
    // The reference stores each new action in the array. The order first, home, back, forward,
    // refresh fixes the meaning of the digits in States.
    for (auto& a : acts) a = new TAction(form);
    brw->SetActionFirst(acts[0]);
    brw->SetActionHome(acts[1]);
    brw->SetActionBack(acts[2]);
    brw->SetActionForward(acts[3]);
    brw->SetActionRefresh(acts[4]);
    dir = tmp.str();
    // The first tag has no extension, so the browser must add one; the bars in the second make it
    // a function link instead of a page.
    Page("a.xml", "<p>Page A</p><p><a style=\"4\" tag=\"b\">to B</a><a style=\"4\" tag=\"mod|func|arg\">run</a></p>");
    Page("b.xml", "<p>Page B</p><p><a style=\"4\" tag=\"c.xml\">to C</a></p>");
    Page("c.xml", "<p>Page C</p><macro tag=\"m|f|x|y\"/><other/>");
  }
  void TearDown() override { delete form; }
  void Page(const std::string& name, const std::string& body) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test loads it.
    std::ofstream(dir + "/" + name) << "<?xml version=\"1.0\" encoding=\"windows-1251\"?><zotbook>" << body
                                    << "</zotbook>";
  }
  std::string States() const {
    std::string s;
    for (auto* a : acts) s += a->Enabled() ? '1' : '0';
    return s;
  }
  // Clicks the link whose item text is `text`.
  void Click(const AnsiString& text) {
    // Link ids run from 0 to JumpCount - 1; each is resolved to its item so that the texts can be
    // compared. The method returns right after the jump, since following a link may replace the
    // document being searched.
    for (int id = 0; id < view->JumpCount(); ++id) {
      TCustomRVData* d = nullptr;
      int n = 0;
      if (view->GetJumpPointLocation(id, d, n) && d->GetItemText(n) == text) {
        view->DoJump(id);
        return;
      }
    }
    // FAIL ends only this helper; the calling test goes on with the failure recorded.
    FAIL() << "no link " << text;
  }
  // Every well-formed page here starts with its own name, so item 0 tells which page is shown.
  AnsiString FirstLine() const { return view->RVData()->GetItemText(0); }
};

}  // namespace

TEST_F(Browser, HistoryAndActionStatesOverLinkedPages) {
  brw->LoadFromFile(dir + "/a.xml");
  EXPECT_EQ(FirstLine(), "Page A");
  // With one page in the history and no home page set, only refresh is possible.
  EXPECT_EQ(States(), "00001");  // first, home, back, forward, refresh
  Click("to B");
  EXPECT_EQ(FirstLine(), "Page B");
  EXPECT_EQ(brw->GetCurrentFileName(), "b.XML");
  Click("to C");
  EXPECT_EQ(FirstLine(), "Page C");
  // At the newest of three pages first and back are on and forward is off.
  EXPECT_EQ(States(), "10101");
  brw->Back();
  EXPECT_EQ(FirstLine(), "Page B");
  EXPECT_EQ(States(), "10111");
  brw->Back();
  EXPECT_EQ(States(), "00011");
  brw->Forward();
  EXPECT_EQ(FirstLine(), "Page B");
  // Back and Forward only move within the history; A, B and C all remain.
  EXPECT_EQ(brw->History().Count(), 3);
  // A link followed after going back drops the pages ahead.
  brw->First();
  EXPECT_EQ(FirstLine(), "Page A");
  Click("to B");
  // The history was A, B, C with A current. Following the link drops B and C and then adds B,
  // which leaves two.
  EXPECT_EQ(brw->History().Count(), 2);
  EXPECT_EQ(States(), "10101");
  // Following the current page again adds nothing.
  brw->Refresh();
  EXPECT_EQ(brw->History().Count(), 2);
  brw->HomePage = dir + "/c.xml";
  // Brings the home action in line with the page just set; the other states stay as they were.
  brw->UpdateActions();
  EXPECT_EQ(States(), "11101");
  brw->Home();
  EXPECT_EQ(FirstLine(), "Page C");
}

TEST_F(Browser, FunctionLinksSplitAtBars) {
  std::vector<std::string> got;
  brw->RVBrowserFuncEvent = [&](const AnsiString& tag, const AnsiString& p1, const AnsiString& p2,
                                const AnsiString& p3) {
    got = {tag, p1, p2, p3};
  };
  brw->LoadFromFile(dir + "/a.xml");
  Click("run");
  EXPECT_EQ(got, (std::vector<std::string>{"mod|func|arg", "mod", "func", "arg"}));
  // The first part must not be empty, so a leading bar means no split and all parts stay empty.
  // The second part may start with a bar: after "a|", the rest "|c" is taken whole. The third part
  // keeps any further bars, as in "c|d".
  struct Row {
    const char* tag;
    bool split;
    const char *p1, *p2, *p3;
  } rows[] = {{"a|b", true, "a", "b", ""},
              {"a|b|c|d", true, "a", "b", "c|d"},
              {"a||c", true, "a", "|c", ""},
              {"|x", false, "", "", ""},
              {"plain", false, "", "", ""}};
  for (const Row& r : rows) {
    AnsiString p1, p2, p3;
    EXPECT_EQ(SplitBrowserLink(r.tag, p1, p2, p3), r.split) << r.tag;
    EXPECT_EQ(p1, r.p1);
    EXPECT_EQ(p2, r.p2);
    EXPECT_EQ(p3, r.p3);
  }
}

TEST_F(Browser, UnknownElementsRaiseTheTagEvent) {
  std::vector<std::vector<std::string>> got;
  brw->RVBrowserTagEvent = [&](const AnsiString& name, const AnsiString& tag, const AnsiString& p1,
                               const AnsiString& p2, const AnsiString& p3, TCustomRVData* data) {
    got.push_back({name, tag, p1, p2, p3});
    // The handler writes into the document while it is being loaded, so its text lands where the
    // element stood: item 1, right after "Page C".
    data->AddNL("added by " + name, 0, 0);
  };
  brw->LoadFromFile(dir + "/c.xml");
  // Stops the test before got is indexed if an event is missing.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"macro", "m|f|x|y", "m", "f", "x|y"}));
  // An element without a tag attribute still raises the event, with empty strings for the tag and
  // its parts.
  EXPECT_EQ(got[1], (std::vector<std::string>{"other", "", "", "", ""}));
  EXPECT_EQ(view->RVData()->GetItemText(1), "added by macro");
}

TEST_F(Browser, LinkEventCanStopAndBadPagesShowTheErrorPage) {
  brw->LoadFromFile(dir + "/a.xml");
  AnsiString file;
  // The event comes before the page is loaded and gets the completed file name. Clearing allow
  // leaves both the shown page and the history unchanged.
  brw->RVBrowserLinkEvent = [&](const AnsiString&, const AnsiString& f, bool& allow) {
    file = f;
    allow = false;
  };
  Click("to B");
  EXPECT_EQ(file, "b.XML");
  EXPECT_EQ(FirstLine(), "Page A");
  EXPECT_EQ(brw->History().Count(), 1);
  brw->RVBrowserLinkEvent = nullptr;
  // Page appends the closing zotbook tag while p is still open, so the XML is malformed.
  Page("bad.xml", "<p>unclosed");
  brw->LoadFromFile(dir + "/bad.xml");
  EXPECT_EQ(FirstLine(), CP1251("Ошибка чтения файла"));
  // The error page has the heading in style 1 as its first item and the parser's message as the
  // next.
  EXPECT_EQ(view->RVData()->GetItemStyle(0), 1);
  EXPECT_NE(view->RVData()->GetItemText(1).find("XML error"), std::string::npos);
  EXPECT_EQ(brw->GetCurrentFileName(), "bad.xml");  // entered all the same
  // In a view whose tags are integers a link's tag is its number.
  view->Options >> rvoTagsArePChars;
  view->Clear();
  view->AddNL("zero", 4, 0);
  // The view must be formatted after items are added by hand, before its link can be followed by
  // number.
  view->Format();
  AnsiString followed;
  brw->RVBrowserLinkEvent = [&](const AnsiString& tag, const AnsiString& f, bool& allow) {
    followed = tag + ">" + f;
    allow = false;
  };
  view->DoJump(0);
  // Tag 0 becomes the text "0" and gets the extension like any other page name. The handler stops
  // the jump, so no such file is needed.
  EXPECT_EQ(followed, "0>0.XML");
  // Without history, Back and a link to "|" do nothing; Home still works.
  brw->HistoryEnabled = false;
  brw->RVBrowserLinkEvent = nullptr;
  brw->Back();
  // The hand-made item is still there, so Back has loaded nothing.
  EXPECT_EQ(FirstLine(), "zero");
  brw->HomePage = dir + "/a.xml";
  brw->Home();
  EXPECT_EQ(FirstLine(), "Page A");
}
