// Caret and items of the report window's editor. The walk below follows the
// editor's reading of its laid-out document item for item (rvrender.cpp):
// one item per break block, per text fragment and per picture character,
// an empty paragraph as one empty item, tables as one item whose cells are
// documents of their own.
#include "reports/rp_caret.h"

#include <memory>

#include <QKeyEvent>
#include <QObject>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/vcl/qtstring.h"

namespace {

struct Walk {
  const rv::RenderState& state;
  std::vector<TItemSpan>& out;

  void Push(TCustomRVData& data, int& idx, int start, int end) {
    if (idx < data.ItemCount()) out.push_back({&data, idx, start, end});
    ++idx;
  }

  bool HasProto(const QTextFormat& f) const {
    const int ref = f.property(rv::kPropRef).toInt();
    return f.hasProperty(rv::kPropRef) && ref >= 0 && ref < static_cast<int>(state.protos.size());
  }

  void Block(const QTextBlock& block, TCustomRVData& data, int& idx) {
    const QTextBlockFormat bf = block.blockFormat();
    if (bf.hasProperty(rv::kPropBreak)) {
      Push(data, idx, block.position(), block.position() + block.length() - 1);
      return;
    }
    if (block.length() <= 1 && !bf.hasProperty(rv::kPropPara)) return;
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      if (frag.charFormat().isImageFormat()) {
        if (!HasProto(frag.charFormat())) continue;
        for (int k = 0; k < frag.length(); ++k) Push(data, idx, frag.position() + k, frag.position() + k + 1);
      } else {
        Push(data, idx, frag.position(), frag.position() + frag.length());
      }
      any = true;
    }
    if (!any) Push(data, idx, block.position(), block.position());
  }

  void Frame(QTextFrame::iterator it, QTextFrame::iterator end, TCustomRVData& data, int& idx) {
    for (; it != end; ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        auto* qt = qobject_cast<QTextTable*>(child);
        if (!qt) {
          Frame(child->begin(), child->end(), data, idx);
          continue;
        }
        const int tableNo = idx;
        Push(data, idx, qt->firstPosition(), qt->lastPosition());
        auto* table = tableNo < data.ItemCount() ? dynamic_cast<TRVTableItemInfo*>(data.GetItem(tableNo)) : nullptr;
        if (!table) continue;
        for (int r = 0; r < qt->rows(); ++r)
          for (int c = 0; c < qt->columns(); ++c) {
            const QTextTableCell cell = qt->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            TRVTableCellData* cd = table->Cells(r, c);
            if (!cd) continue;
            int k = 0;
            Frame(cell.begin(), cell.end(), *cd, k);
          }
      } else {
        Block(it.currentBlock(), data, idx);
      }
    }
  }
};

QTextBrowser* W(TRichViewEdit* edit) { return edit->Impl().widget; }

// The text style number of a character format (0 when it carries none).
int StyleOf(const QTextCharFormat& f) {
  return f.hasProperty(rv::kPropStyle) ? f.property(rv::kPropStyle).toInt() : 0;
}

}  // namespace

std::vector<TItemSpan> ItemSpans(TRichViewEdit* edit) {
  TCustomRVData* data = edit->RVData();  // takes the edits in first
  std::vector<TItemSpan> out;
  Walk walk{edit->Impl().state, out};
  QTextFrame* root = W(edit)->document()->rootFrame();
  int idx = 0;
  walk.Frame(root->begin(), root->end(), *data, idx);
  return out;
}

bool CaretItem(TRichViewEdit* edit, TCustomRVData*& data, int& itemNo, int preferStyle) {
  const std::vector<TItemSpan> spans = ItemSpans(edit);
  const int p = CaretPosition(edit);
  const bool paraStart = W(edit)->document()->findBlock(p).position() == p;
  const TItemSpan* found = nullptr;
  for (const TItemSpan& s : spans) {
    const bool holds = paraStart ? s.Start == p : s.Start < p && p <= s.End;
    if (holds) found = &s;  // the innermost: cells follow their table
  }
  if (found && !paraStart && preferStyle >= 0 && found->End == p)
    for (const TItemSpan& s : spans)
      if (s.Data == found->Data && s.ItemNo == found->ItemNo + 1 && s.Start == p &&
          s.Data->GetItemStyle(s.ItemNo) == preferStyle)
        found = &s;
  if (!found) return false;
  data = found->Data;
  itemNo = found->ItemNo;
  return true;
}

