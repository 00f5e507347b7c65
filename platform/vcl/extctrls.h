// The extended controls: panels, bevels, paint boxes, images, shapes, splitters, radio
// groups, notebooks with their pages, and the timer component.
#pragma once

#include "platform/vcl/stdctrls.h"

// Only pointers to these Qt classes appear in this header, so the forward declarations are enough
// and their full definitions are not needed here.
class QRadioButton;
class QTimer;

// When a property of one of these types is streamed, the form file holds the enumerator's name and
// not its number. Renaming an enumerator therefore makes existing form files that use it
// unreadable.
ZOT_ENUM(TPanelBevel, bvNone, bvLowered, bvRaised, bvSpace);
ZOT_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer);
// The enumerators are used unqualified below, so their names must differ between enumerations. The
// bs prefix is shared with TBevelShape and with TBorderStyle, whose bsNone is used by the panel.
ZOT_ENUM(TBevelStyle, bsLowered, bsRaised);
ZOT_ENUM(TShapeType, stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle);
ZOT_ENUM(TResizeStyle, rsNone, rsLine, rsUpdate, rsPattern);

// The constructor is protected, so a panel is made through a descendant. TPanel adds nothing but a
// public constructor.
class TCustomPanel : public TCustomControl {
  ZOT_CLASS(TCustomPanel, TCustomControl)
 public:
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment value);
  TPanelBevel BevelInner() const noexcept { return bevel_inner_; }
  void SetBevelInner(TPanelBevel value);
  TPanelBevel BevelOuter() const noexcept { return bevel_outer_; }
  void SetBevelOuter(TPanelBevel value);
  int BevelWidth() const noexcept { return bevel_width_; }
  void SetBevelWidth(int value);
  int BorderWidth() const noexcept { return border_width_; }
  void SetBorderWidth(int value);
  TBorderStyle BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  // FullRepaint and Locked are plain fields without setters, so assigning to them does not repaint
  // the panel by itself.
  bool FullRepaint = true;
  bool Locked = false;
  TRect AlignRect() const override;
  void PaintWidget(QPainter& painter) override;

 protected:
  explicit TCustomPanel(TComponent* owner);
  // The text has no setter in this class, so this hook is where a new caption asks for the
  // repaint.
  void TextChanged() override { Invalidate(); }
  bool ClickOnMouseUp() const override { return true; }

 private:
  void Changed();
  // TWriter leaves out a value that equals the one in a freshly created instance. Changing an
  // initial value here thus also changes what older form files mean when they do not mention the
  // property.
  TAlignment alignment_ = taCenter;
  TPanelBevel bevel_inner_ = bvNone;
  TPanelBevel bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
  int border_width_ = 0;
  TBorderStyle border_style_ = bsNone;
};

