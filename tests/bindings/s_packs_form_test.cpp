// The pack bindings driven by a macro through its form: a page control, a
// check-list box, a chart with two series, an RX date edit, a rich-text view
// that loads a document the macro wrote, and a report previewed through the
// program's preview into a PDF file; the guarded callbacks' failure values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bindings/bindkit.h"
#include "bindings/s_qrep.h"
#include "macro/runtime/rres.h"
#include "platform/packs/flash/flash.h"
#include "platform/qr/qrprntr.h"
#include "platform/qr/quickrpt.h"
#include "platform/rtl/component.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/stdctrls.h"
#include "reports/prn_view.h"
#include "shell/prn_prgs.h"
#include "tests/bindings/macrorun.h"

// Qt last: its keyword macros would meet the compiler headers above.
#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

// Text form that is compiled together with kPackSource; the macro reaches a component by its
// object name. Sheets take their page numbers from the order written here, so TabSheet1 is 0 and
// TabSheet3 is 2, and ActivePage names TabSheet2 before that sheet has been read. The expected
// notes depend on this order, on the captions and on the active sheet.
const char* const kPackForm = R"(object PackForm: TForm
  Caption = 'Packs'
  ClientWidth = 640
  ClientHeight = 480
  Visible = False
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 300
    Height = 200
    ActivePage = TabSheet2
    object TabSheet1: TTabSheet
      Caption = 'One'
    end
    object TabSheet2: TTabSheet
      Caption = 'Two'
    end
    object TabSheet3: TTabSheet
      Caption = 'Three'
    end
  end
  object CheckList1: TCheckListBox
    Left = 310
    Top = 0
    Width = 120
    Height = 80
  end
  object Chart1: TChart
    Left = 0
    Top = 210
    Width = 300
    Height = 200
    Title.Text.Strings = (
      'Sales')
    object Series1: TLineSeries
      ParentChart = Chart1
      Title = 'Line'
    end
    object Series2: TBarSeries
      ParentChart = Chart1
      Title = 'Bars'
    end
  end
  object DateEdit1: TDateEdit
    Left = 310
    Top = 90
    Width = 121
    Height = 21
  end
  object ComboEdit1: TComboEdit
    Left = 310
    Top = 120
    Width = 121
    Height = 21
  end
  object RVStyle1: TRVStyle
  end
  object RichView1: TRichView
    Left = 310
    Top = 150
    Width = 200
    Height = 100
    Style = RVStyle1
  end
  object RichView2: TRichView
    Left = 310
    Top = 260
    Width = 200
    Height = 100
    Style = RVStyle1
  end
  object Flash1: TFlash
    Left = 520
    Top = 0
    Width = 100
    Height = 100
  end
  object QuickRep1: TQuickRep
    Left = 0
    Top = 420
    Width = 794
    Height = 1123
    ReportTitle = 'Designed'
    object DetailBand1: TQRBand
      Left = 0
      Top = 0
      Width = 794
      Height = 40
      BandType = rbDetail
      object QRLabel1: TQRLabel
        Left = 10
        Top = 5
        Width = 200
        Height = 17
        Caption = 'Body'
      end
    end
  end
end
)";

