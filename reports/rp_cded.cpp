/*
 * Turns macro code from one string into memo lines and back, and lets the user edit it in a modal
 * dialog. Execute fills the memo from the caller's string, waits for the answer and writes the
 * string only on OK. The controls are built in the constructor, whose modal results on the two
 * buttons decide what ShowModal returns.
 */
#include "reports/rp_cded.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/stdctrls.h"

ZOT_CLASS_INFO(TfmEnterZCode) {}

std::vector<AnsiString> CodeTextLines(const AnsiString& text) {
  std::vector<AnsiString> lines;
  AnsiString line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(line);
      line.clear();
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += ch;
    }
  }
  // Only an unfinished last line is added here, so a closing line break makes no extra empty line:
  // "a\r\n\r\nb\r\n" gives a, an empty line and b.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

AnsiString CodeLinesText(const std::vector<AnsiString>& lines) {
  AnsiString text;
  // The last line gets its CR LF too, so "a" comes back as "a\r\n" after OK.
  for (const AnsiString& l : lines) text += l + "\r\n";
  return text;
}

TfmEnterZCode::TfmEnterZCode(TComponent* owner) : TForm(owner) {
  SetName("fmEnterZCode");
  SetCaption(AnsiFromUtf8("Код"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(536);
  SetClientHeight(348);
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  Memo1->SetParent(this);
  Memo1->SetBounds(0, 0, 536, 305);
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(368, 313, 75, 25);
  Button1->SetCaption(AnsiFromUtf8("ОК"));
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(this);
  Button2->SetBounds(452, 313, 75, 25);
  Button2->SetCaption(AnsiFromUtf8("Отмена"));
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

bool TfmEnterZCode::Execute(const AnsiString& title, AnsiString& text) {
  SetCaption(title);
  Memo1->Lines()->Clear();
  for (const AnsiString& l : CodeTextLines(text)) Memo1->Lines()->Add(l);
  if (ShowModal() != mrOk) return false;
  std::vector<AnsiString> lines;
  for (int i = 0; i < Memo1->Lines()->Count(); ++i) lines.push_back(Memo1->Lines()->Strings(i));
  text = CodeLinesText(lines);
  return true;
}
