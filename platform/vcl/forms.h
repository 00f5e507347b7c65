// Forms and the application: TScrollBox, TCustomForm/TForm (top-level
// windows with modal loops, close queries and close actions, key preview,
// default and cancel buttons), TApplication (message loop, forms, exceptions,
// help) and TScreen (forms, active form and control, screen metrics, cursor).
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/controls.h"

class QEventLoop;
class TButton;
class TIcon;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
bool IdentToModalResult(std::string_view ident, int& value);
bool ModalResultToIdent(int value, AnsiString& ident);

ZOT_ENUM(TScrollBarKind, sbHorizontal, sbVertical);

// The scroll bar settings of a scrolling control (kept for form files).
class TControlScrollBar : public TPersistent {
  ZOT_CLASS(TControlScrollBar, TPersistent)
 public:
  explicit TControlScrollBar(TScrollBarKind kind = sbHorizontal) : Kind(kind) {}
  void Assign(TPersistent* source) override;
  TScrollBarKind Kind;
  int Increment = 8;
  int Margin = 0;
  int Position = 0;
  int Range = 0;
  bool Smooth = false;
  bool Tracking = false;
  bool Visible = true;
  int ButtonSize = 0;
  int Size = 0;
  int ThumbSize = 0;
};

// A control whose client area may scroll (forms and scroll boxes).
class TScrollingWinControl : public TWinControl {
  ZOT_CLASS(TScrollingWinControl, TWinControl)
 public:
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() const noexcept { return horz_.get(); }
  TControlScrollBar* VertScrollBar() const noexcept { return vert_.get(); }
  bool AutoScroll = true;

 protected:
  TScrollingWinControl(TComponent* owner, QWidget* widget);

 private:
  std::unique_ptr<TControlScrollBar> horz_, vert_;
};

// A container whose client area scrolls when its controls reach past it.
class TScrollBox : public TScrollingWinControl {
  ZOT_CLASS(TScrollBox, TScrollingWinControl)
 public:
  explicit TScrollBox(TComponent* owner);
  QWidget* ClientWidget() const override;
  TBorderStyle BorderStyle() const noexcept { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  TRect AlignRect() const override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  // Scrolls so that the control is in view.
  void ScrollInView(TControl* control);

 protected:
  void AlignControls(TRect rect) override;

 private:
  TBorderStyle border_style_ = bsSingle;
  QWidget* content_;
};

ZOT_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
         poDesktopCenter, poMainFormCenter, poOwnerFormCenter);
ZOT_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop);
ZOT_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized);
ZOT_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
ZOT_SET(TBorderIcons, TBorderIcon);
ZOT_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize);
ZOT_ENUM(TFormStateItem, fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated);
ZOT_SET(TFormState, TFormStateItem);
ZOT_ENUM(TDefaultMonitor, dmDesktop, dmPrimary, dmMainForm, dmActiveForm);
ZOT_ENUM(TPrintScale, poNone, poProportional, poPrintToFit);

ZOT_EVENT(TCloseEvent, (TObject * Sender, TCloseAction& Action));
ZOT_EVENT(TCloseQueryEvent, (TObject * Sender, bool& CanClose));

class TCustomForm : public TScrollingWinControl {
  ZOT_CLASS(TCustomForm, TScrollingWinControl)
 public:
  // An empty form (the class library's CreateNew); forms with a form file
  // are filled by the form reader or TApplication::CreateForm.
  explicit TCustomForm(TComponent* owner);
  // Raises OnDestroy, leaves the screen, frees its components.
  ~TCustomForm() override;

  QWidget* ClientWidget() const override;
  int ClientWidth() const override;
  int ClientHeight() const override;

  void SetVisible(bool value) override;
  bool Visible() const override;
  // Shows the form and brings it to the front.
  void Show();
  void Hide();
  // Shows the form modally and runs a message loop until ModalResult is set
  // (and the close query agrees); returns it. Raises EInvalidOperation
  // "Cannot make a visible window modal" when the form is visible already.
  virtual TModalResult ShowModal();
  // Closes the form: a modal form gets mrCancel; otherwise, when CloseQuery
  // agrees, OnClose decides the action (hide by default; the main form ends
  // the application).
  void Close();
  // OnCloseQuery; false keeps the form open.
  virtual bool CloseQuery();
  // Frees the form once the events being handled are done.
  void Release();

