// Scrolling containers and forms: TScrollBox over a QScrollArea, and
// TCustomForm as a top-level window with its client area, modal loop, close
// query and close actions, activation, focus bookkeeping (OnEnter/OnExit
// along the parent chains), dialog keys and deferred release.
#include "platform/vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/handles.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms_p.h"
#include "platform/vcl/menus_p.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Runs forms and scroll boxes on Qt widgets. Events that reach vcl::FormWindow are passed to
// TCustomForm, which keeps the state and calls the program's handlers. Showing ends in ShowWindow;
// while a form is loading, SetVisible just notes fsVisible, and Loaded or DoCreate acts on it
// later. Closing asks CloseQuery and then OnClose, for a modal form from within the nested loop of
// ShowModal. A maximise can be given a place of the program's own, kept in the placed_ fields and
// applied again when the window's frame changes.
struct ModalResultName {
  const char* name;
  int value;
};
constexpr ModalResultName kModalResults[] = {
    {"mrNone", mrNone},   {"mrOk", mrOk},           {"mrCancel", mrCancel},     {"mrAbort", mrAbort},
    {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},   {"mrYes", mrYes},           {"mrNo", mrNo},
    {"mrAll", mrAll},     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll},
};

}  // namespace

// `value` is written on a match alone, so callers must test the result before using it.
// ModalResultToIdent treats `ident` the same way for numbers outside the table.
bool IdentToModalResult(std::string_view ident, int& value) {
  for (const auto& m : kModalResults)
    if (SameText(ident, m.name)) {
      value = m.value;
      return true;
    }
  return false;
}

bool ModalResultToIdent(int value, AnsiString& ident) {
  for (const auto& m : kModalResults)
    if (m.value == value) {
      ident = m.name;
      return true;
    }
  return false;
}

