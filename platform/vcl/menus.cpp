// Menu items as QActions (a QMenu under items with children), main menus
// as QMenuBars placed on their forms, popup menus as QMenus, merging of main
// menus by group index, and the shortcut texts of the class library.
// Shortcut keys are dispatched by the form (actnlist.cpp), so the QActions
// only show the shortcut text after a tab.
#include "platform/vcl/menus.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus_p.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

// ---------------------------------------------------------------------------
// Shortcuts.
namespace {

constexpr const char* kKeyCaps[] = {"BkSp", "Tab",  "Esc", "Enter", "Space", "PgUp", "PgDn", "End",
                                    "Home", "Left", "Up",  "Right", "Down",  "Ins",  "Del"};
enum { kBkSp, kTab, kEsc, kEnter, kSpace, kPgUp, kPgDn, kEnd, kHome, kLeft, kUp, kRight, kDown, kIns, kDel };
constexpr std::string_view kShiftCap = "Shift+", kCtrlCap = "Ctrl+", kAltCap = "Alt+";

// Names of the keys outside the main ranges, as the keyboard names them.
AnsiString SpecialName(unsigned key) {
  switch (key) {
    case 0x13: return "Pause";
    case 0x6A: return "Num *";
    case 0x6B: return "Num +";
    case 0x6D: return "Num -";
    case 0x6E: return "Num Del";
    case 0x6F: return "Num /";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: return AnsiString();
  }
}

AnsiString KeyName(unsigned key) {
  if (key == 0x08 || key == 0x09) return kKeyCaps[kBkSp + key - 0x08];
  if (key == 0x0D) return kKeyCaps[kEnter];
  if (key == 0x1B) return kKeyCaps[kEsc];
  if (key >= 0x20 && key <= 0x28) return kKeyCaps[kSpace + key - 0x20];
  if (key >= 0x2D && key <= 0x2E) return kKeyCaps[kIns + key - 0x2D];
  if (key >= 0x30 && key <= 0x39) return AnsiString(1, static_cast<char>('0' + key - 0x30));
  if (key >= 0x41 && key <= 0x5A) return AnsiString(1, static_cast<char>('A' + key - 0x41));
  if (key >= 0x60 && key <= 0x69) return AnsiString(1, static_cast<char>('0' + key - 0x60));
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x6F);
  return SpecialName(key);
}

bool TakeFront(std::string_view& text, std::string_view front) {
  if (text.size() < front.size() || !SameText(text.substr(0, front.size()), front)) return false;
  text.remove_prefix(front.size());
  return true;
}

}  // namespace

TShortCut ShortCut(unsigned short key, TShiftState shift) {
  if (key > 0xFF) return 0;
  TShortCut sc = key;
  if (shift.Contains(ssShift)) sc |= scShift;
  if (shift.Contains(ssCtrl)) sc |= scCtrl;
  if (shift.Contains(ssAlt)) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut shortCut, unsigned short& key, TShiftState& shift) {
  key = shortCut & 0xFF;
  shift = TShiftState();
  if (shortCut & scShift) shift.Include(ssShift);
  if (shortCut & scCtrl) shift.Include(ssCtrl);
  if (shortCut & scAlt) shift.Include(ssAlt);
}

AnsiString ShortCutToText(TShortCut shortCut) {
  AnsiString name = KeyName(shortCut & 0xFF);
  if (name.empty()) return AnsiString();
  AnsiString out;
  if (shortCut & scShift) out += kShiftCap;
  if (shortCut & scCtrl) out += kCtrlCap;
  if (shortCut & scAlt) out += kAltCap;
  return out + name;
}

