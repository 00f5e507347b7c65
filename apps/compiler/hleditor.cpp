// The compiler program's source editor.
#include "apps/compiler/hleditor.h"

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

TRAHLEditor::TRAHLEditor(TComponent* owner) : TRAEditor(owner) {}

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
