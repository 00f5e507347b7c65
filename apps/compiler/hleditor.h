// TRAHLEditor: the source editor of the compiler program, the RALib editor
// colouring macro sources by the rules of highlight.h with the per-line
// comment states kept up to date after edits that can move a boundary.
#pragma once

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

 protected:
  void TextModified(int position, int action, const AnsiString& text) override;

 private:
  zotcomp::TCommentStates states_;
};
