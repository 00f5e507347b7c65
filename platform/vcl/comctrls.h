// Page controls: TPageControl over a QTabWidget and its TTabSheet pages.
#pragma once

#include "platform/vcl/controls.h"

class TPageControl;

ZOT_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight);
ZOT_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons);
ZOT_EVENT(TTabChangingEvent, (TObject * Sender, bool& AllowChange));

class TTabSheet : public TWinControl {
  ZOT_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  TPageControl* PageControl() const noexcept { return page_control_; }
  void SetPageControl(TPageControl* value);
  // Position among the page control's sheets (-1 without one).
  int PageIndex() const;
  void SetPageIndex(int value);
  // Position among the visible tabs.
  int TabIndex() const;
  bool TabVisible() const noexcept { return tab_visible_; }
  void SetTabVisible(bool value);
  int ImageIndex = 0;
  bool Highlighted = false;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  // The page control decides which sheet shows.
  void SetVisible(bool value) override;
  bool Visible() const override;

 protected:
  void TextChanged() override;

 private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
};

class TPageControl : public TWinControl {
  ZOT_CLASS(TPageControl, TWinControl)
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  int PageCount() const noexcept { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;  // "List index out of bounds (%d)"
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int value);
  // The next (or previous) visible sheet after the active one.
  void SelectNextPage(bool goForward);
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  TTabPosition TabPosition() const noexcept { return tab_position_; }
  void SetTabPosition(TTabPosition value);
  bool MultiLine = false;
  TTabStyle Style = tsTabs;
  bool HotTrack = false;
  int TabHeight = 0;
  int TabWidth = 0;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  void AttachChildWidget(TControl* control) override;
  void DetachChildWidget(TControl* control) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void CurrentChanged(int index);
  void UpdateTab(TTabSheet* page);
  std::vector<TTabSheet*> pages_;
  TTabSheet* pending_active_ = nullptr;
  TTabPosition tab_position_ = tpTop;
  int programmatic_ = 0;
  int last_index_ = -1;
};
