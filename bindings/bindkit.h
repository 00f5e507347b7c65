// The binding kit: what every callback of the macro libraries shares.
//
//  - Reading a call: `Call` (functions and methods: arguments, result slot,
//    the method's object) and `Prop` (properties: object, indices, value).
//  - Conversions between macro values and C++ values (`From<T>`, `To`):
//    integer, float, string, bool, date (`Date`), byte (VT_UI1), small
//    integer (VT_I2); enumerations as ordinals; objects as handles.
//  - The class test (`Cast<T>`): the object a value names when its class is T
//    or a descendant; the null object, a freed object's handle and an object
//    of another class raise EInvalidCast "Ошибка преобразования типов".
//    `CastOrNil<T>` is the object-valued setters' form: no error, no object.
//  - By-reference arguments: `Call::GetRef` / `Call::SetRef` through the
//    Runner of the call.
//  - The guarded style: `Call::Guard` runs a body, and on an exception of the
//    class library's family hands its message to host service hsKeepError and writes
//    the failure value into the result slot.
//  - Callback templates generated from a getter, a setter or a method body
//    (`Get`, `Set`, `GetIdx`, `SetIdx`, `GetIdx2`, `SetIdx2`, `Method`,
//    `Action`, `Function`), whose arguments are converted from the body's own
//    parameter types.
//  - Registration from a static table of rows (`Row`, `RegisterRows`) and a
//    one-line description of each registered entry (`Describe`) for golden
//    lists of names, kinds and signatures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "macro/common/callback.h"
#include "macro/compiler/funlist.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handles.h"
#include "platform/rtl/object.h"
#include "platform/rtl/variant.h"

class Runner;
class MModule;

namespace bind {

// A date value (VT_DATE), days as a double.
struct Date {
  double Days = 0;
};

// ---------------------------------------------------------------------------
// Class test

// Raises EInvalidCast with the run time's message "Ошибка преобразования типов".
[[noreturn]] void ThrowBadCast();
// Raises EInvalidCast "Ошибка преобразования типов (невозможно преобразовать
// <from> в <to>)".
[[noreturn]] void ThrowBadCast2(const AnsiString& from, const AnsiString& to);

// The object `v` names (handle lookup); nullptr for 0 and stale handles. A
// value that does not convert to an integer raises the conversion error.
TObject* ObjectOf(const Variant& v);

// The class test by class reference.
TObject* CastTo(const Variant& v, TClass cls);

namespace detail {
// The C++ type of the last object that passed the class test for T. An
// object of that very type passes again without its class chain being
// walked: the chain of a type never changes, and a type's identity cannot
// be taken by another type, so the memo can never let a wrong object pass.
template <class T>
inline thread_local const std::type_info* passedType = nullptr;
TObject* CastAndRemember(const Variant& v, TClass cls, const std::type_info*& passed);
}  // namespace detail

// The class test of a method's or property's object: the handle looked up,
// then the object's type compared with the last type that passed for T;
// anything else (another type, another kind of value, a failure) takes
// the full test and its errors. Always inlined: called out of line it cost
// each method or property about a quarter of its own work (the call, the
// saved register, the return).
namespace detail {
// The class test's usual answer alone: the object when its handle is live
// and its type the last that passed for T, else nullptr (take Cast).
template <class T>
[[gnu::always_inline]] inline T* CastAgain(const Variant& v) {
  if (v.Type() == varInteger) [[likely]] {
    TObject* o = rtl::HandleTable::Lookup(static_cast<std::uint32_t>(v.VInteger()));
    if (o && &typeid(*o) == passedType<T>) [[likely]]
      return static_cast<T*>(o);
  }
  return nullptr;
}
}  // namespace detail

template <class T>
[[gnu::always_inline]] inline T* Cast(const Variant& v) {
  if (T* o = detail::CastAgain<T>(v)) [[likely]]
    return o;
  return static_cast<T*>(detail::CastAndRemember(v, T::StaticClass(), detail::passedType<T>));
}
// True when `v` names a live object of class T or a descendant; never raises.
template <class T>
bool Passes(const Variant& v) noexcept {
  return VariantToObjectAs<T>(v) != nullptr;
}
// Object-valued setters: the object when it passes for T, else nullptr.
template <class T>
T* CastOrNil(const Variant& v) noexcept {
  return VariantToObjectAs<T>(v);
}
// Walks the object's class chain comparing names exactly (case-sensitive).
bool ClassChainHas(const TObject* object, std::string_view className) noexcept;

// ---------------------------------------------------------------------------
// Conversions

// The object-valued setters' parameter: the value's object when it passes the
// class test for T, no object otherwise (never raises for the value).
template <class T>
struct OrNil {
  T* Object = nullptr;
};
template <class T>
struct IsOrNil : std::false_type {};
template <class T>
struct IsOrNil<OrNil<T>> : std::true_type {};

template <class T>
struct IsObjectPtr : std::false_type {};
template <class T>
struct IsObjectPtr<T*> : std::bool_constant<std::is_base_of_v<TObject, T>> {};

// Macro value -> C++ value of type T (the platform's variant conversions;
// a value that does not convert raises their error). Object pointers go
// through the class test.
template <class T>
T From(const Variant& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) return v.AsBoolean();
  else if constexpr (std::is_same_v<U, AnsiString>) return v.AsString();
  else if constexpr (std::is_same_v<U, double>) return v.AsDouble();
  else if constexpr (std::is_same_v<U, Date>) return Date{v.AsDate()};
  else if constexpr (std::is_same_v<U, std::uint8_t>) return v.AsByte();
  else if constexpr (std::is_same_v<U, std::int16_t>) return v.AsSmallint();
  else if constexpr (std::is_same_v<U, Variant>) return v;
  else if constexpr (std::is_enum_v<U>) return static_cast<U>(v.AsInteger());
  else if constexpr (IsObjectPtr<U>::value) return Cast<std::remove_pointer_t<U>>(v);
  else if constexpr (IsOrNil<U>::value) return U{CastOrNil<std::remove_pointer_t<decltype(U::Object)>>(v)};
  else if constexpr (std::is_integral_v<U>) return static_cast<U>(v.AsInteger());
  else static_assert(sizeof(U) == 0, "no macro conversion for this type");
}

