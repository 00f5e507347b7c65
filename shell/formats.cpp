// The bad-formats window and its grid.

#include "shell/formats.h"

#include <QPainter>
#include <memory>

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include "shell/userwindows.h"

// Shows a table of format settings with an explanation and tells the caller whether the program
// may go on. CheckFormats runs the check and returns at once when there is nothing to show;
// otherwise Execute copies the texts of the check into the grid, waits in a modal window and
// returns the verdict of the check, so the way the user closes the window has no influence on the
// answer.
TBadFormats* BadFormats = nullptr;

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTextGrid) {}

TTextGrid::TTextGrid(TComponent* owner) : TCustomControl(owner) {
  SetColor(clWindow);
  SetParentColor(false);
}

// Starts the table afresh: the column widths go back to 64 and the texts are emptied, so widths
// and cells have to be set after this call.
void TTextGrid::SetSize(int cols, int rows) {
  col_widths_.assign(static_cast<std::size_t>(cols), 64);
  row_count_ = rows;
  cells_.assign(static_cast<std::size_t>(cols * rows), AnsiString());
  Invalidate();
}

void TTextGrid::SetColWidth(int col, int width) {
  // at() throws std::out_of_range for a column outside the table, whereas Cells answers an empty
  // text and SetCells does nothing for a bad position.
  col_widths_.at(static_cast<std::size_t>(col)) = width;
  Invalidate();
}

AnsiString TTextGrid::Cells(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= row_count_) return AnsiString();
  // The texts lie row after row in one vector: with four columns, column 2 of row 3 is at index 3
  // * 4 + 2 = 14.
  return cells_[static_cast<std::size_t>(row * ColCount() + col)];
}

void TTextGrid::SetCells(int col, int row, const AnsiString& value) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= row_count_) return;
  cells_[static_cast<std::size_t>(row * ColCount() + col)] = value;
  Invalidate();
}

void TTextGrid::PaintWidget(QPainter& painter) {
  painter.fillRect(QRect(0, 0, Width(), Height()), Qt::white);
  painter.setFont(vcl::ToQFont(*Font()));
  int y = 0;
  for (int row = 0; row < row_count_; ++row) {
    int x = 0;
    for (int col = 0; col < ColCount(); ++col) {
      int w = col_widths_[static_cast<std::size_t>(col)];
      QRect cell(x, y, w, DefaultRowHeight);
      if (row == 0) painter.fillRect(cell, QColor(212, 208, 200));
      painter.setPen(QColor(160, 160, 160));
      painter.drawRect(cell.adjusted(0, 0, 0, 0));
      painter.setPen(Qt::black);
      painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringFromAnsi(Cells(col, row)));
      // With a one-pixel pen drawRect covers w + 1 pixels, so the next cell starts one pixel
      // further on and the two borders stand side by side. The rows below follow the same step.
      x += w + 1;
    }
    y += DefaultRowHeight + 1;
  }
}

// ---------------------------------------------------------------------------
namespace {

constexpr std::string_view kExplanation = CP1251(
    "Неверные форматы данных. Для работы этой программы необходимо установить требуемые значения.\r\n"
    "В колонке <u>текущее</u> показано текущее значение, а в колонке <u>необходимое</u> показано то значение "
    "которое требуется\r\nустановить. Для необязательных параметров значение указанно в колонке "
    "<u>рекомендовано</u>.\r\n\r\n<i>Примечание:</i> Если <u>текущие</u> не соответствуют <u>необходимым</u> "
    "значениям, то выполнение программы будет прервано.\r\nЕсли <u>текущие</u> не соответствуют "
    "<u>рекомендованным</u> значениям, то выполнение программы будет продолжено, а при\r\nкаждом запуске "
    "будет выдаваться это предупреждение.\r\n");

}  // namespace

ZOT_CLASS_INFO(TBadFormats) {}

TBadFormats::TBadFormats(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("BadFormats");
  SetCaption(AnsiString(CP1251("Неверные форматы данных")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(645);
  SetClientHeight(323);

  StringGrid1 = new TTextGrid(this);
  StringGrid1->SetName("StringGrid1");
  StringGrid1->SetParent(this);
  StringGrid1->SetSize(TFormatCheck::kCols, TFormatCheck::kRows);
  // The four widths add up to 626 pixels; with the extra pixel for each column the table takes 630
  // of the window's 645.
  const int widths[TFormatCheck::kCols] = {249, 117, 152, 108};
  for (int c = 0; c < TFormatCheck::kCols; ++c) StringGrid1->SetColWidth(c, widths[c]);
  // A row takes its height plus one pixel, 15 with the default of 14, as in PaintWidget.
  StringGrid1->SetBounds(0, 0, 645, (StringGrid1->DefaultRowHeight + 1) * TFormatCheck::kRows + 3);
  StringGrid1->SetAlign(alTop);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 282, 645, 41);
  Panel1->SetAlign(alBottom);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(Panel1);
  Button1->SetBounds(285, 8, 75, 25);
  Button1->SetCaption(AnsiString(CP1251("ОК")));
  Button1->SetDefault(true);
  // Being both default and cancel button, it answers Enter as well as Esc, and both close the
  // window with mrOk.
  Button1->SetCancel(true);
  Button1->SetModalResult(mrOk);

  RAhtLabel1 = new TRAhtLabel(this);
  RAhtLabel1->SetName("RAhtLabel1");
  RAhtLabel1->SetAutoSize(false);
  RAhtLabel1->SetWordWrap(true);
  RAhtLabel1->SetParent(this);
  // The text fills the space between the grid and the button panel, whose top is at 282: it starts
  // 8 pixels below the grid and ends at 278, 4 pixels above the panel. The grid's height must be
  // set by then.
  RAhtLabel1->SetBounds(8, StringGrid1->Height() + 8, 629, 282 - StringGrid1->Height() - 12);
  RAhtLabel1->SetCaption(AnsiString(kExplanation));
}

TBadFormats::~TBadFormats() {
  if (BadFormats == this) BadFormats = nullptr;
}

void TBadFormats::FillGrid(const TFormatCheck& check) {
  // The check indexes its cells by row first, the grid by column first.
  for (int r = 0; r < TFormatCheck::kRows; ++r)
    for (int c = 0; c < TFormatCheck::kCols; ++c) StringGrid1->SetCells(c, r, check.Cells[r][c]);
}

bool TBadFormats::Execute(const TFormatCheck& check) {
  FillGrid(check);
  ShowModal();
  return check.Passed();
}

bool CheckFormats(const TFormatSettings& fs, TBadFormats* window) {
  TFormatCheck check = CheckFormatSettings(fs);
  if (!check.ShowWindow()) return true;
  if (window) return window->Execute(check);
  // Without an owner the form is freed by the unique_ptr alone, also when Execute throws.
  std::unique_ptr<TBadFormats> temporary(new TBadFormats(nullptr));
  return temporary->Execute(check);
}
