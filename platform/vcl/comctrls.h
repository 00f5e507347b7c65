// The common controls: TPageControl over a QTabWidget with its TTabSheet
// pages; the bars (TToolBar with TToolButton, TStatusBar with its panels,
// TProgressBar, TUpDown, TTrackBar); date pickers and calendars, TRichEdit,
// tree and list views, and TAnimate. Implementations are split by control
// (comctrls.cpp, toolbar.cpp, statusbar.cpp, ...).
#pragma once

#include <functional>

#include "platform/rtl/collection.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

// Named here so that the pointers below compile without the full definitions. The
// std::unique_ptr<TCanvas> in TStatusBar needs the complete type where that class is constructed
// and destroyed, which is why its constructor and destructor are defined outside this header.
class TPopupMenu;
class TMenuItem;
class TCustomImageList;
class TCanvas;

// Pages and page control refer to each other, so one of the two has to be declared before the
// other is defined.
class TPageControl;

ZOT_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight);
ZOT_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons);
// The handler answers through the reference: setting AllowChange to false refuses the change. The
// raising code has to initialise the variable before the call and test it afterwards, since an
// empty handler leaves it as it was.
ZOT_EVENT(TTabChangingEvent, (TObject * Sender, bool& AllowChange));

// A sheet and its page control are linked from both ends, by page_control_ here and by the
// control's pages_. The two must change together, or a sheet would name a control that does not
// list it; mutual friendship lets each class reach the other's private side.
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
  // Hiding a tab leaves the sheet among the pages, so the two positions drift apart. With three
  // sheets and the middle tab hidden, the third still has PageIndex 2 but TabIndex 1.
  void SetTabVisible(bool value);
  // Starts at 0, the first image, whereas tool buttons, tree nodes and list items start at -1.
  int ImageIndex = 0;
  bool Highlighted = false;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  // The page control decides which sheet shows.
  void SetVisible(bool value) override;
  // Overridden as a pair with SetVisible, so code that holds the sheet as a plain TWinControl
  // reads and writes the same state as code that knows it is a page.
  bool Visible() const override;

 protected:
  void TextChanged() override;

 private:
  friend class TPageControl;
  // Null while the sheet belongs to no page control, so test PageControl() before using it.
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
};

class TPageControl : public TWinControl {
  ZOT_CLASS(TPageControl, TWinControl)
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  // Valid indexes for Pages run from 0 to PageCount() - 1. Sheets with a hidden tab are counted
  // too, so this can be larger than the number of tabs on screen.
  int PageCount() const noexcept { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;  // "List index out of bounds (%d)"
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int value);
  // The next (or previous) visible sheet after the active one.
  void SelectNextPage(bool goForward);
  // Starts from the sheet passed in rather than from the active one, and is const, so a search
  // leaves the active page alone; SelectNextPage is the call that moves it.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  TTabPosition TabPosition() const noexcept { return tab_position_; }
  void SetTabPosition(TTabPosition value);
  // This and the other public fields are plain data: assigning one stores the value and runs no
  // code at that moment, unlike the setters such as SetTabPosition.
  bool MultiLine = false;
  TTabStyle Style = tsTabs;
  bool HotTrack = false;
  int TabHeight = 0;
  int TabWidth = 0;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  // In the VCL this runs once a component has been read from its form, so settings that depend on
  // the pages being present can be applied here.
  void Loaded() override;
  // By VCL convention a component hears here that another one is being removed. It is the moment
  // to drop raw pointers to that component, which would dangle afterwards.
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
  // The order of this vector is the page order that PageIndex reports. It includes sheets whose
  // tab is hidden, so its indexes must not be used as tab indexes without conversion.
  std::vector<TTabSheet*> pages_;
  // A second raw pointer to a sheet besides the entries in pages_, so removing a sheet has to take
  // both into account.
  TTabSheet* pending_active_ = nullptr;
  TTabPosition tab_position_ = tpTop;
  // QTabWidget emits currentChanged for changes made by code as well as for clicks, so the signal
  // alone does not tell them apart. Being an int, this can be raised and lowered by nested
  // changes, where an inner change would clear a bool too early.
  int programmatic_ = 0;
  // Qt uses -1 for no current tab, so a new control starts out with no previous page. The value
  // has to be tested before it is used as an index.
  int last_index_ = -1;
};

// ---------------------------------------------------------------------------
// Tool bars. Buttons sit left to right in their order (Index), each
// ButtonWidth x ButtonHeight; separators and dividers keep their own width
// (8 by default); a button of style tbsDropDown has an arrow that opens its
// DropdownMenu. Buttons wrap to a new row only when Wrap is set on one.
ZOT_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider);
ZOT_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom);
// A set rather than a single value, so edges can be combined; TToolBar starts with the top edge
// alone.
ZOT_SET(TEdgeBorders, TEdgeBorder);
ZOT_ENUM(TEdgeStyle, esNone, esRaised, esLowered);

class TToolBar;

// A button and its bar are linked from both ends, by tool_bar_ here and by the bar's buttons_. Its
// image comes from the bar's lists and its size normally from the bar's ButtonWidth and
// ButtonHeight, so changes on either side can call for a new layout.
class TToolButton : public TGraphicControl {
  ZOT_CLASS(TToolButton, TGraphicControl)
 public:
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;
  TToolButtonStyle Style() const noexcept { return style_; }
  void SetStyle(TToolButtonStyle value);
  int ImageIndex() const noexcept { return image_index_; }
  void SetImageIndex(int value);
  // Pressed state of check buttons; within a group of adjacent grouped check
  // buttons one is down (unless AllowAllUp lets the last one come up).
  bool Down() const noexcept { return down_; }
  void SetDown(bool value);
  bool Grouped() const noexcept { return grouped_; }
  void SetGrouped(bool value);
  bool AllowAllUp() const noexcept { return allow_all_up_; }
  // Stores the flag and nothing else. Switching it off while a whole group is up therefore presses
  // none of its buttons.
  void SetAllowAllUp(bool value) noexcept { allow_all_up_ = value; }
  bool Indeterminate() const noexcept { return indeterminate_; }
  void SetIndeterminate(bool value);
  bool Marked() const noexcept { return marked_; }
  void SetMarked(bool value);
  bool Wrap() const noexcept { return wrap_; }
  void SetWrap(bool value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  TPopupMenu* DropdownMenu() const noexcept { return dropdown_menu_; }
  void SetDropdownMenu(TPopupMenu* value);
  // A menu item whose submenu the button drops down (tool bars used as menus).
  TMenuItem* MenuItem() const noexcept { return menu_item_; }
  void SetMenuItem(TMenuItem* value);
  // Position among the tool bar's buttons (-1 outside a tool bar).
  int Index() const;
  // The button stores no position of its own; its place in the bar's buttons_ is the record.
  // Moving one button therefore shifts the indexes of those between its old and new place: moving
  // 0 to 2 turns the old 1 and 2 into 0 and 1.
  void SetIndex(int value);
  TToolBar* ToolBar() const noexcept { return tool_bar_; }
  // A check button toggles Down (grouped buttons as radio buttons), then
  // OnClick runs, or the action.
  void Click() override;
  // Opens the drop-down menu under the button; false when there is none.
  bool CheckMenuDropdown();
  // The class offers no setter for the tool bar itself; a button is placed through its parent like
  // other controls, and ToolBar() reports the result.
  void SetParent(TWinControl* value) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool value) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void UpdateImage();

