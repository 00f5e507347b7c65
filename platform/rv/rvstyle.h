// The rich-text style sheet TRVStyle: text styles (font, colours, whether
// the style is a hyperlink) and paragraph styles (alignment, spacing,
// indents), both addressed by number. Documents refer to styles by number
// only; loading a document may replace or merge the sheet (rvfile.cpp).
#pragma once

#include <memory>

#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/vcl/graphics.h"

// One text style. `Jump` makes text of this style a hyperlink; HoverColor
// (clNone: unchanged) is its colour under the mouse.
class TFontInfo : public TCollectionItem {
  ZOT_CLASS(TFontInfo, TCollectionItem)
 public:
  explicit TFontInfo(TCollection* collection);
  AnsiString StyleName = "Normal text";
  AnsiString FontName = "Arial";
  int Size = 10;
  TFontStyles Style;
  TColor Color = clWindowText;
  TColor BackColor = clNone;
  TColor HoverColor = clNone;
  TColor HoverBackColor = clNone;
  bool Jump = false;
  int Charset = 1;
  // Effects beyond the font's own styles: a line over the text, all letters
  // shown as capitals (the text itself keeps its case).
  bool Overline = false;
  bool AllCaps = false;
  AnsiString GetDisplayName() const override { return StyleName; }
  void Assign(TPersistent* source) override;
  // Same look and name (the merge of loaded styles compares this way).
  bool SameAs(const TFontInfo& other) const;
};

class TFontInfos : public TCollection {
  ZOT_CLASS(TFontInfos, TCollection)
 public:
  TFontInfos();
  TFontInfo* Items(int index) const { return static_cast<TFontInfo*>(TCollection::Items(index)); }
  TFontInfo* Add() { return static_cast<TFontInfo*>(TCollection::Add()); }
  // Index of the first style named so (case ignored), -1 when none.
  int FindStyleWithName(const AnsiString& name) const;
};

ZOT_ENUM(TRVAlignment, rvaLeft, rvaRight, rvaCenter, rvaJustify);
ZOT_ENUM(TRVListKind, rvlNone, rvlBullet, rvlNumber);
inline constexpr int rvbLeft = 1, rvbTop = 2, rvbRight = 4, rvbBottom = 8;

class TParaInfo : public TCollectionItem {
  ZOT_CLASS(TParaInfo, TCollectionItem)
 public:
  explicit TParaInfo(TCollection* collection);
  AnsiString StyleName = "Paragraph Style";
  TRVAlignment Alignment = rvaLeft;
  // In points (spacing) and pixels at 96 dpi (indents), as the pack keeps them.
  int SpaceBefore = 0;
  int SpaceAfter = 0;
  int LeftIndent = 0;
  int RightIndent = 0;
  int FirstIndent = 0;
  // Line spacing in percent of the single line (100 = single).
  int LineSpacing = 100;
  TColor BackColor = clNone;
  // Lines are not broken at the right edge.
  bool NoWrap = false;
  // The paragraph as a list item: rvlNone, rvlBullet ("•") or rvlNumber
  // ("1.", "2.", ... counting the list's consecutive paragraphs).
  TRVListKind ListKind = rvlNone;
  // A frame around the paragraph: width in pixels (0: none), colour, and the
  // sides drawn (rvbLeft, rvbTop, rvbRight, rvbBottom bits).
  int BorderWidth = 0;
  TColor BorderColor = clWindowText;
  int BorderSides = 15;
  // Differs from a new style in wrap, list or border (these travel in the
  // RVF file's paragraph extras).
  bool HasExtras() const noexcept { return NoWrap || ListKind != rvlNone || BorderWidth != 0; }
  AnsiString GetDisplayName() const override { return StyleName; }
  void Assign(TPersistent* source) override;
  bool SameAs(const TParaInfo& other) const;
};

class TParaInfos : public TCollection {
  ZOT_CLASS(TParaInfos, TCollection)
 public:
  TParaInfos();
  TParaInfo* Items(int index) const { return static_cast<TParaInfo*>(TCollection::Items(index)); }
  TParaInfo* Add() { return static_cast<TParaInfo*>(TCollection::Add()); }
  int FindStyleWithName(const AnsiString& name) const;
};

// The style sheet. A new sheet holds the pack's default styles: text
// styles "Normal text", "Heading", "Subheading", "Keywords", "Jump 1",
// "Jump 2" and paragraph styles "Paragraph Style", "Centered".
class TRVStyle : public TComponent {
  ZOT_CLASS(TRVStyle, TComponent)
 public:
  explicit TRVStyle(TComponent* owner);
  ~TRVStyle() override;

  TFontInfos* TextStyles() const noexcept { return text_.get(); }
  void SetTextStyles(TFontInfos* value) { text_->Assign(value); }
  TParaInfos* ParaStyles() const noexcept { return para_.get(); }
  void SetParaStyles(TParaInfos* value) { para_->Assign(value); }
  void Assign(TPersistent* source) override;
  // Resets both lists to the defaults above.
  void ResetDefaults();

  // Colours of the view: background, selection, the hot-link hover colour
  // used when a jump style has none of its own.
  TColor Color = clWindow;
  TColor HoverColor = clNone;
  TColor SelColor = clHighlight;
  // The cursor over links (crHandPoint).
  short JumpCursor = -21;

 private:
  std::unique_ptr<TFontInfos> text_;
  std::unique_ptr<TParaInfos> para_;
};

// Registers the style sheet's classes (called by RegisterRichViewClasses).
void RegisterRVStyleClasses();
