// The source editor over QPlainTextEdit. Offsets of the class library's API
// count CR LF between lines; Qt counts one position per line break, so the
// two are converted through the line and column.
#include "platform/packs/ralib/raeditor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "platform/packs/ralib/iparser.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/qtbridge_controls.h"

namespace ralib {

// Puts a source editor with a gutter, line colouring and word completion on top of Qt's plain text
// widget. Keys, scrolling and painting reach the widget, which calls back into the owning control,
// and the control's methods act on the widget's document and cursor, so text, caret and selection
// live in Qt. Document and caret changes return through signals and end in the control's events.
// Completion finds entries for the word at the caret and hands the chosen one back to the control.
// The destructor must silence the widget before the control's members go.
class CodeEdit;

// Draws the gutter through the editor.
class Gutter : public QWidget {
 public:
  Gutter(CodeEdit* edit, TRAEditor* owner);
  void paintEvent(QPaintEvent*) override;

 private:
  TRAEditor* owner_;
};

// The colours come from the owner's GetLineAttr, one line at a time, and nothing is carried from
// one block to the next here. Whoever fills the attributes must track comments that span lines.
class Highlighter : public QSyntaxHighlighter {
 public:
  Highlighter(QTextDocument* doc, TRAEditor* owner) : QSyntaxHighlighter(doc), owner_(owner) {}
  void highlightBlock(const QString& text) override {
    AnsiString line = AnsiFromQString(text);
    TLineAttr plain;
    plain.FC = clWindowText;
    plain.BC = clWindow;
    // One attribute for each byte of the converted line, preset to the plain window colours, so a
    // handler need set just the characters that differ.
    std::vector<TLineAttr> attrs(line.size(), plain);
    try {
      owner_->GetLineAttr(currentBlock().blockNumber(), line, attrs);
    } catch (...) {
      return;  // a colouring that fails leaves the line plain
    }
    // The attributes are passed by reference and may come back with another size, so the loop
    // stays within the shorter of the two.
    int n = std::min(static_cast<int>(attrs.size()), static_cast<int>(text.size()));
    // Equal neighbours are merged into one setFormat call. For "int x" with the first three
    // characters bold, the first pass formats 0 to 2 and the second 3 and 4.
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && attrs[j].FC == attrs[i].FC && attrs[j].BC == attrs[i].BC && attrs[j].Style == attrs[i].Style)
        ++j;
      const TLineAttr& a = attrs[static_cast<std::size_t>(i)];
      QTextCharFormat f;
      f.setForeground(vcl::ToQColor(a.FC));
      // The plain window background is left unset. LineAttrs builds on this: it reads a background
      // back when a brush is present.
      if (a.BC != clWindow) f.setBackground(vcl::ToQColor(a.BC));
      f.setFontWeight(a.Style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
      f.setFontItalic(a.Style.Contains(fsItalic));
      f.setFontUnderline(a.Style.Contains(fsUnderline));
      f.setFontStrikeOut(a.Style.Contains(fsStrikeOut));
      setFormat(i, j - i, f);
      i = j;
    }
  }

 private:
  TRAEditor* owner_;
};