 protected:
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  // The answer is fixed for the class, whatever the style or state of the button; the tree and
  // list views below answer true.
  bool ClickOnMouseUp() const override { return false; }
  // The caller owns the returned link. The base type in the signature lets a control supply its
  // own kind of link.
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;
  // In the VCL, checkDefaults asks that an action's values be taken over only for properties still
  // at their defaults, so that what was set on the button itself is kept.
  void ActionChange(TObject* sender, bool checkDefaults) override;

 private:
  friend class TToolBar;
  void UpdateWidget();
  void UpdateGroup();
  TToolButtonStyle style_ = tbsButton;
  // -1 stands for no image, because 0 is already the first image of the list.
  int image_index_ = -1;
  bool down_ = false;
  bool grouped_ = false;
  bool allow_all_up_ = false;
  bool indeterminate_ = false;
  bool marked_ = false;
  bool wrap_ = false;
  bool auto_size_ = false;
  // Starts at 0, not at the 8 pixels named above as the default, so that default has to be
  // supplied where a button becomes a separator.
  int own_width_ = 0;  // separators: their width
  TPopupMenu* dropdown_menu_ = nullptr;
  // A separate source from dropdown_menu_: one names a popup menu, the other an item with a
  // submenu. Either may be null, so code that opens a menu has to consider both.
  TMenuItem* menu_item_ = nullptr;
  TToolBar* tool_bar_ = nullptr;
};

// The bar keeps the buttons in order, the size they share and the image lists they draw from;
// LayoutButtons turns that into positions. Setters that change the size, the order or the captions
// affect the whole row, not one button.
class TToolBar : public TWinControl {
  ZOT_CLASS(TToolBar, TWinControl)
 public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;
  int ButtonCount() const noexcept { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int index) const;  // "List index out of bounds (%d)"
  // A button has a single ImageIndex for the normal, hot and disabled lists, so the three must
  // hold their pictures in the same order.
  TCustomImageList* Images() const noexcept { return images_; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* HotImages() const noexcept { return hot_images_; }
  void SetHotImages(TCustomImageList* value);
  TCustomImageList* DisabledImages() const noexcept { return disabled_images_; }
  void SetDisabledImages(TCustomImageList* value);
  int ButtonWidth() const noexcept { return button_width_; }
  void SetButtonWidth(int value);
  int ButtonHeight() const noexcept { return button_height_; }
  void SetButtonHeight(int value);
  bool Flat() const noexcept { return flat_; }
  void SetFlat(bool value);
  bool ShowCaptions() const noexcept { return show_captions_; }
  void SetShowCaptions(bool value);
  bool List() const noexcept { return list_; }
  void SetList(bool value);
  bool Wrapable() const noexcept { return wrapable_; }
  void SetWrapable(bool value);
  int Indent() const noexcept { return indent_; }
  void SetIndent(int value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  TEdgeBorders EdgeBorders = {ebTop};
  TEdgeStyle EdgeInner = esRaised;
  TEdgeStyle EdgeOuter = esLowered;
  bool Transparent = false;
  // The sum of the widths of the buttons and separators.
  int ButtonsWidth() const;
  // One image list may be set as Images, HotImages and DisabledImages at once, so a removal has to
  // be compared with all three pointers rather than stopping at the first match.
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;

 protected:
  // The rectangle is passed by value, so reducing it while placing buttons does not reach the
  // caller.
  void AlignControls(TRect rect) override;

 private:
  friend class TToolButton;
  void InsertButton(TToolButton* button);
  void RemoveButton(TToolButton* button);
  void ImagesChanged();
  void LayoutButtons();
  // The order here is the left-to-right order on the bar and the number that TToolButton::Index
  // reports. Reordering the vector without a new layout would leave the screen and the indexes in
  // disagreement.
  std::vector<TToolButton*> buttons_;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* hot_images_ = nullptr;
  TCustomImageList* disabled_images_ = nullptr;
  // With the default width, three plain buttons and a separator of 8 pixels give a ButtonsWidth of
  // 3 * 23 + 8 = 77.
  int button_width_ = 23;
  int button_height_ = 22;
  bool flat_ = false;
  bool show_captions_ = false;
  bool list_ = false;
  bool wrapable_ = true;
  bool auto_size_ = false;
  int indent_ = 0;
  // Placing a button goes through SetBounds, which TToolButton overrides to notice changes of its
  // bounds. The flag tells moves made by the layout from moves made by others; without that
  // distinction a layout could start itself again.
  bool laying_out_ = false;
};

// ---------------------------------------------------------------------------
// Status bars: panels left to right, each Width pixels wide; the last panel
// takes the rest of the bar. SimplePanel shows SimpleText across the bar
// instead. Child controls (a progress bar over a panel) may sit on it.
ZOT_ENUM(TStatusPanelStyle, psText, psOwnerDraw);
// The enumerators are used without their type name, so they share one scope with those of other
// enumerations here, such as pbHorizontal and pbVertical. A new name must not clash with any of
// them.
ZOT_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised);

class TStatusBar;

// A panel holds no pointer to its status bar. Its changes reach the bar through the owning
// collection, whose Update knows the bar.
class TStatusPanel : public TCollectionItem {
  ZOT_CLASS(TStatusPanel, TCollectionItem)
 public:
  explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}
  const AnsiString& Text() const noexcept { return text_; }
  void SetText(const AnsiString& value);
  int Width() const noexcept { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const noexcept { return bevel_; }
  void SetBevel(TStatusPanelBevel value);
  TStatusPanelStyle Style() const noexcept { return style_; }
  void SetStyle(TStatusPanelStyle value);
  bool ParentBiDiMode = true;
  TBiDiMode BiDiMode = bdLeftToRight;
  AnsiString GetDisplayName() const override;
  void Assign(TPersistent* source) override;

 private:
  AnsiString text_;
  // The last panel's width does not decide its size. Leaving gaps and borders aside, three panels
  // of 50 in a bar 400 wide start at 0, 50 and 100, and the third gets 300 pixels.
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
};

class TStatusPanels : public TCollection {
  ZOT_CLASS(TStatusPanels, TCollection)
 public:
  explicit TStatusPanels(TStatusBar* statusBar);
  // Add and Items narrow the base class's result with static_cast, which checks nothing at run
  // time. They rely on the collection holding nothing but TStatusPanel objects.
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
  TStatusPanel* operator[](int index) const { return Items(index); }
  TPersistent* GetOwner() const override;

 protected:
  // In the VCL a null item means that the collection as a whole changed, for example by adding or
  // deleting; otherwise item is the one that changed. An override must handle null before reading
  // from it.
  void Update(TCollectionItem* item) override;

