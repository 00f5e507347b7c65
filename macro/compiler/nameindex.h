// NameIndex: the compiler's hash of names to values (identifier entries,
// table positions). Open addressing over a power-of-two table at most half
// full (most look-ups of the lexer miss: a name is rarely a keyword). A slot
// is eight bytes, the low half of its key's hash and the place of the entry
// (key and value) in a list of its own, so the empty half of the table costs
// little; the keys' bytes are kept together in one text. A look-up costs one
// hash of the name, a probe or two and usually one key comparison. Keys are
// copied in; look-ups take any text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

template <class V>
class NameIndex {
 public:
  // The value filed under `key`, or null.
  const V* Find(std::string_view key) const noexcept {
    if (entries_.empty()) return nullptr;
    const std::uint64_t h = Hash(key);
    const auto tag = static_cast<std::uint32_t>(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.entry == 0) return nullptr;
      if (s.tag == tag) {
        const Entry& e = entries_[s.entry - 1];
        if (SameKey(KeyOf(e), key)) return &e.value;
      }
    }
  }
  V* Find(std::string_view key) noexcept {
    return const_cast<V*>(static_cast<const NameIndex&>(*this).Find(key));
  }
  // Files `value` under `key`; a key already present takes the new value.
  void Set(std::string_view key, V value) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t h = Hash(key);
    const auto tag = static_cast<std::uint32_t>(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.entry == 0) {
        const auto offset = static_cast<std::uint32_t>(keys_.size());
        keys_.append(key);
        entries_.push_back(Entry{offset, static_cast<std::uint32_t>(key.size()), std::move(value)});
        s.tag = tag;
        s.entry = static_cast<std::uint32_t>(entries_.size());
        return;
      }
      if (s.tag == tag) {
        Entry& e = entries_[s.entry - 1];
        if (SameKey(KeyOf(e), key)) {
          e.value = std::move(value);
          return;
        }
      }
    }
  }
  // Room for `n` keys without growing.
  void Reserve(std::size_t n) {
    entries_.reserve(n);
    if (n * 2 <= slots_.size()) return;
    // The final size at once: the intermediate tables of step-by-step
    // doubling would be memory filled and dropped.
    std::size_t size = slots_.empty() ? 16 : slots_.size() * 2;
    while (n * 2 > size) size *= 2;
    Rehash(size);
  }
  // Takes out the entries filed after the first `n`, as if they had never
  // been filed. The table always holds its entries where filing them in
  // order would have put them (growing refiles them in that order), so
  // emptying the slots of the last ones, latest first, leaves it as it was.
  // The memory stays for the entries filed next.
  void TruncateTo(std::size_t n) {
    while (entries_.size() > n) {
      const Entry& e = entries_.back();
      const auto place = static_cast<std::uint32_t>(entries_.size());
      for (std::size_t i = Hash(KeyOf(e)) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].entry == place) {
          slots_[i] = Slot{};
          break;
        }
      }
      keys_.resize(e.key_offset);
      entries_.pop_back();
    }
  }
  void Clear() {
    slots_.clear();
    entries_.clear();
    keys_.clear();
    mask_ = 0;
  }
  std::size_t Size() const noexcept { return entries_.size(); }

  // Eight bytes at a time, each word mixed by a multiply; the last, partial
  // word is padded with zeros and the length taken in first.
  static std::uint64_t Hash(std::string_view key) noexcept {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = 0xC2B2AE3D27D4EB4Full ^ (key.size() * kMul);
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * kMul;
      h ^= h >> 32;
    }
    if (n > 0) {
      // The last 1..7 bytes as a little-endian word, without a call to
      // memcpy of a variable length: two overlapping 4-byte reads give the
      // same bits where they overlap.
      std::uint64_t w = 0;
      if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        w = lo | (static_cast<std::uint64_t>(hi) << (8 * (n - 4)));
      } else {
        // 1 to 3 bytes: the first, the middle and the last (all of them, with
        // the length already mixed in), without a loop.
        const auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
        w = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
      }
      h = (h ^ w) * kMul;
    }
    // Final mix: the slot is taken from the low bits.
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
  }

 private:
  // Key equality without a call for the short names most keys are: two
  // overlapping words cover 4 to 16 bytes.
  static bool SameKey(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8 && n <= 16) {
      std::uint64_t x1, y1, x2, y2;
      std::memcpy(&x1, p, 8);
      std::memcpy(&y1, q, 8);
      std::memcpy(&x2, p + n - 8, 8);
      std::memcpy(&y2, q + n - 8, 8);
      return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    }
    if (n >= 4 && n < 8) {
      std::uint32_t x1, y1, x2, y2;
      std::memcpy(&x1, p, 4);
      std::memcpy(&y1, q, 4);
      std::memcpy(&x2, p + n - 4, 4);
      std::memcpy(&y2, q + n - 4, 4);
      return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    }
    if (n < 4) {
      // The first, middle and last bytes are all of them.
      if (n == 0) return true;
      return ((p[0] ^ q[0]) | (p[n / 2] ^ q[n / 2]) | (p[n - 1] ^ q[n - 1])) == 0;
    }
    return std::memcmp(p, q, n) == 0;
  }
  struct Slot {
    std::uint32_t tag = 0;    // the low 32 bits of the key's hash
    std::uint32_t entry = 0;  // 1 + the entry's place; 0: empty
  };
  // The key is its bytes' place in keys_: 8 bytes an entry where a string
  // took 32, and no heap block for a long name.
  struct Entry {
    std::uint32_t key_offset;
    std::uint32_t key_size;
    V value;
  };
  std::string_view KeyOf(const Entry& e) const noexcept { return {keys_.data() + e.key_offset, e.key_size}; }
  void Grow() { Rehash(slots_.empty() ? 16 : slots_.size() * 2); }
  // The slot index comes from the hash's low bits, all of which the tag
  // keeps while the table has at most 2^32 slots.
  void Rehash(std::size_t size) {
    std::vector<Slot>(size).swap(slots_);
    mask_ = slots_.size() - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      const std::uint32_t tag = static_cast<std::uint32_t>(Hash(KeyOf(entries_[k])));
      for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].entry == 0) {
          slots_[i] = Slot{tag, static_cast<std::uint32_t>(k + 1)};
          break;
        }
      }
    }
  }
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string keys_;  // every key's bytes, one after another
  std::size_t mask_ = 0;
};
