// Record packets: chunk writer and reader, field items, record and key images.
#include "sync/net/recpacket.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/db/dbierrors.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/datetime.h"

namespace {

// Turns table records into a stream of field items packed into chunks, and reads them back. An
// item is a flag byte, 0x00 for a value or 0x80 for a blank, and then the value's bytes. Nothing
// in it names the field, so both ends must build the same field list from their layouts. The
// record and key images make that list once and pass each item through one shared encoder or
// decoder. When sending, Open comes first, CheckFlush goes between entries and Flush ends the last
// chunk; when reading, Eof moves on to the next chunk.
void PutLE32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

std::int32_t GetLE32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadLE32(p)); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (dbe::FoldUpper(static_cast<unsigned char>(a[i])) != dbe::FoldUpper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

TImageField ImageField(const dbe::RecordLayout& layout, int index) { return MakeImageField(layout, index); }

// A range test: it holds only while the BLOB kinds stand next to each other in TFieldType.
bool IsBlobKind(TFieldType t) { return t >= ftBlob && t <= ftTypedBinary; }

// Field numbers count from 1 and indexes from 0: syncFieldNo 3 leaves out index 2, and 0 leaves
// out nothing.
std::vector<TImageField> RecordFields(const dbe::RecordLayout& layout, int syncFieldNo) {
  std::vector<TImageField> out;
  for (int i = 0; i < layout.FieldCount(); ++i)
    if (i + 1 != syncFieldNo) out.push_back(ImageField(layout, i));
  return out;
}

// The result follows the order of the attribute list, not of the layout, and that is the order of
// the key items on the wire.
std::vector<TImageField> KeyFields(const dbe::RecordLayout& layout, const std::vector<TPacketFieldAttr>& fields) {
  std::vector<TImageField> out;
  for (const TPacketFieldAttr& a : fields) {
    if (!a.Key) continue;
    for (int i = 0; i < layout.FieldCount(); ++i)
      if (EqualNoCase(layout.Field(i).Name, a.Name)) {
        out.push_back(ImageField(layout, i));
        break;
      }
  }
  return out;
}

// A TBcd that the engine can take: at most 64 digits, the places within
// them, every used nibble a decimal digit and every unused one zero.
bool ValidBcd(const TBcd& v) {
  if (v.Precision > 64) return false;
  if ((v.SignSpecialPlaces & 0x3F) > v.Precision) return false;
  for (int d = 0; d < 64; ++d) {
    // Two digits share a byte, high half first: digit 5 is the low half of byte 2.
    std::uint8_t b = v.Fraction[d / 2];
    std::uint8_t nib = (d % 2 == 0) ? (b >> 4) : (b & 0x0F);
    if (d < v.Precision ? nib > 9 : nib != 0) return false;
  }
  return true;
}

}  // namespace

// Callers go on without a return after this call, so they rely on it raising; ReadText would
// otherwise count a length from a null pointer.
void PacketCorrupted(std::string_view what) { DatabaseError("Record packet corrupted: " + std::string(what)); }

// --- writer

TCAStreamWriter::TCAStreamWriter(TPacketChunks* records, std::size_t maxEntrySize, std::size_t capacity)
    : records_(records), max_entry_(maxEntrySize), capacity_(capacity) {
  // The test for 8 comes first so that capacity_ - 4 cannot wrap round. With a capacity of 8, an
  // entry size of 4 passes and 5 raises.
  if (capacity_ < 8 || max_entry_ == 0 || max_entry_ > capacity_ - 4)
    DatabaseError("Record packet: the maximum entry size " + std::to_string(max_entry_) +
                  " does not fit a chunk of " + std::to_string(capacity_) + " bytes");
}

// Does not flush: entries still in the buffer are lost unless Flush ran before.
TCAStreamWriter::~TCAStreamWriter() = default;

void TCAStreamWriter::Open() {
  if (!buf_) buf_.reset(new std::uint8_t[capacity_ + 4]);  // no zeroing: only written bytes are sent
  pos_ = 4;
}