 private:
  // Has no default value, so the constructor must set it; Update and GetOwner depend on it.
  TStatusBar* status_bar_;
};

ZOT_EVENT(TDrawPanelEvent, (TStatusBar * StatusBar, TStatusPanel* Panel, const TRect& Rect));

class TStatusBar : public TWinControl {
  ZOT_CLASS(TStatusBar, TWinControl)
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  TStatusPanels* Panels() const noexcept { return panels_.get(); }
  // The contents go through Assign into the existing collection and panels_ itself is not
  // replaced, so pointers obtained from Panels() remain valid.
  void SetPanels(TStatusPanels* value) { panels_->Assign(value); }
  bool SimplePanel() const noexcept { return simple_panel_; }
  void SetSimplePanel(bool value);
  const AnsiString& SimpleText() const noexcept { return simple_text_; }
  // The simple text has its own storage apart from the panels, so switching SimplePanel need not
  // rebuild either of them.
  void SetSimpleText(const AnsiString& value);
  bool SizeGrip() const noexcept { return size_grip_; }
  void SetSizeGrip(bool value);
  bool AutoHint = false;
  bool UseSystemFont = true;
  // The rectangle of panel `index` in client coordinates.
  TRect PanelRect(int index) const;
  // The canvas owner-drawn panels paint on (valid during OnDrawPanel).
  TCanvas* Canvas() const noexcept { return canvas_.get(); }
  TDrawPanelEvent OnDrawPanel;
  TNotifyEvent OnHint;
  // The painter belongs to the caller and lasts for this call, which is why the canvas built on it
  // is of use only while a panel is being drawn.
  void PaintWidget(QPainter& painter) override;

 private:
  friend class TStatusPanels;
  // Members are destroyed in reverse order, so unless the destructor resets it first, this goes
  // after canvas_ and simple_text_. The panels refer back to the bar, and an Update running that
  // late must not touch those members.
  std::unique_ptr<TStatusPanels> panels_;
  std::unique_ptr<TCanvas> canvas_;
  bool simple_panel_ = false;
  AnsiString simple_text_;
  bool size_grip_ = true;
};

// ---------------------------------------------------------------------------
ZOT_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical);

// Min, Max and Position depend on each other: moving a limit past the position has to move the
// position as well, so the three should be changed through their setters.
class TProgressBar : public TWinControl {
  ZOT_CLASS(TProgressBar, TWinControl)
 public:
  explicit TProgressBar(TComponent* owner);
  int Min() const noexcept { return min_; }
  void SetMin(int value);
  int Max() const noexcept { return max_; }
  void SetMax(int value);
  // Kept within Min..Max.
  int Position() const noexcept { return position_; }
  void SetPosition(int value);
  int Step() const noexcept { return step_; }
  // Only stored, since nothing on screen depends on it; it takes effect with the next StepIt.
  void SetStep(int value) noexcept { step_ = value; }
  // Advances by Step (by `delta`); past Max it starts again at Min.
  void StepIt();
  void StepBy(int delta);
  TProgressBarOrientation Orientation() const noexcept { return orientation_; }
  void SetOrientation(TProgressBarOrientation value);
  bool Smooth = false;

 private:
  // Takes no arguments and so works from the fields; a setter has to store its new value before
  // calling it.
  void Apply();
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  // With the default range, ten steps lead from 0 to 100, which is still within the limits. The
  // eleventh would pass Max and starts again at Min.
  int step_ = 10;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

// ---------------------------------------------------------------------------
// Up-down arrows with a 16-bit position between Min and Max; an associated
// edit shows the position.
ZOT_ENUM(TUDAlignButton, udLeft, udRight);
ZOT_ENUM(TUDOrientation, udHorizontal, udVertical);
ZOT_ENUM(TUDBtnType, btNext, btPrev);
ZOT_ENUM(TUpDownDirection, updNone, updUp, updDown);
ZOT_EVENT(TUDClickEvent, (TObject * Sender, TUDBtnType Button));
ZOT_EVENT(TUDChangingEvent, (TObject * Sender, bool& AllowChange));

// The control links a 16-bit position to the text of another control. The constructor is
// protected, so what gets created is a derived class such as TUpDown, while the behaviour stays
// here.
class TCustomUpDown : public TWinControl {
  ZOT_CLASS(TCustomUpDown, TWinControl)
 public:
  ~TCustomUpDown() override;
  TWinControl* Associate() const noexcept { return associate_; }
  // Accepts any windowed control, not just edits, so code that uses the associate must not assume
  // an edit's interface.
  void SetAssociate(TWinControl* value);
  TUDAlignButton AlignButton() const noexcept { return align_button_; }
  void SetAlignButton(TUDAlignButton value);
  short Min() const noexcept { return min_; }
  // The limits may be reversed: with Min 100 and Max 0 the allowed range is still 0 to 100. Code
  // that clamps or wraps has to sort the two before comparing.
  void SetMin(short value);
  short Max() const noexcept { return max_; }
  // A larger int passed here is narrowed before the call sees it: 40000 arrives as 40000 - 65536 =
  // -25536. Callers have to check their range first.
  void SetMax(short value);
  int Increment() const noexcept { return increment_; }
  // The increment is an int while the position is a short. From 32760 an increment of 10 gives
  // 32770, above the short maximum of 32767, so the sum has to be clamped or wrapped as an int
  // before it is stored.
  void SetIncrement(int value) noexcept { increment_ = value; }
  // Kept within Min..Max (which may be given in either order).
  short Position() const;
  void SetPosition(short value);
  TUDOrientation Orientation() const noexcept { return orientation_; }
  void SetOrientation(TUDOrientation value);
  bool ArrowKeys = true;
  bool Thousands() const noexcept { return thousands_; }
  void SetThousands(bool value);
  bool Wrap = false;
  // One click of an arrow: OnChanging may refuse; the position moves by
  // Increment (wrapping when Wrap), then OnClick with the button.
  void ClickButton(TUDBtnType button);
  void Notification(TComponent* component, TOperation operation) override;
  // The key comes by reference because, in the VCL, a handler marks a key as used by setting it to
  // 0.
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;

  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

 protected:
  explicit TCustomUpDown(TComponent* owner);
  bool ClickOnMouseUp() const override { return false; }