// C++ value -> macro value in the representation of its macro type.
inline Variant To(bool b) { return Variant(b); }
inline Variant To(const AnsiString& s) { return Variant(s); }
inline Variant To(const char* s) { return Variant(s); }
inline Variant To(double d) { return Variant(d); }
inline Variant To(Date d) { return Variant::FromDate(d.Days); }
inline Variant To(std::uint8_t b) { return Variant::FromByte(b); }
inline Variant To(std::int16_t i) { return Variant::FromSmallint(i); }
inline Variant To(const Variant& v) { return v; }
inline Variant To(const TObject* o) { return ObjectToVariant(o); }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::uint8_t> &&
         !std::is_same_v<T, std::int16_t> && !std::is_same_v<T, char>) inline Variant To(T i) {
  return Variant::FromInteger(static_cast<std::int32_t>(i));
}
template <class T>
requires std::is_enum_v<T>
inline Variant To(T e) { return Variant::FromInteger(static_cast<std::int32_t>(e)); }

// ---------------------------------------------------------------------------
// The program around the bindings

// The logged-in user's id as text (the configuration record's user ID), read
// through the source the program installs; the empty text without one.
using TUserIdSource = AnsiString (*)();
void SetUserIdSource(TUserIdSource source);
AnsiString CurrentUserID();

// Asks the host of the call's Runner for a service (nothing without one).
void CallHost(TExtraParams* x, std::int32_t code, Variant* value);

// ---------------------------------------------------------------------------
// Reporting failures

// Hands `text` to host service hsKeepError of the call's Runner (nothing without a
// Runner or a host).
void ReportFailure(TExtraParams* x, const AnsiString& text);

// ---------------------------------------------------------------------------
// A function or method call: `argc` declared arguments in slots t-argc+1 .. t,
// the result slot (a method's object) at t-argc.
class Call {
 public:
  Call(Variant* stack, std::int32_t* sp, TExtraParams* x, int argc) : stack_(stack), x_(x), base_(*sp - argc) {}

