// Prepares the input as a report expression over a two-row memory table and
// evaluates and aggregates it on each row; errors are results, never throws.
#include <cstdint>
#include <string_view>

#include "platform/db/memtable.h"
#include "platform/qr/qrexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryTable* table = [] {
    auto* t = new TMemoryTable(nullptr);
    t->SetName("T");
    t->FieldDefs().Add("N", ftInteger);
    t->FieldDefs().Add("S", ftString, 10);
    t->FieldDefs().Add("F", ftFloat);
    t->Open();
    t->AppendRecord({1, "a", 1.5});
    t->AppendRecord({-7, "bb", 0.0});
    return t;
  }();
  TQREvaluator ev;
  ev.SetDataSets(std::vector<TDataSet*>{table});
  ev.Prepare(std::string_view(reinterpret_cast<const char*>(data), size));
  for (table->First(); !table->Eof(); table->Next()) {
    ev.Value();
    ev.DoAggregate();
  }
  ev.Value();
  return 0;
}
