// Buttons with pictures: TBitBtn (kinds with their captions and modal
// results) and TSpeedButton (flat tool buttons with groups and Down).
#pragma once

#include "platform/vcl/stdctrls.h"

ZOT_ENUM(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll);
ZOT_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom);
ZOT_ENUM(TButtonStyle, bsAutoDetect, bsWin31, bsNew);

class TBitBtn : public TButton {
  ZOT_CLASS(TBitBtn, TButton)
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;
  TBitBtnKind Kind() const noexcept { return kind_; }
  void SetKind(TBitBtnKind value);
  TBitmap* Glyph() const noexcept { return glyph_.get(); }
  void SetGlyph(TBitmap* value) { glyph_->Assign(value); }
  TButtonLayout Layout() const noexcept { return layout_; }
  void SetLayout(TButtonLayout value);
  int Margin = -1;
  int NumGlyphs = 1;
  int Spacing = 4;
  TButtonStyle Style = bsAutoDetect;
  // bkClose closes the form, bkHelp asks for help; then as TButton.
  void Click() override;

 private:
  void UpdateIcon();
  TBitBtnKind kind_ = bkCustom;
  std::unique_ptr<TBitmap> glyph_;
  TButtonLayout layout_ = blGlyphLeft;
};

class TSpeedButton : public TGraphicControl {
  ZOT_CLASS(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  TBitmap* Glyph() const noexcept { return glyph_.get(); }
  void SetGlyph(TBitmap* value) { glyph_->Assign(value); }
  // A pressed state within a group (GroupIndex > 0); one button of a group is
  // down, unless AllowAllUp lets the last one come up.
  bool Down() const;
  void SetDown(bool value);
  int GroupIndex() const noexcept { return group_index_; }
  void SetGroupIndex(int value);
  bool AllowAllUp = false;
  bool Flat() const;
  void SetFlat(bool value);
  TButtonLayout Layout = blGlyphLeft;
  int Margin = -1;
  int NumGlyphs = 1;
  int Spacing = 4;
  bool Transparent = true;
  void Click() override;

 protected:
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  bool ClickOnMouseUp() const override { return false; }
  // A speed button follows its action's check mark as Down.
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;
  void ActionChange(TObject* sender, bool checkDefaults) override;

 private:
  void UpdateIcon();
  std::unique_ptr<TBitmap> glyph_;
  int group_index_ = 0;
};
