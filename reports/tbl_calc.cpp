// The table column calculator: the widths model, its rounding and the dialog.
#include "reports/tbl_calc.h"

#include <algorithm>
#include <cmath>

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

const AnsiString& ErrorPrefix() {
  static const AnsiString prefix = Cp("<b>Ошибка:</b> ");
  return prefix;
}

// Cell texts carry at most two decimals, so the shown widths may not add up exactly to the table
// width: 200 over 3 columns gives 66.67 each.
AnsiString Num(double v) { return FloatToStr(RoundToDigits(v, 2)); }

}  // namespace

// ---------------------------------------------------------------------------

void TTableCalcInfo::SetCount(int n) {
  if (n < 0 || n == Count()) return;
  widths_.resize(static_cast<std::size_t>(n), 0);
}

int TTableCalcInfo::GetWidth(int index) const {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  return widths_[static_cast<std::size_t>(index)];
}

void TTableCalcInfo::SetWidth(int index, int value) {
  if (index < 0 || index >= Count()) TList::Error(SListIndexError, index);
  widths_[static_cast<std::size_t>(index)] = value;
}

int TTableCalcInfo::TotalWidth() const {
  int sum = 0;
  for (int w : widths_) sum += w;
  return sum;
}

double RoundToDigits(double value, int digits) {
  digits = std::clamp(digits, -6, 6);
  const double scale = std::pow(10.0, std::abs(digits));
  // The digit to be rounded is moved to the units place, half is added away from zero and the rest
  // cut off. 0.125 at 2 digits goes 12.5, 13, 0.13; 25 at -1 digits goes 2.5, 3, 30.
  double x = digits > 0 ? value * scale : digits < 0 ? value / scale : value;
  x = x > 0 ? x + 0.5 : x < 0 ? x - 0.5 : x;
  x = std::trunc(x);
  return digits > 0 ? x / scale : digits < 0 ? x * scale : x;
}

// ---------------------------------------------------------------------------

void TTableCalcModel::SetCols(int value) {
  cols_ = std::clamp(value, 2, 100);
  // The automatic column must be pulled back before Rebuild, which writes to its cell: going from
  // 5 columns to 3 moves column 5 to 3. Rebuild also replaces widths typed into the cells.
  auto_col_ = std::min(auto_col_, cols_);
  Rebuild();
}

// The row count has no part in the widths, so the cells stay as they are.
void TTableCalcModel::SetRows(int value) { rows_ = std::clamp(value, 1, 100); }

void TTableCalcModel::SetAutoCol(int value) {
  auto_col_ = std::clamp(value, 1, 100);
  auto_col_ = std::min(auto_col_, cols_);
  Rebuild();
}

void TTableCalcModel::SetUnits(double value) {
  units_ = std::clamp(value, 5.0, 5000.0);
  Rebuild();
}

void TTableCalcModel::SetPercent(double value) {
  percent_ = std::clamp(value, 5.0, 100.0);
  // The units row is kept, typed widths included; the percentages alone are computed again.
  RecalcPercents();
}

