// The report window's property dialogs (see rp_propdlg.h).
#include "reports/rp_propdlg.h"

#include <algorithm>
#include <cstdlib>

#include "platform/packs/rx/rxspin.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "reports/dlgframe.h"

// Builds small modal forms row by row and copies the answers back into the caller's value. An Ask
// function makes a form on the stack, adds rows filled from the value, calls Execute and, on true,
// reads the controls by name; on false it returns before writing, so the value stays as it was.
// The row methods share next_top_, so the order of the Add calls is the order on screen. Names
// must match between adding and reading, because a failed lookup gives a default, not an error.
std::function<bool(TfmItemProps&)> ItemPropsAnswer;

ZOT_CLASS_INFO(TfmItemProps) {}

namespace {

constexpr int kWidth = 360;

// The colours the border and table dialogs offer, with their names.
struct NamedColor {
  const char* name;
  TColor color;
};
// This order is the order of the drop-down lists, so an index has meaning only with the same
// withNone: clGray is 2 when clNone is listed and 1 when it is not.
const NamedColor kColors[] = {{"Нет", clNone},        {"Черный", clBlack},  {"Серый", clGray},
                              {"Красный", clRed},     {"Синий", clBlue},    {"Зеленый", clGreen},
                              {"Белый", clWhite},     {"Желтый", clYellow}, {"Обычный", clWindowText}};

std::vector<const char*> ColorNames(bool withNone) {
  std::vector<const char*> names;
  for (const NamedColor& c : kColors)
    if (withNone || c.color != clNone) names.push_back(c.name);
  return names;
}

int ColorIndex(TColor color, bool withNone) {
  int i = 0;
  for (const NamedColor& c : kColors) {
    if (!withNone && c.color == clNone) continue;
    if (c.color == color) return i;
    ++i;
  }
  return -1;  // a colour not in the list is kept unless another is chosen
}

TColor ColorAt(int index, bool withNone, TColor keep) {
  int i = 0;
  for (const NamedColor& c : kColors) {
    if (!withNone && c.color == clNone) continue;
    // The count moves on only for colours not skipped, as in ColorIndex. An index of -1 matches
    // none and falls through to keep.
    if (i++ == index) return c.color;
  }
  return keep;
}

}  // namespace

TfmItemProps::TfmItemProps(TComponent* owner, const AnsiString& caption) : TForm(owner) {
  buttons_ = SetUpDialogFrame(this, "fmItemProps", caption, kWidth);
  auto* ok = new TButton(this);
  ok->SetName("btOk");
  ok->SetParent(buttons_);
  ok->SetBounds(kWidth - 170, 8, 75, 25);
  ok->SetCaption(AnsiFromUtf8("ОК"));
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(this);
  cancel->SetName("btCancel");
  cancel->SetParent(buttons_);
  cancel->SetBounds(kWidth - 86, 8, 75, 25);
  cancel->SetCaption(AnsiFromUtf8("Отмена"));
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  SetClientHeight(next_top_ + 41);
}

// The form owns both controls, which is also what lets FindComponent find the edit later, so the
// returned pointer is valid only while the form lives. The clamp needs min <= max.
TRVSpinEdit* TfmItemProps::AddSpin(const char* name, const char* label, int min, int max, int value) {
  auto* l = new TLabel(this);
  l->SetParent(this);
  l->SetCaption(AnsiFromUtf8(label));
  l->SetBounds(12, next_top_ + 3, 220, 16);
  auto* s = new TRVSpinEdit(this);
  s->SetName(name);
  s->SetParent(this);
  s->SetValueType(rx::vtInteger);  // whole pixels, points and per cents
  s->SetBounds(240, next_top_, 100, 22);
  s->SetIncrement(1);
  s->SetMinValue(min);
  s->SetMaxValue(max);
  // A value outside the range is shown as the nearest limit, and OK writes that limit back even if
  // the row was not touched: a line spacing of 5 with a minimum of 10 returns as 10.
  s->SetValue(std::clamp(value, min, max));
  // 22 pixels of control and 6 of gap: two spin rows at the top stand at 10 and 38.
  next_top_ += 28;
  SetClientHeight(next_top_ + 41);
  return s;
}

TCheckBox* TfmItemProps::AddCheck(const char* name, const char* caption, bool value) {
  auto* c = new TCheckBox(this);
  c->SetName(name);
  c->SetParent(this);
  c->SetCaption(AnsiFromUtf8(caption));
  c->SetBounds(12, next_top_, kWidth - 24, 20);
  c->SetChecked(value);
  next_top_ += 26;
  SetClientHeight(next_top_ + 41);
  return c;
}

