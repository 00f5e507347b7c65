// RALib's hypertext controls: TRAhtLabel, a label whose caption carries a
// little markup (<b>, <i>, <u>, <s> and their closing tags, <c:clRed> for a
// colour, <br> and "\r\n" for line breaks; other text is shown as written),
// TRAColorButton (a button in a colour of its own) and TRAhtButton, a
// colour button with a markup caption.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/stdctrls.h"

class QLabel;

namespace ralib {
// The caption as Qt rich text, and without its markup (lines by "\n").
std::string MarkupToRichText(const AnsiString& caption);  // UTF-8
AnsiString MarkupToPlainText(const AnsiString& caption);
}  // namespace ralib

class TRAhtLabel : public TCustomLabel {
  ZOT_CLASS(TRAhtLabel, TCustomLabel)
 public:
  explicit TRAhtLabel(TComponent* owner);
  // The caption's text without the markup, lines separated by "\n".
  AnsiString PlainText() const;
  void Loaded() override;

 protected:
  void SetTextValue(const AnsiString& value) override;
  void TextChanged() override;
  void FontChanged() override;

 private:
  void ApplyMarkup();
};

class TRAColorButton : public TBitBtn {
  ZOT_CLASS(TRAColorButton, TBitBtn)
 public:
  explicit TRAColorButton(TComponent* owner);

 protected:
  void ApplyColor() override;
};

class TRAhtButton : public TRAColorButton {
  ZOT_CLASS(TRAhtButton, TRAColorButton)
 public:
  explicit TRAhtButton(TComponent* owner);
  AnsiString PlainText() const { return ralib::MarkupToPlainText(Caption()); }

 protected:
  AnsiString GetText() const override { return caption_; }
  void SetTextValue(const AnsiString& value) override;
  void Resized() override;

 private:
  QLabel* label_;
  AnsiString caption_;
};
