// The field grid: a record form laid out from field definitions.
#include "comps/controls/dbfldgrd.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"


ZOT_CLASS_INFO(TDBFieldGridDef) {
  c.Property("LabelName", &TDBFieldGridDef::LabelName);
  c.Property("FieldName", &TDBFieldGridDef::FieldName);
  c.Property("Width", &TDBFieldGridDef::Width);
  c.Property("LabelPosition", &TDBFieldGridDef::LabelPosition);
  c.Property("ControlType", &TDBFieldGridDef::ControlType);
  c.Property("Items", &TDBFieldGridDef::Items, &TDBFieldGridDef::SetItems);
}

TDBFieldGridDef::TDBFieldGridDef(TCollection* collection)
    : TCollectionItem(collection), items_(std::make_unique<TStringList>()) {}

TDBFieldGridDef::~TDBFieldGridDef() = default;

// Copies the strings into the list this item owns and does not take over value. Passing the item's
// own list back does nothing.
void TDBFieldGridDef::SetItems(TStrings* value) {
  if (value != items_.get()) items_->Assign(value);
}

// Copies the whole definition, including the combo box strings, so the two items share no list
// afterwards. A source of another type, or null, goes to the inherited method.
void TDBFieldGridDef::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TDBFieldGridDef*>(source)) {
    LabelName = s->LabelName;
    FieldName = s->FieldName;
    Width = s->Width;
    LabelPosition = s->LabelPosition;
    ControlType = s->ControlType;
    items_->Assign(s->items_.get());
    return;
  }
  TCollectionItem::Assign(source);
}

ZOT_CLASS_INFO(TDBFieldGridDefs) {}

TPersistent* TDBFieldGridDefs::GetOwner() const { return grid_; }

ZOT_CLASS_INFO(TDBFieldGridDataLink) {}

ZOT_CLASS_INFO(TDBFieldGrid) {
  c.Property("DataSource", &TDBFieldGrid::DataSource, &TDBFieldGrid::SetDataSource);
  c.Property("DBFieldGridDefs", &TDBFieldGrid::DBFieldGridDefs, &TDBFieldGrid::SetDBFieldGridDefs);
}

TDBFieldGrid::TDBFieldGrid(TComponent* owner)
    : TScrollBox(owner),
      link_(std::make_unique<TDBFieldGridDataLink>()),
      defs_(std::make_unique<TDBFieldGridDefs>(this)) {
  // The handler holds a plain pointer to the grid, so the destructor has to remove it before the
  // link lets go of its source.
  link_->OnActiveChange = [this](TObject* s) { NeedReset(s); };
}

TDBFieldGrid::~TDBFieldGrid() {
  // Cleared first: detaching the source below could otherwise report a change and rebuild rows in
  // a grid that is being destroyed.
  link_->OnActiveChange = nullptr;
  link_->SetDataSource(nullptr);
  DestroyFieldGrid();
}

TDataSource* TDBFieldGrid::DataSource() const { return link_ ? link_->DataSource() : nullptr; }

void TDBFieldGrid::SetDataSource(TDataSource* value) {
  if (!link_ || value == link_->DataSource()) return;
  link_->SetDataSource(value);
  // Asks the source to announce its destruction, which Notification needs in order to drop the
  // link to it.
  if (value) value->FreeNotification(this);
}

void TDBFieldGrid::Notification(TComponent* component, TOperation operation) {
  TScrollBox::Notification(component, operation);
  // Without this the link would keep pointing at a data source that no longer exists.
  if (operation == opRemove && link_ && component == link_->DataSource()) SetDataSource(nullptr);
}

TDBFieldGrid::FieldRow::FieldRow() = default;

// The row deletes its two controls itself, even though both were created with the grid as their
// component owner. Clearing rows_ therefore removes the controls from the form at once.
TDBFieldGrid::FieldRow::~FieldRow() {
  delete Editor;
  delete Label;
}

// The old rows must go first because BuildFieldGrid only appends. When the data set has closed,
// the build returns early and the grid stays empty.
void TDBFieldGrid::NeedReset(TObject*) {
  DestroyFieldGrid();
  BuildFieldGrid();
}

void TDBFieldGrid::DestroyFieldGrid() { rows_.clear(); }

// Walks the definitions in order with (x, y) as the place of the next control, starting at (5, 5).
// A definition whose field is not found is skipped and takes up no space.
void TDBFieldGrid::BuildFieldGrid() {
  TDataSource* source = link_->DataSource();
  TDataSet* ds = source ? source->DataSet() : nullptr;
  if (!ds || !ds->Active()) return;
  int x = 5, y = 5;
  TCanvas measure;  // measures with the editors' fonts; draws nothing
  for (int i = 0; i < defs_->Count(); ++i) {
    TDBFieldGridDef* def = defs_->Items(i);
    TField* field = ds->FindField(std::string_view(def->FieldName));
    if (!field) continue;
    auto row = std::make_unique<FieldRow>();
    TWinControl* editor = nullptr;
    if (def->ControlType == ctDBComboBox) {
      auto* combo = new TDBComboBox(this);
      row->Editor = editor = combo;
    } else {
      row->Editor = editor = new TDBEdit(this);
    }
    editor->SetParent(this);
    auto* label = new TLabel(this);
    row->Label = label;
    label->SetParent(this);
    bool above = def->LabelPosition == lpAbove;
    // The caption is set before the label's width and height are read for the layout.
    label->SetCaption(def->LabelName.empty() ? field->DisplayName() : def->LabelName);
    if (above) label->SetBounds(x + 5, y, label->Width(), label->Height());
    else label->SetBounds(x, y + 2, label->Width(), label->Height());
    // With a label 13 high and an editor 21 high, a row starting at y = 5 puts an lpAbove label at
    // 5 and its editor at 20, and the next row starts at 51. With lpLeft, a label 40 wide moves
    // the editor to x = 50 on the same row.
    if (above) y += label->Height() + 2;
    else x += label->Width() + 5;
    editor->SetBounds(x, y, editor->Width(), editor->Height());
    y += editor->Height() + 10;
    x = 5;
    if (auto* combo = dynamic_cast<TDBComboBox*>(editor)) {
      combo->SetDataSource(source);
      combo->SetDataField(field->FieldName());
      combo->Items()->Assign(def->Items());
    } else if (auto* edit = dynamic_cast<TDBEdit*>(editor)) {
      edit->SetDataSource(source);
      edit->SetDataField(field->FieldName());
    }
    measure.SetFont(editor->Font());
    int zero = measure.TextWidth("0");
    // A digit width of 7 and a display width of 10 give 80. A label 90 wide above the editor
    // raises that to 100.
    int w = zero * field->DisplayWidth() + 10;  // our fonts have no overhang
    if (above) w = std::max(w, label->Width() + 10);
    // A positive Width replaces the computed value outright, even below 20; zero or a negative
    // number means automatic. The combo box's extra 20 is added in both cases, so Width = 150
    // gives a combo box 170 wide.
    if (def->Width > 0) w = def->Width;
    else w = std::max(w, 20);
    if (def->ControlType == ctDBComboBox) w += 20;
    editor->SetWidth(w);
    // Until this point the local pointer owns the row, so an exception during the layout still
    // frees both controls.
    rows_.push_back(std::move(row));
  }
}
