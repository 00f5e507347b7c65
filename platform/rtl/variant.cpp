// Variant storage, conversions (VarAsType and the As* readers) and variant
// arrays. The operators are in variant_ops.cpp. Conversion rules follow the
// class library: numbers round half to even into integers, strings read and
// write through FormatSettings, null converts only to empty, null or a text
// via VarToStr, and every failure raises the class library's variant errors.
#include "platform/rtl/variant.h"

#include <sys/single_threaded.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/variant_p.h"
#include "platform/rtl/variant_fast.h"

// Keeps texts and arrays too big for the 16-byte value in counted heap representations, and
// converts values from one type to another. Copies share a representation by raising its holder
// count, the last holder to let go frees it, and a write in place first makes sure that the
// representation is held alone. The As* readers turn a value into one C++ type, and VarAsType
// picks a reader or a ranged integer conversion by the target type. An array is built in a fixed
// order: allocate the block, construct the elements, set the bounds, call SyncShape, then wrap it
// in a Variant.
static_assert(sizeof(Variant) == 16, "Variant must stay 16 bytes");

namespace rtl {

// ---------------------------------------------------------------------------
// Errors

[[noreturn]] void VarCastError(TVarType from, TVarType to) {
  // The raisers are noreturn, so a converter below can end a switch branch with one of them and
  // needs no value to return there.
  throw EVariantTypeCastError(Format(SVarTypeCouldNotConvert, {VarTypeAsText(from), VarTypeAsText(to)}));
}
[[noreturn]] void VarOverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError(Format(SVarTypeConvertOverflow, {VarTypeAsText(from), VarTypeAsText(to)}));
}
[[noreturn]] void VarInvalidOp() { throw EVariantInvalidOpError(SInvalidVarOp); }
[[noreturn]] void VarBadIndex() { throw EVariantBadIndexError(SVarArrayBounds); }
[[noreturn]] void VarNotArray() { throw EVariantNotAnArrayError(SVarNotArray); }
[[noreturn]] void VarArrayCreateError() { throw EVariantArrayCreateError(SVarArrayCreate); }

// ---------------------------------------------------------------------------
// Representation

namespace {

// The texts of one byte, made at their first use and held by the table for
// the life of the process: a text taken apart character by character
// ("s.SubString(i, 1)") makes one at every step, and each would otherwise be
// allocated and freed. The table's own holder keeps each count above 0, so
// none is ever freed, and above 1, so that none is changed in place
// (VarStringAppendAlone). Made at the first use, a value made while other
// objects are being built at start-up finds it ready; never destroyed, a
// value destroyed at exit can still let go of it.
union OneByteTexts {
  template <std::size_t... I>
  explicit OneByteTexts(std::index_sequence<I...>) : reps{VarStringRep(static_cast<char>(I))...} {}
  // A union does not destroy its members by itself, so this empty body leaves the 256 texts alive.
  // Without it the destructor would be deleted, since VarStringRep is not trivially destructible.
  ~OneByteTexts() {}
  VarStringRep reps[256];
};

VarStringRep* OneByteText(char c) noexcept {
  static OneByteTexts texts{std::make_index_sequence<256>{}};
  // The cast to unsigned char matters where char is signed: byte 0xC0 would otherwise index the
  // table at -64 instead of 192.
  VarStringRep* const rep = &texts.reps[static_cast<unsigned char>(c)];
  // This counts the holder that the caller becomes, on top of the table's own, so the caller lets
  // go of the result like any other text.
  CountHolderUp(rep->refs);
  return rep;
}

}  // namespace

namespace {

// The text representations this thread let go of, kept for the next ones it
// makes: up to kCachedReps, the rest going back to the allocator, and all
// of them when the thread ends. A representation let go of after that (a
// value destroyed later at exit) goes straight back. Built with the address
// sanitizer there is no cache, so that it still sees every use after free.
#if defined(__SANITIZE_ADDRESS__)
#define ZOT_REP_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOT_REP_CACHE 0
#endif
#endif
#ifndef ZOT_REP_CACHE
#define ZOT_REP_CACHE 1
#endif
constexpr int kCachedReps = 1024;
struct RepCache {
  // Laid over the first bytes of a block whose representation is already destroyed, so the free
  // list needs no memory of its own.
  struct Free {
    Free* next;
  };
  ~RepCache() {
    while (head != nullptr) {
      // The link lives inside the block, so it has to be read before the block is given back.
      Free* const next = head->next;
      ::operator delete(head);
      head = next;
    }
    count = kCachedReps;  // closed: nothing more is kept
  }
  Free* head = nullptr;
  int count = 0;
};
#if ZOT_REP_CACHE
thread_local RepCache repCache;
#endif

}  // namespace

