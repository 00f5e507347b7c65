// TReader and TWriter over the form-file tree, the resource-stream helpers,
// the converters between the text and binary forms, and the registry of the
// program's own form files. Components are marked loading while read,
// references resolve after the whole tree, Loaded runs last.
#include "platform/vcl/filer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/rtl/collection.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/readparent.h"

namespace {

// Marked noreturn so that a branch can end with this call and needs neither a break nor a return
// value; the default case of ToVariant depends on it.
[[noreturn]] void PropertyValueError() { throw EReadError(AnsiString(rtl::kInvalidPropertyValue)); }

// Cuts at every dot and keeps empty pieces: "Font.Size" gives "Font" and "Size", and an empty path
// gives one empty piece. The result is never empty, so callers use parts[0] and parts.back()
// without a check.
std::vector<AnsiString> SplitPath(const AnsiString& path) {
  std::vector<AnsiString> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start));
    if (dot == AnsiString::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A form value as a Variant, for properties that take any value.
Variant ToVariant(const TFormValue& v) {
  switch (v.Type) {
    case vaInt8: case vaInt16: case vaInt32:
      // The three small integer types become an int; vaInt64 alone keeps the wide type, so that
      // large values are not cut.
      return Variant(static_cast<int>(v.Int));
    case vaInt64:
      return Variant(static_cast<long long>(v.Int));
    case vaExtended: case vaDouble: case vaSingle:
      return Variant(static_cast<double>(v.Float));
    case vaDate:
      return Variant::FromDate(static_cast<double>(v.Float));
    case vaCurrency:
      // The amount is carried as a raw integer in Int, not in Float, so it is rebuilt without a
      // floating-point step.
      return Variant::FromCurrency(Currency::FromRaw(v.Int));
    case vaString: case vaLString: case vaWString: case vaUTF8String:
      return Variant(v.AsAnsi());
    case vaIdent: case vaBinary:
      return Variant(v.Str);
    case vaTrue: return Variant(true);
    case vaFalse: return Variant(false);
    case vaNull: return Variant::Null();
    case vaNil: return Variant();
    // Each element is converted by the same function, so a list inside a list becomes an array
    // inside an array. One element that cannot be converted fails the whole list.
    case vaList: {
      std::vector<Variant> items;
      for (const auto& e : v.List) items.push_back(ToVariant(e));
      return VarArrayOf(std::span<const Variant>(items.data(), items.size()));
    }
    // Sets and collections end up here too. A set needs its enumeration to turn names into bits
    // and a collection needs an object to fill, so SetValue deals with both before it would call
    // this.
    default:
      PropertyValueError();
  }
}

// Properties the class library's designer streams for its own standard
// classes that mean nothing here (layout the designer keeps for itself,
// styling and touch settings of later library versions). They are read and
// ignored when the class has no property of that name; a dotted name is
// matched by its first part ("Margins.Left"). The list is in form-files.md.
struct DesignerProperty {
  const char* base;  // the class that streams it (and its descendants)
  const char* name;
};
constexpr DesignerProperty kDesignerProperties[] = {
    {"TControl", "ExplicitLeft"},        {"TControl", "ExplicitTop"},    {"TControl", "ExplicitWidth"},
    {"TControl", "ExplicitHeight"},      {"TControl", "IsControl"},      {"TControl", "DesignSize"},
    {"TControl", "AlignWithMargins"},    {"TControl", "Margins"},        {"TControl", "CustomHint"},
    {"TControl", "ParentCustomHint"},    {"TControl", "StyleElements"},  {"TControl", "Touch"},
    {"TControl", "ParentDoubleBuffered"}, {"TControl", "DoubleBuffered"},
    {"TWinControl", "Padding"},          {"TWinControl", "ParentBackground"},
    {"TCustomForm", "AutoSize"},         {"TCustomForm", "GlassFrame"},  {"TCustomForm", "ScreenSnap"},
    {"TCustomForm", "SnapBuffer"},
    {"TCustomRichEdit", "HideScrollBars"},
};

// Both the name, ignoring case, and the class must match. "GlassFrame" is skipped on a form, but
// on a control that is not a form it is still reported as an unknown property.
bool IsDesignerProperty(const TObject* obj, const AnsiString& first) {
  for (const DesignerProperty& d : kDesignerProperties)
    if (SameText(first, d.name) && obj->InheritsFromName(d.base)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
TReader::TReader(TStream& stream) {
  // The length of the object is known only after it has been parsed, so everything left in the
  // stream is read first and the surplus given back below.
  AnsiString bytes = stream.ReadAll();
  std::size_t pos = 0;
  // Taken after ReadAll, hence the subtraction: at position 500 after 400 bytes, the start was
  // 100. If the object used 150 of them, the stream is set to 250, right behind it, and whatever
  // follows can be read next.
  std::int64_t start = stream.Position() - static_cast<std::int64_t>(bytes.size());
  tree_ = formfile::ReadBinary(bytes, pos);
  stream.SetPosition(start + static_cast<std::int64_t>(pos));
}

TReader::TReader(TFormObject tree) : tree_(std::move(tree)) {}

TReader::~TReader() = default;

// Gives out the name's place in MethodNames counted from 1, because 0 stands for no handler when
// events are written. TWriter::MethodName turns the code back into the name if it is given the
// same list. A name met twice is added twice and gets two codes.
int TReader::FindMethod(TComponent*, const AnsiString& methodName) {
  MethodNames.push_back(methodName);
  return static_cast<int>(MethodNames.size());
}

// Searches the forms on the screen, leaving out the root being read so that it does not clash with
// its own name. Without a Screen nothing is found, and UniqueRootName then returns the name
// unchanged.
TComponent* TReader::FindGlobalComponent(const AnsiString& name) {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f != root_ && SameText(f->Name(), name)) return f;
  }
  return nullptr;
}

AnsiString TReader::UniqueRootName(const AnsiString& name) {
  // Two forms of one form file on the screen get Form1, Form1_1, Form1_2...
  AnsiString candidate = name;
  // The number is added to the original name and not to the last candidate, so the third form
  // becomes Form1_2 and not Form1_1_2.
  for (int i = 1; FindGlobalComponent(candidate); ++i) candidate = name + "_" + std::to_string(i);
  return candidate;
}

// Fills the given root, or creates one from the class named in the tree when root is null; the
// caller gets the new object. If reading the tree fails, a root created here is deleted, while a
// caller's root is kept with whatever had been read into it.
TComponent* TReader::ReadRootComponent(TComponent* root) {
  bool created = false;
  if (!root) {
    TClass cls = FindClass(tree_.ClassName);
    root = ObjectAs<TComponent>(cls->Create(nullptr));
    if (!root) throw EReadError(AnsiString(rtl::kInvalidImage));
    created = true;
  }
  root_ = root;
  loaded_.clear();
  fixups_.clear();
  try {
    // Both states are set before the name and the properties, so that setters called during the
    // read can tell that the component is not complete yet.
    root->IncludeState(csLoading);
    root->IncludeState(csReading);
    loaded_.push_back(root);
    if (!tree_.Name.empty() && !SameText(root->Name(), tree_.Name)) root->SetName(UniqueRootName(tree_.Name));
    ReadProperties(root, tree_.Properties);
    ReadChildren(root, tree_);
    ResolveFixups();
  } catch (...) {
    // Components in a caller's root outlive the failed read, so they must not stay marked as
    // loading. Loaded is not called for them.
    for (TComponent* c : loaded_) {
      c->ExcludeState(csReading);
      c->ExcludeState(csLoading);
    }
    loaded_.clear();
    // Has to come after the loop above, which still touches the root and the components it owns.
    if (created) delete root;
    root_ = nullptr;
    throw;
  }
  // A separate pass, so that when the first Loaded runs, no component of this tree is still marked
  // as reading. csLoading is not cleared here.
  for (TComponent* c : loaded_) c->ExcludeState(csReading);
  // The list is moved out so that the reader holds none of these pointers while Loaded runs. The
  // order is that of the file, with the root first and each parent before its children.
  std::vector<TComponent*> loaded = std::move(loaded_);
  loaded_.clear();
  for (TComponent* c : loaded) c->Loaded();
  return root;
}

namespace {

// A local static is built on first use, so classes can be registered from static initialisers in
// other source files, whatever order those run in.
std::vector<std::pair<TClass, TReadParentAttach>>& ReadParents() {
  static std::vector<std::pair<TClass, TReadParentAttach>> entries;
  return entries;
}

}  // namespace

// Keeps one entry per class: registering a class again replaces its function, so the last
// registration counts.
void RegisterReadParent(TClass childClass, TReadParentAttach attach) {
  for (auto& e : ReadParents())
    if (e.first == childClass) {
      e.second = attach;
      return;
    }
  ReadParents().emplace_back(childClass, attach);
}

// Climbs from the child's own class towards the root of the hierarchy, so the entry of the nearest
// ancestor wins over a more general one. ReadChildren ignores a false result and leaves such a
// component without a parent.
bool AttachReadParent(TComponent* child, TComponent* parent) {
  for (TClass k = child->ClassType(); k; k = k->Parent)
    for (const auto& e : ReadParents())
      if (e.first == k) {
        e.second(child, parent);
        return true;
      }
  return false;
}

// Reads the children in file order and calls itself for their children, so a component and its
// properties are finished before anything nested in it is created.
void TReader::ReadChildren(TComponent* parent, const TFormObject& object) {
  // The root owns what is read, unless the parent control names another owner, as TNotebook does
  // by returning itself.
  TComponent* owner = root_;
  if (auto* ctl = ObjectAs<TControl>(parent))
    if (TComponent* o = ctl->GetChildOwner()) owner = o;
  for (const TFormObject& child : object.Children) {
    TComponent* c = nullptr;
    if (child.Flags & ffInherited) {
      // An inherited object is not created: an ancestor's form file must have made it already, and
      // the properties here are laid over it. If it is missing, the read fails.
      c = owner->FindComponent(child.Name);
      if (!c) throw EReadError(Format(rtl::kAncestorNotFound, {child.Name}));
      c->IncludeState(csLoading);
      c->IncludeState(csReading);
      loaded_.push_back(c);
      ReadProperties(c, child.Properties);
      ReadChildren(c, child);
      continue;
    }
    TClass cls = FindClass(child.ClassName);
    // The class must be a component that can be created with an owner. This check is what makes
    // the static_cast below valid.
    if (!cls->InheritsFrom(TComponent::StaticClass()) || !cls->CreateWithOwner)
      throw EReadError(AnsiString(rtl::kInvalidImage));
    // Everything from this index on belongs to this child's subtree, so the handler below knows
    // which entries to undo.
    std::size_t mark = loaded_.size();
    c = static_cast<TComponent*>(cls->Create(owner));
    try {
      c->IncludeState(csLoading);
      c->IncludeState(csReading);
      loaded_.push_back(c);
      // The name comes first because error messages and references use it, then the parent, so
      // that property setters already find the component in its place.
      if (!child.Name.empty()) c->SetName(child.Name);
      if (auto* ctl = ObjectAs<TControl>(c)) ctl->SetParentComponent(parent);
      else if (auto* item = ObjectAs<TMenuItem>(c)) item->SetParentComponent(parent);
      else if (auto* action = ObjectAs<TContainedAction>(c)) action->SetParentComponent(parent);
      else AttachReadParent(c, parent);
      ReadProperties(c, child.Properties);
      ReadChildren(c, child);
    } catch (...) {
      // The broken component goes, with the controls inside it; components
      // read into other owners stay as they are.
      for (std::size_t i = mark; i < loaded_.size(); ++i) {
        loaded_[i]->ExcludeState(csReading);
        loaded_[i]->ExcludeState(csLoading);
      }
      // The entries go before the delete; otherwise the handlers further out, which walk the same
      // list, would touch freed components.
      loaded_.resize(mark);
      delete c;
      throw;
    }
  }
}

void TReader::ReadProperties(TComponent* component, const std::vector<TFormProperty>& props) {
  // Used in error messages and in the records for ResolveFixups. A component without a name is
  // reported by its class name.
  current_component_ = component->Name().empty() ? component->ClassName() : component->Name();
  for (const TFormProperty& p : props) {
    try {
      SetProperty(component, p.Name, p.Value);
    } catch (const EClassNotFound&) {
      // Passed on unwrapped, so that a caller can still tell a missing class from a bad value.
      // Other exceptions become an EReadError that names the component and the property.
      throw;
    } catch (const Exception& e) {
      throw EReadError(Format(rtl::kPropertyException, {current_component_, AnsiString("."), p.Name, e.Message}));
    }
  }
}

// Follows the path to the object that holds the last part. For "Font.Size" the loop moves from the
// component to its Font object, and then "Size" is looked up there.
void TReader::SetProperty(TObject* instance, const AnsiString& path, const TFormValue& value) {
  std::vector<AnsiString> parts = SplitPath(path);
  TObject* obj = instance;
  // The real properties and events are asked first, so a class that does have a property of a
  // listed name gets its value.
  if (!obj->ClassType()->FindProperty(parts[0]) && !obj->ClassType()->FindEvent(parts[0]) &&
      IsDesignerProperty(obj, parts[0]))
    return;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const TPropInfo* pi = obj->ClassType()->FindProperty(parts[i]);
    if (!pi) throw EReadError(Format(rtl::kUnknownProperty, {path}));
    if (pi->Kind != tkClass) throw EReadError(AnsiString(rtl::kInvalidPropertyPath));
    // Each step needs an object that exists already; the reader does not create sub-objects on the
    // way.
    obj = pi->GetObject(obj);
    if (!obj) throw EReadError(AnsiString(rtl::kInvalidPropertyPath));
  }
  const AnsiString& last = parts.back();
  TClass cls = obj->ClassType();
  if (const TEventInfo* ev = cls->FindEvent(last)) {
    if (value.Type == vaNil || value.Type == vaNull) {
      ev->SetHandler(obj, nullptr);
    } else if (value.Type == vaIdent || value.IsString()) {
      AnsiString name = value.AsAnsi();
      // The form file knows the handler just by name, so the event receives the number from
      // FindMethod and not a function.
      ev->SetCode(obj, FindMethod(root_, name));
    } else {
      PropertyValueError();
    }
    return;
  }
  const TPropInfo* pi = cls->FindProperty(last);
  if (!pi) {
    // Non-visual components keep their place on the designer's form as
    // Left and Top; at run time it means nothing.
    if (parts.size() == 1 && (SameText(last, "Left") || SameText(last, "Top")) && value.IsInteger() &&
        ObjectAs<TComponent>(obj) && !ObjectAs<TControl>(obj))
      return;
    throw EReadError(Format(rtl::kUnknownProperty, {path}));
  }
  SetValue(obj, *pi, value, path);
}

