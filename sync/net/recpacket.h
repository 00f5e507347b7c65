// Record packets of network mode: the bytes that carry table records between
// the CORBA loaders and the application server inside the `Records` member
// of the server's operation objects.
//
// A packet is a sequence of chunks (each an unbounded octet sequence in an
// any); a chunk holds whole entries, never empty, at most 999,996 bytes when
// this side writes it. An entry is made of kind/head/category bytes, texts
// ended by a zero byte, and record or key images: one field item per field,
// a flag byte (0x00 a value follows, 0x80 blank, 0x81-0x8F a small integer
// n-1 with no value bytes) and the value in its wire form (little-endian;
// dates, times and date-times as an 8-byte time stamp Time, Date).
//
// Every item and the room it needs is checked on both sides: a writer never
// writes past its chunk, a reader never reads past the chunk it is in; a
// damaged or hostile packet raises EDatabaseError ("Record packet ...").
// A date-time that has no time-stamp form raises instead of being sent as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/rtl/ansistring.h"

namespace dbe {
class RecordLayout;
}

// Change kinds of entries.
inline constexpr std::uint8_t kPacketInserted = 1, kPacketModified = 2, kPacketDeleted = 4;
// The largest chunk this side writes, its length word included.
inline constexpr std::size_t kPacketCapacity = 1000000;
inline constexpr std::int64_t kMsPerDay = 86400000;

// The chunks of one `Records` sequence. The ORB side implements it over the
// request's any sequence; MemoryChunks keeps them in memory.
class TPacketChunks {
 public:
  virtual ~TPacketChunks() = default;
  virtual std::size_t Count() const = 0;
  virtual std::span<const std::uint8_t> Chunk(std::size_t index) const = 0;
  virtual void Append(const std::uint8_t* data, std::size_t size) = 0;
  virtual void Clear() = 0;
};

class TMemoryChunks : public TPacketChunks {
 public:
  std::size_t Count() const override { return chunks.size(); }
  std::span<const std::uint8_t> Chunk(std::size_t index) const override { return chunks.at(index); }
  // Cleared chunks keep their storage for the next Append.
  void Append(const std::uint8_t* data, std::size_t size) override {
    if (spare_.empty()) {
      chunks.emplace_back(data, data + size);
      return;
    }
    chunks.push_back(std::move(spare_.back()));
    spare_.pop_back();
    chunks.back().assign(data, data + size);
  }
  void Clear() override {
    for (auto& c : chunks) spare_.push_back(std::move(c));
    chunks.clear();
  }
  std::vector<std::vector<std::uint8_t>> chunks;

 private:
  std::vector<std::vector<std::uint8_t>> spare_;
};

// One entry of a request's field list as the images need it: the name and
// whether it belongs to the key (FieldAttr of the server's types).
struct TPacketFieldAttr {
  AnsiString Name;
  bool Key = false;
};

// Raises EDatabaseError "Record packet corrupted: <what>".
[[noreturn]] void PacketCorrupted(std::string_view what);

// Fills the chunks of one request.
class TCAStreamWriter {
 public:
  // maxEntrySize bounds every entry: a chunk is closed when one more entry of
  // that size might not fit. It must leave room in the capacity.
  TCAStreamWriter(TPacketChunks* records, std::size_t maxEntrySize, std::size_t capacity = kPacketCapacity);
  ~TCAStreamWriter();
  TCAStreamWriter(const TCAStreamWriter&) = delete;
  TCAStreamWriter& operator=(const TCAStreamWriter&) = delete;

  void Open();
  // Closes the chunk when the bytes in use plus the maximum entry size
  // exceed the capacity. Called after every entry.
  void CheckFlush();
  void Flush();
  // Forgets the buffered entries and the chunk count; the chunks already
  // in `records` stay (the caller empties them for the next part).
  void Reset();
  bool IsEmpty() const { return records_->Count() == 0; }
  std::size_t ChunkCount() const { return chunk_count_; }
  // Bytes of entries in the open chunk.
  std::size_t Pending() const { return pos_ - 4; }

  // Raw writes, each checked against the chunk's room.
  std::uint8_t* Reserve(std::size_t n) {
    if (!buf_) Open();
    if (n > capacity_ - pos_) NoRoom();
    std::uint8_t* p = buf_.get() + pos_;
    pos_ += n;
    return p;
  }
  // Bytes the open chunk can still take, and the place they start.
  std::size_t Room() {
    if (!buf_) Open();
    return capacity_ - pos_;
  }
  std::uint8_t* Cursor() { return buf_.get() + pos_; }
  void Advance(std::size_t n) { pos_ += n; }  // n within Room()
  void WriteByte(std::uint8_t b) { *Reserve(1) = b; }
  void WriteText(std::string_view text);  // the characters and a zero byte

