// The change cache's value classes.
#include "comps/tables/back_rec.h"

#include <cassert>
#include <cstring>

// Gives cached record images and index keys value semantics over byte buffers they own, so that
// they can be stored in maps and copied freely. Copies duplicate the bytes, while moves hand over
// the buffer. A record may have a size but no buffer, and copying keeps that state.
TBakRecord::TBakRecord(std::int32_t size, const void* data) : Size(size) {
  if (size > 0) {
    data_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
    if (data) std::memcpy(data_.get(), data, static_cast<std::size_t>(size));
  }
}

TBakRecord::TBakRecord(const TBakRecord& other)
    : Size(other.Size), RecordStatus(other.RecordStatus), PrevRecordStatus(other.PrevRecordStatus) {
  if (Size > 0 && other.data_) {
    data_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(Size));
    std::memcpy(data_.get(), other.data_.get(), static_cast<std::size_t>(Size));
  }
}

TBakRecord& TBakRecord::operator=(const TBakRecord& other) {
  if (this != &other) {
    // The copy is made first, so if its allocation throws, this record keeps its old image and
    // status.
    TBakRecord copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void TBakRecord::setData(const void* ptr) {
  assert(ptr != nullptr && "ptr != NULL");
  if (Size <= 0) return;
  allocBuffer();
  std::memcpy(data_.get(), ptr, static_cast<std::size_t>(Size));
}

void TBakRecord::setSize(std::int32_t n) {
  if (n <= 0) return;
  // The old buffer must go first because allocBuffer keeps an existing one: going from 8 to 16
  // bytes would otherwise leave 8 allocated. The new buffer starts zeroed.
  if (n != Size) freeBuffer();
  Size = n;
  allocBuffer();
}

void TBakRecord::allocBuffer() {
  if (Size > 0 && !data_) data_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(Size));
}

TRecordKey::TRecordKey(const TRecordKey& other) {
  AllocMemory(other.length_);
  if (other.key_) CopyKey(other.key_.get());
}

TRecordKey& TRecordKey::operator=(const TRecordKey& other) {
  if (this != &other) {
    AllocMemory(other.length_);
    if (other.key_) CopyKey(other.key_.get());
  }
  return *this;
}

void TRecordKey::AllocMemory(std::int32_t n) {
  // The buffer is tested too, since a moved-from key keeps its length but has lost its bytes. A
  // reused buffer holds the old key until CopyKey.
  if (n == length_ && (key_ || n == 0)) return;
  key_.reset();
  if (n > 0) key_ = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n));
  length_ = n;
}

void TRecordKey::CopyKey(const void* p) {
  if (length_ > 0 && p) std::memcpy(key_.get(), p, static_cast<std::size_t>(length_));
}

bool TRecordKey::operator<(const TRecordKey& other) const {
  // Keys of one cache share one length; a shorter key never reads past its end.
  std::int32_t n = length_ < other.length_ ? length_ : other.length_;
  if (n > 0) {
    int c = std::memcmp(key_.get(), other.key_.get(), static_cast<std::size_t>(n));
    if (c != 0) return c < 0;
  }
  // On equal leading bytes the shorter key sorts first: 01 02 comes before 01 02 00.
  return length_ < other.length_;
}
