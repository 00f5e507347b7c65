// Form placement over an ini file or the registry store. An event filter on
// the form's window restores on the first show and saves when the window is
// hidden (closing hides it), so no form event handler is taken over.
#include "platform/packs/rx/placemnt.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

namespace rx {

// The two stores behind one face.
class TPlacementStore {
 public:
  // OpenStore hands stores out through a unique_ptr to this class, so deletion needs the virtual
  // destructor to reach the ini or registry member.
  virtual ~TPlacementStore() = default;
  virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) = 0;
  virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) = 0;
  virtual bool SectionExists(const AnsiString& section) = 0;
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int def) {
    // Integers travel as text. A missing or non-numeric entry gives def, since the empty string
    // does not parse as a number.
    return StrToIntDef(ReadString(section, ident, ""), def);
  }
  void WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
  }
};

namespace {

class IniStore : public TPlacementStore {
 public:
  explicit IniStore(const AnsiString& name) : ini_(name) {}
  AnsiString ReadString(const AnsiString& s, const AnsiString& i, const AnsiString& d) override {
    return ini_.ReadString(s, i, d);
  }
  void WriteString(const AnsiString& s, const AnsiString& i, const AnsiString& v) override { ini_.WriteString(s, i, v); }
  bool SectionExists(const AnsiString& s) override { return ini_.SectionExists(s); }

 private:
  TIniFile ini_;
};

class RegStore : public TPlacementStore {
 public:
  explicit RegStore(const AnsiString& name) : reg_(name) {}
  AnsiString ReadString(const AnsiString& s, const AnsiString& i, const AnsiString& d) override {
    return reg_.ReadString(s, i, d);
  }
  void WriteString(const AnsiString& s, const AnsiString& i, const AnsiString& v) override { reg_.WriteString(s, i, v); }
  bool SectionExists(const AnsiString& s) override {
    TStringList names;
    reg_.ReadSection(s, &names);
    // A key without values counts as missing: the section exists only if ReadSection returns at
    // least one name.
    return names.Count() > 0;
  }

 private:
  TRegIniFile reg_;
};

}  // namespace

// Turns Qt window events into calls on the placement: Show leads to the restore, Hide to the save.
// It holds a plain pointer and has no QObject parent, so ~TFormPlacement must delete it.
class PlacementFilter : public QObject {
 public:
  explicit PlacementFilter(TFormPlacement* owner) : owner_(owner) {}
  bool eventFilter(QObject*, QEvent* event) override {
    try {
      if (event->type() == QEvent::Show) owner_->FormShown();
      else if (event->type() == QEvent::Hide) owner_->FormHidden();
    } catch (...) {
      // A settings file that cannot be written must not break the window.
    }
    // Returning false lets the event go on to the window; the filter only watches.
    return false;
  }

 private:
  TFormPlacement* owner_;
};

}  // namespace rx

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TWinMinMaxInfo) {
  c.Property("MaxPosLeft", &TWinMinMaxInfo::MaxPosLeft);
  c.Property("MaxPosTop", &TWinMinMaxInfo::MaxPosTop);
  c.Property("MaxSizeHeight", &TWinMinMaxInfo::MaxSizeHeight);
  c.Property("MaxSizeWidth", &TWinMinMaxInfo::MaxSizeWidth);
  c.Property("MaxTrackHeight", &TWinMinMaxInfo::MaxTrackHeight);
  c.Property("MaxTrackWidth", &TWinMinMaxInfo::MaxTrackWidth);
  c.Property("MinTrackHeight", &TWinMinMaxInfo::MinTrackHeight);
  c.Property("MinTrackWidth", &TWinMinMaxInfo::MinTrackWidth);
}

void TWinMinMaxInfo::Assign(TPersistent* source) {
  auto* s = ObjectAs<TWinMinMaxInfo>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  MaxPosLeft = s->MaxPosLeft;
  MaxPosTop = s->MaxPosTop;
  MaxSizeHeight = s->MaxSizeHeight;
  MaxSizeWidth = s->MaxSizeWidth;
  MaxTrackHeight = s->MaxTrackHeight;
  MaxTrackWidth = s->MaxTrackWidth;
  MinTrackHeight = s->MinTrackHeight;
  MinTrackWidth = s->MinTrackWidth;
}

