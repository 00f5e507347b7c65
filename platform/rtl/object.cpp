// TObject, class info lookups, the enumeration and method-type descriptions
// parsed from their declarations, objects in Variants, and the process-wide
// class registry with the integer-identifier maps of property types.
#include "platform/rtl/object.h"

#include <cctype>
#include <deque>
#include <map>
#include <mutex>

#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/handles.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

namespace {

// ':' counts as an identifier character so that a qualified name such as std::int64_t stays one
// word, the form PascalTypeName looks up. The cast matters because std::isalnum is undefined for a
// negative char.
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

// Folds only A..Z, whatever the C locale, and leaves other bytes as they are. The registry stores
// and looks up its keys through this function, so both sides must keep using it.
AnsiString LowerAscii(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits "a, b = 2, c" (or "(x y, z w)") at top-level commas.
std::vector<std::string_view> SplitTopLevel(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if (c == ')' || c == '>' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The class library's name of a C++ parameter type.
AnsiString PascalTypeName(const AnsiString& cpp) {
  static const std::map<std::string_view, std::string_view> names = {
      {"bool", "Boolean"},          {"int", "Integer"},          {"short", "Smallint"},
      {"double", "Double"},         {"float", "Single"},         {"char", "Char"},
      {"unsigned char", "Byte"},    {"unsigned short", "Word"},  {"unsigned int", "Cardinal"},
      {"unsigned", "Cardinal"},     {"long long", "Int64"},      {"std::int64_t", "Int64"},
      {"std::int32_t", "Integer"},  {"std::uint16_t", "Word"},   {"std::uint8_t", "Byte"},
      {"TDateTime", "TDateTime"},   {"AnsiString", "AnsiString"}};
  auto it = names.find(cpp);
  return it == names.end() ? cpp : AnsiString(it->second);
}

}  // namespace

// ---------------------------------------------------------------------------
// TEnumInfo

TEnumInfo::TEnumInfo(const char* name, const char* members) : Name(name) {
  int next = 0;
  for (std::string_view part : SplitTopLevel(members)) {
    part = TrimView(part);
    // A trailing comma in the enumerator list leaves an empty part, which must not become a member
    // or use up a number.
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    Member m;
    // Without '=', `eq` is npos and substr(0, npos) takes the whole part as the name.
    m.Name = AnsiString(TrimView(part.substr(0, eq)));
    m.Value = next;
    if (eq != std::string_view::npos) {
      std::string_view value = TrimView(part.substr(eq + 1));
      int v = 0;
      if (TryStrToInt(value, v)) m.Value = v;
    }
    next = m.Value + 1;
    Members.push_back(std::move(m));
  }
}

// `value` is written only on success, so a caller's preset survives a failed lookup.
bool TEnumInfo::ValueOf(std::string_view ident, int& value) const {
  for (const Member& m : Members)
    if (SameText(m.Name, ident)) {
      value = m.Value;
      return true;
    }
  return false;
}

// When several members share a value, the one declared first gives the name.
AnsiString TEnumInfo::NameOf(int value) const {
  for (const Member& m : Members)
    if (m.Value == value) return m.Name;
  return AnsiString();
}

// ---------------------------------------------------------------------------
// TMethodTypeInfo: parsed from the C++ parameter list as written.

TMethodTypeInfo::TMethodTypeInfo(const char* name, const char* params, const char* result)
    : Name(name) {
  std::string_view text = TrimView(params);
  // The outer parentheses must go before the split: inside them every comma would sit at depth 1
  // and the whole list would come out as one parameter.
  if (!text.empty() && text.front() == '(') text.remove_prefix(1);
  if (!text.empty() && text.back() == ')') text.remove_suffix(1);
  text = TrimView(text);
  // Both "()" and "(void)" mean no parameters. Without this test the split would still return one
  // part and add a bogus parameter.
  if (!text.empty() && text != "void") {
    for (std::string_view part : SplitTopLevel(text)) {
      // Tokens: identifiers and the symbols * and &.
      std::vector<AnsiString> words;
      bool pointer = false, reference = false, isConst = false;
      std::size_t i = 0;
      while (i < part.size()) {
        char c = part[i];
        if (c == '*') { pointer = true; ++i; }
        else if (c == '&') { reference = true; ++i; }
        else if (IsIdentChar(c)) {
          std::size_t j = i;
          while (j < part.size() && IsIdentChar(part[j])) ++j;
          AnsiString word(part.substr(i, j - i));
          // const is kept out of the type words, as it would spoil the type name lookup; it only
          // affects the flags.
          if (word == "const") isConst = true;
          else words.push_back(std::move(word));
          i = j;
        } else {
          ++i;
        }
      }
      TParamInfo p;
      // With two or more words the last is the parameter's name: "unsigned int x" leaves "unsigned
      // int", which becomes Cardinal. A single word is the type of an unnamed parameter.
      if (words.size() >= 2) {
        p.Name = words.back();
        words.pop_back();
      }
      AnsiString type;
      for (const AnsiString& w : words) {
        if (!type.empty()) type += ' ';
        type += w;
      }
      p.TypeName = PascalTypeName(type);
      if (pointer) p.Flags.Include(pfAddress);
      // A const reference gets pfConst and a plain one pfVar. A const pointer passed by value gets
      // pfAddress alone.
      if (reference) p.Flags.Include(isConst ? pfConst : pfVar);
      else if (isConst && !pointer) p.Flags.Include(pfConst);
      Params.push_back(std::move(p));
    }
  }
  AnsiString res(TrimView(result));
  // The default result text "" also ends up empty, since PascalTypeName returns unknown names
  // unchanged.
  ResultType = res == "void" ? AnsiString() : PascalTypeName(res);
}

// ---------------------------------------------------------------------------
// TPropInfo, TClassInfo

TObject* TPropInfo::GetObject(TObject* instance) const {
  return Kind == tkClass && Get ? VariantToObject(Get(instance)) : nullptr;
}

// A class inherits from itself here. Comparing addresses is enough because each class has one
// info; a null `other` gives false.
bool TClassInfo::InheritsFrom(TClass other) const noexcept {
  for (TClass c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

bool TClassInfo::InheritsFromName(std::string_view name) const noexcept {
  for (TClass c = this; c; c = c->Parent)
    if (c->Name == name) return true;
  return false;
}

bool TClassInfo::NameIs(std::string_view name) const noexcept { return SameText(Name, name); }

// Collects the chain from this class up, then walks it backwards so ancestors come first. If the
// ancestor publishes A, B and the descendant B, C, the result is A, the descendant's B, C. The
// pointers refer into the Properties vectors, so they hold only while those vectors do not change.
std::vector<const TPropInfo*> TClassInfo::AllProperties(bool includeFilerOnly) const {
  std::vector<TClass> chain;
  for (TClass c = this; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->Properties) {
      // This comes before the replacement search, so a skipped filer-only member does not displace
      // an ancestor's published one of the same name.
      if (p.FilerOnly && !includeFilerOnly) continue;
      bool replaced = false;
      for (const TPropInfo*& q : out)
        if (SameText(q->Name, p.Name)) {
          // `q` is a reference to the list entry, so the assignment swaps in the descendant's
          // member and keeps its position.
          q = &p;
          replaced = true;
          break;
        }
      if (!replaced) out.push_back(&p);
    }
  }
  return out;
}

// Same order and replacement rule as AllProperties, applied to events.
std::vector<const TEventInfo*> TClassInfo::AllEvents() const {
  std::vector<TClass> chain;
  for (TClass c = this; c; c = c->Parent) chain.push_back(c);
  std::vector<const TEventInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TEventInfo& e : (*it)->Events) {
      bool replaced = false;
      for (const TEventInfo*& q : out)
        if (SameText(q->Name, e.Name)) {
          q = &e;
          replaced = true;
          break;
        }
      if (!replaced) out.push_back(&e);
    }
  }
  return out;
}

// Starts at the most derived class, so a republished property hides the ancestor's. Unlike
// AllProperties by default, it also finds filer-only properties.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (TClass c = this; c; c = c->Parent)
    for (const TPropInfo& p : c->Properties)
      if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const TEventInfo* TClassInfo::FindEvent(std::string_view name) const {
  for (TClass c = this; c; c = c->Parent)
    for (const TEventInfo& e : c->Events)
      if (SameText(e.Name, name)) return &e;
  return nullptr;
}

// The factories decide, not the arguments: a class with CreateWithOwner is built that way even
// when `owner` is null and a collection was passed.
TObject* TClassInfo::Create(TComponent* owner, TCollection* collection) const {
  if (CreateWithOwner) return CreateWithOwner(owner);
  if (CreateInCollection) return CreateInCollection(collection);
  if (CreateDefault) return CreateDefault();
  throw EInvalidOperation(Format("Cannot create an instance of class %s", {Name}));
}

namespace rtl {
namespace {
// Recursive because NewClassInfo takes the lock itself and may be called by a thread that already
// holds it through LockClassInfo. The mutex is never destroyed, so it still works during static
// destruction.
std::recursive_mutex& ClassInfoLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}
}  // namespace

void LockClassInfo() { ClassInfoLock().lock(); }
void UnlockClassInfo() { ClassInfoLock().unlock(); }

TClassInfo* NewClassInfo(const char* name, TClass parent) {
  // Class infos live as long as the process; a deque keeps their addresses.
  static std::deque<TClassInfo>* infos = new std::deque<TClassInfo>;
  std::lock_guard guard(ClassInfoLock());
  // Returned writable, for the caller to fill in. The guard ends with this function, so it does
  // not cover that filling.
  TClassInfo& info = infos->emplace_back();
  info.Name = name;
  info.Parent = parent;
  return &info;
}
}  // namespace rtl

// ---------------------------------------------------------------------------
// TObject

TObject::~TObject() {
  // Objects that never asked for a handle skip the table. Derived destructors have already run by
  // now, so until this point the handle still finds the object.
  if (handle_) rtl::HandleTable::Release(handle_);
}

TClass TObject::StaticClass() noexcept {
  static const TClass info = [] {
    TClassInfo* i = rtl::NewClassInfo("TObject", nullptr);
    i->CreateDefault = []() -> TObject* { return new TObject(); };
    return i;
  }();
  return info;
}

void TObject::DescribeClass(rtl::ClassBuilder<TObject>&) {}

std::uint32_t TObject::ObjectHandle() const { return rtl::HandleTable::HandleOf(this); }

// ---------------------------------------------------------------------------
// Objects in Variants

Variant ObjectToVariant(const TObject* object) {
  // Handles keep bit 31 clear, so the cast never turns negative. The first one handed out is
  // generation 1, slot 0: 1 << 22 = 4194304.
  return Variant(static_cast<int>(rtl::HandleTable::HandleOf(object)));
}

void ObjectToVariant(const TObject* object, Variant& value) { value = ObjectToVariant(object); }

TObject* VariantToObject(const Variant& value) {
  // A negative integer finds nothing: -1 becomes generation 1023, above the highest in use, 511.
  return rtl::HandleTable::Lookup(static_cast<std::uint32_t>(value.AsInteger()));
}

TObject* VariantToObjectChecked(const Variant& value, TClass cls, bool allowNil) {
  std::int32_t handle = value.AsInteger();
  // Only a literal 0 counts as nil. A stale handle raises even with `allowNil`, and a null `cls`
  // accepts any live object.
  if (handle == 0 && allowNil) return nullptr;
  TObject* object = rtl::HandleTable::Lookup(static_cast<std::uint32_t>(handle));
  if (!object || (cls && !object->InheritsFrom(cls))) throw EInvalidCast(SInvalidCast);
  return object;
}

// ---------------------------------------------------------------------------
// Class registry

namespace {

// One lock guards both maps. It is not recursive, so code holding it must not call another
// registry function.
struct Registry {
  std::mutex lock;
  std::map<AnsiString, TClass> classes;  // by lower-case name
  struct IntConsts {
    TIdentToInt identToInt;
    TIntToIdent intToIdent;
  };
  std::map<AnsiString, IntConsts> intConsts;
};

Registry& TheRegistry() {
  // Created on first use, so static initialisers can register classes in any order, and never
  // destroyed.
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void RegisterClass(TClass cls) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  const TClass persistent = TPersistent::StaticClass();
  // The root, which has no parent, is never entered, and a null `cls` does nothing.
  for (TClass c = cls; c && c->Parent; c = c->Parent) {
    AnsiString key = LowerAscii(c->Name);
    auto it = r.classes.find(key);
    if (it != r.classes.end()) {
      if (it->second == c) break;  // this class and its ancestors are in already
      throw EFilerError(Format(SDuplicateClass, {c->Name}));
    }
    r.classes.emplace(std::move(key), c);
    if (c == persistent) break;
  }
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  // Each call takes and frees the lock by itself, so classes before one that raises stay
  // registered.
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls) {
  if (!cls) return;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.classes.find(LowerAscii(cls->Name));
  // Ancestors stay registered. The pointer test keeps a different class that holds the same name.
  if (it != r.classes.end() && it->second == cls) r.classes.erase(it);
}

TClass GetClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.classes.find(LowerAscii(name));
  return it == r.classes.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
  // GetClass has released the lock by the time this raises.
  TClass c = GetClass(name);
  if (!c) throw EClassNotFound(Format(SClassNotFound, {name}));
  return c;
}

std::vector<TClass> RegisteredClasses() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // A snapshot in lower-case key order; callers may register or unregister classes while walking
  // it.
  std::vector<TClass> out;
  out.reserve(r.classes.size());
  for (const auto& [key, cls] : r.classes) out.push_back(cls);
  return out;
}

void RegisterIntegerConsts(std::string_view typeName, TIdentToInt identToInt, TIntToIdent intToIdent) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  // A second registration for the same type name replaces the first without an error, unlike
  // RegisterClass.
  r.intConsts[LowerAscii(typeName)] = {identToInt, intToIdent};
}

// nullptr means either that the type name is unknown or that it was registered without this
// direction. The lock is released before the caller runs the function.
TIdentToInt FindIdentToInt(std::string_view typeName) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.intConsts.find(LowerAscii(typeName));
  return it == r.intConsts.end() ? nullptr : it->second.identToInt;
}

TIntToIdent FindIntToIdent(std::string_view typeName) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  auto it = r.intConsts.find(LowerAscii(typeName));
  return it == r.intConsts.end() ? nullptr : it->second.intToIdent;
}
