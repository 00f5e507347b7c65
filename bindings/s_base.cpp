// Macro bindings of the base classes (pictures, controls, collections, windowed controls,
// components, forms) and the object tests.
#include "bindings/s_base.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

// --- TPicture -------------------------------------------------------------

// bool LoadFromFile(string) / SaveToFile(string): guarded, false after a report.
void PictureLoad(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  // The last constructor argument is the number of macro arguments. It has to agree with the
  // parameter list of the method's row in kRows, here one "string".
  Call c(stack, sp, x, 1);
  auto* picture = c.Self<TPicture>();
  // The receiver and the file name are read before the guard starts, so an error in reading them
  // is not turned into false here; the guard covers only the loading.
  const AnsiString file = c.Str(0);
  c.Guard(
      [&] {
        picture->LoadFromFile(file);
        c.Return(true);
      },
      Variant(false));
}

// Works as PictureLoad does. The true result is set inside the guarded body, after the save, so it
// is reached only when SaveToFile has returned normally.
void PictureSave(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  auto* picture = c.Self<TPicture>();
  const AnsiString file = c.Str(0);
  c.Guard(
      [&] {
        picture->SaveToFile(file);
        c.Return(true);
      },
      Variant(false));
}

// --- TCustomForm ----------------------------------------------------------

// The running module's own form when `form` is that form.
bool IsModuleForm(const Call& c, const TCustomForm* form) {
  MModule* m = c.Module();
  // The order of the tests matters: a null module is ruled out before HasForm is asked, and
  // HasForm is asked before Form is read. If one of them fails the answer is false, and the form
  // callbacks below then do nothing.
  return m && m->HasForm() && m->Form == form;
}

void FormShow(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* form = c.Self<TCustomForm>();
  // A macro can show only the form of its own module, and not while that form runs modally.
  // Otherwise the call ends quietly, with no error raised and no result set.
  if (!IsModuleForm(c, form) || form->FormState().Contains(fsModal)) return;
  Variant none;
  // The host is asked to hide its splash before the form appears, and only after the test above,
  // so a refused call leaves the splash as it was. The call needs a place for an answer; `none` is
  // that place and is not read.
  c.CallHost(hsHideSplash, &none);
  form->Show();
}

// Has the same conditions as FormShow, but makes no host call. A form in its modal state is left
// alone; a macro ends such a run through the bound ModalResult or Close instead.
void FormHide(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* form = c.Self<TCustomForm>();
  if (!IsModuleForm(c, form) || form->FormState().Contains(fsModal)) return;
  form->Hide();
}

void FormShowModal(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  auto* form = c.Self<TCustomForm>();
  // The test here is Visible, not fsModal as in FormShow: the VCL refuses to make a form modal
  // that is already on screen. After a plain Show the macro has to call Hide first, or ShowModal
  // does nothing.
  if (!IsModuleForm(c, form) || form->Visible()) return;
  Variant none;
  c.CallHost(hsHideSplash, &none);
  // This call comes back only when the modal run has ended, so the macro waits here. The modal
  // result code becomes the macro's integer result.
  const int result = form->ShowModal();
  c.Return(result);
}

// --- Object tests ---------------------------------------------------------

// TComponent ToComponent(TObject): the argument itself once it passes.
void ToComponent(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  // Called for its class check alone; the object it yields is not needed, because the next line
  // passes on the argument's own value.
  c.Obj<TComponent>(0);
  c.Result() = c.Arg(0);
}

// The test that goes with ToComponent: it answers with a bool, so a macro can ask before it
// converts.
void IsComponent(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  c.Return(Passes<TComponent>(c.Arg(0)));
}

// TObject ToObject(string className, TObject): the walk of the class chain
// with exact names; no match raises the cast error naming both classes.
void ToObjectCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  const AnsiString name = c.Str(0);
  TObject* o = ObjectOf(c.Arg(1));
  // The null object has to be caught first, since the error below asks the object for its
  // ClassName. With no class to name, it gets the general cast error.
  if (!o) ThrowBadCast();
  if (!ClassChainHas(o, name)) ThrowBadCast2(o->ClassName(), name);
  c.Result() = c.Arg(1);
}

// Makes the same walk as ToObjectCb but returns its outcome instead of raising. For a string list
// object, "TStrings" gives true because it is an ancestor's name, while "tstrings" gives false
// because the case differs.
void IsObjectCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 2);
  const AnsiString name = c.Str(0);
  c.Return(ClassChainHas(ObjectOf(c.Arg(1)), name));
}

// True for the null object only (the integer 0); no class test.
void IsNullObject(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 1);
  // An object reference travels through the macro stack as an integer handle, so it can be
  // compared with 0 without finding the object.
  c.Return(c.Int(0) == 0);
}

