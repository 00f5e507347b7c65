// The class library's printer: Printer() with BeginDoc, NewPage, EndDoc and
// a canvas over the printed page, orientation, paper size, copies and the
// list of printers, over Qt's printing. Output can go to a PDF file instead
// of a printer (SetOutputFileName), which tests and "print to file" use.
#pragma once

#include <memory>

#include "platform/rtl/stringlist.h"
#include "platform/vcl/graphics.h"

class QPrinter;

ZOT_DECLARE_EXCEPTION(EPrinter, Exception);
ZOT_ENUM(TPrinterOrientation, poPortrait, poLandscape);

class TPrinter : public TObject {
  ZOT_CLASS(TPrinter, TObject)
 public:
  TPrinter();
  ~TPrinter() override;

  // Starts a document on page 1. EPrinter "Printing in progress" when one
  // is being printed, "There is no default printer currently selected"
  // without a printer or an output file.
  void BeginDoc();
  // EPrinter "Printer is not currently printing" outside a document.
  void NewPage();
  void EndDoc();
  // Drops the document being printed (a PDF file is not left behind).
  void Abort();
  bool Printing() const noexcept { return printing_; }
  bool Aborted() const noexcept { return aborted_; }
  int PageNumber() const noexcept { return page_number_; }
  // The page's canvas; it draws while a document is printed (font sizes
  // are in points at the printer's resolution).
  TCanvas* Canvas() const noexcept { return canvas_.get(); }
  // The printable page in printer pixels, and the resolution.
  int PageWidth() const;
  int PageHeight() const;
  int PixelsPerInchX() const;
  int PixelsPerInchY() const;
  // EPrinter "Printing in progress" while a document is printed.
  TPrinterOrientation Orientation() const;
  void SetOrientation(TPrinterOrientation value);
  // Paper size in millimetres (A4 at first).
  void SetPaperSizeMM(double width, double height);
  double PaperWidthMM() const;
  double PaperHeightMM() const;
  int Copies() const;
  void SetCopies(int value);
  // The document's name in the print queue.
  AnsiString Title;
  // The installed printers ("%s on %s" names as the system lists them) and
  // the chosen one (-1: the default printer).
  TStrings* Printers();
  int PrinterIndex() const noexcept { return printer_index_; }
  void SetPrinterIndex(int value);
  TStrings* Fonts();
  // PDF output instead of a printer ("" goes back to the printer).
  void SetOutputFileName(const AnsiString& fileName);
  const AnsiString& OutputFileName() const noexcept { return output_file_; }

  // The Qt printer (dialogs configure it).
  QPrinter* Handle() const noexcept { return printer_.get(); }

 private:
  void CheckPrinting(bool printing) const;
  void StartPage();
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<TCanvas> canvas_;
  std::unique_ptr<TStringList> printers_;
  std::unique_ptr<TStringList> fonts_;
  void* painter_ = nullptr;  // QPainter while printing
  AnsiString output_file_;
  int printer_index_ = -1;
  int page_number_ = 0;
  bool printing_ = false;
  bool aborted_ = false;
};

// The program's printer, made on first use.
TPrinter* Printer();
// Replaces the program's printer; returns the previous one (the caller owns it).
TPrinter* SetPrinter(TPrinter* newPrinter);

namespace rtl {
inline constexpr std::string_view kPrinting = "Printing in progress";
inline constexpr std::string_view kNotPrinting = "Printer is not currently printing";
inline constexpr std::string_view kNoDefaultPrinter = "There is no default printer currently selected";
inline constexpr std::string_view kInvalidPrinter = "Printer selected is not valid";
}  // namespace rtl