TComboBox* TfmItemProps::AddChoice(const char* name, const char* label, const std::vector<const char*>& items,
                                   int index) {
  auto* l = new TLabel(this);
  l->SetParent(this);
  l->SetCaption(AnsiFromUtf8(label));
  l->SetBounds(12, next_top_ + 3, 150, 16);
  auto* c = new TComboBox(this);
  c->SetName(name);
  c->SetParent(this);
  c->SetStyle(csDropDownList);
  c->SetBounds(170, next_top_, 170, 22);
  for (const char* item : items) c->Items()->Add(AnsiFromUtf8(item));
  // Set after the items are added, since the index refers to them; -1 leaves nothing chosen.
  c->SetItemIndex(index);
  next_top_ += 28;
  SetClientHeight(next_top_ + 41);
  return c;
}

int TfmItemProps::SpinValue(const char* name) const {
  // The cast gives null both for a name not found and for a control of another type, so either
  // case reads as 0.
  auto* s = dynamic_cast<TRVSpinEdit*>(FindComponent(name));
  return s ? static_cast<int>(s->Value()) : 0;
}
bool TfmItemProps::CheckValue(const char* name) const {
  auto* c = dynamic_cast<TCheckBox*>(FindComponent(name));
  return c && c->Checked();
}
int TfmItemProps::ChoiceValue(const char* name) const {
  auto* c = dynamic_cast<TComboBox*>(FindComponent(name));
  return c ? c->ItemIndex() : -1;
}
// Unlike AddSpin, this does not clamp the value itself; an unknown name is ignored.
void TfmItemProps::SetSpinValue(const char* name, int value) {
  if (auto* s = dynamic_cast<TRVSpinEdit*>(FindComponent(name))) s->SetValue(value);
}
void TfmItemProps::SetCheckValue(const char* name, bool value) {
  if (auto* c = dynamic_cast<TCheckBox*>(FindComponent(name))) c->SetChecked(value);
}
void TfmItemProps::SetChoiceValue(const char* name, int index) {
  if (auto* c = dynamic_cast<TComboBox*>(FindComponent(name))) c->SetItemIndex(index);
}

bool TfmItemProps::Execute() {
  if (ItemPropsAnswer) return ItemPropsAnswer(*this);
  return ShowModal() == mrOk;
}

// ---------------------------------------------------------------------------

bool AskParagraph(TParaInfo& p) {
  TfmItemProps f(nullptr, AnsiFromUtf8("Абзац"));
  // The list's order is the alignment's.
  f.AddChoice("cbAlignment", "Выравнивание", {"По левому краю", "По правому краю", "По центру", "По ширине"},
              static_cast<int>(p.Alignment));
  f.AddSpin("seLeftIndent", "Отступ слева", 0, 2000, p.LeftIndent);
  f.AddSpin("seRightIndent", "Отступ справа", 0, 2000, p.RightIndent);
  f.AddSpin("seFirstIndent", "Первая строка", -2000, 2000, p.FirstIndent);
  f.AddSpin("seSpaceBefore", "Интервал перед", 0, 1000, p.SpaceBefore);
  f.AddSpin("seSpaceAfter", "Интервал после", 0, 1000, p.SpaceAfter);
  f.AddSpin("seLineSpacing", "Междустрочный интервал, %", 10, 1000, p.LineSpacing);
  f.AddCheck("ckNoWrap", "Не переносить строки", p.NoWrap);
  if (!f.Execute()) return false;
  const int a = f.ChoiceValue("cbAlignment");
  // With nothing chosen the index is -1, and the paragraph keeps its alignment.
  if (a >= rvaLeft && a <= rvaJustify) p.Alignment = static_cast<TRVAlignment>(a);
  p.LeftIndent = f.SpinValue("seLeftIndent");
  p.RightIndent = f.SpinValue("seRightIndent");
  p.FirstIndent = f.SpinValue("seFirstIndent");
  p.SpaceBefore = f.SpinValue("seSpaceBefore");
  p.SpaceAfter = f.SpinValue("seSpaceAfter");
  p.LineSpacing = f.SpinValue("seLineSpacing");
  p.NoWrap = f.CheckValue("ckNoWrap");
  return true;
}

