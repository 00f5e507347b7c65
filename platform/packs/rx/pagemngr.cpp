// The page manager over TNotebook and TPageControl.
#include "platform/packs/rx/pagemngr.h"

#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"

// Moves a notebook or page control forward or back from two buttons. A click asks for the target
// index, which is the neighbouring page unless an event handler answers another, and passes it to
// the one method that switches the page and then refreshes the buttons. The controls are held
// without being owned, and the pointers are cleared when those are freed. Button refreshes are
// held back during loading; the end of loading picks the start page and catches up.
ZOT_CLASS_INFO(TPageManager) {
  c.Property("NextBtn", &TPageManager::NextBtn, &TPageManager::SetNextBtn);
  c.Property("PageOwner", &TPageManager::PageOwner, &TPageManager::SetPageOwner);
  c.Property("PriorBtn", &TPageManager::PriorBtn, &TPageManager::SetPriorBtn);
  c.Property("SetStartPage", &TPageManager::SetStartPage);
  c.Event("OnCheckButtons", &TPageManager::OnCheckButtons);
  c.Event("OnGetNextPage", &TPageManager::OnGetNextPage);
  c.Event("OnGetPriorPage", &TPageManager::OnGetPriorPage);
}

TPageManager::TPageManager(TComponent* owner) : TComponent(owner) {}
TPageManager::~TPageManager() = default;

void TPageManager::SetPageOwner(TWinControl* value) {
  if (value == page_owner_) return;
  if (page_owner_) page_owner_->RemoveFreeNotification(this);
  page_owner_ = value;
  if (page_owner_) page_owner_->FreeNotification(this);
  UpdateButtons();
}

void TPageManager::HookButton(TControl* button, bool next) {
  if (!button) return;
  button->FreeNotification(this);
  // Replaces any OnClick handler the button already had.
  button->OnClick = [this, next](TObject*) {
    if (next)
      NextPage();
    else
      PriorPage();
  };
}

void TPageManager::SetNextBtn(TControl* value) {
  if (value == next_btn_) return;
  next_btn_ = value;
  HookButton(value, true);
  UpdateButtons();
}

void TPageManager::SetPriorBtn(TControl* value) {
  if (value == prior_btn_) return;
  prior_btn_ = value;
  HookButton(value, false);
  UpdateButtons();
}

int TPageManager::PageCount() const {
  if (auto* nb = ObjectAs<TNotebook>(page_owner_)) return nb->Pages()->Count();
  if (auto* pc = ObjectAs<TPageControl>(page_owner_)) return pc->PageCount();
  return 0;
}

int TPageManager::PageIndex() const {
  if (auto* nb = ObjectAs<TNotebook>(page_owner_)) return nb->PageIndex();
  if (auto* pc = ObjectAs<TPageControl>(page_owner_)) return pc->ActivePageIndex();
  return -1;
}

void TPageManager::SetPageIndex(int value) {
  // The answer -1 for "no page" ends here, so NextPage on the last page does nothing. The buttons
  // are not refreshed either when the page stays the same.
  if (value < 0 || value >= PageCount() || value == PageIndex()) return;
  if (auto* nb = ObjectAs<TNotebook>(page_owner_)) nb->SetPageIndex(value);
  if (auto* pc = ObjectAs<TPageControl>(page_owner_)) pc->SetActivePageIndex(value);
  UpdateButtons();
}

int TPageManager::GetNextPageIndex() const {
  int current = PageIndex();
  // On the last of three pages 2 + 1 < 3 fails and gives -1. A handler's answer replaces this
  // result entirely.
  int next = current + 1 < PageCount() ? current + 1 : -1;
  if (OnGetNextPage) next = OnGetNextPage(const_cast<TPageManager*>(this), current);
  return next;
}

int TPageManager::GetPriorPageIndex() const {
  int current = PageIndex();
  int prior = current > 0 ? current - 1 : -1;
  if (OnGetPriorPage) prior = OnGetPriorPage(const_cast<TPageManager*>(this), current);
  return prior;
}

void TPageManager::NextPage() { SetPageIndex(GetNextPageIndex()); }
void TPageManager::PriorPage() { SetPageIndex(GetPriorPageIndex()); }

void TPageManager::UpdateButtons() {
  if (ComponentState().Contains(csLoading)) return;
  int n = PageCount(), i = PageIndex();
  // OnGetNextPage can run twice here, besides once for each step, so a handler should answer
  // without side effects.
  if (next_btn_) next_btn_->SetEnabled(n > 0 && GetNextPageIndex() >= 0 && GetNextPageIndex() < n);
  if (prior_btn_) prior_btn_->SetEnabled(n > 0 && i > 0 && GetPriorPageIndex() >= 0);
  // Raised last, so the handler can overrule the enabled states just set.
  if (OnCheckButtons) OnCheckButtons(this);
}

void TPageManager::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == page_owner_) page_owner_ = nullptr;
  if (component == next_btn_) next_btn_ = nullptr;
  if (component == prior_btn_) prior_btn_ = nullptr;
}

void TPageManager::Loaded() {
  TComponent::Loaded();
  // SetPageIndex does nothing when page 0 is already showing, so the buttons are updated
  // separately afterwards.
  if (SetStartPage && PageCount() > 0) SetPageIndex(0);
  UpdateButtons();
}