  TModalResult ModalResult() const noexcept { return modal_result_; }
  void SetModalResult(TModalResult value);
  TFormState FormState() const noexcept { return form_state_; }

  TBorderStyle BorderStyle() const noexcept { return form_border_style_; }
  void SetBorderStyle(TBorderStyle value);
  TBorderIcons BorderIcons() const noexcept { return border_icons_; }
  void SetBorderIcons(TBorderIcons value);
  TPosition Position() const noexcept { return position_; }
  void SetPosition(TPosition value) { position_ = value; }
  TFormStyle FormStyle() const noexcept { return form_style_; }
  void SetFormStyle(TFormStyle value);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState value);
  // Maximises the window into `frame`, its outer frame in screen pixels,
  // where the program (not the window manager) decides the maximised place:
  // the part outside the screen's work area is left out, then the
  // program's maximised-bounds hook has its say. WindowState reads
  // wsMaximized until the state is set again; wsNormal gives back the
  // place and size the window had before.
  void PlaceMaximized(const TRect& frame);
  bool PlacedMaximized() const noexcept { return placed_max_; }
  // The form's size query (a window hook on it): asked each time the form
  // is maximised, it may answer the frame rectangle to take (true) or leave
  // the maximise to the window manager (false). Empty: none.
  using TMaximizeQuery = std::function<bool(TRect& frame)>;
  void SetMaximizeQuery(TMaximizeQuery query) { maximize_query_ = std::move(query); }
  bool KeyPreview() const noexcept { return key_preview_; }
  void SetKeyPreview(bool value) noexcept { key_preview_ = value; }
  // The control that has (or gets, when the form is shown) the focus.
  TWinControl* ActiveControl() const noexcept { return active_control_; }
  void SetActiveControl(TWinControl* value);
  // The main menu component (the menu layer shows it over the client area).
  TComponent* Menu() const noexcept { return menu_; }
  void SetMenu(TComponent* value);
  const AnsiString& HelpFile() const noexcept { return help_file_; }
  void SetHelpFile(const AnsiString& value) { help_file_ = value; }
  TIcon* Icon() const noexcept { return icon_.get(); }
  void SetIcon(TIcon* value);
  bool Active() const;

  // Stored for form files.
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;
  bool Scaled = true;
  TDefaultMonitor DefaultMonitor = dmActiveForm;
  TPrintScale PrintScale = poProportional;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnPaint;

  // Raises OnCreate once (TApplication::CreateForm and form constructors).
  void DoCreate();

  // --- widget layer entry points ---
  // Focus moved to `control`: OnExit/OnEnter along both parent chains.
  void FocusControlChanged(TWinControl* control);
  // Enter and Escape for the default and cancel buttons; true when used.
  bool DialogKey(unsigned short key);
  // Renews the focus chain after tab order changes.
  void UpdateTabChain();
  void WindowActivated(bool active);
  // The window's close box.
  void CloseRequested();
  void PaintWidget(QPainter& painter) override;
  // The menu layer places its menu bar here (a QWidget, or nullptr).
  void SetMenuBarWidget(QWidget* bar);
  void LayoutWindow();
  // The window manager maximised the window (its maximise button): the
  // size query and the maximised-bounds hook may place it elsewhere.
  void MaximizeRequested();
  // The window moved or changed size: a placed maximised window whose frame
  // the window manager has changed since is placed again.
  void FrameMayHaveChanged();

  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  // The button that Enter clicks / Escape clicks (set by TButton).
  TButton* DefaultButton() const noexcept { return default_button_; }
  TButton* CancelButton() const noexcept { return cancel_button_; }
  void SetDefaultButton(TButton* button, bool value);
  void SetCancelButton(TButton* button, bool value);

 protected:
  TRect GetWidgetBounds() const override;
  void SetWidgetGeometry(int left, int top, int width, int height) override;
  void ApplyColor() override;
  AnsiString GetText() const override;
  void SetTextValue(const AnsiString& value) override;
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  void ApplyWindowFlags();
  void ApplyPosition();

 private:
  void CloseModal();
  void ShowWindow();
  void ApplyPlacedMaximized();
  // Maximises: in the place the program decides, else through the window
  // manager.
  void Maximize();
  // The frame the program decides for the maximised form (the size query's
  // answer on screen, then the maximised-bounds hook); false when the window
  // manager's maximise stands.
  bool ProgramMaximizedPlace(TRect& frame) const;

  QWidget* client_;
  QWidget* menu_bar_ = nullptr;
  TModalResult modal_result_ = mrNone;
  TFormState form_state_;
  TBorderStyle form_border_style_ = bsSizeable;
  TBorderIcons border_icons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  TFormStyle form_style_ = fsNormal;
  TWindowState window_state_ = wsNormal;
  bool key_preview_ = false;
  TWinControl* active_control_ = nullptr;
  TWinControl* focused_control_ = nullptr;
  TComponent* menu_ = nullptr;
  AnsiString help_file_;
  std::unique_ptr<TIcon> icon_;
  TButton* default_button_ = nullptr;
  TButton* cancel_button_ = nullptr;
  QEventLoop* modal_loop_ = nullptr;
  bool created_ = false;
  bool position_applied_ = false;
  bool tab_chain_dirty_ = true;
  // Placed maximised: the frame taken, the frame extents it was computed
  // with, and the window's own geometry (client area) before.
  bool placed_max_ = false;
  TRect placed_frame_;
  TRect placed_margins_;
  TRect placed_normal_;
  bool placed_normal_known_ = false;
  TMaximizeQuery maximize_query_;
};

