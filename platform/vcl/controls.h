// TControl and TWinControl: visual components, each wrapping one Qt widget
// made with it. Parent is visual containment (a parent destroys its child
// controls); Owner frees as in TComponent. Bounds, alignment and anchors,
// visibility, fonts and colours with parent inheritance, hints, cursors,
// focus and tab order, and the mouse, key, focus and resize events.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/component.h"
#include "platform/vcl/graphics.h"

class QWidget;
class QPainter;
class TWinControl;
class TCustomForm;
class TBasicAction;
class TBasicActionLink;

namespace vcl {
class ControlFilter;  // qtbridge_controls.h
}

ZOT_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom);
ZOT_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom);
ZOT_SET(TAnchors, TAnchorKind);
ZOT_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle);
ZOT_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble);
ZOT_SET(TShiftState, TShiftStateItem);
ZOT_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly);
ZOT_ENUM(TDragMode, dmManual, dmAutomatic);
ZOT_ENUM(TDragKind, dkDrag, dkDock);
ZOT_ENUM(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
         imSHanguel, imHanguel);
ZOT_ENUM(TBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);

// Cursors: the class library's numbers; identifiers (crHourGlass...) read from
// form files.
using TCursor = short;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                         crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                         crSizeAll = -22, crSize = -22;
bool IdentToCursor(std::string_view ident, int& cursor);
bool CursorToIdent(int cursor, AnsiString& ident);

// Virtual key codes of key events (the Windows numbers the system's code uses).
inline constexpr unsigned short VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                                VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
                                VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40,
                                VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115,
                                VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_F8 = 119, VK_F9 = 120, VK_F10 = 121,
                                VK_F11 = 122, VK_F12 = 123, VK_ADD = 107, VK_SUBTRACT = 109, VK_MULTIPLY = 106,
                                VK_DIVIDE = 111, VK_DECIMAL = 110, VK_NUMPAD0 = 96;

ZOT_EVENT(TMouseEvent, (TObject * Sender, TMouseButton Button, TShiftState Shift, int X, int Y));
ZOT_EVENT(TMouseMoveEvent, (TObject * Sender, TShiftState Shift, int X, int Y));
ZOT_EVENT(TKeyEvent, (TObject * Sender, unsigned short& Key, TShiftState Shift));
ZOT_EVENT(TKeyPressEvent, (TObject * Sender, char& Key));

// Size limits of a control (0: none).
class TSizeConstraints : public TPersistent {
  ZOT_CLASS(TSizeConstraints, TPersistent)
 public:
  TSizeConstraints() = default;
  void Assign(TPersistent* source) override;
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

// ---------------------------------------------------------------------------
class TControl : public TComponent {
  ZOT_CLASS(TControl, TComponent)
 public:
  ~TControl() override;

  // The Qt widget of this control (for the widget layer and its tests).
  QWidget* Widget() const noexcept { return widget_; }

  TWinControl* Parent() const noexcept { return parent_; }
  // Raises EInvalidOperation "A control cannot have itself as its parent" for
  // itself or one of its own children.
  virtual void SetParent(TWinControl* value);

