// The standard controls over QLabel, QPushButton, QCheckBox, QRadioButton,
// QLineEdit, QPlainTextEdit, QListWidget, QComboBox and QGroupBox, with the
// TStrings adapters that keep Items and Lines in the widgets themselves.
#include "platform/vcl/stdctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Text with the accelerator marks of a caption removed ("&&" stays "&").
AnsiString StripAccel(const AnsiString& s) {
  AnsiString out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // A doubled mark yields one '&' and skips its partner; a single one is dropped, even at the
      // end. "&Save && E&xit" becomes "Save & Exit".
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Turns the line breaks of a Qt document into the CR LF the class library's text uses: "a\nb"
// becomes "a\r\nb". The input must hold bare LFs, since a CR LF already there would come out as CR
// CR LF.
AnsiString CrLfFromLf(const QString& text) {
  AnsiString a = AnsiFromQString(text), out;
  out.reserve(a.size());
  for (char c : a) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

QString LfFromCrLf(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // The CR of a pair is skipped and its LF copied on the next round; a CR alone becomes an LF.
      // "a\r\nb\rc" gives "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += '\n';
      continue;
    }
    out += text[i];
  }
  return QStringFromAnsi(out);
}

// Base is the palette role Qt fills the background of text fields and lists with. The palette is
// changed as a copy, so its other colours stay.
void SetBase(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, vcl::ToQColor(color));
  w->setPalette(pal);
}

// Position for `s` in a list kept sorted by the locale comparison.
template <class Get>
int SortedPosition(int count, const AnsiString& s, Get get) {
  // Binary search over a list that must already be in this order. Equal entries send the search to
  // the right, so a new line goes after those that compare equal: "b" into "a", "b", "b" gets
  // position 3.
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (AnsiCompareText(get(mid), s) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Re-sorts the lines of a box that just became sorted (with their objects) by
// the locale comparison, lines that compare equal keeping their order.
void SortLines(TStrings* items) {
  struct Line {
    AnsiString s;
    TObject* o;
  };
  std::vector<Line> lines;
  // Texts and objects are copied out first, because Clear below destroys the widget's items that
  // hold them.
  for (int i = 0; i < items->Count(); ++i) lines.push_back({items->Strings(i), items->Objects(i)});
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return AnsiCompareText(a.s, b.s) < 0; });
  items->Clear();
  // The box already counts as sorted here, so AddObject looks up a position for each line. Lines
  // arriving in order land at the end, equal ones after their equals, and the stable order
  // survives.
  for (const auto& l : lines) items->AddObject(l.s, l.o);
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings adapters over the widgets.

class TListBoxStrings : public TStrings {
 public:
  // The adapter stores no lines: it asks the box's widget on each call, so the widget's items are
  // the one copy of the data.
  explicit TListBoxStrings(TCustomListBox* box) : box_(box) {}
  QListWidget* W() const { return static_cast<QListWidget*>(box_->Widget()); }
  int Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* object) override {
    // In a sorted box the locale order decides the position, otherwise the line goes to the end.
    // The returned index is where it really landed.
    int index = box_->Sorted() ? SortedPosition(GetCount(), s, [this](int i) { return Get(i); }) : GetCount();
    InsertItem(index, s, object);
    return index;
  }
  void Clear() override {
    // While this counter is above zero the box's selection handler does not call Click. It is a
    // counter, not a flag, so that guarded sections can nest.
    ++box_->programmatic_;
    W()->clear();
    --box_->programmatic_;
  }
  void Delete(int index) override {
    Check(index);
    ++box_->programmatic_;
    // takeItem removes the item from the list and passes its ownership to the caller, so it must
    // be deleted here.
    delete W()->takeItem(index);
    --box_->programmatic_;
  }
  void Insert(int index, const AnsiString& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const AnsiString& s, TObject* object) override {
    // An index equal to the count is allowed and appends. The given position is used as it is, in
    // a sorted box too.
    if (index < 0 || index > GetCount()) Error(rtl::kListIndexError, index);
    InsertItem(index, s, object);
  }

 protected:
  AnsiString Get(int index) const override {
    Check(index);
    return AnsiFromQString(W()->item(index)->text());
  }
  int GetCount() const override { return W()->count(); }
  TObject* GetObject(int index) const override {
    Check(index);
    // The object pointer is stored as an integer in the item's user data. The list does not own
    // the object: removing a line does not delete it.
    return reinterpret_cast<TObject*>(W()->item(index)->data(Qt::UserRole).value<quintptr>());
  }
  void Put(int index, const AnsiString& s) override {
    Check(index);
    // The text is replaced in place; a sorted box does not move the line to a new position.
    W()->item(index)->setText(QStringFromAnsi(s));
  }
  void PutObject(int index, TObject* object) override {
    Check(index);
    W()->item(index)->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  }
  // Between BeginUpdate and EndUpdate the widget does not repaint, so filling a long list costs
  // one repaint at the end.
  void SetUpdateState(bool updating) override { W()->setUpdatesEnabled(!updating); }

 private:
  void Check(int index) const {
    if (index < 0 || index >= GetCount()) Error(rtl::kListIndexError, index);
  }
  void InsertItem(int index, const AnsiString& s, TObject* object) {
    auto* item = new QListWidgetItem(QStringFromAnsi(s));
    // The object is attached before the item enters the list, so code that sees the new line finds
    // its object there.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    ++box_->programmatic_;
    // The list widget takes ownership of the item.
    W()->insertItem(index, item);
    --box_->programmatic_;
  }
  TCustomListBox* box_;
};

