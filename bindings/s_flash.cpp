// Macro bindings of the Flash movie control. Every callback reports its own
// failures: the message goes to the host (hsKeepError) and the call yields
// its failure value (-1, false or the empty string).
#include "bindings/s_flash.h"

#include "bindings/bindkit.h"
#include "bindings/s_utils_env.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/mmodule.h"
#include "platform/os/paths.h"
#include "platform/packs/flash/flash.h"

using namespace bind;

namespace {

// A method of `argc` arguments: the object is tested first (outside the
// guard), then `body` runs guarded with `failure` as the failure value.
template <class F>
void Guarded(Variant* stack, std::int32_t* sp, TExtraParams* x, int argc, const Variant& failure, F&& body) {
  Call c(stack, sp, x, argc);
  TFlash* flash = c.Self<TFlash>();
  c.Guard([&] { body(c, flash); }, failure);
}

void TotalFramesGet(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  TFlash* flash = p.Self<TFlash>();
  try {
    p.Value() = Variant::FromInteger(flash->GetDispatchProperty(TFlash::DISPID_TOTALFRAMES).AsInteger());
  } catch (const Exception& e) {
    ReportFailure(x, e.Message);
    p.Value() = Variant::FromInteger(-1);
  }
}

void IsPlaying(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 0, Variant(false), [](const Call& c, TFlash* f) { c.Return(f->IsPlaying()); });
}

template <void (TFlash::*Op)()>
void Command(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 0, Variant(false), [](const Call& c, TFlash* f) {
    (f->*Op)();
    c.Return(true);
  });
}

template <int (TFlash::*Op)() const>
void Number(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 0, Variant::FromInteger(-1), [](const Call& c, TFlash* f) { c.Return((f->*Op)()); });
}

void GotoFrame(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 1, Variant(false), [](const Call& c, TFlash* f) {
    f->GotoFrame(c.Int(0));
    c.Return(true);
  });
}

void SetVariable(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 2, Variant(false), [](const Call& c, TFlash* f) {
    f->SetVariable(c.Str(0), c.Str(1));
    c.Return(true);
  });
}

void GetVariable(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 1, Variant(AnsiString()),
          [](const Call& c, TFlash* f) { c.Return(f->GetVariable(c.Str(0))); });
}

// LoadMovie(path): a bare file name is taken from the running module's
// directory; the file is fetched from the shared store when the task asks
// (a failed fetch does not stop the load); the movie is loaded stopped.
void LoadMovie(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Guarded(stack, sp, x, 1, Variant(false), [](const Call& c, TFlash* f) {
    AnsiString path = c.Str(0);
    if (ExtractFilePath(path).empty() && c.Module()) path = NormalDir(ExtractFilePath(c.Module()->FileName)) + path;
    f->SetDispatchProperty(TFlash::DISPID_MOVIE, Variant(AnsiString(" ")));
    if (TUtilityEnvironment* env = UtilityEnvironment()) (void)env->Fetch(TLorsPolicy::IfNecessary, path);
    f->SetDispatchProperty(TFlash::DISPID_MOVIE, Variant(path));
    f->SetDispatchProperty(TFlash::DISPID_PLAYING, Variant(false));
    c.Return(true);
  });
}

const Row kRows[] = {
    PropRow("TFlash.TotalFrames", "integer", TotalFramesGet),
    MethRow("TFlash.IsPlaying", "bool", "", IsPlaying),
    MethRow("TFlash.Play", "bool", "", Command<&TFlash::Play>),
    MethRow("TFlash.Stop", "bool", "", Command<&TFlash::Stop>),
    MethRow("TFlash.Back", "bool", "", Command<&TFlash::Back>),
    MethRow("TFlash.Forward", "bool", "", Command<&TFlash::Forward>),
    MethRow("TFlash.Rewind", "bool", "", Command<&TFlash::Rewind>),
    MethRow("TFlash.CurrentFrame", "integer", "", Number<&TFlash::CurrentFrame>),
    MethRow("TFlash.GotoFrame", "bool", "integer", GotoFrame),
    MethRow("TFlash.FlashVersion", "integer", "", Number<&TFlash::FlashVersion>),
    MethRow("TFlash.LoadMovie", "bool", "string", LoadMovie),
    MethRow("TFlash.SetVariable", "bool", "string,string", SetVariable),
    MethRow("TFlash.GetVariable", "string", "string", GetVariable),
};

}  // namespace

void RegisterFlashBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
