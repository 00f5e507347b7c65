// Export filters (text, xlsx, RTF), the filter library and the filter
// components. Files are written whole to a temporary file and renamed.
#include "platform/qr/qrexport.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/os/atomicfile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TQRTextFilter) {}
ZOT_CLASS_INFO(TQRExcelFilter) {}
ZOT_CLASS_INFO(TQRRTFFilter) {}

namespace {

// Each Finish ends here, so a failed write reaches the caller as EFCreateError with the target's
// name.
void WriteWhole(const AnsiString& fileName, std::string_view bytes) {
  if (!os::AtomicWriteFile(fileName, bytes)) throw EFCreateError(Format("Cannot create file %s", {fileName}));
}

// Width of a text in character columns of the text export.
int Columns(int tenthsMM) { return static_cast<int>(std::lround(tenthsMM / double(TQRAsciiExportFilter::kColumnWidth))); }

// UTF-8 length in characters (the text export counts characters, not bytes).
int CharCount(std::string_view cp1251) { return static_cast<int>(cp1251.size()); }

}  // namespace

// Items whose tops lie within half a line of the line's first item belong to
// that line.
std::vector<TQRExportFilter::Line> TQRExportFilter::GroupLines(const std::vector<TQRPageItem>& items) {
  // Sorts a copy, because the page holds its items in print order. Both sorts are stable, so items
  // at the same position keep that order.
  std::vector<TQRPageItem> sorted = items;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TQRPageItem& a, const TQRPageItem& b) { return a.Y < b.Y; });
  std::vector<Line> lines;
  for (const TQRPageItem& it : sorted) {
    // Half the item's font height in 0.1 mm, but at least 5. A 10 point font gives 17: after a
    // first item at 100, one at 115 joins the line and one at 118 starts a new one. The distance
    // is taken from the line's first item, so a slow downward drift cannot chain many rows
    // together.
    int tolerance = std::max(5, static_cast<int>(it.Font.Size * 254.0 / 72.0 / 2));
    if (lines.empty() || it.Y - lines.back().Y > tolerance)
      lines.push_back({it.Y, {}});
    lines.back().Items.push_back(it);
  }
  for (Line& l : lines)
    std::stable_sort(l.Items.begin(), l.Items.end(),
                     [](const TQRPageItem& a, const TQRPageItem& b) { return a.X < b.X; });
  return lines;
}

// ---------------------------------------------------------------------------
// Text

void TQRAsciiExportFilter::EndPage() {
  for (const Line& line : GroupLines(page_)) {
    std::string text;  // cp1251, one byte a character
    for (const TQRPageItem& it : line.Items) {
      int len = CharCount(it.Text);
      // Left-aligned texts start at their column; the others are placed back from their right edge
      // or middle. With the right edge at column 40, a text of 7 characters starts at 33.
      int start = Columns(it.X);
      if (it.Align == qtaRight)
        start = Columns(it.X + it.W) - len;
      else if (it.Align == qtaCenter)
        start = Columns(it.X + it.W / 2) - len / 2;
      // A text longer than the room to its left would give a negative start, which would turn into
      // a huge size in the resize below.
      start = std::max(start, 0);
      // Never run two texts together.
      if (!text.empty() && start <= static_cast<int>(text.size())) start = static_cast<int>(text.size()) + 1;
      // The start now lies at or beyond the end of the text, so this only pads with spaces and
      // never cuts.
      text.resize(static_cast<std::size_t>(start), ' ');
      text += it.Text;
    }
    // Converted only when the line is complete, because the column arithmetic needs one byte for
    // each character.
    out_ += Utf8FromAnsi(text);
    out_ += "\r\n";
  }
  // A blank line ends each page.
  out_ += "\r\n";
}

void TQRAsciiExportFilter::Finish() { WriteWhole(FileName, out_); }

// ---------------------------------------------------------------------------
// Spreadsheet

namespace {

// A printed number ("1 234,50", "-12.5") as a double; false for other text.
bool ParseNumber(std::string_view text, double& value) {
  std::string s;
  for (char c : text) {
    // The thousand separator is dropped only when it differs from the decimal one; otherwise the
    // decimal point would be lost.
    if (c == ' ' || c == '\xA0' || (FormatSettings.ThousandSeparator && c == FormatSettings.ThousandSeparator &&
                                    FormatSettings.ThousandSeparator != FormatSettings.DecimalSeparator))
      continue;
    s += c == FormatSettings.DecimalSeparator ? '.' : c;
  }
  if (s.empty() || s.size() > 40) return false;
  // Keeps out forms that strtod would accept, such as exponents, hexadecimal numbers and "inf".
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The whole string must be consumed: for "1-2" strtod stops after the 1, so the text stays a
  // text.
  return end && *end == 0 && std::isfinite(value);
}

}  // namespace

