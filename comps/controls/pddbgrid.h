// The derived data grids: TPdDBGrid colours an entries table's records by
// their state in the change cache, TGrpDBGrid a grouped table's records by
// group level, TColorDBGrid every record by an integer field. Each keeps
// its colours and fonts in one colour set (GridFontsColors); each moves to
// the next column when Enter ends in-place editing. The colour choices are
// plain functions of the record's state.
#pragma once

#include <vector>

#include "comps/controls/zdbgrid.h"

// A fixed number of colours and fonts, indexed; Assign copies them from a
// set of the same class and raises "Cannot assign a %s to a %s" otherwise.
class TGridColourSet : public TPersistent {
  ZOT_CLASS(TGridColourSet, TPersistent)
 public:
  explicit TGridColourSet(int count = 0);
  ~TGridColourSet() override;
  int ColourCount() const noexcept { return static_cast<int>(colors_.size()); }
  TColor Colors(int index) const { return colors_.at(static_cast<std::size_t>(index)); }
  void SetColors(int index, TColor value) { colors_.at(static_cast<std::size_t>(index)) = value; }
  TFont* Fonts(int index) const { return fonts_.at(static_cast<std::size_t>(index)).get(); }
  void SetFonts(int index, TFont* value);
  void Assign(TPersistent* source) override;

 protected:
  std::vector<TColor> colors_;
  std::vector<std::unique_ptr<TFont>> fonts_;
};

// Unmodified 0, Modified 1, Deleted 2, Inserted 3, Selected 4.
class TPdDBGridFontsColors : public TGridColourSet {
  ZOT_CLASS(TPdDBGridFontsColors, TGridColourSet)
 public:
  TPdDBGridFontsColors();
};

// The colour-set index for a record: Selected when highlighted, else by the
// change-cache status (1 modified, 2 inserted, 3 deleted, 4 not stored
// yet: inserted; anything else unmodified).
int PdDBGridColourIndex(int recordStatus, bool highlight);

class TPdDBGrid : public TzDBGrid {
  ZOT_CLASS(TPdDBGrid, TzDBGrid)
 public:
  explicit TPdDBGrid(TComponent* owner);
  ~TPdDBGrid() override;
  TPdDBGridFontsColors* GridFontsColors() const noexcept { return colors_.get(); }
  void SetGridFontsColors(TPdDBGridFontsColors* value) { colors_->Assign(value); }
  bool AllowAppend = true;
  // Appending is refused with AllowAppend false or a filtered data set.
  bool AppendAllowed() const;

  void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void EditorKey(int qtKey, bool& handled) override;

 protected:
  bool CanEditShow() const override;

 private:
  std::unique_ptr<TPdDBGridFontsColors> colors_;
};

// Shared key handling of the derived grids: Enter that ends editing moves
// to the next column; Down at the end cancels an append the grid refuses.
namespace gridkeys {
void AfterKeyPress(TzDBGrid* grid, bool editorBefore, char key);
void AfterEditorKey(TzDBGrid* grid, bool editorBefore, int qtKey);
void AfterKeyDown(TzDBGrid* grid, unsigned short key, TShiftState shift, bool appendAllowed);
}  // namespace gridkeys