 private:
  void UpdateAssociate();
  void PlaceNextToAssociate();
  TWinControl* associate_ = nullptr;
  TUDAlignButton align_button_ = udRight;
  short min_ = 0;
  short max_ = 100;
  // Mutable so that the const Position() can store into it. Reading the position may therefore
  // change this field, and code inside the class should not assume that the field is current
  // before Position() has run.
  mutable short position_ = 0;
  int increment_ = 1;
  TUDOrientation orientation_ = udVertical;
  // Makes no difference with the default Max of 100, as a thousands separator first appears at
  // 1000.
  bool thousands_ = true;
};

class TUpDown : public TCustomUpDown {
  ZOT_CLASS(TUpDown, TCustomUpDown)
 public:
  explicit TUpDown(TComponent* owner) : TCustomUpDown(owner) {}
};

// ---------------------------------------------------------------------------
ZOT_ENUM(TTrackBarOrientation, trHorizontal, trVertical);
// The values name two sides because the orientation decides which applies: tmBottomRight means
// below a horizontal bar and to the right of a vertical one.
ZOT_ENUM(TTickMark, tmBottomRight, tmTopLeft, tmBoth);
ZOT_ENUM(TTickStyle, tsNone, tsAuto, tsManual);

class TTrackBar : public TWinControl {
  ZOT_CLASS(TTrackBar, TWinControl)
 public:
  explicit TTrackBar(TComponent* owner);
  // The class has no fields for the limits, position, frequency, line size or page size, so unlike
  // TProgressBar it cannot answer from its own members. Keeping a second copy here would add a
  // value that could fall out of step.
  int Min() const;
  void SetMin(int value);
  int Max() const;
  void SetMax(int value);
  int Position() const;
  void SetPosition(int value);
  int Frequency() const;
  void SetFrequency(int value);
  int LineSize() const;
  void SetLineSize(int value);
  int PageSize() const;
  void SetPageSize(int value);
  TTrackBarOrientation Orientation() const noexcept { return orientation_; }
  void SetOrientation(TTrackBarOrientation value);
  TTickMark TickMarks() const noexcept { return tick_marks_; }
  void SetTickMarks(TTickMark value);
  TTickStyle TickStyle() const noexcept { return tick_style_; }
  void SetTickStyle(TTickStyle value);
  int SelStart = 0;
  int SelEnd = 0;
  bool SliderVisible = true;
  int ThumbLength = 20;
  TNotifyEvent OnChange;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  // The side and the style of the ticks are separate properties that meet here. With no arguments
  // it reads the fields, so both must be stored before the call.
  void ApplyTicks();
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tick_marks_ = tmBottomRight;
  TTickStyle tick_style_ = tsAuto;
  int programmatic_ = 0;
};

// ---------------------------------------------------------------------------
// Date pickers and month calendars. MinDate/MaxDate of 0 mean no limit; a
// date outside the limits raises ECommonCalendarError "Date is less than
// minimum of %s" / "Date exceeds maximum of %s".
ZOT_DECLARE_EXCEPTION(ECommonCalendarError, Exception);
ZOT_ENUM(TDateTimeKind, dtkDate, dtkTime);
ZOT_ENUM(TDTDateMode, dmComboBox, dmUpDown);
ZOT_ENUM(TDTDateFormat, dfShort, dfLong);
ZOT_ENUM(TDTCalAlignment, dtaLeft, dtaRight);
// The list begins with Monday. Counted from 0 that is one less than Qt's numbering, where Monday
// is 1 and Sunday is 7, so a plain cast to a Qt day would be off by one. dowLocaleDefault is not a
// day and has to be resolved first.
ZOT_ENUM(TCalDayOfWeek, dowMonday, dowTuesday, dowWednesday, dowThursday, dowFriday, dowSaturday, dowSunday,
         dowLocaleDefault);

// Dates are doubles in the VCL manner: whole days since 30 December 1899, with the time of day as
// the fraction, so 1.5 is noon on 31 December 1899. As 0 means no limit, 30 December 1899 itself
// cannot serve as one.
class TCommonCalendar : public TWinControl {
  ZOT_CLASS(TCommonCalendar, TWinControl)
 public:
  double MinDate() const noexcept { return min_date_; }
  void SetMinDate(double value);
  double MaxDate() const noexcept { return max_date_; }
  void SetMaxDate(double value);
  TNotifyEvent OnChange;

 protected:
  // The derived class brings the widget that shows the date, and the base keeps just the limits.
  // Being protected, the constructor allows no calendar without such a class.
  TCommonCalendar(TComponent* owner, QWidget* widget);
  // Raises the limit errors for `value`.
  void CheckValidDate(double value) const;
  // Lets a derived class pass new limits on to its widget. Called during the TCommonCalendar
  // constructor it would reach this empty version, not the override, because the derived part does
  // not exist yet.
  virtual void LimitsChanged() {}

 private:
  double min_date_ = 0;
  // The two limits are independent. With MinDate 45000 and MaxDate 0, the value 44999 is refused
  // while 60000 passes.
  double max_date_ = 0;
};

class TDateTimePicker : public TCommonCalendar {
  ZOT_CLASS(TDateTimePicker, TCommonCalendar)
 public:
  explicit TDateTimePicker(TComponent* owner);
  // The whole value; Date keeps the time part, Time keeps the date part.
  double DateTime() const;
  void SetDateTime(double value);
  double Date() const;
  // From a value of 45000.25, six in the morning, SetDate(45010) leads to 45010.25 and
  // SetTime(0.75) to 45000.75. Each setter replaces its own part and must leave the other alone.
  void SetDate(double value);
  double Time() const;
  void SetTime(double value);
  TDateTimeKind Kind() const noexcept { return kind_; }
  void SetKind(TDateTimeKind value);
  TDTDateMode DateMode() const noexcept { return date_mode_; }
  void SetDateMode(TDTDateMode value);
  TDTDateFormat DateFormat() const noexcept { return date_format_; }
  void SetDateFormat(TDTDateFormat value);
  TDTCalAlignment CalAlignment = dtaLeft;
  bool ShowCheckbox() const noexcept { return show_checkbox_; }
  void SetShowCheckbox(bool value);
  // With ShowCheckbox: whether a date is chosen at all.
  bool Checked() const noexcept { return checked_; }
  void SetChecked(bool value);
  bool ParseInput = false;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnUserInput;

 protected:
  void LimitsChanged() override;
  bool ClickOnMouseUp() const override { return false; }

 private:
  // Kind, DateMode and DateFormat together decide how the editor looks, and this takes none of
  // them as an argument, so a setter has to store its value before calling it.
  void ApplyFormat();
  TDateTimeKind kind_ = dtkDate;
  TDTDateMode date_mode_ = dmComboBox;
  TDTDateFormat date_format_ = dfShort;
  bool show_checkbox_ = false;
  // Starts true, so a picker without a checkbox reads as holding a date until SetChecked says
  // otherwise.
  bool checked_ = true;
  int programmatic_ = 0;
  // The value; the editor shows only the part its format has.
  double date_time_ = 0;
};

class TMonthCalendar : public TCommonCalendar {
  ZOT_CLASS(TMonthCalendar, TCommonCalendar)
 public:
  explicit TMonthCalendar(TComponent* owner);
  double Date() const;
  void SetDate(double value);
  // The last day of a selected range (MultiSelect); the first is Date.
  double EndDate() const;
  void SetEndDate(double value);
  bool MultiSelect() const noexcept { return multi_select_; }
  void SetMultiSelect(bool value);
  // Counts both ends of the range: from 45000 to 45030 is 45030 - 45000 + 1 = 31 days, the largest
  // range allowed by default.
  int MaxSelectRange = 31;
  TCalDayOfWeek FirstDayOfWeek() const noexcept { return first_day_; }
  void SetFirstDayOfWeek(TCalDayOfWeek value);
  bool WeekNumbers() const;
  void SetWeekNumbers(bool value);
  bool ShowToday = true;
  bool ShowTodayCircle = true;

 protected:
  void LimitsChanged() override;
  bool ClickOnMouseUp() const override { return false; }

