// Loading, binding and freeing the form of a macro module. A small link
// component inside the form forgets the form in its module when the form is
// freed by anyone else (a macro, or the application at exit), so the module
// never keeps a dangling form.
#include "macro/forms/moduleform.h"

#include <memory>

#include "macro/forms/compilerform.h"
#include "macro/forms/formreader.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/component.h"

namespace {

// Lives inside a module's form; its destruction (with the form) clears the
// module's reference to that form.
class TModuleFormLink : public TComponent {
  ZOT_CLASS(TModuleFormLink, TComponent)
 public:
  explicit TModuleFormLink(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TModuleFormLink() override {
    if (module && form && module->Form == form) module->Form = nullptr;
  }
  MModule* module = nullptr;
  TForm* form = nullptr;
};

TModuleFormLink* LinkOf(TComponent* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* link = ObjectAs<TModuleFormLink>(form->Components(i))) return link;
  return nullptr;
}

// True when the application still owns `form` under the name it was loaded with.
bool ApplicationOwns(TComponent* form, const AnsiString& name) {
  if (!Application) return false;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (Application->Components(i) == form) return form->Name() == name;
  return false;
}

// Unbinds every published event of the object.
void ClearEvents(TObject* object) {
  for (const TEventInfo* event : object->ClassType()->AllEvents())
    if (event->SetHandler) event->SetHandler(object, nullptr);
}

AnsiString FilePartOf(const AnsiString& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == AnsiString::npos ? path : path.substr(slash + 1);
}

}  // namespace

ZOT_CLASS_INFO(TModuleFormLink) {}

void InstallModuleFormLoader() {
  MModule::FormLoader = LoadModuleForm;
  MModule::FormFreer = FreeModuleForm;
  CompilerFormDeclarer = CompilerDeclareForm;
}

void LoadModuleForm(MModule& module) {
  module.FormName.clear();
  if (!module.HasFormFile) return;
  module.Methods.clear();

  // Reading: a failure here frees the form again.
  EnsureApplication();
  auto form = std::make_unique<TForm>(Application);
  // Construction ends here, as for any form made in code: the form file's
  // Visible then shows it once it is read. No macro handler is bound yet.
  form->DoCreate();
  if (MModuleList::FetchIfNecessary) MModuleList::FetchIfNecessary(module.FormFileName);
  ReadFormFile(module.FormFileName, form.get(), module.Methods);
  module.FormName = form->Name();
  TForm* f = form.release();
  module.Form = f;
  auto* link = new TModuleFormLink(f);  // owned by the form
  link->module = &module;
  link->form = f;

  // Binding: a failure from here on leaves the form to the module's clean-up.
  MModule* m = &module;
  f->OnClose = [m](TObject* sender, TCloseAction& action) { ModuleFormClose(*m, sender, action); };
  if (!f->HelpFile().empty()) f->SetHelpFile(ModuleDirOfPath(module.FileName) + FilePartOf(f->HelpFile()));
  // The components of the form file; the adapters that binding adds to the
  // form are not among them.
  std::vector<TComponent*> components;
  for (int i = 0; i < f->ComponentCount(); ++i)
    if (f->Components(i) != link) components.push_back(f->Components(i));
  if (module.runner) module.runner->CallModuleNotify(&module, f);
  module.BindFormEvents(f, f);
  for (TComponent* component : components) {
    if (module.runner) module.runner->CallModuleNotify(&module, component);
    module.BindFormEvents(component, f);
  }
  BindFormComponents(module);
}

void FreeModuleForm(MModule& module) {
  TForm* form = module.Form;
  module.Form = nullptr;
  if (!form) return;
  TModuleFormLink* link = LinkOf(form);
  if (!ApplicationOwns(form, module.FormName)) {
    // Someone else owns the form now: it outlives the module and must not
    // report to it.
    if (link) link->module = nullptr;
    return;
  }
  // The module's code is going: no macro handler may run while the form and
  // its controls are destroyed (OnDestroy, focus and hide events).
  ClearEvents(form);
  for (int i = 0; i < form->ComponentCount(); ++i) ClearEvents(form->Components(i));
  delete form;
}

void BindFormComponents(MModule& module) {
  for (std::size_t slot = 1; slot < module.ComponentFlags.size(); ++slot) {
    if (!module.ComponentFlags[slot]) continue;
    const AnsiString& name = module.ComponentNames[slot];
    TComponent* object = nullptr;
    if (static_cast<std::int32_t>(slot) == module.FormSlot) object = module.Form;
    else if (module.Form) object = module.Form->FindComponent(name);
    if (!object) module.RaiseLoadError(Rres::Fmt(Rres::inter_vars, {name.empty() ? AnsiString("No name") : name}));
    module.GlobalObjects[slot] = object;
    module.Globals[slot] = ObjectToVariant(object);
  }
}

void ModuleFormClose(MModule& module, TObject*, TCloseAction& action) {
  action = caHide;
  if (module.NotifyTarget) module.NotifyTarget->ModuleFormClosed(&module);
}