// Shares the table width equally, then derives whole percentages and lets the automatic column
// take the remainder. It leaves error_ alone, since it does not validate.
void TTableCalcModel::Rebuild() {
  const int n = cols_;
  units_row_.assign(static_cast<std::size_t>(n), AnsiString());
  percent_row_.assign(static_cast<std::size_t>(n), AnsiString());
  const double t = units_, p = percent_;
  double s = 0;
  for (int i = 1; i <= n; ++i) {
    U(i) = Num(t / n);
    s += t / n;
  }
  // s adds up the unrounded shares, so this difference is floating-point residue and not the
  // rounding of the cell texts.
  if (t != s) U(auto_col_) = Num(t / n + t - s);
  long long q = 0, pa = 0;
  for (int i = 1; i <= n; ++i) {
    try {
      // Percentages are cut down, not rounded. For 210 units, 100 percent and 3 columns each gets
      // 33, q is 99, and the automatic column becomes 100 + 33 - 99 = 34.
      const long long pi = static_cast<long long>(std::trunc(StrToFloat(U(i)) / s * p));
      q += pi;
      Pc(i) = IntToStr(pi);
      if (i == auto_col_) pa = pi;
    } catch (const Exception& e) {
      // A cell that cannot be converted shows the error text and adds nothing to q.
      Pc(i) = e.Message;
    }
  }
  if (p != static_cast<double>(q)) {
    // The conversion is repeated for its exception: an automatic column without a number gets the
    // error text and not a computed percentage.
    try {
      (void)StrToFloat(U(auto_col_));
      Pc(auto_col_) = IntToStr(static_cast<long long>(std::trunc(p + static_cast<double>(pa - q))));
    } catch (const Exception& e) {
      Pc(auto_col_) = e.Message;
    }
  }
}

// Unlike Rebuild, this rounds to the nearest percent and divides by the set table width. Units 35,
// 140 and 35 of 210 give 17, 67 and 17, which is 101, so automatic column 2 ends at 100 + 67 - 101
// = 66.
void TTableCalcModel::PercentsFromUnits() {
  const double t = units_, p = percent_;
  long long q = 0, pa = 0;
  bool autoOk = true;
  AnsiString autoError;
  for (int i = 1; i <= cols_; ++i) {
    try {
      const long long pi = static_cast<long long>(RoundToDigits(StrToFloat(U(i)) / t * p, 0));
      q += pi;
      Pc(i) = IntToStr(pi);
      if (i == auto_col_) pa = pi;
    } catch (const Exception& e) {
      Pc(i) = e.Message;
      if (i == auto_col_) {
        autoOk = false;
        autoError = e.Message;
      }
    }
  }
  if (p != static_cast<double>(q)) Pc(auto_col_) = autoOk ? IntToStr(static_cast<long long>(p) + pa - q) : autoError;
}

// Lets the automatic column absorb the difference to the table width, then derives the percentages
// from the corrected units, and validates last. With 105 and 105 of 210 and column 2 automatic,
// typing 80 into column 1 makes s 185 and column 2 105 + 210 - 185 = 130; the percentages become
// 38 and 62.
void TTableCalcModel::RecalcFromUnits() {
  const double t = units_;
  double s = 0;
  for (int i = 1; i <= cols_; ++i) {
    double v = 0;
    // A text that is no number counts as 0 here; Validate reports it afterwards.
    if (TryStrToFloat(U(i), v)) s += v;
  }
  if (t != s) {
    try {
      U(auto_col_) = Num(StrToFloat(U(auto_col_)) + t - s);
    } catch (const Exception& e) {
      U(auto_col_) = e.Message;
    }
  }
  PercentsFromUnits();
  Validate();
}

void TTableCalcModel::RecalcPercents() {
  PercentsFromUnits();
  Validate();
}

// Works on the percent row alone and leaves the units as they are. With 38 and 62, typing 50 into
// column 1 makes q 112, and automatic column 2 becomes 100 + 62 - 112 = 50. Typing 120 would make
// it -20, which Validate then reports.
void TTableCalcModel::BalancePercents() {
  long long q = 0;
  for (int i = 1; i <= cols_; ++i) {
    int v = 0;
    if (TryStrToInt(Pc(i), v)) q += v;
  }
  if (percent_ != static_cast<double>(q)) {
    try {
      Pc(auto_col_) = IntToStr(static_cast<long long>(percent_) + StrToInt(Pc(auto_col_)) - q);
    } catch (const Exception& e) {
      Pc(auto_col_) = e.Message;
    }
  }
  Validate();
}

void TTableCalcModel::EditUnits(int i, const AnsiString& text) {
  U(i) = text;
  // A cleared cell is stored without recalculating, so the other columns hold still while a new
  // number is being typed.
  if (!text.empty()) RecalcFromUnits();
}

