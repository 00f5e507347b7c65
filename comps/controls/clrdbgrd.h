// TColorDBGrid: a data grid colouring each record by an integer field that
// the designer names (ColorField): 1 to 6 pick Color1..Color6, anything else
// DefaultColor.
#pragma once

#include "comps/controls/pddbgrid.h"

// Default 0, Color1..Color6 1..6; ColorField is not copied by Assign.
class TColorDBGridFontsColors : public TGridColourSet {
  ZOT_CLASS(TColorDBGridFontsColors, TGridColourSet)
 public:
  TColorDBGridFontsColors() : TGridColourSet(7) {}
  AnsiString ColorField;
};

class TColorDBGrid : public TzDBGrid {
  ZOT_CLASS(TColorDBGrid, TzDBGrid)
 public:
  explicit TColorDBGrid(TComponent* owner);
  ~TColorDBGrid() override;
  TColorDBGridFontsColors* GridFontsColors() const noexcept { return colors_.get(); }
  void SetGridFontsColors(TColorDBGridFontsColors* value) { colors_->Assign(value); }
  bool AllowAppend = true;
  bool AppendAllowed() const { return AllowAppend; }

  void GetCellProps(TField* field, TFont* font, TColor& background, bool highlight) override;
  bool DoKeyDown(unsigned short& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void EditorKey(int qtKey, bool& handled) override;

 protected:
  bool CanEditShow() const override;

 private:
  std::unique_ptr<TColorDBGridFontsColors> colors_;
};