ZOT_CLASS_INFO(TFormPlacement) {
  c.Property("Active", &TFormPlacement::Active);
  c.Property("IniFileName", &TFormPlacement::IniFileName, &TFormPlacement::SetIniFileName);
  c.Property("IniSection", &TFormPlacement::IniSection, &TFormPlacement::SetIniSection);
  c.Property("MinMaxInfo", &TFormPlacement::MinMaxInfo, &TFormPlacement::SetMinMaxInfo);
  c.Property("Options", &TFormPlacement::Options);
  c.Property("PreventResize", &TFormPlacement::PreventResize);
  c.Property("UseRegistry", &TFormPlacement::UseRegistry);
  c.Property("Version", &TFormPlacement::Version);
  c.Event("OnSavePlacement", &TFormPlacement::OnSavePlacement);
  c.Event("OnRestorePlacement", &TFormPlacement::OnRestorePlacement);
}

TFormPlacement::TFormPlacement(TComponent* owner) : TComponent(owner) {
  // While the owner is still loading, hooking waits for Loaded, when streamed properties such as
  // MinMaxInfo are in place. A component created in code hooks at once.
  if (!(owner && (owner->ComponentState().Contains(csLoading)))) Hook();
}

TFormPlacement::~TFormPlacement() {
  if (filter_) {
    if (TCustomForm* f = Form()) f->Widget()->removeEventFilter(filter_);
    delete filter_;
  }
}

TCustomForm* TFormPlacement::Form() const {
  // Walks up the owners, so a placement inside a nested component finds the nearest enclosing
  // form. The result is null when there is none, and callers check for that.
  for (TComponent* o = Owner(); o; o = o->Owner())
    if (auto* f = ObjectAs<TCustomForm>(o)) return f;
  return nullptr;
}

AnsiString TFormPlacement::IniSection() const {
  if (!ini_section_.empty()) return ini_section_;
  TCustomForm* f = Form();
  if (!f) return "";
  // The fallback order is the section set, the form's name, then its class name. Unnamed forms of
  // one class thus share a section.
  return f->Name().empty() ? f->ClassName() : f->Name();
}

void TFormPlacement::Loaded() {
  TComponent::Loaded();
  Hook();
}

void TFormPlacement::Hook() {
  // Both the constructor and Loaded can get here; an existing filter means the work is done, so no
  // second one is installed.
  if (filter_) return;
  TCustomForm* f = Form();
  if (!f || ComponentState().Contains(csDesigning)) return;
  filter_ = new rx::PlacementFilter(this);
  f->Widget()->installEventFilter(filter_);
  TSizeConstraints* c = f->Constraints();
  // Zero means "not set" and leaves the form's own constraint alone.
  if (min_max_->MinTrackWidth) c->MinWidth = min_max_->MinTrackWidth;
  if (min_max_->MinTrackHeight) c->MinHeight = min_max_->MinTrackHeight;
  if (min_max_->MaxTrackWidth) c->MaxWidth = min_max_->MaxTrackWidth;
  if (min_max_->MaxTrackHeight) c->MaxHeight = min_max_->MaxTrackHeight;
}

std::unique_ptr<rx::TPlacementStore> TFormPlacement::OpenStore() {
  AnsiString name = ini_file_name_;
  if (name.empty()) {
    // A program "demo.exe" gives "demo.INI", without a directory. The registry store is opened
    // under the same name.
    AnsiString exe = Application ? ExtractFileName(Application->ExeName()) : AnsiString("zot");
    name = ChangeFileExt(exe, ".INI");
  }
  if (UseRegistry) return std::make_unique<rx::RegStore>(name);
  return std::make_unique<rx::IniStore>(name);
}

void TFormPlacement::FormShown() {
  // The flag restored_ pairs the two handlers: a show restores once, the next hide saves and
  // clears the flag, and a later show restores again.
  if (!Active || restored_) return;
  RestoreFormPlacement();
  // Set only after the restore has returned. If it throws, the flag stays false and the next hide
  // does not overwrite the stored placement. A restore that finds no section still sets it, so the
  // first hide can save.
  restored_ = true;
}

void TFormPlacement::FormHidden() {
  if (!Active || !restored_) return;
  SaveFormPlacement();
  restored_ = false;
}