void* VarStringRep::operator new(std::size_t size) {
#if ZOT_REP_CACHE
  RepCache& cache = repCache;
  // A block is reused only for a request of exactly this size; another size goes to the allocator.
  // On an empty list the allocator serves the request too, so the cache can run dry without harm.
  if (cache.head != nullptr && size == sizeof(VarStringRep)) {
    RepCache::Free* const p = cache.head;
    cache.head = p->next;
    --cache.count;
    return p;
  }
#endif
  return ::operator new(size);
}

void VarStringRep::operator delete(void* p) noexcept {
#if ZOT_REP_CACHE
  RepCache& cache = repCache;
  // The newest block goes to the front and is the first to be handed out again. With 1024 blocks
  // kept, the next one released goes back to the allocator until operator new has taken one from
  // the list.
  if (cache.count < kCachedReps) {
    auto* const f = static_cast<RepCache::Free*>(p);
    f->next = cache.head;
    cache.head = f;
    ++cache.count;
    return;
  }
#endif
  ::operator delete(p);
}

VarStringRep* VariantAccess::NewString(std::string_view s) {
  // An empty text has no representation at all: a null pointer stands for it, which is why AddRef,
  // ReleaseRef and AssignShared test the pointer before they count.
  if (s.size() <= 1) return s.empty() ? nullptr : OneByteText(s[0]);
  return new VarStringRep(s);
}

VarStringRep* VariantAccess::NewString(AnsiString&& s) {
  // A text of one byte gains nothing from being moved, so it takes the shared table entry and `s`
  // is left as it was.
  if (s.size() <= 1) return NewString(std::string_view(s));
  return new VarStringRep(std::move(s));
}

Variant VariantAccess::MakeString(std::string_view s, TVarType type) {
  Variant v;
  v.type_ = type;
  v.u_.str = NewString(s);
  return v;
}

// Takes over the holder that the caller has on `rep` and does not count another. A null `rep`
// makes the empty text.
Variant VariantAccess::MakeText(VarStringRep* rep) {
  Variant v;
  v.type_ = varString;
  v.u_.str = rep;
  return v;
}

void VariantAccess::PutTextOver(Variant& d, std::string_view s) {
  // The new representation is made before the old one is let go of, because `s` may be a view into
  // the text that `d` holds. If the allocation throws, `d` still has its old value.
  VarStringRep* const rep = NewString(s);
  if (!d.IsString()) {
    d = MakeText(rep);
    return;
  }
  const VarStringRep* const old = d.u_.str;
  d.type_ = varString;
  d.u_.str = rep;
  VarLetGoOfText(old);
}

Variant VariantAccess::MakeArray(VarArrayRep* rep) {
  Variant v;
  // The type of an array value is the element type with the varArray bit set. AddRef, ReleaseRef
  // and FreeShared test that bit to tell which kind of representation the pointer leads to.
  v.type_ = static_cast<TVarType>(varArray | rep->elementType);
  v.u_.arr = rep;
  return v;
}

// Replaces the pointer without releasing the one that was there. It is meant for a representation
// that is already freed, as Resized leaves it.
void VariantAccess::HoldArray(Variant& a, VarArrayRep* rep) noexcept { a.u_.arr = rep; }

// The elements lie right after the head: the head's last member is the
// items' count, with nothing after it.
static_assert(offsetof(VarArrayRep, items) + sizeof(ArrayItems) == sizeof(VarArrayRep));
// The head's size is a multiple of a Variant's alignment, so the elements that follow it in the
// same block are aligned as well.
static_assert(sizeof(VarArrayRep) % alignof(Variant) == 0);

VarArrayRep* VarArrayRep::Allocate(TVarType elementType, std::size_t count) {
  // Head and elements share one block: 3 elements take the head's size plus 3 * 16 = 48 bytes. The
  // elements are raw memory here, so the caller must construct them and then set items.size_,
  // which tells Free how many to destroy.
  void* const block = ::operator new(sizeof(VarArrayRep) + count * sizeof(Variant));
  auto* const rep = ::new (block) VarArrayRep();
  rep->elementType = elementType;
  return rep;
}

// Leaves the bounds empty: the caller fills them in and then calls SyncShape, as VarArrayCreate
// does.
VarArrayRep* VarArrayRep::New(TVarType elementType, std::size_t count, const Variant& fill) {
  VarArrayRep* const rep = Allocate(elementType, count);
  std::uninitialized_fill_n(rep->items.data(), count, fill);
  rep->items.size_ = count;
  return rep;
}

VarArrayRep* VarArrayRep::NewOf(TVarType elementType, const Variant* values, std::size_t count) {
  VarArrayRep* const rep = Allocate(elementType, count);
  std::uninitialized_copy_n(values, count, rep->items.data());
  rep->items.size_ = count;
  return rep;
}

