// The style sheet's collections, defaults and class info.
#include "platform/rv/rvstyle.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Lists the properties known by name. Overline and AllCaps are not among them, though Assign and
// SameAs handle both. A new field has to be added in each of these places separately.
ZOT_CLASS_INFO(TFontInfo) {
  c.Property("StyleName", &TFontInfo::StyleName);
  c.Property("FontName", &TFontInfo::FontName);
  c.Property("Size", &TFontInfo::Size);
  c.Property("Style", &TFontInfo::Style);
  c.Property("Color", &TFontInfo::Color).Type("TColor");
  c.Property("BackColor", &TFontInfo::BackColor).Type("TColor");
  c.Property("HoverColor", &TFontInfo::HoverColor).Type("TColor");
  c.Property("HoverBackColor", &TFontInfo::HoverBackColor).Type("TColor");
  c.Property("Jump", &TFontInfo::Jump);
  c.Property("Charset", &TFontInfo::Charset);
}

TFontInfo::TFontInfo(TCollection* collection) : TCollectionItem(collection) {}

// Copies the look and name from another text style; a source of a different type is passed to the
// base class.
void TFontInfo::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFontInfo*>(source)) {
    StyleName = f->StyleName;
    FontName = f->FontName;
    Size = f->Size;
    Style = f->Style;
    Color = f->Color;
    BackColor = f->BackColor;
    Overline = f->Overline;
    AllCaps = f->AllCaps;
    HoverColor = f->HoverColor;
    HoverBackColor = f->HoverBackColor;
    Jump = f->Jump;
    Charset = f->Charset;
    return;
  }
  TCollectionItem::Assign(source);
}

// Font names are compared without case, so "arial" equals "Arial", while style names must match
// exactly. The font effects are compared as a whole through the set's mask.
bool TFontInfo::SameAs(const TFontInfo& o) const {
  return StyleName == o.StyleName && AnsiSameText(FontName, o.FontName) && Size == o.Size &&
         Style.Mask() == o.Style.Mask() && Color == o.Color && BackColor == o.BackColor &&
         HoverColor == o.HoverColor && HoverBackColor == o.HoverBackColor && Jump == o.Jump &&
         Overline == o.Overline && AllCaps == o.AllCaps;
}

ZOT_CLASS_INFO(TFontInfos) {}

// The item class given here decides what Add creates. The static_casts in Items and Add rely on
// its being TFontInfo.
TFontInfos::TFontInfos() : TCollection(TFontInfo::StaticClass()) {}

int TFontInfos::FindStyleWithName(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->StyleName, name)) return i;
  return -1;
}

// Wrapping, list kind and the border fields are not listed here; they are the ones that travel in
// the RVF file's paragraph extras.
ZOT_CLASS_INFO(TParaInfo) {
  c.Property("StyleName", &TParaInfo::StyleName);
  c.Property("Alignment", &TParaInfo::Alignment);
  c.Property("SpaceBefore", &TParaInfo::SpaceBefore);
  c.Property("SpaceAfter", &TParaInfo::SpaceAfter);
  c.Property("LeftIndent", &TParaInfo::LeftIndent);
  c.Property("RightIndent", &TParaInfo::RightIndent);
  c.Property("FirstIndent", &TParaInfo::FirstIndent);
  c.Property("LineSpacing", &TParaInfo::LineSpacing);
  c.Property("BackColor", &TParaInfo::BackColor).Type("TColor");
}

TParaInfo::TParaInfo(TCollection* collection) : TCollectionItem(collection) {}

// Unlike the property list above, this covers wrapping, list and border as well, so a copied style
// keeps them.
void TParaInfo::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TParaInfo*>(source)) {
    StyleName = p->StyleName;
    Alignment = p->Alignment;
    SpaceBefore = p->SpaceBefore;
    SpaceAfter = p->SpaceAfter;
    LeftIndent = p->LeftIndent;
    RightIndent = p->RightIndent;
    FirstIndent = p->FirstIndent;
    LineSpacing = p->LineSpacing;
    BackColor = p->BackColor;
    NoWrap = p->NoWrap;
    ListKind = p->ListKind;
    BorderWidth = p->BorderWidth;
    BorderColor = p->BorderColor;
    BorderSides = p->BorderSides;
    return;
  }
  TCollectionItem::Assign(source);
}

