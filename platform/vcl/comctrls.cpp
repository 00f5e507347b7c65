// TPageControl keeps its sheets as the tabs of a QTabWidget; OnChanging can
// refuse a change the user makes, which is then undone.
#include "platform/vcl/comctrls.h"

#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"

ZOT_CLASS_INFO(TTabSheet) {
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Highlighted", &TTabSheet::Highlighted);
  c.Property("ImageIndex", &TTabSheet::ImageIndex);
  c.Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl);
  c.Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
  c.Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
  c.Event("OnHide", &TTabSheet::OnHide);
  c.Event("OnShow", &TTabSheet::OnShow);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, new QWidget) {
  Widget()->setAutoFillBackground(false);
  SetParentColor(true);
}

// Leaving the page control here takes the sheet out of pages_, which would otherwise keep a
// pointer to a destroyed object.
TTabSheet::~TTabSheet() {
  Destroying();
  SetPageControl(nullptr);
}

// Goes through SetParent and leaves page_control_ alone: InsertPage sets that field and RemovePage
// clears it, together with the tab itself.
void TTabSheet::SetPageControl(TPageControl* value) {
  if (value == page_control_) return;
  SetParent(value);
}

// Counts sheets with hidden tabs too, unlike TabIndex. A sheet without a page control gives -1.
int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  const auto& p = page_control_->pages_;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

// The value is the position the sheet has afterwards: moving A to 2 in A, B, C, D gives B, C, A,
// D. Values out of range go to the nearest end.
void TTabSheet::SetPageIndex(int value) {
  if (!page_control_) return;
  auto& p = page_control_->pages_;
  int cur = PageIndex();
  value = std::clamp(value, 0, static_cast<int>(p.size()) - 1);
  if (value == cur) return;
  p.erase(p.begin() + cur);
  p.insert(p.begin() + value, this);
  auto* tabs = static_cast<QTabWidget*>(page_control_->Widget());
  ++page_control_->programmatic_;
  // Hidden tabs keep their place in the tab bar, so the indexes of pages_ serve for it as well.
  // Both must be moved alike to stay in step.
  tabs->tabBar()->moveTab(cur, value);
  --page_control_->programmatic_;
}

// Position among the visible tabs. With A, B, C and B hidden, C has TabIndex 1 but PageIndex 2,
// and B has -1.
int TTabSheet::TabIndex() const {
  if (!page_control_ || !tab_visible_) return -1;
  int n = 0;
  for (TTabSheet* s : page_control_->pages_) {
    if (s == this) return n;
    if (s->tab_visible_) ++n;
  }
  return -1;
}

// Without a page control the value is just remembered; InsertPage applies it when the sheet gets
// its tab.
void TTabSheet::SetTabVisible(bool value) {
  if (value == tab_visible_) return;
  tab_visible_ = value;
  if (page_control_) page_control_->UpdateTab(this);
}

// Does nothing, because whether a sheet shows follows from which page is active, as Visible
// reports.
void TTabSheet::SetVisible(bool) {}

bool TTabSheet::Visible() const { return page_control_ && page_control_->ActivePage() == this; }

void TTabSheet::TextChanged() {
  if (page_control_) page_control_->UpdateTab(this);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPageControl) {
  c.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  c.Property("HotTrack", &TPageControl::HotTrack);
  c.Property("MultiLine", &TPageControl::MultiLine);
  c.Property("Style", &TPageControl::Style);
  c.Property("TabHeight", &TPageControl::TabHeight);
  c.Property("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition);
  c.Property("TabWidth", &TPageControl::TabWidth);
  c.Event("OnChange", &TPageControl::OnChange);
  c.Event("OnChanging", &TPageControl::OnChanging);
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner, new QTabWidget) {
  auto* tabs = static_cast<QTabWidget*>(Widget());
  tabs->setFocusPolicy(Qt::TabFocus);
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int index) { CurrentChanged(index); });
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

// Deleting a sheet makes it remove itself from pages_, which is what ends the loop. Taking the
// last one each time avoids iterating over a list that shrinks.
TPageControl::~TPageControl() {
  Destroying();
  while (!pages_.empty()) delete pages_.back();
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) TList::Error(rtl::kListIndexError, index);
  return pages_[static_cast<std::size_t>(index)];
}

// Sheets become tabs, while other controls are attached in the ordinary way.
void TPageControl::AttachChildWidget(TControl* control) {
  if (auto* sheet = ObjectAs<TTabSheet>(control)) InsertPage(sheet);
  else TWinControl::AttachChildWidget(control);
}

void TPageControl::DetachChildWidget(TControl* control) {
  // By pointer: a sheet being destroyed no longer knows its own class.
  auto it = std::find(pages_.begin(), pages_.end(), control);
  if (it != pages_.end()) RemovePage(*it);
  else TWinControl::DetachChildWidget(control);
}

// Qt makes the first tab added the current one and reports it, and hiding a tab can change the
// current one too. The counter keeps this from reaching the events, and last_index_ is read afresh
// afterwards.
void TPageControl::InsertPage(TTabSheet* page) {
  page->page_control_ = this;
  pages_.push_back(page);
  auto* tabs = static_cast<QTabWidget*>(Widget());
  ++programmatic_;
  tabs->addTab(page->Widget(), QStringFromAnsi(page->Caption()));
  tabs->setTabVisible(tabs->indexOf(page->Widget()), page->tab_visible_);
  --programmatic_;
  last_index_ = tabs->currentIndex();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  auto* tabs = static_cast<QTabWidget*>(Widget());
  ++programmatic_;
  // Looked up by widget and not by position, since the sheet has already left pages_.
  int i = tabs->indexOf(page->Widget());
  if (i >= 0) tabs->removeTab(i);
  --programmatic_;
  // removeTab does not delete the page's widget, which may still belong to the tab widget. Without
  // a parent it is no longer destroyed along with it.
  page->Widget()->setParent(nullptr);
  page->page_control_ = nullptr;
  if (pending_active_ == page) pending_active_ = nullptr;
  last_index_ = tabs->currentIndex();
}