// Copies the elements into a new block that has the same element type, bounds and order, so an
// offset worked out for `other` is valid in the copy.
VarArrayRep* VarArrayRep::Copy(const VarArrayRep& other) {
  VarArrayRep* const rep = NewOf(other.elementType, other.items.data(), other.items.size());
  rep->bounds = other.bounds;
  rep->SyncShape();
  return rep;
}

// Consumes `rep`: its bounds and elements are moved out and the block is freed, so the caller must
// be the sole holder and must replace its pointer. The bounds come over unchanged, and the caller
// corrects them to the new count.
VarArrayRep* VarArrayRep::Resized(VarArrayRep* rep, std::size_t count, const Variant& fill) {
  VarArrayRep* const grown = Allocate(rep->elementType, count);
  grown->bounds = std::move(rep->bounds);
  grown->SyncShape();
  // When the array shrinks, the elements past `count` stay behind and Free destroys them. When it
  // grows from 12 to 18, 12 are moved and 6 are made from `fill`.
  const std::size_t kept = std::min(count, rep->items.size());
  std::uninitialized_move_n(rep->items.data(), kept, grown->items.data());
  std::uninitialized_fill_n(grown->items.data() + kept, count - kept, fill);
  grown->items.size_ = count;
  Free(rep);
  return grown;
}

void VarArrayRep::Free(VarArrayRep* rep) noexcept {
  // The elements were built by hand behind the head, so the head's destructor runs separately
  // after theirs, and the block is given back last.
  std::destroy_n(rep->items.data(), rep->items.size());
  rep->~VarArrayRep();
  ::operator delete(rep);
}

// Rounds half to even, as the class library's FPU conversion does.
double RoundHalfEven(double d) { return std::nearbyint(d); }

}  // namespace rtl

using namespace rtl;

// ---------------------------------------------------------------------------
// Variant members

Variant::Variant(const AnsiString& s) : type_(varString) { u_.str = VariantAccess::NewString(s); }
Variant::Variant(AnsiString&& s) : type_(varString) { u_.str = VariantAccess::NewString(std::move(s)); }
Variant::Variant(const char* s) : type_(varString) {
  // A null pointer is read as the empty text, because a string_view cannot be built from a null
  // char pointer.
  u_.str = VariantAccess::NewString(s ? std::string_view(s) : std::string_view());
}
Variant::Variant(std::string_view s) : type_(varString) { u_.str = VariantAccess::NewString(s); }

Variant Variant::FromOleStr(std::string_view s) { return VariantAccess::MakeString(s, varOleStr); }

namespace rtl {
// Constant-initialised, so that a Variant made during another unit's static
// initialisation reads a whole empty text. Clang before 15 cannot make a
// library string in a constant expression (the fuzz builds use it): there
// it is an ordinary static.
#if defined(__clang__) && __clang_major__ < 15
const AnsiString kEmptyVarText;
#else
constinit const AnsiString kEmptyVarText;
#endif
}  // namespace rtl
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(rtl::VarStringRep, text) == rtl::kVarStringTextOffset,
              "Variant::VString reads the text at this offset");
#pragma GCC diagnostic pop

// For values of a text or array type only: in a number the same union bytes are the number itself
// and would be followed as a pointer.
void Variant::AddRef() const noexcept {
  if (type_ & varArray) CountHolderUp(u_.arr->refs);
  else if (u_.str) CountHolderUp(u_.str->refs);
}

// Type and pointer stay as they are after the release, so the caller must overwrite them at once,
// as MutableArrayRep does.
void Variant::ReleaseRef() noexcept {
  if (type_ & varArray) {
    if (CountHolderDown(u_.arr->refs)) VarArrayRep::Free(u_.arr);
  } else if (u_.str) {
    if (CountHolderDown(u_.str->refs)) delete u_.str;
  }
}