class CodeEdit : public QPlainTextEdit {
 public:
  // Runs before the owner's base class is constructed, as it is made in that constructor's
  // argument. It may store the owner pointer but not call through it; the lambdas do so later.
  explicit CodeEdit(TRAEditor* owner) : owner_(owner), gutter_(new Gutter(this, owner)) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
      // A scroll by dy moves the gutter's pixels along with the text; otherwise the strip beside
      // the changed rectangle is repainted.
      if (dy) gutter_->scroll(0, dy);
      else gutter_->update(0, r.y(), gutter_->width(), r.height());
    });
    // More lines can need a wider gutter for their numbers.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { SetGutterWidth(owner_->GutterWidth()); });
  }
  // The gutter is at least `w` wide and, with line numbers shown, as wide as
  // the largest number with its margins, so no number is cut.
  int ShownGutterWidth(int w) const {
    if (!owner_->ShowLineNumbers) return w;
    // With 1000 lines and digits 7 pixels wide this is 4 * 7 + 6 = 34, so a set width of 20
    // becomes 34 and one of 40 stays.
    const int numbers = fontMetrics().horizontalAdvance(QString::number(std::max(blockCount(), 1))) + 6;
    return std::max(w, numbers);
  }
  void SetGutterWidth(int w) {
    w = ShownGutterWidth(w);
    // The margin and the gutter's rectangle must use the same w. A smaller margin would put text
    // under the gutter, a larger one would leave a bare strip.
    setViewportMargins(w, 0, 0, 0);
    QRect cr = contentsRect();
    gutter_->setGeometry(QRect(cr.left(), cr.top(), w, cr.height()));
    gutter_->update();
  }
  Gutter* GutterWidget() const { return gutter_; }
  // For the gutter: the first visible block and geometry.
  QTextBlock FirstVisible() const { return firstVisibleBlock(); }
  // Block geometry is in document coordinates; the content offset turns it into viewport
  // coordinates, whose vertical origin the gutter shares.
  QRectF BlockRect(const QTextBlock& b) const { return blockBoundingGeometry(b).translated(contentOffset()); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QPlainTextEdit::resizeEvent(e);
    SetGutterWidth(owner_->GutterWidth());
  }
  void changeEvent(QEvent* e) override {
    QPlainTextEdit::changeEvent(e);
    // A new font changes the digit width and with it the width the line numbers need.
    if (e->type() == QEvent::FontChange) SetGutterWidth(owner_->GutterWidth());
  }
  void paintEvent(QPaintEvent* e) override {
    QPlainTextEdit::paintEvent(e);
    if (!owner_->RightMarginVisible || owner_->RightMargin <= 0) return;
    QPainter p(viewport());
    // Measured in widths of "M", so it matches a column in a fixed-pitch font. With M 8 pixels
    // wide, RightMargin 80, a document margin of 4 and no scrolling, x is 8 * 80 + 4 = 644. The
    // content offset shifts it when the text scrolls sideways.
    int x = static_cast<int>(fontMetrics().horizontalAdvance(QLatin1Char('M')) * owner_->RightMargin +
                             contentOffset().x() + document()->documentMargin());
    p.setPen(vcl::ToQColor(owner_->RightMarginColor));
    p.drawLine(x, 0, x, viewport()->height());
  }
  // The keys handled here return without reaching Qt. With completion disabled, Ctrl+Space and
  // Ctrl+J fall through to the base class like other keys.
  void keyPressEvent(QKeyEvent* e) override {
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl && e->key() == Qt::Key_Space && owner_->Completion()->Enabled) {
      owner_->Completion()->DoCompletion(cmIdentifers);
      return;
    }
    if (ctrl && e->key() == Qt::Key_J && owner_->Completion()->Enabled) {
      owner_->Completion()->DoCompletion(cmTemplates);
      return;
    }
    // The modifier test leaves Shift+Insert and Ctrl+Insert to Qt, which pastes and copies with
    // them. Qt has no signal for the overwrite switch, so the status event is raised by hand.
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
      setOverwriteMode(!overwriteMode());
      owner_->StatusChanged();
      return;
    }
    if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier && !isReadOnly()) {
      InsertTab();
      return;
    }
    QPlainTextEdit::keyPressEvent(e);
  }

 private:
  // Spaces up to the next tab stop ("3 5": columns 3 and 5, then every 2).
  void InsertTab() {
    std::vector<int> stops;
    // A word that is no number counts as 1, and so does a stop below 1.
    for (const AnsiString& s : SplitStops(owner_->TabStops())) stops.push_back(std::max(1, StrToIntDef(s, 1)));
    if (stops.empty()) stops.push_back(9);
    int col = textCursor().positionInBlock() + 1;  // columns from 1
    int next = 0;
    // Takes the first listed stop beyond the caret, so the list must be in ascending order. With
    // "3 5" and the caret in column 1, next is 3 and two spaces go in.
    for (int s : stops)
      if (s > col) {
        next = s;
        break;
      }
    if (!next) {
      // Past the last stop, the gap between the last two repeats: with "3 5" and column 6, next
      // goes from 5 to 7. A single stop repeats its distance from column 1, so 9 is followed by 17
      // and 25.
      int step = stops.size() > 1 ? stops.back() - stops[stops.size() - 2] : stops.back() - 1;
      // A step of zero or less would keep the loop below from ending.
      if (step <= 0) step = 1;
      next = stops.back();
      while (next <= col) next += step;
    }
    textCursor().insertText(QString(next - col, QLatin1Char(' ')));
  }
  static std::vector<AnsiString> SplitStops(const AnsiString& s) {
    std::vector<AnsiString> out;
    AnsiString cur;
    // The added blank flushes the last word, so no push is needed after the loop. Runs of blanks
    // or commas give no empty entries.
    for (char ch : s + " ")
      if (ch == ' ' || ch == ',') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    return out;
  }

  TRAEditor* owner_;
  Gutter* gutter_;
};

// The gutter is a child of the edit widget, so Qt deletes it with that widget.
Gutter::Gutter(CodeEdit* edit, TRAEditor* owner) : QWidget(edit), owner_(owner) {}

void Gutter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  vcl::Guarded(owner_, [&] { owner_->PaintGutter(p, width(), height()); });
}

// Owner-drawn completion entries: the background, then the editor's handler.
class CompletionDelegate : public QStyledItemDelegate {
 public:
  CompletionDelegate(TRAEditor* editor, TCompletionList list, QObject* parent)
      : QStyledItemDelegate(parent), editor_(editor), list_(list) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    TCanvas canvas;
    // QRect's right() and bottom() name the last pixel inside; adding 1 gives the exclusive edges
    // of a TRect.
    TRect r = Rect(option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1);
    canvas.SetPainter(p, r);
    canvas.Font()->SetColor(selected ? clHighlightText : clWindowText);
    // The handler gets the whole entry with its separators, not the text shown in the row, so it
    // can take the fields apart itself.
    AnsiString entry = AnsiFromQString(index.data(Qt::UserRole).toString());
    vcl::Guarded(editor_, [&] { editor_->OnCompletionDrawItem(editor_, &canvas, index.row(), r, entry, list_); });
    // The painter belongs to the view, so the canvas lets go of it before its state is restored.
    canvas.SetPainter(nullptr, Rect(0, 0, 0, 0));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows must follow ItemHeight, because DoCompletion computes the popup's height from it
    // without asking the rows.
    s.setHeight(editor_->Completion()->ItemHeight);
    return s;
  }

 private:
  TRAEditor* editor_;
  TCompletionList list_;
};

