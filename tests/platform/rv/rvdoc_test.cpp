// Documents: items read back by number, RVF round trips with styles,
// tables with merged cells, pictures and links, damaged files refused.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <regex>

#include "platform/os/atomicfile.h"
#include "platform/rtl/streams.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "tests/common/tempdir.h"

namespace {

// These tests drive a TRichView through its RVData item list: they build documents in code, save
// them to streams or files, load them into a second view and compare items, styles and tables, and
// the print tests count pages in the PDF that comes out. Fixture makes the form first because the
// style sheet and the view are constructed with it as owner, and deleting the form ends all three.
// BuildSample fills such a pair with fixed style and item numbers that the tests then look up, so
// it needs a view and a sheet nobody has added to. Tests that load use a second Fixture, so
// nothing they find can be left over from the source.
struct Fixture {
  TForm* form = new TForm(nullptr);
  TRVStyle* style = new TRVStyle(form);
  TRichView* view = new TRichView(form);
  Fixture() {
    view->SetParent(form);
    view->SetStyle(style);
  }
  ~Fixture() { delete form; }
};

// One scratch folder for the whole program, removed at its end.
std::string TempDir() {
  // The folder is made on the first call and shared by the tests after that, so each output file
  // in it needs a name of its own.
  static const zottest::TempDir dir("rvtest");
  return dir.str();
}

// A document with two own text styles, a 3x3 table whose first cell spans
// two columns and two rows, a picture and a hot link.
void BuildSample(TRichView* v, TRVStyle* s) {
  // A fresh sheet already holds text styles 0 to 5, so this one becomes number 6 and the next one
  // 7; the AddNL calls below rely on those numbers.
  TFontInfo* mark = s->TextStyles()->Add();
  mark->StyleName = "_Mark";
  mark->Color = clRed;
  mark->Style.Include(fsBold);
  TFontInfo* link = s->TextStyles()->Add();
  link->StyleName = "Jump";
  link->Jump = true;
  link->Style.Include(fsUnderline);
  // Paragraph styles 0 and 1 exist already, which makes this one number 2.
  TParaInfo* right = s->ParaStyles()->Add();
  right->StyleName = "Right";
  right->Alignment = rvaRight;
  TCustomRVData* d = v->RVData();
  d->AddNL("Title", 1, 1);
  d->AddNL("Body ", 0, 2, "t0");
  // Paragraph -1 continues the paragraph of the item before, so this item is read back with
  // SameAsPrev set.
  d->AddNL("[#marker]", 6, -1, "t1");
  TRVTableItemInfo* t = d->AddTable(3, 3);
  t->BorderWidth = 1;
  t->CellBorderWidth = 1;
  t->BestWidth = -100;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t->Cells(r, c)->AddNL("c" + std::to_string(r) + std::to_string(c), 0, 0);
  // The cells are filled before the merge, so the texts c00, c01, c10 and c11 have to be gathered
  // in the top left cell. The covered slots hold no cell afterwards, which is why the lines below
  // touch only row 2. A failed ASSERT leaves just this helper, not the test that called it.
  ASSERT_TRUE(t->MergeCells(0, 0, 2, 2));
  t->Cells(2, 2)->BestWidth = -30;
  t->Cells(2, 1)->Color = clYellow;
  auto* bmp = new TBitmap;
  bmp->SetSize(8, 6);
  d->AddPictureEx("pic", bmp, 0, rvvaMiddle, "p");
  d->AddNL("go to page 2", 7, 0, "page2");
  // The items are now 0 title, 1 body, 2 marker, 3 table, 4 picture and 5 link, so the break goes
  // before item 5.
  d->SetPageBreaksBeforeItems(d->ItemCount() - 1, true);
  d->SetCheckpoint(0, "top");
}

}  // namespace

