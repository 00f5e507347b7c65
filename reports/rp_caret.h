// Where the report window's caret stands in the document's items, and the
// edits its marker and code commands make there. The editor lays its items
// out in a text document; these functions map between document positions
// and items (of the main document or of a table cell) and insert text that
// stays an item of its own.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/ansistring.h"

class TRichViewEdit;
class TCustomRVData;

struct TItemSpan {
  TCustomRVData* Data;
  int ItemNo;
  int Start, End;  // document positions: the item's first character and after its last
};

// Every item of the editor's document (tables before their cells' items).
std::vector<TItemSpan> ItemSpans(TRichViewEdit* edit);
// The item at the caret: the one holding the character before it, or at the
// start of a paragraph its first item; between two items, the one after it
// when that one is in text style `preferStyle`. False in an empty document.
bool CaretItem(TRichViewEdit* edit, TCustomRVData*& data, int& itemNo, int preferStyle = -1);
// The document positions of items first..last of `data`.
bool ItemRange(TRichViewEdit* edit, const TCustomRVData* data, int first, int last, int& start, int& end);
int CaretPosition(TRichViewEdit* edit);
void SetCaretPosition(TRichViewEdit* edit, int position);
// Replaces the document between two positions by `text` (a line feed starts
// a new paragraph) in text style `styleNo`, as items that do not merge with
// their neighbours. The caret ends before the text or after it; after it,
// typing goes on in the style of the text before the insertion (or the first
// style) so that it does not run into the inserted item.
// Keeps typing out of protected text: whenever the caret comes to rest after
// text of a style `isProtected` accepts, typing switches to the style of the
// text after the caret, or the first style, as a new item.
void KeepTypingOutOf(TRichViewEdit* edit, std::function<bool(int styleNo)> isProtected);
// Makes every item of a style `isProtected` accepts one protected whole in
// the editor (and keeps typing out of it, as KeepTypingOutOf): the caret
// never rests inside such an item but steps over it in the direction it
// moved, Return next to it starts a new paragraph without splitting it, and
// Backspace or Delete next to it removes the whole item.
void ProtectItems(TRichViewEdit* edit, std::function<bool(int styleNo)> isProtected);
void ReplaceWithItemText(TRichViewEdit* edit, int start, int end, const AnsiString& text, int styleNo,
                         bool caretBefore);
