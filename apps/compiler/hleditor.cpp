// The compiler program's source editor.
#include "apps/compiler/hleditor.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "apps/compiler/sourcefile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"

ZOT_CLASS_INFO(TRAHLEditor) {}

TColors::TColors() {
  // The compiler window's colours.
  Comment.SetColor(clOlive, clWindow, {fsItalic});
  Number.SetColor(clGreen, clWindow, {});
  Strings.SetColor(clRed, clWindow, {});
  Symbol.SetColor(clBlue, clWindow, {});
  Reserved.SetColor(clWindowText, clWindow, {fsBold});
  Identifer.SetColor(clWindowText, clWindow, {});
  PlainText.SetColor(clWindowText, clWindow, {});
}

namespace {

QPlainTextEdit* EditOf(const TRAHLEditor* editor) { return static_cast<QPlainTextEdit*>(editor->Widget()); }

// A foreign character in text of the document (line breaks there are
// paragraph separators, which are not characters of the source).
int ForeignIn(QString text, char32_t& codePoint) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return zotcomp::FindForeignChar(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
      codePoint);
}

}  // namespace

TRAHLEditor::TRAHLEditor(TComponent* owner) : TRAEditor(owner) {
  QPlainTextEdit* edit = EditOf(this);
  // Whatever brings text in (keys, input methods, the clipboard, a drop) ends
  // in a change of the document: the inserted text is looked at there, and
  // the clean-up runs once the edit that brought it is over.
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [this, edit](int position, int, int added) {
    if (added <= 0 || cleaning_queued_) return;
    QTextCursor c(edit->document());
    c.setPosition(position);
    c.setPosition(std::min(position + added, edit->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    char32_t code = 0;
    if (ForeignIn(c.selectedText(), code) < 0) return;
    cleaning_queued_ = true;
    QTimer::singleShot(0, edit, [this] { RemoveForeignChars(); });
  });
}

void TRAHLEditor::RemoveForeignChars() {
  cleaning_queued_ = false;
  QTextDocument* doc = EditOf(this)->document();
  // Document positions and lengths of the foreign characters, in order.
  std::vector<std::pair<int, int>> found;
  char32_t first = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    for (int from = 0; from < text.size();) {
      char32_t code = 0;
      const int at = ForeignIn(text.mid(from), code);
      if (at < 0) break;
      if (found.empty()) first = code;
      const int length = code > 0xFFFF ? 2 : 1;
      found.emplace_back(b.position() + from + at, length);
      from += at + length;
    }
  }
  if (found.empty()) return;
  QTextCursor c(doc);
  c.beginEditBlock();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    c.setPosition(it->first);
    c.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  c.endEditBlock();
  if (OnForeignChar) OnForeignChar(first);
}

bool TRAHLEditor::RescanLong() {
  const std::vector<std::uint8_t> before = states_.States();
  // The whole text in one piece (one conversion from the document), then
  // the lines as views into it.
  const AnsiString text = Lines()->Text();
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::min(Lines()->Count(), zotcomp::kMaxStateLines)));
  std::size_t start = 0;
  while (start < text.size() && static_cast<int>(lines.size()) < zotcomp::kMaxStateLines) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) end = text.size();
    lines.push_back(std::string_view(text).substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  states_.Rescan(static_cast<int>(lines.size()), [&](int i) { return lines[static_cast<std::size_t>(i)]; });
  return states_.States() != before;
}

void TRAHLEditor::GetLineAttr(int line, const AnsiString& text, std::vector<TLineAttr>& attrs) {
  const std::vector<zotcomp::THlClass> classes = zotcomp::ColourLine(text, states_.StartState(line));
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    const zotcomp::THlClass c = i < classes.size() ? classes[i] : zotcomp::THlClass::PlainText;
    const TSymbolColor* sc = &Colors.PlainText;
    switch (c) {
      case zotcomp::THlClass::Comment: sc = &Colors.Comment; break;
      case zotcomp::THlClass::Reserved: sc = &Colors.Reserved; break;
      case zotcomp::THlClass::Strings: sc = &Colors.Strings; break;
      case zotcomp::THlClass::Symbol: sc = &Colors.Symbol; break;
      case zotcomp::THlClass::Number: sc = &Colors.Number; break;
      case zotcomp::THlClass::Identifer: sc = &Colors.Identifer; break;
      case zotcomp::THlClass::PlainText: break;
    }
    attrs[i].FC = sc->ForeColor;
    attrs[i].BC = sc->BackColor;
    attrs[i].Style = sc->Style;
  }
}

void TRAHLEditor::TextModified(int position, int action, const AnsiString& text) {
  TRAEditor::TextModified(position, action, text);
  // A removal may have taken a comment mark away: its text is not known.
  if (action == 1 || zotcomp::EditNeedsRescan(text)) {
    if (RescanLong()) Rehighlight();
  }
}