 private:
  TPacketChunks* records_;
  std::size_t max_entry_, capacity_;
  std::size_t chunk_count_ = 0;
  [[noreturn]] void NoRoom() const;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 4;
};

// Walks the chunks of one reply.
class TCAStreamReader {
 public:
  explicit TCAStreamReader(const TPacketChunks* records) : records_(records) {}
  void Reset();
  // True when no entry is left; steps into the next chunk when the current
  // one is used up. Asked before every entry.
  bool Eof();
  // Raw reads, each checked against the current chunk's end.
  const std::uint8_t* Take(std::size_t n) {
    if (n > chunk_.size() - pos_) CutShort();
    const std::uint8_t* p = chunk_.data() + pos_;
    pos_ += n;
    return p;
  }
  std::uint8_t ReadByte() { return *Take(1); }
  // A text ended by a zero byte inside the chunk (the zero not included).
  std::string_view ReadText();

 private:
  [[noreturn]] static void CutShort();
  const TPacketChunks* records_;
  std::size_t next_ = 0;
  std::span<const std::uint8_t> chunk_;
  std::size_t pos_ = 0;
};

// The wire size of a field's value and how it is encoded (by type).
struct TImageField {
  int FieldNo = 0;  // 1-based in the record layout
  TFieldType Type = ftUnknown;
  int DataSize = 0;  // the engine's data size in a record buffer
  int Offset = 0;    // of the value in a record buffer
  int WireMax = 0;   // the largest item: flag and value
};
// The field's image description in a layout (index 0-based).
TImageField MakeImageField(const dbe::RecordLayout& layout, int index);

// Record image writer: every field of the layout but the sync field, in
// order (the layout holds data fields only).
class TRecordImageWriter {
 public:
  TRecordImageWriter(TCAStreamWriter* writer, const dbe::RecordLayout& layout, int syncFieldNo);
  void Write(const std::uint8_t* rec);

 private:
  TCAStreamWriter* writer_;
  const dbe::RecordLayout& layout_;
  std::vector<TImageField> fields_;
  std::size_t max_image_ = 0;
};

// Key image writer: one item per key entry of the request's field list
// whose field the layout has, in the list's order.
class TKeyImageWriter {
 public:
  TKeyImageWriter(TCAStreamWriter* writer, const dbe::RecordLayout& layout,
                  const std::vector<TPacketFieldAttr>& fields, int syncFieldNo);
  void Write(const std::uint8_t* rec);

 private:
  TCAStreamWriter* writer_;
  const dbe::RecordLayout& layout_;
  std::vector<TImageField> fields_;
};

class TRecordImageReader {
 public:
  TRecordImageReader(TCAStreamReader* reader, const dbe::RecordLayout& layout, int syncFieldNo);
  // Stores the image's values into rec (a buffer of this layout); a blank
  // flag leaves the field as the buffer holds it.
  void Read(std::uint8_t* rec);

 private:
  TCAStreamReader* reader_;
  const dbe::RecordLayout& layout_;
  std::vector<TImageField> fields_;
};

class TKeyImageReader {
 public:
  TKeyImageReader(TCAStreamReader* reader, const dbe::RecordLayout& layout,
                  const std::vector<TPacketFieldAttr>& fields, int syncFieldNo);
  void Read(std::uint8_t* rec) { ReadInto(rec, layout_); }
  // Into a buffer of another layout with the same key fields (by number).
  void ReadInto(std::uint8_t* rec, const dbe::RecordLayout& layout);

 private:
  TCAStreamReader* reader_;
  const dbe::RecordLayout& layout_;
  std::vector<TImageField> fields_;
};

// One item, exposed for the server side and the tests.
void WriteFieldItem(TCAStreamWriter& w, const dbe::RecordLayout& layout, const TImageField& f,
                    const std::uint8_t* rec);
void ReadFieldItem(TCAStreamReader& r, const dbe::RecordLayout& layout, const TImageField& f, std::uint8_t* rec);
// The wire form of a date-time (the engine's milliseconds): raises when it
// has none (not finite, out of range, before day 0).
void DateTimeToStamp(double ms, std::int32_t& time, std::int32_t& date);
