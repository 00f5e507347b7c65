// Record packets: golden bytes of every field type and entry layout, chunking,
// and the reader's refusal of damaged packets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/db/dbierrors.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "sync/net/recpacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

dbe::FieldDesc Fd(int no, const char* name, TFieldType t, int size = 0, int units2 = 0) {
  dbe::FieldDesc d;
  d.FieldNo = no;
  d.Name = name;
  d.Type = t;
  d.Size = size;
  d.Units2 = units2;
  return d;
}

// Every type the images carry, the sync field last.
dbe::RecordLayout AllTypes() {
  return dbe::RecordLayout({Fd(1, "NAME", ftString, 10), Fd(2, "SI", ftSmallint), Fd(3, "I", ftInteger),
                            Fd(4, "W", ftWord), Fd(5, "B", ftBoolean), Fd(6, "F", ftFloat), Fd(7, "C", ftCurrency),
                            Fd(8, "N", ftBCD, 10, 2), Fd(9, "D", ftDate), Fd(10, "T", ftTime),
                            Fd(11, "DT", ftDateTime), Fd(12, "BY", ftBytes, 3), Fd(13, "VB", ftVarBytes, 4),
                            Fd(14, "AI", ftAutoInc), Fd(15, "M", ftMemo), Fd(16, "L", ftLargeint),
                            Fd(17, "SYNC", ftInteger)},
                           false);
}
constexpr int kSync = 17;

Bytes LE32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
template <class T>
Bytes Raw(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

struct Rec {
  explicit Rec(const dbe::RecordLayout& l) : layout(l), buf(l.RecordSize()) { l.InitRecord(buf.data()); }
  const dbe::RecordLayout& layout;
  Bytes buf;
  std::uint8_t* p() { return buf.data(); }
};

// The bytes of one field item as the writer makes it.
Bytes Item(const dbe::RecordLayout& l, int fieldNo, const std::uint8_t* rec) {
  TMemoryChunks chunks;
  TCAStreamWriter w(&chunks, 100);
  w.Open();
  WriteFieldItem(w, l, MakeImageField(l, fieldNo - 1), rec);
  w.Flush();
  return chunks.chunks.empty() ? Bytes() : chunks.chunks[0];
}

TEST(RecordPacket, FieldItemsOfEveryType) {
  auto l = AllTypes();
  Rec r(l);
  l.PutString(r.p(), 0, "Abc");
  l.PutInt(r.p(), 1, -2);
  l.PutInt(r.p(), 2, 70000);
  l.PutInt(r.p(), 3, 65535);
  l.PutInt(r.p(), 4, 1);
  l.PutFloat(r.p(), 5, 1.5);
  l.PutFloat(r.p(), 6, -2.25);
  l.PutBcd(r.p(), 7, DoubleToBCD(12.5));
  l.PutInt(r.p(), 8, DateDelta);  // 30 December 1899
  l.PutInt(r.p(), 9, 46800000);   // 13:00:00
  l.PutFloat(r.p(), 10, 738000.0 * kMsPerDay + 3723004);
  std::memcpy(l.Data(r.p(), 11), "\x01\x02\x03", 3);
  l.SetBlank(r.p(), 11, false);
  std::memcpy(l.Data(r.p(), 12), "\x02\x00\xAA\xBB\x00\x00", 6);
  l.SetBlank(r.p(), 12, false);
  l.PutInt(r.p(), 13, 7);
  l.SetBlank(r.p(), 14, false);
  l.PutInt(r.p(), 15, -5000000000LL);

  Bytes bcd(l.Data(r.p(), 7), l.Data(r.p(), 7) + 34);
  struct Case {
    int no;
    Bytes want;
  } cases[] = {
      {1, {0x00, 'A', 'b', 'c', 0x00}},
      {2, {0x00, 0xFE, 0xFF}},
      {3, Cat({{0x00}, LE32(70000)})},
      {4, {0x00, 0xFF, 0xFF}},
      {5, {0x00, 0x01, 0x00}},
      {6, Cat({{0x00}, Raw(1.5)})},
      {7, Cat({{0x00}, Raw(-2.25)})},
      {8, Cat({{0x00}, bcd})},
      {9, Cat({{0x00}, LE32(0), LE32(693594)})},
      {10, Cat({{0x00}, LE32(46800000), LE32(693594)})},
      {11, Cat({{0x00}, LE32(3723004), LE32(738000)})},
      {12, {0x00, 0x01, 0x02, 0x03}},
      {13, {0x00, 0x02, 0x00, 0xAA, 0xBB, 0x00, 0x00}},
      {14, Cat({{0x00}, LE32(7)})},
      {15, {0x00}},
      {16, Cat({{0x00}, Raw<std::int64_t>(-5000000000LL)})},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(l, c.no, r.p()), c.want) << "field " << c.no;
  EXPECT_EQ(bcd.size(), 34u);

  // Blank fields: 0x80, but a string goes as an empty text.
  Rec blank(l);
  for (int no = 1; no <= 16; ++no)
    EXPECT_EQ(Item(l, no, blank.p()), no == 1 ? Bytes({0x00, 0x00}) : Bytes({0x80})) << "field " << no;
}

TEST(RecordPacket, DateTimeWithoutStampFormRaises) {
  auto l = AllTypes();
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -86400000.0, 1e300,
                   (static_cast<double>(0x80000000u)) * kMsPerDay}) {
    Rec r(l);
    l.PutFloat(r.p(), 10, v);
    EXPECT_THROW(Item(l, 11, r.p()), EDatabaseError) << v;
  }
  Rec r(l);
  l.PutFloat(r.p(), 10, 2.6);  // rounds to the nearest millisecond
  EXPECT_EQ(Item(l, 11, r.p()), Cat({{0x00}, LE32(3), LE32(0)}));
}