// Escape closes the drop-down.
class PopupKeys : public QObject {
 public:
  using QObject::QObject;
  // Returning true keeps Escape from the list itself. Closing also deletes the popup, since
  // DoCompletion sets WA_DeleteOnClose on it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      static_cast<QWidget*>(watched)->close();
      return true;
    }
    return false;
  }
};

// These pointers own nothing: the highlighter is a child of the document, which deletes it.
struct EditorImpl {
  CodeEdit* edit;
  Highlighter* highlighter;
  QListWidget* popup = nullptr;
};

// The editor's lines over the document's blocks. An empty document has no
// lines.
class EditorLines : public TStrings {
 public:
  explicit EditorLines(CodeEdit* edit) : edit_(edit) {}
  void Clear() override { edit_->clear(); }
  // One separator must go with the text, or an empty line would stay. The last line has none after
  // it, so the one before it is taken instead. A sole line is just emptied, which brings the count
  // to 0.
  void Delete(int index) override {
    QTextBlock b = Block(index);
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    if (b.next().isValid()) {
      c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    } else if (b.previous().isValid()) {
      // length() includes the block's separator, so this is the end of the previous line's text.
      c.setPosition(b.previous().position() + b.previous().length() - 1);
      c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
  }
  void Insert(int index, const AnsiString& s) override {
    int n = GetCount();
    if (index < 0 || index > n) Error("List index out of bounds (%d)", index);
    QString text = QStringFromAnsi(s);
    // An empty document still has one block, and that becomes the first line. Inserting a line
    // break here would leave an extra empty line.
    if (n == 0) {
      edit_->setPlainText(text);
      return;
    }
    QTextCursor c(edit_->document());
    // Appending puts the break before the new text, inserting elsewhere puts it after, so the
    // neighbouring lines stay whole either way.
    if (index == n) {
      c.movePosition(QTextCursor::End);
      c.insertText("\n" + text);
    } else {
      c.setPosition(Block(index).position());
      c.insertText(text + "\n");
    }
  }

 protected:
  AnsiString Get(int index) const override { return AnsiFromQString(Block(index).text()); }
  int GetCount() const override {
    QTextDocument* d = edit_->document();
    // Qt keeps one block in an empty document and counts its closing separator, so a character
    // count of 1 means no text. A single empty line therefore counts as no lines.
    return d->characterCount() <= 1 ? 0 : d->blockCount();
  }
  void Put(int index, const AnsiString& s) override {
    QTextBlock b = Block(index);
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QStringFromAnsi(s));
  }
  // The whole text in one conversion: every line followed by CR LF, as the
  // line-by-line default gives it, without a line lookup per line.
  AnsiString GetTextStr() const override {
    if (GetCount() == 0) return AnsiString();
    // The raw text marks the end of each block but the last with U+2029, hence the break appended
    // below: lines "a" and "b" give "a\r\nb\r\n". Unlike toPlainText, it keeps non-breaking
    // spaces.
    QString q = edit_->document()->toRawText();
    q.replace(QChar(0x2029), QStringLiteral("\r\n"));
    q += QStringLiteral("\r\n");
    return AnsiFromQString(q);
  }
  void SetTextStr(const AnsiString& text) override {
    AnsiString t = text;
    // One trailing line break ends the last line rather than starting a new one.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
    else if (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    QString q = QStringFromAnsi(t);
    // CR LF has to be replaced before lone CRs, or each pair would become two line breaks.
    q.replace("\r\n", "\n");
    q.replace('\r', '\n');
    edit_->setPlainText(q);
  }

 private:
  QTextBlock Block(int index) const {
    // Guards Get, Put, Delete and insertion before an existing line. Error must not return,
    // because the lookup below would use the bad index. An empty document rejects index 0 too.
    if (index < 0 || index >= GetCount()) Error("List index out of bounds (%d)", index);
    return edit_->document()->findBlockByNumber(index);
  }
  CodeEdit* edit_;
};

}  // namespace ralib

using ralib::CodeEdit;

namespace {

// The cast holds because the constructor gives its base class a CodeEdit as the widget.
CodeEdit* Edit(const TRAEditor* e) { return static_cast<CodeEdit*>(e->Widget()); }

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCompletion) {
  c.Property("CaretChar", &TCompletion::CaretChar);
  c.Property("CRLF", &TCompletion::CRLF);
  c.Property("DropDownCount", &TCompletion::DropDownCount);
  c.Property("DropDownWidth", &TCompletion::DropDownWidth);
  c.Property("Enabled", &TCompletion::Enabled);
  // The published name is spelled "Identifers", unlike the accessors; whatever names the property
  // as text must use that spelling.
  c.Property("Identifers", &TCompletion::Identifiers, &TCompletion::SetIdentifiers);
  c.Property("Interval", &TCompletion::Interval);
  c.Property("ItemHeight", &TCompletion::ItemHeight);
  c.Property("Separator", &TCompletion::Separator);
  c.Property("Templates", &TCompletion::Templates, &TCompletion::SetTemplates);
}