// Each row ties a macro name to its result type, its parameter types and a callback. The type
// texts must match what the callback reads: "string,TObject" goes with a Call of two arguments. A
// property row with no setter, such as TCollection.Count, has a getter only. Methods with nothing
// to give back are declared "integer", and the lambdas for Add and Insert drop what the collection
// returns. The Font setter takes OrNil, so its object may be null.
const Row kRows[] = {
    // TPicture
    PropRow("TPicture.Graphic", "TGraphic", Get<TPicture, &TPicture::Graphic>),
    MethRow("TPicture.LoadFromFile", "bool", "string", PictureLoad),
    MethRow("TPicture.SaveToFile", "bool", "string", PictureSave),
    // TControl
    PropRow("TControl.Hint", "string", Get<TControl, &TControl::Hint>, Set<TControl, &TControl::SetHint>),
    PropRow("TControl.Enabled", "bool", Get<TControl, &TControl::Enabled>, Set<TControl, &TControl::SetEnabled>),
    PropRow("TControl.Left", "integer", Get<TControl, &TControl::Left>, Set<TControl, &TControl::SetLeft>),
    PropRow("TControl.Top", "integer", Get<TControl, &TControl::Top>, Set<TControl, &TControl::SetTop>),
    PropRow("TControl.Width", "integer", Get<TControl, &TControl::Width>, Set<TControl, &TControl::SetWidth>),
    PropRow("TControl.Height", "integer", Get<TControl, &TControl::Height>, Set<TControl, &TControl::SetHeight>),
    PropRow("TControl.ShowHint", "bool", Get<TControl, &TControl::ShowHint>, Set<TControl, &TControl::SetShowHint>),
    PropRow("TControl.Visible", "bool", Get<TControl, &TControl::Visible>, Set<TControl, &TControl::SetVisible>),
    MethRow("TControl.Invalidate", "integer", "", Action<TControl, &TControl::Invalidate>),
    MethRow("TControl.Update", "integer", "", Action<TControl, &TControl::Update>),
    MethRow("TControl.Refresh", "integer", "", Action<TControl, &TControl::Refresh>),
    // TCollection
    PropRow("TCollection.Count", "integer", Get<TCollection, &TCollection::Count>),
    MethRow("TCollection.Clear", "integer", "", Action<TCollection, &TCollection::Clear>),
    MethRow("TCollection.Add", "integer", "", Action<TCollection, [](TCollection* c) { c->Add(); }>),
    MethRow("TCollection.Insert", "integer", "integer",
            Method<TCollection, [](TCollection* c, int i) { c->Insert(i); }>),
    MethRow("TCollection.Delete", "integer", "integer",
            Method<TCollection, [](TCollection* c, int i) { c->Delete(i); }>),
    // TCollectionItem
    PropRow("TCollectionItem.ID", "integer", Get<TCollectionItem, &TCollectionItem::ID>),
    PropRow("TCollectionItem.Index", "integer", Get<TCollectionItem, &TCollectionItem::Index>,
            Set<TCollectionItem, &TCollectionItem::SetIndex>),
    // TWinControl
    PropRow("TWinControl.HelpContext", "integer", Get<TWinControl, &TControl::HelpContext>,
            Set<TWinControl, &TControl::SetHelpContext>),
    MethRow("TWinControl.Focused", "bool", "", Method<TWinControl, [](TWinControl* w) { return w->Focused(); }>),
    MethRow("TWinControl.SetFocus", "integer", "", Action<TWinControl, &TWinControl::SetFocus>),
    // TComponent
    PropRow("TComponent.Name", "string", Get<TComponent, &TComponent::Name>),
    PropRow("TComponent.Tag", "integer", Get<TComponent, &TComponent::Tag>, Set<TComponent, &TComponent::SetTag>),
    // TCustomForm
    PropRow("TCustomForm.ModalResult", "integer", Get<TCustomForm, &TCustomForm::ModalResult>,
            Set<TCustomForm, &TCustomForm::SetModalResult>),
    PropRow("TCustomForm.HelpFile", "string", Get<TCustomForm, &TCustomForm::HelpFile>,
            Set<TCustomForm, &TCustomForm::SetHelpFile>),
    PropRow("TCustomForm.Caption", "string", Get<TCustomForm, &TControl::Caption>,
            Set<TCustomForm, &TControl::SetCaption>),
    PropRow("TCustomForm.Font", "TFont", Get<TCustomForm, &TControl::Font>,
            Set<TCustomForm, [](TCustomForm* f, OrNil<TFont> v) { f->SetFont(v.Object); }>),
    PropRow("TCustomForm.WindowState", "integer", Get<TCustomForm, &TCustomForm::WindowState>,
            Set<TCustomForm, &TCustomForm::SetWindowState>),
    MethRow("TCustomForm.Close", "integer", "", Action<TCustomForm, &TCustomForm::Close>),
    MethRow("TCustomForm.Show", "integer", "", FormShow),
    MethRow("TCustomForm.ShowModal", "integer", "", FormShowModal),
    MethRow("TCustomForm.Hide", "integer", "", FormHide),
    MethRow("TCustomForm.IsActiveControl", "bool", "TWinControl",
            Method<TCustomForm, [](TCustomForm* f, TWinControl* w) { return f->ActiveControl() == w; }>),
    // Object tests
    FuncRow("ToComponent", "TComponent", "TObject", ToComponent),
    FuncRow("IsComponent", "bool", "TObject", IsComponent),
    FuncRow("ToObject", "TObject", "string,TObject", ToObjectCb),
    FuncRow("IsObject", "bool", "string,TObject", IsObjectCb),
    FuncRow("IsNullObject", "bool", "TObject", IsNullObject),
};

}  // namespace

// Adds the whole table whatever the flag's value is. kRows lies in the unnamed namespace, so the
// other binding files can use the same name for their own tables.
void RegisterBaseBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