class TPanel : public TCustomPanel {
  ZOT_CLASS(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

class TBevel : public TGraphicControl {
  ZOT_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const noexcept { return shape_; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const noexcept { return style_; }
  void SetStyle(TBevelStyle value);
  void PaintWidget(QPainter& painter) override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

// A control that is all canvas: OnPaint draws it.
class TPaintBox : public TGraphicControl {
  ZOT_CLASS(TPaintBox, TGraphicControl)
 public:
  explicit TPaintBox(TComponent* owner);
  ~TPaintBox() override;
  // Draws while OnPaint runs; measures text at any time.
  TCanvas* Canvas() const noexcept { return canvas_.get(); }
  TNotifyEvent OnPaint;
  void PaintWidget(QPainter& painter) override;

 private:
  // The paint box owns its canvas for its whole life; Canvas() lends a pointer that callers must
  // not delete or keep beyond the control.
  std::unique_ptr<TCanvas> canvas_;
};

class TImage : public TGraphicControl {
  ZOT_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  TPicture* Picture() const noexcept { return picture_.get(); }
  // The value goes through Assign into the picture the control already owns. The object behind
  // Picture() stays the same one, and the control does not take ownership of the argument here.
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  bool Stretch() const noexcept { return stretch_; }
  void SetStretch(bool value);
  bool Center() const noexcept { return center_; }
  void SetCenter(bool value);
  bool Proportional() const noexcept { return proportional_; }
  void SetProportional(bool value);
  bool Transparent() const noexcept { return transparent_; }
  void SetTransparent(bool value);
  bool AutoSize() const noexcept { return auto_size_; }
  void SetAutoSize(bool value);
  void PaintWidget(QPainter& painter) override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false, center_ = false, proportional_ = false, transparent_ = false, auto_size_ = false;
};

class TShape : public TGraphicControl {
  ZOT_CLASS(TShape, TGraphicControl)
 public:
  explicit TShape(TComponent* owner);
  ~TShape() override;
  TBrush* Brush() const noexcept { return brush_.get(); }
  // Works like TImage::SetPicture: the owned brush takes the value over, so a pointer got earlier
  // from Brush() still refers to the brush in use. SetPen does the same for the pen.
  void SetBrush(TBrush* value) { brush_->Assign(value); }
  TPen* Pen() const noexcept { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  TShapeType Shape() const noexcept { return shape_; }
  void SetShape(TShapeType value);
  void PaintWidget(QPainter& painter) override;

 private:
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  TShapeType shape_ = stRectangle;
};

// NewSize and Accept are references, so a handler can change the proposed size or turn it down,
// and the code that raised the event sees the result.
ZOT_EVENT(TCanResizeEvent, (TObject * Sender, int& NewSize, bool& Accept));

// Resizes the control aligned next to it as the user drags it.
class TSplitter : public TGraphicControl {
  ZOT_CLASS(TSplitter, TGraphicControl)
 public:
  explicit TSplitter(TComponent* owner);
  // The splitter's settings are plain fields; a change made by assignment triggers nothing on its
  // own.
  int MinSize = 30;
  bool AutoSnap = true;
  bool Beveled = false;
  TResizeStyle ResizeStyle = rsPattern;
  TNotifyEvent OnMoved;
  TCanResizeEvent OnCanResize;
  // The control the splitter resizes (the one aligned just before it).
  TControl* FindResizeControl() const;
  void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoMouseMove(TShiftState shift, int x, int y) override;
  void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void PaintWidget(QPainter& painter) override;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  // A press, the moves and the release arrive as separate calls, so the state of a drag is kept in
  // fields between them. The pointer does not own the control.
  TControl* sizing_ = nullptr;
  int down_pos_ = 0;
  int start_size_ = 0;
};

class TCustomRadioGroup : public TCustomGroupBox {
  ZOT_CLASS(TCustomRadioGroup, TCustomGroupBox)
 public:
  ~TCustomRadioGroup() override;
  TStrings* Items() const noexcept { return items_.get(); }
  void SetItems(TStrings* value) { items_->Assign(value); }
  int ItemIndex() const noexcept { return item_index_; }
  void SetItemIndex(int value);
  int Columns() const noexcept { return columns_; }
  void SetColumns(int value);
  void Loaded() override;
  void Resized() override;
  // The radio buttons' widgets (for tests that click them).
  QRadioButton* ButtonWidget(int index) const;

 protected:
  explicit TCustomRadioGroup(TComponent* owner);
  void FontChanged() override;

 private:
  void UpdateButtons();
  void ArrangeButtons();
  void ButtonClicked(int index);
  std::unique_ptr<TStringList> items_;
  // Raw pointers: clearing or shrinking this vector does not delete the button widgets.
  std::vector<QRadioButton*> buttons_;
  // Starts at -1, which can never be the index of an item, so a new group has no choice made.
  int item_index_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
  ZOT_CLASS(TRadioGroup, TCustomRadioGroup)
 public:
  explicit TRadioGroup(TComponent* owner) : TCustomRadioGroup(owner) {}
};

// One page of a notebook; pages belong to their notebook.
class TPage : public TCustomControl {
  ZOT_CLASS(TPage, TCustomControl)
 public:
  explicit TPage(TComponent* owner);

 protected:
  void SetTextValue(const AnsiString& value) override;
};

class TNotebook : public TCustomControl {
  ZOT_CLASS(TNotebook, TCustomControl)
 public:
  explicit TNotebook(TComponent* owner);
  ~TNotebook() override;
  // Page captions; adding a line adds a page, deleting one frees it.
  TStrings* Pages() const noexcept { return pages_.get(); }
  void SetPages(TStrings* value) { pages_->Assign(value); }
  int PageIndex() const;
  void SetPageIndex(int value);
  AnsiString ActivePage() const;
  void SetActivePage(const AnsiString& value);
  int PageCount() const;
  TPage* Page(int index) const;
  // The notebook names itself as owner, so TReader creates its children owned by the notebook and
  // not by the form, and TWriter writes the child controls that it owns. The const_cast is needed
  // because the method is const while an owner must be changeable.
  TComponent* GetChildOwner() const override { return const_cast<TNotebook*>(this); }
  TNotifyEvent OnPageChanged;
  void Loaded() override;

 protected:
  void AttachChildWidget(TControl* control) override;
  void DetachChildWidget(TControl* control) override;

 private:
  std::unique_ptr<TStrings> pages_;
  // Holds the page objects beside the captions in pages_, so the two have to be kept in step.
  // Dropping a pointer from the vector does not free the page.
  std::vector<TPage*> page_list_;
  // Starts at 0 while page_list_ starts empty, so it is not a valid index until there is a page.
  int page_index_ = 0;
  // Both friends can reach the private page list, so a change to these fields has to be checked
  // against their code too.
  friend class TPage;
  friend class TNotebookPages;
};

// Raises OnTimer every Interval milliseconds while Enabled.
class TTimer : public TComponent {
  ZOT_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool value);
  int Interval() const noexcept { return interval_; }
  void SetInterval(int value);
  TNotifyEvent OnTimer;
  void Loaded() override;

 private:
  void UpdateTimer();
  // A timer starts out enabled with an interval of 1000 ms, which is one second, unless the form
  // file or the program sets something else.
  bool enabled_ = true;
  int interval_ = 1000;
  // Unlike the two fields above, this one has no initial value here; the constructor has to set it
  // before anything reads it.
  QTimer* timer_;
};