TCompletion::TCompletion(TRAEditor* editor)
    : editor_(editor), identifiers_(std::make_unique<TStringList>()), templates_(std::make_unique<TStringList>()) {}

TCompletion::~TCompletion() = default;

// Walks the separators and returns the piece numbered index, from 0. With "=" as separator,
// "for=loop=text" has "loop" as field 1, and field 3 is empty. With no separator set, the whole
// entry is field 0.
AnsiString TCompletion::Field(const AnsiString& entry, int index) const {
  std::size_t start = 0;
  for (int i = 0;; ++i) {
    std::size_t end = Separator.empty() ? AnsiString::npos : entry.find(Separator, start);
    if (i == index) return entry.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    if (end == AnsiString::npos) return "";
    start = end + Separator.size();
  }
}

// Compares field 0 with the prefix, ignoring case, and returns whole entries in list order. An
// empty prefix matches every entry, so completion on a blank offers the full list.
std::vector<AnsiString> TCompletion::Matches(TCompletionList list, const AnsiString& prefix) const {
  std::vector<AnsiString> out;
  TStrings* src = list == cmIdentifers ? identifiers_.get() : templates_.get();
  AnsiString p = AnsiUpperCase(prefix);
  for (int i = 0; i < src->Count(); ++i) {
    AnsiString name = AnsiUpperCase(Field(src->Strings(i), 0));
    if (name.compare(0, p.size(), p) == 0) out.push_back(src->Strings(i));
  }
  return out;
}

// Does not look at Enabled; keyPressEvent checks it before calling.
void TCompletion::DoCompletion(TCompletionList list) {
  CodeEdit* edit = Edit(editor_);
  // The word before the caret.
  QTextCursor c = edit->textCursor();
  QString line = c.block().text();
  int col = c.positionInBlock();
  int start = col;
  while (start > 0 && TIParser::IsIdentifierChar(AnsiFromQString(line.mid(start - 1, 1))[0])) --start;
  AnsiString prefix = AnsiFromQString(line.mid(start, col - start));
  std::vector<AnsiString> found = Matches(list, prefix);
  if (found.empty()) return;
  // A sole identifier match is inserted at once, while a sole template still goes through the
  // popup.
  if (found.size() == 1 && list == cmIdentifers) {
    editor_->InsertCompletion(list, found[0]);
    return;
  }
  // The popup deletes itself on closing, and its key filter and delegate are its children, so they
  // go with it.
  auto* popup = new QListWidget(edit);
  popup->setWindowFlags(Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  for (const AnsiString& e : found) {
    auto* item = new QListWidgetItem(QStringFromAnsi(Field(e, 0) + "    " + Field(e, 1)), popup);
    // The row shows fields 0 and 1, but InsertCompletion needs the whole entry, so that is kept
    // beside the shown text.
    item->setData(Qt::UserRole, QStringFromAnsi(e));
  }
  popup->setCurrentRow(0);
  popup->installEventFilter(new ralib::PopupKeys(popup));
  if (ListBoxStyle == 1 && editor_->OnCompletionDrawItem)
    popup->setItemDelegate(new ralib::CompletionDelegate(editor_, list, popup));
  // The entry is copied out before close(), which gives the popup and its items up for deletion.
  // With the popup as context object, the connection ends when it does.
  QObject::connect(popup, &QListWidget::itemActivated, popup, [this, popup, list](QListWidgetItem* item) {
    AnsiString entry = AnsiFromQString(item->data(Qt::UserRole).toString());
    popup->close();
    vcl::Guarded(editor_, [&] { editor_->InsertCompletion(list, entry); });
  });
  QRect r = edit->cursorRect();
  // With DropDownCount 6, ten matches and ItemHeight 13, the height is 6 * 17 + 4 = 106 pixels. A
  // DropDownCount of 0 still leaves room for one row.
  popup->resize(DropDownWidth,
                std::max(1, std::min<int>(DropDownCount, static_cast<int>(found.size()))) * (ItemHeight + 4) + 4);
  // The caret rectangle is in viewport coordinates, but a popup is a window of its own and is
  // placed in screen coordinates.
  popup->move(edit->viewport()->mapToGlobal(r.bottomLeft()));
  popup->show();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRAEditor) {
  c.Property("Completion", &TRAEditor::Completion, &TRAEditor::SetCompletion);
  c.Property("GutterColor", &TRAEditor::GutterColor).Type("TColor");
  c.Property("GutterWidth", &TRAEditor::GutterWidth, &TRAEditor::SetGutterWidth);
  c.Property("InsertMode", &TRAEditor::InsertMode, &TRAEditor::SetInsertMode);
  c.Property("Lines", &TRAEditor::Lines, &TRAEditor::SetLines);
  c.Property("ReadOnly", &TRAEditor::ReadOnly, &TRAEditor::SetReadOnly);
  c.Property("RightMargin", &TRAEditor::RightMargin);
  c.Property("RightMarginColor", &TRAEditor::RightMarginColor).Type("TColor");
  c.Property("RightMarginVisible", &TRAEditor::RightMarginVisible);
  c.Property("SelBackColor", &TRAEditor::SelBackColor).Type("TColor");
  c.Property("SelForeColor", &TRAEditor::SelForeColor).Type("TColor");
  c.Property("SmartTab", &TRAEditor::SmartTab);
  c.Property("TabStops", &TRAEditor::TabStops, &TRAEditor::SetTabStops);
  c.Event("OnChange", &TRAEditor::OnChange);
  c.Event("OnChangeStatus", &TRAEditor::OnChangeStatus);
  c.Event("OnPaintGutter", &TRAEditor::OnPaintGutter);
}

// The widget is made first, as the base class's argument. Highlighter, lines and completion are
// built before the signals are connected, and SetBounds comes last, so that the resize finds the
// members ready.
TRAEditor::TRAEditor(TComponent* owner) : TCustomControl(owner, new CodeEdit(this)) {
  d_ = std::make_unique<ralib::EditorImpl>();
  CodeEdit* edit = Edit(this);
  d_->edit = edit;
  d_->highlighter = new ralib::Highlighter(edit->document(), this);
  lines_ = std::make_unique<ralib::EditorLines>(edit);
  completion_ = std::make_unique<TCompletion>(this);
  edit->setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  edit->SetGutterWidth(gutter_width_);
  // Here edit is the connection's context object, which lets the destructor drop this lambda by
  // naming edit as the receiver.
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [this](int pos, int removed, int added) {
    vcl::Guarded(this, [&] { ContentsChanged(pos, removed, added); });
  });
  QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit,
                   [this] { vcl::Guarded(this, [this] { StatusChanged(); }); });
  QObject::connect(edit, &QPlainTextEdit::modificationChanged, edit,
                   [this](bool) { vcl::Guarded(this, [this] { StatusChanged(); }); });
  SetBounds(0, 0, 300, 200);
}

