// A report designed as a form file loads with its bands, components and
// nested page settings, and prepares like one built in code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/qr/qrctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"

namespace {

// Reads a form file from the fixtures, checks that its properties reached the components, then
// prepares the report and checks the one page it lays out. The report classes are registered
// before reading because the reader creates components from the class names in the file. The
// components are then looked up by name, and the same report object goes on to Prepare, so the
// page items depend on what was loaded.
TEST(QRFormFile, DesignedReportLoadsAndPrepares) {
  RegisterQRClasses();
  std::ifstream in(std::string(ZOT_FIXTURES) + "/forms/report.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TForm form(nullptr);
  TReader reader(formfile::ReadAny(bytes));
  reader.ReadRootComponent(&form);

  auto* rep = ObjectAs<TQuickRep>(form.FindComponent("QuickRep1"));
  auto* group = ObjectAs<TQRGroup>(form.FindComponent("QRGroup1"));
  auto* footer = ObjectAs<TQRBand>(form.FindComponent("FooterBand1"));
  auto* label = ObjectAs<TQRLabel>(form.FindComponent("QRLabel1"));
  auto* expr = ObjectAs<TQRExpr>(form.FindComponent("QRExpr1"));
  auto* sys = ObjectAs<TQRSysData>(form.FindComponent("QRSysData1"));
  // Stops the test if a lookup gave null, since the checks below dereference these pointers.
  ASSERT_TRUE(rep && group && footer && label && expr && sys);
  EXPECT_EQ(rep->ReportTitle(), "Designed report");
  EXPECT_EQ(rep->Page()->Orientation, poLandscape);
  EXPECT_DOUBLE_EQ(rep->Page()->TopMargin, 15);
  EXPECT_EQ(rep->PrinterSettings()->Copies, 2);
  EXPECT_TRUE(rep->Options.Contains(FirstPageHeader));
  EXPECT_FALSE(rep->Options.Contains(LastPageFooter));
  // The footer is a reference to another component of the form, so it must be the very object
  // found by name.
  EXPECT_EQ(group->FooterBand(), footer);
  EXPECT_EQ(footer->BandType(), rbGroupFooter);
  EXPECT_EQ(label->Alignment(), taCenter);
  EXPECT_TRUE(label->AlignToBand);
  EXPECT_TRUE(label->Font()->Style().Contains(fsBold));
  EXPECT_EQ(label->Parent()->Name(), "TitleBand");
  EXPECT_EQ(expr->Mask, "0.00");
  EXPECT_EQ(sys->Data, qrsPageNumber);

  rep->Prepare();
  TQRPrinter* p = rep->QRPrinter();
  ASSERT_EQ(p->PageCount(), 1);
  EXPECT_EQ(p->Page(1).Width, 2970);
  std::string texts;
  int lines = 0;
  for (const TQRPageItem& it : p->Page(1).Items) {
    if (it.kind == TQRPageItem::kText) texts += it.Text + "|";
    if (it.kind == TQRPageItem::kLine) ++lines;
  }
  // Items come in print order: title, expression, page number. FormatFloat builds the expected
  // number so that the decimal separator matches the current format settings.
  EXPECT_EQ(texts, "Designed title|" + FormatFloat("0.00", 3) + "|P1|");
  EXPECT_EQ(lines, 1);
  // The title is centred over the band's width inside the margins.
  const TQRPageItem& title = p->Page(1).Items[0];
  EXPECT_EQ(title.X, 200);
  // The top margin of 15 checked above is 150 in tenths, and the label's offset of 5 pixels is
  // added to it.
  EXPECT_EQ(title.Y, 150 + QRPixelsToTenths(5));
  EXPECT_EQ(title.Align, qtaCenter);
}

}  // namespace