TShortCut TextToShortCut(const AnsiString& textIn) {
  std::string_view text(textIn);
  TShortCut shift = 0;
  for (;;) {
    if (TakeFront(text, kShiftCap)) shift |= scShift;
    else if (TakeFront(text, "^")) shift |= scCtrl;
    else if (TakeFront(text, kCtrlCap)) shift |= scCtrl;
    else if (TakeFront(text, kAltCap)) shift |= scAlt;
    else break;
  }
  if (text.empty()) return 0;
  for (unsigned key = 0x08; key <= 0xFF; ++key) {
    AnsiString name = KeyName(key);
    if (!name.empty() && AnsiSameText(text, name)) return static_cast<TShortCut>(key | shift);
  }
  return 0;
}

AnsiString StripHotkey(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool AnsiSameCaption(const AnsiString& a, const AnsiString& b) {
  return AnsiSameText(StripHotkey(a), StripHotkey(b));
}

// ---------------------------------------------------------------------------
// The link of a menu item follows every property of the action.
class TMenuItemActionLink : public TActionLink {
  ZOT_CLASS(TMenuItemActionLink, TActionLink)
 public:
  explicit TMenuItemActionLink(TMenuItem* item) : TActionLink(item), item_(item) {}
  bool IsCaptionLinked() const override {
    return TActionLink::IsCaptionLinked() && item_->Caption() == A()->Caption();
  }
  bool IsCheckedLinked() const override {
    return TActionLink::IsCheckedLinked() && item_->Checked() == A()->Checked();
  }
  bool IsEnabledLinked() const override {
    return TActionLink::IsEnabledLinked() && item_->Enabled() == A()->Enabled();
  }
  bool IsHelpContextLinked() const override {
    return TActionLink::IsHelpContextLinked() && item_->HelpContext() == A()->HelpContext();
  }
  bool IsHintLinked() const override { return TActionLink::IsHintLinked() && item_->Hint() == A()->Hint(); }
  bool IsImageIndexLinked() const override {
    return TActionLink::IsImageIndexLinked() && item_->ImageIndex() == A()->ImageIndex();
  }
  bool IsShortCutLinked() const override {
    return TActionLink::IsShortCutLinked() && item_->ShortCut() == A()->ShortCut();
  }
  bool IsVisibleLinked() const override {
    return TActionLink::IsVisibleLinked() && item_->Visible() == A()->Visible();
  }
  void SetCaption(const AnsiString& v) override {
    if (IsCaptionLinked()) item_->SetCaption(v);
  }
  void SetChecked(bool v) override {
    if (IsCheckedLinked()) item_->SetChecked(v);
  }
  void SetEnabled(bool v) override {
    if (IsEnabledLinked()) item_->SetEnabled(v);
  }
  void SetHelpContext(int v) override {
    if (IsHelpContextLinked()) item_->SetHelpContext(v);
  }
  void SetHint(const AnsiString& v) override {
    if (IsHintLinked()) item_->SetHint(v);
  }
  void SetImageIndex(int v) override {
    if (IsImageIndexLinked()) item_->SetImageIndex(v);
  }
  void SetShortCut(TShortCut v) override {
    if (IsShortCutLinked()) item_->SetShortCut(v);
  }
  void SetVisible(bool v) override {
    if (IsVisibleLinked()) item_->SetVisible(v);
  }

 private:
  const TCustomAction* A() const { return static_cast<const TCustomAction*>(Action()); }
  TMenuItem* item_;
};

ZOT_CLASS_INFO(TMenuItemActionLink) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TMenuItem) {
  c.Property("Action", &TMenuItem::Action, &TMenuItem::SetAction);
  c.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
  c.Property("AutoHotkeys", &TMenuItem::AutoHotkeys);
  c.Property("AutoLineReduction", &TMenuItem::AutoLineReduction);
  c.Property("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap);
  c.Property("Break", &TMenuItem::Break, &TMenuItem::SetBreak);
  c.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  c.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  c.Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault);
  c.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  c.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
  c.Property("HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext);
  c.Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  c.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
  c.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
  c.Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Type("TShortCut");
  c.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  c.Event("OnClick", &TMenuItem::OnClick);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction) {
  QObject::connect(action_, &QAction::triggered, action_, [this] {
    // Qt flips a checkable action before it reports the trigger; the check
    // mark is ours to change.
    action_->setChecked(checked_);
    vcl::Guarded(this, [this] { Click(); });
  });
  UpdateAction();
}

TMenuItem::~TMenuItem() {
  Destroying();
  if (merged_with_) merged_with_->SetMerged(nullptr);
  if (merged_) SetMerged(nullptr);
  if (parent_) {
    TMenuItem* p = parent_;
    auto& sibs = p->items_;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), this), sibs.end());
    parent_ = nullptr;
    if (!p->ComponentState().Contains(csDestroying)) p->MenuChanged(true);
  }
  while (!items_.empty()) delete items_.back();
  action_link_.reset();
  delete sub_menu_;
  delete action_;
}