// One module for the tests that compile Packs: a test calls an extfunc by name and compares what
// Note and NoteObject recorded, in call order, so an added or moved Note shifts the indices used
// below. data brings a file path in or takes a value out. kept receives the result of calls such
// as SelectNextPage or Clear, to be compared with the object's own reference.
const char* const kPackSource = R"(program("Packs", 1)
{
uses form;
var variant kept;
var date d;

extfunc integer Pages(variant ref data)
{
  Note(PageControl1.PageCount);
  Note(PageControl1.PageIndex);
  NoteObject(PageControl1.ActivePage);
  NoteObject(PageControl1.Pages[5]);
  NoteObject(PageControl1.Pages[-1]);
  NoteObject(TabSheet2);
  PageControl1.PageIndex = 3;
  Note(PageControl1.PageIndex);
  PageControl1.PageIndex = 2;
  Note(PageControl1.ActivePage.Caption);
  kept = PageControl1.SelectNextPage(false);
  Note(kept);
  NoteObject(PageControl1);
  Note(PageControl1.PageIndex);
  Note(TabSheet3.PageIndex);
  TabSheet1.Caption = "Первая";
  Note(PageControl1.Pages[0].Caption);
  return 0;
}

extfunc integer Checks(variant ref data)
{
  CheckList1.Items.CommaText = "a,b,c";
  CheckList1.Checked[0] = true;
  CheckList1.State[1] = 2;
  CheckList1.Checked[-1] = true;
  CheckList1.Checked[3] = true;
  CheckList1.State[3] = 1;
  CheckList1.State[2] = 7;
  Note(CheckList1.Checked[0]);
  Note(CheckList1.State[1]);
  Note(CheckList1.Checked[1]);
  Note(CheckList1.Checked[-1]);
  Note(CheckList1.Checked[3]);
  Note(CheckList1.State[3]);
  Note(CheckList1.State[2]);
  Note(CheckList1.Items.Count);
  return 0;
}

extfunc integer Charts(variant ref data)
{
  Note(Chart1.SeriesCount());
  Note(Series1.AddXY(1.5, 2.0, "a", 255));
  Note(Series1.AddXY(2.5, 4.0, "b", 255));
  Note(Series1.Count());
  Note(Series2.Add(10.0, "x", clTeeColor));
  Note(Series2.Add(20.0, "y", clTeeColor));
  Note(Series2.Add(30.0, "z", clTeeColor));
  Note(Chart1.Series[1].Count());
  Note(Chart1.Series[0].Title);
  Note(Chart1.Title.Text.Strings[0]);
  Chart1.Legend.Visible = false;
  Note(Chart1.Legend.Visible);
  kept = Series1.Clear();
  Note(kept);
  NoteObject(Series1);
  Note(Series1.Count());
  Note(Chart1.SaveToBitmapFile(VariantToStr(data)));
  return 0;
}

extfunc integer PrinterSetup(variant ref data)
{
  Note(Chart1.PrinterSetup());
  return 0;
}

extfunc integer SeriesOutOfRange(variant ref data)
{
  data = Chart1.Series[Chart1.SeriesCount()].Title;
  return 0;
}

extfunc integer SaveToMissingDirectory(variant ref data)
{
  Note(Chart1.SaveToBitmapFile(VariantToStr(data)));
  Note(GetLastError());
  return 0;
}

extfunc integer Dates(variant ref data)
{
  d = EncodeDate(2024, 3, 15);
  DateEdit1.Date = d;
  Note(DateEdit1.Date == d);
  Note(DateEdit1.Date == EncodeDate(2024, 3, 16));
  DateEdit1.DirectInput = false;
  Note(DateEdit1.DirectInput);
  DateEdit1.ReadOnly = true;
  Note(DateEdit1.ReadOnly);
  return 0;
}

extfunc integer DateReadOnlyOnComboEdit(variant ref data)
{
  data = ToObject("TDateEdit", ComboEdit1).ReadOnly;
  return 0;
}

extfunc integer RichText(variant ref data)
{
  RichView1.RVData.AddNL("Заголовок", 0, 0);
  kept = RichView1.RVData.AddNLTagStr("Второй", 0, 0, "метка");
  Note(kept);
  NoteObject(RichView1.RVData);
  RichView1.RVData.AddBreakEx(2, rvbsLine, clRed);
  RichView1.RVData.AddTable(2, 3);
  RichView1.RVData.GetLastItemAsTable().Cells[1][2].AddNL("ячейка", 0, 0);
  RichView1.RVData.GetLastItemAsTable().BorderWidth = 1;
  RichView1.RVData.GetLastItemAsTable().Cells[0][0].VisibleBorders.Top = false;
  RichView1.Format();
  Note(RichView1.SaveRVF(VariantToStr(data), false));
  Note(RichView2.LoadRVF(VariantToStr(data)));
  Note(RichView2.RVData.ItemCount);
  Note(RichView2.RVData.GetItemText(0));
  Note(RichView2.RVData.GetItemTagStr(1));
  Note(RichView2.RVData.GetItemStyle(2));
  NoteObject(RichView2.RVData.GetItemAsTable(0));
  Note(RichView2.RVData.GetItemAsTable(3).Cells[1][2].GetItemText(0));
  Note(RichView2.RVData.GetItemAsTable(3).BorderWidth);
  Note(RichView2.RVData.GetItemAsTable(3).Cells[0][0].VisibleBorders.Top);
  Note(RichView2.RVData.GetItemNo(RichView2.RVData.GetLastItem()));
  return 0;
}

extfunc integer RichTextMissingFile(variant ref data)
{
  Note(RichView2.LoadRVF(VariantToStr(data)));
  Note(GetLastError());
  return 0;
}

extfunc integer LastItemOfEmpty(variant ref data)
{
  RichView1.Clear();
  NoteObject(RichView1.RVData.GetLastItem());
  return 0;
}

extfunc integer Report(variant ref data)
{
  QuickRep1.ReportTitle = "Отчет макроса";
  QRLabel1.Caption = "Привет";
  QRLabel1.Alignment = 2;
  Note(QRLabel1.Alignment);
  QRLabel1.Alignment = 9;
  Note(QRLabel1.Alignment);
  kept = QuickRep1.Preview();
  Note(kept);
  NoteObject(QuickRep1);
  Note(QuickRep1.ReportTitle);
  return 0;
}

extfunc integer Flash(variant ref data)
{
  Note(Flash1.LoadMovie("movie.swf"));
  Note(Flash1.IsPlaying());
  Note(Flash1.Play());
  Note(Flash1.IsPlaying());
  Note(Flash1.TotalFrames);
  return 0;
}

main { }
}
)";

