// TTreeView over QTreeWidget: every TTreeNode owns one QTreeWidgetItem and
// finds it back through the item's data. The node tree is the truth; Qt's
// items follow it. Changes the user makes (selection, expanding, editing)
// are offered to the On...ing events first and undone when refused.
#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Keeps a tree of nodes and a matching tree of Qt items in step, and turns Qt's signals into the
// control's events. Structural changes run through InsertAt, MoveTo, Delete and SortChildren,
// which edit a sibling vector and Qt's item tree together. Around such changes programmatic_ is
// raised, and the signal handlers return at once while it is not zero; last_selected_ remembers
// the selection last accepted. With a sort type set, inserts and renames re-sort the siblings, but
// inserts between BeginUpdate and EndUpdate leave that to the closing call. On destruction the Qt
// items go first, then the nodes.
constexpr int kNodeRole = Qt::UserRole + 7;

// The cast holds because the constructor hands TWinControl a QTreeWidget as its widget.
QTreeWidget* TreeOf(const TCustomTreeView* v) { return static_cast<QTreeWidget*>(v->Widget()); }
QTreeWidgetItem* ItemOf(void* p) { return static_cast<QTreeWidgetItem*>(p); }

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTreeNode) {}

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner), item_(new QTreeWidgetItem) {
  // The node's own address goes into the item as an integer; NodeOf reads it back from the same
  // role and column.
  ItemOf(item_)->setData(0, kNodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  // Qt's tree items are not editable by default; when an edit starts is decided by the widget's
  // edit triggers, see SetReadOnly.
  ItemOf(item_)->setFlags(ItemOf(item_)->flags() | Qt::ItemIsEditable);
}

// Children are deleted before the node's own item. A QTreeWidgetItem deletes its child items, so
// the other order would leave the child nodes deleting items that are already gone.
TTreeNode::~TTreeNode() {
  for (TTreeNode* c : children_) delete c;
  children_.clear();
  delete ItemOf(item_);
}

TCustomTreeView* TTreeNode::TreeView() const { return owner_ ? owner_->Owner() : nullptr; }

// An unchanged text returns early, without touching Qt or sorting. Otherwise the counter keeps
// itemChanged from treating the new text as a user's edit, and a sorted view re-sorts the
// siblings, so the node's Index may change.
void TTreeNode::SetText(const AnsiString& value) {
  if (value == text_) return;
  text_ = value;
  TCustomTreeView* v = TreeView();
  if (v) ++v->programmatic_;
  ItemOf(item_)->setText(0, QStringFromAnsi(value));
  if (v) --v->programmatic_;
  if (v && v->sort_type_ != stNone) v->SortChildren(parent_, false);
}

void TTreeNode::SetImageIndex(int value) {
  image_index_ = value;
  UpdateIcon();
}

void TTreeNode::SetSelectedIndex(int value) {
  selected_index_ = value;
  UpdateIcon();
}

void TTreeNode::SetStateIndex(int value) { state_index_ = value; }

// Builds the icon anew each time, so an index outside the list or a missing list leaves an empty
// icon that clears the former one. A negative selected index falls back to the normal image: image
// 2 with selected -1 shows picture 2 in both states.
void TTreeNode::UpdateIcon() {
  TCustomTreeView* v = TreeView();
  TCustomImageList* images = v ? v->Images() : nullptr;
  QIcon icon;
  if (images && image_index_ >= 0 && image_index_ < images->Count()) {
    icon.addPixmap(images->Pixmap(image_index_), QIcon::Normal, QIcon::Off);
    int sel = selected_index_ >= 0 ? selected_index_ : image_index_;
    if (sel < images->Count()) icon.addPixmap(images->Pixmap(sel), QIcon::Selected, QIcon::Off);
  }
  ItemOf(item_)->setIcon(0, icon);
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) TList::Error(rtl::kListIndexError, index);
  return children_[static_cast<std::size_t>(index)];
}

// The flag lets a node count as a parent before it has children, for instance when they are added
// only on expanding. Existing children count whatever the flag says.
bool TTreeNode::HasChildren() const { return !children_.empty() || has_children_; }

