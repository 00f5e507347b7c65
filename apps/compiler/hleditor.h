// TRAHLEditor: the source editor of the compiler program, the RALib editor
// colouring macro sources by the rules of highlight.h with the per-line
// comment states kept up to date after edits that can move a boundary, and
// refusing characters that no source can hold.
#pragma once

#include <functional>

#include "apps/compiler/highlight.h"
#include "platform/packs/ralib/raeditor.h"

// One token class's colours.
struct TSymbolColor {
  TColor ForeColor = clWindowText;
  TColor BackColor = clWindow;
  TFontStyles Style;
  void SetColor(TColor fore, TColor back, TFontStyles style) {
    ForeColor = fore;
    BackColor = back;
    Style = style;
  }
};

struct TColors {
  TSymbolColor Comment, Number, Strings, Symbol, Reserved, Identifer, PlainText;
  TColors();
};

class TRAHLEditor : public TRAEditor {
  ZOT_CLASS(TRAHLEditor, TRAEditor)
 public:
  explicit TRAHLEditor(TComponent* owner);

  TColors Colors;
  // Rebuilds the comment states from the lines; true when they changed.
  bool RescanLong();
  const zotcomp::TCommentStates& States() const noexcept { return states_; }
  void GetLineAttr(int line, const AnsiString& text, std::vector<TLineAttr>& attrs) override;

  // A character without a Windows-1251 code (typed, pasted or dropped) is
  // taken out again as soon as the edit is over, and this is told the first
  // one's code point. Without a handler the character is still taken out.
  std::function<void(char32_t codePoint)> OnForeignChar;

 protected:
  void TextModified(int position, int action, const AnsiString& text) override;

 private:
  // Takes every foreign character out of the text (one undo step).
  void RemoveForeignChars();
  zotcomp::TCommentStates states_;
  bool cleaning_queued_ = false;
};
