// Fuzz target for record packets from the server. The first byte picks the
// packet kind (load, refresh, reconcile) and how the rest is cut into
// chunks; the entries are then read as a loader reads them, over a record
// layout with every field type. A damaged packet must raise EDatabaseError.
#include <cstdint>
#include <vector>

#include "platform/db/dbierrors.h"
#include "platform/db/recordlayout.h"
#include "sync/net/recpacket.h"

namespace {

dbe::FieldDesc Fd(int no, const char* name, TFieldType t, int size = 0, int units2 = 0) {
  dbe::FieldDesc d;
  d.FieldNo = no;
  d.Name = name;
  d.Type = t;
  d.Size = size;
  d.Units2 = units2;
  return d;
}

const dbe::RecordLayout& Layout() {
  static const dbe::RecordLayout l(
      {Fd(1, "STAMP", ftString, 12), Fd(2, "SI", ftSmallint), Fd(3, "I", ftInteger), Fd(4, "W", ftWord),
       Fd(5, "B", ftBoolean), Fd(6, "F", ftFloat), Fd(7, "C", ftCurrency), Fd(8, "N", ftBCD, 12, 2),
       Fd(9, "D", ftDate), Fd(10, "T", ftTime), Fd(11, "DT", ftDateTime), Fd(12, "BY", ftBytes, 3),
       Fd(13, "VB", ftVarBytes, 4), Fd(14, "AI", ftAutoInc), Fd(15, "M", ftMemo), Fd(16, "L", ftLargeint),
       Fd(17, "SYNC", ftInteger)},
      false);
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  const std::size_t cut = 1 + data[0] / 3;  // chunk length step
  TMemoryChunks chunks;
  for (std::size_t pos = 1; pos < size;) {
    std::size_t n = std::min(size - pos, cut * 7);
    chunks.chunks.emplace_back(data + pos, data + pos + n);
    pos += n;
  }
  const dbe::RecordLayout& l = Layout();
  static const std::vector<TPacketFieldAttr> attrs = {{"STAMP", true}, {"I", false}, {"D", true}, {"X", true}};
  std::vector<std::uint8_t> rec(l.RecordSize());
  try {
    TCAStreamReader rd(&chunks);
    TRecordImageReader img(&rd, l, 17);
    TKeyImageReader key(&rd, l, attrs, 17);
    while (!rd.Eof()) {
      l.InitRecord(rec.data());
      if (mode == 0) {
        img.Read(rec.data());
      } else if (mode == 1) {
        std::uint8_t kind = rd.ReadByte();
        key.Read(rec.data());
        if (kind == 2) img.Read(rec.data());
      } else {
        std::uint8_t head = rd.ReadByte();
        rd.ReadByte();
        rd.ReadText();
        key.Read(rec.data());
        if (head & 0x80) img.Read(rec.data());
      }
    }
  } catch (const EDatabaseError&) {
  }
  return 0;
}