TEST(RVData, ItemsReadBackByNumber) {
  Fixture f;
  TCustomRVData* d = f.view->RVData();
  d->AddNL("one", 0, 0, "a b");
  d->AddNL("two", 2, -1);
  // The text is split at both "\r\n" and a bare "\n" into items 2, 3 and 4. The first takes
  // paragraph style 1 and the following ones style 0; with the break after them the count is six.
  d->AddTextNL("x\r\ny\nz", 3, 1, 0);
  d->AddBreakEx(3, rvbsLine, clGray);
  ASSERT_EQ(d->ItemCount(), 6);
  EXPECT_EQ(d->GetItemText(1), "two");
  EXPECT_TRUE(d->GetItem(1)->SameAsPrev);
  EXPECT_EQ(d->GetItemPara(1), 0);
  EXPECT_EQ(d->GetItemTagStr(0), "a b");
  EXPECT_EQ(d->GetItemStyle(4), 3);
  EXPECT_EQ(d->GetItemPara(2), 1);
  EXPECT_EQ(d->GetItemPara(3), 0);
  EXPECT_EQ(d->GetItemStyle(5), rvsBreak);
  d->SetItemTag(1, 42);
  EXPECT_EQ(d->GetItemTag(1), 42);
  EXPECT_EQ(d->GetItemNo(d->GetItem(3)), 3);
  // Valid numbers run from 0 to 5, so 6 is the first one past the end.
  EXPECT_THROW(d->GetItem(6), EListError);
  d->DeleteItems(0, 1);
  EXPECT_FALSE(d->GetItem(0)->SameAsPrev);  // "two" now starts the document
  // The break has no text of its own; the last "\r\n" is the separator between "z" and the break.
  EXPECT_EQ(d->GetPlainText(), "two\r\nx\r\ny\r\nz\r\n");
}

TEST(RVData, TableSpansAndRows) {
  Fixture f;
  TRVTableItemInfo* t = f.view->RVData()->AddTable(3, 3);
  // The arguments are row, column, column span and row span, so this covers rows 0 and 1 of
  // columns 1 and 2. Covered slots read as null through Cells, while GetCellAt finds the cell that
  // covers them.
  EXPECT_TRUE(t->MergeCells(0, 1, 2, 2));
  EXPECT_EQ(t->Cells(0, 2), nullptr);
  EXPECT_EQ(t->GetCellAt(1, 2), t->Cells(0, 1));
  EXPECT_FALSE(t->MergeCells(1, 0, 2, 1));  // would cut the merged cell
  t->InsertRows(1, 1, 0);                   // through the merged cell: it grows
  EXPECT_EQ(t->Cells(0, 1)->RowSpan(), 3);
  EXPECT_TRUE(t->CheckSpans());
  // The row being deleted is the one that holds the merged cell. Its span drops from 3 to 2 and
  // the cell must reappear in the new row 0, or its contents would go with the row.
  t->DeleteRows(0, 1);  // the merged cell's rest moves down
  EXPECT_EQ(t->RowCount(), 3);
  ASSERT_NE(t->Cells(0, 1), nullptr);
  EXPECT_EQ(t->Cells(0, 1)->RowSpan(), 2);
  EXPECT_TRUE(t->CheckSpans());
  // Column 2 lies inside the merged cell, so the cell widens from 2 to 3 instead of being split,
  // and the table has four columns.
  t->InsertCols(2, 1);
  EXPECT_EQ(t->Cells(0, 1)->ColSpan(), 3);
  // Columns 0 and 1 go, the second being the merged cell's first column; two of the four remain
  // and the spans must still add up.
  t->DeleteCols(0, 2);
  EXPECT_EQ(t->ColCount(), 2);
  EXPECT_TRUE(t->CheckSpans());
  // A row outside the table throws, unlike a covered slot, which gives null.
  EXPECT_THROW(t->Cells(5, 0), EListError);
}