  // Absolute stack index of argument i (0-based) and of the result slot.
  int ArgSlot(int i) const { return base_ + 1 + i; }
  int ResultSlot() const { return base_; }
  Variant& Arg(int i) const { return stack_[ArgSlot(i)]; }
  Variant& Result() const { return stack_[base_]; }

  std::int32_t Int(int i) const { return Arg(i).AsInteger(); }
  double Float(int i) const { return Arg(i).AsDouble(); }
  AnsiString Str(int i) const { return Arg(i).AsString(); }
  // Argument i's text to read, not copied when it is a string.
  VarTextRef Text(int i) const { return VarTextRef(Arg(i)); }
  bool Bool(int i) const { return Arg(i).AsBoolean(); }
  double DateArg(int i) const { return Arg(i).AsDate(); }
  // Argument i class-tested as T (EInvalidCast otherwise, null included).
  template <class T>
  T* Obj(int i) const {
    return Cast<T>(Arg(i));
  }
  // A method's object, class-tested as T (inline, as Cast).
  template <class T>
  [[gnu::always_inline]] T* Self() const {
    return Cast<T>(Result());
  }

  // By-reference argument i: the value behind the reference, and a store
  // through it. A reference to a property reads as an empty value and is
  // not written (the Runner's rule).
  Variant GetRef(int i) const;
  void SetRef(int i, const Variant& value) const;

  template <class T>
  void Return(const T& value) const {
    Result() = To(value);
  }

  Runner* Host() const { return x_->pRunner; }
  MModule* Module() const { return x_->Module; }
  TExtraParams* Extra() const { return x_; }
  // Asks the host for a service (nothing without a Runner or a host).
  void CallHost(std::int32_t code, Variant* value) const;
  void ReportFailure(const AnsiString& text) const { bind::ReportFailure(x_, text); }

  // The guarded style: runs `body`; an exception of the class library's
  // family (Exception) is reported through host service hsKeepError and `failure`
  // is written into the result slot. True when the body completed. Other
  // exceptions pass.
  template <class F>
  bool Guard(F&& body, const Variant& failure) const {
    try {
      std::forward<F>(body)();
      return true;
    } catch (const Exception& e) {
      ReportFailure(e.Message);
      Result() = failure;
      return false;
    }
  }

 private:
  Variant* stack_;
  TExtraParams* x_;
  int base_;
};

// A property access: object, indices and value at the slots of the call context.
class Prop {
 public:
  Prop(Variant* stack, TExtraParams* x) : stack_(stack), x_(x) {}
  Variant& Object() const { return stack_[x_->ObjectSlot]; }
  Variant& Value() const { return stack_[x_->ValueSlot]; }
  Variant& Index1() const { return stack_[x_->Index1Slot]; }
  Variant& Index2() const { return stack_[x_->Index2Slot]; }
  template <class T>
  [[gnu::always_inline]] T* Self() const {
    return Cast<T>(Object());
  }
  TExtraParams* Extra() const { return x_; }

 private:
  Variant* stack_;
  TExtraParams* x_;
};

// ---------------------------------------------------------------------------
// Callback templates. A body is a member function pointer or a capture-less
// lambda taking the tested object first.

namespace detail {
template <class M>
struct LambdaSig;
template <class L, class R, class... A>
struct LambdaSig<R (L::*)(A...) const> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <class F>
struct Sig : LambdaSig<decltype(&F::operator())> {};
template <class R, class... A>
struct Sig<R (*)(A...)> {
  using Ret = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<C*, A...>;
};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const> {
  using Ret = R;
  using Args = std::tuple<const C*, A...>;
};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) noexcept> : Sig<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct Sig<R (C::*)(A...) const noexcept> : Sig<R (C::*)(A...) const> {};
template <class R, class... A>
struct Sig<R (*)(A...) noexcept> : Sig<R (*)(A...)> {};
template <auto F>
using SigOf = Sig<std::remove_cvref_t<decltype(F)>>;
template <auto F, std::size_t I>
using ArgT = std::remove_cvref_t<std::tuple_element_t<I, typename SigOf<F>::Args>>;

