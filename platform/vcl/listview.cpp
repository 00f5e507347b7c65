// TListView over QTreeWidget used as a flat list: one top-level item per
// TListItem, column 0 the caption, the next columns the sub-items. The list
// of TListItems is the truth; the rows follow it (sorting reorders both).
// vsReport shows the header; the other styles show a plain list.
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// Keeps a vector of TListItem objects and the top-level rows of a QTreeWidget in step. An item
// owns its row, and the row stores the item's address under this role, so a row that Qt reports
// leads back to its item. Setters store the value in the item and push it out through UpdateRow;
// Qt's signals carry user edits, selections and header clicks back to the events. While
// programmatic_ is above zero the selection and edit handlers ignore signals, so code that touches
// rows raises it first and lowers it afterwards. Sorting waits while update_count_ is above zero.
constexpr int kItemRole = Qt::UserRole + 9;

// The cast holds because the constructor hands TWinControl a QTreeWidget.
QTreeWidget* ViewOf(const TCustomListView* v) { return static_cast<QTreeWidget*>(v->Widget()); }
QTreeWidgetItem* RowOf(void* p) { return static_cast<QTreeWidgetItem*>(p); }

// Sub-items: a string list that shows itself in the item's row.
class TSubItems : public TStringList {
 public:
  explicit TSubItems(TListItem* item) : item_(item) {}
  // Empty until the TListItem constructor sets it, hence the test in Changed.
  std::function<void()> changed;

 protected:
  void Changed() override {
    TStringList::Changed();
    if (changed) changed();
  }

 private:
  TListItem* item_;
};

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TListColumn) {
  c.Property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment);
  c.Property("AutoSize", &TListColumn::AutoSize);
  c.Property("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  c.Property("ImageIndex", &TListColumn::ImageIndex);
  c.Property("MaxWidth", &TListColumn::MaxWidth);
  c.Property("MinWidth", &TListColumn::MinWidth);
  c.Property("Tag", &TListColumn::Tag);
  c.Property("Width", &TListColumn::Width, &TListColumn::SetWidth);
}

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

void TListColumn::SetCaption(const AnsiString& value) {
  if (value == caption_) return;
  // Stored before Changed, because the refresh that follows reads the columns' current values.
  caption_ = value;
  Changed(false);
}

void TListColumn::SetWidth(int value) {
  if (value == width_) return;
  width_ = value;
  Changed(false);
}

void TListColumn::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed(false);
}

AnsiString TListColumn::GetDisplayName() const {
  return caption_.empty() ? TCollectionItem::GetDisplayName() : caption_;
}

