// Report objects, the page browser and the XML-in-blob component used from
// a macro run by zrun exec: a form holds a rich-text view with its browser
// and an XML-in-blob component; the module writes two pages through a
// document holder, browses them, fills field markers from a data object,
// and prints what it got.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "tests/common/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The test turns this text into pages.DFM. Style and RichView refer to sibling components by name,
// and the macro reaches RichView1, Browser1 and XMLFields1 by these names too. A renamed component
// must therefore be changed here, in the source below and in the expected output, which lists the
// form and its components in this order before the macro's own variables.
const char* const kRptObjForm =
    "object PagesForm: TForm\n"
    "  Caption = 'Pages'\n"
    "  object RVStyle1: TRVStyle\n"
    "  end\n"
    "  object RichView1: TRichView\n"
    "    Style = RVStyle1\n"
    "  end\n"
    "  object Browser1: TRichViewBrowser\n"
    "    RichView = RichView1\n"
    "    HistoryEnabled = True\n"
    "  end\n"
    "  object XMLFields1: TXMLFields\n"
    "  end\n"
    "end\n";

// %DIR% is the test's directory (with a trailing slash).
const char* const kRptObjSource =
    "program(\"Pages\", 1)\n{\nuses form;\n"
    "var TDataObject d;\nvar TRichViewHolder h;\n"
    "var integer count, level, items;\n"
    "var bool eof, found, loaded, went, blank, exists, created, active;\n"
    "var string sum, line1, line2, first, second, current, back, names;\n"
    "main\n{\n"
    "  d.AppendRecordEx(1);\n"
    "  d.CurrentRecord.AddValue(\"Sum\", \"1\");\n"
    "  d.CurrentRecord.AddValue(\"SUM\", \"2\");\n"
    "  d.AppendRecordEx(0);\n  d.AppendRecordEx(3);\n"
    "  count = d.Count;\n"
    "  sum = d.Records[0].GetValue(\"sum\");\n"
    "  found = d.Records[1].FindValue(\"Sum\");\n"
    "  d.First();\n  d.Next();\n  d.SkipNextEmpty();\n  level = d.Level;\n"
    "  d.Next();\n  eof = d.Eof;\n"
    // Field markers from the current record, then from the report-wide values.
    "  d.Values.AddValue(\"Title\", \"Year\");\n"
    "  h.Src.RVData.AddNL(\"Total: [#Sum]\", 0, 0);\n"
    "  h.Src.RVData.AddNL(\"Report: [#Title][#None]\", 0, 0);\n"
    "  RVAppendItems(h.Dest.RVData, h.Src.RVData, 0, -1);\n"
    "  d.First();\n"
    "  RVReplaceFieldsRec(d, h.Dest.RVData, -1);\n"
    "  items = h.Dest.RVData.ItemCount;\n"
    "  line1 = h.Dest.RVData.GetItemText(0);\n"
    "  line2 = h.Dest.RVData.GetItemText(1);\n"
    // Two pages, browsed there and back.
    "  h.Src.Clear();\n  h.Src.RVData.AddNL(\"Page A\", 0, 0);\n  h.Src.SaveRVF(\"%DIR%a.rvf\", false);\n"
    "  h.Src.Clear();\n  h.Src.RVData.AddNL(\"Page B\", 0, 0);\n  h.Src.SaveRVF(\"%DIR%b.rvf\", false);\n"
    "  loaded = Browser1.LoadFromFile(\"%DIR%a.rvf\");\n"
    "  first = RichView1.RVData.GetItemText(0);\n"
    "  went = Browser1.GotoFile(\"b.rvf\");\n"
    "  second = RichView1.RVData.GetItemText(0);\n"
    "  current = Browser1.GetCurrentFileName();\n"
    "  Browser1.Back();\n"
    "  back = RichView1.RVData.GetItemText(0) + \" \" + Browser1.GetCurrentFileName();\n"
    "  blank = Browser1.LoadFromFile(\"\");\n"
    // The XML-in-blob settings; without links its operations do nothing.
    "  XMLFields1.MasterFieldNames = \"ID\";\n"
    "  XMLFields1.BlobFieldNames = \"DOCID\";\n"
    "  names = XMLFields1.MasterFieldNames + \";\" + XMLFields1.BlobFieldNames;\n"
    "  XMLFields1.AutoUpdate = true;\n  active = XMLFields1.AutoUpdate;\n"
    "  exists = XMLFields1.ExistsXMLTable();\n"
    "  created = XMLFields1.CreateXMLTable(\"orders\");\n"
    "}\n}\n";

// Replaces each occurrence from left to right. `what` must not be empty: find would then match at
// every position and the loop would not end.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that itself contains `what` is
  // not expanded again. With "/t/" for "%DIR%", "%DIR%a.rvf" becomes "/t/a.rvf" and the next
  // search starts at index 3, the "a".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

TEST(ZrunReportObjects, BrowserDataObjectAndXmlFieldsFromAMacro) {
  const zottest::TempDir scratch("zot-zrun-rptobj");
  const fs::path& dir = scratch.path();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before zrun reads it. The slash is added because the macro writes file names directly after
  // %DIR%.
  std::ofstream(dir / "pages.z", std::ios::binary) << Replace(kRptObjSource, "%DIR%", dir.string() + "/");
  {
    // The inner block destroys the output stream before zrun starts, so the form file is complete
    // by then. It shares the base name "pages" with the source that uses it.
    TStringStream input(kRptObjForm);
    TFileStream output((dir / "pages.DFM").string(), fmCreate);
    ObjectTextToResource(input, output);
  }
  std::string out;
  // Only standard output is captured, so diagnostics cannot disturb the exact comparison below.
  // The single quotes let the paths contain spaces.
  FILE* pipe =
      ::popen(("'" + std::string(ZRUN_PATH) + "' exec '" + (dir / "pages.z").string() + "' 2>/dev/null").c_str(),
              "r");
  ASSERT_NE(pipe, nullptr);
  // fread does not terminate the buffer, so each block is appended with its length. Reading until
  // it returns 0 drains the pipe before pclose waits for the child.
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // pclose returns a wait status, not an exit code, so WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // After Back the browser reports the full path that LoadFromFile was given, whereas after
  // GotoFile("b.rvf") it reports just that name.
  const std::string a = dir.string() + "/a.rvf";
  // "SUM" overwrites "Sum" because value names ignore case, hence sum = "2" and "Total: 2". First
  // and Next reach the empty second record, SkipNextEmpty moves on to the one appended with 3,
  // hence level = 3, and one more Next gives eof. [#Title] comes from the report-wide values, and
  // the unknown [#None] leaves no text.
  EXPECT_EQ(out,
            "PagesForm = TForm\nRVStyle1 = TRVStyle\nRichView1 = TRichView\nBrowser1 = TRichViewBrowser\n"
            "XMLFields1 = TXMLFields\nd = TDataObject\nh = TRichViewHolder\n"
            "count = 3\nlevel = 3\nitems = 2\n"
            "eof = true\nfound = false\nloaded = true\nwent = true\nblank = true\nexists = false\n"
            "created = true\nactive = true\n"
            "sum = \"2\"\nline1 = \"Total: 2\"\nline2 = \"Report: Year\"\nfirst = \"Page A\"\nsecond = \"Page B\"\n"
            "current = \"b.rvf\"\nback = \"Page A " +
                a + "\"\nnames = \"ID;DOCID\"\n");
}

}  // namespace