bool AskParaBorder(TParaInfo& p) {
  TfmItemProps f(nullptr, AnsiFromUtf8("Границы"));
  f.AddSpin("seWidth", "Толщина линии (0 - нет)", 0, 20, p.BorderWidth);
  f.AddChoice("cbColor", "Цвет", ColorNames(false), ColorIndex(p.BorderColor, false));
  f.AddCheck("ckLeft", "Слева", p.BorderSides & rvbLeft);
  f.AddCheck("ckTop", "Сверху", p.BorderSides & rvbTop);
  f.AddCheck("ckRight", "Справа", p.BorderSides & rvbRight);
  f.AddCheck("ckBottom", "Снизу", p.BorderSides & rvbBottom);
  if (!f.Execute()) return false;
  p.BorderWidth = f.SpinValue("seWidth");
  // A colour outside the list was shown as index -1; if nothing is picked, ColorAt returns its
  // last argument and the colour stays.
  p.BorderColor = ColorAt(f.ChoiceValue("cbColor"), false, p.BorderColor);
  // The mask is rebuilt from the four boxes: left and bottom ticked give rvbLeft | rvbBottom, and
  // no earlier bit is carried over.
  p.BorderSides = (f.CheckValue("ckLeft") ? rvbLeft : 0) | (f.CheckValue("ckTop") ? rvbTop : 0) |
                  (f.CheckValue("ckRight") ? rvbRight : 0) | (f.CheckValue("ckBottom") ? rvbBottom : 0);
  // No side drawn is no frame.
  if (p.BorderSides == 0) p.BorderWidth = 0;
  return true;
}

bool AskTableProperties(TRVTableItemInfo& t) {
  TfmItemProps f(nullptr, AnsiFromUtf8("Свойства таблицы"));
  // The sign of BestWidth tells the unit, negative being per cent: -50 is shown as 50 with the
  // percent box ticked, hence the absolute value here.
  f.AddSpin("seWidth", "Ширина (0 - по содержимому)", 0, 5000, std::abs(t.BestWidth));
  f.AddCheck("ckPercent", "Ширина в процентах", t.BestWidth < 0);
  f.AddSpin("seBorderWidth", "Толщина рамки", 0, 20, t.BorderWidth);
  f.AddSpin("seCellBorderWidth", "Толщина рамок ячеек", 0, 20, t.CellBorderWidth);
  f.AddSpin("seCellPadding", "Отступ внутри ячеек", 0, 100, t.CellPadding);
  f.AddSpin("seCellSpacing", "Расстояние между ячейками", 0, 100, t.CellHSpacing);
  f.AddSpin("seHeadingRows", "Строк заголовка", 0, 1000, t.HeadingRowCount);
  f.AddChoice("cbColor", "Цвет фона", ColorNames(true), ColorIndex(t.Color, true));
  if (!f.Execute()) return false;
  // With the box ticked, 150 becomes -100 and 50 becomes -50; 0 stays 0, which means fit to
  // contents with or without the tick.
  const int width = f.SpinValue("seWidth");
  // A percentage beyond the whole width is the whole width.
  t.BestWidth = f.CheckValue("ckPercent") ? -std::min(100, width) : width;
  t.BorderWidth = f.SpinValue("seBorderWidth");
  t.CellBorderWidth = f.SpinValue("seCellBorderWidth");
  t.CellPadding = f.SpinValue("seCellPadding");
  // One edit serves both directions. It was filled from the horizontal spacing, so OK also
  // replaces a vertical spacing that differed.
  t.CellHSpacing = t.CellVSpacing = f.SpinValue("seCellSpacing");
  t.HeadingRowCount = f.SpinValue("seHeadingRows");
  t.Color = ColorAt(f.ChoiceValue("cbColor"), true, t.Color);
  // Frames are drawn in their colour.
  if (t.BorderWidth) t.BorderStyle = rvtbColor;
  // A width of 0 leaves the style as it was.
  if (t.CellBorderWidth) t.CellBorderStyle = rvtbColor;
  return true;
}

bool AskPictureProperties(TRVVAlign& vAlign) {
  TfmItemProps f(nullptr, AnsiFromUtf8("Свойства объекта"));
  f.AddChoice("cbVAlign", "Выравнивание", {"По базовой линии", "По середине строки"}, static_cast<int>(vAlign));
  if (!f.Execute()) return false;
  // Index 1 is the middle; anything else, including -1 for nothing chosen, becomes the baseline.
  vAlign = f.ChoiceValue("cbVAlign") == 1 ? rvvaMiddle : rvvaBaseline;
  return true;
}