  // Bounds relative to the parent's client area.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
  void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
  void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
  void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual int ClientWidth() const;
  virtual int ClientHeight() const;
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  TAlign Align() const noexcept { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const noexcept { return anchors_; }
  void SetAnchors(TAnchors value);
  TSizeConstraints* Constraints() const noexcept { return constraints_.get(); }

  // The class library's Visible flag: true while a hidden parent keeps the
  // control off the screen; Showing says whether it is on the screen.
  virtual bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  bool Showing() const;
  void Show();
  void Hide();
  bool Enabled() const;
  virtual void SetEnabled(bool value);

  // Caption and Text are the same property, as in the class library.
  AnsiString Caption() const { return GetText(); }
  void SetCaption(const AnsiString& value) { SetText(value); }
  AnsiString Text() const { return GetText(); }
  void SetText(const AnsiString& value);
  int GetTextLen() const { return static_cast<int>(GetText().size()); }

  TColor Color() const noexcept { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const noexcept { return parent_color_; }
  void SetParentColor(bool value);
  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  bool ParentFont() const noexcept { return parent_font_; }
  void SetParentFont(bool value);

  const AnsiString& Hint() const noexcept { return hint_; }
  void SetHint(const AnsiString& value);
  bool ShowHint() const noexcept { return show_hint_; }
  void SetShowHint(bool value);
  bool ParentShowHint() const noexcept { return parent_show_hint_; }
  void SetParentShowHint(bool value);
  TCursor Cursor() const noexcept { return cursor_; }
  void SetCursor(TCursor value);
  int HelpContext() const noexcept { return help_context_; }
  void SetHelpContext(int value) noexcept { help_context_ = value; }
  // The popup menu component (the menu layer attaches it); freed menus clear it.
  TComponent* PopupMenu() const noexcept { return popup_menu_; }
  void SetPopupMenu(TComponent* value);

  // Painting: Invalidate asks for a repaint, Update and Repaint/Refresh paint now.
  void Invalidate();
  void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();
  // Performs a click: the control's click handling, then OnClick, or the
  // action when OnClick is empty.
  virtual void Click();

  // The action the control follows (caption, enabled, hint, visible, help
  // context; buttons also the check mark, tool buttons the image) and
  // executes when clicked, or nullptr.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* value);
  TBasicActionLink* ActionLink() const noexcept { return action_link_.get(); }

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  // The form reader calls this for controls read inside another component.
  virtual void SetParentComponent(TComponent* value);
  // The owner of the components read inside this one (nullptr: the root).
  virtual TComponent* GetChildOwner() const { return nullptr; }
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  // Events.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;

  // Stored for form files; no behaviour on this platform.
  TDragMode DragMode = dmManual;
  TDragKind DragKind = dkDrag;
  TCursor DragCursor = crDrag;
  TBiDiMode BiDiMode = bdLeftToRight;
  bool ParentBiDiMode = true;

  // The control's form, or nullptr.
  TCustomForm* GetParentForm() const;

  // Entry points the widget layer calls for Qt events (not for macro code).
  virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoMouseMove(TShiftState shift, int x, int y);
  virtual void DoDblClick();
  virtual void Resized();
  virtual void PaintWidget(QPainter& painter);
  vcl::ControlFilter* Filter() const noexcept { return filter_; }

 protected:
  // Makes the control around `widget`, which it then owns.
  TControl(TComponent* owner, QWidget* widget);

  virtual AnsiString GetText() const { return text_; }
  // Stores the text in the widget; TControl keeps it in a member.
  virtual void SetTextValue(const AnsiString& value) { text_ = value; }
  virtual void TextChanged() {}
  // Applies Color/Font to the widget.
  virtual void ApplyColor();
  virtual void ApplyFont();
  virtual void FontChanged();
  // The parent's font or colour changed: take it over when inheriting.
  void ParentFontChanged();
  void ParentColorChanged();
  void ParentShowHintChanged();
  // Records the distances the anchors keep (when bounds are set by the user).
  void UpdateAnchorRules();
  // Whether a click on the widget raises OnClick through the mouse (controls
  // with their own click signal answer false).
  virtual bool ClickOnMouseUp() const { return true; }
  void RequestAlign();
  void ApplyHint();
  // The widget's geometry relative to the parent's client area (forms: the
  // window's frame on the screen).
  virtual TRect GetWidgetBounds() const;
  virtual void SetWidgetGeometry(int left, int top, int width, int height);
  // Called when the size changed (OnResize, realignment of children).
  void SizeMaybeChanged();
  // The link that makes this control follow an action (descendants link
  // more properties).
  virtual std::unique_ptr<TBasicActionLink> CreateActionLink();
  // Takes over the action's properties; with checkDefaults only those still
  // at their default values (an action set while a form file is read).
  virtual void ActionChange(TObject* sender, bool checkDefaults);

  bool mouse_pressed_ = false;

 private:
  friend class TWinControl;
  friend class vcl::ControlFilter;
  QWidget* widget_;
  vcl::ControlFilter* filter_ = nullptr;
  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  std::unique_ptr<TSizeConstraints> constraints_;
  bool visible_ = true;
  AnsiString text_;
  TColor color_ = clWindow;
  bool parent_color_ = true;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;
  bool inheriting_ = false;
  AnsiString hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TCursor cursor_ = crDefault;
  int help_context_ = 0;
  TComponent* popup_menu_ = nullptr;
  std::unique_ptr<TBasicActionLink> action_link_;
  // Anchor rules: the bounds and the parent's client size they were set at.
  TRect anchor_bounds_;
  TPoint anchor_parent_size_;
  bool anchor_rules_set_ = false;
  TPoint last_size_{-1, -1};
};

// ---------------------------------------------------------------------------
// A control that can hold other controls and take the focus.
class TWinControl : public TControl {
  ZOT_CLASS(TWinControl, TControl)
 public:
  ~TWinControl() override;

  int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;  // "List index out of bounds (%d)"
  bool ContainsControl(const TControl* control) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  // Position among the parent's tab stops; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const noexcept { return tab_stop_; }
  void SetTabStop(bool value);
  // Whether the control and all its parents are visible and enabled.
  virtual bool CanFocus() const;
  virtual bool Focused() const;
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window"
  // when the control cannot take the focus.
  virtual void SetFocus();
  // The next tab stop after (or before) `current` within this control.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  // All tab stops below this control in tab order (the class library's GetTabOrderList).
  void GetTabOrderList(std::vector<TWinControl*>& list) const;

  // Alignment of the child controls.
  void DisableAlign() { ++align_disabled_; }
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const noexcept { return align_disabled_ > 0; }
  // The part of the client area the aligned children share.
  virtual TRect AlignRect() const { return ClientRect(); }

  // The widget child controls live in (the control's own by default).
  virtual QWidget* ClientWidget() const;
  int ClientWidth() const override;
  int ClientHeight() const override;
  void Loaded() override;
  void Resized() override;

  bool Ctl3D = true;
  bool ParentCtl3D = true;
  TImeMode ImeMode = imDontCare;
  AnsiString ImeName;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // Entry points of the widget layer. A key handler that sets the key to 0
  // stops it; DoKeyPress may change the character.
  virtual void DoEnter();
  virtual void DoExit();
  virtual bool DoKeyDown(unsigned short& key, TShiftState shift);
  virtual bool DoKeyUp(unsigned short& key, TShiftState shift);
  virtual bool DoKeyPress(char& key);

 protected:
  TWinControl(TComponent* owner, QWidget* widget);
  virtual void AlignControls(TRect rect);
  // Where a child's widget goes (TPageControl puts sheets into its tabs).
  virtual void AttachChildWidget(TControl* control);
  virtual void DetachChildWidget(TControl* control);
  // Tab order changed somewhere below: the form renews the focus chain.
  void TabOrderChanged();

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tab_list_;
  bool tab_stop_ = false;
  int align_disabled_ = 0;
  bool aligning_ = false;
  bool align_pending_ = false;
};

// A control without children that draws itself (labels, bevels, images).
class TGraphicControl : public TControl {
  ZOT_CLASS(TGraphicControl, TControl)
 protected:
  explicit TGraphicControl(TComponent* owner);
  TGraphicControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}
};

// A container control that draws itself (panels).
class TCustomControl : public TWinControl {
  ZOT_CLASS(TCustomControl, TWinControl)
 protected:
  explicit TCustomControl(TComponent* owner);
  TCustomControl(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {}
};

// The short part of a hint ("short|long").
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);
// The form a control sits on, or nullptr.
TCustomForm* GetParentForm(const TControl* control);
// Virtual key code of a Qt key and back (the widget layer and Qt tests).
unsigned short VirtualKeyOfQtKey(int qtKey);

namespace rtl {
inline constexpr std::string_view kControlParentSetToSelf = "A control cannot have itself as its parent";
inline constexpr std::string_view kCannotFocus = "Cannot focus a disabled or invisible window";
}  // namespace rtl
