// report_shots: pictures of the report window for the documentation.
//   report_shots OUTDIR
// Writes editor.png (a template with band markers, a code block and a table
// with a row band, in the report window) and report.png (the report built
// from that template over 30 records through BuildReport, shown by the
// report window from its build record), and the report window's dialogs:
// code.png (the code block dialog), pagesetup.png, reportlist.png (the
// saved reports after the build) and tablecalc.png (three columns), and the
// window's "Вставка" menu (insertmenu.png) and its first band submenu
// (bandmenu.png), its "Абзац" and "Таблица" menus (paramenu.png,
// tablemenu.png) and the paragraph dialog (paragraph.png).
#include <QMenu>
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
#include "platform/packs/rx/rxspin.h"
#include "platform/vcl/grids.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "reports/dr_utils.h"
#include "reports/rp_cded.h"
#include "reports/rp_edit.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"
#include "reports/rp_propdlg.h"
#include "reports/tbl_calc.h"
#include "tests/common/tempdir.h"
#include "tests/reports/runcaller.h"
#include "tests/reports/taskenv.h"

namespace fs = std::filesystem;

namespace {

fs::path g_task;

const char* const kCaller =
    "module\n{\n"
    "var TDataObject d;\n"
    "extfunc integer Go(variant ref data)\n{\n"
    "  var integer i;\n  var integer total;\n"
    "  i = 1;\n  total = 0;\n"
    "  d.Values.AddValue(\"Title\", \"Продажи за квартал\");\n"
    "  while (i <= 30)\n  {\n"
    "    d.AppendRecordEx(1);\n"
    "    d.CurrentRecord.AddValue(\"Name\", \"Покупатель \" + IntToStr(i));\n"
    "    d.CurrentRecord.AddValue(\"Sum\", IntToStr(i * 125));\n"
    "    total = total + i * 125;\n"
    "    i = i + 1;\n  }\n"
    "  d.Values.AddValue(\"Total\", IntToStr(total));\n"
    "  return BuildReport(\"sales.rvf\", \"Продажи за квартал\", d, data, 0);\n}\n"
    "}\n";

void Grab(TForm* form, const fs::path& file) {
  form->SetWindowState(wsNormal);
  form->SetBounds(0, 0, 900, 640);
  form->Show();
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  form->Widget()->grab().save(QString::fromStdString(file.string()));
}

// A dialog as it shows, without running it modally.
void GrabDialog(TForm* form, const fs::path& file) {
  form->Show();
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  form->Widget()->grab().save(QString::fromStdString(file.string()));
  form->Hide();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: report_shots OUTDIR\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  InitApplication(argc, argv);
  RegisterRichViewClasses();
  const zottest::TempDir scratch("zot-report-shots");
  g_task = scratch.path();
  for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys"})
    fs::create_directories(g_task / d);
  ScratchTaskEnvironment env(g_task);
  SetUtilityEnvironment(&env);
  SetDirectorySource([&](int k) { return env.Directory(k); });

  // The template, written in the report window's own document.
  TfmReportEditor* editor = ReportEditor();
  editor->OpenEditor("");
  TCustomRVData* doc = editor->RichViewEdit1->RVData();
  const int mark = EnsureMarkStyle(editor->RVStyle1);
  const int code = EnsureCodeStyle(editor->RVStyle1);
  doc->AddNL(AnsiFromUtf8("Отчет: [#Title]"), 1, 1);
  doc->AddNL(BandBeginMarker(1), mark, 0);
  doc->AddNL(AnsiFromUtf8("[#Name] — [#Sum] руб."), 0, 0);
  doc->AddNL(BandEndMarker(1), mark, 0);
  TRVTableItemInfo* table = doc->AddTable(3, 2);
  table->BorderWidth = 1;
  table->CellBorderWidth = 1;
  table->Cells(0, 0)->AddNL(AnsiFromUtf8("Покупатель"), 2, 0);
  table->Cells(0, 1)->AddNL(AnsiFromUtf8("Сумма"), 2, 0);
  table->Cells(1, 0)->AddNL(RowBandMarker(1), mark, 0);
  table->Cells(1, 0)->AddNL("[#Name]", 0, -1);
  table->Cells(1, 1)->AddNL("[#Sum]", 0, 0);
  table->Cells(2, 0)->AddNL(AnsiFromUtf8("Итого"), 2, 0);
  table->Cells(2, 1)->AddNL("[#Total]", 2, 0);
  WriteCodeBlock(*doc, -1, -1, doc->ItemCount(), code, "", AnsiFromUtf8("// строка кода отчета\r\n"));
  doc->AddNL(AnsiFromUtf8("Итого: [#Total] руб."), 2, 0);
  editor->RichViewEdit1->Format();
  editor->RichViewEdit1->SaveRVF((g_task / "Macro" / "sales.rvf").string());
  editor->SetCaption(AnsiFromUtf8("Шаблон: sales.rvf"));
  Grab(editor, out / "editor.png");
  // The insert menu and its first band submenu, opened.
  for (int i = 0; i < editor->MainMenu1->Items()->Count(); ++i) {
    TMenuItem* top = editor->MainMenu1->Items()->Items(i);
    if (top->Caption() != AnsiFromUtf8("Вставка") || !top->SubMenu()) continue;
    auto shot = [](QMenu* menu, const fs::path& file) {
      menu->popup(QPoint(40, 40));
      for (int k = 0; k < 20; ++k) Application->ProcessMessages();
      menu->grab().save(QString::fromStdString(file.string()));
      menu->hide();
    };
    shot(top->SubMenu(), out / "insertmenu.png");
    for (int k = 0; k < top->Count(); ++k)
      if (top->Items(k)->SubMenu()) {
        shot(top->Items(k)->SubMenu(), out / "bandmenu.png");
        break;
      }
  }
  // The paragraph and table menus, opened.
  for (int i = 0; i < editor->MainMenu1->Items()->Count(); ++i) {
    TMenuItem* top = editor->MainMenu1->Items()->Items(i);
    const char* file = top->Caption() == AnsiFromUtf8("Абзац")     ? "paramenu.png"
                       : top->Caption() == AnsiFromUtf8("Таблица") ? "tablemenu.png"
                                                                   : nullptr;
    if (!file || !top->SubMenu()) continue;
    top->SubMenu()->popup(QPoint(40, 40));
    for (int k = 0; k < 20; ++k) Application->ProcessMessages();
    top->SubMenu()->grab().save(QString::fromStdString((out / file).string()));
    top->SubMenu()->hide();
  }
  {
    // The paragraph dialog as it shows for the caret's paragraph.
    ItemPropsAnswer = [&](TfmItemProps& f) {
      GrabDialog(&f, out / "paragraph.png");
      return false;
    };
    if (auto* para = dynamic_cast<TBasicAction*>(editor->FindComponent("rvActionParagraph1"))) para->Execute();
    ItemPropsAnswer = nullptr;
  }
  {
    // A document with the paragraph and text effects (format.png): a framed
    // paragraph, a numbered list, overlined and all-capital text.
    TfmReportEditor fx(nullptr);
    fx.OpenEditor("");
    TRVStyle* sheet = fx.RVStyle1;
    TParaInfo* framed = sheet->ParaStyles()->Add();
    framed->BorderWidth = 2;
    framed->BorderColor = clRed;
    framed->SpaceBefore = 4;
    framed->SpaceAfter = 4;
    TParaInfo* numbered = sheet->ParaStyles()->Add();
    numbered->ListKind = rvlNumber;
    TParaInfo* bullets = sheet->ParaStyles()->Add();
    bullets->ListKind = rvlBullet;
    TFontInfo* over = sheet->TextStyles()->Add();
    over->Overline = true;
    over->Size = 12;
    TFontInfo* caps = sheet->TextStyles()->Add();
    caps->AllCaps = true;
    caps->Size = 12;
    const int np = sheet->ParaStyles()->Count(), nt = sheet->TextStyles()->Count();
    TCustomRVData* d = fx.RichViewEdit1->RVData();
    d->AddNL(AnsiFromUtf8("Абзац в рамке"), 0, np - 3);
    for (const char* line : {"Первый пункт", "Второй пункт", "Третий пункт"}) d->AddNL(AnsiFromUtf8(line), 0, np - 2);
    d->AddNL(AnsiFromUtf8("Маркер"), 0, np - 1);
    d->AddNL(AnsiFromUtf8("Надчеркнутый текст"), nt - 2, 0);
    d->AddNL(AnsiFromUtf8("все прописные"), nt - 1, 0);
    fx.RichViewEdit1->Format();
    fx.SetCaption(AnsiFromUtf8("format.rvf"));
    Grab(&fx, out / "format.png");
    fx.RichViewEdit1->SetModified(false);
    fx.Hide();
  }
  editor->RichViewEdit1->SetModified(false);

  // The build, which ends in the report window through its build record.
  const int result = RunReportCaller(g_task / "Macro", kCaller);
  std::printf("BuildReport result %d\n", result);
  Grab(ReportEditor(), out / "report.png");

  {
    TfmEnterZCode code(nullptr);
    code.SetCaption(AnsiFromUtf8("Определеные функции"));
    for (const char* line : {"integer Percent(integer part, integer whole)", "{", "  if (whole == 0) return 0;",
                             "  return part * 100 / whole;", "}"})
      code.Memo1->Lines()->Add(line);
    GrabDialog(&code, out / "code.png");
  }
  {
    TfmPageSetup setup(nullptr);
    TPageSetupValues v;
    v.Load(ReportEditor()->Page);
    setup.SetValues(v);
    GrabDialog(&setup, out / "pagesetup.png");
  }
  {
    TfmReportList list(nullptr);
    list.FillList();
    GrabDialog(&list, out / "reportlist.png");
  }
  {
    TfmTableCalc calc(nullptr);
    calc.edCols->SetValue(3);
    GrabDialog(&calc, out / "tablecalc.png");
    // A percent typed as 0: the label names the column, its markup read.
    calc.Show();
    calc.StringGrid1->SetCells(1, 2, "0");
    calc.StringGrid1->OnSetEditText(calc.StringGrid1, 1, 2, "0");
    for (int i = 0; i < 20; ++i) Application->ProcessMessages();
    calc.Widget()->grab().save(QString::fromStdString((out / "tablecalc-error.png").string()));
    calc.Hide();
  }
  SetUtilityEnvironment(nullptr);
  DoneApplication();
  return 0;
}
