// The data grid of grouped and analytic tables.
#include "comps/controls/grdbgrid.h"

#include "comps/controls/gridrules.h"
#include "platform/rtl/classinfo.h"

ZOT_CLASS_INFO(TGrpDBGridFontsColors) {
  // Registers a slot's colour and, when font is true, its font, building both property names from
  // the prefix. The slot number is captured by value because the accessors outlive the loops
  // below.
  auto colour = [&c](const AnsiString& name, int i, bool font) {
    c.Property((name + "Color").c_str(), [i](TGrpDBGridFontsColors& s) { return s.Colors(i); },
               [i](TGrpDBGridFontsColors& s, TColor v) { s.SetColors(i, v); })
        .Type("TColor");
    if (font)
      c.Property((name + "Font").c_str(), [i](TGrpDBGridFontsColors& s) { return s.Fonts(i); },
                 [i](TGrpDBGridFontsColors& s, TFont* v) { s.SetFonts(i, v); });
  };
  colour("Selected", 0, true);
  colour("Source", 1, true);
  colour("Group0", 2, true);
  // Group n uses slot 2 + n, so Group6 is slot 8. The Composite property is addressed by level n
  // instead, not by slot.
  for (int n = 1; n <= 6; ++n) {
    colour("Group" + std::to_string(n), 2 + n, true);
    c.Property(("Group" + std::to_string(n) + "Composite").c_str(),
               [n](TGrpDBGridFontsColors& s) { return s.Composite(n); },
               [n](TGrpDBGridFontsColors& s, bool v) { s.SetComposite(n, v); });
  }
  for (int m = 1; m <= 4; ++m) colour("SubGroup" + std::to_string(m), 8 + m, true);
  colour("Empty", 13, false);
}

// Only the selected and empty slots get colours here; the others keep what TGridColourSet gives
// them.
TGrpDBGridFontsColors::TGrpDBGridFontsColors() : TGridColourSet(14) {
  SetColors(kSelected, clHighlight);
  Fonts(kSelected)->SetColor(clHighlightText);
  SetColors(kEmpty, clGray);
}

// Levels count from 1 and the array from 0, so level 3 reads composite_[2]. The range test comes
// first and guards the index.
bool TGrpDBGridFontsColors::Composite(int level) const { return level >= 1 && level <= 6 && composite_[level - 1]; }

void TGrpDBGridFontsColors::SetComposite(int level, bool value) {
  if (level >= 1 && level <= 6) composite_[level - 1] = value;
}

// The sub-group test comes first, so it wins over the plain level. Level 2 with sub-level 3 gives
// 9 + 3 - 1 = 11 when Group2Composite is set, and 2 + 2 = 4 when it is not. Level 6 and unexpected
// levels such as 9 end at slot 8.
int GrpDBGridColourIndex(const TGrpDBGridFontsColors& colors, int level, int subLevel) {
  if (level >= 1 && level <= 6 && colors.Composite(level) && subLevel >= 1 && subLevel <= 4)
    return TGrpDBGridFontsColors::kSubGroup1 + subLevel - 1;
  if (level == -1) return TGrpDBGridFontsColors::kSource;
  if (level >= 0 && level <= 5) return TGrpDBGridFontsColors::kGroup0 + level;
  return TGrpDBGridFontsColors::kGroup0 + 6;
}

ZOT_CLASS_INFO(TGrpDBGrid) {
  c.Property("GridFontsColors", &TGrpDBGrid::GridFontsColors, &TGrpDBGrid::SetGridFontsColors);
}

TGrpDBGrid::TGrpDBGrid(TComponent* owner) : TzDBGrid(owner), colors_(std::make_unique<TGrpDBGridFontsColors>()) {}

TGrpDBGrid::~TGrpDBGrid() = default;

// Asks the probe itself, so it does not depend on GetCellProps having run. On false, color and
// font are untouched and the caller can choose other colours; font may be null.
bool TGrpDBGrid::SetSubGroupColors(TDataSet* table, TFont* font, TColor& color) {
  TGroupLevelProbe probe = GroupLevelProbe();
  int level = 0, sub = 0;
  if (!probe || !table || !probe(table, level, sub)) return false;
  if (level < 1 || level > 6 || !colors_->Composite(level) || sub < 1 || sub > 4) return false;
  int i = TGrpDBGridFontsColors::kSubGroup1 + sub - 1;
  color = colors_->Colors(i);
  if (font) font->Assign(colors_->Fonts(i));
  return true;
}

// For a grouped table the first matching case decides: highlighted, null field, composite
// sub-group, then plain level. The inherited method runs last in every case and starts from the
// values chosen here. When the probe is missing or declines, it gets the caller's values.
void TGrpDBGrid::GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) {
  TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
  TGroupLevelProbe probe = GroupLevelProbe();
  int level = 0, sub = 0;
  if (ds && probe && probe(ds, level, sub)) {
    if (highlight) {
      background = colors_->Colors(TGrpDBGridFontsColors::kSelected);
      if (font) font->Assign(colors_->Fonts(TGrpDBGridFontsColors::kSelected));
    } else if (field && field->IsNull()) {
      // Only the background changes, because the empty slot has no font property; the caller's
      // font stays as it was.
      background = colors_->Colors(TGrpDBGridFontsColors::kEmpty);
    } else if (!SetSubGroupColors(ds, font, background)) {
      // Sub-level 0 rules out the sub-group slots, which SetSubGroupColors has just declined,
      // leaving the choice to the level alone.
      int i = GrpDBGridColourIndex(*colors_, level, 0);
      background = colors_->Colors(i);
      if (font) font->Assign(colors_->Fonts(i));
    }
  }
  TzDBGrid::GetCellProps(field, font, background, highlight);
}

bool TGrpDBGrid::DoKeyPress(char& key) {
  // Mode and key are saved before the inherited handler can change them, for the comparison
  // afterwards.
  bool before = EditorMode();
  char pressed = key;
  bool r = TzDBGrid::DoKeyPress(key);
  gridkeys::AfterKeyPress(this, before, pressed);
  return r;
}

void TGrpDBGrid::EditorKey(int qtKey, bool& handled) {
  bool before = EditorMode();
  TzDBGrid::EditorKey(qtKey, handled);
  gridkeys::AfterEditorKey(this, before, qtKey);
}
