// The report run's document functions: copying parts of a template into the
// output document, copying and deleting table rows, and replacing the field
// markers "[#name]" of copied items by the values of a TDataObject. The code
// generated from report templates consists mainly of calls to these; macros
// reach them under the same names.
#pragma once

#include "platform/rtl/ansistring.h"

class TCustomRVData;
class TRVTableItemInfo;
class TRVStyle;
class TDataObject;

// Appends copies of source items first .. first+count-1 (count -1: to the
// end) to dest; tables are copied whole. A missing document fails the
// assertion "dest != NULL" / "src != NULL".
void RVAppendItems(TCustomRVData* dest, TCustomRVData* src, int first, int count);
// Clears dest, then RVAppendItems.
void RVCopyItems(TCustomRVData* dest, TCustomRVData* src, int first, int count);
// Appends to the table copies of its rows first .. first+count-1, cells and
// merged cells included.
void RVCopyRows(TRVTableItemInfo* table, int first, int count);
void RVDeleteRows(TRVTableItemInfo* table, int first, int count);
// Replaces the markers of the last count items (-1: all) by report-wide
// values; items of the styles "_Mark" and "_Code" are blanked.
void RVReplaceFields(TDataObject* data, TCustomRVData* doc, int count);
// The same, each value from the current record first.
void RVReplaceFieldsRec(TDataObject* data, TCustomRVData* doc, int count);
// The same on every cell of the table's last count rows.
void RVReplaceRowFields(TDataObject* data, TRVTableItemInfo* table, int count);
void RVReplaceRowFieldsRec(TDataObject* data, TRVTableItemInfo* table, int count);

// Indexes of the text styles "_Mark" and "_Code" of a style sheet (exact
// names, first match; -1000 when missing), remembered for the sheet and its
// count of text styles.
struct TRVSyntaxStyles {
  int Mark = -1000;
  int Code = -1000;
};
TRVSyntaxStyles RVFindSyntaxStyles(const TRVStyle* style);
