// The entries grid coloured by change-cache status, the colour sets of the
// derived grids and their shared key handling.
#include "comps/controls/pddbgrid.h"

#include <QKeyEvent>

#include "comps/controls/gridrules.h"
#include "comps/tables/pdtable.h"
#include "platform/rtl/classinfo.h"

// --- colour sets ------------------------------------------------------------------

ZOT_CLASS_INFO(TGridColourSet) {}

// Creates a colour and an owned font for each index, so both vectors have the same length and
// Fonts(i) is not null for any valid index.
TGridColourSet::TGridColourSet(int count) : colors_(static_cast<std::size_t>(count), clWindow) {
  for (int i = 0; i < count; ++i) fonts_.push_back(std::make_unique<TFont>());
}

TGridColourSet::~TGridColourSet() = default;

// Copies the contents into the font this set owns; the caller keeps its own object. Null and the
// set's own font are ignored, and an index out of range throws from at().
void TGridColourSet::SetFonts(int index, TFont* value) {
  TFont* f = Fonts(index);
  if (value && value != f) f->Assign(value);
}

void TGridColourSet::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TGridColourSet*>(source);
  // Both the exact class and the count must match, because an index has a meaning only within one
  // class of set. Anything else goes to the base class, which raises the error.
  if (s && s->ClassType() == ClassType() && s->ColourCount() == ColourCount()) {
    colors_ = s->colors_;
    for (int i = 0; i < ColourCount(); ++i) SetFonts(i, s->Fonts(i));
    return;
  }
  TPersistent::Assign(source);  // "Cannot assign a %s to a %s"
}

namespace {
// Publishes "<name>Color" and "<name>Font" for index i of a colour set.
template <class T>
void PublishColour(rtl::ClassBuilder<T>& c, const char* colour, const char* font, int i) {
  // The accessors capture i by value because they are called long after the loop that registers
  // them has ended.
  c.Property(colour, [i](T& s) { return s.Colors(i); }, [i](T& s, TColor v) { s.SetColors(i, v); }).Type("TColor");
  if (font) c.Property(font, [i](T& s) { return s.Fonts(i); }, [i](T& s, TFont* v) { s.SetFonts(i, v); });
}
}  // namespace

ZOT_CLASS_INFO(TPdDBGridFontsColors) {
  // The row number is the colour index, so this order must agree with PdDBGridColourIndex: deleted
  // is row 2 and inserted is row 3.
  static const char* const names[][2] = {{"UnmodifiedColor", "UnmodifiedFont"},
                                         {"ModifiedColor", "ModifiedFont"},
                                         {"DeletedColor", "DeletedFont"},
                                         {"InsertedColor", "InsertedFont"},
                                         {"SelectedColor", "SelectedFont"}};
  for (int i = 0; i < 5; ++i) PublishColour(c, names[i][0], names[i][1], i);
}

// Only the selected entry, index 4, gets highlight colours; indexes 0 to 3 keep the window colour
// from the base constructor.
TPdDBGridFontsColors::TPdDBGridFontsColors() : TGridColourSet(5) {
  SetColors(4, clHighlight);
  Fonts(4)->SetColor(clHighlightText);
}

// Status numbers and colour indexes are not the same: status 2 (inserted) gives index 3 and status
// 3 (deleted) gives index 2. Highlighting wins over any status.
int PdDBGridColourIndex(int recordStatus, bool highlight) {
  if (highlight) return 4;
  switch (recordStatus) {
    case 1: return 1;
    case 2:
    case 4: return 3;
    case 3: return 2;
    default: return 0;
  }
}

// --- key handling shared by the derived grids ------------------------------------------

