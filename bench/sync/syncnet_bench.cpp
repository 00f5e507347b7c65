// Record packets: writing and reading the record images of 250,000 records
// of 30 fields (texts, integers, floats, BCD, dates, times, date-times), in
// MB/s of packet bytes, beside a memcpy of the same bytes (the limit).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/db/ratioreporter.h"
#include "platform/db/recordlayout.h"
#include "platform/rtl/bcd.h"
#include "sync/net/recpacket.h"

namespace {

constexpr int kRecords = 250000;

// Thirty fields, F1 to F30, run through the 12 types two and a half times: index 14 takes
// kinds[2], so F15 is a float, and the last six fields repeat the first six types.
dbe::RecordLayout MakeLayout() {
  std::vector<dbe::FieldDesc> fields;
  const TFieldType kinds[] = {ftString, ftInteger, ftFloat, ftString, ftDate, ftSmallint,
                              ftBCD,    ftString,  ftTime,  ftDateTime, ftCurrency, ftLargeint};
  for (int i = 0; i < 30; ++i) {
    dbe::FieldDesc d;
    d.FieldNo = i + 1;
    char name[8];
    std::snprintf(name, sizeof name, "F%d", i + 1);
    d.Name = name;
    d.Type = kinds[i % 12];
    // Only texts (20) and BCD fields (15, with 2 in Units2) are given a size; the other types get
    // 0.
    d.Size = d.Type == ftString ? 20 : d.Type == ftBCD ? 15 : 0;
    d.Units2 = d.Type == ftBCD ? 2 : 0;
    fields.push_back(d);
  }
  return dbe::RecordLayout(std::move(fields), false);
}

// Holds the input of all three benchmarks: plain record buffers for encoding, and the packet made
// from them for decoding and copying. layout is declared first, since the constructor takes the
// record size from it. bytes is the sum over the packet's chunks, so all three rates refer to the
// same amount.
struct Data {
  dbe::RecordLayout layout = MakeLayout();
  std::vector<std::uint8_t> records;  // kRecords record buffers
  TMemoryChunks packet;
  std::size_t bytes = 0;
  Data() {
    const int size = layout.RecordSize();
    // Widened before multiplying: as int, the product with 250,000 records would overflow from a
    // record size of 8,590 bytes on.
    records.resize(static_cast<std::size_t>(size) * kRecords);
    for (int r = 0; r < kRecords; ++r) {
      std::uint8_t* rec = records.data() + static_cast<std::size_t>(r) * size;
      layout.InitRecord(rec);
      for (int i = 0; i < 30; ++i) {
        switch (layout.Field(i).Type) {
          // The largest number is 249999 * 31 + 29 = 7749998, so the text has at most 12
          // characters and fits the field's 20.
          case ftString: layout.PutString(rec, i, "Text " + std::to_string(r * 31 + i)); break;
          case ftBCD: layout.PutBcd(rec, i, DoubleToBCD(r * 0.25)); break;
          case ftDate: layout.PutInt(rec, i, 738000 + r % 1000); break;
          // The remainder keeps the time within one day; r * 1000 reaches at most 249,999,000 and
          // still fits an int.
          case ftTime: layout.PutInt(rec, i, (r * 1000) % kMsPerDay); break;
          case ftDateTime: layout.PutFloat(rec, i, 738000.0 * kMsPerDay + r); break;
          case ftFloat: case ftCurrency: layout.PutFloat(rec, i, r * 1.5); break;
          // Integer, smallint and largeint fields come here; values below 30000 fit the smallest
          // of them.
          default: layout.PutInt(rec, i, r % 30000); break;
        }
      }
    }
    Encode(packet);
    for (auto& c : packet.chunks) bytes += c.size();
  }
  // Used both to make the reference packet and as the timed work. It clears its target first, so
  // the same object can be passed in every time.
  void Encode(TMemoryChunks& out) {
    out.Clear();
    TCAStreamWriter w(&out, 10 * static_cast<std::size_t>(layout.RecordSize()));
    w.Open();
    TRecordImageWriter iw(&w, layout, 0);
    const int size = layout.RecordSize();
    for (int r = 0; r < kRecords; ++r) {
      iw.Write(records.data() + static_cast<std::size_t>(r) * size);
      // Called between records, after a whole image has been written; the Flush after the loop
      // passes on what is left.
      w.CheckFlush();
    }
    w.Flush();
  }
};

Data& Get() {
  // Built on the first call. main makes that call for its printout, so neither filling the records
  // nor the first encoding falls into a benchmark.
  static Data d;
  return d;
}

void BM_PacketEncode(benchmark::State& state) {
  Data& d = Get();
  TMemoryChunks out;
  // Room for as many chunks as the reference packet has, so the list need not grow during the
  // timed passes.
  out.chunks.reserve(d.packet.chunks.size());
  for (auto _ : state) {
    d.Encode(out);
    benchmark::DoNotOptimize(out.chunks.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

void BM_PacketDecode(benchmark::State& state) {
  Data& d = Get();
  std::vector<std::uint8_t> rec(d.layout.RecordSize());
  for (auto _ : state) {
    TCAStreamReader rd(&d.packet);
    TRecordImageReader ir(&rd, d.layout, 0);
    // No record count is used; the end of the packet ends the loop. One buffer serves all records
    // and is initialised again before each read.
    while (!rd.Eof()) {
      d.layout.InitRecord(rec.data());
      ir.Read(rec.data());
    }
    benchmark::DoNotOptimize(rec.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

void BM_Memcpy(benchmark::State& state) {
  Data& d = Get();
  std::vector<std::uint8_t> dst(d.bytes);
  for (auto _ : state) {
    std::size_t pos = 0;
    for (auto& c : d.packet.chunks) {
      // The chunks are copied end to end into one buffer allocated before the loop; pos finishes
      // at d.bytes, exactly its size.
      std::memcpy(dst.data() + pos, c.data(), c.size());
      pos += c.size();
    }
    benchmark::DoNotOptimize(dst.data());
    // Together with the line above, this makes the compiler treat the copied bytes as used, so it
    // cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.bytes));
}

}  // namespace

BENCHMARK(BM_PacketEncode)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PacketDecode)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Runs before the benchmarks, and the Get() calls in it build the shared data.
  std::printf("packet: %d records x 30 fields, %.1f MB in %zu chunks\n", kRecords, Get().bytes / 1e6,
              Get().packet.chunks.size());
  RatioReporter reporter("Time over memcpy of the same bytes", 10,
                         {{"encode", "BM_PacketEncode", "BM_Memcpy"}, {"decode", "BM_PacketDecode", "BM_Memcpy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
