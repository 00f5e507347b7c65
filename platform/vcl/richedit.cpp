// TRichEdit over the memo's QPlainTextEdit: character attributes are
// QTextCharFormats of the selection or the document's defaults, paragraph
// attributes QTextBlockFormats of the selected blocks.
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// The unchecked cast holds because TCustomRichEdit is a TCustomMemo, whose constructor creates the
// widget as a QPlainTextEdit.
QPlainTextEdit* EditOf(const TCustomRichEdit* e) { return static_cast<QPlainTextEdit*>(e->Widget()); }

TColor ColorOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Decides what FindText treats as part of a word. The byte is taken as unsigned first: where char
// is signed, a byte such as 0xC0 would be negative and fail the comparison with 0xC0.
bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0xC0 ||
         u == 0xA8 || u == 0xB8;
}

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTextAttributes) {
  c.Property("Charset", &TTextAttributes::Charset, &TTextAttributes::SetCharset);
  c.Property("Color", &TTextAttributes::Color, &TTextAttributes::SetColor).Type("TColor");
  c.Property("Height", &TTextAttributes::Height, &TTextAttributes::SetHeight);
  c.Property("Name", &TTextAttributes::Name, &TTextAttributes::SetName);
  c.Property("Pitch", &TTextAttributes::Pitch, &TTextAttributes::SetPitch);
  c.Property("Size", &TTextAttributes::Size, &TTextAttributes::SetSize);
  c.Property("Style", &TTextAttributes::Style, &TTextAttributes::SetStyle);
}

namespace {

// The format the attributes read: the selection's (the character before
// the cursor), or the document's defaults.
QTextCharFormat FormatOf(const TCustomRichEdit* editor, TAttributeType type) {
  QPlainTextEdit* e = EditOf(editor);
  if (type == atSelected) {
    QTextCursor c = e->textCursor();
    QTextCharFormat f = c.charFormat();
    // A cursor format stores just the properties set on that text. With neither family nor size in
    // it, the default font is laid underneath, and merging on top of it keeps what was set, such
    // as bold.
    if (!f.hasProperty(QTextFormat::FontFamilies) && !f.hasProperty(QTextFormat::FontPointSize)) {
      QTextCharFormat def;
      def.setFont(e->document()->defaultFont());
      def.merge(f);
      f = def;
    }
    // Text that was not coloured has no foreground brush; the palette supplies the colour it is
    // drawn in.
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) f.setForeground(e->palette().text());
    return f;
  }
  QTextCharFormat f;
  f.setFont(e->document()->defaultFont());
  f.setForeground(e->palette().text());
  return f;
}

// `change` holds just the properties to alter; they are merged, so the rest of the existing format
// stays as it was.
void Apply(TCustomRichEdit* editor, TAttributeType type, const QTextCharFormat& change) {
  QPlainTextEdit* e = EditOf(editor);
  if (type == atSelected) {
    QTextCursor c = e->textCursor();
    // Without a selection no existing text changes: merging into the current format below affects
    // the text typed next at the cursor.
    if (c.hasSelection()) c.mergeCharFormat(change);
    e->mergeCurrentCharFormat(change);
    return;
  }
  // Defaults: the document's font and the text colour.
  if (change.hasProperty(QTextFormat::ForegroundBrush)) {
    // A font holds no colour, so the default colour lives in the widget's palette, where FormatOf
    // reads it back.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, change.foreground().color());
    e->setPalette(pal);
  }
  // The change is laid over the current default font and turned back into a QFont. A change with a
  // size alone thus keeps the default family and style.
  QTextCharFormat merged;
  merged.setFont(e->document()->defaultFont());
  merged.merge(change);
  e->document()->setDefaultFont(merged.font());
}

}  // namespace

TColor TTextAttributes::Color() const { return ColorOf(FormatOf(editor_, type_).foreground().color()); }

void TTextAttributes::SetColor(TColor value) {
  QTextCharFormat f;
  f.setForeground(vcl::ToQColor(value));
  Apply(editor_, type_, f);
}

AnsiString TTextAttributes::Name() const {
  QStringList families = FormatOf(editor_, type_).fontFamilies().toStringList();
  // A format that carries a size but no family skips the merge in FormatOf and has an empty family
  // list; the QFont built from it then gives the name.
  return families.isEmpty() ? AnsiFromQString(FormatOf(editor_, type_).font().family())
                            : AnsiFromQString(families.front());
}

void TTextAttributes::SetName(const AnsiString& value) {
  QTextCharFormat f;
  f.setFontFamilies({QStringFromAnsi(value)});
  Apply(editor_, type_, f);
}

int TTextAttributes::Size() const {
  QFont font = FormatOf(editor_, type_).font();
  // Points are rounded to the nearest whole number: 8.25 + 0.5 is cut to 8, 9.75 + 0.5 to 10. A
  // font sized in pixels is converted at 96 dots an inch, so 16 pixels give 12 points; with
  // neither size known the result is 8.
  if (font.pointSizeF() > 0) return static_cast<int>(font.pointSizeF() + 0.5);
  return font.pixelSize() > 0 ? font.pixelSize() * 72 / 96 : 8;
}

