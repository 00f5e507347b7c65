// Object handles: the 32-bit integers by which objects travel inside Variants
// (macro values, host-service arguments). 0 is nil; a live object keeps one
// handle for its whole life; a destroyed object's handle turns stale and every
// later lookup of it fails without touching memory (generation counters).
// The table is meant for the main thread, like the objects it names.
#pragma once

#include <cstddef>
#include <cstdint>

class TObject;

namespace rtl {

// Handle layout: bits 0..21 are the slot index, bits 22..30 the slot's
// generation (1..511, never 0), bit 31 stays clear, so every handle is a
// positive integer of at least 4194304 and small integers never name objects.
// Freed slots are reused in first-in first-out order, so a slot comes back
// only after all other free slots did and its generation moved on.
class HandleTable {
 public:
  static constexpr unsigned kIndexBits = 22;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kMaxGeneration = 511;

  // The handle of `object`, assigned on first request; 0 for nullptr.
  static std::uint32_t HandleOf(const TObject* object);
  // The live object a handle names, or nullptr for 0, an unknown or a stale
  // handle. Never dereferences anything for a handle it does not know.
  // Inline: every call of a built-in on an object begins with it.
  static TObject* Lookup(std::uint32_t handle) noexcept;
  // Called by ~TObject: the handle turns stale.
  static void Release(std::uint32_t handle) noexcept;
  // Number of live handles (tests and leak checks).
  static std::size_t LiveCount() noexcept;

  struct Slot {
    TObject* object = nullptr;     // nullptr once the object is gone
    std::uint32_t generation = 0;  // 0: never used
  };

 private:
  // The slots as the inline lookup reads them; the table sets both whenever
  // its slots grow.
  static inline const Slot* slots_ = nullptr;
  static inline std::uint32_t slotCount_ = 0;
  friend struct HandleSlots;
};

inline TObject* HandleTable::Lookup(std::uint32_t handle) noexcept {
  const std::uint32_t index = handle & kIndexMask;
  if (index >= slotCount_) return nullptr;
  const Slot& slot = slots_[index];
  // A used slot's generation is 1..511 and a never-used one's 0 with no
  // object, so handle 0 and numbers beyond the generations find nothing.
  return slot.generation == (handle >> kIndexBits) ? slot.object : nullptr;
}

}  // namespace rtl