// The entries of a chunk never exceed capacity - 4 bytes.
void TCAStreamWriter::NoRoom() const {
  DatabaseError("Record packet: an entry exceeds the room of its chunk (" + std::to_string(capacity_ - 4) +
                " bytes)");
}

// ReadText finds the end by the closing zero, so a zero byte inside the text would cut it there
// and put the reader out of step.
void TCAStreamWriter::WriteText(std::string_view text) {
  std::uint8_t* p = Reserve(text.size() + 1);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
}

void TCAStreamWriter::CheckFlush() {
  // Tests for the largest entry, not the next one. With a capacity of 100 and entries of up to 30,
  // position 70 stays and 71 flushes. An empty chunk passes, as the constructor made sure that 4 +
  // max_entry_ fits.
  if (pos_ + max_entry_ > capacity_) Flush();
}

void TCAStreamWriter::Flush() {
  // Position 4 means that nothing was written, so no empty chunk is appended and a second Flush
  // does no harm.
  if (buf_ && pos_ > 4) {
    PutLE32(buf_.get(), static_cast<std::int32_t>(pos_ - 4));
    records_->Append(buf_.get() + 4, pos_ - 4);
    ++chunk_count_;
  }
  pos_ = 4;
}

// Drops bytes not yet flushed and restarts the count; chunks already appended stay in records_.
void TCAStreamWriter::Reset() {
  pos_ = 4;
  chunk_count_ = 0;
}

// --- reader

void TCAStreamReader::Reset() {
  next_ = 0;
  chunk_ = {};
  pos_ = 0;
}

bool TCAStreamReader::Eof() {
  // A loop, not a single test, so that empty chunks are stepped over. After Reset there is no
  // current chunk until this loads one, so Eof must run before the first read.
  while (pos_ >= chunk_.size()) {
    if (next_ >= records_->Count()) return true;
    chunk_ = records_->Chunk(next_++);
    pos_ = 0;
  }
  return false;
}

void TCAStreamReader::CutShort() { PacketCorrupted("an entry reaches past the end of its chunk"); }

std::string_view TCAStreamReader::ReadText() {
  const std::uint8_t* start = chunk_.data() + pos_;
  // The search ends with the chunk, since an entry may not run on into the next one. The view
  // returned points into the chunk's bytes and is no copy.
  const void* zero = std::memchr(start, 0, chunk_.size() - pos_);
  if (!zero) PacketCorrupted("a text has no end inside its chunk");
  std::size_t len = static_cast<const std::uint8_t*>(zero) - start;
  pos_ += len + 1;
  return std::string_view(reinterpret_cast<const char*>(start), len);
}

// --- items

void DateTimeToStamp(double ms, std::int32_t& time, std::int32_t& date) {
  // Within int64 and rounded to the nearest millisecond; the day must be a
  // non-negative 32-bit number.
  if (!std::isfinite(ms) || ms < -0.5 || ms >= 9.2e18)
    DatabaseError("Record packet: a date-time value cannot be sent (" + std::to_string(ms) + ")");
  // A value of -0.4 rounds to 0 and passes. Exactly -0.5 rounds to -1, which turns into a huge
  // unsigned number and is refused by the day test below.
  auto v = static_cast<std::uint64_t>(std::llround(ms));
  std::uint64_t day = v / static_cast<std::uint64_t>(kMsPerDay);
  if (day > 0x7FFFFFFFu)
    DatabaseError("Record packet: a date-time value cannot be sent (" + std::to_string(ms) + ")");
  // For example, 90,000,000 ms gives day 1 and time 3,600,000.
  date = static_cast<std::int32_t>(day);
  time = static_cast<std::int32_t>(v % static_cast<std::uint64_t>(kMsPerDay));
}

