// preview_shots: a picture of the report window's preview tab.
//   preview_shots OUTDIR
// Builds a report of 150 records through BuildReport (a title, a band per
// record and a total), opens it in the report window from its build record,
// switches to the preview tab and writes preview.png (page 2 of the pages,
// with the title, page number, date and product line decorations).
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bindings/registration.h"
#include "bindings/s_utils_env.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "reports/dr_utils.h"
#include "reports/rp_edit.h"
#include "reports/rp_prev.h"
#include "tests/common/tempdir.h"
#include "tests/reports/runcaller.h"
#include "tests/reports/taskenv.h"

namespace fs = std::filesystem;

namespace {

// The macro that fills the data. Names given to AddValue must match the template's markers: Title
// and Total go into the report-wide values, Name and Sum into each record. Record i has the sum i
// * 125, so the total is 125 * 11325 = 1415625. The file name passed to BuildReport must be the
// one the template is saved under.
const char* const kCaller =
    "module\n{\n"
    "var TDataObject d;\n"
    "extfunc integer Go(variant ref data)\n{\n"
    "  var integer i;\n  var integer total;\n"
    "  i = 1;\n  total = 0;\n"
    "  d.Values.AddValue(\"Title\", \"Продажи за год\");\n"
    "  while (i <= 150)\n  {\n"
    "    d.AppendRecordEx(1);\n"
    "    d.CurrentRecord.AddValue(\"Name\", \"Покупатель \" + IntToStr(i));\n"
    "    d.CurrentRecord.AddValue(\"Sum\", IntToStr(i * 125));\n"
    "    total = total + i * 125;\n"
    "    i = i + 1;\n  }\n"
    "  d.Values.AddValue(\"Total\", IntToStr(total));\n"
    "  return BuildReport(\"yearly.rvf\", \"Продажи за год\", d, data, 0);\n}\n"
    "}\n";

}  // namespace

// Saves a template through the report editor, runs the macro against it, then drives the resulting
// window to its second page and grabs it. Returns 2 when OUTDIR is missing.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: preview_shots OUTDIR\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  // Qt needs its application object before any widget is created, so this precedes the first
  // ReportEditor() call.
  InitApplication(argc, argv);
  RegisterRichViewClasses();
  const zottest::TempDir scratch("zot-preview-shots");
  const fs::path& task = scratch.path();
  for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys"})
    fs::create_directories(task / d);
  ScratchTaskEnvironment env(task);
  SetUtilityEnvironment(&env);
  SetDirectorySource([&](int k) { return env.Directory(k); });

  // The template: a heading, one band line per record, the total.
  TfmReportEditor* editor = ReportEditor();
  editor->OpenEditor("");
  TCustomRVData* doc = editor->RichViewEdit1->RVData();
  const int mark = EnsureMarkStyle(editor->RVStyle1);
  doc->AddNL("[#Title]", 1, 1);
  // The band number matches the level 1 given to AppendRecordEx. The line between the two markers
  // is repeated for each of the 150 records, while the title and total lie outside and appear
  // once.
  doc->AddNL(BandBeginMarker(1), mark, 0);
  // The source literals are UTF-8 but the document holds ANSI text, so Cyrillic lines are
  // converted first.
  doc->AddNL(AnsiFromUtf8("[#Name] — [#Sum] руб."), 0, 0);
  doc->AddNL(BandEndMarker(1), mark, 0);
  doc->AddNL(AnsiFromUtf8("Итого: [#Total] руб."), 2, 0);
  editor->RichViewEdit1->Format();
  // Saved into the same Macro folder that is handed to RunReportCaller below.
  editor->RichViewEdit1->SaveRVF((task / "Macro" / "yearly.rvf").string());
  editor->RichViewEdit1->SetModified(false);

  const int result = RunReportCaller(task / "Macro", kCaller);

  TfmReportEditor* shown = ReportEditor();
  shown->SetWindowState(wsNormal);
  shown->SetBounds(0, 0, 900, 720);
  shown->Show();
  // Lets the queued show and resize events run before the tab is switched.
  for (int i = 0; i < 10; ++i) Application->ProcessMessages();
  shown->PageControl1->SetActivePageIndex(1);
  // In the VCL, setting the page index from code does not raise the tab control's change event, so
  // the preview is told directly.
  shown->Preview->TabChanged(1);
  // Moves from page 1 to page 2, the page wanted in the picture.
  shown->Preview->acNextPage->Execute();
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  std::printf("BuildReport result %d, %d pages, page %d, %s | %s | %s\n", result, shown->Preview->PageCount(),
              shown->Preview->RVPrintPreview1->PageNo(),
              Utf8FromAnsi(shown->Preview->StatusBar1->Panels()->Items(0)->Text()).c_str(),
              Utf8FromAnsi(shown->Preview->StatusBar1->Panels()->Items(1)->Text()).c_str(),
              Utf8FromAnsi(shown->Preview->StatusBar1->Panels()->Items(2)->Text()).c_str());
  // grab() renders the widget itself, so other windows on the screen do not get into the picture.
  shown->Widget()->grab().save(QString::fromStdString((out / "preview.png").string()));
  // env is a local of main, so the global pointer to it is cleared before shutdown and before env
  // is destroyed.
  SetUtilityEnvironment(nullptr);
  DoneApplication();
  return 0;
}
