// The report window: marker styles, code blocks written and read back, and
// opening a report through its build record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/forms.h"
#include "reports/dr_utils.h"
#include "reports/rp_edit.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Works upward through the report editor: first the marker styles and strings, then the code block
// functions on bare TRVDocData objects, then a whole TfmReportEditor reading files from a
// temporary directory. The first two tests need no window, only a TRVStyle whose code style index
// is passed to the block functions. The last one relies on process-wide state, the directory
// source and ZOT_REGISTRY, which it sets before creating the editor and clears at the end.
TEST(ReportEditor, MarkerStylesAreAddedOnceAndMarkersRead) {
  TRVStyle style(nullptr);
  const int mark = EnsureMarkStyle(&style);
  const int code = EnsureCodeStyle(&style);
  // Items refer to a style by its index, so a repeated call must give back the index already
  // handed out, not add a second style.
  EXPECT_EQ(EnsureMarkStyle(&style), mark);
  EXPECT_EQ(style.TextStyles()->Items(mark)->Size, 6);
  EXPECT_EQ(style.TextStyles()->Items(mark)->BackColor, clLime);
  EXPECT_EQ(style.TextStyles()->Items(code)->Color, clRed);
  EXPECT_EQ(BandBeginMarker(3), "[BAND3>]");
  EXPECT_EQ(BandEndMarker(9), "[<BAND9]");
  EXPECT_EQ(RowBandMarker(1), "[ROWBAND1]");
}

TEST(ReportEditor, CodeBlocksWrittenAndReadBack) {
  TRVStyle style(nullptr);
  const int code = EnsureCodeStyle(&style);
  TRVDocData doc(&style);
  doc.AddNL("text", 0, 0);
  // -1, -1 means there is no block to replace, so the 1 is the insert position, after "text". The
  // kind shares an item with the first code line, and the closing bracket gets its own item
  // because the text ends in a line break: 1 + 3 = 4 items.
  WriteCodeBlock(doc, -1, -1, 1, code, "func", "integer F()\r\n{ return 1; }\r\n");
  ASSERT_EQ(doc.ItemCount(), 4);
  EXPECT_EQ(doc.GetItemText(1), "[!func integer F()");
  EXPECT_EQ(doc.GetItemText(2), "{ return 1; }");
  EXPECT_EQ(doc.GetItemText(3), "]");
  int first = 0, last = 0;
  AnsiString text;
  bool error = false;
  // The search starts at the middle item, 2, and has to find the brackets on both sides of it, at
  // 1 and 3.
  ASSERT_TRUE(FindCodeBlock(doc, 2, code, "func", first, last, text, error));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(text, "integer F()\r\n{ return 1; }\r\n");
  // Rewriting replaces the block whole.
  WriteCodeBlock(doc, first, last, 0, code, "func", "integer G();");
  // The range 1 to 3 decides where the new block goes, not the position argument 0. This text has
  // no line break at its end, so the bracket closes on the same item.
  EXPECT_EQ(doc.ItemCount(), 2);
  EXPECT_EQ(doc.GetItemText(1), "[!func integer G();]");
  // Asking for another kind inside it: the message; outside code: a new block.
  EXPECT_FALSE(FindCodeBlock(doc, 1, code, "var", first, last, text, error));
  EXPECT_TRUE(error);
  EXPECT_EQ(CodeBlockError("var"),
            AnsiFromUtf8("Неизвестный код или код var не может быть вставлен между другим кодом"));
  EXPECT_FALSE(FindCodeBlock(doc, 0, code, "var", first, last, text, error));
  // Both refusals return false; only the error flag tells a forbidden place from a free one.
  EXPECT_FALSE(error);

  // A local block with an empty text is "[!", "]" and reads back empty.
  TRVDocData local(&style);
  WriteCodeBlock(local, -1, -1, 0, code, "", "");
  ASSERT_EQ(local.ItemCount(), 2);
  EXPECT_EQ(local.GetItemText(0), "[!");
  EXPECT_EQ(local.GetItemText(1), "]");
  ASSERT_TRUE(FindCodeBlock(local, 1, code, "", first, last, text, error));
  EXPECT_EQ(text, "");
  WriteCodeBlock(local, first, last, 0, code, "", "n = 1;");
  // With an empty kind the opening bracket keeps an item to itself, so the code starts at item 1.
  // It reads back with a line break that was not in the text written.
  EXPECT_EQ(local.GetItemText(1), "n = 1;");
  ASSERT_TRUE(FindCodeBlock(local, 0, code, "", first, last, text, error));
  EXPECT_EQ(text, "n = 1;\r\n");
}

