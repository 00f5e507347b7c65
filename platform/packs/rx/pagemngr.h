// TPageManager: steps a notebook or page control through its pages with a
// "next" and a "prior" button (a wizard), enabling the buttons at the ends.
#pragma once

#include "platform/rtl/component.h"

class TWinControl;
class TControl;

ZOT_FUNCTION_EVENT(TPageRequestEvent, int, (TObject * Sender, int CurrentPage));

class TPageManager : public TComponent {
  ZOT_CLASS(TPageManager, TComponent)
 public:
  explicit TPageManager(TComponent* owner);
  ~TPageManager() override;

  // A TNotebook or a TPageControl.
  TWinControl* PageOwner() const noexcept { return page_owner_; }
  void SetPageOwner(TWinControl* value);
  TControl* NextBtn() const noexcept { return next_btn_; }
  void SetNextBtn(TControl* value);
  TControl* PriorBtn() const noexcept { return prior_btn_; }
  void SetPriorBtn(TControl* value);
  bool SetStartPage = true;

  int PageCount() const;
  int PageIndex() const;
  void SetPageIndex(int value);
  // The page the buttons go to: the neighbour, or what the events answer
  // (-1: none).
  int GetNextPageIndex() const;
  int GetPriorPageIndex() const;
  void NextPage();
  void PriorPage();
  // Enables the buttons for the current page.
  void UpdateButtons();

  TPageRequestEvent OnGetNextPage;
  TPageRequestEvent OnGetPriorPage;
  TNotifyEvent OnCheckButtons;

  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 private:
  void HookButton(TControl* button, bool next);
  TWinControl* page_owner_ = nullptr;
  TControl* next_btn_ = nullptr;
  TControl* prior_btn_ = nullptr;
};