// Every field survives write and read; the sync field is not carried.
TEST(RecordPacket, RecordImageRoundTripSkipsSyncField) {
  auto l = AllTypes();
  Rec src(l);
  l.PutString(src.p(), 0, "\xCF\xF0\xE8");  // cp1251 text
  l.PutInt(src.p(), 2, -7);
  l.PutBcd(src.p(), 7, DoubleToBCD(-3.25));
  l.PutInt(src.p(), 8, 738000);
  l.PutFloat(src.p(), 10, 738000.0 * kMsPerDay + 1);
  l.PutInt(src.p(), 16, 3);  // sync
  TMemoryChunks chunks;
  TCAStreamWriter w(&chunks, 400);
  w.Open();
  TRecordImageWriter iw(&w, l, kSync);
  w.WriteByte(kPacketInserted);
  iw.Write(src.p());
  w.CheckFlush();
  w.Flush();
  ASSERT_EQ(chunks.chunks.size(), 1u);
  // Transfer entry: kind byte, then the image of 16 fields (no sync field).
  const Bytes& c = chunks.chunks[0];
  EXPECT_EQ(c[0], kPacketInserted);
  EXPECT_EQ(Bytes(c.begin() + 1, c.begin() + 6), Bytes({0x00, 0xCF, 0xF0, 0xE8, 0x00}));

  TCAStreamReader rd(&chunks);
  ASSERT_FALSE(rd.Eof());
  EXPECT_EQ(rd.ReadByte(), kPacketInserted);
  Rec dst(l);
  TRecordImageReader ir(&rd, l, kSync);
  ir.Read(dst.p());
  EXPECT_TRUE(rd.Eof());
  EXPECT_EQ(l.GetString(dst.p(), 0), "\xCF\xF0\xE8");
  EXPECT_EQ(l.GetInt(dst.p(), 2), -7);
  EXPECT_EQ(BCDToDouble(l.GetBcd(dst.p(), 7)), -3.25);
  EXPECT_EQ(l.GetInt(dst.p(), 8), 738000);
  EXPECT_EQ(l.GetFloat(dst.p(), 10), 738000.0 * kMsPerDay + 1);
  EXPECT_TRUE(l.IsBlank(dst.p(), 16));  // sync field untouched
  EXPECT_TRUE(l.IsBlank(dst.p(), 1));
}