// Adds to the macro runner a way to act while a macro call is blocked in a modal window, and file
// paths inside the run's directory.
class PackMacro : public testmacro::MacroRun {
 protected:
  // Runs `step` from the event loop every 10 ms until it answers true.
  static void Every(std::function<bool()> step) {
    // The timer has no parent; it goes away only through the deleteLater below. A step that never
    // answers true therefore keeps its timer firing after the test.
    auto* t = new QTimer;
    // step is copied into the handler, so it outlives this function. What a step captures by
    // reference must itself live until the step has answered true.
    QObject::connect(t, &QTimer::timeout, [t, step] {
      // deleteLater only queues the deletion for the event loop, which is why the timer can still
      // be stopped after it.
      if (step()) t->deleteLater(), t->stop();
    });
    // Nothing runs until an event loop does, so a test arms its steps before the macro call that
    // opens the window.
    t->start(10);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
};

// Three sheets, the second one active. The macro reads and writes indices outside 0..2 and expects
// no error, in contrast to the chart's series index.
TEST_F(PackMacro, PageControlByNumberWithAbsorbedBadIndices) {
  Compile("Packs", kPackSource, kPackForm);
  Call("Packs", "Pages");
  const auto& n = testmacro::Notes();
  // Fatal, because the lines below index into the notes.
  ASSERT_EQ(n.size(), 13u);
  EXPECT_EQ(n[0], "3");
  EXPECT_EQ(n[1], "1");
  EXPECT_EQ(n[2], n[5]);  // the active page is the second sheet
  EXPECT_EQ(n[3], n[5]);  // Pages[5] falls back to it
  EXPECT_EQ(n[4], n[5]);  // and Pages[-1]
  EXPECT_EQ(n[6], "1");   // PageIndex = 3 changed nothing
  EXPECT_EQ(n[7], "Three");
  EXPECT_EQ(n[8], n[9]);  // SelectNextPage writes nothing
  // SelectNextPage(false) went backwards: PageIndex = 2 had made the third sheet active, and one
  // step back gives 1.
  EXPECT_EQ(n[10], "1");
  EXPECT_EQ(n[11], "2");
  EXPECT_EQ(n[12], "Первая");
}

// The list holds a, b and c, so the valid indices are 0 to 2; the macro also writes at -1 and 3.
TEST_F(PackMacro, CheckListIndicesOutsideTheItemsAreAbsorbed) {
  Compile("Packs", kPackSource, kPackForm);
  Call("Packs", "Checks");
  // Item 1 was given state 2, which reads back as 2 yet does not count as checked. Reads at -1 and
  // 3 yield false or 0 although they were written before. State 7 on item 2 is not taken, so it
  // stays 0, and the item count is still 3.
  const std::vector<std::string> want = {"true", "2", "false", "false", "false", "0", "0", "3"};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(PackMacro, ChartWithTwoSeries) {
  Compile("Packs", kPackSource, kPackForm);
  const std::string bmp = Path("chart.bmp");
  // Macro strings are ANSI, hence the conversion of the path; the same file is opened again below
  // through its UTF-8 name.
  Call("Packs", "Charts", Variant(AnsiFromUtf8(bmp)));
  const auto& n = testmacro::Notes();
  ASSERT_EQ(n.size(), 15u);
  const std::vector<std::string> head(n.begin(), n.begin() + 11);
  // Two series; AddXY returns the new point's index, 0 then 1, and Count gives 2; the three Add
  // calls on the bars return 0, 1, 2 and Count gives 3. Then come the first series' title, the
  // chart's title and the hidden legend.
  const std::vector<std::string> want = {"2", "0", "1", "2", "0", "1", "2", "3", "Line", "Sales", "false"};
  EXPECT_EQ(head, want);
  EXPECT_EQ(n[11], n[12]);  // Clear writes nothing
  EXPECT_EQ(n[13], "0");
  EXPECT_EQ(n[14], "true");
  std::ifstream file(bmp, std::ios::binary);
  char magic[2] = {};
  file.read(magic, 2);
  // A bitmap file starts with BM. If the file could not be opened, magic keeps its zeros and the
  // comparison fails.
  EXPECT_EQ(std::string(magic, 2), "BM");
  // The macro asks for Series[SeriesCount()], one past the end: with two series that is index 2,
  // the number in the message. This index raises instead of falling back.
  EXPECT_NE(CallError("Packs", "SeriesOutOfRange").find("List index out of bounds (2)"), std::string::npos);
}

TEST_F(PackMacro, ChartSaveFailureIsKeptAsTheLastError) {
  Compile("Packs", kPackSource, kPackForm);
  // The directories in this path are never created, so the save has to fail.
  Call("Packs", "SaveToMissingDirectory", Variant(AnsiFromUtf8(Path("no/such/dir/chart.bmp"))));
  const auto& n = testmacro::Notes();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0], "false");
  EXPECT_FALSE(n[1].empty());
  // The text GetLastError gave the macro is also the single one the host received under 1006.
  EXPECT_EQ(HostTexts(1006), std::vector<std::string>{n[1]});
}

