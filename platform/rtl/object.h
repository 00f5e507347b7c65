// TObject and the class info every class of the system carries: class name,
// parent chain, factory, published properties and events (what the form
// reader sets, the module loader binds and macros test by name), and the
// process-wide class registry behind RegisterClass/FindClass/GetClass.
// Declaring a class's info: ZOT_CLASS in the class body, ZOT_CLASS_INFO in the
// .cpp (see classinfo.h and docs/classinfo.md).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

class TObject;
class TComponent;
class TCollection;
struct TClassInfo;

// A class reference (the class library's `TClass`): null or the class info.
using TClass = const TClassInfo*;

namespace rtl {
template <class T>
class ClassBuilder;  // classinfo.h
class HandleTable;   // handles.h
}

// ---------------------------------------------------------------------------
// Type kinds of published members, after the class library's run-time type
// information.
enum TTypeKind : int {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass,
  tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord,
  tkInterface, tkInt64, tkDynArray
};

// ---------------------------------------------------------------------------
// Sets of enumerations (up to 64 members), after the class library's `set of`.
// In published properties a set travels as an integer bit mask, bit n for the
// member of ordinal n.
template <class E>
class TSet {
 public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> items) noexcept {
    for (E e : items) bits_ |= Bit(e);
  }
  static constexpr TSet FromMask(std::uint64_t mask) noexcept {
    TSet s;
    s.bits_ = mask;
    return s;
  }
  constexpr std::uint64_t Mask() const noexcept { return bits_; }
  constexpr bool Contains(E e) const noexcept { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const noexcept { return bits_ == 0; }
  constexpr TSet& Include(E e) noexcept { bits_ |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) noexcept { bits_ &= ~Bit(e); return *this; }
  constexpr TSet& operator<<(E e) noexcept { return Include(e); }
  constexpr TSet& operator>>(E e) noexcept { return Exclude(e); }
  friend constexpr TSet operator+(TSet a, TSet b) noexcept { return FromMask(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) noexcept { return FromMask(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) noexcept { return FromMask(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TSet a, TSet b) noexcept { return a.bits_ == b.bits_; }

 private:
  static constexpr std::uint64_t Bit(E e) noexcept {
    return std::uint64_t{1} << static_cast<unsigned>(static_cast<int>(e));
  }
  std::uint64_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// Names of an enumeration's members, for the form reader (identifiers such as
// alClient) and for listings. Built once from the member list text.
struct TEnumInfo {
  // `members` is a C++ enumerator list: "alNone, alTop, alBottom" or with
  // explicit values "rsUnmodified = 0, rsModified = 1".
  TEnumInfo(const char* name, const char* members);
  AnsiString Name;
  struct Member {
    AnsiString Name;
    int Value;
  };
  std::vector<Member> Members;
  // The value of an identifier (exact, case-insensitive as the class library's
  // reader compares), false when it is none of the members.
  bool ValueOf(std::string_view ident, int& value) const;
  // The identifier of a value, or empty.
  AnsiString NameOf(int value) const;
};

// Declares an enumeration together with its member names:
//   ZOT_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient);
#define ZOT_ENUM(Name, ...)                                                   \
  enum Name : int { __VA_ARGS__ };                                            \
  inline const ::TEnumInfo& ZotEnumInfo(Name*) {                              \
    static const ::TEnumInfo info(#Name, #__VA_ARGS__);                       \
    return info;                                                              \
  }                                                                           \
  static_assert(true)

// Attaches member names to an enumeration declared elsewhere (same namespace).
#define ZOT_ENUM_INFO(Name, MembersText)                                      \
  inline const ::TEnumInfo& ZotEnumInfo(Name*) {                              \
    static const ::TEnumInfo info(#Name, MembersText);                        \
    return info;                                                              \
  }                                                                           \
  static_assert(true)

// Declares a named set type of an enumeration declared with ZOT_ENUM:
//   ZOT_SET(TFontStyles, TFontStyle);
#define ZOT_SET(Name, Enum)                                                   \
  using Name = ::TSet<Enum>;                                                  \
  inline const char* ZotSetTypeName(Name*) { return #Name; }                  \
  static_assert(true)

// ---------------------------------------------------------------------------
// Events: assignable closures. An event member is a TEvent of its signature;
// `Code` is the method code a form reader leaves in an event before it is
// bound (the 1-based position of the handler's name), 0 when there is none.
template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using Function = std::function<R(A...)>;
  TEvent() = default;
  TEvent(std::nullptr_t) {}
  template <class F>
    requires std::is_constructible_v<Function, F&&> && (!std::is_same_v<std::decay_t<F>, TEvent>)
  TEvent(F&& f) : Handler(std::forward<F>(f)) {}

  TEvent& operator=(std::nullptr_t) {
    Handler = nullptr;
    Code = 0;
    return *this;
  }
  template <class F>
    requires std::is_constructible_v<Function, F&&> && (!std::is_same_v<std::decay_t<F>, TEvent>)
  TEvent& operator=(F&& f) {
    Handler = std::forward<F>(f);
    Code = 0;
    return *this;
  }
  explicit operator bool() const noexcept { return static_cast<bool>(Handler); }
  R operator()(A... args) const { return Handler(std::forward<A>(args)...); }

  Function Handler;
  int Code = 0;
};

// Parameter flags of an event's method type.
enum TParamFlag : int { pfVar, pfConst, pfArray, pfAddress, pfReference, pfOut };
using TParamFlags = TSet<TParamFlag>;

struct TParamInfo {
  AnsiString Name;      // "Sender"
  TParamFlags Flags;    // pfVar for a non-const reference, pfConst for a const one,
                        // pfAddress for an object (pointer) parameter
  AnsiString TypeName;  // "TObject", "Boolean", "Integer", "Word"...
};

// The method type of an event: its name ("TNotifyEvent"), parameters and the
// result type name (empty for a procedure).
struct TMethodTypeInfo {
  // `params` is the C++ parameter list text "(TObject* Sender, bool& CanClose)".
  TMethodTypeInfo(const char* name, const char* params, const char* result = "");
  AnsiString Name;
  std::vector<TParamInfo> Params;
  AnsiString ResultType;
  int ParamCount() const { return static_cast<int>(Params.size()); }
};

// Declares an event type: a distinct closure type whose method type info is
// derived from the parameter list as written:
//   ZOT_EVENT(TNotifyEvent, (TObject* Sender));
//   ZOT_EVENT(TCloseQueryEvent, (TObject* Sender, bool& CanClose));
#define ZOT_EVENT(Name, Params)                                               \
  struct Name : ::TEvent<void Params> {                                       \
    using ::TEvent<void Params>::TEvent;                                      \
    using ::TEvent<void Params>::operator=;                                   \
    static const ::TMethodTypeInfo& MethodType() {                            \
      static const ::TMethodTypeInfo info(#Name, #Params);                    \
      return info;                                                            \
    }                                                                         \
  }
// The same for an event with a result: ZOT_FUNCTION_EVENT(THelpEvent, bool, (...)).
#define ZOT_FUNCTION_EVENT(Name, Result, Params)                              \
  struct Name : ::TEvent<Result Params> {                                     \
    using ::TEvent<Result Params>::TEvent;                                    \
    using ::TEvent<Result Params>::operator=;                                 \
    static const ::TMethodTypeInfo& MethodType() {                            \
      static const ::TMethodTypeInfo info(#Name, #Params, #Result);           \
      return info;                                                            \
    }                                                                         \
  }

// A handler that receives an event's arguments as Variants: objects as handles,
// enumerations and sets as integers. Values it leaves in by-reference (var)
// arguments are written back to the event's caller; `Result` is the result of
// an event with a result. The module loader binds macro handlers this way.
using TDynamicHandler = std::function<void(std::span<Variant> Args, Variant& Result)>;

// ---------------------------------------------------------------------------
// Published members.

struct TPropInfo {
  AnsiString Name;
  TTypeKind Kind = tkUnknown;
  AnsiString TypeName;                  // "Integer", "String", "Boolean", "TColor", "TFont"...
  TClass PropClass = nullptr;           // tkClass: the declared class
  const TEnumInfo* EnumType = nullptr;  // tkEnumeration: the type; tkSet: the element type
  // A property kept in form files only (the class library's DefineProperties,
  // for example TStrings "Strings" as an array of strings), not published.
  bool FilerOnly = false;
  // Read and write over Variants: integers, enumerations and sets as integers,
  // Boolean as boolean, floats as double, strings as string, objects as
  // handles. A setter converts with the Variant rules and raises their errors;
  // an object setter raises EInvalidCast for an object of the wrong class.
  std::function<Variant(TObject*)> Get;
  std::function<void(TObject*, const Variant&)> Set;  // empty: read-only

  bool ReadOnly() const { return !Set; }
  // tkClass convenience: the object the property holds (nullptr for nil).
  TObject* GetObject(TObject* instance) const;
};

struct TEventInfo {
  AnsiString Name;                              // "OnClick"
  const TMethodTypeInfo* Type = nullptr;        // Type->Name is the property's type name
  std::function<bool(TObject*)> Assigned;       // a handler is set
  std::function<int(TObject*)> GetCode;         // the event's method code
  std::function<void(TObject*, int)> SetCode;   // sets the code, keeps the handler
  // Binds a dynamic handler (an empty one clears the event).
  std::function<void(TObject*, TDynamicHandler)> SetHandler;
};

// ---------------------------------------------------------------------------
// Class info: one per class, built on first use, never freed.
struct TClassInfo {
  AnsiString Name;
  TClass Parent = nullptr;
  // Factories; each is set when the class can be built that way (concrete and
  // with the matching constructor).
  TObject* (*CreateDefault)() = nullptr;
  TObject* (*CreateWithOwner)(TComponent* owner) = nullptr;
  TObject* (*CreateInCollection)(TCollection* collection) = nullptr;
  // This class's own published members, in declaration order.
  std::vector<TPropInfo> Properties;
  std::vector<TEventInfo> Events;

  bool InheritsFrom(TClass other) const noexcept;
  // Exact, case-sensitive comparison along the parent chain (the macro class test).
  bool InheritsFromName(std::string_view name) const noexcept;
  // Case-insensitive name test, as the class library's ClassNameIs.
  bool NameIs(std::string_view name) const noexcept;

  // Published members including the ancestors', ancestors first; a member a
  // descendant publishes again replaces the ancestor's in its place.
  std::vector<const TPropInfo*> AllProperties(bool includeFilerOnly = false) const;
  std::vector<const TEventInfo*> AllEvents() const;
  // Lookup by name along the chain, case-insensitive; nullptr when absent.
  const TPropInfo* FindProperty(std::string_view name) const;
  const TEventInfo* FindEvent(std::string_view name) const;

  bool CanCreate() const noexcept { return CreateDefault || CreateWithOwner || CreateInCollection; }
  // Creates an instance: components with the owner, collection items in
  // `collection`, other classes by their default constructor. The caller (or
  // the owner) owns the result. Raises EInvalidOperation for a class that
  // cannot be created that way.
  TObject* Create(TComponent* owner = nullptr, TCollection* collection = nullptr) const;
};

// ---------------------------------------------------------------------------
// TObject: the root of the class tree.
class TObject {
 public:
  TObject() noexcept = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClass() noexcept;
  static void DescribeClass(::rtl::ClassBuilder<TObject>& c);
  // The class of the object (the most derived class that declares its info).
  // Inside constructors and destructors it is the class being built, as C++
  // virtual calls go.
  virtual TClass ClassType() const noexcept { return StaticClass(); }

  const AnsiString& ClassName() const noexcept { return ClassType()->Name; }
  TClass ClassParent() const noexcept { return ClassType()->Parent; }
  bool InheritsFrom(TClass c) const noexcept { return ClassType()->InheritsFrom(c); }
  bool InheritsFromName(std::string_view name) const noexcept {
    return ClassType()->InheritsFromName(name);
  }
  bool ClassNameIs(std::string_view name) const noexcept { return ClassType()->NameIs(name); }

  // The object's handle in the handle table (assigned on first request).
  std::uint32_t ObjectHandle() const;

 private:
  friend class rtl::HandleTable;
  mutable std::uint32_t handle_ = 0;
};

// Declares a class's info; first thing in the class body. `Parent` must be the
// C++ base class (checked where the info is built). Leaves the access private.
#define ZOT_CLASS(Name, Parent)                                               \
 public:                                                                      \
  using inherited = Parent;                                                   \
  static TClass StaticClass() noexcept;                                       \
  TClass ClassType() const noexcept override { return StaticClass(); }        \
  static void DescribeClass(::rtl::ClassBuilder<Name>& c);                    \
                                                                              \
 private:

// The class reference of a C++ class: ClassOf<TButton>().
template <class T>
inline TClass ClassOf() noexcept {
  return T::StaticClass();
}

// Checked cast: the object when it is of class T or a descendant, else nullptr.
template <class T>
inline T* ObjectAs(TObject* object) noexcept {
  return object && object->InheritsFrom(T::StaticClass()) ? static_cast<T*>(object) : nullptr;
}
template <class T>
inline const T* ObjectAs(const TObject* object) noexcept {
  return object && object->InheritsFrom(T::StaticClass()) ? static_cast<const T*>(object) : nullptr;
}

// ---------------------------------------------------------------------------
// Objects in Variants. An object travels as an integer Variant (varInteger)
// holding its handle; nil is integer 0. The Variant never owns the object.

// varInteger with the object's handle; 0 for nullptr.
Variant ObjectToVariant(const TObject* object);
void ObjectToVariant(const TObject* object, Variant& value);
// The object a value names: the value converted to a 32-bit integer (the
// Variant conversion and its errors), then looked up. 0, unknown and stale
// handles give nullptr.
TObject* VariantToObject(const Variant& value);
// The object a value names when it is of class T (or a descendant), else
// nullptr (also for nil, stale handles and values that are not integers).
template <class T>
inline T* VariantToObjectAs(const Variant& value) noexcept {
  try {
    return ObjectAs<T>(VariantToObject(value));
  } catch (const Exception&) {
    return nullptr;
  }
}
// As above but raising EInvalidCast ("Invalid class typecast") when the value
// does not name an object of class T; nil raises too unless `allowNil`.
TObject* VariantToObjectChecked(const Variant& value, TClass cls, bool allowNil = false);
template <class T>
inline T* VariantToObjectChecked(const Variant& value, bool allowNil = false) {
  return static_cast<T*>(VariantToObjectChecked(value, T::StaticClass(), allowNil));
}

// ---------------------------------------------------------------------------
// Class registry (process-wide; the class library's RegisterClass family).
// Names compare case-insensitively, as the class library's do.

// Registers the class and its ancestors up to TPersistent (or the root).
// Registering a class again changes nothing; another class of the same name
// raises EFilerError "A class named %s already exists".
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// The registered class of that name, or nullptr.
TClass GetClass(std::string_view name);
// The registered class of that name; EClassNotFound "Class %s not found" if none.
TClass FindClass(std::string_view name);
// Every registered class, ordered by name.
std::vector<TClass> RegisteredClasses();

// Identifier maps of integer property types (TColor: clRed, clBtnFace...):
// the form reader turns identifiers into integers through them.
using TIdentToInt = bool (*)(std::string_view ident, int& value);
using TIntToIdent = bool (*)(int value, AnsiString& ident);
void RegisterIntegerConsts(std::string_view typeName, TIdentToInt identToInt, TIntToIdent intToIdent);
TIdentToInt FindIdentToInt(std::string_view typeName);
TIntToIdent FindIntToIdent(std::string_view typeName);