// Converts the value to the kind the property expects and calls its setter. A value of the wrong
// type raises an error before the setter is called, so the property keeps its old value.
void TReader::SetValue(TObject* obj, const TPropInfo& pi, const TFormValue& v, const AnsiString& path) {
  if (pi.Kind == tkClass) {
    if (v.Type == vaCollection) {
      // A collection is filled in place, which is why this branch comes before the test for a
      // setter.
      auto* coll = ObjectAs<TCollection>(pi.GetObject(obj));
      if (!coll) PropertyValueError();
      coll->BeginUpdate();
      try {
        // The items in the file replace those already there, so reading over an inherited
        // collection does not add to it.
        coll->Clear();
        for (const TFormCollectionItem& item : v.Items) {
          TCollectionItem* it = coll->Add();
          for (const TFormProperty& p : item.Properties) SetProperty(it, p.Name, p.Value);
        }
      } catch (...) {
        // EndUpdate has to match BeginUpdate on failure as well, or the collection would stay in
        // its updating state.
        coll->EndUpdate();
        throw;
      }
      coll->EndUpdate();
      return;
    }
    if (!pi.Set) throw EReadError(AnsiString(rtl::kReadOnlyProperty));
    if (v.Type == vaNil) {
      pi.Set(obj, Variant(0));
      return;
    }
    if (v.Type == vaIdent && pi.PropClass && pi.PropClass->InheritsFrom(TComponent::StaticClass())) {
      // The component named may come later in the file, so the reference is only noted here. The
      // record keeps bare pointers to the object and the property, and both must still exist when
      // ResolveFixups runs.
      fixups_.push_back({obj, &pi, v.Str, current_component_ + "." + path});
      return;
    }
    PropertyValueError();
  }
  if (!pi.Set) throw EReadError(AnsiString(rtl::kReadOnlyProperty));
  Variant value;
  switch (pi.Kind) {
    case tkInteger:
    case tkInt64:
      if (v.IsInteger()) {
        // A value stored as vaInt64 stays wide even for a plain integer property, so nothing is
        // cut off before the setter sees it.
        value = pi.Kind == tkInt64 || v.Type == vaInt64 ? Variant(static_cast<long long>(v.Int))
                                                          : Variant(static_cast<int>(v.Int));
      } else if (v.Type == vaIdent) {
        int n = 0;
        // A named constant is translated by the function registered for the property's type name;
        // without such a function, or for a name it does not know, the value is refused.
        TIdentToInt map = FindIdentToInt(pi.TypeName);
        if (!map || !map(v.Str, n)) PropertyValueError();
        value = Variant(n);
      } else if (pi.TypeName == "Char" && v.IsString() && v.AsAnsi().size() == 1) {
        // The cast to unsigned char keeps characters above 127 positive: byte 0xE9 gives 233 and
        // not -23.
        value = Variant(static_cast<int>(static_cast<unsigned char>(v.AsAnsi()[0])));
      } else {
        PropertyValueError();
      }
      break;
    case tkChar:
    case tkWChar:
      if (v.IsString() && v.AsAnsi().size() == 1) value = Variant(v.AsAnsi());
      else if (v.IsInteger() && v.Int >= 0 && v.Int < 256) value = Variant(AnsiString(1, static_cast<char>(v.Int)));
      else PropertyValueError();
      break;
    case tkEnumeration:
      if (!pi.EnumType) {  // Boolean
        if (v.Type == vaTrue) value = Variant(true);
        else if (v.Type == vaFalse) value = Variant(false);
        else PropertyValueError();
      } else {
        int n = 0;
        // Enumerations are accepted by name only; a number in the file is an error, even if it
        // matches a member.
        if (v.Type != vaIdent || !pi.EnumType->ValueOf(v.Str, n)) PropertyValueError();
        value = Variant(n);
      }
      break;
    case tkFloat:
      // Whole numbers are accepted too, since a value such as 2 may have been stored as an
      // integer.
      if (!v.IsInteger() && !v.IsFloat()) PropertyValueError();
      value = pi.TypeName == "TDateTime" ? Variant::FromDate(static_cast<double>(v.AsFloat()))
                                         : Variant(static_cast<double>(v.AsFloat()));
      break;
    case tkString:
    case tkLString:
    case tkWString:
      if (v.IsString()) value = Variant(v.AsAnsi());
      else if (v.Type == vaBinary) value = Variant(v.Str);
      else PropertyValueError();
      break;
    case tkSet: {
      if (v.Type != vaSet || !pi.EnumType) PropertyValueError();
      std::uint64_t mask = 0;
      for (const AnsiString& name : v.Set) {
        int n = 0;
        // Each member takes one bit of a 64-bit mask, so its value must lie between 0 and 63; a
        // larger shift would be undefined.
        if (!pi.EnumType->ValueOf(name, n) || n < 0 || n > 63) PropertyValueError();
        mask |= std::uint64_t{1} << n;
      }
      // Members with the values 0 and 3 give 1 + 8 = 9, which fits an int. With bit 31 or a higher
      // one set, the mask needs the wide type.
      value = mask <= 0x7FFFFFFF ? Variant(static_cast<int>(mask)) : Variant(static_cast<long long>(mask));
      break;
    }
    default:
      value = ToVariant(v);
      break;
  }
  pi.Set(obj, value);
}