namespace {
// The lambda runs during static initialisation; the constant exists to give it something to
// initialise.
const bool kModalConsts = [] {
  RegisterIntegerConsts("TCursor", IdentToCursor, CursorToIdent);
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TControlScrollBar) {
  // The strings are the names form files use, so renaming one makes files that hold the old name
  // fail to read. No setters are given here: a value read goes straight into the field.
  c.Property("ButtonSize", &TControlScrollBar::ButtonSize);
  c.Property("Increment", &TControlScrollBar::Increment);
  c.Property("Margin", &TControlScrollBar::Margin);
  c.Property("Position", &TControlScrollBar::Position);
  c.Property("Range", &TControlScrollBar::Range);
  c.Property("Size", &TControlScrollBar::Size);
  c.Property("Smooth", &TControlScrollBar::Smooth);
  c.Property("ThumbSize", &TControlScrollBar::ThumbSize);
  c.Property("Tracking", &TControlScrollBar::Tracking);
  c.Property("Visible", &TControlScrollBar::Visible);
}

// Copies the settings but not the direction, which the constructor fixed. A source that is no
// scroll bar goes to the inherited Assign.
void TControlScrollBar::Assign(TPersistent* source) {
  if (auto* s = ObjectAs<TControlScrollBar>(source)) {
    Increment = s->Increment;
    Margin = s->Margin;
    Position = s->Position;
    Range = s->Range;
    Smooth = s->Smooth;
    Tracking = s->Tracking;
    Visible = s->Visible;
    ButtonSize = s->ButtonSize;
    Size = s->Size;
    ThumbSize = s->ThumbSize;
    return;
  }
  TPersistent::Assign(source);
}

ZOT_CLASS_INFO(TScrollingWinControl) {
  c.Property("AutoScroll", &TScrollingWinControl::AutoScroll);
  c.Property("HorzScrollBar", &TScrollingWinControl::HorzScrollBar);
  c.Property("VertScrollBar", &TScrollingWinControl::VertScrollBar);
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner, QWidget* widget)
    : TWinControl(owner, widget),
      horz_(std::make_unique<TControlScrollBar>(sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TScrollBox) {
  c.Property("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle);
  c.Property("Color", &TControl::Color, &TControl::SetColor).Type("TColor");
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner, new QScrollArea) {
  auto* area = static_cast<QScrollArea*>(Widget());
  // Child controls live on this inner widget, which ClientWidget returns; the scroll area shows a
  // part of it.
  content_ = new QWidget;
  area->setWidget(content_);
  // AlignControls sizes the content widget itself. With this on, Qt would do the sizing and the
  // two would compete.
  area->setWidgetResizable(false);
  content_->setProperty("zotFilter", Widget()->property("zotFilter"));
  // The viewport is a widget of its own inside the scroll area, so the filter has to be told about
  // it separately.
  Filter()->Watch(area->viewport());
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 185, 41);
  SetTabStop(false);
}

QWidget* TScrollBox::ClientWidget() const { return content_; }

// The size of the visible part and not of the content, which can be larger. AlignRect builds on
// it, so aligned controls fit the view and not the scrolled area.
int TScrollBox::ClientWidth() const { return static_cast<QScrollArea*>(Widget())->viewport()->width(); }
int TScrollBox::ClientHeight() const { return static_cast<QScrollArea*>(Widget())->viewport()->height(); }

TRect TScrollBox::AlignRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }

void TScrollBox::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  static_cast<QScrollArea*>(Widget())->setFrameShape(value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TScrollBox::AlignControls(TRect rect) {
  TScrollingWinControl::AlignControls(rect);
  // The scrolled area covers the view and every control.
  int w = ClientWidth(), h = ClientHeight();
  // Starts from the view and grows to the right and bottom edges of visible controls without
  // alignment; aligned ones were fitted to the view already. In a view 185 wide, a control at Left
  // 150 with Width 100 makes the content 250 wide, which leaves 65 pixels to scroll.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != alNone) continue;
    w = std::max(w, c->Left() + c->Width());
    h = std::max(h, c->Top() + c->Height());
  }
  content_->resize(w, h);
}

void TScrollBox::ScrollInView(TControl* control) {
  if (control) static_cast<QScrollArea*>(Widget())->ensureWidgetVisible(control->Widget());
}

// ---------------------------------------------------------------------------
namespace vcl {

void FormWindow::closeEvent(QCloseEvent* event) {
  // Qt must not close the window itself: whether it hides, minimises, is freed or stays is decided
  // in TCustomForm::Close. form_ is null once the form's destructor has let go of the window.
  event->ignore();
  if (form_) Guarded(form_, [&] { form_->CloseRequested(); });
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends the same event for gaining and losing activation, so the window is asked which of the
  // two it was.
  if (event->type() == QEvent::ActivationChange && form_)
    Guarded(form_, [&] { form_->WindowActivated(isActiveWindow()); });
  // Maximised by the window manager (its button): where the program says.
  if (event->type() == QEvent::WindowStateChange && form_ && (windowState() & Qt::WindowMaximized))
    Guarded(form_, [&] { form_->MaximizeRequested(); });
}

// Gets the keys that the focused widget left unused. Enter and Escape are kept when DialogKey
// clicked a button for them; other keys, and those pressed with Alt, go on to Qt.
void FormWindow::keyPressEvent(QKeyEvent* event) {
  if (form_ && !event->modifiers().testFlag(Qt::AltModifier)) {
    unsigned short vk = VirtualKeyOfQtKey(event->key());
    bool used = false;
    if (vk == VK_RETURN || vk == VK_ESCAPE) Guarded(form_, [&] { used = form_->DialogKey(vk); });
    if (used) return;
  }
  QWidget::keyPressEvent(event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (form_) {
    // The client area is laid out first, so it fits the window before a placed maximise may move
    // or resize it again.
    form_->LayoutWindow();
    Guarded(form_, [&] { form_->FrameMayHaveChanged(); });
  }
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (form_) Guarded(form_, [&] { form_->FrameMayHaveChanged(); });
}

}  // namespace vcl

ZOT_CLASS_INFO(TCustomForm) {
  // A setter named here also runs while a form file is being read, when the form is not complete.
  // That is why setters with a visible effect have to mind csLoading, as SetActiveControl does.
  c.Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  c.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
  c.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
  c.Property("Caption", &TControl::Caption, &TControl::SetCaption);
  c.Property("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight);
  c.Property("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth);
  c.Property("DefaultMonitor", &TCustomForm::DefaultMonitor);
  c.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
  c.Property("HelpFile", &TCustomForm::HelpFile, &TCustomForm::SetHelpFile);
  c.Property("Icon", &TCustomForm::Icon, &TCustomForm::SetIcon);
  c.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
  c.Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
  c.Property("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult);
  c.Property("OldCreateOrder", &TCustomForm::OldCreateOrder);
  c.Property("PixelsPerInch", &TCustomForm::PixelsPerInch);
  c.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition);
  c.Property("PrintScale", &TCustomForm::PrintScale);
  c.Property("Scaled", &TCustomForm::Scaled);
  c.Property("TextHeight", &TCustomForm::TextHeight);
  c.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
  c.Event("OnActivate", &TCustomForm::OnActivate);
  c.Event("OnClose", &TCustomForm::OnClose);
  c.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
  c.Event("OnCreate", &TCustomForm::OnCreate);
  c.Event("OnDeactivate", &TCustomForm::OnDeactivate);
  c.Event("OnDestroy", &TCustomForm::OnDestroy);
  c.Event("OnHide", &TCustomForm::OnHide);
  c.Event("OnPaint", &TCustomForm::OnPaint);
  c.Event("OnShow", &TCustomForm::OnShow);
}

ZOT_CLASS_INFO(TForm) {}

// Builds two nested widgets: the FormWindow, which has the frame and the menu bar, and client_,
// the area controls are placed in. fsCreating stays set until DoCreate clears it, which keeps
// Loaded from showing the form before OnCreate has run.
TCustomForm::TCustomForm(TComponent* owner)
    : TScrollingWinControl(owner, new vcl::FormWindow), icon_(std::make_unique<TIcon>()) {
  (void)kModalConsts;
  auto* window = static_cast<vcl::FormWindow*>(Widget());
  client_ = new vcl::PaintWidget(window);
  client_->setProperty("zotFilter", window->property("zotFilter"));
  Filter()->Watch(client_);
  // From here on the window's events reach this form, until the destructor passes null.
  window->SetForm(this);
  window->setFocusPolicy(Qt::StrongFocus);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 320, 240);
  form_state_.Include(fsCreating);
  // Runs on each change of the icon, so SetIcon has nothing to do but copy into icon_. An empty
  // icon takes the window's icon away.
  icon_->OnChange = [this](TObject*) {
    if (icon_->Empty()) Widget()->setWindowIcon(QIcon());
    else Widget()->setWindowIcon(QIcon(QPixmap::fromImage(icon_->Image().image)));
  };
  if (Screen) Screen->AddForm(this);
}

// The order matters. OnDestroy runs while the owned components still exist, and its exceptions
// stop here because none may leave a destructor. Then the form is taken out of the menu merging,
// Screen and Application, so that they no longer refer to it when its components are freed.
TCustomForm::~TCustomForm() {
  Destroying();
  if (modal_loop_) modal_loop_->exit();
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  }
  vcl::MergeFormMenu(this, false);
  if (Screen) Screen->RemoveForm(this);
  if (Application) Application->FormDestroyed(this);
  DestroyComponents();
  // Cut before the base destructors run, so an event arriving late finds no form in FormWindow.
  static_cast<vcl::FormWindow*>(Widget())->SetForm(nullptr);
}

QWidget* TCustomForm::ClientWidget() const { return client_; }
int TCustomForm::ClientWidth() const { return client_->width(); }
int TCustomForm::ClientHeight() const { return client_->height(); }

// A form's bounds include the frame, while its client size does not.
TRect TCustomForm::GetWidgetBounds() const {
  QRect f = Widget()->frameGeometry();
  return Bounds(f.x(), f.y(), f.width(), f.height());
}

// The size comes in with the frame, but Qt's resize and setFixedSize take it without: a width of
// 320 with a frame adding 8 makes a window 312 wide. The lower bound of 0 covers sizes smaller
// than the frame.
void TCustomForm::SetWidgetGeometry(int left, int top, int width, int height) {
  QWidget* w = Widget();
  int fw = w->frameGeometry().width() - w->width();
  int fh = w->frameGeometry().height() - w->height();
  w->move(left, top);
  bool fixed = form_border_style_ == bsSingle || form_border_style_ == bsDialog || form_border_style_ == bsToolWindow;
  QSize size(std::max(width - fw, 0), std::max(height - fh, 0));
  // Styles that the user cannot resize have equal minimum and maximum sizes. A plain resize would
  // be held back by the old limits, so the limits move along with the size.
  if (fixed) w->setFixedSize(size);
  else w->resize(size);
  LayoutWindow();
}

void TCustomForm::LayoutWindow() {
  QWidget* w = Widget();
  int top = 0;
  if (menu_bar_) {
    int h = menu_bar_->sizeHint().height();
    menu_bar_->setGeometry(0, 0, w->width(), h);
    top = h;
  }
  QRect r(0, top, w->width(), std::max(w->height() - top, 0));
  // Called on resize, show, load and menu changes, so the controls are aligned again just when the
  // client rectangle really differs.
  if (client_->geometry() != r) {
    client_->setGeometry(r);
    SizeMaybeChanged();
    Realign();
  }
}

void TCustomForm::SetMenuBarWidget(QWidget* bar) {
  if (bar == menu_bar_) return;
  int old = menu_bar_ ? menu_bar_->sizeHint().height() : 0;
  // The old bar belongs to its menu: it leaves the window, hidden.
  if (menu_bar_) {
    menu_bar_->hide();
    menu_bar_->setParent(nullptr);
  }
  menu_bar_ = bar;
  if (bar) bar->setParent(Widget());
  // A bar 22 pixels high where there was none makes the window 22 higher; passing null later takes
  // them off again.
  int now = bar ? bar->sizeHint().height() : 0;
  // The client area keeps its size: the window grows by the bar.
  Widget()->resize(Widget()->width(), Widget()->height() + now - old);
  // Qt hides a widget when its parent is changed, so the bar has to be shown explicitly.
  if (bar) bar->show();
  LayoutWindow();
}

namespace {
// One hook for the whole program, and it may be null. Through it a menu gets attached to a form
// without SetMenu having to know more of it than that it is a TComponent.
TFormMenuHook g_menu_hook = nullptr;
}  // namespace

void SetFormMenuHook(TFormMenuHook hook) { g_menu_hook = hook; }

void TCustomForm::SetMenu(TComponent* value) {
  if (value == menu_) return;
  // The menu may belong to another owner. FreeNotification makes it report its end to
  // Notification, which clears menu_; without that the pointer would dangle. The hook runs last,
  // when menu_ already holds the new value.
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = value;
  if (value) value->FreeNotification(this);
  if (g_menu_hook) g_menu_hook(this, value);
}

void TCustomForm::ApplyColor() {
  TScrollingWinControl::ApplyColor();
  Widget()->setAutoFillBackground(true);
  // client_ covers the window below the menu bar, so colouring the window alone would not show. Qt
  // fills a widget from the Window role of its palette if autoFillBackground is on.
  QPalette pal = client_->palette();
  pal.setColor(QPalette::Window, vcl::ToQColor(Color()));
  client_->setPalette(pal);
  client_->setAutoFillBackground(true);
}

AnsiString TCustomForm::GetText() const { return AnsiFromQString(Widget()->windowTitle()); }

void TCustomForm::SetTextValue(const AnsiString& value) { Widget()->setWindowTitle(QStringFromAnsi(value)); }

bool TCustomForm::Visible() const {
  // While loading, the answer is the wish that SetVisible noted, as the window itself is not shown
  // yet.
  if (ComponentState().Contains(csLoading) && form_state_.Contains(fsVisible)) return true;
  return Widget()->isVisible();
}

void TCustomForm::SetVisible(bool value) {
  // A form that is still loading would appear half built, so the wish is kept in fsVisible. Loaded
  // acts on it, or DoCreate if the form is being created.
  if (ComponentState().Contains(csLoading)) {
    if (value) form_state_.Include(fsVisible);
    else form_state_.Exclude(fsVisible);
    return;
  }
  if (value == Widget()->isVisible()) return;
  if (value) ShowWindow();
  else {
    // OnHide runs before the window goes, so Visible is still true in the handler.
    DoHide();
    Widget()->hide();
    vcl::MergeFormMenu(this, false);
  }
}

namespace {
// The offscreen platform (tests, headless runs) has no stacking order.
bool CanRaise() { return QGuiApplication::platformName() != "offscreen"; }
// A sizeable window keeps to its Constraints when the user resizes it too
// (SetBounds keeps to them for the program): 0 means no limit.
void ApplySizeLimits(TCustomForm* form) {
  TBorderStyle b = form->BorderStyle();
  // These styles get a fixed size elsewhere, and the limits below would undo it.
  if (b == bsSingle || b == bsDialog || b == bsToolWindow) return;
  QWidget* w = form->Widget();
  const TSizeConstraints* c = form->Constraints();
  // The limits hold for the window without the frame the window manager
  // draws: the frame is not known before the window is shown, and a limit
  // taken from the window's own size (a fixed height) stays right.
  w->setMinimumSize(std::max(0, c->MinWidth), std::max(0, c->MinHeight));
  // Without a limit the maximum is set to Qt's largest size, which also lifts what an earlier
  // fixed-size style left behind.
  w->setMaximumSize(c->MaxWidth > 0 ? c->MaxWidth : QWIDGETSIZE_MAX,
                    c->MaxHeight > 0 ? c->MaxHeight : QWIDGETSIZE_MAX);
}
}  // namespace

void TCustomForm::Show() {
  // Does nothing for a form that is already visible; the steps after it still bring that form to
  // the front.
  SetVisible(true);
  if (CanRaise()) Widget()->raise();
  Widget()->activateWindow();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::ShowWindow() {
  // Done for the first show alone: a form hidden and shown again stays where the user moved it.
  if (!position_applied_) ApplyPosition();
  UpdateTabChain();
  // OnShow runs before the window appears and before the size limits and window_state_ are used,
  // so changes the handler makes to them take effect in this show.
  DoShow();
  ApplySizeLimits(this);
  QWidget* w = Widget();
  switch (window_state_) {
    case wsMaximized: {
      TRect frame;
      // Three cases: a place from an earlier maximise is used again, a place the program asks for
      // is set up now, and otherwise the window manager maximises. In the first two the place is
      // applied after show() as well, since the frame's extents may not be known before.
      if (placed_max_) {
        w->show();
        ApplyPlacedMaximized();
      } else if (ProgramMaximizedPlace(frame)) {
        PlaceMaximized(frame);
        w->show();
        ApplyPlacedMaximized();
      } else {
        w->showMaximized();
      }
      break;
    }
    case wsMinimized: w->showMinimized(); break;
    default: w->show(); break;
  }
  LayoutWindow();
  if (CanRaise()) w->raise();
  w->activateWindow();
  // The focus goes to the active control, else to the first tab stop.
  TWinControl* target = active_control_;
  if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true, false);
  if (target && target->CanFocus()) {
    target->Widget()->setFocus(Qt::TabFocusReason);
    // Brings the bookkeeping up to date without waiting for a focus event. Should one follow for
    // the same control, FocusControlChanged returns at once.
    FocusControlChanged(target);
  }
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoCreate() {
  if (created_) return;
  // Set before OnCreate, so a call made from within the handler does not run it twice. A wish to
  // be visible noted during loading is carried out afterwards, once the handler has prepared the
  // form.
  created_ = true;
  form_state_.Exclude(fsCreating);
  if (OnCreate) OnCreate(this);
  if (form_state_.Contains(fsVisible) && !Widget()->isVisible()) {
    form_state_.Exclude(fsVisible);
    ShowWindow();
  }
}

void TCustomForm::Loaded() {
  // Has to come first: as long as csLoading is set, UpdateTabChain below would just mark the chain
  // as dirty.
  TScrollingWinControl::Loaded();
  LayoutWindow();
  UpdateTabChain();
  // A form file that says Visible = True shows the form once it is read
  // (after OnCreate when the form is being created).
  if (form_state_.Contains(fsVisible) && !form_state_.Contains(fsCreating)) {
    form_state_.Exclude(fsVisible);
    ShowWindow();
  }
}

// Runs a nested event loop and returns once a result is set and CloseModal lets it stand. A form
// that is visible, disabled or already modal is refused. Application must exist, as it keeps the
// list of modal loops.
TModalResult TCustomForm::ShowModal() {
  if (Widget()->isVisible() || !Enabled() || form_state_.Contains(fsModal))
    throw EInvalidOperation(AnsiString(rtl::kCannotShowModal));
  form_state_.Include(fsModal);
  QWidget* w = Widget();
  // Qt applies a window's modality when it is shown, so this has to precede ShowWindow.
  w->setWindowModality(Qt::ApplicationModal);
  // Cleared before ShowWindow, so the result of an earlier run does not end this one, while a
  // result set in OnShow does count: the loop is then not entered and the form closes straight
  // away.
  modal_result_ = mrNone;
  QEventLoop loop;
  modal_loop_ = &loop;
  Application->AddModalLoop(&loop);
  // A destructor does this so that it also happens when ShowWindow or a handler throws. Declared
  // after `loop`, it runs before `loop` is destroyed, and modal_loop_ does not outlast the loop it
  // points to.
  struct Cleanup {
    TCustomForm* f;
    QEventLoop* l;
    ~Cleanup() {
      Application->RemoveModalLoop(l);
      f->modal_loop_ = nullptr;
      f->form_state_.Exclude(fsModal);
      if (f->Widget()->isVisible()) {
        f->DoHide();
        f->Widget()->hide();
      }
      f->Widget()->setWindowModality(Qt::NonModal);
    }
  } cleanup{this, &loop};
  ShowWindow();
  do {
    // CloseModal sets the result back to mrNone if the form may not close, and the loop then waits
    // again. When a button sets mrOk and OnCloseQuery says no, exec() runs a second time.
    if (modal_result_ == mrNone && !Application->Terminated()) loop.exec();
    if (Application->Terminated()) modal_result_ = mrCancel;
    if (modal_result_ != mrNone) CloseModal();
  } while (modal_result_ == mrNone);
  return modal_result_;
}

void TCustomForm::CloseModal() {
  try {
    // Starting with caNone sends a refused CloseQuery and an OnClose that answers caNone down the
    // same path: the result is reset and the form stays open, as it does after an exception.
    // Hiding is left to the cleanup in ShowModal.
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone) modal_result_ = mrNone;
    else if (action == caFree) Release();
  } catch (...) {
    modal_result_ = mrNone;
    Application->HandleException(this);
  }
}

void TCustomForm::SetModalResult(TModalResult value) {
  modal_result_ = value;
  // Ends exec(), after which ShowModal looks at the result. On a form that is not modal the value
  // is just stored.
  if (value != mrNone && modal_loop_) modal_loop_->exit();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

// For a modal form this sets mrCancel, and the questions are asked later in CloseModal. Otherwise
// CloseQuery can refuse, then OnClose gets caHide and may change it.
void TCustomForm::Close() {
  if (form_state_.Contains(fsModal)) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // For the main form every action but caNone ends the program, so caHide and the others are not
  // looked at.
  if (Application && Application->MainForm() == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

void TCustomForm::CloseRequested() { Close(); }

// Deletion waits for the event loop, so a form can release itself from one of its own handlers.
// The timer carries the handle and not the pointer, so the form is looked up again when it fires
// and nothing is deleted if the lookup yields no form.
void TCustomForm::Release() {
  std::uint32_t handle = ObjectHandle();
  QTimer::singleShot(0, qApp, [handle] {
    TObject* o = rtl::HandleTable::Lookup(handle);
    auto* form = ObjectAs<TCustomForm>(o);
    if (!form) return;
    if (form->FormState().Contains(fsModal)) {
      form->Release();  // still in its modal loop: try again afterwards
      return;
    }
    delete form;
  });
}

void TCustomForm::SetBorderStyle(TBorderStyle value) {
  if (value == form_border_style_) return;
  form_border_style_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
  if (value == border_icons_) return;
  border_icons_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (value == form_style_) return;
  form_style_ = value;
  ApplyWindowFlags();
}

// Works out the Qt flags afresh from border style, icons and form style. setWindowFlags hides the
// window, so a visible one is shown again at the end, with a plain show() that does not call
// OnShow a second time.
void TCustomForm::ApplyWindowFlags() {
  QWidget* w = Widget();
  bool visible = w->isVisible();
  Qt::WindowFlags f = Qt::Window;
  switch (form_border_style_) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    // CustomizeWindowHint switches off Qt's default title bar buttons, so the ones that appear are
    // those added below from BorderIcons.
    case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint; break;
    default: f |= Qt::WindowTitleHint | Qt::CustomizeWindowHint; break;
  }
  if (form_border_style_ != bsNone) {
    if (border_icons_.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form_border_style_ != bsDialog && form_border_style_ != bsToolWindow && form_border_style_ != bsSizeToolWin) {
      if (border_icons_.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
      if (border_icons_.Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
    }
    if (border_icons_.Contains(biHelp)) f |= Qt::WindowContextHelpButtonHint;
  }
  if (form_style_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  w->setWindowFlags(f);
  bool fixed = form_border_style_ == bsSingle || form_border_style_ == bsDialog || form_border_style_ == bsToolWindow;
  if (fixed) w->setFixedSize(w->size());
  else ApplySizeLimits(this);
  if (visible) w->show();
}


TWindowState TCustomForm::WindowState() const {
  QWidget* w = Widget();
  // A hidden window reports the state it will be shown in. For a visible one Qt is asked, since
  // the user may have changed it; minimised is tested first because Qt can hold both flags. A
  // placed maximise is an ordinary window to Qt, so placed_max_ has to stand in for the flag.
  if (!w->isVisible()) return window_state_;
  Qt::WindowStates s = w->windowState();
  if (s & Qt::WindowMinimized) return wsMinimized;
  if ((s & Qt::WindowMaximized) || placed_max_) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState value) {
  QWidget* w = Widget();
  // Qt knows nothing of a placed maximise, so going back to normal has to restore the bounds saved
  // in placed_normal_ by hand.
  if (placed_max_) {
    window_state_ = value;
    if (value == wsMaximized) {
      if (w->isVisible()) {
        if (w->isMinimized()) w->showNormal();
        ApplyPlacedMaximized();
      }
      return;
    }
    placed_max_ = false;
    if (value == wsNormal) {
      if (w->isMinimized()) w->showNormal();
      if (placed_normal_known_)
        w->setGeometry(placed_normal_.Left, placed_normal_.Top, placed_normal_.Width(), placed_normal_.Height());
      return;
    }
  }
  window_state_ = value;
  // For a hidden window the state is just noted; ShowWindow applies it.
  if (!w->isVisible()) return;
  switch (value) {
    case wsMaximized: Maximize(); break;
    case wsMinimized: w->showMinimized(); break;
    default: w->showNormal(); break;
  }
}

// --- maximised places -----------------------------------------------------

namespace {

TMaximizedBoundsHook& MaximizedHook() {
  // Being local, the hook is constructed on first use, so it can be set during static
  // initialisation too.
  static TMaximizedBoundsHook hook;
  return hook;
}

TRect ScreenWorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

// The frame extents the window manager draws around the window now (zero
// before it is first shown).
TRect FrameExtents(const QWidget* w) {
  const QRect g = w->geometry(), f = w->frameGeometry();
  // The rectangle holds four thicknesses and not a place: with the frame at x 100 and the window
  // at x 104, Left is 4.
  return Rect(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

}  // namespace

void SetMaximizedBoundsHook(TMaximizedBoundsHook hook) { MaximizedHook() = std::move(hook); }

// Cuts the wanted frame down to the work area. With a work area of 1920 by 1040 at 0,0, a frame
// from 1800 to 2100 across ends at 1920.
TRect MaximizedFrameRect(const TRect& frame, const TRect& workArea) {
  const TRect r = Rect(std::max(frame.Left, workArea.Left), std::max(frame.Top, workArea.Top),
                       std::min(frame.Right, workArea.Right), std::min(frame.Bottom, workArea.Bottom));
  // Nothing of it on screen: the work area.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return workArea;
  return r;
}

void TCustomForm::PlaceMaximized(const TRect& frame) {
  QWidget* w = Widget();
  TRect target = MaximizedFrameRect(frame, ScreenWorkArea());
  if (MaximizedHook()) MaximizedHook()(this, target);
  // The normal bounds are saved on entering the placed state alone. Saving them on a repeated
  // maximise would overwrite them with the maximised ones.
  if (!placed_max_) {
    // Where a window the window manager has just maximised came from.
    const QRect normal =
        (w->windowState() & Qt::WindowMaximized) && w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    placed_normal_ = Bounds(normal.x(), normal.y(), normal.width(), normal.height());
    placed_normal_known_ = true;
  }
  // The fields are set before the window is touched, because moving and resizing lead back into
  // FrameMayHaveChanged, which reads them.
  placed_max_ = true;
  placed_frame_ = target;
  window_state_ = wsMaximized;
  const bool managerMaximised = (w->windowState() & Qt::WindowMaximized) != 0;
  if (managerMaximised) w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
  ApplyPlacedMaximized();
  // A window manager gives a window back its frame when it leaves its own
  // maximise, or draws the frame of a new window, in its own time and not
  // always with a move of the window: look again once it has.
  if (managerMaximised || !w->isVisible()) {
    for (int ms : {150, 500})
      QTimer::singleShot(ms, w, [this] { vcl::Guarded(this, [this] { FrameMayHaveChanged(); }); });
  }
}

void TCustomForm::ApplyPlacedMaximized() {
  QWidget* w = Widget();
  // The frame goes to the place; the window inside it is the frame less
  // the extents the window manager draws (counted once).
  placed_margins_ = FrameExtents(w);
  const TRect& m = placed_margins_;
  // Qt's move takes the position of the frame but resize the size without it. A place 1920 wide
  // with margins of 4 on each side gives a window 1912 wide.
  w->move(placed_frame_.Left, placed_frame_.Top);
  w->resize(std::max(1, placed_frame_.Width() - m.Left - m.Right),
            std::max(1, placed_frame_.Height() - m.Top - m.Bottom));
}

// Asks the form's own query first and then the global hook, which counts as a decision if it
// changes the rectangle. False means that neither had a wish and the window manager may maximise.
// PlaceMaximized passes the result through the hook again, so a hook should leave its own result
// unchanged.
bool TCustomForm::ProgramMaximizedPlace(TRect& frame) const {
  const TRect area = ScreenWorkArea();
  bool decided = false;
  frame = area;
  TRect asked;
  if (maximize_query_ && maximize_query_(asked)) {
    frame = MaximizedFrameRect(asked, area);
    decided = true;
  }
  if (MaximizedHook()) {
    TRect narrowed = frame;
    MaximizedHook()(this, narrowed);
    if (narrowed != frame) {
      frame = narrowed;
      decided = true;
    }
  }
  return decided;
}

void TCustomForm::Maximize() {
  QWidget* w = Widget();
  TRect frame;
  if (!ProgramMaximizedPlace(frame)) {
    w->showMaximized();
    return;
  }
  // Decided before the window manager is asked: no maximise of its own
  // that would have to be undone.
  if (w->isMinimized()) w->showNormal();
  PlaceMaximized(frame);
}

void TCustomForm::MaximizeRequested() {
  QWidget* w = Widget();
  if (!(w->windowState() & Qt::WindowMaximized)) return;
  TRect frame;
  // If the program names no place, the window manager's maximise stands.
  if (ProgramMaximizedPlace(frame)) PlaceMaximized(frame);
}

void TCustomForm::FrameMayHaveChanged() {
  if (!placed_max_) return;
  QWidget* w = Widget();
  // A minimised window, or one the window manager has maximised, has other bounds for now, and
  // placing it would disturb that state.
  if (!w->isVisible() || w->isMinimized() || (w->windowState() & Qt::WindowMaximized)) return;
  // The window manager's frame became known or changed: place it again.
  if (FrameExtents(w) != placed_margins_) ApplyPlacedMaximized();
}

void TCustomForm::ApplyPosition() {
  // Set even if no screen is found or the position asks for no centring, so the user's later
  // placement is not overruled.
  position_applied_ = true;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  TRect b = BoundsRect();
  QRect over;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter: over = area; break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      // The owner counts if it is a form, then the main form. With neither visible, or if the form
      // found is this one, the form is centred on the screen.
      TCustomForm* target = position_ == poOwnerFormCenter ? ObjectAs<TCustomForm>(Owner()) : nullptr;
      if (!target && Application) target = Application->MainForm();
      if (target && target != this && target->Widget()->isVisible()) over = target->Widget()->frameGeometry();
      else over = area;
      break;
    }
    default: return;
  }
  // In an area 1920 wide a form 320 wide gets 800. The left and top limits are applied last, so a
  // form larger than the area starts at the area's corner: a width of 2000 gives -40, then -81,
  // then 0.
  int l = over.x() + (over.width() - b.Width()) / 2;
  int t = over.y() + (over.height() - b.Height()) / 2;
  l = std::max(area.x(), std::min(l, area.right() - b.Width()));
  t = std::max(area.y(), std::min(t, area.bottom() - b.Height()));
  SetBounds(l, t, b.Width(), b.Height());
}

void TCustomForm::SetActiveControl(TWinControl* value) {
  if (value == active_control_) return;
  // Null clears the active control. Anything else has to lie within this form, and the form itself
  // does not qualify.
  if (value && (value == this || !ContainsControl(value)))
    throw EInvalidOperation(AnsiString(rtl::kCannotFocusWindow));
  if (active_control_ && active_control_->Owner() != this) active_control_->RemoveFreeNotification(this);
  active_control_ = value;
  // A control with another owner has to be asked to report its destruction, so that Notification
  // can clear the pointer.
  if (value && value->Owner() != this) value->FreeNotification(this);
  // Before the window is visible the control is just remembered, and ShowWindow gives it the
  // focus.
  if (value && Widget()->isVisible() && !ComponentState().Contains(csLoading) && value->CanFocus()) value->SetFocus();
}

bool TCustomForm::Active() const { return Widget()->isActiveWindow(); }

void TCustomForm::SetIcon(TIcon* value) { icon_->Assign(value); }

// Works out which controls the focus left and which it entered by comparing the parent chains.
// Moving from an edit in Panel1 to one in Panel2, both in the same group box, exits the first edit
// and Panel1, then enters Panel2 and the second edit; the group box is in both chains and hears
// nothing.
void TCustomForm::FocusControlChanged(TWinControl* control) {
  if (control == focused_control_ || control == this) return;
  std::vector<TWinControl*> oldChain, newChain;
  for (TWinControl* c = focused_control_; c && c != this; c = c->Parent()) oldChain.push_back(c);
  for (TWinControl* c = control; c && c != this; c = c->Parent()) newChain.push_back(c);
  TWinControl* previous = focused_control_;
  // Changed before any handler runs, so OnExit and OnEnter already see the new focus.
  focused_control_ = control;
  if (control != active_control_) {
    if (active_control_ && active_control_->Owner() != this) active_control_->RemoveFreeNotification(this);
    active_control_ = control;
    if (control && control->Owner() != this) control->FreeNotification(this);
  }
  if (previous && previous->Owner() != this) previous->RemoveFreeNotification(this);
  if (control && control->Owner() != this) control->FreeNotification(this);
  if (Screen) Screen->SetActiveControl(control);
  for (TWinControl* c : oldChain)
    if (std::find(newChain.begin(), newChain.end(), c) == newChain.end()) c->DoExit();
  // The chain was gathered from the control outwards, so it is walked backwards: containers are
  // entered before what they hold, while exits run from the inside out.
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end()) (*it)->DoEnter();
}

bool TCustomForm::DialogKey(unsigned short key) {
  // Tested when the key is pressed, as a button may have been hidden or disabled since it was
  // registered.
  auto usable = [](TButton* b) { return b && b->Visible() && b->Enabled() && b->Showing(); };
  if (key == VK_RETURN) {
    // A focused button takes Enter ahead of the default button.
    auto* focusedButton = ObjectAs<TButton>(focused_control_);
    if (focusedButton && focusedButton->Focused()) {
      focusedButton->Click();
      return true;
    }
    if (usable(default_button_)) {
      default_button_->Click();
      return true;
    }
  } else if (key == VK_ESCAPE) {
    if (usable(cancel_button_)) {
      cancel_button_->Click();
      return true;
    }
  }
  return false;
}

void TCustomForm::SetDefaultButton(TButton* button, bool value) {
  if (value) default_button_ = button;
  else if (default_button_ == button) default_button_ = nullptr;
}

void TCustomForm::SetCancelButton(TButton* button, bool value) {
  if (value) cancel_button_ = button;
  else if (cancel_button_ == button) cancel_button_ = nullptr;
}

void TCustomForm::UpdateTabChain() {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) {
    // The order is not final during loading; Loaded calls this again.
    tab_chain_dirty_ = true;
    return;
  }
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  QWidget* prev = nullptr;
  for (TWinControl* c : list) {
    QWidget* w = c->Widget();
    // A control left out does not change `prev`, so the chain closes over it: with A, B and C,
    // where B is no tab stop, A is linked to C.
    if (!c->TabStop() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (prev) QWidget::setTabOrder(prev, w);
    prev = w;
  }
  tab_chain_dirty_ = false;
}

void TCustomForm::WindowActivated(bool active) {
  if (active) {
    form_state_.Include(fsActivated);
    // Menu and Screen are brought up to date before OnActivate, so the handler finds this form as
    // the active one. Losing activation changes neither of them here.
    vcl::MergeFormMenu(this, true);
    if (Screen) Screen->SetActiveForm(this);
    if (OnActivate) OnActivate(this);
  } else {
    if (OnDeactivate) OnDeactivate(this);
  }
}

void TCustomForm::PaintWidget(QPainter&) {
  if (OnPaint) OnPaint(this);
}

// Each pointer the form keeps to another component is cleared here when that component goes; a new
// field of that kind needs its own line.
void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TScrollingWinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == active_control_) active_control_ = nullptr;
  if (component == focused_control_) focused_control_ = nullptr;
  if (component == menu_) {
    menu_ = nullptr;
    // Tells the hook that the form has no menu now, unless the form itself is being destroyed.
    if (g_menu_hook && !ComponentState().Contains(csDestroying)) g_menu_hook(this, nullptr);
  }
  if (component == default_button_) default_button_ = nullptr;
  if (component == cancel_button_) cancel_button_ = nullptr;
}
