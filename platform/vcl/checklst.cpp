// TCheckListBox over QListWidget items made user-checkable as they are
// inserted; a click on a box (which Qt toggles between two states) is
// turned into the class library's cycle through three when AllowGrayed.
#include "platform/vcl/checklst.h"

#include <QListWidget>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/qtbridge_controls.h"

namespace {

// The cast is unchecked and relies on the control's widget being a QListWidget.
QListWidget* ListOf(const TControl* c) { return static_cast<QListWidget*>(c->Widget()); }

Qt::CheckState ToQt(TCheckBoxState s) {
  return s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
TCheckBoxState FromQt(Qt::CheckState s) {
  return s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
}

}  // namespace

ZOT_CLASS_INFO(TCheckListBox) {
  c.Property("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed);
  c.Property("BorderStyle", &TCustomListBox::BorderStyle);
  c.Property("Columns", &TCustomListBox::Columns);
  c.Property("Flat", &TCheckListBox::Flat);
  c.Property("IntegralHeight", &TCustomListBox::IntegralHeight);
  c.Property("ItemHeight", &TCustomListBox::ItemHeight);
  c.Property("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
  c.Property("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
  c.Property("Style", &TCustomListBox::Style);
  c.Event("OnClickCheck", &TCheckListBox::OnClickCheck);
}

TCheckListBox::TCheckListBox(TComponent* owner) : TCustomListBox(owner) {
  QListWidget* w = ListOf(this);
  // Items get their check box as they come.
  QObject::connect(w->model(), &QAbstractItemModel::rowsInserted, w, [this](const QModelIndex&, int first, int last) {
    // Each of the three item changes below makes Qt report itemChanged; the counter keeps the
    // handler from taking them for clicks.
    ++programmatic_;
    for (int i = first; i <= last; ++i) {
      QListWidgetItem* it = ListOf(this)->item(i);
      if (!it) continue;
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // Qt draws no box for an item that has never been given a check state, so one is set even
      // though it is the unchecked one.
      it->setCheckState(Qt::Unchecked);
      // A second copy of the state, kept beside Qt's own. It lets the itemChanged handler tell
      // which state the item had before Qt toggled it.
      it->setData(Qt::UserRole + 1, static_cast<int>(cbUnchecked));
    }
    --programmatic_;
  });
  QObject::connect(w, &QListWidget::itemChanged, w, [this](QListWidgetItem* it) {
    if (programmatic_) return;
    // The item's state as this control last set it (text changes also come here).
    QVariant stored = it->data(Qt::UserRole + 1);
    TCheckBoxState was = stored.isValid() ? static_cast<TCheckBoxState>(stored.toInt()) : cbUnchecked;
    if (FromQt(it->checkState()) == was) return;
    vcl::Guarded(this, [&] {
      // Qt toggled the box; the class library's cycle decides the new state.
      ++programmatic_;
      // The old state goes back first because ToggleClickCheck works out the next one from the box
      // itself. With AllowGrayed, a click on an unchecked item arrives as checked, is put back to
      // unchecked and then becomes grayed. Without this step it would go from checked to
      // unchecked.
      it->setCheckState(ToQt(was));
      --programmatic_;
      ToggleClickCheck(ListOf(this)->row(it));
    });
  });
}

void TCheckListBox::CheckIndex(int index) const {
  if (index < 0 || index >= Items()->Count()) TList::Error(rtl::kListIndexError, index);
}

bool TCheckListBox::Checked(int index) const { return State(index) == cbChecked; }

void TCheckListBox::SetChecked(int index, bool value) { SetState(index, value ? cbChecked : cbUnchecked); }

TCheckBoxState TCheckListBox::State(int index) const {
  CheckIndex(index);
  return FromQt(ListOf(this)->item(index)->checkState());
}

// Changes the box and the stored copy together; if they differed, the next itemChanged for the
// item would be treated as a click. Values outside the three states count as unchecked.
// OnClickCheck is not raised.
void TCheckListBox::SetState(int index, TCheckBoxState value) {
  CheckIndex(index);
  if (value != cbUnchecked && value != cbChecked && value != cbGrayed) value = cbUnchecked;
  QListWidgetItem* it = ListOf(this)->item(index);
  ++programmatic_;
  it->setCheckState(ToQt(value));
  it->setData(Qt::UserRole + 1, static_cast<int>(value));
  --programmatic_;
}

bool TCheckListBox::ItemEnabled(int index) const {
  CheckIndex(index);
  return (ListOf(this)->item(index)->flags() & Qt::ItemIsEnabled) != 0;
}

void TCheckListBox::SetItemEnabled(int index, bool value) {
  CheckIndex(index);
  QListWidgetItem* it = ListOf(this)->item(index);
  ++programmatic_;
  it->setFlags(value ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
  --programmatic_;
}

// Items already grayed stay so when this is turned off; their next click makes them checked.
void TCheckListBox::SetAllowGrayed(bool value) { allow_grayed_ = value; }

// The order is unchecked, grayed, checked and back to unchecked, with grayed left out unless
// allowed. Unlike the state accessors, a bad index is ignored here instead of raising an error, as
// is a disabled item.
void TCheckListBox::ToggleClickCheck(int index) {
  if (index < 0 || index >= Items()->Count() || !ItemEnabled(index)) return;
  TCheckBoxState next;
  switch (State(index)) {
    case cbUnchecked: next = allow_grayed_ ? cbGrayed : cbChecked; break;
    case cbChecked: next = cbUnchecked; break;
    default: next = cbChecked; break;
  }
  SetState(index, next);
  // Raised after the new state is stored, so the handler can read it through State.
  if (OnClickCheck) OnClickCheck(this);
}

// The inherited handling comes first and may use up the key. A space with an item selected counts
// as handled even if that item is disabled and keeps its state.
bool TCheckListBox::DoKeyPress(char& key) {
  if (TCustomListBox::DoKeyPress(key)) return true;
  if (key == ' ' && ItemIndex() >= 0) {
    ToggleClickCheck(ItemIndex());
    return true;
  }
  return false;
}