TEST(ReportEditor, OpensTheReportOfABuildRecord) {
  const zottest::TempDir scratch("zot-rpedit");
  const fs::path& root = scratch.path();
  fs::create_directories(root / "Report" / "Work");
  setenv("ZOT_REGISTRY", (root / "registry").c_str(), 1);
  fs::create_directories(root / "Macro");
  // The paths end in a slash so that a file name can be appended directly. The lambda holds root
  // by reference, so the source is reset before the test returns.
  SetDirectorySource([&](int kind) -> AnsiString {
    if (kind == dcReportDir) return (root / "Report").string() + "/";
    if (kind == dcReportWorkDir) return (root / "Report" / "Work").string() + "/";
    if (kind == dcMacroDir) return (root / "Macro").string() + "/";
    return "";
  });
  {
    TRichViewEdit* scratch = new TRichViewEdit(nullptr);
    TRVStyle style(nullptr);
    scratch->SetStyle(&style);
    scratch->RVFOptions << rvfoSaveTextStyles << rvfoSaveParaStyles;
    scratch->RVData()->AddNL("Total 42", 0, 0);
    scratch->SaveRVF((root / "Report" / "r.rvf").string());
    // Deleted by hand while the style it was given still exists.
    delete scratch;
  }
  std::ofstream(root / "Report" / "Work" / "r.XML")
      << "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config><template size=\"1\" age=\"1\" dir=\"2\">r.rvf"
         "</template><binary/><result size=\"1\" age=\"1\" dir=\"4\">r.rvf</result><reportname>Sales</reportname>"
         "<options orientation=\"1\" mirror=\"1\" title=\"0\" page=\"x\" date=\"1\"/></Config>";
  TfmReportEditor editor(nullptr);
  editor.OpenByFileName("r.XML");
  EXPECT_EQ(editor.Caption(), AnsiFromUtf8("Отчет: ") + "Sales");
  EXPECT_EQ(editor.RichViewEdit1->GetPlainText(), "Total 42");
  EXPECT_EQ(editor.Page.Orientation, 1);
  EXPECT_TRUE(editor.Page.Mirror);
  EXPECT_FALSE(editor.Page.Title);
  // The record has page="x", which is not a number, and the flag still comes out true.
  EXPECT_TRUE(editor.Page.PageNumbers);
  EXPECT_FALSE(editor.CodeCommandsEnabled);
  // The template is missing.
  AnsiString told;
  editor.Inform = [&](const AnsiString& t) { told = t; };
  editor.OpenTemplate();
  EXPECT_EQ(told, AnsiFromUtf8("Шаблон не доступен"));
  // A modified document: Cancel keeps it.
  editor.RichViewEdit1->SetModified(true);
  editor.AskSave = [](const AnsiString&) { return mrCancel; };
  EXPECT_FALSE(editor.CanCloseDoc());
  editor.AskSave = [](const AnsiString&) { return mrNo; };
  EXPECT_TRUE(editor.CanCloseDoc());
  editor.OpenEditor("");
  EXPECT_EQ(editor.Caption(), "");
  // The orientation of 1 taken from the build record must not carry over into a new document.
  EXPECT_EQ(editor.Page.Orientation, 0);
  editor.Hide();
  SetDirectorySource(nullptr);
  unsetenv("ZOT_REGISTRY");
}

}  // namespace
