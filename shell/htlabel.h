// A label with a little markup, as the program's explanatory texts use it:
// <u>underlined</u>, <i>italic</i> and <b>bold</b>; "\r\n" breaks the line.
// Other text is shown as written. Word-wrapped, transparent.
#pragma once

#include "platform/vcl/controls.h"

class THtLabel : public TGraphicControl {
  ZOT_CLASS(THtLabel, TGraphicControl)
 public:
  explicit THtLabel(TComponent* owner);

  // The caption's text without the markup tags, lines separated by "\n".
  AnsiString PlainText() const;

 protected:
  AnsiString GetText() const override { return text_; }
  void SetTextValue(const AnsiString& value) override;
  void FontChanged() override;

 private:
  AnsiString text_;
};
