// Declaring a class's info in its .cpp: ZOT_CLASS_INFO and the ClassBuilder
// that lists published properties and events. Include only from .cpp files.
//
//   // button.h
//   class TButton : public TButtonControl {
//     ZOT_CLASS(TButton, TButtonControl)
//    public: ...
//   };
//   // button.cpp
//   ZOT_CLASS_INFO(TButton) {
//     c.Property("Caption", &TButton::GetCaption, &TButton::SetCaption);
//     c.Property("Default", &TButton::FDefault);             // a data member
//     c.Property("Color", &TButton::GetColor, &TButton::SetColor).Type("TColor");
//     c.Event("OnClick", &TButton::OnClick);
//   }
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/rtl/object.h"

class TCollectionItem;

namespace rtl {

// ---------------------------------------------------------------------------
// How a C++ value type appears in class info and travels in a Variant.
template <class V, class = void>
struct ValueTraits;  // undefined: a property of an unsupported type fails to compile

template <class V, TTypeKind K, TVarType VT>
struct IntegerTraits {
  static constexpr TTypeKind Kind = K;
  static Variant ToVariant(V v) { return Variant(v); }
  static V FromVariant(const Variant& v) {
    if constexpr (VT == varInt64) return static_cast<V>(v.AsInt64());
    else return static_cast<V>(v.AsInteger());
  }
};

template <> struct ValueTraits<int> : IntegerTraits<int, tkInteger, varInteger> {
  static const char* TypeName() { return "Integer"; }
};
template <> struct ValueTraits<short> : IntegerTraits<short, tkInteger, varSmallint> {
  static const char* TypeName() { return "Smallint"; }
};
template <> struct ValueTraits<unsigned char> : IntegerTraits<unsigned char, tkInteger, varByte> {
  static const char* TypeName() { return "Byte"; }
};
template <> struct ValueTraits<unsigned short> : IntegerTraits<unsigned short, tkInteger, varWord> {
  static const char* TypeName() { return "Word"; }
};
template <> struct ValueTraits<unsigned int> : IntegerTraits<unsigned int, tkInteger, varInt64> {
  static const char* TypeName() { return "Cardinal"; }
};
template <> struct ValueTraits<long> : IntegerTraits<long, tkInt64, varInt64> {
  static const char* TypeName() { return "Int64"; }
};
template <> struct ValueTraits<long long> : IntegerTraits<long long, tkInt64, varInt64> {
  static const char* TypeName() { return "Int64"; }
};
template <> struct ValueTraits<char> {
  static constexpr TTypeKind Kind = tkChar;
  static const char* TypeName() { return "Char"; }
  static Variant ToVariant(char c) { return Variant(AnsiString(1, c)); }
  static char FromVariant(const Variant& v) {
    AnsiString s = v.AsString();
    return s.empty() ? '\0' : s[0];
  }
};
template <> struct ValueTraits<bool> {
  static constexpr TTypeKind Kind = tkEnumeration;
  static const char* TypeName() { return "Boolean"; }
  static Variant ToVariant(bool b) { return Variant(b); }
  static bool FromVariant(const Variant& v) { return v.AsBoolean(); }
};
template <> struct ValueTraits<double> {
  static constexpr TTypeKind Kind = tkFloat;
  static const char* TypeName() { return "Double"; }
  static Variant ToVariant(double d) { return Variant(d); }
  static double FromVariant(const Variant& v) { return v.AsDouble(); }
};
template <> struct ValueTraits<float> {
  static constexpr TTypeKind Kind = tkFloat;
  static const char* TypeName() { return "Single"; }
  static Variant ToVariant(float d) { return Variant(d); }
  static float FromVariant(const Variant& v) { return static_cast<float>(v.AsDouble()); }
};
template <> struct ValueTraits<AnsiString> {
  static constexpr TTypeKind Kind = tkLString;
  static const char* TypeName() { return "String"; }
  static Variant ToVariant(const AnsiString& s) { return Variant(s); }
  static AnsiString FromVariant(const Variant& v) { return v.AsString(); }
};
template <> struct ValueTraits<Variant> {
  static constexpr TTypeKind Kind = tkVariant;
  static const char* TypeName() { return "Variant"; }
  static Variant ToVariant(const Variant& v) { return v; }
  static Variant FromVariant(const Variant& v) { return v; }
};

// Enumerations declared with ZOT_ENUM / ZOT_ENUM_INFO: their ordinal.
template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { ZotEnumInfo(static_cast<E*>(nullptr)); };

template <class E>
struct ValueTraits<E, std::enable_if_t<DescribedEnum<E>>> {
  static constexpr TTypeKind Kind = tkEnumeration;
  static const TEnumInfo& Enum() { return ZotEnumInfo(static_cast<E*>(nullptr)); }
  static const char* TypeName() { return Enum().Name.c_str(); }
  static Variant ToVariant(E e) { return Variant(static_cast<int>(e)); }
  static E FromVariant(const Variant& v) { return static_cast<E>(v.AsInteger()); }
};

// Sets: a bit mask, bit n for the member of ordinal n.
template <class E>
struct ValueTraits<TSet<E>> {
  static constexpr TTypeKind Kind = tkSet;
  static const TEnumInfo* Enum() {
    if constexpr (DescribedEnum<E>) return &ZotEnumInfo(static_cast<E*>(nullptr));
    else return nullptr;
  }
  static const char* TypeName() {
    if constexpr (requires { ZotSetTypeName(static_cast<TSet<E>*>(nullptr)); })
      return ZotSetTypeName(static_cast<TSet<E>*>(nullptr));
    else return "Set";
  }
  static Variant ToVariant(TSet<E> s) {
    std::uint64_t m = s.Mask();
    if (m <= 0x7FFFFFFFu) return Variant(static_cast<int>(m));
    return Variant(static_cast<long long>(m));
  }
  static TSet<E> FromVariant(const Variant& v) {
    return TSet<E>::FromMask(static_cast<std::uint64_t>(v.AsInt64()));
  }
};

// Objects: handles in integer Variants; a setter accepts nil or an object of
// the declared class and raises EInvalidCast for anything else.
template <class C>
struct ValueTraits<C*, std::enable_if_t<std::is_base_of_v<TObject, C>>> {
  static constexpr TTypeKind Kind = tkClass;
  static const char* TypeName() { return C::StaticClass()->Name.c_str(); }
  static Variant ToVariant(const C* o) { return ObjectToVariant(o); }
  static C* FromVariant(const Variant& v) { return VariantToObjectChecked<C>(v, true); }
};

// Method types of events: the argument types of the closure.
template <class R, class... A>
struct EventSignature {
  using Result = R;
};
template <class R, class... A>
EventSignature<R, A...> EventSignatureOf(const TEvent<R(A...)>*);

// Writes a by-reference event argument back from its Variant.
// `A` is the parameter type as declared; only non-const lvalue references
// (var parameters) are written.
template <class A>
void WriteBackArg(const Variant& v, std::remove_reference_t<A>& a) {
  using Plain = std::remove_reference_t<A>;
  if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<Plain>)
    a = ValueTraits<std::remove_cv_t<Plain>>::FromVariant(v);
  else
    (void)v, (void)a;
}

