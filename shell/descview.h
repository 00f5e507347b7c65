// The description pane of the task and user dialogs and the about box: a
// read-only rich-text view with the dialogs' style sheet. Paragraphs are
// added as with any rich-text view: AddNL starts a paragraph, Add continues
// the current one; Format lays them out.
#pragma once

#include "platform/rv/richview.h"

class TRVStyle;

// Text styles: 0 normal (Arial 8), 1 heading (12 bold blue), 2 subheading
// (9 bold navy), 3 keywords, 4 and 5 links (underlined green), 6 warning
// (8 maroon). Paragraph styles: 0 normal (5 points before), 1 centred,
// 2 left, 3 right, 4 header (10 before), 5 justified, 6 warning (10 before
// and after), 7 second header (6 before).
class TDescView : public TRichView {
  ZOT_CLASS(TDescView, TRichView)
 public:
  explicit TDescView(TComponent* owner);
  ~TDescView() override;

  void Clear();
  // A new paragraph of paragraph style `paraStyle` with its first text.
  void AddNL(const AnsiString& text, int style, int paraStyle, const AnsiString& tag = AnsiString());
  // More text at the end of the current paragraph (a new one when empty).
  void Add(const AnsiString& text, int style, const AnsiString& tag = AnsiString());
  // A horizontal line as a paragraph of its own.
  void AddBreak(unsigned char width = 1, TColor color = clNone);
  bool IsBreak(int index) const;

  int ParagraphCount() const;
  // The paragraph's text (all its items) and the styles of its first item.
  AnsiString ParagraphText(int index) const;
  int ParagraphStyle(int index) const;
  int ParagraphTextStyle(int index) const;
  // Every paragraph, separated by line breaks.
  AnsiString PlainText() const;

 private:
  // The first item of each paragraph.
  int ParagraphItem(int index) const;
  TRVStyle* sheet_;
};
