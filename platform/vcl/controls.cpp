// TControl, TWinControl, TGraphicControl and TCustomControl over Qt widgets:
// parent containment, bounds with alignment and anchors, inherited fonts and
// colours, hints, cursors, tab order and focus.
#include "platform/vcl/controls.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/controlbar.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

struct CursorName {
  const char* name;
  TCursor value;
};
constexpr CursorName kCursors[] = {
    {"crDefault", crDefault},     {"crNone", crNone},           {"crArrow", crArrow},
    {"crCross", crCross},         {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
    {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
    {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
    {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},       {"crVSplit", crVSplit},
    {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait},     {"crNo", crNo},
    {"crAppStart", crAppStart},   {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
    {"crSizeAll", crSizeAll},     {"crSize", crSize},
};

}  // namespace

// Leaves cursor untouched when the name is unknown, so the caller must look at the result.
bool IdentToCursor(std::string_view ident, int& cursor) {
  for (const auto& c : kCursors)
    if (SameText(ident, c.name)) {
      cursor = c.value;
      return true;
    }
  return false;
}

// Returns the first match, so if two names share a value, the one listed earlier is used for it.
bool CursorToIdent(int cursor, AnsiString& ident) {
  for (const auto& c : kCursors)
    if (c.value == cursor) {
      ident = c.name;
      return true;
    }
  return false;
}

// The part before the first bar: "Save|Saves the file" gives "Save". Without a bar the short and
// the long hint are both the whole text.
AnsiString GetShortHint(const AnsiString& hint) {
  std::size_t p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(0, p);
}

AnsiString GetLongHint(const AnsiString& hint) {
  std::size_t p = hint.find('|');
  return p == AnsiString::npos ? hint : hint.substr(p + 1);
}

// Climbs to the outermost control and only then asks whether it is a form. A form placed inside
// another control is therefore passed over in favour of the root, and a tree whose root is no form
// has none.
TCustomForm* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return ObjectAs<TCustomForm>(const_cast<TControl*>(c));
}

unsigned short VirtualKeyOfQtKey(int key) {
  // For letters and digits the Qt code, the ASCII code and the Windows virtual key are the same
  // number, so they pass through unchanged. The function keys are consecutive in both sets and
  // need only an offset.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned short>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned short>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<unsigned short>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return 190;
    case Qt::Key_Slash: return 191;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    case Qt::Key_QuoteLeft: return 192;
    // No virtual key: the event filter then skips OnKeyDown and OnKeyUp, but a character the key
    // produced still reaches OnKeyPress.
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TSizeConstraints) {
  c.Property("MaxHeight", &TSizeConstraints::MaxHeight);
  c.Property("MaxWidth", &TSizeConstraints::MaxWidth);
  c.Property("MinHeight", &TSizeConstraints::MinHeight);
  c.Property("MinWidth", &TSizeConstraints::MinWidth);
}

// Copies the limits only. Nothing here resizes a control; the new limits take effect at the next
// SetBounds.
void TSizeConstraints::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TSizeConstraints>(source)) {
    MinWidth = s->MinWidth;
    MinHeight = s->MinHeight;
    MaxWidth = s->MaxWidth;
    MaxHeight = s->MaxHeight;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TControl) {
  c.Property("Left", &TControl::Left, &TControl::SetLeft);
  c.Property("Top", &TControl::Top, &TControl::SetTop);
  c.Property("Width", &TControl::Width, &TControl::SetWidth);
  c.Property("Height", &TControl::Height, &TControl::SetHeight);
  c.Property("Action", &TControl::Action, &TControl::SetAction);
  c.Property("Align", &TControl::Align, &TControl::SetAlign);
  c.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors);
  c.Property("BiDiMode", &TControl::BiDiMode);
  c.Property("Color", &TControl::Color, &TControl::SetColor).Type("TColor");
  c.Property("Constraints", &TControl::Constraints);
  c.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Type("TCursor");
  c.Property("DragCursor", &TControl::DragCursor).Type("TCursor");
  c.Property("DragKind", &TControl::DragKind);
  c.Property("DragMode", &TControl::DragMode);
  c.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled);
  c.Property("Font", &TControl::Font, &TControl::SetFont);
  c.Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext);
  c.Property("Hint", &TControl::Hint, &TControl::SetHint);
  c.Property("ParentBiDiMode", &TControl::ParentBiDiMode);
  c.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  c.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
  c.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
  c.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
  c.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
  c.Property("Visible", &TControl::Visible, &TControl::SetVisible);
  c.Event("OnClick", &TControl::OnClick);
  c.Event("OnDblClick", &TControl::OnDblClick);
  c.Event("OnMouseDown", &TControl::OnMouseDown);
  c.Event("OnMouseMove", &TControl::OnMouseMove);
  c.Event("OnMouseUp", &TControl::OnMouseUp);
  c.Event("OnResize", &TControl::OnResize);
}

