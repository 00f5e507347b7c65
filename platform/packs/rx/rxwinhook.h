// TRxWindowHook: watches a window's messages for its owner. On this platform
// the one message that matters, the size query a window answers before it
// is maximised (WM_GETMINMAXINFO), is raised from the form's maximise (its
// size query, TCustomForm::SetMaximizeQuery): the handlers may change the
// maximised position and size, which the form then takes. The geometry rule
// of the forms that maximise under the main window is a pure function
// beside it.
#pragma once

#include <cstdint>

#include "platform/rtl/component.h"
#include "platform/vcl/graphics.h"

class TWinControl;

inline constexpr unsigned WM_GETMINMAXINFO = 0x24;

struct TMinMaxInfo {
  TPoint ptReserved;
  TPoint ptMaxSize;
  TPoint ptMaxPosition;
  TPoint ptMinTrackSize;
  TPoint ptMaxTrackSize;
};

// A window message; for WM_GETMINMAXINFO LParam points to a TMinMaxInfo.
struct TMessage {
  unsigned Msg = 0;
  std::intptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// Not published: a message record has no macro or form-file form.
using THookMessageEvent = TEvent<void(TObject* Sender, TMessage& Msg, bool& Handled)>;

class TRxWindowHook : public TComponent {
  ZOT_CLASS(TRxWindowHook, TComponent)
 public:
  explicit TRxWindowHook(TComponent* owner);
  ~TRxWindowHook() override;

  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  // The watched window (a form); nullptr: none.
  TWinControl* WinControl() const noexcept { return control_; }
  void SetWinControl(TWinControl* value);
  void HookControl() { SetActive(true); }
  void UnhookControl() { SetActive(false); }
  bool Hooked() const noexcept { return attached_; }

  // Before and after the window's own handling of a message.
  THookMessageEvent BeforeMessage;
  THookMessageEvent AfterMessage;

  // Sends a message through the handlers as the window would (the filter
  // and tests); returns the message's result.
  std::intptr_t Dispatch(TMessage& msg);
  // The size query with the window's defaults: the work area with the frame
  // (4 pixels) outside it, in screen pixels. A changed answer is the frame
  // rectangle the form takes (true); false leaves the maximise as it is.
  bool QueryMaximized(TRect& frame);

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Attach();
  void Detach();
  bool active_ = false;
  TWinControl* control_ = nullptr;
  bool attached_ = false;
};

// What the maximised position of a form under the main window depends on.
struct TUnderMainSituation {
  TRect WorkArea;            // the screen's work area
  bool HasMainForm = true;   // the application has a main form
  bool HasForm = true;       // the hook's component sits on a form
  bool IsMainForm = false;   // that form is the main form
  bool BorderNone = false;   // that form's BorderStyle is bsNone
  int MainTop = 0;           // the main form's Top and Height
  int MainHeight = 0;
  bool AlignUnderMain = true;  // the main form's aligner (true without one)
};

// Fills the maximised size and position of `info` for a form that
// maximises under the main window: at y = the main form's bottom, x = -D,
// width = WA width + W, height = WA height + D - main bottom (D = 4, W = 8
// with a frame; 0 without). With AlignUnderMain off the form covers the
// whole work area with its frame outside. Returns false and leaves `info`
// as it was when there is no main form, no form, or the form is the main
// form (only while aligning under the main form).
bool UnderMainMaxInfo(const TUnderMainSituation& s, TMinMaxInfo& info);