void TMenuItem::SetCaption(const AnsiString& value) {
  if (value == caption_) return;
  caption_ = value;
  MenuChanged(false);
}

void TMenuItem::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  if (value && radio_item_) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  MenuChanged(false);
}

void TMenuItem::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  MenuChanged(false);
}

void TMenuItem::SetDefault(bool value) {
  if (value == default_) return;
  if (value && parent_)
    for (TMenuItem* s : parent_->items_)
      if (s != this && s->default_) {
        s->default_ = false;
        s->UpdateAction();
      }
  default_ = value;
  MenuChanged(false);
}

void TMenuItem::SetRadioItem(bool value) {
  if (value == radio_item_) return;
  radio_item_ = value;
  if (value && checked_) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::TurnSiblingsOff() {
  if (!parent_) return;
  for (TMenuItem* s : parent_->items_)
    if (s != this && s->radio_item_ && s->group_index_ == group_index_ && s->checked_) s->SetChecked(false);
}

void TMenuItem::SetGroupIndex(int value) {
  if (value == group_index_) return;
  if (parent_) parent_->VerifyGroupIndex(parent_->IndexOf(this), value);
  group_index_ = value;
  if (checked_ && radio_item_) TurnSiblingsOff();
  if (parent_) parent_->MenuChanged(true);
}

void TMenuItem::VerifyGroupIndex(int position, int value) {
  for (int i = 0; i < Count(); ++i) {
    TMenuItem* it = items_[static_cast<std::size_t>(i)];
    if (i < position) {
      if (it->group_index_ > value) throw EMenuError(AnsiString(rtl::kGroupIndexTooLow));
    } else if (it->group_index_ < value) {
      it->group_index_ = value;
    }
  }
}

void TMenuItem::SetShortCut(TShortCut value) {
  if (value == short_cut_) return;
  short_cut_ = value;
  MenuChanged(false);
}

void TMenuItem::SetHint(const AnsiString& value) {
  if (value == hint_) return;
  hint_ = value;
  MenuChanged(false);
}

void TMenuItem::SetImageIndex(int value) {
  if (value == image_index_) return;
  image_index_ = value;
  UpdateIcon();
}

TBitmap* TMenuItem::Bitmap() const {
  if (!bitmap_) {
    auto& b = const_cast<std::unique_ptr<TBitmap>&>(bitmap_);
    b = std::make_unique<TBitmap>();
    b->OnChange = [this](TObject*) { const_cast<TMenuItem*>(this)->UpdateIcon(); };
  }
  return bitmap_.get();
}

void TMenuItem::SetBitmap(TBitmap* value) { Bitmap()->Assign(value); }

TBasicAction* TMenuItem::Action() const { return action_link_ ? action_link_->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* value) {
  if (value == Action()) return;
  if (TBasicAction* old = Action()) old->RemoveFreeNotification(this);
  if (!value) {
    action_link_.reset();
    return;
  }
  if (!action_link_) action_link_ = std::make_unique<TMenuItemActionLink>(this);
  action_link_->SetAction(value);
  action_link_->OnChange = [this](TObject* sender) { ActionChange(sender, false); };
  value->FreeNotification(this);
  ActionChange(value, value->ComponentState().Contains(csLoading));
}

void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
  auto* a = ObjectAs<TCustomAction>(sender);
  if (!a) return;
  if (!checkDefaults || caption_.empty()) SetCaption(a->Caption());
  if (!checkDefaults || !checked_) SetChecked(a->Checked());
  if (!checkDefaults || enabled_) SetEnabled(a->Enabled());
  if (!checkDefaults || help_context_ == 0) SetHelpContext(a->HelpContext());
  if (!checkDefaults || hint_.empty()) SetHint(a->Hint());
  if (!checkDefaults || image_index_ == -1) SetImageIndex(a->ImageIndex());
  if (!checkDefaults || short_cut_ == 0) SetShortCut(a->ShortCut());
  if (!checkDefaults || visible_) SetVisible(a->Visible());
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && action_link_ && component == action_link_->Action()) action_link_.reset();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (items_.empty()) throw EMenuError(AnsiString(rtl::kMenuIndexError));
  if (index < 0 || index >= Count()) TList::Error(rtl::kListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int value) {
  if (!parent_) return;
  TMenuItem* p = parent_;
  int cur = MenuIndex();
  value = std::clamp(value, 0, p->Count() - 1);
  if (value == cur) return;
  p->Delete(cur);
  p->Insert(value, this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Add(std::initializer_list<TMenuItem*> items) {
  for (TMenuItem* i : items) Add(i);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EMenuError(AnsiString(rtl::kMenuReinserted));
  if (index < 0 || index > Count()) throw EMenuError(AnsiString(rtl::kMenuIndexError));
  // An item never has a lower group index than the one before it.
  if (index > 0 && item->group_index_ < items_[static_cast<std::size_t>(index - 1)]->group_index_)
    item->group_index_ = items_[static_cast<std::size_t>(index - 1)]->group_index_;
  VerifyGroupIndex(index, item->group_index_);
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  if (item->checked_ && item->radio_item_) item->TurnSiblingsOff();
  item->UpdateIcon();
  MenuChanged(true);
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) throw EMenuError(AnsiString(rtl::kMenuIndexError));
  TMenuItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* item) {
  int i = IndexOf(item);
  if (i < 0) throw EMenuError(AnsiString(rtl::kMenuNotFound));
  Delete(i);
}

void TMenuItem::Clear() {
  ++updating_;
  while (!items_.empty()) delete items_.back();
  --updating_;
  MenuChanged(true);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
  for (TMenuItem* i : items_)
    if (AnsiSameCaption(i->caption_, caption)) return i;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* i = this;
  while (i->parent_) i = i->parent_;
  return i->menu_;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  if (auto_check_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
  else if (action_link_) action_link_->Execute(this);
}

void TMenuItem::InitiateAction() {
  if (action_link_) action_link_->Update();
}

TComponent* TMenuItem::GetParentComponent() const {
  if (!parent_) return nullptr;
  if (parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* value) {
  if (parent_) parent_->Remove(this);
  if (auto* m = ObjectAs<TMenu>(value)) m->Items()->Add(this);
  else if (auto* i = ObjectAs<TMenuItem>(value)) i->Add(this);
}

std::vector<TMenuItem*> TMenuItem::ShownItems() const {
  if (!merged_) return items_;
  // Items of the merged menu replace ours of the same group index; the
  // others go between ours in group index order.
  std::vector<TMenuItem*> out;
  const auto& mine = items_;
  const auto& theirs = merged_->items_;
  std::size_t i = 0, j = 0;
  while (i < mine.size() || j < theirs.size()) {
    if (j >= theirs.size() || (i < mine.size() && mine[i]->group_index_ < theirs[j]->group_index_)) {
      out.push_back(mine[i++]);
      continue;
    }
    int group = theirs[j]->group_index_;
    while (i < mine.size() && mine[i]->group_index_ == group) ++i;
    while (j < theirs.size() && theirs[j]->group_index_ == group) out.push_back(theirs[j++]);
  }
  return out;
}

void TMenuItem::SetMerged(TMenuItem* value) {
  if (value == merged_) return;
  if (merged_) merged_->merged_with_ = nullptr;
  merged_ = value;
  if (value) {
    if (value->merged_with_ && value->merged_with_ != this) value->merged_with_->SetMerged(nullptr);
    value->merged_with_ = this;
  }
  MenuChanged(true);
}

void TMenuItem::MenuChanged(bool rebuild) {
  if (updating_) return;
  if (!rebuild) UpdateAction();
  if (rebuild) RebuildSubMenu();
  // The parent shows this item's action; a top item of a menu has the menu
  // rebuild, and a merged root has the menu it is merged into rebuild.
  if (rebuild) {
    if (menu_) menu_->MenuChanged();
    if (merged_with_) merged_with_->MenuChanged(true);
  } else if (parent_ && parent_->menu_) {
    parent_->menu_->MenuChanged();
  }
}

void TMenuItem::UpdateAction() {
  bool top = parent_ && parent_->menu_ && ObjectAs<TMainMenu>(parent_->menu_);
  action_->setSeparator(IsLine());
  QString text = QStringFromAnsi(caption_);
  if (short_cut_ && !top) text += QLatin1Char('\t') + QStringFromAnsi(ShortCutToText(short_cut_));
  // A separator carries no text: styles draw a separator's text beside its
  // line, which would show a stray "-".
  action_->setText(IsLine() ? QString() : text);
  action_->setCheckable(checked_ || radio_item_ || auto_check_);
  action_->setChecked(checked_);
  action_->setEnabled(enabled_);
  action_->setVisible(visible_);
  QString hint = QStringFromAnsi(GetLongHint(hint_));
  action_->setStatusTip(hint);
  action_->setToolTip(QStringFromAnsi(GetShortHint(hint_)));
  QFont f = action_->font();
  f.setBold(default_);
  action_->setFont(f);
}

void TMenuItem::UpdateIcon() {
  TMenu* menu = GetParentMenu();
  TCustomImageList* images = menu ? menu->Images() : nullptr;
  if (images && image_index_ >= 0 && image_index_ < images->Count()) {
    action_->setIcon(images->Icon(image_index_));
  } else if (bitmap_ && !bitmap_->Empty()) {
    action_->setIcon(QIcon(QPixmap::fromImage(vcl::DrawImageOf(*bitmap_))));
  } else {
    action_->setIcon(QIcon());
  }
  for (TMenuItem* i : items_) i->UpdateIcon();
}

void TMenuItem::RebuildSubMenu() {
  std::vector<TMenuItem*> shown = ShownItems();
  if (shown.empty() && !sub_menu_) return;
  if (!sub_menu_) {
    sub_menu_ = new QMenu;
    sub_menu_->setTitle(action_->text());
    QObject::connect(sub_menu_, &QMenu::aboutToShow, sub_menu_, [this] {
      vcl::Guarded(this, [this] {
        // Opening a submenu clicks its item (menus built on demand), then
        // lets the actions of the items update themselves.
        if (OnClick) OnClick(this);
        for (TMenuItem* i : ShownItems()) i->InitiateAction();
      });
    });
  }
  for (QAction* a : sub_menu_->actions()) sub_menu_->removeAction(a);
  for (TMenuItem* i : shown) sub_menu_->addAction(i->action_);
  // Only items with children show a submenu (menu roots have no action of their own).
  action_->setMenu(shown.empty() ? nullptr : sub_menu_);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TMenu) {
  c.Property("AutoHotkeys", &TMenu::AutoHotkeys);
  c.Property("AutoLineReduction", &TMenu::AutoLineReduction);
  c.Property("BiDiMode", &TMenu::BiDiMode);
  c.Property("Images", &TMenu::Images, &TMenu::SetImages);
  c.Property("OwnerDraw", &TMenu::OwnerDraw);
  c.Property("ParentBiDiMode", &TMenu::ParentBiDiMode);
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
  items_->menu_ = this;
  vcl::InstallMenuHooks();
  vcl::InstallShortCutDispatch();
}

TMenu::~TMenu() {
  SetImages(nullptr);
  // The items go before the menu: their destructors may still ask for it.
  items_->Destroying();
  items_->Clear();
  items_->menu_ = nullptr;
  items_.reset();
}

void TMenu::SetImages(TCustomImageList* value) {
  LinkImageList(this, images_, value, [this] {
    if (items_) items_->UpdateIcon();
  });
}

TMenuItem* TMenu::FindItemByShortCut(TShortCut shortCut) const {
  if (!shortCut) return nullptr;
  // Depth first through the shown tree (merged items included).
  std::vector<TMenuItem*> stack = items_->ShownItems();
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    TMenuItem* i = stack.back();
    stack.pop_back();
    if (i->ShortCut() == shortCut && i->Visible()) return i;
    std::vector<TMenuItem*> kids = i->ShownItems();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return nullptr;
}

bool TMenu::IsShortCut(unsigned short key, TShiftState shift) {
  TMenuItem* item = FindItemByShortCut(::ShortCut(key, shift));
  if (!item) return false;
  item->InitiateAction();
  if (!item->Enabled()) return false;
  // The parents are clicked first, as when the user opens their submenus.
  std::vector<TMenuItem*> chain;
  for (TMenuItem* p = item->Parent(); p && !p->menu_; p = p->Parent()) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->OnClick) (*it)->OnClick(*it);
  item->Click();
  return true;
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    images_ = nullptr;
    if (items_) items_->UpdateIcon();
  }
}

void TMenu::Loaded() {
  TComponent::Loaded();
  MenuChanged();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TMainMenu) { c.Property("AutoMerge", &TMainMenu::AutoMerge, &TMainMenu::SetAutoMerge); }

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner), bar_(new QMenuBar) {
  static_cast<QMenuBar*>(bar_)->setNativeMenuBar(false);
  bar_->hide();
  // The form's window may take the bar with it when it goes first.
  QObject::connect(bar_, &QObject::destroyed, [this] { bar_ = nullptr; });
}

