// The table column calculator of the report editor: the number of columns
// and rows, the table width in units and in percent of the page, and each
// column's width in units and in percent, kept consistent while the user
// edits them. TTableCalcModel is the dialog's arithmetic over its grid of
// texts (row 1 units, row 2 percent; table column i in grid column i); the
// result is a TTableCalcInfo with one width in percent per column.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/vcl/forms.h"

class TTableCalcInfo {
 public:
  int Count() const noexcept { return static_cast<int>(widths_.size()); }
  int RowCount = 0;
  bool RepeatWidths = true;
  // n < 0 does nothing; the first min(n, Count) widths stay, new ones are 0.
  void SetCount(int n);
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  int GetWidth(int index) const;
  void SetWidth(int index, int value);
  int TotalWidth() const;
  void Clear() { SetCount(0); }

 private:
  std::vector<int> widths_;
};

// Rounds half away from zero at `digits` decimal places (-6..6).
double RoundToDigits(double value, int digits);

class TTableCalcModel {
 public:
  TTableCalcModel() { Rebuild(); }

  // The spin edits, kept within their limits by the setters.
  int Cols() const noexcept { return cols_; }
  int Rows() const noexcept { return rows_; }
  int AutoCol() const noexcept { return auto_col_; }
  double Units() const noexcept { return units_; }
  double Percent() const noexcept { return percent_; }
  bool RepeatWidth = true;
  // Whether the repeat switch can be changed (more than one row).
  bool RepeatEnabled() const noexcept { return rows_ > 1; }
  void SetCols(int value);
  void SetRows(int value);
  void SetAutoCol(int value);
  void SetUnits(double value);
  void SetPercent(double value);

  // Cells of table column i (1..Cols).
  AnsiString UnitsCell(int i) const { return units_row_[static_cast<std::size_t>(i - 1)]; }
  AnsiString PercentCell(int i) const { return percent_row_[static_cast<std::size_t>(i - 1)]; }
  // Edits of a cell: a non-empty units text recalculates from the units, a
  // non-empty percent text balances the percentages.
  void EditUnits(int i, const AnsiString& text);
  void EditPercent(int i, const AnsiString& text);

  void Rebuild();
  void RecalcFromUnits();  // the "Пересчитать" button
  void RecalcPercents();
  void BalancePercents();
  // The label's text after the last validation ("" when valid).
  const AnsiString& ErrorLabel() const noexcept { return error_; }
  bool Validate();
  // OK: "" when the dialog may close, else the message to show.
  AnsiString CheckOk();
  // The result of a closed dialog.
  void Fill(TTableCalcInfo& info) const;

 private:
  AnsiString& U(int i) { return units_row_[static_cast<std::size_t>(i - 1)]; }
  AnsiString& Pc(int i) { return percent_row_[static_cast<std::size_t>(i - 1)]; }
  void PercentsFromUnits();  // steps 3 and 4 of the recalculation
  int cols_ = 2, rows_ = 2, auto_col_ = 2;
  double units_ = 210, percent_ = 100;
  std::vector<AnsiString> units_row_, percent_row_;
  AnsiString error_;
};

// The calculator dialog over TTableCalcModel: spin edits for the columns,
// rows, automatic column, width in units and in percent; the grid of
// column widths; the recalculation button and the error label. The program
// has one (TableCalcDialog), so its settings stay from one use to the next.
class TRVSpinEdit;
class TCheckBox;
class TStringGrid;
class TButton;
class TRAhtLabel;

class TfmTableCalc : public TForm {
  ZOT_CLASS(TfmTableCalc, TForm)
 public:
  explicit TfmTableCalc(TComponent* owner);
  // Clears `info`, shows the dialog (the grid rebuilt); on OK fills it.
  bool Execute(TTableCalcInfo& info);
  // Shows the model in the controls (the grid laid out anew).
  void ShowModel();
  // The OK button: validation, then the units check; closes with OK or
  // shows the message.
  void OkClick();
  TTableCalcModel& Model() noexcept { return model_; }
  // Messages go through ShowMessage unless set.
  std::function<void(const AnsiString&)> Inform;

  TRVSpinEdit *edCols, *edRows, *edAutoCol, *edSm, *edPerc;
  TCheckBox* cbRepeatWidth;
  TStringGrid* StringGrid1;
  TButton *Button1, *Button2, *Button3;
  TRAhtLabel* lbError;  // its messages carry bold markup

 private:
  void ShowCells();
  TTableCalcModel model_;
  int syncing_ = 0;  // the controls being set from the model
};

// The program's one calculator dialog (made on first use, owned by
// Application).
TfmTableCalc* TableCalcDialog();