// Takes over the widget, which the destructor deletes. The filter is a child of the widget, so
// widget_ must be set before it is made, and its address is stored on the widget so that ControlOf
// can find the way back.
TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner),
      widget_(widget),
      constraints_(std::make_unique<TSizeConstraints>()),
      font_(std::make_unique<TFont>()) {
  filter_ = new vcl::ControlFilter(this);
  widget_->installEventFilter(filter_);
  widget_->setProperty("zotFilter", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(filter_)));
  widget_->setMouseTracking(true);
  // Every later change of the font object, including an Assign from the parent, arrives in
  // FontChanged.
  font_->OnChange = [this](TObject*) { FontChanged(); };
  // Called directly and not through FontChanged, which would take the initial font for one set by
  // the user and clear parent_font_.
  ApplyFont();
}

// The order matters: csDestroying is set first so that handlers and layouts hold back, the filter
// is cut off before the widget goes, and the parent is left while the widget still exists, since
// detaching uses it.
TControl::~TControl() {
  Destroying();
  filter_->Detach();
  if (parent_) parent_->RemoveControl(this);
  delete widget_;
  widget_ = nullptr;
}

void TControl::SetParent(TWinControl* value) {
  if (value == parent_) return;
  // Walks up from the new parent before anything is changed. If A holds B, making B the parent of
  // A visits B, then A, and throws; without this, loops that climb the parents would never end.
  for (TControl* p = value; p; p = p->parent_)
    if (p == this) throw EInvalidOperation(AnsiString(rtl::kControlParentSetToSelf));
  if (parent_) parent_->RemoveControl(this);
  if (value) value->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

// A component that is not a TWinControl is ignored and the present parent stays.
void TControl::SetParentComponent(TComponent* value) {
  if (auto* w = ObjectAs<TWinControl>(value)) SetParent(w);
}

TCustomForm* TControl::GetParentForm() const { return ::GetParentForm(this); }

// The widget's geometry is the only store of the bounds, so Left, Top, Width and Height also show
// changes that Qt made itself.
TRect TControl::GetWidgetBounds() const {
  QRect g = widget_->geometry();
  return Bounds(g.x(), g.y(), g.width(), g.height());
}

int TControl::Left() const { return GetWidgetBounds().Left; }
int TControl::Top() const { return GetWidgetBounds().Top; }
int TControl::Width() const { return GetWidgetBounds().Width(); }
int TControl::Height() const { return GetWidgetBounds().Height(); }
int TControl::ClientWidth() const { return Width(); }
int TControl::ClientHeight() const { return Height(); }

// Keeps the difference between outer and client size: with a width of 200 and a client width of
// 196, asking for 100 sets the width to 104.
void TControl::SetClientWidth(int value) { SetWidth(Width() - ClientWidth() + value); }
void TControl::SetClientHeight(int value) { SetHeight(Height() - ClientHeight() + value); }

void TControl::SetWidgetGeometry(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

// The central way to move or size a control: it applies the limits, sets the widget, then lets the
// parent lay out again if the change did not come from the parent's own layout.
void TControl::SetBounds(int left, int top, int width, int height) {
  // A limit of 0 means none. The maximum is applied after the minimum and wins if they contradict:
  // with a minimum of 100 and a maximum of 50, a request for 70 becomes 100 and then 50.
  if (constraints_->MinWidth > 0 && width < constraints_->MinWidth) width = constraints_->MinWidth;
  if (constraints_->MaxWidth > 0 && width > constraints_->MaxWidth) width = constraints_->MaxWidth;
  if (constraints_->MinHeight > 0 && height < constraints_->MinHeight) height = constraints_->MinHeight;
  if (constraints_->MaxHeight > 0 && height > constraints_->MaxHeight) height = constraints_->MaxHeight;
  width = std::max(width, 0);
  height = std::max(height, 0);
  TRect now = GetWidgetBounds();
  // Compared after the limits are applied, so a request they turn back into the present bounds
  // causes no new layout.
  if (now == Bounds(left, top, width, height)) return;
  SetWidgetGeometry(left, top, width, height);
  // While the parent aligns, the new bounds follow from the stored anchor rules. Taking a fresh
  // snapshot then would lose the original distances, and asking for another layout would come back
  // into the one that is running.
  if (!parent_ || !parent_->aligning_) {
    UpdateAnchorRules();
    if (align_ != alNone) RequestAlign();
    // A control bar places its bands itself.
    else if (auto* bar = dynamic_cast<TCustomControlBar*>(parent_)) bar->ArrangeBands();
  }
  SizeMaybeChanged();
}

// Reached both from SetBounds and from the widget's resize event; whichever comes first reports
// the change and the other finds the size unchanged. The size is stored before Resized runs, so a
// handler that resizes the control again is measured against the new one.
void TControl::SizeMaybeChanged() {
  TPoint size{Width(), Height()};
  if (size == last_size_) return;
  last_size_ = size;
  // While loading or being destroyed, the size is remembered but no event is raised.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  Resized();
}

void TControl::Resized() {
  if (OnResize) OnResize(this);
}

TPoint TControl::ClientToScreen(TPoint p) const {
  QWidget* w = widget_;
  // Container controls count from their client widget, which need not begin at the corner of the
  // outer one.
  if (auto* wc = ObjectAs<TWinControl>(const_cast<TControl*>(this))) w = wc->ClientWidget();
  QPoint g = w->mapToGlobal(QPoint(p.X, p.Y));
  return {g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  QWidget* w = widget_;
  if (auto* wc = ObjectAs<TWinControl>(const_cast<TControl*>(this))) w = wc->ClientWidget();
  QPoint l = w->mapFromGlobal(QPoint(p.X, p.Y));
  return {l.x(), l.y()};
}

void TControl::SetAlign(TAlign value) {
  if (value == align_) return;
  TAlign old = align_;
  align_ = value;
  // align_ is already the new value here, so this drops the anchor rules: an aligned control is
  // placed by its alignment alone.
  if (old == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors value) {
  if (value == anchors_) return;
  anchors_ = value;
  UpdateAnchorRules();
}

// Takes a snapshot of the control's bounds and the parent's size at one moment. AlignControls
// works from this snapshot each time, not from the last result, so halved differences do not add
// up rounding errors over many resizes.
void TControl::UpdateAnchorRules() {
  if (!parent_ || align_ != alNone) {
    anchor_rules_set_ = false;
    return;
  }
  TRect r = parent_->AlignRect();
  anchor_bounds_ = BoundsRect();
  anchor_parent_size_ = {r.Width(), r.Height()};
  anchor_rules_set_ = true;
}

void TControl::RequestAlign() {
  if (parent_) parent_->Realign();
}

bool TControl::Showing() const { return widget_->isVisible(); }

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  // Showing a widget without a parent would open it as a window of its own. The flag is only kept
  // then, and AttachChildWidget applies it later.
  if (parent_) widget_->setVisible(value);
  // Aligned neighbours must fill or give up the space. A control fixed to the left and top affects
  // nobody and needs no layout.
  if (align_ != alNone || (parent_ && anchors_ != TAnchors{akLeft, akTop})) RequestAlign();
}

void TControl::Show() { SetVisible(true); }
void TControl::Hide() { SetVisible(false); }

// Reads whether this control itself was disabled. Qt's isEnabled would also be false under a
// disabled parent, which is why CanFocus asks each parent in turn.
bool TControl::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }

void TControl::SetEnabled(bool value) {
  if (value == Enabled()) return;
  widget_->setEnabled(value);
}

void TControl::SetText(const AnsiString& value) {
  if (value == GetText()) return;
  SetTextValue(value);
  TextChanged();
}

void TControl::SetColor(TColor value) {
  // A colour set from outside ends the following of the parent, even if it equals the present one,
  // hence before the comparison. inheriting_ marks the calls that come from ParentColorChanged.
  if (!inheriting_) parent_color_ = false;
  if (value == color_) return;
  color_ = value;
  ApplyColor();
  // Children that follow the parent call SetColor in turn, so the change runs down the tree and
  // stops at controls with a colour of their own.
  if (auto* wc = ObjectAs<TWinControl>(this))
    for (TControl* c : wc->controls_) c->ParentColorChanged();
}

void TControl::SetParentColor(bool value) {
  if (value == parent_color_) return;
  parent_color_ = value;
  if (value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!parent_color_ || !parent_) return;
  inheriting_ = true;
  SetColor(parent_->Color());
  inheriting_ = false;
}

void TControl::ApplyColor() {
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, vcl::ToQColor(color_));
  widget_->setPalette(pal);
  // A child that follows its parent's colour does not fill its background, so what the parent has
  // painted shows through.
  widget_->setAutoFillBackground(!parent_color_ || !parent_);
}

// Runs on each change of the font object. If the change was not inherited, the control stops
// following its parent's font; in both cases its children are told.
void TControl::FontChanged() {
  if (!inheriting_) parent_font_ = false;
  ApplyFont();
  if (auto* wc = ObjectAs<TWinControl>(this))
    for (TControl* c : wc->controls_) c->ParentFontChanged();
}

void TControl::ApplyFont() {
  widget_->setFont(vcl::ToQFont(*font_));
  QPalette pal = widget_->palette();
  QColor text = vcl::ToQColor(font_->Color());
  // The font's colour for an enabled control only: a disabled one keeps the
  // style's grey text, so that it looks disabled.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // Qt draws labels with WindowText, edit fields with Text and buttons with ButtonText, so all
    // three roles take the colour, whatever kind of widget this is.
    pal.setColor(group, QPalette::WindowText, text);
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::ButtonText, text);
  }
  widget_->setPalette(pal);
}