TMainMenu::~TMainMenu() {
  Destroying();
  // Forms showing this menu let go of the bar before it is deleted.
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->Menu() == this) Screen->Forms(i)->SetMenu(nullptr);
  if (merged_menu_) merged_menu_->RemoveFreeNotification(this);
  merged_menu_ = nullptr;
  if (bar_) {
    QObject::disconnect(bar_, nullptr, nullptr, nullptr);
    delete bar_;
    bar_ = nullptr;
  }
}

void TMainMenu::SetAutoMerge(bool value) {
  if (value == auto_merge_) return;
  auto_merge_ = value;
  // A form whose menu starts or stops merging updates the main menu now.
  if (auto* form = ObjectAs<TCustomForm>(Owner()))
    if (form->Menu() == this && Screen && Screen->ActiveForm() == form) vcl::MergeFormMenu(form, value);
}

void TMainMenu::Merge(TMainMenu* menu) {
  if (menu == this) menu = nullptr;
  if (merged_menu_ && merged_menu_ != menu) merged_menu_->RemoveFreeNotification(this);
  merged_menu_ = menu;
  if (menu) menu->FreeNotification(this);
  Items()->SetMerged(menu ? menu->Items() : nullptr);
}

void TMainMenu::Unmerge(TMainMenu* menu) {
  if (menu && menu == merged_menu_) Merge(nullptr);
}

