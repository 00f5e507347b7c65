// Shared fixture of the report tests: a temporary directory, a ledger table
// in memory and a grouped report over it, and running outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/memtable.h"
#include "platform/qr/qrctrls.h"
#include "platform/qr/quickrpt.h"
#include "tests/common/tempdirtest.h"

namespace qrtest {

// Output of a shell command (tests run poppler-utils, unzip, unrtf).
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A ledger of `rows` entries in `groups` groups of equal size (GRP 1..groups,
// AMOUNT = row number 1..rows), with a report: page header and footer,
// title, group header and footer (with the group total), detail, summary.
class ReportTest : public TempDirTest {
 protected:
  void TearDown() override {
    report.reset();
    table.reset();
    TempDirTest::TearDown();
  }

  void MakeTable(int rows, int groups) {
    table = std::make_unique<TMemoryTable>(nullptr);
    table->SetName("Ledger");
    table->FieldDefs().Add("GRP", ftInteger);
    table->FieldDefs().Add("NAME", ftString, 20);
    table->FieldDefs().Add("AMOUNT", ftInteger);
    table->Open();
    int per = rows / groups;
    for (int i = 1; i <= rows; ++i) table->AppendRecord({(i - 1) / per + 1, "Entry " + std::to_string(i), i});
  }

  template <class T>
  T* Add(TWinControl* parent, int left, int top, int width = 150, int height = 17) {
    auto* c = new T(report.get());
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
  }
  TQRCustomBand* Band(TQRBandType type, int height, TQRCustomBand* band = nullptr) {
    if (!band) band = new TQRBand(report.get());
    band->SetParent(report.get());
    band->SetBandType(type);
    band->SetHeight(height);
    return band;
  }
  TQRExpr* Expr(TQRCustomBand* band, const char* expression, int left = 10) {
    auto* e = Add<TQRExpr>(band, left, 2, 300);
    e->Expression = expression;
    return e;
  }

  void MakeReport() {
    report = std::make_unique<TQuickRep>(nullptr);
    report->SetReportTitle("Ledger report");
    report->SetDataSet(table.get());
    pageHeader = Band(rbPageHeader, 20);
    auto* page = Add<TQRSysData>(pageHeader, 500, 2);
    page->Data = qrsPageNumber;
    page->Text = "Page ";
    title = Band(rbTitle, 30);
    Add<TQRLabel>(title, 10, 5)->SetCaption("Ledger title");
    group = static_cast<TQRGroup*>(Band(rbGroupHeader, 25, new TQRGroup(report.get())));
    group->Expression = "Ledger.GRP";
    Expr(group, "'Group ' + STR(GRP)");
    detail = Band(rbDetail, 20);
    auto* name = Add<TQRDBText>(detail, 10, 2);
    name->SetDataSet(table.get());
    name->DataField = "NAME";
    auto* amount = Add<TQRDBText>(detail, 300, 2, 100);
    amount->SetDataSet(table.get());
    amount->DataField = "AMOUNT";
    amount->SetAlignment(taRightJustify);
    footer = Band(rbGroupFooter, 25);
    group->SetFooterBand(footer);
    Expr(footer, "'Total ' + STR(GRP) + ': ' + STR(SUM(AMOUNT))")->ResetAfterPrint = true;
    summary = Band(rbSummary, 25);
    Expr(summary, "'Grand total: ' + STR(SUM(AMOUNT)) + ' in ' + STR(COUNT) + ' entries'");
    pageFooter = Band(rbPageFooter, 20);
    Add<TQRLabel>(pageFooter, 10, 2)->SetCaption("Page footer");
  }

  // The page count of the layout rule: a band that does not fit above the
  // page footer starts a new page (with the page header).
  int ExpectedPages(int rows, int groups) const {
    auto h = [](int px) { return QRPixelsToTenths(px); };
    const int top = 100, limit = 2970 - 100 - h(20);
    int pages = 1, y = top + h(20) + h(30);
    auto band = [&](int px) {
      if (y + h(px) > limit) {
        ++pages;
        y = top + h(20);
      }
      y += h(px);
    };
    for (int g = 0; g < groups; ++g) {
      band(25);
      for (int i = 0; i < rows / groups; ++i) band(20);
      band(25);
    }
    band(25);
    return pages;
  }

  std::unique_ptr<TMemoryTable> table;
  std::unique_ptr<TQuickRep> report;
  TQRCustomBand *pageHeader = nullptr, *title = nullptr, *detail = nullptr, *footer = nullptr, *summary = nullptr,
                *pageFooter = nullptr;
  TQRGroup* group = nullptr;
};

}  // namespace qrtest