void TTreeNode::SetHasChildren(bool value) {
  has_children_ = value;
  ItemOf(item_)->setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TTreeNode::Expanded() const { return ItemOf(item_)->isExpanded(); }

// Asking for the present state fires no event. Otherwise the ...ing event may refuse before Qt is
// touched, and the counter keeps Qt's signal from firing the same events a second time.
void TTreeNode::SetExpanded(bool value) {
  if (value == Expanded()) return;
  TCustomTreeView* v = TreeView();
  bool allow = true;
  if (v && value && v->OnExpanding) v->OnExpanding(v, this, allow);
  if (v && !value && v->OnCollapsing) v->OnCollapsing(v, this, allow);
  if (!allow) return;
  if (v) ++v->programmatic_;
  ItemOf(item_)->setExpanded(value);
  if (v) --v->programmatic_;
  if (v && value && v->OnExpanded) v->OnExpanded(v, this);
  if (v && !value && v->OnCollapsed) v->OnCollapsed(v, this);
}

void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse)
    for (TTreeNode* c : children_) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false);
  if (recurse)
    for (TTreeNode* c : children_) c->Collapse(true);
}

bool TTreeNode::Selected() const {
  TCustomTreeView* v = TreeView();
  return v && v->Selected() == this;
}

void TTreeNode::SetSelected(bool value) {
  TCustomTreeView* v = TreeView();
  if (!v) return;
  if (value) v->SetSelected(this);
  else if (v->Selected() == this) v->SetSelected(nullptr);
}

// Counts the ancestors, so a top-level node has level 0.
int TTreeNode::Level() const {
  int n = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++n;
  return n;
}

// A linear search of the sibling list; the node must be in that list, otherwise the result equals
// the list's size.
int TTreeNode::Index() const {
  const auto& sibs = owner_->SiblingsOf(parent_);
  return static_cast<int>(std::find(sibs.begin(), sibs.end(), this) - sibs.begin());
}

// Counts the steps back to the first node in display order, collapsed nodes included. With roots A
// and C and B under A, C steps back to B, then A, giving 2.
int TTreeNode::AbsoluteIndex() const {
  int n = 0;
  for (const TTreeNode* p = GetPrev(); p; p = p->GetPrev()) ++n;
  return n;
}

TTreeNode* TTreeNode::getNextSibling() const {
  const auto& sibs = owner_->SiblingsOf(parent_);
  int i = Index();
  return i + 1 < static_cast<int>(sibs.size()) ? sibs[static_cast<std::size_t>(i) + 1] : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const {
  const auto& sibs = owner_->SiblingsOf(parent_);
  int i = Index();
  return i > 0 ? sibs[static_cast<std::size_t>(i) - 1] : nullptr;
}

// Walks depth first: the first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one. Null marks the end of the whole tree, which the loops over all nodes rely
// on.
TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->getNextSibling()) return s;
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is no previous sibling. Null is returned for the first root.
TTreeNode* TTreeNode::GetPrev() const {
  TTreeNode* p = getPrevSibling();
  if (!p) return parent_;
  while (!p->children_.empty()) p = p->children_.back();
  return p;
}

// Looks only at whether all ancestors are expanded; a node scrolled out of view still counts as
// visible.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->Expanded()) return false;
  return true;
}

// Ancestors are opened from the parent upwards through SetExpanded, so OnExpanding is asked for
// each closed one and may refuse.
void TTreeNode::MakeVisible() {
  for (TTreeNode* p = parent_; p; p = p->parent_) p->SetExpanded(true);
  if (TCustomTreeView* v = TreeView()) TreeOf(v)->scrollToItem(ItemOf(item_));
}

void TTreeNode::Delete() { owner_->Delete(this); }

// Each Delete removes the last child from children_, which is what ends the loop.
void TTreeNode::DeleteChildren() {
  while (!children_.empty()) owner_->Delete(children_.back());
}