TImageField MakeImageField(const dbe::RecordLayout& layout, int index) {
  const dbe::FieldDesc& d = layout.Field(index);
  TImageField f{index + 1, d.Type, d.Length, d.Offset, 0};
  switch (d.Type) {
    case ftString: f.WireMax = d.Length + 1; break;  // flag, at most Length - 1 characters, zero
    case ftDate:
    case ftTime:
    // A flag and two 32-bit numbers, time and then date, even for a date or time that fills only 4
    // bytes in the record.
    case ftDateTime: f.WireMax = 9; break;
    default: f.WireMax = IsBlobKind(d.Type) ? 1 : 1 + d.Length; break;
  }
  return f;
}

namespace {

template <int N>
inline std::uint8_t* Put(std::uint8_t* p, const std::uint8_t* v) {
  *p++ = 0x00;
  std::memcpy(p, v, N);
  return p + N;
}

// Writes the item at p, which has room for f.WireMax bytes; returns its end.
inline std::uint8_t* EncodeItem(std::uint8_t* p, const dbe::RecordLayout& layout, const TImageField& f,
                                const std::uint8_t* rec) {
  const int i = f.FieldNo - 1;
  const bool blank = layout.IsBlank(rec, i);
  const std::uint8_t* data = rec + f.Offset;
  // The length is bounded by DataSize - 1, so a text without a closing zero in its field still
  // stays within WireMax.
  if (f.Type == ftString) {
    // A blank text goes as an empty one.
    std::size_t n =
        blank ? 0 : strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(f.DataSize - 1));
    *p++ = 0x00;
    std::memcpy(p, data, n);
    p[n] = 0;
    return p + n + 1;
  }
  if (blank) {
    *p = 0x80;
    return p + 1;
  }
  switch (f.Type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return Put<2>(p, data);
    case ftInteger:
    case ftAutoInc: return Put<4>(p, data);
    case ftFloat:
    case ftCurrency:
    case ftLargeint: return Put<8>(p, data);
    case ftBCD: return Put<sizeof(TBcd)>(p, data);
    case ftDate:
    case ftTime: {
      std::int32_t v;
      std::memcpy(&v, data, 4);
      p[0] = 0x00;
      // The pair has both halves for either type: a date goes with time 0, a time with the day
      // DateDelta.
      PutLE32(p + 1, f.Type == ftTime ? v : 0);
      PutLE32(p + 5, f.Type == ftTime ? DateDelta : v);
      return p + 9;
    }
    case ftDateTime: {
      double ms;
      std::memcpy(&ms, data, 8);
      std::int32_t t, d;
      // May raise in the middle of an item. The caller has not yet advanced the writer, so this
      // item's bytes are not counted.
      DateTimeToStamp(ms, t, d);
      p[0] = 0x00;
      PutLE32(p + 1, t);
      PutLE32(p + 5, d);
      return p + 9;
    }
    default:
      *p++ = 0x00;
      if (IsBlobKind(f.Type)) return p;  // the BLOB kinds carry no value bytes
      // The engine's bytes as the record buffer holds them (bytes, var-bytes
      // with their length word, and the types without a wire form of their own).
      std::memcpy(p, data, static_cast<std::size_t>(f.DataSize));
      return p + f.DataSize;
  }
}

}  // namespace

void WriteFieldItem(TCAStreamWriter& w, const dbe::RecordLayout& layout, const TImageField& f,
                    const std::uint8_t* rec) {
  std::size_t room = w.Room();
  // The usual case: even the longest form fits, so the item is written in place and the writer
  // advances by what was really used.
  if (room >= static_cast<std::size_t>(f.WireMax)) {
    std::uint8_t* p = w.Cursor();
    w.Advance(static_cast<std::size_t>(EncodeItem(p, layout, f, rec) - p));
    return;
  }
  // Near the end of the chunk: the item's exact size decides.
  std::size_t need = static_cast<std::size_t>(f.WireMax);
  // A text needs its flag, its characters and the zero: "abc" in a field of 21 bytes takes 5,
  // though WireMax is 22.
  if (f.Type == ftString)
    need = 2 + (layout.IsBlank(rec, f.FieldNo - 1) ? 0
                                                   : strnlen(reinterpret_cast<const char*>(rec + f.Offset),
                                                             static_cast<std::size_t>(f.DataSize - 1)));
  else if (layout.IsBlank(rec, f.FieldNo - 1)) need = 1;
  // Small items are encoded aside first, because EncodeItem expects room for WireMax bytes; then
  // only the real size is reserved.
  std::uint8_t tmp[64];
  if (need <= sizeof tmp && static_cast<std::size_t>(f.WireMax) <= sizeof tmp) {
    std::size_t n = static_cast<std::size_t>(EncodeItem(tmp, layout, f, rec) - tmp);
    std::memcpy(w.Reserve(n), tmp, n);
    return;
  }
  // An item too large for tmp is written straight into the reserved bytes; need equals exactly
  // what EncodeItem writes.
  std::uint8_t* p = w.Reserve(need);  // raises when it does not fit
  EncodeItem(p, layout, f, rec);
}