class TComboBoxStrings : public TStrings {
 public:
  explicit TComboBoxStrings(TCustomComboBox* box) : box_(box) {}
  QComboBox* W() const { return static_cast<QComboBox*>(box_->Widget()); }
  int Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* object) override {
    int index = box_->Sorted() ? SortedPosition(GetCount(), s, [this](int i) { return Get(i); }) : GetCount();
    InsertItem(index, s, object);
    return index;
  }
  void Clear() override {
    ++box_->programmatic_;
    // QComboBox::clear() also empties the edit field, so what the user typed is saved first and
    // put back. A box without an edit field has no text apart from its items and stays empty.
    AnsiString text = box_->Text();
    W()->clear();
    if (W()->isEditable()) W()->setEditText(QStringFromAnsi(text));
    --box_->programmatic_;
  }
  void Delete(int index) override {
    Check(index);
    ++box_->programmatic_;
    W()->removeItem(index);
    --box_->programmatic_;
  }
  void Insert(int index, const AnsiString& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const AnsiString& s, TObject* object) override {
    // As in the list box, the count itself is a valid index and appends.
    if (index < 0 || index > GetCount()) Error(rtl::kListIndexError, index);
    InsertItem(index, s, object);
  }

 protected:
  AnsiString Get(int index) const override {
    Check(index);
    return AnsiFromQString(W()->itemText(index));
  }
  int GetCount() const override { return W()->count(); }
  TObject* GetObject(int index) const override {
    Check(index);
    // itemData and setItemData use the user role by default, the same place insertItem puts its
    // data argument, so the three agree on where the object pointer is.
    return reinterpret_cast<TObject*>(W()->itemData(index).value<quintptr>());
  }
  void Put(int index, const AnsiString& s) override {
    Check(index);
    W()->setItemText(index, QStringFromAnsi(s));
  }
  void PutObject(int index, TObject* object) override {
    Check(index);
    W()->setItemData(index, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= GetCount()) Error(rtl::kListIndexError, index);
  }
  void InsertItem(int index, const AnsiString& s, TObject* object) {
    ++box_->programmatic_;
    // An editable box keeps its text (and no selection) while items come in.
    QString text = W()->currentText();
    int current = W()->currentIndex();
    W()->insertItem(index, QStringFromAnsi(s), QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    // QComboBox selects the first item put into an empty box by itself. If nothing was selected
    // before, that is undone here; the edit text is restored after it, because changing the index
    // rewrites the text.
    if (current < 0) W()->setCurrentIndex(-1);
    if (W()->isEditable()) W()->setEditText(text);
    --box_->programmatic_;
  }
  TCustomComboBox* box_;
};

// Memo lines are the document's blocks; a last empty block is no line (it
// ends the text after a final line break). A list whose last line is empty
// therefore keeps one more line break at the end than it has lines: "a", ""
// is the document "a\n\n".
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
  QPlainTextEdit* W() const { return static_cast<QPlainTextEdit*>(memo_->Widget()); }
  QTextDocument* Doc() const { return W()->document(); }
  void Clear() override { W()->clear(); }
  void Delete(int index) override {
    Check(index);
    int count = GetCount();
    QTextBlock b = Doc()->findBlockByNumber(index);
    QTextCursor c(Doc());
    // A line with another below it is removed from its own start to the next one's start, which
    // takes its line break along.
    if (b.next().isValid()) {
      c.setPosition(b.position());
      c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
    } else if (index > 0) {  // the last block: take the line break before it
      c.setPosition(b.position() - 1);
      c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
      // The only line has no line break to remove, so just its text goes.
      c.setPosition(b.position());
      c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    // Removing the last line can leave an empty line at the end, which would no longer count.
    // Deleting "b" from "\nb" leaves an empty document with 0 lines where 1 is expected, and
    // KeepCount adds the line break that restores it.
    KeepCount(count - 1);
  }
  void Insert(int index, const AnsiString& s) override {
    int count = GetCount();
    if (index < 0 || index > count) Error(rtl::kListIndexError, index);
    QString text = QStringFromAnsi(s);
    if (index < count) {
      QTextCursor c(Doc()->findBlockByNumber(index));
      // The text and a line break go in front of the existing line, which thereby moves down by
      // one.
      c.insertText(text + QChar('\n'));
      return;
    }
    QTextCursor c(Doc());
    c.movePosition(QTextCursor::End);
    // If the last block has text, a line break must come first. An empty last block is either an
    // empty document or the end after a final line break, and the text goes straight into it.
    // Length is above 1 for a block with text because it includes the separator.
    if (Doc()->lastBlock().length() > 1) c.insertText(QChar('\n') + text);
    else c.insertText(text);
    // Appending an empty string adds no countable line by itself; the extra line break comes from
    // here.
    KeepCount(count + 1);
  }

 protected:
  AnsiString Get(int index) const override {
    Check(index);
    return AnsiFromQString(Doc()->findBlockByNumber(index).text());
  }
  int GetCount() const override {
    // A document has at least one block, so an empty one gives 1 - 1 = 0 lines. "a\nb" and
    // "a\nb\n" both give 2.
    int n = Doc()->blockCount();
    if (Doc()->lastBlock().length() <= 1) --n;
    return n;
  }
  void Put(int index, const AnsiString& s) override {
    Check(index);
    // Taken before the edit, because replacing the last line with an empty string makes it drop
    // out of the count.
    int count = GetCount();
    QTextCursor c(Doc()->findBlockByNumber(index));
    // The old text is selected without its separator, and insertText replaces the selection, so
    // the line break after it stays.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QStringFromAnsi(s));
    KeepCount(count);
  }
  // Sets the whole text through the memo in one step, which also converts its line breaks.
  void SetTextStr(const AnsiString& text) override { memo_->SetText(text); }

 private:
  // After an edit the list must have `expected` lines; one short means the
  // last line is now empty and reads as the document's end: give it the line
  // break that makes it a line.
  void KeepCount(int expected) {
    // A single missing line is the case repaired here; with another difference the document is
    // left as it is.
    if (GetCount() != expected - 1) return;
    QTextCursor c(Doc());
    c.movePosition(QTextCursor::End);
    c.insertText(QString(QChar('\n')));
  }
  void Check(int index) const {
    if (index < 0 || index >= GetCount()) Error(rtl::kListIndexError, index);
  }
  TCustomMemo* memo_;
};

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomLabel) {}

