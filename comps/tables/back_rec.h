// The change cache of the synchronised tables: the record status, the cached
// record image with its status (TBakRecord), the key of the glossary table's
// cache (TRecordKey), and the two cache maps. Plain value classes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

// The status of a cache entry; the same numbers are the sync values of the
// update tables and of the loaders' packets.
enum TRecordStatus : std::uint8_t { rsUnmodified = 0, rsModified = 1, rsInserted = 2, rsDeleted = 3 };

// A record image (Size bytes, owned) with its status and previous status.
class TBakRecord {
 public:
  TBakRecord() = default;
  // A buffer is allocated when size > 0, filled from data when given.
  TBakRecord(std::int32_t size, const void* data);
  TBakRecord(const TBakRecord& other);
  TBakRecord& operator=(const TBakRecord& other);
  TBakRecord(TBakRecord&&) noexcept = default;
  TBakRecord& operator=(TBakRecord&&) noexcept = default;
  ~TBakRecord() = default;

  std::int32_t Size = 0;
  TRecordStatus RecordStatus = rsUnmodified;
  TRecordStatus PrevRecordStatus = rsUnmodified;

  // Copies Size bytes from ptr (allocating when needed); nothing when Size <= 0.
  void setData(const void* ptr);
  std::uint8_t* getData() const { return data_.get(); }
  // n <= 0: no change. Another size drops the image; the same size keeps it.
  void setSize(std::int32_t n);
  void allocBuffer();
  void freeBuffer() { data_.reset(); }
  void clear() {
    freeBuffer();
    clearStatus();
  }
  void clearStatus() { RecordStatus = PrevRecordStatus = rsUnmodified; }
  // A different status moves the present one into PrevRecordStatus.
  void SetRecordStatus(TRecordStatus s) {
    if (s == RecordStatus) return;
    PrevRecordStatus = RecordStatus;
    RecordStatus = s;
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
};

// The key of a glossary record in its key index, as owned bytes; ordered by
// memcmp over this key's length (every key of one cache has one length).
class TRecordKey {
 public:
  TRecordKey() = default;
  explicit TRecordKey(std::int32_t n) { AllocMemory(n); }
  TRecordKey(const TRecordKey& other);
  TRecordKey& operator=(const TRecordKey& other);
  TRecordKey(TRecordKey&&) noexcept = default;
  TRecordKey& operator=(TRecordKey&&) noexcept = default;
  ~TRecordKey() = default;

  // Another length drops the old buffer and allocates n bytes.
  void AllocMemory(std::int32_t n);
  void DeallocMemory() {
    key_.reset();
    length_ = 0;
  }
  // Copies Length() bytes from p.
  void CopyKey(const void* p);
  void SetKey(const void* p) { CopyKey(p); }
  const std::uint8_t* Key() const { return key_.get(); }
  std::int32_t Length() const { return length_; }
  bool operator<(const TRecordKey& other) const;
  operator char*() const { return reinterpret_cast<char*>(key_.get()); }
  operator void*() const { return key_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> key_;
  std::int32_t length_ = 0;
};

// The entries table's cache: physical record number -> entry.
using TPDBakRecords = std::map<std::int32_t, TBakRecord>;
// The glossary table's cache: record key -> entry.
using TGlsBakRecords = std::map<TRecordKey, TBakRecord>;