std::vector<TMenuItem*> TMainMenu::ShownItems() const { return Items()->ShownItems(); }

void TMainMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == merged_menu_) {
    merged_menu_ = nullptr;
    if (Items()) Items()->SetMerged(nullptr);
  }
}

void TMainMenu::MenuChanged() {
  if (!bar_ || !Items() || ComponentState().Contains(csDestroying)) return;
  for (QAction* a : bar_->actions()) bar_->removeAction(a);
  for (TMenuItem* i : Items()->ShownItems()) {
    i->UpdateAction();
    bar_->addAction(i->Handle());
  }
  bar_->adjustSize();
  if (auto* form = ObjectAs<TCustomForm>(bar_->parentWidget() ? vcl::ControlOf(bar_->parentWidget()) : nullptr))
    form->LayoutWindow();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPopupMenu) {
  c.Property("Alignment", &TPopupMenu::Alignment);
  c.Property("AutoPopup", &TPopupMenu::AutoPopup);
  c.Property("HelpContext", &TPopupMenu::HelpContext);
  c.Property("TrackButton", &TPopupMenu::TrackButton);
  c.Event("OnPopup", &TPopupMenu::OnPopup);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner), menu_(new QMenu) {
  QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] {
    vcl::Guarded(this, [this] {
      if (OnPopup) OnPopup(this);
      for (TMenuItem* i : Items()->ShownItems()) i->InitiateAction();
    });
  });
}