ZOT_CLASS_INFO(TLabel) {
  c.Property("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
  c.Property("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  c.Property("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout);
  c.Property("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
  c.Property("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
  c.Property("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner, new QLabel) {
  auto* l = static_cast<QLabel*>(Widget());
  // Without this QLabel guesses the format, and a caption that looks like markup would be rendered
  // instead of shown literally.
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetColor(clBtnFace);
  SetParentColor(true);
  SetBounds(0, 0, 65, 13);
  // Run again at the end because the background fill depends on ParentColor, set just above.
  ApplyColor();
}

void TCustomLabel::UpdateText() {
  auto* l = static_cast<QLabel*>(Widget());
  AnsiString caption = TGraphicControl::GetText();
  // QLabel reads '&' as an accelerator mark when it has a buddy, so the raw caption is passed on
  // with the focus control as the buddy. Without one QLabel would show the '&', so the marks are
  // stripped here. If ShowAccelChar is off, the buddy is removed and the caption appears
  // literally. The stored caption keeps its marks in all cases.
  if (show_accel_char_ && focus_control_) {
    l->setTextFormat(Qt::PlainText);
    l->setText(QStringFromAnsi(caption));
    l->setBuddy(focus_control_->Widget());
  } else {
    l->setBuddy(nullptr);
    l->setText(QStringFromAnsi(show_accel_char_ ? StripAccel(caption) : caption));
  }
}

void TCustomLabel::SetTextValue(const AnsiString& value) {
  // The inherited call stores the caption first; UpdateText reads it back from there.
  TGraphicControl::SetTextValue(value);
  UpdateText();
}

void TCustomLabel::TextChanged() { AdjustBounds(); }

void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TCustomLabel::ApplyColor() {
  TGraphicControl::ApplyColor();
  // The label paints a background just when it is opaque and has a colour of its own; otherwise
  // the parent shows through.
  Widget()->setAutoFillBackground(!transparent_ && !ParentColor());
}

void TCustomLabel::AdjustBounds() {
  // While the form is being read, the font, caption and wrapping may still be incomplete, so the
  // size is left alone; Loaded() calls this again at the end.
  if (!auto_size_ || ComponentState().Contains(csLoading)) return;
  auto* l = static_cast<QLabel*>(Widget());
  int w = Width(), h;
  // A wrapped label keeps its width and adapts its height. heightForWidth can answer with a
  // negative number, meaning no such height, and the size hint then takes over.
  if (l->wordWrap()) {
    h = l->heightForWidth(w);
    if (h < 0) h = l->sizeHint().height();
  } else {
    QSize hint = l->sizeHint();
    w = hint.width();
    h = hint.height();
  }
  int left = Left();
  // The edge the text is aligned to stays in place when the width changes. With Left 10 and Width
  // 65 shrinking to 45, a right-aligned label moves to 30 and a centred one to 20.
  if (alignment_ == taRightJustify) left = Left() + Width() - w;
  else if (alignment_ == taCenter) left = Left() + (Width() - w) / 2;
  SetBounds(left, Top(), w, h);
}

void TCustomLabel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  auto* l = static_cast<QLabel*>(Widget());
  // Qt keeps both directions in one value, so the vertical part set by SetLayout is carried over.
  Qt::Alignment v = l->alignment() & Qt::AlignVertical_Mask;
  Qt::Alignment h = value == taRightJustify ? Qt::AlignRight : value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  l->setAlignment(h | v);
}

void TCustomLabel::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  AdjustBounds();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  if (value == layout_) return;
  layout_ = value;
  auto* l = static_cast<QLabel*>(Widget());
  // The counterpart of SetAlignment: the horizontal part is kept and the vertical one replaced.
  Qt::Alignment h = l->alignment() & Qt::AlignHorizontal_Mask;
  Qt::Alignment v = value == tlBottom ? Qt::AlignBottom : value == tlCenter ? Qt::AlignVCenter : Qt::AlignTop;
  l->setAlignment(h | v);
}

bool TCustomLabel::WordWrap() const { return static_cast<QLabel*>(Widget())->wordWrap(); }

void TCustomLabel::SetWordWrap(bool value) {
  // Wrapping has no field of its own; the QLabel's setting is the state that is compared and
  // changed.
  if (value == WordWrap()) return;
  static_cast<QLabel*>(Widget())->setWordWrap(value);
  AdjustBounds();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  if (value == show_accel_char_) return;
  show_accel_char_ = value;
  // The text must be updated before the bounds, since the size is computed from what the QLabel
  // displays.
  UpdateText();
  AdjustBounds();
}

void TCustomLabel::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  ApplyColor();
}

void TCustomLabel::SetFocusControl(TWinControl* value) {
  if (value == focus_control_) return;
  // The label asks to be told when the focus control is freed and withdraws that request from the
  // previous one. Without it the pointer, and the buddy taken from it, would outlive the control.
  if (focus_control_) focus_control_->RemoveFreeNotification(this);
  focus_control_ = value;
  if (value) value->FreeNotification(this);
  UpdateText();
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == focus_control_) {
    focus_control_ = nullptr;
    // When the label itself is being destroyed, clearing the pointer is enough and the widget is
    // not touched any more.
    if (!ComponentState().Contains(csDestroying)) UpdateText();
  }
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TButtonControl) {}

TButtonControl::TButtonControl(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {
  widget->setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
}

AnsiString TButtonControl::GetText() const {
  // The caption lives in the Qt button, with no second copy here. The cast requires that
  // descendants pass the constructor a QAbstractButton.
  return AnsiFromQString(static_cast<QAbstractButton*>(Widget())->text());
}

void TButtonControl::SetTextValue(const AnsiString& value) {
  static_cast<QAbstractButton*>(Widget())->setText(QStringFromAnsi(value));
}

ZOT_CLASS_INFO(TButton) {
  c.Property("Cancel", &TButton::Cancel, &TButton::SetCancel);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Default", &TButton::Default, &TButton::SetDefault);
  c.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
}

TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

// Lets a descendant supply its own widget, which must be a QPushButton or derived from it, as the
// casts here are unchecked.
TButton::TButton(TComponent* owner, QWidget* widget) : TButtonControl(owner, widget) {
  auto* b = static_cast<QPushButton*>(widget);
  // In a dialog Qt would otherwise treat a focused button as the default one; here the form is
  // told through UpdateFormButtons which button that is.
  b->setAutoDefault(false);
  // With the button itself as context, the connection ends when the widget is destroyed.
  QObject::connect(b, &QPushButton::clicked, b, [this] { vcl::Guarded(this, [this] { Click(); }); });
  SetBounds(0, 0, 75, 25);
}

TButton::~TButton() {
  // The form holds on to its default and cancel buttons, so they must be withdrawn before this
  // object is gone.
  if (registered_form_) {
    registered_form_->SetDefaultButton(this, false);
    registered_form_->SetCancelButton(this, false);
  }
}

// Keeps the form's record of default and cancel buttons in step with this button. SetParent,
// SetDefault and SetCancel call it; registered_form_ remembers which form was told last, so that a
// move to another form, or to none, first withdraws the button from the old one.
void TButton::UpdateFormButtons() {
  TCustomForm* form = ::GetParentForm(this);
  if (registered_form_ && registered_form_ != form) {
    registered_form_->SetDefaultButton(this, false);
    registered_form_->SetCancelButton(this, false);
  }
  registered_form_ = form;
  if (form) {
    form->SetDefaultButton(this, default_);
    form->SetCancelButton(this, cancel_);
  }
}

void TButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  static_cast<QPushButton*>(Widget())->setDefault(value);
  UpdateFormButtons();
}

