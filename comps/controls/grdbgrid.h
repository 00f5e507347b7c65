// TGrpDBGrid: the data grid of grouped and analytic tables, colouring each
// record by its group level and sub-level, with its own colour for empty
// cells.
#pragma once

#include "comps/controls/pddbgrid.h"

// Selected 0, Source 1, Group0 2, Group1..Group6 3..8, SubGroup1..SubGroup4
// 9..12, Empty 13 (a colour without a font of its own); Group1Composite ..
// Group6Composite flags.
class TGrpDBGridFontsColors : public TGridColourSet {
  ZOT_CLASS(TGrpDBGridFontsColors, TGridColourSet)
 public:
  TGrpDBGridFontsColors();
  static constexpr int kSelected = 0, kSource = 1, kGroup0 = 2, kSubGroup1 = 9, kEmpty = 13;
  // Level 1 to 6; out of range reads false and writes nothing.
  bool Composite(int level) const;
  void SetComposite(int level, bool value);

 private:
  bool composite_[6] = {false, false, false, false, false, false};
};

// The colour-set index of a record of a grouped table (not highlighted,
// field not null): with the composite flag of its level (1 to 6) set and a
// sub-level 1 to 4, that sub-group; else by level: -1 source, 0 group 0,
// 1 to 5 that group, anything else group 6.
int GrpDBGridColourIndex(const TGrpDBGridFontsColors& colors, int level, int subLevel);

class TGrpDBGrid : public TzDBGrid {
  ZOT_CLASS(TGrpDBGrid, TzDBGrid)
 public:
  explicit TGrpDBGrid(TComponent* owner);
  ~TGrpDBGrid() override;
  TGrpDBGridFontsColors* GridFontsColors() const noexcept { return colors_.get(); }
  void SetGridFontsColors(TGrpDBGridFontsColors* value) { colors_->Assign(value); }
  // The sub-group colours of a composite level's record; false (nothing
  // set) in every other case.
  bool SetSubGroupColors(TDataSet* table, TFont* font, TColor& color);

  void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) override;
  bool DoKeyPress(char& key) override;
  void EditorKey(int qtKey, bool& handled) override;

 private:
  std::unique_ptr<TGrpDBGridFontsColors> colors_;
};