TRect TTreeNode::DisplayRect(bool) const {
  TCustomTreeView* v = TreeView();
  if (!v) return TRect();
  // Qt gives the rectangle in viewport coordinates, so the viewport's offset inside the widget is
  // added. QRect's right and bottom are the last pixels inside, hence the + 1: left 20 and width
  // 50 give right 69, returned as 70 before the offset.
  QRect r = TreeOf(v)->visualItemRect(ItemOf(item_));
  QPoint off = TreeOf(v)->viewport()->mapTo(TreeOf(v), QPoint(0, 0));
  return Rect(r.left() + off.x(), r.top() + off.y(), r.right() + 1 + off.x(), r.bottom() + 1 + off.y());
}

// Moves the node with its whole subtree; the node objects and their data stay the same, and
// OnDeletion is not fired. A null destination means the top level.
void TTreeNode::MoveTo(TTreeNode* destination, TNodeAttachMode mode) {
  // A node cannot move under itself.
  for (TTreeNode* d = destination; d; d = d->parent_)
    if (d == this) return;
  TCustomTreeView* v = TreeView();
  if (v) ++v->programmatic_;
  auto& old = owner_->SiblingsOf(parent_);
  old.erase(std::find(old.begin(), old.end(), this));
  QTreeWidgetItem* it = ItemOf(item_);
  // The item must leave its old place first, since Qt refuses to insert an item that still has a
  // parent or a view.
  if (QTreeWidgetItem* p = it->parent()) p->removeChild(it);
  else if (v) TreeOf(v)->takeTopLevelItem(TreeOf(v)->indexOfTopLevelItem(it));
  TTreeNode* parent = nullptr;
  int index = -1;
  switch (mode) {
    case naAddChild: parent = destination; break;
    case naAddChildFirst:
      parent = destination;
      index = 0;
      break;
    case naAdd: parent = destination ? destination->parent_ : nullptr; break;
    case naAddFirst:
      parent = destination ? destination->parent_ : nullptr;
      index = 0;
      break;
    case naInsert:
      parent = destination ? destination->parent_ : nullptr;
      // The index is taken after this node has left its old list, so it fits the shortened one.
      // Moving A before C in A, B, C leaves B, C, where C has index 1, and the result is B, A, C.
      index = destination ? destination->Index() : -1;
      break;
  }
  auto& sibs = owner_->SiblingsOf(parent);
  // The -1 of the appending modes becomes the end of the list, so that the vector and Qt receive
  // the same valid position.
  if (index < 0 || index > static_cast<int>(sibs.size())) index = static_cast<int>(sibs.size());
  sibs.insert(sibs.begin() + index, this);
  parent_ = parent;
  if (parent) ItemOf(parent->item_)->insertChild(index, it);
  else if (v) TreeOf(v)->insertTopLevelItem(index, it);
  if (v) --v->programmatic_;
}

// Copies the node's own values but not its children; TTreeNodes::Assign walks those itself. The
// data pointer is copied as it is, so both nodes then refer to the same data.
void TTreeNode::Assign(TPersistent* source) {
  if (auto* n = ObjectAs<TTreeNode>(source)) {
    SetText(n->text_);
    data_ = n->data_;
    SetImageIndex(n->image_index_);
    SetSelectedIndex(n->selected_index_);
    state_index_ = n->state_index_;
    OverlayIndex = n->OverlayIndex;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TTreeNodes) {}

// Deletes the nodes directly, so OnDeletion is not fired here, unlike in Clear.
TTreeNodes::~TTreeNodes() {
  for (TTreeNode* n : roots_) delete n;
  roots_.clear();
}

// Walks the whole tree on each call, so a loop that calls Count and Item for every index costs
// quadratic time; stepping with GetNext does not.
int TTreeNodes::Count() const {
  int n = 0;
  for (TTreeNode* x = GetFirstNode(); x; x = x->GetNext()) ++n;
  return n;
}

// The index counts nodes in GetNext order across all levels, not just the roots. An index past the
// end shows up as the walk running out of nodes.
TTreeNode* TTreeNodes::Item(int index) const {
  if (index < 0) TList::Error(rtl::kListIndexError, index);
  TTreeNode* x = GetFirstNode();
  for (int i = 0; x && i < index; ++i) x = x->GetNext();
  if (!x) TList::Error(rtl::kListIndexError, index);
  return x;
}

// All the adding methods end here. A null parent means the top level, and an index that is
// negative or too large appends. With sorting on and no update open, the siblings are re-sorted
// before returning, so the node may not stay at the index asked for.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, int index, const AnsiString& s, void* data) {
  auto* node = new TTreeNode(this);
  node->text_ = s;
  node->data_ = data;
  node->parent_ = parent;
  // The item is not in the tree yet, so setting its text raises no itemChanged signal.
  ItemOf(node->item_)->setText(0, QStringFromAnsi(s));
  auto& sibs = SiblingsOf(parent);
  if (index < 0 || index > static_cast<int>(sibs.size())) index = static_cast<int>(sibs.size());
  sibs.insert(sibs.begin() + index, node);
  TCustomTreeView* v = owner_;
  if (v) ++v->programmatic_;
  if (parent) ItemOf(parent->item_)->insertChild(index, ItemOf(node->item_));
  else if (v) TreeOf(v)->insertTopLevelItem(index, ItemOf(node->item_));
  node->UpdateIcon();
  if (v) --v->programmatic_;
  if (v && v->sort_type_ != stNone && update_count_ == 0) v->SortChildren(parent, false);
  return node;
}