// Copy on write: everything that changes an array in place goes through here. With one holder the
// representation is returned as it is; with more, this value moves to a copy of its own and the
// other holders keep the old elements.
rtl::VarArrayRep* Variant::MutableArrayRep() {
  if (!IsArray()) VarNotArray();
  if (u_.arr->refs.load(std::memory_order_acquire) > 1) {
    // The copy comes before the release, so that an allocation that throws leaves this value
    // holding its array.
    auto* copy = VarArrayRep::Copy(*u_.arr);
    ReleaseRef();
    u_.arr = copy;
  }
  return u_.arr;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

// Boolean is not counted here, because the converters give True the value -1 in branches of their
// own.
bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// The value of an integer-typed Variant.
std::int64_t IntegerOf(const Variant& v) {
  switch (v.Type()) {
    case varSmallint: return v.VSmallint();
    case varInteger: case varShortInt: case varByte: case varWord: return v.VInteger();
    // A LongWord is kept in the signed 32-bit field, so the bits FFFFFFFF must go through uint32_t
    // to read as 4294967295 and not as -1.
    case varLongWord: return static_cast<std::uint32_t>(v.VInteger());
    default: return v.VInt64();  // varInt64
  }
}

float SingleOf(const Variant& v) {
  float f;
  // A Single is kept as its bit pattern in the 32-bit integer field. Copying the bytes restores
  // the float, while a numeric cast would turn the pattern for 1.0, 3F800000, into 1065353216.
  std::int32_t bits = v.VInteger();
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A double rounded into [lo, hi] or the overflow error.
std::int64_t RoundInto(double d, std::int64_t lo, std::int64_t hi, TVarType from, TVarType to) {
  // NaN compares false with both limits and would pass the range test below, so it is turned away
  // first.
  if (std::isnan(d)) VarOverflowError(from, to);
  // Rounding precedes the range test: for a Byte 255.4 becomes 255 and fits, while 255.5 becomes
  // 256 and overflows.
  double r = RoundHalfEven(d);
  if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) VarOverflowError(from, to);
  return static_cast<std::int64_t>(r);
}

// Any value to a 64-bit integer within [lo, hi]; `to` names the target type in errors.
std::int64_t ToIntegerIn(const Variant& v, std::int64_t lo, std::int64_t hi, TVarType to) {
  TVarType t = v.Type();
  std::int64_t r;
  switch (t) {
    // Empty returns without a range test, which holds because 0 lies inside every range that the
    // callers pass. Null and arrays fall to the default branch and raise the cast error.
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      r = IntegerOf(v);
      break;
    case varSingle: return RoundInto(SingleOf(v), lo, hi, t, to);
    case varDouble: case varDate: return RoundInto(v.VDouble(), lo, hi, t, to);
    case varCurrency: {
      // Round half to even at the unit.
      std::int64_t raw = v.VInt64();
      // Currency is kept in ten-thousandths, and the remainder takes the sign of `raw`. 2.5 is
      // 25000: q = 2, rem = 5000, q is even and stays 2. 3.5 gives q = 3, odd, so 4; -3.5 gives q
      // = -3 and becomes -4.
      std::int64_t q = raw / 10000, rem = raw % 10000;
      if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
      else if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
      r = q;
      break;
    }
    case varBoolean: r = v.VBoolean() ? -1 : 0; break;
    case varString: case varOleStr: {
      const AnsiString& s = v.VString();
      std::int64_t i;
      double d;
      // Integer parsing comes first because a double holds only 53 bits: "9007199254740993" keeps
      // its last digit this way. A text that is no integer but reads as a number is rounded by
      // RoundInto.
      if (TryStrToInt64(s, i)) r = i;
      else if (TryStrToFloat(s, d)) return RoundInto(d, lo, hi, t, to);
      else VarCastError(t, to);
      break;
    }
    default:
      VarCastError(t, to);
  }
  // Tests the branches that set `r`; the floating-point ones have returned through RoundInto,
  // which makes its own test.
  if (r < lo || r > hi) VarOverflowError(t, to);
  return r;
}

}  // namespace

std::int32_t Variant::ConvertedToInteger() const {
  return static_cast<std::int32_t>(ToIntegerIn(*this, INT32_MIN, INT32_MAX, varInteger));
}

std::int16_t Variant::AsSmallint() const {
  if (type_ == varSmallint) return u_.i16;
  return static_cast<std::int16_t>(ToIntegerIn(*this, INT16_MIN, INT16_MAX, varSmallint));
}

std::uint8_t Variant::AsByte() const {
  return static_cast<std::uint8_t>(ToIntegerIn(*this, 0, 255, varByte));
}

std::int64_t Variant::AsInt64() const {
  if (type_ == varInt64) return u_.i64;
  return ToIntegerIn(*this, INT64_MIN, INT64_MAX, varInt64);
}

// Null and arrays match no case and are no integer type, so they end in the cast error. Integers
// beyond 2^53 may lose their low digits in the double.
double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty: return 0.0;
    case varDouble: case varDate: return u_.d;
    case varSingle: return SingleOf(*this);
    case varCurrency: return static_cast<double>(u_.i64) / 10000.0;
    case varBoolean: return VBoolean() ? -1.0 : 0.0;
    case varString: case varOleStr: {
      double d;
      if (!TryStrToFloat(VString(), d)) VarCastError(type_, varDouble);
      return d;
    }
    default:
      if (IsIntegerType(type_)) return static_cast<double>(IntegerOf(*this));
      VarCastError(type_, varDouble);
  }
}

