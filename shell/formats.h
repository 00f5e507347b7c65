// The bad-formats window TBadFormats: a grid of the regional format items
// with their current, required and recommended values, an explanation and
// OK; and CheckFormats, which shows it when a format differs.
#pragma once

#include <vector>

#include "platform/vcl/forms.h"
#include "shell/core/regionalformats.h"

class TButton;
class TPanel;
class TRAhtLabel;

// A read-only grid of texts with a fixed first row (the window's table).
class TTextGrid : public TCustomControl {
  ZOT_CLASS(TTextGrid, TCustomControl)
 public:
  explicit TTextGrid(TComponent* owner);
  int ColCount() const noexcept { return static_cast<int>(col_widths_.size()); }
  int RowCount() const noexcept { return row_count_; }
  void SetSize(int cols, int rows);
  void SetColWidth(int col, int width);
  int DefaultRowHeight = 14;
  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& value);
  void PaintWidget(QPainter& painter) override;

 private:
  std::vector<int> col_widths_;
  int row_count_ = 0;
  std::vector<AnsiString> cells_;
};

class TBadFormats : public TForm {
  ZOT_CLASS(TBadFormats, TForm)
 public:
  explicit TBadFormats(TComponent* owner);
  ~TBadFormats() override;

  // Fills the grid from `check`, shows the window modally and answers what
  // the check answers: false when a required value differs.
  bool Execute(const TFormatCheck& check);
  void FillGrid(const TFormatCheck& check);

  TTextGrid* StringGrid1;
  TRAhtLabel* RAhtLabel1;
  TPanel* Panel1;
  TButton* Button1;
};

extern TBadFormats* BadFormats;

// The main window's format check: true without showing anything when every
// format is right; otherwise shows the bad-formats window (on `window`, or a
// temporary one when null) and answers false only for a required mismatch.
bool CheckFormats(const TFormatSettings& fs, TBadFormats* window);