 private:
  bool multi_select_ = false;
  // The class has a field for the end of the range but none for its first day, so the two live in
  // different places. A change of Date has to keep this value from falling before it.
  double end_date_ = 0;
  TCalDayOfWeek first_day_ = dowLocaleDefault;
  int programmatic_ = 0;
};

// ---------------------------------------------------------------------------
// Rich edits: a memo whose text carries character attributes (font, size,
// colour, style) and paragraph alignment and indents.
class TCustomRichEdit;
ZOT_ENUM(TAttributeType, atSelected, atDefaultText);
ZOT_ENUM(TNumberingStyle, nsNone, nsBullet);
ZOT_ENUM(TSearchType, stWholeWord, stMatchCase);
// The options are independent of each other. With an empty set a match may lie inside a word and
// may differ in case.
ZOT_SET(TSearchTypes, TSearchType);

// A view on the editor's formatting rather than a store of its own: there are no fields for
// colour, name, size or style. type_ decides whether a call concerns the selection or the default
// text, so one class serves both SelAttributes and DefAttributes.
class TTextAttributes : public TPersistent {
  ZOT_CLASS(TTextAttributes, TPersistent)
 public:
  TTextAttributes(TCustomRichEdit* editor, TAttributeType type) : editor_(editor), type_(type) {}
  TColor Color() const;
  void SetColor(TColor value);
  AnsiString Name() const;
  void SetName(const AnsiString& value);
  int Size() const;
  void SetSize(int value);
  int Height() const;
  void SetHeight(int value);
  TFontStyles Style() const;
  void SetStyle(TFontStyles value);
  TFontPitch Pitch() const { return fpDefault; }
  void SetPitch(TFontPitch) {}
  TFontCharset Charset() const { return DEFAULT_CHARSET; }
  void SetCharset(TFontCharset) {}
  bool Protected = false;
  // The source is known here only as a TPersistent, so its real type has to be established before
  // formatting is read from it.
  void Assign(TPersistent* source) override;

 private:
  // The editor owns its attribute objects through std::unique_ptr, so for those the raw pointer
  // back stays valid as long as the object exists.
  TCustomRichEdit* editor_;
  TAttributeType type_;
};

// Has no type like TTextAttributes, because there is no default counterpart: it works on the
// paragraphs of the editor's selection.
class TParaAttributes : public TPersistent {
  ZOT_CLASS(TParaAttributes, TPersistent)
 public:
  explicit TParaAttributes(TCustomRichEdit* editor) : editor_(editor) {}
  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  int FirstIndent() const;
  void SetFirstIndent(int value);
  int LeftIndent() const;
  void SetLeftIndent(int value);
  int RightIndent() const;
  void SetRightIndent(int value);
  TNumberingStyle Numbering() const;
  void SetNumbering(TNumberingStyle value);
  void Assign(TPersistent* source) override;

 private:
  TCustomRichEdit* editor_;
};

class TCustomRichEdit : public TCustomMemo {
  ZOT_CLASS(TCustomRichEdit, TCustomMemo)
 public:
  ~TCustomRichEdit() override;
  // Attributes of the selection (or of what is typed next) and of new text.
  TTextAttributes* SelAttributes() const noexcept { return sel_attributes_.get(); }
  void SetSelAttributes(TTextAttributes* value) { sel_attributes_->Assign(value); }
  TTextAttributes* DefAttributes() const noexcept { return def_attributes_.get(); }
  // Copies through Assign, so the argument may be the other attribute object: passing
  // SelAttributes() makes the selection's formatting the default, and both objects stay in place.
  void SetDefAttributes(TTextAttributes* value) { def_attributes_->Assign(value); }
  TParaAttributes* Paragraph() const noexcept { return paragraph_.get(); }
  // Files and Lines are plain text either way (no RTF reader on this platform).
  bool PlainText = false;
  // The position of `text` within [startPos, startPos + length), or -1.
  int FindText(const AnsiString& text, int startPos, int length, TSearchTypes options) const;
  // Prints the text on Printer as a document named `caption`.
  void Print(const AnsiString& caption);

 protected:
  explicit TCustomRichEdit(TComponent* owner);

 private:
  friend class TTextAttributes;
  friend class TParaAttributes;
  std::unique_ptr<TTextAttributes> sel_attributes_;
  std::unique_ptr<TTextAttributes> def_attributes_;
  std::unique_ptr<TParaAttributes> paragraph_;
};

class TRichEdit : public TCustomRichEdit {
  ZOT_CLASS(TRichEdit, TCustomRichEdit)
 public:
  explicit TRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};

// ---------------------------------------------------------------------------
// Tree views: nodes in a tree (TTreeNodes), each with a text, a data pointer
// and image indexes.
class TTreeNode;
class TTreeNodes;
class TCustomTreeView;
// The modes are relative to the destination node: naAdd and naAddFirst put a node last or first
// among its siblings, naAddChild and naAddChildFirst last or first among its children, and
// naInsert directly before it.
ZOT_ENUM(TNodeAttachMode, naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert);
ZOT_ENUM(TSortType, stNone, stData, stText, stBoth);

// The tree exists twice, as parent_ and children_ here and as Qt items reached through item_. Both
// must change together, or indexes would no longer match the display. The constructor is private,
// so nodes come from TTreeNodes.
class TTreeNode : public TPersistent {
  ZOT_CLASS(TTreeNode, TPersistent)
 public:
  ~TTreeNode() override;
  AnsiString Text() const noexcept { return text_; }
  void SetText(const AnsiString& value);
  void* Data() const noexcept { return data_; }
  // The pointer has lost its type, so the node cannot delete what it points to. The code that set
  // it has to free it, for instance in the tree's OnDeletion.
  void SetData(void* value) noexcept { data_ = value; }
  int ImageIndex() const noexcept { return image_index_; }
  void SetImageIndex(int value);
  int SelectedIndex() const noexcept { return selected_index_; }
  void SetSelectedIndex(int value);
  int StateIndex() const noexcept { return state_index_; }
  void SetStateIndex(int value);
  int OverlayIndex = -1;
  TTreeNode* Parent() const noexcept { return parent_; }
  int Count() const noexcept { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;  // "List index out of bounds (%d)"
  TTreeNode* operator[](int index) const { return Item(index); }
  bool HasChildren() const;
  void SetHasChildren(bool value);
  bool Expanded() const;
  void SetExpanded(bool value);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  void SetSelected(bool value);
  // One node is current at a time in this tree, so focus and selection are the same question.
  bool Focused() const { return Selected(); }
  int Level() const;
  // Position among its siblings; AbsoluteIndex counts every node above it.
  int Index() const;
  // In a tree where A has the children A1 and A2 and is followed by B, the absolute indexes are 0,
  // 1, 2 and 3. B therefore has Index 1 but AbsoluteIndex 3.
  int AbsoluteIndex() const;
  // The test comes first because front() and back() on an empty vector are undefined; null tells
  // the caller that there are no children.
  TTreeNode* getFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
  TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
  TTreeNode* getNextSibling() const;
  TTreeNode* getPrevSibling() const;
  // The next/previous node in depth-first order.
  TTreeNode* GetNext() const;
  // The previous node is the deepest last one under the previous sibling. With A holding A1 and A2
  // and followed by B, going back from B gives A2, not A.
  TTreeNode* GetPrev() const;
  bool IsVisible() const;
  void MakeVisible();
  // The node and its subtree are gone afterwards, so a loop that deletes has to fetch the next
  // node before this call.
  void Delete();
  void DeleteChildren();
  // The destination must not be the node itself or one of its descendants, as the node would then
  // become its own ancestor and walks along parent_ would never end.
  void MoveTo(TTreeNode* destination, TNodeAttachMode mode);
  TTreeNodes* Owner() const noexcept { return owner_; }
  TCustomTreeView* TreeView() const;
  TRect DisplayRect(bool textOnly) const;
  void Assign(TPersistent* source) override;

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  explicit TTreeNode(TTreeNodes* owner);
  void UpdateIcon();
  TTreeNodes* owner_;
  // Null for a top-level node. Such nodes are listed in the roots_ of TTreeNodes instead of in a
  // parent's children_.
  TTreeNode* parent_ = nullptr;
  std::vector<TTreeNode*> children_;
  AnsiString text_;
  void* data_ = nullptr;
  int image_index_ = -1;
  int selected_index_ = -1;
  int state_index_ = -1;
  // Kept apart from children_ so that a node can be marked as having children before they exist
  // and be filled when it is expanded.
  bool has_children_ = false;
  // Held as void* to keep the Qt type out of this header. It must be cast back to exactly the type
  // it was stored as, and it has no default, so the constructor has to set it.
  void* item_;  // QTreeWidgetItem
};

// There is no flat list and no stored total among the fields, just the roots and the nodes' own
// children. Count and Item therefore depend on walking the tree, and a loop over all nodes is
// cheaper with GetFirstNode and GetNext than with Item(0), Item(1) and so on.
class TTreeNodes : public TPersistent {
  ZOT_CLASS(TTreeNodes, TPersistent)
 public:
  explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
  ~TTreeNodes() override;
  // Every node, depth first.
  int Count() const;
  TTreeNode* Item(int index) const;  // "List index out of bounds (%d)"
  TTreeNode* operator[](int index) const { return Item(index); }
  TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }
  // Sibling-relative adds (a nullptr sibling means the top level).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& s) { return AddObject(sibling, s, nullptr); }
  // The sibling serves to find the level, not the place: the new node goes to the end of that
  // level, not directly after the sibling. The short form above just adds null data, so a change
  // here reaches both.
  TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& s, void* data);
  TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& s) { return AddObjectFirst(sibling, s, nullptr); }
  TTreeNode* AddObjectFirst(TTreeNode* sibling, const AnsiString& s, void* data);
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& s) { return AddChildObject(parent, s, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& s, void* data);
  TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& s) { return AddChildObjectFirst(parent, s, nullptr); }
  TTreeNode* AddChildObjectFirst(TTreeNode* parent, const AnsiString& s, void* data);
  // Before `sibling` (at the end of the top level for nullptr).
  TTreeNode* Insert(TTreeNode* sibling, const AnsiString& s) { return InsertObject(sibling, s, nullptr); }
  // The new node takes the sibling's place and the sibling moves up by one: inserting before index
  // 2 gives the new node index 2 and the sibling 3. Null means the end here, whereas
  // AddObjectFirst with null means the front of the top level.
  TTreeNode* InsertObject(TTreeNode* sibling, const AnsiString& s, void* data);
  void Delete(TTreeNode* node);
  void Clear();
  // update_count_ lets calls nest, so each BeginUpdate needs its own EndUpdate, including on the
  // way out after an exception.
  void BeginUpdate();
  void EndUpdate();
  TCustomTreeView* Owner() const noexcept { return owner_; }
  void Assign(TPersistent* source) override;

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  // Places a new node under `parent` (nullptr: top level) at `index` (-1: end).
  TTreeNode* InsertAt(TTreeNode* parent, int index, const AnsiString& s, void* data);
  // Treats the top level like the children of a node, so callers need no special case for it. It
  // returns the vector itself, not a copy: inserting or erasing through it changes the tree, and
  // the reference must not be kept once the parent is deleted.
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) { return parent ? parent->children_ : roots_; }
  TCustomTreeView* owner_;
  std::vector<TTreeNode*> roots_;
  int update_count_ = 0;
};