template <class R>
Variant ToV(R&& r) {
  using U = std::remove_cvref_t<R>;
  if constexpr (std::is_pointer_v<U>) return To(static_cast<const TObject*>(r));
  else return To(std::forward<R>(r));
}
// Writes a result into its slot. The slot usually holds the object's handle,
// an integer that owns nothing: the value is then written over it with one
// test of the kind instead of the three of an assignment; any other value
// in the slot is released by the assignment.
template <class R>
[[gnu::always_inline]] inline void Store(Variant& slot, R&& r) {
  Variant v = ToV(std::forward<R>(r));
  if (slot.Type() == varInteger) [[likely]]
    std::construct_at(&slot, std::move(v));
  else
    slot = std::move(v);
}
}  // namespace detail

namespace detail {
// A result written over a slot that holds something other than an
// integer: the assignment, out of the thunk's way (a tail call that keeps
// the thunk free of a frame).
template <class R>
[[gnu::noinline]] void StoreAside(Variant& slot, R r) {
  slot = ToV(r);
}
// Store for results passed in registers: the integer slot written in place,
// anything else through StoreAside.
template <class R>
[[gnu::always_inline]] inline void StoreLean(Variant& slot, R r) {
  if (slot.Type() == varInteger) [[likely]]
    std::construct_at(&slot, ToV(r));
  else
    StoreAside<R>(slot, r);
}
template <class C, auto G>
[[gnu::noinline]] void GetAside(Variant* stack, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  Store(p.Value(), std::invoke(G, o));
}
template <class C, auto F>
[[gnu::noinline]] void ActionAside(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  std::invoke(F, c.Self<C>());
}
template <class R>
inline constexpr bool kLeanResult = std::is_arithmetic_v<R> || std::is_enum_v<R>;
}  // namespace detail

// Property getter: value slot <- G(object). A result of a plain type, for
// an object that passes the class test as the last did, takes a way that
// calls nothing but G; the rest is apart.
template <class C, auto G>
void Get(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  using R = std::remove_cvref_t<std::invoke_result_t<decltype(G), C*>>;
  if constexpr (detail::kLeanResult<R>) {
    if (C* o = detail::CastAgain<C>(p.Object())) [[likely]] {
      const R r = std::invoke(G, o);
      detail::StoreLean<R>(p.Value(), r);  // (the slot found after G, which may run code)
      return;
    }
    detail::GetAside<C, G>(stack, x);
  } else {
    C* o = p.Self<C>();
    detail::Store(p.Value(), std::invoke(G, o));
  }
}
// Property setter: S(object, value converted to S's parameter type).
template <class C, auto S>
void Set(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  std::invoke(S, o, From<detail::ArgT<S, 1>>(p.Value()));
}
// Setter of a public data member M of C: the value converted to the member's type.
template <class C, auto M>
void SetMember(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  using V = std::remove_cvref_t<decltype(o->*M)>;
  o->*M = From<V>(p.Value());
}
// One-index property: G(object, index), S(object, index, value).
template <class C, auto G>
void GetIdx(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  auto i = From<detail::ArgT<G, 1>>(p.Index1());
  p.Value() = detail::ToV(std::invoke(G, o, i));
}
template <class C, auto S>
void SetIdx(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  auto i = From<detail::ArgT<S, 1>>(p.Index1());
  std::invoke(S, o, i, From<detail::ArgT<S, 2>>(p.Value()));
}
// Two-index property.
template <class C, auto G>
void GetIdx2(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  auto i = From<detail::ArgT<G, 1>>(p.Index1());
  auto j = From<detail::ArgT<G, 2>>(p.Index2());
  p.Value() = detail::ToV(std::invoke(G, o, i, j));
}
template <class C, auto S>
void SetIdx2(Variant* stack, std::int32_t*, TExtraParams* x) {
  Prop p(stack, x);
  C* o = p.Self<C>();
  auto i = From<detail::ArgT<S, 1>>(p.Index1());
  auto j = From<detail::ArgT<S, 2>>(p.Index2());
  std::invoke(S, o, i, j, From<detail::ArgT<S, 3>>(p.Value()));
}