void TControl::SetParentFont(bool value) {
  if (value == parent_font_) return;
  parent_font_ = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parent_font_ || !parent_) return;
  // Assign triggers the font's OnChange and so FontChanged while the flag is set; without it, the
  // inherited font would clear parent_font_ and later changes of the parent would be missed.
  inheriting_ = true;
  font_->Assign(parent_->Font());
  inheriting_ = false;
}

void TControl::SetHint(const AnsiString& value) {
  if (value == hint_) return;
  hint_ = value;
  ApplyHint();
}

void TControl::SetShowHint(bool value) {
  if (!inheriting_) parent_show_hint_ = false;
  if (value == show_hint_) return;
  show_hint_ = value;
  ApplyHint();
  if (auto* wc = ObjectAs<TWinControl>(this))
    for (TControl* c : wc->controls_) c->ParentShowHintChanged();
}

void TControl::SetParentShowHint(bool value) {
  if (value == parent_show_hint_) return;
  parent_show_hint_ = value;
  if (value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (!parent_show_hint_ || !parent_) return;
  inheriting_ = true;
  SetShowHint(parent_->ShowHint());
  inheriting_ = false;
}

// Only the short part of the hint is shown. An empty string removes the tool tip, so turning
// ShowHint off takes effect at once.
void TControl::ApplyHint() { widget_->setToolTip(show_hint_ ? QStringFromAnsi(GetShortHint(hint_)) : QString()); }

void TControl::SetCursor(TCursor value) {
  if (value == cursor_) return;
  cursor_ = value;
  // Without a cursor of its own the widget shows that of its parent, which setting an arrow would
  // hide.
  if (value == crDefault) widget_->unsetCursor();
  else widget_->setCursor(QCursor(vcl::ToQtCursor(value)));
}

void TControl::SetPopupMenu(TComponent* value) {
  if (value == popup_menu_) return;
  // The notification asks the menu to report its destruction. It is withdrawn from the old menu
  // before the new one is taken, and Notification clears the pointer if the menu goes first.
  if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = value;
  if (value) value->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
  // Dropping the link makes Action return nullptr, so a destroyed action is not reached through
  // this control.
  if (operation == opRemove && action_link_ && component == action_link_->Action()) action_link_.reset();
}

void TControl::Invalidate() { widget_->update(); }

// Paints at once instead of waiting for the event loop; a hidden widget is skipped.
void TControl::Update() {
  if (widget_->isVisible()) widget_->repaint();
}

void TControl::Repaint() {
  widget_->update();
  Update();
}

// Changes the widget's stacking and the parent's list together: the last control in the list is
// the topmost. The list order also settles ties in AlignControls.
void TControl::BringToFront() {
  widget_->raise();
  if (parent_) {
    auto& list = parent_->controls_;
    // Counts on the rule that a control with a parent is in that parent's list, which
    // InsertControl and RemoveControl keep.
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
  }
}

void TControl::SendToBack() {
  widget_->lower();
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    list.insert(list.begin(), this);
  }
}

