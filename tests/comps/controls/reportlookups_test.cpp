// Focus: the report lookups printing glossary texts per detail record (the
// cache, a closed glossary, failures printed as EmptyString, a disabled
// component, a second run looking up afresh), the lookup digit in a report,
// the grouped data text's alignment, and the extended composite report.
#include <gtest/gtest.h>

#include "comps/controls/gridrules.h"
#include "comps/controls/qrdblook.h"
#include "platform/db/memtable.h"
#include "platform/qr/qrprntr.h"

namespace {

// Counts the lookups that reach the glossary. The override adds one and passes the arguments on,
// so the results stay those of TMemoryTable. Nothing here sets the count back; a test clears it
// before the run it measures.
class CountingMemTable : public TMemoryTable {
 public:
  using TMemoryTable::TMemoryTable;
  int lookups = 0;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) override {
    ++lookups;
    return TMemoryTable::Lookup(keyFields, keyValues, resultFields);
  }
};

// Joins the texts of all pages, numbered from 1, in page and item order. The bar after each text
// keeps an entry visible even when its text is empty, so an empty result means that no text was
// printed at all.
std::string PageTexts(TQRPrinter* p) {
  std::string s;
  for (int n = 1; n <= p->PageCount(); ++n)
    for (const TQRPageItem& it : p->Page(n).Items)
      if (it.kind == TQRPageItem::kText) s += it.Text + "|";
  return s;
}

struct ReportLookupTest : ::testing::Test {
  void SetUp() override {
    lines.SetName("Lines");
    lines.FieldDefs().Add("ACC", ftInteger);
    lines.FieldDefs().Add("NAME", ftString, 20);
    lines.Open();
    // The keys serve different cases: 5 comes twice in a row for the cache, 6 has its own glossary
    // text, 9 has none, and 12345 matches only through some of its digits.
    for (auto [acc, name] : {std::pair{5, "x"}, {5, "y"}, {6, "z"}, {9, "w"}, {12345, "v"}})
      lines.AppendRecord({acc, name});
    gls.SetName("Gls");
    gls.FieldDefs().Add("CODE", ftInteger);
    gls.FieldDefs().Add("TITLE", ftString, 20);
    gls.Open();
    for (auto [code, title] : {std::pair{5, "Five"}, {6, "Six"}, {34, "Thirty-four"}}) gls.AppendRecord({code, title});
    report = std::make_unique<TQuickRep>(nullptr);
    report->SetDataSet(&lines);
    detail = new TQRBand(report.get());
    detail->SetParent(report.get());
    detail->SetBandType(rbDetail);
    detail->SetHeight(20);
  }
  // Frees the report while both tables, which its components refer to, still exist.
  void TearDown() override { report.reset(); }
  // ACC is a field of lines; CODE and TITLE are fields of gls. The report owns the returned
  // component, so a test must not delete it.
  TQRDBLookupText* LookupText() {
    auto* t = new TQRDBLookupText(report.get());
    t->SetParent(detail);
    t->SetBounds(10, 2, 150, 17);
    t->EmptyString = "-";
    t->SetDataSet(&lines);
    TQRGlosDef* d = t->QRGlosDefs()->Add();
    d->SetLookupDataSet(&gls);
    d->SetKeyFields("ACC");
    d->SetLookupFields("CODE");
    d->SetLookupResultField("TITLE");
    return t;
  }
  // Each call prepares the same report again, so settings changed between two calls show in the
  // second result.
  std::string Run() {
    report->Prepare();
    return PageTexts(report->QRPrinter());
  }
  CountingMemTable lines{nullptr}, gls{nullptr};
  std::unique_ptr<TQuickRep> report;
  TQRBand* detail = nullptr;
};

}  // namespace

TEST_F(ReportLookupTest, LookupTextPrintsGlossaryTextsPerRecord) {
  TQRDBLookupText* t = LookupText();
  EXPECT_EQ(Run(), "Five|Five|Six|-|-|");
  // One lookup per record, including the two that find nothing.
  EXPECT_EQ(gls.lookups, 5);
  // With Cache, consecutive records with the same key make one lookup.
  t->Cache = true;
  gls.lookups = 0;
  EXPECT_EQ(Run(), "Five|Five|Six|-|-|");
  // The second 5 reuses the text of the first; 5, 6, 9 and 12345 make one lookup each.
  EXPECT_EQ(gls.lookups, 4);
  // A second run looks every key up afresh.
  gls.lookups = 0;
  Run();
  EXPECT_EQ(gls.lookups, 4);
  // Definitions chosen by expression: the first that holds.
  t->Cache = false;
  TQRGlosDef* first = t->QRGlosDefs()->Items(0);
  first->Expression = "ACC = 6";
  TQRGlosDef* other = t->QRGlosDefs()->Add();
  // Assign comes before the two changes below, since it would overwrite them if it came later.
  other->Assign(first);
  other->SetLookupResultField("CODE");
  other->Expression = "";
  // ACC 5 fails the first expression and falls to the second definition, whose empty expression
  // holds for any record and gives CODE. ACC 6 stops at the first, so it prints Six and not 6.
  EXPECT_EQ(Run(), "5|5|Six|-|-|");
}