Currency Variant::AsCurrency() const {
  // The largest whole amount that can be scaled by 10000 within 64 bits: 922337203685477 * 10000 =
  // 9223372036854770000, just below INT64_MAX.
  constexpr std::int64_t kMax = INT64_MAX / 10000;
  switch (type_) {
    case varEmpty: return Currency();
    case varCurrency: return Currency::FromRaw(u_.i64);
    case varBoolean: return Currency(VBoolean() ? -1 : 0);
    case varSingle: case varDouble: case varDate: {
      double d = AsDouble();
      // The comparison is written negated so that NaN, for which it is false, raises the overflow
      // error too.
      if (!(std::fabs(d) < 922337203685477.0)) VarOverflowError(type_, varCurrency);
      return Currency(d);
    }
    case varString: case varOleStr: {
      Currency c;
      if (!TryStrToCurr(VString(), c)) VarCastError(type_, varCurrency);
      return c;
    }
    default:
      if (IsIntegerType(type_)) {
        std::int64_t i = IntegerOf(*this);
        if (i > kMax || i < -kMax) VarOverflowError(type_, varCurrency);
        return Currency::FromRaw(i * 10000);
      }
      VarCastError(type_, varCurrency);
  }
}

// A text is parsed as a date and time, so a text that holds a plain number does not take the
// numeric way. The other types listed here use their AsDouble value as the date.
double Variant::AsDate() const {
  switch (type_) {
    case varString: case varOleStr: {
      TDateTime d;
      if (!TryStrToDateTime(VString(), d)) VarCastError(type_, varDate);
      return d;
    }
    case varDate: return u_.d;
    default: {
      if (type_ == varEmpty || type_ == varBoolean || type_ == varSingle || type_ == varDouble ||
          type_ == varCurrency || IsIntegerType(type_))
        return AsDouble();
      VarCastError(type_, varDate);
    }
  }
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case varEmpty: return false;
    case varBoolean: return VBoolean();
    case varSingle: return SingleOf(*this) != 0.0f;
    case varDouble: case varDate: return u_.d != 0.0;
    // Compares the raw ten-thousandths, so even 0.0001, raw 1, is true.
    case varCurrency: return u_.i64 != 0;
    case varString: case varOleStr: {
      bool b;
      if (!TryStrToBool(VString(), b)) VarCastError(type_, varBoolean);
      return b;
    }
    default:
      if (IsIntegerType(type_)) return IntegerOf(*this) != 0;
      VarCastError(type_, varBoolean);
  }
}

// Empty gives an empty text but Null raises the cast error; VarToStr and VarToStrDef test for Null
// before they come here.
AnsiString Variant::AsString() const {
  switch (type_) {
    case varEmpty: return AnsiString();
    case varString: case varOleStr: return VString();
    case varSingle: return FloatToStr(SingleOf(*this));
    case varDouble: return FloatToStr(u_.d);
    case varCurrency: return CurrToStr(Currency::FromRaw(u_.i64));
    case varDate: return DateTimeToStr(u_.d);
    case varBoolean: return VBoolean() ? "True" : "False";
    default:
      if (IsIntegerType(type_)) return IntToStr(IntegerOf(*this));
      VarCastError(type_, varString);
  }
}

// ---------------------------------------------------------------------------
// Free functions

bool VarIsStr(const Variant& v) noexcept { return v.IsString(); }
// Boolean counts as ordinal and so as numeric, and VarIsFloat takes in Currency and Date. Empty,
// Null, texts and arrays are not numeric.
bool VarIsOrdinal(const Variant& v) noexcept { return IsIntegerType(v.Type()) || v.Type() == varBoolean; }
bool VarIsFloat(const Variant& v) noexcept {
  TVarType t = v.Type();
  return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}
bool VarIsNumeric(const Variant& v) noexcept { return VarIsOrdinal(v) || VarIsFloat(v); }
bool VarIsType(const Variant& v, TVarType type) noexcept { return v.Type() == type; }

AnsiString VarTypeAsText(TVarType type) {
  // Indexed by the type code, so the order is fixed and the unnamed code 15 needs its entry
  // "$000F" to keep the later names in place.
  static const char* const names[] = {
      "Empty", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date",
      "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown", "Decimal", "$000F",
      "ShortInt", "Byte", "Word", "LongWord", "Int64"};
  TVarType base = type & varTypeMask;
  AnsiString text;
  if (base < std::size(names)) text = names[base];
  else if (base == varString) text = "String";
  else text = "$" + IntToHex(static_cast<int>(base), 4);
  // The flags are put in front one after the other, so an array of Integer reads "Array Integer"
  // and, with varByRef set as well, "ByRef Array Integer".
  if (type & varArray) text = "Array " + text;
  if (type & varByRef) text = "ByRef " + text;
  return text;
}

