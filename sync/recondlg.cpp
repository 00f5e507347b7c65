// The conflict dialog's window (see recondlg.h).
#include "sync/recondlg.h"

#include <algorithm>
#include <initializer_list>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/zk_res.h"

namespace {

// Builds the conflict form in code and runs it as the question step of TReconcileDecider.
// ReconcileRecord hands the decider a callback; when an answer is needed, the callback fills the
// form through Prepare, shows it modally and reads the controls back. Prepare keeps the compared
// fields in rows_, FillGrid filters them into the grid and rebuilds row_differs_, and DrawCell
// reads those flags while painting. The flags are indexed by grid row, so the grid and
// row_differs_ have to be rebuilt together.
template <class T>
T* Make(TfmReconcile* form, int left, int top, int width, int height) {
  // The form is the owner and frees the control, so the form's raw pointers need no delete.
  T* c = new T(form);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  return c;
}

}  // namespace

TfmReconcile::TfmReconcile(TComponent* owner) : TForm(owner) {
  SetCaption(AnsiString(CP1251("Конфликт")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(556);
  SetClientHeight(448);
  lbKind = Make<TLabel>(this, 10, 5, 200, 13);
  Bevel1 = Make<TBevel>(this, 5, 15, 545, 10);
  Bevel1->SetShape(bsBottomLine);
  lbError = Make<TLabel>(this, 10, 35, 246, 76);
  lbError->SetWordWrap(true);
  rgAction = Make<TRadioGroup>(this, 270, 30, 280, 71);
  rgAction->SetCaption(AnsiString(CP1251("Решение")));
  ckApplyToAll = Make<TCheckBox>(this, 275, 105, 266, 17);
  ckApplyToAll->SetCaption(AnsiString(CP1251("Одно решение для всех подобных конфликтов")));
  sgFieldValues = Make<TStringGrid>(this, 5, 125, 545, 205);
  sgFieldValues->SetColCount(3);
  sgFieldValues->SetColWidths(0, 88);
  sgFieldValues->SetColWidths(1, 210);
  sgFieldValues->SetColWidths(2, 215);
  sgFieldValues->SetDefaultRowHeight(19);
  // With default drawing off, DrawCell has to paint background, text and focus frame itself.
  sgFieldValues->DefaultDrawing = false;
  sgFieldValues->OnDrawCell = [this](TObject* s, int c, int r, const TRect& rect, TGridDrawState st) {
    DrawCell(s, c, r, rect, st);
  };
  lbAdvice = Make<TLabel>(this, 10, 335, 381, 75);
  lbAdvice->SetWordWrap(true);
  rgDisplayMode = Make<TRadioGroup>(this, 414, 335, 136, 61);
  rgDisplayMode->SetCaption(AnsiString(CP1251("Фильтр")));
  rgDisplayMode->Items()->Add(AnsiString(CP1251("Все поля")));
  rgDisplayMode->Items()->Add(AnsiString(CP1251("Только различные")));
  rgDisplayMode->SetItemIndex(0);
  // The handler is attached after the first index is set, so building the form does not run
  // FillGrid through it.
  rgDisplayMode->OnClick = [this](TObject*) { FillGrid(); };
  Bevel2 = Make<TBevel>(this, 5, 410, 545, 10);
  Bevel2->SetShape(bsBottomLine);
  btOk = Make<TButton>(this, 469, 425, 75, 21);
  btOk->SetCaption("OK");
  btOk->SetDefault(true);
  btOk->OnClick = [this](TObject* s) { btOkClick(s); };
  // Has to come last: it measures captions and moves controls created above.
  FitToTexts();
}

TfmReconcile::~TfmReconcile() = default;

void TfmReconcile::BeginReconcile() {
  ckApplyToAll->SetChecked(false);
  // The filter goes back to "all fields" once per batch; Prepare leaves it alone, so the user's
  // filter holds from one conflict to the next.
  rgDisplayMode->SetItemIndex(0);
  decider_.BeginReconcile();
}

void TfmReconcile::EndReconcile(TObject*) {}

void TfmReconcile::ReconcileRecord(TDataSet* record, TDataSet* reconcile, bool found) {
  decider_.ReconcileRecord(record, reconcile, found,
                           [this](const TConflictPlan& plan, const std::vector<TCompareRow>& rows,
                                  const AnsiString& errMsg) {
                             Prepare(plan, rows, errMsg);
                             // A replaced step gets the filled form, and its answer is used as it
                             // is, without reading the controls.
                             if (ModalStep) return ModalStep(*this);
                             TConflictAnswer a;
                             // Closing the form any other way gives Ok false, and the decider then
                             // ignores Choice and takes the plan's CloseIndex.
                             a.Ok = ShowModal() == mrOk;
                             a.Choice = rgAction->ItemIndex();
                             a.ApplyToAll = ckApplyToAll->Visible() && ckApplyToAll->Checked();
                             return a;
                           });
}

void TfmReconcile::Prepare(const TConflictPlan& plan, const std::vector<TCompareRow>& rows,
                           const AnsiString& errMsg) {
  // A copy is kept because a click on the filter rebuilds the grid from it while the form is open.
  rows_ = rows;
  // Applying to all must be ticked anew for each conflict shown.
  ckApplyToAll->SetChecked(false);
  ckApplyToAll->SetVisible(plan.ApplyToAllVisible);
  lbError->SetCaption(errMsg);
  lbKind->SetCaption(plan.KindText);
  lbAdvice->SetCaption(plan.Advice);
  rgAction->Items()->Clear();
  for (const AnsiString& item : plan.Items) rgAction->Items()->Add(item);
  rgAction->SetItemIndex(0);
  // Runs after the captions and choices are set, since the widths come from them.
  FitToTexts();
  FillGrid();
}

namespace {

// The width of `text` in `control`'s font.
int TextWidthIn(TControl* control, const AnsiString& text) {
  TCanvas canvas;
  canvas.Font()->Assign(control->Font());
  return canvas.TextWidth(text);
}

// The width a radio group needs: its widest choice beside the mark, and its caption.
int RadioGroupWidth(TRadioGroup* group) {
  constexpr int kMarkAndFrame = 48;
  // A caption 100 wide asks for 124 and a choice 200 wide for 248, so the group needs 248.
  int width = TextWidthIn(group, group->Caption()) + 24;
  for (int i = 0; i < group->Items()->Count(); ++i)
    width = std::max(width, TextWidthIn(group, group->Items()->Strings(i)) + kMarkAndFrame);
  return width;
}

}  // namespace

void TfmReconcile::FitToTexts() {
  // The design's sizes are the smallest; a text never gets cut.
  const int action = std::max(280, RadioGroupWidth(rgAction));
  const int apply = std::max(266, TextWidthIn(ckApplyToAll, ckApplyToAll->Caption()) + 28);
  const int display = std::max(136, RadioGroupWidth(rgDisplayMode));
  // The form takes the widest demand. With the smallest sizes that is 270 + 280 + 6 = 556; if the
  // choices need 330, it becomes 606. The sums use fixed left edges and fresh text widths, so the
  // form narrows again when the next conflict has shorter texts.
  const int client = std::max({556, rgAction->Left() + action + 6, ckApplyToAll->Left() + apply + 6,
                               lbAdvice->Left() + 200 + 23 + display + 6});
  SetClientWidth(client);
  rgAction->SetWidth(action);
  ckApplyToAll->SetWidth(apply);
  for (TControl* c : std::initializer_list<TControl*>{Bevel1, sgFieldValues, Bevel2}) c->SetWidth(client - 11);
  rgDisplayMode->SetBounds(client - 6 - display, rgDisplayMode->Top(), display, rgDisplayMode->Height());
  // Uses the filter group's new left edge, so it must follow the SetBounds above. At a client
  // width of 556 that edge is 414 and the advice gets 414 - 23 - 10 = 381.
  lbAdvice->SetWidth(rgDisplayMode->Left() - 23 - lbAdvice->Left());
  btOk->SetLeft(client - 87);
}

void TfmReconcile::FillGrid() {
  // Entry 0 stands for the header row, which makes the index equal to the grid row.
  row_differs_.assign(1, false);
  bool onlyDiffering = rgDisplayMode->ItemIndex() == 1;
  std::vector<const TCompareRow*> shown;
  for (const TCompareRow& r : rows_)
    if (!onlyDiffering || r.Differs()) shown.push_back(&r);
  // One header row plus the shown fields, but at least 2, because a grid needs a row beyond its
  // fixed one. No fields gives 2 rows, three fields give 4.
  sgFieldValues->SetRowCount(static_cast<int>(shown.size()) + 1 < 2 ? 2 : static_cast<int>(shown.size()) + 1);
  sgFieldValues->SetFixedCols(1);
  sgFieldValues->SetFixedRows(1);
  sgFieldValues->SetCells(0, 0, AnsiString(Zk_res::SFieldList));
  sgFieldValues->SetCells(1, 0, AnsiString(Zk_res::SServerFields));
  sgFieldValues->SetCells(2, 0, AnsiString(Zk_res::SLocalFields));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    int row = static_cast<int>(i) + 1;
    sgFieldValues->SetCells(0, row, shown[i]->Name);
    sgFieldValues->SetCells(1, row, shown[i]->Server);
    sgFieldValues->SetCells(2, row, shown[i]->Local);
    row_differs_.push_back(shown[i]->Differs());
  }
  // The spare row is blanked, or it would keep texts from the previous fill.
  if (shown.empty())
    for (int c = 0; c < 3; ++c) sgFieldValues->SetCells(c, 1, "");
}

void TfmReconcile::DrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState state) {
  TCanvas* canvas = sgFieldValues->Canvas();
  if (state.Contains(gdFixed)) {
    canvas->Font()->SetColor(clBtnText);
    canvas->Brush()->SetColor(clBtnFace);
  } else if (state.Contains(gdSelected)) {
    // Selection is tested before the difference colour, so a selected cell does not show whether
    // its values differ.
    canvas->Font()->SetColor(clHighlightText);
    canvas->Brush()->SetColor(clHighlight);
  } else {
    canvas->Font()->SetColor(clWindowText);
    // The size check matters for the spare row of an empty list: row 1 exists in the grid while
    // row_differs_ holds just the header entry.
    bool differs = col > 0 && row >= 0 && static_cast<std::size_t>(row) < row_differs_.size() && row_differs_[row];
    canvas->Brush()->SetColor(differs ? clMoneyGreen : static_cast<TColor>(0xE1FFFF));  // pale yellow
  }
  // The fill must precede the text, which it would otherwise cover.
  canvas->FillRect(rect);
  canvas->TextRect(rect, rect.Left + 2, rect.Top + 2, sgFieldValues->Cells(col, row));
  if (state.Contains(gdFocused)) canvas->DrawFocusRect(rect);
}

void TfmReconcile::btOkClick(TObject*) {
  if (ckApplyToAll->Visible() && ckApplyToAll->Checked()) {
    AnsiString text = AnsiString(Zk_res::SApplyToAllConfirm) + "\r\n" +
                      AnsiString(CP1251("Предупреждение: в этом случае разрешение конфликтов будет проходить в "
                                        "автоматическом режиме и Вы не сможете контролировать процесс до его "
                                        "полного завершения!"));
    if (MessageDlg(text, mtWarning, mbYesNo, 0) != mrYes) {
      ckApplyToAll->SetChecked(false);
      // Refusing the warning unticks the box and leaves the modal result unset, so the form stays
      // open for another choice.
      return;
    }
  }
  SetModalResult(mrOk);
}

ZOT_CLASS_INFO(TfmReconcile) {}
