// Focus: every pack class is registered, creatable by name, and read from a
// text form file with the properties form files set; what is read writes
// back to the same text.
#include <gtest/gtest.h>

#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/packs/flash/flash.h"
#include "platform/packs/packclasses.h"
#include "platform/packs/ralib/raeditor.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/packs/rx/pagemngr.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/packs/rx/rxcombos.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/packs/rx/strhlder.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace {

// Each name here is looked up, created with a form as owner, and must report itself under the same
// name. An abstract base or a class that is only registered for lookup does not belong in the
// list; such names are checked on their own after the loop.
constexpr const char* kClasses[] = {
    "TRxCalculator", "TPageManager",  "TStrHolder",     "TFormPlacement", "TFormStorage",    "TComboEdit",
    "TFilenameEdit", "TDirectoryEdit", "TDateEdit",     "TRxCalcEdit",    "TCurrencyEdit",   "TFontComboBox",
    "TColorComboBox", "TMRUManager",  "TRxWindowHook",  "TRxLabel",       "TRxSpinEdit",     "TRVSpinEdit",
    "TRAhtLabel",    "TRAhtButton",   "TRAColorButton", "TRAEditor",      "TChart",          "TLineSeries",
    "TAreaSeries",   "TPointSeries",  "TBarSeries",     "THorizBarSeries", "TPieSeries",     "TFastLineSeries",
    "TChartShape",   "TArrowSeries",  "TGanttSeries",   "TBubbleSeries",  "TFlash",          "TColorDialog",
    "TFontDialog",
};

TEST(PackClasses, EveryClassCreatableByName) {
  RegisterPackClasses();
  RegisterPackClasses();  // again: nothing changes
  // The form is handed as owner to every object the loop creates, so the loop deletes nothing
  // itself.
  TForm form(nullptr);
  for (const char* name : kClasses) {
    TClass cls = FindClass(name);
    // ASSERT rather than EXPECT, because the next lines go through the pointer. It ends the whole
    // test at the first missing class, and the streamed name tells which entry that was.
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_TRUE(cls->CanCreate()) << name;
    TObject* obj = cls->Create(&form);
    ASSERT_NE(obj, nullptr) << name;
    // Catches a registration whose name and factory disagree: if "TDateEdit" made an object that
    // calls itself TCustomDateEdit, the lookup and the creation would pass and only this would
    // fail.
    EXPECT_EQ(obj->ClassName(), name);
  }
  // Registered with the class library's names, not creatable ones too.
  EXPECT_NE(FindClass("TChartTitle"), nullptr);
  EXPECT_NE(FindClass("TChartLegend"), nullptr);
  EXPECT_NE(FindClass("TSeriesMarks"), nullptr);
  // The macro class tests follow the class library's tree.
  EXPECT_TRUE(FindClass("TCurrencyEdit")->InheritsFromName("TCustomNumEdit"));
  EXPECT_TRUE(FindClass("TRxCalcEdit")->InheritsFromName("TCustomNumEdit"));
  // The two number editors are siblings under TCustomNumEdit. Deriving one from the other to share
  // code would make a class test for TCurrencyEdit accept a TRxCalcEdit.
  EXPECT_FALSE(FindClass("TRxCalcEdit")->InheritsFromName("TCurrencyEdit"));
  EXPECT_TRUE(FindClass("TDateEdit")->InheritsFromName("TCustomDateEdit"));
  // The other direction: a plain TComboEdit must not pass for a more special editor. Without such
  // negative checks an InheritsFromName that said yes to everything would pass.
  EXPECT_FALSE(FindClass("TComboEdit")->InheritsFromName("TDateEdit"));
  EXPECT_TRUE(FindClass("TRAhtLabel")->InheritsFromName("TCustomLabel"));
  EXPECT_TRUE(FindClass("TRAhtButton")->InheritsFromName("TRAColorButton"));
  // Together with the line above this gives the chain TRAhtButton, TRAColorButton, TBitBtn, so
  // macros that ask for a TBitBtn accept both buttons.
  EXPECT_TRUE(FindClass("TRAColorButton")->InheritsFromName("TBitBtn"));
  EXPECT_TRUE(FindClass("TChart")->InheritsFromName("TCustomTeePanel"));
  // Two different ancestors are asked of the same class, so at least one is not the direct parent:
  // the test has to walk up the tree and not stop after one step.
  EXPECT_TRUE(FindClass("TChart")->InheritsFromName("TCustomPanel"));
  EXPECT_TRUE(FindClass("TBubbleSeries")->InheritsFromName("TPointSeries"));
  EXPECT_TRUE(FindClass("TPieSeries")->InheritsFromName("TCircledSeries"));
  EXPECT_TRUE(FindClass("TChartLegend")->InheritsFromName("TChartFontObject"));
  EXPECT_TRUE(FindClass("TFlash")->InheritsFromName("TOleControl"));
  EXPECT_TRUE(FindClass("TFormStorage")->InheritsFromName("TFormPlacement"));
}