// A handler of the control's own replaces the action: the action runs only if OnClick is empty.
void TControl::Click() {
  if (OnClick) OnClick(this);
  else if (action_link_) action_link_->Execute(this);
}

TBasicAction* TControl::Action() const { return action_link_ ? action_link_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* value) {
  if (value == Action()) return;
  if (TBasicAction* old = Action()) old->RemoveFreeNotification(this);
  if (!value) {
    action_link_.reset();
    return;
  }
  // An existing link is kept and pointed at the new action, so it is made once and dropped only
  // when the action is cleared or destroyed.
  if (!action_link_) action_link_ = CreateActionLink();
  action_link_->SetAction(value);
  // Later changes of the action overwrite the control's values without regard to what was set
  // there.
  action_link_->OnChange = [this](TObject* sender) { ActionChange(sender, false); };
  value->FreeNotification(this);
  // While the action is still loading, it fills in only what the control has left at its defaults,
  // so values already set on the control survive.
  ActionChange(value, value->ComponentState().Contains(csLoading));
}

std::unique_ptr<TBasicActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

// With checkDefaults a property is copied only if the control's own still looks unset: a caption
// that is empty or equals the name is replaced, while a hint "Print now" stays. Without it
// everything is copied.
void TControl::ActionChange(TObject* sender, bool checkDefaults) {
  auto* a = ObjectAs<TCustomAction>(sender);
  if (!a) return;
  if (!checkDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!checkDefaults || Enabled()) SetEnabled(a->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(a->Hint());
  if (!checkDefaults || visible_) SetVisible(a->Visible());
  if (!checkDefaults || help_context_ == 0) SetHelpContext(a->HelpContext());
}

void TControl::Loaded() {
  TComponent::Loaded();
  // The properties are complete only now, so the anchor distances are measured from the final
  // bounds.
  UpdateAnchorRules();
  // Takes the loaded size as the starting point, so that OnResize is not raised for it.
  last_size_ = {Width(), Height()};
  if (parent_ && align_ != alNone) RequestAlign();
}

void TControl::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::DoMouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::DoDblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::PaintWidget(QPainter&) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TWinControl) {
  c.Property("Ctl3D", &TWinControl::Ctl3D);
  c.Property("ImeMode", &TWinControl::ImeMode);
  c.Property("ImeName", &TWinControl::ImeName);
  c.Property("ParentCtl3D", &TWinControl::ParentCtl3D);
  c.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  c.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  c.Event("OnEnter", &TWinControl::OnEnter);
  c.Event("OnExit", &TWinControl::OnExit);
  c.Event("OnKeyDown", &TWinControl::OnKeyDown);
  c.Event("OnKeyPress", &TWinControl::OnKeyPress);
  c.Event("OnKeyUp", &TWinControl::OnKeyUp);
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

TWinControl::~TWinControl() {
  Destroying();
  // The screen keeps the focused control without an ownership link: it must
  // not outlive this one (closing its form would look it up).
  if (Screen && Screen->ActiveControl() == this) {
    try {
      Screen->SetActiveControl(nullptr);
    } catch (...) {
      // A handler's fault must not escape a destructor.
    }
  }
  // Leave the parent while this is still a whole TWinControl.
  if (Parent()) Parent()->RemoveControl(this);
  // A parent destroys its child controls, whoever owns them.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    // Taken out first, so that the child's destructor finds no parent and does not touch this list
    // again. Since each round shortens the list, the loop ends even if destroying one child
    // removes others.
    RemoveControl(c);
    delete c;
  }
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) TList::Error(rtl::kListIndexError, index);
  return controls_[static_cast<std::size_t>(index)];
}