// PrinterSetup blocks inside a modal dialog, so the answer comes from a timer step armed before
// the call. Each round arms a new step, as the previous one ended when it found its dialog.
TEST_F(PackMacro, ChartPrinterSetupAnswersTheDialog) {
  Compile("Packs", kPackSource, kPackForm);
  for (bool confirm : {false, true}) {
    Every([confirm] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The dialog is not up yet: answer false and look again at the next tick.
      if (!dialog) return false;
      confirm ? dialog->accept() : dialog->reject();
      return true;
    });
    Call("Packs", "PrinterSetup");
  }
  // Notes pile up over both calls: the rejected dialog first, then the accepted one.
  const std::vector<std::string> want = {"false", "true"};
  EXPECT_EQ(testmacro::Notes(), want);
}

TEST_F(PackMacro, RxDateEdit) {
  Compile("Packs", kPackSource, kPackForm);
  Call("Packs", "Dates");
  // The date set equals d and differs from the next day; DirectInput and ReadOnly read back as
  // written.
  const std::vector<std::string> want = {"true", "false", "false", "true"};
  EXPECT_EQ(testmacro::Notes(), want);
  // The macro addresses a TComboEdit as a TDateEdit. TComboEdit has a ReadOnly of its own, but the
  // call still ends in the cast error.
  EXPECT_NE(CallError("Packs", "DateReadOnlyOnComboEdit").find(Utf8FromAnsi(AnsiString(Rres::ABadCast))),
            std::string::npos);
}

