// Saved reports, recent reports, page settings and the code dialog's text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"
#include "reports/dr_utils.h"
#include "reports/rp_cded.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(ReportList, EntriesAndRecentListsStayUnique) {
  TReportList list;
  list.AddReportListItem("Sales", "sales.xml", rmInsert);
  list.AddReportListItem("Stock", "stock.xml", rmInsert);
  // File names match without regard to case, so SALES.XML finds the first entry and both counts
  // stay at 2.
  list.AddReportListItem("Sales", "SALES.XML", rmInsert);  // the same report again
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Recent1.Count(), 2);
  EXPECT_EQ(list.Recent1.Items(0).Caption, "Stock");  // the entry kept its place
  // Two reports with one title share one recent entry, pointing to the last.
  list.AddReportListItem("Stock", "stock2.xml", rmInsert);
  // Reports are told apart by file, recent entries by caption: stock2.xml makes a third report but
  // reuses the recent entry "Stock".
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Recent1.Count(), 2);
  AnsiString file;
  // A recent entry's Data is the number of its report in the main list, here 2 for stock2.xml.
  ASSERT_TRUE(list.GetReportListItem(file, list.Recent1.Items(0).Data));
  EXPECT_EQ(file, "stock2.xml");
  // Number 7 is past the three reports: the lookup fails and also clears the file name left from
  // the call before.
  EXPECT_FALSE(list.GetReportListItem(file, 7));
  EXPECT_EQ(file, "");
  // No caption: the file name.
  list.AddReportListItem("", "plain.rvf", rmAppend);
  EXPECT_EQ(list.Caption(3), "plain.rvf");
  EXPECT_EQ(list.Recent1.Items(list.Recent1.Count() - 1).Caption, "plain.rvf");

  // After a round trip through XML the recent entries must still lead to the right files, so the
  // check goes through Data again.
  TXMLTree tree;
  TXMLTag* root = tree.Items()->Add("Config");
  list.SaveTo(root);
  TReportList again;
  again.LoadFrom(root);
  EXPECT_EQ(again.Recent1.Count(), list.Recent1.Count());
  ASSERT_TRUE(again.GetReportListItem(file, again.Recent1.Items(0).Data));
  EXPECT_EQ(file, "stock2.xml");

  // With room for two, the third insert at the front pushes out "a", the oldest.
  TReportRecentList small(2);
  small.Add("a", 0, rmInsert);
  small.Add("b", 1, rmInsert);
  small.Add("c", 2, rmInsert);
  EXPECT_EQ(small.Count(), 2);
  EXPECT_EQ(small.Items(0).Caption, "c");
  EXPECT_EQ(small.Items(1).Caption, "b");
}

TEST(ReportList, SavedReportsOfTheReportDirectory) {
  const zottest::TempDir scratch("zot-rplist");
  const fs::path& root = scratch.path();
  fs::create_directories(root / "Report" / "Work");
  // The callback holds root by reference, so it has to be taken out again before this test
  // returns.
  SetDirectorySource([&](int kind) -> AnsiString {
    if (kind == dcReportDir) return (root / "Report").string() + "/";
    if (kind == dcReportWorkDir) return (root / "Report" / "Work").string() + "/";
    return "";
  });
  // Written out of order to show that the list comes back sorted by name; note.txt is dropped for
  // its extension.
  for (const char* n : {"b.rvf", "a.rvf", "locked.rvf", "note.txt"}) std::ofstream(root / "Report" / n) << "x";
  ::chmod((root / "Report" / "locked.rvf").c_str(), 0444);  // read-only: not listed
  // The record belongs to b.rvf through the shared base name and supplies its title.
  std::ofstream(root / "Report" / "Work" / "b.xml")
      << "<?xml version=\"1.0\"?><Config><reportname>Bee report</reportname></Config>";
  const std::vector<TSavedReport> list = ListSavedReports();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].FileName, "a.rvf");
  EXPECT_EQ(list[0].Title, "");
  EXPECT_EQ(list[1].Title, "Bee report");
  AnsiString file, caption = "kept";
  // Without a record the document itself is chosen and the caller's caption stays; with one, the
  // record's XML file and title are returned.
  ChooseSavedReport(list[0], file, caption);
  EXPECT_EQ(file, "a.rvf");
  EXPECT_EQ(caption, "kept");
  ChooseSavedReport(list[1], file, caption);
  EXPECT_EQ(file, "b.xml");
  EXPECT_EQ(caption, "Bee report");
  SetDirectorySource(nullptr);
}

TEST(PageSettings, DefaultsResetsAndTheDialogsValues) {
  const zottest::TempDir scratch("zot-rpreg");
  const fs::path reg = scratch / "registry";
  // Set before any settings are read, so the flag created below lands in the scratch directory.
  setenv("ZOT_REGISTRY", reg.c_str(), 1);
  TReportPageSettings s;
  EXPECT_EQ(s.LeftMM, 20);
  EXPECT_EQ(s.RightMM, 10);
  EXPECT_EQ(s.TopMM, 18);
  EXPECT_EQ(s.FooterMM, 10);
  EXPECT_TRUE(ReadProductLineFlag());  // missing: created with 1

  TXMLTree tree;
  // The unreadable page value leaves that switch at its default, on.
  tree.LoadFromString("<Config><options orientation=\"1\" mirror=\"1\" title=\"0\" page=\"x\"/></Config>");
  s.ReadOptions(tree.Items()->Find("Config")->Items()->Find("options"));
  EXPECT_EQ(s.Orientation, 1);
  EXPECT_TRUE(s.Mirror);
  EXPECT_FALSE(s.Title);
  EXPECT_TRUE(s.PageNumbers);
  s.LeftMM = 5;
  s.ResetOptions();
  EXPECT_EQ(s.Orientation, 0);
  EXPECT_FALSE(s.Mirror);
  EXPECT_TRUE(s.Title);
  EXPECT_EQ(s.LeftMM, 5);  // margins are kept

  TPageSetupValues dlg;
  dlg.Load(s);
  // Fractions are cut off, not rounded: 12.7 is stored as 12.
  dlg.Top = 12.7;
  dlg.PrintDate = false;
  dlg.Store(s);
  EXPECT_EQ(s.TopMM, 12);
  EXPECT_FALSE(s.Date);
  // A zero top margin still gives a scale of 1, not 0.
  s.TopMM = 0;
  EXPECT_EQ(s.DecorationScaleMM(), 1);
  unsetenv("ZOT_REGISTRY");
}

TEST(CodeDialog, LinesAndText) {
  EXPECT_EQ(CodeTextLines("a\r\nb\nc\rd"), (std::vector<AnsiString>{"a", "b", "c", "d"}));
  EXPECT_EQ(CodeLinesText({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(CodeLinesText({}), "");
  // The text is "x\r\n\r\n": a line break ends a line and opens no further one, so exactly two
  // lines return.
  EXPECT_EQ(CodeTextLines(CodeLinesText({"x", ""})), (std::vector<AnsiString>{"x", ""}));
}

}  // namespace
