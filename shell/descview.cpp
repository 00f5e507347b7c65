// The description view: paragraphs of styled runs laid out by Qt's text
// document, drawn on a white, sunken pane.

#include "shell/descview.h"

#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtstring.h"

namespace {

QTextCharFormat CharFormat(int style) {
  QTextCharFormat f;
  QFont font("Arial");
  font.setPointSize(8);
  QColor color(Qt::black);
  switch (style) {
    case 1:
      font.setPointSize(12);
      font.setBold(true);
      color = QColor(0, 0, 255);
      break;
    case 2:
      font.setPointSize(9);
      font.setBold(true);
      color = QColor(0, 0, 128);
      break;
    case 4:
    case 5:
      font.setUnderline(true);
      color = QColor(0, 128, 0);
      break;
    case 6:
      color = QColor(128, 0, 0);
      break;
    default:
      break;
  }
  f.setFont(font);
  f.setForeground(color);
  return f;
}

QTextBlockFormat BlockFormat(int paraStyle) {
  QTextBlockFormat f;
  // Points to pixels at 96 dots per inch.
  auto pt = [](double points) { return points * 96.0 / 72.0; };
  switch (paraStyle) {
    case 0: f.setTopMargin(pt(5)); break;
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    case 3: f.setAlignment(Qt::AlignRight); break;
    case 4: f.setTopMargin(pt(10)); break;
    case 5: f.setAlignment(Qt::AlignJustify); break;
    case 6:
      f.setTopMargin(pt(10));
      f.setBottomMargin(pt(10));
      f.setAlignment(Qt::AlignJustify);
      break;
    case 7: f.setTopMargin(pt(6)); break;
    default: break;
  }
  return f;
}

}  // namespace

ZOT_CLASS_INFO(TDescView) {}

TDescView::TDescView(TComponent* owner) : TCustomControl(owner) {
  // Clicks on the view are the view's: they do not reach the control under it.
  Widget()->setAttribute(Qt::WA_NoMousePropagation);
  SetColor(clWindow);
  SetParentColor(false);
}

TDescView::~TDescView() = default;

void TDescView::Clear() {
  paras_.clear();
  Invalidate();
}

void TDescView::AddNL(const AnsiString& text, int style, int paraStyle) {
  paras_.push_back(Para{paraStyle, {Run{text, style}}});
}

void TDescView::Add(const AnsiString& text, int style) {
  if (paras_.empty()) paras_.push_back(Para{});
  paras_.back().Runs.push_back(Run{text, style});
}

void TDescView::AddBreak() {
  Para p;
  p.Break = true;
  paras_.push_back(std::move(p));
}

bool TDescView::IsBreak(int index) const { return paras_.at(static_cast<std::size_t>(index)).Break; }

void TDescView::Format() { Invalidate(); }

AnsiString TDescView::ParagraphText(int index) const {
  AnsiString s;
  for (const Run& r : paras_.at(static_cast<std::size_t>(index)).Runs) s += r.Text;
  return s;
}

int TDescView::ParagraphStyle(int index) const { return paras_.at(static_cast<std::size_t>(index)).ParaStyle; }

int TDescView::ParagraphTextStyle(int index) const {
  const Para& p = paras_.at(static_cast<std::size_t>(index));
  return p.Runs.empty() ? 0 : p.Runs.front().Style;
}

AnsiString TDescView::PlainText() const {
  AnsiString s;
  for (int i = 0; i < ParagraphCount(); ++i) {
    if (i) s += '\n';
    s += ParagraphText(i);
  }
  return s;
}

void TDescView::PaintWidget(QPainter& painter) {
  QRect r(0, 0, Width(), Height());
  painter.fillRect(r, Qt::white);
  // A sunken frame, as the rich-text view draws its border.
  painter.setPen(QColor(128, 128, 128));
  painter.drawLine(0, 0, r.width() - 1, 0);
  painter.drawLine(0, 0, 0, r.height() - 1);
  painter.setPen(QColor(255, 255, 255));
  painter.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
  painter.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);

  QTextDocument doc;
  doc.setDocumentMargin(4);
  QTextCursor cursor(&doc);
  bool first = true;
  for (const Para& p : paras_) {
    if (first) cursor.setBlockFormat(BlockFormat(p.ParaStyle));
    else cursor.insertBlock(BlockFormat(p.ParaStyle));
    first = false;
    if (p.Break) {
      cursor.insertHtml("<hr>");
      continue;
    }
    for (const Run& run : p.Runs) cursor.insertText(QStringFromAnsi(run.Text), CharFormat(run.Style));
  }
  doc.setTextWidth(r.width() - 4);
  painter.save();
  painter.translate(2, 2);
  painter.setClipRect(QRect(0, 0, r.width() - 4, r.height() - 4));
  doc.drawContents(&painter);
  painter.restore();
}