// Brings the tab's text and visibility in line with the sheet. Hiding the current tab makes Qt
// select another; CurrentChanged then merely records the new index.
void TPageControl::UpdateTab(TTabSheet* page) {
  auto* tabs = static_cast<QTabWidget*>(Widget());
  int i = tabs->indexOf(page->Widget());
  if (i < 0) return;
  ++programmatic_;
  tabs->setTabText(i, QStringFromAnsi(page->Caption()));
  tabs->setTabVisible(i, page->tab_visible_);
  --programmatic_;
}

TTabSheet* TPageControl::ActivePage() const {
  // While loading, the page asked for is reported even though the tab widget may still show
  // another.
  if (ComponentState().Contains(csLoading) && pending_active_) return pending_active_;
  QWidget* w = static_cast<QTabWidget*>(Widget())->currentWidget();
  for (TTabSheet* s : pages_)
    if (s->Widget() == w) return s;
  return nullptr;
}

// Raises no events; callers acting for the user do that themselves. A sheet of another page
// control is ignored. While loading, the choice is kept for Loaded, and null withdraws it;
// afterwards null has no effect.
void TPageControl::SetActivePage(TTabSheet* value) {
  if (value && value->page_control_ != this) return;
  if (ComponentState().Contains(csLoading)) {
    pending_active_ = value;
    return;
  }
  if (value == ActivePage() || !value) return;
  ++programmatic_;
  static_cast<QTabWidget*>(Widget())->setCurrentWidget(value->Widget());
  --programmatic_;
  last_index_ = static_cast<QTabWidget*>(Widget())->currentIndex();
}

int TPageControl::ActivePageIndex() const {
  TTabSheet* a = ActivePage();
  return a ? a->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int value) {
  if (value >= 0 && value < PageCount()) SetActivePage(pages_[static_cast<std::size_t>(value)]);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
  int n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // An unknown or null current page starts at the opposite end, so that the first step lands on
  // the right sheet: with three pages, forward goes from 2 to 0 and backward from 0 to 2.
  int start = it == pages_.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  int i = start;
  // n steps go once round and end at the current page itself, which is therefore returned when no
  // other page qualifies. SelectNextPage checks for that.
  for (int step = 0; step < n; ++step) {
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet* s = pages_[static_cast<std::size_t>(i)];
    if (!checkTabVisible || s->TabVisible()) return s;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward) {
  TTabSheet* next = FindNextPage(ActivePage(), goForward, true);
  if (!next || next == ActivePage()) return;
  bool allow = true;
  // Asked before the switch, so a refusal leaves nothing to undo here. SetActivePage is silent,
  // which is why OnChange is raised below.
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  SetActivePage(next);
  if (OnChange) OnChange(this);
}

void TPageControl::SetTabPosition(TTabPosition value) {
  if (value == tab_position_) return;
  tab_position_ = value;
  // Indexed by the enumeration's value, so the entries must stay in the order of TTabPosition.
  static const QTabWidget::TabPosition pos[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                QTabWidget::East};
  static_cast<QTabWidget*>(Widget())->setTabPosition(pos[value]);
}

// Qt has already switched when this runs, so last_index_ is the sole record of the tab left
// behind. Changes made by code or during loading just update it and raise no events.
void TPageControl::CurrentChanged(int index) {
  if (programmatic_ > 0 || ComponentState().Contains(csLoading)) {
    last_index_ = index;
    return;
  }
  vcl::Guarded(this, [&] {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) {
      ++programmatic_;
      // Going back makes Qt report another change; the counter stops that one from asking
      // OnChanging again.
      static_cast<QTabWidget*>(Widget())->setCurrentIndex(last_index_);
      --programmatic_;
      return;
    }
    TTabSheet* old = nullptr;
    auto* tabs = static_cast<QTabWidget*>(Widget());
    for (TTabSheet* s : pages_)
      if (last_index_ >= 0 && s->Widget() == tabs->widget(last_index_)) old = s;
    // Updated before the handlers run. If one of them sets another active page, SetActivePage
    // stores that index, and it must not be overwritten afterwards.
    last_index_ = index;
    if (old && old->OnHide) old->OnHide(old);
    // Read again and not derived from index, because OnHide may have moved to another page.
    TTabSheet* now = ActivePage();
    if (now && now->OnShow) now->OnShow(now);
    if (OnChange) OnChange(this);
  });
}

// Applies the page chosen while loading, now that its tab can be selected. Like other changes made
// by code, it raises no events.
void TPageControl::Loaded() {
  TWinControl::Loaded();
  if (pending_active_) {
    TTabSheet* p = pending_active_;
    pending_active_ = nullptr;
    SetActivePage(p);
  }
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The chosen sheet can be destroyed before loading ends; without this, Loaded would use a
  // dangling pointer.
  if (operation == opRemove && component == pending_active_) pending_active_ = nullptr;
}