// Registry side of class info (object.cpp). Class infos are built under one
// recursive lock; an info is published before its members are described, so
// classes whose properties name each other (a control and its parent's class)
// resolve.
TClassInfo* NewClassInfo(const char* name, TClass parent);
void LockClassInfo();
void UnlockClassInfo();

// ---------------------------------------------------------------------------
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(TClassInfo& info) : info_(info) {}

  // A published property. `getter` is a data member pointer (then the
  // property is read-write unless a setter is given or ReadOnly follows),
  // a const member function or a callable taking T&; `setter` is a member
  // function or a callable taking (T&, value); omitted: read-only.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& Property(const char* name, G getter, S setter = nullptr) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
    using Tr = ValueTraits<V>;
    TPropInfo p;
    p.Name = name;
    p.Kind = Tr::Kind;
    p.TypeName = Tr::TypeName();
    if constexpr (Tr::Kind == tkClass) p.PropClass = std::remove_pointer_t<V>::StaticClass();
    if constexpr (Tr::Kind == tkEnumeration && !std::is_same_v<V, bool>) p.EnumType = &Tr::Enum();
    if constexpr (Tr::Kind == tkSet) p.EnumType = Tr::Enum();
    p.Get = [getter](TObject* o) -> Variant { return Tr::ToVariant(std::invoke(getter, *static_cast<T*>(o))); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.Set = [setter](TObject* o, const Variant& v) {
        std::invoke(setter, *static_cast<T*>(o), Tr::FromVariant(v));
      };
    } else if constexpr (std::is_member_object_pointer_v<G>) {
      p.Set = [getter](TObject* o, const Variant& v) {
        std::invoke(getter, *static_cast<T*>(o)) = Tr::FromVariant(v);
      };
    }
    AddProperty(std::move(p));
    return *this;
  }

  // Modifiers of the property just added.
  ClassBuilder& Type(const char* typeName) {
    Last().TypeName = typeName;
    return *this;
  }
  ClassBuilder& ReadOnly() {
    Last().Set = nullptr;
    return *this;
  }
  // Kept in form files, not published (the class library's DefineProperties).
  ClassBuilder& FilerOnly() {
    Last().FilerOnly = true;
    return *this;
  }
  // A double property that holds a TDateTime: reads as a date Variant.
  ClassBuilder& DateTime() {
    TPropInfo& p = Last();
    p.TypeName = "TDateTime";
    auto get = p.Get;
    p.Get = [get](TObject* o) { return Variant::FromDate(get(o).AsDouble()); };
    return *this;
  }

  // A published event over an event member (a type declared with ZOT_EVENT).
  template <class M, class B>
  ClassBuilder& Event(const char* name, M B::*member) {
    static_assert(std::is_base_of_v<B, T>, "the event must be a member of the class or its base");
    TEventInfo e;
    e.Name = name;
    e.Type = &M::MethodType();
    e.Assigned = [member](TObject* o) { return static_cast<bool>(static_cast<T*>(o)->*member); };
    e.GetCode = [member](TObject* o) { return (static_cast<T*>(o)->*member).Code; };
    e.SetCode = [member](TObject* o, int code) { (static_cast<T*>(o)->*member).Code = code; };
    e.SetHandler = [member](TObject* o, TDynamicHandler h) {
      BindDynamic(static_cast<T*>(o)->*member, std::move(h), static_cast<M*>(nullptr));
    };
    AddEvent(std::move(e));
    return *this;
  }

 private:
  template <class M, class R, class... A>
  static void BindDynamicAs(M& event, TDynamicHandler h, EventSignature<R, A...>) {
    if (!h) {
      event.Handler = nullptr;
      event.Code = 0;
      return;
    }
    event.Code = 0;
    event.Handler = [h = std::move(h)](A... a) -> R {
      std::array<Variant, sizeof...(A)> args{ValueTraits<std::remove_cvref_t<A>>::ToVariant(a)...};
      Variant result;
      h(std::span<Variant>(args.data(), args.size()), result);
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (WriteBackArg<A>(args[I], a), ...);
      }(std::index_sequence_for<A...>{});
      if constexpr (!std::is_void_v<R>) return ValueTraits<std::remove_cvref_t<R>>::FromVariant(result);
    };
  }
  template <class M>
  static void BindDynamic(M& event, TDynamicHandler h, M*) {
    BindDynamicAs(event, std::move(h), decltype(EventSignatureOf(static_cast<const M*>(nullptr))){});
  }

  void AddProperty(TPropInfo p) {
    for (auto& q : info_.Properties)
      if (q.Name == p.Name) {
        q = std::move(p);
        return;
      }
    info_.Properties.push_back(std::move(p));
  }
  void AddEvent(TEventInfo e) { info_.Events.push_back(std::move(e)); }
  TPropInfo& Last() { return info_.Properties.back(); }

  TClassInfo& info_;
};

