// Focus: a form holding a chart, a calculator edit, a date edit and the
// source editor, shown and drawn; with ZOT_SCREENSHOT set the form's
// picture is saved there (the Xvfb screenshot of the pack controls).
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

#include "platform/packs/chart/chart.h"
#include "platform/packs/chart/series.h"
#include "platform/packs/dlg/colordlg.h"
#include "platform/packs/ralib/iparser.h"
#include "platform/packs/ralib/raeditor.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/curredit.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Runs `action` on the next modal dialog of type D.
template <class D>
void WhenOpen(std::function<void(D*)> action) {
  // The zero timer fires only once an event loop runs, which is inside the dialog's own modal
  // loop, so WhenOpen has to be called before Execute. The action is copied into the lambda
  // because WhenOpen has returned by then.
  QTimer::singleShot(0, [action] {
    // The dialog may not be the active modal widget on the first look, so up to 100 rounds of
    // events are processed while waiting. If no dialog of type D turns up, the action is not run
    // and nothing is reported here.
    for (int i = 0; i < 100; ++i) {
      if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
        action(d);
        return;
      }
      QApplication::processEvents();
    }
  });
}

TEST(PackForm, ChartCalcEditDateEditAndEditorOnOneForm) {
  TForm form(nullptr);
  form.SetCaption("Packs");
  form.SetClientWidth(760);
  form.SetClientHeight(480);
  auto* chart = new TChart(&form);
  chart->SetParent(&form);
  chart->SetBounds(8, 8, 420, 300);
  chart->Title()->Text()->Clear();
  chart->Title()->Text()->Add("Turnover by month");
  auto* line = new TLineSeries(&form);
  line->SetTitle("Income");
  line->SetParentChart(chart);
  auto* bars = new TBarSeries(&form);
  bars->SetTitle("Expense");
  bars->SetParentChart(chart);
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (int i = 0; i < 6; ++i) {
    // The six bars come out as 20, 27, 34, 26, 33 and 25: for i = 3 the step 21 wraps to 6. The
    // line below rises evenly from 25 to 45.
    bars->Add(20 + (i * 7) % 15, months[i]);
    line->AddXY(i, 25 + i * 4);
  }
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(440, 12, 120, 16);
  label->SetCaption("Amount:");
  auto* calc = new TRxCalcEdit(&form);
  calc->SetParent(&form);
  calc->SetBounds(560, 8, 180, 24);
  calc->SetValue(1234.5);
  auto* label2 = new TLabel(&form);
  label2->SetParent(&form);
  label2->SetBounds(440, 44, 120, 16);
  label2->SetCaption("Date:");
  auto* date = new TDateEdit(&form);
  date->SetParent(&form);
  date->SetBounds(560, 40, 180, 24);
  date->SetDate(EncodeDate(2026, 12, 14));
  auto* ht = new TRAhtLabel(&form);
  ht->SetParent(&form);
  ht->SetBounds(440, 76, 300, 40);
  ht->SetCaption(AnsiString(CP1251("Вставить значение: <u>клавиша <Ctrl>+<Ins></u>")));
  auto* ed = new TRAEditor(&form);
  ed->SetParent(&form);
  ed->SetBounds(8, 316, 744, 156);
  ed->Font()->SetName("DejaVu Sans Mono");
  ed->Font()->SetSize(10);
  ed->Lines()->SetText(
      "// income report\r\nprogram report;\r\nuses form;\r\n\r\nfunc main()\r\n{\r\n  var float sum = 12.5;\r\n"
      "  ShowMessage(\"total: \" + FloatToStr(sum));\r\n}");
  ed->OnGetLineAttr = [](TObject*, int, const AnsiString& text, std::vector<TLineAttr>& attrs) {
    // A fresh parser is made for every call, so each line is coloured on its own and no state is
    // carried over from the line before.
    TIParser p(psCpp);
    p.SetText(text);
    for (AnsiString t = p.Token(); !t.empty(); t = p.Token()) {
      TLineAttr a;
      // The first matching test wins, so comments, strings and numbers are settled before the
      // single-character test for punctuation. Other identifiers reach the continue and leave
      // their entries in attrs untouched.
      if (t == "program" || t == "uses" || t == "form" || t == "func" || t == "main" || t == "var" || t == "float")
        a.Style.Include(fsBold);
      else if (t.rfind("//", 0) == 0) {
        a.FC = clOlive;
        a.Style.Include(fsItalic);
      } else if (t[0] == '"') a.FC = clRed;
      else if (TIParser::IsNumber(t)) a.FC = clGreen;
      else if (t.size() == 1 && !TIParser::IsIdentifierChar(t[0])) a.FC = clBlue;
      else continue;
      // attrs has one entry per character of the line, and the token occupies the half-open range
      // from TokenStart to PCPos.
      for (int i = p.TokenStart(); i < p.PCPos(); ++i) attrs[static_cast<std::size_t>(i)] = a;
    }
  };
  // The text was set before the handler was assigned, so the lines already present need an
  // explicit rescan.
  ed->Rehighlight();
  // Lines count from 0: bookmark 1 goes to "func main()", and the caret below goes to column 6 of
  // the "var float" line.
  ed->SetBookmark(1, 4);
  ed->SetCaret(6, 6);
  form.Show();
  // Showing and painting need events to be processed, and no event loop runs in the test, so a
  // fixed number of rounds is pumped by hand.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  chart->Repaint();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();

  QImage shot = form.Widget()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The chart's bars are drawn in the series' colour.
  int green = 0;
  // The bars must stay the second series attached to the chart, after the line, for this colour to
  // be theirs. The comparison is exact, so blended edge pixels do not count.
  QRgb barColour = qRgb(0, 128, 0);  // the second palette colour (green)
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) green += shot.pixel(x, y) == barColour;
  EXPECT_GT(green, 300);
  // The expected text goes through the same formatting routine, so the check does not depend on
  // which separators are in force.
  EXPECT_EQ(calc->Text(), FormatFloat(",0.00", 1234.5));
  EXPECT_EQ(date->Text(), DateToStr(EncodeDate(2026, 12, 14)));
  if (const char* path = std::getenv("ZOT_SCREENSHOT")) shot.save(QString::fromLocal8Bit(path));

  // The calculator window with its help panel, after 200 + 10 %.
  TCalculatorForm calcForm(nullptr);
  // Ten percent is taken of the pending 200, so 20 is added and 220 results; "?" then opens the
  // help panel. KeyPress takes its argument by reference and can zero it, hence the copy.
  for (char ch : std::string("200+10%?")) {
    char k = ch;
    calcForm.KeyPress(k);
  }
  calcForm.Show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(calcForm.edDisplay1->Text(), FormatFloat(",0.00##", 220));
  // A path ending in "form.png" gives "form-calc.png". The name has to contain ".png", otherwise
  // both pictures go to the same file.
  if (const char* path = std::getenv("ZOT_SCREENSHOT"))
    calcForm.Widget()->grab().save(QString::fromLocal8Bit(path).replace(".png", "-calc.png"));
}