// The sibling only names the level: the new node goes to the end of that level, not next to the
// sibling.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& s, void* data) {
  return InsertAt(sibling ? sibling->parent_ : nullptr, -1, s, data);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* sibling, const AnsiString& s, void* data) {
  return InsertAt(sibling ? sibling->parent_ : nullptr, 0, s, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& s, void* data) {
  return InsertAt(parent, -1, s, data);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* parent, const AnsiString& s, void* data) {
  return InsertAt(parent, 0, s, data);
}

// Puts the node right before the sibling, which moves up by one; without a sibling it is appended
// to the top level.
TTreeNode* TTreeNodes::InsertObject(TTreeNode* sibling, const AnsiString& s, void* data) {
  if (!sibling) return InsertAt(nullptr, -1, s, data);
  return InsertAt(sibling->parent_, sibling->Index(), s, data);
}

// A null node or one belonging to another TTreeNodes is ignored. OnDeletion runs while the node is
// still in its list with its text and data, so a handler can release what Data points to.
void TTreeNodes::Delete(TTreeNode* node) {
  if (!node || node->owner_ != this) return;
  TCustomTreeView* v = owner_;
  // Children go first, each announced to OnDeletion.
  while (!node->children_.empty()) Delete(node->children_.back());
  if (v && v->OnDeletion) v->OnDeletion(v, node);
  auto& sibs = SiblingsOf(node->parent_);
  sibs.erase(std::remove(sibs.begin(), sibs.end(), node), sibs.end());
  if (v) {
    // Cleared so that later selection checks do not compare with, or return to, a deleted node.
    if (v->last_selected_ == node) v->last_selected_ = nullptr;
    // Deleting the item can make Qt move the current item; the counter keeps that from reaching
    // OnChanging and OnChange.
    ++v->programmatic_;
  }
  delete node;
  if (v) --v->programmatic_;
}

void TTreeNodes::Clear() {
  BeginUpdate();
  while (!roots_.empty()) Delete(roots_.back());
  EndUpdate();
}

// Calls nest: only the outermost one stops the painting, and only its matching EndUpdate starts it
// again.
void TTreeNodes::BeginUpdate() {
  if (update_count_++ == 0 && owner_) owner_->Widget()->setUpdatesEnabled(false);
}

// A surplus call is ignored, so the count stays at zero or above. The last one also does the
// sorting that InsertAt held back.
void TTreeNodes::EndUpdate() {
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && owner_) {
    owner_->Widget()->setUpdatesEnabled(true);
    if (owner_->sort_type_ != stNone) owner_->AlphaSort();
  }
}

void TTreeNodes::Assign(TPersistent* source) {
  auto* other = ObjectAs<TTreeNodes>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Must come before Clear, which would otherwise empty the very list being copied.
  if (other == this) return;
  BeginUpdate();
  Clear();
  // Copies parent before child, since each copy needs its new parent. AddChildObject sets text and
  // data, and Assign then adds the image, state and overlay indexes. The open update holds sorting
  // back until the final EndUpdate.
  std::function<void(TTreeNode*, TTreeNode*)> copy = [&](TTreeNode* from, TTreeNode* parent) {
    TTreeNode* n = AddChildObject(parent, from->Text(), from->Data());
    n->Assign(from);
    for (TTreeNode* c : from->children_) copy(c, n);
  };
  for (TTreeNode* r : other->roots_) copy(r, nullptr);
  EndUpdate();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomTreeView) {}