ZOT_EVENT(TTVChangedEvent, (TObject * Sender, TTreeNode* Node));
ZOT_EVENT(TTVChangingEvent, (TObject * Sender, TTreeNode* Node, bool& AllowChange));
ZOT_EVENT(TTVExpandingEvent, (TObject * Sender, TTreeNode* Node, bool& AllowExpansion));
ZOT_EVENT(TTVCollapsingEvent, (TObject * Sender, TTreeNode* Node, bool& AllowCollapse));
// OnCollapsed, OnDeletion, OnGetImageIndex and OnGetSelectedIndex use this type as well, since
// they too need only the sender and the node.
ZOT_EVENT(TTVExpandedEvent, (TObject * Sender, TTreeNode* Node));
ZOT_EVENT(TTVEditingEvent, (TObject * Sender, TTreeNode* Node, bool& AllowEdit));
ZOT_EVENT(TTVEditedEvent, (TObject * Sender, TTreeNode* Node, AnsiString& S));
// The handler answers through Compare: negative puts Node1 first, positive puts Node2 first, and 0
// leaves them equal. Data is an int handed along with the comparison, not the nodes' own data
// pointer.
ZOT_EVENT(TTVCompareEvent, (TObject * Sender, TTreeNode* Node1, TTreeNode* Node2, int Data, int& Compare));

class TCustomTreeView : public TWinControl {
  ZOT_CLASS(TCustomTreeView, TWinControl)
 public:
  ~TCustomTreeView() override;
  TTreeNodes* Items() const noexcept { return items_.get(); }
  void SetItems(TTreeNodes* value) { items_->Assign(value); }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* value);
  TTreeNode* TopItem() const;
  TCustomImageList* Images() const noexcept { return images_; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* StateImages() const noexcept { return state_images_; }
  void SetStateImages(TCustomImageList* value);
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  bool ShowButtons() const noexcept { return show_buttons_; }
  void SetShowButtons(bool value);
  bool ShowRoot() const noexcept { return show_root_; }
  void SetShowRoot(bool value);
  bool ShowLines = true;
  bool HideSelection = true;
  bool RowSelect = false;
  bool HotTrack = false;
  bool AutoExpand() const noexcept { return auto_expand_; }
  void SetAutoExpand(bool value);
  int Indent() const;
  void SetIndent(int value);
  TSortType SortType() const noexcept { return sort_type_; }
  void SetSortType(TSortType value);
  void AlphaSort();
  void FullExpand();
  void FullCollapse();
  TTreeNode* GetNodeAt(int x, int y) const;
  bool IsEditing() const;

  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  // The events that come before a change carry an Allow flag and can refuse it; OnExpanded and
  // OnCollapsed have none, as they report what has already happened.
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVExpandedEvent OnDeletion;
  // Carries no index to fill in, so a handler answers by calling SetImageIndex on the node it
  // receives.
  TTVExpandedEvent OnGetImageIndex;
  TTVExpandedEvent OnGetSelectedIndex;
  TTVCompareEvent OnCompare;

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  explicit TCustomTreeView(TComponent* owner);
  bool ClickOnMouseUp() const override { return true; }

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  TTreeNode* NodeOf(void* item) const;
  // Has to bring the nodes and their Qt items into the same order, or Index would disagree with
  // what is displayed.
  void SortChildren(TTreeNode* parent, bool recurse);
  void ImagesChanged();
  std::unique_ptr<TTreeNodes> items_;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  bool read_only_ = false;
  bool show_buttons_ = true;
  bool show_root_ = true;
  bool auto_expand_ = false;
  TSortType sort_type_ = stNone;
  int programmatic_ = 0;
  // A raw pointer to a node that can be deleted at any time, so deleting that node has to clear
  // it; otherwise the next selection change would work with a dead node.
  TTreeNode* last_selected_ = nullptr;
};

class TTreeView : public TCustomTreeView {
  ZOT_CLASS(TTreeView, TCustomTreeView)
 public:
  explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};

