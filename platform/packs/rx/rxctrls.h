// The RX label: TRxCustomLabel, a label with a shadow under its text (the
// base of the status labels), and TRxLabel, which publishes it.
#pragma once

#include "platform/vcl/controls.h"

ZOT_ENUM(TShadowPosition, spLeftTop, spLeftBottom, spRightBottom, spRightTop);

class TRxCustomLabel : public TGraphicControl {
  ZOT_CLASS(TRxCustomLabel, TGraphicControl)
 public:
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  bool WordWrap() const noexcept { return word_wrap_; }
  void SetWordWrap(bool value);
  bool Transparent() const noexcept { return transparent_; }
  void SetTransparent(bool value);
  bool ShowAccelChar = true;
  bool ShowFocus = false;
  TColor ShadowColor() const noexcept { return shadow_color_; }
  void SetShadowColor(TColor value);
  // Offset of the shadow in pixels (0: none).
  int ShadowSize() const noexcept { return shadow_size_; }
  void SetShadowSize(int value);
  TShadowPosition ShadowPos() const noexcept { return shadow_pos_; }
  void SetShadowPos(TShadowPosition value);
  // The caption as shown (accelerator marks removed).
  AnsiString DisplayText() const;

 protected:
  explicit TRxCustomLabel(TComponent* owner);
  void SetTextValue(const AnsiString& value) override;
  void FontChanged() override;

 private:
  void UpdateLabel();
  TAlignment alignment_ = taLeftJustify;
  bool auto_size_ = true;
  bool word_wrap_ = false;
  bool transparent_ = false;
  TColor shadow_color_ = clBtnHighlight;
  int shadow_size_ = 1;
  TShadowPosition shadow_pos_ = spLeftTop;
};

class TRxLabel : public TRxCustomLabel {
  ZOT_CLASS(TRxLabel, TRxCustomLabel)
 public:
  explicit TRxLabel(TComponent* owner) : TRxCustomLabel(owner) {}
};
