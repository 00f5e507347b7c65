// The vocabulary of the pack bindings: per library, every name with its kind,
// type and arguments; the hubs' table holds each library's names once; the
// classes a macro form may contain are registered and creatable by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bindings/bindkit.h"
#include "bindings/registration.h"
#include "bindings/s_add.h"
#include "bindings/s_base.h"
#include "bindings/s_class.h"
#include "bindings/s_dacc.h"
#include "bindings/s_dctrl.h"
#include "bindings/s_extra.h"
#include "bindings/s_flash.h"
#include "bindings/s_qrep.h"
#include "bindings/s_ralib.h"
#include "bindings/s_rptobj.h"
#include "bindings/s_rview.h"
#include "bindings/s_rxawar.h"
#include "bindings/s_rxctrl.h"
#include "bindings/s_rxtool.h"
#include "bindings/s_std.h"
#include "bindings/s_utils.h"
#include "bindings/s_w31.h"
#include "bindings/s_w32.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/rtl/object.h"

namespace {

// Checks one library's vocabulary against the expected lines. DescribeRegistration turns what reg
// registers into one line of text per name, and the two lists must then agree completely: a
// missing, an extra or a changed line fails. golden is taken by value because it is sorted here.
void ExpectGolden(void (*reg)(TFunList*, bool), std::vector<std::string> golden, std::size_t count) {
  // The count is stated apart from the list, so a line lost from the list by mistake shows up even
  // if the same name has also gone from the bindings. Being an EXPECT, it lets the comparison
  // below run as well and show which line differs.
  EXPECT_EQ(golden.size(), count);
  auto got = bind::DescribeRegistration(reg);
  // Sorting both sides takes the order of registration out of the comparison, so bindings can be
  // regrouped freely. Duplicates survive the sort: a name registered twice makes got one line
  // longer than golden and the test fails.
  std::sort(got.begin(), got.end());
  std::sort(golden.begin(), golden.end());
  EXPECT_EQ(got, golden);
}

TEST(PackBindings, DataControls) {
  // The number after the list is the length of this list, here 51; adding a binding means adding
  // its line, raising this number and raising the library's summand in HubTableHoldsEveryLibrary.
  ExpectGolden(RegisterDataControlsBindings,
               {
                   "P TCustomDBGrid.SelectedField:TField rw",
                   "P TCustomDBGrid.FieldCount:string ro",
                   "I TCustomDBGrid.Fields[integer]:TField ro",
                   "I TDBGridColumns.Items[integer]:TColumn ro",
                   "P TColumn.FieldName:string rw",
                   "P TColumn.Field:TField ro",
                   "P TColumn.ReadOnly:bool rw",
                   "P TColumn.Visible:bool rw",
                   "P TColumn.Width:integer rw",
                   "P TDBGrid.Columns:TDBGridColumns ro",
                   "P TDBGrid.DataSource:TDataSource rw",
                   "P TDBGrid.ReadOnly:bool rw",
                   "P TDBGrid.Font:TFont rw",
                   "P TDBNavigator.DataSource:TDataSource rw",
                   "P TDBText.DataSource:TDataSource rw",
                   "P TDBText.DataField:string rw",
                   "P TDBText.Field:TField ro",
                   "P TDBText.Font:TFont rw",
                   "P TDBEdit.DataSource:TDataSource rw",
                   "P TDBEdit.DataField:string rw",
                   "P TDBEdit.Field:TField ro",
                   "P TDBEdit.ReadOnly:bool rw",
                   "P TDBEdit.Font:TFont rw",
                   "P TDBListBox.DataSource:TDataSource rw",
                   "P TDBListBox.DataField:string rw",
                   "P TDBListBox.Field:TField ro",
                   "P TDBListBox.ReadOnly:bool rw",
                   "P TDBListBox.Items:TStrings ro",
                   "P TDBListBox.Font:TFont rw",
                   "P TDBComboBox.DataSource:TDataSource rw",
                   "P TDBComboBox.DataField:string rw",
                   "P TDBComboBox.Field:TField ro",
                   "P TDBComboBox.ReadOnly:bool rw",
                   "P TDBComboBox.Items:TStrings ro",
                   "P TDBComboBox.Font:TFont rw",
                   "P TDBCheckBox.DataSource:TDataSource rw",
                   "P TDBCheckBox.DataField:string rw",
                   "P TDBCheckBox.Field:TField ro",
                   "P TDBCheckBox.ReadOnly:bool rw",
                   "P TDBCheckBox.Font:TFont rw",
                   "P TDBCheckBox.Checked:bool rw",
                   "P TDBCheckBox.State:integer rw",
                   "P TDBRadioGroup.DataSource:TDataSource rw",
                   "P TDBRadioGroup.DataField:string rw",
                   "P TDBRadioGroup.Field:TField ro",
                   "P TDBRadioGroup.ReadOnly:bool rw",
                   "P TDBRadioGroup.Items:TStrings ro",
                   "P TDBRadioGroup.Values:TStrings ro",
                   "P TDBRadioGroup.Font:TFont rw",
                   "P TDBCtrlGrid.DataSource:TDataSource rw",
                   "P TDBCtrlGrid.Font:TFont rw",
               },
               51);
}

// ActivePage is read-only and PageIndex can be written, so a macro switches pages by number;
// PageControlByNumberWithAbsorbedBadIndices exercises that. SelectNextPage is listed with an
// integer result although its callback writes none, as the same test shows, so the type in a
// method's line does not prove that a result is stored.
TEST(PackBindings, CommonControls) {
  ExpectGolden(RegisterWin32Bindings,
               {
                   "P TPageControl.ActivePage:TTabSheet ro",
                   "P TPageControl.PageCount:integer ro",
                   "I TPageControl.Pages[integer]:TTabSheet ro",
                   "M TPageControl.SelectNextPage(bool):integer",
                   "P TPageControl.PageIndex:integer rw",
                   "P TPageControl.Font:TFont rw",
                   "P TTabSheet.PageIndex:integer ro",
                   "P TTabSheet.TabVisible:bool rw",
                   "P TTabSheet.Caption:string rw",
                   "P TTabSheet.Font:TFont rw",
                   "P TRichEdit.Font:TFont rw",
                   "P TProgressBar.Max:integer rw",
                   "P TProgressBar.Min:integer rw",
                   "P TProgressBar.Position:integer rw",
                   "P TProgressBar.Step:integer rw",
                   "M TProgressBar.StepIt():integer",
                   "M TProgressBar.StepBy(integer):integer",
                   "P TUpDown.Max:integer rw",
                   "P TUpDown.Min:integer rw",
                   "P TUpDown.Increment:integer rw",
                   "P TUpDown.Position:integer rw",
                   "P TDateTimePicker.Time:date rw",
                   "P TDateTimePicker.Date:date rw",
                   "P TDateTimePicker.MinDate:date rw",
                   "P TDateTimePicker.MaxDate:date rw",
                   "P TDateTimePicker.Font:TFont rw",
                   "P TMonthCalendar.Date:date rw",
                   "P TMonthCalendar.EndDate:date rw",
                   "P TMonthCalendar.MinDate:date rw",
                   "P TMonthCalendar.MaxDate:date rw",
                   "P TMonthCalendar.MaxSelectRange:integer rw",
                   "P TMonthCalendar.Font:TFont rw",
                   "P TStatusBar.SimpleText:string rw",
                   "P TStatusBar.Font:TFont rw",
               },
               34);
}

// Many names are registered under an ancestor class: SeriesCount belongs to TCustomAxisPanel and
// SaveToBitmapFile to TCustomTeePanel, yet the form test calls both on a TChart. Moving a name to
// another class in this hierarchy changes which controls can use it, not just its line here.
TEST(PackBindings, ImageMaskCheckListAndCharts) {
  // Eleven lines cover the image, the mask edits and the check-list box, the other 48 the charts
  // and their series, which makes the 59 below.
  ExpectGolden(RegisterAdditionalBindings,
               {
                   "P TImage.Picture:TPicture ro",
                   "P TCustomMaskEdit.EditText:string rw",
                   "P TCustomMaskEdit.IsMasked:bool ro",
                   "P TCustomMaskEdit.Text:string rw",
                   "P TMaskEdit.EditMask:string rw",
                   "P TMaskEdit.MaxLength:integer rw",
                   "P TMaskEdit.ReadOnly:bool rw",
                   "P TMaskEdit.Font:TFont rw",
                   "I TCheckListBox.Checked[integer]:bool rw",
                   "I TCheckListBox.State[integer]:integer rw",
                   "P TCheckListBox.Font:TFont rw",
                   "P TCustomTeePanel.View3D:bool rw",
                   "P TCustomTeePanel.PrintResolution:integer rw",
                   "P TCustomTeePanel.PrintProportional:bool rw",
                   "P TCustomTeePanel.Monochrome:bool rw",
                   "M TCustomTeePanel.Print():integer",
                   "M TCustomTeePanel.PrinterSetup():bool",
                   "M TCustomTeePanel.PrintLandscape():integer",
                   "M TCustomTeePanel.PrintPortrait():integer",
                   "M TCustomTeePanel.SaveToBitmapFile(string):bool",
                   "M TCustomTeePanel.SaveToMetafile(string):bool",
                   "M TCustomTeePanel.SaveToMetafileEnh(string):bool",
                   "P TCustomTeePanelExtended.Zoomed:bool rw",
                   "P TCustomTeePanelExtended.AllowZoom:bool rw",
                   "M TCustomTeePanelExtended.UndoZoom():integer",
                   "P TCustomAxisPanel.MaxPointsPerPage:integer rw",
                   "P TCustomAxisPanel.Page:integer rw",
                   "M TCustomAxisPanel.NumPages():integer",
                   "M TCustomAxisPanel.SeriesCount():integer",
                   "I TCustomAxisPanel.Series[integer]:TChartSeries ro",
                   "P TCustomChart.Foot:TChartTitle ro",
                   "P TCustomChart.Title:TChartTitle ro",
                   "P TCustomChart.Legend:TChartLegend ro",
                   "M TCustomChart.ZoomPercent(float):integer",
                   "M TCustomChart.NextPage():integer",
                   "M TCustomChart.PreviousPage():integer",
                   "P TChartSeries.Active:bool rw",
                   "P TChartSeries.Title:string rw",
                   "P TChartSeries.Marks:TSeriesMarks ro",
                   "M TChartSeries.AddNull(string):integer",
                   "M TChartSeries.AddNullXY(float,float,string):integer",
                   "M TChartSeries.Add(float,string,integer):integer",
                   "M TChartSeries.AddX(float,string,integer):integer",
                   "M TChartSeries.AddY(float,string,integer):integer",
                   "M TChartSeries.AddXY(float,float,string,integer):integer",
                   "M TChartSeries.Clear():integer",
                   "M TChartSeries.Count():integer",
                   "M TChartSeries.FillSampleValues(integer):integer",
                   "M TChartSeries.CheckDataSource():integer",
                   "M TCircledSeries.Rotate(integer):integer",
                   "P TChartShape.Font:TFont rw",
                   "P TChartShape.Text:TStrings ro",
                   "M TArrowSeries.AddArrow(float,float,float,float,string,integer):integer",
                   "M TGanttSeries.AddGantt(float,float,float,string):integer",
                   "M TBubbleSeries.AddBubble(float,float,float,string,integer):integer",
                   "P TChartFontObject.Font:TFont rw",
                   "P TChartTitle.Visible:bool rw",
                   "P TChartTitle.Text:TStrings ro",
                   "P TCustomChartLegend.Visible:bool rw",
               },
               59);
}

// Preview, Print and their neighbours are registered under TCustomQuickRep, Caption and Alignment
// under TQRCustomLabel; the form test uses them on a TQuickRep and a TQRLabel. Alignment is a
// plain integer here, so a macro can pass a number that is no alignment; the form test writes 9
// and reads back the earlier 2.
TEST(PackBindings, Reports) {
  ExpectGolden(RegisterQReportBindings,
               {
                   "P TQRImage.Picture:TPicture ro",
                   "P TCustomQuickRep.Description:TStrings ro",
                   "P TCustomQuickRep.ReportTitle:string rw",
                   "M TCustomQuickRep.Preview():integer",
                   "M TCustomQuickRep.Print():integer",
                   "M TCustomQuickRep.PrinterSetup():integer",
                   "M TCustomQuickRep.NewColumn():integer",
                   "M TCustomQuickRep.Prepare():integer",
                   "M TCustomQuickRep.ResetPageFooterSize():integer",
                   "P TQuickRep.DataSet:TDataSet rw",
                   "P TQuickRep.Font:TFont rw",
                   "P TQRCustomLabel.Caption:string rw",
                   "P TQRCustomLabel.Lines:TStrings ro",
                   "P TQRCustomLabel.Color:integer rw",
                   "P TQRCustomLabel.Alignment:integer rw",
                   "P TQRCustomLabel.Font:TFont rw",
                   "P TQRDBText.DataSet:TDataSet rw",
                   "P TQRDBText.DataField:string rw",
                   "P TQRDBText.Mask:string rw",
                   "P TQRExpr.Expression:string rw",
                   "P TQRExpr.Mask:string rw",
               },
               21);
}

// Date is registered under TCustomDateEdit but ReadOnly and DirectInput under TDateEdit.
// TComboEdit has lines of its own for the last two, so the same property name leads to different
// callbacks depending on the class the macro names; the form test relies on that when it expects a
// cast error for a combo edit addressed as a TDateEdit.
TEST(PackBindings, RxEdits) {
  ExpectGolden(RegisterRxControlsBindings,
               {
                   "P TComboEdit.EditMask:string rw",       "P TComboEdit.MaxLength:integer rw",
                   "P TComboEdit.ReadOnly:bool rw",         "P TComboEdit.DirectInput:bool rw",
                   "P TCustomDateEdit.Date:date rw",        "P TDateEdit.ReadOnly:bool rw",
                   "P TDateEdit.DirectInput:bool rw",       "P TCustomNumEdit.AsInteger:integer rw",
                   "P TCustomNumEdit.Value:float rw",       "P TRxCalcEdit.MinValue:float rw",
                   "P TRxCalcEdit.MaxValue:float rw",       "P TRxCalcEdit.MaxLength:integer rw",
                   "P TRxCalcEdit.ReadOnly:bool rw",        "P TRxCalcEdit.DirectInput:bool rw",
                   "P TCurrencyEdit.Value:float rw",        "P TFilenameEdit.FileName:string rw",
                   "P TFilenameEdit.DefaultExt:string rw",  "P TFilenameEdit.InitialDir:string rw",
                   "P TFilenameEdit.ReadOnly:bool rw",      "P TFilenameEdit.DirectInput:bool rw",
                   "P TDirectoryEdit.InitialDir:string rw", "P TDirectoryEdit.ReadOnly:bool rw",
                   "P TDirectoryEdit.DirectInput:bool rw",
               },
               23);
}

// The three data-aware edits repeat DataSource, DataField and Field in lines of their own. Field
// is read-only: a macro changes it by setting the other two. Macros of a TRxQuery are reached by
// number through the indexed property or by name through MacroByName, and both give a TParam.
TEST(PackBindings, RxDataAware) {
  ExpectGolden(RegisterRxDBAwareBindings,
               {
                   "P TRxQuery.MacroCount:integer ro",
                   "I TRxQuery.Macros[integer]:TParam ro",
                   "M TRxQuery.MacroByName(string):TParam",
                   "M TRxQuery.ExpandMacros():integer",
                   "P TDBDateEdit.ReadOnly:bool rw",
                   "P TDBDateEdit.DirectInput:bool rw",
                   "P TDBDateEdit.DataSource:TDataSource rw",
                   "P TDBDateEdit.DataField:string rw",
                   "P TDBDateEdit.Field:TField ro",
                   "P TRxDBCalcEdit.MinValue:float rw",
                   "P TRxDBCalcEdit.MaxValue:float rw",
                   "P TRxDBCalcEdit.MaxLength:integer rw",
                   "P TRxDBCalcEdit.ReadOnly:bool rw",
                   "P TRxDBCalcEdit.DirectInput:bool rw",
                   "P TRxDBCalcEdit.DataSource:TDataSource rw",
                   "P TRxDBCalcEdit.DataField:string rw",
                   "P TRxDBCalcEdit.Field:TField ro",
                   "P TRxDBComboEdit.MaxLength:integer rw",
                   "P TRxDBComboEdit.ReadOnly:bool rw",
                   "P TRxDBComboEdit.DirectInput:bool rw",
                   "P TRxDBComboEdit.DataSource:TDataSource rw",
                   "P TRxDBComboEdit.DataField:string rw",
                   "P TRxDBComboEdit.Field:TField ro",
               },
               23);
}

// The two indexed properties of TFormStorage differ in their index: StoredValuesNames takes an
// integer and gives a name, StoredValues takes a string and can be written. The index type is part
// of the line, so exchanging them fails the comparison.
TEST(PackBindings, RxTools) {
  ExpectGolden(RegisterRxToolsBindings,
               {
                   "P TRxCalculator.Memory:float ro",
                   "P TRxCalculator.Precision:integer rw",
                   "P TRxCalculator.Title:string rw",
                   "P TRxCalculator.Value:float rw",
                   "M TRxCalculator.Execute():bool",
                   "P TFormPlacement.Active:bool rw",
                   "P TFormPlacement.IniFileName:string rw",
                   "P TFormPlacement.IniSection:string rw",
                   "M TFormPlacement.RestoreFormPlacement():integer",
                   "M TFormPlacement.SaveFormPlacement():integer",
                   "P TFormStorage.StoredCount:integer ro",
                   "I TFormStorage.StoredValuesNames[integer]:string ro",
                   "I TFormStorage.StoredValues[string]:string rw",
                   "P TStrHolder.Strings:TStrings ro",
               },
               14);
}

// Two small libraries share this test, but each is described by its own call, so a name that moved
// from one to the other fails both comparisons.
TEST(PackBindings, NotebookAndHypertextLabel) {
  ExpectGolden(RegisterWin31Bindings,
               {"P TNotebook.Pages:TStrings ro", "P TNotebook.PageIndex:integer rw",
                "P TNotebook.ActivePage:string rw", "P TNotebook.Font:TFont rw"},
               4);
  // A separate call with its own count of 4; if the notebook's check above fails, this one still
  // runs, because ExpectGolden uses EXPECT and not ASSERT.
  ExpectGolden(RegisterRALibBindings,
               {"P TRAhtLabel.Caption:string rw", "P TRAhtLabel.Alignment:integer rw",
                "P TRAhtLabel.Color:integer rw", "P TRAhtLabel.Font:TFont rw"},
               4);
}

// Twelve methods and one property. TotalFrames is the property, so it is read through a getter
// callback; that is why the form test looks this name up and runs its callback by hand, while it
// reaches the methods through CallBuiltin.
TEST(PackBindings, Flash) {
  ExpectGolden(RegisterFlashBindings,
               {
                   "P TFlash.TotalFrames:integer ro",
                   "M TFlash.IsPlaying():bool",
                   "M TFlash.Play():bool",
                   "M TFlash.Stop():bool",
                   "M TFlash.Back():bool",
                   "M TFlash.Forward():bool",
                   "M TFlash.Rewind():bool",
                   "M TFlash.CurrentFrame():integer",
                   "M TFlash.GotoFrame(integer):bool",
                   "M TFlash.FlashVersion():integer",
                   "M TFlash.LoadMovie(string):bool",
                   "M TFlash.SetVariable(string,string):bool",
                   "M TFlash.GetVariable(string):string",
               },
               13);
}

// The largest of these lists. The Add methods come in threes, a plain one, one with an integer tag
// (Tag) and one with a string tag (TagStr); the tag is the last argument. They are listed as
// integer, though the form test shows that such a call yields the reference of the data it was
// made on.
TEST(PackBindings, RichView) {
  // Kept in a variable because the loops below append to it. These are 47 lines; the integer
  // properties of cells and tables follow.
  std::vector<std::string> golden = {
      "P TCustomRichView.RVData:TRichViewRVData ro",
      "M TCustomRichView.Clear():integer",
      "M TCustomRichView.Format():integer",
      "M TCustomRichView.LoadRVF(string):bool",
      "M TCustomRichView.SaveRVF(string,bool):bool",
      "P TCustomRVData.ItemCount:integer ro",
      "M TCustomRVData.Clear():integer",
      "M TCustomRVData.GetRVData():TCustomRVData",
      "M TCustomRVData.AddBreakEx(integer,integer,integer):integer",
      "M TCustomRVData.AddBreakExTag(integer,integer,integer,integer):integer",
      "M TCustomRVData.AddBreakExTagStr(integer,integer,integer,string):integer",
      "M TCustomRVData.AddBulletEx(string,integer,TCustomImageList,integer):integer",
      "M TCustomRVData.AddBulletExTag(string,integer,TCustomImageList,integer,integer):integer",
      "M TCustomRVData.AddBulletExTagStr(string,integer,TCustomImageList,integer,string):integer",
      "M TCustomRVData.AddHotspotEx(string,integer,integer,TCustomImageList,integer):integer",
      "M TCustomRVData.AddHotspotExTag(string,integer,integer,TCustomImageList,integer,integer):integer",
      "M TCustomRVData.AddHotspotExTagStr(string,integer,integer,TCustomImageList,integer,string):integer",
      "M TCustomRVData.AddNL(string,integer,integer):integer",
      "M TCustomRVData.AddNLTag(string,integer,integer,integer):integer",
      "M TCustomRVData.AddNLTagStr(string,integer,integer,string):integer",
      "M TCustomRVData.AddTextNL(string,integer,integer,integer):integer",
      "M TCustomRVData.AddTextNLTag(string,integer,integer,integer,integer):integer",
      "M TCustomRVData.AddTextNLTagStr(string,integer,integer,integer,string):integer",
      "M TCustomRVData.AddPictureEx(string,TGraphic,integer,integer):integer",
      "M TCustomRVData.AddPictureExTag(string,TGraphic,integer,integer,integer):integer",
      "M TCustomRVData.AddPictureExTagStr(string,TGraphic,integer,integer,string):integer",
      "M TCustomRVData.AddHotPicture(string,TGraphic,integer,integer):integer",
      "M TCustomRVData.AddHotPictureTag(string,TGraphic,integer,integer,integer):integer",
      "M TCustomRVData.AddHotPictureTagStr(string,TGraphic,integer,integer,string):integer",
      "M TCustomRVData.AddTable(integer,integer):integer",
      "M TCustomRVData.GetItemStyle(integer):integer",
      "M TCustomRVData.GetItemNo(TCustomRVItemInfo):integer",
      "M TCustomRVData.GetItem(integer):TCustomRVItemInfo",
      "M TCustomRVData.GetLastItem():TCustomRVItemInfo",
      "M TCustomRVData.GetLastItemAsTable():TRVTableItemInfo",
      "M TCustomRVData.GetItemAsTable(integer):TRVTableItemInfo",
      "M TCustomRVData.GetItemText(integer):string",
      "M TCustomRVData.GetItemTag(integer):integer",
      "M TCustomRVData.GetItemTagStr(integer):string",
      "P TRVBooleanRect.Top:bool rw",
      "P TRVBooleanRect.Left:bool rw",
      "P TRVBooleanRect.Right:bool rw",
      "P TRVBooleanRect.Bottom:bool rw",
      "P TRVTableCellData.VisibleBorders:TRVBooleanRect ro",
      "I2 TRVTableItemInfo.Cells[integer][integer]:TRVTableCellData ro",
      "M TRichViewXML.LoadFromFile(string):bool",
      "M TRichViewXML.SaveToFile(string):bool",
  };
  // Five integer properties of a table cell, spelled out by the loop as, for example, "P
  // TRVTableCellData.Color:integer rw". This brings the list from 47 to 52 lines.
  for (const char* p : {"BorderColor", "BorderLightColor", "Color", "BestHeight", "BestWidth"})
    golden.push_back(std::string("P TRVTableCellData.") + p + ":integer rw");
  // Fifteen integer properties of the table itself: 52 + 15 = 67. Some names, such as BorderColor
  // and Color, also exist for the cell, and the class in front keeps the lines apart.
  for (const char* p :
       {"BorderWidth", "BorderStyle", "BorderColor", "BorderLightColor", "BorderHSpacing", "BorderVSpacing",
        "CellBorderWidth", "CellBorderStyle", "CellBorderColor", "CellBorderLightColor", "CellHSpacing",
        "CellVSpacing", "CellPadding", "Color", "HeadingRowCount"})
    golden.push_back(std::string("P TRVTableItemInfo.") + p + ":integer rw");
  // golden is copied into the call. The 67 is written out rather than taken from golden.size(),
  // since otherwise the check of the count could not fail.
  ExpectGolden(RegisterRichViewBindings, golden, 67);
}

// The hubs' table holds every library's names, each once: its count is the
// sum of the libraries' counts.
TEST(PackBindings, HubTableHoldsEveryLibrary) {
  using Reg = void (*)(TFunList*, bool);
  // The libraries whose names the hubs' table must hold. RegisterUtilityFunctions is wrapped in a
  // lambda that ignores the flag it receives and passes true, so its share of the sum does not
  // depend on how DescribeRegistration sets that flag. A library added to the hubs has to be added
  // here too, or the table's count exceeds the sum.
  const Reg libraries[] = {
      [](TFunList* l, bool) { RegisterUtilityFunctions(l, true); },
      RegisterBaseBindings,
      RegisterClassesBindings,
      RegisterStandardBindings,
      RegisterAdditionalBindings,
      RegisterWin32Bindings,
      RegisterDataAccessBindings,
      RegisterDataControlsBindings,
      RegisterQReportBindings,
      RegisterWin31Bindings,
      RegisterRxToolsBindings,
      RegisterRxControlsBindings,
      RegisterRxDBAwareBindings,
      RegisterExtraBindings,
      RegisterReportObjectBindings,
      RegisterRichViewBindings,
      RegisterFlashBindings,
      RegisterRALibBindings,
  };
  std::size_t sum = 0;
  // Each library is described by itself, so the sum counts a name once per library that registers
  // it, whatever the others contain.
  for (Reg r : libraries) sum += bind::DescribeRegistration(r).size();
  Runner runner("", "", "");
  runner.Reset();
  // Fills the table of this one runner with the hubs' libraries; its count is then set against the
  // separately computed sum.
  RegisterRunnerLibraries(&runner, true);
  // If two libraries registered the same name and the table kept one entry, the count would be
  // lower than the sum; a library left out of the hubs lowers it as well. Count is cast because
  // the sum is unsigned.
  EXPECT_EQ(static_cast<std::size_t>(runner.FunList->Count()), sum);
  // The ten pack libraries together.
  std::size_t packs = 0;
  // The pack libraries again, without the utility, base, class, standard, data access, extra and
  // report object bindings, whose sizes are not fixed in this test.
  for (Reg r : {RegisterAdditionalBindings, RegisterWin32Bindings, RegisterDataControlsBindings,
                RegisterQReportBindings, RegisterWin31Bindings, RegisterRxToolsBindings, RegisterRxControlsBindings,
                RegisterRxDBAwareBindings, RegisterRichViewBindings, RegisterFlashBindings, RegisterRALibBindings})
    packs += bind::DescribeRegistration(r).size();
  // The summands stand in the order of the loop above and repeat the counts of the tests for the
  // single libraries: 59 for RegisterAdditionalBindings, 34 for RegisterWin32Bindings, down to 4
  // for RegisterRALibBindings, 313 together. The u makes the whole sum unsigned, to match packs.
  EXPECT_EQ(packs, 59u + 34 + 51 + 21 + 4 + 14 + 23 + 23 + 67 + 13 + 4);
}

// The classes a macro form may contain, in registration order.
const char* const kFormClasses[] = {
    "TForm",
    "TMainMenu",
    "TMenuItem",
    "TPopupMenu",
    "TLabel",
    "TEdit",
    "TMemo",
    "TButton",
    "TCheckBox",
    "TRadioButton",
    "TListBox",
    "TComboBox",
    "TGroupBox",
    "TRadioGroup",
    "TPanel",
    "TActionList",
    "TAction",
    "TDataSetCancel",
    "TDataSetDelete",
    "TDataSetEdit",
    "TDataSetFirst",
    "TDataSetInsert",
    "TDataSetLast",
    "TDataSetNext",
    "TDataSetPost",
    "TDataSetPrior",
    "TDataSetRefresh",
    "TMaskEdit",
    "TImage",
    "TShape",
    "TBevel",
    "TCheckListBox",
    "TSplitter",
    "TControlBar",
    "TPageControl",
    "TTabSheet",
    "TImageList",
    "TRichEdit",
    "TProgressBar",
    "TUpDown",
    "TDateTimePicker",
    "TMonthCalendar",
    "TStatusBar",
    "TStatusPanels",
    "TStatusPanel",
    "TToolBar",
    "TToolButton",
    "TDataSource",
    "TTable",
    "TQuery",
    "TBatchMove",
    "TDatabase",
    "TField",
    "TStringField",
    "TNumericField",
    "TIntegerField",
    "TDateTimeField",
    "TFloatField",
    "TBooleanField",
    "TDBGrid",
    "TDBNavigator",
    "TDBText",
    "TDBEdit",
    "TDBListBox",
    "TDBComboBox",
    "TDBCheckBox",
    "TDBRadioGroup",
    "TDBCtrlGrid",
    "TQuickRep",
    "TQRBand",
    "TQRLabel",
    "TQRShape",
    "TQRSubDetail",
    "TQRStringsBand",
    "TQRChildBand",
    "TQRGroup",
    "TQRSysData",
    "TQRDBText",
    "TQRExpr",
    "TQRMemo",
    "TQRExprMemo",
    "TQRRichText",
    "TQRDBRichText",
    "TQRImage",
    "TQRDBImage",
    "TQRCompositeReport",
    "TNotebook",
    "TzDBGrid",
    "TPdDBGrid",
    "TColorDBGrid",
    "TGroupBy",
    "TAnlExec",
    "TGrpTable",
    "TAnlTable",
    "TPDTable",
    "TGrpDBGrid",
    "TPQuery",
    "TFmMinMax",
    "TFmMacro",
    "TBslExec",
    "TQRDBLookupText",
    "TLookupLabel",
    "TBalTable",
    "TMTable",
    "TSldExec",
    "TQRCompositeReportEx",
    "TGlsTable",
    "TReturnEdit",
    "TReturnDBEdit",
    "TGrpDBText",
    "TBackUp",
    "TLookupDigit",
    "TQRDBLookupDigit",
    "TDBFieldGrid",
    "TRichViewBrowser",
    "TXMLFields",
    "TDataObject",
    "TRichViewHolder",
    "TRichView",
    "TRichViewEdit",
    "TRVStyle",
    "TRichViewRVData",
    "TRVTableCellData",
    "TRichViewXML",
    "TFlash",
    "TRxCalculator",
    "TPageManager",
    "TStrHolder",
    "TFormPlacement",
    "TFormStorage",
    "TComboEdit",
    "TFilenameEdit",
    "TDirectoryEdit",
    "TDateEdit",
    "TRxCalcEdit",
    "TCurrencyEdit",
    "TFontComboBox",
    "TColorComboBox",
    "TRxQuery",
    "TRxDBGrid",
    "TRxDBLookupList",
    "TRxDBLookupCombo",
    "TRxLookupEdit",
    "TDBDateEdit",
    "TRxDBCalcEdit",
    "TRxDBComboEdit",
    "TDBStatusLabel",
    "TRxDBComboBox",
    "TRAhtLabel",
    "TRAhtButton",
    "TChart",
    "TLineSeries",
    "TAreaSeries",
    "TPointSeries",
    "TBarSeries",
    "THorizBarSeries",
    "TPieSeries",
    "TFastLineSeries",
    "TChartShape",
    "TArrowSeries",
    "TGanttSeries",
    "TBubbleSeries",
    "TChartTitle",
    "TChartLegend",
    "TSeriesMarks",
};

// Looks up each listed name in the class registry and, where the class is made with an owner,
// creates one instance as a form would. It checks that the listed classes are present; a
// registered class that is absent from the list goes unnoticed.
TEST(PackBindings, StreamableClassesAreCreatableByName) {
  // Fixes the length of the list itself, so that an entry cannot be dropped from it without
  // notice. A new class means a new entry and a higher number both here and in the last line of
  // the test.
  EXPECT_EQ(std::size(kFormClasses), 165u);
  RegisterStreamableClasses();
  RegisterStreamableClasses();  // again: nothing changes
  // Owner of the components made in the loop, which are not deleted one by one; it is declared
  // before the loop so that it outlives them.
  TComponent owner(nullptr);
  int registered = 0;
  for (const char* name : kFormClasses) {
    TClass cls = GetClass(name);
    // A missing class is reported by name and the loop goes on, so one run shows the whole set of
    // missing names. Without the continue the null class would be dereferenced below.
    if (!cls) {
      ADD_FAILURE() << name << " is not registered";
      continue;
    }
    // Counted before the exceptions below are sorted out, so the classes that are not created here
    // still belong to the 165.
    ++registered;
    // The registered name has to match the list exactly, even if the lookup should accept another
    // spelling.
    EXPECT_EQ(cls->Name, name);
    // A collection and a document's data are made by the object that owns
    // them (the status bar, the viewer, the table).
    if (cls->InheritsFrom(TCollection::StaticClass()) || std::string(name) == "TRichViewRVData" ||
        std::string(name) == "TRVTableCellData")
      continue;
    // Fatal: the first class that cannot be created ends the test, and the name is printed with
    // it.
    ASSERT_TRUE(cls->CanCreate()) << name;
    // Components are made as a form file makes them: with their owner.
    if (cls->CreateWithOwner) {
      TObject* made = cls->Create(&owner);
      // Stops before the null pointer would be used in the next check.
      ASSERT_NE(made, nullptr) << name;
      // Catches a class entry whose creation function makes an object of another class, for
      // instance an ancestor, which the checks on cls alone would not show.
      EXPECT_TRUE(made->ClassNameIs(name));
    }
  }
  // Repeats the outcome of the lookups as one number: with two names missing, for example, it
  // reads 163 beside the two failures reported in the loop.
  EXPECT_EQ(registered, 165);
}

}  // namespace