Variant VarAsType(const Variant& v, TVarType type) {
  if (v.Type() == type) return v;
  TVarType from = v.Type();
  // Null is settled before the switch, since most targets there call an As* reader, which would
  // refuse it even for the targets Null can become.
  if (from == varNull) {
    if (type == varEmpty) return Variant();
    if (type == varNull || type == varVariant) return v;
    VarCastError(from, type);
  }
  if (v.IsArray()) {
    if (type == varVariant) return v;
    VarCastError(from, type);
  }
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant::FromSmallint(v.AsSmallint());
    case varInteger: return Variant(static_cast<int>(v.AsInteger()));
    case varSingle: {
      double d = v.AsDouble();
      // Infinity and NaN pass into a Single as they are; a finite value past the float range, such
      // as 1e39, raises the overflow error instead of becoming infinity.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) VarOverflowError(from, type);
      return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant::FromCurrency(v.AsCurrency());
    case varDate: return Variant::FromDate(v.AsDate());
    case varOleStr: return Variant::FromOleStr(v.AsString());
    case varBoolean: return Variant(v.AsBoolean());
    case varVariant: return v;
    // The cast to an exact C++ type selects the Variant constructor, so it must match the range
    // given to ToIntegerIn beside it.
    case varShortInt: return Variant(static_cast<signed char>(ToIntegerIn(v, -128, 127, type)));
    case varByte: return Variant(static_cast<unsigned char>(ToIntegerIn(v, 0, 255, type)));
    case varWord: return Variant(static_cast<unsigned short>(ToIntegerIn(v, 0, 65535, type)));
    case varLongWord: return Variant(static_cast<unsigned int>(ToIntegerIn(v, 0, UINT32_MAX, type)));
    case varInt64: return Variant(static_cast<long long>(v.AsInt64()));
    case varString: return Variant(v.AsString());
    default:
      VarCastError(from, type);
  }
}

// The conversion is finished before `dest` is assigned, so `dest` may be `source` itself, and a
// failed conversion leaves it unchanged.
void VarCast(Variant& dest, const Variant& source, TVarType type) { dest = VarAsType(source, type); }

AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }

AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue) {
  // The default replaces Null only: an Empty value still gives an empty text.
  return v.IsNull() ? defaultValue : v.AsString();
}

void VarClear(Variant& v) noexcept { v.Clear(); }

// ---------------------------------------------------------------------------
// Arrays

namespace {

bool ValidElementType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varDate: case varOleStr: case varError: case varBoolean: case varVariant:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: case varString:
      return true;
    default:
      return false;
  }
}

// The value for new elements in VarArrayCreate and VarArrayRedim, already of the element type. An
// array of Variants starts with Empty elements.
Variant ZeroOf(TVarType t) {
  if (t == varVariant) return Variant();
  // A string's zero is the empty string, not the text of the number 0.
  if (t == varOleStr || t == varString) return VarAsType(Variant(AnsiString()), t);
  // VarAsType has no case for varError as a target and would raise the cast error, so this zero is
  // made directly.
  if (t == varError) return Variant::FromError(0);
  return VarAsType(Variant(0), t);
}

const VarArrayRep& ArrayOf(const Variant& a) {
  const VarArrayRep* rep = a.ArrayRep();
  if (!rep) VarNotArray();
  return *rep;
}

// Position of an element: the first index varies fastest.
std::size_t Offset(const VarArrayRep& rep, std::span<const int> indices) {
  if (indices.size() != rep.bounds.size()) VarBadIndex();
  // With bounds 0..2 and 1..4 the counts are 3 and 4. Indices (2, 3) give 2 * 1 + (3 - 1) * 3 = 8,
  // the ninth element in storage.
  std::size_t offset = 0, stride = 1;
  for (std::size_t d = 0; d < indices.size(); ++d) {
    // Widened to 64 bits before subtracting, since a large index less a negative low bound would
    // overflow an int.
    std::int64_t i = static_cast<std::int64_t>(indices[d]) - rep.bounds[d].low;
    if (i < 0 || i >= rep.bounds[d].count) VarBadIndex();
    offset += static_cast<std::size_t>(i) * stride;
    stride *= static_cast<std::size_t>(rep.bounds[d].count);
  }
  return offset;
}

Variant ConvertForElement(const Variant& value, TVarType elementType) {
  if (elementType == varVariant) return value;
  return VarAsType(value, elementType);
}

}  // namespace