// A control counts as containing itself; nullptr is contained nowhere.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

QWidget* TWinControl::ClientWidget() const { return Widget(); }

int TWinControl::ClientWidth() const { return ClientWidget()->width(); }
int TWinControl::ClientHeight() const { return ClientWidget()->height(); }

void TWinControl::AttachChildWidget(TControl* control) {
  control->Widget()->setParent(ClientWidget());
  // Qt hides a widget when its parent changes, so the control's own visibility has to be applied
  // again.
  control->Widget()->setVisible(control->Visible());
}

void TWinControl::DetachChildWidget(TControl* control) {
  // Without a Qt parent the widget is no longer deleted along with this one; it stays with its
  // control, whose destructor deletes it.
  if (control->Widget()) control->Widget()->setParent(nullptr);
}

// Sets the parent and the lists first, because the steps after them read parent_: taking over
// font, colour and hint setting, and measuring the anchors. SetParent has already removed the
// control from its former parent.
void TWinControl::InsertControl(TControl* control) {
  control->parent_ = this;
  controls_.push_back(control);
  if (auto* wc = ObjectAs<TWinControl>(control)) tab_list_.push_back(wc);
  AttachChildWidget(control);
  control->ParentFontChanged();
  control->ParentColorChanged();
  control->ParentShowHintChanged();
  // ParentColorChanged does nothing for a control with its own colour, so that colour is applied
  // here, under the new parent.
  if (!control->parent_color_) control->ApplyColor();
  control->UpdateAnchorRules();
  if (control->Align() != alNone) Realign();
  TabOrderChanged();
}

