// The rich-text viewer TRichView and editor TRichViewEdit. The document is
// our own item model (rvitem.h); the control lays it out and draws it
// through a Qt text document built from the items (rvrender.cpp), which
// gives scrolling, selection and copying. Hot links (jump styles, hot
// pictures, hotspots) get numbers in document order at Format; a click
// raises OnJump with that number, GetJumpPointLocation answers the item.
#pragma once

#include <functional>
#include <memory>

#include "platform/rv/rvfile.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/controls.h"

class TRVStyle;
class TCustomRichView;

ZOT_ENUM(TRVOption, rvoAllowSelection, rvoSingleClick, rvoScrollToEnd, rvoClientTextWidth, rvoShowCheckpoints,
         rvoShowPageBreaks, rvoTagsArePChars, rvoAutoCopyText, rvoAutoCopyRTF, rvoFormatInvalidate,
         rvoDblClickSelectsWord, rvoRClickDeselects);
ZOT_SET(TRVOptions, TRVOption);
ZOT_ENUM(TRVEditorOption, rvoClearTagOnStyleApp, rvoCtrlJumps, rvoDoNotWantReturns, rvoDoNotWantShiftReturns,
         rvoWantTabs, rvoAutoSwitchLang, rvoHideReadOnlyCaret, rvoNoImageResize, rvoNoCaretHighlightJumps);
ZOT_SET(TRVEditorOptions, TRVEditorOption);

ZOT_EVENT(TJumpEvent, (TObject * Sender, int id));
ZOT_EVENT(TRVMouseMoveEvent, (TObject * Sender, int id));

// The main document data of a viewer.
class TRichViewRVData : public TCustomRVData {
  ZOT_CLASS(TRichViewRVData, TCustomRVData)
 public:
  explicit TRichViewRVData(TCustomRichView* view) : view_(view) {}
  TCustomRichView* RichView() const noexcept { return view_; }
  TRVStyle* GetRVStyle() const override;
  bool TagsArePChars() const override;

 private:
  TCustomRichView* view_;
};

namespace rv {
struct ViewImpl;
}

class TCustomRichView : public TCustomControl {
  ZOT_CLASS(TCustomRichView, TCustomControl)
 public:
  explicit TCustomRichView(TComponent* owner);
  ~TCustomRichView() override;

  TRVStyle* Style() const noexcept { return style_; }
  void SetStyle(TRVStyle* value);
  // The document. In the editor, reading it first takes in the edits.
  virtual TRichViewRVData* RVData() const;

  TRVOptions Options;
  TRVFOptions RVFOptions;
  TRVFReaderStyleMode RVFTextStylesReadMode = rvf_sInsert;
  TRVFReaderStyleMode RVFParaStylesReadMode = rvf_sInsert;
  // What the last RVF load brought besides items (background, layout).
  TRVFDocumentInfo DocInfo;
  TJumpEvent OnJump;
  TRVMouseMoveEvent OnRVMouseMove;

  // The document's operations (the same as RVData()'s).
  int ItemCount() const { return RVData()->ItemCount(); }
  void Clear();
  void AddNL(const AnsiString& text, int styleNo, int paraNo, const AnsiString& tag = AnsiString()) {
    RVData()->AddNL(text, styleNo, paraNo, tag);
  }
  void AddTextNL(const AnsiString& text, int styleNo, int firstParaNo, int otherParaNo) {
    RVData()->AddTextNL(text, styleNo, firstParaNo, otherParaNo);
  }
  void AddBreakEx(unsigned char width, TRVBreakStyle style, TColor color) { RVData()->AddBreakEx(width, style, color); }
  AnsiString GetItemText(int itemNo) const { return RVData()->GetItemText(itemNo); }
  int GetItemStyle(int itemNo) const { return RVData()->GetItemStyle(itemNo); }

  // Lays the document out again from its items and repaints; hot links get
  // their numbers.
  virtual void Format();
  // The item of hot link `id`; false when there is no such link.
  bool GetJumpPointLocation(int id, TCustomRVData*& data, int& itemNo) const;
  int JumpCount() const;
  // The item under a point of the control (for the hover cursor and tests);
  // the hot link number or -1.
  int JumpAt(int x, int y) const;
  // Raises OnJump for link `id` (a click on it does this).
  void DoJump(int id);

  // RVF files. Loading raises ERVFError for a damaged document and
  // EFOpenError for a file that cannot be read; saving raises
  // EFCreateError and replaces the file atomically. True on success.
  bool LoadRVF(const AnsiString& fileName);
  bool SaveRVF(const AnsiString& fileName, bool selectionOnly = false);
  bool LoadRVFFromStream(TStream* stream);
  bool SaveRVFToStream(TStream* stream, bool selectionOnly = false);
  // Plain text, paragraphs in CR LF lines (lineWidth is kept for callers).
  bool SaveText(const AnsiString& fileName, int lineWidth = 80);
  AnsiString GetPlainText() const { return RVData()->GetPlainText(); }
  // RTF of the document (text, styles, paragraph alignment, tables as rows).
  AnsiString GetRTF() const;
  bool SaveRTF(const AnsiString& fileName, bool selectionOnly = false);

