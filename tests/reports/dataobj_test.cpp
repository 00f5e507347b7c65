// The report data object's cursor and values, and the document functions of
// a report run: item and row copies, marker replacement.
#include <gtest/gtest.h>

#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "reports/dataobj.h"
#include "reports/rvutils.h"

namespace {

// The cursor can rest on a record, at -1 before the first, or at the count after the last. The
// level is -1 wherever there is no record under it.
TEST(DataObject, CursorRulesOnEmptyAndAtTheEnds) {
  TDataObject d(nullptr);
  EXPECT_EQ(d.GetCount(), 0);
  EXPECT_TRUE(d.GetEof());
  EXPECT_FALSE(d.GetBof());
  EXPECT_EQ(d.GetLevel(), -1);
  // With no record to stand on, the current record is the report-wide Values() object.
  EXPECT_EQ(d.GetCurrentRecords(), d.Values());
  d.Next();
  // Bof and Eof are both true here, so neither one alone tells which end was left.
  EXPECT_TRUE(d.GetBof());
  EXPECT_TRUE(d.GetEof());

  d.AppendRecord(1);
  d.AppendRecord(2);
  // AppendRecord moves the cursor to the new record, so the level is that of the second one
  // without any move.
  EXPECT_EQ(d.GetLevel(), 2);
  d.First();
  EXPECT_EQ(d.GetLevel(), 1);
  d.Prev();
  EXPECT_EQ(d.Cursor(), -1);
  EXPECT_TRUE(d.GetBof());
  // Eof is also true at -1, so a loop that runs until Eof must start with First.
  EXPECT_TRUE(d.GetEof());
  EXPECT_EQ(d.GetLevel(), -1);
  d.Next();  // from -1 to the first record
  EXPECT_EQ(d.GetLevel(), 1);
  d.Last();
  d.Next();
  EXPECT_TRUE(d.GetEof());
  EXPECT_FALSE(d.GetBof());
  EXPECT_EQ(d.GetLevel(), -1);
  d.Next();
  // A second Next past the end does not move the cursor: with two records it stays at 2.
  EXPECT_EQ(d.Cursor(), 2);

  d.ClearRecords();
  // ClearRecords leaves the cursor alone; it takes First on the emptied list to bring it to -1.
  EXPECT_EQ(d.Cursor(), 2);
  d.First();
  EXPECT_EQ(d.Cursor(), -1);
  EXPECT_THROW(d.GetRecords(0), EListError);
}

TEST(DataObject, SkipNextEmptyStopsOnABandRecordOrAtTheEnd) {
  struct Case {
    std::vector<int> levels;
    int stop;
  };
  // A level above 0 stops the skip. In {0, 0, 2} that is index 2; {0, -1, 0} has none, since -1 is
  // passed over like 0, and the cursor ends at 3, the count.
  for (const Case& c : {Case{{0, 0, 2}, 2}, Case{{0, 0}, 2}, Case{{3}, 0}, Case{{0, -1, 0}, 3}}) {
    TDataObject d(nullptr);
    for (int l : c.levels) d.AppendRecord(l);
    d.First();
    d.SkipNextEmpty();
    EXPECT_EQ(d.Cursor(), c.stop);
  }
  TDataObject d(nullptr);
  d.AppendRecord(1);
  d.AppendRecord(0);
  d.AppendRecord(0);
  // The cursor is on index 2 after the last append and steps back over both level 0 records.
  d.SkipPrevEmpty();
  EXPECT_EQ(d.Cursor(), 0);
}

TEST(DataObject, ValuesAreUniqueWithoutCaseAndSortedByName) {
  TDataObjectRecord r;
  r.AddValue("Sum", "1");
  r.AddValue("beta", "b");
  r.AddValue("Alpha", "a");
  // Matches "Sum" without case, so the value "1" is replaced and the count stays 3.
  r.AddValue("SUM", "2");
  EXPECT_EQ(r.GetCount(), 3);
  EXPECT_EQ(r.GetValue("sum"), "2");
  EXPECT_EQ(r.GetFieldNames(0), "Alpha");
  // The order ignores case too: by plain ASCII, "Sum" would come before "beta".
  EXPECT_EQ(r.GetFieldNames(1), "beta");
  EXPECT_EQ(r.GetFieldNames(2), "Sum");  // listed under the name as first added
  EXPECT_EQ(r.GetFieldValues(2), "2");
  EXPECT_EQ(r.GetValue("missing"), "");
  EXPECT_FALSE(r.FindValue("missing"));
  EXPECT_THROW(r.GetFieldNames(3), EListError);
  r.ClearFields();
  EXPECT_EQ(r.GetCount(), 0);
}

// A document with the two syntax styles.
struct Doc {
  Doc() : style(nullptr), doc(&style) {
    // The tests use 6 and 7 as literal style numbers, so these two must be added in this order,
    // straight after the styles a new TRVStyle has.
    style.TextStyles()->Add()->StyleName = "_Mark";  // 6
    style.TextStyles()->Add()->StyleName = "_Code";  // 7
  }
  // Declared before doc, which keeps its address: built first and destroyed last.
  TRVStyle style;
  TRVDocData doc;
};

TEST(ReplaceFields, MarkersTakeValuesAndEnd) {
  TDataObject d(nullptr);
  d.Values()->AddValue("NAME", "Ivanov");
  // An inserted value is not scanned again. Otherwise this one would expand forever, and "[#A]"
  // would end as "bee" instead of "[#B]".
  d.Values()->AddValue("Self", "x[#Self]y");  // holds its own marker
  d.Values()->AddValue("A", "[#B]");
  d.Values()->AddValue("B", "bee");
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Dear [#name], hello", "Dear Ivanov, hello"},
      {"a [#none] b", "a  b"},
      {"[#NAME][#NAME]", "IvanovIvanov"},
      {"open [#NAME", "open [#NAME"},
      {"empty [#] name", "empty  name"},
      {"loop [#Self]!", "loop x[#Self]y!"},
      {"[#A]-[#B]", "[#B]-bee"},
  };
  Doc doc;
  for (const Case& c : cases) doc.doc.AddNL(c.text, 0, 0);
  doc.doc.AddNL("[BAND1>]", 6, 0);
  doc.doc.AddNL("[!code]", 7, 0);
  // The count of -1 covers the whole document, here nine items.
  RVReplaceFields(&d, &doc.doc, -1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(doc.doc.GetItemText(static_cast<int>(i)), cases[i].expected);
  // Items in the two syntax styles are blanked but stay in place, so item numbers do not shift.
  EXPECT_EQ(doc.doc.GetItemText(7), "");
  EXPECT_EQ(doc.doc.GetItemText(8), "");
}

TEST(ReplaceFields, RecordFirstThenReportWideAndOnlyTheLastItems) {
  TDataObject d(nullptr);
  d.Values()->AddValue("X", "wide");
  d.Values()->AddValue("Y", "wideY");
  d.AppendRecord(1);
  d.GetRecords(0)->AddValue("X", "rec");
  // An empty value in the record does not hide the report-wide one: "[#X][#Y]" becomes "rec" plus
  // "wideY".
  d.GetRecords(0)->AddValue("Y", "");
  Doc doc;
  for (int i = 0; i < 10; ++i) doc.doc.AddNL("[#X][#Y]", 0, 0, "t[#X]");
  // Of ten items the last two are 8 and 9, so 7 keeps its markers. Item tags are replaced along
  // with the text.
  RVReplaceFieldsRec(&d, &doc.doc, 2);
  EXPECT_EQ(doc.doc.GetItemText(7), "[#X][#Y]");
  EXPECT_EQ(doc.doc.GetItemText(8), "recwideY");
  EXPECT_EQ(doc.doc.GetItemTagStr(9), "trec");
  // This form reads only the report-wide values, so X gives "wide" although the current record has
  // "rec".
  RVReplaceFields(&d, &doc.doc, 3);
  EXPECT_EQ(doc.doc.GetItemText(7), "widewideY");
}

TEST(CopyItems, RangesAndTables) {
  Doc src;
  src.doc.AddNL("a", 0, 0);
  src.doc.AddNL("b", 0, -1);
  TRVTableItemInfo* t = src.doc.AddTable(2, 2);
  t->Cells(1, 1)->AddNL("cell [#X]", 0, 0);
  Doc dest;
  // A start past the source's three items copies nothing and does not throw.
  RVAppendItems(&dest.doc, &src.doc, 5, -1);
  EXPECT_EQ(dest.doc.ItemCount(), 0);
  // The count is cut to what is there: from item 1, ten becomes two.
  RVAppendItems(&dest.doc, &src.doc, 1, 10);
  ASSERT_EQ(dest.doc.ItemCount(), 2);
  EXPECT_EQ(dest.doc.GetItemText(0), "b");
  TRVTableItemInfo* copy = dest.doc.GetItemAsTable(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, t);
  EXPECT_EQ(copy->Cells(1, 1)->GetItemText(0), "cell [#X]");
  TDataObject d(nullptr);
  d.Values()->AddValue("X", "9");
  // Replacement goes down into table cells, and the source table keeps its marker because the copy
  // has cells of its own.
  RVReplaceFields(&d, &dest.doc, 1);
  EXPECT_EQ(copy->Cells(1, 1)->GetItemText(0), "cell 9");
  EXPECT_EQ(t->Cells(1, 1)->GetItemText(0), "cell [#X]");
  // Unlike RVAppendItems, this drops what the destination held: one item is left, not three.
  RVCopyItems(&dest.doc, &src.doc, 0, 1);
  EXPECT_EQ(dest.doc.ItemCount(), 1);
  EXPECT_THROW(RVAppendItems(nullptr, &src.doc, 0, 1), Exception);
}

TEST(CopyRows, CopiesCellsAndGrowsMergedCellsDown) {
  Doc doc;
  TRVTableItemInfo* t = doc.doc.AddTable(2, 3);
  t->Cells(0, 0)->AddNL("head", 0, 0);
  t->Cells(1, 0)->AddNL("[ROWBAND1]", 6, 0);
  t->Cells(1, 1)->AddNL("[#N]", 0, 0);
  ASSERT_TRUE(t->MergeCells(1, 1, 2, 1));  // columns 1-2 of row 1 merged
  TDataObject d(nullptr);
  for (int i = 1; i <= 3; ++i) {
    d.AppendRecord(1);
    d.GetRecords(i - 1)->AddValue("N", std::to_string(i));
  }
  // Appending left the cursor on the third record, so the walk must go back to the first.
  d.First();
  for (int i = 0; i < 3; ++i) {
    // The copy goes to the end of the table and only that last row is filled, so row 1 keeps its
    // markers for the next pass.
    RVCopyRows(t, 1, 1);
    RVReplaceRowFieldsRec(&d, t, 1);
    d.Next();
  }
  // Removes the heading and the template row, which each pass above still needed: 2 + 3 - 2 leaves
  // three rows.
  RVDeleteRows(t, 0, 2);
  ASSERT_EQ(t->RowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t->Cells(i, 1)->GetItemText(0), std::to_string(i + 1));
    EXPECT_EQ(t->Cells(i, 1)->ColSpan(), 2);
    // A position covered by a merged cell holds null, so code walking the cells must test for it.
    EXPECT_EQ(t->Cells(i, 2), nullptr);
    EXPECT_EQ(t->Cells(i, 0)->GetItemText(0), "");  // the row-band marker blanked
  }
  EXPECT_TRUE(t->CheckSpans());
}

}  // namespace