void TListColumn::Assign(TPersistent* source) {
  // The fields are copied directly, without the setters, so the view is refreshed once for the
  // whole column.
  if (auto* c = ObjectAs<TListColumn>(source)) {
    caption_ = c->caption_;
    width_ = c->width_;
    alignment_ = c->alignment_;
    AutoSize = c->AutoSize;
    MinWidth = c->MinWidth;
    MaxWidth = c->MaxWidth;
    ImageIndex = c->ImageIndex;
    Tag = c->Tag;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TListColumns) {}

TListColumns::TListColumns(TCustomListView* owner) : TCollection(TListColumn::StaticClass()), owner_(owner) {}

TPersistent* TListColumns::GetOwner() const { return owner_; }

TListColumn* TListColumns::Add() {
  // The cast is valid because the constructor gives the collection TListColumn as its item class.
  auto* c = static_cast<TListColumn*>(TCollection::Add());
  if (owner_) owner_->ColumnsChanged();
  return c;
}

// A change of one column is shown at once. A change of the whole collection
// may come while an item is being made or freed (its own part not there),
// so the columns are read once the event loop is back.
void TListColumns::Update(TCollectionItem* item) {
  if (!owner_) return;
  if (item) {
    owner_->ColumnsChanged();
    return;
  }
  TCustomListView* view = owner_;
  // The widget is the timer's context object: if it is destroyed before the timer fires, Qt drops
  // the call and the captured view pointer is not used.
  QTimer::singleShot(0, view->Widget(), [view] { vcl::Guarded(view, [view] { view->ColumnsChanged(); }); });
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TListItem) {}

// The row starts outside any tree; TListItems::Insert puts it into the view.
TListItem::TListItem(TListItems* owner) : owner_(owner), item_(new QTreeWidgetItem) {
  auto subs = std::make_unique<TSubItems>(this);
  // Capturing this is sound because the item owns the sub-item list.
  subs->changed = [this] { UpdateRow(); };
  sub_items_ = std::move(subs);
  RowOf(item_)->setData(0, kItemRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
}

// Deleting a QTreeWidgetItem also removes it from the tree it is in.
TListItem::~TListItem() { delete RowOf(item_); }

TCustomListView* TListItem::ListView() const { return owner_ ? owner_->Owner() : nullptr; }

// The row is updated before OnChange runs, and sorting comes last since it may give the item a new
// index. Setting the same caption again does nothing.
void TListItem::SetCaption(const AnsiString& value) {
  if (value == caption_) return;
  caption_ = value;
  UpdateRow();
  if (TCustomListView* v = ListView()) {
    if (v->OnChange) v->OnChange(v, this, ctText);
    v->SortIfNeeded();
  }
}

// Copies the strings; the item keeps its own list object, whose callback refreshes the row.
void TListItem::SetSubItems(TStrings* value) { sub_items_->Assign(value); }

void TListItem::SetImageIndex(int value) {
  if (value == image_index_) return;
  image_index_ = value;
  UpdateRow();
}

// Rewrites the whole row from the item's fields, so it can be called at any time and as often as
// needed.
void TListItem::UpdateRow() {
  QTreeWidgetItem* row = RowOf(item_);
  if (!row) return;
  TCustomListView* v = ListView();
  // Without this the itemChanged handler would take the texts set below for edits by the user.
  if (v) ++v->programmatic_;
  row->setText(0, QStringFromAnsi(caption_));
  for (int i = 0; i < sub_items_->Count(); ++i) row->setText(i + 1, QStringFromAnsi(sub_items_->Strings(i)));
  // Blanks cells left from a longer list. Going from three sub-items to one, in a row with four
  // columns, clears columns 2 and 3.
  for (int i = sub_items_->Count() + 1; i < row->columnCount(); ++i) row->setText(i, QString());
  TCustomImageList* images = nullptr;
  if (v) images = v->view_style_ == vsIcon ? v->large_images_ : v->small_images_;
  // An image index below 0, or no image list, removes an icon set earlier.
  row->setIcon(0, images && image_index_ >= 0 ? images->Icon(image_index_) : QIcon());
  if (v) {
    for (int i = 0; i < v->columns_->Count(); ++i) {
      TAlignment a = v->columns_->Items(i)->Alignment();
      row->setTextAlignment(i, (a == taRightJustify ? Qt::AlignRight
                                : a == taCenter     ? Qt::AlignHCenter
                                                    : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    // A box is added just once. Testing the flag first keeps a later update from resetting a box
    // the user has ticked.
    if (v->checkboxes_ && !(row->flags() & Qt::ItemIsUserCheckable)) {
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, Qt::Unchecked);
    }
    --v->programmatic_;
  }
}

bool TListItem::Selected() const { return RowOf(item_) && RowOf(item_)->isSelected(); }

void TListItem::SetSelected(bool value) {
  TCustomListView* v = ListView();
  if (!v || value == Selected()) return;
  // With single selection the previous item goes first, so its deselect event comes before this
  // item's select event.
  if (value && !v->multi_select_) v->ClearSelection();
  ++v->programmatic_;
  RowOf(item_)->setSelected(value);
  // Gives the view a current row if it has none; NoUpdate keeps that from altering the selection.
  if (value && !ViewOf(v)->currentItem()) ViewOf(v)->setCurrentItem(RowOf(item_), 0, QItemSelectionModel::NoUpdate);
  --v->programmatic_;
  // The signal handler was muted by programmatic_, so the events are raised here.
  if (v->OnSelectItem) v->OnSelectItem(v, this, value);
  if (v->OnChange) v->OnChange(v, this, ctState);
}

bool TListItem::Focused() const {
  TCustomListView* v = ListView();
  return v && ViewOf(v)->currentItem() == RowOf(item_);
}

void TListItem::SetFocused(bool value) {
  TCustomListView* v = ListView();
  if (!v) return;
  ++v->programmatic_;
  // NoUpdate moves the focus and leaves the selection as it is.
  ViewOf(v)->setCurrentItem(value ? RowOf(item_) : nullptr, 0, QItemSelectionModel::NoUpdate);
  --v->programmatic_;
}

bool TListItem::Checked() const { return RowOf(item_)->checkState(0) == Qt::Checked; }

void TListItem::SetChecked(bool value) {
  TCustomListView* v = ListView();
  if (v) ++v->programmatic_;
  // The flag is set here too, so an item can carry a check box although the view's Checkboxes is
  // off.
  RowOf(item_)->setFlags(RowOf(item_)->flags() | Qt::ItemIsUserCheckable);
  RowOf(item_)->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
  if (v) --v->programmatic_;
}

// A linear search, as items do not store their position; -1 without an owner.
int TListItem::Index() const { return owner_ ? owner_->IndexOf(this) : -1; }

// Destroys this object, so the caller must not use the item afterwards.
void TListItem::Delete() {
  if (owner_) owner_->Delete(Index());
}

void TListItem::MakeVisible(bool) {
  if (TCustomListView* v = ListView()) ViewOf(v)->scrollToItem(RowOf(item_));
}

TRect TListItem::DisplayRect() const {
  TCustomListView* v = ListView();
  if (!v) return TRect();
  // Qt gives the rectangle relative to the viewport; the offset turns it into coordinates of the
  // control, which include the header.
  QRect r = ViewOf(v)->visualItemRect(RowOf(item_));
  QPoint off = ViewOf(v)->viewport()->mapTo(ViewOf(v), QPoint(0, 0));
  // QRect's right and bottom are the last pixels inside, TRect's lie one past them: left 0 and
  // width 100 give right() 99, so 1 is added.
  return Rect(r.left() + off.x(), r.top() + off.y(), r.right() + 1 + off.x(), r.bottom() + 1 + off.y());
}

void TListItem::Assign(TPersistent* source) {
  if (auto* i = ObjectAs<TListItem>(source)) {
    caption_ = i->caption_;
    sub_items_->Assign(i->sub_items_.get());
    data_ = i->data_;
    image_index_ = i->image_index_;
    StateIndex = i->StateIndex;
    // The sub-item copy above may already have refreshed the row, but the image index was set
    // after it.
    UpdateRow();
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TListItems) {}

// Items are freed without OnDeletion, which Delete raises.
TListItems::~TListItems() {
  for (TListItem* i : items_) delete i;
  items_.clear();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int index) {
  // An index equal to Count() appends.
  if (index < 0 || index > Count()) TList::Error(rtl::kListIndexError, index);
  auto* item = new TListItem(this);
  items_.insert(items_.begin() + index, item);
  if (owner_) {
    ++owner_->programmatic_;
    // The vector and the tree take the item at the same index, which keeps both in the same order.
    ViewOf(owner_)->insertTopLevelItem(index, RowOf(item->item_));
    --owner_->programmatic_;
    item->UpdateRow();
    // OnInsert sees an item that is in the list but has no caption yet.
    if (owner_->OnInsert) owner_->OnInsert(owner_, item);
  }
  return item;
}

void TListItems::Delete(int index) {
  TListItem* item = Item(index);
  // The event comes first, while the item is still in the list and can be read.
  if (owner_ && owner_->OnDeletion) owner_->OnDeletion(owner_, item);
  items_.erase(items_.begin() + index);
  if (owner_) {
    auto& sel = owner_->last_selection_;
    // The selection handler compares against last_selection_ and passes its pointers to events, so
    // a freed item must not stay in it.
    sel.erase(std::remove(sel.begin(), sel.end(), item), sel.end());
    ++owner_->programmatic_;
  }
  // Qt may signal a selection change when a selected row goes; programmatic_ is still raised here
  // to mute it.
  delete item;
  if (owner_) --owner_->programmatic_;
}

void TListItems::Clear() {
  // Holds back repainting and sorting while the items go one by one, from the last to the first.
  BeginUpdate();
  while (!items_.empty()) Delete(Count() - 1);
  EndUpdate();
}

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) TList::Error(rtl::kListIndexError, index);
  return items_[static_cast<std::size_t>(index)];
}

int TListItems::IndexOf(const TListItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Calls nest: the first one turns repainting off and the matching last EndUpdate turns it on
// again.
void TListItems::BeginUpdate() {
  if (update_count_++ == 0 && owner_) owner_->Widget()->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count cannot become negative.
  if (update_count_ == 0) return;
  if (--update_count_ == 0 && owner_) {
    owner_->Widget()->setUpdatesEnabled(true);
    // Catches up on sorting that SortIfNeeded skipped while the count was above zero.
    owner_->SortIfNeeded();
  }
}

void TListItems::Assign(TPersistent* source) {
  auto* other = ObjectAs<TListItems>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself would otherwise clear its own source.
  if (other == this) return;
  // This outer pair keeps the count above zero during Clear, so the view repaints and sorts once,
  // after the last item is copied.
  BeginUpdate();
  Clear();
  for (TListItem* i : other->items_) Add()->Assign(i);
  EndUpdate();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCustomListView) {}

ZOT_CLASS_INFO(TListView) {
  c.Property("Checkboxes", &TCustomListView::Checkboxes, &TCustomListView::SetCheckboxes);
  c.Property("ColumnClick", &TCustomListView::ColumnClick);
  c.Property("Columns", &TCustomListView::Columns, &TCustomListView::SetColumns);
  c.Property("GridLines", &TCustomListView::GridLines, &TCustomListView::SetGridLines);
  c.Property("HideSelection", &TCustomListView::HideSelection);
  c.Property("HotTrack", &TCustomListView::HotTrack);
  c.Property("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
  c.Property("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect);
  c.Property("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly);
  c.Property("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect);
  c.Property("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders);
  c.Property("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
  c.Property("SortType", &TCustomListView::SortType, &TCustomListView::SetSortType);
  c.Property("StateImages", &TCustomListView::StateImages, &TCustomListView::SetStateImages);
  c.Property("ViewStyle", &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle);
  c.Event("OnChange", &TCustomListView::OnChange);
  c.Event("OnChanging", &TCustomListView::OnChanging);
  c.Event("OnColumnClick", &TCustomListView::OnColumnClick);
  c.Event("OnCompare", &TCustomListView::OnCompare);
  c.Event("OnDeletion", &TCustomListView::OnDeletion);
  c.Event("OnEdited", &TCustomListView::OnEdited);
  c.Event("OnEditing", &TCustomListView::OnEditing);
  c.Event("OnInsert", &TCustomListView::OnInsert);
  c.Event("OnSelectItem", &TCustomListView::OnSelectItem);
}

TCustomListView::TCustomListView(TComponent* owner)
    : TWinControl(owner, new QTreeWidget),
      columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)) {
  QTreeWidget* v = ViewOf(this);
  v->setRootIsDecorated(false);
  v->setUniformRowHeights(true);
  v->setAllColumnsShowFocus(false);
  v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // An item view's mouse events arrive at its viewport, so the filter is set on that widget.
  Filter()->Watch(v->viewport());
  QObject::connect(v, &QTreeWidget::itemSelectionChanged, v, [this] {
    if (programmatic_) return;
    vcl::Guarded(this, [this] {
      // OnSelectItem for each item that lost or gained the selection.
      std::vector<TListItem*> now;
      for (TListItem* i : items_->items_)
        if (i->Selected()) now.push_back(i);
      std::vector<TListItem*> was = last_selection_;
      // The new state is stored before events run, so a handler that changes the selection works
      // from current data. From {A, B} to {B, C}, A is reported lost, then C gained, and B is not
      // mentioned.
      last_selection_ = now;
      for (TListItem* i : was)
        if (std::find(now.begin(), now.end(), i) == now.end()) {
          if (OnSelectItem) OnSelectItem(this, i, false);
          if (OnChange) OnChange(this, i, ctState);
        }
      for (TListItem* i : now)
        if (std::find(was.begin(), was.end(), i) == was.end()) {
          if (OnSelectItem) OnSelectItem(this, i, true);
          if (OnChange) OnChange(this, i, ctState);
        }
    });
  });
  QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [this](int section) {
    vcl::Guarded(this, [&] {
      // The view keeps one Qt column even when columns_ is empty, so a clicked section need not
      // have a TListColumn.
      if (section >= 0 && section < columns_->Count()) ColClick(columns_->Items(section));
    });
  });
  QObject::connect(v, &QTreeWidget::itemChanged, v, [this](QTreeWidgetItem* row, int column) {
    // Column 0 holds the caption; changes in other columns are not caption edits.
    if (programmatic_ || column != 0) return;
    vcl::Guarded(this, [&] {
      TListItem* item = ItemOf(row);
      if (!item) return;
      AnsiString s = AnsiFromQString(row->text(0));
      if (s == item->caption_) return;  // a check box or other change
      if (OnEdited) OnEdited(this, item, s);
      item->SetCaption(s);
      // SetCaption returns early when the text equals the stored caption, which would leave the
      // typed text in the row. This call puts the stored caption back in that case.
      item->UpdateRow();
    });
  });
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
  SetBounds(0, 0, 250, 150);
  // Comes last, as it applies the default field values to the finished view.
  ApplyStyle();
}

TCustomListView::~TCustomListView() {
  // Marks the component as being destroyed, so Notification no longer refreshes the rows.
  Destroying();
  // These lists can outlive the view, and their stored callbacks capture this.
  for (TCustomImageList* l : {large_images_, small_images_})
    if (l) l->UnRegisterChanges(this);
  // Not lowered again: signals sent during the teardown must not reach the handlers.
  ++programmatic_;
  // Qt's rows go with the view; the items must not delete them again.
  for (TListItem* i : items_->items_) {
    int at = ViewOf(this)->indexOfTopLevelItem(RowOf(i->item_));
    // A row taken out no longer belongs to the tree, so the item's destructor frees it and the
    // widget does not.
    if (at >= 0) ViewOf(this)->takeTopLevelItem(at);
  }
  // Without an owner, ListView() returns null and the items being destroyed leave the view alone.
  items_->owner_ = nullptr;
  items_.reset();
  columns_->owner_ = nullptr;
}

// A row that carries no address yields 0 and so a null item.
TListItem* TCustomListView::ItemOf(void* row) const {
  if (!row) return nullptr;
  return reinterpret_cast<TListItem*>(RowOf(row)->data(0, kItemRole).value<quintptr>());
}

void TCustomListView::ColumnsChanged() {
  QTreeWidget* v = ViewOf(this);
  // At least one column is kept so that captions have a place to show when none are defined.
  int n = std::max(1, columns_->Count());
  v->setColumnCount(n);
  QStringList labels;
  for (int i = 0; i < columns_->Count(); ++i) {
    TListColumn* c = columns_->Items(i);
    labels << QStringFromAnsi(c->Caption());
    // A negative width leaves the width to Qt.
    if (c->Width() >= 0) v->setColumnWidth(i, c->Width());
  }
  v->setHeaderLabels(labels);
  // Rows carry their own text alignment, so a column's new alignment has to be written into each
  // of them.
  for (TListItem* i : items_->items_) i->UpdateRow();
}

// Derives the view's settings from the style fields in one go. The setters can therefore store a
// value and call this, whichever field changed.
void TCustomListView::ApplyStyle() {
  QTreeWidget* v = ViewOf(this);
  bool report = view_style_ == vsReport;
  v->setHeaderHidden(!report || !show_column_headers_);
  // Other styles show the captions alone.
  for (int i = 1; i < v->columnCount(); ++i) v->setColumnHidden(i, !report);
  v->setSelectionBehavior(row_select_ ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  v->setAllColumnsShowFocus(row_select_);
  v->setSelectionMode(multi_select_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  v->setEditTriggers(read_only_ ? QAbstractItemView::NoEditTriggers
                                : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  v->setStyleSheet(grid_lines_ ? QStringLiteral("QTreeView::item { border-right: 1px solid lightgray; "
                                                "border-bottom: 1px solid lightgray; }")
                               : QString());
  // The style decides which image list applies, so icons and icon size are redone.
  ImagesChanged();
}

void TCustomListView::SetViewStyle(TViewStyle value) {
  if (value == view_style_) return;
  view_style_ = value;
  ApplyStyle();
}

// With several items selected, the first in list order is returned.
TListItem* TCustomListView::Selected() const {
  for (TListItem* i : items_->items_)
    if (i->Selected()) return i;
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* value) {
  // Clearing comes first, so items that lose the selection are reported before the new one; null
  // just clears.
  ClearSelection();
  if (value) {
    value->SetSelected(true);
    value->SetFocused(true);
  }
  last_selection_.clear();
  // The next click by the user is compared with this list, so it must match what was selected
  // here.
  if (value) last_selection_.push_back(value);
}

TListItem* TCustomListView::ItemFocused() const { return ItemOf(ViewOf(this)->currentItem()); }

void TCustomListView::SetItemFocused(TListItem* value) {
  if (value) value->SetFocused(true);
  else {
    ++programmatic_;
    ViewOf(this)->setCurrentItem(nullptr);
    --programmatic_;
  }
}

int TCustomListView::ItemIndex() const {
  TListItem* s = Selected();
  return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int value) {
  // An index out of range clears the selection, whereas Item would raise an error.
  SetSelected(value >= 0 && value < items_->Count() ? items_->Item(value) : nullptr);
}

int TCustomListView::SelCount() const {
  int n = 0;
  for (TListItem* i : items_->items_) n += i->Selected();
  return n;
}

void TCustomListView::SetMultiSelect(bool value) {
  multi_select_ = value;
  ApplyStyle();
}

void TCustomListView::SetReadOnly(bool value) {
  read_only_ = value;
  ApplyStyle();
}

void TCustomListView::SetRowSelect(bool value) {
  row_select_ = value;
  ApplyStyle();
}

void TCustomListView::SetGridLines(bool value) {
  grid_lines_ = value;
  ApplyStyle();
}

// Turning boxes on resets them to unchecked, including those that were ticked before.
void TCustomListView::SetCheckboxes(bool value) {
  checkboxes_ = value;
  ++programmatic_;
  for (TListItem* i : items_->items_) {
    QTreeWidgetItem* row = RowOf(i->item_);
    if (value) {
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, Qt::Unchecked);
    } else {
      row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
      // Qt draws a box as long as the row holds check state data, so dropping the flag alone would
      // not remove it.
      row->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
  --programmatic_;
}

void TCustomListView::SetShowColumnHeaders(bool value) {
  show_column_headers_ = value;
  ApplyStyle();
}

void TCustomListView::SetSortType(TSortType value) {
  if (value == sort_type_) return;
  sort_type_ = value;
  SortIfNeeded();
}

void TCustomListView::SortIfNeeded() {
  // items_ is null once the destructor has reset it, hence the test.
  if (sort_type_ != stNone && items_ && items_->update_count_ == 0) AlphaSort();
}

bool TCustomListView::AlphaSort() {
  auto& list = items_->items_;
  // OnCompare decides alone when it is set. Otherwise stData compares the data pointers, other
  // types the captions, and stBoth uses the data to break ties.
  auto less = [this](TListItem* a, TListItem* b) {
    if (OnCompare) {
      // Starts at 0, so a handler that leaves it alone declares the two items equal.
      int r = 0;
      OnCompare(this, a, b, 0, r);
      return r < 0;
    }
    if (sort_type_ == stData) return a->data_ < b->data_;
    int r = AnsiCompareText(a->caption_, b->caption_);
    if (r == 0 && sort_type_ == stBoth) return a->data_ < b->data_;
    return r < 0;
  };
  // A stable sort keeps equal items in their present order, so sorting again does not shuffle
  // them.
  std::stable_sort(list.begin(), list.end(), less);
  ++programmatic_;
  QTreeWidget* v = ViewOf(this);
  // The selection is read from the rows, so it has to be recorded before they are moved.
  std::vector<TListItem*> selected;
  for (TListItem* i : list)
    if (i->Selected()) selected.push_back(i);
  QTreeWidgetItem* current = v->currentItem();
  for (std::size_t k = 0; k < list.size(); ++k) {
    QTreeWidgetItem* row = RowOf(list[k]->item_);
    v->takeTopLevelItem(v->indexOfTopLevelItem(row));
    // Rows 0 to k-1 are already in place, so row k goes in at k. With rows C A B and order A B C,
    // the steps give A C B and then A B C.
    v->insertTopLevelItem(static_cast<int>(k), row);
  }
  // Moving rows disturbs Qt's selection: the items' own comes back.
  if (current) v->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  // Cleared first because Qt may have selected other rows during the moves.
  v->clearSelection();
  for (TListItem* i : selected) RowOf(i->item_)->setSelected(true);
  --programmatic_;
  return true;
}

TListItem* TCustomListView::FindCaption(int startIndex, const AnsiString& value, bool partial, bool inclusive,
                                        bool wrap) const {
  int n = items_->Count();
  if (n == 0) return nullptr;
  int first = inclusive ? startIndex : startIndex + 1;
  // Visits up to n positions from the first one. With 5 items, start 3 and not inclusive, the
  // search goes 4 and, with wrap, on to 0, 1, 2 and 3, so the start item is tried last.
  for (int k = 0; k < n; ++k) {
    int i = first + k;
    if (i >= n) {
      if (!wrap) break;
      i -= n;
    }
    // A start of -1 with inclusive set begins before the list; that position is skipped.
    if (i < 0) continue;
    const AnsiString& c = items_->items_[static_cast<std::size_t>(i)]->caption_;
    // A caption shorter than the wanted text is compared whole and does not match: "ab" is no hit
    // for a partial "abc".
    bool hit = partial ? AnsiSameText(c.substr(0, value.size()), value) : AnsiSameText(c, value);
    if (hit) return items_->items_[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

// Walks the list as FindCaption does, comparing data pointers; in an empty list the loop does not
// run.
TListItem* TCustomListView::FindData(int startIndex, void* value, bool inclusive, bool wrap) const {
  int n = items_->Count();
  int first = inclusive ? startIndex : startIndex + 1;
  for (int k = 0; k < n; ++k) {
    int i = first + k;
    if (i >= n) {
      if (!wrap) break;
      i -= n;
    }
    if (i >= 0 && items_->items_[static_cast<std::size_t>(i)]->data_ == value)
      return items_->items_[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

TListItem* TCustomListView::GetItemAt(int x, int y) const {
  // The point is relative to the control, but itemAt expects viewport coordinates, which start
  // below the header.
  QPoint p = ViewOf(this)->viewport()->mapFrom(Widget(), QPoint(x, y));
  return ItemOf(ViewOf(this)->itemAt(p));
}

void TCustomListView::ClearSelection() {
  ++programmatic_;
  ViewOf(this)->clearSelection();
  --programmatic_;
  // The list is copied and emptied before the events, so a handler that calls this again does not
  // report the same items twice.
  std::vector<TListItem*> was = last_selection_;
  last_selection_.clear();
  for (TListItem* i : was)
    if (OnSelectItem) OnSelectItem(this, i, false);
}

void TCustomListView::SelectAll() {
  if (!multi_select_) return;
  // Goes through the item's setter, so the select events are raised for items not yet selected.
  for (TListItem* i : items_->items_) i->SetSelected(true);
}

// The amounts are in the scroll bars' own units; Qt keeps the values within their range.
void TCustomListView::Scroll(int dx, int dy) {
  QTreeWidget* v = ViewOf(this);
  v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + dx);
  v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + dy);
}

void TCustomListView::ColClick(TListColumn* column) {
  if (ColumnClick && OnColumnClick) OnColumnClick(this, column);
}

void TCustomListView::ImagesChanged() {
  for (TListItem* i : items_->items_) i->UpdateRow();
  TCustomImageList* images = view_style_ == vsIcon ? large_images_ : small_images_;
  // Without an image list the icon size stays as it was.
  if (images) ViewOf(this)->setIconSize(QSize(images->Width(), images->Height()));
}

void TCustomListView::SetLargeImages(TCustomImageList* value) {
  LinkImageList(this, large_images_, value, [this] { ImagesChanged(); });
}
void TCustomListView::SetSmallImages(TCustomImageList* value) {
  LinkImageList(this, small_images_, value, [this] { ImagesChanged(); });
}
void TCustomListView::SetStateImages(TCustomImageList* value) {
  // The state list has an empty callback, so changes in it do not refresh the rows.
  LinkImageList(this, state_images_, value, [] {});
}

void TCustomListView::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  bool changed = false;
  // The loop does not stop at the first match, because one image list can be assigned to several
  // of these properties.
  for (TCustomImageList** l : {&large_images_, &small_images_, &state_images_})
    if (component == *l) {
      *l = nullptr;
      changed = true;
    }
  // Runs after the pointers are nulled, so the refresh does not reach into the list being
  // destroyed.
  if (changed && !ComponentState().Contains(csDestroying)) ImagesChanged();
}
