// The data grid coloured by an integer field.
#include "comps/controls/clrdbgrd.h"

#include "comps/controls/gridrules.h"
#include "platform/rtl/classinfo.h"

ZOT_CLASS_INFO(TColorDBGridFontsColors) {
  c.Property("ColorField", &TColorDBGridFontsColors::ColorField);
  // Registers one colour and font pair under the two given names. The slot number i is captured by
  // value because the accessors are kept after this call returns, while c is used only during the
  // call.
  auto colour = [&c](const char* cn, const char* fn, int i) {
    c.Property(cn, [i](TColorDBGridFontsColors& s) { return s.Colors(i); },
               [i](TColorDBGridFontsColors& s, TColor v) { s.SetColors(i, v); })
        .Type("TColor");
    c.Property(fn, [i](TColorDBGridFontsColors& s) { return s.Fonts(i); },
               [i](TColorDBGridFontsColors& s, TFont* v) { s.SetFonts(i, v); });
  };
  colour("DefaultColor", "DefaultFont", 0);
  static const char* const names[][2] = {{"Color1", "Font1"}, {"Color2", "Font2"}, {"Color3", "Font3"},
                                         {"Color4", "Font4"}, {"Color5", "Font5"}, {"Color6", "Font6"}};
  // Row i of names belongs to slot i + 1, since slot 0 is the default pair: i = 5 registers Color6
  // and Font6 on slot 6.
  for (int i = 0; i < 6; ++i) colour(names[i][0], names[i][1], i + 1);
}

ZOT_CLASS_INFO(TColorDBGrid) {
  c.Property("GridFontsColors", &TColorDBGrid::GridFontsColors, &TColorDBGrid::SetGridFontsColors);
  c.Property("AllowAppend", &TColorDBGrid::AllowAppend);
}

TColorDBGrid::TColorDBGrid(TComponent* owner)
    : TzDBGrid(owner), colors_(std::make_unique<TColorDBGridFontsColors>()) {}

TColorDBGrid::~TColorDBGrid() = default;

// Sets the record's colours first and then calls the inherited method, which therefore receives
// them as its starting values. A highlighted cell or an inactive link skips the colouring and
// passes the caller's values on unchanged.
void TColorDBGrid::GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) {
  if (DataLink()->Active() && !highlight) {
    int i = 0;
    TDataSet* ds = DataLink()->DataSet();
    // An empty ColorField, a missing data set or an unknown field name leaves f null, so i stays
    // 0.
    TField* f = colors_->ColorField.empty() || !ds ? nullptr : ds->FindField(std::string_view(colors_->ColorField));
    if (f) {
      int v = f->AsInteger();
      // The range test keeps field values from being used as slot numbers unchecked: 3 selects
      // slot 3, while 0, 7 and -1 fall back to slot 0.
      if (v >= 1 && v <= 6) i = v;
    }
    background = colors_->Colors(i);
    if (font) font->Assign(colors_->Fonts(i));
  }
  TzDBGrid::GetCellProps(field, font, background, highlight);
}

bool TColorDBGrid::DoKeyDown(unsigned short& key, TShiftState shift) {
  // The key is passed by reference and the inherited handler may change it, so the rule below gets
  // the copy taken here.
  unsigned short pressed = key;
  bool r = TzDBGrid::DoKeyDown(key, shift);
  gridkeys::AfterKeyDown(this, pressed, shift, AppendAllowed());
  return r;
}

bool TColorDBGrid::DoKeyPress(char& key) {
  // The mode has to be read before the inherited call, because the rule compares the editor's
  // state before and after the key.
  bool before = EditorMode();
  char pressed = key;
  bool r = TzDBGrid::DoKeyPress(key);
  gridkeys::AfterKeyPress(this, before, pressed);
  return r;
}

void TColorDBGrid::EditorKey(int qtKey, bool& handled) {
  bool before = EditorMode();
  TzDBGrid::EditorKey(qtKey, handled);
  gridkeys::AfterEditorKey(this, before, qtKey);
}

bool TColorDBGrid::CanEditShow() const {
  TDataSet* ds = DataLink()->DataSet();
  // Including ds in active also guards the IsEmpty call below, which is skipped when there is no
  // data set.
  bool active = DataLink()->Active() && ds;
  return EditorAllowed(active, AppendAllowed(), active && ds->IsEmpty(), TzDBGrid::CanEditShow());
}
