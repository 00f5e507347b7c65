// Fuzz target for filter expressions: the input is parsed as a filter over a
// fixed record layout (text, integer, float, date and boolean fields) and,
// when it parses, evaluated over a few records. A bad expression must give
// the engine's error, never a crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/filterexpr.h"
#include "platform/rtl/exceptions.h"

namespace {

struct Record {
  const char* name;
  std::int64_t id;
  double sum;
  double date;  // TDateTime; 0 with `blank` set is an empty field
  bool flag;
  bool blank;
};

class FixedSource : public dbe::FilterSource {
 public:
  int FieldIndex(std::string_view name) const override {
    static const char* const names[] = {"NAME", "ID", "SUM", "D", "FLAG"};
    for (int i = 0; i < 5; ++i) {
      const std::string_view n = names[i];
      if (n.size() != name.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < n.size() && same; ++k)
        same = (name[k] & ~0x20) == n[k];
      if (same) return i;
    }
    return -1;
  }
  TFieldType FieldType(int id) const override {
    static const TFieldType types[] = {ftString, ftInteger, ftFloat, ftDate, ftBoolean};
    return types[id];
  }
  void FieldValue(int id, const void* rec, dbe::FilterValue& out) const override {
    const auto& r = *static_cast<const Record*>(rec);
    if (r.blank && id != 0) {
      out.kind = dbe::FilterValue::Null;
      return;
    }
    switch (id) {
      case 0: out.SetStr(r.name); break;
      case 1: out.kind = dbe::FilterValue::Int; out.i = r.id; break;
      case 2: out.kind = dbe::FilterValue::Float; out.f = r.sum; break;
      case 3: out.kind = dbe::FilterValue::Date; out.f = r.date; break;
      default: out.kind = dbe::FilterValue::Bool; out.i = r.flag ? 1 : 0; break;
    }
  }
};

const Record kRecords[] = {
    {"Alpha", 1, 2.5, 38000.5, true, false},
    {"", 0, 0, 0, false, true},
    {"\xcf\xf0\xe8\xec\xe5\xf0 %_*'", -2147483648LL, -1e300, 2958465.9, false, false},
    {"zzz", 9223372036854775807LL, 1e308, -693593, true, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the options; the rest is the expression.
  dbe::FilterOptions options;
  options.CaseInsensitive = data[0] & 1;
  options.NoPartialCompare = data[0] & 2;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const FixedSource source;
  try {
    dbe::FilterExpr filter(text, source, options);
    for (const Record& r : kRecords) (void)filter.Matches(&r);
  } catch (const Exception&) {
  }
  return 0;
}
