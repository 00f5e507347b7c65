// The form size hook: attaching the window hook and answering the size query.
#include "comps/tables/fmminmax.h"

#include "platform/rtl/classinfo.h"
#include "platform/vcl/forms.h"

// Decides a form's maximised size at the moment Windows asks for it. Loading the component or
// switching it on attaches the window hook to the owning form. Messages the hook reports reach
// WndMessage, which picks out the size query, gathers the geometry through Situation and hands
// both to UnderMainMaxInfo. No geometry is kept between queries, so a moved or resized main window
// counts at the next one.
ZOT_CLASS_INFO(TFmMinMax) { c.Property("Active", &TFmMinMax::Active, &TFmMinMax::SetActive); }

TFmMinMax::TFmMinMax(TComponent* owner) : TComponent(owner), hook_(std::make_unique<TRxWindowHook>(nullptr)) {
  hook_->AfterMessage = [this](TObject* sender, TMessage& msg, bool& handled) { WndMessage(sender, msg, handled); };
}

TFmMinMax::~TFmMinMax() {
  // SetHook attaches nothing while designing, so there is nothing to detach then.
  if (!ComponentState().Contains(csDesigning)) ReleaseHook();
}

void TFmMinMax::Loaded() {
  TComponent::Loaded();
  SetHook();
}

void TFmMinMax::SetActive(bool value) {
  active_ = value;
  if (value) SetHook();
  else ReleaseHook();
}

void TFmMinMax::SetHook() {
  // active_ starts as true, so a form that never sets the property is still hooked once Loaded
  // runs.
  if (ComponentState().Contains(csDesigning) || !dynamic_cast<TCustomForm*>(Owner()) || !active_) return;
  hook_->SetWinControl(GetFormA());
  hook_->SetActive(true);
}

void TFmMinMax::ReleaseHook() { hook_->SetActive(false); }

TForm* TFmMinMax::GetFormA() const {
  for (TComponent* c = Owner(); c; c = c->Owner())
    if (auto* f = dynamic_cast<TForm*>(c)) return f;
  return nullptr;
}

bool TFmMinMax::FormsAlignerActive() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return true;
  // The aligner lives with the main window's controls; it is found by its
  // class and read through its published property, as a form file sets it.
  for (int i = 0; i < main->ComponentCount(); ++i) {
    TComponent* c = main->Components(i);
    if (!c->InheritsFromName("TFormsAligner")) continue;
    const TPropInfo* p = c->ClassType()->FindProperty("AlignUnderMain");
    // The first aligner decides even if others follow, and one without a readable property counts
    // as false.
    return p && p->Get ? p->Get(c).AsBoolean() : false;
  }
  return true;
}

TUnderMainSituation TFmMinMax::Situation() const {
  TUnderMainSituation s;
  s.WorkArea = Screen ? Screen->WorkAreaRect() : Rect(0, 0, 0, 0);
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  TForm* form = GetFormA();
  s.HasMainForm = main != nullptr;
  s.HasForm = form != nullptr;
  s.IsMainForm = form && form == main;
  s.BorderNone = form && form->BorderStyle() == bsNone;
  s.MainTop = main ? main->Top() : 0;
  s.MainHeight = main ? main->Height() : 0;
  s.AlignUnderMain = FormsAlignerActive();
  return s;
}

void TFmMinMax::WndMessage(TObject* /*sender*/, TMessage& msg, bool& /*handled*/) {
  if (!active_ || msg.Msg != WM_GETMINMAXINFO || !msg.LParam) return;
  auto* info = reinterpret_cast<TMinMaxInfo*>(msg.LParam);
  // When UnderMainMaxInfo returns false, msg.Result stays as the earlier handling left it.
  if (UnderMainMaxInfo(Situation(), *info)) msg.Result = 1;
}