// The first part is tried as the root, then as a component of the root, then as another form, so a
// component here hides a form of the same name. The rest is followed by ownership: "Data1.Table1"
// finds form Data1, then its component Table1. The result is null if a step fails.
TComponent* TReader::ResolveReference(const AnsiString& name) {
  std::vector<AnsiString> parts = SplitPath(name);
  TComponent* c = nullptr;
  if (SameText(parts[0], root_->Name())) c = root_;
  else if (TComponent* own = root_->FindComponent(parts[0])) c = own;
  else c = FindGlobalComponent(parts[0]);
  for (std::size_t i = 1; c && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
  return c;
}

void TReader::ResolveFixups() {
  for (const Fixup& f : fixups_) {
    TComponent* c = ResolveReference(f.name);
    if (!c) {
      // Not an error: the reference is listed as "Form1.Edit1.Source=Name", as one example, and
      // the property is left untouched, so a caller can see what is open.
      UnresolvedReferences.push_back(f.where + "=" + f.name);
      continue;
    }
    try {
      f.prop->Set(f.instance, ObjectToVariant(c));
    } catch (const Exception& e) {
      // The place was noted in full when the reference was met, so the parts for the separator and
      // the property name are left empty.
      throw EReadError(Format(rtl::kPropertyException, {f.where, AnsiString(), AnsiString(), e.Message}));
    }
  }
  fixups_.clear();
}

// ---------------------------------------------------------------------------
TWriter::TWriter(std::vector<AnsiString> methodNames) : method_names_(std::move(methodNames)) {}

TWriter::~TWriter() = default;

// The counterpart of FindMethod, with codes counted from 1. A code outside the list gives an empty
// name, and WriteProperties then leaves the event out.
AnsiString TWriter::MethodName(TObject*, const TEventInfo&, int code) {
  if (code >= 1 && code <= static_cast<int>(method_names_.size()))
    return method_names_[static_cast<std::size_t>(code - 1)];
  return AnsiString();
}

// Creates one sample instance per class and keeps it for the whole write. A class that cannot be
// created is remembered as null, so it is not tried again.
TObject* TWriter::DefaultsOf(TClass cls) {
  auto it = defaults_.find(cls);
  if (it != defaults_.end()) return it->second;
  TObject* d = nullptr;
  if (cls->CreateWithOwner || cls->CreateDefault) {
    d = cls->Create(nullptr);
    owned_defaults_.emplace_back(d);
  }
  defaults_[cls] = d;
  return d;
}

// Builds the name that ResolveReference can follow: the bare name for the root and what it owns,
// and "Owner.Name" for a component of another owner.
AnsiString TWriter::ReferenceName(TComponent* c) const {
  if (c == root_) return c->Name();
  if (c->Owner() == root_) return c->Name();
  if (c->Owner()) return c->Owner()->Name() + "." + c->Name();
  return c->Name();
}

namespace {

// The form value of a property's current value; false when it has none.
bool ValueOf(const TPropInfo& pi, const Variant& v, TFormValue& out) {
  switch (pi.Kind) {
    case tkInteger:
    case tkInt64: {
      std::int64_t n = v.AsInt64();
      AnsiString ident;
      TIntToIdent map = FindIntToIdent(pi.TypeName);
      // The range is tested before the cast, so a wide value cannot be cut down to a number that
      // happens to have a name. A value without a name is written as a number.
      if (map && n >= INT32_MIN && n <= INT32_MAX && map(static_cast<int>(n), ident)) out = TFormValue::Ident(ident);
      else out = TFormValue::Integer(n);
      return true;
    }
    case tkChar:
    case tkWChar:
      out = TFormValue::String(v.AsString());
      return true;
    case tkEnumeration:
      if (!pi.EnumType) {
        out = TFormValue::Boolean(v.AsBoolean());
      } else {
        AnsiString name = pi.EnumType->NameOf(v.AsInteger());
        // A value that matches no member cannot be written by name, so the property is left out.
        if (name.empty()) return false;
        out = TFormValue::Ident(name);
      }
      return true;
    case tkFloat:
      out.Type = pi.TypeName == "TDateTime" ? vaDate : vaExtended;
      out.Float = v.AsDouble();
      return true;
    case tkString:
    case tkLString:
    case tkWString:
      if (pi.TypeName == "Binary") {
        out.Type = vaBinary;
        out.Str = v.AsString();
      } else {
        out = TFormValue::String(v.AsString());
      }
      return true;
    case tkSet: {
      if (!pi.EnumType) return false;
      std::uint64_t mask = static_cast<std::uint64_t>(v.AsInt64());
      out.Type = vaSet;
      // A mask of 9 has bits 0 and 3 set and gives the names of those two members. Bits that no
      // member stands for are dropped.
      for (const auto& m : pi.EnumType->Members)
        if (m.Value >= 0 && m.Value < 64 && (mask >> m.Value) & 1) out.Set.push_back(m.Name);
      return true;
    }
    default:
      return false;
  }
}

// Properties the class library does not store: the name is in the object's
// header, a font's Size is its Height again, a form keeps its client size.
bool IsNotStored(TObject* instance, const AnsiString& name) {
  if (name == "Name") return ObjectAs<TComponent>(instance) != nullptr;
  if (name == "Size") return ObjectAs<TFont>(instance) != nullptr;
  if (name == "Width" || name == "Height") return ObjectAs<TCustomForm>(instance) != nullptr;
  return false;
}

// While a control takes the value from its parent, writing it would only repeat the parent's.
// Without a parent there is nothing to take it from, so the value is written.
bool IsParentInherited(TObject* instance, const AnsiString& name) {
  auto* c = ObjectAs<TControl>(instance);
  if (!c || !c->Parent()) return false;
  if (name == "Color") return c->ParentColor();
  if (name == "Font") return c->ParentFont();
  if (name == "ShowHint") return c->ParentShowHint();
  return false;
}

}  // namespace

// Adds to out what differs from defaults. Sub-objects are flattened through prefix, so a font's
// colour becomes "Font.Color" of the same component. With defaults null, every value that can be
// written is kept except an empty string.
void TWriter::WriteProperties(TObject* obj, TObject* defaults, const AnsiString& prefix,
                              std::vector<TFormProperty>& out) {
  TClass cls = obj->ClassType();
  for (const TPropInfo* pi : cls->AllProperties(true)) {
    if (IsParentInherited(obj, pi->Name) || IsNotStored(obj, pi->Name)) continue;
    AnsiString name = prefix + pi->Name;
    if (pi->Kind == tkClass) {
      TObject* value = pi->GetObject(obj);
      if (pi->PropClass && pi->PropClass->InheritsFrom(TComponent::StaticClass())) {
        // A component reference is written as a name, not as a nested object, since the component
        // has its own entry where it is owned. A null reference is left out without a look at the
        // default.
        if (value && pi->Set) out.push_back({name, TFormValue::Ident(ReferenceName(static_cast<TComponent*>(value)))});
        continue;
      }
      if (!value) continue;
      TObject* def = defaults ? pi->GetObject(defaults) : nullptr;
      if (auto* coll = ObjectAs<TCollection>(value)) {
        if (coll->Count() == 0) continue;
        TFormValue v;
        v.Type = vaCollection;
        TCollection scratch(coll->ItemClass());
        // Items are compared with a fresh item from a temporary collection. If the item class
        // cannot create one, they are written as if they had no defaults.
        TCollectionItem* defItem = coll->ItemClass()->CreateInCollection ? scratch.Add() : nullptr;
        for (int i = 0; i < coll->Count(); ++i) {
          TFormCollectionItem item;
          WriteProperties(coll->Items(i), defItem, AnsiString(), item.Properties);
          // An item equal to the default is still added, with no properties, so that the number
          // and order of items survive.
          v.Items.push_back(std::move(item));
        }
        out.push_back({name, std::move(v)});
        continue;
      }
      if (auto* strings = ObjectAs<TStrings>(value)) {
        // A list of strings is written whole or not at all: it is not compared with the default,
        // and an empty one leaves no trace.
        if (strings->Count() == 0) continue;
        TFormValue v;
        v.Type = vaList;
        for (int i = 0; i < strings->Count(); ++i) v.List.push_back(TFormValue::String(strings->Strings(i)));
        out.push_back({name + ".Strings", std::move(v)});
        continue;
      }
      // Needs no setter on the property itself, because the reader changes the sub-object in
      // place.
      WriteProperties(value, def, name + ".", out);
      continue;
    }
    if (!pi->Set) continue;
    TFormValue v;
    if (!ValueOf(*pi, pi->Get(obj), v)) continue;
    if (defaults) {
      TFormValue d;
      // Values are compared in their form-file shape, so two values that would be written alike
      // count as equal.
      if (ValueOf(*pi, pi->Get(defaults), d) && d == v) continue;
    } else if (v.Type == vaString && v.Str.empty()) {
      continue;
    }
    out.push_back({name, std::move(v)});
  }
  for (const TEventInfo* ev : cls->AllEvents()) {
    int code = ev->GetCode(obj);
    if (code == 0) continue;
    AnsiString handler = MethodName(obj, *ev, code);
    if (!handler.empty()) out.push_back({prefix + ev->Name, TFormValue::Ident(handler)});
  }
}

TFormObject TWriter::WriteComponent(TComponent* c) {
  TFormObject o;
  o.ClassName = c->ClassName();
  o.Name = c->Name();
  // Other components are compared with a new instance of their own class; the root is handled
  // separately below.
  TObject* defaults = c == root_ ? nullptr : DefaultsOf(c->ClassType());
  if (c == root_) {
    // The root compares with a plain instance of its nearest creatable class.
    for (TClass k = c->ClassType(); k && !defaults; k = k->Parent)
      if (k->CreateWithOwner) defaults = DefaultsOf(k);
  }
  WriteProperties(c, defaults, AnsiString(), o.Properties);
  WriteChildren(c, o);
  return o;
}

void TWriter::WriteChildren(TComponent* component, TFormObject& out) {
  // Components without a parent, such as a timer, are reached here through the root. Those with a
  // parent are left to that parent, so that they are not written twice.
  if (component == root_) {
    for (int i = 0; i < root_->ComponentCount(); ++i) {
      TComponent* c = root_->Components(i);
      if (!c->HasParent() || !c->GetParentComponent()) out.Children.push_back(WriteComponent(c));
    }
  }
  // Menus hold their items, items their subitems, action lists their actions.
  const TMenuItem* items = nullptr;
  if (auto* menu = ObjectAs<TMenu>(component)) items = menu->Items();
  else if (auto* item = ObjectAs<TMenuItem>(component)) items = item;
  // Items owned by something other than the root are not part of this form file and are passed
  // over.
  if (items)
    for (int i = 0; i < items->Count(); ++i)
      if (items->Items(i)->Owner() == root_) out.Children.push_back(WriteComponent(items->Items(i)));
  if (auto* list = ObjectAs<TCustomActionList>(component))
    for (int i = 0; i < list->ActionCount(); ++i)
      if (list->Actions(i)->Owner() == root_) out.Children.push_back(WriteComponent(list->Actions(i)));
  auto* wc = ObjectAs<TWinControl>(component);
  if (!wc) return;
  // The same choice of owner as in ReadChildren, so that what is written for a container is
  // created under the same owner when read back.
  TComponent* owner = wc->GetChildOwner() ? wc->GetChildOwner() : root_;
  for (int i = 0; i < wc->ControlCount(); ++i) {
    TControl* c = wc->Controls(i);
    if (c->Owner() == owner) out.Children.push_back(WriteComponent(c));
  }
}

TFormObject TWriter::WriteRootComponent(TComponent* root) {
  root_ = root;
  TFormObject o = WriteComponent(root);
  // Both go together, since defaults_ holds bare pointers to the instances that owned_defaults_
  // deletes. The next write starts with new samples.
  owned_defaults_.clear();
  defaults_.clear();
  return o;
}

// ---------------------------------------------------------------------------
void ReadResHeader(TStream& stream) {
  std::int64_t start = stream.Position();
  char header[80] = {};
  // The header's length is not known in advance, so a block is read that usually runs into the
  // data. The stream is then moved back to the first byte after the header.
  int n = stream.Read(header, 79);
  std::size_t pos = 0;
  formfile::SkipResourceHeader(std::string_view(header, static_cast<std::size_t>(n)), pos);
  stream.SetPosition(start + static_cast<std::int64_t>(pos));
}

// The header has to be skipped first, because TReader expects the form data at the current
// position. With a null instance the component is created and handed to the caller.
TComponent* ReadComponentRes(TStream& stream, TComponent* instance) {
  ReadResHeader(stream);
  TReader reader(stream);
  return reader.ReadRootComponent(instance);
}

TComponent* ReadComponentResFile(const AnsiString& fileName, TComponent* instance) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  return ReadComponentRes(f, instance);
}

