/*
 * Copies items and rows between rich-text documents and fills in their field markers. Copying goes
 * item by item through CopyItem, and table cells are documents themselves, so RVCopyRows fills a
 * new row with the same item copy. Replacement walks the last items of a document or the last rows
 * of a table, which lets a caller append first and then fill just what it appended. One set of
 * templates does this work, and the Lookup type decides whether the current record is asked before
 * the report-wide values.
 */
#include "reports/rvutils.h"

#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "reports/dataobj.h"

namespace {

[[noreturn]] void AssertFailed(const char* what) {
  throw Exception(AnsiString("Assertion failed: ") + what + " (rvutils)");
}

// One copy of a source item for dest.
std::unique_ptr<TCustomRVItemInfo> CopyItem(TCustomRVData* dest, TCustomRVItemInfo* item) {
  std::unique_ptr<TCustomRVItemInfo> copy;
  if (auto* table = ObjectAs<TRVTableItemInfo>(item); table && item->StyleNo == rvsTable) {
    TMemoryStream stream;
    table->SaveToStream(&stream);
    auto t = std::make_unique<TRVTableItemInfo>(table->RowCount(), table->ColCount(), dest);
    t->Assign(table);
    // Writing left the stream at its end, so it is rewound before the new table reads the content
    // back.
    stream.SetPosition(0);
    t->LoadFromStream(&stream);
    copy = std::move(t);
  } else {
    copy = CreateRichViewItem(item->StyleNo, dest);
    copy->Assign(item);
  }
  return copy;
}

}  // namespace

void RVAppendItems(TCustomRVData* dest, TCustomRVData* src, int first, int count) {
  if (!dest) AssertFailed("dest != NULL");
  if (!src) AssertFailed("src != NULL");
  const int n = src->ItemCount();
  // The full count may overshoot when first is above 0; the clipping below corrects it. With 10
  // items, first 7 and count -1, count becomes 10 and then 3.
  if (count == -1) count = n;
  if (first < 0) first = 0;
  if (first >= n) return;
  if (first + count > n) count = n - first;
  for (int i = first; i < first + count; ++i) {
    TCustomRVItemInfo* item = src->GetItem(i);
    std::unique_ptr<TCustomRVItemInfo> copy = CopyItem(dest, item);
    // The item's place on its line is passed on through ParaNo: -1 means that it continues the
    // previous item's paragraph, so the flag itself is cleared.
    copy->ParaNo = item->SameAsPrev ? -1 : item->ParaNo;
    copy->SameAsPrev = false;
    copy->Tag = item->Tag;
    const AnsiString text = item->Text;
    dest->AddItem(text, std::move(copy));
  }
}

void RVCopyItems(TCustomRVData* dest, TCustomRVData* src, int first, int count) {
  if (!dest) AssertFailed("dest != NULL");
  if (!src) AssertFailed("src != NULL");
  // dest is emptied before src is read, so the two must be different documents.
  dest->Clear();
  RVAppendItems(dest, src, first, count);
}

void RVCopyRows(TRVTableItemInfo* table, int first, int count) {
  // The row count is taken once, before rows are added. New rows go below the old ones, so the
  // source indexes stay valid: with 5 rows, first 1 and count 2, rows 1 and 2 are copied to 5 and
  // 6.
  const int n = table->RowCount();
  for (int i = 0; i < count; ++i) {
    const int from = first + i;
    const int to = n + i;
    table->InsertRows(to, 1, from);
    for (int j = 0; j < table->ColCount(); ++j) {
      if (TRVTableCellData* source = table->Cells(from, j)) {
        // The row's own merges across columns come along.
        if (source->ColSpan() > 1 && table->Cells(to, j)) table->MergeCells(to, j, source->ColSpan(), 1);
        if (TRVTableCellData* cell = table->Cells(to, j)) RVCopyItems(cell, source, 0, -1);
        continue;
      }
      int top = 0, left = 0;
      table->GetCellAt(from, j, &top, &left);
      // A place covered from the same row was handled by the column merge above, and a wide merged
      // cell is treated once, at its leftmost column.
      if (top == from || left != j || to - 1 < 0) continue;
      // The place is covered from a row above: the cell above the new row
      // grows one row down, keeping its column span.
      TRVTableCellData* main = table->GetCellAt(to - 1, j, &top, &left);
      // For a cell spanning rows 3 and 4 of a 5-row table, copying both makes row 5 a new cell,
      // and row 6 then extends it to a span of 2. Copying row 4 alone extends the original cell to
      // a span of 3.
      if (main && left == j) table->MergeCells(top, left, main->ColSpan(), main->RowSpan() + 1);
    }
  }
}

void RVDeleteRows(TRVTableItemInfo* table, int first, int count) { table->DeleteRows(first, count, true); }