TRAEditor::~TRAEditor() {
  // The widget outlives this object's members: nothing of it may call back.
  CodeEdit* edit = Edit(this);
  // Three ties are cut: the widget's own signals, the document's signals to the widget, and the
  // highlighter's hold on the document, which would otherwise lead to GetLineAttr.
  QObject::disconnect(edit, nullptr, nullptr, nullptr);
  QObject::disconnect(edit->document(), nullptr, edit, nullptr);
  d_->highlighter->setDocument(nullptr);
  lines_.reset();
}

TStrings* TRAEditor::Lines() const { return lines_.get(); }
void TRAEditor::SetLines(TStrings* value) { lines_->Assign(value); }

int TRAEditor::CaretX() const { return Edit(this)->textCursor().positionInBlock(); }
int TRAEditor::CaretY() const { return Edit(this)->textCursor().blockNumber(); }

// Out-of-range values go to the nearest line and column. A document has at least one block, so the
// upper limit for y is never negative; length() - 1 is the line's text length, so x may stand
// after the last character.
void TRAEditor::SetCaret(int x, int y) {
  QTextDocument* doc = Edit(this)->document();
  y = std::clamp(y, 0, doc->blockCount() - 1);
  QTextBlock b = doc->findBlockByNumber(y);
  x = std::clamp(x, 0, b.length() - 1);
  QTextCursor c(b);
  c.setPosition(b.position() + x);
  Edit(this)->setTextCursor(c);
}

// Each line before y adds its text length plus 2 for CR LF; length() - 1 drops Qt's own separator.
// With lines "ab" and "c", x 1 and y 1 give 4 + 1 = 5. x is added unchecked.
int TRAEditor::PosFromCaret(int x, int y) const {
  int pos = 0;
  QTextBlock b = Edit(this)->document()->firstBlock();
  for (int i = 0; i < y && b.isValid(); ++i, b = b.next()) pos += b.length() - 1 + 2;
  return pos + x;
}

// The reverse of PosFromCaret. With lines "ab" and "c", position 4 gives x 0, y 1. Position 3 lies
// between CR and LF and becomes x 2, y 0. A position past the end lands at the end of the last
// line.
void TRAEditor::CaretFromPos(int pos, int& x, int& y) const {
  QTextBlock b = Edit(this)->document()->firstBlock();
  y = 0;
  while (b.isValid() && b.next().isValid() && pos >= b.length() - 1 + 2) {
    pos -= b.length() - 1 + 2;
    b = b.next();
    ++y;
  }
  x = std::min(pos, std::max(0, b.length() - 1));
}

