// Variant: the system's tagged value with the OLE type codes and the class
// library's conversion and operator rules (the value of the macro language,
// of host services and of fields). The macro run time's own arithmetic sits
// on top of these functions and is kept apart from them.
//
// Layout (16 bytes, see static_assert in variant.cpp):
//   bytes 0..1  type code (TVarType, with varArray for arrays)
//   bytes 2..7  unused
//   bytes 8..15 payload: int16/int32/int64/float/double/bool/currency (int64
//               scaled by 10000)/date (double days since 1899-12-30), or a
//               pointer to a shared, reference-counted string or array.
// Scalars never touch the heap. Strings and arrays are shared between copies
// and copied on write, so copying a Variant is a 16-byte copy plus, for those
// two kinds, one reference-count increment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

using TVarType = std::uint16_t;

// OLE type codes and the class library's additions.
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// Variant errors; all descend from EVariantError (exceptions.h).
ZOT_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);    // "Could not convert variant of type (%s) into type (%s)"
ZOT_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError);    // "Overflow while converting variant of type (%s) into type (%s)"
ZOT_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError);   // "Invalid variant operation"
ZOT_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);    // "Variant or safe array index out of bounds"
ZOT_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError); // "Error creating variant or safe array"
ZOT_DECLARE_EXCEPTION(EVariantNotAnArrayError, EVariantError);  // "Variant is not an array"
ZOT_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError);  // "Invalid variant type"

namespace rtl {
struct VarStringRep;  // shared string of varString / varOleStr
struct VarArrayRep;   // shared variant array
struct VariantAccess; // variant.cpp's access to the representation
// The text VString answers for the empty string; constant-initialised, so it
// needs no guard and is ready before any static initialiser runs.
extern const AnsiString kEmptyVarText;
// Where a shared text's characters sit in its representation (checked in
// variant.cpp), so that VString is read inline.
inline constexpr std::size_t kVarStringTextOffset = 8;
}  // namespace rtl

class Variant {
 public:
  Variant() noexcept : type_(varEmpty) { u_.i64 = 0; }
  Variant(const Variant& other) noexcept : type_(other.type_), u_(other.u_) {
    if (IsShared()) AddRef();
  }
  Variant(Variant&& other) noexcept : type_(other.type_), u_(other.u_) {
    other.type_ = varEmpty;
    other.u_.i64 = 0;
  }
  Variant& operator=(const Variant& other) noexcept {
    if (this != &other) {
      if (other.IsShared()) other.AddRef();
      if (IsShared()) ReleaseRef();
      type_ = other.type_;
      u_ = other.u_;
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (IsShared()) ReleaseRef();
      type_ = other.type_;
      u_ = other.u_;
      other.type_ = varEmpty;
      other.u_.i64 = 0;
    }
    return *this;
  }
  ~Variant() {
    if (IsShared()) ReleaseRef();
  }

  // Implicit constructors for the common kinds.
  // Scalars are written with one 8-byte store (the payload is little-endian),
  // so the next full-width read of the slot does not stall.
  Variant(int v) noexcept : type_(varInteger) { u_.i64 = static_cast<std::uint32_t>(v); }
  Variant(long v) noexcept : type_(varInt64) { u_.i64 = v; }
  Variant(long long v) noexcept : type_(varInt64) { u_.i64 = v; }
  Variant(short v) noexcept : type_(varSmallint) { u_.i64 = 0; u_.i16 = v; }
  Variant(signed char v) noexcept : type_(varShortInt) { u_.i64 = 0; u_.i32 = v; }
  Variant(unsigned char v) noexcept : type_(varByte) { u_.i64 = 0; u_.i32 = v; }
  Variant(unsigned short v) noexcept : type_(varWord) { u_.i64 = 0; u_.i32 = v; }
  Variant(unsigned int v) noexcept : type_(varLongWord) { u_.i64 = 0; u_.u32 = v; }
  Variant(float v) noexcept : type_(varSingle) { u_.i64 = 0; u_.f = v; }
  Variant(double v) noexcept : type_(varDouble) { u_.d = v; }
  Variant(bool v) noexcept : type_(varBoolean) { u_.i64 = v ? 0xFFFF : 0; }
  static_assert(std::endian::native == std::endian::little, "payload layout assumes little-endian");
  Variant(Currency c) noexcept : type_(varCurrency) { u_.i64 = c.Raw(); }
  Variant(const AnsiString& s);
  Variant(AnsiString&& s);
  Variant(const char* s);
  Variant(std::string_view s);
  // Pointers do not silently become booleans: objects travel as handles
  // (ObjectToVariant in object.h).
  template <class T>
  Variant(const T*) = delete;