// The macro fills RichView1, saves it, loads the file into RichView2 and reads from the second
// view, so the values after the load have been through the file.
TEST_F(PackMacro, RichTextViewLoadsTheDocumentItWrote) {
  Compile("Packs", kPackSource, kPackForm);
  Call("Packs", "RichText", Variant(AnsiFromUtf8(Path("doc.rvf"))));
  const auto& n = testmacro::Notes();
  ASSERT_EQ(n.size(), 13u);
  EXPECT_EQ(n[0], n[1]);  // an Add method yields the data's reference
  const std::vector<std::string> tail(n.begin() + 2, n.end());
  // Save and load succeed, then four items: 0 is the heading, 1 the text with the tag, 2 the break
  // with style -1, 3 the table. Item 0 asked for as a table is noted as 0, no object. Next come
  // the text of cell [1][2], the border width 1, the hidden top border of cell [0][0], and 3 as
  // the last item's number.
  const std::vector<std::string> want = {"true", "true",   "4", "Заголовок", "метка", "-1",
                                         "0",    "ячейка", "1", "false",     "3"};
  EXPECT_EQ(tail, want);
}

// A file that cannot be read gives false and a last error; a bad item index stops the macro with
// an exception.
TEST_F(PackMacro, RichTextFileErrorsAreGuardedAndIndexErrorsAreNot) {
  Compile("Packs", kPackSource, kPackForm);
  Call("Packs", "RichTextMissingFile", Variant(AnsiFromUtf8(Path("missing.rvf"))));
  const auto& n = testmacro::Notes();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0], "false");
  EXPECT_NE(n[1].find("missing.rvf"), std::string::npos);
  // After Clear the last item's index is 0 - 1, the -1 seen in the message.
  EXPECT_NE(CallError("Packs", "LastItemOfEmpty").find("List index out of bounds (-1)"), std::string::npos);
}

// Preview blocks the macro, so two timer steps play the user: the first presses Next in the
// progress dialog, the second waits for the preview, writes the PDF and closes it. Closing lets
// the first step return, and then the macro goes on.
TEST_F(PackMacro, ReportPreviewedIntoPdf) {
  Compile("Packs", kPackSource, kPackForm);
  SetReportPreviewer(PreviewReport);
  const std::string pdf = Path("report.pdf");
  int pages = 0;
  AnsiString title;
  TPrnProgress* dlg = PrnProgress();
  // Both steps capture locals by reference; those stay alive because Call below does not return
  // before the preview has closed.
  Every([&] {
    if (!dlg->Visible()) return false;
    dlg->acNext->Execute();  // returns when the preview closes
    return true;
  });
  Every([&] {
    TPrnPreview* w = PrnPreview();
    // The order of the tests matters: the report pointer is checked before its state is read.
    // Until the report is qrAvailable the page count is not taken.
    if (!w->Visible() || !w->Report() || w->Report()->State() != qrAvailable || !w->Printer()) return false;
    pages = w->Printer()->PageCount();
    title = w->Report()->ReportTitle();
    // Pages, title and PDF are taken before acClose, while the preview still holds the report.
    w->Printer()->PrintToPDF(AnsiFromUtf8(pdf));
    w->acClose->Execute();
    return true;
  });
  Call("Packs", "Report");
  // Put back before the first ASSERT, so that a failing test does not leave the previewer set for
  // later ones.
  SetReportPreviewer(nullptr);
  const auto& n = testmacro::Notes();
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0], "2");
  EXPECT_EQ(n[1], "2");   // 9 is no alignment: refused
  EXPECT_EQ(n[2], n[3]);  // Preview writes nothing
  EXPECT_EQ(n[4], "Отчет макроса");
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(Utf8FromAnsi(title), "Отчет макроса");
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(PrnPreview()->Visible());
  std::ifstream file(pdf, std::ios::binary);
  char magic[4] = {};
  file.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "%PDF");
}

