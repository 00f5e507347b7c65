// Focus: the hypertext label's markup (shown as rich text, read back plain)
// and the hypertext button.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/rtl/ansistring.h"
#include "platform/vcl/forms.h"

namespace {

TEST(RAhtLabel, MarkupToRichAndPlainText) {
  struct Row {
    const char* caption;
    const char* rich;
    const char* plain;
  };
  // The rows cover tags in either letter case, both forms of line break, unknown tags kept as
  // literal text and escaped in the rich form, a colour tag turned into a span, and an unclosed
  // tag passed through as it is.
  const Row rows[] = {
      {"<b>Bold</b> and <U>under</U>", "<b>Bold</b> and <u>under</u>", "Bold and under"},
      {"a\r\nb<br>c", "a<br>b<br>c", "a\nb\nc"},
      {"x < y & <q>", "x &lt; y &amp; &lt;q&gt;", "x < y & <q>"},
      {"<c:clRed>red</c> rest", "<span style=\"color:#ff0000\">red</span> rest", "red rest"},
      {"<s>gone", "<s>gone", "gone"},
  };
  for (const Row& r : rows) {
    // The caption is appended to a failure message to tell which row broke.
    EXPECT_EQ(ralib::MarkupToRichText(r.caption), r.rich) << r.caption;
    EXPECT_EQ(ralib::MarkupToPlainText(r.caption), r.plain) << r.caption;
  }
}

TEST(RAhtLabel, ShowsItsCaptionAsRichText) {
  TForm form(nullptr);
  auto* l = new TRAhtLabel(&form);
  l->SetParent(&form);
  // The caption is held in CP1251 while the Qt label holds Unicode, so each side is compared in
  // its own encoding.
  l->SetCaption(AnsiString(CP1251("клавиша <u>Esc</u>")));
  auto* q = static_cast<QLabel*>(l->Widget());
  EXPECT_EQ(q->textFormat(), Qt::RichText);
  EXPECT_EQ(q->text(), QString::fromUtf8("клавиша <u>Esc</u>"));
  EXPECT_EQ(l->Caption(), AnsiString(CP1251("клавиша <u>Esc</u>")));
  EXPECT_EQ(l->PlainText(), AnsiString(CP1251("клавиша Esc")));
  l->SetAlignment(taRightJustify);
  EXPECT_EQ(l->Alignment(), taRightJustify);
  l->SetShowAccelChar(false);  // the label keeps its markup through other changes
  EXPECT_EQ(q->textFormat(), Qt::RichText);

  auto* b = new TRAhtButton(&form);
  b->SetParent(&form);
  b->SetCaption("<b>Go</b>");
  // Like the label, the button returns its caption with the markup, and only PlainText strips it.
  EXPECT_EQ(b->Caption(), "<b>Go</b>");
  EXPECT_EQ(b->PlainText(), "Go");
  b->SetColor(clYellow);
  EXPECT_EQ(b->Color(), clYellow);
}

}  // namespace