TRVSyntaxStyles RVFindSyntaxStyles(const TRVStyle* style) {
  static const TRVStyle* cachedStyle = nullptr;
  // No real count equals -1, so the first call scans even for a null sheet, which counts as having
  // no styles.
  static int cachedCount = -1;
  static TRVSyntaxStyles cached;
  const int count = style ? style->TextStyles()->Count() : 0;
  if (style == cachedStyle && count == cachedCount) return cached;
  TRVSyntaxStyles found;
  for (int i = 0; i < count; ++i) {
    const AnsiString& name = style->TextStyles()->Items(i)->StyleName;
    if (found.Mark == -1000 && name == "_Mark") found.Mark = i;
    if (found.Code == -1000 && name == "_Code") found.Code = i;
  }
  cachedStyle = style;
  cachedCount = count;
  cached = found;
  return found;
}

namespace {

// Replaces every field marker of a text. The scan continues after each
// inserted value, so a value holding a marker (its own included) is
// inserted as it is and the replacement always ends.
template <class Lookup>
bool RVReplaceMarkers(AnsiString& text, const Lookup& lookup) {
  bool replaced = false;
  std::size_t from = 0;
  while (from + 1 < text.size()) {
    const std::size_t open = text.find("[#", from);
    if (open == std::string::npos) break;
    const std::size_t close = text.find(']', open + 2);
    if (close == std::string::npos) break;
    // In "Total [#sum]." open is 6 and close is 11, so the name is the 3 characters between. With
    // the value "12" the text becomes "Total 12." and the scan goes on at 8.
    const std::string_view name(text.data() + open + 2, close - open - 2);
    const AnsiString* value = lookup(name);
    if (value && !value->empty()) {
      const AnsiString v = *value;
      text.replace(open, close - open + 1, v);
      from = open + v.size();
    } else {
      // An unknown name or an empty value removes the marker, so no marker text reaches the
      // report.
      text.erase(open, close - open + 1);
      from = open;
    }
    replaced = true;
  }
  return replaced;
}

struct ValuesLookup {
  const TDataObject* data;
  const AnsiString* operator()(std::string_view name) const { return data->Values()->FindValuePtr(name); }
};

struct RecordLookup {
  const TDataObject* data;
  const AnsiString* operator()(std::string_view name) const {
    const AnsiString* v = data->GetCurrentRecords()->FindValuePtr(name);
    // An empty field of the record counts as missing and falls back to the report-wide value.
    if (v && !v->empty()) return v;
    return data->Values()->FindValuePtr(name);
  }
};

// Declared ahead because ReplaceTable and ReplaceIn call each other, which is how nested tables
// are reached.
template <class Lookup>
void ReplaceIn(const TDataObject* data, TCustomRVData* doc, int count);

template <class Lookup>
void ReplaceTable(const TDataObject* data, TRVTableItemInfo* table, int firstRow) {
  for (int r = firstRow; r < table->RowCount(); ++r)
    for (int c = 0; c < table->ColCount(); ++c)
      if (TRVTableCellData* cell = table->Cells(r, c)) ReplaceIn<Lookup>(data, cell, -1);
}

template <class Lookup>
void ReplaceIn(const TDataObject* data, TCustomRVData* doc, int count) {
  const int n = doc->ItemCount();
  if (count == -1 || count > n) count = n;
  const TRVSyntaxStyles styles = RVFindSyntaxStyles(doc->GetRVStyle());
  const Lookup lookup{data};
  const bool textTags = doc->TagsArePChars();
  // With 10 items and count 2 this visits items 8 and 9.
  for (int i = n - count; i < n; ++i) {
    TCustomRVItemInfo* item = doc->GetItem(i);
    if (item->StyleNo == rvsTable) {
      // A table among the visited items is processed from row 0, whatever count was passed.
      if (auto* table = ObjectAs<TRVTableItemInfo>(item)) ReplaceTable<Lookup>(data, table, 0);
      continue;
    }
    if (item->StyleNo == styles.Mark || item->StyleNo == styles.Code) {
      // Just the text goes; the item stays in place, so the indexes of this loop remain valid.
      item->Text.clear();
      continue;
    }
    RVReplaceMarkers(item->Text, lookup);
    if (textTags && !item->Tag.empty()) RVReplaceMarkers(item->Tag, lookup);
  }
}

template <class Lookup>
void ReplaceRows(const TDataObject* data, TRVTableItemInfo* table, int count) {
  const int n = table->RowCount();
  if (count == -1 || count > n) count = n;
  ReplaceTable<Lookup>(data, table, n - count);
}

}  // namespace

void RVReplaceFields(TDataObject* data, TCustomRVData* doc, int count) { ReplaceIn<ValuesLookup>(data, doc, count); }
void RVReplaceFieldsRec(TDataObject* data, TCustomRVData* doc, int count) {
  ReplaceIn<RecordLookup>(data, doc, count);
}
void RVReplaceRowFields(TDataObject* data, TRVTableItemInfo* table, int count) {
  ReplaceRows<ValuesLookup>(data, table, count);
}
void RVReplaceRowFieldsRec(TDataObject* data, TRVTableItemInfo* table, int count) {
  ReplaceRows<RecordLookup>(data, table, count);
}
