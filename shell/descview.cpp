// The description view over the rich-text viewer, with the dialogs' styles.
#include "shell/descview.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include "platform/rtl/classinfo.h"
#include "platform/rv/rvstyle.h"

ZOT_CLASS_INFO(TDescView) {}

// Fills the view's own style sheet from two fixed tables and attaches it. Both default lists are
// cleared first, so a row's position in its table is the style number that callers pass to AddNL
// and Add.
TDescView::TDescView(TComponent* owner) : TRichView(owner), sheet_(new TRVStyle(this)) {
  TFontInfos* t = sheet_->TextStyles();
  t->Clear();
  struct Text {
    const char* name;
    int size;
    bool bold, underline, jump;
    TColor color;
  };
  // Row order matters: style 0 is "Normal text", 4 and 5 are the two jumps and 6 is "Warning".
  // Inserting a row in the middle would restyle existing text.
  static const Text texts[] = {
      {"Normal text", 8, false, false, false, clBlack}, {"Heading", 12, true, false, false, clBlue},
      {"Subheading", 9, true, false, false, clNavy},    {"Keywords", 8, false, false, false, clBlack},
      {"Jump 1", 8, false, true, true, clGreen},        {"Jump 2", 8, false, true, true, clGreen},
      {"Warning", 8, false, false, false, clMaroon},
  };
  for (const Text& s : texts) {
    TFontInfo* f = t->Add();
    f->StyleName = s.name;
    f->FontName = "Arial";
    f->Size = s.size;
    if (s.bold) f->Style.Include(fsBold);
    if (s.underline) f->Style.Include(fsUnderline);
    f->Jump = s.jump;
    f->Color = s.color;
    if (s.jump) f->HoverColor = clBlue;
  }
  TParaInfos* p = sheet_->ParaStyles();
  p->Clear();
  struct Para {
    const char* name;
    TRVAlignment align;
    int before, after;
  };
  // Numbered by position as well: paragraph style 1 is "Centered" and 7 is "Header2".
  static const Para paras[] = {
      {"Paragraph style", rvaLeft, 5, 0}, {"Centered", rvaCenter, 0, 0}, {"Left", rvaLeft, 0, 0},
      {"Right", rvaRight, 0, 0},          {"Header", rvaLeft, 10, 0},    {"Justify", rvaJustify, 0, 0},
      {"Warning", rvaJustify, 10, 10},    {"Header2", rvaLeft, 6, 0},
  };
  for (const Para& s : paras) {
    TParaInfo* pi = p->Add();
    pi->StyleName = s.name;
    pi->Alignment = s.align;
    pi->SpaceBefore = s.before;
    pi->SpaceAfter = s.after;
  }
  sheet_->Color = clWhite;
  SetStyle(sheet_);
  Options << rvoTagsArePChars;  // links carry texts (MakeRVTag)
  // Clicks on the view are the view's: they do not reach the control under it.
  Widget()->setAttribute(Qt::WA_NoMousePropagation);
  // In a scroll area the viewport is the child widget that receives the mouse events, so it needs
  // the attribute as well as the outer widget.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(Widget())) area->viewport()->setAttribute(Qt::WA_NoMousePropagation);
}

TDescView::~TDescView() = default;

void TDescView::Clear() { TRichView::Clear(); }

void TDescView::AddNL(const AnsiString& text, int style, int paraStyle, const AnsiString& tag) {
  RVData()->AddNL(text, style, paraStyle, tag);
}

// Paragraph style -1 continues the current paragraph instead of starting a new one.
void TDescView::Add(const AnsiString& text, int style, const AnsiString& tag) {
  RVData()->AddNL(text, style, -1, tag);
}

void TDescView::AddBreak(unsigned char width, TColor color) { RVData()->AddBreakEx(width, rvbsLine, color); }

// Turns a paragraph number into the index of its first item; an item with SameAsPrev set belongs
// to the paragraph before it. For items A, B (SameAsPrev) and C, paragraph 0 gives 0, paragraph 1
// gives 2, and paragraph 2 gives -1, as does a negative number.
int TDescView::ParagraphItem(int index) const {
  const TCustomRVData* d = RVData();
  int n = -1;
  for (int i = 0; i < d->ItemCount(); ++i)
    if (!d->GetItem(i)->SameAsPrev && ++n == index) return i;
  return -1;
}

int TDescView::ParagraphCount() const {
  const TCustomRVData* d = RVData();
  int n = 0;
  for (int i = 0; i < d->ItemCount(); ++i)
    if (!d->GetItem(i)->SameAsPrev) ++n;
  return n;
}

bool TDescView::IsBreak(int index) const {
  int i = ParagraphItem(index);
  return i >= 0 && RVData()->GetItemStyle(i) == rvsBreak;
}

AnsiString TDescView::ParagraphText(int index) const {
  const TCustomRVData* d = RVData();
  int i = ParagraphItem(index);
  if (i < 0) return AnsiString();
  AnsiString s;
  // Runs from the first item up to the next one that starts a paragraph. Items with a negative
  // style, such as breaks, are not text and add nothing.
  for (int k = i; k < d->ItemCount() && (k == i || d->GetItem(k)->SameAsPrev); ++k)
    if (d->GetItemStyle(k) >= 0) s += d->GetItemText(k);
  return s;
}

int TDescView::ParagraphStyle(int index) const {
  int i = ParagraphItem(index);
  return i < 0 ? 0 : RVData()->GetItemPara(i);
}

// Reports the first item's style alone, even if later items of the paragraph differ. A break's
// negative style is raised to 0, the same answer as for a missing paragraph, so use IsBreak to
// tell them apart.
int TDescView::ParagraphTextStyle(int index) const {
  int i = ParagraphItem(index);
  return i < 0 ? 0 : std::max(0, RVData()->GetItemStyle(i));
}

// Puts a newline between paragraphs and none after the last. A break is a paragraph without text,
// so it shows up as an empty line.
AnsiString TDescView::PlainText() const {
  AnsiString s;
  for (int i = 0; i < ParagraphCount(); ++i) {
    if (i) s += '\n';
    s += ParagraphText(i);
  }
  return s;
}
