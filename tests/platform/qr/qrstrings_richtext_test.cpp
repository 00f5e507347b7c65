// Focus: strings bands (one print per string of Items, the string read by
// the band's name) and rich text on bands (own lines, a viewer's document,
// an RVF document or plain text from a memo field), laid out, stretched,
// printed to PDF, exported as text and read from a form file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/qr/qrexport.h"
#include "platform/qr/qrrichtx.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"
#include "tests/platform/qr/qrfixture.h"

namespace {

using qrtest::Count;
using qrtest::Shell;

class StringsRichText : public qrtest::ReportTest {
 protected:
  // Texts and documents of a page in order: "text|" and "[doc text]".
  static std::string Items(TQRPrinter* p, int page = 1) {
    std::string s;
    for (const TQRPageItem& it : p->Page(page).Items) {
      if (it.kind == TQRPageItem::kText) s += it.Text + "|";
      if (it.kind == TQRPageItem::kDocument) s += "[" + it.Text + "]";
    }
    return s;
  }
  TQRStringsBand* Strings(std::initializer_list<const char*> items, const char* name = "Lines1") {
    auto* band = new TQRStringsBand(report.get());
    band->SetName(name);
    Band(rbSubDetail, 20, band);
    for (const char* s : items) band->Items()->Add(s);
    return band;
  }
  // An RVF document of two paragraphs: a heading (style 1) and body text.
  static std::string RichDocument(const char* heading, const char* body) {
    TRVStyle style(nullptr);
    TRVDocData data(&style);
    data.AddNL(heading, 1, 0);
    data.AddNL(body, 0, 0);
    return RVFWrite(data, &style, {rvfoSaveTextStyles, rvfoSaveParaStyles}, TRVFDocumentInfo{});
  }
};

TEST_F(StringsRichText, StringsBandPrintsEachStringForEachMasterRecord) {
  MakeTable(2, 1);
  report = std::make_unique<TQuickRep>(nullptr);
  report->SetDataSet(table.get());
  auto* detail = Band(rbDetail, 20);
  auto* name = Add<TQRDBText>(detail, 10, 2);
  name->SetDataSet(table.get());
  name->DataField = "NAME";
  TQRStringsBand* band = Strings({"alpha", "beta", "gamma"});
  Expr(band, "lines1 + ' of ' + NAME");  // the band's name, case ignored
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()),
            "Entry 1|alpha of Entry 1|beta of Entry 1|gamma of Entry 1|"
            "Entry 2|alpha of Entry 2|beta of Entry 2|gamma of Entry 2|");
  EXPECT_EQ(band->ItemIndex(), -1);
  EXPECT_EQ(band->Item(), "");

  // No strings: the band does not print; a disabled band neither.
  band->Items()->Clear();
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()), "Entry 1|Entry 2|");
  band->Items()->Add("x");
  band->SetEnabled(false);
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()), "Entry 1|Entry 2|");
}

TEST_F(StringsRichText, StringsBandUnderASubDetail) {
  MakeTable(2, 1);
  report = std::make_unique<TQuickRep>(nullptr);
  Band(rbDetail, 10);
  auto* sub = new TQRSubDetail(report.get());
  Band(rbSubDetail, 20, sub);
  sub->SetDataSet(table.get());
  Expr(sub, "NAME");
  TQRStringsBand* band = Strings({"x", "y"}, "Marks");
  band->SetTop(500);
  band->SetMaster(sub);
  Expr(band, "'- ' + Marks");
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()), "Entry 1|- x|- y|Entry 2|- x|- y|");
}