void TTableCalcModel::EditPercent(int i, const AnsiString& text) {
  Pc(i) = text;
  if (!text.empty()) BalancePercents();
}

// Stops at the first failing column, units before percent, so error_ describes one problem at a
// time. Units are cut to whole numbers first, so 0.9 fails and 1 passes; a percentage must be a
// whole number.
bool TTableCalcModel::Validate() {
  error_.clear();
  for (int i = 1; i <= cols_; ++i) {
    try {
      if (std::trunc(StrToFloat(U(i))) <= 0) {
        error_ = ErrorPrefix() + Cp("ширина Столбца ") + IntToStr(i) + Cp(" в ед должна быть больше нуля");
        return false;
      }
    } catch (const Exception& e) {
      error_ = ErrorPrefix() + e.Message;
      return false;
    }
    try {
      if (StrToInt(Pc(i)) <= 0) {
        error_ = ErrorPrefix() + Cp("ширина Столбца ") + IntToStr(i) + Cp(" в процентах должна быть больше нуля");
        return false;
      }
    } catch (const Exception& e) {
      error_ = ErrorPrefix() + e.Message;
      return false;
    }
  }
  return true;
}

AnsiString TTableCalcModel::CheckOk() {
  // The returned message is general; the column concerned is named in error_, which the dialog
  // shows in its label.
  if (!Validate()) return Cp("Ширина столбцов в процентах должна быть больше нуля");
  long long sum = 0;
  for (int i = 1; i <= cols_; ++i) {
    int v = 0;
    if (!TryStrToInt(U(i), v)) {
      // A width that is not whole ends the sum at 0. That cannot match units_, which is kept at 5
      // or more, so OK is refused.
      sum = 0;
      break;
    }
    sum += v;
  }
  if (units_ != static_cast<double>(sum))
    return Cp("Общая ширина столбцов ") + IntToStr(sum) + Cp(", не соотвествует установленной ширине таблицы ") +
           IntToStr(static_cast<long long>(std::trunc(units_)));
  return AnsiString();
}

// Conversion errors are not caught here, so call it after CheckOk has accepted the cells. The
// result carries the percentages, not the units.
void TTableCalcModel::Fill(TTableCalcInfo& info) const {
  info.Clear();
  info.SetCount(cols_);
  info.RowCount = rows_;
  info.RepeatWidths = RepeatWidth;
  for (int i = 1; i <= cols_; ++i)
    info.SetWidth(i - 1, static_cast<int>(std::trunc(StrToFloat(percent_row_[static_cast<std::size_t>(i - 1)]))));
}

// ---------------------------------------------------------------------------
// The dialog.

ZOT_CLASS_INFO(TfmTableCalc) {}