void TButton::SetCancel(bool value) {
  if (value == cancel_) return;
  cancel_ = value;
  UpdateFormButtons();
}

void TButton::SetParent(TWinControl* value) {
  // The parent must change first: UpdateFormButtons finds the form through it.
  TButtonControl::SetParent(value);
  UpdateFormButtons();
}

void TButton::Click() {
  TCustomForm* form = ::GetParentForm(this);
  // The result is set before the inherited Click, so code run by the click can still replace it.
  if (form && modal_result_ != mrNone) form->SetModalResult(modal_result_);
  TButtonControl::Click();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomCheckBox) {}

ZOT_CLASS_INFO(TCheckBox) {
  c.Property("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment);
  c.Property("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked);
  c.Property("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner, new QCheckBox) {
  auto* b = static_cast<QCheckBox*>(Widget());
  // stateChanged is also emitted when code changes the state, so setting Checked counts as a click
  // too, unless ClicksDisabled is set.
  QObject::connect(b, &QCheckBox::stateChanged, b, [this](int) {
    if (!ClicksDisabled) vcl::Guarded(this, [this] { Click(); });
  });
  SetBounds(0, 0, 97, 17);
}

bool TCustomCheckBox::Checked() const { return State() == cbChecked; }

void TCustomCheckBox::SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }

TCheckBoxState TCustomCheckBox::State() const {
  switch (static_cast<QCheckBox*>(Widget())->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
  }
}

void TCustomCheckBox::SetState(TCheckBoxState value) {
  if (value == State()) return;
  auto* b = static_cast<QCheckBox*>(Widget());
  // The third state needs a tri-state check box, so setting cbGrayed from code turns that on, and
  // AllowGrayed() then reads true.
  if (value == cbGrayed && !b->isTristate()) b->setTristate(true);
  b->setCheckState(value == cbChecked ? Qt::Checked : value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

bool TCustomCheckBox::AllowGrayed() const { return static_cast<QCheckBox*>(Widget())->isTristate(); }

void TCustomCheckBox::SetAllowGrayed(bool value) {
  if (value == AllowGrayed()) return;
  // A grayed box is unchecked before the third state is taken away, so it is not left in a state
  // it no longer offers. This counts as a state change and triggers a click.
  if (!value && State() == cbGrayed) SetState(cbUnchecked);
  static_cast<QCheckBox*>(Widget())->setTristate(value);
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  // taLeftJustify puts the caption to the left of the box, which Qt gives by mirroring the layout
  // direction.
  Widget()->setLayoutDirection(value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

ZOT_CLASS_INFO(TRadioButton) {
  c.Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner, new QRadioButton) {
  auto* b = static_cast<QRadioButton*>(Widget());
  QObject::connect(b, &QRadioButton::toggled, b, [this](bool on) {
    // When one button of a group is checked, another is unchecked and also emits toggled; that one
    // must not click.
    if (on) vcl::Guarded(this, [this] { Click(); });
  });
  SetBounds(0, 0, 113, 17);
}

bool TRadioButton::Checked() const { return static_cast<QRadioButton*>(Widget())->isChecked(); }

void TRadioButton::SetChecked(bool value) {
  if (value == Checked()) return;
  auto* b = static_cast<QRadioButton*>(Widget());
  if (!value) {
    // An exclusive button refuses to be unchecked directly.
    b->setAutoExclusive(false);
    // The toggled(false) emitted here is ignored by the constructor's handler, so clearing a
    // button from code causes no click.
    b->setChecked(false);
    b->setAutoExclusive(true);
  } else {
    b->setChecked(true);
  }
}

void TRadioButton::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Widget()->setLayoutDirection(value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---------------------------------------------------------------------------
namespace {

// Returns null when the widget is not a line edit. The methods of TCustomEdit use this to choose
// between a single-line field and a memo.
QLineEdit* LineOf(QWidget* w) { return qobject_cast<QLineEdit*>(w); }
QPlainTextEdit* MemoOf(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }

// Memo positions: the class library counts a line break as two characters
// (CR LF), the document as one.
int AnsiPosFromDoc(QTextDocument* doc, int pos) { return pos + doc->findBlock(pos).blockNumber(); }

// The reverse of AnsiPosFromDoc: walks the blocks and takes off each one's length plus two for its
// line break. In "ab\ncd" position 4 leaves 4 - 4 = 0 in the second block, which starts at
// document position 3.
int DocPosFromAnsi(QTextDocument* doc, int pos) {
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    int len = b.length() - 1;  // without the separator
    // A position past the end is cut to the end of the last block.
    if (pos <= len || !b.next().isValid()) return b.position() + std::min(pos, len);
    pos -= len + 2;
    // The position was between CR and LF, which the document cannot express; it becomes the start
    // of the next line. In "ab\ncd" position 3 gives 3 - 4 = -1 and so document position 3.
    if (pos < 0) return b.next().position();
  }
  return 0;
}

}  // namespace

ZOT_CLASS_INFO(TCustomEdit) {}

// The widget must be a QLineEdit or a QPlainTextEdit: the methods below test for the first and
// otherwise use the second without a check.
TCustomEdit::TCustomEdit(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {
  widget->setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  if (auto* le = LineOf(widget)) {
    QObject::connect(le, &QLineEdit::textChanged, le, [this] { vcl::Guarded(this, [this] { Change(); }); });
    // textEdited is emitted for edits by the user and not for setText, so text set by code is left
    // in the case it has.
    QObject::connect(le, &QLineEdit::textEdited, le, [this] { EnforceCharCase(); });
    le->setMaxLength(32767);
  } else if (auto* m = MemoOf(widget)) {
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [this] { vcl::Guarded(this, [this] { Change(); }); });
  }
}

AnsiString TCustomEdit::GetText() const {
  if (auto* le = LineOf(Widget())) return AnsiFromQString(le->text());
  return CrLfFromLf(MemoOf(Widget())->toPlainText());
}

void TCustomEdit::SetTextValue(const AnsiString& value) {
  // Both calls emit textChanged when the text differs, so a text set from code also reaches Change
  // and OnChange.
  if (auto* le = LineOf(Widget())) le->setText(QStringFromAnsi(value));
  else MemoOf(Widget())->setPlainText(LfFromCrLf(value));
}

void TCustomEdit::ApplyColor() {
  TWinControl::ApplyColor();
  // The field's background is painted with the palette's Base colour, so the general background
  // fill is switched off.
  Widget()->setAutoFillBackground(false);
  SetBase(Widget(), Color());
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::EnforceCharCase() {
  // in_change_ blocks a second entry while the text is being replaced below, where setText runs
  // the change handlers.
  if (char_case_ == ecNormal || in_change_) return;
  auto* le = LineOf(Widget());
  if (!le) return;
  AnsiString t = AnsiFromQString(le->text());
  AnsiString c = char_case_ == ecUpperCase ? AnsiUpperCase(t) : AnsiLowerCase(t);
  if (c == t) return;
  in_change_ = true;
  // setText moves the cursor to the end and resets the modified flag. Both are put back, so typing
  // in the middle of the text goes on there and the user's edit still counts as one.
  int pos = le->cursorPosition();
  le->setText(QStringFromAnsi(c));
  le->setCursorPosition(pos);
  le->setModified(true);
  in_change_ = false;
}

void TCustomEdit::Clear() { SetText(AnsiString()); }

void TCustomEdit::ClearSelection() {
  if (auto* le = LineOf(Widget())) le->del();
  else {
    QTextCursor c = MemoOf(Widget())->textCursor();
    c.removeSelectedText();
    MemoOf(Widget())->setTextCursor(c);
  }
}

void TCustomEdit::ClearUndo() {
  if (auto* le = LineOf(Widget())) {
    // Setting the text again is how a line edit forgets its undo history.
    QSignalBlocker block(le);
    // Read before setText, which resets the flag and moves the cursor. The signals are blocked
    // meanwhile, so OnChange does not fire for text that stays the same.
    bool modified = le->isModified();
    int pos = le->cursorPosition();
    le->setText(le->text());
    le->setCursorPosition(pos);
    le->setModified(modified);
  } else {
    MemoOf(Widget())->document()->clearUndoRedoStacks();
  }
}

void TCustomEdit::CopyToClipboard() {
  if (auto* le = LineOf(Widget())) le->copy();
  else MemoOf(Widget())->copy();
}

void TCustomEdit::CutToClipboard() {
  if (auto* le = LineOf(Widget())) le->cut();
  else MemoOf(Widget())->cut();
}

void TCustomEdit::PasteFromClipboard() {
  if (auto* le = LineOf(Widget())) le->paste();
  else MemoOf(Widget())->paste();
}

void TCustomEdit::SelectAll() {
  if (auto* le = LineOf(Widget())) le->selectAll();
  else MemoOf(Widget())->selectAll();
}

void TCustomEdit::Undo() {
  if (auto* le = LineOf(Widget())) le->undo();
  else MemoOf(Widget())->undo();
}

bool TCustomEdit::CanUndo() const {
  if (auto* le = LineOf(Widget())) return le->isUndoAvailable();
  return MemoOf(Widget())->document()->isUndoAvailable();
}

bool TCustomEdit::Modified() const {
  if (auto* le = LineOf(Widget())) return le->isModified();
  return MemoOf(Widget())->document()->isModified();
}

void TCustomEdit::SetModified(bool value) {
  if (auto* le = LineOf(Widget())) le->setModified(value);
  else MemoOf(Widget())->document()->setModified(value);
}

int TCustomEdit::SelStart() const {
  // With a selection the cursor may stand at either end, so the selection's start is asked for;
  // without one the cursor is the start.
  if (auto* le = LineOf(Widget())) return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
  auto* m = MemoOf(Widget());
  return AnsiPosFromDoc(m->document(), m->textCursor().selectionStart());
}

void TCustomEdit::SetSelStart(int value) {
  if (auto* le = LineOf(Widget())) {
    // Setting the cursor also drops an existing selection, and a negative value counts as 0; the
    // memo branch does the same.
    le->setCursorPosition(std::max(0, value));
    return;
  }
  auto* m = MemoOf(Widget());
  QTextCursor c = m->textCursor();
  c.setPosition(DocPosFromAnsi(m->document(), std::max(0, value)));
  m->setTextCursor(c);
}

int TCustomEdit::SelLength() const {
  if (auto* le = LineOf(Widget())) return static_cast<int>(AnsiFromQString(le->selectedText()).size());
  // Goes through SelText, so a selected line break in a memo counts as two characters, in line
  // with SelStart.
  return static_cast<int>(SelText().size());
}

void TCustomEdit::SetSelLength(int value) {
  int start = SelStart();
  if (auto* le = LineOf(Widget())) {
    le->setSelection(start, std::max(0, value));
    return;
  }
  auto* m = MemoOf(Widget());
  QTextCursor c = m->textCursor();
  // The first setPosition moves the anchor too and the second leaves it behind, which makes the
  // selection. The end is computed in class library positions before conversion: in "ab\ncd" start
  // 1 and length 4 end at 5, document position 4, and select "b\nc", four characters with CR LF.
  c.setPosition(DocPosFromAnsi(m->document(), start));
  c.setPosition(DocPosFromAnsi(m->document(), start + std::max(0, value)), QTextCursor::KeepAnchor);
  m->setTextCursor(c);
}

AnsiString TCustomEdit::SelText() const {
  if (auto* le = LineOf(Widget())) return AnsiFromQString(le->selectedText());
  QString s = MemoOf(Widget())->textCursor().selectedText();
  // QTextCursor separates paragraphs in selected text with U+2029, not LF, so it is replaced
  // before the conversion to CR LF.
  s.replace(QChar::ParagraphSeparator, QChar('\n'));
  return CrLfFromLf(s);
}

void TCustomEdit::SetSelText(const AnsiString& value) {
  if (auto* le = LineOf(Widget())) {
    // insert replaces the selection, or inserts at the cursor if there is none; insertPlainText
    // does so for a memo.
    le->insert(QStringFromAnsi(value));
    return;
  }
  MemoOf(Widget())->insertPlainText(LfFromCrLf(value));
}

void TCustomEdit::SetMaxLength(int value) {
  if (value == max_length_) return;
  max_length_ = value;
  // Zero or less means no limit of its own and gives the constructor's 32767 back. QPlainTextEdit
  // has no such limit, so a memo just stores the value and DoKeyPress enforces it.
  if (auto* le = LineOf(Widget())) le->setMaxLength(value > 0 ? value : 32767);
}

bool TCustomEdit::ReadOnly() const {
  if (auto* le = LineOf(Widget())) return le->isReadOnly();
  return MemoOf(Widget())->isReadOnly();
}

void TCustomEdit::SetReadOnly(bool value) {
  if (auto* le = LineOf(Widget())) le->setReadOnly(value);
  else MemoOf(Widget())->setReadOnly(value);
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  if (value == char_case_) return;
  char_case_ = value;
  // Converts the text already present; what is typed later into a line edit is handled by
  // EnforceCharCase. Going back to ecNormal leaves the text as it is.
  if (value != ecNormal) {
    AnsiString t = GetText();
    SetText(value == ecUpperCase ? AnsiUpperCase(t) : AnsiLowerCase(t));
  }
}

void TCustomEdit::SetPasswordChar(char value) {
  if (value == password_char_) return;
  password_char_ = value;
  // A character other than zero switches on Qt's password display. The character itself is not
  // passed on, so Qt's style chooses the one shown.
  if (auto* le = LineOf(Widget())) le->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  if (auto* le = LineOf(Widget())) le->setFrame(value != bsNone);
  else MemoOf(Widget())->setFrameShape(value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

ZOT_CLASS_INFO(TEdit) {
  c.Property("AutoSelect", &TCustomEdit::AutoSelect);
  c.Property("AutoSize", &TCustomEdit::AutoSize);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  c.Property("HideSelection", &TCustomEdit::HideSelection);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("OEMConvert", &TCustomEdit::OEMConvert);
  c.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner, new QLineEdit) { SetBounds(0, 0, 121, 21); }

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomMemo) {}

ZOT_CLASS_INFO(TMemo) {
  c.Property("Alignment", &TCustomMemo::Alignment);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Property("HideSelection", &TCustomEdit::HideSelection);
  c.Property("Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("OEMConvert", &TCustomEdit::OEMConvert);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
  c.Property("WantReturns", &TCustomMemo::WantReturns);
  c.Property("WantTabs", &TCustomMemo::WantTabs);
  c.Property("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner, new QPlainTextEdit), lines_(std::make_unique<TMemoStrings>(this)) {
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  // Tab leaves the memo until DoKeyPress applies WantTabs.
  m->setTabChangesFocus(true);
  m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The mouse events of a Qt scroll area go to its viewport, a child widget, so that one is
  // watched as well.
  Filter()->Watch(m->viewport());
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

// Copies the lines; the memo keeps its own adapter and does not take over `value`.
void TCustomMemo::SetLines(TStrings* value) { lines_->Assign(value); }

void TCustomMemo::SetWordWrap(bool value) {
  if (value == word_wrap_) return;
  word_wrap_ = value;
  static_cast<QPlainTextEdit*>(Widget())->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth
                                                                : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  auto* m = static_cast<QPlainTextEdit*>(Widget());
  // ssBoth sets both bars. They are switched fully on or off, so a bar does not come and go with
  // the length of the text.
  bool h = value == ssHorizontal || value == ssBoth, v = value == ssVertical || value == ssBoth;
  m->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  m->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetMaxLength(int value) { TCustomEdit::SetMaxLength(value); }

void TCustomMemo::Change() { TCustomEdit::Change(); }

bool TCustomMemo::DoKeyPress(char& key) {
  // True means the key is used up and must not reach the widget; the inherited handling comes
  // first and can end it here.
  if (TCustomEdit::DoKeyPress(key)) return true;
  // As the class library's memo: the limit stops typing, not text set in code.
  if (MaxLength() > 0 && (static_cast<unsigned char>(key) >= ' ' || key == '\r')) {
    // The length after the key: the selection is replaced, a letter adds one and Enter two (CR
    // LF). With MaxLength 10 and 9 characters, a letter gives 10 and passes, while Enter gives 11
    // and is swallowed.
    int length = static_cast<int>(GetText().size()) - SelLength() + (key == '\r' ? 2 : 1);
    if (length > MaxLength()) return true;
  }
  // WantTabs is a plain member without a setter, so its current value is passed to the widget
  // here, at a key press.
  static_cast<QPlainTextEdit*>(Widget())->setTabChangesFocus(!WantTabs);
  if (key == '\r' && !WantReturns) {
    // A memo that does not want Enter hands it to the form as a dialog key and inserts no line
    // break.
    if (TCustomForm* form = GetParentForm()) form->DialogKey(VK_RETURN);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomListBox) {}

ZOT_CLASS_INFO(TListBox) {
  c.Property("BorderStyle", &TCustomListBox::BorderStyle);
  c.Property("Columns", &TCustomListBox::Columns);
  c.Property("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect);
  c.Property("IntegralHeight", &TCustomListBox::IntegralHeight);
  c.Property("ItemHeight", &TCustomListBox::ItemHeight);
  c.Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  c.Property("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect);
  c.Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
  c.Property("Style", &TCustomListBox::Style);
}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner, new QListWidget), items_(std::make_unique<TListBoxStrings>(this)) {
  auto* w = static_cast<QListWidget*>(Widget());
  w->setFocusPolicy(Qt::StrongFocus);
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  Filter()->Watch(w->viewport());
  QObject::connect(w, &QListWidget::itemSelectionChanged, w, [this] {
    // Changes made by this class raise programmatic_ first, so just the user's selection counts as
    // a click.
    if (programmatic_ == 0) vcl::Guarded(this, [this] { Click(); });
  });
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::ApplyColor() {
  TWinControl::ApplyColor();
  SetBase(Widget(), Color());
}

void TCustomListBox::SetItems(TStrings* value) { items_->Assign(value); }

int TCustomListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

void TCustomListBox::SetItemIndex(int value) {
  auto* w = static_cast<QListWidget*>(Widget());
  // An index out of range is treated as no selection instead of raising an error.
  if (value < -1 || value >= w->count()) value = -1;
  if (value == ItemIndex()) return;
  ++programmatic_;
  if (value < 0) {
    w->setCurrentRow(-1);
    // Taking away the current row does not have to take away the selection, so a single-select box
    // clears it explicitly. In a multi-select box the selected lines stay.
    if (!multi_select_) w->clearSelection();
  } else {
    // With multiple selection just the current row moves and the selected lines stay as they are;
    // otherwise the row becomes the one selected line.
    w->setCurrentRow(value, multi_select_ ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
  }
  --programmatic_;
}

void TCustomListBox::SetSorted(bool value) {
  if (value == sorted_) return;
  // Must be set before SortLines, whose AddObject calls rely on it. Switching sorting off keeps
  // the present order, and later lines go to the end.
  sorted_ = value;
  if (!value) return;
  items_->BeginUpdate();
  SortLines(items_.get());
  items_->EndUpdate();
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (value == multi_select_) return;
  multi_select_ = value;
  // With multiple selection, ExtendedSelect decides how: extended uses Shift and Ctrl for ranges
  // and additions, the plain one toggles a line at each click.
  static_cast<QListWidget*>(Widget())->setSelectionMode(!value             ? QAbstractItemView::SingleSelection
                                                        : extended_select_ ? QAbstractItemView::ExtendedSelection
                                                                           : QAbstractItemView::MultiSelection);
}

void TCustomListBox::SetExtendedSelect(bool value) {
  // Stored even while MultiSelect is off; SetMultiSelect reads it when it is switched on.
  extended_select_ = value;
  if (multi_select_)
    static_cast<QListWidget*>(Widget())->setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                                                                : QAbstractItemView::MultiSelection);
}

bool TCustomListBox::Selected(int index) const {
  auto* w = static_cast<QListWidget*>(Widget());
  // Unlike SetItemIndex, an invalid index is an error here.
  if (index < 0 || index >= w->count()) TList::Error(rtl::kListIndexError, index);
  return w->item(index)->isSelected();
}

void TCustomListBox::SetSelected(int index, bool value) {
  auto* w = static_cast<QListWidget*>(Widget());
  if (index < 0 || index >= w->count()) TList::Error(rtl::kListIndexError, index);
  ++programmatic_;
  // In a single-select box the line also becomes the current one, so ItemIndex follows.
  // Unselecting, or a change in a multi-select box, touches that item's selection alone.
  if (!multi_select_ && value) w->setCurrentRow(index);
  else w->item(index)->setSelected(value);
  --programmatic_;
}

int TCustomListBox::SelCount() const {
  // -1 says that a count has no meaning for a single-select box; it is not a number of lines.
  if (!multi_select_) return -1;
  return static_cast<int>(static_cast<QListWidget*>(Widget())->selectedItems().size());
}

int TCustomListBox::TopIndex() const {
  auto* w = static_cast<QListWidget*>(Widget());
  // The item one pixel inside the corner of the visible area is the top one; an empty list gives
  // 0.
  QListWidgetItem* item = w->itemAt(QPoint(1, 1));
  return item ? w->row(item) : 0;
}

void TCustomListBox::SetTopIndex(int value) {
  auto* w = static_cast<QListWidget*>(Widget());
  // An index out of range is ignored and the list stays where it is.
  if (value >= 0 && value < w->count()) w->scrollToItem(w->item(value), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::Clear() { items_->Clear(); }

int TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
  auto* w = static_cast<QListWidget*>(Widget());
  // `pos` is relative to the control, but itemAt expects viewport coordinates, which differ by the
  // frame. Below the last line the result is -1 if `existing` is set, otherwise the count, the
  // position where a line would be appended.
  QListWidgetItem* item = w->itemAt(w->viewport()->mapFrom(w, QPoint(pos.X, pos.Y)));
  if (item) return w->row(item);
  return existing ? -1 : w->count();
}

// ---------------------------------------------------------------------------
namespace {

class ComboWidget : public QComboBox {
 public:
  std::function<void()> onDropDown;
  // The handler runs before the list opens, so items it adds are already there when the list is
  // shown.
  void showPopup() override {
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

}  // namespace

ZOT_CLASS_INFO(TCustomComboBox) {}

ZOT_CLASS_INFO(TComboBox) {
  c.Property("CharCase", &TCustomComboBox::CharCase);
  c.Property("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount);
  c.Property("ItemHeight", &TCustomComboBox::ItemHeight);
  c.Property("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex);
  c.Property("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
  c.Property("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength);
  c.Property("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
  c.Property("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Event("OnChange", &TCustomComboBox::OnChange);
  c.Event("OnDropDown", &TCustomComboBox::OnDropDown);
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner, new ComboWidget), items_(std::make_unique<TComboBoxStrings>(this)) {
  auto* w = static_cast<ComboWidget*>(Widget());
  w->setFocusPolicy(Qt::StrongFocus);
  w->setEditable(true);
  // Otherwise QComboBox would add the typed text to the items when Enter is pressed.
  w->setInsertPolicy(QComboBox::NoInsert);
  w->setMaxVisibleItems(8);
  w->onDropDown = [this] {
    vcl::Guarded(this, [this] {
      if (OnDropDown) OnDropDown(this);
    });
  };
  // activated is emitted when the user picks an item, even the one already chosen, and not when
  // code changes the index. Click runs first and OnChange after it.
  QObject::connect(w, QOverload<int>::of(&QComboBox::activated), w, [this](int) {
    vcl::Guarded(this, [this] {
      Click();
      if (OnChange) OnChange(this);
    });
  });
  // Typing in the edit field is a second source of OnChange. SetStyle repeats this connection when
  // it creates a new field.
  QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this] {
    if (programmatic_ == 0)
      vcl::Guarded(this, [this] {
        if (OnChange) OnChange(this);
      });
  });
  // The edit field is a child widget that receives the keys itself, so it must be watched in
  // addition to the box.
  Filter()->Watch(w->lineEdit());
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 145, 21);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::ApplyColor() {
  TWinControl::ApplyColor();
  SetBase(Widget(), Color());
}

void TCustomComboBox::SetItems(TStrings* value) { items_->Assign(value); }

int TCustomComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TCustomComboBox::SetItemIndex(int value) {
  auto* w = static_cast<QComboBox*>(Widget());
  // As in the list box, an index out of range means no item.
  if (value < -1 || value >= w->count()) value = -1;
  if (value == w->currentIndex()) return;
  ++programmatic_;
  w->setCurrentIndex(value);
  // With no item chosen the edit field is emptied too, so an earlier item's text does not stay
  // behind.
  if (value < 0 && w->isEditable()) w->setEditText(QString());
  --programmatic_;
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (value == style_) return;
  style_ = value;
  auto* w = static_cast<QComboBox*>(Widget());
  bool editable = value == csDropDown || value == csSimple;
  // Styles that agree on having an edit field need no change to the widget; style_ alone records
  // the difference.
  if (editable == w->isEditable()) return;
  ++programmatic_;
  w->setEditable(editable);
  // setEditable(true) creates a new line edit, since the previous one went away when the box
  // became non-editable. The event watch, the OnChange connection and the length limit belonged to
  // that one and are set up again here.
  if (editable) {
    w->setInsertPolicy(QComboBox::NoInsert);
    Filter()->Watch(w->lineEdit());
    QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [this] {
      if (programmatic_ == 0)
        vcl::Guarded(this, [this] {
          if (OnChange) OnChange(this);
        });
    });
    if (max_length_ > 0) w->lineEdit()->setMaxLength(max_length_);
  }
  --programmatic_;
}

void TCustomComboBox::SetSorted(bool value) {
  if (value == sorted_) return;
  // Set before SortLines for the same reason as in the list box: adding the lines back depends on
  // it.
  sorted_ = value;
  if (!value) return;
  SortLines(items_.get());
}

void TCustomComboBox::SetMaxLength(int value) {
  if (value == max_length_) return;
  max_length_ = value;
  // Without an edit field the limit is just stored, and SetStyle applies it when a field appears.
  if (auto* le = static_cast<QComboBox*>(Widget())->lineEdit()) le->setMaxLength(value > 0 ? value : 32767);
}

int TCustomComboBox::DropDownCount() const { return static_cast<QComboBox*>(Widget())->maxVisibleItems(); }

void TCustomComboBox::SetDropDownCount(int value) { static_cast<QComboBox*>(Widget())->setMaxVisibleItems(value); }

AnsiString TCustomComboBox::GetText() const {
  return AnsiFromQString(static_cast<QComboBox*>(Widget())->currentText());
}

void TCustomComboBox::SetTextValue(const AnsiString& value) {
  auto* w = static_cast<QComboBox*>(Widget());
  ++programmatic_;
  if (w->isEditable()) {
    int i = w->findText(QStringFromAnsi(value), Qt::MatchFixedString);
    // MatchFixedString ignores case, so the item found is compared exactly. For the text "ABC" and
    // an item "abc" no item is selected, yet the text is kept. The edit text is set last because
    // changing the index overwrites it.
    if (i >= 0 && w->itemText(i) == QStringFromAnsi(value)) w->setCurrentIndex(i);
    else w->setCurrentIndex(-1);
    w->setEditText(QStringFromAnsi(value));
  } else {
    // Without an edit field the text can just be that of an item; findText gives -1 for an unknown
    // one, which clears the choice.
    w->setCurrentIndex(w->findText(QStringFromAnsi(value), Qt::MatchExactly));
  }
  --programmatic_;
}

int TCustomComboBox::SelStart() const {
  QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit();
  // A box without an edit field has no cursor or selection: the getters answer 0 or an empty
  // string, and the setters do nothing.
  if (!le) return 0;
  return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
}

void TCustomComboBox::SetSelStart(int value) {
  if (QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit()) le->setCursorPosition(value);
}

int TCustomComboBox::SelLength() const {
  QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit();
  return le ? static_cast<int>(le->selectedText().size()) : 0;
}

void TCustomComboBox::SetSelLength(int value) {
  // SelStart() is read before the selection changes, so the new one begins where the old one did,
  // or at the cursor.
  if (QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit()) le->setSelection(SelStart(), value);
}

AnsiString TCustomComboBox::SelText() const {
  QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit();
  return le ? AnsiFromQString(le->selectedText()) : AnsiString();
}

void TCustomComboBox::SetSelText(const AnsiString& value) {
  if (QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit()) le->insert(QStringFromAnsi(value));
}

void TCustomComboBox::Clear() {
  items_->Clear();
  // Clearing the items keeps the typed text on purpose of TComboBoxStrings::Clear, so the text is
  // emptied separately.
  SetTextValue(AnsiString());
}

void TCustomComboBox::SelectAll() {
  if (QLineEdit* le = static_cast<QComboBox*>(Widget())->lineEdit()) le->selectAll();
}

bool TCustomComboBox::DroppedDown() const { return static_cast<QComboBox*>(Widget())->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool value) {
  auto* w = static_cast<QComboBox*>(Widget());
  if (value) w->showPopup();
  else w->hidePopup();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomGroupBox) {}

ZOT_CLASS_INFO(TGroupBox) { c.Property("Caption", &TControl::Caption, &TControl::SetCaption); }

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomGroupBox(owner, new QGroupBox) {}

// For descendants with their own widget, which must be a QGroupBox because GetText and
// SetTextValue cast to it unchecked. The box itself takes no focus.
TCustomGroupBox::TCustomGroupBox(TComponent* owner, QWidget* widget) : TCustomControl(owner, widget) {
  widget->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
  SetParentColor(true);
  SetBounds(0, 0, 185, 105);
}

AnsiString TCustomGroupBox::GetText() const { return AnsiFromQString(static_cast<QGroupBox*>(Widget())->title()); }

void TCustomGroupBox::SetTextValue(const AnsiString& value) {
  static_cast<QGroupBox*>(Widget())->setTitle(QStringFromAnsi(value));
}

TRect TCustomGroupBox::AlignRect() const {
  // Inside the frame and below the caption, as the class library's group box.
  QFontMetrics fm(Widget()->font());
  // The caption takes one line of the widget's font. With a height of 13, a box of 185 by 105
  // gives the area (2, 13) to (183, 103); the std::max calls keep a very small box from yielding
  // an inverted rectangle.
  int top = fm.height();
  return Rect(2, top, std::max(2, Width() - 2), std::max(top, Height() - 2));
}