void TQRXLSXExportFilter::Finish() {
  // Columns: the distinct left positions of all texts, to the millimetre.
  std::map<int, int> columns;
  // The key is the left position in whole millimetres: 105 and 109 share key 10, while 112 gets
  // key 11. The map is sorted, so numbering its entries in order gives columns from left to right.
  for (const auto& page : lines_)
    for (const Line& l : page)
      for (const TQRPageItem& it : l.Items) columns[it.X / 10] = 0;
  int index = 0;
  for (auto& [x, col] : columns) col = index++;

  // The workbook library writes to a named file, so the workbook is built in a temporary one, read
  // back and then written to the target in one step.
  char tmpl[] = "/tmp/zotxlsxXXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) throw EFCreateError(Format("Cannot create file %s", {FileName}));
  close(fd);
  std::string tmp = tmpl;
  lxw_workbook* wb = workbook_new(tmp.c_str());
  if (!wb) {
    unlink(tmp.c_str());
    throw EFCreateError(Format("Cannot create file %s", {FileName}));
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  // Column widths in characters: at least 8, otherwise the longest text plus one, up to 60.
  std::vector<int> widths(columns.size(), 8);
  lxw_row_t row = 0;
  for (const auto& page : lines_)
    for (const Line& l : page) {
      for (const TQRPageItem& it : l.Items) {
        auto col = static_cast<lxw_col_t>(columns[it.X / 10]);
        lxw_format* fmt = it.Font.Style.Contains(fsBold) ? bold : nullptr;
        double number;
        if (ParseNumber(it.Text, number))
          worksheet_write_number(ws, row, col, number, fmt);
        else
          worksheet_write_string(ws, row, col, Utf8FromAnsi(it.Text).c_str(), fmt);
        widths[col] = std::max(widths[col], std::min(60, static_cast<int>(it.Text.size()) + 1));
      }
      // Rows run on across pages, so the whole report lands on one sheet.
      ++row;
    }
  for (std::size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);
  // Closing is what writes the file and frees the workbook, so the bytes can be read only
  // afterwards.
  lxw_error err = workbook_close(wb);
  std::string bytes;
  bool ok = err == LXW_NO_ERROR && os::ReadNativeFile(tmp, bytes);
  // Removed before the check, so the temporary file is gone on failure too.
  unlink(tmp.c_str());
  if (!ok) throw EFCreateError(Format("Cannot create file %s", {FileName}));
  WriteWhole(FileName, bytes);
}

// ---------------------------------------------------------------------------
// RTF

namespace {

// There are 1440 twips and 254 tenths of a millimetre to the inch: a paper width of 2100 gives
// 11906.
int Twips(int tenthsMM) { return static_cast<int>(std::lround(tenthsMM * 1440.0 / 254.0)); }

void AppendEscaped(std::string& out, std::string_view cp1251) {
  static const char* hex = "0123456789abcdef";
  for (char ch : cp1251) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += ch;
    } else if (c >= 0x80) {
      // Bytes from 0x80 up are written as hex escapes, for example \'c0, and are read in the code
      // page 1251 that Start declares. Control characters other than the line break are dropped.
      out += "\\'";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == '\n') {
      out += "\\line ";
    } else if (c >= 0x20) {
      out += ch;
    }
  }
}

}  // namespace

void TQRRTFExportFilter::Start(int paperWidth, int paperHeight) {
  TQRExportFilter::Start(paperWidth, paperHeight);
  out_ = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n";
  // Zero margins make paragraph positions count from the paper's edge, as the items' positions do.
  out_ += Format("\\paperw%d\\paperh%d\\margl0\\margr0\\margt0\\margb0\n", {Twips(paperWidth), Twips(paperHeight)});
}

void TQRRTFExportFilter::NewPage() {
  // The break goes only between pages, so the document does not begin with an empty one.
  if (pages_++ > 0) out_ += "\\page\n";
  page_.clear();
}