// ---------------------------------------------------------------------------
// List views: items with a caption, sub-item texts (the report columns
// after the first), a data pointer, images and a check box.
class TListItem;
class TListItems;
class TCustomListView;
ZOT_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport);
ZOT_ENUM(TItemChange, ctText, ctImage, ctState);
ZOT_ENUM(TListArrangement, arAlignBottom, arAlignLeft, arAlignRight, arAlignTop, arDefault, arSnapToGrid);

class TListColumn : public TCollectionItem {
  ZOT_CLASS(TListColumn, TCollectionItem)
 public:
  explicit TListColumn(TCollection* collection);
  const AnsiString& Caption() const noexcept { return caption_; }
  void SetCaption(const AnsiString& value);
  int Width() const noexcept { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  bool AutoSize = false;
  int MinWidth = 0;
  int MaxWidth = 0;
  int ImageIndex = -1;
  int Tag = 0;
  AnsiString GetDisplayName() const override;
  void Assign(TPersistent* source) override;

 private:
  AnsiString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
};

class TListColumns : public TCollection {
  ZOT_CLASS(TListColumns, TCollection)
 public:
  explicit TListColumns(TCustomListView* owner);
  TListColumn* Add();
  TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
  TListColumn* operator[](int index) const { return Items(index); }
  TCustomListView* Owner() const noexcept { return owner_; }
  TPersistent* GetOwner() const override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  friend class TCustomListView;
  TCustomListView* owner_;
};

// Caption, strings, data and image index are kept here and shown through a Qt item. The
// constructor is private, so items are created through TListItems, whose items_ decides their
// order.
class TListItem : public TPersistent {
  ZOT_CLASS(TListItem, TPersistent)
 public:
  ~TListItem() override;
  const AnsiString& Caption() const noexcept { return caption_; }
  void SetCaption(const AnsiString& value);
  // The texts of the report columns after the first.
  TStrings* SubItems() const noexcept { return sub_items_.get(); }
  // Column numbers and string numbers differ by one: Caption fills column 0, string 0 fills column
  // 1, string 1 fills column 2.
  void SetSubItems(TStrings* value);
  void* Data() const noexcept { return data_; }
  void SetData(void* value) noexcept { data_ = value; }
  int ImageIndex() const noexcept { return image_index_; }
  void SetImageIndex(int value);
  int StateIndex = -1;
  // Selected, focused and checked have no fields here, so their state cannot be read from the
  // item's own members.
  bool Selected() const;
  void SetSelected(bool value);
  bool Focused() const;
  void SetFocused(bool value);
  bool Checked() const;
  void SetChecked(bool value);
  int Index() const;
  void Delete();
  void MakeVisible(bool partialOK);
  TListItems* Owner() const noexcept { return owner_; }
  TCustomListView* ListView() const;
  TRect DisplayRect() const;
  void Assign(TPersistent* source) override;

 private:
  friend class TListItems;
  friend class TCustomListView;
  explicit TListItem(TListItems* owner);
  void UpdateRow();
  TListItems* owner_;
  AnsiString caption_;
  // Callers edit these strings directly through SubItems(), without passing through TListItem. The
  // list itself has to report its changes for the row on screen to follow.
  std::unique_ptr<TStrings> sub_items_;
  void* data_ = nullptr;
  int image_index_ = -1;
  void* item_;  // QTreeWidgetItem
};

class TListItems : public TPersistent {
  ZOT_CLASS(TListItems, TPersistent)
 public:
  explicit TListItems(TCustomListView* owner) : owner_(owner) {}
  ~TListItems() override;
  TListItem* Add();
  TListItem* Insert(int index);
  // Later items move down by one: after Delete(2) the former item 3 is item 2. A loop that deletes
  // several should run from the end, or it skips items.
  void Delete(int index);
  void Clear();
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const;  // "List index out of bounds (%d)"
  TListItem* operator[](int index) const { return Item(index); }
  int IndexOf(const TListItem* item) const;
  void BeginUpdate();
  void EndUpdate();
  TCustomListView* Owner() const noexcept { return owner_; }
  void Assign(TPersistent* source) override;

 private:
  friend class TListItem;
  friend class TCustomListView;
  TCustomListView* owner_;
  std::vector<TListItem*> items_;
  int update_count_ = 0;
};

ZOT_EVENT(TLVSelectItemEvent, (TObject * Sender, TListItem* Item, bool Selected));
// Change tells which side of the item is affected, so a handler interested in the selection or
// check state has to test for ctState first.
ZOT_EVENT(TLVChangeEvent, (TObject * Sender, TListItem* Item, TItemChange Change));
ZOT_EVENT(TLVChangingEvent, (TObject * Sender, TListItem* Item, TItemChange Change, bool& AllowChange));
ZOT_EVENT(TLVColumnClickEvent, (TObject * Sender, TListColumn* Column));
ZOT_EVENT(TLVCompareEvent, (TObject * Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare));
ZOT_EVENT(TLVDeletedEvent, (TObject * Sender, TListItem* Item));
ZOT_EVENT(TLVEditedEvent, (TObject * Sender, TListItem* Item, AnsiString& S));
ZOT_EVENT(TLVEditingEvent, (TObject * Sender, TListItem* Item, bool& AllowEdit));

// Columns and items are separate collections joined by position: an item's texts appear under
// columns by number, not by name, so reordering the columns does not reorder the texts stored in
// the items.
class TCustomListView : public TWinControl {
  ZOT_CLASS(TCustomListView, TWinControl)
 public:
  ~TCustomListView() override;
  TListColumns* Columns() const noexcept { return columns_.get(); }
  void SetColumns(TListColumns* value) { columns_->Assign(value); }
  TListItems* Items() const noexcept { return items_.get(); }
  void SetItems(TListItems* value) { items_->Assign(value); }
  TViewStyle ViewStyle() const noexcept { return view_style_; }
  void SetViewStyle(TViewStyle value);
  // The first selected item, or nullptr.
  TListItem* Selected() const;
  void SetSelected(TListItem* value);
  TListItem* ItemFocused() const;
  // Focus is separate from selection: with MultiSelect several items can be selected while one has
  // the focus, so this and SetSelected are not interchangeable.
  void SetItemFocused(TListItem* value);
  int ItemIndex() const;
  void SetItemIndex(int value);
  int SelCount() const;
  bool MultiSelect() const noexcept { return multi_select_; }
  void SetMultiSelect(bool value);
  bool ReadOnly() const noexcept { return read_only_; }
  void SetReadOnly(bool value);
  bool RowSelect() const noexcept { return row_select_; }
  void SetRowSelect(bool value);
  bool GridLines() const noexcept { return grid_lines_; }
  void SetGridLines(bool value);
  bool Checkboxes() const noexcept { return checkboxes_; }
  void SetCheckboxes(bool value);
  bool ShowColumnHeaders() const noexcept { return show_column_headers_; }
  void SetShowColumnHeaders(bool value);
  bool ColumnClick = true;
  bool HideSelection = true;
  bool HotTrack = false;
  TSortType SortType() const noexcept { return sort_type_; }
  void SetSortType(TSortType value);
  TCustomImageList* LargeImages() const noexcept { return large_images_; }
  // Items have one ImageIndex for both the large list, used by vsIcon, and the small list, used by
  // the other styles. The two lists must therefore hold their pictures in the same order.
  void SetLargeImages(TCustomImageList* value);
  TCustomImageList* SmallImages() const noexcept { return small_images_; }
  void SetSmallImages(TCustomImageList* value);
  TCustomImageList* StateImages() const noexcept { return state_images_; }
  void SetStateImages(TCustomImageList* value);
  // Sorts by SortType (OnCompare when set, else captions, ignoring case).
  bool AlphaSort();
  // In VCL terms, inclusive decides whether the item at startIndex is itself tested, and wrap
  // whether the search goes on from the top. With five items, a start of 3, not inclusive and with
  // wrap, it looks at 4 and then goes on from 0. partial accepts a caption that merely begins with
  // the value.
  TListItem* FindCaption(int startIndex, const AnsiString& value, bool partial, bool inclusive, bool wrap) const;
  TListItem* FindData(int startIndex, void* value, bool inclusive, bool wrap) const;
  TListItem* GetItemAt(int x, int y) const;
  void ClearSelection();
  void SelectAll();
  void Scroll(int dx, int dy);
  // Raises OnColumnClick as a click on the column's header does.
  void ColClick(TListColumn* column);

