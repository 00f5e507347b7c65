// Banded reports: the report (TQuickRep) with its page setup, options and
// printer settings, its bands (title, page header and footer, column header,
// detail, group header and footer, sub-detail, summary, child bands), the
// composite report, and the preparation that lays the bands out on pages of
// a TQRPrinter. Reports are controls: bands sit on the report, printable
// components on the bands, and form files hold them like any other form.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/qr/qrprntr.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/printers.h"

class TDataSet;
class TQREvaluator;
class TQRExportFilter;
class TQRPrintable;
class TQRCustomBand;
class TCustomQuickRep;
class TQRCompositeReport;

ZOT_ENUM(TQRBandType, rbTitle, rbPageHeader, rbDetail, rbPageFooter, rbSummary, rbGroupHeader, rbGroupFooter,
         rbSubDetail, rbColumnHeader, rbOverlay, rbChild);
ZOT_ENUM(TQROption, FirstPageHeader, LastPageFooter, Compression);
ZOT_SET(TQROptions, TQROption);

ZOT_EVENT(TQRReportBeforePrintEvent, (TCustomQuickRep * Sender, bool& PrintReport));
ZOT_EVENT(TQRNotifyOperationEvent, (TObject * Sender));
ZOT_EVENT(TQROnNeedDataEvent, (TObject * Sender, bool& MoreData));
ZOT_EVENT(TQRBandBeforePrintEvent, (TQRCustomBand * Sender, bool& PrintBand));
ZOT_EVENT(TQRBandAfterPrintEvent, (TQRCustomBand * Sender, bool BandPrinted));

// Lines around a band or a printable.
class TQRFrame : public TPersistent {
  ZOT_CLASS(TQRFrame, TPersistent)
 public:
  void Assign(TPersistent* source) override;
  bool DrawTop = false, DrawBottom = false, DrawLeft = false, DrawRight = false;
  TColor Color = clBlack;
  int Width = 1;  // pixels
  bool AnyFrame() const noexcept { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};

// Page setup in millimetres.
class TQRPage : public TPersistent {
  ZOT_CLASS(TQRPage, TPersistent)
 public:
  void Assign(TPersistent* source) override;
  TPrinterOrientation Orientation = poPortrait;
  double Width = 210, Length = 297;  // the paper, portrait
  double TopMargin = 10, BottomMargin = 10, LeftMargin = 10, RightMargin = 10;
  int Columns = 1;
  double ColumnSpace = 0;
  // Paper size as oriented, in 0.1 mm.
  int PaperWidth() const;
  int PaperHeight() const;
};

class TQRPrinterSettings : public TPersistent {
  ZOT_CLASS(TQRPrinterSettings, TPersistent)
 public:
  void Assign(TPersistent* source) override;
  int Copies = 1;
  int FirstPage = 0, LastPage = 0;  // 0: all
  int PrinterIndex = -1;
};

// Screen pixels of the report's design (96 per inch) to 0.1 mm.
inline int QRPixelsToTenths(int px) { return static_cast<int>((px * 254LL + 48) / 96); }

// The panel base of reports and bands.
class TQRBasePanel : public TCustomPanel {
  ZOT_CLASS(TQRBasePanel, TCustomPanel)
 public:
  explicit TQRBasePanel(TComponent* owner);
  ~TQRBasePanel() override;
  TQRFrame* Frame() const noexcept { return frame_.get(); }
  void SetFrame(TQRFrame* value) { frame_->Assign(value); }

 private:
  std::unique_ptr<TQRFrame> frame_;
};

// ---------------------------------------------------------------------------
class TQRCustomBand : public TQRBasePanel {
  ZOT_CLASS(TQRCustomBand, TQRBasePanel)
 public:
  explicit TQRCustomBand(TComponent* owner);
  ~TQRCustomBand() override;