TEST(PackDialogs, ColorAndFontDialogs) {
  TColorDialog cd(nullptr);
  cd.Color = clRed;
  QColor seen;
  // Capturing locals by reference works because Execute blocks until the dialog closes, so they
  // outlive the action. The colour is read before it is changed, which shows that the dialog
  // opened with cd.Color.
  WhenOpen<QColorDialog>([&](QColorDialog* d) {
    seen = d->currentColor();
    d->setCurrentColor(QColor(0, 0, 255));
    d->accept();
  });
  ASSERT_TRUE(cd.Execute());
  EXPECT_EQ(seen, QColor(255, 0, 0));
  EXPECT_EQ(cd.Color, clBlue);
  EXPECT_EQ(cd.CustomColors()->Count(), 16);
  // Cancelling must return false and leave the blue from the accepted run in place.
  WhenOpen<QColorDialog>([](QColorDialog* d) { d->reject(); });
  EXPECT_FALSE(cd.Execute());
  EXPECT_EQ(cd.Color, clBlue);

  TFontDialog fd(nullptr);
  fd.Font()->SetName("DejaVu Sans");
  fd.Font()->SetSize(10);
  bool boldShown = false;
  WhenOpen<QFontDialog>([&](QFontDialog* d) {
    QFont f = d->currentFont();
    f.setBold(true);
    f.setPointSize(14);
    d->setCurrentFont(f);
    boldShown = d->currentFont().bold();  // the installed fonts decide whether a bold face exists
    d->accept();
  });
  ASSERT_TRUE(fd.Execute());
  EXPECT_EQ(fd.Font()->Size(), 14);
  EXPECT_EQ(fd.Font()->Style().Contains(fsBold), boldShown);
}

}  // namespace