namespace {

// Turns a CR LF offset into a Qt position, with negative offsets taken as 0. With lines "ab" and
// "c", offset 4 becomes 3, as Qt counts one position for the break.
int QtPos(const TRAEditor* e, int offset) {
  int x, y;
  e->CaretFromPos(std::max(0, offset), x, y);
  return Edit(e)->document()->findBlockByNumber(y).position() + x;
}

// The reverse of QtPos: Qt position 3 in the same two lines becomes offset 4.
int OffsetOf(const TRAEditor* e, int qtPos) {
  QTextBlock b = Edit(e)->document()->findBlock(qtPos);
  return e->PosFromCaret(qtPos - b.position(), b.blockNumber());
}

}  // namespace

int TRAEditor::SelStart() const { return OffsetOf(this, Edit(this)->textCursor().selectionStart()); }

// Moving the cursor this way drops the selection, so SetSelLength has to come after it, as in
// FindText.
void TRAEditor::SetSelStart(int value) {
  QTextCursor c = Edit(this)->textCursor();
  c.setPosition(QtPos(this, value));
  Edit(this)->setTextCursor(c);
}

int TRAEditor::SelLength() const {
  QTextCursor c = Edit(this)->textCursor();
  // Both ends are converted before subtracting, so a selected line break counts as 2.
  return OffsetOf(this, c.selectionEnd()) - OffsetOf(this, c.selectionStart());
}

void TRAEditor::SetSelLength(int value) {
  QTextCursor c = Edit(this)->textCursor();
  int start = SelStart();
  c.setPosition(QtPos(this, start));
  // The start becomes the anchor and the caret goes to the end. A length ending between CR and LF
  // stops before the break; a negative one selects nothing.
  c.setPosition(QtPos(this, start + std::max(0, value)), QTextCursor::KeepAnchor);
  Edit(this)->setTextCursor(c);
}

AnsiString TRAEditor::SelText() const {
  QString s = Edit(this)->textCursor().selectedText();
  s.replace(QChar::ParagraphSeparator, "\r\n");
  return AnsiFromQString(s);
}

// Replaces the selection, or inserts at the caret when nothing is selected. CR LF becomes one
// "\n", which Qt turns into a single new block.
void TRAEditor::SetSelText(const AnsiString& value) {
  QString s = QStringFromAnsi(value);
  s.replace("\r\n", "\n");
  Edit(this)->textCursor().insertText(s);
}

void TRAEditor::SelectAll() { Edit(this)->selectAll(); }
void TRAEditor::ClearSelection() { Edit(this)->textCursor().removeSelectedText(); }

// Grows from the caret in both directions over identifier characters. In "foo bar" with the caret
// at 5, it selects 4 to 7, "bar". With no such character on either side the selection is empty.
void TRAEditor::SelectWordOnCaret() {
  QTextCursor c = Edit(this)->textCursor();
  AnsiString line = AnsiFromQString(c.block().text());
  int x = c.positionInBlock(), start = x, end = x;
  auto word = [&](int i) {
    return i >= 0 && i < static_cast<int>(line.size()) && TIParser::IsIdentifierChar(line[i]);
  };
  while (word(start - 1)) --start;
  while (word(end)) ++end;
  c.setPosition(c.block().position() + start);
  c.setPosition(c.block().position() + end, QTextCursor::KeepAnchor);
  Edit(this)->setTextCursor(c);
}

// Acts on two command numbers and ignores the others.
void TRAEditor::Command(int command) {
  if (command == 273) SelectWordOnCaret();
  else if (command == 288) SelectAll();
}

bool TRAEditor::Modified() const { return Edit(this)->document()->isModified(); }
void TRAEditor::SetModified(bool value) { Edit(this)->document()->setModified(value); }
bool TRAEditor::ReadOnly() const { return Edit(this)->isReadOnly(); }
void TRAEditor::SetReadOnly(bool value) {
  Edit(this)->setReadOnly(value);
  // The read-only switch raises neither of the signals that the constructor ties to StatusChanged,
  // so it is called here, even when the value stays the same.
  StatusChanged();
}
bool TRAEditor::InsertMode() const { return !Edit(this)->overwriteMode(); }
void TRAEditor::SetInsertMode(bool value) {
  // Unlike SetReadOnly, setting the current value again raises no event.
  if (value == InsertMode()) return;
  Edit(this)->setOverwriteMode(!value);
  StatusChanged();
}

void TRAEditor::Undo() { Edit(this)->undo(); }
bool TRAEditor::CanUndo() const { return Edit(this)->document()->isUndoAvailable(); }
// The Qt call clears both stacks by default, so redo steps go as well.
void TRAEditor::ClearUndo() { Edit(this)->document()->clearUndoRedoStacks(); }
void TRAEditor::CutToClipboard() { Edit(this)->cut(); }
void TRAEditor::CopyToClipboard() { Edit(this)->copy(); }
void TRAEditor::PasteFromClipboard() { Edit(this)->paste(); }