// The values here are paired with the expectations in ReadFromATextFormFile; change both together.
// The order of the series matters too, as they are fetched by index there. Everything up to the
// closing parenthesis and quote is form text, so a C++ comment put inside would be read as part of
// the form, and no value may contain that closing pair.
constexpr const char* kForm = R"(object fmPacks: TForm
  Left = 10
  Top = 10
  Width = 640
  Height = 480
  Caption = 'Packs'
  object Chart1: TChart
    Left = 8
    Top = 8
    Width = 300
    Height = 200
    AllowZoom = False
    BackWall.Brush.Color = clWhite
    BottomWall.Brush.Color = clSilver
    Gradient.Visible = True
    Gradient.EndColor = clGray
    LeftAxis.Grid.Visible = False
    LeftAxis.LabelsFont.Style = [fsBold]
    LeftAxis.TickLength = 6
    BottomAxis.DateTimeFormat = 'dd.MM'
    Legend.Frame.Visible = False
    Legend.TextStyle = ltsPlain
    Legend.Frame.Style = psDot
    Gradient.Direction = gdLeftRight
    LeftAxis.LabelStyle = talValue
    Title.Font.Color = clNavy
    Title.Brush.Color = clWhite
    View3DOptions.Elevation = 315
    View3DOptions.Orthogonal = False
    Foot.Text.Strings = (
      'foot')
    Legend.Alignment = laBottom
    Legend.Visible = False
    LeftAxis.Title.Caption = 'Sum'
    MaxPointsPerPage = 10
    Title.Text.Strings = (
      'Sales'
      'by month')
    View3D = False
    BevelOuter = bvNone
    object Series1: TLineSeries
      Marks.ArrowLength = 8
      Marks.Visible = False
      SeriesColor = clRed
      Title = 'Line'
      ParentChart = Chart1
      Pointer.InflateMargins = True
      Pointer.Style = psCircle
      Pointer.Visible = False
      XValues.DateTime = False
      XValues.Name = 'X'
      XValues.Multiplier = 1.000000000000000000
      XValues.Order = loAscending
      YValues.Name = 'Y'
      YValues.Order = loNone
    end
    object Series2: TBarSeries
      ParentChart = Chart1
      BarWidthPercent = 50
      MultiBar = mbStacked
      BarBrush.Color = clWhite
      BarPen.Style = psDash
      BarStyle = bsPyramid
      Dark3D = False
      SeriesColor = clBlue
    end
    object Series3: TPieSeries
      ParentChart = Chart1
      Circled = True
      ExplodeBiggest = 10
      RotationAngle = 30
      Marks.Style = smsPercent
    end
    object Series4: TGanttSeries
      ParentChart = Chart1
      EndValues.Name = 'End'
    end
    object Series5: TChartShape
      ParentChart = Chart1
      Style = chasCircle
      X0 = 1.000000000000000000
      Y1 = 5.000000000000000000
      Text.Strings = (
        'shape')
    end
  end
  object CalcEdit1: TRxCalcEdit
    Left = 320
    Top = 8
    Width = 121
    Height = 21
    DecimalPlaces = 3
    DisplayFormat = ',0.000'
    MaxValue = 1000.000000000000000000
    Value = 12.500000000000000000
    ButtonHint = 'Calculator'
  end
  object DateEdit1: TDateEdit
    Left = 320
    Top = 40
    Width = 121
    Height = 21
    DefaultToday = False
    DirectInput = False
    StartOfWeek = Sun
    Weekends = [Sun, Sat]
    YearDigits = dyFour
  end
  object ComboEdit1: TComboEdit
    Left = 320
    Top = 70
    GlyphKind = gkEllipsis
    EditMask = '999;0;_'
    MaxLength = 3
    Text = '123'
  end
  object FilenameEdit1: TFilenameEdit
    Left = 320
    Top = 100
    DefaultExt = 'z'
    Filter = 'Macro|*.z'
    InitialDir = 'c:\work'
    FileName = 'c:\work\a.z'
  end
  object DirectoryEdit1: TDirectoryEdit
    Left = 320
    Top = 130
    InitialDir = 'c:\base'
    DialogKind = dkWin32
  end
  object CurrencyEdit1: TCurrencyEdit
    Left = 320
    Top = 160
    Value = 5.250000000000000000
  end
  object ColorComboBox1: TColorComboBox
    Left = 320
    Top = 190
    ColorValue = clNavy
  end
  object FontComboBox1: TFontComboBox
    Left = 320
    Top = 220
    FontName = 'Courier New'
  end
  object RAhtLabel1: TRAhtLabel
    Left = 8
    Top = 220
    Width = 200
    Height = 40
    Caption = 'key <u>Esc</u>'
  end
  object RAhtButton1: TRAhtButton
    Left = 8
    Top = 270
    Caption = '<b>Go</b>'
    Color = clYellow
  end
  object Editor1: TRAEditor
    Left = 8
    Top = 300
    Width = 300
    Height = 150
    GutterWidth = 16
    RightMarginColor = clSilver
    TabStops = '3 5'
    SmartTab = False
    Completion.Enabled = True
    Completion.DropDownWidth = 550
    Completion.ItemHeight = 16
    Completion.Interval = 3500
    Completion.CaretChar = '|'
    Completion.CRLF = '/n'
    Completion.Separator = '~='
    Completion.Templates.Strings = (
      'if~=if~=if( | )')
    Lines.Strings = (
      'func main()'
      '{'
      '}')
  end
  object RxLabel1: TRxLabel
    Left = 320
    Top = 250
    Caption = 'Shadow'
    ShadowColor = clGray
    ShadowPos = spRightBottom
    ShadowSize = 2
  end
  object SpinEdit1: TRVSpinEdit
    Left = 320
    Top = 280
    MaxValue = 50.000000000000000000
    MaxLength = 10
    Value = 7.000000000000000000
  end
  object Flash1: TFlash
    Left = 460
    Top = 8
    Width = 150
    Height = 150
    Movie = 'c:\media\intro.swf'
    Playing = False
    Quality = 2
    Loop = False
  end
  object FormStorage1: TFormStorage
    IniFileName = 'test.ini'
    IniSection = 'Packs'
    MinMaxInfo.MinTrackWidth = 300
    Options = [fpPosition]
    StoredProps.Strings = (
      'CalcEdit1.Value')
    StoredValues = <
      item
        Name = 'Total'
        Value = 5
      end>
    UseRegistry = False
    Version = 3
  end
  object StrHolder1: TStrHolder
    Capacity = 2
    Macros = <>
    StrData = (
      ''
      '73656c656374202a2066726f6d2074')
  end
  object StrHolder2: TStrHolder
    StrData = (
      'k'
      '0a')
  end
  object MainMenu1: TMainMenu
    object mnRecent: TMenuItem
      Caption = 'Recent'
    end
  end
  object MRUManager1: TMRUManager
    Capacity = 20
    RecentMenu = mnRecent
    SeparateSize = 5
    ShowAccelChar = False
  end
  object RxCalculator1: TRxCalculator
    Precision = 3
    Title = 'Calc'
    Value = 2.000000000000000000
  end
  object PageManager1: TPageManager
    SetStartPage = False
  end
  object ColorDialog1: TColorDialog
    Color = clRed
  end
  object FontDialog1: TFontDialog
    Font.Name = 'Arial'
    MinFontSize = 6
  end