  TQRBandType BandType() const noexcept { return band_type_; }
  virtual void SetBandType(TQRBandType value) { band_type_ = value; }
  bool ForceNewPage = false;
  // The report this band belongs to (its nearest report parent).
  TCustomQuickRep* ParentReport() const;
  // The child band that prints right after this one, if any.
  TQRCustomBand* ChildBand() const;
  TQRBandBeforePrintEvent BeforePrint;
  TQRBandAfterPrintEvent AfterPrint;

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  TQRBandType band_type_ = rbDetail;
};

class TQRBand : public TQRCustomBand {
  ZOT_CLASS(TQRBand, TQRCustomBand)
 public:
  explicit TQRBand(TComponent* owner) : TQRCustomBand(owner) {}
};

class TQRChildBand : public TQRCustomBand {
  ZOT_CLASS(TQRChildBand, TQRCustomBand)
 public:
  explicit TQRChildBand(TComponent* owner);
  TQRCustomBand* ParentBand() const noexcept { return parent_band_; }
  void SetParentBand(TQRCustomBand* value);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TQRCustomBand* parent_band_ = nullptr;
};

// A group header: prints when the value of Expression changes (and at the
// start); its FooterBand prints at the end of every group.
class TQRGroup : public TQRCustomBand {
  ZOT_CLASS(TQRGroup, TQRCustomBand)
 public:
  explicit TQRGroup(TComponent* owner);
  AnsiString Expression;
  TQRCustomBand* FooterBand() const noexcept { return footer_; }
  void SetFooterBand(TQRCustomBand* value);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TQRCustomBand* footer_ = nullptr;
};

// A detail band over its own data set, printed in full for every record of
// its master (the report or another sub-detail).
class TQRSubDetail : public TQRCustomBand {
  ZOT_CLASS(TQRSubDetail, TQRCustomBand)
 public:
  explicit TQRSubDetail(TComponent* owner);
  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  TComponent* Master() const noexcept { return master_; }
  void SetMaster(TComponent* value);
  TQRCustomBand* HeaderBand() const noexcept { return header_; }
  void SetHeaderBand(TQRCustomBand* value);
  TQRCustomBand* FooterBand() const noexcept { return footer_; }
  void SetFooterBand(TQRCustomBand* value);
  bool PrintIfEmpty = true;
  TQROnNeedDataEvent OnNeedData;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataset_ = nullptr;
  TComponent* master_ = nullptr;
  TQRCustomBand* header_ = nullptr;
  TQRCustomBand* footer_ = nullptr;
};

// A band printed once for every string of Items, for each record of its
// master (the report, or a sub-detail). While it prints, an expression of
// the report that names the band (a TQRExpr with Expression "QRStringsBand1")
// reads the current string.
class TQRStringsBand : public TQRCustomBand {
  ZOT_CLASS(TQRStringsBand, TQRCustomBand)
 public:
  explicit TQRStringsBand(TComponent* owner);
  ~TQRStringsBand() override;
  TStrings* Items() const noexcept { return items_.get(); }
  void SetItems(TStrings* value) { items_->Assign(value); }
  TComponent* Master() const noexcept { return master_; }
  void SetMaster(TComponent* value);
  // The string being printed and its index; "" and -1 outside a print.
  AnsiString Item() const;
  int ItemIndex() const noexcept { return item_index_; }
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TCustomQuickRep;
  std::unique_ptr<TStringList> items_;
  TComponent* master_ = nullptr;
  int item_index_ = -1;
};

// ---------------------------------------------------------------------------
class TCustomQuickRep : public TQRBasePanel {
  ZOT_CLASS(TCustomQuickRep, TQRBasePanel)
 public:
  explicit TCustomQuickRep(TComponent* owner);
  ~TCustomQuickRep() override;

  TDataSet* DataSet() const noexcept { return dataset_; }
  void SetDataSet(TDataSet* value);
  const AnsiString& ReportTitle() const noexcept { return title_; }
  void SetReportTitle(const AnsiString& value) { title_ = value; }
  TStrings* Description() const noexcept { return description_.get(); }
  void SetDescription(TStrings* value) { description_->Assign(value); }
  TQRPage* Page() const noexcept { return page_.get(); }
  void SetPage(TQRPage* value) { page_->Assign(value); }
  TQRPrinterSettings* PrinterSettings() const noexcept { return printer_settings_.get(); }
  void SetPrinterSettings(TQRPrinterSettings* value) { printer_settings_->Assign(value); }
  TQROptions Options{FirstPageHeader, LastPageFooter};

  TQRState State() const noexcept { return state_; }
  void SetState(TQRState value) { state_ = value; }
  // The prepared pages (made on first use, owned by the report).
  TQRPrinter* QRPrinter();
  // The page being laid out (1-based) and the record being printed.
  int PageNumber() const noexcept { return page_number_; }
  int RecordNumber() const noexcept { return record_number_; }
  int RecordCount() const noexcept { return record_count_; }