// Undoes InsertControl. A control that is not in the list is ignored, so a repeated call does no
// harm.
void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  controls_.erase(it);
  // By address: a control being destroyed no longer knows its class.
  auto t = std::find_if(tab_list_.begin(), tab_list_.end(), [control](TWinControl* w) {
    return static_cast<const void*>(w) == static_cast<const void*>(control);
  });
  if (t != tab_list_.end()) tab_list_.erase(t);
  DetachChildWidget(control);
  control->parent_ = nullptr;
  // A parent that is being destroyed lays out nothing and leaves the form's tab chain alone.
  if (!ComponentState().Contains(csDestroying)) {
    if (control->Align() != alNone) Realign();
    TabOrderChanged();
  }
}

// The position among the parent's windowed children, counted from 0, or -1 without a parent. It is
// not stored but looked up in tab_list_, so the others renumber themselves when one moves.
int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (!Parent()) return;
  auto& list = Parent()->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  int count = static_cast<int>(list.size());
  // Out-of-range values go to the nearest end: with three controls, 7 becomes 2.
  if (value < 0) value = 0;
  if (value >= count) value = count - 1;
  int cur = static_cast<int>(it - list.begin());
  if (cur == value) return;
  list.erase(it);
  // The position counts in the list without this control. Moving A to 2 in A, B, C leaves B, C and
  // then gives B, C, A; the clamp above keeps the position at or before the end of the shortened
  // list.
  list.insert(list.begin() + value, this);
  TabOrderChanged();
}

