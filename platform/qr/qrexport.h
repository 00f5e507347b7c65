// Export filters of prepared reports and their library. A filter receives
// the texts of every page in reading order and writes a file that an office
// suite opens: plain text (UTF-8, columns kept with blanks), a spreadsheet
// (.xlsx through libxlsxwriter, numbers as numbers) and RTF (tab stops at the
// texts' positions). The filter components register their filter in the
// library when created, once each, so the library's order is the order in
// which the program first creates them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/qr/qrprntr.h"
#include "platform/rtl/component.h"

class TQRExportFilter {
 public:
  explicit TQRExportFilter(AnsiString fileName) : FileName(std::move(fileName)) {}
  virtual ~TQRExportFilter() = default;
  // The paper of the first page, 0.1 mm.
  virtual void Start(int paperWidth, int paperHeight) {
    PaperWidth = paperWidth;
    PaperHeight = paperHeight;
  }
  virtual void NewPage() {}
  virtual void TextOut(const TQRPageItem& text) = 0;
  virtual void EndPage() {}
  // Writes the file; raises EFCreateError when it cannot be written.
  virtual void Finish() = 0;

  AnsiString FileName;
  int PaperWidth = 2100, PaperHeight = 2970;

 protected:
  // The page's texts grouped into lines (same baseline band), each line
  // sorted left to right; filled between NewPage and EndPage.
  struct Line {
    int Y;
    std::vector<TQRPageItem> Items;
  };
  static std::vector<Line> GroupLines(const std::vector<TQRPageItem>& items);
};

// Plain text: one text line per printed line, columns by position.
class TQRAsciiExportFilter : public TQRExportFilter {
 public:
  using TQRExportFilter::TQRExportFilter;
  void NewPage() override { page_.clear(); }
  void TextOut(const TQRPageItem& text) override { page_.push_back(text); }
  void EndPage() override;
  void Finish() override;
  // Width of one character column, 0.1 mm.
  static constexpr int kColumnWidth = 20;

 private:
  std::vector<TQRPageItem> page_;
  std::string out_;
};

// Spreadsheet: one row per printed line, one column per distinct position.
class TQRXLSXExportFilter : public TQRExportFilter {
 public:
  using TQRExportFilter::TQRExportFilter;
  void NewPage() override { page_.clear(); }
  void TextOut(const TQRPageItem& text) override { page_.push_back(text); }
  void EndPage() override { lines_.push_back(GroupLines(page_)); }
  void Finish() override;

 private:
  std::vector<TQRPageItem> page_;
  std::vector<std::vector<Line>> lines_;
};

// RTF: one paragraph per printed line with tab stops, a page break per page.
class TQRRTFExportFilter : public TQRExportFilter {
 public:
  using TQRExportFilter::TQRExportFilter;
  void Start(int paperWidth, int paperHeight) override;
  void NewPage() override;
  void TextOut(const TQRPageItem& text) override { page_.push_back(text); }
  void EndPage() override;
  void Finish() override;

 private:
  std::vector<TQRPageItem> page_;
  std::string out_;
  int pages_ = 0;
};

// The library of export filters, in registration order.
struct TQRExportFilterEntry {
  AnsiString Name;       // "Text file"
  AnsiString Extension;  // "txt"
  std::function<std::unique_ptr<TQRExportFilter>(const AnsiString& fileName)> Create;
};
class TQRExportFilterLibrary {
 public:
  // Adds the filter unless one of that name is registered.
  void Add(TQRExportFilterEntry entry);
  int Count() const noexcept { return static_cast<int>(entries_.size()); }
  const TQRExportFilterEntry& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  // The save dialog's filter: "Name (*.ext)|*.ext" entries joined with "|".
  AnsiString SaveDialogFilter() const;

 private:
  std::vector<TQRExportFilterEntry> entries_;
};
TQRExportFilterLibrary& QRExportFilterLibrary();

// The filter components: creating one registers its filter.
class TQRTextFilter : public TComponent {
  ZOT_CLASS(TQRTextFilter, TComponent)
 public:
  explicit TQRTextFilter(TComponent* owner);
};
class TQRExcelFilter : public TComponent {
  ZOT_CLASS(TQRExcelFilter, TComponent)
 public:
  explicit TQRExcelFilter(TComponent* owner);
};
class TQRRTFFilter : public TComponent {
  ZOT_CLASS(TQRRTFFilter, TComponent)
 public:
  explicit TQRRTFFilter(TComponent* owner);
};

namespace qr {
inline constexpr std::string_view kTextFilterName = "Text file";
inline constexpr std::string_view kExcelFilterName = "Excel spreadsheet";
inline constexpr std::string_view kRTFFilterName = "Rich text";
}  // namespace qr
