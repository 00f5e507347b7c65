// The chart panels over Qt Charts: TCustomTeePanel (printing, saving, 3D and
// monochrome switches), TCustomTeePanelExtended (zoom), TCustomAxisPanel
// (series, axes, paging), TCustomChart (titles, legend, walls) and TChart.
// The chart is drawn again from its series whenever something changes.
#pragma once

#include <memory>
#include <vector>

#include "platform/packs/chart/teengine.h"
#include "platform/vcl/extctrls.h"

namespace chart {
struct ChartView;  // chart.cpp
}

ZOT_ENUM(TPanningMode, pmNone, pmHorizontal, pmVertical, pmBoth);

class TCustomTeePanel : public TCustomPanel {
  ZOT_CLASS(TCustomTeePanel, TCustomPanel)
 public:
  ~TCustomTeePanel() override;

  bool View3D() const noexcept { return view3d_; }
  void SetView3D(bool value);
  int Chart3DPercent = 15;
  int PrintResolution = 0;
  bool PrintProportional = true;
  bool Monochrome() const noexcept { return monochrome_; }
  void SetMonochrome(bool value);

  // Prints the chart on a page of Printer() (PrintLandscape and PrintPortrait
  // set the orientation first).
  void Print();
  void PrintLandscape();
  void PrintPortrait();
  // Saves the chart at its size: a .bmp picture on white, or a vector page
  // (this platform writes metafiles as PDF documents). File errors raise the
  // class library's EFCreateError.
  void SaveToBitmapFile(const AnsiString& fileName);
  void SaveToMetafile(const AnsiString& fileName);
  void SaveToMetafileEnh(const AnsiString& fileName);
  // The chart drawn into a picture of width x height pixels (0: its size),
  // pixels as 0x00BBGGRR colours, row by row.
  std::vector<TColor> Draw(int& width, int& height);

  // Draws again from the series now (changes do it when the events are handled).
  void Repaint();
  void Resized() override;

 protected:
  explicit TCustomTeePanel(TComponent* owner);
  // Builds the Qt chart from the series.
  virtual void Rebuild() = 0;
  void Invalidate();
  std::unique_ptr<chart::ChartView> view_;

 private:
  void RebuildIfNeeded();
  bool view3d_ = true;
  bool monochrome_ = false;
  bool dirty_ = true;
  bool scheduled_ = false;
  friend class TChartPersistent;
  friend class TCustomAxisPanel;
};

class TCustomTeePanelExtended : public TCustomTeePanel {
  ZOT_CLASS(TCustomTeePanelExtended, TCustomTeePanel)
 public:
  bool AllowZoom() const noexcept { return allow_zoom_; }
  void SetAllowZoom(bool value);
  TPanningMode AllowPanning = pmBoth;
  bool Zoomed = false;
  // Back to the whole chart.
  void UndoZoom();

 protected:
  explicit TCustomTeePanelExtended(TComponent* owner) : TCustomTeePanel(owner) {}
  double zoom_ = 1.0;

 private:
  bool allow_zoom_ = true;
};

class TCustomAxisPanel : public TCustomTeePanelExtended {
  ZOT_CLASS(TCustomAxisPanel, TCustomTeePanelExtended)
 public:
  ~TCustomAxisPanel() override;

  int SeriesCount() const noexcept { return static_cast<int>(series_.size()); }
  // EListError "List index out of bounds (%d)" outside the list.
  TChartSeries* Series(int index) const;
  void AddSeries(TChartSeries* series);
  void RemoveSeries(TChartSeries* series);
  void FreeAllSeries();

  // Points per page (0 or less: no paging); the page counts from 1.
  int MaxPointsPerPage() const noexcept { return max_points_per_page_; }
  void SetMaxPointsPerPage(int value);
  int Page() const noexcept { return page_; }
  void SetPage(int value);
  int NumPages() const;
  bool ScaleLastPage = true;