// Entries with a getter and a setter run the setter's side effects on assignment, such as
// re-sorting or refreshing icons; those with one member name that member directly.
ZOT_CLASS_INFO(TTreeView) {
  c.Property("AutoExpand", &TCustomTreeView::AutoExpand, &TCustomTreeView::SetAutoExpand);
  c.Property("HideSelection", &TCustomTreeView::HideSelection);
  c.Property("HotTrack", &TCustomTreeView::HotTrack);
  c.Property("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages);
  c.Property("Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent);
  c.Property("ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly);
  c.Property("RowSelect", &TCustomTreeView::RowSelect);
  c.Property("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons);
  c.Property("ShowLines", &TCustomTreeView::ShowLines);
  c.Property("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot);
  c.Property("SortType", &TCustomTreeView::SortType, &TCustomTreeView::SetSortType);
  c.Property("StateImages", &TCustomTreeView::StateImages, &TCustomTreeView::SetStateImages);
  c.Event("OnChange", &TCustomTreeView::OnChange);
  c.Event("OnChanging", &TCustomTreeView::OnChanging);
  c.Event("OnCollapsed", &TCustomTreeView::OnCollapsed);
  c.Event("OnCollapsing", &TCustomTreeView::OnCollapsing);
  c.Event("OnCompare", &TCustomTreeView::OnCompare);
  c.Event("OnDeletion", &TCustomTreeView::OnDeletion);
  c.Event("OnEdited", &TCustomTreeView::OnEdited);
  c.Event("OnEditing", &TCustomTreeView::OnEditing);
  c.Event("OnExpanded", &TCustomTreeView::OnExpanded);
  c.Event("OnExpanding", &TCustomTreeView::OnExpanding);
  c.Event("OnGetImageIndex", &TCustomTreeView::OnGetImageIndex);
  c.Event("OnGetSelectedIndex", &TCustomTreeView::OnGetSelectedIndex);
}

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner, new QTreeWidget), items_(std::make_unique<TTreeNodes>(this)) {
  QTreeWidget* t = TreeOf(this);
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // Qt sends a scroll area's mouse events to its viewport, so the filter has to watch that as
  // well.
  Filter()->Watch(t->viewport());
  // Qt has already moved the current item when this runs. The new node is compared with
  // last_selected_, so returning to the accepted node fires nothing.
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
    if (programmatic_) return;
    vcl::Guarded(this, [&] {
      TTreeNode* node = NodeOf(now);
      if (node == last_selected_) return;
      bool allow = true;
      if (OnChanging) OnChanging(this, node, allow);
      if (!allow) {
        // Refused: the old node stays selected.
        ++programmatic_;
        TreeOf(this)->setCurrentItem(last_selected_ ? ItemOf(last_selected_->item_) : nullptr);
        --programmatic_;
        return;
      }
      // Stored before the events below, so a handler that calls SetSelected is compared with the
      // new selection.
      last_selected_ = node;
      if (auto_expand_ && node) node->SetExpanded(true);
      if (OnChange) OnChange(this, node);
    });
  });
  // The item is already open when the signal arrives, so a refusal closes it again with the
  // counter raised, which keeps OnCollapsing out of it. Code that calls SetExpanded fires its
  // events there instead.
  QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* it) {
    if (programmatic_) return;
    vcl::Guarded(this, [&] {
      TTreeNode* node = NodeOf(it);
      bool allow = true;
      if (OnExpanding) OnExpanding(this, node, allow);
      if (!allow) {
        ++programmatic_;
        it->setExpanded(false);
        --programmatic_;
        return;
      }
      if (OnExpanded) OnExpanded(this, node);
    });
  });
  QObject::connect(t, &QTreeWidget::itemCollapsed, t, [this](QTreeWidgetItem* it) {
    if (programmatic_) return;
    vcl::Guarded(this, [&] {
      TTreeNode* node = NodeOf(it);
      bool allow = true;
      if (OnCollapsing) OnCollapsing(this, node, allow);
      if (!allow) {
        ++programmatic_;
        it->setExpanded(true);
        --programmatic_;
        return;
      }
      if (OnCollapsed) OnCollapsed(this, node);
    });
  });
  QObject::connect(t, &QTreeWidget::itemChanged, t, [this](QTreeWidgetItem* it, int) {
    if (programmatic_) return;
    vcl::Guarded(this, [&] {
      // The user renamed a node: OnEdited may change or refuse the text.
      TTreeNode* node = NodeOf(it);
      if (!node) return;
      AnsiString s = AnsiFromQString(it->text(0));
      if (OnEdited) OnEdited(this, node, s);
      // The item shows what the user typed while text_ still holds the old text. Clearing text_
      // keeps SetText from returning early when OnEdited put the old non-empty text back, so the
      // item is rewritten.
      node->text_.clear();
      node->SetText(s);
    });
  });
  QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [](QTreeWidgetItem*, int) {});
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 121, 97);
}