void TQRRTFExportFilter::EndPage() {
  int bottom = 0;
  for (const Line& line : GroupLines(page_)) {
    // Resets the paragraph and character settings, so the previous line's tab stops do not carry
    // over.
    out_ += "\\pard\\plain";
    // Tab stops where the texts sit (right- and centre-aligned texts at
    // their right edge and middle).
    std::vector<std::pair<int, const char*>> stops;
    for (const TQRPageItem& it : line.Items) {
      if (it.Align == qtaRight)
        stops.emplace_back(Twips(it.X + it.W), "\\tqr");
      else if (it.Align == qtaCenter)
        stops.emplace_back(Twips(it.X + it.W / 2), "\\tqc");
      else
        stops.emplace_back(Twips(it.X), "");
    }
    int last = -1;
    for (auto& [pos, kind] : stops) {
      // Each text is reached by one tab, so each needs a stop of its own: two texts at 500 get
      // stops 500 and 501.
      if (pos <= last) pos = last + 1;  // tab stops must increase
      out_ += Format("%s\\tx%d", {kind, pos});
      last = pos;
    }
    // The gap to the estimated end of the previous line becomes space before the paragraph: a line
    // at 300 after a bottom of 250 gives 50 tenths, or 283 twips. Overlapping lines get 0.
    out_ += Format("\\sb%d\\sa0 ", {Twips(std::max(0, line.Y - bottom))});
    int height = 0;
    for (const TQRPageItem& it : line.Items) {
      out_ += "{";
      if (it.Font.Style.Contains(fsBold)) out_ += "\\b";
      if (it.Font.Style.Contains(fsItalic)) out_ += "\\i";
      if (it.Font.Style.Contains(fsUnderline)) out_ += "\\ul";
      // Font sizes are in half points, so 10 points are written as 20.
      out_ += Format("\\fs%d \\tab ", {static_cast<int>(std::lround(it.Font.Size * 2))});
      AppendEscaped(out_, it.Text);
      out_ += "}";
      // Estimates the line height as 1.2 times the font size, 42 tenths for 10 points.
      height = std::max(height, static_cast<int>(it.Font.Size * 254.0 / 72.0 * 1.2));
    }
    out_ += "\\par\n";
    bottom = line.Y + height;
  }
}

void TQRRTFExportFilter::Finish() {
  // Closes the group opened in Start.
  out_ += "}\n";
  WriteWhole(FileName, out_);
}

// ---------------------------------------------------------------------------
// Library and components

void TQRExportFilterLibrary::Add(TQRExportFilterEntry entry) {
  // The first entry with a name wins, so several filter components of one kind add the format only
  // once.
  for (const auto& e : entries_)
    if (e.Name == entry.Name) return;
  entries_.push_back(std::move(entry));
}

AnsiString TQRExportFilterLibrary::SaveDialogFilter() const {
  AnsiString s;
  for (const auto& e : entries_) {
    if (!s.empty()) s += "|";
    // Each entry gives a label and a pattern, such as "Name (*.txt)|*.txt", joined by bars in the
    // order of registration.
    s += e.Name + " (*." + e.Extension + ")|*." + e.Extension;
  }
  return s;
}

TQRExportFilterLibrary& QRExportFilterLibrary() {
  static TQRExportFilterLibrary lib;
  return lib;
}

template <class F>
static void AddFilter(std::string_view name, std::string_view ext) {
  // The library stores a factory rather than a filter; each call makes a new filter for the given
  // file, which the caller owns.
  QRExportFilterLibrary().Add({AnsiString(name), AnsiString(ext),
                               [](const AnsiString& file) { return std::make_unique<F>(file); }});
}

TQRTextFilter::TQRTextFilter(TComponent* owner) : TComponent(owner) {
  // Creating the component is what registers its format, so a program offers only the formats
  // whose components it has created.
  AddFilter<TQRAsciiExportFilter>(qr::kTextFilterName, "txt");
}
TQRExcelFilter::TQRExcelFilter(TComponent* owner) : TComponent(owner) {
  AddFilter<TQRXLSXExportFilter>(qr::kExcelFilterName, "xlsx");
}
TQRRTFFilter::TQRRTFFilter(TComponent* owner) : TComponent(owner) {
  AddFilter<TQRRTFExportFilter>(qr::kRTFFilterName, "rtf");
}
