// Tool bars: TToolBar lays its TToolButtons (QToolButtons) out left to
// right in ButtonWidth x ButtonHeight cells, takes their images from its
// image lists and keeps grouped check buttons exclusive. Buttons follow
// their actions, the check mark as Down and the image index included.
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Used for a separator or divider whose own_width_ is not above zero.
constexpr int kDefaultSeparatorWidth = 8;
// Added to the cell width of a tbsDropDown button to make room for the arrow beside the icon: a 23
// wide cell becomes 37.
constexpr int kDropDownArrowWidth = 14;

// The cast is unchecked. It holds because the TToolButton constructor hands a QToolButton to its
// base class.
QToolButton* ButtonOf(const TToolButton* b) { return static_cast<QToolButton*>(b->Widget()); }

// Tool buttons also follow the action's check mark (as Down) and image.
class TToolButtonActionLink : public TControlActionLink {
  ZOT_CLASS(TToolButtonActionLink, TControlActionLink)
 public:
  explicit TToolButtonActionLink(TToolButton* client) : TControlActionLink(client), button_(client) {}
  // Linked means that the button still agrees with the action. Once Down has been set to something
  // else the comparison fails, and the button keeps its own value. An action that is not a
  // TCustomAction has no check mark and never counts as linked.
  bool IsCheckedLinked() const override {
    auto* a = ObjectAs<TCustomAction>(Action());
    return a && button_->Down() == a->Checked();
  }
  bool IsImageIndexLinked() const override {
    auto* a = ObjectAs<TCustomAction>(Action());
    return a && button_->ImageIndex() == a->ImageIndex();
  }
  void SetChecked(bool value) override {
    // The test compares with the action's current value, so this has to be called while the action
    // still reports the old one. If the action had already changed, the test could pass only for a
    // button that needs no change. SetImageIndex depends on the same order.
    if (IsCheckedLinked()) button_->SetDown(value);
  }
  void SetImageIndex(int value) override {
    if (IsImageIndexLinked()) button_->SetImageIndex(value);
  }

 private:
  // The client again, not owned, kept with its real type so that the overrides need no cast.
  TToolButton* button_;
};

}  // namespace