// Where maximised forms go: the program may narrow the frame rectangle a
// form takes when maximised (screen pixels; the work area, or the place the
// form asked for, comes in), e.g. to keep a window of its own uncovered.
// Without a hook maximised forms take the work area as the window manager
// gives it.
using TMaximizedBoundsHook = std::function<void(const TCustomForm* form, TRect& frame)>;
void SetMaximizedBoundsHook(TMaximizedBoundsHook hook);
// The part of a maximised frame that is kept on screen: its intersection
// with the work area (a frame the design places partly off screen keeps its
// window's borders and caption buttons visible here).
TRect MaximizedFrameRect(const TRect& frame, const TRect& workArea);

// The menu layer's hook: shows `menu` (or none) as the form's menu bar.
using TFormMenuHook = void (*)(TCustomForm* form, TComponent* menu);
void SetFormMenuHook(TFormMenuHook hook);

class TForm : public TCustomForm {
  ZOT_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// ---------------------------------------------------------------------------
using TExceptionEvent = TEvent<void(TObject* Sender, Exception* E)>;
using THelpEvent = TEvent<bool(unsigned short Command, int Data, bool& CallHelp)>;

inline constexpr unsigned short HELP_CONTEXT = 1, HELP_QUIT = 2, HELP_INDEX = 3, HELP_CONTENTS = 3,
                                HELP_HELPONHELP = 4, HELP_SETINDEX = 5, HELP_CONTEXTPOPUP = 8,
                                HELP_KEY = 0x101, HELP_FINDER = 11;

class TApplication : public TComponent {
  ZOT_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  const AnsiString& Title() const noexcept { return title_; }
  void SetTitle(const AnsiString& value) { title_ = value; }
  // The program's path (cp1251).
  AnsiString ExeName() const;
  TCustomForm* MainForm() const noexcept { return main_form_; }
  // Creates a form of `cls` owned by the application, reads its registered
  // form file (if any), raises its OnCreate; the first form becomes MainForm.
  TCustomForm* CreateForm(TClass cls);
  template <class T>
  void CreateForm(T*& reference) {
    reference = static_cast<T*>(CreateForm(T::StaticClass()));
  }
  // Shows the main form and runs the message loop until Terminate.
  void Run();
  // Handles the pending events and returns.
  void ProcessMessages();
  // Waits for the next event and handles it.
  void HandleMessage();
  void Terminate();
  bool Terminated() const noexcept { return terminated_; }