namespace {

inline void DecodeItem(TCAStreamReader& r, const dbe::RecordLayout& layout, const TImageField& f, std::uint8_t* rec) {
  const int i = f.FieldNo - 1;
  const std::uint8_t flag = r.ReadByte();
  if (flag & 0x80) {
    // The low half of a blank flag can carry a small integer, stored plus one: 0x81 is 0 and 0x85
    // is 4. EncodeItem does not write this form. A plain 0x80 leaves the buffer untouched, so the
    // field reads as blank only if the caller's record had it blank already.
    const int n = flag & 0x0F;
    if (n != 0 && (f.Type == ftSmallint || f.Type == ftInteger)) {
      layout.PutInt(rec, i, n - 1);
      layout.SetBlank(rec, i, false);
    }
    return;
  }
  std::uint8_t* data = rec + f.Offset;
  switch (f.Type) {
    case ftString: {
      std::string_view s = r.ReadText();
      // The closing zero must fit too: a field of 21 bytes takes at most 20 characters.
      if (s.size() + 1 > static_cast<std::size_t>(f.DataSize))
        PacketCorrupted("a text of " + std::to_string(s.size()) + " characters for the field " +
                        layout.Field(i).Name + " of " + std::to_string(f.DataSize - 1));
      layout.PutString(rec, i, s);
      return;
    }
    case ftDate:
    case ftTime: {
      const std::uint8_t* p = r.Take(8);
      // Only the half that matters is read; the filler half is not checked.
      std::int32_t v = f.Type == ftTime ? GetLE32(p) : GetLE32(p + 4);
      std::memcpy(data, &v, 4);
      break;
    }
    case ftDateTime: {
      const std::uint8_t* p = r.Take(8);
      // Multiplied as doubles, because days times milliseconds would overflow 32 bits.
      double ms = static_cast<double>(GetLE32(p + 4)) * static_cast<double>(kMsPerDay) + GetLE32(p);
      std::memcpy(data, &ms, 8);
      break;
    }
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return;  // no value bytes; the field keeps what the buffer holds
    case ftBCD: {
      TBcd v;
      std::memcpy(&v, r.Take(sizeof v), sizeof v);
      // Checked before the value reaches the record, as the bytes may be copied there unchanged.
      if (!ValidBcd(v)) PacketCorrupted("a BCD value of the field " + layout.Field(i).Name + " is malformed");
      const dbe::FieldDesc& d = layout.Field(i);
      // A Size of 0 counts as a precision of 32. The places are compared without the upper two
      // bits of their byte. Any other shape goes through PutBcd.
      if (v.Precision == (d.Size > 0 ? d.Size : 32) && (v.SignSpecialPlaces & 0x3F) == d.Units2) {
        std::memcpy(data, &v, sizeof v);  // already in the field's layout
        break;
      }
      layout.PutBcd(rec, i, v);
      return;
    }
    case ftVarBytes: {
      const std::uint8_t* p = r.Take(static_cast<std::size_t>(f.DataSize));
      // The first two bytes of the field hold the length, so a field of 12 bytes takes at most 10
      // bytes of data.
      std::uint16_t len = ReadLE16(p);
      if (len > f.DataSize - 2)
        PacketCorrupted("a var-bytes length of " + std::to_string(len) + " for the field " + layout.Field(i).Name);
      std::memcpy(data, p, static_cast<std::size_t>(f.DataSize));
      break;
    }
    default:
      std::memcpy(data, r.Take(static_cast<std::size_t>(f.DataSize)), static_cast<std::size_t>(f.DataSize));
      break;
  }
  // Reached by the types whose bytes were copied in raw; the branches that return early skip it.
  layout.SetBlank(rec, i, false);
}

}  // namespace

