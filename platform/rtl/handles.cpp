// The handle table: slots indexed by the low bits of a handle, each with a
// generation that must match the handle's high bits. Freed slots wait in a
// FIFO pool and are reused only while the pool is large, so a stale handle
// keeps failing long after its object died.
#include "platform/rtl/handles.h"

#include <deque>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"

namespace rtl {
namespace {

// A freed slot is reused only once this many others wait behind it.
constexpr std::size_t kMinFreePool = 1024;

using Slot = HandleTable::Slot;

struct Table {
  std::vector<Slot> slots;
  std::deque<std::uint32_t> free;
  std::size_t live = 0;
};

// Never destroyed: objects that die during static destruction still find it.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

// The inline lookup's view of the slots.
struct HandleSlots {
  static void Publish(const std::vector<Slot>& slots) noexcept {
    HandleTable::slots_ = slots.data();
    HandleTable::slotCount_ = static_cast<std::uint32_t>(slots.size());
  }
};

std::uint32_t HandleTable::HandleOf(const TObject* object) {
  if (!object) return 0;
  if (object->handle_) return object->handle_;
  Table& t = TheTable();
  std::uint32_t index;
  if (!t.free.empty() && (t.free.size() >= kMinFreePool || t.slots.size() > kIndexMask)) {
    index = t.free.front();
    t.free.pop_front();
  } else {
    if (t.slots.size() > kIndexMask) throw EOutOfResources("Too many objects");
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
    HandleSlots::Publish(t.slots);
  }
  Slot& slot = t.slots[index];
  slot.generation = slot.generation % kMaxGeneration + 1;  // 1..511
  slot.object = const_cast<TObject*>(object);
  ++t.live;
  object->handle_ = (slot.generation << kIndexBits) | index;
  return object->handle_;
}

void HandleTable::Release(std::uint32_t handle) noexcept {
  Table& t = TheTable();
  std::uint32_t index = handle & kIndexMask;
  if (index >= t.slots.size()) return;
  Slot& slot = t.slots[index];
  if (slot.generation != (handle >> kIndexBits) || !slot.object) return;
  slot.object = nullptr;
  --t.live;
  try {
    t.free.push_back(index);
  } catch (...) {
    // Without room in the pool the slot is simply never reused.
  }
}

std::size_t HandleTable::LiveCount() noexcept { return TheTable().live; }

}  // namespace rtl