TEST(RVFile, RoundTripKeepsItemsStylesTagsAndSpans) {
  Fixture a;
  BuildSample(a.view, a.style);
  // Layout is written and read only on request here: the saving view needs the save option, and
  // the loading view below sets its own load option.
  a.view->RVFOptions << rvfoSaveLayout << rvfoLoadLayout;
  a.view->DocInfo.Layout.LeftMarginMM = 12.5;
  std::string file = TempDir() + "/sample.rvf";
  ASSERT_TRUE(a.view->SaveRVF(file));

  Fixture b;
  b.view->RVFOptions << rvfoLoadLayout;
  ASSERT_TRUE(b.view->LoadRVF(file));
  TCustomRVData* d = b.view->RVData();
  ASSERT_EQ(d->ItemCount(), a.view->RVData()->ItemCount());
  // The second sheet started with six styles and ends with the file's eight, not fourteen, so the
  // default read mode does not append the file's styles to those present.
  EXPECT_EQ(b.style->TextStyles()->Count(), 8);
  EXPECT_EQ(b.style->TextStyles()->Items(6)->StyleName, "_Mark");
  EXPECT_TRUE(b.style->TextStyles()->Items(7)->Jump);
  EXPECT_EQ(b.style->ParaStyles()->Items(2)->Alignment, rvaRight);
  EXPECT_EQ(d->GetItemText(2), "[#marker]");
  EXPECT_EQ(d->GetItemStyle(2), 6);
  EXPECT_TRUE(d->GetItem(2)->SameAsPrev);
  EXPECT_EQ(d->GetItemTagStr(1), "t0");
  EXPECT_EQ(d->FindCheckpointItemNo("top"), 0);
  TRVTableItemInfo* t = d->GetItemAsTable(3);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->RowCount(), 3);
  EXPECT_EQ(t->BestWidth, -100);
  EXPECT_EQ(t->Cells(0, 0)->ColSpan(), 2);
  EXPECT_EQ(t->Cells(0, 0)->RowSpan(), 2);
  EXPECT_EQ(t->Cells(1, 1), nullptr);
  EXPECT_EQ(t->Cells(0, 0)->GetPlainText(), "c00\r\nc01\r\nc10\r\nc11");  // merged contents kept
  EXPECT_EQ(t->Cells(2, 2)->BestWidth, -30);
  EXPECT_EQ(t->Cells(2, 1)->Color, clYellow);
  auto* pic = dynamic_cast<TRVGraphicItemInfo*>(d->GetItem(4));
  ASSERT_NE(pic, nullptr);
  ASSERT_TRUE(pic->Image);
  EXPECT_EQ(pic->Image->Width(), 8);
  EXPECT_EQ(pic->VAlign, rvvaMiddle);
  EXPECT_TRUE(d->PageBreaksBeforeItems(5));
  EXPECT_EQ(d->GetItemTagStr(5), "page2");
  EXPECT_DOUBLE_EQ(b.view->DocInfo.Layout.LeftMarginMM, 12.5);
  // Saved again, the bytes are the same.
  TStringStream s1, s2;
  a.view->SaveRVFToStream(&s1);
  // The options and the document info take part in what is saved, so both are made equal first; a
  // difference in the bytes can then only come from the loaded contents.
  b.view->RVFOptions = a.view->RVFOptions;
  b.view->DocInfo = a.view->DocInfo;
  b.view->SaveRVFToStream(&s2);
  EXPECT_EQ(s1.DataString(), s2.DataString());
  // Laid out, the link is hot link 0 and points at its item.
  b.view->Format();
  ASSERT_EQ(b.view->JumpCount(), 1);
  TCustomRVData* where = nullptr;
  int itemNo = -1;
  ASSERT_TRUE(b.view->GetJumpPointLocation(0, where, itemNo));
  EXPECT_EQ(where, d);
  EXPECT_EQ(itemNo, 5);
}

TEST(RVFile, MergeMapsStyleNumbers) {
  Fixture a;
  a.style->TextStyles()->Add()->StyleName = "_Code";
  a.view->RVData()->AddNL("code", 6, 0);
  TStringStream s;
  a.view->SaveRVFToStream(&s);
  Fixture b;
  b.style->TextStyles()->Add()->StyleName = "Other";
  // Both sheets have a style 6, with different names. Merging keeps "Other" as 6, adds "_Code" as
  // 7 and must rewrite the item's style number from 6 to 7; left at 6, the text would take on the
  // wrong style.
  b.view->RVFTextStylesReadMode = rvf_sInsertMerge;
  // Saving leaves the position at the end of the stream and loading reads from the current
  // position, so it is rewound first.
  s.SetPosition(0);
  b.view->LoadRVFFromStream(&s);
  ASSERT_EQ(b.style->TextStyles()->Count(), 8);  // "_Code" appended after "Other"
  EXPECT_EQ(b.view->RVData()->GetItemStyle(0), 7);
}

