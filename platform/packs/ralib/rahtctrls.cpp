// Markup captions over rich-text QLabels: the known tags pass, everything
// else is escaped.
#include "platform/packs/ralib/rahtctrls.h"

#include <QLabel>
#include <QPushButton>
#include <array>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

namespace ralib {

namespace {

// Turns captions with a small tag set into rich text for Qt, or strips the tags to leave plain
// text. TagAt finds the tags for both converters, so they agree on what is markup and what is
// literal text. TRAhtLabel reads the raw caption back from its base class and renders it again
// after text, font and loading events. TRAhtButton keeps its own copy of the caption and shows it
// on a child QLabel laid over a button coloured by TRAColorButton.
constexpr std::array<std::string_view, 10> kTags = {"<u>",  "</u>", "<i>",  "</i>", "<b>",
                                                    "</b>", "<s>",  "</s>", "<br>", "</c>"};

// The tag at i (letter case ignored): a fixed tag or "<c:name>".
bool TagAt(const AnsiString& s, std::size_t i, std::string_view& tag) {
  for (std::string_view t : kTags) {
    if (s.size() - i >= t.size() && AnsiCompareText(std::string_view(s).substr(i, t.size()), t) == 0) {
      tag = std::string_view(s).substr(i, t.size());
      return true;
    }
  }
  // More than four characters must remain, so the reads at i + 1 and i + 2 stay inside the string.
  // The closing bracket is then at i + 3 or later, which gives a tag of at least four characters;
  // MarkupToRichText relies on that when it cuts out the name.
  if (s.size() - i > 4 && (s[i + 1] == 'c' || s[i + 1] == 'C') && s[i + 2] == ':') {
    std::size_t end = s.find('>', i);
    if (end != AnsiString::npos) {
      tag = std::string_view(s).substr(i, end - i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MarkupToRichText(const AnsiString& s) {
  QString out;
  bool colour_open = false;
  for (std::size_t i = 0; i < s.size();) {
    std::string_view tag;
    if (s[i] == '<' && TagAt(s, i, tag)) {
      AnsiString lower = LowerCase(tag);
      if (lower == "<br>") {
        out += "<br>";
      } else if (lower.compare(0, 3, "<c:") == 0) {
        // Colour spans do not nest: a new colour closes the open one, and "</c>" does not return
        // to an earlier colour.
        if (colour_open) out += "</span>";
        int colour = 0;
        // Drops "<c:" and ">": the 9 characters of "<c:clRed>" leave the 5 of "clRed". A name that
        // is no known colour is tried as a number, and clWindowText stands in when that fails too.
        AnsiString name(tag.substr(3, tag.size() - 4));
        if (!IdentToColor(name, colour)) colour = StrToIntDef(name, clWindowText);
        out += "<span style=\"color:" + vcl::ToQColor(colour).name() + "\">";
        colour_open = true;
      } else if (lower == "</c>") {
        if (colour_open) out += "</span>";
        colour_open = false;
      } else {
        out += QString::fromLatin1(lower.data(), static_cast<int>(lower.size()));
      }
      i += tag.size();
    } else if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += "<br>";
      i += 2;
    } else if (s[i] == '\n') {
      out += "<br>";
      ++i;
    } else {
      // The run starts one character ahead, so a "<" that opens no tag, or a lone CR, is taken as
      // text and the loop still advances. "a<x" goes out as "a" and then "&lt;x".
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '<' && s[j] != '\r' && s[j] != '\n') ++j;
      out += QStringFromAnsi(std::string_view(s).substr(i, j - i)).toHtmlEscaped();
      i = j;
    }
  }
  // A colour left open by the caption is closed here, so the span tags balance.
  if (colour_open) out += "</span>";
  return out.toStdString();
}

AnsiString MarkupToPlainText(const AnsiString& s) {
  AnsiString out;
  for (std::size_t i = 0; i < s.size();) {
    std::string_view tag;
    if (s[i] == '<' && TagAt(s, i, tag)) {
      if (LowerCase(tag) == "<br>") out += '\n';
      i += tag.size();
    } else if (s[i] == '\r') {
      // Drops each CR and lets LF through the branch below, so CR LF gives a single "\n".
      ++i;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace ralib

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRAhtLabel) {
  c.Property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
  c.Property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  c.Property("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout);
  c.Property("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
  c.Property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
  c.Property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

TRAhtLabel::TRAhtLabel(TComponent* owner) : TCustomLabel(owner) { ApplyMarkup(); }

// Needs the widget to be a QLabel, as the cast is unchecked. The format is set explicitly because
// QLabel would otherwise guess from the text whether it is rich.
void TRAhtLabel::ApplyMarkup() {
  auto* l = static_cast<QLabel*>(Widget());
  l->setBuddy(nullptr);
  l->setTextFormat(Qt::RichText);
  l->setText(QString::fromStdString(ralib::MarkupToRichText(TGraphicControl::GetText())));
}

void TRAhtLabel::SetTextValue(const AnsiString& value) {
  // The base goes first, because ApplyMarkup reads the caption back through GetText and must have
  // the last word on what the label shows.
  TCustomLabel::SetTextValue(value);
  ApplyMarkup();
}

void TRAhtLabel::TextChanged() {
  ApplyMarkup();
  TCustomLabel::TextChanged();
}

void TRAhtLabel::FontChanged() {
  TCustomLabel::FontChanged();
  ApplyMarkup();
}

void TRAhtLabel::Loaded() {
  TCustomLabel::Loaded();
  ApplyMarkup();
}

AnsiString TRAhtLabel::PlainText() const { return ralib::MarkupToPlainText(TGraphicControl::GetText()); }

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRAColorButton) {}

TRAColorButton::TRAColorButton(TComponent* owner) : TBitBtn(owner) { SetColor(clBtnFace); }

void TRAColorButton::ApplyColor() {
  TBitBtn::ApplyColor();
  auto* b = static_cast<QPushButton*>(Widget());
  QPalette pal = b->palette();
  pal.setColor(QPalette::Button, vcl::ToQColor(Color()));
  b->setPalette(pal);
  // The background is filled only for a colour other than clBtnFace, so a button in the default
  // colour keeps its normal look.
  b->setAutoFillBackground(Color() != clBtnFace);
}

ZOT_CLASS_INFO(TRAhtButton) {}

// The label is a Qt child of the button's widget, which therefore deletes it.
TRAhtButton::TRAhtButton(TComponent* owner) : TRAColorButton(owner), label_(new QLabel(Widget())) {
  label_->setTextFormat(Qt::RichText);
  label_->setAlignment(Qt::AlignCenter);
  // Without this the label would take the clicks meant for the button beneath it.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setGeometry(Widget()->rect());
}

// Does not pass the text to the base class, so the raw markup is not drawn under the label;
// GetText answers from caption_ instead.
void TRAhtButton::SetTextValue(const AnsiString& value) {
  caption_ = value;
  label_->setText(QString::fromStdString(ralib::MarkupToRichText(value)));
}

void TRAhtButton::Resized() {
  TRAColorButton::Resized();
  // No layout manages the label, so it has to follow the button's size by hand.
  label_->setGeometry(Widget()->rect());
}
