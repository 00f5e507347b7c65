// TfmReconcile: the conflict dialog. It shows a refused record's values on
// the server and locally, offers the actions that suit the conflict and
// posts the chosen one into the reconcile row; the rules themselves are
// TReconcileDecider's (reconcile.h). One instance serves every loader.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "sync/reconcile.h"

class TStringGrid;
class TRadioGroup;
class TButton;
class TLabel;
class TCheckBox;
class TBevel;
class TDataSet;

class TfmReconcile : public TForm {
  ZOT_CLASS(TfmReconcile, TForm)
 public:
  explicit TfmReconcile(TComponent* owner);
  ~TfmReconcile() override;

  TStringGrid* sgFieldValues = nullptr;
  TRadioGroup* rgAction = nullptr;
  TButton* btOk = nullptr;
  TLabel* lbError = nullptr;
  TLabel* lbKind = nullptr;
  TLabel* lbAdvice = nullptr;
  TCheckBox* ckApplyToAll = nullptr;
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TRadioGroup* rgDisplayMode = nullptr;

  // The three entry points the loaders' events are bound to.
  void BeginReconcile();
  void ReconcileRecord(TDataSet* record, TDataSet* reconcile, bool found);
  void EndReconcile(TObject* sender);

  // Fills the form for one conflict (what ReconcileRecord shows).
  void Prepare(const TConflictPlan& plan, const std::vector<TCompareRow>& rows, const AnsiString& errMsg);
  void FillGrid();
  // Sizes the captions' controls to their texts (the choices change with
  // each conflict) and widens the form when they need it.
  void FitToTexts();
  // Shows the form modally: the answer. Tests replace the modal step.
  std::function<TConflictAnswer(TfmReconcile&)> ModalStep;

 private:
  void btOkClick(TObject* sender);
  void DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
  TReconcileDecider decider_;
  std::vector<TCompareRow> rows_;
  std::vector<bool> row_differs_;
};

// Binds a loader's reconcile events to the dialog's three entry points
// (nothing without a dialog).
template <class L>
void BindReconcile(L& loader, TfmReconcile* dialog) {
  if (!dialog) return;
  loader.OnReconcileBegin = [dialog] { dialog->BeginReconcile(); };
  loader.OnReconcileRecord = [dialog](TDataSet* record, TDataSet* reconcile, bool found) {
    dialog->ReconcileRecord(record, reconcile, found);
  };
  loader.OnReconcileEnd = [dialog](TObject* sender) { dialog->EndReconcile(sender); };
}