TEST(RVFile, TextEffectsAndParagraphExtrasRoundTrip) {
  Fixture plain;
  plain.view->RVData()->AddNL("plain", 0, 0);
  TStringStream p;
  plain.view->SaveRVFToStream(&p);
  // Without effects or extras the header flags stay those of older files.
  ASSERT_GE(p.DataString().size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(p.DataString()[6]), 3);

  Fixture a;
  TFontInfo* over = a.style->TextStyles()->Add();
  over->StyleName = "Over";
  over->Overline = true;
  over->AllCaps = true;
  over->Style.Include(fsStrikeOut);
  TParaInfo* list = a.style->ParaStyles()->Add();
  list->ListKind = rvlNumber;
  list->NoWrap = true;
  list->BorderWidth = 2;
  list->BorderColor = clRed;
  list->BorderSides = rvbTop | rvbBottom;
  // Text style 6 and paragraph style 2 are the two just added.
  a.view->RVData()->AddNL("one", 6, 2);
  TStringStream s;
  a.view->SaveRVFToStream(&s);
  Fixture b;
  s.SetPosition(0);
  b.view->LoadRVFFromStream(&s);
  ASSERT_EQ(b.style->TextStyles()->Count(), 7);
  const TFontInfo* f = b.style->TextStyles()->Items(6);
  EXPECT_TRUE(f->Overline);
  EXPECT_TRUE(f->AllCaps);
  EXPECT_TRUE(f->Style.Contains(fsStrikeOut));
  EXPECT_FALSE(b.style->TextStyles()->Items(0)->Overline);
  ASSERT_EQ(b.style->ParaStyles()->Count(), 3);
  // SameAs compares the whole paragraph style, so the border, list kind and no-wrap setting are
  // covered in one check.
  EXPECT_TRUE(b.style->ParaStyles()->Items(2)->SameAs(*list));
  EXPECT_EQ(b.style->ParaStyles()->Items(0)->ListKind, rvlNone);
  // Merged into a sheet, an effect makes a style of its own.
  Fixture c;
  c.view->RVFTextStylesReadMode = rvf_sInsertMerge;
  s.SetPosition(0);
  c.view->LoadRVFFromStream(&s);
  // No style in this sheet matches "Over", so it is appended after styles 0 to 5 and the item
  // keeps number 6.
  EXPECT_EQ(c.view->RVData()->GetItemStyle(0), 6);
  EXPECT_TRUE(c.style->TextStyles()->Items(6)->Overline);

  // Damaged extras are refused: an unknown list kind, unknown style bits.
  const std::string bytes = s.DataString();
  std::string badList = bytes, badBits = bytes;
  // The third paragraph style's extras: no-wrap 1, list kind 2, width 2.
  const std::size_t extras = bytes.find(std::string("\x01\x02\x02\x00\x00\x00", 6));
  ASSERT_NE(extras, std::string::npos);
  badList[extras + 1] = 7;
  // The first text style's bits follow its name, font name and size.
  const std::size_t bits = bytes.find("Arial", bytes.find("Normal text")) + 5 + 4;
  badBits[bits] = static_cast<char>(64);
  for (const std::string& bad : {badList, badBits}) {
    Fixture d;
    TStringStream in(bad);
    EXPECT_THROW(d.view->LoadRVFFromStream(&in), ERVFError);
  }
}

TEST(RVFile, DamagedDocumentsAreRefused) {
  Fixture a;
  BuildSample(a.view, a.style);
  TStringStream s;
  a.view->SaveRVFToStream(&s);
  std::string good = s.DataString();
  std::string spans = good;
  // Each case pairs the bytes to load with a fragment that the error message must contain.
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "unexpected end of data"},
      {"PK\3\4 not a document", "not an RVF document"},
      {good.substr(0, good.size() / 2), ""},
      {good + "x", "extra data"},
      {std::string("ZRVF\x09\x00\x00\x00", 8), "unsupported version"},
  };
  for (const Case& c : cases) {
    Fixture b;
    // This item shows whether a failed load changed anything. Trailing data can be noticed only
    // after a whole document was read, so the loader must not replace the old contents before its
    // last check.
    b.view->RVData()->AddNL("kept", 0, 0);
    TStringStream in(c.bytes);
    try {
      b.view->LoadRVFFromStream(&in);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const ERVFError& e) {
      EXPECT_NE(e.Message.find("Damaged RVF document"), std::string::npos);
      EXPECT_NE(e.Message.find(c.reason), std::string::npos) << e.Message;
    }
    ASSERT_EQ(b.view->RVData()->ItemCount(), 1);  // the document is untouched
    EXPECT_EQ(b.view->RVData()->GetItemText(0), "kept");
  }
  // A file that cannot be opened is reported as a stream error, apart from the ERVFError for bad
  // contents.
  EXPECT_THROW(a.view->LoadRVF(TempDir() + "/missing.rvf"), EFOpenError);
}

