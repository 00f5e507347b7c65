// Private representation of Variant strings and arrays, shared by the
// Variant sources only (and the inline element steps of variant_fast.h).
#pragma once

#include <sys/single_threaded.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/variant.h"

namespace rtl {

// Holder counts of shared texts and arrays. A locked increment or decrement
// costs tens of cycles, about a quarter of a text-heavy macro's time, and is
// only needed once a second thread may hold values: while the process has
// never started one (glibc clears __libc_single_threaded before any thread
// starts, and never sets it again), the counts change with plain reads and
// writes, as libstdc++'s shared pointers do.
inline void CountHolderUp(std::atomic<int>& refs) noexcept {
  if (__libc_single_threaded)
    refs.store(refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  else
    refs.fetch_add(1, std::memory_order_relaxed);
}
// True when the holder given up was the last.
inline bool CountHolderDown(std::atomic<int>& refs) noexcept {
  if (__libc_single_threaded) {
    const int left = refs.load(std::memory_order_relaxed) - 1;
    refs.store(left, std::memory_order_relaxed);
    return left == 0;
  }
  return refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

struct VarStringRep {
  explicit VarStringRep(std::string_view s) : text(s) {}
  explicit VarStringRep(AnsiString&& s) : text(std::move(s)) {}
  explicit VarStringRep(char c) : text(1, c) {}
  VarStringRep(std::string_view head, std::string_view tail) {
    text.reserve(head.size() + tail.size());
    text.append(head).append(tail);
  }
  // From and back to a cache of the representations this thread let go of
  // (variant.cpp): a loop that makes a text and lets go of it at every turn
  // would otherwise go through the general allocator twice a turn.
  static void* operator new(std::size_t size);
  static void operator delete(void* p) noexcept;
  std::atomic<int> refs{1};
  AnsiString text;
};

// The elements of an array, kept in the same block as the array's head,
// right after it: an element lies at a fixed distance from the head, so
// that reading one waits for one load fewer than through a separate buffer.
// Only VarArrayRep's own functions make, resize and free the block.
class ArrayItems {
 public:
  ArrayItems() = default;
  // A copy would not carry the elements, which lie after the original.
  ArrayItems(const ArrayItems&) = delete;
  ArrayItems& operator=(const ArrayItems&) = delete;
  std::size_t size() const noexcept { return size_; }
  Variant* data() noexcept { return reinterpret_cast<Variant*>(this + 1); }
  const Variant* data() const noexcept { return reinterpret_cast<const Variant*>(this + 1); }
  Variant& operator[](std::size_t i) noexcept { return data()[i]; }
  const Variant& operator[](std::size_t i) const noexcept { return data()[i]; }
  Variant* begin() noexcept { return data(); }
  Variant* end() noexcept { return data() + size_; }
  const Variant* begin() const noexcept { return data(); }
  const Variant* end() const noexcept { return data() + size_; }

 private:
  friend struct VarArrayRep;
  std::size_t size_ = 0;
};

struct VarArrayRep {
  VarArrayRep(const VarArrayRep&) = delete;
  VarArrayRep& operator=(const VarArrayRep&) = delete;
  struct Bound {
    int low;
    int count;
  };
  // A new array of `count` elements, each a copy of `fill`, with no bounds
  // yet; its one holder is the caller.
  static VarArrayRep* New(TVarType elementType, std::size_t count, const Variant& fill);
  // A new array of copies of `values`, with no bounds yet.
  static VarArrayRep* NewOf(TVarType elementType, const Variant* values, std::size_t count);
  // A copy of `other` (bounds and elements), held by the caller alone.
  static VarArrayRep* Copy(const VarArrayRep& other);
  // `rep` with `count` elements: those it has moved into a new block (the
  // ones past `count` let go of) and copies of `fill` after them; `rep`,
  // held alone, is freed. The new block, which the caller's holder now holds.
  static VarArrayRep* Resized(VarArrayRep* rep, std::size_t count, const Variant& fill);
  // Lets go of the elements and frees the block.
  static void Free(VarArrayRep* rep) noexcept;

  // Copies the bounds of a one-dimensional array into low1 / count1, and a
  // count of 0 for any other shape (or a count that did not fit an int);
  // called after every change of `bounds`.
  void SyncShape() noexcept {
    if (bounds.size() == 1 && bounds[0].count >= 0) {
      low1 = bounds[0].low;
      count1 = bounds[0].count;
    } else {
      low1 = 0;
      count1 = 0;
    }
  }
  std::atomic<int> refs{1};
  TVarType elementType = varVariant;
  // The bounds of a one-dimensional array, kept in step with `bounds`
  // (SyncShape), so that the element fast paths test an index against two
  // fields at the head; any other shape has a count1 of 0, which no index
  // passes.
  int low1 = 0;
  int count1 = 0;
  std::vector<Bound> bounds;   // dimension 1 first
  // The first index varies fastest. Every item of an array whose element
  // type is not varVariant has that type exactly: creation fills it with the
  // type's zero, VarArrayPut converts to it, and the fast paths write values
  // of that type only. Last: the elements follow it in the same block.
  ArrayItems items;

 private:
  VarArrayRep() = default;
  ~VarArrayRep() = default;
  // The block for `count` elements, its head made and no element yet.
  static VarArrayRep* Allocate(TVarType elementType, std::size_t count);
};
static_assert(sizeof(ArrayItems) % alignof(Variant) == 0);

struct VariantAccess {
  // A new holder of the text `s`: none for the empty text; the shared
  // representation of its byte for a text of one byte.
  static VarStringRep* NewString(std::string_view s);
  static VarStringRep* NewString(AnsiString&& s);
  static Variant MakeString(std::string_view s, TVarType type);
  static Variant MakeArray(VarArrayRep* rep);
  // `a`, an array, holds `rep` in place of the representation it held
  // (VarArrayRep::Resized has freed that one).
  static void HoldArray(Variant& a, VarArrayRep* rep) noexcept;
  // A varString holding `rep` (its one holder).
  static Variant MakeText(VarStringRep* rep);
  // d := the text of the bytes `s`, which may lie in the text d holds: the
  // new text is made before d's old value is let go of. No Variant is made
  // and moved: a text over a text changes two words and one holder.
  static void PutTextOver(Variant& d, std::string_view s);
  // The representation of a value the caller knows to be an array (every
  // array value has one).
  static VarArrayRep& Array(const Variant& a) noexcept { return *a.u_.arr; }
  // d := s field by field, for a caller that has already found that neither
  // value owns a shared string or array (no reference count to change), so
  // the kind is not tested again.
  static void CopyPlain(Variant& d, const Variant& s) noexcept {
    d.type_ = s.type_;
    d.u_ = s.u_;
  }
  // d := s where d already has s's type and neither owns anything: the
  // payload alone.
  static void CopyPayload(Variant& d, const Variant& s) noexcept { d.u_ = s.u_; }
  // d := s, the holder counts changed in place (VarAssignShared).
  static void AssignShared(Variant& d, const Variant& s) noexcept;
  // The shared text of a value the caller knows to be a text (null for the
  // empty text).
  static const VarStringRep* Text(const Variant& v) noexcept { return v.u_.str; }
};

[[noreturn]] void VarCastError(TVarType from, TVarType to);
[[noreturn]] void VarOverflowError(TVarType from, TVarType to);
[[noreturn]] void VarInvalidOp();
[[noreturn]] void VarBadIndex();
[[noreturn]] void VarNotArray();
[[noreturn]] void VarArrayCreateError();
double RoundHalfEven(double d);

}  // namespace rtl