TPopupMenu::~TPopupMenu() {
  Destroying();
  if (popup_component_) popup_component_->RemoveFreeNotification(this);
  delete menu_;
}

void TPopupMenu::Popup(int x, int y) {
  QPoint at(x, y);
  if (Alignment == paRight) at.rx() -= menu_->sizeHint().width();
  else if (Alignment == paCenter) at.rx() -= menu_->sizeHint().width() / 2;
  menu_->popup(at);
}

void TPopupMenu::ClosePopup() { menu_->hide(); }

void TPopupMenu::SetPopupComponent(TComponent* value) {
  if (value == popup_component_) return;
  if (popup_component_) popup_component_->RemoveFreeNotification(this);
  popup_component_ = value;
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::MenuChanged() {
  if (!menu_ || !Items() || ComponentState().Contains(csDestroying)) return;
  for (QAction* a : menu_->actions()) menu_->removeAction(a);
  for (TMenuItem* i : Items()->ShownItems()) menu_->addAction(i->Handle());
}

// ---------------------------------------------------------------------------
TMenuItem* NewItem(const AnsiString& caption, TShortCut shortCut, bool checked, bool enabled, TNotifyEvent onClick,
                   int helpContext, const AnsiString& name) {
  auto* item = new TMenuItem(nullptr);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  item->SetChecked(checked);
  item->SetEnabled(enabled);
  item->OnClick = std::move(onClick);
  item->SetHelpContext(helpContext);
  return item;
}

TMenuItem* NewLine() {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(cLineCaption);
  return item;
}

TMenuItem* NewSubMenu(const AnsiString& caption, int helpContext, const AnsiString& name,
                      std::initializer_list<TMenuItem*> items, bool enabled) {
  auto* item = new TMenuItem(nullptr);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetHelpContext(helpContext);
  item->SetEnabled(enabled);
  item->Add(items);
  return item;
}

// ---------------------------------------------------------------------------
// Forms and their main menus.
namespace {

void FormMenuHook(TCustomForm* form, TComponent* menu) {
  auto* mm = ObjectAs<TMainMenu>(menu);
  form->SetMenuBarWidget(mm ? mm->MenuBar() : nullptr);
  if (mm) mm->MenuChanged();
}

}  // namespace

void vcl::InstallMenuHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  SetFormMenuHook(&FormMenuHook);
}

void vcl::MergeFormMenu(TCustomForm* form, bool state) {
  if (!Application || !form) return;
  TCustomForm* main = Application->MainForm();
  if (!main || main == form || form->FormState().Contains(fsModal)) return;
  auto* mainMenu = ObjectAs<TMainMenu>(main->Menu());
  if (!mainMenu) return;
  if (form->FormStyle() != fsMDIChild && main->FormStyle() == fsMDIForm) return;
  TMainMenu* merge = nullptr;
  if (auto* own = ObjectAs<TMainMenu>(form->Menu()))
    if (own->AutoMerge() || form->FormStyle() == fsMDIChild) merge = own;
  if (state) mainMenu->Merge(merge);
  else mainMenu->Unmerge(merge);
}
