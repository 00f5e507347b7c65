// The rich-text document file (RVF): our own versioned binary layout,
// described in docs/rv-format.md. The reader checks every length and count
// against the bytes left, limits nesting, checks table spans, and raises
// ERVFError "Damaged RVF document: <reason> (offset N)" on any fault; the
// target data and style sheet change only after the whole file was read.
#pragma once

#include <string>
#include <string_view>

#include "platform/rv/rvitem.h"

class TRVStyle;

ZOT_ENUM(TRVFOption, rvfoSavePicturesBody, rvfoSaveControlsBody, rvfoIgnoreUnknownPicFmt,
         rvfoIgnoreUnknownCtrls, rvfoConvUnknownStylesToZero, rvfoConvLargeImageIdxToZero, rvfoSaveBinary,
         rvfoUseStyleNames, rvfoSaveBack, rvfoLoadBack, rvfoSaveTextStyles, rvfoSaveParaStyles,
         rvfoSaveLayout, rvfoLoadLayout);
ZOT_SET(TRVFOptions, TRVFOption);
// How the styles stored in a file reach the document's style sheet:
// ignored (numbers kept), inserted (the sheet becomes the file's), or
// merged (each stored style maps to an equal style of the sheet, or is
// appended; item numbers are mapped).
ZOT_ENUM(TRVFReaderStyleMode, rvf_sIgnore, rvf_sInsert, rvf_sInsertMap, rvf_sInsertMerge);

ZOT_DECLARE_EXCEPTION(ERVFError, ERichViewError);

// Page layout kept with a document (rvfoSaveLayout / rvfoLoadLayout), in
// millimetres.
struct TRVLayoutInfo {
  bool Loaded = false;
  double LeftMarginMM = 20, TopMarginMM = 20, RightMarginMM = 20, BottomMarginMM = 20;
  bool Landscape = false;
};

// What a document carries besides its items.
struct TRVFDocumentInfo {
  TColor BackColor = clNone;  // rvfoSaveBack / rvfoLoadBack
  // The background picture's own file bytes (BMP, JPEG, PNG), tiled behind
  // the text; empty: none. Saved and loaded with the colour.
  std::string BackImage;
  TRVLayoutInfo Layout;
};

inline constexpr char kRVFMagic[] = "ZRVF";
inline constexpr int kRVFVersion = 1;

// Writes the document; styles, background and layout as the options ask.
std::string RVFWrite(const TCustomRVData& data, const TRVStyle* style, TRVFOptions options,
                     const TRVFDocumentInfo& info);

// Reads a whole document into `data` (replacing its items). `style` may be
// null (styles in the file are then skipped).
void RVFRead(std::string_view bytes, TCustomRVData& data, TRVStyle* style, TRVFReaderStyleMode textMode,
             TRVFReaderStyleMode paraMode, TRVFOptions options, TRVFDocumentInfo* info);

// One table item alone (the table's SaveToStream/LoadFromStream): the same
// item layout without header and styles.
std::string RVFWriteTable(const TRVTableItemInfo& table, TRVFOptions options);
void RVFReadTable(std::string_view bytes, TRVTableItemInfo& table);