  static Variant Null() noexcept { Variant v; v.type_ = varNull; return v; }
  static Variant Empty() noexcept { return Variant(); }
  static Variant FromSmallint(std::int16_t v) noexcept { return Variant(static_cast<short>(v)); }
  static Variant FromInteger(std::int32_t v) noexcept { return Variant(static_cast<int>(v)); }
  static Variant FromInt64(std::int64_t v) noexcept { return Variant(static_cast<long long>(v)); }
  static Variant FromByte(std::uint8_t v) noexcept { return Variant(static_cast<unsigned char>(v)); }
  static Variant FromDouble(double v) noexcept { return Variant(v); }
  static Variant FromCurrency(Currency c) noexcept {
    Variant v;
    v.type_ = varCurrency;
    v.u_.i64 = c.Raw();
    return v;
  }
  static Variant FromDate(double days) noexcept {
    Variant v(days);
    v.type_ = varDate;
    return v;
  }
  // An OLE string (type 8); the text stays cp1251 like every string here.
  static Variant FromOleStr(std::string_view s);
  static Variant FromError(std::int32_t code) noexcept {
    Variant v;
    v.type_ = varError;
    v.u_.i32 = code;
    return v;
  }

  TVarType Type() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == varEmpty; }
  bool IsNull() const noexcept { return type_ == varNull; }
  bool IsArray() const noexcept { return (type_ & varArray) != 0; }
  bool IsString() const noexcept { return type_ == varString || type_ == varOleStr; }
  void Clear() noexcept {
    if (IsShared()) ReleaseRef();
    type_ = varEmpty;
    u_.i64 = 0;
  }

  // Conversions with the class library's rules (VarAsType); they raise
  // EVariantTypeCastError, EVariantOverflowError or EConvertError.
  // An integer is read inline: library routines take their integer
  // arguments this way on every call.
  std::int32_t AsInteger() const { return type_ == varInteger ? u_.i32 : ConvertedToInteger(); }
  std::int16_t AsSmallint() const;
  std::uint8_t AsByte() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  double AsDate() const;            // TDateTime days
  bool AsBoolean() const;
  AnsiString AsString() const;

  // Unchecked payload access for fast paths: valid only for the named types.
  std::int32_t VInteger() const noexcept { return u_.i32; }      // varInteger
  std::int16_t VSmallint() const noexcept { return u_.i16; }     // varSmallint
  std::int64_t VInt64() const noexcept { return u_.i64; }        // varInt64, varCurrency
  double VDouble() const noexcept { return u_.d; }               // varDouble, varDate
  bool VBoolean() const noexcept { return u_.i16 != 0; }         // varBoolean
  const AnsiString& VString() const noexcept {                   // varString, varOleStr
    if (!u_.str) return rtl::kEmptyVarText;
    return *std::launder(reinterpret_cast<const AnsiString*>(reinterpret_cast<const char*>(u_.str) +
                                                             rtl::kVarStringTextOffset));
  }

  // The shared text of varString / varOleStr (null for the empty string).
  const rtl::VarStringRep* StringRep() const noexcept { return IsString() ? u_.str : nullptr; }

  // Array access (see the VarArray functions below for the checked forms).
  const rtl::VarArrayRep* ArrayRep() const noexcept { return IsArray() ? u_.arr : nullptr; }
  // The array for writing: unshares it first (copy on write).
  rtl::VarArrayRep* MutableArrayRep();

  void Swap(Variant& other) noexcept {
    std::swap(type_, other.type_);
    std::swap(u_, other.u_);
  }

 private:
  friend struct rtl::VariantAccess;
  bool IsShared() const noexcept { return type_ == varString || type_ == varOleStr || (type_ & varArray); }
  void AddRef() const noexcept;
  void ReleaseRef() noexcept;
  // AsInteger of any other type.
  std::int32_t ConvertedToInteger() const;

  TVarType type_;
  union Payload {
    std::int16_t i16;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
    float f;
    double d;
    rtl::VarStringRep* str;
    rtl::VarArrayRep* arr;
  } u_;
};

// ---------------------------------------------------------------------------
// Type inspection and conversion.
inline TVarType VarType(const Variant& v) noexcept { return v.Type(); }
inline bool VarIsNull(const Variant& v) noexcept { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) noexcept { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) noexcept { return v.IsArray(); }
// Empty or null.
inline bool VarIsClear(const Variant& v) noexcept { return v.IsEmpty() || v.IsNull(); }
bool VarIsStr(const Variant& v) noexcept;
bool VarIsOrdinal(const Variant& v) noexcept;  // integer kinds and boolean
bool VarIsFloat(const Variant& v) noexcept;    // single, double, currency, date
bool VarIsNumeric(const Variant& v) noexcept;  // ordinal or float
bool VarIsType(const Variant& v, TVarType type) noexcept;

