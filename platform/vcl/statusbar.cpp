// TStatusBar draws its panels itself: each panel a sunken (or raised, or
// flat) cell of its width with its text, the last one to the right edge;
// owner-drawn panels are painted by OnDrawPanel on the bar's canvas.
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/vclinfo.h"

ZOT_CLASS_INFO(TStatusPanel) {
  c.Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment);
  c.Property("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel);
  // The two BiDi entries name data members, not setters, so assigning them does not repaint the
  // bar.
  c.Property("BiDiMode", &TStatusPanel::BiDiMode);
  c.Property("ParentBiDiMode", &TStatusPanel::ParentBiDiMode);
  c.Property("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle);
  c.Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  c.Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
}

void TStatusPanel::SetText(const AnsiString& value) {
  // An equal value returns before Changed, which spares a repaint; the other setters of the panel
  // do the same.
  if (value == text_) return;
  text_ = value;
  Changed(false);
}

void TStatusPanel::SetWidth(int value) {
  if (value == width_) return;
  width_ = value;
  // A new width moves the panels after this one, so the change is reported with true, where the
  // other setters pass false.
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  if (value == bevel_) return;
  bevel_ = value;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle value) {
  if (value == style_) return;
  style_ = value;
  Changed(false);
}

AnsiString TStatusPanel::GetDisplayName() const { return text_.empty() ? TCollectionItem::GetDisplayName() : text_; }

void TStatusPanel::Assign(TPersistent* source) {
  if (auto* p = ObjectAs<TStatusPanel>(source)) {
    // The fields are copied directly, not through the setters, so the whole copy reports a single
    // change at the end.
    text_ = p->text_;
    width_ = p->width_;
    alignment_ = p->alignment_;
    bevel_ = p->bevel_;
    style_ = p->style_;
    BiDiMode = p->BiDiMode;
    ParentBiDiMode = p->ParentBiDiMode;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TStatusPanels) {}

TStatusPanels::TStatusPanels(TStatusBar* statusBar)
    : TCollection(TStatusPanel::StaticClass()), status_bar_(statusBar) {}

TPersistent* TStatusPanels::GetOwner() const { return status_bar_; }

// The argument, which tells which item changed, is ignored: the whole bar is repainted.
void TStatusPanels::Update(TCollectionItem*) {
  if (status_bar_) status_bar_->Invalidate();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TStatusBar) {
  c.Property("AutoHint", &TStatusBar::AutoHint);
  c.Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
  c.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
  c.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  c.Property("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
  c.Property("UseSystemFont", &TStatusBar::UseSystemFont);
  c.Event("OnDrawPanel", &TStatusBar::OnDrawPanel);
  c.Event("OnHint", &TStatusBar::OnHint);
}

// The canvas has no painter of its own; PaintWidget lends it one for the duration of an
// OnDrawPanel call.
TStatusBar::TStatusBar(TComponent* owner)
    : TWinControl(owner, new vcl::PaintWidget),
      panels_(std::make_unique<TStatusPanels>(this)),
      canvas_(std::make_unique<TCanvas>()) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool value) {
  if (value == simple_panel_) return;
  simple_panel_ = value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& value) {
  if (value == simple_text_) return;
  simple_text_ = value;
  // The simple text is not on screen while the panels are shown, so the new value then needs no
  // repaint.
  if (simple_panel_) Invalidate();
}

void TStatusBar::SetSizeGrip(bool value) {
  if (value == size_grip_) return;
  size_grip_ = value;
  Invalidate();
}

TRect TStatusBar::PanelRect(int index) const {
  // In simple mode, and for an index out of range, there is no panel cell and the result is an
  // empty rectangle.
  if (simple_panel_ || index < 0 || index >= panels_->Count()) return TRect();
  int left = 0;
  for (int i = 0; i < index; ++i) left += panels_->Items(i)->Width();
  // The last panel ignores its own width and runs to the right edge. Widths 50, 80 and 50 in a bar
  // 300 wide give the spans 0 to 50, 50 to 130 and 130 to 300. If the earlier panels already pass
  // the edge, the std::max below gives an empty span, not an inverted one.
  int right = index == panels_->Count() - 1 ? ClientWidth() : left + panels_->Items(index)->Width();
  return Rect(left, 2, std::max(left, right), std::max(ClientHeight(), 2));
}

namespace {

void DrawBevel(QPainter& p, const QRect& r, TStatusPanelBevel bevel) {
  // A frame one pixel thick needs two pixels each way for its opposite sides.
  if (bevel == pbNone || r.width() < 2 || r.height() < 2) return;
  QColor dark = vcl::ToQColor(clBtnShadow), light = vcl::ToQColor(clBtnHighlight);
  // Dark above and left with light below and right looks sunken; swapping the two looks raised.
  QColor topLeft = bevel == pbLowered ? dark : light;
  QColor bottomRight = bevel == pbLowered ? light : dark;
  QRect frame = r;
  vcl::Frame3D(p, frame, topLeft, bottomRight, 1);
}

}  // namespace

void TStatusBar::PaintWidget(QPainter& painter) {
  QRect all(0, 0, Widget()->width(), Widget()->height());
  painter.fillRect(all, vcl::ToQColor(Color()));
  painter.setFont(vcl::ToQFont(*Font()));
  QColor textColour = vcl::ToQColor(Font()->Color());
  auto drawText = [&](const QRect& r, const AnsiString& text, TAlignment align) {
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= align == taCenter ? Qt::AlignHCenter : align == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    painter.setPen(textColour);
    // Two pixels are kept free at the left and right so the text does not touch the edge.
    painter.drawText(r.adjusted(2, 0, -2, 0), flags, QStringFromAnsi(text));
  };
  if (simple_panel_) {
    QRect r(0, 2, all.width(), all.height() - 2);
    drawText(r, simple_text_, taLeftJustify);
  } else {
    for (int i = 0; i < panels_->Count(); ++i) {
      TStatusPanel* panel = panels_->Items(i);
      TRect pr = PanelRect(i);
      // The width is two pixels short of the panel's, which leaves a gap between neighbouring
      // cells.
      QRect r(pr.Left, pr.Top, pr.Width() - 2, pr.Height() - pr.Top);
      if (r.width() <= 0) continue;
      DrawBevel(painter, r, panel->Bevel());
      QRect inner = r.adjusted(1, 1, -1, -1);
      if (panel->Style() == psOwnerDraw) {
        // Without a handler an owner-drawn panel shows just its bevel; its Text is not drawn
        // instead.
        if (OnDrawPanel) {
          // Save and restore bracket the clipping and whatever the handler changes on the painter,
          // so the next panels are drawn with the bar's own font and no clip.
          painter.save();
          painter.setClipRect(inner);
          canvas_->SetFont(Font());
          canvas_->Brush()->SetColor(Color());
          // QRect's right() and bottom() are the last pixels inside, while TRect's Right and
          // Bottom lie one past them, hence the + 1. A left of 1 and a width of 46 give right() 46
          // and Right 47.
          canvas_->SetPainter(&painter, Rect(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1));
          try {
            OnDrawPanel(this, panel, Rect(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1));
          } catch (...) {
            // The painter is valid for this paint call alone, so the canvas must let go of it on
            // the failure path too.
            canvas_->SetPainter(nullptr, TRect());
            painter.restore();
            throw;
          }
          canvas_->SetPainter(nullptr, TRect());
          painter.restore();
        }
        continue;
      }
      drawText(inner, panel->Text(), panel->Alignment());
    }
  }
  if (size_grip_) {
    // The grip: three diagonal strokes in the bottom-right corner.
    QColor dark = vcl::ToQColor(clBtnShadow), light = vcl::ToQColor(clBtnHighlight);
    int right = all.width() - 1, bottom = all.height() - 1;
    // k is the distance from the corner: 3, 7 and 11. Each stroke is a light line at k with a dark
    // one beside it at k - 1, one pixel nearer the corner.
    for (int k = 3; k <= 11; k += 4) {
      painter.setPen(light);
      painter.drawLine(right - k, bottom, right, bottom - k);
      painter.setPen(dark);
      painter.drawLine(right - k + 1, bottom, right, bottom - k + 1);
    }
  }
}