void WriteComponentRes(TStream& stream, TComponent* instance) {
  TWriter writer;
  // The flag asks for the resource header that ReadComponentRes skips; ObjectTextToBinary passes
  // false and writes the bare object.
  stream.WriteBytes(formfile::WriteBinary(writer.WriteRootComponent(instance), true));
}

void WriteComponentResFile(const AnsiString& fileName, TComponent* instance) {
  TFileStream f(fileName, fmCreate);
  WriteComponentRes(f, instance);
}

TComponent* ReadFormData(std::string_view bytes, TComponent* root) {
  TReader reader(formfile::ReadAny(bytes));
  return reader.ReadRootComponent(root);
}

std::string ComponentToText(TComponent* root) {
  TWriter writer;
  return formfile::WriteText(writer.WriteRootComponent(root));
}

// Leaves the input right after the object it converted, so objects stored one after another can be
// converted by repeated calls.
void ObjectBinaryToText(TStream& input, TStream& output) {
  std::int64_t start = input.Position();
  AnsiString bytes = input.ReadAll();
  std::size_t pos = 0;
  TFormObject tree = formfile::ReadBinary(bytes, pos);
  input.SetPosition(start + static_cast<std::int64_t>(pos));
  output.WriteBytes(formfile::WriteText(tree));
}