// The class library's name of a type: "Integer", "String", "Array Variant"...
AnsiString VarTypeAsText(TVarType type);
// The value converted to `type` (a simple type, varString or varOleStr).
Variant VarAsType(const Variant& v, TVarType type);
void VarCast(Variant& dest, const Variant& source, TVarType type);
// Text of a value; null gives the empty string (the class library's
// NullAsStringValue), numbers and dates go through FormatSettings.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue);
// A value's text to read: the string's own text when the value is a string
// of either kind (no copy; a string array's elements are OLE strings), else
// its conversion (AsString), kept here. The value must stay unchanged while
// this is in use; not copied, so that it never points into another one's
// conversion.
class VarTextRef {
 public:
  // The copy is built only for a value that is no string: a string's text
  // is read in place, without making and dropping an empty copy.
  explicit VarTextRef(const Variant& v) {
    if (v.IsString()) {
      text_ = &v.VString();
    } else {
      text_ = new (copy_) AnsiString(v.AsString());
      owned_ = true;
    }
  }
  ~VarTextRef() {
    if (owned_) std::destroy_at(text_);
  }
  VarTextRef(const VarTextRef&) = delete;
  VarTextRef& operator=(const VarTextRef&) = delete;
  const AnsiString& operator*() const noexcept { return *text_; }
  const AnsiString* operator->() const noexcept { return text_; }

 private:
  const AnsiString* text_;
  bool owned_ = false;
  alignas(AnsiString) unsigned char copy_[sizeof(AnsiString)];
};
void VarClear(Variant& v) noexcept;

// ---------------------------------------------------------------------------
// Variant arrays. Bounds are given as pairs low, high per dimension; element
// types are the simple types, varString, varOleStr or varVariant. A new
// array's elements are empty (varVariant) or the type's zero. An array is a
// value: copies share storage until one of them writes.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType);
// One dimension 0..n-1 of varVariant holding the values in order.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::span<const Variant> values);
int VarArrayDimCount(const Variant& a);
int VarArrayLowBound(const Variant& a, int dim);   // dim from 1
int VarArrayHighBound(const Variant& a, int dim);
// Element read and write; a written value is converted to the element type.
Variant VarArrayGet(const Variant& a, std::initializer_list<int> indices);
Variant VarArrayGet(const Variant& a, std::span<const int> indices);
void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<int> indices);
void VarArrayPut(Variant& a, const Variant& value, std::span<const int> indices);
// Changes the high bound of the last dimension; new elements are empty/zero.
void VarArrayRedim(Variant& a, int highBound);
// A one-dimensional array of bytes (varByte | varArray, bounds 0..n-1) and back.
Variant VarArrayFromBytes(std::string_view bytes);
AnsiString VarArrayToBytes(const Variant& a);

// ---------------------------------------------------------------------------
// Operators with the class library's rules. Each operand falls into a class by
// its type (integer, real, currency, string, boolean, date, null; anything
// else is an invalid operation) and the pair of classes decides the kind of
// the operation; integer results that overflow are computed again as double,
// date minus date is a double, string plus string concatenates, null
// propagates.
Variant VarAdd(const Variant& a, const Variant& b);
Variant VarSub(const Variant& a, const Variant& b);
Variant VarMul(const Variant& a, const Variant& b);
Variant VarDiv(const Variant& a, const Variant& b);     // `/`, real division
Variant VarIntDiv(const Variant& a, const Variant& b);  // `div`
Variant VarMod(const Variant& a, const Variant& b);
Variant VarAnd(const Variant& a, const Variant& b);     // boolean for two booleans, else integer
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b);
Variant VarNeg(const Variant& a);
Variant VarNot(const Variant& a);
// -1, 0 or 1 in the class library's order: numbers numerically, strings byte
// by byte case-sensitively, false < true, null below everything else and
// equal only to null. Empty and arrays raise EVariantInvalidOpError.
int VarCompare(const Variant& a, const Variant& b);

inline Variant operator+(const Variant& a, const Variant& b) { return VarAdd(a, b); }
inline Variant operator-(const Variant& a, const Variant& b) { return VarSub(a, b); }
inline Variant operator*(const Variant& a, const Variant& b) { return VarMul(a, b); }
inline Variant operator/(const Variant& a, const Variant& b) { return VarDiv(a, b); }
inline Variant operator%(const Variant& a, const Variant& b) { return VarMod(a, b); }
inline Variant operator-(const Variant& a) { return VarNeg(a); }
inline bool operator==(const Variant& a, const Variant& b) { return VarCompare(a, b) == 0; }
inline bool operator!=(const Variant& a, const Variant& b) { return VarCompare(a, b) != 0; }
inline bool operator<(const Variant& a, const Variant& b) { return VarCompare(a, b) < 0; }
inline bool operator<=(const Variant& a, const Variant& b) { return VarCompare(a, b) <= 0; }
inline bool operator>(const Variant& a, const Variant& b) { return VarCompare(a, b) > 0; }
inline bool operator>=(const Variant& a, const Variant& b) { return VarCompare(a, b) >= 0; }

// Unassigned and Null as values, after the class library's names.
inline Variant Unassigned() noexcept { return Variant(); }
inline Variant NullVariant() noexcept { return Variant::Null(); }
