#include "reports/tbl_calc.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

const AnsiString& ErrorPrefix() {
  static const AnsiString prefix = Cp("<b>Ошибка:</b> ");
  return prefix;
}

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
  double x = digits > 0 ? value * scale : digits < 0 ? value / scale : value;
  x = x > 0 ? x + 0.5 : x < 0 ? x - 0.5 : x;
  x = std::trunc(x);
  return digits > 0 ? x / scale : digits < 0 ? x * scale : x;
}

// ---------------------------------------------------------------------------

void TTableCalcModel::SetCols(int value) {
  cols_ = std::clamp(value, 2, 100);
  auto_col_ = std::min(auto_col_, cols_);
  Rebuild();
}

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
  RecalcPercents();
}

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
  if (t != s) U(auto_col_) = Num(t / n + t - s);
  long long q = 0, pa = 0;
  for (int i = 1; i <= n; ++i) {
    try {
      const long long pi = static_cast<long long>(std::trunc(StrToFloat(U(i)) / s * p));
      q += pi;
      Pc(i) = IntToStr(pi);
      if (i == auto_col_) pa = pi;
    } catch (const Exception& e) {
      Pc(i) = e.Message;
    }
  }
  if (p != static_cast<double>(q)) {
    try {
      (void)StrToFloat(U(auto_col_));
      Pc(auto_col_) = IntToStr(static_cast<long long>(std::trunc(p + static_cast<double>(pa - q))));
    } catch (const Exception& e) {
      Pc(auto_col_) = e.Message;
    }
  }
}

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

void TTableCalcModel::RecalcFromUnits() {
  const double t = units_;
  double s = 0;
  for (int i = 1; i <= cols_; ++i) {
    double v = 0;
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
  if (!text.empty()) RecalcFromUnits();
}

void TTableCalcModel::EditPercent(int i, const AnsiString& text) {
  Pc(i) = text;
  if (!text.empty()) BalancePercents();
}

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
  if (!Validate()) return Cp("Ширина столбцов в процентах должна быть больше нуля");
  long long sum = 0;
  for (int i = 1; i <= cols_; ++i) {
    int v = 0;
    if (!TryStrToInt(U(i), v)) {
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

void TTableCalcModel::Fill(TTableCalcInfo& info) const {
  info.Clear();
  info.SetCount(cols_);
  info.RowCount = rows_;
  info.RepeatWidths = RepeatWidth;
  for (int i = 1; i <= cols_; ++i)
    info.SetWidth(i - 1, static_cast<int>(std::trunc(StrToFloat(percent_row_[static_cast<std::size_t>(i - 1)]))));
}