Variant VarArrayCreate(std::span<const int> bounds, TVarType elementType) {
  // The bounds come in pairs of low and high, one pair per dimension: {0, 2, 1, 4} makes 3 by 4
  // elements.
  if (bounds.empty() || bounds.size() % 2 != 0) throw EVariantError(SVarInvalid);
  if (!ValidElementType(elementType)) VarArrayCreateError();
  std::vector<VarArrayRep::Bound> shape;
  std::size_t total = 1;
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    // A high bound one below the low one gives 0, which is allowed and makes an empty dimension;
    // anything lower is refused.
    std::int64_t count = static_cast<std::int64_t>(bounds[i + 1]) - bounds[i] + 1;
    if (count < 0 || count > 0x7FFFFFFF) VarArrayCreateError();
    shape.push_back({bounds[i], static_cast<int>(count)});
    total *= static_cast<std::size_t>(count);
    // Tested after every dimension, so the product cannot wrap: at most 2^28 so far, times a count
    // below 2^31, stays below 2^59.
    if (total > (std::size_t{1} << 28)) VarArrayCreateError();
  }
  VarArrayRep* const rep = VarArrayRep::New(elementType, total, ZeroOf(elementType));
  rep->bounds = std::move(shape);
  rep->SyncShape();
  return VariantAccess::MakeArray(rep);
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  return VarArrayCreate(std::span<const int>(bounds.begin(), bounds.size()), elementType);
}

Variant VarArrayOf(std::span<const Variant> values) {
  // The values are copied as they are, with no conversion, because the elements are Variants. The
  // one dimension starts at 0.
  VarArrayRep* const rep = VarArrayRep::NewOf(varVariant, values.data(), values.size());
  rep->bounds.push_back({0, static_cast<int>(values.size())});
  rep->SyncShape();
  return VariantAccess::MakeArray(rep);
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

int VarArrayDimCount(const Variant& a) {
  // A value that is no array has 0 dimensions, while asking for its bounds raises the not-an-array
  // error.
  const VarArrayRep* rep = a.ArrayRep();
  return rep ? static_cast<int>(rep->bounds.size()) : 0;
}

int VarArrayLowBound(const Variant& a, int dim) {
  const VarArrayRep& rep = ArrayOf(a);
  if (dim < 1 || dim > static_cast<int>(rep.bounds.size())) VarBadIndex();
  return rep.bounds[dim - 1].low;
}

int VarArrayHighBound(const Variant& a, int dim) {
  const VarArrayRep& rep = ArrayOf(a);
  if (dim < 1 || dim > static_cast<int>(rep.bounds.size())) VarBadIndex();
  // For an empty dimension this is one below the low bound, so a loop from low to high does not
  // run.
  return rep.bounds[dim - 1].low + rep.bounds[dim - 1].count - 1;
}

Variant VarArrayGet(const Variant& a, std::span<const int> indices) {
  const VarArrayRep& rep = ArrayOf(a);
  return rep.items[Offset(rep, indices)];
}

Variant VarArrayGet(const Variant& a, std::initializer_list<int> indices) {
  return VarArrayGet(a, std::span<const int>(indices.begin(), indices.size()));
}

void VarArrayPut(Variant& a, const Variant& value, std::span<const int> indices) {
  const VarArrayRep& shared = ArrayOf(a);
  std::size_t offset = Offset(shared, indices);
  // Index check and conversion both come before MutableArrayRep, so a bad index or value raises an
  // error before a shared array is copied or an element changed. `shared` is not read after that
  // call, since this value may have moved to another representation; the offset holds for the copy
  // too.
  Variant converted = ConvertForElement(value, shared.elementType);
  a.MutableArrayRep()->items[offset] = std::move(converted);
}

// Returns false, with nothing changed, when the text cannot grow in place: another type, OleStr
// included, an empty text, or one with other holders. The caller then has to build the joined text
// itself.
bool VarStringAppendAlone(Variant& s, std::string_view tail) {
  if (s.Type() != varString) return false;
  const VarStringRep* shared = s.StringRep();
  if (shared == nullptr || shared->refs.load(std::memory_order_acquire) != 1) return false;
  // Held alone: no other value sees the text change.
  const_cast<VarStringRep*>(shared)->text.append(tail);
  return true;
}

Variant VarJoinTexts(std::string_view head, std::string_view tail) {
  // A result of at most one byte goes through the constructor, which uses the one-byte table or no
  // representation. Longer results are built from both parts at once, without a joined temporary.
  if (head.size() + tail.size() <= 1) return Variant(head.empty() ? tail : head);
  return VariantAccess::MakeText(new VarStringRep(head, tail));
}

namespace {

// The holder count of a shared text or array, which both keep first.
static_assert(std::is_standard_layout_v<VarStringRep> && offsetof(VarStringRep, refs) == 0);
static_assert(std::is_standard_layout_v<VarArrayRep> && offsetof(VarArrayRep, refs) == 0);
// Reads the count through an untyped pointer, which is valid because both representations are
// standard-layout with `refs` at offset 0, as asserted above.
inline std::atomic<int>& HolderCount(void* rep) noexcept { return *static_cast<std::atomic<int>*>(rep); }

// Frees the text or array (by `type`) whose last holder has let go of it.
[[gnu::noinline, gnu::cold]] void FreeShared(TVarType type, void* rep) noexcept {
  if (type & varArray)
    VarArrayRep::Free(static_cast<VarArrayRep*>(rep));
  else
    delete static_cast<VarStringRep*>(rep);
}

}  // namespace

// The slot copies of the instruction loop come here for every text: the
// representation each side holds (none for the empty text and for values
// that own nothing) is found once, the copy is made, and only then is the
// old one let go of, freed out of line, so that the usual way saves no
// registers. A copy onto itself counts the same holder up and down.
void rtl::VariantAccess::AssignShared(Variant& d, const Variant& s) noexcept {
  const auto held = [](const Variant& v) noexcept -> void* {
    if (v.type_ == varString || v.type_ == varOleStr) return v.u_.str;
    return (v.type_ & varArray) != 0 ? v.u_.arr : nullptr;
  };
  // Saved before `d` is overwritten, because FreeShared needs the old type to tell a text from an
  // array.
  const TVarType dt = d.type_;
  void* const from = held(s);
  void* const old = held(d);
  // Counting up first keeps a self-assignment from dropping the count to 0. `s` is also read in
  // full before the old representation goes, so it may be an element of the array that `d` lets go
  // of.
  if (from != nullptr) CountHolderUp(HolderCount(from));
  d.type_ = s.type_;
  d.u_ = s.u_;
  if (old != nullptr && CountHolderDown(HolderCount(old))) FreeShared(dt, old);
}

void VarAssignShared(Variant& d, const Variant& s) noexcept { rtl::VariantAccess::AssignShared(d, s); }

void VarFreeText(rtl::VarStringRep* rep) noexcept { delete rep; }

int VarStringHolders(const Variant& s) noexcept {
  const VarStringRep* shared = s.StringRep();
  // Gives 0 for an empty text and for values that are no text. For a one-byte text the count
  // includes the table's own holder.
  return shared ? shared->refs.load(std::memory_order_acquire) : 0;
}

void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<int> indices) {
  VarArrayPut(a, value, std::span<const int>(indices.begin(), indices.size()));
}