// The order matters: the counter is raised for good so that clearing the tree calls no handlers,
// Qt then frees the items, and only after that are the nodes detached and deleted.
TCustomTreeView::~TCustomTreeView() {
  Destroying();
  for (TCustomImageList* l : {images_, state_images_})
    if (l) l->UnRegisterChanges(this);
  ++programmatic_;
  TreeOf(this)->clear();  // the nodes' items are gone with the tree
  // The nodes must not delete the items Qt already deleted.
  std::function<void(TTreeNode*)> detach = [&](TTreeNode* n) {
    // Deleting a null pointer does nothing, so the node destructor then leaves Qt's freed items
    // alone.
    n->item_ = nullptr;
    for (TTreeNode* c : n->children_) detach(c);
  };
  for (TTreeNode* r : items_->roots_) detach(r);
  // With no owner, TreeView() returns null and the nodes no longer reach the view being destroyed.
  items_->owner_ = nullptr;
  items_.reset();
}

// A null item gives null, so callers can pass the result of currentItem or itemAt straight in.
TTreeNode* TCustomTreeView::NodeOf(void* item) const {
  if (!item) return nullptr;
  return reinterpret_cast<TTreeNode*>(ItemOf(item)->data(0, kNodeRole).value<quintptr>());
}

TTreeNode* TCustomTreeView::Selected() const { return NodeOf(TreeOf(this)->currentItem()); }

// Selection from code does not ask OnChanging; OnChange follows only when the node differs from
// last_selected_. Qt keeps the current item and the selection apart, so a null value also clears
// the selection.
void TCustomTreeView::SetSelected(TTreeNode* value) {
  ++programmatic_;
  TreeOf(this)->setCurrentItem(value ? ItemOf(value->item_) : nullptr);
  if (!value) TreeOf(this)->clearSelection();
  --programmatic_;
  if (value == last_selected_) return;
  last_selected_ = value;
  if (OnChange) OnChange(this, value);
}

TTreeNode* TCustomTreeView::TopItem() const { return NodeOf(TreeOf(this)->itemAt(0, 0)); }

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
  // The point comes in widget coordinates while itemAt expects viewport ones; this is the reverse
  // of the shift in DisplayRect.
  QPoint p = TreeOf(this)->viewport()->mapFrom(Widget(), QPoint(x, y));
  return NodeOf(TreeOf(this)->itemAt(p));
}

bool TCustomTreeView::IsEditing() const {
  // The item editor is a widget inside the viewport that has the focus.
  QWidget* f = QApplication::focusWidget();
  return f && TreeOf(this)->viewport()->isAncestorOf(f);
}

// Also runs after the list has gone, when it empties the icons and leaves the icon size as it was.
void TCustomTreeView::ImagesChanged() {
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNext()) n->UpdateIcon();
  if (images_) TreeOf(this)->setIconSize(QSize(images_->Width(), images_->Height()));
}

void TCustomTreeView::SetImages(TCustomImageList* value) {
  LinkImageList(this, images_, value, [this] { ImagesChanged(); });
}