void TTextAttributes::SetSize(int value) {
  QTextCharFormat f;
  f.setFontPointSize(std::max(value, 1));
  Apply(editor_, type_, f);
}

// The height in pixels at 96 dots an inch.
int TTextAttributes::Height() const { return Size() * 96 / 72; }
// The sign is dropped and the division cuts the fraction, so the height read back can differ. -16
// gives 12 points and reads back as 16; -13 gives 9 points (936 / 96) and reads back as 12.
void TTextAttributes::SetHeight(int value) { SetSize(std::max(1, std::abs(value) * 72 / 96)); }

TFontStyles TTextAttributes::Style() const {
  QTextCharFormat f = FormatOf(editor_, type_);
  TFontStyles s;
  if (f.fontWeight() >= QFont::Bold) s.Include(fsBold);
  if (f.fontItalic()) s.Include(fsItalic);
  if (f.fontUnderline()) s.Include(fsUnderline);
  if (f.fontStrikeOut()) s.Include(fsStrikeOut);
  return s;
}

void TTextAttributes::SetStyle(TFontStyles value) {
  QTextCharFormat f;
  // All four attributes are written, on or off. Because Apply merges, a style absent from `value`
  // would otherwise stay set on the text.
  f.setFontWeight(value.Contains(fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic(value.Contains(fsItalic));
  f.setFontUnderline(value.Contains(fsUnderline));
  f.setFontStrikeOut(value.Contains(fsStrikeOut));
  Apply(editor_, type_, f);
}

// Copies name, size, style and colour through the setters, so each one is applied to the selection
// or the defaults at once. A source that is neither text attributes nor a TFont goes to the
// inherited Assign.
void TTextAttributes::Assign(TPersistent* source) {
  if (auto* a = ObjectAs<TTextAttributes>(source)) {
    SetName(a->Name());
    SetSize(a->Size());
    SetStyle(a->Style());
    SetColor(a->Color());
    return;
  }
  if (auto* f = ObjectAs<TFont>(source)) {
    SetName(f->Name());
    SetSize(f->Size());
    SetStyle(f->Style());
    SetColor(f->Color());
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TParaAttributes) {}

namespace {

// Reads the paragraph the cursor stands in; for a selection over several paragraphs the getters
// below report that one alone.
QTextBlockFormat BlockFormatOf(const TCustomRichEdit* editor) { return EditOf(editor)->textCursor().blockFormat(); }

// Applies to every block the selection touches.
void ApplyBlock(TCustomRichEdit* editor, const QTextBlockFormat& change) {
  // textCursor() returns a copy, but a change made through it goes into the document, so the
  // cursor need not be set back.
  QTextCursor c = EditOf(editor)->textCursor();
  c.mergeBlockFormat(change);
}

}  // namespace

TAlignment TParaAttributes::Alignment() const {
  Qt::Alignment a = BlockFormatOf(editor_).alignment();
  // Alignment is a set of flags, so single bits are tested. Whatever is neither right nor centred,
  // justified text included, reads as left.
  if (a & Qt::AlignRight) return taRightJustify;
  if (a & Qt::AlignHCenter) return taCenter;
  return taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment value) {
  QTextBlockFormat f;
  f.setAlignment(value == taCenter ? Qt::AlignHCenter : value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
  ApplyBlock(editor_, f);
}

// Qt keeps indents and margins as floating point; the cast cuts off a fraction.
int TParaAttributes::FirstIndent() const { return static_cast<int>(BlockFormatOf(editor_).textIndent()); }
void TParaAttributes::SetFirstIndent(int value) {
  QTextBlockFormat f;
  f.setTextIndent(value);
  ApplyBlock(editor_, f);
}
int TParaAttributes::LeftIndent() const { return static_cast<int>(BlockFormatOf(editor_).leftMargin()); }
void TParaAttributes::SetLeftIndent(int value) {
  QTextBlockFormat f;
  f.setLeftMargin(value);
  ApplyBlock(editor_, f);
}
int TParaAttributes::RightIndent() const { return static_cast<int>(BlockFormatOf(editor_).rightMargin()); }
void TParaAttributes::SetRightIndent(int value) {
  QTextBlockFormat f;
  f.setRightMargin(value);
  ApplyBlock(editor_, f);
}

// Bullets are kept as a block property (the plain text editor draws none).
TNumberingStyle TParaAttributes::Numbering() const {
  // A block without the property yields an empty variant, whose toInt() is 0. A value other than
  // nsBullet reads as nsNone.
  return BlockFormatOf(editor_).property(QTextFormat::UserProperty + 1).toInt() == nsBullet ? nsBullet : nsNone;
}
void TParaAttributes::SetNumbering(TNumberingStyle value) {
  QTextBlockFormat f;
  // The property number must stay the same as the one Numbering() reads.
  f.setProperty(QTextFormat::UserProperty + 1, static_cast<int>(value));
  ApplyBlock(editor_, f);
}

void TParaAttributes::Assign(TPersistent* source) {
  if (auto* p = ObjectAs<TParaAttributes>(source)) {
    SetAlignment(p->Alignment());
    SetFirstIndent(p->FirstIndent());
    SetLeftIndent(p->LeftIndent());
    SetRightIndent(p->RightIndent());
    SetNumbering(p->Numbering());
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomRichEdit) {}

ZOT_CLASS_INFO(TRichEdit) {
  c.Property("HideSelection", &TCustomEdit::HideSelection);
  c.Property("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("PlainText", &TCustomRichEdit::PlainText);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
  c.Property("WantReturns", &TCustomMemo::WantReturns);
  c.Property("WantTabs", &TCustomMemo::WantTabs);
  c.Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

// The three attribute objects are owned here and work through a pointer back to this editor. They
// keep no formatting themselves: a getter asks the widget when called and a setter writes straight
// to it.
TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TCustomMemo(owner),
      sel_attributes_(std::make_unique<TTextAttributes>(this, atSelected)),
      def_attributes_(std::make_unique<TTextAttributes>(this, atDefaultText)),
      paragraph_(std::make_unique<TParaAttributes>(this)) {
  SetBounds(0, 0, 185, 89);
}

TCustomRichEdit::~TCustomRichEdit() = default;

// Returns the position of the first match, or -1. Positions are offsets into GetText(), where a
// line break takes two characters (CR LF). The range starts at `startPos` and runs for `length`
// characters, cut at the end of the text: start 5 and length 10 in a text of 12 search up to 12. A
// negative length counts as 0.
int TCustomRichEdit::FindText(const AnsiString& text, int startPos, int length, TSearchTypes options) const {
  AnsiString all = GetText();
  if (text.empty() || startPos < 0 || startPos > static_cast<int>(all.size())) return -1;
  std::size_t end =
      std::min(all.size(), static_cast<std::size_t>(startPos) + static_cast<std::size_t>(std::max(length, 0)));
  // Cutting at `end` makes a match lie wholly inside the range. The part before `startPos` is
  // kept, so positions found here are valid in `all` too; upper-casing must therefore keep the
  // length.
  AnsiString hay = all.substr(0, end), needle = text;
  if (!options.Contains(stMatchCase)) {
    hay = AnsiUpperCase(hay);
    needle = AnsiUpperCase(needle);
  }
  // After a rejected match the search goes on one character further, so overlapping candidates are
  // tried as well.
  for (std::size_t at = hay.find(needle, static_cast<std::size_t>(startPos)); at != AnsiString::npos;
       at = hay.find(needle, at + 1)) {
    if (options.Contains(stWholeWord)) {
      bool before = at > 0 && IsWordChar(hay[at - 1]);
      // The next character comes from the whole text, not the cut range, so a word running past
      // the range is still rejected. "cat" in "cats" with length 3 matches at 0, but the 's' after
      // it rules it out and the result is -1.
      bool after = at + needle.size() < all.size() && IsWordChar(all[at + needle.size()]);
      if (before || after) continue;
    }
    return static_cast<int>(at);
  }
  return -1;
}

// Prints the lines in the default font and in black, ignoring character formats of single
// passages. A line is drawn with one TextOut and is not wrapped at the page's right edge.
void TCustomRichEdit::Print(const AnsiString& caption) {
  TPrinter* p = Printer();
  p->Title = caption;
  p->BeginDoc();
  try {
    TCanvas* c = p->Canvas();
    c->Font()->SetName(DefAttributes()->Name());
    c->Font()->SetSize(DefAttributes()->Size());
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    // Half an inch, taken from the horizontal resolution and used for the top and bottom margins
    // too.
    int margin = p->PixelsPerInchX() / 2;
    int y = margin;
    // Measured after the font is set, since the height depends on it; the value then serves for
    // the whole job.
    int lineHeight = c->TextHeight("Wg");
    for (int i = 0; i < Lines()->Count(); ++i) {
      // A line must fit entirely above the bottom margin. With a page of 3300, a margin of 150 and
      // lines of 50, a line at 3100 ends at 3150 and fits; one at 3101 starts a new page.
      if (y + lineHeight > p->PageHeight() - margin) {
        p->NewPage();
        y = margin;
      }
      c->TextOut(margin, y, Lines()->Strings(i));
      y += lineHeight;
    }
  } catch (...) {
    // A failure while drawing abandons the job instead of finishing it, and the exception goes on
    // to the caller. EndDoc below is reached after a complete run alone.
    if (p->Printing()) p->Abort();
    throw;
  }
  p->EndDoc();
}
