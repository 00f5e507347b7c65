// The memo dialog in which the report window's code commands show and take
// the macro code of a code block.
#pragma once

#include "platform/vcl/forms.h"

class TMemo;
class TButton;

// The memo's lines of a text (split at CR, LF or CR LF) and the text of
// memo lines (each followed by CR LF).
std::vector<AnsiString> CodeTextLines(const AnsiString& text);
AnsiString CodeLinesText(const std::vector<AnsiString>& lines);

class TfmEnterZCode : public TForm {
  ZOT_CLASS(TfmEnterZCode, TForm)
 public:
  explicit TfmEnterZCode(TComponent* owner);
  // Shows `text` under the caption `title`; on OK the memo's lines replace
  // it and the answer is true; otherwise it stays.
  bool Execute(const AnsiString& title, AnsiString& text);
  TMemo* Memo1;
  TButton* Button1;
  TButton* Button2;
};
