// The shadowed label over a QLabel; the shadow is a drop-shadow effect
// without blur at the chosen corner.
#include "platform/packs/rx/rxctrls.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"

// Draws a caption through a QLabel and puts an unblurred drop shadow beside it. The setters store
// a value and then call UpdateLabel, which pushes the whole state to the widget again: text,
// alignment, wrapping, shadow and, when asked for, size. New captions and font changes take the
// same path, since both can alter the text's extent. A setter given the value it already holds
// returns before that work.
ZOT_CLASS_INFO(TRxCustomLabel) {}

ZOT_CLASS_INFO(TRxLabel) {
  c.Property("Alignment", &TRxCustomLabel::Alignment, &TRxCustomLabel::SetAlignment);
  c.Property("AutoSize", &TRxCustomLabel::AutoSize, &TRxCustomLabel::SetAutoSize);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("ShadowColor", &TRxCustomLabel::ShadowColor, &TRxCustomLabel::SetShadowColor).Type("TColor");
  c.Property("ShadowPos", &TRxCustomLabel::ShadowPos, &TRxCustomLabel::SetShadowPos);
  c.Property("ShadowSize", &TRxCustomLabel::ShadowSize, &TRxCustomLabel::SetShadowSize);
  c.Property("ShowAccelChar", &TRxCustomLabel::ShowAccelChar);
  c.Property("ShowFocus", &TRxCustomLabel::ShowFocus);
  c.Property("Transparent", &TRxCustomLabel::Transparent, &TRxCustomLabel::SetTransparent);
  c.Property("WordWrap", &TRxCustomLabel::WordWrap, &TRxCustomLabel::SetWordWrap);
}

TRxCustomLabel::TRxCustomLabel(TComponent* owner) : TGraphicControl(owner, new QLabel) {
  auto* l = static_cast<QLabel*>(Widget());
  l->setTextFormat(Qt::PlainText);
  // This size is only a start: auto size is on by default, so UpdateLabel at once fits the bounds
  // to the still empty text.
  SetBounds(0, 0, 65, 17);
  UpdateLabel();
}

// A single '&' is dropped and a doubled one yields one '&', so "A&&B &C" becomes "A&B C". A lone
// '&' at the end vanishes too. With ShowAccelChar off the caption is returned unchanged.
AnsiString TRxCustomLabel::DisplayText() const {
  AnsiString text = TGraphicControl::GetText();
  if (!ShowAccelChar) return text;
  AnsiString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

void TRxCustomLabel::SetTextValue(const AnsiString& value) {
  TGraphicControl::SetTextValue(value);
  UpdateLabel();
}

void TRxCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  UpdateLabel();
}

void TRxCustomLabel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetWordWrap(bool value) {
  if (value == word_wrap_) return;
  word_wrap_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetShadowColor(TColor value) {
  if (value == shadow_color_) return;
  shadow_color_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetShadowSize(int value) {
  // A negative size is ignored and keeps the old one; 0 is accepted and removes the shadow.
  if (value == shadow_size_ || value < 0) return;
  shadow_size_ = value;
  UpdateLabel();
}

void TRxCustomLabel::SetShadowPos(TShadowPosition value) {
  if (value == shadow_pos_) return;
  shadow_pos_ = value;
  UpdateLabel();
}

void TRxCustomLabel::UpdateLabel() {
  auto* l = static_cast<QLabel*>(Widget());
  l->setText(QStringFromAnsi(DisplayText()));
  Qt::Alignment h = alignment_ == taCenter         ? Qt::AlignHCenter
                    : alignment_ == taRightJustify ? Qt::AlignRight
                                                   : Qt::AlignLeft;
  l->setAlignment(h | Qt::AlignTop);
  l->setWordWrap(word_wrap_);
  l->setAttribute(Qt::WA_TranslucentBackground, transparent_);
  if (shadow_size_ > 0) {
    // The effect from an earlier call is reused; the widget owns it, and passing nullptr below
    // deletes it, so the next positive size builds a new one.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(l->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsDropShadowEffect(l);
      l->setGraphicsEffect(effect);
    }
    effect->setBlurRadius(0);
    effect->setColor(vcl::ToQColor(shadow_color_));
    // The corner picks the sign on each axis: size 3 at spRightTop gives dx = 3 and dy = -3.
    int dx = shadow_pos_ == spRightBottom || shadow_pos_ == spRightTop ? shadow_size_ : -shadow_size_;
    int dy = shadow_pos_ == spLeftBottom || shadow_pos_ == spRightBottom ? shadow_size_ : -shadow_size_;
    effect->setOffset(dx, dy);
  } else {
    l->setGraphicsEffect(nullptr);
  }
  // Wrapped text keeps its bounds, because its height depends on the width. Otherwise the shadow's
  // offset is added to the hint: 40 x 13 with shadow 1 becomes 41 x 14.
  if (auto_size_ && !word_wrap_) {
    QSize s = l->sizeHint();
    SetBounds(Left(), Top(), s.width() + shadow_size_, s.height() + shadow_size_);
  }
}