// Reply entries from the server: a reconcile entry (head with bit 7, category,
// text, key image, record image) and a refresh entry of kind 4 (key only),
// with the server's short integer flags.
TEST(RecordPacket, ReconcileAndRefreshEntriesFromServer) {
  auto l =
      dbe::RecordLayout({Fd(1, "STAMP", ftString, 12), Fd(2, "SUM", ftInteger), Fd(3, "SYNC", ftInteger)}, false);
  std::vector<TPacketFieldAttr> attrs = {{"SUM", false}, {"stamp", true}, {"GONE", true}};
  TMemoryChunks chunks;
  chunks.chunks.push_back(Cat({{0x82, 0x07},
                               {'b', 'u', 's', 'y', 0x00},                 // head: modified + image; category 7
                               {0x00, 'K', '1', 0x00},                     // key image
                               {0x00, 'K', '1', 0x00, 0x85},               // record image: SUM = 4
                               {kPacketDeleted, 0x00, 'K', '2', 0x00}}));  // refresh: kind 4, key
  TCAStreamReader rd(&chunks);
  TKeyImageReader key(&rd, l, attrs, 3);
  TRecordImageReader img(&rd, l, 3);
  ASSERT_FALSE(rd.Eof());
  std::uint8_t head = rd.ReadByte();
  EXPECT_EQ(head & 7, kPacketModified);
  EXPECT_EQ(rd.ReadByte(), 7);
  EXPECT_EQ(rd.ReadText(), "busy");
  Rec k(l), s(l);
  key.Read(k.p());
  EXPECT_EQ(l.GetString(k.p(), 0), "K1");
  ASSERT_TRUE(head & 0x80);
  img.Read(s.p());
  EXPECT_EQ(l.GetInt(s.p(), 1), 4);
  ASSERT_FALSE(rd.Eof());
  EXPECT_EQ(rd.ReadByte(), kPacketDeleted);
  key.Read(k.p());
  EXPECT_EQ(l.GetString(k.p(), 0), "K2");
  EXPECT_TRUE(rd.Eof());
}

// Request entries of the workstation: apply (kind 2 with the local and the
// old image, kind 4 with the old image) and apply-reconcile (kind 4 with the
// key image; a key entry the table lacks gets no item).
TEST(RecordPacket, ApplyAndApplyReconcileEntries) {
  auto l =
      dbe::RecordLayout({Fd(1, "STAMP", ftString, 12), Fd(2, "SUM", ftInteger), Fd(3, "SYNC", ftSmallint)}, false);
  std::vector<TPacketFieldAttr> attrs = {{"STAMP", true}, {"SUM", false}, {"GONE", true}};
  Rec now(l), old(l);
  l.PutString(now.p(), 0, "K1");
  l.PutInt(now.p(), 1, 5);
  l.PutInt(now.p(), 2, 2);
  l.PutString(old.p(), 0, "K1");
  TMemoryChunks chunks;
  TCAStreamWriter w(&chunks, 200);
  w.Open();
  TRecordImageWriter img(&w, l, 3);
  TKeyImageWriter key(&w, l, attrs, 3);
  w.WriteByte(kPacketModified);
  img.Write(now.p());
  img.Write(old.p());
  w.CheckFlush();
  w.WriteByte(kPacketDeleted);
  key.Write(now.p());
  w.CheckFlush();
  w.Flush();
  ASSERT_EQ(chunks.chunks.size(), 1u);
  EXPECT_EQ(chunks.chunks[0], Cat({{kPacketModified, 0x00, 'K', '1', 0x00},
                                   Cat({{0x00}, LE32(5)}),
                                   {0x00, 'K', '1', 0x00, 0x80},
                                   {kPacketDeleted, 0x00, 'K', '1', 0x00}}));
}

TEST(RecordPacket, ServerFlags) {
  auto l = AllTypes();
  struct Case {
    int no;
    std::uint8_t flag;
    bool blank;
    std::int64_t value;
  } cases[] = {{3, 0x85, false, 4}, {3, 0x81, false, 0}, {2, 0x8F, false, 14},
               {4, 0x85, true, 0},  {3, 0x80, true, 0},  {3, 0x90, true, 0}};
  for (const Case& c : cases) {
    TMemoryChunks chunks;
    chunks.chunks.push_back({c.flag, 0x42});
    TCAStreamReader rd(&chunks);
    ASSERT_FALSE(rd.Eof());
    Rec r(l);
    ReadFieldItem(rd, l, MakeImageField(l, c.no - 1), r.p());
    EXPECT_EQ(l.IsBlank(r.p(), c.no - 1), c.blank) << int(c.flag);
    if (!c.blank) {
      EXPECT_EQ(l.GetInt(r.p(), c.no - 1), c.value);
    }
    EXPECT_EQ(rd.ReadByte(), 0x42) << "no value bytes consumed";
  }
  // A string field with 0x85 stores nothing and takes no bytes; 0x80 keeps
  // the old value of a record read from the table.
  TMemoryChunks chunks;
  chunks.chunks.push_back({0x85, 0x80});
  TCAStreamReader rd(&chunks);
  ASSERT_FALSE(rd.Eof());
  Rec r(l);
  l.PutString(r.p(), 0, "old");
  l.PutInt(r.p(), 2, 9);
  ReadFieldItem(rd, l, MakeImageField(l, 0), r.p());
  ReadFieldItem(rd, l, MakeImageField(l, 2), r.p());
  EXPECT_EQ(l.GetString(r.p(), 0), "old");
  EXPECT_EQ(l.GetInt(r.p(), 2), 9);
  EXPECT_TRUE(rd.Eof());
}

