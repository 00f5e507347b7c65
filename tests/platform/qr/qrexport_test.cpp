// Export filters: the library's order and save-dialog filter, and each
// filter's file read back by another tool (the text as UTF-8, the xlsx
// unzipped and its XML checked, the RTF through unrtf).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/qr/qrexport.h"
#include "platform/rtl/ansistring.h"
#include "tests/platform/qr/qrfixture.h"

namespace {

using qrtest::Count;
using qrtest::Shell;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class QRExport : public qrtest::ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // The order in which the preview window creates its filter components.
    TQRTextFilter text(nullptr);
    TQRExcelFilter excel(nullptr);
    TQRRTFFilter rtf(nullptr);
    MakeTable(6, 2);
    MakeReport();
    Add<TQRLabel>(summary, 400, 2)->SetCaption(AnsiFromUtf8("Итого по книге"));
  }
  // Exports through the library entry of that extension.
  std::string Export(const std::string& ext) {
    std::string file = Path("out." + ext);
    auto& lib = QRExportFilterLibrary();
    for (int i = 0; i < lib.Count(); ++i)
      if (lib.Entry(i).Extension == ext) {
        auto filter = lib.Entry(i).Create(file);
        report->ExportToFilter(filter.get());
        return file;
      }
    ADD_FAILURE() << "no filter for " << ext;
    return file;
  }
};

TEST_F(QRExport, LibraryOrderAndDialogFilter) {
  TQRTextFilter again(nullptr);  // a second component adds nothing
  auto& lib = QRExportFilterLibrary();
  ASSERT_EQ(lib.Count(), 3);
  EXPECT_EQ(lib.Entry(0).Extension, "txt");
  EXPECT_EQ(lib.Entry(1).Extension, "xlsx");
  EXPECT_EQ(lib.Entry(2).Extension, "rtf");
  EXPECT_EQ(lib.SaveDialogFilter(),
            "Text file (*.txt)|*.txt|Excel spreadsheet (*.xlsx)|*.xlsx|Rich text (*.rtf)|*.rtf");
}

TEST_F(QRExport, TextFile) {
  std::string text = ReadFile(Export("txt"));
  EXPECT_NE(text.find("Ledger title"), std::string::npos);
  EXPECT_NE(text.find("Total 1: 6\r\n"), std::string::npos);
  EXPECT_NE(text.find("Grand total: 21 in 6 entries"), std::string::npos);
  EXPECT_NE(text.find("Итого по книге"), std::string::npos);  // UTF-8
  // The amount column is right-aligned: its last digit stays in one column.
  std::istringstream lines(text);
  std::string line;
  std::vector<std::size_t> ends;
  while (std::getline(lines, line))
    if (line.find("Entry ") != std::string::npos) ends.push_back(line.find_last_not_of(" \r"));
  ASSERT_EQ(ends.size(), 6u);
  for (std::size_t e : ends) EXPECT_EQ(e, ends[0]);
  EXPECT_EQ(Count(text, "Entry "), 6);
}

TEST_F(QRExport, Spreadsheet) {
  std::string file = Export("xlsx");
  std::string list = Shell("unzip -l " + file);
  ASSERT_NE(list.find("xl/worksheets/sheet1.xml"), std::string::npos) << list;
  std::string strings = Shell("unzip -p " + file + " xl/sharedStrings.xml");
  std::string sheet = Shell("unzip -p " + file + " xl/worksheets/sheet1.xml");
  EXPECT_NE(strings.find("<t>Entry 6</t>"), std::string::npos);
  EXPECT_NE(strings.find("Total 2: 15"), std::string::npos);
  EXPECT_NE(strings.find("Итого по книге"), std::string::npos);
  // Amounts are numbers in the cells of one column.
  for (int v = 1; v <= 6; ++v) EXPECT_NE(sheet.find("<v>" + std::to_string(v) + "</v>"), std::string::npos) << v;
  EXPECT_EQ(Count(sheet, "<row "), Count(ReadFile(Export("txt")), "\r\n") - Count(ReadFile(Export("txt")), "\r\n\r\n"));
}

TEST_F(QRExport, RichText) {
  std::string file = Export("rtf");
  std::string raw = ReadFile(file);
  EXPECT_EQ(raw.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  EXPECT_EQ(Count(raw, "{"), Count(raw, "}"));
  EXPECT_NE(raw.find("\\'c8\\'f2\\'ee\\'e3\\'ee"), std::string::npos);  // "Итого" in cp1251
  std::string text = Shell("unrtf --text " + file + " 2>/dev/null");
  EXPECT_NE(text.find("Ledger title"), std::string::npos) << text;
  EXPECT_NE(text.find("Total 1: 6"), std::string::npos);
  EXPECT_NE(text.find("Grand total: 21 in 6 entries"), std::string::npos);
  EXPECT_EQ(Count(text, "Entry "), 6);
}

// A file that cannot be written raises instead of reporting success.
TEST_F(QRExport, UnwritableTarget) {
  TQRAsciiExportFilter filter(Path("missing/dir/out.txt"));
  EXPECT_THROW(report->ExportToFilter(&filter), EFCreateError);
}

}  // namespace
