// Printable report components: labels, data-field texts, expressions,
// system data, memos, pictures (fixed and from a data field) and shapes.
// The report prepares them before a run, calls Print with the band's place
// on the page for every print of their band, and unprepares them after.
#pragma once

#include <memory>

#include "platform/qr/quickrpt.h"
#include "platform/qr/qrexpr.h"

class TField;

ZOT_EVENT(TQRLabelOnPrintEvent, (TObject * Sender, AnsiString& Value));
ZOT_ENUM(TQRSysDataType, qrsTime, qrsDate, qrsDateTime, qrsPageNumber, qrsReportTitle, qrsDetailCount,
         qrsDetailNo);
ZOT_ENUM(TQRShapeType, qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft);

class TQRPrintable : public TCustomControl {
  ZOT_CLASS(TQRPrintable, TCustomControl)
 public:
  explicit TQRPrintable(TComponent* owner);
  ~TQRPrintable() override;

  TQRFrame* Frame() const noexcept { return frame_.get(); }
  void SetFrame(TQRFrame* value) { frame_->Assign(value); }
  TAlignment Alignment() const noexcept { return alignment_; }
  virtual void SetAlignment(TAlignment value);
  // The alignment applies to the whole band width instead of the control.
  bool AlignToBand = false;

  TQRCustomBand* ParentBand() const;
  TCustomQuickRep* ParentReport() const;

  // Before a run (evaluators, field links) and after it.
  virtual void Prepare() {}
  virtual void Unprepare() {}
  // Adds the component to the current page; (offsetX, offsetY) is the
  // band's top-left corner on the page in 0.1 mm.
  virtual void Print(int offsetX, int offsetY);
  // Extra height the component needs beyond its design height (0.1 mm).
  virtual int StretchHeight() { return 0; }

 protected:
  // The component's rectangle on the page.
  TQRPageItem Place(int offsetX, int offsetY) const;
  TQRItemFont ItemFont() const;
  void PrintFrame(int offsetX, int offsetY);

 private:
  std::unique_ptr<TQRFrame> frame_;
  TAlignment alignment_ = taLeftJustify;
};

// A printed text: the caption (or what a descendant computes) in the font,
// alignment and colour of the component.
class TQRCustomLabel : public TQRPrintable {
  ZOT_CLASS(TQRCustomLabel, TQRPrintable)
 public:
  explicit TQRCustomLabel(TComponent* owner);
  ~TQRCustomLabel() override;
  bool AutoSize = true;
  bool AutoStretch = false;
  bool WordWrap = false;
  bool Transparent = false;
  TStrings* Lines() const noexcept { return lines_.get(); }
  void SetLines(TStrings* value) { lines_->Assign(value); }
  TQRLabelOnPrintEvent OnPrint;

  void Print(int offsetX, int offsetY) override;
  int StretchHeight() override;

 protected:
  // The text this component prints now (the caption by default).
  virtual AnsiString PrintText() { return Caption(); }
  void PrintString(AnsiString text, int offsetX, int offsetY);

 private:
  std::unique_ptr<TStringList> lines_;
};

class TQRLabel : public TQRCustomLabel {
  ZOT_CLASS(TQRLabel, TQRCustomLabel)
 public:
  explicit TQRLabel(TComponent* owner) : TQRCustomLabel(owner) {}
};

// A field of the current record; Mask formats numbers (FormatFloat) and
// dates (FormatDateTime).
class TQRDBText : public TQRCustomLabel {
  ZOT_CLASS(TQRDBText, TQRCustomLabel)
 public:
  explicit TQRDBText(TComponent* owner) : TQRCustomLabel(owner) {}
  TDataSet* DataSet() const noexcept { return dataset_; }
  virtual void SetDataSet(TDataSet* value);
  AnsiString DataField;
  AnsiString Mask;
  void Prepare() override;
  void Unprepare() override { field_ = nullptr; }
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  AnsiString PrintText() override;

 private:
  TDataSet* dataset_ = nullptr;
  TField* field_ = nullptr;
};

// The value of an expression; aggregates (SUM, COUNT...) step on every
// record of the report and restart after printing when ResetAfterPrint.
class TQRExpr : public TQRCustomLabel {
  ZOT_CLASS(TQRExpr, TQRCustomLabel)
 public:
  explicit TQRExpr(TComponent* owner);
  ~TQRExpr() override;
  AnsiString Expression;
  AnsiString Mask;
  bool ResetAfterPrint = false;
  TQREvaluator* Evaluator() const noexcept { return evaluator_.get(); }
  TQREvResult Value();
  void Prepare() override;
  void Unprepare() override;
  void Print(int offsetX, int offsetY) override;

 protected:
  AnsiString PrintText() override;

 private:
  std::unique_ptr<TQREvaluator> evaluator_;
};

class TQRSysData : public TQRCustomLabel {
  ZOT_CLASS(TQRSysData, TQRCustomLabel)
 public:
  explicit TQRSysData(TComponent* owner) : TQRCustomLabel(owner) {}
  TQRSysDataType Data = qrsTime;
  AnsiString Text;  // printed before the value

 protected:
  AnsiString PrintText() override;
};

// Several lines (Lines), wrapped to the width when WordWrap.
class TQRMemo : public TQRCustomLabel {
  ZOT_CLASS(TQRMemo, TQRCustomLabel)
 public:
  explicit TQRMemo(TComponent* owner);

 protected:
  AnsiString PrintText() override;
};

// A memo whose lines hold expressions in braces ("Total: {SUM(AMOUNT)}"),
// each replaced by its value when printed.
class TQRExprMemo : public TQRCustomLabel {
  ZOT_CLASS(TQRExprMemo, TQRCustomLabel)
 public:
  explicit TQRExprMemo(TComponent* owner);
  bool RemoveBlankLines = false;

 protected:
  AnsiString PrintText() override;
};

class TQRImage : public TQRPrintable {
  ZOT_CLASS(TQRImage, TQRPrintable)
 public:
  explicit TQRImage(TComponent* owner);
  ~TQRImage() override;
  TPicture* Picture() const noexcept { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  bool Stretch = false;
  bool Center = false;
  bool AutoSize = false;
  void Print(int offsetX, int offsetY) override;

 protected:
  void PrintGraphic(TGraphic* graphic, int offsetX, int offsetY);

 private:
  std::unique_ptr<TPicture> picture_;
};

// A picture held in a blob field (BMP or JPEG bytes).
class TQRDBImage : public TQRImage {
  ZOT_CLASS(TQRDBImage, TQRImage)
 public:
  explicit TQRDBImage(TComponent* owner) : TQRImage(owner) {}
  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  AnsiString DataField;
  void Print(int offsetX, int offsetY) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataset_ = nullptr;
};

class TQRShape : public TQRPrintable {
  ZOT_CLASS(TQRShape, TQRPrintable)
 public:
  explicit TQRShape(TComponent* owner);
  ~TQRShape() override;
  TQRShapeType Shape = qrsRectangle;
  TPen* Pen() const noexcept { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  TBrush* Brush() const noexcept { return brush_.get(); }
  void SetBrush(TBrush* value) { brush_->Assign(value); }
  void Print(int offsetX, int offsetY) override;

 private:
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
};