TEST_F(ReportLookupTest, FailuresClosedGlossariesAndDisabledComponentsPrintNothingHarmful) {
  TQRDBLookupText* t = LookupText();
  gls.Close();
  EXPECT_EQ(Run(), "-|-|-|-|-|");
  gls.Open();
  // A key field the data set lacks: the error is swallowed at print time.
  t->QRGlosDefs()->Items(0)->KeyFields = "NOSUCH";
  EXPECT_EQ(Run(), "-|-|-|-|-|");
  t->QRGlosDefs()->Items(0)->KeyFields = "ACC";
  // Setters outside printing raise their errors to the caller.
  EXPECT_THROW(t->QRGlosDefs()->Items(0)->SetKeyFields("NOSUCH"), EDatabaseError);
  t->QRGlosDefs()->Items(0)->SetKeyFields("ACC");
  t->SetEnabled(false);
  // A disabled component prints no item, not even EmptyString, so there are no bars either.
  EXPECT_EQ(Run(), "");
  // Freeing the glossary takes it out of the definition.
  t->SetEnabled(true);
  {
    // This table dies at the end of the block while the definition still refers to it. Its fields
    // match those of gls, so the definition's field names stay valid.
    CountingMemTable temp(nullptr);
    temp.FieldDefs().Add("CODE", ftInteger);
    temp.FieldDefs().Add("TITLE", ftString, 20);
    temp.Open();
    t->QRGlosDefs()->Items(0)->SetLookupDataSet(&temp);
  }
  EXPECT_EQ(t->QRGlosDefs()->Items(0)->GlosDataSet(), nullptr);
  EXPECT_EQ(Run(), "-|-|-|-|-|");
}

TEST_F(ReportLookupTest, LookupDigitPrintsTheGroupOfAnAccount) {
  auto* d = new TQRDBLookupDigit(report.get());
  d->SetParent(detail);
  d->SetBounds(10, 2, 150, 17);
  d->EmptyString = "-";
  d->SetDataSet(&lines);
  d->SetKeyFields("ACC");
  d->SetLookupDataSet(&gls);
  d->SetLookupFields("CODE");
  d->SetLookupResultField("TITLE");
  d->SetOffsetWidth("3;2");
  // The offset counts digits from the right and the width runs rightwards from there: in 12345 the
  // third digit from the right is 3, and two digits give 34. The shorter accounts have no third
  // digit and find nothing.
  EXPECT_EQ(Run(), "-|-|-|-|Thirty-four|");
  d->SetOffsetWidth("1;1");
  // The last digit alone is now the key, so 12345 looks up 5.
  EXPECT_EQ(Run(), "Five|Five|Six|-|Five|");
  // Both numbers are required; an offset without a width is refused.
  EXPECT_THROW(d->SetOffsetWidth("1"), EDatabaseError);
}

namespace {
bool NameShownByGroup(TDataSet* ds, TField* field) {
  return ds->Name() == "Lines" && field->FieldName() == "NAME";
}
}  // namespace

TEST_F(ReportLookupTest, GroupTextTakesTheFieldsAlignmentForTheRun) {
  SetOwnerDisplayProbe(NameShownByGroup);
  // Differs from the component's designed left alignment, so the printed items show which of the
  // two was used.
  lines.FieldByName("NAME")->SetAlignment(taRightJustify);
  auto* t = new TGrpDBText(report.get());
  t->SetParent(detail);
  t->SetBounds(10, 2, 150, 17);
  t->SetDataSet(&lines);
  t->DataField = "NAME";
  report->Prepare();
  TQRPrinter* p = report->QRPrinter();
  // Without any item the loop below would pass without checking anything.
  ASSERT_GT(p->Page(1).Items.size(), 0u);
  for (const TQRPageItem& it : p->Page(1).Items)
    if (it.kind == TQRPageItem::kText) { EXPECT_EQ(static_cast<int>(it.Align), static_cast<int>(taRightJustify)); }
  EXPECT_EQ(t->Alignment(), taLeftJustify);  // back to its designed alignment
  // The probe is set by a free function and not on the report, so it would otherwise outlast this
  // test.
  SetOwnerDisplayProbe(nullptr);
}

TEST_F(ReportLookupTest, CompositeReportPrintsItsListAndForcesItsHandler) {
  // Declared before the composite so that the reports outlive it; the composite's items only refer
  // to them.
  std::vector<std::unique_ptr<TQuickRep>> reports;
  TQRCompositeReportEx composite(nullptr);
  for (const char* title : {"Report A", "Report B", "Report C"}) {
    auto r = std::make_unique<TQuickRep>(nullptr);
    auto* band = new TQRBand(r.get());
    band->SetParent(r.get());
    band->SetBandType(rbTitle);
    band->SetHeight(20);
    auto* l = new TQRLabel(r.get());
    l->SetParent(band);
    l->SetCaption(title);
    reports.push_back(std::move(r));
  }
  composite.QRReports()->Add()->SetReport(reports[0].get());
  composite.QRReports()->Add();  // empty item: skipped
  composite.QRReports()->Add()->SetReport(reports[1].get());
  composite.QRReports()->Add()->SetReport(reports[2].get());
  int other = 0;
  // This handler must stay uncalled: the composite fills itself from its own list even when a
  // program assigns OnAddReports.
  composite.OnAddReports = [&](TObject*) { ++other; };
  composite.Prepare();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(PageTexts(composite.QRPrinter()), "Report A|Report B|Report C|");
  // The three title bands are 20 high each and follow one another on a single page.
  EXPECT_EQ(composite.QRPrinter()->PageCount(), 1);
  composite.StartNewPage = true;
  composite.Prepare();
  EXPECT_EQ(composite.QRPrinter()->PageCount(), 3);
  // Freeing a report removes it from every item that referred to it.
  reports[1].reset();
  // Report B sits at index 2 because the empty item holds index 1. The item itself stays, and the
  // next run skips it.
  EXPECT_EQ(composite.QRReports()->Items(2)->Report(), nullptr);
  composite.StartNewPage = false;
  composite.Prepare();
  EXPECT_EQ(PageTexts(composite.QRPrinter()), "Report A|Report C|");
}