void TFormPlacement::SaveFormPlacement() {
  TCustomForm* f = Form();
  if (!f) return;
  auto store = OpenStore();
  AnsiString section = IniSection();
  TWindowState state = f->WindowState();
  store->WriteInteger(section, "FormVersion", Version);
  store->WriteInteger(section, "State", state == wsMaximized ? 2 : 0);
  // The bounds of a maximized or minimized window are not written, so the last normal rectangle
  // stays in the store and can be restored beneath the maximized state.
  if (state == wsNormal) {
    store->WriteInteger(section, "Left", f->Left());
    store->WriteInteger(section, "Top", f->Top());
    store->WriteInteger(section, "Width", f->Width());
    store->WriteInteger(section, "Height", f->Height());
    store->WriteInteger(section, "PixelsPerInch", f->PixelsPerInch);
  }
  SaveProperties(*store, section);
  if (OnSavePlacement) OnSavePlacement(this);
}

void TFormPlacement::RestoreFormPlacement() {
  TCustomForm* f = Form();
  if (!f) return;
  auto store = OpenStore();
  AnsiString section = IniSection();
  if (!store->SectionExists(section)) return;
  // A section saved under another Version is ignored as a whole, stored properties included. A
  // missing FormVersion reads as 0 and so matches only Version 0.
  if (store->ReadInteger(section, "FormVersion", 0) != Version) return;
  // A form never saved in its normal state has no Left entry; its bounds then stay as they are.
  if (Options.Contains(fpPosition) && !store->ReadString(section, "Left", "").empty()) {
    int left = store->ReadInteger(section, "Left", f->Left());
    int top = store->ReadInteger(section, "Top", f->Top());
    int width = f->Width(), height = f->Height();
    bool sizeable = f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSizeToolWin;
    // Forms with a fixed border, or with PreventResize set, take only the stored position and keep
    // their present size.
    if (sizeable && !PreventResize) {
      width = store->ReadInteger(section, "Width", width);
      height = store->ReadInteger(section, "Height", height);
    }
    // A setting such as poScreenCenter would place the form automatically when shown, undoing the
    // stored bounds, so it is switched off first.
    f->SetPosition(poDesigned);
    f->SetBounds(left, top, width, height);
  }
  // Comes after SetBounds, so that the stored rectangle is the one the window returns to from
  // maximized.
  if (Options.Contains(fpState) && store->ReadInteger(section, "State", 0) == 2) f->SetWindowState(wsMaximized);
  RestoreProperties(*store, section);
  if (OnRestorePlacement) OnRestorePlacement(this);
}

// The base class stores nothing beyond the placement. TFormStorage has its own versions, which
// keep properties and values in the same section.
void TFormPlacement::SaveProperties(rx::TPlacementStore&, const AnsiString&) {}
void TFormPlacement::RestoreProperties(rx::TPlacementStore&, const AnsiString&) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TStoredValue) {
  c.Property("Name", &TStoredValue::Name);
  c.Property("Value", &TStoredValue::Value);
  c.Property("KeyString", &TStoredValue::KeyString);
}

ZOT_CLASS_INFO(TStoredValues) {}

int TStoredValues::IndexOf(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(Items(i)->Name, name) == 0) return i;
  return -1;
}

TStoredValue* TStoredValues::FindValue(const AnsiString& name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : Items(i);
}

ZOT_CLASS_INFO(TFormStorage) {
  c.Property("StoredProps", &TFormStorage::StoredProps, &TFormStorage::SetStoredProps);
  c.Property("StoredValues", &TFormStorage::StoredValues, &TFormStorage::SetStoredValues);
}

TFormStorage::TFormStorage(TComponent* owner)
    : TFormPlacement(owner), stored_props_(std::make_unique<TStringList>()),
      stored_values_(std::make_unique<TStoredValues>()) {}

TFormStorage::~TFormStorage() = default;

// The contents are assigned into the storage's own list; the object passed in is not taken over.
void TFormStorage::SetStoredProps(TStrings* value) { stored_props_->Assign(value); }
void TFormStorage::SetStoredValues(TStoredValues* value) { stored_values_->Assign(value); }