void ReadFieldItem(TCAStreamReader& r, const dbe::RecordLayout& layout, const TImageField& f, std::uint8_t* rec) {
  DecodeItem(r, layout, f, rec);
}

// --- images

TRecordImageWriter::TRecordImageWriter(TCAStreamWriter* writer, const dbe::RecordLayout& layout, int syncFieldNo)
    : writer_(writer), layout_(layout), fields_(RecordFields(layout, syncFieldNo)) {
  // The sum of the largest items lets Write test the room once for a whole record.
  for (const TImageField& f : fields_) max_image_ += static_cast<std::size_t>(f.WireMax);
}

void TRecordImageWriter::Write(const std::uint8_t* rec) {
  if (writer_->Room() >= max_image_) {
    // The largest image fits: no check per item.
    std::uint8_t* start = writer_->Cursor();
    std::uint8_t* p = start;
    for (const TImageField& f : fields_) p = EncodeItem(p, layout_, f, rec);
    // The writer advances once, after the last field, so an error part-way through leaves its
    // position at the start of the record.
    writer_->Advance(static_cast<std::size_t>(p - start));
    return;
  }
  // Near the end of the chunk each item is checked by itself, so a record shorter than max_image_
  // can still go in.
  for (const TImageField& f : fields_) WriteFieldItem(*writer_, layout_, f, rec);
}

TKeyImageWriter::TKeyImageWriter(TCAStreamWriter* writer, const dbe::RecordLayout& layout,
                                 const std::vector<TPacketFieldAttr>& fields, int /*syncFieldNo*/)
    : writer_(writer), layout_(layout), fields_(KeyFields(layout, fields)) {}

void TKeyImageWriter::Write(const std::uint8_t* rec) {
  for (const TImageField& f : fields_) WriteFieldItem(*writer_, layout_, f, rec);
}

TRecordImageReader::TRecordImageReader(TCAStreamReader* reader, const dbe::RecordLayout& layout, int syncFieldNo)
    : reader_(reader), layout_(layout), fields_(RecordFields(layout, syncFieldNo)) {}

// Fields are decoded straight into rec, so an error part-way leaves the earlier ones changed.
void TRecordImageReader::Read(std::uint8_t* rec) {
  for (const TImageField& f : fields_) DecodeItem(*reader_, layout_, f, rec);
}

TKeyImageReader::TKeyImageReader(TCAStreamReader* reader, const dbe::RecordLayout& layout,
                                 const std::vector<TPacketFieldAttr>& fields, int /*syncFieldNo*/)
    : reader_(reader), layout_(layout), fields_(KeyFields(layout, fields)) {}

void TKeyImageReader::ReadInto(std::uint8_t* rec, const dbe::RecordLayout& layout) {
  for (const TImageField& f : fields_) {
    // The field number is tested first, so that the target layout is not asked for a field past
    // its last. Each field is checked just before its item is read, so keys before a mismatch are
    // already in rec.
    if (f.FieldNo > layout.FieldCount() || layout.Field(f.FieldNo - 1).Type != f.Type ||
        layout.Field(f.FieldNo - 1).Length != f.DataSize)
      DatabaseError("Record packet: the key field " + layout_.Field(f.FieldNo - 1).Name +
                    " differs in the target record");
    ReadFieldItem(*reader_, layout, f, rec);
  }
}
