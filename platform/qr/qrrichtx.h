// Rich text on report bands: TQRRichText prints its own lines or the
// document of a rich-text viewer on the form, TQRDBRichText the document
// held in a memo or blob field of the current record (an RVF document, or
// plain text whose lines are paragraphs). The document is laid out to the
// component's width; with AutoStretch the band grows to show all of it.
#pragma once

#include <memory>

#include "platform/qr/qrctrls.h"

class QTextDocument;
class TCustomRichView;
class TCustomRVData;
class TRVDocData;
class TRVStyle;

class TQRCustomRichText : public TQRPrintable {
  ZOT_CLASS(TQRCustomRichText, TQRPrintable)
 public:
  explicit TQRCustomRichText(TComponent* owner);
  ~TQRCustomRichText() override;
  bool AutoStretch = false;
  void Print(int offsetX, int offsetY) override;
  int StretchHeight() override;
  void Unprepare() override;

 protected:
  // Fills `data` (whose style sheet is `style`) with what prints now;
  // false when there is nothing to print.
  virtual bool GetDocument(TRVDocData& data, TRVStyle& style) = 0;
  // Plain text as paragraphs in the component's font and alignment.
  void PlainText(const AnsiString& text, TRVDocData& data, TRVStyle& style) const;

 private:
  struct Laid;
  // The current document laid out to the width (kept from the band's
  // height check for its print).
  const Laid& Layout();
  std::unique_ptr<Laid> laid_;
};

// Its Lines as paragraphs, or the document of ParentRichView when set.
class TQRRichText : public TQRCustomRichText {
  ZOT_CLASS(TQRRichText, TQRCustomRichText)
 public:
  explicit TQRRichText(TComponent* owner);
  ~TQRRichText() override;
  TStrings* Lines() const noexcept { return lines_.get(); }
  void SetLines(TStrings* value) { lines_->Assign(value); }
  TCustomRichView* ParentRichView() const noexcept { return parent_view_; }
  void SetParentRichView(TCustomRichView* value);
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  bool GetDocument(TRVDocData& data, TRVStyle& style) override;

 private:
  std::unique_ptr<TStringList> lines_;
  TCustomRichView* parent_view_ = nullptr;
};

class TQRDBRichText : public TQRCustomRichText {
  ZOT_CLASS(TQRDBRichText, TQRCustomRichText)
 public:
  explicit TQRDBRichText(TComponent* owner) : TQRCustomRichText(owner) {}
  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  AnsiString DataField;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  bool GetDocument(TRVDocData& data, TRVStyle& style) override;

 private:
  TDataSet* dataset_ = nullptr;
};