TEST_F(PackMacro, FlashLoadsABareNameFromTheModuleDirectoryStopped) {
  Compile("Packs", kPackSource, kPackForm);
  // A movie of 7 frames beside the module: header, an empty frame
  // rectangle, the frame rate and the frame count.
  const std::string movie("FWS\x06\x0d\x00\x00\x00\x00\x00\x0c\x07\x00", 13);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the macro loads it.
  std::ofstream(Path("movie.swf"), std::ios::binary) << movie;
  Call("Packs", "Flash");
  // Loaded, not playing; Play succeeds, now playing; 7 is the frame count written above.
  const std::vector<std::string> want = {"true", "false", "true", "true", "7"};
  EXPECT_EQ(testmacro::Notes(), want);
}

// A control whose dispatch interface fails, as a broken player would.
class TBrokenFlash : public TFlash {
 public:
  TBrokenFlash() : TFlash(nullptr) {}
  // The two overrides throw different texts, so the last error tells whether a call went through
  // the read or the write path.
  Variant GetDispatchProperty(int) const override { throw Exception("no player"); }
  void SetDispatchProperty(int, const Variant&) override { throw Exception("no movie"); }
};

TEST_F(PackMacro, FlashFailuresYieldTheirFailureValues) {
  TBrokenFlash flash;
  const Variant self = ObjectToVariant(&flash);
  EXPECT_FALSE(CallBuiltin("TFlash.LoadMovie", {self, Variant(AnsiString("/x/movie.swf"))}).AsBoolean());
  EXPECT_EQ(Utf8FromAnsi(lastError_), "no movie");
  // The property getter: -1 with the error kept.
  TFunListItem* item = nullptr;
  int index = 0;
  // Fatal, because item is dereferenced below.
  ASSERT_TRUE(runner_->FunList->FindItem("TFlash.TotalFrames", item, index));
  Runner& r = *runner_;
  r.Stack[1] = self;
  // Object and value share slot 1, so the getter's result replaces the control's reference there.
  r.ExtraParams.ObjectSlot = r.ExtraParams.ValueSlot = 1;
  item->Callback(r.Stack, &r.SP, &r.ExtraParams);
  EXPECT_EQ(r.Stack[1].AsInteger(), -1);
  EXPECT_EQ(Utf8FromAnsi(lastError_), "no player");
  // The working calls of the same control succeed.
  EXPECT_TRUE(CallBuiltin("TFlash.Play", {self}).AsBoolean());
  EXPECT_EQ(CallBuiltin("TFlash.FlashVersion", {self}).AsInteger(), 0);
  EXPECT_EQ(CallBuiltin("TFlash.GetVariable", {self, Variant(AnsiString("none"))}).AsString(), "");
  // An object that is no Flash control raises the cast error before the
  // guard: the last error stays.
  TComponent other(nullptr);
  EXPECT_THROW(CallBuiltin("TFlash.Play", {ObjectToVariant(&other)}), EInvalidCast);
  EXPECT_EQ(Utf8FromAnsi(lastError_), "no player");
  // Just the two guarded failures reached the host: the working calls and the cast error added
  // nothing.
  EXPECT_EQ(HostTexts(1006), (std::vector<std::string>{"no movie", "no player"}));
}

// The guarded chart and document calls of the other libraries, with their
// failure values.
TEST_F(PackMacro, GuardedRichTextXmlFailures) {
  TComponent owner(nullptr);
  // Created with an owner, so the test does not delete it.
  auto* xml = new TRichViewXML(&owner);
  const Variant self = ObjectToVariant(xml);
  EXPECT_FALSE(
      CallBuiltin("TRichViewXML.LoadFromFile", {self, Variant(AnsiString(Path("none.xml").c_str()))}).AsBoolean());
  EXPECT_EQ(HostTexts(1006).size(), 1u);
  EXPECT_FALSE(
      CallBuiltin("TRichViewXML.SaveToFile", {self, Variant(AnsiString(Path("a/b/c.xml").c_str()))}).AsBoolean());
  // The texts accumulate: one from the load, a second from the save into directories that do not
  // exist.
  EXPECT_EQ(HostTexts(1006).size(), 2u);
}

}  // namespace