ZOT_CLASS_INFO(TToolButtonActionLink) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TToolButton) {
  c.Property("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp);
  c.Property("AutoSize", &TToolButton::AutoSize, &TToolButton::SetAutoSize);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("Down", &TToolButton::Down, &TToolButton::SetDown);
  c.Property("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
  c.Property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
  c.Property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
  c.Property("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate);
  c.Property("Marked", &TToolButton::Marked, &TToolButton::SetMarked);
  c.Property("MenuItem", &TToolButton::MenuItem, &TToolButton::SetMenuItem);
  c.Property("Style", &TToolButton::Style, &TToolButton::SetStyle);
  c.Property("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner, new QToolButton) {
  QToolButton* b = ButtonOf(this);
  // A click on the bar leaves the keyboard focus in the control the user is working in.
  b->setFocusPolicy(Qt::NoFocus);
  // Qt emits clicked for a click but not for setChecked, so UpdateWidget can set the check state
  // without coming back here. With the button as context object, the connection ends when the
  // widget is destroyed.
  QObject::connect(b, &QToolButton::clicked, b, [this] {
    vcl::Guarded(this, [this] {
      // A check button changes its state by the user's click; a grouped one
      // stays down unless the group may be all up.
      if (style_ == tbsCheck) {
        bool next = !down_;
        if (!next && grouped_ && !allow_all_up_) next = true;
        SetDown(next);
      }
      // Comes after SetDown, so a click handler already sees the new Down value.
      Click();
    });
  });
  SetBounds(0, 0, 23, 22);
  UpdateWidget();
}

TToolButton::~TToolButton() {
  Destroying();
  // The bar holds raw pointers to its buttons, so the button must leave the list before it is
  // gone. If the bar is destroyed first, its destructor clears tool_bar_ and this step is skipped.
  if (tool_bar_) tool_bar_->RemoveButton(this);
  tool_bar_ = nullptr;
}

AnsiString TToolButton::GetText() const { return AnsiFromQString(ButtonOf(this)->text()); }

void TToolButton::SetTextValue(const AnsiString& value) {
  ButtonOf(this)->setText(QStringFromAnsi(value));
  // With captions shown the widest one sets the width of the cells, so a new text can move the
  // whole row.
  if (tool_bar_ && tool_bar_->ShowCaptions()) tool_bar_->LayoutButtons();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (value == style_) return;
  style_ = value;
  // The down state is dropped when the button stops being a check button, so it does not come back
  // if the style is later set to tbsCheck again.
  if (value != tbsCheck) down_ = false;
  UpdateWidget();
  if (tool_bar_) tool_bar_->LayoutButtons();
}

void TToolButton::SetImageIndex(int value) {
  if (value == image_index_) return;
  image_index_ = value;
  UpdateImage();
}

void TToolButton::SetDown(bool value) {
  if (value == down_) return;
  if (!value && grouped_ && !allow_all_up_ && style_ == tbsCheck) {
    // The last button of a group cannot come up by itself... unless another
    // is down already (a group without a down button may start here).
    bool other = false;
    if (tool_bar_) {
      int i = Index();
      // A group is the unbroken run of grouped check buttons around this one; a button of another
      // kind ends the scan. With grouped check buttons at 0, 1, 3 and 4 and a separator at 2,
      // button 3 stops at 2 and looks only at 4.
      for (int j = i - 1; j >= 0; --j) {
        TToolButton* b = tool_bar_->buttons_[static_cast<std::size_t>(j)];
        if (b->style_ != tbsCheck || !b->grouped_) break;
        other = other || b->down_;
      }
      for (int j = i + 1; j < tool_bar_->ButtonCount(); ++j) {
        TToolButton* b = tool_bar_->buttons_[static_cast<std::size_t>(j)];
        if (b->style_ != tbsCheck || !b->grouped_) break;
        other = other || b->down_;
      }
    }
    // The request is dropped silently, and down_ stays true. Without a tool bar there are no
    // neighbours to find, so other stays false and the same refusal applies. During loading the
    // value is taken as given.
    if (!other && !ComponentState().Contains(csLoading)) return;
  }
  down_ = value;
  if (value) UpdateGroup();
  UpdateWidget();
}

void TToolButton::UpdateGroup() {
  // Without a bar Index would be -1, and there would be no neighbours to release.
  if (!grouped_ || style_ != tbsCheck || !tool_bar_) return;
  int i = Index();
  // Writes down_ directly. SetDown would scan the group again for its refusal check on each
  // neighbour. No click is raised for a button released this way.
  auto up = [](TToolButton* b) {
    if (b->down_) {
      b->down_ = false;
      b->UpdateWidget();
    }
  };
  for (int j = i - 1; j >= 0; --j) {
    TToolButton* b = tool_bar_->buttons_[static_cast<std::size_t>(j)];
    if (b->style_ != tbsCheck || !b->grouped_) break;
    up(b);
  }
  for (int j = i + 1; j < tool_bar_->ButtonCount(); ++j) {
    TToolButton* b = tool_bar_->buttons_[static_cast<std::size_t>(j)];
    if (b->style_ != tbsCheck || !b->grouped_) break;
    up(b);
  }
}

void TToolButton::SetGrouped(bool value) {
  if (value == grouped_) return;
  grouped_ = value;
  // A button that joins a group while down releases its new neighbours. On leaving a group the
  // call does nothing, because grouped_ is already false.
  if (down_) UpdateGroup();
}

void TToolButton::SetIndeterminate(bool value) {
  if (value == indeterminate_) return;
  indeterminate_ = value;
  UpdateWidget();
}

void TToolButton::SetMarked(bool value) {
  if (value == marked_) return;
  marked_ = value;
  UpdateWidget();
}

void TToolButton::SetWrap(bool value) {
  if (value == wrap_) return;
  wrap_ = value;
  if (tool_bar_) tool_bar_->LayoutButtons();
}

void TToolButton::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  if (tool_bar_) tool_bar_->LayoutButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
  if (value == dropdown_menu_) return;
  // The button does not own the menu. The free notification is what lets Notification clear the
  // pointer when the menu is destroyed, so registration has to move along with the pointer.
  if (dropdown_menu_) dropdown_menu_->RemoveFreeNotification(this);
  dropdown_menu_ = value;
  if (value) value->FreeNotification(this);
  UpdateWidget();
}

void TToolButton::SetMenuItem(TMenuItem* value) {
  if (value == menu_item_) return;
  if (menu_item_) menu_item_->RemoveFreeNotification(this);
  menu_item_ = value;
  if (value) {
    value->FreeNotification(this);
    // Caption and image index are taken once, at assignment; nothing here follows later changes of
    // the item. Assigning null leaves both as they were.
    SetCaption(value->Caption());
    SetImageIndex(value->ImageIndex());
  }
  UpdateWidget();
}

// Gives -1 without a bar. A button that has a bar but is not in its list would get ButtonCount, so
// tool_bar_ and the list must be changed together.
int TToolButton::Index() const {
  if (!tool_bar_) return -1;
  const auto& b = tool_bar_->buttons_;
  return static_cast<int>(std::find(b.begin(), b.end(), this) - b.begin());
}

void TToolButton::SetIndex(int value) {
  if (!tool_bar_) return;
  auto& b = tool_bar_->buttons_;
  int cur = Index();
  // Out of range values go to the nearest end: with four buttons, 9 becomes 3. The upper bound
  // cannot fall below zero, because this button is itself in the list.
  value = std::clamp(value, 0, static_cast<int>(b.size()) - 1);
  if (value == cur) return;
  b.erase(b.begin() + cur);
  // The value is the final position, counted after the removal: moving A to 2 in A B C D gives B C
  // A D.
  b.insert(b.begin() + value, this);
  tool_bar_->LayoutButtons();
}

void TToolButton::Click() { TGraphicControl::Click(); }

// Returns whether a menu was opened. DropdownMenu takes precedence: if it is set but has no
// handle, the result is false and the menu item is not tried.
bool TToolButton::CheckMenuDropdown() {
  QMenu* menu = nullptr;
  if (dropdown_menu_) {
    dropdown_menu_->SetPopupComponent(this);
    menu = dropdown_menu_->Handle();
  } else if (menu_item_) {
    menu = menu_item_->SubMenu();
  }
  if (!menu) return false;
  // The menu opens at the lower left corner of the button, converted to screen coordinates.
  QPoint at = Widget()->mapToGlobal(QPoint(0, Height()));
  if (dropdown_menu_) dropdown_menu_->Popup(at.x(), at.y());
  else menu->popup(at);
  return true;
}

void TToolButton::SetParent(TWinControl* value) {
  TToolBar* next = ObjectAs<TToolBar>(value);
  // The old bar is left before the inherited call and the new one joined after it, so during that
  // call the button belongs to neither bar. A parent that is not a TToolBar gives a null next, and
  // the button then stays outside any bar.
  if (tool_bar_ && tool_bar_ != next) {
    tool_bar_->RemoveButton(this);
    tool_bar_ = nullptr;
  }
  TGraphicControl::SetParent(value);
  if (next && tool_bar_ != next) {
    tool_bar_ = next;
    next->InsertButton(this);
  }
  // Flat, ShowCaptions, List and the image lists are read from the bar, so the widget has to be
  // brought up to date after the parent changes.
  UpdateWidget();
  UpdateImage();
}

void TToolButton::SetBounds(int left, int top, int width, int height) {
  // Inside a bar the requested position and height are ignored, and LayoutButtons works out the
  // cell again. Only the width of a separator or divider is kept: given 20, own_width_ becomes 20
  // and the next layout uses it.
  if (tool_bar_ && !tool_bar_->laying_out_) {
    // The tool bar places its buttons; a separator keeps the width it is given.
    if (style_ == tbsSeparator || style_ == tbsDivider) own_width_ = width;
    tool_bar_->LayoutButtons();
    return;
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

void TToolButton::SetVisible(bool value) {
  if (value == Visible()) return;
  TGraphicControl::SetVisible(value);
  // A hidden button takes no cell, so the ones after it move up or back.
  if (tool_bar_) tool_bar_->LayoutButtons();
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == dropdown_menu_) {
    // Cleared before UpdateWidget, which would otherwise ask the menu being destroyed for its
    // handle.
    dropdown_menu_ = nullptr;
    UpdateWidget();
  }
  if (component == menu_item_) menu_item_ = nullptr;
}

void TToolButton::Loaded() {
  TGraphicControl::Loaded();
  // Down may have been loaded before the neighbours were there, so exclusivity is enforced once
  // more. If two buttons of a group were loaded down, the first whose Loaded runs stays down and
  // releases the other.
  if (down_) UpdateGroup();
  UpdateWidget();
  UpdateImage();
}

std::unique_ptr<TBasicActionLink> TToolButton::CreateActionLink() {
  return std::make_unique<TToolButtonActionLink>(this);
}

void TToolButton::ActionChange(TObject* sender, bool checkDefaults) {
  TGraphicControl::ActionChange(sender, checkDefaults);
  auto* a = ObjectAs<TCustomAction>(sender);
  if (!a) return;
  // With checkDefaults the action fills in only what is still at its default, which is false for
  // Down and -1 for ImageIndex. A button with image 3 then keeps it, while without checkDefaults
  // it takes the action's index.
  if (!checkDefaults || !down_) SetDown(a->Checked());
  if (!checkDefaults || image_index_ == -1) SetImageIndex(a->ImageIndex());
}

// Pushes the stored state to the Qt button as a whole. It can be repeated at will, so setters call
// it without working out what changed.
void TToolButton::UpdateWidget() {
  QToolButton* b = ButtonOf(this);
  bool separator = style_ == tbsSeparator || style_ == tbsDivider;
  // Has to come before setChecked, which Qt ignores on a button that is not checkable.
  b->setCheckable(style_ == tbsCheck);
  b->setChecked(style_ == tbsCheck && down_);
  b->setAutoRaise(separator || (tool_bar_ && tool_bar_->Flat()));
  // The empty sheet matters as well: it removes the separator look when the style changes back.
  b->setStyleSheet(separator ? QStringLiteral("QToolButton { border: none; background: transparent; }") : QString());
  if (separator) b->setIcon(QIcon());
  QMenu* menu = nullptr;
  // DropdownMenu is attached only for tbsDropDown. With any other style it stays off the widget
  // and opens only through CheckMenuDropdown.
  if (style_ == tbsDropDown && dropdown_menu_) menu = dropdown_menu_->Handle();
  else if (menu_item_ && !separator) menu = menu_item_->SubMenu();
  b->setMenu(menu);
  // MenuButtonPopup gives the arrow its own area and leaves the rest clickable, while InstantPopup
  // opens an attached menu as soon as the button is pressed.
  b->setPopupMode(style_ == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
  if (tool_bar_) {
    Qt::ToolButtonStyle ts = Qt::ToolButtonIconOnly;
    if (tool_bar_->ShowCaptions())
      ts = tool_bar_->List() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
    b->setToolButtonStyle(ts);
  }
}

void TToolButton::UpdateImage() {
  QToolButton* b = ButtonOf(this);
  if (style_ == tbsSeparator || style_ == tbsDivider || !tool_bar_ || !tool_bar_->Images() || image_index_ < 0) {
    b->setIcon(QIcon());
    return;
  }
  TCustomImageList* images = tool_bar_->Images();
  QIcon icon;
  icon.addPixmap(images->Pixmap(image_index_, true), QIcon::Normal);
  // The hot and disabled lists may be shorter than Images, so the index is checked against each
  // one's own count. With index 5 and four disabled images, the disabled picture comes from Images
  // instead, with false as the second argument.
  if (TCustomImageList* hot = tool_bar_->HotImages(); hot && image_index_ < hot->Count())
    icon.addPixmap(hot->Pixmap(image_index_, true), QIcon::Active);
  if (TCustomImageList* dis = tool_bar_->DisabledImages(); dis && image_index_ < dis->Count())
    icon.addPixmap(dis->Pixmap(image_index_, true), QIcon::Disabled);
  else icon.addPixmap(images->Pixmap(image_index_, false), QIcon::Disabled);
  b->setIcon(icon);
  // The size comes from Images even when the hot or disabled picture is from another list.
  b->setIconSize(QSize(images->Width(), images->Height()));
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TToolBar) {
  c.Property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
  c.Property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
  c.Property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages);
  // The edge settings are bound as plain fields with no setter, so a change of EdgeBorders shows
  // in the button positions only at the next LayoutButtons.
  c.Property("EdgeBorders", &TToolBar::EdgeBorders);
  c.Property("EdgeInner", &TToolBar::EdgeInner);
  c.Property("EdgeOuter", &TToolBar::EdgeOuter);
  c.Property("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
  c.Property("HotImages", &TToolBar::HotImages, &TToolBar::SetHotImages);
  c.Property("Images", &TToolBar::Images, &TToolBar::SetImages);
  c.Property("Indent", &TToolBar::Indent, &TToolBar::SetIndent);
  c.Property("List", &TToolBar::List, &TToolBar::SetList);
  c.Property("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
  c.Property("Transparent", &TToolBar::Transparent);
  c.Property("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner, new QWidget) {
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
  SetColor(clBtnFace);
}

TToolBar::~TToolBar() {
  Destroying();
  // The change callbacks capture this bar, so they must be withdrawn before it is gone.
  for (TCustomImageList* l : {images_, hot_images_, disabled_images_})
    if (l) l->UnRegisterChanges(this);
  // The buttons are not deleted here. Clearing their link keeps a button that lives longer from
  // calling RemoveButton on a destroyed bar.
  for (TToolButton* b : buttons_) b->tool_bar_ = nullptr;
  buttons_.clear();
}

TToolButton* TToolBar::Buttons(int index) const {
  // Relies on Error not returning, since the unchecked access follows directly.
  if (index < 0 || index >= ButtonCount()) TList::Error(rtl::kListIndexError, index);
  return buttons_[static_cast<std::size_t>(index)];
}

void TToolBar::SetImages(TCustomImageList* value) {
  // The callback makes a change inside the list refresh the buttons too, not just the assignment
  // of another list.
  LinkImageList(this, images_, value, [this] { ImagesChanged(); });
}
void TToolBar::SetHotImages(TCustomImageList* value) {
  LinkImageList(this, hot_images_, value, [this] { ImagesChanged(); });
}
void TToolBar::SetDisabledImages(TCustomImageList* value) {
  LinkImageList(this, disabled_images_, value, [this] { ImagesChanged(); });
}

void TToolBar::ImagesChanged() {
  // The icons come first, because with captions and List the layout adds the width of the icon it
  // finds on the button.
  for (TToolButton* b : buttons_) b->UpdateImage();
  LayoutButtons();
}

void TToolBar::SetButtonWidth(int value) {
  // Zero and negative sizes are ignored silently. With captions shown the value is a minimum,
  // since LayoutButtons may widen the cells.
  if (value == button_width_ || value <= 0) return;
  button_width_ = value;
  LayoutButtons();
}

void TToolBar::SetButtonHeight(int value) {
  if (value == button_height_ || value <= 0) return;
  button_height_ = value;
  LayoutButtons();
}

void TToolBar::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  // No new layout is needed, as Flat changes only how the frame is drawn and enters no width or
  // height.
  for (TToolButton* b : buttons_) b->UpdateWidget();
}

void TToolBar::SetShowCaptions(bool value) {
  if (value == show_captions_) return;
  show_captions_ = value;
  for (TToolButton* b : buttons_) b->UpdateWidget();
  LayoutButtons();
}

void TToolBar::SetList(bool value) {
  if (value == list_) return;
  list_ = value;
  for (TToolButton* b : buttons_) b->UpdateWidget();
  LayoutButtons();
}

void TToolBar::SetWrapable(bool value) {
  if (value == wrapable_) return;
  wrapable_ = value;
  LayoutButtons();
}

void TToolBar::SetIndent(int value) {
  if (value == indent_) return;
  indent_ = value;
  LayoutButtons();
}

void TToolBar::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  LayoutButtons();
}

// Adds up the visible buttons over all rows and leaves out the indent: six buttons 23 wide give
// 138, even if they stand in two rows.
int TToolBar::ButtonsWidth() const {
  int w = 0;
  for (TToolButton* b : buttons_)
    if (b->Visible()) w += b->Width();
  return w;
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  bool changed = false;
  // One list may serve in more than one role, so the three pointers are each checked. Rebuilding
  // the icons is skipped while the bar itself is being destroyed.
  for (TCustomImageList** l : {&images_, &hot_images_, &disabled_images_})
    if (component == *l) {
      *l = nullptr;
      changed = true;
    }
  if (changed && !ComponentState().Contains(csDestroying)) ImagesChanged();
}

void TToolBar::Loaded() {
  TWinControl::Loaded();
  for (TToolButton* b : buttons_) {
    b->UpdateWidget();
    b->UpdateImage();
  }
  LayoutButtons();
}

void TToolBar::AlignControls(TRect rect) {
  TWinControl::AlignControls(rect);
  // The width may have changed, and with it the point where captioned rows break.
  LayoutButtons();
}

void TToolBar::InsertButton(TToolButton* button) {
  // A button already in the list keeps its place, so a repeated insert makes no duplicate. New
  // ones go to the end.
  if (std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end()) buttons_.push_back(button);
  LayoutButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  // While the bar is being destroyed its buttons are no longer placed.
  if (!ComponentState().Contains(csDestroying)) LayoutButtons();
}

void TToolBar::LayoutButtons() {
  // Placing a button or setting the height can lead back here; the flag ends such a nested call at
  // once.
  if (laying_out_) return;
  laying_out_ = true;
  int top = EdgeBorders.Contains(ebTop) ? 2 : 0;
  int x = indent_, y = top;
  int rowHeight = button_height_;
  int rows = 1;
  // With captions shown the buttons are as wide as the widest caption (the
  // class library's rule), so no label is cut or runs into its neighbour.
  int buttonWidth = button_width_;
  if (show_captions_) {
    for (TToolButton* b : buttons_) {
      if (!b->Visible() || b->style_ == tbsSeparator || b->style_ == tbsDivider) continue;
      QToolButton* tb = ButtonOf(b);
      QString text = tb->text();
      // The ampersand marks the shortcut letter and is not drawn, so it must not count towards the
      // width.
      text.remove(QLatin1Char('&'));
      int need = tb->fontMetrics().horizontalAdvance(text) + 12;
      if (list_ && !tb->icon().isNull()) need += tb->iconSize().width() + 4;
      // For example, a caption 60 wide needs 72, and 92 with List and a 16 wide icon. Ordinary
      // cells then all become 92 wide; separators keep their own width.
      buttonWidth = std::max(buttonWidth, need);
    }
  }
  for (TToolButton* b : buttons_) {
    if (!b->Visible()) continue;
    int w = buttonWidth;
    if (b->style_ == tbsSeparator || b->style_ == tbsDivider)
      w = b->own_width_ > 0 ? b->own_width_ : kDefaultSeparatorWidth;
    else if (b->style_ == tbsDropDown) w += kDropDownArrowWidth;
    // A wrapable bar of captioned buttons starts a new row where the next
    // button would leave it, so the widened buttons stay on the bar.
    if (show_captions_ && wrapable_ && x > indent_ && Width() > 0 && x + w > Width()) {
      // The test for x > indent_ leaves the first button of a row in place even if it is wider
      // than the bar, so no empty row arises. With no indent, a bar 200 wide and cells of 92, the
      // third button would end at 276 and so starts the second row.
      x = indent_;
      y += rowHeight;
      ++rows;
    }
    // Calls the base version directly, because TToolButton::SetBounds is the entry for outside
    // requests.
    b->TGraphicControl::SetBounds(x, y, w, rowHeight);
    x += w;
    // Wrap ends the row after this button, and unlike the break above it does not depend on
    // ShowCaptions.
    if (b->wrap_ && wrapable_) {
      x = indent_;
      y += rowHeight;
      ++rows;
    }
  }
  // Cleared before SetHeight, so that a layout set off by the new height can run in full. That one
  // finds the height already right and stops.
  laying_out_ = false;
  if (auto_size_) {
    // Two rows of 22 with only the top edge give 2 + 44 = 46.
    int h = top + rows * rowHeight + (EdgeBorders.Contains(ebBottom) ? 2 : 0);
    if (h != Height()) SetHeight(h);
  }
}