bool ItemRange(TRichViewEdit* edit, const TCustomRVData* data, int first, int last, int& start, int& end) {
  bool haveStart = false, haveEnd = false;
  for (const TItemSpan& s : ItemSpans(edit)) {
    if (s.Data != data) continue;
    if (s.ItemNo == first) {
      start = s.Start;
      haveStart = true;
    }
    if (s.ItemNo == last) {
      end = s.End;
      haveEnd = true;
    }
  }
  return haveStart && haveEnd;
}

int CaretPosition(TRichViewEdit* edit) { return W(edit)->textCursor().position(); }

void SetCaretPosition(TRichViewEdit* edit, int position) {
  QTextCursor c(W(edit)->document());
  c.setPosition(std::clamp(position, 0, W(edit)->document()->characterCount() - 1));
  W(edit)->setTextCursor(c);
}

void ReplaceWithItemText(TRichViewEdit* edit, int start, int end, const AnsiString& text, int styleNo,
                         bool caretBefore) {
  edit->RVData();
  QTextBrowser* w = W(edit);
  rv::RenderState& state = edit->Impl().state;
  QTextCursor c(w->document());
  c.beginEditBlock();
  c.setPosition(start);
  if (end > start) {
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  // The style of the text before the insertion, for typing after it.
  QTextCharFormat before = c.charFormat();
  QTextCharFormat f = rv::TextStyleFormat(edit->Style(), styleNo);
  f.setProperty(rv::kPropSeq, state.seq++);
  QString s = QStringFromAnsi(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const int at = c.position();
  c.insertText(s, f);
  const int after = c.position();
  c.endEditBlock();
  if (caretBefore) {
    c.setPosition(at);
    w->setTextCursor(c);
    return;
  }
  c.setPosition(after);
  w->setTextCursor(c);
  const int beforeStyle = before.hasProperty(rv::kPropStyle) ? before.property(rv::kPropStyle).toInt() : -1;
  const int next = beforeStyle < 0 || beforeStyle == styleNo ? 0 : beforeStyle;
  QTextCharFormat typing = rv::TextStyleFormat(edit->Style(), next);
  typing.setProperty(rv::kPropSeq, state.seq++);
  w->setCurrentCharFormat(typing);
}

void KeepTypingOutOf(TRichViewEdit* edit, std::function<bool(int styleNo)> isProtected) {
  QTextBrowser* w = W(edit);
  QObject::connect(w, &QTextBrowser::cursorPositionChanged, w, [edit, w, isProtected = std::move(isProtected)] {
    const QTextCursor c = w->textCursor();
    if (c.hasSelection() || w->isReadOnly()) return;
    if (!isProtected(StyleOf(c.charFormat()))) return;
    QTextCursor next = c;
    int after = 0;
    if (!c.atBlockEnd()) {
      next.movePosition(QTextCursor::NextCharacter);
      after = StyleOf(next.charFormat());
    }
    if (isProtected(after)) after = 0;
    QTextCharFormat typing = rv::TextStyleFormat(edit->Style(), after);
    typing.setProperty(rv::kPropSeq, edit->Impl().state.seq++);
    w->setCurrentCharFormat(typing);
  });
}

namespace {

// The first and the last text fragment of a block (invalid when none).
QTextFragment EdgeFragment(const QTextBlock& block, bool last) {
  QTextFragment found;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (!frag.isValid()) continue;
    if (!last) return frag;
    found = frag;
  }
  return found;
}

bool IsProtectedFragment(const QTextFragment& frag, const std::function<bool(int)>& isProtected) {
  return frag.isValid() && !frag.charFormat().isImageFormat() && isProtected(StyleOf(frag.charFormat()));
}

// A code block spans paragraphs: a block whose last item is protected and
// not closed by "]" goes on in the next block when that one starts with a
// protected item.
bool ContinuesInNext(const QTextBlock& block, const std::function<bool(int)>& isProtected) {
  const QTextFragment last = EdgeFragment(block, true);
  if (!IsProtectedFragment(last, isProtected) || last.text().endsWith(QChar(']'))) return false;
  const QTextBlock next = block.next();
  return next.isValid() && IsProtectedFragment(EdgeFragment(next, false), isProtected);
}

// The protected item holding document position `pos` strictly inside it
// (characters on both sides, or the line break between two paragraphs of
// one code block): its first position and the one after its last.
bool ProtectedSpanAround(QTextDocument* doc, int pos, const std::function<bool(int)>& isProtected, int& start,
                         int& end) {
  const QTextBlock block = doc->findBlock(pos);
  if (!block.isValid()) return false;
  QTextBlock first = block, last = block;
  bool inside = false;
  for (auto it = block.begin(); !it.atEnd() && !inside; ++it) {
    const QTextFragment frag = it.fragment();
    if (!IsProtectedFragment(frag, isProtected)) continue;
    const int a = frag.position(), b = frag.position() + frag.length();
    if (a < pos && pos < b) {
      inside = true;
      start = a;
      end = b;
    }
  }
  const QTextFragment head = EdgeFragment(block, false), tail = EdgeFragment(block, true);
  const bool fromPrevious = block.previous().isValid() && ContinuesInNext(block.previous(), isProtected);
  const bool intoNext = ContinuesInNext(block, isProtected);
  if (!inside) {
    // Between the paragraphs of a code block.
    if (pos == block.position() && fromPrevious) inside = true;
    else if (pos == block.position() + block.length() - 1 && intoNext) inside = true;
    if (!inside) return false;
    start = head.isValid() ? head.position() : pos;
    end = tail.isValid() ? tail.position() + tail.length() : pos;
  }
  // The whole block of paragraphs when the item is one of its lines.
  if (head.isValid() && start == head.position())
    while (first.previous().isValid() && ContinuesInNext(first.previous(), isProtected)) {
      first = first.previous();
      const QTextFragment f = EdgeFragment(first, true);
      start = f.position();
      if (EdgeFragment(first, false).position() != f.position()) break;  // text before the block's start
    }
  if (tail.isValid() && end == tail.position() + tail.length())
    while (ContinuesInNext(last, isProtected)) {
      last = last.next();
      const QTextFragment f = EdgeFragment(last, false);
      end = f.position() + f.length();
      if (EdgeFragment(last, true).position() != f.position()) break;  // text after the block's end
    }
  return true;
}

// The protected item that ends at `pos` (before: true) or starts there.
bool ProtectedSpanBeside(QTextDocument* doc, int pos, bool before, const std::function<bool(int)>& isProtected,
                         int& start, int& end) {
  const QTextBlock block = doc->findBlock(pos);
  if (!block.isValid()) return false;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (!frag.isValid() || frag.charFormat().isImageFormat()) continue;
    const int a = frag.position(), b = frag.position() + frag.length();
    if ((before ? b == pos : a == pos) && isProtected(StyleOf(frag.charFormat()))) {
      start = a;
      end = b;
      return true;
    }
  }
  return false;
}

// Keys next to protected items: Backspace and Delete take the whole item.
// Return needs nothing of its own: the caret never stands inside an item, so
// the new paragraph starts beside it and never splits it.
class ProtectedKeys : public QObject {
 public:
  ProtectedKeys(QTextBrowser* w, std::function<bool(int)> isProtected)
      : QObject(w), w_(w), is_protected_(std::move(isProtected)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != w_ || event->type() != QEvent::KeyPress || w_->isReadOnly()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QTextCursor c = w_->textCursor();
    if (c.hasSelection()) return false;
    const bool back = key->key() == Qt::Key_Backspace;
    if ((back || key->key() == Qt::Key_Delete) && key->modifiers() == Qt::NoModifier) {
      int start = 0, end = 0;
      if (!ProtectedSpanBeside(w_->document(), c.position(), back, is_protected_, start, end)) return false;
      c.setPosition(start);
      c.setPosition(end, QTextCursor::KeepAnchor);
      c.removeSelectedText();
      w_->setTextCursor(c);
      return true;
    }
    return false;
  }

 private:
  QTextBrowser* w_;
  std::function<bool(int)> is_protected_;
};

}  // namespace

void ProtectItems(TRichViewEdit* edit, std::function<bool(int styleNo)> isProtected) {
  KeepTypingOutOf(edit, isProtected);
  QTextBrowser* w = W(edit);
  w->installEventFilter(new ProtectedKeys(w, isProtected));
  // The caret steps over a protected item: a move that would leave it
  // inside one goes on to the item's far end in the direction it moved.
  auto last = std::make_shared<int>(w->textCursor().position());
  QObject::connect(w, &QTextBrowser::cursorPositionChanged, w, [w, last, isProtected] {
    QTextCursor c = w->textCursor();
    const int pos = c.position();
    int start = 0, end = 0;
    if (!ProtectedSpanAround(w->document(), pos, isProtected, start, end)) {
      *last = pos;
      return;
    }
    const int target = pos >= *last ? end : start;
    *last = target;
    if (c.hasSelection()) c.setPosition(target, QTextCursor::KeepAnchor);
    else c.setPosition(target);
    w->setTextCursor(c);  // signals again, outside any item
  });
}
