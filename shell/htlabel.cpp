// The markup label over a rich-text QLabel: known tags pass, everything else
// is escaped, line breaks become <br>.

#include "shell/htlabel.h"

#include <QLabel>
#include <array>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtstring.h"

namespace {

// Converts caption text with a few markup tags into Qt rich text for a QLabel, and back into bare
// text. Both conversions walk the caption by index and ask the same matcher at a '<', so a tag the
// label renders is also one the plain text drops. The raw caption stays in text_.
constexpr std::array<std::string_view, 6> kTags = {"<u>", "</u>", "<i>", "</i>", "<b>", "</b>"};

bool TagAt(const AnsiString& s, std::size_t i, std::string_view& tag) {
  for (std::string_view t : kTags) {
    if (s.size() - i >= t.size()) {
      bool same = true;
      // Setting bit 0x20 turns an ASCII capital into its small letter, so "<B>" matches "<b>"; the
      // caller gets the table's lower-case spelling.
      for (std::size_t k = 0; k < t.size() && same; ++k)
        same = (s[i + k] | 0x20) == t[k] || s[i + k] == t[k];
      if (same) {
        tag = t;
        return true;
      }
    }
  }
  return false;
}

// The caption as Qt rich text.
QString ToRichText(const AnsiString& s) {
  QString out;
  for (std::size_t i = 0; i < s.size();) {
    std::string_view tag;
    if (s[i] == '<' && TagAt(s, i, tag)) {
      out += QString::fromLatin1(tag.data(), static_cast<int>(tag.size()));
      i += tag.size();
    } else if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out += "<br>";
      i += 2;
    } else if (s[i] == '\n') {
      out += "<br>";
      ++i;
    } else {
      // The run starts one past i, so a '<' that opens no tag is consumed too and the loop always
      // advances: "a<b" gives "a", then "&lt;b".
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '<' && s[j] != '\r' && s[j] != '\n') ++j;
      out += QStringFromAnsi(std::string_view(s).substr(i, j - i)).toHtmlEscaped();
      i = j;
    }
  }
  return out;
}

}  // namespace

ZOT_CLASS_INFO(THtLabel) {}

THtLabel::THtLabel(TComponent* owner) : TGraphicControl(owner, new QLabel) {
  auto* label = static_cast<QLabel*>(Widget());
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_TranslucentBackground);
  SetBounds(0, 0, 100, 40);
}

void THtLabel::SetTextValue(const AnsiString& value) {
  text_ = value;
  static_cast<QLabel*>(Widget())->setText(ToRichText(value));
}

void THtLabel::FontChanged() {
  TGraphicControl::FontChanged();
  Widget()->update();
}

AnsiString THtLabel::PlainText() const {
  AnsiString out;
  for (std::size_t i = 0; i < text_.size();) {
    std::string_view tag;
    if (text_[i] == '<' && TagAt(text_, i, tag)) {
      i += tag.size();
    } else if (text_[i] == '\r') {
      // Dropping each '\r' leaves the '\n' of a "\r\n" pair as the separator.
      ++i;
    } else {
      out += text_[i++];
    }
  }
  return out;
}
