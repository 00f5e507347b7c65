// TRAEditor: the RALib source editor over QPlainTextEdit, with line numbers
// and bookmarks in a gutter, the caret and selection in the class library's
// terms (offsets count a line break as CR LF, lines and columns from 0),
// undo, clipboard, search, per-line colouring through GetLineAttr (override
// it or set OnGetLineAttr; a tokenizer, TIParser, comes with it) and
// completion lists of identifiers and templates.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/stringlist.h"
#include "platform/vcl/controls.h"

class QPainter;
class TStrings;
class TCanvas;
class TRAEditor;

namespace ralib {
struct EditorImpl;  // raeditor_p.h
}

// The colour and style of one character of a line.
struct TLineAttr {
  TColor FC = clWindowText;
  TColor BC = clWindow;
  TFontStyles Style;
};

using TGetLineAttrEvent = TEvent<void(TObject* Sender, int Line, const AnsiString& Text, std::vector<TLineAttr>& Attrs)>;
ZOT_EVENT(TOnPaintGutter, (TObject * Sender, TCanvas* Canvas));

ZOT_ENUM(TCompletionList, cmIdentifers, cmTemplates);
// Draws entry `Index` of the drop-down (its text `Entry`) into `Rect` of the
// list's canvas; the background is filled first (highlighted when selected).
using TCompletionDrawItemEvent = TEvent<void(TObject* Sender, TCanvas* Canvas, int Index, const TRect& Rect,
                                             const AnsiString& Entry, TCompletionList List)>;

// The completion lists: each entry is fields separated by Separator (name,
// description, ...). Templates insert their description's text with CRLF
// marks as line breaks and the caret at CaretChar.
class TCompletion : public TPersistent {
  ZOT_CLASS(TCompletion, TPersistent)
 public:
  explicit TCompletion(TRAEditor* editor);
  ~TCompletion() override;
  TStrings* Identifiers() const noexcept { return identifiers_.get(); }
  void SetIdentifiers(TStrings* value) { identifiers_->Assign(value); }
  TStrings* Templates() const noexcept { return templates_.get(); }
  void SetTemplates(TStrings* value) { templates_->Assign(value); }
  bool Enabled = false;
  int DropDownCount = 6;
  int DropDownWidth = 300;
  int ItemHeight = 13;
  int Interval = 800;
  int ListBoxStyle = 0;  // TListBoxStyle ordinal (lbOwnerDrawFixed 1)
  AnsiString CaretChar = "|";
  AnsiString CRLF = "/n";
  AnsiString Separator = "=";

  // The field `index` of an entry ("" when missing).
  AnsiString Field(const AnsiString& entry, int index) const;
  // The entries of a list whose names begin with `prefix` (letter case ignored).
  std::vector<AnsiString> Matches(TCompletionList list, const AnsiString& prefix) const;
  // Shows the drop-down of `list` for the word before the caret.
  void DoCompletion(TCompletionList list);

 private:
  TRAEditor* editor_;
  std::unique_ptr<TStrings> identifiers_;
  std::unique_ptr<TStrings> templates_;
};

class TRAEditor : public TCustomControl {
  ZOT_CLASS(TRAEditor, TCustomControl)
 public:
  explicit TRAEditor(TComponent* owner);
  ~TRAEditor() override;

  // The text, one string per line (live: changes go to the editor).
  TStrings* Lines() const;
  void SetLines(TStrings* value);

  // Caret in lines and columns from 0.
  int CaretX() const;
  int CaretY() const;
  void SetCaret(int x, int y);
  void SetCaretX(int x) { SetCaret(x, CaretY()); }
  void SetCaretY(int y) { SetCaret(CaretX(), y); }
  // Offsets in the text as Lines->Text() holds it (CR LF between lines).
  int PosFromCaret(int x, int y) const;
  void CaretFromPos(int pos, int& x, int& y) const;
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  AnsiString SelText() const;
  void SetSelText(const AnsiString& value);
  void SelectAll();
  void ClearSelection();
  // Selects the word at the caret (the identifier characters around it).
  void SelectWordOnCaret();
  // The editor's numbered commands the programs send: 273 select the word at
  // the caret, 288 select all; others are ignored.
  void Command(int command);

  bool Modified() const;
  void SetModified(bool value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  // Typing inserts (true) or overwrites.
  bool InsertMode() const;
  void SetInsertMode(bool value);
  // Whether a keystroke macro is being recorded (never on this platform).
  bool Recording() const noexcept { return false; }

  void Undo();
  bool CanUndo() const;
  void ClearUndo();
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();

  // Finds `text` at or after `start` (an offset), letter case ignored
  // unless matchCase (cp1251 rules); selects it and returns its offset, or -1.
  int FindText(const AnsiString& text, int start, bool matchCase);

  // Gutter (line numbers and bookmarks) and the right margin line.
  int GutterWidth() const noexcept { return gutter_width_; }
  void SetGutterWidth(int value);
  TColor GutterColor = clBtnFace;
  int RightMargin = 80;
  bool RightMarginVisible = true;
  TColor RightMarginColor = clSilver;
  TColor SelForeColor = clHighlightText;
  TColor SelBackColor = clHighlight;
  // Tab stops as column numbers ("3 5": then every 2 columns).
  const AnsiString& TabStops() const noexcept { return tab_stops_; }
  void SetTabStops(const AnsiString& value);
  bool SmartTab = true;
  bool ShowLineNumbers = true;
  // The first line shown and the number of lines that fit.
  int TopRow() const;
  int VisibleRowCount() const;
  int CellHeight() const;

  // Bookmarks 0..9: the line, or -1 when not set.
  void SetBookmark(int index, int line);
  int BookmarkLine(int index) const;
  void GotoBookmark(int index);
  void ClearBookmarks();

  TCompletion* Completion() const noexcept { return completion_.get(); }
  void SetCompletion(TCompletion* value);
  // Replaces the word before the caret by an entry of a completion list:
  // identifiers put their name; templates their text (CRLF marks as line
  // breaks, the caret at CaretChar, which is removed).
  void InsertCompletion(TCompletionList list, const AnsiString& entry);

  // Colours one line: `attrs` has one element per character of `text` and
  // starts with the plain colours; the default asks OnGetLineAttr.
  virtual void GetLineAttr(int line, const AnsiString& text, std::vector<TLineAttr>& attrs);
  // Colours every line again (after a change that reaches beyond one line).
  void Rehighlight();
  // The colours a line has now (as the last colouring gave them).
  std::vector<TLineAttr> LineAttrs(int line);

  TNotifyEvent OnChange;
  // The caret, the modified mark or the insert mode changed.
  TNotifyEvent OnChangeStatus;
  TGetLineAttrEvent OnGetLineAttr;
  TOnPaintGutter OnPaintGutter;
  // Used while Completion->ListBoxStyle is 1 (owner-drawn entries).
  TCompletionDrawItemEvent OnCompletionDrawItem;

  // Entry points of the Qt side.
  void PaintGutter(QPainter& painter, int width, int height);
  void ContentsChanged(int position, int removed, int added);
  void StatusChanged();

 protected:
  // After an edit: `position` (an offset), and the text inserted (action 0)
  // or the number of characters removed (action 1, `text` empty).
  virtual void TextModified(int position, int action, const AnsiString& text);
  void ApplyFont() override;

 private:
  friend struct ralib::EditorImpl;
  std::unique_ptr<ralib::EditorImpl> d_;
  std::unique_ptr<TStrings> lines_;
  std::unique_ptr<TCompletion> completion_;
  int gutter_width_ = 30;
  AnsiString tab_stops_ = "3 5";
  int bookmarks_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
