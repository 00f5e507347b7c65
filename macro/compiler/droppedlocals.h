// DroppedLocals: what the identifier entries of ended routines' parameters
// and locals held, by key, in about a third of the entries' memory: a key
// (scope prefix + name + "_vr") is kept as its routine's prefix, stored once
// per routine, and the bare name; a record is a few numbers and the type.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "macro/compiler/nameindex.h"

class DroppedLocals {
 public:
  struct Record {
    std::int32_t Number = 0;
    std::int32_t ArraySize = 0;
    std::uint16_t TypeIndex = 0;  // the caller's numbering of type names
    std::uint8_t IdKind = 0;
  };

  // Whether a key can be kept: the prefix given, then a name, then "_vr".
  static bool Fits(std::string_view key, std::string_view prefix) noexcept {
    return key.size() > prefix.size() + 3 && key.starts_with(prefix) && key.ends_with(kSuffix) &&
           key.size() - prefix.size() - 3 <= 0xFFFF;
  }
  // Starts the keys of one routine, all of which begin with `prefix`.
  void BeginScope(std::string_view prefix) {
    scopes_.push_back(Scope{static_cast<std::uint32_t>(prefixes_.size()), static_cast<std::uint32_t>(prefix.size())});
    prefixes_.append(prefix);
  }
  // Files a key of the current scope (Fits must hold); a key filed before
  // keeps its first record.
  void Add(std::string_view key, const Record& record) {
    if (Find(key) != nullptr) return;
    if ((entries_.size() + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    const Scope& scope = scopes_.back();
    const std::string_view name = key.substr(scope.length, key.size() - scope.length - 3);
    Entry e;
    e.tag = static_cast<std::uint32_t>(NameIndex<int>::Hash(key));
    e.name_offset = static_cast<std::uint32_t>(names_.size());
    e.name_length = static_cast<std::uint16_t>(name.size());
    e.scope = static_cast<std::uint32_t>(scopes_.size() - 1);
    e.record = record;
    names_.append(name);
    entries_.push_back(e);
    Place(entries_.size() - 1);
  }
  // The record filed under `key`, or null.
  const Record* Find(std::string_view key) const noexcept {
    if (entries_.empty() || !key.ends_with(kSuffix)) return nullptr;
    const std::uint64_t h = NameIndex<int>::Hash(key);
    const auto tag = static_cast<std::uint32_t>(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return nullptr;
      const Entry& e = entries_[slot - 1];
      if (e.tag == tag && Matches(e, key)) return &e.record;
    }
  }
  std::size_t Size() const noexcept { return entries_.size(); }

 private:
  static constexpr std::string_view kSuffix = "_vr";
  struct Scope {
    std::uint32_t offset, length;
  };
  struct Entry {
    std::uint32_t tag;  // the low half of the key's hash
    std::uint32_t name_offset;
    std::uint32_t scope;
    std::uint16_t name_length;
    Record record;
  };
  bool Matches(const Entry& e, std::string_view key) const noexcept {
    const Scope& s = scopes_[e.scope];
    return key.size() == s.length + e.name_length + 3 &&
           std::memcmp(key.data(), prefixes_.data() + s.offset, s.length) == 0 &&
           std::memcmp(key.data() + s.length, names_.data() + e.name_offset, e.name_length) == 0;
  }
  void Place(std::size_t k) {
    for (std::size_t i = entries_[k].tag & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == 0) {
        slots_[i] = static_cast<std::uint32_t>(k + 1);
        return;
      }
    }
  }
  void Rehash(std::size_t size) {
    std::vector<std::uint32_t>(size).swap(slots_);
    mask_ = size - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) Place(k);
  }
  std::vector<std::uint32_t> slots_;  // 1 + an entry's place; 0: empty
  std::vector<Entry> entries_;
  std::vector<Scope> scopes_;
  std::string prefixes_;  // each routine's scope prefix, once
  std::string names_;     // the bare names
  std::size_t mask_ = 0;
};