// Builds a class's info once: parent, factories, then its DescribeClass.
template <class T>
TClass BuildClassInfo(const char* name, std::atomic<TClass>& slot) {
  static_assert(std::is_base_of_v<typename T::inherited, T> && !std::is_same_v<typename T::inherited, T>,
                "ZOT_CLASS(Name, Parent): Parent must be the class's C++ base class");
  struct Guard {
    Guard() { LockClassInfo(); }
    ~Guard() { UnlockClassInfo(); }
  } guard;
  if (TClass done = slot.load(std::memory_order_acquire)) return done;
  TClass parent = T::inherited::StaticClass();
  if (TClass done = slot.load(std::memory_order_acquire)) return done;
  TClassInfo* info = NewClassInfo(name, parent);
  slot.store(info, std::memory_order_release);
  if constexpr (!std::is_abstract_v<T>) {
    if constexpr (std::is_base_of_v<TComponent, T>) {
      if constexpr (std::is_constructible_v<T, TComponent*>)
        info->CreateWithOwner = [](TComponent* owner) -> TObject* { return new T(owner); };
    } else if constexpr (std::is_base_of_v<TCollectionItem, T>) {
      if constexpr (std::is_constructible_v<T, TCollection*>)
        info->CreateInCollection = [](TCollection* c) -> TObject* { return new T(c); };
    } else if constexpr (std::is_default_constructible_v<T>) {
      info->CreateDefault = []() -> TObject* { return new T(); };
    }
  }
  ClassBuilder<T> builder(*info);
  T::DescribeClass(builder);
  return info;
}

}  // namespace rtl

// Defines Name::StaticClass and opens the body of Name::DescribeClass, whose
// parameter `c` is the ClassBuilder. An empty body publishes nothing.
#define ZOT_CLASS_INFO(Name) ZOT_CLASS_INFO_NAMED(Name, #Name)
#define ZOT_CLASS_INFO_NAMED(Name, NameText)                                  \
  TClass Name::StaticClass() noexcept {                                       \
    static std::atomic<TClass> info{nullptr};                                 \
    TClass i = info.load(std::memory_order_acquire);                          \
    return i ? i : ::rtl::BuildClassInfo<Name>(NameText, info);               \
  }                                                                           \
  void Name::DescribeClass([[maybe_unused]] ::rtl::ClassBuilder<Name>& c)
