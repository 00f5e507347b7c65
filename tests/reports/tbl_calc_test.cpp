// The table column calculator's arithmetic.
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "reports/tbl_calc.h"

namespace {

// Cells hold text and are numbered from 1, so the loop includes Cols(). The tests compare the
// parsed doubles exactly, which works because whole and half units have exact binary forms.
std::vector<double> UnitsOf(const TTableCalcModel& m) {
  std::vector<double> v;
  for (int i = 1; i <= m.Cols(); ++i) v.push_back(StrToFloat(m.UnitsCell(i)));
  return v;
}
std::vector<int> PercentsOf(const TTableCalcModel& m) {
  std::vector<int> v;
  for (int i = 1; i <= m.Cols(); ++i) v.push_back(StrToInt(m.PercentCell(i)));
  return v;
}

TEST(TableCalc, DefaultsGiveHalvesAndTheResult) {
  TTableCalcModel m;
  EXPECT_EQ(UnitsOf(m), (std::vector<double>{105, 105}));
  EXPECT_EQ(PercentsOf(m), (std::vector<int>{50, 50}));
  EXPECT_EQ(m.CheckOk(), "");
  // Fill hands over percents, not units, and counts columns from 0: with two columns the valid
  // indexes are 0 and 1, so 2 throws.
  TTableCalcInfo info;
  m.Fill(info);
  EXPECT_EQ(info.Count(), 2);
  EXPECT_EQ(info.GetWidth(0), 50);
  EXPECT_EQ(info.TotalWidth(), 100);
  EXPECT_EQ(info.RowCount, 2);
  EXPECT_TRUE(info.RepeatWidths);
  EXPECT_THROW(info.GetWidth(2), EListError);
}

TEST(TableCalc, AutomaticColumnTakesTheRest) {
  TTableCalcModel m;
  m.SetCols(3);
  EXPECT_EQ(UnitsOf(m), (std::vector<double>{70, 70, 70}));
  // Three rounded thirds add up to only 99, so column 2, the automatic one, takes 100 - 33 - 33 =
  // 34.
  EXPECT_EQ(PercentsOf(m), (std::vector<int>{33, 34, 33}));
  m.EditUnits(1, "100");
  // Column 3 keeps its 70 and the automatic column gets 210 - 100 - 70 = 40. In percent, 100 / 210
  // rounds to 48, which leaves 100 - 48 - 33 = 19.
  EXPECT_EQ(UnitsOf(m), (std::vector<double>{100, 40, 70}));
  EXPECT_EQ(PercentsOf(m), (std::vector<int>{48, 19, 33}));
  m.EditUnits(2, "500");  // typed into the automatic column itself
  EXPECT_EQ(UnitsOf(m), (std::vector<double>{100, 40, 70}));

  TTableCalcModel b;
  b.SetCols(3);
  b.EditPercent(1, "50");
  EXPECT_EQ(PercentsOf(b), (std::vector<int>{50, 17, 33}));
}

TEST(TableCalc, OkRefusesInconsistentOrZeroWidths) {
  TTableCalcModel m;
  m.SetCols(4);
  EXPECT_EQ(UnitsOf(m), (std::vector<double>{52.5, 52.5, 52.5, 52.5}));
  EXPECT_EQ(m.CheckOk(), AnsiFromUtf8("Общая ширина столбцов 0, не соотвествует установленной ширине таблицы 210"));
  // Whole units pass the check: 52 + 53 + 52 = 157 leaves 53 for column 2, whatever is typed
  // there.
  m.EditUnits(1, "52");
  m.EditUnits(3, "53");
  m.EditUnits(4, "52");
  m.EditUnits(2, "1");  // the automatic column: T minus the others
  EXPECT_EQ(m.CheckOk(), "");

  TTableCalcModel z;
  z.EditPercent(1, "0");
  EXPECT_EQ(z.ErrorLabel(), AnsiFromUtf8("<b>Ошибка:</b> ширина Столбца 1 в процентах должна быть больше нуля"));
  EXPECT_EQ(z.CheckOk(), AnsiFromUtf8("Ширина столбцов в процентах должна быть больше нуля"));
}

TEST(TableCalc, LimitsAndRounding) {
  TTableCalcModel m;
  m.SetCols(5);
  m.SetAutoCol(7);
  // A number past the last column is clamped to it.
  EXPECT_EQ(m.AutoCol(), 5);
  m.SetRows(1);
  EXPECT_FALSE(m.RepeatEnabled());
  m.SetCols(500);
  EXPECT_EQ(m.Cols(), 100);
  // Halves round away from zero, where rounding to even would give 234 and -234. A negative digit
  // count works left of the point, so -2 rounds to hundreds.
  EXPECT_EQ(RoundToDigits(234.5, 0), 235);
  EXPECT_EQ(RoundToDigits(-234.5, 0), -235);
  EXPECT_DOUBLE_EQ(RoundToDigits(0.125, 2), 0.13);
  EXPECT_DOUBLE_EQ(RoundToDigits(1234, -2), 1200);
}

}  // namespace
