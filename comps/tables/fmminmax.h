// TFmMinMax: a non-visual component a form carries to decide where the form
// goes when it is maximised. By default it fills the work area below the
// main window's bottom edge, so that the main window stays visible; the main
// window's form aligner (AlignUnderMain off) makes it cover the whole work
// area instead. The form's size query is answered through a window hook.
#pragma once

#include <memory>

#include "platform/packs/rx/rxwinhook.h"
#include "platform/rtl/component.h"

class TForm;

class TFmMinMax : public TComponent {
  ZOT_CLASS(TFmMinMax, TComponent)
 public:
  explicit TFmMinMax(TComponent* owner);
  ~TFmMinMax() override;

  bool Active() const noexcept { return active_; }
  // Stores the value, then attaches (true) or detaches (false) the hook.
  void SetActive(bool value);

  // Attaches the hook to the form (not while designing, only when the owner
  // is a form and Active is set).
  void SetHook();
  void ReleaseHook();
  bool Hooked() const noexcept { return hook_->Hooked(); }
  // The first TForm up the owner chain; nullptr when there is none.
  TForm* GetFormA() const;
  // True without a main form; otherwise AlignUnderMain of the first form
  // aligner (a component of class TFormsAligner) of the main form, true
  // when it has none.
  static bool FormsAlignerActive();
  // What the maximised geometry depends on now (work area, main form, the
  // form's border, the aligner).
  TUnderMainSituation Situation() const;
  // The hook's after-message handler: answers WM_GETMINMAXINFO while Active.
  void WndMessage(TObject* sender, TMessage& msg, bool& handled);

  TRxWindowHook* Hook() const noexcept { return hook_.get(); }
  // After the form has been read: SetHook.
  void Loaded() override;

 private:
  bool active_ = true;
  std::unique_ptr<TRxWindowHook> hook_;
};
