// The pair of rich-text documents a report run works on: `Src` holds the
// loaded template, `Dest` receives the filled report. Both share one style
// sheet, so items copied from Src to Dest keep their style numbers.
#pragma once

#include "platform/rtl/component.h"

class TRichView;
class TRVStyle;

class TRichViewHolder : public TComponent {
  ZOT_CLASS(TRichViewHolder, TComponent)
 public:
  explicit TRichViewHolder(TComponent* owner);
  ~TRichViewHolder() override;
  TRichView* Src() const noexcept { return src_; }
  TRichView* Dest() const noexcept { return dest_; }
  TRVStyle* Style() const noexcept { return style_; }

 private:
  void initHolder();
  TRichView* src_ = nullptr;
  TRichView* dest_ = nullptr;
  TRVStyle* style_ = nullptr;
};
