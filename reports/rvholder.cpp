/*
 * Builds the two rich-text views over one style sheet, gives both the same load and save options,
 * and frees all three together.
 */
#include "reports/rvholder.h"

#include "platform/rtl/classinfo.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"

ZOT_CLASS_INFO(TRichViewHolder) {}

namespace {

void Prepare(TRichView* view, TRVStyle* style) {
  view->SetStyle(style);
  view->Options << rvoTagsArePChars;
  view->RVFOptions << rvfoSaveBack << rvfoLoadBack << rvfoSaveTextStyles << rvfoSaveParaStyles << rvfoSaveLayout
                   << rvfoLoadLayout;
}

}  // namespace

TRichViewHolder::TRichViewHolder(TComponent* owner) : TComponent(owner) { initHolder(); }

void TRichViewHolder::initHolder() {
  style_ = new TRVStyle(nullptr);
  src_ = new TRichView(nullptr);
  Prepare(src_, style_);
  // Styles of a loaded template are merged into the shared sheet.
  src_->RVFTextStylesReadMode = rvf_sInsertMerge;
  // Merge mode is set for src_ alone; dest_ keeps its default reading modes.
  src_->RVFParaStylesReadMode = rvf_sInsertMerge;
  dest_ = new TRichView(nullptr);
  Prepare(dest_, style_);
}

TRichViewHolder::~TRichViewHolder() {
  // Both views were given style_ in Prepare, so the sheet must outlive them and goes last.
  delete src_;
  delete dest_;
  delete style_;
}