// The report of the program's use: a title in rich text (its own lines,
// stretched), a strings band of three items and the documents of a memo
// field (an RVF document, then plain text), previewed to PDF.
TEST_F(StringsRichText, RichTextAndStringsPrintToPDF) {
  TMemoryTable docs(nullptr);
  docs.SetName("Docs");
  docs.FieldDefs().Add("DOC", ftMemo);
  docs.Open();
  docs.AppendRecord({Variant(AnsiString(RichDocument("Quarterly heading", "Rich body text")))});
  docs.AppendRecord({Variant(AnsiString("Plain memo one\r\nPlain memo two"))});

  report = std::make_unique<TQuickRep>(nullptr);
  report->SetDataSet(&docs);
  auto* title = Band(rbTitle, 20);
  auto* rich = Add<TQRRichText>(title, 10, 0, 400, 15);
  rich->Lines()->Add("Title paragraph one");
  rich->Lines()->Add("Title paragraph two");
  rich->Lines()->Add("Title paragraph three");
  rich->AutoStretch = true;
  auto* detail = Band(rbDetail, 40);
  auto* field = Add<TQRDBRichText>(detail, 10, 0, 400, 40);
  field->SetDataSet(&docs);
  field->DataField = "DOC";
  TQRStringsBand* band = Strings({"string one", "string two", "string three"});
  band->SetMaster(nullptr);
  band->SetTop(900);
  auto* summary = Band(rbSummary, 20);
  summary->SetTop(1000);
  Add<TQRLabel>(summary, 10, 2)->SetCaption("After all");
  Expr(band, "Lines1");

  report->Prepare();
  TQRPrinter* p = report->QRPrinter();
  ASSERT_EQ(p->PageCount(), 1);
  EXPECT_EQ(Items(p),
            "[Title paragraph one\r\nTitle paragraph two\r\nTitle paragraph three]"
            "[Quarterly heading\r\nRich body text]string one|string two|string three|"
            "[Plain memo one\r\nPlain memo two]string one|string two|string three|After all|");
  // The title stretched to its three lines: the next band starts below them.
  const TQRPageItem& titleItem = p->Page(1).Items[0];
  const TQRPageItem& firstDoc = p->Page(1).Items[1];
  EXPECT_GT(titleItem.H, QRPixelsToTenths(15));
  EXPECT_GE(firstDoc.Y, titleItem.Y + titleItem.H);

  std::string pdf = Path("rich.pdf");
  p->PrintToPDF(pdf);
  std::string text = Shell("pdftotext " + pdf + " -");
  std::size_t at = 0;
  for (const char* expected : {"Title paragraph one", "Title paragraph three", "Quarterly heading", "Rich body text",
                               "string one", "string three", "Plain memo one", "Plain memo two", "string three",
                               "After all"}) {
    std::size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << " in\n" << text;
    at = found + 1;
  }

  // The text export gets the documents' paragraphs as lines.
  std::string txt = Path("rich.txt");
  {
    TQRAsciiExportFilter filter(txt);
    p->ExportToFilter(&filter);
  }
  std::ifstream in(txt, std::ios::binary);
  std::string exported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Count(exported, "Title paragraph"), 3) << exported;
  EXPECT_EQ(Count(exported, "Plain memo"), 2) << exported;
  EXPECT_EQ(Count(exported, "string one"), 2) << exported;
}

TEST_F(StringsRichText, RichTextFromAViewerAndBadDocuments) {
  report = std::make_unique<TQuickRep>(nullptr);
  auto* detail = Band(rbDetail, 40);
  TRVStyle style(nullptr);
  TRichView view(nullptr);
  view.SetStyle(&style);
  view.AddNL("From the viewer", 1, 0);
  auto* rich = Add<TQRRichText>(detail, 10, 0, 400, 40);
  rich->Lines()->Add("ignored while a viewer is set");
  rich->SetParentRichView(&view);
  // A field whose bytes claim to be a document but are damaged prints nothing.
  TMemoryTable docs(nullptr);
  docs.FieldDefs().Add("DOC", ftMemo);
  docs.Open();
  docs.AppendRecord({Variant(AnsiString("ZRVF\x01"))});
  auto* field = Add<TQRDBRichText>(detail, 10, 20, 400, 20);
  field->SetDataSet(&docs);
  field->DataField = "DOC";
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()), "[From the viewer]");
  // Without a viewer the lines print.
  rich->SetParentRichView(nullptr);
  report->Prepare();
  EXPECT_EQ(Items(report->QRPrinter()), "[ignored while a viewer is set]");
}

TEST_F(StringsRichText, ReadFromAFormFile) {
  RegisterQRClasses();
  const char* text =
      "object F: TForm\n"
      "  object QuickRep1: TQuickRep\n"
      "    object Detail: TQRBand\n"
      "      Top = 0\n      Height = 40\n      BandType = rbDetail\n"
      "      object Rich1: TQRRichText\n"
      "        Left = 4\n        Top = 2\n        Width = 300\n        Height = 20\n"
      "        Alignment = taCenter\n        AutoStretch = True\n"
      "        Lines.Strings = (\n          'Designed rich line')\n"
      "      end\n"
      "      object DBRich1: TQRDBRichText\n"
      "        Left = 4\n        Top = 22\n        Width = 300\n        Height = 16\n"
      "        DataField = 'DOC'\n"
      "      end\n"
      "    end\n"
      "    object Names: TQRStringsBand\n"
      "      Top = 60\n      Height = 20\n"
      "      Items.Strings = (\n        'one'\n        'two'\n        'three')\n"
      "      object QRExpr1: TQRExpr\n        Left = 4\n        Top = 2\n        Width = 200\n        Height = 17\n"
      "        Expression = 'Names'\n      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  TForm form(nullptr);
  TReader reader(formfile::ReadAny(text));
  reader.ReadRootComponent(&form);
  auto* rich = ObjectAs<TQRRichText>(form.FindComponent("Rich1"));
  auto* dbRich = ObjectAs<TQRDBRichText>(form.FindComponent("DBRich1"));
  auto* names = ObjectAs<TQRStringsBand>(form.FindComponent("Names"));
  auto* rep = ObjectAs<TQuickRep>(form.FindComponent("QuickRep1"));
  ASSERT_TRUE(rich && dbRich && names && rep);
  EXPECT_EQ(rich->Alignment(), taCenter);
  EXPECT_TRUE(rich->AutoStretch);
  EXPECT_EQ(dbRich->DataField, "DOC");
  EXPECT_EQ(names->Items()->Count(), 3);
  EXPECT_EQ(names->BandType(), rbSubDetail);
  rep->Prepare();
  EXPECT_EQ(Items(rep->QRPrinter()), "[Designed rich line]one|two|three|");
}

}  // namespace