  // Selection and clipboard.
  void SelectAll();
  void Deselect();
  AnsiString GetSelText() const;
  void CopyDef();
  // Scrolling: the vertical position in pixels, the document's height.
  int VScrollPos() const;
  void SetVScrollPos(int value);
  int DocumentHeight() const;
  void ScrollToItem(TCustomRVData* data, int itemNo);

  TColor BackgroundColor() const;
  // Dotted grid lines in tables that have no borders (screen only; the
  // document is laid out again).
  bool ShowGridLines() const;
  void SetShowGridLines(bool value);

  rv::ViewImpl& Impl() const noexcept { return *impl_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  std::unique_ptr<rv::ViewImpl> impl_;
  std::unique_ptr<TRichViewRVData> data_;

 private:
  TRVStyle* style_ = nullptr;
};

class TRichView : public TCustomRichView {
  ZOT_CLASS(TRichView, TCustomRichView)
 public:
  explicit TRichView(TComponent* owner) : TCustomRichView(owner) {}
};

// The editor: the same document, typed into. Edits happen in the laid-out
// document and are taken back into items whenever the items are read, so
// item numbers, styles and tags stay what the callers read. Undo and redo
// are the laid-out document's.
class TRichViewEdit : public TCustomRichView {
  ZOT_CLASS(TRichViewEdit, TCustomRichView)
 public:
  explicit TRichViewEdit(TComponent* owner);
  ~TRichViewEdit() override;

  TRichViewRVData* RVData() const override;
  void Format() override;

  TRVEditorOptions EditorOptions;
  // The file the document was read from or saved to (the file actions).
  AnsiString DocumentFileName;
  int DocumentFormat = 0;
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  bool Modified() const;
  void SetModified(bool value);
  TNotifyEvent OnChange;

  // Editing at the caret (or over the selection).
  void InsertText(const AnsiString& text);
  void InsertPicture(const AnsiString& name, TGraphic* picture, TRVVAlign vAlign);
  void InsertPageBreak();
  void RemoveCurrentPageBreak();
  void InsertBreak(unsigned char width, TRVBreakStyle style, TColor color);
  void InsertHotlink(const AnsiString& text, int styleNo, const AnsiString& tag);
  // Inserts a table of rows x cols as a paragraph of its own at the caret;
  // the table's properties come from `prototype` when given.
  bool InsertTable(int rows, int cols, const TRVTableItemInfo* prototype = nullptr);
  // Table commands on the table at the caret; false when there is none.
  bool TableInsertRows(bool below, int count = 1);
  bool TableInsertCols(bool right, int count = 1);
  bool TableDeleteRows();
  bool TableDeleteCols();
  bool TableMergeSelectedCells();
  bool TableSplitCell();
  // The table at the caret: its own properties (no cells) read into
  // `props`, or replaced by those of `props`; false outside a table.
  bool GetCurrentTableProperties(TRVTableItemInfo& props) const;
  bool SetCurrentTableProperties(const TRVTableItemInfo& props);
  // The picture next to the caret (after it, else before it): its vertical
  // alignment read or set; false when there is none.
  bool GetCurrentPictureVAlign(TRVVAlign& value) const;
  bool SetCurrentPictureVAlign(TRVVAlign value);
  // Inserts a document's items at the caret, from a paragraph of their own;
  // their style numbers must be the sheet's.
  void InsertDocument(const TCustomRVData& data);
  void ApplyTextStyle(int styleNo);
  void ApplyParaStyle(int paraNo);
  // Font attributes over the selection, as new text styles merged into the
  // sheet (the style sheet grows by the styles the edits need).
  void ApplyFontStyle(TFontStyle style, bool on);
  void ApplyFontColor(TColor color);
  void ApplyFontSize(int size);
  void ApplyFontName(const AnsiString& name);
  void ApplyAlignment(TRVAlignment alignment);
  // Gives the caret's paragraphs the style equal to theirs with `change`
  // applied: an equal style of the sheet when there is one, else a new one
  // appended. Nothing happens on a sheet without paragraph styles.
  void ApplyParaChange(const std::function<void(TParaInfo&)>& change);
  int CurTextStyleNo() const;
  int CurParaStyleNo() const;
  // Moves the caret to the end of the document / selects a text range of
  // the plain text (positions in characters).
  void MoveCaretToEnd();
  void SetSelection(int start, int length);
  bool SearchText(const AnsiString& text, bool matchCase, bool down);
  void Undo();
  void Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void CutDef();
  void PasteText();
  void DeleteSelection();

 private:
  bool read_only_ = false;
};

// Registers every class of the rich-text pack with the class registry
// (styles, items, viewer, editor, printing, XML pages). Call once at start,
// before form files that hold these classes are read.
void RegisterRichViewClasses();