  TLVSelectItemEvent OnSelectItem;
  TLVChangeEvent OnChange;
  TLVChangingEvent OnChanging;
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVDeletedEvent OnDeletion;
  // Shares the type of OnDeletion, as both report just one item.
  TLVDeletedEvent OnInsert;
  TLVEditedEvent OnEdited;
  TLVEditingEvent OnEditing;

  void Notification(TComponent* component, TOperation operation) override;

 protected:
  explicit TCustomListView(TComponent* owner);
  bool ClickOnMouseUp() const override { return true; }

 private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumns;
  TListItem* ItemOf(void* item) const;
  void ColumnsChanged();
  void ImagesChanged();
  // Reads the style fields rather than taking arguments, so a setter has to store its value before
  // calling it.
  void ApplyStyle();
  void SortIfNeeded();
  std::unique_ptr<TListColumns> columns_;
  std::unique_ptr<TListItems> items_;
  TViewStyle view_style_ = vsIcon;
  bool multi_select_ = false;
  bool read_only_ = false;
  bool row_select_ = false;
  bool grid_lines_ = false;
  bool checkboxes_ = false;
  bool show_column_headers_ = true;
  TSortType sort_type_ = stNone;
  TCustomImageList* large_images_ = nullptr;
  TCustomImageList* small_images_ = nullptr;
  TCustomImageList* state_images_ = nullptr;
  int programmatic_ = 0;
  // Qt's itemSelectionChanged signal does not say which items changed, so that has to be worked
  // out against an earlier list. Going from A and B to B and C, A was deselected and C selected,
  // while B did not change. Deleted items must leave this vector, as it holds raw pointers.
  std::vector<TListItem*> last_selection_;
};

class TListView : public TCustomListView {
  ZOT_CLASS(TListView, TCustomListView)
 public:
  explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};

// ---------------------------------------------------------------------------
// Animations: frames of a built-in clip (CommonAVI) or of a registered
// image resource (ResName) played from StartFrame to StopFrame (1-based; 0:
// the last frame) Repetitions times (0: until stopped), twelve frames a
// second.
ZOT_ENUM(TCommonAVI, aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile,
         aviRecycleFile, aviEmptyRecycle, aviDeleteFile);

// CommonAVI or ResName names the clip, LoadClip provides its frames, and Play or SetActive starts
// a run that advances by NextFrame until the repetitions are used up or Stop is called. The
// properties describe what to play; the play_ fields describe the run in progress.
class TAnimate : public TWinControl {
  ZOT_CLASS(TAnimate, TWinControl)
 public:
  explicit TAnimate(TComponent* owner);
  ~TAnimate() override;
  TCommonAVI CommonAVI() const noexcept { return common_avi_; }
  void SetCommonAVI(TCommonAVI value);
  // A clip registered with RegisterAnimation; EInvalidOperation "Cannot open
  // AVI" for an unknown name.
  const AnsiString& ResName() const noexcept { return res_name_; }
  void SetResName(const AnsiString& value);
  int ResID = 0;
  AnsiString FileName;
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  // Derived from the frame count instead of a flag of its own, so the two cannot disagree.
  bool Open() const noexcept { return frame_count_ > 0; }
  int FrameCount() const noexcept { return frame_count_; }
  int FrameWidth() const;
  int FrameHeight() const;
  int StartFrame() const noexcept { return start_frame_; }
  void SetStartFrame(int value);
  int StopFrame() const noexcept { return stop_frame_; }
  void SetStopFrame(int value);
  int Repetitions() const noexcept { return repetitions_; }
  // Stores the value for later and leaves play_left_ alone, so a run already in progress keeps its
  // count.
  void SetRepetitions(int value) noexcept { repetitions_ = value; }
  bool Center = true;
  bool Transparent = true;
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  // Plays frames `fromFrame`..`toFrame` `count` times (0: endlessly).
  void Play(int fromFrame, int toFrame, int count);
  void Stop();
  void Reset();
  void Seek(int frame);
  // The frame shown now (1-based; 0 with no clip).
  int CurrentFrame() const noexcept { return current_frame_; }
  // Advances one frame as the timer does (tests and slow machines).
  void NextFrame();
  TNotifyEvent OnOpen;
  TNotifyEvent OnClose;
  TNotifyEvent OnStart;
  TNotifyEvent OnStop;
  void PaintWidget(QPainter& painter) override;
  void Loaded() override;

 private:
  void LoadClip();
  // The flag lets internal callers end a run without OnStop being raised, for example when the
  // clip is being replaced.
  void StopPlaying(bool raiseEvent);
  TCommonAVI common_avi_ = aviNone;
  AnsiString res_name_;
  bool active_ = false;
  bool auto_size_ = true;
  int frame_count_ = 0;
  int start_frame_ = 1;
  // 0 has to be turned into the frame count before it is compared with a frame number: a clip of 8
  // frames with the defaults plays 1 to 8.
  int stop_frame_ = 0;
  int repetitions_ = 0;
  int current_frame_ = 0;
  // Separate from StartFrame, StopFrame and Repetitions, so Play(3, 6, 2) can run without altering
  // them: 4 frames twice, 8 in all, or two thirds of a second. As a count of 0 asks for an endless
  // run, counting down to 0 must not be mistaken for it.
  int play_from_ = 0, play_to_ = 0, play_left_ = 0;
  // Frame numbers start at 1 but pixels at 0, so frame n begins at (n - 1) * frame_width_: with
  // frames 16 pixels wide, frame 3 begins at 32. A strip of 128 pixels then holds 128 / 16 = 8
  // frames.
  std::unique_ptr<TBitmap> frames_;  // frames side by side
  // Zero as long as there is no clip, so it must be tested before dividing by it.
  int frame_width_ = 0;
  // Twelve frames a second means 1000 / 12, about 83 milliseconds between frames, as QTimer
  // intervals are whole milliseconds. The pointer has no default value, so the constructor has to
  // set it.
  void* timer_;  // QTimer
};

// Registers an animation clip under a resource name: `strip` holds the
// frames side by side, each `frameWidth` pixels wide.
void RegisterAnimation(const AnsiString& resName, TBitmap* strip, int frameWidth);