  // Lays the report out on the pages of QRPrinter() (cleared first).
  void Prepare();
  // Prepares into the preview window (the registered preview class, else
  // the pack's own) and returns when that window closes.
  void Preview();
  void PreviewModal() { Preview(); }
  // Prepares and prints on the program's printer.
  void Print();
  // The printer dialog; its choices go into PrinterSettings.
  void PrinterSetup();
  void NewPage();
  void NewColumn() { NewPage(); }
  void ResetPageFooterSize() {}
  // Prepares the report afresh and exports its pages through the filter.
  void ExportToFilter(TQRExportFilter* filter);

  // The data sets expressions of this report resolve against: the report's
  // and its sub-details'.
  TList* AllDataSets();
  // Readies an evaluator for this report's expressions: its data sets, and
  // the names of its strings bands (each the band's current string).
  void SetupEvaluator(TQREvaluator& evaluator);

  TQRReportBeforePrintEvent BeforePrint;
  TNotifyEvent AfterPrint;
  TNotifyEvent AfterPreview;
  TQROnNeedDataEvent OnNeedData;
  TQRNotifyOperationEvent OnStartPage;
  TQRNotifyOperationEvent OnEndPage;

  void Notification(TComponent* component, TOperation operation) override;

  // Layout entry points of the bands and printables (during preparation).
  TQRPreparedPage* CurrentPage();
  // The report's fonts and printables are read through these while printing.
  // Lays the report onto `printer` continuing its pages (composite reports).
  void CreatePages(TQRPrinter* printer, bool startNewPage);

 private:
  friend class TQRCompositeReport;
  struct Layout;
  void PrintBand(Layout& L, TQRCustomBand* band);
  void StartPage(Layout& L);
  void EndPage(Layout& L, bool last);
  void PrintDetailOf(Layout& L, TComponent* master);
  void Aggregate(Layout& L, TComponent* master);
  int BandHeight(TQRCustomBand* band);
  void PrepareComponents(Layout& L);
  void UnprepareComponents(Layout& L);

  TDataSet* dataset_ = nullptr;
  AnsiString title_;
  std::unique_ptr<TStringList> description_;
  std::unique_ptr<TQRPage> page_;
  std::unique_ptr<TQRPrinterSettings> printer_settings_;
  std::unique_ptr<TQRPrinter> printer_;
  std::unique_ptr<TList> all_datasets_;
  TQRState state_ = qrAvailable;
  int page_number_ = 0;
  int record_number_ = 0;
  int record_count_ = 0;
  Layout* layout_ = nullptr;
  bool previewing_ = false;
};

class TQuickRep : public TCustomQuickRep {
  ZOT_CLASS(TQuickRep, TCustomQuickRep)
 public:
  explicit TQuickRep(TComponent* owner) : TCustomQuickRep(owner) {}
};

// ---------------------------------------------------------------------------
// Several reports printed as one: OnAddReports fills Reports() before every
// preparation.
class TQRCompositeReport : public TComponent {
  ZOT_CLASS(TQRCompositeReport, TComponent)
 public:
  explicit TQRCompositeReport(TComponent* owner);
  ~TQRCompositeReport() override;

  // The reports of the composite, in print order (TCustomQuickRep*).
  TList* Reports() const noexcept { return reports_.get(); }
  const AnsiString& ReportTitle() const noexcept { return title_; }
  void SetReportTitle(const AnsiString& value) { title_ = value; }
  TQROptions Options{FirstPageHeader, LastPageFooter};
  TQRPrinterSettings* PrinterSettings() const noexcept { return printer_settings_.get(); }
  void SetPrinterSettings(TQRPrinterSettings* value) { printer_settings_->Assign(value); }
  // Each report after the first starts on a new page (else it follows on).
  bool NewPageForEachReport = false;

  TQRState State() const noexcept { return state_; }
  void SetState(TQRState value) { state_ = value; }
  TQRPrinter* QRPrinter();

  virtual void Prepare();
  virtual void Preview();
  virtual void Print();
  void PrinterSetup();

  TNotifyEvent OnAddReports;
  TNotifyEvent OnFinished;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void CollectReports();
  std::unique_ptr<TList> reports_;
  AnsiString title_;
  std::unique_ptr<TQRPrinterSettings> printer_settings_;
  std::unique_ptr<TQRPrinter> printer_;
  TQRState state_ = qrAvailable;
  bool previewing_ = false;
};

// Registers the report pack's component classes for form files.
void RegisterQRClasses();

namespace qr {
inline constexpr std::string_view kReportBusy = "Report is being prepared";
}