void TCustomTreeView::SetStateImages(TCustomImageList* value) {
  if (value == state_images_) return;
  if (state_images_) state_images_->RemoveFreeNotification(this);
  state_images_ = value;
  // Asks to be told when the list is destroyed, so that Notification can reset the pointer.
  if (value) value->FreeNotification(this);
}

void TCustomTreeView::SetReadOnly(bool value) {
  read_only_ = value;
  TreeOf(this)->setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                                      : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TCustomTreeView::SetShowButtons(bool value) {
  show_buttons_ = value;
  TreeOf(this)->setItemsExpandable(true);
  // Top-level nodes get their buttons only when both flags are set; combining them here and in
  // SetShowRoot makes the order of the two setters irrelevant.
  TreeOf(this)->setRootIsDecorated(show_buttons_ && show_root_);
}

void TCustomTreeView::SetShowRoot(bool value) {
  show_root_ = value;
  TreeOf(this)->setRootIsDecorated(show_buttons_ && show_root_);
}

void TCustomTreeView::SetAutoExpand(bool value) { auto_expand_ = value; }

int TCustomTreeView::Indent() const { return TreeOf(this)->indentation(); }
void TCustomTreeView::SetIndent(int value) { TreeOf(this)->setIndentation(value); }

// Switching to stNone leaves the nodes in their present order.
void TCustomTreeView::SetSortType(TSortType value) {
  if (value == sort_type_) return;
  sort_type_ = value;
  if (value != stNone) AlphaSort();
}

// Sorts one level, and those below it if asked; a null parent means the roots. OnCompare, when
// set, decides alone; otherwise stData compares the data pointers and any other type the texts,
// ignoring case. Equal nodes keep their order.
void TCustomTreeView::SortChildren(TTreeNode* parent, bool recurse) {
  auto& sibs = items_->SiblingsOf(parent);
  auto less = [this](TTreeNode* a, TTreeNode* b) {
    if (OnCompare) {
      int r = 0;
      OnCompare(this, a, b, 0, r);
      return r < 0;
    }
    if (sort_type_ == stData) return a->data_ < b->data_;
    return AnsiCompareText(a->text_, b->text_) < 0;
  };
  std::stable_sort(sibs.begin(), sibs.end(), less);
  ++programmatic_;
  QTreeWidgetItem* selected = TreeOf(this)->currentItem();
  // Replays the sorted order in Qt one item at a time: before step i, places 0 to i - 1 are
  // already right, so item i goes in directly after them.
  for (std::size_t i = 0; i < sibs.size(); ++i) {
    QTreeWidgetItem* it = ItemOf(sibs[i]->item_);
    // Taking an item out of the tree loses its expanded state, so it is saved here and restored
    // after the insert.
    bool expanded = it->isExpanded();
    if (parent) {
      QTreeWidgetItem* p = ItemOf(parent->item_);
      p->removeChild(it);
      p->insertChild(static_cast<int>(i), it);
    } else {
      QTreeWidget* t = TreeOf(this);
      t->takeTopLevelItem(t->indexOfTopLevelItem(it));
      t->insertTopLevelItem(static_cast<int>(i), it);
    }
    it->setExpanded(expanded);
  }
  // Removing the current item makes Qt pick another, so the former one is set again while the
  // counter is still raised.
  if (selected) TreeOf(this)->setCurrentItem(selected);
  --programmatic_;
  if (recurse)
    for (TTreeNode* n : sibs) SortChildren(n, true);
}

void TCustomTreeView::AlphaSort() { SortChildren(nullptr, true); }

void TCustomTreeView::FullExpand() {
  // GetNext is read after SetExpanded, so children that an OnExpanding handler adds are visited
  // too.
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNext()) n->SetExpanded(true);
}

void TCustomTreeView::FullCollapse() {
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNext()) n->SetExpanded(false);
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) {
    images_ = nullptr;
    // During destruction the refresh is skipped, because the nodes and items are being taken down.
    if (!ComponentState().Contains(csDestroying)) ImagesChanged();
  }
  if (component == state_images_) state_images_ = nullptr;
}