// Searches the text with CR LF between lines, so the result is an offset of the same kind that
// SelStart uses, and a needle spanning lines must contain CR LF. A hit is selected. An empty
// needle, a start at or past the end, or no hit gives -1 and leaves the selection alone.
int TRAEditor::FindText(const AnsiString& text, int start, bool matchCase) {
  if (text.empty()) return -1;
  AnsiString all = lines_->Text();
  if (start < 0) start = 0;
  if (static_cast<std::size_t>(start) >= all.size()) return -1;
  // Upper-casing must keep the length, because the place found in hay is used as an offset in the
  // real text.
  AnsiString hay = matchCase ? all : AnsiUpperCase(all);
  AnsiString needle = matchCase ? text : AnsiUpperCase(text);
  std::size_t at = hay.find(needle, static_cast<std::size_t>(start));
  if (at == AnsiString::npos) return -1;
  SetSelStart(static_cast<int>(at));
  SetSelLength(static_cast<int>(needle.size()));
  return static_cast<int>(at);
}

void TRAEditor::SetGutterWidth(int value) {
  // The value is stored as asked for, while the widget may show a wider gutter for the line
  // numbers. GutterWidth therefore returns the wish, not the shown width.
  if (value == gutter_width_ || value < 0) return;
  gutter_width_ = value;
  Edit(this)->SetGutterWidth(value);
}

void TRAEditor::SetTabStops(const AnsiString& value) { tab_stops_ = value; }

int TRAEditor::TopRow() const { return Edit(this)->FirstVisible().blockNumber(); }

int TRAEditor::CellHeight() const { return Edit(this)->fontMetrics().height(); }

int TRAEditor::VisibleRowCount() const {
  int h = CellHeight();
  // Counts whole rows: a height of 200 with cells of 16 gives 12.
  return h > 0 ? Edit(this)->viewport()->height() / h : 0;
}

void TRAEditor::SetBookmark(int index, int line) {
  // Slots run from 0 to 9, and another index is ignored. The line is stored unchecked, as SetCaret
  // limits it when GotoBookmark jumps there.
  if (index < 0 || index > 9) return;
  bookmarks_[index] = line;
  Edit(this)->GutterWidget()->update();
}

// Both a bad index and a cleared slot give -1, which GotoBookmark takes as nowhere to go.
int TRAEditor::BookmarkLine(int index) const { return index < 0 || index > 9 ? -1 : bookmarks_[index]; }

void TRAEditor::GotoBookmark(int index) {
  int line = BookmarkLine(index);
  if (line >= 0) SetCaret(0, line);
}

void TRAEditor::ClearBookmarks() {
  std::fill(std::begin(bookmarks_), std::end(bookmarks_), -1);
  Edit(this)->GutterWidget()->update();
}

// Takes over values from the other object and does not keep its pointer, so the editor's own
// completion object stays the same throughout. Null and self-assignment change nothing.
void TRAEditor::SetCompletion(TCompletion* value) {
  if (!value || value == completion_.get()) return;
  completion_->SetIdentifiers(value->Identifiers());
  completion_->SetTemplates(value->Templates());
  completion_->Enabled = value->Enabled;
  completion_->CaretChar = value->CaretChar;
  completion_->CRLF = value->CRLF;
  completion_->Separator = value->Separator;
}

// Finds the word before the caret again and selects it, so the insertion replaces what was typed.
// The text after the caret stays.
void TRAEditor::InsertCompletion(TCompletionList list, const AnsiString& entry) {
  CodeEdit* edit = Edit(this);
  QTextCursor c = edit->textCursor();
  AnsiString line = AnsiFromQString(c.block().text());
  int x = c.positionInBlock(), start = x;
  while (start > 0 && TIParser::IsIdentifierChar(line[start - 1])) --start;
  c.setPosition(c.block().position() + start);
  c.setPosition(c.block().position() + x, QTextCursor::KeepAnchor);
  if (list == cmIdentifers) {
    c.insertText(QStringFromAnsi(completion_->Field(entry, 0)));
    edit->setTextCursor(c);
    return;
  }
  // Field 2 holds the template's text; an entry with just two fields uses field 1 instead.
  AnsiString text = completion_->Field(entry, 2);
  if (text.empty()) text = completion_->Field(entry, 1);
  // Each CRLF marker becomes one "\n" before the caret marker is looked up, so the caret offset
  // counts a break as one character, as Qt does.
  AnsiString expanded;
  for (std::size_t i = 0; i < text.size();) {
    if (!completion_->CRLF.empty() && text.compare(i, completion_->CRLF.size(), completion_->CRLF) == 0) {
      expanded += '\n';
      i += completion_->CRLF.size();
    } else {
      expanded += text[i++];
    }
  }
  // The first caret marker is removed and its place kept. With "|" as marker, "if (|)" becomes "if
  // ()" with caret 4, and the cursor ends between the parentheses. Without a marker it stays after
  // the inserted text.
  std::size_t caret = completion_->CaretChar.empty() ? AnsiString::npos : expanded.find(completion_->CaretChar);
  if (caret != AnsiString::npos) expanded.erase(caret, completion_->CaretChar.size());
  // Read before inserting, because the insertion clears the selection and moves the cursor.
  int at = c.selectionStart();
  c.insertText(QStringFromAnsi(expanded));
  if (caret != AnsiString::npos) c.setPosition(at + static_cast<int>(caret));
  edit->setTextCursor(c);
}