TEST(RecordPacket, ChunkClosesWhenAnotherEntryMightNotFit) {
  TMemoryChunks chunks;
  TCAStreamWriter w(&chunks, 400);
  w.Open();
  EXPECT_TRUE(w.IsEmpty());
  w.Flush();  // nothing written: no chunk
  EXPECT_TRUE(chunks.chunks.empty());
  // 4 + 999,596 = 999,600 in use: stays open; one byte more closes it.
  std::memset(w.Reserve(999596), 7, 999596);
  w.CheckFlush();
  EXPECT_EQ(w.ChunkCount(), 0u);
  w.WriteByte(1);
  w.CheckFlush();
  ASSERT_EQ(chunks.chunks.size(), 1u);
  EXPECT_EQ(chunks.chunks[0].size(), 999597u);
  // Entries never make a chunk above 999,996 bytes.
  std::memset(w.Reserve(999996), 1, 999996);
  EXPECT_THROW(w.WriteByte(1), EDatabaseError);
  // A maximum entry size that leaves no room is refused.
  EXPECT_THROW(TCAStreamWriter(&chunks, 999997), EDatabaseError);

  TMemoryChunks empty;
  TCAStreamReader rd(&empty);
  EXPECT_TRUE(rd.Eof());
}

TEST(RecordPacket, ChunksAreReadInOrderAcrossBoundaries) {
  auto l = AllTypes();
  TMemoryChunks chunks;
  TCAStreamWriter w(&chunks, 100, 208);  // a small capacity: several chunks
  w.Open();
  TRecordImageWriter iw(&w, l, kSync);
  for (int i = 0; i < 20; ++i) {
    Rec r(l);
    l.PutInt(r.p(), 2, i);
    iw.Write(r.p());
    w.CheckFlush();
  }
  w.Flush();
  EXPECT_GE(chunks.chunks.size(), 3u);
  for (const auto& c : chunks.chunks) EXPECT_LE(c.size(), 204u);
  TCAStreamReader rd(&chunks);
  TRecordImageReader ir(&rd, l, kSync);
  for (int pass = 0; pass < 2; ++pass) {
    rd.Reset();
    int n = 0;
    while (!rd.Eof()) {
      Rec r(l);
      ir.Read(r.p());
      EXPECT_EQ(l.GetInt(r.p(), 2), n++);
    }
    EXPECT_EQ(n, 20);
  }
}

TEST(RecordPacket, DamagedPacketsRaise) {
  auto l = AllTypes();
  Bytes badBcd = Cat({{0x00}, Bytes(34, 0)});
  badBcd[1] = 80;  // precision above 64
  Bytes badDigit = Cat({{0x00}, Bytes(34, 0)});
  badDigit[1] = 4;
  badDigit[3] = 0xA0;
  struct Case {
    int no;
    Bytes bytes;
  } cases[] = {
      {1, {0x00, 'a', 'b'}},                       // text without its zero
      {1, Cat({{0x00}, Bytes(11, 'x'), {0x00}})},  // text longer than the field
      {3, {0x00, 0x01, 0x02}},                     // integer cut short
      {9, {0x00, 1, 2, 3, 4}},                     // time stamp cut short
      {8, Cat({{0x00}, Bytes(20, 0)})},            // BCD cut short
      {8, badBcd},
      {8, badDigit},
      {13, {0x00, 0x05, 0x00, 1, 2, 3, 4}},  // var-bytes length above size
      {16, {0x00, 1, 2, 3, 4, 5, 6, 7}},     // large integer cut short
  };
  for (const Case& c : cases) {
    TMemoryChunks chunks;
    chunks.chunks.push_back(c.bytes);
    TCAStreamReader rd(&chunks);
    ASSERT_FALSE(rd.Eof());
    Rec r(l);
    EXPECT_THROW(ReadFieldItem(rd, l, MakeImageField(l, c.no - 1), r.p()), EDatabaseError) << c.no;
  }
  // An entry never continues in the next chunk.
  TMemoryChunks split;
  split.chunks = {{0x00, 0x01, 0x00}, {0x00, 0x00}};
  TCAStreamReader rd(&split);
  ASSERT_FALSE(rd.Eof());
  Rec r(l);
  EXPECT_THROW(ReadFieldItem(rd, l, MakeImageField(l, 2), r.p()), EDatabaseError);
}

}  // namespace