TfmTableCalc::TfmTableCalc(TComponent* owner) : TForm(owner) {
  SetName("fmTableCalc");
  SetCaption(Cp("Вставка таблицы"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(646);
  SetClientHeight(352);
  auto group = [this](const char* caption, int x, int y, int w, int h) {
    auto* g = new TGroupBox(this);
    g->SetParent(this);
    g->SetCaption(Cp(caption));
    g->SetBounds(x, y, w, h);
    return g;
  };
  // A null label leaves out the caption but keeps its space, so the edit stays aligned with the
  // one above.
  auto spin = [this](TWinControl* parent, const char* name, const char* label, int x, int y, int min, int max,
                     int value, int labelWidth = 104) {
    if (label) {
      auto* l = new TLabel(this);
      l->SetParent(parent);
      l->SetCaption(Cp(label));
      l->SetBounds(x, y + 3, labelWidth - 4, 16);
    }
    auto* s = new TRVSpinEdit(this);
    s->SetName(name);
    s->SetParent(parent);
    s->SetBounds(x + labelWidth, y, 80, 22);
    s->SetIncrement(1);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetValue(value);
    return s;
  };
  TGroupBox* size = group("Размер таблицы", 8, 8, 440, 132);
  // These limits repeat the ones in the model's setters; change both together.
  edCols = spin(size, "edCols", "Число столбцов:", 10, 20, 2, 100, 2);
  edRows = spin(size, "edRows", "Число строк:", 10, 48, 1, 100, 2);
  edAutoCol = spin(size, "edAutoCol", "Авто столбец:", 10, 76, 1, 100, 2);
  cbRepeatWidth = new TCheckBox(this);
  cbRepeatWidth->SetName("cbRepeatWidth");
  cbRepeatWidth->SetParent(size);
  cbRepeatWidth->SetCaption(Cp("Повторять значения ширины столбцов в каждой строке таблицы"));
  cbRepeatWidth->SetBounds(10, 104, 426, 20);
  cbRepeatWidth->SetChecked(true);
  TGroupBox* width = group("Ширина таблицы", 456, 8, 182, 132);
  edSm = spin(width, "edSm", "В ед.:", 10, 20, 5, 5000, 210, 52);
  edPerc = spin(width, "edPerc", nullptr, 10, 48, 5, 100, 100, 52);
  auto* percent = new TLabel(this);
  percent->SetParent(width);
  percent->SetCaption("%");
  percent->SetBounds(146, 51, 16, 16);

  StringGrid1 = new TStringGrid(this);
  StringGrid1->SetName("StringGrid1");
  StringGrid1->SetParent(this);
  StringGrid1->SetBounds(8, 148, 630, 100);
  StringGrid1->SetDefaultRowHeight(21);
  StringGrid1->SetDefaultColWidth(70);
  StringGrid1->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goEditing});
  // The masks allow up to four digits for units and two for percent; other rows have no mask.
  StringGrid1->OnGetEditMask = [](TObject*, int, int row, AnsiString& mask) {
    if (row == 1) mask = "9990;0; ";
    else if (row == 2) mask = "90;0; ";
    else mask.clear();
  };
  StringGrid1->OnSetEditText = [this](TObject*, int col, int row, const AnsiString& value) {
    // Skips changes that ShowCells makes itself, and the heading column 0.
    if (syncing_ || col < 1 || col > model_.Cols()) return;
    if (row == 1) model_.EditUnits(col, value);
    else if (row == 2) model_.EditPercent(col, value);
    else return;
    // One edit can also change the automatic column and the percent row, so all cells are shown
    // again.
    ShowCells();
  };
  Button3 = new TButton(this);
  Button3->SetName("Button3");
  Button3->SetParent(this);
  Button3->SetBounds(8, 256, 100, 25);
  Button3->SetCaption(Cp("Пересчитать"));
  Button3->OnClick = [this](TObject*) {
    model_.RecalcFromUnits();
    ShowCells();
  };
  lbError = new TRAhtLabel(this);
  lbError->SetName("lbError");
  lbError->SetParent(this);
  lbError->SetBounds(116, 260, 520, 40);
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(478, 318, 75, 25);
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  Button1->OnClick = [this](TObject*) { OkClick(); };
  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(this);
  Button2->SetBounds(562, 318, 75, 25);
  Button2->SetCaption(Cp("Отмена"));
  Button2->SetCancel(true);
  // Cancel closes the form without touching the model, so the settings made so far remain in it.
  Button2->SetModalResult(mrCancel);

  // The limits the change handlers keep, then the grid.
  auto spinChanged = [this](TRVSpinEdit* edit, std::function<void(int)> set, bool rebuild) {
    // The setter may limit the value or move the automatic column. With rebuild set, ShowModel
    // therefore writes the spin edits back and lays out the grid; otherwise refreshing the cells
    // is enough.
    edit->OnChange = [this, edit, set = std::move(set), rebuild](TObject*) {
      if (syncing_) return;
      set(static_cast<int>(std::trunc(edit->Value())));
      if (rebuild) ShowModel();
      else ShowCells();
    };
  };
  // The handlers are attached after the starting values were set, so building the controls does
  // not write to the model.
  spinChanged(edCols, [this](int v) { model_.SetCols(v); }, true);
  spinChanged(edAutoCol, [this](int v) { model_.SetAutoCol(v); }, true);
  spinChanged(edSm, [this](int v) { model_.SetUnits(v); }, true);
  spinChanged(edRows, [this](int v) { model_.SetRows(v); }, false);
  spinChanged(edPerc, [this](int v) { model_.SetPercent(v); }, false);
  cbRepeatWidth->OnClick = [this](TObject*) {
    if (!syncing_) model_.RepeatWidth = cbRepeatWidth->Checked();
  };
  OnShow = [this](TObject*) {
    // Each showing starts from equal widths, while the column count, table width and other
    // settings persist from the last use.
    model_.Rebuild();
    ShowModel();
  };
  ShowModel();
}