TEST(RVPrint, FivePagesReachThePdf) {
  Fixture f;
  TCustomRVData* d = f.view->RVData();
  for (int page = 0; page < 5; ++page) {
    d->AddNL("Page " + std::to_string(page + 1), 1, 0);
    // The first heading gets no break, so four breaks divide the document into five pages.
    if (page) d->SetPageBreaksBeforeItems(d->ItemCount() - 1, true);
    TRVTableItemInfo* t = d->AddTable(2, 2);
    t->Cells(0, 0)->AddNL("cell", 0, 0);
  }
  TRVPrint print(nullptr);
  print.AssignSource(f.view);
  ASSERT_EQ(print.FormatPages(), 5);
  std::string pdf = TempDir() + "/five.pdf";
  TPrinter printer;
  printer.SetOutputFileName(pdf);
  print.Print("five", 1, &printer);
  std::string bytes;
  ASSERT_TRUE(os::ReadNativeFile(pdf, bytes));
  // The last character class keeps out the "/Pages" tree node, which would otherwise be counted as
  // a page.
  std::regex page("/Type\\s*/Page[^s]");
  auto count = std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator());
  EXPECT_EQ(count, 5);
  // A range prints only its pages.
  std::string two = TempDir() + "/two.pdf";
  printer.SetOutputFileName(two);
  // Page numbers start at 1 and both ends are included, so 2 to 3 gives two pages.
  print.PrintPages(2, 3, "two", 1, &printer);
  ASSERT_TRUE(os::ReadNativeFile(two, bytes));
  count = std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator());
  EXPECT_EQ(count, 2);
}

TEST(RVData, TableCopiesThroughAStream) {
  Fixture f;
  TRVTableItemInfo* t = f.view->RVData()->AddTable(2, 2);
  t->Cells(0, 0)->AddNL("a", 0, 0, "tag");
  t->MergeCells(0, 0, 2, 1);
  t->CellPadding = 4;
  TMemoryStream ms;
  t->SaveToStream(&ms);
  ms.SetPosition(0);
  auto copy = CreateRichViewItem(rvsTable, f.view->RVData());
  // The smart pointer still owns the new item; this is only a typed view of it, and the cast holds
  // because a table was asked for.
  auto* c = static_cast<TRVTableItemInfo*>(copy.get());
  c->LoadFromStream(&ms);
  EXPECT_EQ(c->CellPadding, 4);
  EXPECT_EQ(c->Cells(0, 0)->ColSpan(), 2);
  EXPECT_EQ(c->Cells(0, 0)->GetItemTagStr(0), "tag");
  // Loaded cells must point to the table they were read into, not to the one that was saved.
  EXPECT_EQ(c->Cells(0, 0)->Table(), c);
  EXPECT_THROW(CreateRichViewItem(-99), ERichViewError);
}

TEST(RVPrint, DecorationsAndPreviewPages) {
  Fixture f;
  for (int i = 0; i < 3; ++i) {
    f.view->AddNL("Page", 0, 0);
    if (i) f.view->RVData()->SetPageBreaksBeforeItems(i, true);
  }
  TRVPrint print(nullptr);
  print.AssignSource(f.view);
  print.TopMarginMM = 30;
  std::vector<int> printed, previewed;
  print.OnPagePrepaint = [&](TObject*, int page, TCanvas* canvas, bool preview, TRect pageRect, TRect area) {
    ASSERT_NE(canvas, nullptr);
    EXPECT_GT(area.Top, pageRect.Top);
    canvas->TextOut(area.Left, 10, "Title");
    (preview ? previewed : printed).push_back(page);
  };
  ASSERT_EQ(print.FormatPages(), 3);
  TPrinter printer;
  printer.SetOutputFileName(TempDir() + "/decor.pdf");
  print.Print("decor", 1, &printer);
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3}));
  // Each printed page holds its decoration and its own line only.
  for (int page = 1; page <= 3; ++page) {
    std::string cmd =
        "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + TempDir() + "/decor.pdf -";
    std::string text;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
      pclose(pipe);
    }
    std::string words;
    // Dropping spaces and control characters removes the line ends and form feeds that pdftotext
    // puts out, so only the words are compared.
    for (char ch : text)
      if (ch > ' ') words += ch;
    EXPECT_EQ(words, "TitlePage") << "page " << page;
  }
  // The preview is declared after the form's fixture and the print object, so it is destroyed
  // before both of the objects it uses.
  TRVPrintPreview preview(f.form);
  preview.SetParent(f.form);
  preview.SetBounds(0, 0, 400, 500);
  preview.SetRVPrint(&print);
  preview.Last();
  EXPECT_EQ(preview.PageNo(), 3);
  preview.Next();
  EXPECT_EQ(preview.PageNo(), 3);
  // Grabbing paints the widget at once without showing the form. Only the current page is drawn,
  // so the handler sees page 3 and no other.
  preview.Widget()->grab();
  EXPECT_EQ(previewed, (std::vector<int>{3}));
}
