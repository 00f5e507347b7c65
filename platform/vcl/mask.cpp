// The class library's edit masks. A mask is parsed into positions (literals
// and input slots with their character class, case and whether they are
// required); the text forms (edit text with literals and blanks, the text
// with or without literals) are computed from the positions. The QLineEdit
// holds the edit text; typing overwrites one slot at a time, checked against
// the slot's class, and Backspace and Delete blank slots, as the class
// library's masked edit does.
#include "platform/vcl/mask.h"

#include <QLineEdit>
#include <QTimer>
#include <vector>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

enum class Slot { Literal, Letter, AlNum, Any, Digit, DigitSign };

struct MaskPos {
  Slot slot = Slot::Literal;
  bool required = false;
  char literal = 0;
  int caseMode = 0;  // 0 as typed, 1 upper, 2 lower
};

struct Mask {
  std::vector<MaskPos> pos;
  bool save = true;
  char blank = '_';
  bool leadingBlanks = false;
  int Inputs() const {
    int n = 0;
    for (const MaskPos& p : pos) n += p.slot != Slot::Literal;
    return n;
  }
};

Mask Parse(const AnsiString& editMask) {
  // Fields are separated by unescaped ';': the mask, "0" to leave the
  // literals out of the text, the blank character.
  std::vector<AnsiString> fields(1);
  for (std::size_t i = 0; i < editMask.size(); ++i) {
    char c = editMask[i];
    if (c == '\\' && i + 1 < editMask.size() && fields.size() == 1) {
      fields.back() += c;
      fields.back() += editMask[++i];
    } else if (c == ';') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  Mask m;
  if (fields.size() > 1 && !fields[1].empty() && fields[1][0] == '0') m.save = false;
  if (fields.size() > 2 && !fields[2].empty()) m.blank = fields[2][0];
  const AnsiString& body = fields[0];
  int caseMode = 0;
  auto input = [&](Slot s, bool required) { m.pos.push_back({s, required, 0, caseMode}); };
  auto literal = [&](char c) { m.pos.push_back({Slot::Literal, false, c, 0}); };
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    switch (c) {
      case '\\':
        if (i + 1 < body.size()) literal(body[++i]);
        break;
      case '>':
        if (i + 1 < body.size() && body[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        break;
      case '<':
        if (i + 1 < body.size() && body[i + 1] == '>') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 2;
        }
        break;
      case '!': m.leadingBlanks = true; break;
      case 'L': input(Slot::Letter, true); break;
      case 'l': input(Slot::Letter, false); break;
      case 'A': input(Slot::AlNum, true); break;
      case 'a': input(Slot::AlNum, false); break;
      case 'C': input(Slot::Any, true); break;
      case 'c': input(Slot::Any, false); break;
      case '0': input(Slot::Digit, true); break;
      case '9': input(Slot::Digit, false); break;
      case '#': input(Slot::DigitSign, false); break;
      case ':': literal(FormatSettings.TimeSeparator); break;
      case '/': literal(FormatSettings.DateSeparator); break;
      case '_': literal(' '); break;
      default: literal(c); break;
    }
  }
  return m;
}

bool IsLetter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // cp1251: Latin letters, and the Cyrillic block with Ё/ё.
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0 || u == 0xA8 || u == 0xB8;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Fits(const MaskPos& p, char c) {
  switch (p.slot) {
    case Slot::Letter: return IsLetter(c);
    case Slot::AlNum: return IsLetter(c) || IsDigit(c);
    case Slot::Any: return static_cast<unsigned char>(c) >= ' ';
    case Slot::Digit: return IsDigit(c);
    case Slot::DigitSign: return IsDigit(c) || c == '+' || c == '-';
    default: return false;
  }
}

char Cased(const MaskPos& p, char c) {
  if (p.caseMode == 1) return AnsiUpperCase(AnsiString(1, c))[0];
  if (p.caseMode == 2) return AnsiLowerCase(AnsiString(1, c))[0];
  return c;
}

// The edit text of `value`: by position when the value holds the literals,
// else its characters fill the input slots in order (right-aligned with "!").
AnsiString EditTextOf(const Mask& m, const AnsiString& value, bool withLiterals, char blank) {
  AnsiString out;
  if (withLiterals) {
    for (std::size_t i = 0; i < m.pos.size(); ++i) {
      const MaskPos& p = m.pos[i];
      char c = i < value.size() ? value[i] : ' ';
      if (p.slot == Slot::Literal) out += p.literal;
      else out += (c != ' ' && c != blank && Fits(p, c)) ? Cased(p, c) : blank;
    }
    return out;
  }
  AnsiString raw = value;
  int inputs = m.Inputs();
  if (m.leadingBlanks && static_cast<int>(raw.size()) < inputs)
    raw = AnsiString(static_cast<std::size_t>(inputs) - raw.size(), ' ') + raw;
  std::size_t k = 0;
  for (const MaskPos& p : m.pos) {
    if (p.slot == Slot::Literal) {
      out += p.literal;
      continue;
    }
    char c = k < raw.size() ? raw[k] : ' ';
    ++k;
    out += (c != ' ' && c != blank && Fits(p, c)) ? Cased(p, c) : blank;
  }
  return out;
}

// The text of an edit text: blanks as spaces, literals only when saved.
AnsiString TextOf(const Mask& m, const AnsiString& editText) {
  AnsiString out;
  for (std::size_t i = 0; i < m.pos.size(); ++i) {
    const MaskPos& p = m.pos[i];
    char c = i < editText.size() ? editText[i] : m.blank;
    if (p.slot == Slot::Literal) {
      if (m.save) out += p.literal;
      continue;
    }
    out += c == m.blank ? ' ' : c;
  }
  return out;
}

QLineEdit* LineEditOf(const TControl* c) { return qobject_cast<QLineEdit*>(c->Widget()); }

}  // namespace

AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value) {
  Mask m = Parse(editMask);
  return EditTextOf(m, value, m.save, ' ');
}

ZOT_CLASS_INFO(TCustomMaskEdit) {}

ZOT_CLASS_INFO(TMaskEdit) {
  c.Property("AutoSelect", &TCustomEdit::AutoSelect);
  c.Property("AutoSize", &TCustomEdit::AutoSize);
  c.Property("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  c.Property("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  c.Property("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
  c.Property("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  c.Property("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
  c.Property("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  c.Property("Text", &TControl::Text, &TControl::SetText);
  c.Event("OnChange", &TCustomEdit::OnChange);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomMaskEdit(owner, new QLineEdit) {
  SetBounds(0, 0, 121, 21);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner, QLineEdit* edit) : TCustomEdit(owner, edit) {
  // Text that arrives past the keys (pasting, dropping) is put back into shape.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& text) {
    if (!IsMasked()) return;
    Mask m = Parse(mask_);
    QString fixed = QStringFromAnsi(EditTextOf(m, AnsiFromQString(text), true, m.blank));
    if (fixed != text) {
      int at = edit->cursorPosition();
      edit->setText(fixed);
      edit->setModified(true);
      edit->setCursorPosition(std::min(at, static_cast<int>(fixed.size())));
    }
  });
}

void TCustomMaskEdit::SetEditMask(const AnsiString& value) {
  if (value == mask_) return;
  AnsiString text = GetText();
  mask_ = value;
  QLineEdit* le = LineEditOf(this);
  if (!le) return;
  le->setMaxLength(value.empty() ? (MaxLength() > 0 ? MaxLength() : 32767)
                                 : static_cast<int>(Parse(value).pos.size()));
  SetTextValue(text);
}

AnsiString TCustomMaskEdit::EditText() const {
  QLineEdit* le = LineEditOf(this);
  if (!le) return TCustomEdit::GetText();
  return AnsiFromQString(le->text());
}

void TCustomMaskEdit::SetEditText(const AnsiString& value) {
  QLineEdit* le = LineEditOf(this);
  if (!IsMasked() || !le) {
    TCustomEdit::SetTextValue(value);
    return;
  }
  Mask m = Parse(mask_);
  QString text = QStringFromAnsi(EditTextOf(m, value, true, m.blank));
  if (le->text() != text) le->setText(text);
}

AnsiString TCustomMaskEdit::GetText() const {
  if (!IsMasked()) return TCustomEdit::GetText();
  return TextOf(Parse(mask_), EditText());
}

void TCustomMaskEdit::SetTextValue(const AnsiString& value) {
  if (!IsMasked()) {
    TCustomEdit::SetTextValue(value);
    return;
  }
  Mask m = Parse(mask_);
  SetEditText(EditTextOf(m, value, m.save, m.blank));
}

bool TCustomMaskEdit::Validate() const {
  if (!IsMasked()) return true;
  Mask m = Parse(mask_);
  AnsiString text = EditText();
  for (std::size_t i = 0; i < m.pos.size(); ++i) {
    const MaskPos& p = m.pos[i];
    if (!p.required) continue;
    char c = i < text.size() ? text[i] : m.blank;
    if (c == m.blank || c == ' ' || !Fits(p, c)) return false;
  }
  return true;
}

void TCustomMaskEdit::ValidateEdit() {
  if (IsMasked() && Modified() && !Validate()) throw EDBEditError(AnsiString(rtl::kMaskEditErr));
}

void TCustomMaskEdit::DoEnter() {
  original_ = EditText();
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::DoExit() {
  try {
    ValidateEdit();
  } catch (...) {
    // The user stays in the edit to finish it.
    QWidget* w = Widget();
    QTimer::singleShot(0, w, [w] { w->setFocus(); });
    throw;
  }
  TCustomEdit::DoExit();
}

namespace {

// Puts `c` at `pos` as an edit the user made (undo and Modified see it).
void PutAt(QLineEdit* le, int pos, char c) {
  le->setSelection(pos, 1);
  le->insert(QStringFromAnsi(AnsiString(1, c)));
}

// Blanks the input slots in [from, to).
void BlankRange(QLineEdit* le, const Mask& m, int from, int to) {
  for (int i = from; i < to && i < static_cast<int>(m.pos.size()); ++i)
    if (m.pos[static_cast<std::size_t>(i)].slot != Slot::Literal) PutAt(le, i, m.blank);
}

}  // namespace

bool TCustomMaskEdit::DoKeyDown(unsigned short& key, TShiftState shift) {
  if (TCustomEdit::DoKeyDown(key, shift)) return true;
  if (!IsMasked()) return false;
  QLineEdit* le = LineEditOf(this);
  if (key == VK_ESCAPE && Modified()) {
    // Escape abandons the changes.
    SetEditText(original_);
    SetModified(false);
    key = 0;
    return true;
  }
  if (key == VK_DELETE && le && !le->isReadOnly()) {
    Mask m = Parse(mask_);
    int from = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    int to = le->hasSelectedText() ? from + static_cast<int>(le->selectedText().size()) : from + 1;
    BlankRange(le, m, from, to);
    le->setCursorPosition(from);
    return true;
  }
  return false;
}

bool TCustomMaskEdit::DoKeyPress(char& key) {
  if (TCustomEdit::DoKeyPress(key)) return true;
  QLineEdit* le = LineEditOf(this);
  if (!IsMasked() || !le || le->isReadOnly()) return false;
  Mask m = Parse(mask_);
  int n = static_cast<int>(m.pos.size());
  auto literal = [&](int i) { return m.pos[static_cast<std::size_t>(i)].slot == Slot::Literal; };
  if (key == 8) {  // Backspace: the slot before the cursor becomes blank
    if (le->hasSelectedText()) {
      int from = le->selectionStart();
      BlankRange(le, m, from, from + static_cast<int>(le->selectedText().size()));
      le->setCursorPosition(from);
      return true;
    }
    int pos = le->cursorPosition() - 1;
    while (pos >= 0 && literal(pos)) --pos;
    if (pos >= 0) {
      PutAt(le, pos, m.blank);
      le->setCursorPosition(pos);
    }
    return true;
  }
  if (static_cast<unsigned char>(key) < ' ') return false;
  int at = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
  if (le->hasSelectedText()) BlankRange(le, m, at, at + static_cast<int>(le->selectedText().size()));
  // Typing a literal steps over it; other keys go to the next slot.
  while (at < n && literal(at)) {
    if (m.pos[static_cast<std::size_t>(at)].literal == key) {
      le->setCursorPosition(at + 1);
      return true;
    }
    ++at;
  }
  if (at >= n) return true;
  const MaskPos& p = m.pos[static_cast<std::size_t>(at)];
  // A space clears an optional slot; other characters must fit the slot.
  char put = key == ' ' && !p.required ? m.blank : key;
  if (put != m.blank && !Fits(p, key)) return true;
  PutAt(le, at, put == m.blank ? put : Cased(p, put));
  int next = at + 1;
  while (next < n && literal(next)) ++next;
  le->setCursorPosition(next);
  return true;
}