end
)";

TEST(PackClasses, ReadFromATextFormFile) {
  // The text names its classes as strings, so both registrations come before the read. The form
  // holds TMainMenu and TMenuItem beside the pack classes.
  RegisterVclClasses();
  RegisterPackClasses();
  TForm form(nullptr);
  ReadFormData(kForm, &form);
  // The static_cast checks nothing at run time: for each component fetched below, the type in the
  // cast has to match the class kForm gives for that name.
  auto* chart = static_cast<TChart*>(form.FindComponent("Chart1"));
  ASSERT_NE(chart, nullptr);
  // Every series in kForm is both nested in the chart and names it in ParentChart. Five, not ten,
  // shows that the two ways of joining do not list a series twice.
  EXPECT_EQ(chart->SeriesCount(), 5);
  EXPECT_EQ(chart->Title()->Text()->Count(), 2);
  EXPECT_FALSE(chart->Legend()->Visible());
  EXPECT_EQ(chart->Legend()->Alignment(), laBottom);
  EXPECT_EQ(chart->MaxPointsPerPage(), 10);
  EXPECT_FALSE(chart->View3D());
  EXPECT_EQ(chart->LeftAxis()->Title()->Caption, "Sum");
  EXPECT_FALSE(chart->LeftAxis()->Grid()->Visible);
  EXPECT_EQ(chart->View3DOptions()->Elevation, 315);
  EXPECT_EQ(chart->Title()->Font()->Color(), clNavy);
  // Series are indexed in the order of the text: 0 line, 1 bar, 2 pie, 3 Gantt, 4 shape. A series
  // inserted in the middle of kForm shifts the later ones, and the casts below would then be to
  // the wrong class.
  auto* line = static_cast<TLineSeries*>(chart->Series(0));
  EXPECT_EQ(line->Title(), "Line");
  EXPECT_EQ(line->SeriesColor(), clRed);
  EXPECT_EQ(line->Pointer()->Style, psCircle);
  EXPECT_EQ(static_cast<TBarSeries*>(chart->Series(1))->MultiBar, teechart::mbStacked);
  EXPECT_EQ(static_cast<TPieSeries*>(chart->Series(2))->RotationAngle(), 30);
  EXPECT_EQ(chart->Series(2)->Marks()->Style(), smsPercent);
  auto* shape = static_cast<TChartShape*>(chart->Series(4));
  EXPECT_DOUBLE_EQ(shape->X0(), 1);
  EXPECT_DOUBLE_EQ(shape->Y1(), 5);
  auto* calc = static_cast<TRxCalcEdit*>(form.FindComponent("CalcEdit1"));
  // 12.5 lies under the MaxValue of 1000 and fits in three decimal places, so neither the limit
  // nor rounding has cause to alter it.
  EXPECT_DOUBLE_EQ(calc->Value(), 12.5);
  EXPECT_EQ(calc->DecimalPlaces(), 3);
  auto* date = static_cast<TDateEdit*>(form.FindComponent("DateEdit1"));
  EXPECT_FALSE(date->DirectInput());
  // Sat is the second member of [Sun, Sat], so finding it shows that the set was read past its
  // first element.
  EXPECT_TRUE(date->Weekends.Contains(Sat));
  // The mask has room for three digits and '123' fills it, so the text comes back with no blanks
  // in it.
  EXPECT_EQ(static_cast<TComboEdit*>(form.FindComponent("ComboEdit1"))->Text(), "123");
  // The raw string in kForm holds single backslashes; they are doubled here only because this is
  // an ordinary literal.
  EXPECT_EQ(static_cast<TFilenameEdit*>(form.FindComponent("FilenameEdit1"))->FileName(), "c:\\work\\a.z");
  EXPECT_DOUBLE_EQ(static_cast<TCurrencyEdit*>(form.FindComponent("CurrencyEdit1"))->Value(), 5.25);
  EXPECT_EQ(static_cast<TColorComboBox*>(form.FindComponent("ColorComboBox1"))->ColorValue(), clNavy);
  EXPECT_EQ(static_cast<TFontComboBox*>(form.FindComponent("FontComboBox1"))->FontName(), "Courier New");
  // The caption is 'key <u>Esc</u>'; PlainText leaves out the tags and keeps the words.
  EXPECT_EQ(static_cast<TRAhtLabel*>(form.FindComponent("RAhtLabel1"))->PlainText(), "key Esc");
  auto* ed = static_cast<TRAEditor*>(form.FindComponent("Editor1"));
  EXPECT_EQ(ed->Lines()->Count(), 3);
  EXPECT_EQ(ed->Completion()->Separator, "~=");
  // The one template, 'if~=if~=if( | )', contains the separator twice. It stays a single string in
  // the list and is not split into three on reading.
  EXPECT_EQ(ed->Completion()->Templates()->Count(), 1);
  EXPECT_DOUBLE_EQ(static_cast<TRVSpinEdit*>(form.FindComponent("SpinEdit1"))->Value(), 7);
  auto* flash = static_cast<TFlash*>(form.FindComponent("Flash1"));
  // The test creates no such file: the property has to keep the path as written even when there is
  // no movie to load.
  EXPECT_EQ(flash->Movie(), "c:\\media\\intro.swf");
  EXPECT_FALSE(flash->Playing());
  auto* storage = static_cast<TFormStorage*>(form.FindComponent("FormStorage1"));
  EXPECT_EQ(storage->Version, 3);
  EXPECT_EQ(storage->MinMaxInfo()->MinTrackWidth, 300);
  // kForm sets no constraints on the form itself, so the 300 can only have come from the
  // MinMaxInfo of FormStorage1, which passes its limits on to the form.
  EXPECT_EQ(form.Constraints()->MinWidth, 300);
  EXPECT_EQ(storage->StoredValues()->Count(), 1);
  EXPECT_EQ(VarToStr(storage->StoredValues()->Items(0)->Value), "5");
  auto* mru = static_cast<TMRUManager*>(form.FindComponent("MRUManager1"));
  EXPECT_EQ(mru->Capacity(), 20);
  // RecentMenu is written as a name and must end up as a pointer to that very object. The item is
  // nested in MainMenu1, yet it is found through the form.
  EXPECT_EQ(mru->RecentMenu(), form.FindComponent("mnRecent"));
  EXPECT_EQ(static_cast<TRxCalculator*>(form.FindComponent("RxCalculator1"))->Precision, 3);
  // The second string of StrData is the first line of the holder, written as two hex digits per
  // byte: 73 65 6c at its start gives "sel".
  EXPECT_EQ(static_cast<TStrHolder*>(form.FindComponent("StrHolder1"))->Strings()->Strings(0), "select * from t");
  // With a key the bytes are XOR-ed with it: 0x0a ^ 'k' is 'a'.
  EXPECT_EQ(static_cast<TStrHolder*>(form.FindComponent("StrHolder2"))->Strings()->Strings(0), "a");

  // What was read writes back, and reads again to the same text.
  std::string text = ComponentToText(&form);
  // The first form is still alive while this one is read, which is why the names clash and the new
  // form is renamed.
  TForm again(nullptr);
  ReadFormData(text, &again);
  std::string back = ComponentToText(&again);
  // 9 is the length of "fmPacks_1". Were the form not renamed, find would return npos and replace
  // would throw std::out_of_range, failing the test.
  back.replace(back.find("fmPacks_1"), 9, "fmPacks");  // a second form of that name is renamed
  // The comparison is between two written texts, not with kForm, so the writer may order or leave
  // out properties differently from kForm. A property lost in the first read would be missing from
  // both, so the checks above are what cover the reading.
  EXPECT_EQ(back, text);
}