void TWinControl::SetTabStop(bool value) {
  if (value == tab_stop_) return;
  tab_stop_ = value;
  // A widget that takes no focus at all stays that way. The others keep accepting a click and gain
  // or lose only the Tab key.
  if (Widget()->focusPolicy() != Qt::NoFocus) Widget()->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
  TabOrderChanged();
}

void TWinControl::TabOrderChanged() {
  if (TCustomForm* form = ::GetParentForm(this)) form->UpdateTabChain();
}

// Depth first: each control is followed by its own children before its next sibling. If P holds X
// and Y and is followed by Q, the list is P, X, Y, Q.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tab_list_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

// Every level up to the root must be visible and enabled, and the root must be a form; a control
// not yet placed on one cannot take the focus.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
    if (!c->Parent() && !ObjectAs<TCustomForm>(const_cast<TControl*>(c))) return false;
  }
  return true;
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

void TWinControl::SetFocus() {
  TCustomForm* form = ::GetParentForm(this);
  // CanFocus looks at the Visible flags; the second test also refuses a form whose window is not
  // on the screen at this moment.
  if (!CanFocus() || (form && !form->Widget()->isVisible())) throw EInvalidOperation(AnsiString(rtl::kCannotFocus));
  if (form) {
    form->Widget()->activateWindow();
    if (form != this) form->SetActiveControl(this);
  }
  Widget()->setFocus(Qt::OtherFocusReason);
  // The bookkeeping does not wait for the window system's focus event.
  if (form && form != this) form->FocusControlChanged(this);
}

// Walks the flattened tab order in a circle from current and returns the first control that
// qualifies, or nullptr if none does. current itself is never returned.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // If current is not in the list, the start lies one step before the wanted end: with four
  // controls, going forward starts at 3 and looks at 0 first, going back starts at 0 and looks at
  // 3 first.
  int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = goForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    if (c == current) break;
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus() &&
        c->Widget()->focusPolicy() != Qt::NoFocus)
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // A search that ignores tab stops is confined to direct children, while one that heeds them also
  // enters nested containers.
  if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) c->SetFocus();
}

void TWinControl::EnableAlign() {
  // Calls may be nested: only the one that brings the count to 0 lays out, and only if a request
  // came in meanwhile. Surplus calls are ignored.
  if (align_disabled_ > 0 && --align_disabled_ == 0 && align_pending_) Realign();
}

// The entry to every layout. While layouts are disabled, or during loading or destruction, it just
// notes the request, which EnableAlign or Loaded picks up.
void TWinControl::Realign() {
  if (align_disabled_ > 0 || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) {
    align_pending_ = true;
    return;
  }
  // Placing children can lead back here through their handlers; such a call is dropped, since a
  // pass is already under way.
  if (aligning_) return;
  align_pending_ = false;
  AlignControls(AlignRect());
}