  TChartAxis* LeftAxis() const noexcept { return left_axis_.get(); }
  void SetLeftAxis(TChartAxis* value) { left_axis_->Assign(value); }
  TChartAxis* BottomAxis() const noexcept { return bottom_axis_.get(); }
  void SetBottomAxis(TChartAxis* value) { bottom_axis_->Assign(value); }
  TChartAxis* RightAxis() const noexcept { return right_axis_.get(); }
  void SetRightAxis(TChartAxis* value) { right_axis_->Assign(value); }
  TChartAxis* TopAxis() const noexcept { return top_axis_.get(); }
  void SetTopAxis(TChartAxis* value) { top_axis_->Assign(value); }
  bool AxisVisible = true;
  bool ClipPoints = true;

  // A series, a title or an axis changed: draw again.
  void SeriesChanged() { Invalidate(); }
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  explicit TCustomAxisPanel(TComponent* owner);
  std::vector<TChartSeries*> series_;

 private:
  int max_points_per_page_ = 0;
  int page_ = 1;
  std::unique_ptr<TChartAxis> left_axis_, bottom_axis_, right_axis_, top_axis_;
};

class TCustomChart : public TCustomAxisPanel {
  ZOT_CLASS(TCustomChart, TCustomAxisPanel)
 public:
  ~TCustomChart() override;
  TChartTitle* Title() const noexcept { return title_.get(); }
  void SetTitle(TChartTitle* value);
  TChartTitle* Foot() const noexcept { return foot_.get(); }
  void SetFoot(TChartTitle* value);
  TChartLegend* Legend() const noexcept { return legend_.get(); }
  void SetLegend(TChartLegend* value);
  TChartWall* BackWall() const noexcept { return back_wall_.get(); }
  void SetBackWall(TChartWall* value);
  TColor BackColor = clTeeColor;
  // Stored for form files (drawn flat).
  TChartWall* BottomWall() const noexcept { return bottom_wall_.get(); }
  void SetBottomWall(TChartWall* value) { bottom_wall_->SetBrush(value->Brush()); }
  TChartWall* LeftWall() const noexcept { return left_wall_.get(); }
  void SetLeftWall(TChartWall* value) { left_wall_->SetBrush(value->Brush()); }
  TChartGradient* Gradient() const noexcept { return gradient_.get(); }
  void SetGradient(TChartGradient* value) { gradient_->Assign(value); }
  TView3DOptions* View3DOptions() const noexcept { return view3d_options_.get(); }
  void SetView3DOptions(TView3DOptions* value) { view3d_options_->Assign(value); }
  TChartPen* Frame() const noexcept { return frame_.get(); }
  void SetFrame(TChartPen* value) { frame_->Assign(value); }
  bool View3DWalls = true;

  // Zooms by a percentage of the whole chart (100: no zoom).
  void ZoomPercent(double percent);
  void NextPage();
  void PreviousPage();

 protected:
  explicit TCustomChart(TComponent* owner);
  void Rebuild() override;

 private:
  std::unique_ptr<TChartTitle> title_, foot_;
  std::unique_ptr<TChartLegend> legend_;
  std::unique_ptr<TChartWall> back_wall_;
  std::unique_ptr<TChartWall> bottom_wall_ = std::make_unique<TChartWall>();
  std::unique_ptr<TChartWall> left_wall_ = std::make_unique<TChartWall>();
  std::unique_ptr<TChartGradient> gradient_ = std::make_unique<TChartGradient>();
  std::unique_ptr<TView3DOptions> view3d_options_ = std::make_unique<TView3DOptions>();
  std::unique_ptr<TChartPen> frame_ = std::make_unique<TChartPen>();
};

class TChart : public TCustomChart {
  ZOT_CLASS(TChart, TCustomChart)
 public:
  explicit TChart(TComponent* owner) : TCustomChart(owner) {}
};