// Series written inside their chart's object, with no ParentChart line, join
// that chart as the chart's own files have them: listed, in order, and drawn.
TEST(PackClasses, SeriesInsideTheirChartJoinIt) {
  // Registered here again so that the test does not depend on another one having run before it.
  RegisterVclClasses();
  RegisterPackClasses();
  TForm form(nullptr);
  // Neither series names a chart, so nesting alone has to place them. Chart2 is read after them
  // and stays empty, to show that they do not go to whichever chart comes last.
  ReadFormData(R"(object fmSeries: TForm
  ClientWidth = 420
  ClientHeight = 300
  object Chart1: TChart
    Left = 0
    Top = 0
    Width = 400
    Height = 280
    Color = clWhite
    object Series1: TBarSeries
      SeriesColor = clBlue
    end
    object Series2: TLineSeries
      SeriesColor = clRed
    end
  end
  object Chart2: TChart
    Left = 0
    Top = 0
    Width = 10
    Height = 10
  end
end
)",
               &form);
  auto* chart = static_cast<TChart*>(form.FindComponent("Chart1"));
  ASSERT_NE(chart, nullptr);
  // ASSERT, because the lines below index both series.
  ASSERT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(chart->Series(0), form.FindComponent("Series1"));
  EXPECT_EQ(chart->Series(1), form.FindComponent("Series2"));
  // The chart lists the series but the form owns them, and that is how FindComponent on the form
  // can find them by name.
  EXPECT_EQ(chart->Series(0)->Owner(), &form);
  EXPECT_EQ(static_cast<TChart*>(form.FindComponent("Chart2"))->SeriesCount(), 0);
  // Six bars with the values 5 to 10, so that there is something to draw.
  for (int i = 0; i < 6; ++i) chart->Series(0)->Add(5 + i);
  int w = 0, h = 0;
  std::vector<TColor> px = chart->Draw(w, h);
  int blue = 0;
  // Counts exact matches only: a blended or shaded pixel does not count, and neither does the red
  // line of the second series.
  for (TColor p : px) blue += p == clBlue;
  // A low bar on purpose-free layout: the control measures 400 by 280, or 112000 pixels, and 500
  // is under half a percent of that. It asks that bars are plainly there, not where or how wide
  // they are.
  EXPECT_GT(blue, 500);
}

}  // namespace