// Without a handler the attributes stay as the highlighter preset them, and the line is shown
// plain.
void TRAEditor::GetLineAttr(int line, const AnsiString& text, std::vector<TLineAttr>& attrs) {
  if (OnGetLineAttr) OnGetLineAttr(this, line, text, attrs);
}

void TRAEditor::Rehighlight() { d_->highlighter->rehighlight(); }

// Reads the colours back from the formats the highlighter left in the block's layout, one
// attribute per character. Characters outside a format keep TLineAttr's defaults, and a line that
// does not exist gives an empty vector.
std::vector<TLineAttr> TRAEditor::LineAttrs(int line) {
  QTextBlock b = Edit(this)->document()->findBlockByNumber(line);
  std::vector<TLineAttr> out(b.isValid() ? static_cast<std::size_t>(b.length() - 1) : 0);
  if (!b.isValid() || !b.layout()) return out;
  for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
    // The second test keeps a format range that reaches past the text from writing outside the
    // vector.
    for (int i = r.start; i < r.start + r.length && i < static_cast<int>(out.size()); ++i) {
      TLineAttr& a = out[static_cast<std::size_t>(i)];
      QColor fc = r.format.foreground().color();
      a.FC = static_cast<TColor>(RGB(fc.red(), fc.green(), fc.blue()));
      if (r.format.background().style() != Qt::NoBrush) {
        QColor bc = r.format.background().color();
        a.BC = static_cast<TColor>(RGB(bc.red(), bc.green(), bc.blue()));
      }
      TFontStyles st;
      if (r.format.fontWeight() >= QFont::Bold) st.Include(fsBold);
      if (r.format.fontItalic()) st.Include(fsItalic);
      if (r.format.fontUnderline()) st.Include(fsUnderline);
      if (r.format.fontStrikeOut()) st.Include(fsStrikeOut);
      a.Style = st;
    }
  }
  return out;
}

void TRAEditor::PaintGutter(QPainter& p, int width, int height) {
  CodeEdit* edit = Edit(this);
  p.fillRect(0, 0, width, height, vcl::ToQColor(GutterColor));
  p.setFont(edit->font());
  p.setPen(QColor(128, 128, 128));
  // Starts at the first visible block and stops below the widget, so the cost depends on the
  // height, not on the document's length.
  for (QTextBlock b = edit->FirstVisible(); b.isValid(); b = b.next()) {
    QRectF r = edit->BlockRect(b);
    if (r.top() > height) break;
    if (!b.isVisible()) continue;
    int line = b.blockNumber();
    // The cell ends 3 pixels before the gutter's edge, which keeps the right-aligned numbers off
    // the text.
    QRect cell(0, static_cast<int>(r.top()), width - 3, static_cast<int>(r.height()));
    for (int i = 0; i < 10; ++i)
      if (bookmarks_[i] == line) {
        QRect mark(2, cell.top() + 1, cell.height() - 2, cell.height() - 2);
        p.fillRect(mark, QColor(0, 96, 192));
        p.setPen(Qt::white);
        p.drawText(mark, Qt::AlignCenter, QString::number(i));
        // The grey pen is put back for the line number drawn next.
        p.setPen(QColor(128, 128, 128));
      }
    if (ShowLineNumbers) p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
  }
  // The handler runs last, so it draws over the background, marks and numbers.
  if (OnPaintGutter) {
    TCanvas canvas;
    canvas.SetPainter(&p, Rect(0, 0, width, height));
    OnPaintGutter(this, &canvas);
    canvas.SetPainter(nullptr, Rect(0, 0, 0, 0));
  }
}

void TRAEditor::ContentsChanged(int position, int removed, int added) {
  QTextDocument* doc = Edit(this)->document();
  // The text before the change is untouched, so the offset taken from the document after the
  // change also holds for the one before it. The position is limited to the last one a cursor can
  // take.
  int offset = OffsetOf(this, std::min(position, std::max(0, doc->characterCount() - 1)));
  if (removed > 0) TextModified(offset, 1, "");
  if (added > 0) {
    QTextCursor c(doc);
    c.setPosition(position);
    // Qt's count of added characters can include the closing separator of the document, which no
    // cursor can pass.
    c.setPosition(std::min(position + added, doc->characterCount() - 1), QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    s.replace(QChar::ParagraphSeparator, "\r\n");
    TextModified(offset, 0, AnsiFromQString(s));
  }
  if (OnChange) OnChange(this);
}

// Does nothing in this class. ContentsChanged calls it before OnChange, so code put here sees a
// change ahead of the event handler.
void TRAEditor::TextModified(int, int, const AnsiString&) {}

// Reached from caret moves, changes of the modified flag, the Insert key, SetReadOnly and
// SetInsertMode. The event does not say which, so a handler must read the state it needs.
void TRAEditor::StatusChanged() {
  if (OnChangeStatus) OnChangeStatus(this);
}

void TRAEditor::ApplyFont() {
  TCustomControl::ApplyFont();
  // The gutter draws its numbers with the edit widget's font, so it has to be repainted when that
  // changes. Its width is adjusted by CodeEdit's changeEvent.
  Edit(this)->GutterWidget()->update();
}