TObject* TFormStorage::FindStoredObject(const AnsiString& name) const {
  TCustomForm* f = Form();
  if (!f) return nullptr;
  // The form is tested first because FindComponent searches the components it owns, not the form
  // itself.
  if (AnsiCompareText(name, f->Name()) == 0) return f;
  return f->FindComponent(name);
}

namespace {

// "Edit1.Text" → component "Edit1", property "Text", key "Edit1_Text".
bool SplitStored(const AnsiString& line, AnsiString& comp, AnsiString& prop) {
  // Splits at the last dot, so "Frame1.Edit1.Text" gives "Frame1.Edit1" and "Text". Lines with no
  // dot, or with nothing before or after it, are refused.
  std::size_t dot = line.rfind('.');
  if (dot == AnsiString::npos || dot == 0 || dot + 1 == line.size()) return false;
  comp = line.substr(0, dot);
  prop = line.substr(dot + 1);
  return true;
}

}  // namespace

void TFormStorage::SaveProperties(rx::TPlacementStore& store, const AnsiString& section) {
  for (int i = 0; i < stored_props_->Count(); ++i) {
    AnsiString comp, prop;
    if (!SplitStored(stored_props_->Strings(i), comp, prop)) continue;
    TObject* obj = FindStoredObject(comp);
    const TPropInfo* pi = obj ? obj->ClassType()->FindProperty(prop) : nullptr;
    if (!pi) continue;
    AnsiString key = comp + "_" + prop;
    if (pi->Kind == tkClass) {
      auto* list = ObjectAs<TStrings>(pi->GetObject(obj));
      if (!list) continue;
      // Two lines in Memo1.Lines become Memo1_Lines.Count = 2, Memo1_Lines.Item0 and
      // Memo1_Lines.Item1. When a list shrinks, higher items may remain in the store, but the
      // count keeps them from being read.
      store.WriteInteger(section, key + ".Count", list->Count());
      for (int k = 0; k < list->Count(); ++k) store.WriteString(section, key + ".Item" + IntToStr(k), list->Strings(k));
    } else {
      store.WriteString(section, key, VarToStr(pi->Get(obj)));
    }
  }
  for (int i = 0; i < stored_values_->Count(); ++i) {
    TStoredValue* v = stored_values_->Items(i);
    // These names share the section with placement keys such as Left and State, so they must
    // differ from those.
    if (!v->Name.empty()) store.WriteString(section, v->Name, VarToStr(v->Value));
  }
}

void TFormStorage::RestoreProperties(rx::TPlacementStore& store, const AnsiString& section) {
  for (int i = 0; i < stored_props_->Count(); ++i) {
    AnsiString comp, prop;
    if (!SplitStored(stored_props_->Strings(i), comp, prop)) continue;
    TObject* obj = FindStoredObject(comp);
    const TPropInfo* pi = obj ? obj->ClassType()->FindProperty(prop) : nullptr;
    if (!pi) continue;
    AnsiString key = comp + "_" + prop;
    // The try sits inside the loop so that one failing property does not stop the rest from being
    // restored.
    try {
      if (pi->Kind == tkClass) {
        auto* list = ObjectAs<TStrings>(pi->GetObject(obj));
        // The default -1 tells a list that was never saved from one saved empty: a count of 0
        // clears the list, -1 leaves it alone.
        int n = store.ReadInteger(section, key + ".Count", -1);
        if (!list || n < 0) continue;
        list->BeginUpdate();
        list->Clear();
        for (int k = 0; k < n; ++k) list->Add(store.ReadString(section, key + ".Item" + IntToStr(k), ""));
        list->EndUpdate();
      } else if (pi->Set) {
        // The "\x01" default does the same for text: a saved empty string is set on the property,
        // while an absent key leaves the property unchanged.
        AnsiString text = store.ReadString(section, key, "\x01");
        if (text == "\x01") continue;
        pi->Set(obj, Variant(text));
      }
    } catch (const Exception&) {
      // A stored value that no longer fits its property keeps the property as it is.
    }
  }
  for (int i = 0; i < stored_values_->Count(); ++i) {
    TStoredValue* v = stored_values_->Items(i);
    if (v->Name.empty()) continue;
    AnsiString text = store.ReadString(section, v->Name, "\x01");
    // A restored value is text whatever type was saved: the number 5 comes back as "5". An absent
    // key keeps the current value.
    if (text != "\x01") v->Value = Variant(text);
  }
}