// Aligned controls each cut their strip off rect in the order listed, and the client control gets
// the rest. In 400 by 300, a top control of height 30 spans the full width, a left one of width
// 100 starts at 30, and the client control is left with 300 by 270 at (100, 30).
void TWinControl::AlignControls(TRect rect) {
  aligning_ = true;
  // Clears the flag on every way out, also by an exception; a flag left set would block all later
  // layouts of this control.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{aligning_};
  const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign a : order) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) list.push_back(c);
    // Within one side the present positions decide, outermost first: bottom and right compare the
    // far edges. Moving a control past its neighbour thus swaps them, and equal positions keep the
    // order of the list.
    std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case alTop: return x->Top() < y->Top();
        case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
        case alLeft: return x->Left() < y->Left();
        case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
        default: return false;
      }
    });
    for (TControl* c : list) {
      int w = c->Width(), h = c->Height();
      switch (a) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
          // Read again after SetBounds, because the limits may have changed it: a bar of height 30
          // with a minimum of 40 takes 40 from the rest.
          rect.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
          rect.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, w, rect.Height());
          rect.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
          rect.Right -= c->Width();
          break;
        // Several client controls all get the same rectangle and lie on top of each other, as
        // nothing is cut off here.
        default: c->SetBounds(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0)); break;
      }
    }
  }
  // Anchored controls keep their distances to the anchored sides.
  TRect client = AlignRect();
  for (TControl* c : controls_) {
    if (c->Align() != alNone || !c->anchor_rules_set_) continue;
    TAnchors an = c->Anchors();
    const TRect& o = c->anchor_bounds_;
    // The growth since the snapshot was taken, not since the last layout.
    int dx = client.Width() - c->anchor_parent_size_.X;
    int dy = client.Height() - c->anchor_parent_size_.Y;
    int l = o.Left, t = o.Top, w = o.Width(), h = o.Height();
    // If the parent grows from 200 to 260, a control at 10 with width 50 becomes 110 wide when
    // anchored on both sides, moves to 70 when anchored only right, and to 40 when anchored on
    // neither. Anchored only left it stays. The vertical case works the same way.
    if (an.Contains(akRight)) {
      if (an.Contains(akLeft)) w += dx;
      else l += dx;
    } else if (!an.Contains(akLeft)) {
      l += dx / 2;
    }
    if (an.Contains(akBottom)) {
      if (an.Contains(akTop)) h += dy;
      else t += dy;
    } else if (!an.Contains(akTop)) {
      t += dy / 2;
    }
    // A size that would be negative becomes 0, but the snapshot keeps the original, so the control
    // regains its size when the parent grows back.
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  }
}

void TWinControl::Resized() {
  // The children are placed before OnResize is raised, so its handler finds them in their new
  // positions.
  Realign();
  TControl::Resized();
}

void TWinControl::Loaded() {
  // The inherited part ends the loading state, without which Realign would only note the request
  // again.
  TControl::Loaded();
  if (align_pending_ || !controls_.empty()) Realign();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// Returns true if the handler has set key to 0, the sign that it dealt with the key; the event
// filter then withholds it from the widget. DoKeyUp and DoKeyPress follow the same rule.
bool TWinControl::DoKeyDown(unsigned short& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
  return key == 0;
}

bool TWinControl::DoKeyUp(unsigned short& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
  return key == 0;
}

bool TWinControl::DoKeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  return key == 0;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TGraphicControl) {}

// The widget has no drawing of its own: its paint event looks up the control and calls
// PaintWidget. The control has a Qt widget but is no TWinControl, so it enters no tab order and
// can hold no children.
TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner, new vcl::PaintWidget) {}

ZOT_CLASS_INFO(TCustomControl) {}

// Paints the same way as TGraphicControl, but as a TWinControl it can also hold children, take
// part in the tab order and receive key events.
TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner, new vcl::PaintWidget) {}