namespace detail {
template <auto F, std::size_t First, class... Pre, std::size_t... I>
decltype(auto) InvokeWithArgs(const Call& c, std::index_sequence<I...>, Pre*... pre) {
  return std::invoke(F, pre..., From<ArgT<F, First + I>>(c.Arg(static_cast<int>(I)))...);
}
}  // namespace detail

// Method: the object class-tested as C, the arguments converted from F's
// parameter types (after the object), then F called; a non-void result is
// written into the result slot, a void body writes nothing (the slot keeps
// the object reference).
template <class C, auto F>
void Method(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  constexpr std::size_t n = std::tuple_size_v<typename detail::SigOf<F>::Args> - 1;
  Call c(stack, sp, x, static_cast<int>(n));
  C* o = c.Self<C>();
  if constexpr (std::is_void_v<typename detail::SigOf<F>::Ret>) {
    detail::InvokeWithArgs<F, 1>(c, std::make_index_sequence<n>{}, o);
  } else {
    detail::Store(c.Result(), detail::InvokeWithArgs<F, 1>(c, std::make_index_sequence<n>{}, o));
  }
}
// A method without arguments that only acts (writes nothing).
template <class C, auto F>
void Action(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  Call c(stack, sp, x, 0);
  if (C* o = detail::CastAgain<C>(c.Result())) [[likely]] {
    std::invoke(F, o);
    return;
  }
  detail::ActionAside<C, F>(stack, sp, x);
}
// Global function: arguments converted from F's parameter types; a non-void
// result is written into the result slot.
template <auto F>
void Function(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  constexpr std::size_t n = std::tuple_size_v<typename detail::SigOf<F>::Args>;
  Call c(stack, sp, x, static_cast<int>(n));
  if constexpr (std::is_void_v<typename detail::SigOf<F>::Ret>) {
    detail::InvokeWithArgs<F, 0>(c, std::make_index_sequence<n>{});
  } else {
    c.Result() = detail::ToV(detail::InvokeWithArgs<F, 0>(c, std::make_index_sequence<n>{}));
  }
}

// ---------------------------------------------------------------------------
// Registration tables

// One registered name. For methods and functions `Args` lists the argument
// types separated by commas ("string,ref integer"; "ref " marks a
// by-reference argument); for indexed properties the index types; empty for
// none. `Setter` is used by properties only (nullptr: read-only).
struct Row {
  TFunKind Kind;
  const char* Name;
  TFunCallback Callback;
  TFunCallback Setter;
  const char* Type;
  const char* Args;
};

// Row builders.
constexpr Row PropRow(const char* name, const char* type, TFunCallback get, TFunCallback set = nullptr) {
  return {fkProperty, name, get, set, type, ""};
}
constexpr Row IdxRow(const char* name, const char* type, const char* index, TFunCallback get,
                     TFunCallback set = nullptr) {
  return {fkIndexedProperty, name, get, set, type, index};
}
constexpr Row Idx2Row(const char* name, const char* type, const char* indices, TFunCallback get,
                      TFunCallback set = nullptr) {
  return {fkIndexedProperty2, name, get, set, type, indices};
}
constexpr Row MethRow(const char* name, const char* type, const char* args, TFunCallback cb) {
  return {fkMethod, name, cb, nullptr, type, args};
}
constexpr Row FuncRow(const char* name, const char* type, const char* args, TFunCallback cb) {
  return {fkFunction, name, cb, nullptr, type, args};
}

// Parses a row's argument list into descriptors.
std::vector<PropArgType> ParseArgs(const char* args);
// Enters every row through the table's registrars; a duplicate raises the
// table's error (rows before it stay registered).
void RegisterRows(TFunList* list, std::span<const Row> rows);
// One line per entry: "<kind> <name>(<args>):<type>" for methods (M) and
// functions (F), "P <name>:<type> rw|ro" for properties, "I <name>[<index>]:<type>
// rw|ro" and "I2 <name>[<i>][<j>]:<type> rw|ro" for indexed ones; a
// by-reference argument reads "ref <type>".
std::string Describe(const AnsiString& name, const TFunListItem& item);
// Registers `register` into a fresh table and describes every entry in the
// table's order (golden lists).
std::vector<std::string> DescribeRegistration(void (*reg)(TFunList*, bool));

}  // namespace bind