void VarArrayRedim(Variant& a, int highBound) {
  const VarArrayRep& shared = ArrayOf(a);
  // Only the last dimension can change. It varies slowest in storage, so the elements kept stay at
  // their positions and growth adds whole slices at the end.
  const auto& last = shared.bounds.back();
  std::int64_t count = static_cast<std::int64_t>(highBound) - last.low + 1;
  if (count < 0 || count > 0x7FFFFFFF) VarArrayCreateError();
  // A slice is the product of the other dimensions. For 0..2 by 1..4 it is 3; a new high bound of
  // 6 gives count 6 and 18 elements, the first 12 kept and 6 set to zero values.
  std::size_t slice = 1;
  for (std::size_t d = 0; d + 1 < shared.bounds.size(); ++d) slice *= static_cast<std::size_t>(shared.bounds[d].count);
  if (slice * static_cast<std::size_t>(count) > (std::size_t{1} << 28)) VarArrayCreateError();
  // Resized empties and frees what it is given, so MutableArrayRep must first make this value the
  // sole holder. From here on `shared` and `last` must not be used.
  VarArrayRep* const rep =
      VarArrayRep::Resized(a.MutableArrayRep(), slice * static_cast<std::size_t>(count), ZeroOf(shared.elementType));
  VariantAccess::HoldArray(a, rep);
  rep->bounds.back().count = static_cast<int>(count);
  rep->SyncShape();
}

Variant VarArrayFromBytes(std::string_view bytes) {
  // The Empty fill is a placeholder that the loop replaces, giving every element a Byte value.
  VarArrayRep* const rep = VarArrayRep::New(varByte, bytes.size(), Variant());
  for (std::size_t i = 0; i < bytes.size(); ++i) rep->items[i] = Variant(static_cast<unsigned char>(bytes[i]));
  rep->bounds.push_back({0, static_cast<int>(bytes.size())});
  rep->SyncShape();
  return VariantAccess::MakeArray(rep);
}

AnsiString VarArrayToBytes(const Variant& a) {
  const VarArrayRep& rep = ArrayOf(a);
  AnsiString out;
  out.reserve(rep.items.size());
  // Takes the elements in storage order, first index fastest, from an array of any element type.
  // An Empty element gives byte 0; one that does not convert into 0..255 raises an error.
  for (const Variant& v : rep.items) out.push_back(static_cast<char>(v.AsByte()));
  return out;
}