  const AnsiString& HelpFile() const noexcept { return help_file_; }
  void SetHelpFile(const AnsiString& value) { help_file_ = value; }
  // Asks OnHelp; without a handler (and without a help viewer on this
  // platform) returns false.
  bool HelpCommand(unsigned short command, int data);
  bool HelpContext(int context) { return HelpCommand(HELP_CONTEXT, context); }

  // Call inside a catch block: hands the exception to OnException or shows
  // it (EAbort is silent).
  void HandleException(TObject* sender);
  void ShowException(Exception* e);
  // A message box over the active form; returns IDOK..IDNO.
  int MessageBox(const AnsiString& text, const AnsiString& caption, int flags);

  void BringToFront();
  void Minimize();
  void Restore();
  bool ShowMainForm = true;
  bool ShowHint = true;
  AnsiString Hint;

  TExceptionEvent OnException;
  THelpEvent OnHelp;
  TNotifyEvent OnIdle;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // The form layer's bookkeeping.
  void FormDestroyed(TCustomForm* form);
  void AddModalLoop(QEventLoop* loop);
  void RemoveModalLoop(QEventLoop* loop);

 private:
  AnsiString title_;
  AnsiString help_file_;
  TCustomForm* main_form_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
  std::vector<QEventLoop*> loops_;
};

// ---------------------------------------------------------------------------
class TScreen : public TComponent {
  ZOT_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  // Forms in activation order: the active form first.
  int FormCount() const noexcept { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const;  // "List index out of bounds (%d)"
  int CustomFormCount() const noexcept { return FormCount(); }
  TCustomForm* CustomForms(int index) const { return Forms(index); }
  TCustomForm* ActiveForm() const noexcept { return active_form_; }
  TCustomForm* ActiveCustomForm() const noexcept { return active_form_; }
  TWinControl* ActiveControl() const noexcept { return active_control_; }

  int Width() const;
  int Height() const;
  int DesktopWidth() const { return Width(); }
  int DesktopHeight() const { return Height(); }
  TRect WorkAreaRect() const;
  int WorkAreaLeft() const { return WorkAreaRect().Left; }
  int WorkAreaTop() const { return WorkAreaRect().Top; }
  int WorkAreaWidth() const { return WorkAreaRect().Width(); }
  int WorkAreaHeight() const { return WorkAreaRect().Height(); }
  int PixelsPerInch() const noexcept { return 96; }
  // The cursor over every window (crDefault: each control's own).
  TCursor Cursor() const noexcept { return cursor_; }
  void SetCursor(TCursor value);
  // The installed font families.
  TStrings* Fonts();

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

  // The form layer's bookkeeping.
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  void SetActiveControl(TWinControl* control);

 private:
  std::vector<TCustomForm*> forms_;
  TCustomForm* active_form_ = nullptr;
  TWinControl* active_control_ = nullptr;
  TCursor cursor_ = crDefault;
  std::unique_ptr<TStringList> fonts_;
};

extern TApplication* Application;
extern TScreen* Screen;

// Creates the QApplication (unless one exists), Application and Screen.
// Every program that makes components calls it first; without a display the
// offscreen platform serves. Component classes are not registered here: a
// program registers what its form files may name (RegisterVclClasses, or the
// macro run time's own list).
void InitApplication(int& argc, char** argv);
// Frees Application (and its forms), Screen, and the QApplication it made.
void DoneApplication();
// Makes sure Application exists (tools and tests that need no command line).
void EnsureApplication();

// Registers every component class of this layer for form files (idempotent).
void RegisterVclClasses();

// Form files of the program's own form classes, found by class name when
// TApplication::CreateForm builds such a form. The bytes are either form.
void RegisterFormResource(const AnsiString& className, std::string bytes);
// Reads the registered form file of the instance's class (or an ancestor's,
// up to but excluding `rootAncestor`); false when there is none.
bool InitInheritedComponent(TComponent* instance, TClass rootAncestor);

namespace rtl {
inline constexpr std::string_view kCannotShowModal = "Cannot make a visible window modal";
inline constexpr std::string_view kCannotFocusWindow = "Cannot focus a disabled or invisible window";
}  // namespace rtl