// Takes all the remaining input as the text of one object, unlike ObjectBinaryToText, which stops
// at the object's end.
void ObjectTextToBinary(TStream& input, TStream& output) {
  output.WriteBytes(formfile::WriteBinary(formfile::ReadText(input.ReadAll()), false));
}

void ObjectResourceToText(TStream& input, TStream& output) {
  ReadResHeader(input);
  ObjectBinaryToText(input, output);
}

void ObjectTextToResource(TStream& input, TStream& output) {
  output.WriteBytes(formfile::WriteBinary(formfile::ReadText(input.ReadAll()), true));
}

// ---------------------------------------------------------------------------
namespace {

// A local static, so that form files can be registered from static initialisers before main runs.
std::map<AnsiString, std::string>& FormResources() {
  static std::map<AnsiString, std::string> resources;
  return resources;
}

}  // namespace

// Class names are stored in upper case, so lookups ignore case. Empty bytes remove an entry, and
// registering a class again replaces its data.
void RegisterFormResource(const AnsiString& className, std::string bytes) {
  if (bytes.empty()) FormResources().erase(UpperCase(className));
  else FormResources()[UpperCase(className)] = std::move(bytes);
}

// Reads the form file of each class from just below rootAncestor down to the instance's own class
// into the same instance. Returns false if none of them has one.
bool InitInheritedComponent(TComponent* instance, TClass rootAncestor) {
  // Ancestors' form files first, so that a descendant's "inherited" objects
  // find the components its ancestor made.
  std::vector<TClass> chain;
  // Collected from the instance's class upwards and walked in reverse below. rootAncestor itself
  // is left out; if it is not among the ancestors, the walk goes to the top.
  for (TClass c = instance->ClassType(); c && c != rootAncestor; c = c->Parent) chain.push_back(c);
  bool any = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto found = FormResources().find(UpperCase((*it)->Name));
    // A class without a form file of its own is normal, for instance one that only adds code, so
    // it is skipped.
    if (found == FormResources().end()) continue;
    TReader reader(formfile::ReadAny(found->second));
    // Each file is a complete read with its own reader, so Loaded runs on the instance once per
    // file found, and references are resolved before the next file starts.
    reader.ReadRootComponent(instance);
    any = true;
  }
  return any;
}