void TfmTableCalc::ShowModel() {
  // Setting a control can fire its change handler, which would write to the model and come back
  // here. While syncing_ is above 0 the handlers return at once.
  ++syncing_;
  edCols->SetValue(model_.Cols());
  edRows->SetValue(model_.Rows());
  edAutoCol->SetValue(model_.AutoCol());
  edSm->SetValue(model_.Units());
  edPerc->SetValue(model_.Percent());
  cbRepeatWidth->SetChecked(model_.RepeatWidth);
  const int n = model_.Cols();
  // One column more than the table has, for the row headings; the count is set before the cells
  // are filled.
  StringGrid1->SetColCount(n + 1);
  StringGrid1->SetRowCount(3);
  StringGrid1->SetFixedRows(1);
  StringGrid1->SetFixedCols(1);
  StringGrid1->SetColWidths(0, 90);
  StringGrid1->SetCells(0, 0, AnsiString());
  StringGrid1->SetCells(0, 1, Cp("Ширина в ед."));
  StringGrid1->SetCells(0, 2, Cp("Ширина в %"));
  for (int i = 1; i <= n; ++i) StringGrid1->SetCells(i, 0, Cp("Столбец ") + IntToStr(i));
  --syncing_;
  ShowCells();
}

void TfmTableCalc::ShowCells() {
  ++syncing_;
  cbRepeatWidth->SetEnabled(model_.RepeatEnabled());
  for (int i = 1; i <= model_.Cols(); ++i) {
    StringGrid1->SetCells(i, 1, model_.UnitsCell(i));
    StringGrid1->SetCells(i, 2, model_.PercentCell(i));
  }
  lbError->SetCaption(model_.ErrorLabel());
  --syncing_;
}

void TfmTableCalc::OkClick() {
  const AnsiString message = model_.CheckOk();
  // The label is refreshed before the message appears, so both describe the same check.
  lbError->SetCaption(model_.ErrorLabel());
  if (!message.empty()) {
    if (Inform) Inform(message);
    else ShowMessage(message);
    return;
  }
  SetModalResult(mrOk);
}

bool TfmTableCalc::Execute(TTableCalcInfo& info) {
  // A cancelled dialog leaves info without widths, but Clear does not reset RowCount or
  // RepeatWidths.
  info.Clear();
  if (ShowModal() != mrOk) return false;
  model_.RepeatWidth = cbRepeatWidth->Checked();
  model_.Fill(info);
  return true;
}

TfmTableCalc* TableCalcDialog() {
  static TfmTableCalc* instance = nullptr;
  if (!instance) {
    instance = new TfmTableCalc(Application);
    // When Application or other code destroys the form, the pointer is reset, so the next call
    // makes a new dialog and does not return a dead one.
    instance->OnDestroy = [](TObject*) { instance = nullptr; };
  }
  return instance;
}