namespace gridkeys {

// Call it after the base class has handled the key, with the editor state saved beforehand; the
// rule compares that with the state now.
void AfterKeyPress(TzDBGrid* grid, bool editorBefore, char key) {
  if (!EnterMovesRight(editorBefore, grid->EditorMode(), key)) return;
  // A local variable, since DoKeyDown takes the key by reference and may change it. The call is
  // virtual, so the move runs through the derived grid's own key handling.
  unsigned short right = VK_RIGHT;
  grid->DoKeyDown(right, TShiftState());
}

// Keys typed in the in-place editor arrive as Qt codes; both Enter keys are turned into character
// 13 so that the same rule serves both routes.
void AfterEditorKey(TzDBGrid* grid, bool editorBefore, int qtKey) {
  if (qtKey != Qt::Key_Return && qtKey != Qt::Key_Enter) return;
  AfterKeyPress(grid, editorBefore, 13);
}

// Runs after the base class has moved the cursor, so Eof describes the position the key led to.
// The data set is questioned only when the link is active.
void AfterKeyDown(TzDBGrid* grid, unsigned short key, TShiftState shift, bool appendAllowed) {
  TGridDataLink* link = grid->DataLink();
  TDataSet* ds = link->DataSet();
  bool active = link->Active() && ds;
  if (CancelsAppendedRecord(key, shift, active, active && grid->CanGridAcceptKey(key, shift), active && ds->Eof(),
                            appendAllowed))
    ds->Cancel();
}

}  // namespace gridkeys

// --- the entries grid ---------------------------------------------------------------

ZOT_CLASS_INFO(TPdDBGrid) {
  c.Property("GridFontsColors", &TPdDBGrid::GridFontsColors, &TPdDBGrid::SetGridFontsColors);
  c.Property("AllowAppend", &TPdDBGrid::AllowAppend);
}

TPdDBGrid::TPdDBGrid(TComponent* owner)
    : TzDBGrid(owner), colors_(std::make_unique<TPdDBGridFontsColors>()) {}

TPdDBGrid::~TPdDBGrid() = default;

// With no data set attached, AllowAppend alone decides. Both the Down key and the opening of the
// editor depend on this answer.
bool TPdDBGrid::AppendAllowed() const {
  TDataSet* ds = DataLink()->DataSet();
  return AllowAppend && !(ds && ds->Filtered());
}

void TPdDBGrid::GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) {
  TDataSource* source = DataSource();
  auto* table = source ? dynamic_cast<TPDTable*>(source->DataSet()) : nullptr;
  // Records are coloured only for a TPDTable with its backup enabled; with other data sets the
  // incoming font and background go on unchanged.
  if (table && table->BackupEnabled()) {
    int i = PdDBGridColourIndex(highlight ? 0 : table->RecordStatus(), highlight);
    background = colors_->Colors(i);
    if (font) font->Assign(colors_->Fonts(i));
  }
  // Called last, so the base class starts from the status colours and can still override them.
  TzDBGrid::GetCellProps(field, font, background, highlight);
}

bool TPdDBGrid::DoKeyDown(unsigned short& key, TShiftState shift) {
  // The base class takes the key by reference and may alter it, so the original is kept for the
  // append check.
  unsigned short pressed = key;
  bool r = TzDBGrid::DoKeyDown(key, shift);
  gridkeys::AfterKeyDown(this, pressed, shift, AppendAllowed());
  return r;
}

bool TPdDBGrid::DoKeyPress(char& key) {
  // Read before the base call, which may close the editor; afterwards it could no longer be told
  // that Enter ended an edit.
  bool before = EditorMode();
  char pressed = key;
  bool r = TzDBGrid::DoKeyPress(key);
  gridkeys::AfterKeyPress(this, before, pressed);
  return r;
}

void TPdDBGrid::EditorKey(int qtKey, bool& handled) {
  bool before = EditorMode();
  TzDBGrid::EditorKey(qtKey, handled);
  gridkeys::AfterEditorKey(this, before, qtKey);
}

bool TPdDBGrid::CanEditShow() const {
  TDataSet* ds = DataLink()->DataSet();
  // IsEmpty is asked only when the link is active and has a data set.
  bool active = DataLink()->Active() && ds;
  return EditorAllowed(active, AppendAllowed(), active && ds->IsEmpty(), TzDBGrid::CanEditShow());
}