// Compares every field that Assign copies, so a copy is always the same as its source. A new field
// belongs in both.
bool TParaInfo::SameAs(const TParaInfo& o) const {
  return StyleName == o.StyleName && Alignment == o.Alignment && SpaceBefore == o.SpaceBefore &&
         SpaceAfter == o.SpaceAfter && LeftIndent == o.LeftIndent && RightIndent == o.RightIndent &&
         FirstIndent == o.FirstIndent && LineSpacing == o.LineSpacing && BackColor == o.BackColor &&
         NoWrap == o.NoWrap && ListKind == o.ListKind && BorderWidth == o.BorderWidth &&
         BorderColor == o.BorderColor && BorderSides == o.BorderSides;
}

ZOT_CLASS_INFO(TParaInfos) {}

// As with TFontInfos, the casts in Items and Add depend on this item class.
TParaInfos::TParaInfos() : TCollection(TParaInfo::StaticClass()) {}

// Ignores case and returns the first match, or -1 when there is none.
int TParaInfos::FindStyleWithName(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->StyleName, name)) return i;
  return -1;
}

// Both lists are set through setters that copy the contents into the sheet's own collections, so
// the sheet never takes over the caller's object.
ZOT_CLASS_INFO(TRVStyle) {
  c.Property("TextStyles", &TRVStyle::TextStyles, &TRVStyle::SetTextStyles);
  c.Property("ParaStyles", &TRVStyle::ParaStyles, &TRVStyle::SetParaStyles);
  c.Property("Color", &TRVStyle::Color).Type("TColor");
  c.Property("HoverColor", &TRVStyle::HoverColor).Type("TColor");
  c.Property("SelColor", &TRVStyle::SelColor).Type("TColor");
  c.Property("JumpCursor", &TRVStyle::JumpCursor).Type("TCursor");
}

// The collections must exist before ResetDefaults, which fills them. The sheet's colours and
// cursor come from their initialisers in the class.
TRVStyle::TRVStyle(TComponent* owner)
    : TComponent(owner), text_(std::make_unique<TFontInfos>()), para_(std::make_unique<TParaInfos>()) {
  ResetDefaults();
}

TRVStyle::~TRVStyle() = default;

// Empties and refills both lists but leaves the sheet's own colours and cursor alone. Documents
// refer to styles by number, so the order of the Add calls matters: it gives each default its
// number.
void TRVStyle::ResetDefaults() {
  text_->Clear();
  struct Def {
    const char* name;
    int size;
    bool bold, italic, underline;
    TColor color;
    bool jump;
  };
  // The row is the style number: "Normal text" is 0, "Jump 1" is 4. Row 0 is also the look
  // TextStyleFormat uses for numbers outside the sheet, so the plain style belongs first.
  static const Def defs[] = {
      {"Normal text", 10, false, false, false, clWindowText, false},
      {"Heading", 10, true, false, false, clBlue, false},
      {"Subheading", 10, true, false, false, clNavy, false},
      {"Keywords", 10, false, true, false, clMaroon, false},
      {"Jump 1", 10, false, false, true, clGreen, true},
      {"Jump 2", 10, false, false, true, clGreen, true},
  };
  for (const Def& d : defs) {
    // A new style starts with the class's defaults, such as Arial and no background, so only the
    // differing fields are set.
    TFontInfo* f = text_->Add();
    f->StyleName = d.name;
    f->Size = d.size;
    if (d.bold) f->Style.Include(fsBold);
    if (d.italic) f->Style.Include(fsItalic);
    if (d.underline) f->Style.Include(fsUnderline);
    f->Color = d.color;
    f->Jump = d.jump;
    if (d.jump) f->HoverColor = clBlue;
  }
  para_->Clear();
  // Paragraph style 0, left-aligned by default, and the one used for unknown paragraph numbers.
  // "Centered" becomes number 1.
  para_->Add()->StyleName = "Paragraph Style";
  TParaInfo* centred = para_->Add();
  centred->StyleName = "Centered";
  centred->Alignment = rvaCenter;
}

// The collections' contents are copied and the collection objects stay, so pointers got from
// TextStyles() or ParaStyles() remain valid. Pointers to single styles should be fetched again.
void TRVStyle::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRVStyle*>(source)) {
    text_->Assign(s->text_.get());
    para_->Assign(s->para_.get());
    Color = s->Color;
    HoverColor = s->HoverColor;
    SelColor = s->SelColor;
    JumpCursor = s->JumpCursor;
    return;
  }
  TComponent::Assign(source);
}

// The item classes are registered beside their collections and the sheet; a new class with class
// info in this file belongs in the list too.
void RegisterRVStyleClasses() {
  RegisterClasses({TRVStyle::StaticClass(), TFontInfo::StaticClass(), TParaInfo::StaticClass(),
                   TFontInfos::StaticClass(), TParaInfos::StaticClass()});
}
